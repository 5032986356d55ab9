// Arrival times of a route as the Mission Editor computes them: legs flown at the destination's speed,
// speeds solved between two fixed times; and the save step that recomputes only the changed routes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kestrix/value.h"

#include "wendral/mission/groups/route_points.h"

namespace wendral::route_eta {

// The speed (m/s) that stands in for a stored speed of exactly zero.
inline constexpr double _ZERO_SPEED_SUBSTITUTE_MS = 0.01;

// A route field read as a number: absent or empty reads 0, a number as itself, a text holding a number as
// that number. None for anything else and for a value that is not finite.
std::optional<double> read_number(const kestrix::Value* v);

// The waypoint's map x and y (its own, or its `position` table's when it has one).
std::pair<double, double> _xy(const kestrix::Table& wp);

// The waypoint's map x and y, read as _xy reads them; none when either is absent or no finite number, where
// _xy reads 0.
std::optional<std::pair<double, double>> _position(const kestrix::Table& wp);

// Recomputes the group's route in place; the number of values written. A route holding a speed or time
// that is not a finite number is left as it is (logged).
std::int64_t recompute_group_etas(kestrix::Table& group);

// Where the group's route puts it `seconds` after the mission's start, its arrival times computed as above on a copy
// (the group is not changed): at its first point until then, along the leg it is on (moving straight at an even
// pace from one point's arrival time to the next's), at its last point after it arrives there. None for a group
// without points, or one whose route's positions or times do not read as numbers.
std::optional<std::pair<double, double>> where_at(const kestrix::Table& group, double seconds);

// Every (category key, group) of a mission table with a timed route: sides, countries, then plane,
// helicopter, ship and vehicle groups, each in order.
void _moving_groups(const kestrix::Table& mission_table,
                    const std::function<void(std::string_view category, kestrix::Table& group)>& visit);

// recompute_group_etas over every moving group; the sum of the counts.
std::int64_t recompute_mission_etas(kestrix::Table& mission_table);

// Recomputes the routes whose inputs differ from the same group (category and groupId) of `source`, the
// mission table the file was opened from; every route when there is none.
std::int64_t recompute_changed_etas(kestrix::Table& mission_table, const kestrix::Table* source);

// Puts the recompute into the save pipeline (before its first step), once.
void install();

}  // namespace wendral::route_eta
