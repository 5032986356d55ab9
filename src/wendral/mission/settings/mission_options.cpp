// The MISSION OPTIONS panel as data, the caller's words for it, the Extended F10 view's roles, and the
// report and change of a mission's forcedOptions table. The mission is held as its own table, so every
// option is written straight into it; what a save writes is read back through the save pipeline.
#include "wendral/mission/settings/mission_options.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "kestrix/value_json.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"

namespace wendral::mission_options {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Each table is parsed on its first use and then kept. Entries of a std::map do not move when
// others are added, so a returned reference stays good and the static lists below can be built
// from it. An absent table throws, as nothing here can work without it.
const json& shipped(const char* name) {
  auto bytes = embedded::find(name);
  if (!bytes) throw std::logic_error(std::string("the table ") + name + " was not shipped");
  static std::map<std::string, json> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, json::parse(*bytes)).first;
  return it->second;
}

const json& ed() { return shipped("ed_mission_options_data.json"); }
const json& vocabulary() { return shipped("mission_options.json"); }

std::vector<std::pair<std::string, std::string>> pairs_of(const json& list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const json& p : list) out.emplace_back(p[0].get<std::string>(), p[1].get<std::string>());
  return out;
}

std::string F10_VIEW_EXTENDED() { return ed().at("F10_VIEW_EXTENDED").get<std::string>(); }

const std::vector<std::pair<std::string, std::string>>& F10_LABELS() {
  static const auto labels = pairs_of(vocabulary().at("F10_LABELS"));
  return labels;
}

// Our role names with their numbers, in order.
const std::vector<std::pair<std::string, std::int64_t>>& ROLE_NAMES() {
  static const auto roles = [] {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const json& p : vocabulary().at("ROLE_NAMES")) out.emplace_back(p[0].get<std::string>(), p[1].get<std::int64_t>());
    return out;
  }();
  return roles;
}

const std::vector<std::pair<std::string, std::string>>& LAYER_ROWS() {
  static const auto rows = pairs_of(vocabulary().at("LAYER_ROWS"));
  return rows;
}

const std::vector<std::pair<std::string, std::string>>& LAYER_COLUMNS() {
  static const auto columns = pairs_of(vocabulary().at("LAYER_COLUMNS"));
  return columns;
}

template <typename Pairs>
std::string joined_firsts(const Pairs& pairs, bool quoted) {
  std::string out;
  for (const auto& p : pairs) out += (out.empty() ? "" : ", ") + (quoted ? pyfmt::repr(p.first) : p.first);
  return out;
}

template <typename Pairs>
std::string joined_seconds(const Pairs& pairs) {
  std::string out;
  for (const auto& p : pairs) out += (out.empty() ? "" : ", ") + p.second;
  return out;
}

std::string role_list() { return joined_firsts(ROLE_NAMES(), false); }
std::string kind_list() { return joined_seconds(LAYER_ROWS()); }
std::string side_list() { return joined_seconds(LAYER_COLUMNS()); }

// One box of the layer grid: its kind and side by our names.
struct Box {
  std::int64_t number;
  std::string kind, side;
};

// Built once by joining two tables: the editor's data gives each box number a row label and a
// column label, and LAYER_ROWS and LAYER_COLUMNS turn those labels into the names callers use. A
// label without a counterpart throws instead of leaving a box that no caller could name.
const std::vector<Box>& boxes() {
  static const std::vector<Box> all = [] {
    std::vector<Box> out;
    auto ours = [](const std::vector<std::pair<std::string, std::string>>& table, const std::string& panel) {
      for (const auto& [p, o] : table)
        if (p == panel) return o;
      throw std::logic_error("the layer label " + panel + " has no name of ours");
    };
    for (const auto& [number, labels] : ed().at("F10_ROLE_LAYERS").items())
      out.push_back({std::stoll(number), ours(LAYER_ROWS(), labels[0].get<std::string>()),
                     ours(LAYER_COLUMNS(), labels[1].get<std::string>())});
    // The numbers arrive as text keys, where "10" sorts before "2", so the order is set again by
    // value.
    std::sort(out.begin(), out.end(), [](const Box& a, const Box& b) { return a.number < b.number; });
    return out;
  }();
  return all;
}

std::vector<std::int64_t> role_numbers() {
  std::vector<std::int64_t> out;
  for (const auto& item : ed().at("F10_ROLES").items()) out.push_back(std::stoll(item.key()));
  std::sort(out.begin(), out.end());
  return out;
}

// Python's str() of a caller's value.
std::string text_form(const json& v) { return v.is_string() ? v.get<std::string>() : pyfmt::repr(v); }

// The order of tests matters: is_number is also true for integers, so they must be caught first or
// they would be stored as reals. Anything that is not a boolean, number or text throws in the last
// line.
Value stored_value(const json& v) {
  if (v.is_boolean()) return Value(v.get<bool>());
  if (v.is_number_integer()) return Value(v.get<std::int64_t>());
  if (v.is_number()) return Value(v.get<double>());
  return Value(v.get<std::string>());
}

// Equal as stored values are compared: numbers by value, everything else by kind and value.
bool same(const Value* a, const Value* b) {
  if (!a || !b) return a == b;
  auto x = kestrix::as_number(a), y = kestrix::as_number(b);
  if (x && y) return *x == *y;
  return *a == *b;
}

// "a.b" gives a and b, and a path without a dot gives itself. The result has at least one step,
// which lets callers use steps.back() without a test.
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = path.find('.', start);
    out.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

bool is_text(const Value* v, const std::string& text) {
  return v && v->if_text() && *v->if_text() == text;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& NAMES() {
  static const auto names = pairs_of(vocabulary().at("NAMES"));
  return names;
}

// The name must match exactly, case included; only option values and role names are matched
// loosely, through _norm. A path with a dot leads into a plugin's own table inside forcedOptions,
// one without a dot is a key directly in it.
std::optional<std::string> path_of(std::string_view name) {
  for (const auto& [n, p] : NAMES())
    if (n == name) return p;
  return std::nullopt;
}

std::string names_text() { return joined_firsts(NAMES(), false); }

// Folds a value for comparison: lower case, then only letters and characters with a numeric type
// are kept, so "Client-Slot 2" and "client slot2" both give "clientslot2". Both sides of a
// comparison must go through it.
std::string _norm(const json& value) {
  const std::string lowered = pystr::lower(text_form(value));
  std::string out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(lowered.data());
  const std::int32_t length = static_cast<std::int32_t>(lowered.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // U8_NEXT moves `i` past one character and gives a negative `c` for malformed bytes, which are
    // dropped. A kept character is copied as its bytes from `start` to `i`.
    if (c >= 0 && (u_isalpha(c) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE))
      out.append(lowered, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
  }
  return out;
}

// Throws for an unknown name, so a name from a caller has to pass path_of first, as apply makes
// sure. A dotted path is looked up by its first two steps under PLUGIN_OPTIONS.
const json& spec(std::string_view name) {
  auto path = path_of(name);
  if (!path) throw std::out_of_range("no mission option is named " + std::string(name));
  std::vector<std::string> steps = split(*path);
  if (steps.size() > 1) return ed().at("PLUGIN_OPTIONS").at(steps[0]).at(steps[1]);
  return ed().at("OPTIONS").at(*path);
}

std::vector<std::pair<std::string, json>> choices(std::string_view name) {
  std::vector<std::pair<std::string, json>> out;
  // The F10 view takes its labels from the same list the roles use, with Extended added at the end
  // because a role's own view cannot be Extended. For other options the entry's own values are the
  // choices, and an option without values gives an empty list.
  if (path_of(name) == "optionsView") {
    for (const auto& [label, stored] : F10_LABELS()) out.emplace_back(label, stored);
    out.emplace_back("Extended", F10_VIEW_EXTENDED());
    return out;
  }
  const json& entry = spec(name);
  if (entry.contains("values"))
    for (const json& p : entry["values"]) out.emplace_back(p[0].get<std::string>(), p[1]);
  return out;
}

// Turns the caller's value into the value to store, or throws NotAnOption with a text that says
// what would be accepted. Nothing is written here, so apply can parse every option before it
// changes the mission. Null is not handled: apply takes it out beforehand.
Value parse(std::string_view name, const json& value) {
  const json& entry = spec(name);
  const std::string kind = entry.at("kind").get<std::string>();
  const std::string n(name);
  if (kind == "checkbox") {
    // Only a real boolean passes; 1 and "true" are refused.
    if (value.is_boolean()) return Value(value.get<bool>());
    throw NotAnOption(n + " is on or off: give true or false (or null to stop enforcing it). " + pyfmt::repr(value) +
                      " is neither.");
  }
  if (kind == "range") {
    const std::int64_t lo = entry["range"]["min"].get<std::int64_t>(), hi = entry["range"]["max"].get<std::int64_t>(),
                       step = entry["range"]["step"].get<std::int64_t>();
    std::optional<std::int64_t> whole;
    if (value.is_number_integer()) whole = value.get<std::int64_t>();
    else if (value.is_number_float()) {
      const double d = value.get<double>();
      // A real such as 5.0 is taken as 5, while 5.5, NaN and infinity leave `whole` empty and are
      // refused. The bound keeps the cast within the integer's range.
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) whole = static_cast<std::int64_t>(d);
    }
    if (!whole)
      throw NotAnOption(n + " is a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ". " +
                        pyfmt::repr(value) + " is not one.");
    // Steps count from the minimum, not from zero. With minimum 10, maximum 100 and step 20, 50
    // passes because 40 divides by 20, and 60 is refused.
    if (*whole < lo || *whole > hi || (*whole - lo) % step != 0)
      throw NotAnOption(n + " is " + std::to_string(lo) + " to " + std::to_string(hi) + " in steps of " +
                        std::to_string(step) + ", as the Mission Editor's slider moves. " + std::to_string(*whole) +
                        " is not one of those.");
    return Value(*whole);
  }
  std::vector<std::pair<std::string, json>> offered = choices(name);
  // Remembers how many choices the panel shows. Values of the entry that are not among them are
  // added after this point: they are accepted as input but not listed in the refusal at the end.
  const std::size_t panel = offered.size();
  if (entry.contains("values"))
    for (const json& p : entry["values"]) {
      std::pair<std::string, json> pair{p[0].get<std::string>(), p[1]};
      if (std::find(offered.begin(), offered.end(), pair) == offered.end()) offered.push_back(pair);
    }
  // Labels are tried over the whole list before any stored value, so an input that fits one
  // choice's label and another's stored value picks the label.
  const std::string folded = _norm(value);
  for (const auto& [label, stored] : offered)
    if (folded == _norm(json(label))) return stored_value(stored);
  // A boolean can match by label only. Other input also matches by stored value, either as a
  // number (2.0 for 2) or as text ("2" for 2). What is returned is the table's value and not the
  // caller's, so the stored type stays the one the table gives.
  if (!value.is_boolean())
    for (const auto& [label, stored] : offered) {
      const bool numbers = value.is_number() && stored.is_number();
      if ((numbers && value.get<double>() == stored.get<double>()) || value == stored ||
          text_form(value) == text_form(stored))
        return stored_value(stored);
    }
  std::string labels;
  for (std::size_t i = 0; i < panel; ++i) labels += (i ? ", " : "") + pyfmt::repr(offered[i].first);
  throw NotAnOption(n + " is one of " + labels + ". " + pyfmt::repr(value) + " is not one of them.");
}

// Compares only values of the same kind, so the text "1" does not match the integer 1. Nothing is
// returned when no choice fits, and report then shows the choice as null next to the raw value.
std::optional<std::string> label_for(std::string_view name, const Value& stored) {
  for (const auto& [label, value] : choices(name)) {
    if (value.is_string() && stored.if_text() && *stored.if_text() == value.get<std::string>()) return label;
    if (value.is_number_integer() && stored.if_integer() && *stored.if_integer() == value.get<std::int64_t>())
      return label;
    if (value.is_boolean() && stored.if_boolean() && *stored.if_boolean() == value.get<bool>()) return label;
  }
  return std::nullopt;
}

// ---- The Extended F10 view's roles ------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> role_views() { return F10_LABELS(); }

// Gives every role the editor's default view and a mask with all boxes shown. Each role gets a
// mask table of its own, so hiding a layer for one role does not hide it for the others.
TableRef default_roles_table() {
  const std::string view = ed().at("F10_ROLE_DEFAULT_VIEW").get<std::string>();
  TableRef table = Table::make();
  for (std::int64_t role : role_numbers()) {
    TableRef mask = Table::make();
    for (const Box& box : boxes()) mask->set(box.number, Value(true));
    TableRef entry = Table::make();
    entry->set("f10ViewOption", Value(view));
    entry->set("visibleUnitLayersMask", Value(mask));
    table->set(role, Value(entry));
  }
  return table;
}

// Callers read the view and the mask without further tests once this is true. It asks only that
// the view key is present, not that its value is a known view.
bool _well_formed(const kestrix::Value* entry) {
  if (!entry || !entry->table()) return false;
  const Value* mask = entry->table()->find("visibleUnitLayersMask");
  return entry->table()->contains("f10ViewOption") && mask && mask->is_table();
}

// Roles are visited in the panel's order. A role whose entry is missing or malformed is left out
// of the report, and so is a number that has no name in ROLE_NAMES.
json roles_report(const kestrix::Value* table) {
  json out = json::object();
  if (!table || !table->table()) return out;
  for (const json& number : ed().at("F10_ROLES_PANEL_ORDER")) {
    const std::int64_t role = number.get<std::int64_t>();
    const Value* entry = table->table()->find(role);
    if (!_well_formed(entry)) continue;
    const Value* view = entry->table()->find("f10ViewOption");
    const Table* mask = entry->table()->find("visibleUnitLayersMask")->table();
    json r = json::object();
    // Stays null when the stored view is none of the known ones; `value` carries the raw stored
    // value in either case.
    r["view"] = nullptr;
    for (const auto& [label, stored] : F10_LABELS())
      if (is_text(view, stored)) {
        r["view"] = label;
        break;
      }
    r["value"] = kestrix::as_json(*view);
    json layers = json::object();
    for (const Box& box : boxes()) {
      const Value* shown = mask->find(box.number);
      // A box the mask does not mention is reported as null, which keeps it apart from one that is
      // stored as hidden.
      layers[box.kind][box.side] = shown ? kestrix::as_json(*shown) : json(nullptr);
    }
    r["layers"] = std::move(layers);
    for (const auto& [name, n] : ROLE_NAMES())
      if (n == role) out[name] = std::move(r);
  }
  return out;
}

// Starts from a clone of `base`, or from an empty table without one, and applies the caller's
// roles to it. Roles the caller does not name keep what the base holds. Any bad role, view, kind
// or side throws before a table is returned, so apply has nothing to install from a partly valid
// request.
TableRef _edit_roles(const kestrix::Value* base, const json& roles) {
  if (!roles.is_object() || roles.empty())
    throw NotAnOption("f10_view_roles is {role: {view, layers}} with at least one role. The roles are: " +
                      role_list() + ".");
  TableRef table = base && base->table() ? base->table()->clone() : Table::make();
  TableRef fresh = default_roles_table();
  for (const auto& [role, wanted] : roles.items()) {
    std::optional<std::int64_t> number;
    const std::string folded = _norm(json(role));
    for (const auto& [name, n] : ROLE_NAMES())
      if (_norm(json(name)) == folded) {
        number = n;
        break;
      }
    if (!number)
      throw NotAnOption(pyfmt::repr(role) + " is not a role of the Extended F10 view. The roles are: " + role_list() +
                        ".");
    std::vector<std::string> others;
    if (wanted.is_object())
      for (const auto& [key, _] : wanted.items())
        if (key != "view" && key != "layers") others.push_back(key);
    // Sorted so that the refusal names the unknown keys in the same order whatever order they came
    // in.
    std::sort(others.begin(), others.end());
    if (!wanted.is_object() || wanted.empty() || !others.empty()) {
      std::string text = role + ": a role takes `view`, `layers`, or both";
      if (others.empty()) throw NotAnOption(text + ".");
      json list = json::array();
      for (const std::string& k : others) list.push_back(k);
      throw NotAnOption(text + "; " + pyfmt::repr(list) + " is not one of them.");
    }
    const Value* held = table->find(*number);
    // A role that is missing or malformed in the base starts from the editor's preset, so a
    // request for the view alone still yields a complete entry. The lookup in the preset relies on
    // every number in ROLE_NAMES being one of F10_ROLES.
    Value entry = _well_formed(held) ? *held : *fresh->find(*number);
    if (wanted.contains("view")) {
      const json& view = wanted["view"];
      std::optional<std::string> stored;
      // A view is accepted by its folded label or by its exact stored text. The stored text is
      // what goes into the table.
      for (const auto& [label, value] : F10_LABELS())
        if (_norm(json(label)) == _norm(view) || (view.is_string() && view.get<std::string>() == value)) {
          stored = value;
          break;
        }
      if (!stored)
        throw NotAnOption(role + ": a role's view is one of " + joined_firsts(F10_LABELS(), true) + ". " +
                          pyfmt::repr(view) + " is not one of them.");
      entry.table()->set("f10ViewOption", Value(*stored));
    }
    if (wanted.contains("layers")) {
      const json& layers = wanted["layers"];
      if (!layers.is_object() || layers.empty())
        throw NotAnOption(role + ": layers is {kind: {side: true or false}}. The kinds are " + kind_list() +
                          "; the sides are " + side_list() + ".");
      // The entry is well formed at this point, either tested or taken from the preset, so the
      // mask table exists.
      Table& mask = *entry.table()->find("visibleUnitLayersMask")->table();
      for (const auto& [kind, sides] : layers.items()) {
        const std::string* our_kind = nullptr;
        for (const auto& [_, k] : LAYER_ROWS())
          if (_norm(json(k)) == _norm(json(kind))) our_kind = &k;
        if (!our_kind)
          throw NotAnOption(role + ": " + pyfmt::repr(kind) + " is not a unit layer. The kinds are " + kind_list() +
                            ".");
        if (!sides.is_object() || sides.empty())
          throw NotAnOption(role + ": " + kind + " takes {side: true or false}. The sides are " + side_list() + ".");
        for (const auto& [side, shown] : sides.items()) {
          const std::string* our_side = nullptr;
          for (const auto& [_, s] : LAYER_COLUMNS())
            if (_norm(json(s)) == _norm(json(side))) our_side = &s;
          if (!our_side)
            throw NotAnOption(role + ": " + pyfmt::repr(side) + " is not a side. The sides are " + side_list() + ".");
          if (!shown.is_boolean())
            throw NotAnOption(role + ": " + kind + " " + side + " is shown or hidden: give true or false. " +
                              pyfmt::repr(shown) + " is neither.");
          // Kind and side together select the box number. Boxes the caller does not name keep
          // their value, so {kind: {side: false}} hides one box and leaves the rest.
          for (const Box& box : boxes())
            if (box.kind == *our_kind && box.side == *our_side) mask.set(box.number, Value(shown.get<bool>()));
        }
      }
    }
    // The entry has to be set back, since one taken from the preset is not in the table yet.
    table->set(*number, entry);
  }
  return table;
}

// ---- The mission's enforced options -------------------------------------------------------------

TableRef enforced_table(const kestrix::Mission& mission) {
  // forcedOptions as a save writes them; the trigger section cannot touch them.
  const Value fo = model_rules::saved_section(mission, "forcedOptions");
  // A mission without enforced options gives an empty table and not null, so report and apply can
  // search the result directly.
  if (!fo.table()) return Table::make();
  return std::make_shared<Table>(*fo.table());
}

// Follows a dotted path step by step. A missing key, or a value that is not a table with steps
// still to go, answers false with null. Presence is judged by the key and not by its value, so a
// stored false counts as present. The pointer leads into `table` and is good only while that table
// lives.
std::pair<bool, const kestrix::Value*> _get(const kestrix::Table& table, std::string_view path) {
  const Table* t = &table;
  const Value* v = nullptr;
  for (const std::string& step : split(path)) {
    if (!t) return {false, nullptr};
    v = t->find(step);
    if (!v) return {false, nullptr};
    t = v->table();
  }
  return {true, v};
}

// Sorts the table's content into three groups: known options that are present, known options that
// are absent and so left to the player, and keys that no known option covers. Passing `given`
// reports that table and skips reading the mission.
json report(const kestrix::Mission& mission, const kestrix::TableRef& given) {
  TableRef table = given ? given : enforced_table(mission);
  json enforced = json::object(), left = json::array(), other = json::object();
  std::vector<std::string> top, dotted;
  for (const auto& [name, path] : NAMES()) {
    (path.find('.') == std::string::npos ? top : dotted).push_back(path);
    auto [present, value] = _get(*table, path);
    if (!present) {
      left.push_back(name);
      continue;
    }
    json r = json::object();
    r["value"] = kestrix::as_json(*value);
    if (spec(name).at("kind") == "choice") {
      auto label = label_for(name, *value);
      r["choice"] = label ? json(*label) : json(nullptr);
    }
    enforced[name] = std::move(r);
  }
  auto among = [](const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  for (const kestrix::Entry& e : *table) {
    const std::string key = e.key.text_form();
    if (e.key.is_text() && among(top, key)) continue;
    const bool holds_options = e.key.is_text() && std::any_of(dotted.begin(), dotted.end(), [&](const std::string& p) {
                                 // The dot is part of the prefix, so a key "foo" matches the path
                                 // "foo.x" but not "foobar.x".
                                 return p.rfind(key + ".", 0) == 0;
                               });
    if (holds_options && e.value.table()) {
      json rest = json::object();
      // From a table that holds known options, only the inner keys that are not options are
      // reported. If the value is not a table, the whole key falls through to the line at the end
      // of the loop.
      for (const kestrix::Entry& inner : *e.value.table())
        if (!among(dotted, key + "." + inner.key.text_form())) rest[inner.key.text_form()] = kestrix::as_json(inner.value);
      if (!rest.empty()) other[key] = std::move(rest);
      continue;
    }
    other[key] = kestrix::as_json(e.value);
  }
  const bool extended = is_text(table->find("optionsView"), F10_VIEW_EXTENDED());
  // Under the Extended view the roles table is reported by role name below, so it is taken out
  // here. Under another view it stays among the other keys.
  if (extended) other.erase(EXTENDED_TABLE);
  json out = json::object();
  out["enforced"] = std::move(enforced);
  out["left_to_the_player"] = std::move(left);
  if (!other.empty()) out["other_keys_in_the_file"] = std::move(other);
  if (extended) {
    out["f10_view_is_extended"] = true;
    out["f10_view_roles"] = roles_report(table->find(EXTENDED_TABLE));
  }
  return out;
}

// Works in four stages: refuse unknown names, parse every value and build the roles, write, then
// compare what a save would write before and after. Everything that throws NotAnOption comes
// before the first write, so a refused call leaves no option half set.
Applied apply(kestrix::Mission& mission, const json& options, const json& roles) {
  std::vector<std::string> unknown;
  for (const auto& [name, _] : options.items())
    if (!path_of(name)) unknown.push_back(name);
  if (!unknown.empty()) {
    std::sort(unknown.begin(), unknown.end());
    std::string list;
    for (const std::string& n : unknown) list += (list.empty() ? "" : ", ") + n;
    throw NotAnOption("Not Mission Options: " + list + ". The options are: " + names_text() + ".");
  }
  struct Wanted {
    std::string name, path;
    std::optional<Value> value;  // none: stop enforcing
  };
  std::vector<Wanted> wanted;
  // Null becomes an empty value, meaning the key is to be removed.
  for (const auto& [name, value] : options.items())
    wanted.push_back({name, *path_of(name), value.is_null() ? std::nullopt : std::optional<Value>(parse(name, value))});

  const TableRef before = enforced_table(mission);
  const std::string extended = F10_VIEW_EXTENDED();
  // The view the mission will have after the call: the stored one unless this call sets or clears
  // it. Roles are judged by this, so one call can choose Extended and set its roles together.
  std::optional<Value> view_after;
  if (const Value* v = before->find("optionsView")) view_after = *v;
  for (const Wanted& w : wanted)
    if (w.path == "optionsView") view_after = w.value;
  const bool extended_after = view_after && is_text(&*view_after, extended);
  // Stored roles count only if the view was already Extended. A roles table left over under
  // another view is ignored, and the preset is used instead.
  const Value* held = is_text(before->find("optionsView"), extended) ? before->find(EXTENDED_TABLE) : nullptr;

  TableRef new_roles;
  if (!roles.is_null()) {
    if (!extended_after)
      throw NotAnOption(
          "f10_view_roles sets the roles of the Extended F10 view, and this mission's F10 view is not Extended. "
          "Give options={\"f10_view\": \"Extended\"} in the same call.");
    const Value base = held && held->table() ? *held : Value(default_roles_table());
    new_roles = _edit_roles(&base, roles);
  } else if (extended_after && !(held && held->table())) {
    // Reached when the view will be Extended and no roles were given or held, so an Extended view
    // gets a roles table even if this call changes some other option.
    new_roles = default_roles_table();
  }

  // Everything is checked: write into the mission's own table.
  const bool sets = new_roles || std::any_of(wanted.begin(), wanted.end(), [](const Wanted& w) { return w.value; });
  Value* fo = mission.mission->find("forcedOptions");
  if ((!fo || !fo->table()) && sets) {
    mission.mission->set("forcedOptions", Value(Table::make()));
    fo = mission.mission->find("forcedOptions");
  }
  if (fo && fo->table()) {
    Table& top = *fo->table();
    for (const Wanted& w : wanted) {
      const std::vector<std::string> steps = split(w.path);
      Table* t = &top;
      bool reached = true;
      // Walks to the table that holds the last step. When setting, a missing table on the way is
      // created, and a value there that is not a table is replaced. When clearing, there is
      // nothing to remove, so the option is skipped.
      for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        Value* s = t->find(steps[i]);
        if (!s || !s->table()) {
          if (!w.value) {
            reached = false;
            break;
          }
          t->set(steps[i], Value(Table::make()));
          s = t->find(steps[i]);
        }
        t = s->table();
      }
      if (!reached) continue;
      if (w.value) {
        t->set(steps.back(), *w.value);
        continue;
      }
      t->erase(steps.back());
      // Clearing the last option of a plugin removes the plugin's table too, so no empty table
      // stays behind. `t` may point into that table and must not be used after this.
      if (steps.size() > 1)
        if (const Value* first = top.find(steps[0]); first && first->table() && first->table()->empty())
          top.erase(steps[0]);
    }
    if (new_roles) top.set(EXTENDED_TABLE, Value(new_roles));
    // The roles table belongs to the Extended view: with any other view it is gone, so choosing Extended
    // again starts from the editor's preset.
    if (!extended_after) top.erase(EXTENDED_TABLE);
  }

  Applied out;
  // Read again through the save pipeline, so the changes listed are those a save would show and
  // not merely those asked for.
  out.table = enforced_table(mission);
  // Going through NAMES gives the changes in the panel's order, whatever order the caller used.
  for (const auto& [name, path] : NAMES()) {
    if (!options.contains(name)) continue;
    auto [was, old_value] = _get(*before, path);
    auto [is, new_value] = _get(*out.table, path);
    // Differing presence catches an option that was newly enforced or dropped. One set to the
    // value it already had is not listed.
    if (was != is || !same(old_value, new_value)) out.changed.push_back(name);
  }
  // Listed only when the caller gave roles. The preset written along with a change to Extended is
  // not named as a change of its own.
  if (!roles.is_null()) {
    const Value* old_roles = before->find(EXTENDED_TABLE);
    const Value* now_roles = out.table->find(EXTENDED_TABLE);
    if (!same(old_roles, now_roles)) out.changed.push_back("f10_view_roles");
  }
  return out;
}

}  // namespace wendral::mission_options
