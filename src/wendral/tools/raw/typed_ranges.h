// The typed tools' ranges held by a raw write of the same field, and named by validate where a file holds a value
// past them: the weather's visibility, winds, fog visibility and dust density as set_weather holds them, a goal's
// score as add_goal holds it, and the editor's rule that fog and dust are never both switched on.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/value.h"

namespace wendral::tools::raw {

// Refuses a write of `section` (its table as the write leaves it, and as it was) that gives a field a typed tool
// writes another value outside that tool's range, with the tool's own sentence naming the field by its path. A
// field the typed tool clamps (set_weather's temperature) is written as given.
void refuse_past_typed_ranges(const std::string& section, const kestrix::Value& written, const kestrix::Value& before);

// Whether the weather the editor shows has fog and dust both switched on.
bool fog_with_dust(const kestrix::Mission& mission);
// set_weather's refusal of dust beside fog.
std::string fog_with_dust_refusal();

// validate's findings ({"message": ...}) of each value the mission holds past the typed tools' ranges, and of fog
// and dust both switched on.
std::vector<nlohmann::ordered_json> typed_range_findings(const kestrix::Mission& mission);

}  // namespace wendral::tools::raw
