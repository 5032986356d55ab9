// The shipped unit capability table, decoded on first use.
#include "wendral/gamedata/ed_unit_gates.h"

#include <algorithm>
#include <atomic>

namespace wendral::ed_unit_gates {

// Answers what a unit type can do, by flag, attribute, category, name or refuelling system, from
// tables decoded out of the shipped data. Questions on a type's row go through row_of(), which
// reads one row alone until UNITS() has been built and uses that map from then on. Attributes are
// stored as positions in ATTRS(), so has_attribute() and attributes() translate between number and
// name. gate_row() works apart from these tables: it derives flags, name, attributes and category
// from a row the caller passes in.
snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

namespace {

// Null stands for a constant the data lacks, so the tables built on it come out empty instead of
// throwing.
const nlohmann::ordered_json* constant(std::string_view name) {
  try {
    return &snapshot::literal(MODULE, name);
  } catch (const std::runtime_error&) {
    return nullptr;  // a table built before the export held the constant
  }
}

}  // namespace

namespace {

// List entries of the wrong type are dropped one by one, so flags ["TACAN", 3] keeps just TACAN. A
// missing name becomes an empty text, while a missing category stays unset.
UnitGate gate_of(const nlohmann::ordered_json& row) {
  UnitGate g;
  g.name = row.value("name", std::string());
  if (row.contains("flags") && row["flags"].is_array())
    for (const auto& f : row["flags"])
      if (f.is_string()) g.flags.push_back(f.get<std::string>());
  if (row.contains("attributes") && row["attributes"].is_array())
    for (const auto& a : row["attributes"])
      if (a.is_number_integer()) g.attributes.push_back(a.get<std::int64_t>());
  if (row.contains("category") && row["category"].is_string()) g.category = row["category"].get<std::string>();
  return g;
}

// Tells row_of() whether the full map exists, because calling UNITS() to find out would itself
// build it.
std::atomic<bool> units_built{false};

// The type's row: from UNITS() once it is built (rows added by mod support included, which go through it),
// else the shipped row read alone, so that a call that asks about one type does not decode the whole table.
// `alone` holds a row read alone.
const UnitGate* row_of(std::string_view type_id, std::optional<UnitGate>& alone) {
  if (units_built.load(std::memory_order_acquire)) {
    auto it = UNITS().find(type_id);
    return it == UNITS().end() ? nullptr : &it->second;
  }
  const nlohmann::ordered_json* row = nullptr;
  try {
    row = snapshot::literal_member(MODULE, "UNITS", type_id);
  } catch (const std::runtime_error&) {
    return nullptr;  // a table built before the export held the constant
  }
  if (!row) return nullptr;
  // The result points into the caller's optional, which must outlive every use of the pointer.
  alone = gate_of(*row);
  return &*alone;
}

}  // namespace

std::map<std::string, UnitGate, std::less<>>& UNITS() {
  static std::map<std::string, UnitGate, std::less<>> table = [] {
    std::map<std::string, UnitGate, std::less<>> t;
    const nlohmann::ordered_json* units = constant("UNITS");
    if (units && units->is_object())
      for (const auto& [id, row] : units->items()) t.emplace(id, gate_of(row));
    // Set inside the initializer, so whichever call builds the map also switches row_of() over to
    // it. A thread that sees the flag before the map is finished waits in UNITS() for the static's
    // initialization to end.
    units_built.store(true, std::memory_order_release);
    return t;
  }();
  return table;
}

// Nothing means the type has no row; false means it has one without the flag.
std::optional<bool> has_flag(std::string_view type_id, std::string_view flag) {
  std::optional<UnitGate> alone;
  const UnitGate* g = row_of(type_id, alone);
  if (!g) return std::nullopt;
  return std::find(g->flags.begin(), g->flags.end(), flag) != g->flags.end();
}

bool listed(std::string_view type_id) {
  std::optional<UnitGate> alone;
  return row_of(type_id, alone) != nullptr;
}

// Empty in two cases: the type has no row, or its row has no category. listed() tells them apart.
std::optional<std::string> category_of(std::string_view type_id) {
  std::optional<UnitGate> alone;
  const UnitGate* g = row_of(type_id, alone);
  if (!g) return std::nullopt;
  return g->category;
}

std::map<std::string, std::int64_t, std::less<>>& TACAN_DEFAULT_CHANNEL() {
  static std::map<std::string, std::int64_t, std::less<>> table = [] {
    std::map<std::string, std::int64_t, std::less<>> t;
    if (const nlohmann::ordered_json* c = constant("TACAN_DEFAULT_CHANNEL"); c && c->is_object())
      for (const auto& [id, channel] : c->items())
        if (channel.is_number_integer()) t.emplace(id, channel.get<std::int64_t>());
    return t;
  }();
  return table;
}

}  // namespace wendral::ed_unit_gates

namespace wendral::ed_unit_gates {

namespace {

using json = nlohmann::ordered_json;

// Numbers are converted to T, so a real in an integer table loses its fraction; an entry that is
// not a number is left out.
template <typename T>
std::map<std::string, T, std::less<>> side_table(std::string_view name) {
  std::map<std::string, T, std::less<>> t;
  if (const json* c = constant(name); c && c->is_object())
    for (const auto& [id, v] : c->items())
      if (v.is_number() && !v.is_boolean()) t.emplace(id, v.template get<T>());
  return t;
}

}  // namespace

const std::map<std::string, std::size_t, std::less<>>& _attr_index() {
  static const std::map<std::string, std::size_t, std::less<>> index = [] {
    std::map<std::string, std::size_t, std::less<>> m;
    for (std::size_t i = 0; i < ATTRS().size(); ++i) m.emplace(ATTRS()[i], i);
    return m;
  }();
  return index;
}

namespace {

// A true value as the export's tests read one: true, a non-zero number, a non-empty text, list or map.
bool truthy(const json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  if (v->is_array() || v->is_object()) return !v->empty();
  return false;
}

const json* field(const json& row, std::string_view k) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(std::string(k));
  return it == row.end() ? nullptr : &*it;
}

bool is_true(const json* v) { return v && v->is_boolean() && v->get<bool>(); }

}  // namespace

// The order is part of the data, since a type's attribute numbers are positions in this list:
// reordering it changes what the numbers mean.
const std::vector<std::string>& ATTRS() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    if (const json* c = constant("ATTRS"); c && c->is_array())
      for (const auto& n : *c)
        if (n.is_string()) v.push_back(n.get<std::string>());
    return v;
  }();
  return names;
}

std::map<std::string, std::int64_t, std::less<>>& TANKER_TYPE() {
  static auto t = side_table<std::int64_t>("TANKER_TYPE");
  return t;
}

std::map<std::string, double, std::less<>>& ROTOR_DIAMETER() {
  static auto t = side_table<double>("ROTOR_DIAMETER");
  return t;
}

std::map<std::string, double, std::less<>>& DELTA_WATERLINE() {
  static auto t = side_table<double>("DELTA_WATERLINE");
  return t;
}

std::string name_of(std::string_view type_id) {
  std::optional<UnitGate> alone;
  const UnitGate* g = row_of(type_id, alone);
  return g ? g->name : std::string(type_id);
}

std::optional<bool> has_attribute(std::string_view type_id, std::string_view attribute) {
  std::optional<UnitGate> alone;
  const UnitGate* g = row_of(type_id, alone);
  if (!g) return std::nullopt;
  auto idx = _attr_index().find(attribute);
  // The type is known here, so an attribute name absent from ATTRS() is a plain no, not an
  // unknown.
  if (idx == _attr_index().end()) return false;
  const auto& a = g->attributes;
  return std::find(a.begin(), a.end(), static_cast<std::int64_t>(idx->second)) != a.end();
}

std::vector<std::string> attributes(std::string_view type_id) {
  std::vector<std::string> out;
  std::optional<UnitGate> alone;
  const UnitGate* g = row_of(type_id, alone);
  if (!g) return out;
  // The sign is tested before the cast because a negative number would turn into a huge unsigned
  // one. With three names in ATTRS(), the numbers 2, 5 and -1 yield the third name alone.
  for (std::int64_t i : g->attributes)
    if (i >= 0 && static_cast<std::size_t>(i) < ATTRS().size()) out.push_back(ATTRS()[static_cast<std::size_t>(i)]);
  return out;
}

std::optional<std::string> refuel_system(std::string_view type_id) {
  auto it = TANKER_TYPE().find(type_id);
  if (it == TANKER_TYPE().end()) return std::nullopt;
  if (it->second == 0) return std::string("none");
  if (it->second == 1) return std::string("boom");
  // Any other number, 2 as well as -1, ends up here.
  return std::string("basket");
}

std::optional<double> rotor_diameter(std::string_view type_id) {
  auto it = ROTOR_DIAMETER().find(type_id);
  if (it == ROTOR_DIAMETER().end()) return std::nullopt;
  return it->second;
}

const std::vector<std::string>& FLAG_NAMES() {
  static const std::vector<std::string> names = {"EPLRS", "TACAN",          "TACAN_AA", "ICLS",    "RSBN",     "PRMG",
                                                 "EWR",   "INTERNAL_CARGO", "HOOK_POS", "CAN_TOW", "OPEN_RAMP"};
  return names;
}

// Handles both shapes of the field. A list gives its texts. A map gives each key whose value is
// true and, besides, each value that is a text: {"Ships": true, "Old": false, "1": "Armed"} gives
// Ships, 1 and Armed.
std::set<std::string> export_attributes(const json& row) {
  std::set<std::string> out;
  const json* a = field(row, "attribute");
  if (!a) return out;
  if (a->is_array()) {
    for (const json& e : *a)
      if (e.is_string()) out.insert(e.get<std::string>());
  } else if (a->is_object()) {
    for (const auto& [k, v] : a->items()) {
      if (truthy(&v)) out.insert(k);
      if (v.is_string()) out.insert(v.get<std::string>());
    }
  }
  return out;
}

GateRow gate_row(const json& row) {
  GateRow g;
  // Takes true or the number 1; unlike truthy(), it refuses 2.
  auto open_ramp = [&]() {
    const json* v = field(row, "openRamp");
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    return v->is_number() && v->get<double>() == 1;
  };
  // The order here is the order of the flags in the result and matches FLAG_NAMES(). The first six
  // need a boolean true, so a TACAN of 1 fails, while an EWR of 1 passes truthy().
  const std::vector<std::pair<std::string, bool>> tests = {
      {"EPLRS", is_true(field(row, "EPLRS"))},
      {"TACAN", is_true(field(row, "TACAN"))},
      {"TACAN_AA", is_true(field(row, "TACAN_AA"))},
      {"ICLS", is_true(field(row, "ICLS"))},
      {"RSBN", is_true(field(row, "RSBN"))},
      {"PRMG", is_true(field(row, "PRMG"))},
      {"EWR", truthy(field(row, "EWR"))},
      {"INTERNAL_CARGO", truthy(field(row, "InternalCargo"))},
      {"HOOK_POS", truthy(field(row, "has_hook_pos"))},
      {"CAN_TOW", truthy(field(row, "canTow"))},
      {"OPEN_RAMP", open_ramp()},
  };
  for (const auto& [flag, pass] : tests)
    if (pass) g.flags.push_back(flag);
  // The first key with a true value wins, so an empty Name gives way to DisplayName. A value that
  // is not a text is written as JSON: the number 12 becomes "12".
  for (const char* k : {"Name", "DisplayName", "type"}) {
    const json* v = field(row, k);
    if (truthy(v)) {
      g.name = v->is_string() ? v->get<std::string>() : v->dump();
      break;
    }
  }
  // Reached without a name when none of the three keys holds a true value; an empty type text then
  // still gives an empty name instead of none.
  if (!g.name)
    if (const json* t = field(row, "type"); t && t->is_string()) g.name = t->get<std::string>();
  g.attributes = export_attributes(row);
  if (const json* c = field(row, "category"); c && c->is_string()) g.category = c->get<std::string>();
  return g;
}

}  // namespace wendral::ed_unit_gates
