// Which sides' pilots see a flight's stored kneeboard pages: every flight of its type (the game shows a
// per-airframe page to every pilot of the type), the mark a page keeps in its own file of having been shared with
// the other sides, and the warnings of stored pages another side sees.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::tools::resources::page_sides {

// The airframe folder a unit type's pages stand in: its catalogue id, or the type as written where the catalogue
// lacks it.
std::string folder_of(const std::string& type);

// Every plane and helicopter group by the folder of each type one of its units flies, in the mission's order.
using Flyers = std::map<std::string, std::vector<const naming::GroupRecord*>>;
Flyers flyers_by_folder(const std::vector<naming::GroupRecord>& groups);

// The other flights flying a flight's type, each of which sees its per-airframe pages, and those of them of
// another side.
struct Seers {
  std::vector<const naming::GroupRecord*> all, other_sides;
};
Seers seers_of(const Flyers& flyers, const naming::GroupRecord& flight);

// "group 101 ('Viper 1')"; and the first `most` of flights so named with their sides ("... of red"), and how many
// more there are.
std::string label(const naming::GroupRecord& flight);
std::string first_named(const std::vector<const naming::GroupRecord*>& flights, std::size_t most);

// A page's PNG marked as stored with share_with_other_sides: a text chunk of the file itself, which the mission
// keeps byte for byte as the editor loads and saves it; and whether a page carries that mark.
std::string mark_shared(std::string png);
bool marked_shared(std::string_view png);

// A stored page of a flight (named from the flight as add_flight_kneeboard names its pages, in the folder of its
// lead's type), not marked shared, whose type a flight of another side flies.
struct SeenPage {
  std::string zip_path;
  const naming::GroupRecord* flight;
  std::vector<const naming::GroupRecord*> other_sides;
};
std::vector<SeenPage> seen_by_other_sides(const kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups,
                                          const Flyers& flyers);

// validate's and mission_report's warning of each such page.
std::vector<std::string> warnings(const kestrix::Mission& mission);

// After a tool made the groups `changed` or moved them to another side: a warning for each side whose pilots now
// see pages stored unshared for another side's flight of their type (none of that side's flights of the type flew
// it before, or the page's own flight moved), naming the pages.
std::vector<std::string> now_seen(const kestrix::Mission& mission, const std::vector<const kestrix::Table*>& changed);

}  // namespace wendral::tools::resources::page_sides
