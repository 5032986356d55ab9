// The six session tools (open, create, save, close, list, describe) and the mission summary they answer with.
#pragma once

#include <optional>
#include <string>

#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::session {

// Registers open_miz, new_miz, save_miz, close_miz, list_sessions and get_mission_info, in this order.
void register_tools(mcp::Server& server, SessionManager& pool);

// A user's path made absolute (a relative one inside the DCS Missions folder); BadValue for a path holding a NUL
// character, or a relative one when there is no Missions folder. `nothing_done` ends those refusals.
std::string _resolve_mission_path(const std::string& path, const char* nothing_done);
// The DCS Missions folder, where a relative path is taken; none when it cannot be found.
std::optional<std::string> _missions_dir();
std::string _not_found_message(const std::string& given, const std::string& resolved);
// A save that could not be written: the system's reason, and what would let it be written (by the error number, where
// one is known: a file size limit, a full disk).
std::string _not_written(const std::string& target, const std::string& reason, int error_number = 0);

// The session's SessionInfo, without the game-version note.
mcp::json _summarize(Session& session);
mcp::json _with_dcs_note(mcp::json info);
mcp::json _terrain_status(const std::string& theatre);
mcp::json _preservation(SessionManager& pool, const std::string& session_id);
mcp::json _repaired_on_save(SessionManager& pool, const std::string& session_id);

}  // namespace wendral::tools::session
