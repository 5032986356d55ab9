// What a flight's kneeboard route card says, read from the mission: the flight and its aircraft, its departure
// and arrival fields, its route leg by leg with each waypoint's position, its lead's radio presets, its side's
// support flights and bullseye. The card's drawing takes these texts as they stand; the reply lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/picture/kneeboard_card.h"

namespace wendral::tools::resources::flight_card {

enum class UnitSystem { Imperial, Metric };

// The card of one plane or helicopter flight, its sections in the order the page prints them; `groups`, the
// mission's groups (naming::all_groups), for its side's support.
picture::CardSheet read(kestrix::Mission& mission, const naming::GroupRecord& flight, UnitSystem units,
                        const std::vector<naming::GroupRecord>& groups);

// The sheet as the reply lists it: title, subtitle, and each section with its columns and rows.
mcp::json to_json(const picture::CardSheet& sheet);

}  // namespace wendral::tools::resources::flight_card
