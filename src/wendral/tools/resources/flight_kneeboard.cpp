// add_flight_kneeboard: each flight's kneeboard pages, its route card and its route map, stored as per-airframe
// pages of its aircraft type.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrix/limits.h"
#include "kestrix/table_text.h"
#include "wendral/boundary/strict_arguments.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/picture/kneeboard_card.h"
#include "wendral/routes/route_eta.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/resources/flight_card.h"
#include "wendral/tools/resources/flight_pages.h"
#include "wendral/tools/resources/page_owners.h"
#include "wendral/tools/resources/page_sides.h"
#include "wendral/tools/resources/page_truth.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/resources/resources.h"

namespace wendral::tools::resources {
using mcp::json;
using kestrix::ArchiveStore;

namespace {

// Draws route cards and route maps as PNG pages and stores them in the mission's archive as pages
// of an aircraft type. The handler reads the arguments, picks the flights and takes them through
// three passes: check, draw, store. A list of Made records carries each flight's results from pass
// to pass, so a refusal in the first two stops the call while the archive is still as it was. Who
// owns the pages already held is read once, before the passes, and decides both the names the new
// pages take and which old pages they replace.
constexpr const char* kAddFlightKneeboardDoc =
    "Make a flight's kneeboard pages from the mission: its route card and a map of its route, stored as "
    "per-airframe pages of its aircraft type (portrait, 768 x 1024 px).\n\n"
    "group_id or group_name: a plane or helicopter flight; or all_player_flights=true: every flight holding a "
    "Client or Player unit. units: \"imperial\" (the default: feet, knots, nautical miles) or \"metric\" (metres, "
    "km/h, km). pages: any of \"card\" and \"map\", at most 2 (default both).\n\n"
    "The card prints the flight's name, callsign, aircraft type and units (name, callsign, skill, onboard "
    "number); its departure and arrival (the airfield, FARP or ship, runways and headings, elevation where a "
    "terrain pack gives the ground height, tower frequencies, TACAN, ILS from an installed game's beacons; a ship's "
    "TACAN and ICLS from its group's beacon tasks for it); the "
    "route, one row per waypoint (number, name, action, altitude and its type, speed, each leg's true course and "
    "length in a column \"Course (T)\", the time at the waypoint from the mission's start time in the map's local "
    "time the start is set in, a column \"Time (local, UTC+4)\" naming the map's offset from UTC; a take-off or "
    "landing on a ship is where the ship's route puts it at that time, the time that of the leg flown to there, its "
    "action saying so when the ship has sailed, and the map page draws it there), each waypoint's latitude and longitude "
    "(degrees and decimal minutes) and MGRS; the lead's radio presets; the flight's own frequency and its side's "
    "tankers, AWACS and FAC/JTAC units (a flight whose group holds no frequency is on its type's default radio "
    "frequency at the modulation the editor's group box gives it, marked \"(the type's default)\", and \"none\" only for a type without a radio); its side's bullseye. "
    "A card longer than a page goes on over further pages. "
    "The map is the route drawn with the flight's side's filter, each waypoint numbered as the card numbers it, the "
    "flight's own route drawn whether or not the flight is hidden on the map.\n\n"
    "A card is of a bounded size: each cell is cut to 3 lines of its column and the title to one line, a cut "
    "ending in an ellipsis, and a flight's card holds at most 12 pages, the last saying how many rows it leaves "
    "out (card_rows_not_printed; the reply's card lists every row).\n\n"
    "Files are named from the flight's name (<name>_card.png, <name>_card_2.png, ..., <name>_map.png), so making "
    "them again replaces that flight's pages and no other page: every earlier page of the flight is taken out, its "
    "map page too when pages names only \"card\", and its card pages when it names only \"map\". "
    "The pages are the flight's they were made for: a rename (modify_group) carries them to the names its new name "
    "gives (kneeboard_pages_renamed); delete_group takes out those made here (kneeboard_pages_removed) "
    "and leaves those a file held, which then belong to no flight and count as seen by every side whose pilots fly "
    "the type; a flight named or made later never takes another's pages. Each page keeps in its own file the "
    "flight it was made for and what it printed, so that the file saved and opened again knows it; a page the "
    "file holds without that record is one made elsewhere, never named. Every writing call whose change alters "
    "what a page made here prints (the flight's route and times, its fields and the ship or FARP it "
    "starts from, its frequencies and callsigns, and on a page not shared its side's support and bullseye, and on "
    "its map page every group and drawing its side's picture shows) names "
    "the flight's pages in kneeboard_pages_stale (group_id, group_name, pages), leaving them as they are to be made "
    "again here; validate and mission_report warn of them until they are, and save_miz of those it writes. "
    "list_kneeboards lists them and remove_kneeboard removes them as any page. A page name past the 65535 bytes a "
    "mission file's member name holds (a flight name edited into the file) is refused.\n\n"
    "The game shows a per-airframe page to every pilot of that type on every side and has no page for one flight "
    "alone: seen_by names the other flights of the mission flying the type that a player can take (a unit of skill "
    "Client or Player), seen_by_dynamic_spawn the warehouses of an airfield or unit whose side's pilots take their "
    "aircraft from it (its dynamicSpawn) and that stock the type (every type where its aircraft are unlimited), and "
    "ai_flights_of_type apart the flights of the type the AI alone flies, which see no page. Where a flight or "
    "warehouse that sees the pages is of another side, "
    "no page is stored and the call is refused naming them, since the card and the route are the flight's "
    "plan, unless share_with_other_sides=true: then the pages are stored and a warning names them. Pages stored "
    "with share_with_other_sides=true, whether or not another side's pilot of the type flies at the call, are "
    "shared: the card leaves out "
    "the lead's radio presets (the flight's radio plan, the side's support frequencies among them), the side's "
    "support flights (tankers, AWACS, FAC/JTAC) and its bullseye, the map "
    "page draws the flight's own route over the map and airfields only (no group, zone or drawing of any side), "
    "and each page is marked so in its own file, so that no pilot of another side who comes to fly the type later "
    "is warned of it. A page not so marked that another side's pilots of the type come to see is named by "
    "validate, mission_report and the tool that brought them: one that made or moved a flight, made an aircraft "
    "Client, added one, renamed a flight, or gave a warehouse's spawn or its type to a side.\n\n"
    "Returns flights (per flight: group_id, group_name, coalition, aircraft_id, pages with their zip_path and "
    "kind, replaced (the earlier pages of the flight it took out), seen_by (the first 10 flights, each with "
    "group_id, group_name and coalition) beside seen_by_count (all of them), seen_by_dynamic_spawn (the first 10, each with "
    "warehouse, airdrome_id or unit_id, and coalition) beside seen_by_dynamic_spawn_count, ai_flights_of_type (the first 10) beside "
    "ai_flights_of_type_count, card_rows_not_printed, "
    "needs_in_sim_confirmation, and card: every value the card prints, its sections with their columns and rows), "
    "page_count and warnings (one per flight seen by another side, naming its first 3 such flights and their "
    "count; with all_player_flights, one per player flight under a coalition key the game does not read, such as "
    "\"Blue\", which gets no page and is refused when named).";

using flight_pages::flying;

// The flights the call names, refusing a group that is none and a call that names none.
std::vector<naming::GroupRecord> chosen_flights(const kestrix::Mission& mission, const json& p) {
  const bool all = p.value("all_player_flights", false);
  // A null counts as not given: the tool's registration makes null the default of both group_id
  // and group_name.
  const bool by_id = p.contains("group_id") && !p["group_id"].is_null();
  const bool by_name = p.contains("group_name") && !p["group_name"].is_null();
  // The three flags add up as 0 or 1 each, so one test refuses both a call that names nothing (0)
  // and one that names flights in two ways, such as group_id with all_player_flights=true (2).
  if (all + by_id + by_name != 1)
    throw BadValue("Give exactly one of group_id, group_name or all_player_flights=true to say which flights get "
                   "kneeboard pages. Use list_groups to find a flight.");
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  if (all) {
    std::vector<naming::GroupRecord> out;
    // A player flight without a side is passed over here and not refused; unread_player_flights
    // finds it by the opposite test, so the handler can warn of it.
    for (const naming::GroupRecord& r : groups)
      if (flying(r) && page_sides::player_flight(r) && r.side) out.push_back(r);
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
    // Group names may repeat, and the first match in the order of all_groups wins; group_id is the
    // way to reach a later group of the same name.
    for (const naming::GroupRecord& r : groups)
      if (r.group.name() == name) {
        found = r;
        break;
      }
    if (!found) {
      // The names are gathered only on the way to the refusal, for its closest-name hint; groups
      // without a name add nothing to it.
      std::vector<std::string> names;
      for (const naming::GroupRecord& r : groups)
        if (auto n = r.group.name()) names.push_back(*n);
      throw NotInMission("group_name " + pyfmt::quoted_given(name) +
                         " is not a group in this mission; list_groups lists them." +
                         strict_arguments::closest_names_hint(name, names));
    }
  }
  // From here on a flight found by id and one found by name meet the same two tests, which the
  // all_player_flights branch has already applied to its own list.
  if (!flying(*found))
    throw BadValue("Kneeboard pages are made for plane and helicopter flights; " + page_sides::label(*found) + " is a " +
                   (found->category == "static" ? std::string("static object") : found->category + " group") +
                   ". Use list_groups to find a flight.");
  // A flight named outright is refused when it has no side, where all_player_flights would leave
  // it out and go on with the others.
  if (!found->side)
    throw BadValue(coalitions::unread_side_text(found->group.name().value_or(""), found->coalition) +
                   ": no pilot of the mission flies it, so it has no kneeboard pages to make. No page was stored.");
  return {*found};
}

// The player flights all_player_flights leaves out: those under a coalition key the game does not read, one
// sentence each.
std::vector<std::string> unread_player_flights(const std::vector<naming::GroupRecord>& groups) {
  std::vector<std::string> out;
  // The tests are those of chosen_flights with the side test turned round, so a flying player
  // flight either gets pages or gets a sentence here. Change the two together, or a flight could
  // drop out of both.
  for (const naming::GroupRecord& r : groups)
    if (!r.side && flying(r) && page_sides::player_flight(r))
      out.push_back(coalitions::unread_side_text(r.group.name().value_or(""), r.coalition) +
                    ": no pilot of the mission flies it, and it got no kneeboard page.");
  return out;
}

flight_card::UnitSystem unit_system(const json& p) {
  // The match is exact and in lower case: "Metric" is refused and does not fall back to the
  // default.
  const std::string units = p.value("units", std::string("imperial"));
  if (units == "imperial") return flight_card::UnitSystem::Imperial;
  if (units == "metric") return flight_card::UnitSystem::Metric;
  throw BadValue("units must be 'imperial' (feet, knots, nautical miles) or 'metric' (metres, km/h, km), not " +
                 pyfmt::quoted_given(units) + ".");
}

// Both start as false, so that page_kinds has just to switch on what the list names.
struct Kinds {
  bool card = false, map = false;
};

Kinds page_kinds(const json& p) {
  Kinds k;
  // A missing or null list means both kinds. An empty list is a different case: it passes this
  // line, switches nothing on in the loop and is refused at the end.
  if (!p.contains("pages") || p["pages"].is_null()) return {true, true};
  // Order and repeats in the list don't matter, since an entry just sets a flag: "card" given
  // twice makes the card pages once, and no map.
  for (const json& v : p["pages"]) {
    const std::string kind = v.get<std::string>();
    if (kind == "card") k.card = true;
    else if (kind == "map") k.map = true;
    else
      throw BadValue("pages may hold 'card' and 'map', not " + pyfmt::quoted_given(kind) + ".");
  }
  if (!k.card && !k.map) throw BadValue("pages must name at least one of 'card' and 'map'.");
  return k;
}

// How many of the flights that see a flight's pages the reply names, and how many of another side a warning names.
constexpr std::size_t SEEN_BY_SHOWN = 10;
// Used by both the refusal and the warning about other sides' flights, so the two name the same
// number. SEEN_BY_SHOWN likewise bounds three lists of the reply: flights, spawn warehouses and AI
// flights.
constexpr std::size_t OTHER_SIDES_NAMED = 3;

// A flight as the reply names it: group_id, group_name and coalition.
json flight_entry(const naming::GroupRecord& r) {
  // A group without an id is listed as 0 and one without a name as an empty text, so the keys are
  // present in every entry.
  json s = json::object();
  s["group_id"] = r.group.id().value_or(0);
  s["group_name"] = r.group.name().value_or("");
  s["coalition"] = r.coalition;
  return s;
}

// One flight's work as it moves through the passes. The check pass fills flight, aircraft_id, base
// and seers; the draw pass fills the rest. The handler builds it by position, so a member added or
// moved here must be matched there. `pages` and `how` run in parallel: entry i of one belongs to
// entry i of the other.
struct Made {
  naming::GroupRecord flight;
  std::string aircraft_id;
  std::string base;
  page_sides::Seers seers;
  picture::CardSheet sheet;
  std::size_t rows_not_printed = 0;
  std::vector<std::pair<std::string, std::string>> pages;  // kind, PNG bytes
  std::vector<page_owners::Made> how;  // what each page prints, in the order of `pages`
};

}  // namespace

namespace {

// Makes the pages of all the chosen flights or of none: whatever the check and draw passes refuse
// is thrown before the first old page is removed. With several flights, one that can't have pages
// therefore stops the others too, and the caller has to settle it before calling again.
json add_flight_kneeboard(SessionManager& pool, const json& p) {
  // units and pages are read before the session is looked up, so a wrong value in them is reported
  // first.
  const flight_card::UnitSystem units = unit_system(p);
  const Kinds kinds = page_kinds(p);
  const bool share = p.value("share_with_other_sides", false);
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& mission = *session.mission;
  const std::vector<naming::GroupRecord> flights = chosen_flights(mission, p);
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  // Built once for the whole mission and asked again for each flight by seers_of, instead of
  // searching the groups anew per flight.
  const page_sides::Flyers flyers = page_sides::flyers_of(mission, groups);

  const page_owners::Owners owned = page_owners::owners(mission, groups);
  // The pages a flight's new pages replace: its own, and those under the names they take that no other flight holds.
  const auto replaced_by = [&](const Made& m) {
    // A page with an owner matches by the owner's group node, not by name or id, so a page of
    // another flight is left alone even when its name fits this base. A page without an owner
    // matches when both its aircraft type and its file name fit. The kinds asked for play no part,
    // so a call for the card alone replaces the flight's map too. The paths are returned as a
    // finished list, which lets the caller remove members while going through it.
    std::vector<std::string> out;
    for (const Kneeboard& k : kneeboard_entries(mission.archive)) {
      const auto o = owned.by_path.find(k.zip_path);
      const naming::GroupRecord* of = o == owned.by_path.end() ? nullptr : o->second.flight;
      if (of ? of->group.node() == m.flight.group.node()
             : k.aircraft_id == m.aircraft_id && flight_pages::is_page_of(k.filename, m.base))
        out.push_back(k.zip_path);
    }
    return out;
  };

  // Everything is checked, then read and drawn, before the archive changes, the flights' starts through one index
  // of the units.
  std::vector<Made> made;
  // It needs a name: an unnamed temporary would end with its own statement, and the index would be
  // gone before the loops below run.
  const flight_start::UnitIndexScope indexed(mission);
  for (const naming::GroupRecord& f : flights) {
    // Tested first, before names and viewers are worked out, as the card and the map are both
    // drawn from the route.
    if (route_points::of(*f.group.node()).empty())
      throw BadValue("Flight " + page_sides::label(f) + " has no route, so there is nothing for its kneeboard pages to "
                     "show. Give it waypoints first (add_waypoint or set_route).");
    // The values follow the order of Made's members. The base is left empty for the next line, and
    // the sheet, row count, pages and records wait for the draw pass.
    Made m{f, aircraft_id(flight_pages::lead_type(f)), "", page_sides::seers_of(flyers, f), {}, 0, {}, {}};
    m.base = flight_pages::page_base(groups, f);
    // A name another flight's page holds (a page kept under the name it had) is not taken from it.
    for (std::size_t n = 0; n <= picture::CARD_MAX_PAGES; ++n) {
      // One loop covers both kinds: n = 0 gives the map's name, and n from 1 to CARD_MAX_PAGES the
      // card pages' names. Both are tried whichever kind the call asks for and however many pages
      // the card will fill, since nothing has been drawn yet.
      const std::string file = flight_pages::page_file(m.base, n ? "card" : "map", n);
      const auto o = owned.by_path.find(kneeboard_zip_path(file, m.aircraft_id));
      // Only a page owned by a different flight counts as a clash. One of this flight's own is to
      // be replaced, and one without an owner may be taken over, as replaced_by does.
      if (o != owned.by_path.end() && o->second.flight && o->second.flight->group.node() != f.group.node()) {
        // The group's id sets the base apart: with the base "Colt" and the id 12, the pages are
        // named from "Colt_12". The new base is kept in the record, so replaced_by and the store
        // pass work from it as well.
        m.base += "_" + std::to_string(f.group.id().value_or(0));
        break;
      }
    }
    // The longest name its pages take: a card page's numbered past the first, or the map's.
    const std::string longest = kneeboard_zip_path(flight_pages::page_file(m.base, "card", 10), m.aircraft_id);
    // Page 10 stands for any card page with a two-digit number, as those names are equally long.
    // The size is in bytes, not characters, so a flight name in a non-Latin script reaches the
    // limit with fewer letters. The card's name is measured even when the call asks for the map
    // alone.
    if (longest.size() > kestrix::kMaxMemberNameBytes)
      throw BadValue("The kneeboard pages of group " + std::to_string(f.group.id().value_or(0)) + " would be named with " +
                     std::to_string(longest.size()) + " bytes from the flight's name, past the " +
                     std::to_string(kestrix::kMaxMemberNameBytes) +
                     " bytes a member name of a mission file holds. Give the flight a shorter name (modify_group).");
    // With the share flag given, the flight goes on, and the store pass adds a warning in place of
    // this refusal.
    if (!m.seers.other_sides.empty() && !share)
      throw BadValue("The pages of " + page_sides::label(f) + " would be shown to every pilot of " +
                     pyfmt::repr(m.aircraft_id) + ", and " + page_sides::first_named(m.seers.other_sides, OTHER_SIDES_NAMED) +
                     page_sides::fly(m.seers.other_sides) +
                     " it too: the game has no kneeboard page for one flight or one side alone, and the card and the "
                     "route are the flight's plan. No page was stored. Give share_with_other_sides=true to store "
                     "them all the same, the card then leaving out the lead's radio presets, the side's support flights and bullseye and the "
                     "map page showing the route over the map and airfields only.");
    made.push_back(std::move(m));
  }
  // Set up after the check pass, so a call refused there doesn't pay for it, and shared by all the
  // flights drawn below.
  page_truth::Prints prints(mission, groups);
  for (Made& m : made) {
    // Pages asked to be shared are cut and marked shared whoever flies the type now, so that a pilot of another side
    // who comes later sees a page meant for every side.
    const flight_pages::PageShows shows = flight_pages::page_shows(share);
    // The sheet is read even when only the map is asked for, because the reply's card is written
    // from it. In that case rows_not_printed stays 0, as no card was laid out.
    m.sheet = flight_card::read(mission, m.flight, units, groups, shows);
    if (kinds.card) {
      // The card's pages go in first and in page order, with the map after them. The counters that
      // number the card pages, here and in the store pass, rely on that order.
      picture::CardPages card = picture::draw_card_pages(m.sheet);
      m.rows_not_printed = card.rows_not_printed;
      for (std::string& png : card.png) m.pages.emplace_back("card", std::move(png));
    }
    if (kinds.map)
      m.pages.emplace_back("map", flight_pages::route_map(mission, m.flight, shows).png);
    // Pages shared with the other sides' pilots of the type say so in their own files, and each page keeps its
    // record there: the flight, and what it prints, to tell later, in this session or after the file is opened
    // again, whether it still does.
    const page_owners::Made how{units == flight_card::UnitSystem::Metric ? "metric" : "imperial", share, "", ""};
    std::size_t card_n = 0;
    // Rewrites the bytes of each page in place, so what is measured and stored later is the
    // finished PNG with its marks.
    for (auto& [kind, png] : m.pages) {
      if (share) png = page_sides::mark_shared(std::move(png));
      // An empty base gives just the part of the name after the flight's, such as "_card_2.png"
      // for the second card page. The record thus holds nothing taken from the base. The counter
      // moves for card pages alone; the map has the number 0.
      const std::string ending = flight_pages::page_file("", kind, kind == "card" ? ++card_n : 0);
      page_owners::Made printed = how;
      // The assignment runs from right to left, so `seen` and `printed` get the same value: a new
      // page starts with the two alike.
      printed.printed = printed.seen = prints.page(m.flight, how, ending);
      // The path in the record inside the PNG is left empty; the full path is worked out in the
      // store pass and handed to page_owners::record there.
      png = page_owners::with_record(std::move(png), m.flight, {"", ending, printed});
      m.how.push_back(std::move(printed));
    }
  }

  ArchiveStore& store = mission.archive;
  // The pages go in only while the file's members stay within what the mission reader unpacks, as any picture's.
  std::uint64_t added = 0, replaced_bytes = 0;
  // Weighs what comes in against what goes out over all the flights together, so remaking pages of
  // about the same size counts as little or no growth.
  for (const Made& m : made) {
    for (const auto& [kind, png] : m.pages) added += png.size();
    for (const std::string& path : replaced_by(m))
      if (const auto* held = store.members.find(path)) replaced_bytes += held->size();
  }
  // The sizes are unsigned, so the subtraction is made only when it can't go below zero: 5 MB
  // added for 3 MB replaced asks for 2 MB, while 3 MB for 5 MB skips the call, where the
  // difference would wrap to a huge number. It comes before the first removal, so a refusal leaves
  // the old pages in place.
  if (added > replaced_bytes)
    _refuse_past_unpack_limit(store, "kneeboard pages that grow the mission file", added - replaced_bytes);
  json out_flights = json::array(), warnings = json::array();
  // Needed for all_player_flights alone: a flight named by id or name under such a key has already
  // been refused in chosen_flights.
  if (p.value("all_player_flights", false))
    for (std::string& w : unread_player_flights(groups)) warnings.push_back(std::move(w));
  std::size_t count = 0;
  for (Made& m : made) {
    json replaced = json::array();
    // The old pages go out before the new ones come in. A page made again usually takes the same
    // path, so removing afterwards would delete the new page.
    for (const std::string& path : replaced_by(m)) {
      store.remove_member(path);
      replaced.push_back(path);
    }
    json pages = json::array();
    std::vector<page_owners::Page> kept;
    // Counts afresh over the same order as in the draw pass, so each file name ends as its record
    // says.
    std::size_t card_n = 0;
    for (auto& [kind, png] : m.pages) {
      const std::string file = flight_pages::page_file(m.base, kind, kind == "card" ? ++card_n : 0);
      const std::string zip_path = kneeboard_zip_path(file, m.aircraft_id);
      add_kneeboard_page(store, zip_path, png);
      // kept.size() is read before the push, so it is the index of the page at hand: for the third
      // page it is 2 and picks how[2]. Cutting the base off the file name leaves the ending,
      // "_card.png" from "Colt_card.png" with the base "Colt".
      kept.push_back({zip_path, file.substr(m.base.size()), m.how[kept.size()]});
      json page = json::object();
      page["kind"] = kind;
      page["zip_path"] = zip_path;
      page["filename"] = file;
      pages.push_back(std::move(page));
      ++count;
    }
    // Called once per flight, when its pages are all in the archive, with the full list of them.
    page_owners::record(mission, m.flight, kept);
    // The flights a player can take and the warehouses a side's pilots spawn at, each listed apart, and the AI
    // flights of the type apart from both.
    json seen_by = json::array(), spawning = json::array(), ai = json::array();
    std::size_t seen_by_count = 0;
    // The list mixes two sorts of viewer, told apart by whether `flight` is set; one without a
    // flight is read as a spawn warehouse.
    for (const page_sides::Viewer& v : m.seers.all) {
      if (v.flight) {
        if (seen_by.size() < SEEN_BY_SHOWN) seen_by.push_back(flight_entry(*v.flight));
        // Counted past the ten listed, since the count is to cover every flight.
        ++seen_by_count;
        continue;
      }
      // Passing over the extra warehouses loses no count, as theirs is later taken from the size
      // of the whole list.
      if (spawning.size() >= SEEN_BY_SHOWN) continue;
      json s = json::object();
      s["warehouse"] = v.spawn->name;
      // A warehouse belongs either to an airfield or to a unit, and the entry carries the one key
      // that fits, with the unit's id as 0 when neither is known.
      if (v.spawn->airdrome_id) s["airdrome_id"] = *v.spawn->airdrome_id;
      else s["unit_id"] = v.spawn->unit_id.value_or(0);
      s["coalition"] = v.spawn->side;
      spawning.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < m.seers.ai.size() && i < SEEN_BY_SHOWN; ++i) ai.push_back(flight_entry(*m.seers.ai[i]));
    // Reached only with share_with_other_sides=true, since the check pass refuses such a flight
    // otherwise. The pages have therefore been drawn in their shared form, as the text says.
    if (!m.seers.other_sides.empty())
      warnings.push_back("The pages of " + page_sides::label(m.flight) + " are shown to every pilot of " +
                         pyfmt::repr(m.aircraft_id) + ", and " + page_sides::first_named(m.seers.other_sides, OTHER_SIDES_NAMED) +
                         page_sides::fly(m.seers.other_sides) +
                         " it too: the game has no kneeboard page for one flight or one side alone. Its card leaves "
                         "out the lead's radio presets, the side's support flights and bullseye, and its map page shows the route over the map "
                         "and airfields only.");
    json f = json::object();
    f["group_id"] = m.flight.group.id().value_or(0);
    f["group_name"] = m.flight.group.name().value_or("");
    f["coalition"] = m.flight.coalition;
    f["aircraft_id"] = m.aircraft_id;
    f["pages"] = std::move(pages);
    f["replaced"] = std::move(replaced);
    f["seen_by"] = std::move(seen_by);
    f["seen_by_count"] = seen_by_count;
    // What is not a flight in the list is a warehouse: of 14 viewers with 12 flights, seen_by
    // lists 10, seen_by_count is 12 and this is 2.
    f["seen_by_dynamic_spawn_count"] = m.seers.all.size() - seen_by_count;
    f["seen_by_dynamic_spawn"] = std::move(spawning);
    f["ai_flights_of_type"] = std::move(ai);
    f["ai_flights_of_type_count"] = m.seers.ai.size();
    f["card_rows_not_printed"] = m.rows_not_printed;
    f["needs_in_sim_confirmation"] = true;
    // Written from the sheet and not from the drawn pages, so rows that found no room on the card
    // are still in the reply.
    f["card"] = flight_card::to_json(m.sheet);
    out_flights.push_back(std::move(f));
  }
  // Set once the pages are stored; a refused call throws earlier and leaves the flag as it was.
  session.dirty = true;
  json out = json::object();
  out["flights"] = std::move(out_flights);
  out["page_count"] = count;
  out["warnings"] = std::move(warnings);
  return out;
}

}  // namespace

// The handler keeps a reference to the pool, not a copy, so the pool must outlive the server's use
// of the tool.
void register_flight_kneeboard(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  // The defaults here and the fallbacks in the code that reads the arguments must agree: null for
  // the group and pages arguments is what chosen_flights and page_kinds take as not given, and
  // "imperial" is also unit_system's own default.
  server.add_tool("add_flight_kneeboard", kAddFlightKneeboardDoc,
                  {mcp::required("session_id", text()), mcp::with_default("group_id", optional(integer()), nullptr),
                   mcp::with_default("group_name", optional(text()), nullptr),
                   mcp::with_default("all_player_flights", boolean(), false),
                   mcp::with_default("units", text(), "imperial"),
                   mcp::with_default("share_with_other_sides", boolean(), false),
                   mcp::with_default("pages", optional(list_at_most(text(), 2, "pages", "pages", "")), nullptr)},
                  dict(), [&pool](json& p) -> json { return add_flight_kneeboard(pool, p); });
}

}  // namespace wendral::tools::resources
