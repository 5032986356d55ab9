// The editor's action panels as rules over one action's parameters: the target rule and reference checks,
// makeParams and radio channels, the transport picker, the GroundEscort LAST WPT box, the attack
// finishing steps and the message subtitle in the dictionary. Only the subtitle step changes a mission.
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
#include "wendral/boundary/param_reads.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::task_panels {

using json = nlohmann::ordered_json;

// "All group" of the transport picker of EXTERNAL_CARGO_UNLOAD.
inline constexpr std::int64_t _ALL_GROUP = -1;
inline constexpr std::int64_t _GCI_RADIUS_M = 200000;

// ---- Targets and references ----

bool _reference_exists(const kestrix::Mission& mission, std::string_view kind, const json& value);
std::string _missing_target_message(std::string_view name, const std::vector<std::string>& targets,
                                    const std::vector<std::pair<std::string, std::string>>& refs);
json _panel_targets(std::string_view action_id, const json& params, const kestrix::Mission* mission);
void _refined_targets(std::string_view task_type, json& task, const kestrix::Mission* mission);
void _no_target_written(std::string_view action_id, json& inner);
// The action's own parameter map of a built task (a wrapped action's), or nothing.
json* _rebuilt_leaf(json& task);

// ---- makeParams ----

std::set<std::int64_t> _others_using(const kestrix::Mission& mission, const kestrix::Group& group,
                                     std::string_view action, bool vehicles_only);
json _make_params(std::string_view action_id, const kestrix::Mission& mission, const kestrix::Group& group,
                  const kestrix::Country* country);
json _with_make_params(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                       const std::optional<json>& group_id);

// ---- Pickers and boxes ----

json _transport_unit(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                     const std::optional<json>& group_id);
// EmbarkToTransport's specific transport: "ALL" or a type with internal cargo on this group's side.
json _selected_transport_type(const kestrix::Mission* mission, const std::optional<json>& group_id, const json& value);
json _ground_escort_no_group(std::string_view action_id, const json& params);
// The tow panel of AttachTrailer and DetachTrailer: the group's first tractor, a detach's drop position,
// and only the tractors and trailers the editor's lists offer.
json _tow_panel(std::string_view action_id, const json& params, const kestrix::Mission* mission,
                const std::optional<json>& group_id, std::optional<std::pair<double, double>> waypoint_xy);
// Refuses an action's map point (its x and y keys: a cargo plane's destination, a detached trailer's drop
// position) that has no place on the globe of the mission's map, as a task's position is refused. One given
// alone is checked with the other at 0. A mission without a map takes them as given.
void _template_position(std::string_view action_id, const json& params, const kestrix::Mission* mission);
// The editor's display name of a unit type (the type id where the table has no row).
std::string _ed_name(std::string_view unit_type);

// ---- Attack finishing ----

const std::set<std::string>& _eds_attack_actions();
std::optional<std::string> _target_category(const kestrix::Mission& mission, const json& inner);
// Fills weaponType, altitude and groupAttack the caller did not name; never refuses. `holds` asks
// whether the caller named a key (through a read record, a counted read).
void _eds_attack_fields(std::string_view task_type, json& task, ParamReads& params, const kestrix::Mission* mission,
                        const std::optional<json>& group_id, std::optional<double> waypoint_alt);
void _eds_attack_fields(std::string_view task_type, json& task, const json& params, const kestrix::Mission* mission,
                        const std::optional<json>& group_id, std::optional<double> waypoint_alt);

// Rewrites the target types of a task or radio-usage option with a target-type box into the editor's three
// fields, on the tree the editor's box shows for the group.
void _eds_target_types(json& task, const kestrix::Mission* mission, const std::optional<json>& group_id);

// ---- Message subtitle ----

// Puts an accepted Transmit Message action's subtitle into the dictionary and gives a played sound its
// own resource key; `leave` names the fields ("file", "subtitle") to keep as they are.
void _subtitle_to_dictionary(kestrix::Mission* mission, json& task, const std::set<std::string>& leave = {});

}  // namespace wendral::task_panels
