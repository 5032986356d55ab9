// The editor's copy and paste of a group: the surface under its new place, FARP pads, the
// task rewriting of a pasted copy and the paste itself.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/text/errors.h"

namespace wendral::terrain_checks {
class MapWater;
}

namespace wendral::paste {

using json = nlohmann::ordered_json;

// How far east (map y) of its source a clone given no place goes, metres: a copy of a flight in the air steps on
// this far again until it shares no point with another air start.
inline constexpr double CLONE_STEP_M = 500.0;

// A paste the editor's rules refuse; its text is the user's sentence.
struct PasteRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Unit types whose flights are checked like helicopters.
const std::set<std::string>& _VTOL_TYPES();

// Whether a flight of `cat` ("plane" or "helicopter") starting at `wp0` stands on the ground where the editor
// looks at it and is held off water and steep ground: a helicopter's, a VTOL type's or a flight without AI (every
// unit "Client" or "Player") whose waypoint 0 starts from the ground there ("From Ground Area" or its Hot form).
bool ground_start_held(std::string_view cat, const std::vector<kestrix::Unit>& units, const kestrix::Table* wp0);
// The one placement check of such a flight's aircraft: refuses, in the terrain layer's words ("Aircraft"), the
// first unit that would stand at its place (places[i] for units[i]) on the map `map` on water, by the terrain pack
// where it holds the point and else by the shipped shoreline, or on ground steeper than 5 degrees by the pack; and
// answers the shoreline band's sentence of each place within the shore's band, taken as asked, but for a place where
// its aircraft already stands on the ground (stood[i], where `stood` holds it: nothing new is placed there).
std::vector<std::string> held_start_at(const std::string& map, const terrain_checks::MapWater& water,
                                       const std::vector<kestrix::Unit>& units,
                                       const std::vector<std::pair<double, double>>& places, bool override_hint,
                                       const std::vector<std::pair<double, double>>& stood = {});

// Where a move or a copy puts each point of a group whose first unit goes from `from` to `to`: every point keeps its
// offset from the first unit, so the first unit is written exactly where it is put whatever its numbers held; a
// point whose offset is not a finite number is moved by to - from, which check_shift_placeable then refuses. A
// shift from a point to itself leaves every point as it is.
struct Shift {
  double from_x = 0, from_y = 0, to_x = 0, to_y = 0;
  // Every point moved by (dx, dy), as from the map's origin.
  static Shift by(double dx, double dy) { return {0, 0, dx, dy}; }
  double dx() const { return to_x - from_x; }
  double dy() const { return to_y - from_y; }
  bool none() const { return from_x == to_x && from_y == to_y; }
  std::pair<double, double> of(double x, double y) const;
  // Writes the table's x and y where the shift puts them (a missing one read as 0).
  void apply(kestrix::Table& t) const;
};
// The shift of a group of `units` whose first unit (its place, or 0, 0 where it has none) goes to `to_x`, `to_y`.
Shift group_shift(const std::vector<kestrix::Unit>& units, double to_x, double to_y);

// The unit types that make a FARP pad.
const std::set<std::string>& FARP_TYPE_IDS();

// Refuses, in the terrain layer's words, a unit whose point shifted lies on a surface the editor does
// not place it on: a ship on land, a vehicle on water, a static on the side of the shore static_sides does not
// stand it on (one tied to a unit is not checked while it stays there; one the file stands on the other side of
// the shore may go to either), a flight whose ground start is held (ground_start_held) on steep or wet ground. A
// terrain pack answers where it holds the point, the shipped shoreline elsewhere; the warning of each ship, ground
// unit, static or such aircraft taken within the shore's band where the shift moves it, and the note of each
// ground unit of a type that may stand on water taken on water, is returned. With `override_hint` the refusal
// names terrain_check=false, for a tool that takes it.
std::vector<std::string> check_surface(kestrix::Mission& mission, std::string_view cat,
                                       const std::vector<kestrix::Unit>& units,
                                       const std::vector<kestrix::Value>& points, const Shift& shift,
                                       bool override_hint = false);

// One point a move or clone would put somewhere else: what it is, as a refusal names it ("its unit 'Tank-1'"),
// and where it would stand.
struct Landing {
  std::string what;
  double x = 0, y = 0;
};

// Where the table's x and y would stand shifted by (dx, dy), or by `shift`, named `what`.
Landing shifted(const kestrix::Table& t, std::string what, double dx, double dy);
Landing shifted(const kestrix::Table& t, std::string what, const Shift& shift);

// Refuses, before anything is shifted, a shift that would leave a unit, the group's own position, one of
// `points` (the waypoints that move with it, named by their place in that list) or one of the `carried` points of
// what goes with it at a number that is not finite, or at a point with no place on the globe of the mission's map (a
// formation carries its units past where its lead is put); `verb` ("Moving", "Cloning") opens the sentence,
// `nothing` ends it.
void check_shift_placeable(kestrix::Mission& mission, const kestrix::Group& group,
                           const std::vector<kestrix::Value>& points, const Shift& shift, std::string_view verb,
                           std::string_view nothing, const std::vector<Landing>& carried = {});
// The same refusal for points that go anywhere, each where it would stand: the sentence opens with `opening`
// ("Turning 'CVN-71' to heading 270"), says what it would put where, and ends with `nothing`.
void check_placeable(kestrix::Mission& mission, std::string_view opening, const std::vector<Landing>& landings,
                     std::string_view nothing);

// The lowest free pad numbers of the FARP `pad` (a static unit), as many as `count`; none for a pad unit whose
// pads are not counted. Refuses, ending with `nothing_changed`, when fewer are free.
std::optional<std::vector<std::int64_t>> free_pads(const kestrix::Mission& mission, const kestrix::Table& pad,
                                                   std::string_view pad_group, std::int64_t count,
                                                   std::string_view nothing_changed);

// Rewrites a pasted group's tasks so that they belong to it: EPLRS a new number, message subtitles and sounds
// keys of their own, units of the source named as the clone's, cargo references mended. Answers warnings.
std::vector<std::string> remap_tasks(kestrix::Mission& mission, kestrix::Table& clone, std::string_view category,
                                     const std::vector<std::pair<std::int64_t, std::int64_t>>& unit_id_by_old,
                                     const std::set<std::int64_t>& existing_groups);

// Remembers a clone on the mission: its source, its ids, its category and country.
void record_clone(kestrix::Mission& mission, std::int64_t source_group_id, std::int64_t clone_group_id,
                  const std::vector<std::int64_t>& unit_ids, std::string_view category, std::int64_t country_id);

// Pastes a copy of the group of `source` into its country as the editor's copy and paste does. `offset_xy` is where
// the copy's first unit stands (absent: 500 m east of the source). With `terrain_check` false the surface under the
// copy is not checked. Every refusal comes before the mission changes. Answers group_id, name, coalition (the
// source's key as stored), category, unit_ids, and parking, start and warnings where they apply.
json paste_group(kestrix::Mission& mission, const naming::GroupRecord& source,
                 const std::optional<std::string>& new_name,
                 const std::optional<std::pair<double, double>>& offset_xy, bool terrain_check = true);

}  // namespace wendral::paste
