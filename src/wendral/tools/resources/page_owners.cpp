// Which flight each per-airframe kneeboard page belongs to, kept in metadata and in the page's own file.
#include "wendral/tools/resources/page_owners.h"

#include <algorithm>
#include <tuple>

#include "wendral/mission/open/model_rules.h"
#include "wendral/picture/png_text.h"
#include "wendral/tools/resources/flight_pages.h"
#include "wendral/tools/resources/page_sides.h"
#include "wendral/tools/resources/resources.h"

namespace wendral::tools::resources::page_owners {
namespace {

using json = mcp::json;

// The group's record: {group_id, pages}; the group id keeps a copy of the group (clone_group copies metadata) from
// taking the pages of the group it was copied from.
constexpr const char* PAGES = "kneeboard_pages";
// The mission's: whether the file's pages were given to their flights, and the pages of no flight.
constexpr const char* PINNED = "kneeboard_pages_pinned";
// Holds an object keyed by member path, each value being what was_of gives: the group id, group
// name and coalition of the deleted flight.
constexpr const char* OF_NO_FLIGHT = "kneeboard_pages_of_no_flight";

// For writing: metadata that is not an object is replaced by an empty one, so that callers can
// index the result by key straight away.
json& data_of(kestrix::Table& node) {
  json& data = node.meta().data;
  if (!data.is_object()) data = json::object();
  return data;
}

// For reading: unlike data_of it creates nothing, and gives null both for a missing key and for
// metadata that is not an object. The pointer leads into the node's own metadata, so it must not
// be used after that entry is erased.
const json* field(const kestrix::Table& node, const char* key) {
  const json& data = node.meta().data;
  if (!data.is_object()) return nullptr;
  const auto it = data.find(key);
  return it == data.end() ? nullptr : &*it;
}

using flight_pages::flying;

// A page without a making record is written with "made" as null, which from_json reads back as
// none because it takes an object alone.
json to_json(const Page& p) {
  json out = {{"zip_path", p.zip_path}, {"ending", p.ending}, {"made", nullptr}};
  if (p.made) out["made"] = {{"units", p.made->units}, {"shared", p.made->shared}, {"printed", p.made->printed}, {"seen", p.made->seen}};
  return out;
}

Page from_json(const json& j) {
  Page p{j.value("zip_path", ""), j.value("ending", ""), std::nullopt};
  if (const auto it = j.find("made"); it != j.end() && it->is_object())
    p.made = Made{it->value("units", "imperial"), it->value("shared", false), it->value("printed", ""), it->value("seen", "")};
  return p;
}

// A flight as a page of no flight names it.
json was_of(const naming::GroupRecord& r) {
  return {{"group_id", r.group.id().value_or(0)}, {"group_name", r.group.name().value_or("")}, {"coalition", r.coalition}};
}

// The ending of a page's file name after the flight's part, as page_file gives it for `base`.
std::string ending_of(const std::string& filename, const std::string& base) { return filename.substr(base.size()); }

std::string folder_part(const std::string& zip_path) { return zip_path.substr(0, zip_path.rfind('/') + 1); }

// The keyword of a page's record in its PNG.
constexpr std::string_view RECORD = "wendral-page";

// A page's record as its file holds it: the flight's group id and name and the page as made; none where the file holds
// none or one that does not read.
struct Record {
  std::int64_t group_id = 0;
  std::string group_name;
  Page page;
};

std::optional<Record> record_in(const std::string& zip_path, std::string_view png) {
  const std::optional<std::string> text = picture::text_of(png, RECORD);
  if (!text) return std::nullopt;
  // With exceptions turned off, text that does not parse gives a discarded value, which fails the
  // object test on the next line. A damaged record therefore counts as no record and does not stop
  // the file's opening.
  const json j = json::parse(*text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  // Gives the field if it is there and passes the given type test, null otherwise, so that the get
  // calls further down cannot throw.
  const auto get = [&j](const char* key, bool (json::*is)() const noexcept) {
    const auto it = j.find(key);
    return it != j.end() && ((*it).*is)() ? &*it : nullptr;
  };
  const json *id = get("group_id", &json::is_number_integer), *name = get("group_name", &json::is_string),
             *ending = get("ending", &json::is_string), *units = get("units", &json::is_string),
             *shared = get("shared", &json::is_boolean), *printed = get("printed", &json::is_string);
  // One missing or mistyped field rejects the whole record, as do unknown units or an empty
  // printed digest. No page is taken on half a record.
  if (!id || !name || !ending || !units || !shared || !printed || (*units != "imperial" && *units != "metric") ||
      printed->get_ref<const std::string&>().empty())
    return std::nullopt;
  // The file does not store `seen`, so it starts out equal to `printed`, as for a page just made.
  const Made made{units->get<std::string>(), shared->get<bool>(), printed->get<std::string>(), printed->get<std::string>()};
  return Record{id->get<std::int64_t>(), name->get<std::string>(), Page{zip_path, ending->get<std::string>(), made}};
}

// A flight's pages in the order they are made: its card's pages by number, then its map.
bool made_before(const Page& a, const Page& b) {
  // False sorts before true, which puts the map last. Length is compared before text so that card
  // numbers sort as numbers: "_card_2.png" has 11 characters and "_card_10.png" 12, while by text
  // alone "_card_10.png" would come first.
  const auto key = [](const Page& p) { return std::make_tuple(p.ending == "_map.png", p.ending.size(), p.ending); };
  return key(a) < key(b);
}

}  // namespace

std::vector<Page> pages_of(const naming::GroupRecord& flight) {
  std::vector<Page> out;
  const json* rec = field(*flight.group.node(), PAGES);
  // The id stored in the record must equal the group's present id. A record copied along from
  // group 4 into group 9 still says 4, so group 9 has no pages by it.
  if (!rec || !rec->is_object() || rec->value("group_id", json()) != json(flight.group.id().value_or(0))) return out;
  if (const auto it = rec->find("pages"); it != rec->end() && it->is_array())
    for (const json& p : *it) out.push_back(from_json(p));
  return out;
}

void record(kestrix::Mission& mission, const naming::GroupRecord& flight, const std::vector<Page>& pages) {
  json list = json::array();
  // Indexing adds the key with a null value where it is missing, hence the object test before
  // erasing. Readers of this entry make the same test.
  json& of_none = data_of(*mission.mission)[OF_NO_FLIGHT];
  for (const Page& p : pages) {
    list.push_back(to_json(p));
    if (of_none.is_object()) of_none.erase(p.zip_path);
  }
  data_of(*flight.group.node())[PAGES] = {{"group_id", flight.group.id().value_or(0)}, {"pages", std::move(list)}};
}

// Ownership is settled in three passes of falling priority: the flights' own records, then the
// pages of no flight, then the file names. try_emplace keeps the first owner found for a path, so
// the order of the passes decides every conflict.
Owners owners(const kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups) {
  Owners out;
  std::map<std::string, Kneeboard> held;
  for (Kneeboard& k : kneeboard_entries(mission.archive))
    if (k.aircraft_id) held.emplace(k.zip_path, std::move(k));
  if (held.empty()) return out;
  for (const naming::GroupRecord& r : groups) {
    if (!flying(r)) continue;
    for (Page& p : pages_of(r)) {
      // A record may outlive its page, for instance after the page was removed from the archive.
      // Such entries are passed over here, so by_path lists just paths the archive holds.
      if (!held.count(p.zip_path)) continue;
      out.pages.push_back(std::move(p));
      // The owner points at the page's place in the deque and at the caller's group record.
      // `groups` must therefore outlive the result, and a copy of the result would still point
      // into the deque it was copied from.
      out.by_path.try_emplace(out.pages.back().zip_path, Owner{&r, &out.pages.back(), {}});
    }
  }
  if (const json* none = field(*mission.mission, OF_NO_FLIGHT); none && none->is_object())
    for (const auto& [path, was] : none->items())
      if (held.count(path)) out.by_path.try_emplace(path, Owner{nullptr, nullptr, was});
  const json* pinned = field(*mission.mission, PINNED);
  // Once pin has run, names no longer count: a new flight that happens to have an old page's name
  // does not gain that page.
  if (pinned && pinned->is_boolean() && pinned->get<bool>()) return out;
  // Until the session changes the mission, a page the file held is the flight's it is named after.
  for (const naming::GroupRecord& r : groups) {
    if (!flying(r) || !r.side || flight_pages::lead_type(r).empty()) continue;
    const std::string folder = page_sides::folder_of(flight_pages::lead_type(r));
    const std::string base = flight_pages::page_base(groups, r);
    for (const auto& [path, k] : held)
      if (k.aircraft_id == folder && flight_pages::is_page_of(k.filename, base) && !out.by_path.count(path)) {
        out.pages.push_back(Page{path, ending_of(k.filename, base), std::nullopt});
        out.by_path.try_emplace(path, Owner{&r, &out.pages.back(), {}});
      }
  }
  return out;
}

void pin(kestrix::Mission& mission) {
  const json* pinned = field(*mission.mission, PINNED);
  if (pinned && pinned->is_boolean() && pinned->get<bool>()) return;
  if (page_sides::holds_airframe_pages(mission)) {
    const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
    // This must run before the pinned flag is set below, since owners matches pages by name just
    // while the flag is unset.
    const Owners found = owners(mission, groups);
    std::map<const naming::GroupRecord*, std::vector<Page>> by_flight;
    for (const auto& [path, o] : found.by_path)
      if (o.flight && !o.page->made) by_flight[o.flight].push_back(*o.page);
    for (auto& [flight, named] : by_flight) {
      // record replaces the whole list, so the pages already recorded are read first and the ones
      // found by name are added after them.
      std::vector<Page> all = pages_of(*flight);
      for (Page& p : named) all.push_back(std::move(p));
      record(mission, *flight, all);
    }
  }
  // From here on a page is a flight's by record alone.
  data_of(*mission.mission)[PINNED] = true;
}

// The flight must still be in the mission when this runs, because its pages are found through the
// mission's group list.
Released release(kestrix::Mission& mission, const naming::GroupRecord& flight) {
  Released out;
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  const Owners found = owners(mission, groups);
  json& of_none = data_of(*mission.mission)[OF_NO_FLIGHT];
  for (const auto& [path, o] : found.by_path) {
    // `groups` is a fresh list, so the owner's record is another object than `flight` even for the
    // same group. Comparing nodes is what identifies it.
    if (!o.flight || o.flight->group.node() != flight.group.node()) continue;
    // A making record decides: a page with one can be made again and leaves the archive, while one
    // without it came with the file and is kept, with the flight noted for later messages.
    if (o.page->made) {
      mission.archive.remove_member(path);
      out.removed.push_back(path);
    } else {
      if (!of_none.is_object()) of_none = json::object();
      of_none[path] = was_of(flight);
      out.kept.push_back(path);
    }
  }
  if (!out.removed.empty()) mission.archive.drop_empty_folders("KNEEBOARD/");
  data_of(*flight.group.node()).erase(PAGES);
  return out;
}

// restore checks what is written here against the group, so the record has to be written again
// when the group's name or the page's ending changes.
std::string with_record(std::string png, const naming::GroupRecord& flight, const Page& page) {
  if (!page.made) return png;
  const json record = {{"group_id", flight.group.id().value_or(0)}, {"group_name", flight.group.name().value_or("")},
                       {"ending", page.ending},  {"units", page.made->units},
                       {"shared", page.made->shared}, {"printed", page.made->printed}};
  return picture::with_text(std::move(png), RECORD, record.dump());
}

void restore(kestrix::Mission& mission) {
  std::vector<Kneeboard> held = kneeboard_entries(mission.archive);
  std::erase_if(held, [](const Kneeboard& k) { return !k.aircraft_id; });
  if (held.empty()) return;
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  std::map<std::int64_t, const naming::GroupRecord*> by_id;
  // Groups without an id are left out, so a record with id 0 cannot match one that merely lacks an
  // id.
  for (const naming::GroupRecord& r : groups)
    if (flying(r) && r.group.id()) by_id.emplace(*r.group.id(), &r);
  std::map<const naming::GroupRecord*, std::vector<Page>> found;
  for (const Kneeboard& k : held) {
    const auto* member = mission.archive.members.find(k.zip_path);
    std::optional<Record> rec = member ? record_in(k.zip_path, member->bytes()) : std::nullopt;
    // A page without a readable record and one whose id no flight has both end at by_id.end() and
    // are skipped.
    const auto of = rec ? by_id.find(rec->group_id) : by_id.end();
    if (of == by_id.end()) continue;
    const naming::GroupRecord& flight = *of->second;
    const std::string& ending = rec->page.ending;
    const std::string type = flight_pages::lead_type(flight);
    // The id alone is not enough, as another group may hold it by now, so the name and the
    // airframe folder must agree too. The ending is then cut from the file name and the rest tried
    // as the base: "Hawk_card_2.png" with "_card_2.png" leaves "Hawk". The length test comes first
    // so that the subtraction cannot wrap and the base is not empty.
    if (flight.group.name() != rec->group_name || type.empty() || page_sides::folder_of(type) != *k.aircraft_id ||
        k.filename.size() <= ending.size() ||
        !flight_pages::is_page_of(k.filename, k.filename.substr(0, k.filename.size() - ending.size())))
      continue;
    found[&flight].push_back(std::move(rec->page));
  }
  for (auto& [flight, pages] : found) {
    // The archive lists members in its own order, so the pages are sorted into the order in which
    // they are made before they are recorded.
    std::sort(pages.begin(), pages.end(), made_before);
    record(mission, *flight, pages);
  }
}

void install() {
  // The static's initialiser runs on the first call alone, so calling install again does not add a
  // second step to the pipeline.
  static const bool done = [] {
    model_rules::load_pipeline().add("kneeboard_page_records", [](model_rules::LoadContext& ctx) { restore(ctx.mission); });
    return true;
  }();
  (void)done;
}

// Call it after the new name is set, since the base is worked out from the group's present name. A
// rename can also add or drop the id suffix, when another flight's name now clashes or no longer
// does.
json carry(kestrix::Mission& mission, const naming::GroupRecord& flight) {
  json out = json::array();
  std::vector<Page> pages = pages_of(flight);
  if (pages.empty()) return out;
  const std::string base = flight_pages::page_base(naming::all_groups(mission), flight);
  kestrix::ArchiveStore& store = mission.archive;
  for (Page& p : pages) {
    const auto* held = store.members.find(p.zip_path);
    if (!held) continue;
    std::string to = folder_part(p.zip_path) + base + p.ending;
    if (store.members.find(to)) to = p.zip_path;  // the new name is held: the page keeps its old one
    // A page made here goes on even when its path stays, because its embedded record must take the
    // new group name; restore would otherwise refuse it on the next opening. A page without a
    // record has nothing to rewrite.
    if (to == p.zip_path && !p.made) continue;
    // The new bytes are built before the member is removed, since `held` points into the store and
    // must not be used after that.
    std::string bytes = with_record(held->bytes(), flight, p);
    store.remove_member(p.zip_path);
    store.add_member(to, std::move(bytes));
    if (to != p.zip_path) out.push_back({{"from", p.zip_path}, {"to", to}});
    p.zip_path = to;
  }
  // The whole list is written back, including pages that did not move, so that the metadata agrees
  // with the paths now in the archive.
  record(mission, flight, pages);
  return out;
}

}  // namespace wendral::tools::resources::page_owners
