// The wire records: the position forms and their refusals, the waypoint record, and the output records.
#include "wendral/boundary/models.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "wendral/text/pyfmt.h"

namespace wendral::models {

namespace {

using mcp::Field;
namespace t = mcp::types;

// Brings the positions a caller sends into one nested shape, checks the keys of waypoints, and
// converts the reply records to and from JSON. Each position, coordinate pair and waypoint type
// gives the typed-record library a hook that sees the raw value before the fields are validated. A
// hook returns a value that is no object unchanged; otherwise it returns the members to validate
// or throws a refusal whose sentence names what was wrong. The types are built on first use, from
// the inner records outward, and the to_json and from_json pairs further down work apart from
// them.
[[noreturn]] void refuse(const std::string& sentence) { throw mcp::ValueError(sentence); }

// A null member counts as not given, so {"lat_lon": null, "lat": 1, "lon": 2} holds one form and
// not two. `value` must be an object.
json given_members(const json& value) {
  json out = json::object();
  for (auto it = value.begin(); it != value.end(); ++it)
    if (!it.value().is_null()) out[it.key()] = it.value();
  return out;
}

std::string forms_text(const std::vector<std::string>& forms) {
  std::string out;
  for (size_t i = 0; i < forms.size(); ++i) out += (i ? " and " : "") + forms[i];
  return out;
}

// Any one of `keys` is enough for the form to count as used. A lone lat is therefore the flat
// form, and flat_pair can then say that lon is missing.
struct Form {
  const char* name;
  std::vector<std::string> keys;
};

// The checks shared by the two position records up to the choice of one form.
void one_form_checks(const json& given, const std::set<std::string>& taken, const std::vector<Form>& forms,
                     std::string_view forms_text_all, bool geo) {
  // Stray keys are refused before the forms are counted, so {"alt": 5} is told about alt and not
  // merely that no form was given.
  std::set<std::string> other;
  for (auto it = given.begin(); it != given.end(); ++it)
    if (!taken.count(it.key())) other.insert(it.key());
  if (!other.empty()) {
    if (geo) {
      std::string s = "A position here takes latitude and longitude only, " + std::string(forms_text_all) +
                      " -- not " + names(other) + ".";
      // These keys are valid in the other position record, so a caller who sends them is also told
      // why they do not work here.
      if (other.count("x") || other.count("y") || other.count("xy"))
        s += " This tool takes no mission, so there is no map to convert x and y against.";
      refuse(s);
    }
    refuse("A position takes " + std::string(forms_text_all) + " -- not " + names(other) + ".");
  }
  std::vector<std::string> found;
  // Forms are found in the order of the table, not of the caller's keys: {"lat": 1, "xy": {...}}
  // is reported as 2 forms, "xy and flat lat and lon".
  for (const auto& f : forms)
    if (std::any_of(f.keys.begin(), f.keys.end(), [&](const std::string& k) { return given.contains(k); }))
      found.push_back(f.name);
  if (found.size() > 1)
    refuse("A position was given in " + std::to_string(found.size()) + " forms (" + forms_text(found) +
           "); give one: " + std::string(forms_text_all) + ".");
  // Past this line exactly one form is present, and both callers rely on that when they pick their
  // branch.
  if (found.empty()) refuse("A position needs one of " + std::string(forms_text_all) + "; none was given.");
}

// At least one of `a` and `b` must be present, as the sentence works out the missing one from the
// other: with `a` there, it is `b`. Both must be known to exist before given[a] and given[b] are
// read, because [] on a const object does not allow an absent key.
json flat_pair(const json& given, const char* a, const char* b, const char* nested) {
  if (!given.contains(a) || !given.contains(b))
    refuse(std::string("A flat position needs both ") + a + " and " + b + "; " + (given.contains(a) ? b : a) +
           " is missing.");
  // The prefix is empty because the caller wrote the pair flat: the refusal must name "lat", not
  // "lat_lon.lat". An x and y pair has no range to check.
  if (std::string(nested) == "lat_lon") refuse_outside_the_globe(given, "");
  return json{{nested, json{{a, given[a]}, {b, given[b]}}}};
}

}  // namespace

// The base gets the whole sentence and also its two parts, so the field's path need not be cut out
// of the text again.
FieldRefusal::FieldRefusal(std::string field_, std::string rest_)
    : mcp::ValueError(field_ + " " + rest_, field_, rest_) {}

std::string names(const std::set<std::string>& keys) { return pyfmt::quoted_given({keys.begin(), keys.end()}); }

bool is_plain_number(const json& v) {
  // This is true for signed and unsigned integers alike, and false for a boolean, which JSON keeps
  // as a kind of its own.
  if (v.is_number_integer()) return true;
  return v.is_number_float() && std::isfinite(v.get<double>());
}

// The first value out of range ends the check, so with both off the globe only lat is reported. A
// missing member, or one that is no plain number, is passed over here, which leaves it to the
// validation of the fields.
void refuse_outside_the_globe(const json& pair, std::string_view prefix) {
  if (!pair.is_object()) return;
  struct Row {
    const char* key;
    int limit;
    const char* phrase;
  };
  for (const Row& row : {Row{"lat", 90, "the range of a latitude"}, Row{"lon", 180, "the range of a longitude"}}) {
    if (!pair.contains(row.key)) continue;
    const json& v = pair[row.key];
    if (!is_plain_number(v)) continue;
    double d = v.get<double>();
    if (v.is_number_integer() && !v.is_number_unsigned()) d = static_cast<double>(v.get<std::int64_t>());
    // Both ends are allowed: 90 and -90 pass as latitudes, while 90.5 is refused with "lat must be
    // from -90 to 90 degrees, the range of a latitude, not 90.5."
    if (-row.limit <= d && d <= row.limit) continue;
    throw FieldRefusal(std::string(prefix) + row.key, "must be from -" + std::to_string(row.limit) + " to " +
                                                          std::to_string(row.limit) + " degrees, " + row.phrase +
                                                          ", not " + pyfmt::repr(v) + ".");
  }
}

// The object returned has a single member, lat_lon or xy, whichever form came in. For example
// {"lat": 41.5, "lon": 42, "xy": null} loses its null, passes as the flat form and comes back as
// {"lat_lon": {"lat": 41.5, "lon": 42}}.
json position_one_form(const json& value) {
  if (!value.is_object()) return value;
  json given = given_members(value);
  one_form_checks(given, {"lat_lon", "xy", "lat", "lon", "x", "y"},
                  {{"lat_lon", {"lat_lon"}}, {"xy", {"xy"}}, {"flat lat and lon", {"lat", "lon"}},
                   {"flat x and y", {"x", "y"}}},
                  POSITION_FORMS, false);
  // One key of a pair is enough to choose the branch, because a second form has already been
  // refused.
  if (given.contains("lat") || given.contains("lon")) return flat_pair(given, "lat", "lon", "lat_lon");
  if (given.contains("x") || given.contains("y")) return flat_pair(given, "x", "y", "xy");
  // This runs before the nested record's own hook, so a latitude off the globe is reported ahead
  // of a stray key inside lat_lon.
  if (given.contains("lat_lon")) refuse_outside_the_globe(given["lat_lon"], "lat_lon.");
  return given;
}

json geo_position_one_form(const json& value) {
  if (!value.is_object()) return value;
  json given = given_members(value);
  one_form_checks(given, {"lat_lon", "lat", "lon"}, {{"lat_lon", {"lat_lon"}}, {"flat lat and lon", {"lat", "lon"}}},
                  GEO_POSITION_FORMS, true);
  if (given.contains("lat") || given.contains("lon")) return flat_pair(given, "lat", "lon", "lat_lon");
  // lat_lon needs no test for presence: one form was found and the flat one has just been ruled
  // out.
  refuse_outside_the_globe(given["lat_lon"], "lat_lon.");
  return given;
}

// Null members are not dropped here as they are in position_one_form, so {"lat": 1, "lon": 2,
// "alt": null} is refused for its alt. A missing lat or lon is not this hook's concern; the record
// declares both as required.
json only_lat_lon(const json& value) {
  if (!value.is_object()) return value;
  std::set<std::string> other;
  for (auto it = value.begin(); it != value.end(); ++it)
    if (it.key() != "lat" && it.key() != "lon") other.insert(it.key());
  if (!other.empty()) refuse("lat_lon takes lat and lon, not " + names(other) + ".");
  return value;
}

// Works as only_lat_lon does, for the projected pair. Only the keys are looked at, never the size
// of the numbers.
json only_x_y(const json& value) {
  if (!value.is_object()) return value;
  std::set<std::string> other;
  for (auto it = value.begin(); it != value.end(); ++it)
    if (it.key() != "x" && it.key() != "y") other.insert(it.key());
  if (!other.empty()) refuse("xy takes x and y, the map's metres, not " + names(other) + ".");
  return value;
}

// These names must match the fields declared in WaypointSpecType: one declared there but left out
// here would be refused by waypoint_known_keys before it could be validated. The refusal lists
// them in this order.
const std::vector<std::string>& waypoint_fields() {
  static const std::vector<std::string> f = {"position",     "altitude_m",  "speed_kmh",   "type",
                                             "name",         "airdrome_id", "pad_group_id", "pad_unit_id",
                                             "ETA",          "alt_type",    "speed_locked", "formation_template"};
  return f;
}

// Unknown keys are gathered first and refused together, so a caller sees them in one reply. A key
// counts even when its value is null.
json waypoint_known_keys(const json& value) {
  if (!value.is_object()) return value;
  const auto& fields = waypoint_fields();
  std::set<std::string> unknown;
  for (auto it = value.begin(); it != value.end(); ++it)
    if (std::find(fields.begin(), fields.end(), it.key()) == fields.end()) unknown.insert(it.key());
  // A good waypoint leaves here, before any of the refusal's text is put together.
  if (unknown.empty()) return value;
  std::string joined;
  for (size_t i = 0; i < fields.size(); ++i) joined += (i ? ", " : "") + fields[i];
  // The keys get_route writes (the file's own) that a caller copying a waypoint brings, with the field each goes under.
  static const std::map<std::string, std::string> under = {
      {"x", "position.x"},
      {"y", "position.y"},
      {"lat", "position.lat"},
      {"lon", "position.lon"},
      {"alt", "altitude_m (metres)"},
      {"speed", "speed_kmh (km/h: get_route's speed is in m/s, so 3.6 times it)"},
      {"action",
       "type (in this vocabulary the type names the action: get_route's action 'Fly Over Point', 'On Road', 'Off "
       "Road' or a vehicle's formation such as 'Vee' goes under type as it is, where its stored type 'Turning Point' "
       "builds a plain turning point)"},
      {"airdromeId", "airdrome_id"},
      {"helipadId", "pad_unit_id"},
      {"linkUnit", "pad_unit_id"},
  };
  std::string named;
  // Only unknown keys with an entry in `under` get a hint. With "alt" and "foo" given, both are
  // named as not taken, but the hint reads just "alt as altitude_m (metres)".
  for (const std::string& key : unknown)
    if (auto it = under.find(key); it != under.end()) named += (named.empty() ? "" : ", ") + key + " as " + it->second;
  refuse("A waypoint takes " + joined + " -- not " + names(unknown) + "." +
         (named.empty() ? "" : " get_route's keys go under these fields here: " + named + "."));
}

// Text such as "-12" becomes -12 and "007" becomes 7, while "+5", " 5" and "1.5" come back as the
// text they were.
json key_text_as_int(const json& value) {
  if (!value.is_string()) return value;
  const std::string& s = value.get_ref<const std::string&>();
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  // Catches both "" and a lone "-". Neither has a digit, and std::stoll would throw
  // invalid_argument for them, which the catch below does not take.
  if (i == s.size()) return value;
  // std::stoll stops quietly at the first character that is no digit and would read "12ab" as 12,
  // so the whole text is checked beforehand.
  for (size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return value;
  try {
    return json(static_cast<std::int64_t>(std::stoll(s)));
  } catch (const std::out_of_range&) {
    return value;  // too long for the key type: left for the integer check to refuse
  }
}

// ---- Record types ----

mcp::Type LatLonType() {
  // A static inside the function is built on the first call, once even if threads race for it. It
  // also lets PositionType call this function without depending on the order in which globals are
  // set up.
  static const mcp::Type type = t::ignoring_extra(t::record(
      "LatLon",
      {mcp::required("lat", t::number(), "Latitude in decimal degrees"),
       mcp::required("lon", t::number(), "Longitude in decimal degrees")},
      nullptr, only_lat_lon, "Geographic position. Use for anything user-facing."));
  return type;
}

std::string name_too_long(std::size_t length) { return text_too_long("A name", length); }

// With "A name" and 1200 this reads "A name may hold at most 1000 characters, and this one holds
// 1200.", then a blank and `end`. An empty `end` leaves no trailing blank. name_too_long passes
// none and so gets the default declared in the header.
std::string text_too_long(const char* what, std::size_t length, std::string_view end) {
  return std::string(what) + " may hold at most " + std::to_string(kMostNameChars) +
         " characters, and this one holds " + std::to_string(length) + "." + (end.empty() ? "" : " ") +
         std::string(end);
}

// The type is made anew on each call because its refusal depends on `what`. Only the pointer is
// captured, so the text must live as long as the type: a string literal does, the c_str() of a
// temporary does not.
mcp::Type KeptText(const char* what) {
  return t::text(kMostNameChars, [what](std::size_t length) { return text_too_long(what, length); });
}

mcp::Type NameType() {
  static const mcp::Type type = t::text(kMostNameChars, name_too_long);
  return type;
}

mcp::Type XYType() {
  static const mcp::Type type =
      t::ignoring_extra(t::record("XY", {mcp::required("x", t::number()), mcp::required("y", t::number())}, nullptr, only_x_y,
                "DCS internal projected position (theater-dependent meters)."));
  return type;
}

mcp::Type PositionType() {
  // Both fields may be null, so the declaration alone would accept neither or both; the hook is
  // what demands exactly one. The flat forms are not declared as fields because the hook has
  // turned them into a nested pair by the time the fields are validated.
  static const mcp::Type type = t::ignoring_extra(t::record(
      "Position",
      {mcp::with_default("lat_lon", t::optional(LatLonType()), nullptr),
       mcp::with_default("xy", t::optional(XYType()), nullptr)},
      nullptr, position_one_form,
      "A point on the map, in ONE of these forms: {\"lat_lon\": {\"lat\": ...,\n"
      "\"lon\": ...}}; {\"xy\": {\"x\": ..., \"y\": ...}}, the map's own metres; or flat,\n"
      "as the replies give positions: {\"lat\": ..., \"lon\": ...} or {\"x\": ...,\n"
      "\"y\": ...}. Any other key, or two forms at once, is refused -- so a reply\n"
      "that gives a point both ways at once (add_polygon_zone's vertices and\n"
      "centroid) is passed as one of them. Latitude is -90 to 90 and longitude\n"
      "-180 to 180."));
  return type;
}

mcp::Type GeoPositionType() {
  // There is no xy field here, and the hook refuses the key with a reason.
  static const mcp::Type type = t::ignoring_extra(t::record(
      "GeoPosition", {mcp::with_default("lat_lon", t::optional(LatLonType()), nullptr)}, nullptr,
      geo_position_one_form,
      "A point by latitude and longitude ONLY: {\"lat_lon\": {\"lat\": ...,\n"
      "\"lon\": ...}} or flat {\"lat\": ..., \"lon\": ...}. These tools take no\n"
      "mission, so there is no map to convert x and y against: xy, flat x and y,\n"
      "any other key, or two forms at once is refused. Latitude is -90 to 90\n"
      "and longitude -180 to 180."));
  return type;
}

mcp::Type CoalitionType() {
  static const mcp::Type type = t::literal({"blue", "red", "neutral"});
  return type;
}

mcp::Type GroupCategoryType() {
  static const mcp::Type type = t::literal({"plane", "helicopter", "vehicle", "ship", "static"});
  return type;
}

mcp::Type WaypointSpecType() {
  // Built ahead of `type`, whose initialiser copies it into the schema. The 0-40000 m range is
  // only told in this text; the field below is declared as a number without bounds.
  static const std::string altitude =
      "Waypoint altitude in metres. A flight whose lead is flown by a person (its first unit is a Client or "
      "Player) takes GROUND LEVEL unless the person asked for an altitude -- DCS designates at a waypoint's own "
      "altitude, so a steerpoint above the ground designates a point in the air rather than the target under it. 0 "
      "or omitted writes terrain height exactly for such a flight; a value above the ground is written as asked and "
      "reported in altitude_advisories. A vehicle's or ship's waypoint is written at the ground height there, as the "
      "Mission Editor writes it; an altitude given for one is not used, and altitude_advisories says so. " +
      std::string(ALTITUDE_TOP_NOT_HELD);
  // A field made with this may be left out or given as null, and both arrive as null. The defaults
  // named in the descriptions, such as 'Turning Point', 'BARO' or a true speed_locked, are not
  // filled in by this declaration, so whoever reads the record has to treat null as that default.
  auto opt = [](const char* name, mcp::Type type, std::string description = {}) {
    return mcp::with_default(name, t::optional(std::move(type)), nullptr, std::move(description));
  };
  // Rules that span several fields, such as airdrome_id against pad_group_id or the unlocked
  // waypoint an ETA needs, are only described here. The hook looks at key names and each field's
  // type at its own value.
  static const mcp::Type type = t::ignoring_extra(t::record(
      "WaypointSpec",
      {mcp::required("position", PositionType()), opt("altitude_m", t::number(), altitude),
       opt("speed_kmh", t::number()),
       opt("type", t::text(),
           "DCS waypoint type string. Flying: 'Turning Point' (default), 'Fly Over Point', 'TakeOffParking' (cold "
           "start), 'TakeOffParkingHot', 'TakeOff' (runway), 'Land'; a helicopter's waypoint 0 also 'TakeOffGround' "
           "or 'TakeOffGroundHot' (a start from the ground there; get_route's actions 'From Ground Area' and 'From "
           "Ground Area Hot' are taken for them). Ground/ship: 'Turning Point', 'On Road', 'Off "
           "Road'; a vehicle also its formations 'Rank', 'Cone', 'Vee', 'Diamond', 'EchelonL', 'EchelonR' and "
           "'Custom' (get_route's action). A flying type is refused, as a road type or a formation is for an "
           "aircraft. Use the type strings a .miz stores."),
       opt("name", NameType()),
       opt("airdrome_id", t::integer(),
           "Airport ID for takeoff/landing waypoints. Required for 'TakeOffParking', 'TakeOffParkingHot', 'TakeOff', "
           "'Land' UNLESS pad_group_id is given instead. Use list_airfields to find airport IDs."),
       opt("pad_group_id", t::integer(),
           "Recover on a SHIP or FARP instead of an airfield. group_id of a ship group (carrier) or static group "
           "(FARP); the pad unit inside it is located by type. Mutually exclusive with airdrome_id. Only valid on "
           "'Land'."),
       opt("pad_unit_id", t::integer(),
           "Which unit of pad_group_id to land on. Only needed when the group holds more than one pad-capable unit -- "
           "a carrier strike group has several for a helicopter. Given alone on a landing, as get_route shows a landing's "
           "helipadId, it names the ship or FARP that holds that unit."),
       opt("ETA", t::number(),
           "TIME ON TARGET: seconds after the mission start time at which the flight must arrive at this waypoint. "
           "Supplying it MAKES the waypoint a time anchor -- there is no separate lock flag, because a locked arrival "
           "time IS an input and a lock without a time is meaningless. DCS then solves for the SPEED of every waypoint "
           "between this anchor and the previous one whose speed_locked is false, so at least one such waypoint is "
           "required or the route is rejected. Waypoint 0 takes the group's start_time and ignores this field. In "
           "set_route, an ETA equal to the time the waypoint of its index already holds unfixed (get_route's ETA "
           "given back) fixes nothing: the waypoint's time stays worked out; a time the waypoint of its index holds is "
           "taken as read back even below 0."),
       opt("alt_type", t::text(),
           "'BARO' (default) is height above SEA LEVEL. 'RADIO' is height above the ground below the aircraft, and "
           "DCS caps it at 1200 m. Aircraft only. In set_route a waypoint given back at its place (by x/y or by "
           "get_route's lat/lon) without it keeps the reference stored there. An airfield's take-off or landing is written in BARO at the field's "
           "height, as the Mission Editor writes it."),
       opt("formation_template", t::text(),
           "A vehicle's 'Custom' formation point only: the name of its formation template, as get_route shows it."),
       opt("speed_locked", t::boolean(),
           "Default true: this waypoint's speed is what you set and the arrival time follows from it. Set FALSE to "
           "hand the speed to DCS, which solves for the value that meets the next waypoint carrying an ETA. Only "
           "meaningful between two time anchors -- an unlocked speed with no later anchor is a route DCS refuses to "
           "save. Every unlocked waypoint in one span shares ONE solved speed.")},
      nullptr, waypoint_known_keys));
  return type;
}

// ---- Output records ----

namespace {
// An empty optional is written as null, so the key stays in the reply and a reader can count on
// finding it.
template <typename T>
json opt_json(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}
// An absent key and a null both read as empty, which takes back what opt_json writes. The test for
// presence must come first, since [] on a const object needs the key to exist.
template <typename T>
std::optional<T> opt_get(const json& j, const char* key) {
  if (!j.contains(key) || j[key].is_null()) return std::nullopt;
  return j[key].get<T>();
}
}  // namespace

// Fills the object's storage directly. `j` has to be made an object first, or get_ref would throw,
// and emplace_back does not look for an equal key, so each name may be added only once.
void to_json(json& j, const LatLon& v) {
  j = json::object();
  auto& members = j.get_ref<json::object_t&>();
  members.reserve(2);
  members.emplace_back("lat", v.lat);
  members.emplace_back("lon", v.lon);
}
// at() throws when a coordinate is missing, so a partial position is never read as one with 0 in
// it.
void from_json(const json& j, LatLon& v) {
  v.lat = j.at("lat").get<double>();
  v.lon = j.at("lon").get<double>();
}

void to_json(json& j, const TerrainDataStatus& v) {
  j = json{{"theater", v.theater}, {"installed", v.installed}, {"supported", v.supported},
           {"message", opt_json(v.message)}};
}
// Only message may be missing; the other three are read with at() and throw when absent.
void from_json(const json& j, TerrainDataStatus& v) {
  v.theater = j.at("theater").get<std::string>();
  v.installed = j.at("installed").get<bool>();
  v.supported = j.at("supported").get<bool>();
  v.message = opt_get<std::string>(j, "message");
}

void to_json(json& j, const MissionInfo& v) {
  j = json{{"theater", v.theater},
           {"terrain_data", opt_json(v.terrain_data)},
           {"start_time", v.start_time},
           {"coalitions", v.coalitions},
           {"country_roster", v.country_roster},
           {"group_count_by_category", v.group_count_by_category},
           {"title", opt_json(v.title)}};
}
void from_json(const json& j, MissionInfo& v) {
  v.theater = j.at("theater").get<std::string>();
  v.terrain_data = opt_get<TerrainDataStatus>(j, "terrain_data");
  v.start_time = j.at("start_time").get<std::int64_t>();
  v.coalitions = j.at("coalitions").get<std::vector<std::string>>();
  // A missing roster reads as an empty object, whereas group_count_by_category on the next line is
  // required.
  v.country_roster = j.contains("country_roster") ? j["country_roster"] : json::object();
  v.group_count_by_category = j.at("group_count_by_category");
  v.title = opt_get<std::string>(j, "title");
}

void to_json(json& j, const UnitSummary& v) {
  j = json{{"unit_id", v.unit_id}, {"name", v.name},         {"type", v.type},
           {"skill", opt_json(v.skill)}, {"position", v.position}, {"heading_deg", opt_json(v.heading_deg)}};
}
// skill and heading_deg come back empty when absent or null. That keeps an unknown heading apart
// from a heading of 0, due north.
void from_json(const json& j, UnitSummary& v) {
  v.unit_id = j.at("unit_id").get<std::int64_t>();
  v.name = j.at("name").get<std::string>();
  v.type = j.at("type").get<std::string>();
  v.skill = opt_get<std::string>(j, "skill");
  v.position = j.at("position").get<LatLon>();
  v.heading_deg = opt_get<double>(j, "heading_deg");
}

void to_json(json& j, const GroupSummary& v) {
  // Member by member into room made for all of them: a listing makes one per group.
  j = json::object();
  auto& members = j.get_ref<json::object_t&>();
  // The count matches the members added below. A new member should raise it, or the storage has to
  // grow and move partway through.
  members.reserve(7);
  members.emplace_back("group_id", v.group_id);
  members.emplace_back("name", v.name);
  members.emplace_back("coalition", v.coalition);
  members.emplace_back("country", v.country);
  members.emplace_back("category", v.category);
  members.emplace_back("unit_count", v.unit_count);
  // emplace_back returns the pair just added, so the position is written straight into its place
  // and no temporary object is made and moved.
  to_json(members.emplace_back("position", nullptr).second, v.position);
}
void from_json(const json& j, GroupSummary& v) {
  v.group_id = j.at("group_id").get<std::int64_t>();
  v.name = j.at("name").get<std::string>();
  v.coalition = j.at("coalition").get<std::string>();
  v.country = j.at("country").get<std::string>();
  v.category = j.at("category").get<std::string>();
  v.unit_count = j.at("unit_count").get<std::int64_t>();
  v.position = j.at("position").get<LatLon>();
}

void to_json(json& j, const SessionInfo& v) {
  j = json{{"session_id", v.session_id},
           {"source_path", opt_json(v.source_path)},
           {"dirty", v.dirty},
           {"mission", v.mission},
           {"skipped_content", v.skipped_content},
           {"unknown_types", v.unknown_types},
           {"repaired", v.repaired},
           {"unmodelled_keys", v.unmodelled_keys}};
  // Added after the others, so it comes last, and with no note the key is missing altogether. The
  // other optional member, source_path, is written as null instead.
  if (v.dcs_version_note) j["dcs_version_note"] = *v.dcs_version_note;
}
void from_json(const json& j, SessionInfo& v) {
  v.session_id = j.at("session_id").get<std::string>();
  v.source_path = opt_get<std::string>(j, "source_path");
  v.dirty = j.at("dirty").get<bool>();
  v.mission = j.at("mission").get<MissionInfo>();
  // These four may be missing and then read as empty, three as arrays and unmodelled_keys as an
  // object. A null that is present is kept as null, because only presence is tested.
  v.skipped_content = j.contains("skipped_content") ? j["skipped_content"] : json::array();
  v.unknown_types = j.contains("unknown_types") ? j["unknown_types"] : json::array();
  v.repaired = j.contains("repaired") ? j["repaired"] : json::array();
  v.unmodelled_keys = j.contains("unmodelled_keys") ? j["unmodelled_keys"] : json::object();
  v.dcs_version_note = opt_get<std::string>(j, "dcs_version_note");
}

}  // namespace wendral::models
