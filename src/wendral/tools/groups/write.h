// The writing tools of groups, units, payloads and mission-wide settings: their registry, constants and lookups.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/text/errors.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::write {

// Module constants, in the order the module defines them.
// Distance on each map axis between successive ships of a new ship group, metres.
inline constexpr double SHIP_STAGGER_M = 800.0;
// Fog visibility and thickness (metres) that switching fog on writes: the editor's manual fog start.
inline constexpr std::pair<std::int64_t, std::int64_t> EDITOR_MANUAL_FOG = {100000, 200};
// The least dust density of the editor's dust box.
inline constexpr std::int64_t EDITOR_MIN_DUST = 300;
// Distance on each map axis between successive aircraft of a flight placed in the air, metres.
inline constexpr double AIR_STAGGER_M = 40.0;
// The written name of a radio modulation number.
inline constexpr std::array<std::string_view, 2> _MODULATION_NAME = {"AM", "FM"};
// Radius around a FARP pad inside which service units move with the pad, metres.
inline constexpr double FARP_SERVICE_RADIUS_M = 150.0;
// The role-locked callsign list an airframe with that default task takes its callsigns from.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> _CALLSIGN_ROLE_BY_TASK = {{
    {"Refueling", "Tankers"},
    {"AWACS", "AWACS"},
}};

// A refusal of a writing tool's request; its text is the user's sentence.
struct WriteRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Registers the eighteen writing tools in their fixed order. Called once, only without the read-only switch.
void register_tools(mcp::Server& server, SessionManager& pool);

// The optional parking_ids argument of a tool placing aircraft: a stand for each unit, so at most the 99 units a
// group holds; `end` closes the refusal of a longer list.
mcp::Field parking_ids_param(std::string_view end);

// The mission's groups and units, as the naming module finds them.
using naming::_find_group;
using naming::_find_unit;
using naming::all_groups;
using naming::GroupRecord;
using naming::UnitRecord;

// The tools of this module's own subsystem, callable without the MCP layer (the registered handlers call them).
mcp::json set_briefing(Session& session, const mcp::json& params);
mcp::json set_country_coalition(Session& session, const mcp::json& params);
mcp::json set_start_time(Session& session, const mcp::json& params);
mcp::json set_weather(Session& session, const mcp::json& params);
mcp::json set_airbase_coalition(Session& session, const mcp::json& params);

}  // namespace wendral::tools::write
