// How a flight's kneeboard pages are named in its airframe's folder, and its route map page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/picture/map_render.h"

namespace wendral::tools::resources::flight_pages {

// The type of the flight's first unit, whose airframe folder holds its pages; empty for a group with no unit.
std::string lead_type(const naming::GroupRecord& flight);
// Whether the group is a flight: a plane or helicopter group, the groups that kneeboard pages are made for.
bool flying(const naming::GroupRecord& r);

// The flight's name as a file name can hold it: each character Windows refuses in a file name (control
// characters and <>:"/\|?*) replaced by "_", trailing dots and spaces dropped, "flight" for an empty result;
// followed by "_<group id>" when another flight of the same airframe would get the same name.
std::string page_base(const std::vector<naming::GroupRecord>& groups, const naming::GroupRecord& flight);
std::string safe_file_name(std::string_view name);

// "<base>_card.png", "<base>_card_<n>.png" for the n-th card page from the second, "<base>_map.png".
std::string page_file(const std::string& base, std::string_view kind, std::size_t card_number);
// Whether a page's file name is one page_file gives for this base.
bool is_page_of(std::string_view filename, const std::string& base);

// What a flight's pages show beside its own plan (its route, fields and radios): on a page its own side's pilots
// alone see, its side's picture (the side's groups, with the support it works with, zones, drawings and bullseye); on
// a page shared with the other sides' pilots of the type, none of it, the map and airfields only. The card and the
// map read it here.
struct PageShows {
  bool side_picture = true;
};
PageShows page_shows(bool shared_with_other_sides);

// The flight's route drawn on a 768 x 1024 kneeboard page with its side's filter, waypoints numbered from 0 and
// placed where its card prints them, over what `shows` shows. The picture with its record.
picture::MapPicture route_map(kestrix::Mission& mission, const naming::GroupRecord& flight, PageShows shows = {});

}  // namespace wendral::tools::resources::flight_pages
