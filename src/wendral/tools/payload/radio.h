// The aircraft radio tools of the writing set: a flying unit's preset channels (list, set one, set several,
// set the primary, reset to the type's defaults, count) and a flight's intra-flight frequency, with the unit
// and group lookups and radio checks they share, callable without the MCP layer.
#pragma once

#include <cstdint>
#include <string>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/text/errors.h"

namespace wendral::tools::radio {

using mcp::json;

// A radio tool's refusal of a value: its text is the sentence the user reads.
struct RadioRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The plane or helicopter unit of that id; refuses an id naming nothing or a ground, ship or static object.
kestrix::Unit _resolve_flying_unit(const kestrix::Mission& mission, std::int64_t unit_id);
// The plane or helicopter group of that id; refuses an id naming nothing or another kind of group.
kestrix::Group _resolve_flying_group(const kestrix::Mission& mission, std::int64_t group_id);

// Refuses a unit without a radio block.
void _check_has_radio(const kestrix::Table& unit);
// The unit's stored record of that radio; refuses a radio id the block lacks, listing the valid ones.
kestrix::Table& _validate_radio_id(const kestrix::Table& unit, std::int64_t radio_id);
// Refuses a channel the radio record lacks, listing the valid ones.
void _validate_channel(const kestrix::Table& radio, std::int64_t channel, std::int64_t radio_id,
                       const std::string& unit_name);
// One {radio_id, channel_count, channels} per radio of the unit's block, ascending by radio id; channel keys
// are decimal texts in ascending numeric order.
json _radio_snapshot(const kestrix::Table& unit);

json list_radios(SessionManager& pool, const json& params);
json set_radio_channel_preset(SessionManager& pool, const json& params);
json set_radio_presets(SessionManager& pool, const json& params);
json set_default_preset_channel(SessionManager& pool, const json& params);
json reset_radio_presets(SessionManager& pool, const json& params);
json set_intra_flight_frequency(SessionManager& pool, const json& params);
json num_radio_channels(SessionManager& pool, const json& params);

// Registers the seven radio tools in their fixed order. Called only for the writing set.
void register_(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::radio
