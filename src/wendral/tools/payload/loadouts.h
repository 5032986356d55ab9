// The loadout library tools: list_role_loadouts and apply_loadout_from_library over the game's and the
// user's payload files, merged as the Mission Editor's loadout grid shows them, and the role vocabulary.
// The folders and files are read through install/unit_payloads, which keeps them while they are unchanged.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/value.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::loadouts {

// The merged loadouts of a type in the grid's order, and the files read (the game's first, then the user's).
struct Gathered {
  std::vector<kestrix::TableRef> loadouts;
  std::vector<std::string> source_files;
};

// The library of a type; refuses a missing install, a type without any file and a file of Lua code.
Gathered _gather_loadouts(const std::string& aircraft_type);
// The loadouts of one payload file, in the order of their keys; refuses a file of Lua code.
std::vector<kestrix::TableRef> _parse_payloads_file(const std::string& path);
// A loadout's task ids, distinct and ascending.
std::vector<std::int64_t> _task_ids(const kestrix::Table& pl);
// A loadout's pylon map: pylon number to CLSID text, in order of first appearance.
std::vector<std::pair<std::int64_t, std::string>> _pylon_dict(const kestrix::Table& pl);
// {user_loadouts_note} when the user's folder was taken from one of several profiles, else {}.
mcp::json _user_loadouts_note();

// The role maps: task id to canonical name, upper-case name to task id.
const std::map<std::int64_t, std::string>& _role_id_to_name();
const std::map<std::string, std::int64_t>& _role_name_to_id();
// (task id, canonical name) of a role given as a name, an alias or a task id; refuses anything else.
std::pair<std::int64_t, std::string> _resolve_role(const mcp::json& role);
// The loadout's primary task: `prefer` when it carries it, else its first task, else its smallest; or none.
std::optional<std::int64_t> _primary_task(const kestrix::Table& pl, std::optional<std::int64_t> prefer = std::nullopt);
// The plane and helicopter type ids the tools accept (placeholders of opened missions left out).
std::vector<std::string> _valid_aircraft_types();

// displayName, else name, as text.
std::string _label(const kestrix::Table& pl);
mcp::json _loadout_summary(const kestrix::Table& pl, std::optional<std::int64_t> prefer_role);

mcp::json list_role_loadouts(const mcp::json& params);
mcp::json apply_loadout_from_library(SessionManager& pool, const mcp::json& params);

// Registers list_role_loadouts, then apply_loadout_from_library (the writing set only).
void register_(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::loadouts
