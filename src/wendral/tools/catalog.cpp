// The catalogue tools over an open mission's map: airfields, the map's TACAN beacons, parking stands.
#include "wendral/tools/catalog.h"

#include <algorithm>

#include "mcp/types.h"
#include "wendral/gamedata/theater_names.h"
#include "wendral/install/airfield_radio.h"
#include "wendral/install/dcs_beacons.h"
#include "wendral/mission/coalitions.h"
#include "wendral/mission/coords.h"
#include "wendral/mission/parking.h"
#include "wendral/mission/stands.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/registration.h"

namespace wendral::tools::catalog {

using json = nlohmann::ordered_json;
namespace t = mcp::types;

namespace {

// The description a client reads for list_airfields, handed unchanged to add_tool. The keys from
// id to runways are set in list_airfields, while the radio and TACAN keys are merged in from
// airfield_radio, so a change of keys in either place needs a change here.
constexpr const char* kListAirfieldsDoc =
    "List every airfield of the mission's map: [{id, name, coalition, lat, lon, parking_total, runways, atc, "
    "atc_status, tacan, tacan_status}], sorted by name.\n\n"
    "- id is the airdrome_id the task tools take, and add_waypoint's takeoff and landing types.\n"
    "- coalition is who owns the field in this mission. A flight may be based at any airfield whichever side owns "
    "it, as in the Mission Editor; set_airbase_coalition changes an airfield's side when the user asks for it.\n"
    "- atc is in HERTZ and holds only the bands the game gives (hf, vhf_low, vhf_high, uhf); most airfields of some "
    "maps list one band alone. A missing band means the game has none, never a frequency of 0 Hz.\n"
    "- tacan is {channel, callsign}, absent on most airfields of some maps. It carries no X/Y mode because the game "
    "records none for airfield TACANs. A channel outside 1-126 comes as the game has it, with a note that it cannot "
    "be tuned.\n"
    "- atc_status and tacan_status: \"available\" (a value is present); \"none_in_dcs\" (the game's own data was read "
    "and gives this airfield none: a fact about the airfield); \"unknown\" (the game's data for this map could not "
    "be read: no installation found, the map not installed in the game, or its file not in a readable form). "
    "\"unknown\" is a question without an answer: never tell the user it means \"no ATC\" or \"no TACAN\". The "
    "terrain pack does not supply this data and the Terrain Manager will not change it; dcs_install_report says what "
    "is missing.\n"
    "- To choose a carrier's or tanker's TACAN channel use list_tacan_beacons: it covers every beacon of the map, not "
    "only those of airfields.\n"
    "- Helipad-only sites are not in this list; find them through list_parking_spots by their stands that take "
    "helicopters.";

// The description a client reads for list_tacan_beacons. The reply is built wholly by dcs_beacons
// and its to_json, so this text has to follow that code and not the short handler below. It
// carries the rule that a null mode counts as both X and Y, which the handler does not apply
// itself.
constexpr const char* kListTacanBeaconsDoc =
    "List the TACAN channels the mission's map already occupies with its own navigation beacons. Consult it BEFORE "
    "choosing a TACAN channel for a carrier or a tanker (both an \"ActivateBeacon\" task added with add_task on the "
    "group's waypoint 0, or changed with modify_task for a beacon a tool placed itself).\n\n"
    "A channel that collides with a map beacon fails in flight, the aircraft locking the wrong station, not at build "
    "time: neither validate nor loading the mission catches it. That is why nothing here defaults a channel: the "
    "Mission Editor picks 1X for a new beacon whatever the mission already uses, and the game's own missions key a "
    "carrier's TACAN to its hull number (CVN-71 to 71, CVN-73 to 73), which collides with map beacons on some maps "
    "(channel 72 on Iraq, 75 on Afghanistan).\n\n"
    "Returns {available, theater, beacons, reason}:\n"
    "- available: false when the installation, the map's terrain folder or its beacon table could not be read. The "
    "mission stays buildable, but without a collision check.\n"
    "- theater: the map inspected, by its catalogue name.\n"
    "- beacons: [{channel, mode, callsign, name}] sorted by channel, then mode (null first, then \"X\", then \"Y\"). "
    "mode is \"X\", \"Y\" or null: the game records no frequency for most beacons, and null means the mode is not "
    "known, so treat such a beacon as occupying both modes (a carrier on 73Y does not collide with a map beacon on "
    "73X, but with the mode unknown that cannot be relied on). A channel outside 1-126 carries a note.\n"
    "- reason: null when beacons were found; \"This theater has no pre-placed TACAN beacons.\" when the table was "
    "read and holds none; else why the table could not be read.\n\n"
    "The list is read live from the installation, so it follows the user's own game version.";

// The description a client reads for list_parking_spots. Its keys are those stand_entry writes, in
// the same order. The promise that a given aircraft_type returns only free, fitting stands is kept
// by the free_parking_slots branch of the handler; without a type nothing is filtered.
constexpr const char* kListParkingSpotsDoc =
    "List an airfield's parking stands: [{parking_id, slot_name, free, airplanes, helicopter, large, shelter, "
    "length_m, width_m, height_m, lat, lon}].\n\n"
    "- airdrome_id comes from list_airfields.\n"
    "- aircraft_type is optional and RECOMMENDED: given, only stands that are free AND physically fit that aircraft "
    "are returned, by the game's own rule (length, width and height, plus the helicopter/aeroplane split). Omitted, "
    "all stands are returned and the dimensions must be checked by the caller.\n"
    "- SIZE IS THE BINDING CONSTRAINT, not the flags. A stand can take aeroplanes, be neither large nor sheltered and "
    "still be far too small: a stand of 21.0 by 15.0 m cannot take an aircraft 17.53 m wide. Compare length_m, "
    "width_m and height_m with the aircraft's own dimensions, or pass aircraft_type. large is no size summary: it is "
    "false on every stand of every shipped map. The game silently moves an aircraft placed on a stand it does not "
    "fit, so the mission would not match the request.\n"
    "- parking_id is the identifier; slot_name is only a printed label and not always unique (one airfield has two "
    "stands of one name and very different sizes, another seven of one name). Always place by parking_id and quote "
    "slot_name to the user only for recognition. parking_id values go into a task tool's parking_ids to override "
    "automatic allocation.\n"
    "- free is false for a stand an aircraft or a static object of the mission already stands on.\n"
    "- height_m is 0 or null where the map gives no height limit; lat and lon are decimal degrees.";

// The map of the session's open mission, checked at both levels: no mission, or a mission without
// a terrain, throws std::logic_error, whereas a wrong id or type from the caller throws
// CatalogRefusal. The reference points into the mission, so it must not be kept past the mission's
// life.
const kestrix::Terrain& terrain_of(const Session& session) {
  if (!session.mission || !session.mission->terrain)
    throw std::logic_error("the open mission " + session.session_id + " has no map");
  return *session.mission->terrain;
}

// Six decimals of a degree are about 0.11 m of latitude, finer than a stand needs, and keep the
// reply short: 41.12345678 becomes 41.123457.
double six(double v) { return pyfmt::round(v, 6); }

// Builds one object per airport, each paired with its name as the sort key, then sorts the pairs
// and moves the objects into the reply. An unknown aircraft or airfield cannot arise here, so the
// handler raises no refusal of its own.
json list_airfields(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  const kestrix::Terrain& terrain = terrain_of(session);
  const std::string map_name = terrain.name();
  std::vector<std::pair<std::string, json>> entries;
  for (const auto& a : terrain.airport_list()) {
    const kestrix::LatLng ll = coords::latlng_of(terrain.point(a->position.x, a->position.y));
    json e;
    e["id"] = a->id;
    e["name"] = a->name;
    e["coalition"] = coalitions::to_api(a->coalition);
    e["lat"] = six(ll.lat);
    e["lon"] = six(ll.lng);
    e["parking_total"] = a->parking_slots.size();
    // Set to an array first, so an airfield without runways shows [] and not a missing key or
    // null.
    e["runways"] = json::array();
    for (const kestrix::Runway& r : a->runways) e["runways"].push_back(r.name);
    // Every key of the radio object is copied in after the fields above, so one that shared a name
    // with them, such as "name", would replace the value already set. The lookup takes the
    // terrain's own name, not the catalogue name the beacon handler uses.
    const json radio = airfield_radio::for_airport(map_name, *a);
    for (auto it = radio.begin(); it != radio.end(); ++it) e[it.key()] = it.value();
    entries.emplace_back(a->name, std::move(e));
  }
  // Names compare byte by byte, so capitals come before small letters ("Zeta" before "alpha").
  // Airfields of equal name keep the order of airport_list, which a plain sort would not promise.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  json out = json::array();
  for (auto& [name, e] : entries) out.push_back(std::move(e));
  return out;
}

// Needs the session only to learn which map is open; the mission's own beacons are not consulted.
// The result is passed on as it comes, with its available flag and reason, so an unreadable table
// is for the caller to notice.
json list_tacan_beacons(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  // The beacon lookup goes by catalogue name, so the terrain's class name is translated first.
  const std::string theatre = theater_names::catalog_name(terrain_of(session).type().class_name);
  return dcs_beacons::tacan_beacons(theatre).to_json();
}

// One stand as the reply shows it. "free" is derived from unit_id, so it is right only once the
// parked aircraft and statics have been marked on the airport; list_parking_spots does that before
// it calls here.
json stand_entry(const kestrix::Terrain& terrain, const kestrix::ParkingSlot& s) {
  const kestrix::LatLng ll = coords::latlng_of(terrain.point(s.position.x, s.position.y));
  json e;
  e["parking_id"] = s.crossroad_idx;
  e["slot_name"] = s.slot_name;
  e["free"] = !s.unit_id.has_value();
  e["airplanes"] = s.airplanes;
  e["helicopter"] = s.helicopter;
  e["large"] = s.large;
  e["shelter"] = s.shelter;
  e["length_m"] = s.length;
  e["width_m"] = s.width;
  // An absent height becomes null and a stored 0 stays 0. Both arms are wrapped in json because
  // the conditional needs one common type.
  e["height_m"] = s.height ? json(*s.height) : json(nullptr);
  e["lat"] = six(ll.lat);
  e["lon"] = six(ll.lng);
  return e;
}

// Finds the airfield, marks its occupied stands, chooses stands with or without an aircraft type,
// then writes an entry for each. A valid type that no free stand fits gives an empty list, not a
// refusal.
json list_parking_spots(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  const kestrix::Terrain& terrain = terrain_of(session);
  const std::int64_t id = p["airdrome_id"].get<std::int64_t>();
  kestrix::Airport* airport = terrain.airport_by_id(id);
  if (!airport)
    throw CatalogRefusal("No airfield with id " + std::to_string(id) + ". Use list_airfields to find valid ids.");
  // Stands under the mission's parked aircraft and statics are marked before the type is looked at, so such a
  // stand is never reported free, as the stand allocation of the flight and group tools sees it.
  stands::mark_parked_aircraft(*session.mission, *airport);
  parking::mark_static_occupied(*session.mission, *airport);
  // Pointers into the airport's own stands, so the entries show the marks just made. The stands
  // must not be added to or removed before the entries are written.
  std::vector<const kestrix::ParkingSlot*> chosen;
  // An omitted aircraft_type arrives as null through its registered default. This branch keeps
  // occupied stands too, with free set to false.
  if (p["aircraft_type"].is_null()) {
    for (const kestrix::ParkingSlot& s : airport->parking_slots) chosen.push_back(&s);
  } else {
    const std::string type = p["aircraft_type"].get<std::string>();
    // Tested before fit_of, so a mistyped name is refused by name and cannot be taken for an
    // airfield with no room.
    if (!lookup_flying_type(type))
      throw CatalogRefusal("Unknown aircraft type " + pyfmt::repr(type) + ". Use list_unit_types to find valid ids.");
    for (kestrix::ParkingSlot* s : stands::free_parking_slots(*airport, stands::fit_of(type))) chosen.push_back(s);
  }
  json out = json::array();
  for (const kestrix::ParkingSlot* s : chosen) out.push_back(stand_entry(terrain, *s));
  return out;
}

}  // namespace

// Aeroplanes are searched first, so a name held by both maps would resolve to the aeroplane. The
// result tests false when neither map has the type, which is how list_parking_spots tells an
// unknown one.
kestrix::FlyingTypeRef lookup_flying_type(std::string_view unit_type) {
  if (auto plane = kestrix::plane_map().find(unit_type)) return plane;
  return kestrix::helicopter_map().find(unit_type);
}

// Registers the tools in the order of the calls below. The handlers keep a pointer to sessions, so
// the session manager must outlive every call the server makes to them.
void register_(mcp::Server& server, SessionManager& sessions) {
  auto add = [&](const char* name, const char* doc, std::vector<mcp::Field> params, mcp::Type result, PoolTool fn) {
    SessionManager* pool = &sessions;
    // Each tool gets session_id as its first parameter here, so the lists below leave it out:
    // list_parking_spots ends up with session_id, airdrome_id, aircraft_type. The lambda under it
    // captures pool and fn by value because both are locals of add, gone before a client calls.
    params.insert(params.begin(), mcp::required("session_id", t::text()));
    server.add_tool(name, doc, std::move(params), std::move(result),
                    [pool, fn](mcp::json& args) -> mcp::json { return fn(*pool, args); });
  };
  // 1-6: list_theaters, list_unit_types, list_weapons, list_weapon_settings, list_templates and list_liveries
  // register here, in this order.
  add("list_airfields", kListAirfieldsDoc, {}, t::list(t::dict()), list_airfields);
  add("list_tacan_beacons", kListTacanBeaconsDoc, {}, t::dict(), list_tacan_beacons);
  // The null default is what the handler's is_null test relies on; any other default would send a
  // call without a type into the type lookup.
  add("list_parking_spots", kListParkingSpotsDoc,
      {mcp::required("airdrome_id", t::integer()),
       mcp::with_default("aircraft_type", t::optional(t::text()), nullptr)},
      t::list(t::dict()), list_parking_spots);
  // list_runways and list_helipads register here, in this order.
}

}  // namespace wendral::tools::catalog
