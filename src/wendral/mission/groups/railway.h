// Trains: the railway-car vocabulary, the wagon-list and railway-car checks, and the waypoint type a group may take.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "wendral/text/errors.h"

namespace wendral::railway {

inline constexpr std::string_view TRAIN_TYPE = "Train";
inline constexpr double TRAIN_SPEED_KMH = 20.0;
inline constexpr std::string_view ON_RAILROADS = "On Railroads";
// The maps on which DCS has no railway, compared exactly with the mission's map name.
const std::set<std::string>& NO_RAIL_NET();
// The type id of every railway car: the mission library's two railway categories, fixed on first use.
const std::set<std::string>& RAILWAY_CAR_TYPES();

// A refusal of a train request or of a railway car where a train's wagon belongs.
struct RailwayRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// One railway car as the catalogue shows it.
struct Car {
  std::string id;
  std::string name;                 // the display name; the id when the catalogue has none
  std::optional<std::string> kind;  // "locomotive", "wagon" or none
};

// "locomotive" or "wagon" from the game's category of the type in the shipped vehicle facts; none otherwise.
std::optional<std::string> car_kind(std::string_view type_id);
// Every railway car, locomotives first, each part by id in code-point order.
std::vector<Car> cars();
// "Locomotives: 'a', 'b'. Wagons: 'c', 'd'." (a car of no kind is named in neither part).
std::string the_cars();

// How many cars one train may have. The trains of the game's own missions run to a few dozen cars at most; a
// train of thousands would be one unit kilometres long, and its reply would echo every car.
inline constexpr std::size_t MOST_WAGONS = 200;
// The refusal of a longer list of cars, given its length.
std::string too_many_wagons(std::size_t given);

// The caller's wagon list, checked: refuses none or an empty list, and any id that is no railway car.
std::vector<std::string> check_wagons(const std::optional<std::vector<std::string>>& wagons);
// Refuses a railway car given as an ordinary vehicle type, ending with `nothing` ("Nothing was built.").
void refuse_railway_car(std::string_view type_id, std::string_view nothing);

// Whether a group table is a train: its first unit's type is exactly "Train".
bool is_train(const kestrix::Table* group);
// Whether a waypoint type spells On Railroads (blanks and underscores dropped, any case).
bool is_on_railroads(const std::optional<std::string>& wp_type);
// The refusal of On Railroads for a group that is no train (returned, not raised).
RailwayRefusal on_railroads_refusal();
// The waypoint type a route tool uses for a group, given the type it was asked for (none: its default).
std::optional<std::string> waypoint_type_for(const kestrix::Table* group, const std::optional<std::string>& asked);

// A train: a vehicle group of one "Train" unit carrying `cars`, its first waypoint On Railroads at 20 km/h with
// arrival time and speed locked, at `alt` (the terrain height as the editor writes it, 0 where it is not known). The group is built with the
// mission's next ids and answered, not yet added to a country.
kestrix::TableRef build(kestrix::Mission& mission, const std::string& name, double x, double y, double heading_deg,
                        const std::vector<std::string>& cars, const std::string& skill, double alt);

}  // namespace wendral::railway
