// Where the units of a new ground group stand (the five formations), and the editor's search for land near a point.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "wendral/text/errors.h"

namespace wendral::vehicle_placement {

// A formation request refused: a count below 1 or a name that is no formation.
struct PlacementRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

using XY = std::pair<double, double>;  // map x (north), y (east), metres

inline constexpr std::array<std::string_view, 5> FORMATIONS = {"line", "star", "rectangle", "scattered", "vee"};
inline constexpr double ED_COLUMN_SPACING_M = 40.0;
inline constexpr double FORMATION_SPACING_M = 20.0;
inline constexpr int _SCATTER_TRIES = 200;

// A uniform source of whole numbers: a draw from lo to hi, both included.
using Draw = std::function<std::int64_t(std::int64_t lo, std::int64_t hi)>;

// Whether the lower-cased word is one of the formations.
bool is_formation(std::string_view word);

// `count` positions of a formation (any letter case), lead first on (x, y). "scattered" draws from `rng`, or
// from a generator seeded from the system's entropy when none is given.
std::vector<XY> positions(std::string_view formation, double x, double y, double heading_deg, std::int64_t count,
                          const Draw* rng = nullptr);

// The rectangle formation turned to a heading: rows of ceil(sqrt(count)) places, the lead on (x, y), each place
// `spacing` metres to the right of the one before it and each row `spacing` metres behind the one before it.
std::vector<XY> rectangle_on_heading(double x, double y, double heading_deg, std::int64_t count, double spacing);

// How far east of a ship of type `previous` a ship of type `next` is placed when added to its group: the two
// half hull lengths and FORMATION_SPACING_M of water between the hulls (a type of unknown length counts as 0 m).
double ship_step_m(std::string_view previous, std::string_view next);

// The editor's column: each unit 40 m further behind the lead along the heading.
std::vector<XY> ed_column(double x, double y, double heading_deg, std::int64_t count);

// The point `distance` metres from (x, y) on the bearing `heading_deg`.
XY _from_heading(double x, double y, double heading_deg, double distance);

// The editor's spiral search for land: (x, y) itself when on land, else the first land point of 200 rings of
// 8*i points at radius offset*i*i, each ring starting due east and turning anticlockwise; none when none is land.
std::optional<XY> ed_valid_point(const std::function<bool(double, double)>& is_land, double x, double y,
                                 double offset = 1.0);

}  // namespace wendral::vehicle_placement
