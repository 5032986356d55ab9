// The coalition attrition goal: one once trigger per target raising a shared counter flag on its death, and one
// scored goal that the flag is more than K - 1; with the scan of the numbered flags a mission already uses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::attrition {

using mcp::json;

// Flag number to the places that reference it ("trigger[3] action a_inc_flag", "goal blue[0] rule c_flag_more"),
// in scan order: the triggers' conditions and actions, then the goals of red, blue and offline.
using FlagLocations = std::map<std::int64_t, std::vector<std::string>>;
FlagLocations _collect_flag_locations(const kestrix::Mission& mission);
// The smallest flag number from 1 up that nothing references.
std::int64_t _auto_pick_flag(const kestrix::Mission& mission);
// K: the smallest whole number not below percent x n / 100, exactly, on the decimal the caller wrote.
std::int64_t _threshold(const json& percent, std::int64_t n);

// Runs `work` on the session; when it ends in an error, the triggers, the goals, the mission's texts with their
// key counter and the unsaved mark are put back as they were, and the error passes on.
void _as_one(Session& session, const std::function<void()>& work);

json add_coalition_attrition_goal(SessionManager& pool, json& p);

// Registers add_coalition_attrition_goal.
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::attrition
