// The records that cross the MCP wire: positions in four forms, waypoints, session and mission summaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/json.h"
#include "mcp/types.h"

namespace wendral::models {

using json = mcp::json;

// The refusal of one field inside a value: its text is `field`, a blank and `rest`; `field` is the
// field's path inside the value as the caller wrote it ("lat", "lat_lon.lat").
struct FieldRefusal : mcp::ValueError {
  FieldRefusal(std::string field, std::string rest);
};

inline constexpr std::string_view POSITION_FORMS =
    R"({"lat_lon": {"lat": ..., "lon": ...}}, {"xy": {"x": ..., "y": ...}}, or flat {"lat": ..., "lon": ...} or {"x": ..., "y": ...})";
inline constexpr std::string_view GEO_POSITION_FORMS =
    R"({"lat_lon": {"lat": ..., "lon": ...}} or flat {"lat": ..., "lon": ...})";

// Keys a call gave for a refusal: sorted by code point, each quoted, joined by ", ", cut as pyfmt::quoted_given cuts.
std::string names(const std::set<std::string>& keys);
// An integer or a floating number, not a boolean, and finite.
bool is_plain_number(const json& value);
// Raises FieldRefusal for a lat or lon (in that order) that is a plain number off the globe.
void refuse_outside_the_globe(const json& pair, std::string_view prefix);

// The hooks that run on a caller's raw value before the record's fields are validated.
json position_one_form(const json& value);
json geo_position_one_form(const json& value);
json only_lat_lon(const json& value);
json only_x_y(const json& value);
json waypoint_known_keys(const json& value);
// A pylon key given as whole-number text ("-?[0-9]+") becomes that integer; anything else is unchanged.
json key_text_as_int(const json& value);

// How many characters a name the caller gives may hold: a group's, a unit's, a static's, a zone's, a FARP's, a
// site's, a waypoint's, a drawing's. The editor's own missions name nothing longer than a few dozen characters. A
// name is repeated in its units' and statics' names and in the reply, so a name of megabytes would make a mission
// no editor shows and a reply no client reads: such a name is refused before anything is built.
inline constexpr std::size_t kMostNameChars = 1000;

// A name's text, held to kMostNameChars.
mcp::Type NameType();
// The refusal of a name of `length` characters, past kMostNameChars.
std::string name_too_long(std::size_t length);
// Another text the caller gives that the mission keeps and a reply repeats (a trigger's comment, a callsign, a
// livery), held to the same kMostNameChars: `what` names it in the refusal ("A comment").
mcp::Type KeptText(const char* what);
// The refusal of such a text of `length` characters, ending with `end`.
std::string text_too_long(const char* what, std::size_t length, std::string_view end = "Nothing was changed.");

// The record types, declared through the typed-record library (validation and schema).
mcp::Type LatLonType();
mcp::Type XYType();
mcp::Type PositionType();
mcp::Type GeoPositionType();
mcp::Type WaypointSpecType();
mcp::Type CoalitionType();
mcp::Type GroupCategoryType();

// What the waypoint altitude's description says of the editor's top it does not hold.
inline constexpr std::string_view ALTITUDE_TOP_NOT_HELD =
    "The Mission Editor's box takes 0-40000 m and, for an aircraft, no more than its type's ceiling; this server "
    "does not hold the ceilings, so only the 0-40000 m is checked, for every type.";

// The waypoint record's field names, in declaration order.
const std::vector<std::string>& waypoint_fields();

// ---- Output records, written in their field order ----

struct LatLon {
  double lat = 0;
  double lon = 0;
};

struct TerrainDataStatus {
  std::string theater;
  bool installed = false;
  bool supported = false;
  std::optional<std::string> message;
};

struct MissionInfo {
  std::string theater;
  std::optional<TerrainDataStatus> terrain_data;
  std::int64_t start_time = 0;
  std::vector<std::string> coalitions;
  json country_roster = json::object();
  json group_count_by_category = json::object();
  std::optional<std::string> title;
};

struct UnitSummary {
  std::int64_t unit_id = 0;
  std::string name;
  std::string type;
  std::optional<std::string> skill;
  LatLon position;
  std::optional<double> heading_deg;
};

struct GroupSummary {
  std::int64_t group_id = 0;
  std::string name;
  std::string coalition;
  std::string country;
  std::string category;
  std::int64_t unit_count = 0;
  LatLon position;
};

struct SessionInfo {
  std::string session_id;
  std::optional<std::string> source_path;
  bool dirty = false;
  MissionInfo mission;
  json skipped_content = json::array();
  json unknown_types = json::array();
  json repaired = json::array();
  json unmodelled_keys = json::object();
  std::optional<std::string> dcs_version_note;  // left out of the written object when absent
};

void to_json(json& j, const LatLon& v);
void from_json(const json& j, LatLon& v);
void to_json(json& j, const TerrainDataStatus& v);
void from_json(const json& j, TerrainDataStatus& v);
void to_json(json& j, const MissionInfo& v);
void from_json(const json& j, MissionInfo& v);
void to_json(json& j, const UnitSummary& v);
void from_json(const json& j, UnitSummary& v);
void to_json(json& j, const GroupSummary& v);
void from_json(const json& j, GroupSummary& v);
void to_json(json& j, const SessionInfo& v);
void from_json(const json& j, SessionInfo& v);

}  // namespace wendral::models
