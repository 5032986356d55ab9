// Automatic tree clearing: which placed types clear the trees under them (air defence and FARP pads), the site's
// footprint, the clearing zone ("treeclear_" and the site's name) and the one shared mission-start trigger that
// clears every such zone; the scene-clearing trigger of a zone; and a group's zone, noted by its id when a tool
// makes it, found, carried and removed with the group.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tree_clear {

// The prefix of every automatic tree-clearing zone's name.
inline constexpr std::string_view TREE_CLEAR_ZONE_PREFIX = "treeclear_";
// The comment of the shared clearing trigger, by which it is found again.
inline constexpr std::string_view TREE_CLEAR_TRIGGER_NAME = "Tree clearing";
// The clearing zone's radius as a share of the footprint's, and the radius of a one-point site.
inline constexpr double TREE_CLEAR_FOOTPRINT_FRACTION = 0.75;
inline constexpr double TREE_CLEAR_SINGLE_UNIT_RADIUS_M = 100.0;
inline constexpr std::int64_t _TREES_ONLY = 1;

// ---- which sites clear trees ----

// Every vehicle type of the game's "Air Defence" category, built once.
const std::set<std::string>& AIR_DEFENCE_IDS();
// The three heliport pad types.
const std::set<std::string>& FARP_TYPE_IDS();
// Air defence, shipped or of a registered community mod (asked on every call).
bool is_air_defence(std::string_view type_id);
bool types_qualify_for_tree_clear(const std::vector<std::optional<std::string>>& types);
bool group_qualifies_for_tree_clear(const std::vector<kestrix::TableRef>& groups);

struct Footprint {
  double cx, cy, radius_m;
};
// The mean of every unit position and extra point, and the greatest distance from it; none without points.
std::optional<Footprint> site_footprint(const std::vector<kestrix::TableRef>& groups,
                                        const std::vector<std::pair<double, double>>& extra_points = {});

// Before anything is placed: reads the editor's trigger definitions (and lets DefinitionsUnavailable pass)
// when this placement will clear trees. `clear_trees`: none (when the types qualify), true or false.
void require_definitions_before_building(const std::vector<std::optional<std::string>>& types,
                                         std::optional<bool> clear_trees);
// Once the site is placed: its clearing zone and action, {zone_id, zone_name, radius, trigger_index}, or null.
mcp::json maybe_wire_tree_clear(Session& session, const std::vector<kestrix::TableRef>& groups, const std::string& label,
                                std::optional<bool> clear_trees,
                                const std::vector<std::pair<double, double>>& extra_points = {});
// One trees-only zone over the site and its action in the shared clearing trigger (made when there is none).
mcp::json wire_tree_clear(Session& session, std::pair<double, double> center_xy, double footprint_radius_m,
                          const std::string& label);

// ---- the clearing triggers ----

// The mask a caller names to the game's objects mask: trees_only 1, objects_only 2, all 0.
std::optional<std::int64_t> scene_mask_value(const std::string& normalised);
// Appends a mission-start trigger whose one action removes the zone's scenery; the scene-clearing result
// {trigger_index, trigger_type, comment, zone_id, zone_name, objects_mask, objects_mask_value}. Refuses an
// unknown mask or zone and an action the installed editor does not define; changes nothing then.
mcp::json _wire_remove_scene_objects_core(kestrix::Mission& m, std::int64_t zone_id, const std::string& objects_mask,
                                          const std::string& comment);
// The name itself, or with the first free "#n" (n from 2) among the zone names; the name of the zone `renamed`, when
// given, is not counted, since that zone takes the one found.
std::string _unique_zone_name(const kestrix::Mission& m, const std::string& base,
                              const kestrix::Table* renamed = nullptr);
// A mission-start trigger without conditions whose actions (at least one) all remove scene objects.
bool _is_clear_trigger(const kestrix::Table& entry);
// The first clearing trigger commented "Tree clearing", or none.
std::optional<std::size_t> _shared_trigger_index(const kestrix::Mission& m);

// ---- a group's zone ----

// Notes the zone a tool made for the group (kept on the mission's metadata, never in the file); replaces an
// earlier note of the group.
void note_tree_clear_zone(kestrix::Mission& mission, std::int64_t group_id, std::int64_t zone_id);

// The group's tree-clearing zone, or null. The zone noted for the group when a tool made one; for a group read
// from a file without one, the first zone named "treeclear_<name>" or "treeclear_<name>#N" whose id no group has
// noted. Either way only a zone that a trees-only action of the shared "Tree clearing" trigger holds: a zone of
// that name that the trigger does not clear is the user's own. `name` is the group's name to look for (its name
// before a rename).
kestrix::TableRef _tree_clear_zone_for(const kestrix::Mission& mission, const kestrix::Table& group,
                                       std::string_view name);
kestrix::TableRef _tree_clear_zone_for(const kestrix::Mission& mission, const kestrix::Table& group);

// Moves the group's zone by (dx, dy); answers {zone_id, zone_name}, or null when the group has none.
mcp::json _move_tree_clear(kestrix::Mission& mission, const kestrix::Table& group, double dx, double dy);

// Renames the group's automatic tree-clearing zone with the group, "treeclear_<old>#N" to "treeclear_<new>#N":
// {zone_id, zone_name}, or null when the group has none or the names are equal.
mcp::json _rename_tree_clear(const kestrix::Mission& mission, const kestrix::Table& group, const std::string& old_name,
                             const std::string& new_name);

// Where the group's tree-clearing zone would stand shifted with it by (dx, dy), named as a refusal names it ("its
// tree-clear zone 'treeclear_SAM'"), for the check that a move keeps it on the map's globe; none when it has none.
struct ZonePlace {
  std::string what;
  double x = 0, y = 0;
};
std::optional<ZonePlace> _zone_landing(const kestrix::Mission& mission, const kestrix::Table& group, double dx,
                                       double dy);

// Takes the zone's action out of the first clearing trigger holding it (a mission-start trigger without
// conditions whose actions all remove scene objects): {trigger_index, trigger_removed, renumbered}, or null.
mcp::json remove_clear_action(kestrix::Mission& mission, std::int64_t zone_id);

// Removes the group's zone and its clearing action, and the group's note: {zone_id, zone_name, trigger_index,
// trigger_removed}, or null when the group has none; and whether a trigger before others went.
std::pair<mcp::json, bool> _remove_tree_clear_for(kestrix::Mission& mission, const kestrix::Table& group);

}  // namespace wendral::tree_clear
