// Which sides' pilots see a flight's stored kneeboard pages, the mark a shared page keeps, and the warnings of
// pages another side sees.
#include "wendral/tools/resources/page_sides.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "kestrix/aircraft_types.h"
#include "kestrix/table_text.h"
#include "wendral/picture/png_text.h"
#include "wendral/mission/groups/group_frequency.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/resources/flight_pages.h"
#include "wendral/tools/resources/page_owners.h"
#include "wendral/tools/resources/resources.h"

namespace wendral::tools::resources::page_sides {
namespace {

// A flight a pilot may fly: an aircraft group on a side the game reads.
bool flying(const naming::GroupRecord& r) { return r.side && (r.category == "plane" || r.category == "helicopter"); }

// The text a shared page carries under the server's keyword.
constexpr std::string_view KEYWORD = "wendral";
// marked_shared compares the stored text with this one exactly, so a changed wording would make
// pages marked earlier count as not shared.
constexpr std::string_view SHARED_MARK = "kneeboard page shared with other sides";

// The pages the listing names, at most this many, and how many more there are.
constexpr std::size_t PAGES_NAMED = 5;

}  // namespace

// A page without an aircraft id belongs to no airframe and does not count. The callers use this to
// return early, before they gather groups and flyers.
bool holds_airframe_pages(const kestrix::Mission& mission) {
  const std::vector<Kneeboard> pages = kneeboard_entries(mission.archive);
  return std::any_of(pages.begin(), pages.end(), [](const Kneeboard& k) { return k.aircraft_id.has_value(); });
}

// Planes are looked up before helicopters, and the table's own id is used as the folder. A type in
// neither table is its own folder, so it is still compared consistently on both sides of a match.
std::string folder_of(const std::string& type) {
  kestrix::FlyingTypeRef known = kestrix::known_type(kestrix::plane_map(), type);
  if (!known) known = kestrix::known_type(kestrix::helicopter_map(), type);
  return known ? known->id : type;
}

// One client unit is enough, whatever the rest of the group is.
bool player_flight(const naming::GroupRecord& r) {
  for (const kestrix::Unit& u : r.group.units())
    if (group_frequency::is_client(*u.node())) return true;
  return false;
}

// Sorts the flights by the folders whose pages their pilots see, players apart from AI. The result
// points into `groups`, which must outlive it.
Flyers flyers_of(const kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups) {
  Flyers out;
  for (const naming::GroupRecord& r : groups) {
    if (!flying(r) || flight_pages::lead_type(r).empty()) continue;
    // All units count, not just the lead, so a group of two types is entered under both folders.
    // The set keeps a group with four units of one type from being entered four times.
    std::set<std::string> folders;
    for (const kestrix::Unit& u : r.group.units()) folders.insert(folder_of(kestrix::text_field(*u.node(), "type").value_or("")));
    auto& by_folder = player_flight(r) ? out.players : out.ai;
    for (const std::string& f : folders) by_folder[f].push_back(&r);
  }
  out.spawns = warehouses::dynamic_spawns(mission);
  return out;
}

namespace {

// Those who see the pages of an airframe folder, apart from `own` (the flight they are a page of, or none), and of
// them those of another side than `side` (every one of them for a page of no flight).
Seers seers_in(const Flyers& flyers, const std::string& folder, const naming::GroupRecord* own) {
  // `all` collects each player flight and warehouse spawn that sees the folder, and `other_sides`
  // the part of it on another side than `own`. AI flights go to `ai` alone and so never make a
  // page count as seen.
  Seers s;
  const auto see = [&](Viewer v) {
    s.all.push_back(v);
    // With no owning flight there is no side to leave out, so each viewer counts as another
    // side's.
    if (!own || v.coalition() != own->coalition) s.other_sides.push_back(v);
  };
  if (const auto it = flyers.players.find(folder); it != flyers.players.end())
    for (const naming::GroupRecord* r : it->second)
      if (!own || r->group.node() != own->group.node()) see({r, nullptr});
  // The viewers point at the spawns held in `flyers`, so they can be used just as long as that
  // object lives.
  for (const warehouses::DynamicSpawn& spawn : flyers.spawns) {
    // A spawn that offers every type matches any folder. Otherwise its types go through folder_of
    // like the units' types do, as a raw type name may differ from its folder.
    const bool stocks = spawn.every_type || std::any_of(spawn.types.begin(), spawn.types.end(),
                                                        [&](const std::string& t) { return folder_of(t) == folder; });
    if (stocks) see({nullptr, &spawn});
  }
  if (const auto it = flyers.ai.find(folder); it != flyers.ai.end())
    for (const naming::GroupRecord* r : it->second)
      if (!own || r->group.node() != own->group.node()) s.ai.push_back(r);
  return s;
}

}  // namespace

// The page folder is that of the lead unit, even where the flight has units of other types.
Seers seers_of(const Flyers& flyers, const naming::GroupRecord& flight) {
  return seers_in(flyers, folder_of(flight_pages::lead_type(flight)), &flight);
}

std::string mark_shared(std::string png) { return picture::with_text(std::move(png), KEYWORD, SHARED_MARK); }

// A page without the text gives an empty optional, which does not equal the mark, so it counts as
// not shared.
bool marked_shared(std::string_view png) { return picture::text_of(png, KEYWORD) == SHARED_MARK; }

std::vector<SeenPage> seen_by_other_sides(const kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups,
                                          const Flyers& flyers) {
  std::vector<SeenPage> out;
  const page_owners::Owners owners = page_owners::owners(mission, groups);
  for (const Kneeboard& k : kneeboard_entries(mission.archive)) {
    const auto o = owners.by_path.find(k.zip_path);
    // Leaves out pages for all aircraft, and images stored for a type that belong neither to a
    // flight nor to a deleted one: they hold no flight's plan as far as the records tell.
    if (!k.aircraft_id || o == owners.by_path.end()) continue;
    const naming::GroupRecord* flight = o->second.flight;
    if (flight && (!flight->side || flight_pages::lead_type(*flight).empty())) continue;
    // A page of no flight is seen by every side whose pilots fly its type.
    const Seers seers = seers_in(flyers, *k.aircraft_id, flight);
    // Whether anyone sees the page is settled first, so a page's bytes are read for the mark just
    // where the answer matters.
    if (seers.other_sides.empty()) continue;
    const auto* member = mission.archive.members.find(k.zip_path);
    if (member && marked_shared(member->bytes())) continue;
    // The entry keeps the flight pointer and the viewers, which lead into `groups` and `flyers`,
    // and a copy of the deleted flight's details.
    out.push_back({k.zip_path, flight, seers.other_sides, o->second.was});
  }
  return out;
}

std::string label(const naming::GroupRecord& r) {
  return "group " + std::to_string(r.group.id().value_or(0)) + " (" + pyfmt::repr(r.group.name().value_or("")) + ")";
}

// Where a warehouse's pilots spawn: "spawning at 'Beslan' (airfield 32)".
std::string spawning_at(const Viewer& v) {
  // An airfield's id is preferred; without one the place is named by its unit id, or 0 if that is
  // missing too.
  return "spawning at " + pyfmt::repr(v.spawn->name) + " (" +
         (v.spawn->airdrome_id ? "airfield " + std::to_string(*v.spawn->airdrome_id)
                               : "unit " + std::to_string(v.spawn->unit_id.value_or(0))) +
         ")";
}

std::string label(const Viewer& v) {
  if (v.flight) return label(*v.flight);
  return "pilots " + spawning_at(v);
}

// At most `most` viewers are named and the rest counted: five viewers with a limit of 3 give three
// labels and " and 2 more".
std::string first_named(const std::vector<Viewer>& viewers, std::size_t most) {
  std::string out;
  for (std::size_t i = 0; i < viewers.size() && i < most; ++i)
    out += (i == 0 ? "" : ", ") + label(viewers[i]) + " of " + viewers[i].coalition();
  if (viewers.size() > most) out += " and " + std::to_string(viewers.size() - most) + " more";
  return out;
}

// "The pilots of group 2 ('Red') of red and those spawning at 'Beslan' (airfield 32) of red": each viewer named
// once, a flight by its group and a warehouse's spawn by its place, each with its side.
std::string the_pilots(const std::vector<Viewer>& viewers, std::size_t most) {
  std::string out = "The pilots";
  const std::size_t named = std::min(viewers.size(), most);
  for (std::size_t i = 0; i < named; ++i) {
    const Viewer& v = viewers[i];
    // " and " joins the last name just when the list is complete. Two viewers with a limit of 3
    // read "... and those ...", while five are joined by commas, so that the closing " and 2 more"
    // is the one "and" between them.
    out += i == 0 ? " " : (i + 1 == named && viewers.size() <= most ? " and " : ", ");
    const std::string place = v.flight ? "of " + label(*v.flight) : spawning_at(v);
    // The first viewer follows "The pilots" directly, and the later ones need "those" to stand for
    // the pilots again.
    out += (i == 0 ? "" : "those ") + place + " of " + v.coalition();
  }
  if (viewers.size() > most) out += " and " + std::to_string(viewers.size() - most) + " more";
  return out;
}

// The singular is for one flight alone. A single warehouse spawn is labelled "pilots ..." and so
// takes the plural.
const char* fly(const std::vector<Viewer>& viewers) {
  return viewers.size() == 1 && viewers.front().flight ? " flies" : " fly";
}

// A page of no flight has no group left to read, so its words come from the details saved when the
// flight was deleted.
std::string whose(const SeenPage& p) {
  if (p.flight) return label(*p.flight) + " of " + p.flight->coalition;
  return "made for group " + std::to_string(p.was.value("group_id", std::int64_t{0})) + " (" +
         pyfmt::repr(p.was.value("group_name", "")) + ") of " + p.was.value("coalition", "") + ", since deleted";
}

std::vector<std::string> warnings(const kestrix::Mission& mission) {
  std::vector<std::string> out;
  if (!holds_airframe_pages(mission)) return out;
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  const Flyers flyers = flyers_of(mission, groups);
  for (const SeenPage& p : seen_by_other_sides(mission, groups, flyers)) {
    // A page of no flight cannot be made again for its flight, so its warning offers removal
    // alone, while the one below also offers making the pages again as shared.
    if (!p.flight) {
      out.push_back("The kneeboard page " + pyfmt::repr(p.zip_path) + ", " + whose(p) +
                    ", is the page of no flight and is shown to every pilot of its type: " +
                    first_named(p.other_sides, 3) + fly(p.other_sides) +
                    " it, and it holds that flight's plan. Remove it (remove_kneeboard) if no pilot of the type is to "
                    "read it.");
      continue;
    }
    out.push_back("The kneeboard page " + pyfmt::repr(p.zip_path) + " of " + whose(p) +
                  " is shown to every pilot of its type, and " + first_named(p.other_sides, 3) +
                  fly(p.other_sides) +
                  " it too: the page holds the flight's plan and was not stored to be shared. Remove it "
                  "(remove_kneeboard), or make the flight's pages again with add_flight_kneeboard and "
                  "share_with_other_sides=true.");
  }
  return out;
}

Seen seen(const kestrix::Mission& mission) {
  Seen out;
  if (!holds_airframe_pages(mission)) return out;
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  for (const SeenPage& p : seen_by_other_sides(mission, groups, flyers_of(mission, groups)))
    for (const Viewer& v : p.other_sides) out.emplace(p.zip_path, v.coalition());
  return out;
}

// Reports just what changed since `before` was taken: a page and side pair already in it stays
// silent, even if that side has gained more viewers. Pairs that have gone are not reported.
std::vector<std::string> now_seen(const kestrix::Mission& mission, const Seen& before) {
  std::vector<std::string> out;
  if (!holds_airframe_pages(mission)) return out;
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  // Viewers are compared by the objects they point at, which works because all of them come from
  // the one `groups` and `flyers` of this call.
  const auto same = [](const Viewer& a, const Viewer& b) { return a.flight == b.flight && a.spawn == b.spawn; };
  // By the side that now sees them and the folder: the pages, and that side's viewers of the type.
  struct Now {
    std::vector<const SeenPage*> pages;
    std::vector<Viewer> viewers;
  };
  // Groups the news by side and folder, so that one change which exposes many pages of a type
  // gives one message per side and not one per page.
  std::map<std::pair<std::string, std::string>, Now> now;
  const Flyers flyers = flyers_of(mission, groups);
  // Kept in a variable that is not changed afterwards, since `now` holds pointers to its elements.
  const std::vector<SeenPage> seen = seen_by_other_sides(mission, groups, flyers);
  for (const SeenPage& p : seen) {
    // One page can be seen by several sides, and each is judged by itself: with red already in
    // `before`, a blue viewer that is new is still reported.
    std::map<std::string, std::vector<Viewer>> by_side;
    for (const Viewer& v : p.other_sides) by_side[v.coalition()].push_back(v);
    for (const auto& [side, viewers] : by_side) {
      if (before.count({p.zip_path, side})) continue;
      // The path is cut before its last "/IMAGES/", so pages in one airframe folder share a key
      // whatever their file names are.
      Now& n = now[{side, p.zip_path.substr(0, p.zip_path.rfind("/IMAGES/"))}];
      n.pages.push_back(&p);
      // Pages of one folder mostly bring the same viewers again, so each is added just once and
      // the message does not repeat a flight for every page.
      for (const Viewer& v : viewers)
        if (std::none_of(n.viewers.begin(), n.viewers.end(), [&](const Viewer& o) { return same(o, v); }))
          n.viewers.push_back(v);
    }
  }
  for (const auto& [key, n] : now) {
    std::string listed;
    // The message names up to PAGES_NAMED pages and counts the others: seven pages give five names
    // and " and 2 more".
    for (std::size_t i = 0; i < n.pages.size() && i < PAGES_NAMED; ++i)
      listed += (i ? ", " : "") + pyfmt::repr(n.pages[i]->zip_path) + " (" + whose(*n.pages[i]) + ")";
    if (n.pages.size() > PAGES_NAMED) listed += " and " + std::to_string(n.pages.size() - PAGES_NAMED) + " more";
    // The count covers all pages of the group, not just the named ones, and the wording allows for
    // a deleted flight as soon as one page has no flight.
    out.push_back(the_pilots(n.viewers, 3) + " now see " + std::to_string(n.pages.size()) +
                  (n.pages.size() == 1 ? " kneeboard page" : " kneeboard pages") +
                  (std::all_of(n.pages.begin(), n.pages.end(), [](const SeenPage* p) { return p->flight != nullptr; })
                       ? " stored for another side's flight"
                       : " stored for another side's flight or a deleted one") +
                  " and not shared, since the game shows a per-airframe page to "
                  "every pilot of the type: " + listed + ". Remove them (remove_kneeboard), or make them again with "
                  "add_flight_kneeboard and share_with_other_sides=true.");
  }
  return out;
}

// Keeps the state taken before a rename comparable with the state after it. Without this, now_seen
// would find the moved pages under paths missing from `before` and report them as newly seen.
void carry(kestrix::Mission& mission, const naming::GroupRecord& flight, Seen& before, mcp::json& renamed) {
  for (mcp::json& moved : page_owners::carry(mission, flight)) {
    // Both paths are copied out as strings first, because the entry itself is moved into `renamed`
    // at the end of the step.
    const std::string from = moved["from"], to = moved["to"];
    // Elements of an ordered set cannot be changed in place, so the set is built anew with the one
    // path replaced and the sides kept.
    Seen again;
    for (const auto& [path, side] : before) again.emplace(path == from ? to : path, side);
    before = std::move(again);
    renamed.push_back(std::move(moved));
  }
}

}  // namespace wendral::tools::resources::page_sides
