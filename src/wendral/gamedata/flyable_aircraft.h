// The player-flyable verdict: which shipped aircraft types a player can fly and which only the AI flies.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace wendral::flyable_aircraft {

// The type ids a player can fly, and those only the AI flies (data/flyable_aircraft.json).
const std::set<std::string, std::less<>>& FLYABLE();
const std::set<std::string, std::less<>>& AI_ONLY();

// "flyable", "ai_only", or nothing for a type neither list classifies (compared exactly).
std::optional<std::string> verdict(std::string_view type_id);

}  // namespace wendral::flyable_aircraft
