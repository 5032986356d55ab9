// What the route tools' files share among themselves: small readers of the tree and the tool descriptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/tools/routes/route.h"
#include "wendral/tools/routes/route_legs.h"

namespace wendral::tools::route {

// The group's `route.points` table, made when it lacks one; whether it has one.
kestrix::Table& points_table(kestrix::Table& group);
bool has_points_list(const kestrix::Table& group);
// Replaces the route's waypoints (keys 1, 2, ... in order), keeping the table itself.
void write_points(kestrix::Table& group, const std::vector<kestrix::TableRef>& points);
// A tool argument, or none when it is null or absent.
std::optional<std::int64_t> opt_int(const json& p, const char* key);
std::optional<double> opt_num(const json& p, const char* key);
std::optional<std::string> opt_text(const json& p, const char* key);
std::optional<bool> opt_bool(const json& p, const char* key);
// The latitude and longitude of map x, y, or none when the conversion fails.
std::optional<coords::LatLon> latlon_of(kestrix::Mission& mission, double x, double y);

std::string add_waypoint_doc();
std::string set_route_doc();
std::string modify_waypoint_doc();

}  // namespace wendral::tools::route

namespace wendral::tools::route {

// ---- Waypoint construction and what the tools make of a waypoint --------------------------------------

// The group's category for the route rules: its lookup category, a static group's judged by its first unit.
std::string _group_category(const std::string& lookup_category, const kestrix::Group& group);

// Builds a new route point from a waypoint request (not inserted anywhere). `category` is the flying
// group's; `label` names the airfield field in a refusal. A landing at an airfield is placed on its
// reference point (the record kept in the point's metadata under "wendral_airfield"), a landing on a ship or
// FARP on the pad unit of `flying`'s kind (under "wendral_pad"). `start_kept`: the point is waypoint 0 of a flight
// whose start on a ship's deck or a FARP's pad stays as it is; the caller puts the link on it, so no place is asked.
// `no_waypoint0`: the route the point goes into has no waypoints yet, which a refusal's way to a deck start says.
kestrix::TableRef _make_moving_point(kestrix::Mission& mission, const json& spec, std::string_view category,
                                     std::string_view label = "airdrome_id",
                                     const naming::GroupRecord* flying = nullptr, bool start_kept = false,
                                     bool no_waypoint0 = false);
// The landing record a construction or an edit kept on the point, or null.
json airfield_record(const kestrix::Table& pt);
json pad_record(const kestrix::Table& pt);
// Puts a landing onto the ship's deck or the FARP's pad named by `wp` (`pad_group_id`, `pad_unit_id`,
// `speed_kmh`): the pad unit found by the type of the flight `flying`, refused before anything changes.
json _apply_pad_landing(kestrix::Mission& mission, kestrix::Table& pt, const json& wp,
                        const naming::GroupRecord* flying);
// The altitude the request carried, or none.
std::optional<double> asked_altitude(const kestrix::Table& pt);

// Moves a landing onto its airfield; the airfield landing record, or null for an airfield the map lacks. Where no
// terrain data gives the ground's height there, the landing keeps its altitude and the record's altitude_source is
// AIRFIELD_HEIGHT_KEPT.
inline constexpr const char* AIRFIELD_HEIGHT_KEPT =
    "unchanged -- no terrain data for this map to read the ground height from";
json _apply_airfield_landing(kestrix::Mission& mission, kestrix::Table& pt, std::int64_t airdrome_id);
// A neutral airfield the flight lands at becomes the flight's side, none for a flight on no side the game reads
// (flight_common::plan_airfield_claim); the claim, or null.
json _claim_landing_airfield(Session& session, const naming::GroupRecord& flight, std::int64_t airdrome_id);
// Writes a start's claim planned on a neutral airfield (null: none), once the tool's last refusal is behind it; the
// claim written, or null.
json write_claim(Session& session, const json& planned);
// Sets the waypoint's altitude reference; unless an altitude was asked with it, the altitude the waypoint holds
// is converted to the new reference over the ground there. A radio altitude the conversion put above the 1,200 m
// cap is written at the cap, and the correction record (naming waypoint `index`) says so; else null. `filled_in`:
// the altitude held is the one the editor gives a new waypoint asked without one, and the record says so.
json set_alt_type(kestrix::Mission& mission, kestrix::Table& wp, const std::string& alt_type, bool altitude_asked,
                  std::int64_t index = 0, bool filled_in = false);
// Whether waypoint `wp` (`index` in its route) is written in BARO whatever reference is asked, as the editor writes
// it: waypoint 0 starting from an airfield's parking or runway, a ship's deck or a FARP's pad (flight_start), or a
// landing at an airfield or on a deck or pad.
bool written_in_baro(const kestrix::Mission& mission, const kestrix::Table& wp, std::int64_t index);
// Whether a waypoint request or a tool's arguments ask for alt_type 'RADIO'.
bool asks_radio(const json& spec);
// Writes such a take-off or landing in BARO, where a radio altitude was asked for it (`asked`) or it held one: on a
// deck at sea level, elsewhere at the ground's height there, or, where that is not known, 0 for a take-off and the
// landing's altitude kept. The correction record (radio_altitude_replaced) naming waypoint `index`, its airfield,
// ship or FARP, and the radio altitude `requested` (none when the caller gave alt_type without an altitude).
json write_in_baro(kestrix::Mission& mission, kestrix::Table& wp, std::int64_t index,
                   std::optional<double> requested, bool asked);
// Where a radio altitude is given for waypoint `wp` (`index`) of a flight (`radio`: asked for it, or, with `asked`
// false, held by it) and the editor writes that waypoint in BARO (written_in_baro), writes it so (write_in_baro, the
// radio altitude `requested` named): the correction record; null where no radio altitude is given or the waypoint
// is written in the reference given.
json radio_in_baro(kestrix::Mission& mission, kestrix::Table& wp, std::int64_t index, bool radio,
                   std::optional<double> requested, bool asked = true);
// A take-off or landing retyped to anything else, or a start from the ground retyped to a waypoint in the air
// (`leaves_the_ground` of its `old_action`), gets the editor's values for a waypoint in the air.
json leave_the_ground(kestrix::Mission& mission, kestrix::Table& wp, std::string_view cat, std::int64_t index,
                      std::string_view old_action);

// ---- Ground waypoints ---------------------------------------------------------------------------------

json _ground_wp_altitude(kestrix::Mission& mission, kestrix::Table& pt, std::string_view cat,
                         std::optional<double> asked, std::int64_t index);
// A vehicle's "Turning Point" is its waypoint type alone; the action is the waypoint's own road or formation
// choice, else the one of the waypoint `before` it, else "Off Road".
std::string vehicle_turning_action(const kestrix::Table& wp, const kestrix::Table* before);
// A vehicle's new waypoint asked with no type takes the type and action of the one before it; one asked as
// "Turning Point" takes that waypoint's road or formation choice.
void _inherit_ground_action(const std::vector<kestrix::TableRef>& route, std::string_view cat, kestrix::Table& pt,
                            const std::optional<std::string>& asked_type);
double editor_ground_waypoint_speed(const kestrix::Table& prev, std::int64_t index, std::string_view cat);
json _ground_speed_note(double speed_ms, std::int64_t index);

// ---- Advisories ------------------------------------------------------------------------------------------

using IndexedSpeeds = std::vector<std::pair<std::int64_t, std::optional<double>>>;
json _over_max_speed_warnings(const kestrix::Group& g, std::string_view cat, const IndexedSpeeds& indexed_speeds,
                              const std::optional<IndexedSpeeds>& given = std::nullopt);
// A point named by the sentence that warns of it ("waypoint 2", "unit 'Perry-1'") and its map x, y.
using NamedPlace = std::pair<std::string, std::pair<double, double>>;
// A warning for each place on a surface the group's kind is not placed on: a vehicle's over water, a ship's on land
// (warn only), by the terrain pack or, where it holds no answer, the map's shipped shoreline. None for other kinds,
// nor where neither tells (no data, or within the shoreline's band of the shore).
json water_warnings(kestrix::Mission& mission, std::string_view cat, const std::vector<NamedPlace>& places);
json _ground_water_warnings(kestrix::Mission& mission, std::string_view cat,
                            const std::vector<kestrix::TableRef>& points, std::int64_t base_index = 0,
                            bool single = false);
// A warning for each of the route's points from `first` to before `end` that lies off the map
// (map_area::beyond_margin), in validate's words for the group.
json off_map_warnings(const kestrix::Mission& mission, const kestrix::Group& group,
                      const std::vector<kestrix::TableRef>& points, std::size_t first, std::size_t end);

}  // namespace wendral::tools::route
