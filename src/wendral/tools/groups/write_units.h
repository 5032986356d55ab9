// The unit and flight settings tools of the writing set: modify_unit, modify_group, set_group_callsign and
// set_livery, with the lookups and rules they share, callable without the MCP layer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/json.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/tools/groups/write.h"

namespace wendral::tools::write {

// A static object's unit with its static group, or nothing. Only static groups are searched.
std::optional<UnitRecord> _find_static_unit(const kestrix::Mission& mission, std::int64_t unit_id);

// A unit of any kind with its group.
struct FoundUnit {
  GroupRecord record;
  kestrix::Unit unit;
};
// The unit with that id: moving units first, in the lookups' order, then static objects' units.
std::optional<FoundUnit> find_any_unit(const kestrix::Mission& mission, std::int64_t unit_id);

// The mission model's name of a unit's kind ("FlyingUnit", "Vehicle", "Ship", "Static") and of a group's
// ("FlyingGroup", "VehicleGroup", "ShipGroup", "StaticGroup") for a group category.
std::string unit_kind(std::string_view category);
std::string group_kind(std::string_view category);

// An aircraft type's gun belt names in the game's order (belt 1 first); empty for a type without a list.
std::vector<std::string> gun_belts(std::string_view type_id);

// The livery comparison: the warning sentence when an aircraft type's installed liveries lack the id, else none.
using LiveryCheck = std::function<std::optional<std::string>(std::string_view type_id,
                                                             const std::optional<std::string>& livery)>;
LiveryCheck make_livery_not_installed();

// The sentence naming the airframes whose flare or chaff top is not held.
std::string airframe_tops_not_held_text();
// The description with its marker line replaced by the sentence filled to 76 columns; a description without
// exactly one marker is a defect.
std::string _with_airframe_tops_not_held(const std::string& description);
// The same with the sentence already made (airframe_tops_not_held_text()).
std::string _with_airframe_tops_not_held(const std::string& description, const std::string& sentence);
// modify_unit's description as stored, marker line included.
const char* modify_unit_doc();

// Where a group's radio lives ("group", "ship_units", "heliport_unit"); refuses a group that has none.
std::string _radio_target(const kestrix::Group& group, std::string_view kind, std::int64_t group_id);
// Writes a frequency (MHz) and a modulation at the target (nulls not written); the radio report read back.
mcp::json _write_group_radio(const kestrix::Group& group, std::string_view target, std::optional<double> frequency_mhz,
                             std::optional<std::int64_t> modulation);

mcp::json modify_unit(Session& session, const mcp::json& params, const LiveryCheck& livery_not_installed);
mcp::json modify_group(Session& session, const mcp::json& params);
mcp::json set_group_callsign(Session& session, const mcp::json& params);
mcp::json set_livery(Session& session, const mcp::json& params, const LiveryCheck& livery_not_installed);

}  // namespace wendral::tools::write

namespace wendral::tools::write {
const char* modify_group_doc();
const char* set_group_callsign_doc();
const char* set_livery_doc();
}  // namespace wendral::tools::write
