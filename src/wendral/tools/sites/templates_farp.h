// create_farp: a working FARP in one call (pad with its own radio, unlimited warehouse, the side's support
// vehicles and role statics, tree clearing, the FARP-set record), with the pad and mat geometry it lays out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/text/errors.h"

namespace wendral::tools::templates {

struct FarpRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

using XY = std::pair<double, double>;

// ---- Pad and mat geometry ----

inline constexpr double _FARP_MAT_HALF_M = 129.5;
inline constexpr double _FARP_4PAD_TRUCK_DEPTH_M = 137.0;
inline constexpr double _FARP_4PAD_TRUCK_SPREAD_M = 40.0;
inline constexpr double _FARP_4PAD_STATIC_RADIUS_M = 80.0;
inline constexpr double FARP_MAT_RELIEF_WARN_M = 3.0;

// The map point `bx` forward and `by` right of the centre at the heading (degrees).
XY _farp_body_to_world(double cx, double cy, double heading, double bx, double by);
// The pads the game places for the type: the 4-pad FARP's four, else the centre.
std::vector<XY> farp_pad_positions(const std::string& farp_type, double cx, double cy, double heading);
// The 4-pad FARP's mat corners (rear left, rear right, front left, front right); none for other types.
std::vector<XY> farp_mat_corners(const std::string& farp_type, double cx, double cy, double heading);
std::vector<XY> _farp_4pad_truck_points(double cx, double cy, double heading, std::size_t n);
std::vector<double> _farp_4pad_static_bearings(double heading, std::size_t n);
struct FarpLayout {
  std::vector<XY> vehicle_points;
  double vehicle_heading = 0;
  std::vector<double> static_bearings;
  double static_radius = _FARP_4PAD_STATIC_RADIUS_M;
};
FarpLayout _farp_4pad_layout(double cx, double cy, double heading, const std::string& coalition);
// Adds the mat's height range (and the warning above 3 m) to the terrain block, heights read through
// `elevation`; any failure of a read adds nothing.
void _mat_relief_from(const std::function<double(double, double)>& elevation, double cx, double cy, double heading,
                      mcp::json& terrain_info);
// The same over the mission's terrain grid; nothing without an installed pack.
void _farp_mat_relief(kestrix::Mission& m, double cx, double cy, double heading, mcp::json& terrain_info);

// ---- Support vehicles and role statics ----

// The support group's name, then each role static's group name in roster order.
std::vector<std::string> _farp_group_names(const std::string& name, const std::string& coalition);
std::string _farp_static_name(const std::string& name, const std::string& stype, std::size_t i, std::size_t j);

struct SupportPlaced {
  mcp::json vehicles = mcp::json::array();
  mcp::json statics = mcp::json::array();
  std::vector<kestrix::TableRef> groups;  // the support group, then each static group
  kestrix::TableRef support;
};
struct SupportOptions {
  double base_radius = 70.0;
  std::optional<std::string> group_name;
  kestrix::Table* vehicle_country = nullptr;
  std::optional<std::vector<double>> bearings;
  std::optional<std::vector<XY>> vehicle_points;
  double vehicle_heading = 0.0;
  std::optional<std::vector<double>> static_bearings;
  std::optional<double> static_radius;
};
SupportPlaced _place_farp_support(kestrix::Mission& m, kestrix::Table& country_obj, const std::string& coalition,
                                  const std::string& name, double cx, double cy, const std::string& skill_val,
                                  const SupportOptions& options = {});
// One static object of the type at the point, alone in a new static group under the country.
kestrix::TableRef _spawn_static(kestrix::Mission& m, kestrix::Table& country_obj, const std::string& name,
                                const std::string& type_str, double x, double y, double heading_deg);

// ---- The tool ----

mcp::json create_farp(SessionManager& sessions, const mcp::json& params);
// Tests only: a function called at each named build step, which may throw (null restores none).
void _set_farp_build_fault_for_tests(std::function<void(const std::string&)> f);

void register_farp(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::templates
