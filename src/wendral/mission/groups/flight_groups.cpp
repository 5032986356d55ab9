// New plane and helicopter groups as the Mission Editor places a fresh flight.
#include "wendral/mission/groups/flight_groups.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_callnames.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/mission/groups/aircraft_defaults.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/stands.h"
#include "wendral/mission/groups/vehicle_placement.h"
#include "wendral/text/pyfmt.h"

namespace wendral::flight_groups {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Builds the tables of a fresh aircraft group and puts its units and waypoint 0 in place.
// flight_group_shape comes first and leaves the units at 0, 0 with an empty route. Then
// place_at_airport, place_in_air or place_on_unit writes waypoint 0 through set_waypoint0, which
// also moves the group, and gives the units their positions. Placing works on the units already in
// the group, so they must be there beforehand. take_stands reads the parking texts that
// place_at_airport wrote, so it has to follow it.
Value number_or(const Value& v, double fallback) {
  if (v.if_integer() || v.if_real()) return v;
  return Value(fallback);
}

// Makes new tables on each call, so no two waypoints share a task list.
TableRef empty_task() {
  TableRef task = Table::make();
  task->set("id", Value("ComboTask"));
  TableRef params = Table::make();
  params->set("tasks", Value(Table::make()));
  task->set("params", Value(params));
  return task;
}

// Waypoint 0 as the editor writes it for a new flight; the caller sets its start's fields.
TableRef waypoint0(double x, double y, double alt, double speed_ms, const char* type, const char* action) {
  TableRef wp = Table::make();
  wp->set("alt", Value(alt));
  wp->set("action", Value(action));
  wp->set("alt_type", Value("BARO"));
  wp->set("speed", Value(speed_ms));
  wp->set("task", Value(empty_task()));
  wp->set("type", Value(type));
  wp->set("ETA", Value(std::int64_t{0}));
  wp->set("ETA_locked", Value(true));
  wp->set("y", Value(y));
  wp->set("x", Value(x));
  wp->set("speed_locked", Value(true));
  wp->set("formation_template", Value(""));
  return wp;
}

// The pointers lead into the group's own tables, so writing through them changes the group.
// Entries that are not tables are skipped, and positions in the result count only real units.
std::vector<Table*> units_in(Table& group) {
  std::vector<Table*> out;
  for (const Value& v : kestrix::_lua_list(group.find("units")))
    if (v.table()) out.push_back(v.table());
  return out;
}

void put(Table& t, double x, double y) {
  t.set("x", Value(x));
  t.set("y", Value(y));
}

// Waypoint 0 replaced and the group's own position set to it.
void set_waypoint0(Table& group, TableRef wp) {
  Table& points = ground_groups::points_of(group);
  // Empties the whole route, so the new waypoint is the only one left.
  points.clear();
  // Reads x and y with no null test and only as reals, which suits a waypoint made by waypoint0:
  // it sets both from doubles. A coordinate held as an integer would put the group at 0.0.
  const double x = wp->find("x")->if_real() ? *wp->find("x")->if_real() : 0.0;
  const double y = wp->find("y")->if_real() ? *wp->find("y")->if_real() : 0.0;
  points.push_back(Value(wp));
  put(group, x, y);
}

// Takes a real or an integer, since a loaded table may hold a whole coordinate as either. A
// missing or non-numeric field counts as 0.0.
double coord(const Table& t, std::string_view key) {
  const Value* v = t.find(key);
  if (!v) return 0.0;
  if (const double* d = v->if_real()) return *d;
  if (const std::int64_t* i = v->if_integer()) return static_cast<double>(*i);
  return 0.0;
}

}  // namespace

// The word must go with the one start_action_word gives for the same start: Warm pairs
// "TakeOffParkingHot" with "From Parking Area Hot". A value outside the enum falls through to the
// Cold word in both.
const char* start_type_word(Start s) {
  switch (s) {
    case Start::Cold: return "TakeOffParking";
    case Start::Warm: return "TakeOffParkingHot";
    case Start::Runway: return "TakeOff";
  }
  return "TakeOffParking";
}

const char* start_action_word(Start s) {
  switch (s) {
    case Start::Cold: return "From Parking Area";
    case Start::Warm: return "From Parking Area Hot";
    case Start::Runway: return "From Runway";
  }
  return "From Parking Area";
}

double new_aircraft_fuel(const kestrix::FlyingType& type) {
  // An exception while reading the fuel table is swallowed, so the type's own maximum below still
  // gives an answer.
  try {
    const nlohmann::ordered_json& doc = snapshot::document("ed_fuel_data");
    if (doc.contains("FUEL") && doc["FUEL"].contains(type.id)) {
      const auto& row = doc["FUEL"][type.id];
      if (row.contains("max") && row["max"].is_number()) {
        // A missing or non-numeric ratio counts as 1.0, the full maximum. A maximum of 5000 with a
        // ratio of 0.5 gives 2500.
        const double ratio = row.contains("ratio") && row["ratio"].is_number() ? row["ratio"].get<double>() : 1.0;
        return row["max"].get<double>() * ratio;
      }
    }
  } catch (const std::exception&) {
  }
  if (const double* d = type.fuel_max.if_real()) return *d;
  if (const std::int64_t* i = type.fuel_max.if_integer()) return static_cast<double>(*i);
  // With no number from the table or the type, the aircraft gets no fuel instead of an error.
  return 0.0;
}

TableRef flight_group_shape(kestrix::Mission& mission, const kestrix::Country& country, const std::string& name,
                            const kestrix::FlyingType& type, const kestrix::MainTask& task, std::int64_t count) {
  TableRef g = Table::make();
  g->set("modulation", Value(std::int64_t{0}));
  g->set("tasks", Value(Table::make()));
  g->set("radioSet", Value(false));
  g->set("task", Value(task.name));
  g->set("uncontrolled", Value(false));
  TableRef route = Table::make();
  route->set("points", Value(Table::make()));
  g->set("route", Value(route));
  g->set("groupId", Value(naming::next_group_id(mission)));
  g->set("hidden", Value(false));
  g->set("units", Value(Table::make()));
  g->set("y", Value(0.0));
  g->set("x", Value(0.0));
  g->set("name", Value(name));
  g->set("communication", Value(true));
  g->set("start_time", Value(std::int64_t{0}));

  // A country without an id counts as 0 when the callsign style and the call names are chosen.
  const std::int64_t country_id = country.id().value_or(0);
  const bool numeric = naming::NON_WESTERN_COUNTRY_IDS().count(country_id) > 0;
  // The new group is not in the mission yet, so callsigns given in the loop have to be added to
  // these lists by hand; otherwise the next aircraft would be chosen without regard to them.
  naming::AircraftCallsigns used = naming::aircraft_callsigns(mission);
  std::vector<std::int64_t>& used_numbers = used.numbers;
  naming::TakenNames& used_names = used.names;
  std::vector<naming::CallName> callnames;
  if (auto list = ed_callnames::callnames(country_id, type.id))
    for (const auto& [key, n] : *list) callnames.emplace_back(key, n);
  // Gives the western callsign choice at least one name when the country and type have none
  // listed.
  if (callnames.empty()) callnames.emplace_back(1, "Enfield");

  naming::TakenNames taken = naming::taken_unit_names(mission);
  const double fuel = new_aircraft_fuel(type);
  std::optional<naming::Callsign> lead;
  Table& units = *g->find("units")->table();
  for (std::int64_t i = 1; i <= count; ++i) {
    TableRef u = Table::make();
    const std::string unit_name = naming::unit_name(taken, name);
    // Recorded at once so that the next aircraft's name is picked with this one already taken.
    taken.insert(unit_name);
    u->set("alt", Value(0.0));
    u->set("alt_type", Value("BARO"));
    u->set("skill", Value("High"));
    u->set("speed", Value(0.0));
    TableRef props = Table::make();
    for (const auto& [prop, value] : type.property_defaults)
      if (!value.is_nil()) props->set(prop, value);
    u->set("AddPropAircraft", Value(props));
    u->set("type", Value(type.id));
    u->set("unitId", Value(naming::next_unit_id(mission)));
    u->set("psi", Value(std::int64_t{0}));
    u->set("onboard_num", Value("010"));
    u->set("x", Value(0.0));
    u->set("y", Value(0.0));
    u->set("name", Value(unit_name));
    TableRef payload = Table::make();
    payload->set("pylons", Value(Table::make()));
    // A whole amount is stored as an integer and any other as a real: 4900.0 becomes 4900, while
    // 4900.5 stays as it is.
    if (fuel == std::floor(fuel)) payload->set("fuel", Value(static_cast<std::int64_t>(fuel)));
    else payload->set("fuel", Value(fuel));
    payload->set("flare", number_or(type.flare, 0.0));
    payload->set("chaff", number_or(type.chaff, 0.0));
    payload->set("gun", Value(std::int64_t{100}));
    u->set("payload", Value(payload));
    u->set("heading", Value(std::int64_t{0}));
    if (numeric) {
      const std::int64_t n = naming::numeric_callsign(used_numbers);
      used_numbers.push_back(n);
      u->set("callsign", Value(n));
    } else {
      // For the first aircraft `lead` is still empty; its callsign then becomes the lead passed in
      // for the rest of the flight.
      naming::Callsign cs = naming::western_callsign_among(used_names, callnames, i, lead);
      if (i == 1) lead = cs;
      used_names.insert(cs.name);
      u->set("callsign", Value(cs.table()));
    }
    units.push_back(Value(u));
  }
  // The datalink tables the editor writes for a newly placed aircraft, each listing the whole flight.
  std::vector<Value> ids;
  // A second pass is needed because each aircraft's datalinks take the ids of the whole flight,
  // known only once the loop above has made every unit.
  for (Table* u : units_in(*g)) ids.push_back(*u->find("unitId"));
  std::int64_t index = 1;
  for (Table* u : units_in(*g)) {
    // A type with no default datalinks gets no `datalinks` key. The index starts at 1 for the
    // first aircraft.
    if (TableRef links = aircraft_defaults::default_datalinks(type.id, index, ids)) u->set("datalinks", Value(links));
    ++index;
  }
  return g;
}

void place_at_airport(kestrix::Mission& mission, Table& group, const kestrix::FlyingType& type,
                      kestrix::Airport& airport, Start start, const std::vector<kestrix::ParkingSlot*>& stands) {
  std::vector<Table*> units = units_in(group);
  double x = airport.position.x, y = airport.position.y;
  if (start != Start::Runway) {
    std::vector<kestrix::ParkingSlot*> chosen(stands.begin(), stands.end());
    // Free stands are looked up only when the caller gave too few: four aircraft with two stands
    // given take two more. Stands given beyond the number of aircraft are ignored.
    if (chosen.size() < units.size()) {
      stands::mark_from_mission(mission, airport);
      for (kestrix::ParkingSlot* s : stands::free_parking_slots(airport, stands::fit_of(type.id))) {
        if (chosen.size() >= units.size()) break;
        // A stand the caller already gave may also be among the free ones, and taking it again
        // would put two aircraft on it.
        if (std::find(chosen.begin(), chosen.end(), s) == chosen.end()) chosen.push_back(s);
      }
    }
    // Refuses before any unit or waypoint is written, so the group keeps the state it came in
    // with.
    if (chosen.size() < units.size())
      throw PlacementFailed(stands::too_few_stands(airport.name, units.size(), type.id,
                                                   pyfmt::repr(kestrix::text_field(group, "name").value_or("")) +
                                                       " cannot be parked there") +
                            " Nothing was built.");
    for (std::size_t i = 0; i < units.size(); ++i) {
      kestrix::ParkingSlot* s = chosen[i];
      put(*units[i], s->position.x, s->position.y);
      // take_stands later finds the stand by this text, so it must stay the plain decimal form of
      // crossroad_idx.
      units[i]->set("parking", Value(std::to_string(s->crossroad_idx)));
      units[i]->set("parking_id", Value(s->slot_name));
    }
    // The waypoint and the group move from the airfield's centre to the lead's stand.
    x = chosen.front()->position.x;
    y = chosen.front()->position.y;
  } else {
    // A runway start leaves every aircraft on the airfield's own point and sets no parking fields.
    for (Table* u : units) put(*u, x, y);
  }
  TableRef wp = waypoint0(x, y, 0.0, 0.0, start_type_word(start), start_action_word(start));
  wp->set("airdromeId", Value(airport.id));
  set_waypoint0(group, wp);
}

void place_in_air(Table& group, double x, double y, double alt_m, double speed_kmh) {
  // The speed comes in km/h and is stored in m/s: 360 becomes 100.
  TableRef wp = waypoint0(x, y, alt_m, speed_kmh / 3.6, "Turning Point", "Turning Point");
  set_waypoint0(group, wp);
  lay_out_in_air(units_in(group), *wp);
}

// Each place is reckoned from the lead, not from the place before: from 1000, 2000 the third
// aircraft (n = 2) is 80 back, at 920, 2080. A count of 0 gives an empty list.
std::vector<std::pair<double, double>> air_places(double x, double y, std::size_t count) {
  std::vector<std::pair<double, double>> out;
  for (std::size_t n = 0; n < count; ++n) {
    const double back = AIR_SPACING_M * static_cast<double>(n);
    out.emplace_back(x - back, y + back);
  }
  return out;
}

void lay_out_in_air(const std::vector<Table*>& units, const Table& wp0) {
  const auto places = air_places(coord(wp0, "x"), coord(wp0, "y"), units.size());
  // A waypoint that names no altitude reference counts as barometric.
  const Value alt_type = wp0.find("alt_type") ? *wp0.find("alt_type") : Value("BARO");
  for (std::size_t n = 0; n < units.size(); ++n) {
    put(*units[n], places[n].first, places[n].second);
    units[n]->set("alt", Value(coord(wp0, "alt")));
    units[n]->set("alt_type", alt_type);
    units[n]->set("speed", Value(coord(wp0, "speed")));
  }
}

void place_on_unit(Table& group, const Table& pad, Start start, bool deck, const std::vector<std::int64_t>& pads) {
  const double x = coord(pad, "x"), y = coord(pad, "y");
  TableRef wp = waypoint0(x, y, 0.0, 0.0, start_type_word(start), start_action_word(start));
  // The same id goes into both fields. A pad without a unitId leaves the waypoint unlinked.
  if (const Value* id = pad.find("unitId")) {
    wp->set("linkUnit", *id);
    wp->set("helipadId", *id);
  }
  set_waypoint0(group, wp);
  stand_on_pad(units_in(group), pad, deck, pads);
}

void lay_out_on_deck(const std::vector<Table*>& units, const Table& ship) {
  const double x = coord(ship, "x"), y = coord(ship, "y");
  // The formation helper is given degrees, so the stored radians are converted: pi / 2 becomes 90.
  const double heading_deg = kestrix::as_number(ship.find("heading")).value_or(0.0) * 180.0 / std::numbers::pi;
  const auto at = vehicle_placement::rectangle_on_heading(x, y, heading_deg, static_cast<std::int64_t>(units.size()),
                                                          PAD_SPACING_M);
  for (std::size_t i = 0; i < units.size(); ++i) put(*units[i], at[i].first, at[i].second);
}

void stand_on_pad(const std::vector<Table*>& units, const Table& pad, bool deck, const std::vector<std::int64_t>& pads) {
  // The deck layout sets every position first, so the loop below must not move these units to the
  // ship's own point.
  if (deck) lay_out_on_deck(units, pad);
  const double x = coord(pad, "x"), y = coord(pad, "y");
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (!deck) put(*units[i], x, y);
    // Goes on instead of stopping, because later units on a FARP still need their position. With
    // pads 4 and 5 for three units, the third is placed but gets no number.
    if (i >= pads.size()) continue;
    // The editor stores a deck stand or pad number as text in both fields.
    units[i]->set("parking", Value(std::to_string(pads[i])));
    units[i]->set("parking_id", Value(std::to_string(pads[i])));
  }
}

void take_stands(kestrix::Airport& airport, const Table& group) {
  for (const Value& v : kestrix::_lua_list(group.find("units"))) {
    const Table* u = v.table();
    if (!u) continue;
    const Value* parking = u->find("parking");
    // Units with no parking text, as after a runway start, take no stand.
    if (!parking || !parking->if_text()) continue;
    // A stand that already has a unit keeps it, so when two units name the same stand the first
    // one in the list holds it.
    for (kestrix::ParkingSlot& s : airport.parking_slots)
      if (std::to_string(s.crossroad_idx) == *parking->if_text() && !s.unit_id)
        s.unit_id = kestrix::whole_number(u->find("unitId"));
  }
}

}  // namespace wendral::flight_groups
