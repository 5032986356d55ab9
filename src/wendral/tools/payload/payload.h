// The payload tools: set_payload (merge under the editor's loading rules), replace_payload (the true
// set) and clear_payload (the editor's "Empty" row), and the lookup of a unit that carries stores.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "kestrix/aircraft_types.h"
#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/gamedata/pylon_rules.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::payload {

// The aircraft unit with that id and its type; refuses a missing unit, one that carries no stores and
// one whose type the catalogue does not hold (`cannot` ends that last sentence: what could not be done).
std::pair<kestrix::Unit, kestrix::FlyingTypeRef> _payload_unit(const kestrix::Mission& mission, std::int64_t unit_id,
                                                               std::string_view cannot = "validate a payload.");

// The `pylons` argument as (pylon to CLSID, pylon to settings), in the caller's order; refuses a malformed entry.
std::pair<pylon_rules::Assignments, pylon_rules::Settings> _parse_pylon_entries(const mcp::json& pylons);

mcp::json set_payload(Session& session, const mcp::json& params);
mcp::json replace_payload(Session& session, const mcp::json& params);
mcp::json clear_payload(Session& session, const mcp::json& params);

// Registers the three tools, in this order, with the writing set.
void register_tools(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::payload
