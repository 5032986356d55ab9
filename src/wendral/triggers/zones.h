// The trigger zone record as the mission file stores it under `triggers.zones`, and the rules every zone writer
// shares: the zone colour, the zone properties as the editor's text boxes hold them, the unique zone name, new
// circular zones, and the geometry that decides whether four points make a usable zone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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
// A circular zone as the zone tools write one, holding the id trigger_section::new_zone_id hands out next.
kestrix::TableRef circle_zone(const kestrix::Mission& m, const std::string& name, double x, double y,
                              double radius_m, bool hidden, kestrix::TableRef color);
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

// ---- the one rule of a zone ----

// The keys a trigger zone holds: those the zone tools write and those the editor's own files hold (a zone
// linked to a unit holds linkUnit).
extern const std::array<std::string_view, 12> ZONE_KEYS;

// The zones a change leaves, by name and by id, so that whether another zone has a name or an id is answered
// without walking every zone once more for each zone checked.
class ZoneCensus {
 public:
  explicit ZoneCensus(const std::vector<const kestrix::Table*>& zones);
  // The zones of the mission as it stands, counted when first asked about.
  explicit ZoneCensus(const kestrix::Mission& m);
  // A zone other than `self` and `held` that has the name, or null.
  const kestrix::Table* named(const std::string& name, const kestrix::Table* self, const kestrix::Table* held) const;
  // A zone other than `self` and `held` that has the id, or null.
  const kestrix::Table* numbered(std::int64_t id, const kestrix::Table* self, const kestrix::Table* held) const;

 private:
  void count() const;
  const kestrix::Mission* mission_ = nullptr;  // the mission whose zones are counted, or null for a given list
  mutable std::vector<const kestrix::Table*> zones_;
  mutable std::unordered_map<std::string, std::vector<const kestrix::Table*>> by_name_;
  mutable std::unordered_map<std::int64_t, std::vector<const kestrix::Table*>> by_id_;
  mutable bool counted_ = false;
};

// The zones of the mission as it stands, found by id: a zone's held copy is looked up once, not by a walk.
class HeldZones {
 public:
  explicit HeldZones(const kestrix::Mission& m);
  // The held zone of `zone`'s id, or null.
  const kestrix::Table* of(const kestrix::Table& zone) const;

 private:
  std::unordered_map<std::int64_t, const kestrix::Table*> by_id_;
};

// A zone's radius and shape as the game reads them: a radius of metres from 0, a circle (type 0) or a four-point
// zone (type 2) with its four corners. `place` names the zone, `hint` ends each refusal.
void refuse_zone_shape(const kestrix::Table& zone, const std::string& place, const std::string& hint);

// The refusal of a change of a zone's shape, the zone named by its id.
std::string shape_is_immutable(std::int64_t zone_id, bool polygon);

// The one rule every zone writer holds a zone to: the zone tools on the zone they would write, and set_raw_lua on
// each zone its write changes. `held` is the zone as the mission holds it before the change (null for a new one):
// only what the change gives another value than the zone held is held to the rule, so that what a file gave a zone
// is kept as it is. The rule: only the keys a zone holds; a name not empty, of at most 1000 characters, without
// control or invisible characters, that no other zone has; a radius within the Mission Editor's range; hidden true
// or false; a place on the globe of the mission's map; four corners that neither cross nor enclose no area; a
// shape kind the zone keeps; an id no other zone has; a colour of four channels of the ZONE_COLOUR kind; the
// properties a list of {key, value} texts. `place` names the zone in a refusal ("triggers.zones[2]"); empty, the
// refusals are the zone tools' own.
void refuse_zone_rules(kestrix::Mission& m, const kestrix::Table& zone, const kestrix::Table* held,
                       const ZoneCensus& census, const std::string& place);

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
