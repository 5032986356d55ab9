// The editor's runtime speeds per aircraft type (V_opt, V_max_h, V_max), frozen at one game version.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_speed_table {

inline constexpr std::string_view MODULE = "ed_speed_table";

// One row: each speed in m/s as the runtime unit database holds it, or none where it has no such field.
struct Speeds {
  std::optional<double> v_opt;
  std::optional<double> v_max_h;
  std::optional<double> v_max;
};

// Type id to its row, read from the document's "SPEEDS" (id -> [V_opt, V_max_h, V_max], nulls kept);
// empty while the shipped document carries no rows. Mutable so tests can stand rows in.
std::map<std::string, Speeds, std::less<>>& SPEEDS();

snapshot::Stamps stamps();
// The BUILT and DCS_VERSION stamps.
std::string BUILT();
std::string DCS_VERSION();

// Why a type id has no row: never that the game has no value for it.
std::string missing_note(std::string_view type_id);

}  // namespace wendral::ed_speed_table
