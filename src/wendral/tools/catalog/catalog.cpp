// The catalogue tools: theatres, unit types, weapons and store settings, group templates and liveries, and over
// an open mission's map its airfields, the map's TACAN beacons, parking stands, runways and helipads.
#include "wendral/tools/catalog/catalog.h"

#include <algorithm>
#include <set>

#include "mcp/types.h"
#include "wendral/gamedata/ed_launcher_settings.h"
#include "wendral/gamedata/ed_static_objects_data.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/pylon_rules.h"
#include "wendral/gamedata/theater_names.h"
#include "wendral/install/airfield_radio.h"
#include "wendral/install/dcs_beacons.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/install/ed_countries.h"
#include "wendral/install/me_templates.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/groups/flight_skill.h"
#include "wendral/install/livery_catalogue.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/mission/groups/parking.h"
#include "wendral/mission/groups/railway.h"
#include "wendral/mission/groups/stands.h"
#include "wendral/placement/flight.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/registration.h"

namespace wendral::tools::catalog {

using json = nlohmann::ordered_json;
namespace t = mcp::types;

namespace {

// list_airfields writes the keys from id to runways itself, while atc, tacan and their statuses
// are merged in from airfield_radio::for_airport. A key changed in either place must be changed in
// this text too.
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

// list_tacan_beacons passes on the JSON of dcs_beacons unchanged, so the keys and the reason
// sentence quoted here have to agree with what is produced there.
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

// The keys stand in the order stand_entry writes them. What is said of free rests on mark_stands
// having run before the entries are made.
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
    "- free is false for a stand a static object of the mission stands on, one a parked aircraft stands on (every "
    "stand within 15 m of it), and one a parked aircraft names by its parking or parking_id: an older file's "
    "aircraft can name another stand than the one it stands on.\n"
    "- height_m is 0 or null where the map gives no height limit; lat and lon are decimal degrees.";

constexpr const char* kListTheatersDoc =
    "List the theatres this release supports: [{name, terrain_data_installed}], one entry each.\n\n"
    "- name is the name to use with new_miz.\n"
    "- terrain_data_installed says whether the theatre's terrain pack is on this machine; with it the elevation, "
    "water and line-of-sight queries work there.\n"
    "Every theatre listed is built from the game's own data for that map. A pack that is not installed comes from "
    "the wendral Terrain Manager; new_miz says how.";

// The aircraft named here as omitted are plain text, while the omission itself is decided by
// flight_common::is_refused_aircraft_type. A change to that rule needs a change here.
constexpr const char* kListUnitTypesDoc =
    "List the DCS unit types of one category: category is one of 'plane', 'helicopter', 'vehicle', 'ship', "
    "'static' or 'train'.\n\n"
    "Returns [{id, name}] sorted by id. id is the DCS type string to use in set_payload and in the group and flight "
    "builders; name is the same text as id (the type string itself, not a display label).\n"
    "- There is no filtering by country: every type in the game's catalogue is returned whatever country fields it, "
    "except the aircraft every flight builder refuses because no country in DCS fields them: 'F-14A' (use "
    "'F-14A-135-GR-Early'), 'F-4E' (use 'F-4E-45MC') and 'SH-3W' (no fielded successor); they are omitted, not "
    "listed.\n"
    "- Railway cars (locomotives and wagons) are not listed under 'vehicle', because DCS moves them only as part of "
    "a train; category 'train' lists them as [{id, name, kind}], kind \"locomotive\" or \"wagon\": the cars that "
    "add_vehicle_group takes with vehicle_type \"Train\" and wagons.\n"
    "- A type a community mod adds, read from the user's mod export, also carries mod (the mod's name) and "
    "mod_version; a mission using one needs that mod installed to fly.\n"
    "- Planes and helicopters also carry default_task and human_cockpit. default_task is the group task the Mission "
    "Editor gives the aircraft when it is placed: the builder to use for a flight the user named without a task.\n"
    "- human_cockpit says whether a player can fly the aircraft in DCS. A Client slot can be made on any aircraft, as "
    "the Mission Editor allows; on one with human_cockpit false a player who takes the slot is put in spectator mode: "
    "build it if the user asks, and tell them so.";

// The pylon numbers are keys of a JSON object, so a caller receives them as text, such as "2", in
// ascending numeric order.
constexpr const char* kListWeaponsDoc =
    "List the stores each pylon of an aircraft takes. unit_type is a DCS type string such as 'FA-18C_hornet', found "
    "with list_unit_types and the category 'plane' or 'helicopter'.\n\n"
    "Returns {pylon_number: [{name, clsid, weight}, ...]} for each pylon that has at least one loadable store. clsid "
    "is what set_payload expects; name is the human-readable label. A store that has settings of its own (fuzes, "
    "delays, a laser code) carries settings: true, and list_weapon_settings with its CLSID lists them.\n"
    "Applies only to planes and helicopters: vehicles, ships and statics have no pylons.";

constexpr const char* kListWeaponSettingsDoc =
    "List the settings one store takes: what goes into a pylon's settings for set_payload and replace_payload (a "
    "pylon being {\"CLSID\": ..., \"settings\": {key: value, ...}}); both tools check what they are given against "
    "this list. clsid is the store as list_weapons gives it, whose settings: true marks the stores that have any.\n\n"
    "Returns {clsid, known, settings, editor_also_writes}:\n"
    "- known false means nothing is listed for the store and its settings are not checked. An empty settings with "
    "known true means the store takes none.\n"
    "- settings: one entry per setting, in the editor's order: {key, label, kind, default, ...}. key is what to "
    "write (not the label); kind is \"choice\", \"number\" or \"laser_code\"; default is what the editor starts the "
    "setting at, as a file holds it.\n"
    "- A choice has values: [{value, name, shown_as, also_writes}]: value is what to write; also_writes is a key the "
    "editor writes with that choice, and its value.\n"
    "- A number has min, max and step; a value between two steps is refused. fixed_in_the_editor marks a number "
    "whose default alone is taken.\n"
    "- unit is the unit of the value WRITTEN (such as \"s\", \"m\", \"Hz\", \"rad/s\"), while the editor shows some "
    "values in another unit (feet for a value written in metres): shown_as gives the editor's figure, under each "
    "value for a choice and as its range for a number.\n"
    "- A laser code has digits, lowest_digits and highest_digits: the code's length and the lowest and highest each "
    "digit may be, place by place.\n"
    "- shown_when is the editor's condition for showing the setting, a list of tests {id, value, bNot} joined by "
    "\"or\" or \"and\", such as a delay keyed to one fuze shown while that fuze is fitted; bNot true turns a test "
    "round.\n"
    "- editor_also_writes holds the keys the editor adds to every settings table of the store, \"NFP_PRESID\" and, "
    "where the store's preset has a version, \"NFP_PRESVER\"; it is left out for a store with no preset.\n"
    "The list is that of the game version the store-settings data was read from; a mission saved by an earlier DCS "
    "may carry settings under older keys, which are left as they are when a mission is opened and saved.";

// The keys are named in the order of the reply, which list_templates arranges on purpose so that
// the templates come first.
constexpr const char* kListTemplatesDoc =
    "List the Mission Editor's group templates: the game's own and the ones the user saved in the editor. "
    "add_template_group places one by name.\n\n"
    "- kind (\"vehicle\", \"ship\", \"plane\" or \"helicopter\") keeps only templates saved from that kind of group; "
    "country keeps only templates saved for that country. Omitted, each means all.\n"
    "Returns {templates, count, shipped_count, yours_count, files, skipped_unknown_units, reason}:\n"
    "- templates: [{name, kind, placeable, source, country, unit_count, units}] sorted by name. name is what "
    "add_template_group takes as its template. placeable is true for a vehicle or ship template: add_template_group "
    "does not place an aircraft template. source is \"shipped\" (the game's own) or \"yours\". country is the only "
    "country under which the editor lists the template (null when it has none). units is [{type, count}] per unit "
    "type, in the order each type first occurs.\n"
    "- count, shipped_count and yours_count count the templates listed.\n"
    "- files: {shipped, yours}, the files read (null where none was found). The user's file is templates.lua in the "
    "MissionEditor folder of the user's Saved Games\\DCS profile, where the editor saves templates.\n"
    "- skipped_unknown_units: templates left out, from either file, because a unit type in them is not one this "
    "installation knows, as the editor leaves them out.\n"
    "- reason: present only when no template could be read, saying why.\n"
    "A template the user saved under the name of one of the game's own, and different from it, is listed as "
    "\"<name>-copy\", as in the editor's own list.";

constexpr const char* kListLiveriesDoc =
    "List the liveries installed for an aircraft type: [{name, id}] sorted by name. unit_type is a DCS type string; "
    "use list_unit_types to find it.\n\n"
    "id is what set_livery expects; an empty text given to set_livery reverts to the default livery. Applies only "
    "to planes and helicopters.";

constexpr const char* kListRunwaysDoc =
    "List an airfield's runways: one record {name, heading, id, main} per runway. name is the runway designator "
    "(for example \"22-04\"); heading is in degrees, the heading of the main approach; main is {name, heading, "
    "beacons}, the designator, heading and beacons of that end. airdrome_id comes from list_airfields.";

// These are six of the keys of a list_parking_spots entry, made by the same stand_entry, so a
// parking_id read here means the same stand there.
constexpr const char* kListHelipadsDoc =
    "List the stands of an airfield that helicopters can use (those with helicopter true): many airfields mix "
    "helicopter stands in with fixed-wing ramps, and this keeps only those. airdrome_id comes from list_airfields.\n\n"
    "Returns [{parking_id, slot_name, free, large, lat, lon}]: parking_id is the identifier to place by (a task "
    "tool's parking_ids); slot_name only a printed label, not always unique; free is false for a stand an aircraft "
    "or a static object of the mission already stands on or a parked aircraft names; lat and lon are decimal degrees.";

// Throws std::logic_error rather than CatalogRefusal, since a session without a map is a state of
// the program and not a bad argument. The reference belongs to the session's mission and must not
// be kept beyond it.
const kestrix::Terrain& terrain_of(const Session& session) {
  if (!session.mission || !session.mission->terrain)
    throw std::logic_error("the open mission " + session.session_id + " has no map");
  return *session.mission->terrain;
}

// Six decimals of a degree are about 0.11 m of latitude, finer than a parking stand needs, and
// they keep the replies short.
double six(double v) { return pyfmt::round(v, 6); }

// ---- type maps -------------------------------------------------------------------------------------------

// One unit type of a type map: its id, its label (none for an aircraft) and, for an aircraft, its outline.
struct TypeEntry {
  std::string id;
  std::string name;
  // Set for each entry of flying_map and empty for the other maps. list_unit_types reads it
  // without a test for planes and helicopters, so a new source of aircraft entries has to fill it.
  std::optional<kestrix::TypeOutline> flying;
};
using TypeMap = std::vector<TypeEntry>;

// The static object categories of the game's unit table.
const std::set<std::string, std::less<>>& ed_static_object_categories() {
  // Compared letter for letter with a row's category, so "cargo" would not match "Cargo". Made
  // once, on first use.
  static const std::set<std::string, std::less<>> categories = {
      "ADEquipment", "Animal",      "Cargo",    "Effect",    "Fortification", "GrassAirfield",
      "Heliport",    "LTAvehicle",  "Personnel", "Warehouse", "WWIIstructure"};
  return categories;
}

TypeMap flying_map(const kestrix::TypeMap& map) {
  // Entries come in the order of the map's ids; list_unit_types sorts them afterwards. An id
  // without an outline is passed over as a placeholder is.
  TypeMap out;
  // The table's types less the placeholders, as known_types gives them, read from their outlines.
  for (const std::string& id : map.ids())
    if (std::optional<kestrix::TypeOutline> t = map.outline(id); t && !t->placeholder) out.push_back({t->id, "", t});
  return out;
}

TypeMap unit_catalogue_map(std::string_view kind) {
  TypeMap out;
  (void)ed_unit_gates::UNITS();  // a name for every type: the whole table at once rather than row by row
  // The kind is matched exactly, in lower case as get_type_map passes it. A kind the table does
  // not hold gives an empty map, not a refusal.
  for (const auto& [id, k] : ed_unit_types::TYPES())
    if (k == kind) out.push_back({id, ed_unit_gates::name_of(id), std::nullopt});
  return out;
}

TypeMap static_map() {
  // The shipped static object catalogues (cargo, fortifications, ground objects, warehouses, in that order), the
  // module's own effect object, then every static object of the game's unit table that is neither already listed
  // nor a vehicle type.
  TypeMap out;
  (void)ed_unit_gates::UNITS();  // a name for every object: the whole table at once rather than row by row
  // Shared by the three sources below, so an id taken from an earlier source is not listed again
  // by a later one.
  std::set<std::string, std::less<>> seen;
  // Each catalogue name takes its own pass over the whole table, which is what puts cargo before
  // fortifications although the table mixes them.
  for (const char* catalogue : {"cargo", "fortification", "ground_object", "warehouse"})
    for (const auto& [id, object] : ed_static_objects_data::STATIC_OBJECTS()) {
      // The catalogue is tested before the id is put into seen. The other way round, the cargo
      // pass would mark each fortification as seen and the later pass would drop it.
      if (object.catalogue != catalogue || !seen.insert(id).second) continue;
      out.push_back({id, ed_unit_gates::name_of(id), std::nullopt});
    }
  // Listed by hand with its own label, and only if the catalogues above have not already given
  // that id.
  if (seen.insert("big_smoke").second) out.push_back({"big_smoke", "Big smoke (fire and smoke effect)", std::nullopt});
  // Gathered beforehand so that a type the unit table files under a static category, but which is
  // also a vehicle, stays under "vehicle" alone.
  std::set<std::string, std::less<>> vehicles;
  for (const auto& [id, kind] : ed_unit_types::TYPES())
    if (kind == "vehicle") vehicles.insert(id);
  for (const auto& [id, row] : ed_unit_gates::UNITS()) {
    // The test for a missing category must stay first, because the next one dereferences it.
    if (!row.category || !ed_static_object_categories().count(*row.category) || seen.count(id) || vehicles.count(id))
      continue;
    seen.insert(id);
    out.push_back({id, row.name, std::nullopt});
  }
  return out;
}

TypeMap get_type_map(const std::string& category) {
  // Must precede the reading of the maps: a map read before the refresh would not show what the
  // refresh changes.
  mod_support::refresh();
  // "Plane" and "PLANE" choose the same map as "plane". "train" has no map here: list_unit_types
  // answers it before calling, and the refusal below names it because its reader is the caller of
  // that tool.
  const std::string c = pystr::lower(category);
  if (c == "plane") return flying_map(kestrix::plane_map());
  if (c == "helicopter") return flying_map(kestrix::helicopter_map());
  if (c == "vehicle") return unit_catalogue_map("vehicle");
  if (c == "ship") return unit_catalogue_map("ship");
  if (c == "static") return static_map();
  throw CatalogRefusal("Unknown category " + pyfmt::quoted_given(category) +
                       ". Must be one of: plane, helicopter, vehicle, ship, static, train.");
}

std::string unknown_aircraft(const std::string& type) {
  // Shared by list_weapons and list_liveries, so both refuse an unknown type in the same words.
  return "Unknown aircraft type " + pyfmt::quoted_given(type) + ". Use list_unit_types with category='plane' or 'helicopter'.";
}

// ---- the tools without a mission ---------------------------------------------------------------------------

json list_theaters(json&) {
  // A copy, so sorting it leaves the order of the release's own list alone.
  std::vector<std::string> names = terrain_data::SUPPORTED_THEATERS();
  std::sort(names.begin(), names.end());
  json out = json::array();
  for (const std::string& n : names) {
    json e;
    e["name"] = n;
    // Asked anew for each call, so the reply is not tied to the state of an earlier one.
    e["terrain_data_installed"] = terrain_data::is_pack_installed(n);
    out.push_back(std::move(e));
  }
  return out;
}

json list_unit_types(json& p) {
  const std::string category = p["category"].get<std::string>();
  json out = json::array();
  // Railway cars are answered apart from the rest: get_type_map would refuse "train", and their
  // entries carry kind, which the other categories do not.
  if (pystr::lower(category) == "train") {
    for (const railway::Car& car : railway::cars()) {
      json e;
      e["id"] = car.id;
      e["name"] = car.name;
      e["kind"] = car.kind ? json(*car.kind) : json(nullptr);
      out.push_back(std::move(e));
    }
    return out;
  }
  TypeMap map = get_type_map(category);
  const std::string c = pystr::lower(category);
  // Decides who gets default_task and human_cockpit, and guards the read of flying below. It must
  // be true only for categories whose map comes from flying_map.
  const bool aircraft = c == "plane" || c == "helicopter";
  // Ids compare byte by byte, with capitals before small letters and '-' before letters:
  // "F-16C_50" comes before "FA-18C_hornet".
  std::stable_sort(map.begin(), map.end(), [](const TypeEntry& a, const TypeEntry& b) { return a.id < b.id; });
  for (const TypeEntry& t : map) {
    // Left out here and not in the type map, so the map stays complete and the rule applies to the
    // listing alone.
    if (aircraft && flight_common::is_refused_aircraft_type(t.id)) continue;
    if (c == "vehicle" && railway::RAILWAY_CAR_TYPES().count(t.id)) continue;
    json e;
    e["id"] = t.id;
    // The type string again, not the label a map entry may hold, so a caller who copies either
    // field gets a value the builders take.
    e["name"] = t.id;
    if (aircraft) {
      // Stays null when the record has no default_task or holds something other than text there,
      // so the key is present on each aircraft.
      json task = nullptr;
      try {
        const json record = dcs_task_filter::tasks_for_airframe(t.id);
        if (auto it = record.find("default_task"); it != record.end() && it->is_string()) task = *it;
      } catch (const std::exception&) {
        task = nullptr;
      }
      e["default_task"] = task;
      e["human_cockpit"] = flight_skill::is_player_flyable(*t.flying);
    }
    // The two keys are written only for a type that a mod adds. Inside them a missing value
    // becomes null, so a caller can tell a mod type by the presence of mod.
    if (std::optional<json> mod = mod_support::mod_of(t.id)) {
      e["mod"] = mod->value("mod", json(nullptr));
      e["mod_version"] = mod->value("version", json(nullptr));
    }
    out.push_back(std::move(e));
  }
  return out;
}

json list_weapons(json& p) {
  const std::string type = p["unit_type"].get<std::string>();
  // lookup_flying_type refreshes the mod data first, so there is no separate refresh here.
  kestrix::FlyingTypeRef cls = lookup_flying_type(type);
  if (!cls) throw CatalogRefusal(unknown_aircraft(type));
  pylon_rules::PylonMap pylons = pylon_rules::_aircraft_pylon_map(cls.get());
  // Sorted as numbers before the keys become text. The JSON type keeps insertion order, so pylon 2
  // comes before pylon 10, where sorting the text would put "10" first.
  std::stable_sort(pylons.begin(), pylons.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json out = json::object();
  for (const auto& [number, stores] : pylons) {
    // A pylon that takes nothing is left out entirely; it does not appear with an empty list.
    if (stores.empty()) continue;
    std::vector<json> entries;
    for (const auto& [clsid, label] : stores) {
      json e;
      // A store without a label shows its clsid as its name, so the field is never empty unless
      // the clsid is, and the sort below has a text to compare.
      e["name"] = label.name.empty() ? clsid : label.name;
      e["clsid"] = clsid;
      e["weight"] = label.weight;
      // Written only when the store has a settings table. A missing key means no settings, and
      // there is no settings: false.
      if (ed_launcher_settings::table(clsid)) e["settings"] = true;
      entries.push_back(std::move(e));
    }
    // Compares references to the stored texts, which needs name to be a string in each entry, as
    // set above. Stores of one name keep the order of the pylon map.
    std::stable_sort(entries.begin(), entries.end(), [](const json& a, const json& b) {
      return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
    });
    out[std::to_string(number)] = entries;
  }
  return out;
}

// Refuses nothing itself: whatever describe answers for the clsid is the reply, including for a
// store it does not know.
json list_weapon_settings(json& p) { return ed_launcher_settings::describe(p["clsid"].get<std::string>()); }

// The file's country id as JSON (nil as null).
json country_id_json(const kestrix::Value& v) {
  // The integer is tried before the real, so a whole id reaches JSON as 2 and not as 2.0. A value
  // of another sort becomes null, which list_templates treats as having no country.
  if (const std::int64_t* i = v.if_integer()) return *i;
  if (const double* d = v.if_real()) return *d;
  if (const std::string* s = v.if_text()) return *s;
  return nullptr;
}

json list_templates(json& p) {
  // Matched exactly: "Vehicle" is refused here, although list_unit_types takes its category in
  // either case.
  static const std::vector<std::string> kinds = {"vehicle", "ship", "plane", "helicopter"};
  const json& kind = p["kind"];
  if (!kind.is_null() && std::find(kinds.begin(), kinds.end(), kind.get<std::string>()) == kinds.end())
    throw CatalogRefusal("Unknown kind " + pyfmt::quoted_given(kind.get<std::string>()) +
                         ". Must be one of: 'vehicle', 'ship', 'plane', 'helicopter'.");
  // The filter is held as a country id and compared with the owner's id, so names need no second
  // comparison. An unknown name is refused rather than answered with an empty list.
  std::optional<std::int64_t> wanted;
  const json& country = p["country"];
  if (!country.is_null()) {
    const std::optional<ed_countries::Country> found = ed_countries::by_name(country.get<std::string>());
    if (!found)
      throw CatalogRefusal("Unknown country " + pyfmt::quoted_given(country.get<std::string>()) +
                           ": DCS has no country of that name.");
    wanted = found->id;
  }
  const me_templates::Library& library = me_templates::load_library();
  // Taken after the library is loaded. The file paths, the count of skipped templates and the
  // reason in the reply come from it.
  const json status = me_templates::status();
  json templates = json::array();
  std::int64_t shipped = 0, yours = 0;
  for (const auto& [name, tpl] : library.by_name) {
    // A template without a kind differs from any text, so a kind filter drops it, while a call
    // without one lists it with kind null.
    if (!kind.is_null() && tpl.kind != kind.get<std::string>()) continue;
    const json id = country_id_json(tpl.country_id);
    std::optional<ed_countries::Country> owner;
    if (!id.is_null()) owner = ed_countries::by_id(id);
    // With a country asked for, a template whose owner is missing or not known to ed_countries is
    // dropped; without one it is listed with country null.
    if (wanted && (!owner || owner->id != *wanted)) continue;
    // A list of pairs rather than a map, because the units are reported in the order they first
    // occur: types B, A, B give B with 2, then A with 1.
    std::vector<std::pair<std::string, std::int64_t>> counts;
    for (const me_templates::TemplateUnit& u : tpl.units) {
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == u.type; });
      if (it == counts.end()) counts.emplace_back(u.type, 1);
      else ++it->second;
    }
    json e;
    e["name"] = name;
    e["kind"] = tpl.kind ? json(*tpl.kind) : json(nullptr);
    // The kind is tested for presence before it is read, so a template without one is simply not
    // placeable.
    e["placeable"] = tpl.kind && std::find(me_templates::PLACEABLE_KINDS.begin(), me_templates::PLACEABLE_KINDS.end(),
                                           *tpl.kind) != me_templates::PLACEABLE_KINDS.end();
    // Decided by the template's name and used twice, for the counter and for source, so
    // shipped_count and yours_count add up to count.
    const bool is_shipped = me_templates::is_shipped(name);
    (is_shipped ? shipped : yours)++;
    e["source"] = is_shipped ? "shipped" : "yours";
    e["country"] = owner ? json(owner->name) : json(nullptr);
    e["unit_count"] = tpl.unit_count();
    e["units"] = json::array();
    for (const auto& [type, n] : counts) e["units"].push_back({{"type", type}, {"count", n}});
    templates.push_back(std::move(e));
  }
  json out;
  out["count"] = templates.size();
  out["shipped_count"] = shipped;
  out["yours_count"] = yours;
  // A path the status does not hold becomes null, so both keys are present even when a file was
  // not found.
  out["files"] = {{"shipped", status.value("system_path", json(nullptr))},
                  {"yours", status.value("user_path", json(nullptr))}};
  out["skipped_unknown_units"] = status.value("skipped_unknown_units", json(0));
  // Tests the library and not the filtered list. A count of 0 without a reason therefore means
  // that templates were read but none matched the filters.
  if (library.empty()) out["reason"] = status.value("reason", json(nullptr));
  // Passed on as it stands when the status holds it; otherwise the key is absent.
  if (status.contains("refused")) out["refused"] = status["refused"];
  // The counts are known only after the loop, yet templates has to come first. As keys keep their
  // insertion order, a second object takes the templates and then the rest.
  json reply;
  reply["templates"] = std::move(templates);
  for (auto it = out.begin(); it != out.end(); ++it) reply[it.key()] = it.value();
  return reply;
}

json list_liveries(json& p) {
  const std::string type = p["unit_type"].get<std::string>();
  kestrix::FlyingTypeRef cls = lookup_flying_type(type);
  if (!cls) throw CatalogRefusal(unknown_aircraft(type));
  std::vector<const livery_catalogue::Livery*> found;
  // Looked up by the aircraft's livery_name, not by the type string the caller gave, since the two
  // may differ.
  for (const livery_catalogue::Livery& l : livery_catalogue::liveries_for(cls->livery_name)) found.push_back(&l);
  // By name, then by id: the catalogue yields liveries in the order its folders were read.
  std::sort(found.begin(), found.end(), [](const auto* a, const auto* b) {
    // The id breaks ties, so two liveries both named "Standard" come in the same order whatever
    // order their folders were read in.
    return std::tie(a->name, a->id) < std::tie(b->name, b->id);
  });
  json out = json::array();
  for (const livery_catalogue::Livery* l : found) out.push_back({{"name", l->name}, {"id", l->id}});
  return out;
}

// ---- the tools over an open mission's map ------------------------------------------------------------------

// The side an airfield is listed with: its side as every tool reads it; a side no reader knows (a warehouse entry's
// "PURPLE") lists as the map's airfield holds it.
std::string listed_side(const kestrix::Mission& m, const kestrix::Airport& airport) {
  try {
    // Both the reading of the side and its conversion are inside the try, so a refusal from either
    // leads to the fallback. Other exceptions pass through and end the listing.
    return coalitions::to_api(warehouses::airfield_side(m, airport));
  } catch (const coalitions::CoalitionRefusal&) {
    return coalitions::to_api(airport.coalition);
  }
}

json list_airfields(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  const kestrix::Terrain& terrain = terrain_of(session);
  // The installed game's files of the map are found by its catalogue name, as the beacon table's are.
  const std::string map_name = theater_names::catalog_name(terrain.type().class_name);
  // The name is kept beside each entry for the sort below, so the comparison need not look into
  // the JSON.
  std::vector<std::pair<std::string, json>> entries;
  for (const auto& a : terrain.airport_list()) {
    // Airfield positions are map coordinates in the terrain's own projection; they become degrees
    // only here, for the reply.
    const kestrix::LatLng ll = coords::latlng_of(terrain.point(a->position.x, a->position.y));
    json e;
    e["id"] = a->id;
    e["name"] = a->name;
    e["coalition"] = listed_side(*session.mission, *a);
    e["lat"] = six(ll.lat);
    e["lon"] = six(ll.lng);
    // Counts all stands, taken or not and whatever their size, so it is no measure of free space;
    // list_parking_spots gives that.
    e["parking_total"] = a->parking_slots.size();
    e["runways"] = json::array();
    for (const kestrix::Runway& r : a->runways) e["runways"].push_back(r.name);
    const json radio = airfield_radio::for_airport(map_name, *a);
    // Copies only the keys the radio record has, so a missing tacan stays missing instead of
    // turning into null. A key equal to one set above would replace it.
    for (auto it = radio.begin(); it != radio.end(); ++it) e[it.key()] = it.value();
    entries.emplace_back(a->name, std::move(e));
  }
  // Sorted by name alone; airfields that share a name stay in the terrain's order and are told
  // apart by id.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  json out = json::array();
  for (auto& [name, e] : entries) out.push_back(std::move(e));
  return out;
}

json list_tacan_beacons(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  // The beacon table is found by the catalogue name, so the terrain's class name has to be
  // translated before the call.
  const std::string theatre = theater_names::catalog_name(terrain_of(session).type().class_name);
  return dcs_beacons::tacan_beacons(theatre).to_json();
}

// The airfield the request's airdrome_id names; refused when the mission's map has none of that id.
kestrix::Airport* asked_airport(const kestrix::Mission& mission, const json& p, bool long_sentence) {
  const std::int64_t id = p["airdrome_id"].get<std::int64_t>();
  // The pointer leads into the mission's own map, not to a copy. The callers that mark stands rely
  // on this, since the marks have to reach the airfield they then list.
  if (kestrix::Airport* airport = airport_of(mission, id)) return airport;
  throw CatalogRefusal("No airfield with id " + std::to_string(id) +
                       (long_sentence ? ". Use list_airfields to find valid ids." : "."));
}

// Marks the stands under the mission's parked aircraft and statics, so that such a stand never reads free, as
// the stand allocation of the flight and group tools sees it. Marking again changes nothing.
void mark_stands(kestrix::Mission& mission, kestrix::Airport& airport) {
  // Both calls write to the open mission's airfield, so even a listing changes the session's model
  // in memory. They must run before unit_id is read, or a stand under a parked aircraft or a
  // static could be listed as free.
  stands::mark_parked_aircraft(mission, airport);
  parking::mark_static_occupied(mission, airport);
}

json stand_entry(const kestrix::Terrain& terrain, const kestrix::ParkingSlot& s) {
  const kestrix::LatLng ll = coords::latlng_of(terrain.point(s.position.x, s.position.y));
  json e;
  // The crossroad index is what the other tools take as a parking id; slot_name is only for people
  // to read.
  e["parking_id"] = s.crossroad_idx;
  e["slot_name"] = s.slot_name;
  // A stand is free when no unit id is set on it, so the value is right only after mark_stands has
  // run on the airfield.
  e["free"] = !s.unit_id.has_value();
  e["airplanes"] = s.airplanes;
  e["helicopter"] = s.helicopter;
  e["large"] = s.large;
  e["shelter"] = s.shelter;
  e["length_m"] = s.length;
  e["width_m"] = s.width;
  // Tests whether a height is present, not whether it is above zero: a stored 0 stays 0, and only
  // a missing height becomes null.
  e["height_m"] = s.height ? json(*s.height) : json(nullptr);
  e["lat"] = six(ll.lat);
  e["lon"] = six(ll.lng);
  return e;
}

json list_parking_spots(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  const kestrix::Terrain& terrain = terrain_of(session);
  kestrix::Airport* airport = asked_airport(*session.mission, p, true);
  // Marked before the type is looked at, so a refused type still leaves the stands marked.
  mark_stands(*session.mission, *airport);
  // Pointers into the airfield's own stands, which stay valid because nothing adds or removes
  // stands before the reply is built.
  std::vector<const kestrix::ParkingSlot*> chosen;
  if (p["aircraft_type"].is_null()) {
    // Without a type nothing is filtered, so taken stands are listed too, with free false.
    for (const kestrix::ParkingSlot& s : airport->parking_slots) chosen.push_back(&s);
  } else {
    const std::string type = p["aircraft_type"].get<std::string>();
    // Checked before fit_of is asked for the outline, so an unknown type is refused by name
    // instead of giving an empty list that would read as "nothing fits".
    if (!lookup_flying_type(type))
      throw CatalogRefusal("Unknown aircraft type " + pyfmt::quoted_given(type) + ". Use list_unit_types to find valid ids.");
    for (kestrix::ParkingSlot* s : stands::free_parking_slots(*airport, stands::fit_of(type))) chosen.push_back(s);
  }
  json out = json::array();
  for (const kestrix::ParkingSlot* s : chosen) out.push_back(stand_entry(terrain, *s));
  return out;
}

json list_runways(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  // Held as const and not marked: runways do not depend on what stands on the airfield.
  const kestrix::Airport* airport = asked_airport(*session.mission, p, false);
  json out = json::array();
  for (const kestrix::Runway& r : airport->runways) {
    json main;
    main["name"] = r.main.name;
    main["heading"] = r.main.heading;
    main["beacons"] = r.main.beacons;
    json e;
    e["name"] = r.name;
    e["heading"] = r.heading();
    // A runway without an id is still listed, with null, so the key is there for each record.
    e["id"] = r.id ? json(*r.id) : json(nullptr);
    e["main"] = std::move(main);
    out.push_back(std::move(e));
  }
  return out;
}

json list_helipads(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  const kestrix::Terrain& terrain = terrain_of(session);
  kestrix::Airport* airport = asked_airport(*session.mission, p, false);
  mark_stands(*session.mission, *airport);
  json out = json::array();
  for (const kestrix::ParkingSlot& s : airport->parking_slots) {
    // Goes by the helicopter flag alone: a stand that also takes aeroplanes is kept, and so is an
    // occupied one, with free false.
    if (!s.helicopter) continue;
    // Made through stand_entry so that free and the rounded position agree with list_parking_spots
    // for the same stand.
    const json full = stand_entry(terrain, s);
    json e;
    // Reading a missing key from a const JSON object is undefined, so a key renamed in stand_entry
    // has to be renamed here as well.
    for (const char* k : {"parking_id", "slot_name", "free", "large", "lat", "lon"}) e[k] = full[k];
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

kestrix::FlyingTypeRef lookup_flying_type(std::string_view unit_type) {
  // Refreshing here spares the callers from doing it: list_weapons, list_liveries and
  // list_parking_spots all look up aircraft through this function. They test the result, since an
  // unknown type gives an empty reference.
  mod_support::refresh();
  return flight_skill::flying_type(unit_type);
}

void register_(mcp::Server& server, SessionManager& sessions) {
  // For tools that work on an open mission. The handler passed to the server holds the pool
  // pointer and the function by value, as this helper and its references are gone once register_
  // returns; the session manager itself must outlive the server's use of the tools.
  auto add = [&](const char* name, const char* doc, std::vector<mcp::Field> params, mcp::Type result, PoolTool fn) {
    SessionManager* pool = &sessions;
    // Put in front of the tool's own parameters, so session_id comes first in each of these tools
    // and the calls below need not name it.
    params.insert(params.begin(), mcp::required("session_id", t::text()));
    server.add_tool(name, doc, std::move(params), std::move(result),
                    [pool, fn](mcp::json& args) -> mcp::json { return fn(*pool, args); });
  };
  // For tools that need no mission: they get no session_id and no access to the session pool.
  auto plain = [&](const char* name, const char* doc, std::vector<mcp::Field> params, mcp::Type result,
                   mcp::json (*fn)(mcp::json&)) {
    server.add_tool(name, doc, std::move(params), std::move(result), [fn](mcp::json& args) { return fn(args); });
  };
  plain("list_theaters", kListTheatersDoc, {}, t::list(t::dict()), list_theaters);
  plain("list_unit_types", kListUnitTypesDoc, {mcp::required("category", t::text())}, t::list(t::dict()),
        list_unit_types);
  // The one result declared as an object of lists, matching the reply keyed by pylon number. A
  // changed reply shape needs its declared type changed with it.
  plain("list_weapons", kListWeaponsDoc, {mcp::required("unit_type", t::text())}, t::dict(t::list(t::dict())),
        list_weapons);
  plain("list_weapon_settings", kListWeaponSettingsDoc, {mcp::required("clsid", t::text())}, t::dict(),
        list_weapon_settings);
  // Both filters default to null, which is the value list_templates tests for to mean "all"; a
  // default of empty text would be looked up as a kind and refused.
  plain("list_templates", kListTemplatesDoc,
        {mcp::with_default("kind", t::optional(t::text()), nullptr),
         mcp::with_default("country", t::optional(t::text()), nullptr)},
        t::dict(), list_templates);
  plain("list_liveries", kListLiveriesDoc, {mcp::required("unit_type", t::text())}, t::list(t::dict()),
        list_liveries);
  add("list_airfields", kListAirfieldsDoc, {}, t::list(t::dict()), list_airfields);
  add("list_tacan_beacons", kListTacanBeaconsDoc, {}, t::dict(), list_tacan_beacons);
  // The null default for aircraft_type selects the unfiltered listing in list_parking_spots.
  add("list_parking_spots", kListParkingSpotsDoc,
      {mcp::required("airdrome_id", t::integer()),
       mcp::with_default("aircraft_type", t::optional(t::text()), nullptr)},
      t::list(t::dict()), list_parking_spots);
  add("list_runways", kListRunwaysDoc, {mcp::required("airdrome_id", t::integer())}, t::list(t::dict()),
      list_runways);
  add("list_helipads", kListHelipadsDoc, {mcp::required("airdrome_id", t::integer())}, t::list(t::dict()),
      list_helipads);
}

}  // namespace wendral::tools::catalog
