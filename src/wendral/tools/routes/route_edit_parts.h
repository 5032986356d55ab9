// What the three route tools that change a route (add_waypoint, set_route, modify_waypoint) share: their undo, the
// units that follow waypoint 0, the waypoint completed as the editor completes it, the landing and altitude records
// and the notes builder.
#pragma once

#include <cmath>
#include <set>
#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/mission/groups/railway.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/new_waypoint.h"
#include "wendral/placement/rounding.h"
#include "wendral/placement/route_speed.h"
#include "wendral/placement/terrain_findings.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/routes/linked_cargo.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/route_rules.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/routes/action_changes.h"
#include "wendral/tools/routes/copied_eta.h"
#include "wendral/tools/routes/formation_points.h"
#include "wendral/tools/routes/route_internal.h"
#include "wendral/tools/routes/route_spawn.h"
#include "wendral/tools/routes/waypoint0_moves.h"
#include "wendral/tools/routes/tasks_dropped.h"
#include "wendral/tools/report/report.h"
#include "wendral/routes/deck_moves.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/triggers/tree_clear.h"

namespace wendral::tools::route::edit_parts {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// The group (and the airfields' sides) as they were before the first change, put back when a later step
// fails so that a call reported as failed never leaves the mission changed.
class Undo {
 public:
  Undo(kestrix::Mission& mission, Table& group) : group_(group), saved_(group.clone()) {
    if (kestrix::Terrain* map = mission_map_or_null(mission))
      for (const auto& a : map->airport_list()) sides_.emplace_back(a.get(), a->coalition);
  }
  // The group as it was.
  const Table& saved() const { return *saved_; }
  void restore() {
    group_ = *saved_;
    for (auto& [a, side] : sides_) a->coalition = side;
  }

 private:
  Table& group_;
  TableRef saved_;
  std::vector<std::pair<kestrix::Airport*, std::string>> sides_;
};

// Runs the changes; a failure of any of them puts everything back before it passes on.
template <typename F>
json guarded(Undo& undo, F&& changes) {
  try {
    return changes();
  } catch (...) {
    undo.restore();
    throw;
  }
}

bool flying(std::string_view cat);

// The route's insertion position for an index as add_waypoint reads it.
std::size_t insertion_position(const std::vector<TableRef>& points, const std::optional<std::int64_t>& index);

double stored_kmh(const Table& wp);

void refuse_static(const naming::GroupRecord& rec, std::int64_t group_id);

// The report's derived-speed findings of this group (by its name), or of its waypoint `only`: the unlocked
// speeds the editor's solver derived above the airframe's maximum, which the flight can hold only by arriving late.
json derived_speed_records(const kestrix::Mission& mission, const kestrix::Group& g,
                           std::optional<std::int64_t> only = std::nullopt);

// Where the group stands before a route tool moves its waypoint 0: that waypoint (`route`), else the group's own
// position, else its lead's; none when it holds none of them.
std::optional<std::pair<double, double>> group_place(const kestrix::Group& g, const std::vector<TableRef>& route);

// Whether the units go where a route tool puts waypoint 0 `wp0` (the route was `old`), and where (checked before
// anything changes): a flight that then starts in the air or from the ground is placed there when waypoint 0
// moved, the route had no waypoint before it, or the flight left an airfield, deck, pad or ground start; another
// group is shifted with a waypoint 0 that moved. Waypoint 0 given where the group stands moves none of them; a
// flight's start at an airfield is placed by its stands or runway, not here. A ship whose waypoint 0 moved takes along what move_group carries with it: the
// flights linked to its units and the statics on its deck; a group shifted with it, its tree-clearing zone. Each
// point is checked on the globe first.
struct Follow {
  bool follows = false;
  std::pair<double, double> from;
  std::vector<std::pair<double, double>> places;
  linked_cargo::LinkedCargo cargo;
  // A group that is not a flight is shifted whole, by (dx, dy).
  bool shifted = false;
  double dx = 0, dy = 0;
};

// `old`: the route before the call; `was`: the flight's start it held (old_start), none for a group that does not
// fly or had no route.
Follow units_follow(kestrix::Mission& mission, const kestrix::Group& g, std::string_view cat,
                    const std::vector<TableRef>& old, const std::optional<OldStart>& was, const Table& wp0);

// Moves what a ship takes with it (`follow.cargo`) and says so in `warnings`; moves the tree-clearing zone of a
// group shifted with waypoint 0, answering it as move_group does (null when it has none).
json carry_with_waypoint0(kestrix::Mission& mission, const Follow& follow, const kestrix::Group& g, json& warnings,
                          route_eta::Retimed& retimed);

json list_of(const std::optional<json>& rec);

// A waypoint's name is held to the rule of every name before anything changes.
void refuse_unholdable_waypoint_name(const json& spec, const std::string& label);

// A flight's waypoint request completed as the editor fills in a new waypoint: where its speed or altitude is not
// given and it is no take-off, landing or pad landing, waypoint 0 (no waypoint `before` it) takes the route's first
// speed and the editor's air-start altitude, a later waypoint (`index`) the editor's carry-over from the one before
// it. A filled-in altitude is written in its own reference; `convert_to` is the reference the request asked, reached
// by converting it.
struct Completed {
  json spec;
  std::optional<std::string> convert_to;
  std::optional<json> default_note;
};

Completed complete_waypoint(kestrix::Mission& mission, const naming::GroupRecord& rec, std::string_view cat, json spec,
                            const Table* before, std::int64_t index);

// The ship or static group holding the deck's or pad's unit `unit` given alone (as get_route shows it, helipadId);
// a unit no ship or static group holds is refused, `label` naming the field given.
std::int64_t group_of_pad_unit(const kestrix::Mission& mission, std::int64_t unit, const std::string& label);

// A landing (or a start on waypoint `index` 0) given its deck's or pad's unit alone names that unit's one ship or
// static group as its pad_group_id; a unit of 0 names none (get_route's helipadId 0 at an airfield). A refusal
// that follows names the unit given (`label`), not the group it was read as.
void name_pad_of_unit(const kestrix::Mission& mission, json& spec, std::size_t index, const std::string& label);

// The warning naming a landing a tool moved onto its airfield's reference point or its pad unit (`index` in the
// route, `airfield` and `pad` the landing's records), more than 1 m from the position `given`; null for any other
// waypoint. A landing given back where the route held it by the tool `given_back_by` (empty for any other) is said
// to be moved from there by that tool.
json landing_moved(const kestrix::Mission& mission, const Table& pt, std::size_t index, std::pair<double, double> given,
                   const json& airfield, const json& pad, std::string_view given_back_by = {});

// The correction naming the altitude a pad landing (waypoint `index`, `pt`) was written at in place of the one
// given, taken off the point's marks; or null.
json pad_correction(Table& pt, std::int64_t index);

// The altitude corrections of one waypoint a tool wrote (`pt`, `index` in its route), in order: the radio altitude
// capped or written in BARO (`capped`, or null), the terrain's correction, then the pad landing's.
json waypoint_altitude_corrections(const json& capped, const std::optional<json>& terrain, Table& pt,
                                   std::int64_t index);

// landing_moved for a point built from a request, its records kept on the point.
json landing_moved(const kestrix::Mission& mission, const Table& pt, std::size_t index, std::pair<double, double> given,
                   std::string_view given_back_by = {});

// The warning naming a landing placed at its airfield (`airfield`, its record; `pt`, waypoint `index`) that kept
// its altitude for want of terrain data to read the field's ground height from, moved onto the field or not; null
// for any other waypoint, and for one that keeps the altitude it held as a landing at that field (`was`, the
// waypoint before the call, or null for a new one). The editor's airfield tables the system ships give no field's
// height.
json landing_altitude_kept(const Table& pt, std::size_t index, const json& airfield, const Table* was);

// What a route tool's reply tells of the route it changed, beside its own records: the formation link dropped, a
// start from the ground left (its type), the old waypoint 0's automatic tasks carried over, the tasks the old route
// held that the new one does not (tasks_dropped), and each landing moved onto its airfield or pad or keeping its
// altitude there.
struct RouteNotes {
  json formation = nullptr;
  std::optional<std::string> ground_left;
  json automatic_kept = json::array();
  json dropped = nullptr;
  json actions_changed = nullptr;
  // Per landing placed, its landing_moved, then its landing_altitude_kept (either null where there is none).
  std::vector<json> landings_moved;
};

// The type of the start from the ground (`was`, the flight's start before the change) that its waypoint 0 of action
// `now` no longer holds, making it an air start there; none when it holds one still or did not start so.
std::optional<std::string> ground_start_left_by(const std::optional<OldStart>& was, std::string_view now);

// The notes, in that order, added to the reply's warnings.
void add_route_notes(json& warnings, RouteNotes notes);

}  // namespace wendral::tools::route::edit_parts
