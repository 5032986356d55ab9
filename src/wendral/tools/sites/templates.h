// The site and template group builders' shared pieces: placements, skills, group spawning and naming, the
// undo of a build that fails partway, the tree-clearing call of a placed group, and add_template_group.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/install/me_templates.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::templates {

using json = nlohmann::ordered_json;

// Waypoint 0's speed of a group laid out from a Mission Editor template: 20 km/h.
inline constexpr double TEMPLATE_WAYPOINT0_MS = 20.0 / 3.6;

// The five group lists of a country, as the mission file keys them.
inline constexpr std::array<const char*, 5> _GROUP_ATTRS = {"vehicle", "ship", "plane", "helicopter", "static"};

// The label a Mission Editor air-defence template's unit type gets in its unit's name.
const std::map<std::string, std::string>& _ME_LABELS();

// One unit of a layout: type, map x (north) and y (east) in metres, heading in degrees, label or none.
struct Placement {
  std::string type;
  double x = 0;
  double y = 0;
  double heading = 0;
  std::optional<std::string> label;
};
Placement _place(std::string type_str, double x, double y, double heading_deg,
                 std::optional<std::string> label = std::nullopt);
// The point `distance_m` from (cx, cy) along the bearing (degrees clockwise from north).
std::pair<double, double> _offset_xy(double cx, double cy, double bearing_deg, double distance_m);

// Refuses, before anything is built, a layout one of whose units would stand at a position or face a heading
// that is not a finite number (no mission file can hold one), or more than the off-map margin beyond the
// Mission Editor's area of the map, naming the unit, how far out it is and the map; `mend` says what to change.
void _refuse_unplaceable(const kestrix::Mission& m, const std::string& name, const std::vector<Placement>& places,
                         const std::string& mend);

// The skill written for a skill word (average, good, high, excellent, random; any case), or the refusal.
std::string _resolve_skill(const std::string& skill_str);
// Refuses a group name that is empty, holds a control character or the mission already holds ("Nothing was built.").
void _check_name_free(const kestrix::Mission& m, const std::string& name);
// One name per placement from its label: "<group> <label>", numbered where a label repeats ("Unit" for none).
std::vector<std::string> _unit_names(const std::string& name, const std::vector<Placement>& places);

// One vehicle or ship group of every placement, under the country: the first unit where the first placement
// stands, the rest appended in order; a vehicle group's waypoint 0 as the editor writes it. Refuses no
// placements, a taken name and an unknown type before anything is made.
kestrix::TableRef _spawn_group(kestrix::Mission& m, kestrix::Table& country_obj, const std::string& name,
                               const std::vector<Placement>& places, const std::string& skill_val,
                               const std::string& category = "vehicle", std::optional<double> speed_ms = std::nullopt,
                               std::optional<std::pair<double, double>> waypoint_xy = std::nullopt,
                               std::optional<double> waypoint_speed_ms = std::nullopt);
// Waypoint 0 of a new vehicle group as the editor writes it: at the point, at the ground height, at the speed,
// with the editor's own actions; each unit drivable as the editor marks its type.
void _editors_waypoint0(kestrix::Mission& m, kestrix::Table& grp, const std::string& lead_type,
                        std::optional<std::pair<double, double>> waypoint_xy, std::optional<double> speed_ms);

// A site's role: its name and its unit types; `many` when given as a list.
struct Role {
  std::string name;
  std::vector<std::string> types;
  bool many = false;
};
// Role to unit id (or ids), then "support": the ids of the units no role names.
json _components_by_type(const kestrix::Table& grp, const std::vector<Placement>& places,
                         const std::vector<Role>& roles);

// The map point of a position in any of its forms.
std::pair<double, double> _resolve_center(kestrix::Mission& m, const json& position);
// The mission's country of that name on that side, or the refusal.
kestrix::TableRef _resolve_country_obj(kestrix::Mission& m, const std::string& coalition, const std::string& country);
// {lat, lon} of a map point, to 6 decimals.
json _echo_position(kestrix::Mission& m, double x, double y);

// ---- Fielding ---------------------------------------------------------------------------------------------

// What a fielding check substituted: the CJTF country built under, the chosen country's name, the types it does
// not field (each once, in order), whether CJTF was put on the side by this call, and whether it came off neutral.
struct Fielded {
  std::string cjtf, chosen;
  std::vector<std::string> unfielded;
  bool added = false;
  bool moved_from_neutral = false;
  json to_json() const;
};
// What the fielding check decided, before anything is written: the country to build under (null while CJTF
// is still to be put on the side), what was substituted, and whether CJTF must first be put on the side.
struct FieldingDecision {
  kestrix::TableRef country;
  std::optional<Fielded> found;
  bool pending = false;
};
// The fielding check itself: writes nothing; refuses when CJTF sits on the other side or owns groups on the
// neutral side.
FieldingDecision _fielding_check(const kestrix::Mission& m, const kestrix::TableRef& country_obj,
                                 const std::string& coalition, const std::vector<std::string>& types,
                                 const std::string& what, const std::string& alternative);
// Puts CJTF on the side where the decision needs it (added, or moved off neutral) and answers the country to
// build under. Inside an undo scope, a failure takes the roster change back.
kestrix::TableRef _apply_fielding(Session& session, const FieldingDecision& decision, const std::string& coalition);
// The country a build goes under: the chosen one when it fields every type (or its unit list is unknown), else
// CJTF of the side, put on the side first where needed. Refuses, changing nothing, when CJTF sits on the other
// side or owns groups on the neutral side.
std::pair<kestrix::TableRef, std::optional<Fielded>> _cjtf_if_unfielded(Session& session, const kestrix::TableRef& country_obj,
                                                                      const std::string& coalition,
                                                                      const std::vector<std::string>& types,
                                                                      const std::string& what,
                                                                      const std::string& alternative);

// ---- Undo of a build -------------------------------------------------------------------------------------

// Which countries stood on which side: every side's country list as it was, and the mission's lists of country
// ids per side (a copy).
struct RosterPoint {
  std::vector<std::pair<std::string, std::optional<std::vector<kestrix::Value>>>> sides;
  std::optional<kestrix::Value> id_lists;
};
RosterPoint _roster_point(const kestrix::Mission& m);
// Puts every side's countries back as they stood at the point; a side made since goes.
void _restore_roster(kestrix::Mission& m, const RosterPoint& point);

// What the mission held before a build: its group ids, its unit warehouses' keys, the group lists present, and
// its roster of countries.
struct UndoPoint {
  std::set<std::int64_t> groups;
  std::set<std::string> warehouses;
  std::set<std::pair<const kestrix::Table*, std::string>> lists;
  RosterPoint roster;
};
UndoPoint _undo_point(const kestrix::Mission& m);
// Removes every group, unit warehouse and group list added since the point, and the tree-clearing zone made for
// a removed group, and puts the roster back (a CJTF country the build put on a side goes back where it was).
void _undo_to(kestrix::Mission& m, const UndoPoint& point);
// Runs the build; on any failure undoes it to the point taken first, then lets the same failure go on.
template <typename Build>
auto _undone_on_failure(kestrix::Mission& m, Build&& build) -> decltype(build()) {
  const UndoPoint point = _undo_point(m);
  try {
    return build();
  } catch (...) {
    _undo_to(m, point);
    throw;
  }
}

// ---- Tree clearing of a placed group ---------------------------------------------------------------------

// Whether a vehicle type is air defence: the game's set and the registered mods' air-defence vehicles.
bool is_air_defence(const std::string& type);
// The tree clearing of placed ground groups (intent true: always; none: when a unit qualifies): the record
// {zone_id, zone_name, radius, trigger_index}, or null when nothing was cleared.
json _wire_tree_clear(Session& session, const std::vector<kestrix::TableRef>& groups, const std::string& label,
                      std::optional<bool> intent);
// Refuses, before anything is placed, a placement that will clear trees while the clearing cannot be built.
void _tree_clear_precondition(const std::vector<std::string>& types, std::optional<bool> intent);
// Tests only: replaces the tree clearing (null restores it).
void _set_tree_clear_for_tests(
    std::function<json(Session&, const std::vector<kestrix::TableRef>&, const std::string&, std::optional<bool>)> f);

// ---- add_template_group ----------------------------------------------------------------------------------

// One skill per template unit: the given word for all, else each unit's own ("Good" where it has none).
std::vector<std::string> _template_skills(const me_templates::SiteTemplate& tpl, const std::optional<std::string>& skill);
// Refuses the first ground unit that would stand on water (a type that may is passed over).
void _units_on_land(kestrix::Mission& m, const std::string& name, const std::vector<Placement>& places);

struct TemplateGroupRequest {
  std::string session_id, template_name, coalition;
  std::optional<std::string> country;
  std::string name;
  json position;
  double heading = 0.0;
  std::optional<std::string> skill;
  std::optional<bool> clear_trees;
  bool terrain_check = true;
  double slope_threshold_deg = 10.0;
};
json _emit_template_group(SessionManager& sessions, const TemplateGroupRequest& request);

// ---- Site builds ------------------------------------------------------------------------------------------

// A builder's own layout around (cx, cy), facing the heading, its distances scaled by the spacing factor.
using BuiltinPlaces = std::function<std::vector<Placement>(double cx, double cy, double heading, double sf)>;

struct SiteRequest {
  std::string session_id, tool_name, name, coalition, country;
  json position;
  double heading = 0.0;
  std::string skill = "high";
  double spacing_factor = 1.0;
  std::optional<bool> clear_trees = true;
  bool terrain_check = true;
  double slope_threshold_deg = 10.0;
  BuiltinPlaces builtin_places;
  std::vector<Role> roles;
  std::optional<std::string> force_builtin_reason;
  std::optional<std::string> template_name;
};

// The layout a site is built from, with its composition record: the built-in one when a reason forces it, the
// named template, the country's or the builder's usual one, or the built-in one with the reason why.
std::pair<std::vector<Placement>, json> _site_places(const std::string& tool_name, const std::vector<Placement>& builtin,
                                                     double cx, double cy, double heading, double sf,
                                                     const std::optional<std::string>& force_builtin_reason,
                                                     const std::optional<std::string>& template_name,
                                                     std::optional<std::int64_t> country_id);
// The slope and surface under a site's footprint (the per-unit structure check follows).
json _do_terrain_check(kestrix::Mission& m, double cx, double cy, double footprint_m, double slope_threshold_deg);
// Builds one site as one vehicle group; every check first, the roster change, group and tree clear as one
// step that a failure takes back whole.
json _emit_site(SessionManager& sessions, const SiteRequest& request);

// Registers the SAM and early-warning radar site tools.
void register_sites(mcp::Server& server, SessionManager& sessions);

// Registers the site tools, then the FARP tool, then the template group tool.
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::templates
