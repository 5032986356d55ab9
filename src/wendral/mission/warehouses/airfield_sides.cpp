// An airfield's side as its warehouse entry and the map's airfield both hold it, and the flights based there.
#include "wendral/mission/warehouses/airfield_sides.h"

#include <map>
#include <optional>
#include <set>

#include "kestrix/table_text.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/text/pyfmt.h"

namespace wendral::warehouses {

using kestrix::Table;
using kestrix::Value;

namespace {

// Gives null when the mission has no warehouses member, no airports in it, or airports that are
// not a table. The table it returns can be changed even though the mission is const, and
// set_airfield_side relies on that.
Table* airports_of(const kestrix::Mission& m) {
  const Value* a = m.warehouses ? m.warehouses->find("airports") : nullptr;
  return a ? a->table() : nullptr;
}

}  // namespace

std::string airfield_side(const kestrix::Mission& m, const kestrix::Airport& airport) {
  // The warehouse entry wins over the map's airfield: an entry holding "RED" over an airfield
  // holding "BLUE" gives "RED". A gap anywhere on the way, or a coalition that is not text, falls
  // through to the airfield's value.
  if (const Table* airports = airports_of(m))
    if (const Value* entry = airports->find(airport.id); entry && entry->table())
      if (const Value* c = entry->table()->find("coalition"); c && c->if_text()) return *c->if_text();
  return airport.coalition;
}

bool set_airfield_side(kestrix::Mission& m, kestrix::Airport& airport, std::string_view side) {
  // Kept so that a refusal can put the old side back, whatever set_coalition did to the field
  // before it returned false.
  const std::string held = airport.coalition;
  if (!airport.set_coalition(coalitions::to_airbase(side))) {
    airport.coalition = held;
    return false;
  }
  // The warehouse tables are touched only once the airfield has accepted the side, so a refusal
  // leaves no half-made entry behind.
  Table* airports = airports_of(m);
  if (!airports) {
    m.warehouses->set("airports", Value(Table::make()));
    airports = airports_of(m);
  }
  Value* entry = airports->find(airport.id);
  if (!entry || !entry->table()) {
    airports->set(airport.id, Value(Table::make()));
    entry = airports->find(airport.id);
  }
  // Copies what the airfield now holds, not the `side` argument, so both places carry the same
  // stored form.
  entry->table()->set("coalition", Value(airport.coalition));
  return true;
}

namespace {

// The airfield a flight's parked or runway start stands at; none for any other start.
std::optional<std::int64_t> start_airfield(const kestrix::Mission& m, std::string_view category,
                                          const kestrix::Group& flight) {
  const std::optional<flight_start::Start> start = flight_start::of_group(m, category, *flight.node());
  // A start that cannot be read and one that is not at an airfield both end as none, so callers
  // have a single case to handle.
  if (!start || !start->at_airfield()) return std::nullopt;
  return start->airdrome;
}

// A flight with no id is shown as "(group ?)", and one with no name as an empty quoted text.
std::string flight_named(const kestrix::Group& g) {
  return pyfmt::repr(g.name().value_or("")) + " (group " + (g.id() ? std::to_string(*g.id()) : std::string("?")) +
         ")";
}

}  // namespace

bool neutral(const kestrix::Mission& m, const kestrix::Airport& airport) {
  try {
    // to_api turns the stored form into the tool's own word, so the comparison does not depend on
    // how the mission spells the side. It throws for a side it does not recognise.
    return coalitions::to_api(airfield_side(m, airport)) == "neutral";
  } catch (const std::exception&) {
    return false;  // a side no reader knows is not neutral
  }
}

namespace {

// The flights starting at each airfield (flights_starting_at's names), read in one pass over the groups.
std::map<std::int64_t, std::vector<std::string>> flights_by_airfield(const kestrix::Mission& m) {
  std::map<std::int64_t, std::vector<std::string>> named;
  // Must stay alive for the whole loop, so that each start_airfield call below runs inside its
  // scope.
  const flight_start::UnitIndexScope indexed(m);
  // Names are appended as the groups are met, which gives each airfield's list the mission's group
  // order. Airfields with no starts get no key.
  for (const naming::GroupRecord& g : naming::all_groups(m))
    if (const std::optional<std::int64_t> id = start_airfield(m, g.category, g.group))
      named[*id].push_back(flight_named(g.group));
  return named;
}

}  // namespace

std::vector<std::string> flights_starting_at(const kestrix::Mission& m, const kestrix::Airport& airport) {
  std::map<std::int64_t, std::vector<std::string>> named = flights_by_airfield(m);
  const auto it = named.find(airport.id);
  // The map is a local of this call, so its list can be moved out instead of copied.
  return it == named.end() ? std::vector<std::string>{} : std::move(it->second);
}

nlohmann::ordered_json neutral_start_warning(const kestrix::Mission& m, std::string_view category,
                                             const kestrix::Group& flight) {
  const auto id = start_airfield(m, category, flight);
  // A flight with no airfield start and an id the map does not know both leave this null, and the
  // next line answers both with a JSON null.
  const kestrix::Airport* airport = id ? airport_of(m, *id) : nullptr;
  if (!airport || !neutral(m, *airport)) return nullptr;
  return neutral_airfield_warning(*airport, {flight_named(flight)}, false);
}

nlohmann::ordered_json neutral_airfield_warning(const kestrix::Airport& airport, const std::vector<std::string>& named,
                                               bool made_neutral) {
  if (named.empty()) return nullptr;
  // Chooses singular or plural wording throughout. One name gives "1 flight starts there: 'F1'
  // (group 3). It stays there"; two give "2 flights start there" and "They stay".
  const bool one = named.size() == 1;
  std::string listed;
  for (const std::string& n : named) listed += (listed.empty() ? "" : ", ") + n;
  return {{"code", "flights_at_neutral_airfield"},
          {"message", airport.name + (made_neutral ? " is now neutral, and " : " is neutral, and ") +
                          std::to_string(named.size()) + (one ? " flight starts" : " flights start") + " there: " +
                          listed + ". " + (one ? "It stays" : "They stay") +
                          (made_neutral ? " there, as this tool moves no aircraft; but" : " there; but") +
                          " the Mission Editor makes a neutral airfield the side of the first flight based there, and "
                          "none of its missions starts a flight at a neutral one. Give the airfield a side with "
                          "set_airbase_coalition, or start the " +
                          (one ? "flight" : "flights") + " elsewhere: modify_waypoint waypoint 0 with airdrome_id."}};
}

std::vector<std::string> neutral_airfield_starts(const kestrix::Mission& m) {
  std::vector<std::string> out;
  if (!m.terrain) return out;
  // Read once before the loop, so the groups are not walked again for each airfield.
  const std::map<std::int64_t, std::vector<std::string>> based = flights_by_airfield(m);
  for (const auto& a : m.terrain->airport_list()) {
    const auto it = based.find(a->id);
    // Airfields without flights are dropped first, so the side is worked out only where it
    // matters. The results follow the order of the map's airport list.
    if (it == based.end() || !neutral(m, *a)) continue;
    const nlohmann::ordered_json w = neutral_airfield_warning(*a, it->second, false);
    if (!w.is_null()) out.push_back(w["message"].get<std::string>());
  }
  return out;
}

}  // namespace wendral::warehouses
