// Warehouse aircraft entries as the Mission Editor writes them.
#include "wendral/mission/warehouses/warehouse_wstypes.h"

#include <algorithm>

#include "kestrix/value_json.h"
#include "wendral/gamedata/ed_aircraft_wstypes_data.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "wendral/text/pyfmt.h"

namespace wendral::warehouse_wstypes {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using ordered_json = nlohmann::ordered_json;
using Refusal = warehouses::WarehouseRefusal;

// The match is exact: "planes" gives 1, "helicopters" gives 2, and "Planes" gives none.
std::optional<std::int64_t> category_number(std::string_view category) {
  for (const auto& [name, number] : CATEGORIES)
    if (name == category) return number;
  return std::nullopt;
}

// Goes from type to category through the second of its four numbers: a type with 2 there belongs
// to "helicopters". A listed type whose second number is neither 1 nor 2 gives none, just as an
// unlisted one does.
std::optional<std::string> category_of(std::string_view type) {
  auto ws = ed_aircraft_wstypes_data::wstype(type);
  if (!ws) return std::nullopt;
  for (const auto& [name, number] : CATEGORIES)
    if (number == (*ws)[1]) return std::string(name);
  return std::nullopt;
}

namespace {

// Reads a table key written as text. Surrounding blanks are ignored, so " 2 " gives 2, but a sign
// or a decimal point makes it none, as in "-1" or "1.0".
std::optional<std::int64_t> key_number(const std::string& key) {
  std::size_t a = key.find_first_not_of(" \t\n\r");
  std::size_t b = key.find_last_not_of(" \t\n\r");
  if (a == std::string::npos) return std::nullopt;
  std::string s = key.substr(a, b - a + 1);
  // Eighteen digits always fit a 64-bit integer, so this limit keeps stoll from throwing on a long
  // key.
  if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), ::isdigit)) return std::nullopt;
  return std::stoll(s);
}

// Shared end of the list and object forms. It wants exactly four JSON integers, so 1.0, true and
// "1" are refused along with negative numbers.
std::optional<WsType> from_four(const std::vector<const ordered_json*>& items) {
  if (items.size() != 4) return std::nullopt;
  WsType out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const ordered_json& v = *items[i];
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0) return std::nullopt;
    out[i] = v.get<std::int64_t>();
  }
  return out;
}

}  // namespace

std::optional<WsType> parse_wstype(const ordered_json& value) {
  std::vector<const ordered_json*> items;
  if (value.is_object()) {
    // One slot for each position, null until filled, so the keys may come in any order: {"2": 5,
    // "1": 3, "4": 9, "3": 7} reads as 3, 5, 7, 9.
    std::array<const ordered_json*, 4> slot{};
    for (auto it = value.begin(); it != value.end(); ++it) {
      auto k = key_number(it.key());
      // The range is tested before the slot is indexed. A filled slot means two keys name one
      // position, such as "1" and " 1", and the whole value is refused rather than one being
      // picked.
      if (!k || *k < 1 || *k > 4 || slot[*k - 1]) return std::nullopt;
      slot[*k - 1] = &it.value();
    }
    // Fewer than four keys leaves a null slot, which must be caught here because from_four
    // dereferences every pointer it is given.
    for (auto* s : slot)
      if (!s) return std::nullopt;
    items.assign(slot.begin(), slot.end());
  } else if (value.is_array()) {
    for (const auto& v : value) items.push_back(&v);
  } else {
    return std::nullopt;
  }
  return from_four(items);
}

std::optional<WsType> parse_wstype(const Value& value) {
  const Table* t = value.table();
  if (!t) return std::nullopt;
  std::array<const Value*, 4> slot{};
  for (const kestrix::Entry& e : *t) {
    // Stays empty for a key that is neither an integer nor text, which the test below refuses. The
    // integer 1 and the text "1" mean the same position, so having both is a duplicate.
    std::optional<std::int64_t> k;
    if (const std::int64_t* i = e.key.if_integer()) k = *i;
    else if (const std::string* s = e.key.if_text()) k = key_number(*s);
    if (!k || *k < 1 || *k > 4 || slot[*k - 1]) return std::nullopt;
    slot[*k - 1] = &e.value;
  }
  WsType out{};
  for (std::size_t i = 0; i < 4; ++i) {
    // An unfilled slot is tested first, so a table with fewer than four keys ends here before
    // anything is dereferenced.
    if (!slot[i] || !slot[i]->if_integer() || *slot[i]->if_integer() < 0) return std::nullopt;
    out[i] = *slot[i]->if_integer();
  }
  return out;
}

Value list_value(const WsType& ws) {
  TableRef t = Table::make();
  for (std::int64_t n : ws) t->push_back(Value(n));
  return Value(t);
}

namespace {

std::string list_text(const WsType& ws) {
  return "[" + std::to_string(ws[0]) + ", " + std::to_string(ws[1]) + ", " + std::to_string(ws[2]) + ", " +
         std::to_string(ws[3]) + "]";
}

// Zero passes; 2.0, true and "3" do not, as JSON holds none of them as an integer.
bool whole_at_least_zero(const ordered_json& v) { return v.is_number_integer() && v.get<std::int64_t>() >= 0; }

}  // namespace

TableRef editor_entry(const std::string& category, const std::string& type, const ordered_json& fields,
                      const Table* current) {
  const std::string label = "aircrafts[" + pyfmt::repr(category) + "][" + pyfmt::repr(type) + "]";
  // All the checks come before the entry is built and only read their arguments, so a refusal at
  // any point leaves the warehouse as it was. They run from the category to the type to the single
  // fields, and the first failure is the one reported.
  if (!category_number(category))
    throw Refusal("aircrafts[" + pyfmt::repr(category) +
                  "] is not a warehouse category. DCS has two, 'planes' and 'helicopters'; nothing under any other "
                  "key is loaded. Nothing was changed.");
  auto own = ed_aircraft_wstypes_data::wstype(type);
  auto own_category = category_of(type);
  if (!own || !own_category)
    throw Refusal(label +
                  " is not an aircraft DCS ships (list_unit_types lists them, by the name a warehouse uses). A "
                  "warehouse entry DCS does not know is not loaded. Nothing was changed.");
  // The type is known by now, so the refusal can name the right place: a helicopter given under
  // 'planes' is pointed to 'helicopters'.
  if (*own_category != category)
    throw Refusal(type + " goes under aircrafts[" + pyfmt::repr(*own_category) + "], not aircrafts[" +
                  pyfmt::repr(category) + "]. Nothing was changed.");
  static const char* const kFields[] = {"initialAmount", "wsType", "unlimited", "linkDynTempl"};
  // Collects every unknown field before refusing, so the caller learns of all of them at once.
  std::string stray;
  for (auto it = fields.begin(); it != fields.end(); ++it)
    if (std::find_if(std::begin(kFields), std::end(kFields), [&](const char* f) { return it.key() == f; }) ==
        std::end(kFields))
      stray += (stray.empty() ? "" : ", ") + pyfmt::repr(it.key());
  if (!stray.empty())
    throw Refusal(label + " has " + stray +
                  ", which a warehouse aircraft does not have. Its fields are initialAmount, wsType, unlimited, "
                  "linkDynTempl. Nothing was changed.");
  if (!fields.contains("initialAmount"))
    throw Refusal(label + " gives no initialAmount. Nothing was changed. Give initialAmount: how many, or 0 to keep it out.");
  // Reached only when the field exists. The test above must stay first, because reading a missing
  // key of a const JSON object with [] is undefined.
  if (!whole_at_least_zero(fields["initialAmount"]))
    throw Refusal(label + ".initialAmount must be a whole number >= 0; got " + pyfmt::repr(fields["initialAmount"]) +
                  ". Nothing was changed.");
  // A wsType that cannot be read parses to none, which also differs from the type's own, so
  // malformed and mismatched numbers get the same refusal.
  if (fields.contains("wsType") && parse_wstype(fields["wsType"]) != own)
    throw Refusal(label + ".wsType is " + type + "'s own number, " + list_text(*own) + "; got " +
                  pyfmt::repr(fields["wsType"]) + ". An entry under another number is not loaded as " + type +
                  ". Leave wsType out and it is filled in. Nothing was changed.");
  if (fields.contains("unlimited") && !fields["unlimited"].is_boolean())
    throw Refusal(label + ".unlimited must be true or false; got " + pyfmt::repr(fields["unlimited"]) +
                  ". Nothing was changed.");
  if (fields.contains("linkDynTempl") && !whole_at_least_zero(fields["linkDynTempl"]))
    throw Refusal(label + ".linkDynTempl must be a whole number >= 0 (a group's id, or 0 for none); got " +
                  pyfmt::repr(fields["linkDynTempl"]) + ". Nothing was changed.");
  // Built in layers, later ones overwriting earlier: defaults, then the current entry, then the
  // caller's fields. With a current entry of initialAmount 5 and unlimited true, a caller giving
  // only initialAmount 8 gets 8, still unlimited.
  TableRef e = Table::make();
  e->set("initialAmount", Value(0));
  e->set("wsType", list_value(*own));
  e->set("unlimited", Value(false));
  e->set("linkDynTempl", Value(0));
  // Values are cloned so that the new entry shares no nested table with the one it replaces.
  if (current)
    for (const kestrix::Entry& f : *current) e->set(f.key, f.value.clone());
  // A wsType from the caller has already been found equal to the type's own, so it is written in
  // list form whichever form it came in.
  for (auto it = fields.begin(); it != fields.end(); ++it)
    e->set(it.key(), it.key() == "wsType" ? list_value(*own) : kestrix::value_of_json(it.value()));
  return e;
}

std::pair<TableRef, std::vector<std::string>> with_the_rest(const Named& named, const Table* current,
                                                            std::optional<std::int64_t> others_amount) {
  TableRef out = Table::make();
  // `added` counts types listed here for the first time, `kept` those carried over from the
  // warehouse. Types the caller named count in neither, and the notes at the end are worded from
  // these two.
  std::int64_t added = 0, kept = 0;
  const auto& table = ed_aircraft_wstypes_data::WSTYPES();
  // Each category is filled in three passes: the types of the wsType table, then named entries not
  // yet placed, then current entries not yet placed. An earlier pass wins, since the later ones
  // skip keys already present.
  for (const auto& [category, number] : CATEGORIES) {
    const std::string cat(category);
    TableRef placed = Table::make();
    const Table* own = nullptr;
    if (current)
      if (const Value* c = current->find(cat)) own = c->table();
    const std::vector<std::pair<std::string, TableRef>>* given = nullptr;
    for (const auto& [c, entries] : named)
      if (c == cat) given = &entries;
    // Gives a null reference when the caller did not name the type, which the loop below takes as
    // leave to keep or add it.
    auto named_entry = [&](const std::string& type) -> TableRef {
      if (given)
        for (const auto& [t, e] : *given)
          if (t == type) return e;
      return nullptr;
    };
    // Works on a clone, so `current` is not changed. An others_amount replaces only the amount: an
    // entry of 12 marked unlimited becomes 0 and stays marked unlimited when others_amount is 0.
    auto keep = [&](const std::string& type, const Value& v) {
      Value copy = v.clone();
      if (others_amount && copy.table()) copy.table()->set("initialAmount", Value(*others_amount));
      placed->set(type, std::move(copy));
      ++kept;
    };
    for (auto it = table.begin(); it != table.end(); ++it) {
      if (it->at(1).get<std::int64_t>() != number) continue;
      const std::string& type = it.key();
      // The caller's entry comes first, then the warehouse's existing one, and only a type found
      // in neither gets a fresh entry.
      if (TableRef e = named_entry(type)) {
        placed->set(type, Value(e));
      } else if (const Value* v = own ? own->find(type) : nullptr) {
        keep(type, *v);
      } else {
        // Built through editor_entry with no current entry, so it has all four fields. The amount
        // is others_amount when given, even 0, and otherwise 100.
        TableRef e = editor_entry(cat, type, ordered_json{{"initialAmount", others_amount.value_or(EDITOR_DEFAULT_AMOUNT)}}, nullptr);
        placed->set(type, Value(e));
        ++added;
      }
    }
    // Picks up named types that the walk over the table did not place under this category, so
    // nothing the caller gave is dropped.
    if (given)
      for (const auto& [t, e] : *given)
        if (!placed->contains(t)) placed->set(t, Value(e));
    // Carries over current entries outside the table's types. Those with a text key are counted
    // and take others_amount like the rest; those with any other key are copied as they are and
    // not counted.
    if (own)
      for (const kestrix::Entry& e : *own)
        if (!placed->contains(e.key)) {
          if (const std::string* t = e.key.if_text()) keep(*t, e.value);
          else placed->set(e.key, e.value.clone());
        }
    out->set(cat, Value(placed));
  }
  // Members of the current table other than the two categories are copied over too, so that
  // rebuilding the list does not lose them.
  if (current)
    for (const kestrix::Entry& e : *current)
      if (!out->contains(e.key)) out->set(e.key, e.value.clone());
  std::vector<std::string> notes;
  const std::int64_t unnamed = added + kept;
  // At most one note is written. With others_amount 0, 60 types added and 5 kept, it speaks of 65
  // types at 0 each; when no unnamed type was touched there is no note.
  if (others_amount && unnamed > 0) {
    notes.push_back("As you asked, the " + std::to_string(unnamed) + " aircraft types you did not name were listed at " +
                    std::to_string(*others_amount) + " each" +
                    (*others_amount == 0 ? ", so this warehouse holds only the aircraft you named." : "."));
  } else if (!others_amount && added > 0) {
    std::string n = "As the Mission Editor does when aircraft are limited, " + std::to_string(added) +
                    " aircraft types you did not name were listed at " + std::to_string(EDITOR_DEFAULT_AMOUNT) + " each";
    if (kept > 0) n += ", and the " + std::to_string(kept) + " the warehouse already listed were kept as they were";
    notes.push_back(n + ". Set a type's initialAmount to 0 to keep it out, or give others_amount=0 to list only what you name.");
  } else if (!others_amount && kept > 0) {
    notes.push_back("The " + std::to_string(kept) +
                    " aircraft types the warehouse already listed that you did not name were kept as they were. Set a "
                    "type's initialAmount to 0 to keep it out, or give others_amount=0 to list only what you name.");
  }
  return {out, notes};
}

// ---- repair at open, and what validate reports ----

std::vector<Located> warehouses_with_aircraft(const kestrix::Mission& m) {
  // Airfields come first, in the map's order, then units in table order. The aircraft pointers
  // lead into the mission's own tables: repair_missing writes through them, and they hold only
  // while those tables stay in place.
  std::vector<Located> out;
  // An entry with no aircraft table and one with an empty table both give null, so neither kind of
  // warehouse is listed.
  auto aircraft_of = [](const Value* entry) -> Table* {
    const Table* e = entry ? entry->table() : nullptr;
    const Value* a = e ? e->find("aircrafts") : nullptr;
    Table* t = a ? a->table() : nullptr;
    return t && !t->empty() ? t : nullptr;
  };
  // An airfield's name and id come from the map, so without a terrain only the unit warehouses are
  // found.
  if (m.terrain)
    if (Table* airports = warehouses::airport_table(m))
      for (const auto& ap : m.terrain->airport_list())
        if (Table* a = aircraft_of(airports->find(ap->id))) out.push_back({ap->name, ap->id, std::nullopt, a});
  if (Table* units = warehouses::unit_table(m)) {
    // Filled when the first unit warehouse with aircraft turns up, so a mission with none does not
    // pay for collecting the names.
    std::optional<warehouses::UnitNamesById> names;
    for (const kestrix::Entry& e : *units) {
      const std::int64_t* id = e.key.if_integer();
      if (!id) continue;
      if (Table* a = aircraft_of(&e.value)) {
        if (!names) names = warehouses::unit_names_by_id(m);
        auto it = names->find(*id);
        // A unit with no name, or an empty one, is called by its id, as in "unit 12". Here unit_id
        // is set and airdrome_id is not, the reverse of the airfield case, and repair_missing
        // tells the two apart by that.
        out.push_back({it != names->end() && !it->second.empty() ? it->second : "unit " + std::to_string(*id),
                       std::nullopt, *id, a});
      }
    }
  }
  return out;
}

namespace {

// An aircraft entry without a wsType. `entry` points into the mission's table and is not owned, so
// setting a field through it changes the mission.
struct Lacking {
  std::string category;
  std::string type;
  Table* entry;
};

std::vector<Lacking> lacking(Table& aircrafts) {
  std::vector<Lacking> out;
  for (const auto& [category, number] : CATEGORIES) {
    Value* c = aircrafts.find(std::string(category));
    if (!c || !c->table()) continue;
    // Key and value are read at the same index, so they belong to one entry. Entries that are not
    // tables or have no text key are passed over.
    for (std::size_t i = 0; i < c->table()->size(); ++i) {
      Table* entry = c->table()->value_at(i).table();
      const std::string* type = c->table()->entry_at(i).key.if_text();
      if (!entry || !type) continue;
      // Only the presence of a wsType is tested; its numbers are not compared with the type's own.
      if (kestrix::empty_or_false(entry->find("wsType"))) out.push_back({std::string(category), *type, entry});
    }
  }
  return out;
}

}  // namespace

ordered_json repair_missing(kestrix::Mission& m) {
  ordered_json records = ordered_json::array();
  for (const Located& w : warehouses_with_aircraft(m)) {
    std::vector<std::string> filled;
    // The entries are gathered before the first is changed, so filling one in does not disturb the
    // search.
    for (const Lacking& l : lacking(*w.aircrafts)) {
      // Skips unknown types and those under the wrong category. unrepairable makes the opposite
      // choice on the same test, so each entry lacking a wsType is handled by exactly one of the
      // two. It also ensures that the lookup on the next line finds a number.
      if (category_of(l.type) != l.category) continue;
      l.entry->set("wsType", list_value(*ed_aircraft_wstypes_data::wstype(l.type)));
      // An existing value is left alone, even true; only a missing one becomes false.
      if (!l.entry->contains("unlimited")) l.entry->set("unlimited", Value(false));
      filled.push_back(l.type);
    }
    if (filled.empty()) continue;
    // Sorted before the text is joined, so the message and the types member list the names in the
    // same order.
    std::sort(filled.begin(), filled.end());
    std::string names;
    for (const auto& n : filled) names += (names.empty() ? "" : ", ") + n;
    ordered_json r = ordered_json::object();
    r["what"] = "wsType";
    r["warehouse"] = w.warehouse;
    if (w.airdrome_id) r["airdrome_id"] = *w.airdrome_id;
    else r["unit_id"] = *w.unit_id;
    r["types"] = filled;
    r["message"] = std::to_string(filled.size()) + " aircraft in the warehouse at " + w.warehouse +
                   " had no wsType, so DCS would not have loaded them: " + names +
                   ". Each was given the wsType the Mission Editor gives it, as the editor does when it opens a "
                   "mission, and is written when the mission is saved.";
    records.push_back(r);
  }
  return records;
}

std::vector<std::string> unrepairable(const kestrix::Mission& m) {
  std::vector<std::string> out;
  for (const Located& w : warehouses_with_aircraft(m))
    for (const Lacking& l : lacking(*w.aircrafts)) {
      auto own = category_of(l.type);
      // Entries that repair_missing can fill are left out, so the warnings are the same whether or
      // not the repair has already run.
      if (own == l.category) continue;
      // A known type is told where it belongs, so a helicopter under 'planes' is directed to
      // aircrafts['helicopters']; a type with no category is reported as unknown.
      const std::string reason = own ? "is under the wrong category -- it goes under aircrafts[" + pyfmt::repr(*own) + "]"
                                     : std::string("is not an aircraft DCS ships");
      out.push_back("The warehouse at " + w.warehouse + " lists aircrafts[" + pyfmt::repr(l.category) + "][" +
                    pyfmt::repr(l.type) + "] with no wsType, and it " + reason +
                    ". DCS does not load an entry without a wsType, so this aircraft is not in the warehouse when the "
                    "mission runs.");
    }
  return out;
}

}  // namespace wendral::warehouse_wstypes
