// The trigger zone record as the mission file stores it under `triggers.zones`, and the rules every zone writer
// shares: the zone colour, the zone properties as the editor's text boxes hold them, the unique zone name, new
// circular zones, and the geometry that decides whether four points make a usable zone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "wendral/text/errors.h"

namespace wendral::zones {

using json = nlohmann::ordered_json;

// A zone request refused; its text is the sentence the user reads.
struct ZoneRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

inline constexpr double EDITOR_ZONE_RADIUS_M = 3000.0;
inline constexpr std::int64_t _QUAD_ZONE_TYPE = 2;
inline constexpr double _QUAD_MIN_AREA_M2 = 1.0;

// White at 15 % opacity, a fresh table each call: {1: 1, 2: 1, 3: 1, 4: 0.15}.
kestrix::TableRef default_color();
// A caller's colour with whole-number keys 1..4 in the order given; null for null. Refuses any other key.
kestrix::TableRef _normalize_color(const json& color);
// Refuses an empty name, and a name another zone than `own` (by identity) has, compared exactly.
void _refuse_taken_zone_name(const kestrix::Mission& m, const std::string& name, const kestrix::Table* own = nullptr);
// Appends a circular zone to the mission's zones and draws its id; checks neither name nor position.
kestrix::TableRef _add_triggerzone_core(kestrix::Mission& m, const std::string& name, double x, double y,
                                        double radius_m, bool hidden = false, kestrix::TableRef color = nullptr);
// Appends a built zone record at the end of the zones; removes one (by identity) keeping the others' order.
void append_zone(kestrix::Mission& m, kestrix::TableRef zone);
void remove_zone(kestrix::Mission& m, const kestrix::Table* zone);

// ---- properties ----
void _refuse_nested_properties(const json& props);
std::string _shortest_decimal(double v);
// The text the file stores for a property value; text unchanged.
std::string _property_text(const json& v);
kestrix::TableRef _properties_to_indexed_table(const json& props);
json _properties_from_indexed_table(const kestrix::Value* props);

// The record's `type` as a whole number (absent, null, false, 0 or "" give 0).
std::int64_t zone_type(const kestrix::Table& zone);
// A numeric `x`/`y` pair of a table, or nothing when either is not a number.
std::optional<std::pair<double, double>> numeric_xy(const kestrix::Table& t);
// The `zoneId` of every zone, ascending, as "[1, 2, 5]".
std::string zone_ids_text(const kestrix::Mission& m);

// ---- four-point shapes (map metres) ----
using Point = std::pair<double, double>;
using Quad = std::array<Point, 4>;
double _quad_ccw(Point a, Point b, Point c);
bool _quad_segments_intersect(Point p1, Point p2, Point p3, Point p4);
bool _quad_is_self_intersecting(const Quad& q);
double _quad_area(const Quad& q);
Point _quad_centroid(const Quad& q);
void _refuse_quad(const Quad& q);

}  // namespace wendral::zones
