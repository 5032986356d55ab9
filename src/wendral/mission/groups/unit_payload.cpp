/*
 * Fills in the default settings of stores on aircraft pylons, and finds, forces and reports on the
 * pylons of a unit. Both the save step and the single-entry form go through as_saved, which leaves
 * its input alone and returns either the same entry or a changed copy; they differ only in how
 * they look up a store's defaults. The save step writes the results back into the mission table
 * and notes how many pylons changed per unit. The functions that work on one unit reach its pylons
 * through pylons_of, which creates missing tables only on request.
 */
#include "wendral/mission/groups/unit_payload.h"

#include "kestrix/mission.h"
#include "kestrix/value_json.h"
#include <set>
#include <unordered_map>

#include "wendral/gamedata/ed_launcher_settings.h"
#include "wendral/install/ed_properties.h"

namespace wendral::unit_payload {

namespace {

// The entry as saved, with the default settings of a store as `defaults_of` gives them (null for none).
template <typename Defaults>
kestrix::Value as_saved(const kestrix::Value& entry, Defaults&& defaults_of) {
  const kestrix::Table* t = entry.table();
  if (!t) return entry;
  const kestrix::Value* settings = t->find("settings");
  // Settings that are already there are kept whatever they hold, so defaults never overwrite a
  // choice made for the pylon.
  if (settings && !settings->is_nil()) return entry;
  const kestrix::Value* clsid = t->find("CLSID");
  const std::string store = clsid && clsid->is_text() ? *clsid->if_text() : "";
  const kestrix::Value* defaults = defaults_of(store);
  if (!defaults) return entry;
  // Both the entry and the defaults are cloned: the caller's entry stays as it was, and pylons
  // with the same store do not share one settings table.
  kestrix::TableRef copy = t->clone();
  copy->set("settings", defaults->clone());
  return kestrix::Value(copy);
}

// A store's default settings as a save writes them, or nothing when it has none.
std::optional<kestrix::Value> store_defaults(const std::string& store) {
  if (auto d = ed_launcher_settings::default_settings(store)) return kestrix::value_of_json(*d);
  return std::nullopt;
}

}  // namespace

kestrix::Value pylon_as_saved(const kestrix::Value& entry) {
  // This is declared outside the lambda because as_saved still reads through the returned pointer
  // after the lambda has ended.
  std::optional<kestrix::Value> defaults;
  return as_saved(entry, [&](const std::string& store) -> const kestrix::Value* {
    defaults = store_defaults(store);
    return defaults ? &*defaults : nullptr;
  });
}

void default_pylon_settings(model_rules::SaveContext& ctx) {
  const kestrix::Value* sides = ctx.table.find("coalition");
  if (!sides || !sides->is_table()) return;
  // A store's defaults are worked out once for the step; each pylon takes a copy of its own.
  std::unordered_map<std::string, std::optional<kestrix::Value>> known;
  auto defaults_of = [&](const std::string& store) -> const kestrix::Value* {
    // Stores without defaults are remembered too, as an empty optional, so they are looked up once
    // as well. The pointer handed out stays valid while the map grows, since an unordered_map does
    // not move its elements.
    auto it = known.find(store);
    if (it == known.end()) it = known.emplace(store, store_defaults(store)).first;
    return it->second ? &*it->second : nullptr;
  };
  for (const kestrix::Entry& side : *sides->table()) {
    const kestrix::TableRef* node = side.value.if_table();
    if (!node) continue;
    for (const kestrix::Country& country : kestrix::Coalition(side.key.text_form(), *node).countries())
      for (std::string_view category : {"plane", "helicopter"})
        for (const kestrix::Group& group : country.groups(category))
          for (const kestrix::Unit& unit : group.units()) {
            kestrix::Value* payload = unit.node()->find("payload");
            kestrix::Value* pylons = payload && payload->is_table() ? payload->table()->find("pylons") : nullptr;
            if (!pylons || !pylons->is_table()) continue;
            kestrix::Table& table = *pylons->table();
            std::int64_t given = 0;
            // Only values are replaced, by position, so the keys, their order and the table's size
            // hold still during the loop.
            for (std::size_t i = 0; i < table.size(); ++i) {
              kestrix::Value saved = as_saved(table.value_at(i), defaults_of);
              // The comparison must come before the move, which empties `saved`. Entries that came
              // back equal are not counted, and a unit with none changed gets no note.
              if (!(saved == table.value_at(i))) ++given;
              table.value_at(i) = std::move(saved);
            }
            if (given)
              model_rules::note_change(ctx, "pylon_settings",
                                       "unit " + (unit.id() ? std::to_string(*unit.id()) : std::string("without id")) +
                                           ": " + std::to_string(given) + (given == 1 ? " pylon takes" : " pylons take") +
                                           " the editor's default settings of its store");
          }
  }
}

kestrix::Table* pylons_of(const kestrix::Table& unit, bool make) {
  // The cast lets one function serve readers and writers. The unit is written to only when `make`
  // is set, so a caller that sets it must hold a unit that may really be changed.
  kestrix::Table& node = const_cast<kestrix::Table&>(unit);
  kestrix::Value* payload = node.find("payload");
  if (!payload || !payload->is_table()) {
    if (!make) return nullptr;
    node.set("payload", kestrix::Value(kestrix::Table::make()));
    payload = node.find("payload");
  }
  kestrix::Value* pylons = payload->table()->find("pylons");
  if (!pylons || !pylons->is_table()) {
    // With `make` set, a `pylons` value that is no table is replaced by an empty table, just as a
    // `payload` of that sort is above.
    if (!make) return nullptr;
    payload->table()->set("pylons", kestrix::Value(kestrix::Table::make()));
    pylons = payload->table()->find("pylons");
  }
  return pylons->table();
}

std::optional<std::int64_t> pylon_number(const kestrix::Key& key) {
  if (const std::int64_t* i = key.if_integer()) return *i;
  const std::string* s = key.if_text();
  if (!s || s->empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    long long v = std::stoll(*s, &used);
    // The whole text must be used up: "12" reads as 12, while "12a" gives none. Text that is no
    // number or is too large for the type makes stoll throw, which also ends in none.
    if (used == s->size()) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

void settle_pylons(kestrix::Table& pylons) {
  // A table with any key that is no integer is left in the order it has.
  if (pylons.all_integer_keys()) pylons.sort_integer_keys();
}

std::vector<std::pair<std::int64_t, std::string>> forced_for(const kestrix::Table& unit, const kestrix::FlyingType& cls) {
  const kestrix::Value* props = unit.find("AddPropAircraft");
  // The lookup gets a copy of the properties, or an empty table where the unit has none, instead
  // of the unit's own table.
  kestrix::TableRef copy = props && props->is_table() ? props->table()->clone() : kestrix::Table::make();
  return ed_properties::forced_pylons(cls.id, copy.get());
}

std::vector<std::pair<std::int64_t, std::string>> _apply_forced_pylons(kestrix::Table& unit,
                                                                        const kestrix::FlyingType& cls) {
  // The forced pylons are asked for before anything is written, so a refusal leaves the unit
  // untouched, and an empty answer does not create a payload.
  auto forced = forced_for(unit, cls);
  if (forced.empty()) return forced;
  kestrix::Table* pylons = pylons_of(unit, true);
  for (const auto& [pylon, clsid] : forced) {
    // A new entry replaces the old one whole, so settings stored with the earlier store go with
    // it.
    kestrix::TableRef entry = kestrix::Table::make();
    entry->set("CLSID", kestrix::Value(clsid));
    pylons->set(kestrix::Key(pylon), kestrix::Value(entry));
  }
  settle_pylons(*pylons);
  return forced;
}

nlohmann::ordered_json _pylons_as_saved(const kestrix::Table& unit) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  const kestrix::Table* pylons = pylons_of(unit);
  if (!pylons) return out;
  for (const kestrix::Entry& e : *pylons) out[e.key.text_form()] = kestrix::as_json(pylon_as_saved(e.value));
  return out;
}

nlohmann::ordered_json _coverage_report(const kestrix::Table& unit, const kestrix::FlyingType& cls) {
  const std::set<std::int64_t>& valid = cls.pylons;
  std::set<std::int64_t> filled;
  if (const kestrix::Table* pylons = pylons_of(unit))
    for (const kestrix::Entry& e : *pylons) {
      std::optional<std::int64_t> n = pylon_number(e.key);
      if (!n) continue;
      const kestrix::Table* t = e.value.table();
      const kestrix::Value* clsid = t ? t->find("CLSID") : nullptr;
      // A pylon counts as filled only with a whole-number key and a CLSID text that is not empty.
      if (clsid && clsid->is_text() && !clsid->if_text()->empty()) filled.insert(*n);
    }
  nlohmann::ordered_json f = nlohmann::ordered_json::array(), empty = f, invalid = f;
  // For a type with pylons 1, 2 and 3 and a unit with stores on 1 and 5, filled is [1], empty is
  // [2, 3] and filled_invalid_pylons is [5]. The sets keep each list ascending.
  for (std::int64_t n : valid) (filled.count(n) ? f : empty).push_back(n);
  for (std::int64_t n : filled)
    if (!valid.count(n)) invalid.push_back(n);
  nlohmann::ordered_json out = {{"filled", f}, {"empty", empty}};
  if (!invalid.empty()) out["filled_invalid_pylons"] = invalid;
  return out;
}

}  // namespace wendral::unit_payload
