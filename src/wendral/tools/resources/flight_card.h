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
#include "wendral/tools/resources/flight_pages.h"

namespace wendral::tools::resources::flight_card {

enum class UnitSystem { Imperial, Metric };

// What every card of a side shows of it: each of its support flights, FACs and JTACs with its row (and its group's
// table, which a flight's own card leaves out), in the order of `groups` (naming::all_groups), and its bullseye.
struct SideRows {
  std::vector<std::pair<const kestrix::Table*, std::vector<std::string>>> support;
  picture::CardSection bullseye;
};
SideRows side_rows(kestrix::Mission& mission, const std::string& coalition, UnitSystem units,
                   const std::vector<naming::GroupRecord>& groups);

// The card of one plane or helicopter flight, its sections in the order the page prints them; `groups`, the
// mission's groups (naming::all_groups), for its side's support, which with the side's bullseye only a page showing
// the side's picture prints.
picture::CardSheet read(kestrix::Mission& mission, const naming::GroupRecord& flight, UnitSystem units,
                        const std::vector<naming::GroupRecord>& groups, flight_pages::PageShows shows = {});
// The same card from its side's rows read once for all its side's cards (null for a card printed without them);
// `shows` decides what else the card keeps from the other sides (the lead's presets).
picture::CardSheet read(kestrix::Mission& mission, const naming::GroupRecord& flight, UnitSystem units,
                        const SideRows* side, flight_pages::PageShows shows);

// The flight's route as its pages print and draw it: a copy of its points timed as the editor times them, each
// take-off or landing on a ship moved to where the ship's route puts it at that waypoint's time, and that time the
// one of the leg flown to there (place and time found together); `sailed` marks each such point whose ship has moved
// from where it stands. The mission is not changed.
struct PrintedRoute {
  kestrix::TableRef group;  // the copy
  std::vector<kestrix::TableRef> points;
  std::vector<bool> sailed;
};
PrintedRoute printed_route(const kestrix::Mission& mission, const naming::GroupRecord& flight);

// The sheet as the reply lists it: title, subtitle, and each section with its columns and rows.
mcp::json to_json(const picture::CardSheet& sheet);

}  // namespace wendral::tools::resources::flight_card
