// The trigger tools: add, change and delete the mission's triggers, built by the trigger rule builders.
// The trigger zone and static tools register in this family too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrix/value.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::trigger {

using mcp::json;

// The summary of a `trigrules` entry: trigger_type, comment, condition_count, action_count, actions
// (each its predicate, and a script's length for a DoScript), then trigger_index when one is given.
json _trigger_summary(const kestrix::Table& entry, std::optional<std::int64_t> index = std::nullopt);

// The description of add_trigger: the rules and one example of every condition and action type.
std::string add_trigger_description();

// add_trigger's own operation, by its parameters by name (every parameter present, as the boundary gives
// them): checks the whole request, appends one trigger, marks the session unsaved.
json add_trigger(SessionManager& pool, json& p);

// Writes a list of entries back as the 1-based table the file stores under the mission's `key` ("trigrules",
// "goals"), made when the mission has none.
void store_mission_list(kestrix::Mission& m, std::string_view key, const std::vector<kestrix::TableRef>& list);

// Registers the family's tools in their order.
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::trigger
