// The editor's weapon box: the masks it offers an attack action, the one it pre-selects, the weapon the
// action's template names, and the altitude the action's panel writes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_weapon_defaults {

inline constexpr const char* MODULE = "ed_weapon_defaults_data";
// The altitude the toss panel writes, in metres.
inline constexpr double _TOSS_ALTITUDE = 100;

snapshot::Stamps stamps();
// Weapon-class name to mask (32 rows, in the editor's order).
const std::vector<std::pair<std::string, std::int64_t>>& BITS();
std::optional<std::int64_t> bit(std::string_view name);
// The union of every class mask (the 36 low bits).
std::int64_t all_bits();

// The attack actions with a weapon box, in the table's order.
std::vector<std::string> attack_actions();

std::optional<std::vector<std::int64_t>> offered_weapons(std::string_view action_id,
                                                         std::optional<std::string> attacker,
                                                         std::optional<std::string> group_task,
                                                         std::optional<std::string> target_type);
std::optional<std::int64_t> default_weapon(std::string_view action_id, std::optional<std::string> attacker,
                                           std::optional<std::string> group_task,
                                           std::optional<std::string> target_type);
std::optional<std::int64_t> seed_weapon(std::string_view action_id);
std::optional<double> panel_altitude(std::string_view action_id, std::optional<double> waypoint_alt);

// A caller's weapon held to the editor's weapon classes: the whole number to write, or a WrongKind.
nlohmann::ordered_json _ed_weapon_value(const nlohmann::ordered_json& value);

}  // namespace wendral::ed_weapon_defaults
