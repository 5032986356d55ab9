// The typed tools' ranges and rules held by a raw write of the same field, and named by validate where a file holds a
// value past them: the weather's visibility, winds, fog visibility, dust density, cloud preset and temperature as
// set_weather holds them, its QNH, cloud base, type and halo preset to what the Mission Editor's saved missions hold,
// the mission options as set_mission_options does, the ground control roles' counts, a goal's keys, score and rules
// as add_goal holds them, and the editor's rule that fog and dust are never both on.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "wendral/tools/raw/raw.h"

namespace wendral::tools::raw {

// Refuses a write of `section` (its table as the write leaves it, and as it was) that gives a field a typed tool
// writes another value outside that tool's range or rule, with the tool's own sentence naming the field by its path:
// the mission options as set_mission_options stores them, the weather's cloud preset, its temperature within the
// range set_weather clamps to, the ground control roles' counts, a goal's keys and its rules' fields as add_goal
// writes them.
void refuse_past_typed_ranges(const std::string& section, const kestrix::Value& written, const kestrix::Value& before,
                              const kestrix::Mission& mission);
// Refuses a write below goals (the path's steps after the section) of a key no goal holds, before its value is made.
void refuse_key_no_goal_holds(const std::vector<Token>& below_goals, const kestrix::Mission& mission);

// Whether the weather has fog, as the game reads it from either form, and dust both switched on.
bool fog_with_dust(const kestrix::Mission& mission);
// set_weather's refusal of dust beside fog.
std::string fog_with_dust_refusal();

// validate's findings ({"message": ...}) of each value the mission holds past the typed tools' ranges, and of fog
// and dust both switched on.
std::vector<nlohmann::ordered_json> typed_range_findings(const kestrix::Mission& mission);

}  // namespace wendral::tools::raw
