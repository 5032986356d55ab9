// The task flight tools: one flight-creating tool per DCS group task, all built by one builder that places a
// flight's group, units and waypoint 0 as the Mission Editor does, unarmed and without a route; the editor's
// TACAN beacon rules; the flight count, held stands and next-step rules; and the guidance appended to the
// flight tools' descriptions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/aircraft_types.h"
#include "kestrix/mission.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/groups/tacan_beacons.h"
#include "wendral/mission/groups/waypoint0_actions.h"
#include "wendral/text/errors.h"

namespace wendral::tools::task_tools {

using json = nlohmann::ordered_json;

// A flight request refused before anything is built; its text is the sentence.
struct FlightRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

inline constexpr std::string_view _ME_DEFAULT_SKILL = "High";
inline constexpr std::string_view _ME_GLOBAL_DEFAULT_TASK = "Nothing";

// The sixteen group tasks and their flight tools, in order.
const std::vector<std::pair<std::string, std::string>>& _TOOL_FOR_TASK();

// ---- TACAN beacon rules (the mission room's, named here as the flight tools use them) ------------------------

using tacan_beacons::_calc_tacan_frequency_mhz;
using tacan_beacons::_tacan_beacon_params;

// ---- Count, held stands, next step -------------------------------------------------------------------------

// Holds the count to the airframe's own top (below 4), then to the editor's range 1 to 4.
void _flight_count(std::int64_t count, const kestrix::FlyingType& type, std::string_view given_type);
// The next-step record of a flight tool's answer.
json _next_step(const kestrix::Group& group, std::string_view group_task, std::string_view category,
                std::int64_t group_id);

// ---- Waypoint 0 (the mission room's, named here as the flight tools use them) -------------------------------

using waypoint0_actions::_airframe_can;
using waypoint0_actions::_build_waypoint0;
using waypoint0_actions::_me_action;
using waypoint0_actions::Waypoint0Lists;

// ---- The builder -------------------------------------------------------------------------------------------

// The request of one flight tool call, as the tool's parameters give it.
struct FlightRequest {
  std::string name, aircraft_type, coalition, country;
  std::string group_task;
  std::optional<std::int64_t> airdrome_id;
  std::int64_t count = 1;
  std::string start_type = "cold";
  bool start_type_given = false;  // the caller named the start type (the default is 'cold')
  json spawn_position = nullptr;
  std::optional<double> spawn_altitude_m, spawn_speed_kmh;
  std::string skill = std::string(_ME_DEFAULT_SKILL);
  std::optional<std::vector<std::int64_t>> parking_ids;
  std::optional<std::int64_t> pad_group_id, pad_unit_id;
  std::function<std::string(bool rotary)> layer1_extra;
  std::function<json(kestrix::Mission&, const kestrix::FlyingType&, std::string_view category)> pre_build;
  std::function<json(kestrix::Table& flight, const kestrix::FlyingType&, std::string_view category, json& ctx)>
      post_build;
};

// Builds the flight, or refuses before anything is in the mission.
json _build_task_flight(SessionManager& sessions, const std::string& session_id, const FlightRequest& request);

// The request's common parameters read from a tool call.
FlightRequest request_from(const json& params, std::string group_task);

// The AWACS and Refueling tools' layer-1 addition: the airframes that carry the task.
std::vector<std::string> _airframes_carrying(std::string_view group_task);
std::function<std::string(bool)> _rare_task_refusal(std::string group_task, std::string what_it_is);

// Whether the waypoint task tools can write the action a name (an editor action id or a stored task id) means.
bool _add_task_can_build(std::string_view name);
// The transport tool's post-build record: the Transport actions the editor offers the category, and which of
// them the task tools can write.
json _reach(std::string_view category,
            const std::function<bool(std::string_view)>& can_build = _add_task_can_build);

// ---- Registration and guidance ------------------------------------------------------------------------------

// Registers the sixteen flight tools in their order (writing set only).
void register_flight_tools(mcp::Server& server, SessionManager& pool);

const std::string& THREE_ACTS_BLOCK();
extern const std::string ELICITATION_BLOCK;
// Appends the guidance to every flight tool's description once; answers the names considered, sorted.
std::vector<std::string> attach_elicitation_block(mcp::Server& server);

}  // namespace wendral::tools::task_tools
