// add_flight_kneeboard: each flight's kneeboard pages, its route card and its route map, stored as per-airframe
// pages of its aircraft type.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrix/table_text.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/mission/groups/group_frequency.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/picture/kneeboard_card.h"
#include "wendral/routes/route_eta.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/resources/flight_card.h"
#include "wendral/tools/resources/flight_pages.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/resources/resources.h"

namespace wendral::tools::resources {
using mcp::json;
using kestrix::ArchiveStore;

namespace {

constexpr const char* kAddFlightKneeboardDoc =
    "Make a flight's kneeboard pages from the mission: its route card and a map of its route, stored as "
    "per-airframe pages of its aircraft type (portrait, 768 x 1024 px).\n\n"
    "group_id or group_name: a plane or helicopter flight; or all_player_flights=true: every flight holding a "
    "Client or Player unit. units: \"imperial\" (the default: feet, knots, nautical miles) or \"metric\" (metres, "
    "km/h, km). pages: any of \"card\" and \"map\", at most 2 (default both).\n\n"
    "The card prints the flight's name, callsign, aircraft type and units (name, callsign, skill, onboard "
    "number); its departure and arrival (the airfield, FARP or ship, runways and headings, elevation where a "
    "terrain pack gives the ground height, tower frequencies, TACAN, ILS from an installed game's beacons); the "
    "route, one row per waypoint (number, name, action, altitude and its type, speed, each leg's true course and "
    "length, the time at the waypoint from the mission's start time), each waypoint's latitude and longitude "
    "(degrees and decimal minutes) and MGRS; the lead's radio presets; the flight's own frequency and its side's "
    "tankers, AWACS and FAC/JTAC units; its side's bullseye. A card longer than a page goes on over further pages. "
    "The map is the route drawn with the flight's side's filter, each waypoint numbered as the card numbers it.\n\n"
    "Files are named from the flight's name (<name>_card.png, <name>_card_2.png, ..., <name>_map.png), so making "
    "them again replaces that flight's pages and no other page; list_kneeboards lists them and remove_kneeboard "
    "removes them as any page. The game shows a per-airframe page to every pilot of that type on every side and "
    "has no page for one flight alone: seen_by names every other flight of the mission that flies the type, and a "
    "warning says when one is of another side.\n\n"
    "Returns flights (per flight: group_id, group_name, coalition, aircraft_id, pages with their zip_path and "
    "kind, replaced (the earlier pages of the flight it took out), seen_by, needs_in_sim_confirmation, and card: "
    "every value the card prints, its sections with their columns and rows), page_count and warnings.";

bool flying(const naming::GroupRecord& r) { return r.category == "plane" || r.category == "helicopter"; }

std::string group_label(const naming::GroupRecord& r) {
  return "group " + std::to_string(r.group.id().value_or(0)) + " (" + pyfmt::repr(r.group.name().value_or("")) + ")";
}

bool has_human(const naming::GroupRecord& r) {
  for (const kestrix::Unit& u : r.group.units())
    if (group_frequency::is_client(*u.node())) return true;
  return false;
}

// The flights the call names, refusing a group that is none and a call that names none.
std::vector<naming::GroupRecord> chosen_flights(const kestrix::Mission& mission, const json& p) {
  const bool all = p.value("all_player_flights", false);
  const bool by_id = p.contains("group_id") && !p["group_id"].is_null();
  const bool by_name = p.contains("group_name") && !p["group_name"].is_null();
  if (all + by_id + by_name != 1)
    throw BadValue("Give exactly one of group_id, group_name or all_player_flights=true to say which flights get "
                   "kneeboard pages. Use list_groups to find a flight.");
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  if (all) {
    std::vector<naming::GroupRecord> out;
    for (const naming::GroupRecord& r : groups)
      if (flying(r) && has_human(r)) out.push_back(r);
    if (out.empty())
      throw BadValue("all_player_flights=true found no flight with a Client or Player unit in this mission. Name a "
                     "flight by group_id or group_name, or make one of its units Client (modify_unit).");
    return out;
  }
  std::optional<naming::GroupRecord> found;
  if (by_id) {
    found = naming::_find_group(mission, p["group_id"].get<std::int64_t>());
  } else {
    const std::string name = p["group_name"].get<std::string>();
    for (const naming::GroupRecord& r : groups)
      if (r.group.name() == name) {
        found = r;
        break;
      }
    if (!found)
      throw NotInMission("group_name " + pyfmt::repr(name) + " is not a group in this mission; list_groups lists them.");
  }
  if (!flying(*found))
    throw BadValue("Kneeboard pages are made for plane and helicopter flights; " + group_label(*found) + " is a " +
                   (found->category == "static" ? std::string("static object") : found->category + " group") +
                   ". Use list_groups to find a flight.");
  return {*found};
}

flight_card::UnitSystem unit_system(const json& p) {
  const std::string units = p.value("units", std::string("imperial"));
  if (units == "imperial") return flight_card::UnitSystem::Imperial;
  if (units == "metric") return flight_card::UnitSystem::Metric;
  throw BadValue("units must be 'imperial' (feet, knots, nautical miles) or 'metric' (metres, km/h, km), not " +
                 pyfmt::repr(units) + ".");
}

struct Kinds {
  bool card = false, map = false;
};

Kinds page_kinds(const json& p) {
  Kinds k;
  if (!p.contains("pages") || p["pages"].is_null()) return {true, true};
  for (const json& v : p["pages"]) {
    const std::string kind = v.get<std::string>();
    if (kind == "card") k.card = true;
    else if (kind == "map") k.map = true;
    else
      throw BadValue("pages may hold 'card' and 'map', not " + pyfmt::repr(kind) + ".");
  }
  if (!k.card && !k.map) throw BadValue("pages must name at least one of 'card' and 'map'.");
  return k;
}

struct Made {
  naming::GroupRecord flight;
  std::string aircraft_id;
  std::string base;
  picture::CardSheet sheet;
  std::vector<std::pair<std::string, std::string>> pages;  // kind, PNG bytes
};

}  // namespace

namespace {

json add_flight_kneeboard(SessionManager& pool, const json& p) {
  const flight_card::UnitSystem units = unit_system(p);
  const Kinds kinds = page_kinds(p);
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& mission = *session.mission;
  const std::vector<naming::GroupRecord> flights = chosen_flights(mission, p);
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);

  // Everything is read and drawn before the archive changes, the flights' starts through one index of the units.
  std::vector<Made> made;
  const flight_start::UnitIndexScope indexed(mission);
  for (const naming::GroupRecord& f : flights) {
    if (route_points::of(*f.group.node()).empty())
      throw BadValue("Flight " + group_label(f) + " has no route, so there is nothing for its kneeboard pages to "
                     "show. Give it waypoints first (add_waypoint or set_route).");
    Made m{f, aircraft_id(flight_pages::lead_type(f)), "", {}, {}};
    m.base = flight_pages::page_base(groups, f);
    m.sheet = flight_card::read(mission, f, units, groups);
    if (kinds.card)
      for (std::string& png : picture::draw_card_pages(m.sheet)) m.pages.emplace_back("card", std::move(png));
    if (kinds.map) m.pages.emplace_back("map", flight_pages::route_map_png(mission, f));
    made.push_back(std::move(m));
  }

  ArchiveStore& store = mission.archive;
  // The pages go in only while the file's members stay within what the mission reader unpacks, as any picture's.
  std::uint64_t added = 0, replaced_bytes = 0;
  for (const Made& m : made) {
    for (const auto& [kind, png] : m.pages) added += png.size();
    for (const Kneeboard& k : kneeboard_entries(store))
      if (k.aircraft_id == m.aircraft_id && flight_pages::is_page_of(k.filename, m.base))
        if (const auto* held = store.members.find(k.zip_path)) replaced_bytes += held->size();
  }
  if (added > replaced_bytes)
    _refuse_past_unpack_limit(store, "kneeboard pages that grow the mission file", added - replaced_bytes);
  json out_flights = json::array(), warnings = json::array();
  std::size_t count = 0;
  for (Made& m : made) {
    json replaced = json::array();
    for (const Kneeboard& k : kneeboard_entries(store))
      if (k.aircraft_id == m.aircraft_id && flight_pages::is_page_of(k.filename, m.base)) {
        store.remove_member(k.zip_path);
        replaced.push_back(k.zip_path);
      }
    json pages = json::array();
    std::size_t card_n = 0;
    for (auto& [kind, png] : m.pages) {
      const std::string file = flight_pages::page_file(m.base, kind, kind == "card" ? ++card_n : 0);
      const std::string zip_path = kneeboard_zip_path(file, m.aircraft_id);
      add_kneeboard_page(store, zip_path, png);
      json page = json::object();
      page["kind"] = kind;
      page["zip_path"] = zip_path;
      page["filename"] = file;
      pages.push_back(std::move(page));
      ++count;
    }
    json seen_by = json::array();
    const std::string own_type = flight_pages::lead_type(m.flight);
    for (const naming::GroupRecord& r : groups) {
      if (!flying(r) || r.group.node() == m.flight.group.node() || flight_pages::lead_type(r).empty()) continue;
      bool flies = false;
      for (const kestrix::Unit& u : r.group.units())
        flies = flies || kestrix::text_field(*u.node(), "type").value_or("") == own_type;
      if (!flies) continue;
      json s = json::object();
      s["group_id"] = r.group.id().value_or(0);
      s["group_name"] = r.group.name().value_or("");
      s["coalition"] = r.coalition;
      seen_by.push_back(s);
      if (r.coalition != m.flight.coalition)
        warnings.push_back("The pages of " + group_label(m.flight) + " are shown to every pilot of " +
                           pyfmt::repr(m.aircraft_id) + ", and " + group_label(r) + " of " + r.coalition +
                           " flies it too: the game has no kneeboard page for one flight or one side alone.");
    }
    json f = json::object();
    f["group_id"] = m.flight.group.id().value_or(0);
    f["group_name"] = m.flight.group.name().value_or("");
    f["coalition"] = m.flight.coalition;
    f["aircraft_id"] = m.aircraft_id;
    f["pages"] = std::move(pages);
    f["replaced"] = std::move(replaced);
    f["seen_by"] = std::move(seen_by);
    f["needs_in_sim_confirmation"] = true;
    f["card"] = flight_card::to_json(m.sheet);
    out_flights.push_back(std::move(f));
  }
  session.dirty = true;
  json out = json::object();
  out["flights"] = std::move(out_flights);
  out["page_count"] = count;
  out["warnings"] = std::move(warnings);
  return out;
}

}  // namespace

void register_flight_kneeboard(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  server.add_tool("add_flight_kneeboard", kAddFlightKneeboardDoc,
                  {mcp::required("session_id", text()), mcp::with_default("group_id", optional(integer()), nullptr),
                   mcp::with_default("group_name", optional(text()), nullptr),
                   mcp::with_default("all_player_flights", boolean(), false),
                   mcp::with_default("units", text(), "imperial"),
                   mcp::with_default("pages", optional(list_at_most(text(), 2, "pages", "pages", "")), nullptr)},
                  dict(), [&pool](json& p) -> json { return add_flight_kneeboard(pool, p); });
}

}  // namespace wendral::tools::resources
