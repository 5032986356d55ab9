// The Mission Editor's area of a map, from the map's theatre record, and how far a point lies beyond it: what
// the map-bounds check of the report and the builders' refusal of a unit far off the map share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/drawings.h"
#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::map_area {

// A point is off the map when it lies more than this beyond the area.
inline constexpr double OFF_MAP_MARGIN_M = 100000.0;
// How far past the area the game's own missions go, quoted in the sentences.
inline constexpr int ED_FURTHEST_KM = 28;

// The area in map metres: x (north) from x0 to x1, y (east) from y0 to y1; `map` is the name it is known by.
struct Area {
  std::string map;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // How far the point lies beyond the area along the axis on which it is furthest out; 0 inside or on its edge.
  double beyond(double x, double y) const;
};

// How far from the map's origin a point may lie, along either axis, on a map whose area is unknown.
inline constexpr double NO_AREA_REACH_M = 5'000'000;

// Whether map x, y lie on the map: finite, and no more than the off-map margin beyond the area, or, where the area
// is unknown, within NO_AREA_REACH_M of the map's origin.
bool on_map(const std::optional<Area>& area, double x, double y);

// A unit of a group that stands off the map (on_map): its place in the group's units from 0, its name and its point.
struct UnitOff {
  std::size_t index = 0;
  std::string name;
  double x = 0, y = 0;
};
// The units of the group that stand off the map, in the group's order, each at its stored x and y; a unit without
// a position is passed over.
std::vector<UnitOff> units_off_map(const std::optional<Area>& area, const kestrix::Group& group);

// A unit that would stand far off the map; its text is the user's sentence.
struct OffMapRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};
// What the off-map refusal asks of a tool that takes a position.
inline constexpr std::string_view OFF_MAP_MEND = "Give a position on the map.";
// A distance or coordinate as the refusals show it: a whole number, or the number itself where it is too large for
// that.
std::string shown_whole(double v);
// A unit as the off-map refusal names it: "Unit <number> of '<group>', a '<type>'".
std::string unit_words(std::size_t number, std::string_view group, std::string_view type);
// Refuses finite map x, y more than the off-map margin beyond the mission's map area, where the named unit would
// stand: "<unit>, would stand <km> km outside the map at (x=<x>, y=<y>): beyond the Mission Editor's area for
// <map>, where ED's own missions go no more than 28 km past it. <mend> <nothing>". A map without an area refuses
// nothing here.
void refuse_off_map(const kestrix::Mission& m, std::string_view unit, double x, double y, std::string_view mend,
                    std::string_view nothing);
// The same for every unit of a group made apart from the mission, each named by unit_words.
void refuse_units_off_map(const kestrix::Mission& m, const kestrix::Group& group, std::string_view mend,
                          std::string_view nothing);

// How far map x, y lie beyond the area when that is more than the off-map margin, or none (a map without an area
// gives none): the one reader of a point off the map that validate and the tools that place points warn by.
std::optional<double> beyond_margin(const std::optional<Area>& area, double x, double y);
// The warning of a thing with a point off the map, in validate's words: "<subject> is <km> km outside the map:
// <where> lies beyond the Mission Editor's area for <map>, where ED's own missions go no more than 28 km past it.
// Check its coordinates -- latitude and longitude given the wrong way round put a <noun> far off the map."
std::string off_map_warning(std::string_view subject, double beyond_m, std::string_view where, std::string_view map,
                            std::string_view noun);

// The warning of each of a group's route points from `first` to before `end` that lies off the map
// (beyond_margin), in validate's words for the group: "Group "<name>" is <km> km outside the map: its start (its
// waypoint <n>) lies beyond ...": what every tool that puts a route point somewhere tells.
std::vector<std::string> points_off_map(const kestrix::Mission& m, std::string_view group_name,
                                        const std::vector<kestrix::TableRef>& points, std::size_t first,
                                        std::size_t end);

// The warning of a trigger zone off the map, "Trigger zone "<name>" is ...", by its centre and a quad zone's
// corners ("verticies"), each where it is stored; none while they lie on the map.
std::optional<std::string> zone_off_map(const std::optional<Area>& area, const kestrix::Table& zone);
// The warning of a drawing off the map, "Drawing "<name>" is ...", by its anchor (mapX, mapY) and each of its
// points, stored from the anchor; none while they lie on the map.
std::optional<std::string> drawing_off_map(const std::optional<Area>& area, const kestrix::Drawing& drawing);

// The name of the mission's map: its terrain's, else the theatre it names.
std::string map_name(const kestrix::Mission& m);
// The area of the mission's map, or nothing when the map has no theatre record or the record no bounds.
std::optional<Area> of(const kestrix::Mission& m);

}  // namespace wendral::map_area
