// Whether the kneeboard pages made in this session still print what the mission holds: a digest of what a flight's
// card printed when its pages were made, compared with what it would print now, after every writing call and in
// validate. The pages are left as they are, for add_flight_kneeboard to make again.
#pragma once

#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::resources::page_truth {

// The digest of a card as the reply lists it (flight_card::to_json), which holds every value the card and the map
// page print: the route and its times, the fields, frequencies and callsigns, the side's support and bullseye.
std::string digest(const mcp::json& card);

// After a writing call: the pages whose print the call changed, by flight ({group_id, group_name, pages}), each
// named once until a later call changes it again; and what each now would print recorded for the next call.
mcp::json newly_stale(kestrix::Mission& mission);

// validate's and mission_report's warning of each flight whose pages made in this session print what the mission
// no longer holds.
std::vector<std::string> warnings(const kestrix::Mission& mission);

// Runs a writing tool on its session: the file's pages given to their flights first (page_owners::pin), and the
// pages the call made untrue named after it in the reply's `kneeboard_pages_stale` (when `names` is true: a reply
// that may hold no other key than its own names none, and validate still warns of them).
mcp::json watched(SessionManager& pool, mcp::json& params, const mcp::ToolFn& tool, bool names = true);

}  // namespace wendral::tools::resources::page_truth
