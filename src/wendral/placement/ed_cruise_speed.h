// The Mission Editor's cruise speed of an air start (its getCruiseSpeed), from the installation's
// declarations, then a mod export, then the shipped speed table; never a number made up.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/aircraft_types.h"
#include "wendral/gamedata/ed_speed_table.h"

namespace wendral::ed_cruise_speed {

using json = nlohmann::ordered_json;

// The editor's defSpeed per category, m/s.
inline constexpr double DEF_SPEED_PLANE_MS = 240.0;
inline constexpr double DEF_SPEED_HELICOPTER_MS = 45.0;

// The editor's roundSpeed: to the nearest ten km/h under "metric", else to the nearest ten of the
// editor's knots (1.85 km/h each), halves upward; in and out in m/s.
double _round_speed(double v_ms, std::string_view units);

// "metric" or "imperial" from the profile's Config/options.lua; "imperial" for no folder, no file or no
// match. The last four folders' answers are remembered (emptied on an install change).
std::string display_units(const std::optional<std::string>& saved_games_dir);

// The row of a type id in the shipped maximum-speed table (km/h), or none; none too when the table
// cannot be read.
std::optional<double> max_speed_row(std::string_view type_id);

// The airframe's maximum speed in km/h from the shipped maximum table, or none. The last four type
// ids' answers are remembered (emptied on an install change).
std::optional<double> _ed_max_kmh(std::string_view type_id);

// The editor's rule over one (V_opt, V_max_h, V_max) triple, as a table record tagged with `source`.
json _from_speeds(std::string_view type_id, const ed_speed_table::Speeds& speeds, std::string_view units,
                  double def_speed, std::string_view category, std::string_view source);

// The cruise speed record (speed_ms null on a refusal, with the reason in `branch`). `type` is the
// aircraft type; an empty id is a type without one.
json cruise_speed_ms(const std::optional<std::string>& install_dir, const kestrix::FlyingType& type,
                     std::string_view units = "imperial");

// The aircraft catalogue's type ids that the shipped speed table has no row for, in id order.
std::vector<std::string> types_without_speed_row();
// The flight tools' guidance on which air starts are refused for want of a speed: a type with neither a
// readable declaration nor a row, which is a community mod's or one of the catalogue types the table lacks.
std::string air_start_speed_refusal_clause();

// The speeds the user's mod export recorded for a registered mod aircraft, or none. Community-mod
// support installs its answer here; until it does, no type has mod speeds.
using ModSpeeds = std::function<std::optional<ed_speed_table::Speeds>(std::string_view type_id)>;
void set_mod_speeds(ModSpeeds source);

}  // namespace wendral::ed_cruise_speed
