// New ground, train and ship groups as the Mission Editor writes them: the group, unit and waypoint tables, the
// editor's ground group builder, waypoint 0's automatic actions and their fix-ups, and the group checkboxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::ground_groups {

using json = nlohmann::ordered_json;

// A build refused: a unit that would stand on water or on a slope.
struct BuildRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The tables the editor writes for a new group, unit and waypoint (headings in degrees, written as radians).
kestrix::TableRef vehicle_group_shape(std::int64_t group_id, const std::string& name, double x, double y);
kestrix::TableRef ship_group_shape(std::int64_t group_id, const std::string& name, double x, double y);
kestrix::TableRef vehicle_unit_shape(std::int64_t unit_id, const std::string& name, const std::string& type, double x,
                                     double y, double heading_deg, const std::string& skill, bool player_can_drive);
kestrix::TableRef ship_unit_shape(std::int64_t unit_id, const std::string& name, const std::string& type, double x,
                                  double y, double heading_deg, const std::string& skill);
kestrix::TableRef waypoint_shape(double x, double y, double alt, const std::string& action, double speed_ms);

// A group's unit list and route points, made when absent.
kestrix::Table& units_of(kestrix::Table& group);
kestrix::Table& points_of(kestrix::Table& group);
// A waypoint's task list (task.params.tasks), made when absent.
kestrix::Table& tasks_of(kestrix::Table& waypoint);

// Appends a group to the country's list of a category, making the list when the country has none.
void add_to_country(kestrix::Table& country, std::string_view category, kestrix::TableRef group);

// The slope footprint of a ground placement of `count` units: min(30 + 15 * count, 150) metres.
double _vehicle_group_footprint(std::int64_t count);

// Whether every unit of a vehicle group is of a type that may stand on water (ed_vehicles::may_stand_on_water):
// such a group is taken on either side of the shore, and neither its waypoints nor its legs over water are warned of.
bool may_swim(const kestrix::Group& group);

// One unit of a new ground group moved off water.
struct MovedToLand {
  std::int64_t unit;
  double from_x, from_y, to_x, to_y, distance;
  json to_json() const;
};
struct BuiltGroup {
  kestrix::TableRef group;
  std::vector<MovedToLand> moved;
};

// The editor's ground group builder: positions by formation, units after the lead on water moved to land (or the
// group refused), slopes under them checked, units named and numbered, waypoint 0 at the ground height with the
// editor's automatic actions (`waypoint_alt` the ground height the editor writes there). Every refusal comes before an id is drawn. The group is not yet in its country.
BuiltGroup _build_eds_vehicle_group(kestrix::Mission& mission, const std::string& name, const std::string& type,
                                    double x, double y, double heading_deg, std::int64_t count,
                                    const std::string& formation, const std::string& move_action,
                                    const std::string& skill, bool terrain_check, double slope_threshold_deg,
                                    double waypoint_alt, std::vector<std::string>* warnings = nullptr);

// What the waypoint-0 builder did: the editor's automatic actions written, and those left off.
struct Waypoint0 {
  json attached = json::array();
  json rejected = json::array();
  json dropped = json::array();
  json unbuildable = json::array();
  json table_used = nullptr;
  // What the reply's warnings should say: the editor's table could not be read, or the group was built without
  // its EPLRS action.
  std::vector<std::string> warnings;
};
// Writes on waypoint 0 the actions the editor writes there by itself for the category's Default task, each
// checked against the unit's capability, then numbers the EPLRS network and binds the beacons to the lead.
// The warning of a group built without the editor's automatic waypoint-0 actions, from the action table's
// answer that they are not available.
std::string waypoint0_unread_warning(const json& offered);
Waypoint0 _build_waypoint0(kestrix::Mission& mission, kestrix::Table& group, const std::string& type,
                           std::string_view category);

// Each ship's own TACAN, ICLS and Link 4 on waypoint 0, as the editor's per-unit action table lists them for a
// ship the unit capability table lets carry them, bound to the ship, on a channel no action of the mission uses
// yet. `only` limits it to some of the group's units (all when empty). Answers one record per action attached.
// A stored channel or frequency elsewhere that is no whole number is left out of the search, with a line in
// `warnings` when given.
json _build_ship_unit_systems(const kestrix::Mission& mission, kestrix::Table& group,
                              const std::vector<kestrix::TableRef>& only = {},
                              std::vector<std::string>* warnings = nullptr);

// Gives the group's EPLRS actions the lowest network number free in the mission (planes count apart from every
// other group). When all 99 are in use the EPLRS actions are taken out of the route and the sentence saying so is
// the answer.
std::optional<std::string> _fix_eplrs_group_id(const kestrix::Mission& mission, kestrix::Table& group,
                                               std::string_view category);
// The warning for a group built without its EPLRS action because every network number is in use.
std::string _eplrs_numbers_used_up(std::string_view category, std::string_view group_name);
// Binds every beacon action of waypoint 0 to the group's lead unit.
void _bind_tacan_unit_id(kestrix::Table& group);

// The group checkboxes a caller named (null: not named), set in the fixed order; answers their names.
struct GroupFlags {
  std::optional<bool> hidden, hidden_on_planner, hidden_on_mfd, late_activation, uncontrolled;
};
std::vector<std::string> _apply_group_flags(kestrix::Table& group, std::string_view category,
                                            const GroupFlags& flags);

}  // namespace wendral::ground_groups
