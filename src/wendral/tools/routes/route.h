// The route tools: get_route, add_waypoint, remove_waypoint, set_route and modify_waypoint, with the
// vocabulary of waypoint types and actions they share and the waypoint record every one of them returns.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "mcp/server.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/routes/waypoint_types.h"
#include "wendral/text/errors.h"
#include "wendral/mission/groups/naming.h"

namespace kestrix {
class Mission;
class Table;
}  // namespace kestrix

namespace wendral::tools::route {

using json = nlohmann::ordered_json;

// A route tool's refusal of a request; its text is the user's sentence.
struct RouteRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// ---- Vocabulary -----------------------------------------------------------------------------------

using waypoint_types::_TYPE_TO_ACTION;
using waypoint_types::action_of_type;

// The `type` the Mission Editor saves for a type name: a start or landing named by its action's text is saved
// under the editor's own type ("Landing" as "Land"), and a road choice and a fly-over are a turning point's action.
std::string editor_type_of(std::string_view type);
// The accepted names as refusals list them: sorted, each in single quotes, in square brackets.
std::string accepted_type_names();

// Refuses, before anything changes, a known type the group's kind does not take at waypoint `index`: a vehicle's
// and a ship's waypoints take a turning point on or off the road, never a flight's types, and a flight's never a
// road type; a start from the ground is a helicopter's waypoint 0 only, at no airfield, ship or pad (`placed`:
// airdrome_id or pad_group_id given).
// An airfield named beside a ship's or pad's group or unit for one waypoint (`index`) is refused in one sentence
// naming the fields given, `where` in front ("waypoints[2]: " or ""); a pad_unit_id of 0 names no pad (get_route's
// helipadId 0 at an airfield) and is not counted.
void refuse_airfield_and_pad(const json& spec, std::int64_t index, const std::string& where);
void refuse_type_for_group(std::string_view type, std::string_view category, std::int64_t index, bool placed);

using waypoint_types::is_anchor_action;
using waypoint_types::is_ground_start_action;
using waypoint_types::is_landing_action;
using waypoint_types::is_parking_start_action;
using waypoint_types::is_takeoff_action;
// Whether a flight's waypoint retyped from `old_action` to `new_action` leaves the ground: a take-off or landing
// given any other type (a start from the ground among them), or a start from the ground given a type that is
// neither a take-off, a landing nor a start from the ground.
bool leaves_the_ground(std::string_view old_action, std::string_view new_action);
// Whether an action is a vehicle's road or formation choice (off or on the road, a formation, a custom one).
bool is_ground_move_action(std::string_view action);
// One of the formations the editor offers a vehicle's waypoint ('Vee', 'Custom', ...).
bool is_vehicle_formation(std::string_view action);

inline constexpr std::array<std::string_view, 2> _ALT_TYPES = {"BARO", "RADIO"};
inline constexpr double _RADIO_ALT_MAX_M = 1200.0;
inline constexpr std::int64_t LANDING_REFUEL_REARM_MINUTES = 10;
inline constexpr double SHIP_FIRST_LEG_MS = 13.88888;
inline constexpr double VEHICLE_FIRST_LEG_MS = 20.0 / 3.6;

// What a route or moving tool's reply says of the arrival times it re-timed, and of those it keeps.
inline constexpr const char* RETIMED_DOC =
    "retimed names the arrival times the call re-timed: {count, largest_change_s, points: [{group_id, index, old, "
    "new}]}, the first 50 points listed and count counting all. Where nothing that times a route changed (its "
    "points, speeds, locks, fixed times and start time: a route given back as get_route reads it, speed_kmh as its "
    "speed times 3.6, or a group moved onto its own spot) every stored time stays as the file holds it, one that "
    "does not follow from the route's speeds too, and the save keeps it; otherwise the route is timed again from "
    "its points and speeds, and each time that changed is named.";
// The sentence of the speed refused in every tool that takes one, and of a speed of 0 on a leg.
inline constexpr const char* SPEED_BOUNDS_DOC =
    "A speed no vehicle, ship or aircraft in DCS reaches (above twice the fastest airframe maximum the game ships, "
    "6000 km/h) is refused; a speed of 0 on a leg to be flown or driven is written as asked and named in warnings "
    "(speed_zero_on_leg), DCS timing such a leg at 0.01 m/s.";

// ---- Shared checks ---------------------------------------------------------------------------------

// "BARO" or "RADIO" for the asked reference (any case), or a refusal; a RADIO altitude past _RADIO_ALT_MAX_M is
// refused unless it is `given_back` (radio_given_back). `held_at`: the waypoint whose stored RADIO reference the
// altitude takes, no alt_type having been given (the refusal says so).
std::string validate_alt_type(const std::string& alt_type, std::optional<double> altitude_m, std::string_view category,
                              bool given_back = false, std::optional<std::int64_t> held_at = std::nullopt);
// Refuses (RouteRefusal) a radio altitude past _RADIO_ALT_MAX_M that is not `given_back`; `held_at` as above.
void refuse_radio_past_cap(std::optional<double> altitude_m, bool given_back,
                           std::optional<std::int64_t> held_at = std::nullopt);
// Whether a waypoint asked at (`x`, `y`) with `altitude_m` in RADIO gives back a radio altitude past
// _RADIO_ALT_MAX_M where the file holds it: `held`, the waypoint of its index before the call, stores that altitude
// in RADIO at that place. The editor's box bounds what is typed, not what its files hold.
bool radio_given_back(const kestrix::Table* held, std::optional<std::pair<double, double>> at,
                      std::optional<double> altitude_m, const std::optional<std::string>& alt_type);
// Whether `kmh` gives back the stored speed (m/s, `stored`) as get_route's m/s times 3.6, equal within rounding: a
// speed given back so is kept as stored, the conversion's rounding no change of speed.
bool speed_given_back(double kmh, const kestrix::Value* stored);
// The warning that such an altitude, given back at waypoint `index`, is kept as the file holds it.
json radio_kept_warning(std::int64_t index, double altitude_m);
// Refuses an airfield id the mission's map lacks; none passes.
void refuse_unknown_airdrome(kestrix::Mission& mission, std::optional<std::int64_t> airdrome_id,
                             std::string_view label = "airdrome_id");
// Keeps a waypoint's timeReFuAr in step with its action.
void set_refuel_rearm_time(kestrix::Table& wp);

// ---- The waypoint record -----------------------------------------------------------------------------

// The waypoint as the mission file holds it, with its name and its position in latitude and longitude.
json _wp_to_dict(kestrix::Mission& mission, const kestrix::Table& pt);

// The opening of a route tool on one group: the call's session, its mission, the group_id given and the
// group of that id (NotInMission, naming the id, when no group has it).
struct GroupCall {
  Session& session;
  kestrix::Mission& mission;
  std::int64_t group_id;
  naming::GroupRecord rec;
};
GroupCall group_call(SessionManager& pool, json& params);

// Registers the route tools in their order (the task tools' places marked); only when not read-only.
void register_tools(mcp::Server& server, SessionManager& pool);

// The tools, callable without the MCP layer.
json get_route(SessionManager& pool, json& params);
json remove_waypoint(SessionManager& pool, json& params);
json add_waypoint(SessionManager& pool, json& params);
json set_route(SessionManager& pool, json& params);
json modify_waypoint(SessionManager& pool, json& params);

}  // namespace wendral::tools::route
