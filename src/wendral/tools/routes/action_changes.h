// What set_route's replacement does to the actions the old route held: each waypoint built with another action than
// the one at its index before, and the type that would have kept it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::tools::route {

// The type of set_route that builds a waypoint `index` of a group of `category` (a train's when `train`) with
// `action`; none where no type does (a vehicle's formation, whose turning point repeats the choice before it).
std::optional<std::string> type_keeping(std::string_view action, std::string_view category, bool train,
                                        std::int64_t index);

// The `actions_changed` warning naming each waypoint of `built` whose action is not the one `old` held at the same
// index: the action held, the action written and the type that keeps it (null: lost). Null when none changed.
nlohmann::ordered_json actions_changed(const std::vector<kestrix::TableRef>& old,
                                       const std::vector<kestrix::TableRef>& built, std::string_view category,
                                       bool train);

}  // namespace wendral::tools::route
