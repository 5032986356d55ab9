// How a flight's kneeboard pages are named in its airframe's folder, and its route map page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::tools::resources::flight_pages {

// The type of the flight's first unit, whose airframe folder holds its pages; empty for a group with no unit.
std::string lead_type(const naming::GroupRecord& flight);

// The flight's name as a file name can hold it: each character Windows refuses in a file name (control
// characters and <>:"/\|?*) replaced by "_", trailing dots and spaces dropped, "flight" for an empty result;
// followed by "_<group id>" when another flight of the same airframe would get the same name.
std::string page_base(const std::vector<naming::GroupRecord>& groups, const naming::GroupRecord& flight);
std::string safe_file_name(std::string_view name);

// "<base>_card.png", "<base>_card_<n>.png" for the n-th card page from the second, "<base>_map.png".
std::string page_file(const std::string& base, std::string_view kind, std::size_t card_number);
// Whether a page's file name is one page_file gives for this base.
bool is_page_of(std::string_view filename, const std::string& base);

// The flight's route drawn on a 768 x 1024 kneeboard page with its side's filter, waypoints numbered from 0; with
// `route_only`, for a page another side's pilots see, over the map and airfields only (no group, zone, drawing or
// bullseye of any side).
std::string route_map_png(kestrix::Mission& mission, const naming::GroupRecord& flight, bool route_only = false);

}  // namespace wendral::tools::resources::flight_pages
