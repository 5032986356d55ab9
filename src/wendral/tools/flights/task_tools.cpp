// The task flight builder and its rules: TACAN beacons, flight count, held stands, next step, waypoint 0.
#include "wendral/tools/flights/task_tools.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/boundary/strict_arguments.h"
#include "wendral/boundary/tool_kinds.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/install/ed_properties.h"
#include "wendral/mission/groups/aircraft_defaults.h"
#include "wendral/mission/groups/deck_kinds.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/groups/flight_groups.h"
#include "wendral/mission/groups/flight_skill.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/tools/resources/page_sides.h"
#include "wendral/mission/groups/property_visibility.h"
#include "wendral/mission/groups/stands.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/placement/airbase_claim.h"
#include "wendral/placement/ed_cruise_speed.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/route_speed.h"
#include "wendral/placement/pads.h"
#include "wendral/placement/paste.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/speed_advisories.h"
#include "wendral/routes/air_lift.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/flights/flight_common.h"
#include "wendral/tools/groups/write.h"

namespace wendral::tools::task_tools {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Messages quote names through this helper, so they show in the form pyfmt::repr gives and can be
// told apart from the words around them.
std::string q(std::string_view s) { return pyfmt::repr(std::string(s)); }

// To `digits` decimals, ties to the even neighbour.
double rounded(double x, int digits) {
  // The value is scaled up, rounded to a whole number and scaled back. nearbyint follows the
  // current rounding mode, which by default sends ties to the even neighbour: 0.0625 to 3 digits
  // becomes 62.5, then 62, then 0.062.
  const double scale = std::pow(10.0, digits);
  return std::nearbyint(x * scale) / scale;
}


// Gives a pointer into the group's own route, so a write through it changes the group itself. It
// is null when the route has no points, so it means something only once the group has its first
// waypoint.
Table* waypoint0_of(Table& group) {
  Table& points = ground_groups::points_of(group);
  return points.empty() ? nullptr : points.value_at(0).table();
}








}  // namespace

// Pairs of group task and tool name, kept in the order written and searched from the front. The
// table is built on the first call and lives for the whole run, so the reference stays valid.
// pinned_stands uses it to name the calling tool in its parking warnings.
const std::vector<std::pair<std::string, std::string>>& _TOOL_FOR_TASK() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"CAP", "create_cap_flight_v2"},
      {"CAS", "create_cas_flight"},
      {"SEAD", "create_sead_flight_v2"},
      {"Escort", "create_escort_flight_v2"},
      {"AWACS", "create_awacs_flight_v2"},
      {"Refueling", "create_refuel_flight_v2"},
      {"AFAC", "create_afac_flight_v2"},
      {"Antiship Strike", "create_antiship_flight_v2"},
      {"Fighter Sweep", "create_fighter_sweep_flight_v2"},
      {"Ground Attack", "create_ground_attack_flight_v2"},
      {"Pinpoint Strike", "create_pinpoint_strike_flight_v2"},
      {"Reconnaissance", "create_recon_flight_v2"},
      {"Runway Attack", "create_runway_attack_flight_v2"},
      {"Intercept", "create_intercept_flight_v2"},
      {"Transport", "create_transport_flight"},
      {"Nothing", "create_untasked_flight"},
  };
  return table;
}

// ---- Count, held stands, next step -------------------------------------------------------------------------

void _flight_count(std::int64_t count, const kestrix::FlyingType& type, std::string_view given_type) {
  // A type that gives no maximum (0 or less) is treated as one that allows 4.
  std::int64_t top = type.group_size_max;
  if (top <= 0) top = 4;
  // Only a type with a limit below 4 gets this refusal, because only then does the message have to
  // name the airframe. With a limit of 2, a count of 3 stops here; with a limit of 4, a count of 5
  // passes this test and is left to the shared FLIGHT_COUNT check below. A count within a small
  // limit goes through the shared check too.
  if (top < 4 && (count < 1 || count > top))
    throw FlightRefusal("count must be from 1 to " + std::to_string(top) + " for the " +
                        (type.id.empty() ? std::string(given_type) : type.id) +
                        ", the most this server places in one group of it, not " + std::to_string(count) +
                        ". Nothing was built.");
  (void)tool_kinds::check_arg("count", json(count), tool_kinds::shared("FLIGHT_COUNT"));
}

// Builds the part of the reply that tells the caller how to go on from a one-waypoint flight. The
// permitted actions are looked up by category and group task, so they describe this flight's route
// and not the airframe in general.
json _next_step(const kestrix::Group& group, std::string_view group_task, std::string_view category,
                std::int64_t group_id) {
  json layer2 = dcs_task_filter::actions_for(category, group_task);
  // If the lookup has no action_ids object, an empty one stands in. The two task lists below then
  // come out empty and the two counts come out 0, and the reply keeps the same shape.
  json ids = layer2.contains("action_ids") && layer2["action_ids"].is_object() ? layer2["action_ids"] : json::object();
  auto list = [&](const char* name) { return ids.contains(name) ? ids[name] : json::array(); };
  json r;
  r["state"] = "GROUP AND WAYPOINT 0 -- AS THE MISSION EDITOR PLACES A FLIGHT";
  r["has_route"] = false;
  r["produced"] = "the group, its " + std::to_string(group.units().size()) +
                  " unit(s), and waypoint 0 -- the spawn point, carrying the " + std::string(group_task) +
                  " group task's automatic actions exactly as the Mission Editor writes them. This is what the editor "
                  "itself produces for a freshly placed group: ONE waypoint, and it loads and validates.";
  r["missing"] =
      "the route, if the user described one -- every waypoint after waypoint 0. Where this flight GOES is route "
      "content and belongs to the routing tools, not to the task tool -- a task parameter is what the task cannot "
      "be expressed without, and a destination is not one of those for this task.";
  // The texts in angle brackets are for the caller to fill in. group_id is the one argument that
  // already holds a real value, so it must be the id of the group just built.
  r["call_next"] = {{"tool", "add_waypoint"},
                    {"when", "the user described where the flight goes"},
                    {"arguments",
                     {{"session_id", "<this session>"},
                      {"group_id", group_id},
                      {"position", "<where the user said>"},
                      {"altitude_m", "<optional>"},
                      {"speed_kmh", "<optional>"}}},
                    {"then", "add_task, to put a waypoint action (an orbit, an engage-zone, an attack) on any "
                             "waypoint you added"}};
  r["do_not_call"] = {
      {"tool", "set_route"},
      {"why", "set_route REPLACES the entire route INCLUDING WAYPOINT 0: the start is rebuilt from the waypoint 0 "
              "you give, and only when it brings no tasks of its own set_route carries waypoint 0's automatic "
              "actions over; every other task of the old route goes. Use add_waypoint to extend the route instead: "
              "it leaves waypoint 0 as this tool built it."}};
  // Waypoint and en-route tasks are listed by id, while commands and options are given only as
  // counts.
  r["routing_must_validate_against"] = {
      {"group_task", group_task},
      {"category", category},
      {"reader", "dcs_task_filter.actions_for(category, group_task)"},
      {"why", "ED's availableActions table is keyed by group task, so which waypoint actions are legal on this "
              "flight's route is decided by the task set here -- not by the airframe and not by the waypoint."},
      {"permitted_waypoint_tasks", list("task")},
      {"permitted_enroute_tasks", list("enroute_task")},
      {"permitted_command_count", list("command").size()},
      {"permitted_option_count", list("option").size()}};
  return r;
}

// ---- Skill -----------------------------------------------------------------------------------------------

namespace {

// Matches the skill without regard to case and returns the spelling in the list, so 'HIGH' becomes
// 'High' and 'player' becomes 'Client'. What comes back is the token that crew applies to the
// units, never the caller's own spelling.
std::string validate_flight_skill(const std::string& token) {
  static const std::vector<std::string> skills = {"Average", "Good", "High", "Excellent", "Random", "Client"};
  const std::string lower = pystr::lower(token);
  if (lower == "player") return "Client";
  for (const std::string& s : skills)
    if (pystr::lower(s) == lower) return s;
  std::string text = "skill " + pyfmt::quoted_given(token) +
                     " is not a DCS skill token. Give one of Average, Good, High, Excellent, Random or Client "
                     "('Player' is taken as 'Client'; case does not matter).";
  // Spaces are stripped for this hint only. ' Veteran ' is refused with the hint, and ' High ' is
  // refused without one, since the match above compares the text as given.
  if (pystr::lower(pystr::strip(token)) == "veteran")
    text += " The Mission Editor's panel shows 'High' as 'Veteran': pass the token, not the label.";
  throw FlightRefusal(text);
}

// The lowest free pad numbers of a FARP, one per aircraft (none for a pad whose pads are not counted).
std::vector<std::int64_t> free_pads(const kestrix::Mission& m, const Table& pad_unit, const std::string& pad_name,
                                    std::int64_t count) {
  // A PasteRefusal is turned into a FlightRefusal with the same text, so a caller of the flight
  // builder has one kind of refusal to handle for a full or unsuitable pad.
  try {
    // No answer becomes an empty list. Later steps read an empty list as 'no pad numbers to give',
    // and deck_or_pad_surface then leaves the pads out of the reply.
    return paste::free_pads(m, pad_unit, pad_name, count, "Nothing was built.").value_or(std::vector<std::int64_t>{});
  } catch (const paste::PasteRefusal& e) {
    throw FlightRefusal(e.what());
  }
}

// The pad is tested first, then the airfield, and air is what remains. refuse_mixed_surfaces has
// already ruled out both being given, so the order never hides a surface the caller asked for.
const char* surface_word(bool airfield, bool pad) { return pad ? "pad" : airfield ? "airfield" : "air"; }

using flight_groups::Start;

// ---- The request's checks, in the builder's order ------------------------------------------------------------

// The group task the airframe carries (layer 1): refuses one DCS does not offer it, save the editor's global
// default, which every airframe may be given. Answers whether the airframe carries it.
bool refuse_task_not_offered(const json& layer1, const kestrix::FlyingType& type, const FlightRequest& rq,
                             bool rotary) {
  // When the layer 1 table is unavailable, the carried list is empty and the test below refuses
  // nothing. The answer is then false, because nothing showed that the airframe carries the task.
  const bool layer1_ok = layer1.value("available", false);
  const json carried = layer1_ok && layer1["tasks"].is_array() ? layer1["tasks"] : json::array();
  const bool carries = std::find(carried.begin(), carried.end(), json(rq.group_task)) != carried.end();
  // The refusal needs three things at once: a readable table, a task missing from it, and a task
  // other than the global default. Dropping the last test would refuse the one task that no
  // airframe has to list.
  if (layer1_ok && !carries && rq.group_task != _ME_GLOBAL_DEFAULT_TASK) {
    std::string list;
    for (const json& t : carried) list += (list.empty() ? "" : ", ") + t.get<std::string>();
    const std::string default_task =
        layer1["default_task"].is_string() ? q(layer1["default_task"].get<std::string>()) : pyfmt::repr_none();
    // The calling tool may add its own sentence through layer1_extra, which is told whether the
    // type is a helicopter. It runs only on this path, so whatever work it does costs nothing for
    // a request that passes.
    throw FlightRefusal("DCS does not offer the group task " + rq.group_task + " for " +
                        layer1.value("aircraft_type", type.id) + ". Nothing was built. That airframe carries: " +
                        (list.empty() ? std::string("(no group tasks at all)") : list) + ". Its default task is " +
                        default_task +
                        ". Use the tool for one of those tasks instead -- this tool does not substitute, because the "
                        "task is what it is for." +
                        (rq.layer1_extra ? rq.layer1_extra(rotary) : std::string()));
  }
  return carries;
}

// The start type the caller named, as the editor's ground start; an air start has none.
Start start_of(const FlightRequest& rq) {
  // This runs for air starts too. A caller who gives no start_type arrives with the default 'cold'
  // and gets Start::Cold, which is why refuse_mixed_surfaces must look at start_type_given to tell
  // a default from a real request.
  const std::string start_word = pystr::lower(rq.start_type);
  if (start_word == "cold") return Start::Cold;
  if (start_word == "hot" || start_word == "warm") return Start::Warm;
  if (start_word == "runway") return Start::Runway;
  if (start_word == "air")
    throw FlightRefusal("start_type " + pyfmt::quoted_given(rq.start_type) +
                        " is no start type: an air start is made by leaving out airdrome_id and pad_group_id and "
                        "giving spawn_position (spawn_altitude_m and spawn_speed_kmh are optional), with no start_type. "
                        "Nothing was built.");
  throw FlightRefusal("start_type must be 'cold', 'hot' or 'runway' -- the editor's From Parking Area, From Parking "
                      "Area Hot and From Runway ('warm' is accepted for 'hot'); got " +
                      pyfmt::quoted_given(rq.start_type) + ". Nothing was built.");
}

// Exactly one surface, and only the parameters that belong to it.
void refuse_mixed_surfaces(const FlightRequest& rq, bool airport, Start start) {
  // These checks read only the request and the resolved airfield, so they refuse before any stand,
  // deck or terrain is looked at.
  const bool air_given = !rq.spawn_position.is_null();
  std::vector<std::string> surfaces;
  if (airport) surfaces.push_back("airdrome_id");
  if (rq.pad_group_id) surfaces.push_back("pad_group_id");
  if (air_given) surfaces.push_back("spawn_position");
  // Two or more surfaces are refused here, and a request with none passes. It goes on to
  // air_surface, which explains that an air start needs spawn_position.
  if (surfaces.size() > 1) {
    std::string names;
    for (const std::string& s : surfaces) names += (names.empty() ? "" : " and ") + s;
    throw FlightRefusal(names +
                        " were all given, and they are three answers to one question -- WHERE IS THE AIRCRAFT. Nothing "
                        "was built. Pass exactly one: airdrome_id for a runway or apron, pad_group_id for a carrier "
                        "deck or FARP pad, spawn_position for an air start.");
  }
  // An empty parking_ids list counts as not given, here and in airfield_surface and spawn_record.
  // Changing the meaning in one place alone would make the three disagree.
  const bool pinned = rq.parking_ids && !rq.parking_ids->empty();
  if (pinned && !airport)
    throw FlightRefusal("parking_ids pins spots at an AIRFIELD and no airdrome_id was given. Nothing was built. Parking "
                        "is a property of an airfield start; a deck spawn uses pad_group_id and an air start has no "
                        "parking at all.");
  if (rq.pad_unit_id && !rq.pad_group_id)
    throw FlightRefusal("pad_unit_id names a unit WITHIN a pad group and no pad_group_id was given. Nothing was built. "
                        "Pass pad_group_id, and pad_unit_id only if you need a specific ship or pad within it.");
  // Holds the name of the ground surface for the messages, or null when there is none. A null here
  // leads to the two air start checks at the end.
  const char* ground = airport ? "airdrome_id" : rq.pad_group_id ? "pad_group_id" : nullptr;
  if (ground) {
    // Altitude is looked at before speed, so when both are given the message names only
    // spawn_altitude_m.
    const char* given = rq.spawn_altitude_m ? "spawn_altitude_m" : rq.spawn_speed_kmh ? "spawn_speed_kmh" : nullptr;
    if (given)
      throw FlightRefusal(std::string(given) + " is for an AIR start and " + ground +
                          " was also given. Nothing was built. A ground start's aircraft are on the ground " +
                          (airport ? "at the slot DCS allocates" : "on the deck or pad it is given") +
                          "; the altitude and speed of the flight are set on its later waypoints (add_waypoint). Pass "
                          "one or the other.");
  } else if (air_given && start != Start::Cold) {
    // A hot or runway start with spawn_position is refused whether or not the caller named it. A
    // cold one needs the further test below, since 'cold' may be nothing more than the default.
    throw FlightRefusal("start_type " + pyfmt::quoted_given(rq.start_type) +
                        " is for a ground start and spawn_position (an air start) was given. Nothing was built. An air "
                        "start has no start type: drop start_type, or give airdrome_id or pad_group_id.");
  } else if (air_given && rq.start_type_given) {
    // 'cold' is the default, so only a caller who named it asked for a start on the ground.
    throw FlightRefusal("start_type " + pyfmt::quoted_given(rq.start_type) +
                        " is for a ground start, and spawn_position (an air start) was given with no airdrome_id or "
                        "pad_group_id: an air start has no start type. Drop start_type for an air start at "
                        "spawn_position, or give airdrome_id or pad_group_id for a ground start. Nothing was changed.");
  }
}

// ---- The surface, checked in full before the group is made -----------------------------------------------------

// Where the flight stands: its stands at an airfield, its point, altitude and speed in the air, or the ship or
// pad that holds it and its pads.
struct Surface {
  // Pointers to slots the airport owns, in the order the aircraft take them. They must not outlive
  // the airport's slot list or any change of its size. Empty for a runway start and whenever no
  // stands were chosen.
  std::vector<kestrix::ParkingSlot*> stands;
  // Stays null unless the editor's cruise speed was used. spawn_record reads null as 'the caller
  // gave the speed' and leaves the entry out.
  json cruise = nullptr;
  // Meaningful for an air start only: the map point, the altitude in metres and the speed in km/h.
  double air_x = 0, air_y = 0, air_alt = 0, air_speed = 0;
  // Set for a deck or pad start only. build_apart tells such a start from an air start by whether
  // this is null.
  TableRef pad_unit;
  bool pad_is_ship = false;
  std::vector<std::int64_t> pads;  // a FARP's pad numbers, or a ship's deck stands, one per aircraft
  json pad_record = nullptr;
};

// The stands parking_ids pins, each one at the airfield, given once and free; the fit of each is told.
std::vector<kestrix::ParkingSlot*> pinned_stands(kestrix::Mission& m, kestrix::Airport& airport,
                                                 const FlightRequest& rq, Start start, const kestrix::FlyingType& type,
                                                 json& warnings) {
  // A runway start with pinned stands is refused rather than the stands being dropped, since the
  // caller asked for something that could have no effect.
  if (start == Start::Runway)
    throw FlightRefusal("parking_ids with start_type='runway' does nothing -- a runway start does not occupy a "
                        "parking spot. Nothing was built. Use 'cold' or 'warm', or drop parking_ids.");
  // Only too many stands are refused. Two stands for a flight of four pass, and the short list
  // goes on to the placement as it is.
  if (static_cast<std::int64_t>(rq.parking_ids->size()) > rq.count)
    throw FlightRefusal("parking_ids gives " + std::to_string(rq.parking_ids->size()) + " stands for " +
                        std::to_string(rq.count) +
                        " aircraft. Nothing was built. Give one stand per aircraft, or raise count.");
  stands::mark_from_mission(m, airport);
  std::vector<kestrix::ParkingSlot*> stands;
  std::set<std::int64_t> seen;
  for (std::int64_t id : *rq.parking_ids) {
    // An id in parking_ids is matched against crossroad_idx, not against the slot's position in
    // the list. The loop takes references, so slot points at the airport's own slot and not at a
    // copy.
    kestrix::ParkingSlot* slot = nullptr;
    for (kestrix::ParkingSlot& s : airport.parking_slots)
      if (s.crossroad_idx == id) {
        slot = &s;
        break;
      }
    if (!slot)
      throw FlightRefusal("parking_ids: no stand " + std::to_string(id) + " at " + airport.name +
                          ". Nothing was built. list_parking_spots gives an airfield's stands.");
    // insert answers false in its second part when the id is already there. For the ids 12, 7, 12
    // the first two pass and the third is refused. Each id is known to exist by this point, so the
    // message can speak of a real stand.
    if (!seen.insert(id).second)
      throw FlightRefusal("parking_ids gives stand " + std::to_string(id) +
                          " twice. Nothing was built. Each aircraft needs its own stand (list_parking_spots shows "
                          "the free ones).");
    // An empty holder means the stand is free. Otherwise the text names what stands there and goes
    // straight into the refusal.
    if (const std::string holder = stands::stand_holder(m, airport, *slot); !holder.empty())
      throw FlightRefusal("parking_ids stand " + std::to_string(id) + " at " + airport.name + " is held by " + holder +
                          ". Nothing was built. Each aircraft needs its own stand (list_parking_spots shows the "
                          "free ones).");
    // The caller's order is kept, so the first id given is the first stand handed to the
    // placement.
    stands.push_back(slot);
  }
  // The tool name is found by group task so that the fit warnings can speak of the tool the caller
  // used. A task without an entry in the table leaves the neutral words.
  std::string tool = "this tool";
  for (const auto& [task, name] : _TOOL_FOR_TASK())
    if (task == rq.group_task) tool = name;
  // The same slots as pointers to const, because a vector of plain pointers does not convert to
  // the kind the warnings function takes. A poor fit only adds warnings here; the stands are still
  // returned.
  std::vector<const kestrix::ParkingSlot*> pinned_slots(stands.begin(), stands.end());
  for (const std::string& w : stands::_parking_fit_warnings(airport, pinned_slots, stands::fit_of(type.id), tool))
    warnings.push_back(w);
  return stands;
}

// An airfield start: the stands pinned, or the editor's own choice of free stands; a runway start takes none.
void airfield_surface(kestrix::Mission& m, kestrix::Airport& airport, const FlightRequest& rq, Start start,
                      const kestrix::FlyingType& type, Surface& s, json& warnings) {
  // Pinned stands are tried before the start type is looked at, so parking_ids with a runway start
  // reaches the refusal in pinned_stands instead of being passed over.
  if (rq.parking_ids && !rq.parking_ids->empty()) {
    s.stands = pinned_stands(m, airport, rq, start, type, warnings);
  } else if (start != Start::Runway) {
    // One fit is passed for each aircraft, so a flight of three asks for three stands of the same
    // fit. When no choice comes back, the list stays empty and nothing is refused at this point.
    if (auto chosen = stands::editor_stands(
            m, airport, std::vector<stands::Fit>(static_cast<std::size_t>(rq.count), stands::fit_of(type.id))))
      s.stands = *chosen;
  }
}

// The editor's cruise speed for an air start given none (km/h), and the record that says where it came from;
// refuses an airframe whose declaration cannot be read here.
double editor_cruise_speed(const kestrix::FlyingType& type, json& cruise) {
  // The units come from the user's own DCS profile because the editor rounds the speed in the
  // units it displays. The same airframe can therefore get slightly different speeds on two
  // machines.
  const std::optional<std::string> profile = dcs_paths::find_saved_games_dir();
  const std::string units = ed_cruise_speed::display_units(profile);
  const json rec = ed_cruise_speed::cruise_speed_ms(dcs_paths::find_install_dir(), type, units);
  // A missing or null speed ends in a refusal and not in a guess. The caller can get past it by
  // giving spawn_speed_kmh, since then this function is not called at all.
  if (!rec.contains("speed_ms") || rec["speed_ms"].is_null())
    throw FlightRefusal(
        "an AIR start needs spawn_speed_kmh for " + q(type.id) +
        ". Nothing was built. DCS's editor has a default -- getCruiseSpeed, me_route.lua:2491 -- and this server "
        "applies it wherever ED's own declaration is readable. It is not readable here (" +
        rec.value("branch", std::string()) +
        "): this airframe's V_opt lives in DB.unit_by_type, which the engine builds at runtime from an encrypted "
        "database. " +
        (rec.contains("not_in_table") && rec["not_in_table"].is_string() ? rec["not_in_table"].get<std::string>()
                                                                          : std::string()) +
        " A number invented for it would be wrong -- measured: ED's own missions air-start an E-3A at 430 kt "
        "where the file-derived fallback would say 330. spawn_altitude_m IS defaulted, from ED's initialAltitude, "
        "and confirmed against the editor.");
  const double ms = rec["speed_ms"].get<double>();
  // Metres per second to km/h: 200 m/s gives 720 km/h. This unrounded value is what the function
  // returns for the flight; the rounding below is for the reply only.
  const double speed = ms * 3.6;
  const std::string branch = rec.value("branch", std::string());
  const std::string source =
      rec.contains("source") && rec["source"].is_string() ? rec["source"].get<std::string>()
                                                          : std::string("the airframe's own declaration in your DCS install");
  cruise = json::object();
  cruise["speed_kmh"] = rounded(speed, 3);
  cruise["speed_ms"] = rounded(ms, 5);
  cruise["rule"] = "getCruiseSpeed, me_route.lua:2491";
  cruise["branch"] = rec.contains("branch") ? rec["branch"] : json(nullptr);
  cruise["source"] = source;
  if (rec.contains("v_opt_ms")) cruise["v_opt_ms"] = rec["v_opt_ms"];
  cruise["rounded_to"] = rec.value("units", std::string()) == "metric" ? "nearest 10 km/h" : "nearest 10 kt";
  std::string why =
      "ED's editor default for this airframe. The rounding follows the unit system in your Config/options.lua, "
      "because the editor's does -- pass spawn_speed_kmh to override.";
  // The provenance note depends on the text of the branch, and then on source being exactly 'your
  // mod export'. Both strings are matched literally, so changing either where it is written would
  // change what this reply says.
  if (branch.find("@runtime_table") != std::string::npos)
    why += source == "your mod export"
               ? " THIS ONE CAME FROM YOUR MOD EXPORT: the mod's own values, as DCS read them when the export ran. "
                 "A mod's files are programs, so only DCS can read them."
               : " THIS ONE CAME FROM A SNAPSHOT of ED's runtime unit database, not from a file in your install: its "
                 "declaration is inside Scripts/Database.edce, which is encrypted. `source` names the DCS version "
                 "it was taken at.";
  cruise["why"] = why;
  return speed;
}

// An air start: its point, its speed (the caller's or the editor's cruise speed) and its altitude (the caller's or
// the editor's initial altitude over the ground).
void air_surface(kestrix::Mission& m, const FlightRequest& rq, const kestrix::FlyingType& type, bool rotary,
                 Surface& s) {
  // A request that names no surface at all ends up here as well, which is why the message explains
  // how an air start is asked for.
  if (rq.spawn_position.is_null())
    throw FlightRefusal("with no airdrome_id this is an AIR start, which needs spawn_position. Nothing was built. An "
                        "air-started group's waypoint 0 IS its position -- placing a group is giving it a position, "
                        "and spawn_position answers for an air start exactly what airdrome_id answers for a ground "
                        "start. Pass one or the other.");
  // A speed from the caller is used as given, a speed of 0 included, since the test is whether it
  // was given and not whether it is positive. Otherwise editor_cruise_speed both returns the speed
  // and fills s.cruise for the reply.
  s.air_speed = rq.spawn_speed_kmh ? *rq.spawn_speed_kmh : editor_cruise_speed(type, s.cruise);
  const kestrix::Point p = flight_common::_point_from_position(m, rq.spawn_position);
  s.air_x = p.x;
  s.air_y = p.y;
  if (rq.spawn_altitude_m) {
    s.air_alt = *rq.spawn_altitude_m;
  } else {
    // The default altitude is worked out from the map point and the category, so the point has to
    // be resolved first. An altitude the caller gives is taken without this step.
    s.air_alt = air_lift::air_altitude(m, rotary ? "helicopter" : "plane", s.air_x, s.air_y);
  }
}

// A deck or pad start: a ship or static group of the flight's own side, the unit that takes the aircraft, the
// deck's kinds and a deck stand for each aircraft on a ship, and free pads for a FARP.
void deck_or_pad_surface(kestrix::Mission& m, const FlightRequest& rq, const kestrix::FlyingType& type, bool rotary,
                         Start start, Surface& s, json& warnings) {
  // Checked before the pad group is looked up, so this refusal comes even when the pad group id is
  // wrong as well.
  if (start == Start::Runway)
    throw FlightRefusal("start_type='runway' is not valid for a deck or pad spawn. Nothing was built. A carrier or "
                        "FARP start is 'cold' or 'warm'; there is no runway to roll down.");
  // The record is held in an optional because it is assigned inside the try and used after it. The
  // catch replaces the lookup's own message with one that names pad_group_id and says that nothing
  // was built.
  std::optional<naming::GroupRecord> found;
  try {
    found = tools::write::_find_group(m, *rq.pad_group_id);
  } catch (const NotInMission&) {
    throw NotInMission("pad_group_id " + std::to_string(*rq.pad_group_id) +
                       " is not a group in this mission. Nothing was built.");
  }
  const naming::GroupRecord& pad = *found;
  if (pad.category != "ship" && pad.category != "static")
    throw FlightRefusal("pad_group_id " + std::to_string(*rq.pad_group_id) + " refers to a " + q(pad.category) +
                        " group. Nothing was built. A deck or pad spawn needs a SHIP group (a carrier) or a STATIC "
                        "group (a FARP).");
  // The side is checked before a unit within the group is picked, so a pad of another side is
  // refused without going into the details of its ships or pads.
  flight_common::refuse_other_sides_pad(m, *rq.pad_group_id, rq.coalition, "start from", "Nothing was built.");
  // Picks the unit that takes the aircraft: pad_unit_id is passed on when the caller gave one, and
  // without it the choice is left to resolve_pad_unit.
  s.pad_unit = pads::resolve_pad_unit(pad.group, rotary, rq.pad_unit_id, pad.category, "Nothing was built.");
  s.pad_is_ship = pad.category == "ship";
  if (s.pad_is_ship) {
    // An unsuitable deck can be refused inside this call, while lesser remarks come back as texts
    // and are passed on as warnings.
    for (std::string& w : deck_kinds::check(m, rotary ? "helicopter" : "plane", {type.id}, *s.pad_unit,
                                            deck_kinds::Use::TakeOff, "Nothing was built."))
      warnings.push_back(std::move(w));
    // The deck's capacity is tested before stands are picked. The answer holds a message only when
    // the flight is too large, and that message becomes the refusal.
    const auto count = static_cast<std::size_t>(rq.count);
    if (auto no = stands::too_many_on_deck(*s.pad_unit, count, "a flight of " + std::to_string(count) +
                                                                   " cannot start there"))
      throw FlightRefusal(*no + " Nothing was built.");
    s.pads = stands::free_deck_stands(kestrix::text_field(*s.pad_unit, "type").value_or(""), {}, count)
                 .value_or(std::vector<std::int64_t>{});
  } else {
    s.pads = free_pads(m, *s.pad_unit, pad.group.name().value_or(""), rq.count);
  }
  s.pad_record = {{"pad_group_id", *rq.pad_group_id},
                  {"pad_unit_id", kestrix::whole_number(s.pad_unit->find("unitId")).value_or(0)},
                  {"pad_unit_type", kestrix::text_field(s.pad_unit.get(), "type").value_or("")}};
  // Only FARP pads are listed in the pad record. A ship's deck stands reach the reply through
  // allocated_parking in spawn_record, so listing them here as well would show them twice.
  if (!s.pad_is_ship && !s.pads.empty()) s.pad_record["pads"] = s.pads;
}

// ---- The group, made apart from the mission ----------------------------------------------------------------

// What the build gives the reply.
struct Built {
  // The new group's node. It stays outside the mission until the builder adds it to its country,
  // after build_apart has returned.
  TableRef flight;
  json per_unit = json::array();
  Waypoint0Lists w0;
  json fields;
  // What the tool's post_build hook answered. It stays an empty object when there is no hook or
  // the hook returns something else, so the builder can loop over it without a test.
  json post = json::object();
};

// The flight's units as the editor crews them: skill (a Client slot gets its type's radio presets, the flight one
// advisory), tails, gun belt, property defaults and visibility, empty pylons. Answers each unit's properties.
json crew(kestrix::Mission& m, const kestrix::Country& country, const kestrix::Group& fg,
          std::vector<kestrix::Unit>& units, const kestrix::FlyingTypeRef& type, const std::string& skill,
          json& warnings) {
  json per_unit = json::array();
  // The skill is resolved once for the whole flight, and each unit then gets the same result.
  const flight_skill::Skill resolved = flight_skill::_resolve_flight_skill(skill);
  json advisory;
  // Each pass overwrites the advisory, so a flight of four Client slots adds one warning and not
  // four.
  for (kestrix::Unit& u : units) advisory = flight_skill::_apply_flight_skill(*u.node(), resolved, type.get());
  if (!advisory.is_null()) warnings.push_back(advisory);
  naming::number_tails_as_the_editor(country, units);
  const ed_properties::GunBelts belts = ed_properties::gun_belts(type->id);
  std::int64_t index = 1;
  // The flight is not in the mission yet: each unit's values count for its flight-mates after it.
  std::vector<const Table*> given;
  auto values = aircraft_defaults::mission_values_with(m.mission, given);
  for (kestrix::Unit& u : units) {
    Table& unit = *u.node();
    Table* payload = kestrix::child_table(&unit, "payload");
    // The belt is written only when the type has a default one and the unit has a payload table.
    // It needs no order against the pylons below, which replace only their own entry.
    if (belts.default_index && payload) payload->set("ammo_type", Value(*belts.default_index));
    aircraft_defaults::apply_defaults(unit, index, fg.id().value_or(0), values);
    // A unit is added only after its own defaults are set, so it never counts against itself. With
    // three units, the third is worked out knowing the values of the first two. given must stay
    // alive as long as values is used.
    given.push_back(&unit);
    // Visibility runs after the defaults, so it works on the properties the unit will really
    // carry, and what it reports matches them.
    per_unit.push_back(property_visibility::apply_property_visibility(unit, type.get(), m.mission, index,
                                                                      fg.id().value_or(0)));
    // Only the pylons are replaced with an empty table. The rest of the payload, such as the
    // ammo_type set above, is kept. armament_record relies on this when it states that the flight
    // is unarmed.
    if (payload) payload->set("pylons", Value(Table::make()));
    ++index;
  }
  return per_unit;
}

// Waypoint 0's altitude and speed, drawn to the airfield, deck or pad on a ground start and given to every unit;
// answers the reply's record of them.
json settle_waypoint0(kestrix::Mission& m, Table& flight, std::vector<kestrix::Unit>& units, std::string_view category,
                      bool ground_start) {
  // A pointer into the flight itself, so what attract_waypoint0 writes is seen by the reads below.
  Table* wp = waypoint0_of(flight);
  if (ground_start) flight_common::attract_waypoint0(m, *wp, category);
  for (kestrix::Unit& u : units) {
    // The copy to the units comes after the waypoint has been drawn to its surface. Done earlier,
    // the units would keep the template's altitude and speed while waypoint 0 held new ones.
    u.node()->set("alt", *wp->find("alt"));
    u.node()->set("speed", *wp->find("speed"));
  }
  // The altitude may be stored as a real or as a whole number. A real is taken first, then a whole
  // number, and 0 when it is neither.
  const double alt = wp->find("alt")->if_real() ? *wp->find("alt")->if_real()
                                                : static_cast<double>(kestrix::whole_number(wp->find("alt")).value_or(0));
  const double speed = wp->find("speed")->if_real() ? *wp->find("speed")->if_real() : 0.0;
  // The km/h figure is worked out from the unrounded speed, so the two roundings do not add up:
  // 138.8889 m/s is reported as 138.889 and as 500 km/h.
  return {{"alt_m", rounded(alt, 3)},
          {"alt_type", kestrix::text_field(wp, "alt_type") ? json(*kestrix::text_field(wp, "alt_type")) : json(nullptr)},
          {"speed_ms", rounded(speed, 3)},
          {"speed_kmh", rounded(speed * 3.6, 3)},
          {"source", ground_start
                         ? "ED's attractToAirfield -- U.getAltitude at the parking slot, BARO, and 500/150 km/h "
                           "by category (me_route.lua:540-546)"
                         : "caller, or ED's initialAltitude max(terrain, 2000/500 m) (me_map_window.lua:121-124)"}};
}

// The group built from the editor's template, placed on its surface, crewed, with waypoint 0 and its automatic
// actions and the tool's own addition, apart from the mission: the ids drawn are given back when a step refuses.
Built build_apart(kestrix::Mission& m, const kestrix::Country& country, const FlightRequest& rq,
                  const kestrix::FlyingTypeRef& type, std::string_view category, kestrix::Airport* airport, Start start,
                  const Surface& s, const std::string& skill, json& ctx, json& warnings) {
  // Building the group draws new ids from these counters. They are noted before the first draw so
  // that the catch below can put them back.
  const std::int64_t last_group = m.bookkeeping.last_group_id, last_unit = m.bookkeeping.last_unit_id;
  Built b;
  try {
    // A task name the model does not know gives null, and the group is then shaped with the
    // 'nothing' task. The name in the request is still the one used for the automatic actions.
    const kestrix::MainTask* task = kestrix::main_task_named(rq.group_task);
    b.flight = flight_groups::flight_group_shape(m, country, rq.name, *type, task ? *task : kestrix::nothing_task(),
                                                 rq.count);
    Table& flight = *b.flight;
    // One of three placements runs. An airfield wins, then a pad unit, and what is left is an air
    // start, so the surface must have been filled by the step that matches the request.
    if (airport) {
      flight_groups::place_at_airport(m, flight, *type, *airport, start, s.stands);
    } else if (s.pad_unit) {
      flight_groups::place_on_unit(flight, *s.pad_unit, start, s.pad_is_ship, s.pads);
    } else {
      flight_groups::place_in_air(flight, s.air_x, s.air_y, s.air_alt, s.air_speed);
      // An air speed of exactly 0 is written to waypoint 0 again after the placement, so a start
      // at a standstill holds whatever the placement made of it. settle_waypoint0 then copies that
      // 0 to the units.
      if (s.air_speed == 0) waypoint0_of(flight)->set("speed", Value(0.0));
    }
    // The group and unit objects are views on b.flight, so what crew and settle_waypoint0 change
    // through them is changed in the flight that is returned.
    const kestrix::Group fg(b.flight);
    std::vector<kestrix::Unit> units = fg.units();
    b.per_unit = crew(m, country, fg, units, type, skill, warnings);
    b.fields = settle_waypoint0(m, flight, units, category, airport || s.pad_unit);
    // The template's own tasks are removed first, so that waypoint 0 ends up with what
    // _build_waypoint0 writes and not with a mix of both lists.
    ground_groups::tasks_of(*waypoint0_of(flight)).clear();
    b.w0 = _build_waypoint0(flight, type->id, category, rq.group_task, rq.country, &m);
    flight.meta().data["eds_datalinks"] = true;
    // The hook runs after the automatic actions are in place, so what it adds to waypoint 0 is not
    // wiped by the clearing above. ctx is what the tool's pre_build returned.
    if (rq.post_build) {
      json got = rq.post_build(flight, *type, category, ctx);
      if (got.is_object()) b.post = got;
    }
    // The map check needs the units' final positions, so it comes after the placement and after
    // the tool's own additions.
    map_area::refuse_units_off_map(m, fg, map_area::OFF_MAP_MEND, "Nothing was built.");
    // In a file of keyed names the flight's names take keys at the save.
    name_keys::refuse_past_top(m, name_keys::new_group_keys(m, flight, category), "Nothing was built.");
  } catch (...) {
    // Both counters go back to what they were: if the last group id was 41 and this build drew 42,
    // the next build draws 42 again. This is sound because the failed group never joined the
    // mission. The bare throw passes the same exception on, so its type and text are kept.
    m.bookkeeping.last_group_id = last_group;
    m.bookkeeping.last_unit_id = last_unit;
    throw;
  }
  return b;
}

// ---- The reply -------------------------------------------------------------------------------------------------

// Where the flight stands: the surface, the pad, the stands pinned and allocated, the cruise speed applied.
json spawn_record(const kestrix::Group& fg, const FlightRequest& rq, bool airport, const Surface& s) {
  json spawn = json::object();
  spawn["surface"] = surface_word(airport, rq.pad_group_id.has_value());
  if (s.pad_record.is_object() && !s.pad_record.empty()) spawn["pad"] = s.pad_record;
  if (rq.parking_ids && !rq.parking_ids->empty()) spawn["parking_pinned"] = *rq.parking_ids;
  json allocated = json::array();
  // For a FARP the list stays empty, since its pad numbers are already under pad. For an airfield
  // or a ship, the parking values are read back from the units, so the reply shows what was
  // written and not what was asked. Units without a parking entry are skipped, so the list can be
  // shorter than the flight.
  if (!rq.pad_group_id || s.pad_is_ship)
    for (const kestrix::Unit& u : fg.units())
      if (auto p = kestrix::text_field(u.node().get(), "parking")) {
        // A parking text that reads as a number is reported as a number, so '14' becomes 14. Text
        // that does not is passed on as it stands, and the reply does not fail over it.
        try {
          allocated.push_back(std::stoll(*p));
        } catch (const std::exception&) {
          allocated.push_back(*p);
        }
      }
  spawn["allocated_parking"] = allocated;
  if (!s.cruise.is_null()) spawn["cruise_speed"] = s.cruise;
  return spawn;
}

// The record is fixed apart from the group id. It holds true because crew empties the pylons of
// each unit, and it would have to change if a task tool began to arm its flight.
json armament_record(std::int64_t group_id) {
  return {{"armed", false},
          {"pylons", 0},
          {"weapons", json::array()},
          {"why", "Group creation does not arm: the Mission Editor places a group with empty pylons, and "
                  "arming is a separate act -- the same boundary as routing (place, then arm, then "
                  "route)."},
          {"to_arm",
           {{"tool", "set_payload"},
            {"or", "apply_loadout_from_library"},
            {"discover", "list_weapons, list_role_loadouts"},
            {"group_id", group_id}}}};
}

json skill_record(const kestrix::Group& fg, const FlightRequest& rq) {
  // The skill is read back from the first unit, so the reply shows the token that was stored. A
  // group with no units gives null.
  const auto lead_skill = fg.units().empty() ? std::nullopt : fg.units().front().skill();
  return {{"applied", lead_skill ? json(*lead_skill) : json(nullptr)},
          {"source", rq.skill != _ME_DEFAULT_SKILL
                         ? "caller"
                         : "the Mission Editor's own default for a freshly placed group, measured -- "
                           "displayed as 'Veteran'"},
          {"spelling", "the stored DCS token, never the editor's display label"}};
}

// What layer 1 said of the airframe, and why a task it does not carry was built anyway.
json layer1_record(const json& layer1, bool carries, const FlightRequest& rq) {
  json l1 = {{"aircraft_type", layer1.contains("aircraft_type") ? layer1["aircraft_type"] : json(nullptr)},
             {"tasks_this_airframe_carries", layer1.contains("tasks") ? layer1["tasks"] : json(nullptr)},
             {"checked_against", "the game's unit task list (unit.Tasks), as the mission model's aircraft class "
                                 "carries it"}};
  // A task that is not carried gets this far only because refuse_task_not_offered let it through.
  if (!carries) {
    l1["carried_by_this_airframe"] = false;
    l1["built_anyway_because"] =
        q(rq.group_task) +
        " is ED's GLOBAL default task (Units.Planes.DefaultTask), which their own fixTasks validator exempts from the "
        "airframe/task reset (me_mission.lua:829). No airframe carries it in unit.Tasks, and every airframe may be "
        "given it.";
  }
  return l1;
}

// The editor's automatic-action lists read, in the form the ship groups' reply gives; none without the game's
// table.
json waypoint0_record(const Built& b, const FlightRequest& rq) {
  // Stays null when no table was read, so the reply does not name a source that was not used.
  json built_from = nullptr;
  if (b.w0.table_used.is_string()) {
    const std::string table = "ED autoActions[" + b.w0.table_used.get<std::string>() + "]";
    built_from = table + "[" + rq.group_task + "]";
    // The editor's lists for the task and for 'Default' are both named. When the task is itself
    // 'Default', the second part is left out so the same list is not named twice.
    if (rq.group_task != "Default") built_from = built_from.get<std::string>() + " + " + table + "[Default]";
  }
  return {{"built_from", built_from},
          {"validated_against", "ED availableActions, matched on ActionId as findAction does"},
          {"attached", b.w0.attached},
          {"rejected_by_permitted_action_table", b.w0.rejected},
          {"dropped_airframe_cannot", b.w0.dropped},
          {"no_model_representation", b.w0.unbuildable},
          {"stamped_auto", true},
          {"fields", b.fields}};
}

// Fixed text: the count of 1 holds because the steps of this builder make waypoint 0 and no other.
json route_record() {
  return {{"waypoints", 1},
          {"built_by_this_tool", "This tool builds waypoint 0 only -- the spawn point. Routing is a surface "
                                 "of its own (add_waypoint)."},
          {"editor_agrees", "measured -- a group placed in the Mission Editor with no route drawn has "
                            "exactly one waypoint, and the mission validates"}};
}

}  // namespace

// ---- The builder -------------------------------------------------------------------------------------------

json _build_task_flight(SessionManager& sessions, const std::string& session_id, const FlightRequest& rq) {
  // 1-2: the session and the name.
  Session& session = sessions.get(session_id);
  // The scope object lives to the end of the function, so it covers the lookups of the build and
  // of the reply alike.
  naming::IndexScope indexed(session);
  kestrix::Mission& m = *session.mission;
  // A taken name is refused first, before any type, country or surface is looked at.
  naming::refuse_taken_group_name(m, rq.name);
  // 3-4: the type, its category and the count.
  kestrix::FlyingTypeRef type = flight_common::_resolve_aircraft_type(rq.aircraft_type);
  const bool rotary = type->helicopter;
  const std::string category = rotary ? "helicopter" : "plane";
  _flight_count(rq.count, *type, rq.aircraft_type);
  // 5: layer 1.
  const json layer1 = dcs_task_filter::tasks_for_airframe(type->id);
  const bool carries = refuse_task_not_offered(layer1, *type, rq, rotary);
  // 6: the tool's own checks.
  json ctx = json::object();
  // The hook runs before the country and the surface are checked, so it can refuse on the tool's
  // own terms early. An object it returns is handed to post_build later; with no hook, or another
  // kind of answer, ctx stays an empty object.
  if (rq.pre_build) {
    json got = rq.pre_build(m, *type, category);
    if (got.is_object()) ctx = got;
  }
  // 7: the country.
  TableRef country_node = coalitions::resolve_country(*m.mission, rq.coalition, rq.country);
  coalitions::refuse_unfielded_type(*m.mission, *country_node, type->id, rq.coalition);
  const kestrix::Country country(country_node);
  // 8: the airfield and its claim.
  kestrix::Airport* airport = flight_common::_resolve_airport(m, rq.airdrome_id);
  // The claim is only planned here. Writing it waits until the group has been built, so a refusal
  // in between leaves the airfield with the side it had.
  const std::optional<json> claim = flight_common::plan_airfield_claim(m, airport, rq.coalition);
  // 9-14: the start type and one surface.
  const Start start = start_of(rq);
  refuse_mixed_surfaces(rq, airport != nullptr, start);
  // 15: the skill.
  const std::string skill = validate_flight_skill(rq.skill);
  // The surface, checked in full before the group is made.
  json warnings = json::array();
  // Filled by exactly one of the three steps below. A request with no surface falls to
  // air_surface, which refuses it.
  Surface surface;
  if (airport) airfield_surface(m, *airport, rq, start, *type, surface, warnings);
  else if (!rq.pad_group_id) air_surface(m, rq, *type, rotary, surface);
  else deck_or_pad_surface(m, rq, *type, rotary, start, surface, warnings);

  // The last large step that may refuse. Up to here the new group is held apart, and below the
  // mission is changed for good, so a new check belongs above this line.
  const Built built = build_apart(m, country, rq, type, category, airport, start, surface, skill, ctx, warnings);
  // Every step passed: the group joins its country, its stands are taken, the airfield claimed.
  const resources::page_sides::Seen pages_seen = resources::page_sides::seen(m);
  ground_groups::add_to_country(*country_node, category, built.flight);
  // The stands are taken from the finished flight and not from surface.stands, so what is marked
  // is what the units were really given.
  if (airport) flight_groups::take_stands(*airport, *built.flight);
  const std::optional<json> claimed = flight_common::write_airfield_claim(m, claim);
  session.dirty = true;

  const kestrix::Group fg(built.flight);
  const std::int64_t group_id = fg.id().value_or(0);
  // This warning is an object with a code, while most of the others are plain texts, so a reader
  // of warnings has to accept both forms.
  if (built.w0.unread) warnings.push_back({{"code", "waypoint0_actions_unread"}, {"message", *built.w0.unread}});
  json extra = json::object();
  extra["group_task"] = rq.group_task;
  for (const std::string& w : built.w0.warnings) warnings.push_back(w);
  for (std::string& w : resources::page_sides::now_seen(m, pages_seen)) warnings.push_back(std::move(w));
  // The list is copied into the reply at this point, so a warning pushed after this line would be
  // lost.
  extra["warnings"] = warnings;
  extra["spawn"] = spawn_record(fg, rq, airport != nullptr, surface);
  extra["armament"] = armament_record(group_id);
  extra["skill"] = skill_record(fg, rq);
  extra["aircraft_properties"] = {{"rule", "ED's properties[key].player_only, read at runtime"},
                                  {"per_unit", built.per_unit}};
  extra["group_task_layer1"] = layer1_record(layer1, carries, rq);
  extra["waypoint0"] = waypoint0_record(built, rq);
  extra["route"] = route_record();
  // The hook's entries may replace one set above under the same name. next_step is set after them,
  // so a hook cannot replace that one.
  for (auto& [k, v] : built.post.items()) extra[k] = v;
  extra["next_step"] = _next_step(fg, rq.group_task, category, group_id);
  json r = flight_common::_flight_summary(fg, airport || rq.pad_group_id ? "ground" : "air", m, std::nullopt, extra,
                                          claimed);
  // Only a speed the caller gave, and one other than 0, is worth this advisory. A failure while
  // making it is swallowed, because the flight is already in the mission and an error now would
  // tell the caller that the call had failed.
  if (!rq.spawn_position.is_null() && rq.spawn_speed_kmh && *rq.spawn_speed_kmh != 0) {
    try {
      if (auto rec = flight_common::_speed_unverifiable_record(fg, {0})) r["speed_advisories"].push_back(*rec);
    } catch (const std::exception&) {
    }
  }
  return r;
}

// Turns the tool's arguments into a request. A value of the wrong type is treated as if it had not
// been given, so the builder sees either a usable value or the default.
FlightRequest request_from(const json& p, std::string group_task) {
  FlightRequest r;
  auto text = [&](const char* k) { return p.contains(k) && p[k].is_string() ? p[k].get<std::string>() : std::string(); };
  auto whole = [&](const char* k) -> std::optional<std::int64_t> {
    // Only a JSON integer is accepted, so a count of 2.0 is not taken as 2. The reader for
    // decimals below accepts both forms, so an altitude of 3000 works as well as 3000.5.
    if (p.contains(k) && p[k].is_number_integer()) return p[k].get<std::int64_t>();
    return std::nullopt;
  };
  auto number = [&](const char* k) -> std::optional<double> {
    if (p.contains(k) && p[k].is_number()) return p[k].get<double>();
    return std::nullopt;
  };
  r.name = text("name");
  r.aircraft_type = text("aircraft_type");
  r.coalition = text("coalition");
  r.country = text("country");
  // The task comes from the calling tool and is not read from the arguments, so a caller cannot
  // make one tool build another's task.
  r.group_task = std::move(group_task);
  r.airdrome_id = whole("airdrome_id");
  r.count = whole("count").value_or(1);
  // When the argument is missing, the field keeps the default from FlightRequest.
  if (p.contains("start_type") && p["start_type"].is_string()) r.start_type = p["start_type"].get<std::string>();
  // Kept apart from the value, because a 'cold' the caller wrote and a 'cold' from the default
  // look the same in start_type, and an air start refuses the first and accepts the second.
  r.start_type_given = strict_arguments::argument_given("start_type");
  // Kept as raw JSON and resolved in air_surface, where the mission is at hand. Null means that no
  // air start was asked for.
  r.spawn_position = p.contains("spawn_position") ? p["spawn_position"] : json(nullptr);
  r.spawn_altitude_m = number("spawn_altitude_m");
  r.spawn_speed_kmh = number("spawn_speed_kmh");
  // Checked while the request is read, so a speed out of reach is refused before the session or
  // mission is touched.
  flight_common::refuse_unreachable_speed(r.spawn_speed_kmh, "spawn_speed_kmh");
  if (p.contains("skill") && p["skill"].is_string()) r.skill = p["skill"].get<std::string>();
  if (p.contains("parking_ids") && p["parking_ids"].is_array()) r.parking_ids = p["parking_ids"].get<std::vector<std::int64_t>>();
  r.pad_group_id = whole("pad_group_id");
  r.pad_unit_id = whole("pad_unit_id");
  return r;
}

// Lists the types that carry the task, planes and helicopters together. The set removes duplicates
// and puts the ids in alphabetical order, so the text made from it is the same on each call.
std::vector<std::string> _airframes_carrying(std::string_view group_task) {
  std::set<std::string> ids;
  for (kestrix::TypeMap* map : {&kestrix::plane_map(), &kestrix::helicopter_map()})
    for (const std::string& id : map->ids()) {
      kestrix::FlyingTypeRef t = map->find(id);
      if (!t || t->id.empty() || t->tasks.empty()) continue;
      // One task without a name is enough to leave the type out, even if the wanted task is also
      // in its list. The loop therefore runs to the end and decides afterwards.
      bool all_named = true, has = false;
      for (const kestrix::MainTask* task : t->tasks) {
        if (!task || task->name.empty()) all_named = false;
        else if (task->name == group_task) has = true;
      }
      if (all_named && has) ids.insert(t->id);
    }
  return {ids.begin(), ids.end()};
}

// Gives back a function for use as layer1_extra. Both texts are captured by value, so it stays
// valid after this call returns. The airframes are searched only when it is called, which
// refuse_task_not_offered does only for a refusal.
std::function<std::string(bool)> _rare_task_refusal(std::string group_task, std::string what_it_is) {
  return [group_task, what_it_is](bool) {
    const std::vector<std::string> ids = _airframes_carrying(group_task);
    // With no airframe to name, an empty text is added and the refusal reads as it would without
    // the hook.
    if (ids.empty()) return std::string();
    std::string list;
    for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
    // The leading space matters, because this text is put directly after the full stop of the
    // refusal.
    return " " + group_task + " is rare: only " + std::to_string(ids.size()) + " airframes carry it, and they are " +
           list + ". " + what_it_is;
  };
}

bool _add_task_can_build(std::string_view name) {
  // The action the name means: an editor action id, or the id a mission stores for one.
  const dcs_task_filter::Database& d = dcs_task_filter::db();
  // Without the database no action can be confirmed, so the answer is false for each name.
  if (!d.available) return false;
  // The editor's action id is tried first as a direct lookup. Only when that fails are the specs
  // searched one by one for a stored task id equal to the name.
  if (d.specs.find(name)) return true;
  for (const std::string& id : d.specs.names)
    if (const dcs_task_filter::ActionSpec* spec = d.specs.find(id);
        spec && spec->task_id.is_string() && spec->task_id.get<std::string>() == name)
      return true;
  return false;
}

json _reach(std::string_view category, const std::function<bool(std::string_view)>& can_build) {
  // For each known action: what it does, and how many ED writes. A count above 0 marks an action
  // whose absence costs the caller something.
  static const std::map<std::string, std::pair<std::string, int>> notes = {
      {"CargoTransportationPlane", {"load cargo (fixed-wing form)", 10}},
      {"CargoUnloadPlane", {"unload cargo (fixed-wing form)", 5}},
      {"ExternalCargoLoad", {"hook an external sling load", 0}},
      {"ExternalCargoUnLoad", {"release an external sling load", 0}},
      {"NoTask", {"an explicit 'no task' marker", 0}},
  };
  // The group task is fixed to 'Transport', so the answer depends on the category alone. If the
  // table has no task list, all three lists in the reply come out empty.
  const json layer2 = dcs_task_filter::actions_for(category, "Transport");
  const json offered = layer2.contains("task") && layer2["task"].is_array() ? layer2["task"] : json::array();
  json reachable = json::array(), not_reachable = json::array();
  for (const json& id : offered) {
    const std::string task_id = id.get<std::string>();
    if (can_build(task_id)) {
      reachable.push_back(id);
      continue;
    }
    // An action without a note gets an empty description and a count of 0. CargoUnloadPlane has a
    // count of 5, so costs_you_anything is true; NoTask has 0, so it is false, as it is for an
    // action not in the notes.
    auto note = notes.find(task_id);
    const std::string what = note != notes.end() ? note->second.first : std::string();
    const int count = note != notes.end() ? note->second.second : 0;
    not_reachable.push_back({{"task_id", task_id},
                             {"what_it_does", what},
                             {"ed_writes_this_many", count},
                             {"why", "add_task has no builder for it. An upstream gap, not a rule of this server."},
                             {"costs_you_anything", count != 0}});
  }
  json wa;
  wa["offered_by_dcs"] = offered;
  wa["reachable_via_add_task"] = reachable;
  wa["not_reachable"] = not_reachable;
  // Decided by category alone: 'plane' gets the text that rules the troop lift out, and anything
  // else gets the one that offers it.
  wa["troop_lift"] = category == "plane"
                         ? "helicopter only -- Embarking/Disembarking are not offered to a plane by DCS"
                         : "available: Embarking + EmbarkToTransport to load, Disembarking + DisembarkFromTransport "
                           "to unload. make_troop_transport composes all four.";
  return {{"waypoint_actions", wa}};
}

}  // namespace wendral::tools::task_tools
