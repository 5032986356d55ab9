// add_static: one static object as the Mission Editor writes it after placing it, with the editor's names and
// shape, a heliport's radio, the warehouse of heliports and warehouse objects, after a check of the ground.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/boundary/strict_arguments.h"
#include "wendral/gamedata/ed_static_objects_data.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/mission/groups/static_sides.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/heliport_radio.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/triggers/trigger_statics.h"
#include "wendral/tools/triggers/trigger_zones.h"

namespace wendral::tools::trigger {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

struct StaticRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

constexpr const char* kAddStatic =
    "Add a static object (building, FARP, vehicle wreck, ship, etc.). "
    "country: a DCS country name such as \"Russia\", \"USA\" or \"Germany\", as the mission holds it (case "
    "counts); it must already exist in the mission, on blue or red: a neutral country cannot own units, and "
    "set_country_coalition moves one onto a side. "
    "static_type: a DCS type id (list_unit_types with category \"static\" finds them); aeroplane, helicopter, "
    "vehicle and ship type ids are accepted too, for wrecks, parked aircraft and moored ships, the category then "
    "following from the type; a type no catalogue of the game holds is refused, naming the closest that is one, "
    "unless the mission already holds it: then it is placed as the mission's own stands, with a warning naming the "
    "closest. A "
    "heliport (FARP, SINGLE_HELIPAD, Invisible FARP, FARP_SINGLE_01, Oil rig, Gas "
    "platform) gets an AM radio, returned under \"radio\": a frequency unique in the mission, and a callsign "
    "unique while one of the game's ten heliport callsigns is free (past ten it shares callsign 1, with a "
    "warning). A heliport or a warehouse static (Warehouse, Tank, .Ammunition depot and the like) gets a warehouse "
    "as in the Mission Editor; change it with set_warehouse_properties. "
    "position: exactly one of {lat_lon: {lat, lon}}, {xy: {x, y}}, flat {lat, lon} or flat {x, y}, as the replies "
    "give positions. heading: the facing in degrees (0 north, 90 east). "
    "name: must be unique in the mission (a name another group has is refused, and for a heliport, whose unit "
    "takes the name too, a name another unit has; in a file below version 19 every static's unit takes its "
    "group's name); it defaults to the type id with the new group id appended (the "
    "first free -N when another group has that). dead: the object starts destroyed (default false). "
    "terrain_check (default true): a ship type, an Oil rig and a Gas platform must stand on water, an Oil "
    "platform and an Oil derrick may stand on either side of the shore, and everything else on land, each on land "
    "within slope_threshold_deg (default 10); false skips the check (a placement on a cliff face, or a quayside "
    "berth that the 100 m grid calls land). move_group and clone_group hold a static to the same sides, reading "
    "first what the file says of it (a unit stored as a ship stands on water, a balloon on either side); one the "
    "file stands on the other side of the shore may go to either, and one tied to a unit (on a ship's deck or a "
    "rig) is held to them once moved or copied off it. A refusal names what was refused by its kind "
    "(\"Buildings and structures\", \"FARPs and helipads\", \"Oil rigs and gas platforms\", ...). "
    "effect_preset and effect_transparency are written on the unit when given. "
    "Returns the new group id, unit id, name, type and position, plus \"terrain\" when terrain_check is true. "
    "The parameters country, static_type, name and heading were earlier called country_name, type_name, "
    "static_name and heading_deg; those old names are refused.";

const std::map<std::string, std::string, std::less<>> _HELIPORT_CLASS_ALIASES = {
    {"SingleHeliPad", "SINGLE_HELIPAD"}, {"InvisibleFARP", "Invisible FARP"}};

// The category the mission model gives a static built from a catalogue entry.
const std::map<std::string, std::string, std::less<>> _CATALOGUE_CATEGORY = {
    {"Cargo", "Cargos"}, {"Fortification", "Fortifications"}, {"Warehouse", "Warehouses"}};
const std::map<std::string, std::string, std::less<>> _KIND_CATEGORY = {
    {"plane", "Planes"}, {"helicopter", "Helicopters"}, {"vehicle", "Vehicles"}, {"ship", "Ships"}};

double radians(double deg) { return deg * std::numbers::pi / 180.0; }

// A catalogue entry: a static object of the four static catalogues, or a unit type of the other four.
struct Found {
  const ed_static_objects_data::StaticObject* object = nullptr;
  std::optional<std::string> kind;
  bool found() const { return object || kind; }
};

Found _lookup_static_type(std::string_view type) {
  Found f;
  f.object = ed_static_objects_data::find(type);
  if (!f.object) f.kind = static_shape::_kind(type);
  return f;
}

// The first static unit of the type the mission holds, in the file's order; none when it holds none.
kestrix::TableRef held_static(const kestrix::Mission& m, std::string_view type) {
  for (const naming::GroupRecord& rec : naming::all_groups(m)) {
    if (rec.category != "static") continue;
    for (const kestrix::Unit& u : rec.group.units())
      if (const Value* t = u.node()->find("type"); t && t->if_text() && *t->if_text() == type) return u.node();
  }
  return nullptr;
}

// The closest type a catalogue of the game holds to `type`, where one is close to it: as like it as the names other
// refusals offer (strict_arguments::CLOSE_RATIO), or else the longest whose whole name `type` opens with before a
// separator ('Bunker' for 'Bunker_2'). An empty text where none is.
std::string closest_type(const std::string& type) {
  std::string closest, opening;
  double best = -1;
  const auto consider = [&](const std::string& id) {
    if (const double r = strict_arguments::similarity_ratio(type, id); r > best) {
      best = r;
      closest = id;
    }
    if (id.size() > opening.size() && type.size() > id.size() && type.starts_with(id) &&
        std::string_view("_- .").find(type[id.size()]) != std::string_view::npos)
      opening = id;
  };
  for (const auto& [id, object] : ed_static_objects_data::STATIC_OBJECTS()) consider(id);
  for (const auto& [id, row] : ed_unit_gates::UNITS()) consider(id);
  return best >= strict_arguments::CLOSE_RATIO ? closest : opening;
}

// Refuses a type no catalogue of the game holds (catalogued), which the game cannot place, naming the closest type
// it can, as the group builders refuse a type they do not know; a type the mission already holds (`held`, its first
// unit of the type) is taken, with the warning that names the closest.
bool catalogued(const std::string& type) { return _lookup_static_type(type).found() || static_shape::ed_category(type); }

std::string check_static_type(const std::string& type, const kestrix::TableRef& held) {
  const std::string closest = closest_type(type);
  const std::string named = closest.empty() ? std::string() : " The closest is " + pyfmt::repr(closest) + ".";
  if (held)
    return "Static type " + pyfmt::repr(type) +
           " is in no catalogue of the game this build holds, but the mission already holds it, so it was placed as "
           "the mission's own stands (its category, shape, rate and cargo values copied from it)." + named;
  throw StaticRefusal("Unknown static type " + pyfmt::repr(type) +
                      ": no catalogue of the game holds it, so the game cannot place it." + named +
                      " Use list_unit_types(category='static') to find valid ids." +
                      flight_common::unknown_type_hint_text() + " Nothing was added.");
}

// What a unit of a type no catalogue holds takes from the mission's own unit of the type.
constexpr const char* HELD_KEYS[] = {"category", "shape_name", "rate", "canCargo", "mass"};

// The terrain block of a static on land, or for a type that stands on either side anywhere but on a slope: water
// is no fault of such a type, and no warning either. `stored_category` is the category its unit is built with.
json land_block(const std::string& map, double x, double y, double slope_threshold_deg, std::string_view type,
                std::string_view stored_category) {
  const bool either = static_sides::side_of(type, stored_category) == static_sides::Side::either;
  json block = terrain_checks::placement_terrain_block(map, x, y, 30.0, slope_threshold_deg, either, true,
                                                       static_sides::label_of(type, stored_category));
  if (!either || !block.contains("warnings")) return block;
  json kept = json::array();
  for (const json& w : block["warnings"])
    if (w != terrain_data::afloat_allowed_warning(x, y, terrain_data::SURFACE_WATER) &&
        w != terrain_data::afloat_allowed_warning(x, y, terrain_data::SURFACE_SHALLOW_WATER))
      kept.push_back(w);
  block["warnings"] = std::move(kept);
  return block;
}

// A country of the mission by its exact name, on whichever side holds it, with the side's model key.
struct CountryAt {
  std::string side;
  coalitions::RosterCountry country;
};

CountryAt find_country(const kestrix::Mission& m, const std::string& name) {
  std::vector<std::string> all;
  for (const char* side : {"blue", "red", "neutrals"})
    for (const coalitions::RosterCountry& c : coalitions::side_roster(*m.mission, side)) {
      if (c.name == name) return {side, c};
      all.push_back(c.name);
    }
  std::sort(all.begin(), all.end());
  std::string listed = "[";
  for (std::size_t i = 0; i < all.size(); ++i) listed += (i ? ", " : "") + pyfmt::repr(all[i]);
  throw StaticRefusal("Country " + pyfmt::quoted_given(name) + " not found in mission. Available: " + listed + "]");
}

// The country's table; a country the side lists only by id is given one, as the group builders give it.
TableRef country_node(kestrix::Mission& m, const CountryAt& at) {
  if (at.country.node) return at.country.node;
  return coalitions::resolve_country(*m.mission, at.side, at.country.name);
}

json add_static(SessionManager& pool, json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  std::string type = p.at("static_type").get<std::string>();
  if (auto fault = ed_unit_types::type_id_fault("static_type", type))
    throw StaticRefusal(*fault + ". Use list_unit_types(category='static') to find valid ids. Nothing was added.");
  if (auto it = _HELIPORT_CLASS_ALIASES.find(type); it != _HELIPORT_CLASS_ALIASES.end()) type = it->second;
  const kestrix::TableRef held = catalogued(type) ? nullptr : held_static(m, type);
  std::optional<std::string> unknown_type;
  if (!catalogued(type)) unknown_type = check_static_type(type, held);
  const std::string stored_category = held ? kestrix::text_field(*held, "category").value_or("") : "";
  const json& name_arg = p.at("name");
  const bool heliport = static_shape::is_ed_heliport(type);
  // A file of keyed names gives every static's unit its group's name, as a heliport's unit takes a given one.
  const bool shares_name = name_keys::statics_share_name(m);
  // An empty name, as an omitted one, takes the editor's name for the type.
  if (!name_arg.is_null() && !name_arg.get<std::string>().empty()) {
    naming::refuse_taken_group_name(m, name_arg.get<std::string>(), nullptr, "Nothing was added.");
    if (heliport || shares_name) naming::refuse_taken_unit_name(m, name_arg.get<std::string>());
  }
  const std::string country_name = p.at("country").get<std::string>();
  const CountryAt country = find_country(m, country_name);
  // Neutral countries cannot own units, statics included.
  if (country.side == "neutrals") coalitions::refuse_neutral_country(country.country.name);
  const coords::XY xy = position_xy_of(m, p.at("position"));
  const bool afloat = static_sides::side_of(type, stored_category) == static_sides::Side::water;
  const bool terrain_check = p.at("terrain_check").get<bool>();
  const std::string map = mission_map(m).name();
  json terrain = nullptr;
  if (terrain_check) {
    if (afloat) {
      const terrain_checks::Checked c =
          terrain_checks::run_water_check(map, xy.x, xy.y, static_sides::label_of(type, stored_category));
      if (c.record.is_null())
        terrain = json{{"verdict", "skipped"}, {"slope_deg", nullptr}, {"warnings", c.warnings}};
      else
        terrain = json{{"verdict", "pass"}, {"surface", c.record.value("surface", json(nullptr))},
                       {"slope_deg", nullptr}, {"warnings", c.warnings}};
    } else {
      terrain = land_block(map, xy.x, xy.y, p.at("slope_threshold_deg").get<double>(), type, stored_category);
    }
  }
  const Found found = _lookup_static_type(type);
  std::optional<heliport_radio::Radio> radio;
  if (heliport) radio = heliport_radio::assign_radio(m, std::nullopt, std::nullopt, false);
  const double heading = p.at("heading").get<double>();
  const bool dead = p.at("dead").get<bool>();
  const json& preset = p.at("effect_preset");
  const json& transparency = p.at("effect_transparency");

  // In a file of keyed names the static's name takes a key at the save (its unit shares it).
  name_keys::refuse_past_top(m, name_keys::keyed_names(m) ? 1 : 0, "Nothing was added.");

  // Every check is done: the ids are drawn and the group is built whole before it joins the mission.
  const std::int64_t group_id = naming::next_group_id(m);
  const std::int64_t unit_id = naming::next_unit_id(m);
  const bool named = name_arg.is_string() && !name_arg.get<std::string>().empty();
  std::string final_name;
  if (named) {
    final_name = name_arg.get<std::string>();
  } else {
    final_name = naming::group_name(naming::group_names(m), type + "-" + std::to_string(group_id));
  }
  const std::string unit_label =
      (heliport && named) || shares_name ? final_name : naming::unit_name(naming::unit_names(m), final_name);
  const double unit_heading_deg = heliport ? std::fmod(std::trunc(heading), 360.0) : heading;

  TableRef unit = Table::make();
  if (heliport) {
    unit->set("type", Value(type));
    unit->set("unitId", Value(unit_id));
    unit->set("heliport_modulation", Value(0));
    unit->set("y", Value(xy.y));
    unit->set("x", Value(xy.x));
    unit->set("name", Value(unit_label));
    unit->set("category", Value("Heliports"));
    unit->set("canCargo", Value(false));
    unit->set("heliport_frequency", Value(radio->frequency_mhz));
    unit->set("heliport_callsign_id", Value(radio->callsign_id));
    unit->set("heading", Value(radians(unit_heading_deg)));
  } else {
    if (found.object) {
      if (found.object->category)
        if (auto it = _CATALOGUE_CATEGORY.find(*found.object->category); it != _CATALOGUE_CATEGORY.end())
          unit->set("category", Value(it->second));
      if (found.object->shape_name) unit->set("shape_name", Value(*found.object->shape_name));
    } else if (found.kind) {
      unit->set("category", Value(_KIND_CATEGORY.at(*found.kind)));
    }
    unit->set("type", Value(type));
    unit->set("unitId", Value(unit_id));
    if (found.object && found.object->rate) unit->set("rate", Value(*found.object->rate));
    unit->set("y", Value(xy.y));
    unit->set("x", Value(xy.x));
    unit->set("name", Value(unit_label));
    unit->set("heading", Value(radians(unit_heading_deg)));
    if (found.object) {
      unit->set("canCargo", Value(found.object->can_cargo));
      if (found.object->can_cargo) unit->set("mass", Value(editor_defaults::new_cargo_mass(type)));
    }
    if (held)
      for (const char* key : HELD_KEYS)
        if (const Value* v = held->find(key)) unit->set(key, *v);
  }
  if (!preset.is_null()) unit->set("effectPreset", Value(preset.get<std::int64_t>()));
  if (!transparency.is_null()) unit->set("effectTransparency", Value(transparency.get<double>()));

  TableRef group = Table::make();
  group->set("heading", Value(radians(unit_heading_deg)));
  TableRef route = Table::make();
  TableRef points = Table::make();
  points->set(Key(1), Value(static_shape::route_point(xy.x, xy.y)));
  route->set("points", Value(points));
  group->set("route", Value(route));
  group->set("groupId", Value(group_id));
  TableRef units = Table::make();
  units->set(Key(1), Value(unit));
  group->set("units", Value(units));
  group->set("y", Value(xy.y));
  group->set("x", Value(xy.x));
  group->set("name", Value(final_name));
  group->set("dead", Value(dead));
  group->set("hidden", Value(false));
  group->meta().origin = kestrix::Origin::tool;
  static_shape::as_the_editor_writes(*group);
  map_area::refuse_units_off_map(m, kestrix::Group(group), map_area::OFF_MAP_MEND, "Nothing was added.");

  ground_groups::add_to_country(*country_node(m, country), "static", group);
  if (static_shape::has_ed_warehouse(type)) warehouses::add_for_placed_unit(m, unit_id);
  session.dirty = true;

  json warnings = json::array();
  if (unknown_type) warnings.push_back(*unknown_type);
  if (radio)
    for (const std::string& w : radio->warnings) warnings.push_back(w);
  if (!afloat) terrain_checks::add_unit_structures(terrain, map, {{unit_label, xy.x, xy.y}});

  const coords::LatLon ll = coords::xy_to_latlon(mission_map(m), xy.x, xy.y);
  json out = json::object();
  out["group_id"] = group_id;
  out["unit_id"] = unit_id;
  out["name"] = final_name;
  out["type"] = type;
  out["position"] = json{{"lat", ll.lat}, {"lon", ll.lon}};
  out["heading"] = p.at("heading");
  out["dead"] = dead;
  out["country"] = country_name;
  if (terrain_check) out["terrain"] = terrain;
  if (radio)
    out["radio"] = json{{"frequency_mhz", radio->frequency_mhz},
                        {"callsign_id", radio->callsign_id},
                        {"modulation", "AM"},
                        {"assigned_automatically", radio->assigned},
                        {"note", radio->note ? json(*radio->note) : json(nullptr)}};
  if (!warnings.empty()) out["warnings"] = warnings;
  if (!preset.is_null() || !transparency.is_null())
    out["effects"] = json{{"effect_preset", preset}, {"effect_transparency", transparency}};
  return out;
}

}  // namespace

void register_static_tool(mcp::Server& server, SessionManager& sessions) {
  namespace t = mcp::types;
  add_pool_tool(server, sessions, "add_static", kAddStatic,
                {mcp::required("country", t::text()), mcp::required("static_type", t::text()),
                 mcp::required("position", models::PositionType()), mcp::with_default("heading", t::number(), 0),
                 mcp::with_default("name", t::optional(models::NameType()), nullptr),
                 mcp::with_default("dead", t::boolean(), false),
                 mcp::with_default("effect_preset", t::optional(t::integer()), nullptr),
                 mcp::with_default("effect_transparency", t::optional(t::number()), nullptr),
                 mcp::with_default("terrain_check", t::boolean(), true),
                 mcp::with_default("slope_threshold_deg", t::number(), 10)},
                add_static);
}

}  // namespace wendral::tools::trigger
