// Which sides' pilots see a flight's stored kneeboard pages: every flight of its type a player can take and every
// side whose pilots spawn at a warehouse stocking it (the game shows a per-airframe page to every pilot of the type),
// the mark a page keeps in its own file of having been shared with
// the other sides, and the warnings of stored pages another side sees.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/warehouses/warehouses.h"

namespace wendral::tools::resources::page_sides {

// The airframe folder a unit type's pages stand in: its catalogue id, or the type as written where the catalogue
// lacks it.
std::string folder_of(const std::string& type);

// Whether the mission holds a page of one airframe's folder, which only pilots of that type see (every page a flight
// holds is one).
bool holds_airframe_pages(const kestrix::Mission& mission);

// Whether a player can take the flight: one of its units is of skill Client or Player.
bool player_flight(const naming::GroupRecord& flight);

// Who flies each airframe folder: the plane and helicopter groups a player can take and those the AI alone flies
// (each by the folder of each type one of its units flies, in the mission's order), and the warehouses a side's
// pilots take aircraft from (dynamicSpawn), each flying the types it stocks.
struct Flyers {
  std::map<std::string, std::vector<const naming::GroupRecord*>> players, ai;
  std::vector<wendral::warehouses::DynamicSpawn> spawns;
};
Flyers flyers_of(const kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups);

// Those who see a flight's per-airframe pages: a flight a player can take, or a side's pilots spawning at a warehouse
// that stocks the type.
struct Viewer {
  const naming::GroupRecord* flight = nullptr;
  const wendral::warehouses::DynamicSpawn* spawn = nullptr;
  const std::string& coalition() const { return flight ? flight->coalition : spawn->side; }
};

// The others who see a flight's pages, those of them of another side, and the other flights of its type that the AI
// alone flies, which see no page.
struct Seers {
  std::vector<Viewer> all, other_sides;
  std::vector<const naming::GroupRecord*> ai;
};
Seers seers_of(const Flyers& flyers, const naming::GroupRecord& flight);

// "group 101 ('Viper 1')"; a viewer so named, or "pilots spawning at 'Batumi' (airfield 22)" ("(unit 7)"); and the
// first `most` of viewers so named with their sides ("... of red"), and how many more there are.
std::string label(const naming::GroupRecord& flight);
std::string label(const Viewer& viewer);
std::string first_named(const std::vector<Viewer>& viewers, std::size_t most);
// The verb after those names: " flies" after one flight, " fly" after more or after pilots spawning.
const char* fly(const std::vector<Viewer>& viewers);

// A page's PNG marked as stored with share_with_other_sides: a text chunk of the file itself, which the mission
// keeps byte for byte as the editor loads and saves it; and whether a page carries that mark.
std::string mark_shared(std::string png);
bool marked_shared(std::string_view png);

// A stored page of a flight (page_owners), not marked shared, whose type a flight of another side flies; or a page
// of no flight (made for a flight since deleted, `flight` null and `was` naming it) whose type any side's pilots fly.
struct SeenPage {
  std::string zip_path;
  const naming::GroupRecord* flight;
  std::vector<Viewer> other_sides;
  mcp::json was;
};
// "group 101 ('Viper 1') of blue", or for a page of no flight "made for group 101 ('Viper 1') of blue, since
// deleted".
std::string whose(const SeenPage& page);
std::vector<SeenPage> seen_by_other_sides(const kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups,
                                          const Flyers& flyers);

// validate's and mission_report's warning of each such page.
std::vector<std::string> warnings(const kestrix::Mission& mission);

// The pages stored unshared for a flight that another side's pilots see, each with each such side: read before a tool
// changes the mission, so that now_seen names what the change brought to a side.
using Seen = std::set<std::pair<std::string, std::string>>;  // (the page's zip path, the side that sees it)
Seen seen(const kestrix::Mission& mission);

// After a tool changed the mission: a warning for each side whose pilots now see pages stored unshared for another
// side's flight of their type that it did not see `before`, naming the pages and that side's pilots of the type.
// Every tool that can make a flight a player's, make or move a flight, or make a warehouse's spawn a side's gives it.
std::vector<std::string> now_seen(const kestrix::Mission& mission, const Seen& before);

// After a flight was renamed: its pages carried to the names its new name gives them (page_owners::carry), each
// {from, to} added to `renamed`, and `before` told of their new names, so that a page carried is not taken for a
// page another side comes to see.
void carry(kestrix::Mission& mission, const naming::GroupRecord& flight, Seen& before, mcp::json& renamed);

}  // namespace wendral::tools::resources::page_sides
