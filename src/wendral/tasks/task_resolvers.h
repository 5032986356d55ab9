// The resolvers the task builders read their parameters through: a task's map position, and the checks
// of its other parameters against the mission and the editor's ranges.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/boundary/param_reads.h"
#include "wendral/mission/maps/coords.h"

namespace wendral::task_resolvers {

using json = nlohmann::ordered_json;

// The position as a validated record in its nested form, or a WrongKind naming each fault by the
// caller's own path (position.lat, position.xy.x).
json _strict_task_position(const json& value, std::string_view name);
// The task's `position` in map metres; a plain refusal naming the task when none is given.
coords::XY _task_position_vec2(kestrix::Mission& mission, ParamReads& params, std::string_view task_name);

// ---- ControlledTask conditions ----

inline constexpr std::int64_t _TIME_PANEL_MAX_S = 86403660;
// Writes the start and stop conditions the parameters give into the wrapping task; whether any was written.
bool _apply_controlled_conditions(json& ct, ParamReads& params, const kestrix::Mission* mission = nullptr);
json _condition_time(ParamReads& params, std::string_view name, const kestrix::Mission* mission, bool duration = false);
param_kinds::Kind _condition_time_kind(const kestrix::Mission* mission, bool duration = false);

// ---- Target types ----

// Every node of the mission library's target-type tree, id to its parent's id ("" for the root), depth first.
const std::vector<std::pair<std::string, std::string>>& _get_target_type_registry();
// The node id a caller's name (any case, blanks around) stands for; WrongKind listing every id otherwise.
std::string _resolve_target_type(const json& name);

// ---- Attack runs ----

// The attack quantity, a whole number from 1 to the editor's top for the expend choice.
json _attack_qty(const json& value, const std::optional<std::string>& expend = std::nullopt);
bool _no_attack_qty_switch(std::string_view task_type);
// Refuses attackQtyLimit in any spelling on a task whose panel has no such switch; a probe is never refused.
void _refuse_attack_qty_switch(std::string_view task_type, const ParamReads& params);
std::string _three_attacks_name(std::string_view task_type);
json& _eds_attack_qty(json& task);
json& _with_callers_weapon(json& task, ParamReads& params);
// The expend choice as the editor names it (Auto, One, Two, Four, Quarter, Half, All).
std::string _resolve_expend(const json& value);
double _direction_radians(const json& value);
void _validate_attack_target_airport(kestrix::Mission& mission, const json& airport_id);

// ---- Forward air controllers ----

inline constexpr double _FAC_PANEL_MHZ = 133;
inline constexpr double _FAC_ATTACK_MISSIONS_MHZ = 131;
const std::vector<std::string>& _GROUNDUNITS_CALLSIGNS();
// The FAC task's construction values: frequency (MHz) and modulation (0 AM, 1 FM) always; callsign, number
// and designation (its stored value) only when given.
json _fac_common_kwargs(ParamReads& params, double default_mhz);
std::int64_t _resolve_groundunits_callsign(const json& value);
// The stored designation value: "No", "Auto", "WP", "IR-Pointer" or "Laser".
std::string _resolve_designation(const json& value);
void _guard_fac_group_category(const kestrix::Mission* mission, const std::optional<json>& group_id);

// ---- Troop transport and cargo ----

void _guard_group_category(const kestrix::Mission* mission, const std::optional<json>& group_id,
                           const std::set<std::string>& allowed, std::string_view task_name);
std::vector<std::int64_t> _embarking_group_ids(const kestrix::Mission* mission, ParamReads& params,
                                               std::string_view task_name, bool required);
// Heli unit id to its troop group ids, in the caller's key order (a repeated unit replaces its list).
std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> _validate_distribution(const kestrix::Mission* mission,
                                                                                      const json& distribution);
void _validate_cargo_static(const kestrix::Mission& mission, const json& cargo_id);

// ---- Hold templates and resources ----

inline constexpr const char* _HOLD_DEFAULT_TEMPLATE = "default";
// The Hold task's templateId: no template, "default" (a translated default stored in English), a template
// of the library or a custom formation the opened file held.
std::string _hold_template(const kestrix::Mission* mission, const json& v);
void _validate_resource_key(const kestrix::Mission& mission, const json& resource_key);

// ---- Options and formations ----

// The option built from the editor's declaration for the group's category (the declared default when
// `value` is absent), or nothing when no mission, group or declaration allows it.
std::optional<json> _as_eds_option(std::string_view action_id, const std::optional<json>& value,
                                   const kestrix::Mission* mission, const std::optional<json>& group_id);
// A `value` held to an option enumeration (number to member name); the member's number.
std::int64_t _option_enum_value(ParamReads& params, const std::vector<std::pair<std::int64_t, std::string>>& values,
                                std::string_view option_name, std::int64_t dflt);
std::string _normalize_formation_key(std::string_view name);
// The formation option exactly as the editor's panel writes it: option 5 and the packed value.
json _resolve_formation(std::string_view name);

// ---- Radio-usage target lists ----

// The items a given choice holds: a text split at ";" ("none" ticks nothing), a list's elements, else the value.
std::vector<json> _radio_usage_items(const json& given);
// The radio-usage option (21, 22 or 23) with the ticked names of the editor's whole tree, "All" when none given.
json _radio_usage(std::int64_t option_name, std::string_view task_type, ParamReads& params);

// ---- Formation offsets ----

struct Offset {
  json ahead, up, right;  // metres in the lead's body frame, as given or defaulted
};
Offset _follow_offset(ParamReads& params, std::int64_t d_ahead, std::int64_t d_up, std::int64_t d_right);

// ---- Beacon units ----

// The caller's unit_id held to a whole number (0 included), else the group's lead unit, else 0.
std::int64_t _bound_unit_id(const kestrix::Mission* mission, const std::optional<json>& group_id, ParamReads& params);
std::optional<std::int64_t> _lead_unit_id(const kestrix::Mission* mission, const std::optional<json>& group_id);
// The warning of a command bound to unit 0, or nothing.
std::optional<std::string> _inert_unit_warning(const json& cmd);
// The editor's fill of a TACAN beacon from its emitting unit, then the caller's air-to-air flag.
void _as_ed_fills_tacan(json& cmd, const kestrix::Mission* mission, std::int64_t unit_id,
                        const std::optional<json>& aa_given);

}  // namespace wendral::task_resolvers
