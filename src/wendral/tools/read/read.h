// The six reading tools of an open mission: list, show and find groups and units, and summarise the mission.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::read {

// One group of the walk: the coalition's wire name ("blue", "red", "neutral"), the country's name, the
// category word and the group itself (a handle on the walked tree's node). A group under a coalition key the game
// does not read has no coalition (empty) and its key as stored under `unread_key`.
struct WalkItem {
  std::string coalition;
  std::string country;
  std::string category;
  kestrix::Group group;
  std::string unread_key = {};
};

// Every group of a mission table in the fixed order: blue, red, neutral; each side's countries in
// order; plane, helicopter, vehicle, ship, static; each list in order. A null or empty filter takes
// everything; the coalition takes any written form ("neutrals", any case), the country is compared
// whole regardless of case, the category is one of the five words.
std::vector<WalkItem> _iter_groups(const kestrix::Table& mission_table, const std::optional<std::string>& coalition,
                                   const std::optional<std::string>& country,
                                   const std::optional<std::string>& category);
std::vector<WalkItem> _iter_groups(const kestrix::Mission& mission, const std::optional<std::string>& coalition,
                                   const std::optional<std::string>& country,
                                   const std::optional<std::string>& category);

// The groups the reading tools list: those of _iter_groups and, with no coalition asked for, after them the groups
// under coalition keys the game does not read, which no side holds (each with its key as `unread_key`).
std::vector<WalkItem> listed_groups(const kestrix::Mission& mission, const std::optional<std::string>& coalition,
                                    const std::optional<std::string>& country,
                                    const std::optional<std::string>& category);

// Latitude and longitude of the group's lead unit, or (0, 0) for a group without units.
std::pair<double, double> _group_lead_position(kestrix::Mission& mission, const kestrix::Group& group);

// Who flies an aircraft group: crewed_by, human_slots, unit_count and skills, read from its units now.
mcp::json crewing_report(const kestrix::Group& group);

// Registers list_groups, get_group, get_unit, find_groups_by_name, summarize_mission and
// find_groups_near, in this order.
void register_tools(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::read
