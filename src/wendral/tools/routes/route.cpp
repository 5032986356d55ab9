// The route tools' registry, their shared vocabulary and checks, the waypoint record, get_route and
// remove_waypoint.
#include "wendral/tools/routes/route.h"

#include <algorithm>
#include <cmath>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/placement/rounding.h"
#include "wendral/routes/deck_moves.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/resources/resources.h"
#include "wendral/tools/routes/route_internal.h"
#include "wendral/tools/routes/route_tasks.h"
#include "wendral/tools/routes/task_listing.h"
#include "wendral/tools/routes/tasks_dropped.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::tools::route {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// ---- Vocabulary -----------------------------------------------------------------------------------

std::string editor_type_of(std::string_view type) {
  // Rows pair a name given as its action's text with the type the editor saves. The two road
  // choices and the fly-over point all become 'Turning Point', so the type alone no longer tells
  // them apart; the waypoint's action has to carry the difference.
  static constexpr std::pair<std::string_view, std::string_view> saved_as[] = {
      {"From Parking Area", "TakeOffParking"}, {"From Parking Area Hot", "TakeOffParkingHot"},
      {"From Runway", "TakeOff"},              {"Landing", "Land"},
      {"From Ground Area", "TakeOffGround"},   {"From Ground Area Hot", "TakeOffGroundHot"},
      {"On Road", "Turning Point"},            {"Off Road", "Turning Point"},
      {"Fly Over Point", "Turning Point"}};
  // The match is exact, case included. A name with no row here falls through, so 'TakeOffParking'
  // comes back as given, and so does an unknown name: this function translates and does not
  // validate. Callers learn whether a name is known from action_of_type.
  for (const auto& [name, saved] : saved_as)
    if (name == type) return std::string(saved);
  // A formation is stored as the action of a turning point, so 'Vee' gives 'Turning Point' here
  // and 'Vee' has to be written as the action.
  if (is_vehicle_formation(type)) return "Turning Point";
  return std::string(type);
}

std::string accepted_type_names() {
  // The names are copied into a vector so that they can be sorted without touching the order of
  // the shared table.
  std::vector<std::string> names;
  for (const auto& row : _TYPE_TO_ACTION) names.emplace_back(row.first);
  std::sort(names.begin(), names.end());
  return pyfmt::quoted_list(names);
}

namespace {

// The waypoint types each kind of group takes, as its refusal of the other kinds' types names them: a vehicle's
// and a ship's a turning point on or off the road, a flight's the flying types, a helicopter's with its starts
// from the ground. A road type is a ground group's alone, every other type but a turning point a flight's.
struct KindTypes {
  // Compared as exact text with the group's category. A category with no row, such as 'static',
  // meets no refusal from this table.
  std::string_view category;
  // Whether the group moves on the surface, true for vehicles and ships. It is compared with
  // whether the asked action is a road or formation action; a mismatch is a refusal.
  bool ground;
  // Spliced into a refusal between 'its waypoints take ' and '. Nothing was changed.', so the text
  // carries no full stop of its own. It is wording and decides nothing; a change to what a kind
  // accepts must be made in refuse_type_for_group too.
  std::string_view takes;
};
constexpr KindTypes KIND_TYPES[] = {
    {"vehicle", true,
     "'Turning Point', 'On Road', 'Off Road' or a formation: 'Rank', 'Cone', 'Vee', 'Diamond', 'EchelonL', "
     "'EchelonR' or 'Custom' (with its formation_template)"},
    {"ship", true, "'Turning Point', 'On Road' or 'Off Road'"},
    {"plane", false,
     "'Turning Point', 'Fly Over Point', 'TakeOffParking', 'TakeOffParkingHot', 'TakeOff', 'Land' or 'LandingReFuAr'"},
    {"helicopter", false,
     "'Turning Point', 'Fly Over Point', 'TakeOffParking', 'TakeOffParkingHot', 'TakeOff', 'TakeOffGround', "
     "'TakeOffGroundHot', 'Land' or 'LandingReFuAr'"},
};

// 'On Railroads' counts as a ground action when types are refused, though is_ground_move_action
// leaves it out. The two predicates are not interchangeable.
bool is_road_action(std::string_view a) { return a == "On Road" || a == "Off Road" || a == "On Railroads"; }

// The formations the editor offers a vehicle's waypoint, each stored as its action on a 'Turning Point'.
constexpr std::string_view VEHICLE_FORMATIONS[] = {"Rank", "Cone", "Vee", "Diamond", "EchelonL", "EchelonR", "Custom"};

}  // namespace

// Exact and case-sensitive. editor_type_of, refuse_type_for_group and is_ground_move_action all
// rely on this list, so a formation added to it changes what is saved, what is refused and what
// counts as a ground move together.
bool is_vehicle_formation(std::string_view action) {
  return std::find(std::begin(VEHICLE_FORMATIONS), std::end(VEHICLE_FORMATIONS), action) != std::end(VEHICLE_FORMATIONS);
}

// Judges the type by its action, so two names for the same action are treated alike. The checks
// run from the general to the particular: surface against flying, then formations, then the three
// conditions on a start from the ground. The first that fails gives the sentence the user reads.
void refuse_type_for_group(std::string_view type, std::string_view category, std::int64_t index, bool placed) {
  const auto action = action_of_type(type);
  if (!action) return;  // an unknown name is refused with the list of valid ones
  const std::string quoted = pyfmt::repr(std::string(type));
  // True for road actions and formations. 'Turning Point' gives false here, which is why the
  // comparison below has to let it through by name before it looks at this flag.
  const bool ground = is_road_action(*action) || is_vehicle_formation(*action);
  for (const KindTypes& kind : KIND_TYPES) {
    if (kind.category != category) continue;
    // The sentence names the kind the type belongs to, which is the opposite of the group's. 'Off
    // Road' on a plane: ground is true and kind.ground is false, so it reads 'is a ground waypoint
    // type'. A landing on a ship takes the other branch and reads 'flying'.
    if (*action != "Turning Point" && ground != kind.ground)
      throw RouteRefusal(quoted + " is a " + (kind.ground ? "flying" : "ground") + " waypoint type, and this is a " +
                         std::string(category) + " group: its waypoints take " + std::string(kind.takes) +
                         ". Nothing was changed.");
    // A plane or helicopter given a formation has already been refused above, since a formation
    // counts as ground. What reaches this check is a ship: it is a surface group as well, so the
    // first comparison passes and the formation has to be turned away separately.
    if (category != "vehicle" && is_vehicle_formation(*action))
      throw RouteRefusal(quoted + " is a vehicle's formation, and this is a " + std::string(category) +
                         " group: its waypoints take " + std::string(kind.takes) + ". Nothing was changed.");
  }
  // From here on the type is a start from the ground. Vehicles and ships have been refused it in
  // the loop as a flying type, so among the kinds in the table it is a plane that meets the next
  // refusal.
  if (!is_ground_start_action(*action)) return;
  if (category != "helicopter")
    throw RouteRefusal(quoted + " is a helicopter's start from the ground, and this is a " + std::string(category) +
                       " group. Nothing was changed. A plane starts with 'TakeOffParking', 'TakeOffParkingHot' or "
                       "'TakeOff' at an airfield, ship or pad, or in the air with 'Turning Point'.");
  if (index != 0)
    throw RouteRefusal(quoted + " is where a helicopter starts from the ground, so it is waypoint 0's type only, "
                       "and this is waypoint " + std::to_string(index) + ". Nothing was changed.");
  // Comes last because it presumes a helicopter's waypoint 0. The type places the start at the
  // waypoint's own position, so an airfield or pad given with it would contradict it; the sentence
  // points to the types that do take one.
  if (placed)
    throw RouteRefusal(quoted + " starts the helicopter on the ground where waypoint 0 is, at no airfield, ship or "
                       "pad, so it takes no airdrome_id or pad_group_id. Nothing was changed. A start at an "
                       "airfield, ship or pad is 'TakeOffParking', 'TakeOffParkingHot' or 'TakeOff'.");
}

// The case is chosen by the old action first. From a take-off or landing, everything but another
// take-off or landing counts as leaving, a start from the ground included. From a start on the
// ground, a change to a take-off or landing does not count. An old action that is neither, such as
// 'Turning Point', gives false whatever the new one is.
bool leaves_the_ground(std::string_view old_action, std::string_view new_action) {
  if (is_anchor_action(old_action)) return !is_anchor_action(new_action);
  return is_ground_start_action(old_action) && !is_anchor_action(new_action) && !is_ground_start_action(new_action);
}
bool is_ground_move_action(std::string_view a) { return a == "Off Road" || a == "On Road" || is_vehicle_formation(a); }

// ---- Shared checks ---------------------------------------------------------------------------------

std::string validate_alt_type(const std::string& alt_type, std::optional<double> altitude_m, std::string_view category,
                              bool given_back, std::optional<std::int64_t> held_at) {
  // The upper-cased copy is what is compared and returned, so callers store 'RADIO' even when
  // 'radio' was given; alt_type itself stays untouched so that the refusal can quote the user's
  // own spelling.
  std::string up = alt_type;
  // The character goes through unsigned char because toupper is undefined for the negative values
  // a plain char can hold, as non-ASCII text would give.
  std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (up != "BARO" && up != "RADIO")
    throw RouteRefusal("Unknown alt_type " + pyfmt::quoted_given(alt_type) +
                       ". DCS has two: 'BARO' (above sea level, the default) and 'RADIO' (above the ground below the "
                       "aircraft).");
  // BARO leaves before the category and cap checks, so it is accepted for every kind of group and
  // at any altitude. What follows concerns RADIO alone.
  if (up == "BARO") return up;
  // Stands before the cap so that a ship asked for 5000 m RADIO is told that the reference does
  // not suit it, and is not sent to try a lower altitude that would be refused as well.
  if (category != "plane" && category != "helicopter")
    throw RouteRefusal("alt_type='RADIO' is for aircraft, and this is a " + std::string(category) +
                       " group. Nothing was changed. Every ship and vehicle waypoint in DCS's own missions uses BARO.");
  refuse_radio_past_cap(altitude_m, given_back, held_at);
  return up;
}

void refuse_radio_past_cap(std::optional<double> altitude_m, bool given_back, std::optional<std::int64_t> held_at) {
  // Both ends of the range pass: 0 and 1200 are accepted, 1200.5 and -1 are not. With no altitude
  // there is nothing to bound. given_back lifts the bound altogether, so a caller should pass true
  // only on the word of radio_given_back.
  if (!altitude_m || (*altitude_m >= 0 && *altitude_m <= _RADIO_ALT_MAX_M) || given_back) return;
  // Filled in when the user gave no alt_type and the reference came from the stored waypoint;
  // without this clause the refusal would speak of a RADIO the user never asked for.
  const std::string held = held_at ? " Waypoint " + std::to_string(*held_at) +
                                         " holds its altitude in RADIO (above the ground) and keeps that reference "
                                         "when no alt_type is given."
                                   : "";
  throw RouteRefusal("alt_type='RADIO' caps the altitude at 1200 m and " + flight_common::whole_text(*altitude_m) +
                     " m was given. Nothing was changed." + held + " The Mission Editor bounds the radio-altitude box "
                     "to 0-1200 m (me_route.lua:1850). Use alt_type='BARO' for a height above sea level.");
}

bool radio_given_back(const Table* held, std::optional<std::pair<double, double>> at, std::optional<double> altitude_m,
                      const std::optional<std::string>& alt_type) {
  // Everything has to be present: a stored waypoint, a position, an altitude and an alt_type asked
  // outright as RADIO in any case. A missing piece gives false, which leaves the usual cap in
  // force.
  if (!held || !at || !altitude_m || !alt_type || pystr::upper(*alt_type) != "RADIO") return false;
  if (kestrix::text_field(*held, "alt_type") != "RADIO") return false;
  const auto xy = route_eta::_position(*held);
  const auto alt = kestrix::as_number(held->find("alt"));
  // A millionth of a metre absorbs rounding on the way out and back, while a move or a change of
  // altitude that a user would mean is far larger and loses the exception.
  auto near = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
  // The stored altitude must itself be past the cap. One of 1500 m asked again at 1500 m in the
  // same place gives true; one of 800 m gives false, which costs nothing because 800 passes the
  // cap without help.
  return xy && alt && *alt > _RADIO_ALT_MAX_M && near(xy->first, at->first) && near(xy->second, at->second) &&
         near(*alt, *altitude_m);
}

// Compares in m/s, the unit of the file. The tolerance is relative above 1 m/s and absolute below
// it: for a stored 200 m/s it is 2e-7, for 0.5 m/s it is 1e-9, so a stored 0 can still be matched.
// A stored value that is missing or not a number gives false.
bool speed_given_back(double kmh, const Value* stored) {
  const std::optional<double> ms = kestrix::as_number(stored);
  return ms && std::fabs(kmh / 3.6 - *ms) <= 1e-9 * std::max(1.0, std::fabs(*ms));
}

json radio_kept_warning(std::int64_t index, double altitude_m) {
  using flight_common::whole_text;
  // The braces become a JSON object because every inner pair starts with a string; an element of
  // another shape would turn the whole into an array.
  return {{"code", "radio_altitude_kept"},
          {"waypoint_index", index},
          {"altitude_m", altitude_m},
          {"message", "waypoint " + std::to_string(index) + " holds " + whole_text(altitude_m) +
                          " m RADIO, past the 0-1200 m the Mission Editor's radio-altitude box takes; given back at "
                          "its place as the file holds it, it is kept as it stands. A new radio altitude is held to " +
                          whole_text(_RADIO_ALT_MAX_M) + " m; alt_type='BARO' gives a height above sea level."}};
}

void refuse_airfield_and_pad(const json& spec, std::int64_t index, const std::string& where) {
  // No airfield means no conflict, whatever pad fields are given. Here as in the lines below, a
  // field that is null counts as not given.
  if (!opt_int(spec, "airdrome_id")) return;
  const bool group = opt_int(spec, "pad_group_id").has_value();
  const std::optional<std::int64_t> unit = opt_int(spec, "pad_unit_id");
  // With airdrome_id 12, a pad_unit_id of 0 passes and one of 7 is refused. The exception for 0 is
  // the unit's alone: a pad_group_id of 0 counts as given.
  const bool unit_given = unit && *unit != 0;
  if (!group && !unit_given) return;
  // By now at least one of group and unit is given, so the last branch can only be the unit alone.
  const std::string named = group && unit_given ? "airdrome_id, pad_group_id and pad_unit_id all name"
                            : group             ? "airdrome_id and pad_group_id both name"
                                                : "airdrome_id and pad_unit_id both name";
  throw RouteRefusal(where + named + " where the flight " + (index == 0 ? "starts" : "lands") +
                     "; give one. Nothing was changed.");
}

void refuse_unknown_airdrome(kestrix::Mission& mission, std::optional<std::int64_t> airdrome_id,
                             std::string_view label) {
  if (!airdrome_id) return;
  // An id of 0 is looked up like any other; an absent id is the one case that skips the lookup.
  if (airport_of(mission, *airdrome_id)) return;
  throw RouteRefusal(std::string(label) + " " + std::to_string(*airdrome_id) +
                     " is not an airfield on this map; list_airfields lists them.");
}

// Reads the action already stored in wp, so it has to run after a new action is written. Called
// earlier, it would set or erase the time for the action being replaced.
void set_refuel_rearm_time(Table& wp) {
  if (kestrix::text_field(wp, "action") == "LandingReFuAr") {
    // A time already stored is kept, so a user's own value survives an edit; the default goes to a
    // waypoint that has none.
    if (!wp.contains("timeReFuAr")) wp.set("timeReFuAr", Value(LANDING_REFUEL_REARM_MINUTES));
  } else {
    wp.erase("timeReFuAr");
  }
}

// ---- Shared helpers ----------------------------------------------------------------------------------


Table& points_table(Table& group) {
  // Builds what is missing on the way down, so a caller can write to the result straight away.
  // This changes the group: a route or points entry that is not a table is replaced by an empty
  // one. Code that merely asks whether a list exists should use has_points_list.
  Value* route = group.find("route");
  if (!route || !route->is_table()) {
    group.set("route", Value(Table::make()));
    // Looked up again because the earlier pointer was null or pointed at the value just replaced.
    route = group.find("route");
  }
  Value* points = route->table()->find("points");
  if (!points || !points->is_table()) {
    route->table()->set("points", Value(Table::make()));
    points = route->table()->find("points");
  }
  return *points->table();
}

// The counterpart of points_table that creates nothing. An empty list counts as a list, so true
// does not promise a waypoint.
bool has_points_list(const Table& group) {
  const Value* route = group.find("route");
  return route && route->table() && route->table()->find("points") && route->table()->find("points")->is_table();
}

void write_points(Table& group, const std::vector<TableRef>& points) {
  // The list is rebuilt in place, so the route's other keys stay as they were. Callers work on a
  // vector of the waypoints and hand it over whole; an edit to that vector has no effect on the
  // group until this runs.
  Table& list = points_table(group);
  list.clear();
  for (const TableRef& p : points) list.push_back(Value(p));
}

std::optional<std::int64_t> opt_int(const json& p, const char* key) {
  // A key that is missing and one that is null both give nullopt, which matches the null defaults
  // register_tools declares. A value of another type is not treated as absent: get throws the JSON
  // library's type error. The three readers below follow the same rule.
  auto it = p.find(key);
  if (it == p.end() || it->is_null()) return std::nullopt;
  return it->get<std::int64_t>();
}
std::optional<double> opt_num(const json& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || it->is_null()) return std::nullopt;
  return it->get<double>();
}
std::optional<std::string> opt_text(const json& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}
std::optional<bool> opt_bool(const json& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || it->is_null()) return std::nullopt;
  return it->get<bool>();
}

std::optional<coords::LatLon> latlon_of(kestrix::Mission& mission, double x, double y) {
  // A failed conversion costs the caller the lat and lon and not the whole reply: _wp_to_dict and
  // remove_waypoint leave both keys out when this returns nullopt.
  try {
    return coords::xy_to_latlon(mission_map(mission), x, y);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---- The waypoint record -----------------------------------------------------------------------------

json _wp_to_dict(kestrix::Mission& mission, const Table& pt) {
  // as_json takes a Value, so the waypoint is wrapped in a copy. Keys added below go into the JSON
  // and never into the mission.
  json out = kestrix::as_json(Value(std::make_shared<Table>(pt)));
  // Setting a named key on a JSON array throws, so anything that did not convert to an object is
  // replaced before names and positions are added.
  if (!out.is_object()) out = json::object();
  // Rounds a fractional speed to 13 decimals and leaves a whole number as it is. The change is far
  // below the tolerance of speed_given_back, so a speed read here and given back times 3.6 is
  // still recognised as the stored one.
  if (auto it = out.find("speed"); it != out.end() && it->is_number_float())
    *it = pyfmt::round(it->get<double>(), 13);
  // A stored name is replaced by its shown form when there is one and otherwise stays as
  // converted. A waypoint with no name key gets an empty string, so readers can count on the key.
  if (pt.contains("name")) {
    if (auto shown = kestrix::shown_name(pt)) out["name"] = *shown;
  } else {
    out["name"] = "";
  }
  // A waypoint without a position has no latitude and longitude (the map's origin is not where it is).
  if (auto xy = route_eta::_position(pt))
    if (auto ll = latlon_of(mission, xy->first, xy->second)) {
      out["lat"] = ll->lat;
      out["lon"] = ll->lon;
    }
  return out;
}

// The session is resolved first because the group is searched for in its mission. The result holds
// references to the session and the mission, so it must not outlive them. A params object without
// session_id or group_id ends in a type error from get.
GroupCall group_call(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  kestrix::Mission& mission = *session.mission;
  const std::int64_t group_id = p["group_id"].get<std::int64_t>();
  return GroupCall{session, mission, group_id, naming::_find_group(mission, group_id)};
}

// ---- get_route -----------------------------------------------------------------------------------------

json get_route(SessionManager& pool, json& p) {
  auto [session, mission, group_id, rec] = group_call(pool, p);
  json waypoints = json::array();
  for (const TableRef& pt : route_points::of(*rec.group.node())) {
    json wp = _wp_to_dict(mission, *pt);
    // Sits beside the stored 'task' container and does not replace it: 'tasks' is the summary, one
    // entry per task.
    wp["tasks"] = task_listing::_task_summary(*pt);
    waypoints.push_back(std::move(wp));
  }
  json out = json::object();
  out["group_id"] = group_id;
  // Counted before the next line moves the array away; swapped, the two would report an empty
  // list's size.
  out["waypoint_count"] = waypoints.size();
  out["waypoints"] = std::move(waypoints);
  return out;
}

// ---- remove_waypoint -------------------------------------------------------------------------------------

json remove_waypoint(SessionManager& pool, json& p) {
  auto [session, mission, group_id, rec] = group_call(pool, p);
  Table& group = *rec.group.node();
  const std::string quoted = pyfmt::repr(rec.group.name().value_or(""));
  // A separate list of the waypoints. Erasing from it leaves the group as it was until
  // write_points puts it back.
  std::vector<TableRef> points = route_points::of(group);
  if (rec.category == "static" || points.empty())
    throw RouteRefusal("group " + std::to_string(group_id) + " (" + quoted +
                       ") has no route to remove a waypoint from. Nothing was changed.");
  const json& given = p["waypoint_index"];
  // The type is checked by hand because get would cut 2.7 to 2 and so remove a waypoint the user
  // did not name. The tool can also be called without the MCP layer, where no declared parameter
  // type stands in front of it.
  if (!given.is_number_integer())
    throw RouteRefusal("waypoint_index must be a whole number; got " +
                       (given.is_string() ? pyfmt::repr(given.get<std::string>()) : given.dump()) +
                       ". Nothing was changed.");
  const std::int64_t index = given.get<std::int64_t>();
  // Handled apart from the range check so that the user learns what to do instead. The advice
  // depends on the start: one tied to stands, a runway, a deck or a pad is sent to modify_waypoint
  // with an airfield or pad, and any other may also use move_group.
  if (index == 0)
    throw RouteRefusal("waypoint 0 of " + quoted +
                       " is where the group comes into existence, and the Mission Editor does not remove it either. "
                       "Nothing was changed. To change where the group starts, " +
                       (!flight_start::of_group(mission, rec.category, group).value_or(flight_start::Start{}).anchored()
                            ? "use move_group, or modify_waypoint on waypoint 0."
                            : "use modify_waypoint on waypoint 0, with airdrome_id (an airfield) or pad_group_id (a "
                              "ship or FARP): a start on parking stands, a runway, a deck or a pad is not moved by "
                              "position."));
  // Zero has been dealt with, so the lower bound catches negatives. The size is cast to a signed
  // type because comparing -1 with an unsigned size would turn it into a huge number. The
  // subtraction in the text cannot wrap, since an empty route was refused above.
  if (index <= 0 || index >= static_cast<std::int64_t>(points.size()))
    throw RouteRefusal(quoted + " has waypoints 0 to " + std::to_string(points.size() - 1) + "; there is no waypoint " +
                       std::to_string(index) + ". Nothing was changed.");

  // Copies the reference instead of binding to the vector's slot: after the erase that slot holds
  // the next waypoint or nothing, while tasks_dropped still needs the removed one.
  const TableRef wp = points[static_cast<std::size_t>(index)];
  // A ship whose first leg the removal changes is turned by the save to face the new one.
  const std::optional<linked_cargo::DeckPlaces> deck = linked_cargo::ship_deck(mission, rec.group, rec.category);
  // The tasks are gathered while the waypoint is still on the route. They serve three ends:
  // removed_tasks finds files to drop, embark decides whether other groups are touched, and
  // task_ids goes into the reply.
  std::vector<Value> removed_tasks;
  bool embark = false;
  json task_ids = json::array();
  for (const TableRef& t : waypoint_refs::waypoint_tasks(*wp)) {
    removed_tasks.emplace_back(t);
    const auto id = kestrix::text_field(*t, "id");
    if (id == "EmbarkToTransport") embark = true;
    // The id is added as stored, or as null when a task has none, so the reply's list has one
    // entry for every task of the waypoint.
    const Value* idv = t->find("id");
    task_ids.push_back(idv ? kestrix::as_json(*idv) : json(nullptr));
  }
  json removed = json::object();
  removed["type"] = kestrix::text_field(*wp, "type") ? json(*kestrix::text_field(*wp, "type")) : json(nullptr);
  removed["name"] = wp->contains("name") ? kestrix::shown_name(*wp).value_or("") : "";
  if (auto xy = route_eta::_position(*wp))
    if (auto ll = latlon_of(mission, xy->first, xy->second)) {
      removed["lat"] = ll->lat;
      removed["lon"] = ll->lon;
    }
  removed["tasks"] = std::move(task_ids);

  // Must come before the erase: retime needs the times of the old route to tell which ones the
  // removal changed.
  const route_eta::TimesBefore times = route_eta::times_before_length_change(group);
  // The first change. The refusals written above all end in 'Nothing was changed.', so a new one
  // belongs before this line.
  points.erase(points.begin() + index);
  write_points(group, points);
  // The removed waypoint's place counted from 1, as renumber and stale_references are given it.
  // Removing index 2 of five gives 3, and the waypoint that had index 3 now has index 2.
  const std::int64_t at = index + 1;
  json renumbered = waypoint_refs::renumber(group, at, true);
  json warnings = json::array();
  // Null means there is nothing to report, and then no warning is added; turn_at_save_warning
  // below is read the same way.
  if (json dropped = tasks_dropped({wp}, static_cast<std::size_t>(index), {},
                                   "remove_waypoint removed waypoint " + std::to_string(index) +
                                       ", and with it these tasks: ",
                                   "add_task puts a task on another waypoint.");
      !dropped.is_null())
    warnings.push_back(std::move(dropped));
  for (auto& s : waypoint_refs::stale_references(*mission.mission, group, at)) warnings.push_back(s);
  // Other groups are touched only when the waypoint carried EmbarkToTransport; otherwise the reply
  // holds an empty list, so the key is there in both cases.
  json groups_changed = embark ? waypoint_refs::remove_group_from_tasks(*mission.mission, group) : json::array();
  // By now the waypoint is out of the route, so its tasks are no longer among the group's own;
  // removed_tasks is what still holds them.
  resources::RemovalRecord files = resources::drop_files_of_removed_tasks(mission, removed_tasks);
  route_eta::Retimed retimed;
  retimed.retime(group, times, &points);
  if (json turn = linked_cargo::turn_at_save_warning(mission, rec.group, deck); !turn.is_null()) warnings.push_back(turn);
  // The leg that now joins the waypoints either side of the one removed.
  for (auto& w : leg_warnings(mission, shore_side_kind(rec.category, rec.group), points,
                              static_cast<std::size_t>(index - 1), static_cast<std::size_t>(index)))
    warnings.push_back(std::move(w));
  session.dirty = true;

  json out = json::object();
  out["group_id"] = group_id;
  out["removed_waypoint_index"] = index;
  out["removed"] = std::move(removed);
  // The vector was shortened above, so this is the new length: five waypoints less one gives 4.
  out["route_length"] = points.size();
  out["retimed"] = retimed.reply();
  out["references_renumbered"] = std::move(renumbered);
  out["groups_changed"] = std::move(groups_changed);
  out["files_removed"] = files.files_removed;
  out["files_kept"] = files.files_kept;
  out["warnings"] = std::move(warnings);
  out["indices_shifted"] = "waypoint " + std::to_string(index) +
                           " and every waypoint after it are now one lower. Re-read get_route before the next call "
                           "that addresses one.";
  return out;
}

// ---- Registration ----------------------------------------------------------------------------------------

namespace {

// The editor's files hold routes of a few dozen waypoints; set_route of this many answers in well under a
// second and the mission then saves.
constexpr std::size_t kMostRouteWaypoints = 1000;

// Describes to the user what _wp_to_dict and get_route build, so a key added, renamed or dropped
// there has to be changed here too. The units stated are the file's own: speed is in m/s, while
// the tools that write a route take speed_kmh.
constexpr const char* kGetRouteDoc =
    "Return the current route of a group.\n\n"
    "Returns group_id and waypoint_count (whole numbers) and waypoints, a list of waypoint records in route order; "
    "a record's position in the list is its 0-based waypoint_index, the number the other route and task tools "
    "take. Each record holds the waypoint as the mission file stores it: alt (metres; above the ground when "
    "alt_type is 'RADIO'), alt_type ('BARO' or 'RADIO'), type, action, name ('' when it has none), x and y (map "
    "metres), speed (m/s, the leg ending at this waypoint), speed_locked, ETA (seconds after the mission start), "
    "ETA_locked, formation_template, task (the stored task container), and when set timeReFuAr, airdromeId, "
    "helipadId, linkUnit and properties; then lat and lon, and tasks: one entry per task in stored order with "
    "index (0-based, as the task tools address it), task_type, enabled, auto, and for an option option_id, "
    "option_name and ed_action_id. A static group's point carries only its static keys and no tasks.";

// Names the reply's keys and the codes of its warnings, so it has to change along with
// remove_waypoint. The advice to remove from the highest index down follows from the shift: taking
// out 5 and then 2 hits the waypoints meant, whereas after taking out 2 the old 5 is 4.
constexpr const char* kRemoveWaypointDoc =
    "Remove one waypoint from a group's route, as the Mission Editor's DEL key does; every other waypoint keeps "
    "its tasks.\n\n"
    "waypoint_index is 0-based as get_route numbers waypoints. Waypoint 0 cannot be removed: it is where the "
    "group comes into existence, and the editor does not remove it either; change a group's start with "
    "modify_waypoint on waypoint 0, or move an air, ground or surface start with move_group (a start on parking "
    "stands, a runway, a deck or a pad moves only by modify_waypoint).\n\n"
    "What goes with the waypoint: its own tasks and actions, named in warnings by type (tasks_dropped); a "
    "ScriptFile or TransmitMessage file one of them used, unless something else names the file (files_removed, "
    "files_kept); and, when it carried the group's "
    "EmbarkToTransport, the group's place in other groups' embarking, disembarking and paradrop tasks "
    "(groups_changed).\n\n"
    "What is renumbered (references_renumbered): every SwitchWaypoint on the group's waypoints and every "
    "stop-at-waypoint condition that names a later waypoint moves down by one so that it still names the same "
    "waypoint; a switch left going from a waypoint to itself is removed; a stop condition on the removed last "
    "waypoint is cleared. What is not: a SwitchWaypoint in the group's triggered actions or inside a conditional "
    "task, and another group's escort or follow that runs to one of this group's waypoints; each one that now names "
    "a different waypoint is named in warnings.\n\n"
    "A ship whose first leg the removal changes is turned by the save to face the new one, with the statics on its "
    "deck, and warnings says so (turned_at_save).\n\n"
    "Indexes shift: every waypoint after the removed one is now one lower, so remove several waypoints from the "
    "highest index down, or read get_route again between calls.\n\n"
    "The reply's retimed names the arrival times the removal changed, each at its new index: {count, "
    "largest_change_s, points: [{group_id, index, old, new}]}, the first 50 points listed.";

}  // namespace

void register_tools(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  // An optional parameter defaults to null, which the opt_ readers turn into nullopt. A tool
  // therefore cannot tell a field left out from one given as null.
  auto opt = [](const char* n, mcp::Type t) { return mcp::with_default(n, optional(std::move(t)), nullptr); };
  add_pool_tool(server, pool, "get_route", kGetRouteDoc, {mcp::required("group_id", integer())}, &get_route);
  add_pool_tool(server, pool, "add_waypoint", add_waypoint_doc(),
                {mcp::required("group_id", integer()), mcp::required("position", models::PositionType()),
                 opt("altitude_m", number()), opt("speed_kmh", number()), opt("type", text()), opt("name", models::NameType()),
                 opt("airdrome_id", integer()), opt("pad_group_id", integer()), opt("pad_unit_id", integer()),
                 opt("index", integer()), opt("alt_type", text()), opt("speed_locked", boolean()),
                 opt("ETA", number()), opt("formation_template", text())},
                &add_waypoint);
  add_pool_tool(server, pool, "remove_waypoint", kRemoveWaypointDoc,
                {mcp::required("group_id", integer()), mcp::required("waypoint_index", integer())}, &remove_waypoint);
  // The limit is passed twice, to the list type and to at_most; both use kMostRouteWaypoints so
  // that the two cannot drift apart.
  add_pool_tool(server, pool, "set_route", set_route_doc(),
                {mcp::required("group_id", integer()),
                 mcp::required("waypoints",
                               list_at_most(models::WaypointSpecType(), kMostRouteWaypoints, "waypoints", "waypoints",
                                            "Nothing was changed."),
                               at_most(kMostRouteWaypoints, "waypoints")),
                 mcp::with_default("terrain_check", boolean(), true)},
                &set_route);
  // Called between set_route and modify_waypoint to keep the tools' order; moved to the end, it
  // would put the task tools after modify_waypoint.
  route_tasks::register_tools(server, pool);  // add_task, remove_task, modify_task, set_task_enabled,
                                              // add_triggered_action
  add_pool_tool(server, pool, "modify_waypoint", modify_waypoint_doc(),
                {mcp::required("group_id", integer()), mcp::required("waypoint_index", integer()), opt("type", text()),
                 opt("name", models::NameType()), opt("altitude_m", number()), opt("speed_kmh", number()),
                 opt("ETA_locked", boolean()), opt("speed_locked", boolean()), opt("airdrome_id", integer()),
                 opt("alt_type", text()), opt("ETA", number()), opt("pad_group_id", integer()),
                 opt("pad_unit_id", integer()), opt("formation_template", text())},
                &modify_waypoint);
}

}  // namespace wendral::tools::route
