// The reading tools: the one group walk, group lists and searches, group and unit detail, the mission summary.
#include "wendral/tools/read/read.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "kestrix/value_json.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/settings/weather_fog.h"
#include "wendral/boundary/models.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/gamedata/theater_names.h"

namespace wendral::tools::read {

using kestrix::Table;
using kestrix::Value;
using mcp::json;

namespace {

namespace t = mcp::types;

// The wire names of the sides and the mission table's key of each, in walk order.
constexpr std::pair<const char*, const char*> SIDES[] = {{"blue", "blue"}, {"red", "red"}, {"neutral", "neutrals"}};


// Reads an optional filter argument: null, a value that is no text and the empty text all come
// back as none, so a caller that sends "" gets the same unfiltered answer as one that leaves the
// argument out.
std::optional<std::string> given(const json& v) {
  if (!v.is_string() || v.get<std::string>().empty()) return std::nullopt;
  return v.get<std::string>();
}

// Writes a missing id as null and not as 0, so that a group without an id cannot be taken for one
// whose id is 0.
json id_json(const std::optional<std::int64_t>& id) { return id ? json(*id) : json(nullptr); }

// One group of the held tree as the save pipeline writes it, built alone and kept until the next change (the
// held tables stay where they are until then, so the group's table names it).
kestrix::Group saved_group(const Session& session, const kestrix::Group& held) {
  // The lookup goes by the address of the held table, so `held` has to come from the session's
  // present tree; a group built from a copied table would not be recognised.
  std::shared_ptr<const Table> saved = kept_saved_group(session, *held.node());
  // The callers found this group in the held tree a moment before, so an empty result is a broken
  // assumption inside the program and not a bad argument; hence a logic_error and not
  // NotInMission.
  if (!saved) throw std::logic_error("the save steps left no group where the group was");
  // The const is cast away because Group is built on a table it may change. The table is the kept
  // one, shared with later reads, so nothing may be written through the group returned here.
  return kestrix::Group(std::const_pointer_cast<Table>(saved));
}

// Cuts by code points and not by bytes, so a cut cannot fall inside a UTF-8 sequence: one
// character of "éa" is two bytes, and first_chars("éa", 1) returns both of them. A text shorter
// than `count` comes back whole.
std::string first_chars(const std::string& text, std::size_t count) {
  std::size_t at = 0, n = 0;
  while (at < text.size() && n < count) {
    // U8_NEXT needs a variable for the decoded character, but what matters here is that it moves
    // `at` past the sequence. Ill-formed bytes move it too, so the loop ends on any input.
    UChar32 c;
    U8_NEXT(text.data(), at, text.size(), c);
    (void)c;
    ++n;
  }
  return text.substr(0, at);
}

// A missing table, a missing key and a value that is no number all give null, while a stored 0
// stays 0, so the reader can tell "not set" from "zero".
json number_or_null(const Table* t, std::string_view key) {
  const Value* v = t ? t->find(key) : nullptr;
  if (v && v->is_number()) return kestrix::as_json(*v);
  return nullptr;
}

// Not Lua's own rule, under which 0 counts as true: here nil, false, 0 and 0.0 are false, and
// everything else, an empty text or table included, is true.
bool truthy(const Value* v) {
  if (!v || v->is_nil()) return false;
  // The pointer is tested first and its value returned after, so a stored false answers false here
  // and does not fall through to the final true.
  if (auto b = v->if_boolean()) return *b;
  if (auto i = v->if_integer()) return *i != 0;
  if (auto d = v->if_real()) return *d != 0;
  return true;
}

json start_time_text(const kestrix::Mission& mission) {
  auto reading = mission.start_time();
  // A mission whose start time cannot be read gets null in the summary, and the rest of the
  // summary is still returned.
  if (!reading.time) return nullptr;
  const kestrix::StartTime& s = *reading.time;
  coords::DateTime d;
  d.year = s.year;
  d.month = s.month;
  d.day = s.day;
  d.hour = s.hour;
  d.minute = s.minute;
  // The seconds carry a fraction while DateTime holds whole seconds and microseconds, so 12.25 is
  // split into 12 and 250000.
  double whole = std::floor(s.second);
  d.second = static_cast<int>(whole);
  d.microsecond = static_cast<int>(std::llround((s.second - whole) * 1e6));
  // Rounding can reach a full second: 59.9999997 leaves 999999.7 microseconds, which round to
  // 1000000. It is held at 999999, since a carry would have to run on through minute, hour and
  // date.
  if (d.microsecond >= 1000000) d.microsecond = 999999;
  return coords::mission_time_iso(d);
}

// Prefers the class name of the map the mission resolves to, and falls back on the theatre name
// written in the mission, so a summary can still name its theater when no map is to be had.
std::string theater_of(kestrix::Mission& mission) {
  if (kestrix::Terrain* map = mission_map_or_null(mission)) return map->type().class_name;
  return theater_names::class_name(mission.theatre);
}

// The last paragraph describes what listed_groups and unread_note do together; the null coalition
// and the note are put in by groups_listed after the entry is built.
constexpr const char* kListGroupsDoc =
    "List the groups of a mission, optionally filtered.\n\n"
    "coalition: 'blue', 'red' or 'neutral'. country: a country name such as 'USA' or 'Russia', compared "
    "regardless of case. category: 'plane', 'helicopter', 'vehicle', 'ship' or 'static'.\n\n"
    "A group under a coalition key the game does not read (it reads only blue, red and neutrals, so \"Blue\" is "
    "none) is listed after the rest, when no coalition is asked for, with coalition null and a note saying so.";

// The promise about _crewing is kept in get_group, which adds the block for the categories 'plane'
// and 'helicopter' alone, and by crewing_report, which recounts the skills on each call and stores
// nothing.
constexpr const char* kGetGroupDoc =
    "Full detail of one group (units, route, tasks and so on) as the mission file stores it: its Lua "
    "structure, for the fields list_groups does not show.\n\n"
    "Aircraft groups also carry _crewing, who flies the group, in the same shape the flight-creating tools "
    "report it. The leading underscore marks a key as wendral's and not the file's (the same convention as "
    "get_unit's _group_id and _group_name); every other key is the group as the file stores it. _crewing is "
    "computed from the units, so it follows a conversion made after creation: a unit of the group set to the "
    "skill 'Client' with modify_unit shows as crewed by 'human' on the next call. Vehicle, ship and static "
    "groups carry none, since they cannot be crewed and a block saying 'AI' about them would report a choice "
    "nobody made.";

constexpr const char* kGetUnitDoc =
    "Full detail of one unit as the mission file stores it, including the id (_group_id) and name "
    "(_group_name) of the group that holds it.";

constexpr const char* kFindByNameDoc =
    "Find the groups whose name contains the given text, regardless of case. Helps when only part of a "
    "name is remembered.";

// The field names and the 200 characters repeat what summarize_mission builds, so a key renamed or
// a length changed there has to be changed here as well.
constexpr const char* kSummarizeDoc =
    "High-level summary of the mission, useful as a first call on an unfamiliar mission: who and what is "
    "present, without listing every group.\n\n"
    "Returns theater (the terrain class name, such as 'Caucasus'); start_time (ISO 8601 date and time with no "
    "time zone: the mission's local time as the game stores it; the file format carries no zone, so none is "
    "invented); briefing (description, blue_task and red_task, the first 200 characters of each); groups "
    "(the number of groups per category for blue, red and neutral); zones (the number of trigger zones); "
    "triggers (the number of trigger rules); weather (visibility_m, wind_ground_ms, wind_ground_dir, "
    "clouds_preset, clouds_density, fog, dust, temperature_c).";

constexpr const char* kFindNearDoc =
    "Find the groups within radius_m metres of a latitude/longitude point, sorted by distance, nearest "
    "first.\n\n"
    "Each entry carries what a list_groups entry tells (its position flat as lat and lon) plus distance_m. "
    "coalition and category filter as in list_groups. radius_m is in metres: 50000 for 50 km.";

}  // namespace

// Walks side, then country, then category, then group, and the result keeps that order: blue, red,
// neutral, the countries as the coalition gives them, the categories as GROUP_CATEGORIES has them.
// Later lookups by id take the first match in this order. An absent or empty filter lets
// everything through.
std::vector<WalkItem> _iter_groups(const Table& mission_table, const std::optional<std::string>& coalition,
                                   const std::optional<std::string>& country,
                                   const std::optional<std::string>& category) {
  std::vector<WalkItem> out;
  std::optional<std::string> side;
  // The filter is brought to the wire name because the loop compares it with `wire`: the neutral
  // side is 'neutral' to the caller but sits under the key 'neutrals' in the table.
  if (coalition && !coalition->empty()) side = coalitions::to_api(*coalition);
  std::optional<std::string> wanted_country;
  if (country && !country->empty()) wanted_country = pystr::lower(*country);
  const Table* sides = kestrix::child_table(&mission_table, "coalition");
  for (const auto& [wire, key] : SIDES) {
    if (side && *side != wire) continue;
    // The key is looked up exactly, so groups under a key such as "Blue" are not met in this walk;
    // listed_groups adds them.
    const Value* node = sides ? sides->find(key) : nullptr;
    if (!node || !node->is_table()) continue;
    for (const kestrix::Country& c : kestrix::Coalition(key, *node->if_table()).countries()) {
      std::string name = c.name().value_or("");
      if (wanted_country && pystr::lower(name) != *wanted_country) continue;
      for (std::string_view cat : kestrix::GROUP_CATEGORIES) {
        // The category is compared letter for letter, unlike the country, which is lowered on both
        // sides.
        if (category && !category->empty() && *category != cat) continue;
        for (kestrix::Group& g : c.groups(cat)) out.push_back({wire, name, std::string(cat), std::move(g)});
      }
    }
  }
  return out;
}

// Hands the mission's root table to the walk above, which asks for nothing but a table and so also
// serves a caller that holds one outside a Mission.
std::vector<WalkItem> _iter_groups(const kestrix::Mission& mission, const std::optional<std::string>& coalition,
                                   const std::optional<std::string>& country,
                                   const std::optional<std::string>& category) {
  return _iter_groups(*mission.mission, coalition, country, category);
}

// The walk of the sides the game reads, followed by the groups under any other coalition key, so
// the listing shows all that the file holds. The extra items come last and carry `unread_key`, by
// which the callers know them.
std::vector<WalkItem> listed_groups(const kestrix::Mission& mission, const std::optional<std::string>& coalition,
                                    const std::optional<std::string>& country,
                                    const std::optional<std::string>& category) {
  std::vector<WalkItem> out = _iter_groups(mission, coalition, country, category);
  // Groups under an unread key belong to no side, so a request for one side ends here without
  // them.
  if (coalition && !coalition->empty()) return out;
  for (const naming::GroupRecord& r : naming::all_groups(mission)) {
    // A record with a side was already met by the walk above; taking it again would list the group
    // twice.
    if (r.side) continue;
    const std::string name = r.country.name().value_or("");
    if (country && !country->empty() && pystr::lower(name) != pystr::lower(*country)) continue;
    if (category && !category->empty() && *category != r.category) continue;
    // The coalition is left empty because no wire name fits; a caller has to test `unread_key` and
    // write null, or the empty text would reach the reply.
    out.push_back({"", name, r.category, r.group, r.coalition});
  }
  return out;
}

namespace {
// What a listing says of a group under a coalition key the game does not read.
std::string unread_note(const WalkItem& item) {
  return coalitions::unread_side_text(item.group.name().value_or(""), item.unread_key) +
         ": it takes no part in the mission, and it is kept as the file holds it.";
}
}  // namespace

namespace {
std::pair<double, double> lead_position(kestrix::Mission& mission, const kestrix::Unit& lead) {
  // A lead without a position is taken to stand at the map's origin, x 0 and y 0, and that point
  // is then converted, so the answer is the origin's latitude and longitude and not 0, 0.
  auto pos = lead.position().value_or(std::make_pair(0.0, 0.0));
  auto ll = coords::xy_to_latlon(mission_map(mission), pos.first, pos.second);
  return {ll.lat, ll.lon};
}

std::pair<double, double> lead_position(kestrix::Mission& mission, const std::vector<kestrix::Unit>& units) {
  // With no unit there is nothing to convert, and the plain pair 0, 0 is returned without asking
  // for the map.
  if (units.empty()) return {0.0, 0.0};
  return lead_position(mission, units.front());
}
}  // namespace

std::pair<double, double> _group_lead_position(kestrix::Mission& mission, const kestrix::Group& group) {
  return lead_position(mission, group.units());
}

// One unit with the exact skill "Client" makes the whole group crewed by 'human'. For units with
// the skills High, Client and none at all the report reads crewed_by "human", human_slots 1,
// unit_count 3 and skills ["High", "Client", null]: the list keeps a place for each unit, so its
// positions match the group's units.
json crewing_report(const kestrix::Group& group) {
  json skills = json::array();
  std::int64_t humans = 0;
  auto units = group.units();
  for (const kestrix::Unit& u : units) {
    auto s = u.skill();
    if (s && *s == "Client") ++humans;
    skills.push_back(s ? json(*s) : json(nullptr));
  }
  json out = json::object();
  out["crewed_by"] = humans > 0 ? "human" : "AI";
  out["human_slots"] = humans;
  out["unit_count"] = static_cast<std::int64_t>(units.size());
  out["skills"] = std::move(skills);
  return out;
}

namespace {

// The names the editor shows put into a JSON list of name-holding tables (units, waypoints), entry by entry
// in table order, whether the list reads as an array or as an object keyed "1", "2", ...
void shown_names_in(json* list, const kestrix::Value* nodes) {
  // The JSON and the table are paired by position and not by key, so the JSON must have been made
  // from this very table, with no entry dropped or moved in between.
  if (!list || !list->is_structured() || !nodes || !nodes->table()) return;
  const auto& entries = nodes->table()->entries();
  std::size_t i = 0;
  for (json& item : *list) {
    if (i >= entries.size()) break;
    const kestrix::Table* node = entries[i++].value.table();
    // The entry index has already moved on by now, so skipping an item keeps the pairing in step.
    // A name is replaced where there is one and not added, so the reply gains no key the file
    // lacks.
    if (!node || !item.is_object() || !item.contains("name")) continue;
    if (auto n = kestrix::shown_name(*node)) item["name"] = *n;
  }
}

// The pointer leads into `j` itself, so the caller can change the member in place. It must not be
// kept once a key is added to the object, since the members may then move in memory.
json* member(json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

// A group's table as JSON with the names the editor shows: the group's, its units' and its waypoints'.
void with_shown_names(json& out, const kestrix::Group& group) {
  if (!out.is_object()) return;
  // The name is taken from the table through the group, as the JSON holds it as stored and not as
  // the editor shows it.
  if (auto n = group.name(); n && out.contains("name")) out["name"] = *n;
  const kestrix::Table& node = *group.node();
  shown_names_in(member(out, "units"), node.find("units"));
  const kestrix::Value* route = node.find("route");
  json* route_json = member(out, "route");
  // Waypoints lie one level deeper, under route.points, so both the table and the JSON have to
  // hold a route before their lists can be paired.
  if (route && route->table() && route_json) shown_names_in(member(*route_json, "points"), route->table()->find("points"));
}

// The groups of the mission as list_groups lists them, of the side, country and category asked (each any when
// none is).
json groups_listed(SessionManager& pool, const std::string& session_id, const std::optional<std::string>& coalition,
                   const std::optional<std::string>& country, const std::optional<std::string>& category) {
  const Session& session = pool.read(session_id);
  // The session is read-only here, yet the mission is taken as changeable, because mission_map,
  // which lead_position calls, asks for it that way.
  kestrix::Mission& mission = *session.mission;
  json out = json::array();
  std::vector<WalkItem> items = listed_groups(mission, coalition, country, category);
  out.get_ref<json::array_t&>().reserve(items.size());
  // The listing reads a few keys of each group's table and of its lead unit's, tables spread over the heap.
  // Those of the groups a few places ahead are brought in step by step, each step reading only what the step
  // before brought in, so that their memory is read while this group is summarized, not one miss after
  // another.
  static const kestrix::Key kGroupId("groupId"), kName("name"), kUnits("units"), kX("x"), kY("y");
  const auto units_of = [](const Table* group) -> const Table* {
    const Value* units = group ? group->find(kUnits) : nullptr;
    return units ? units->table() : nullptr;
  };
  // The lead is the first entry that is a table; entries of another kind are passed over, just as
  // the counting loop below does. The two must agree, or the read-ahead would bring in the wrong
  // unit.
  const auto lead_of = [](const Table* units) -> const Table* {
    if (units)
      for (const kestrix::Entry& e : *units)
        if (const kestrix::TableRef* t = e.value.if_table()) return t->get();
    return nullptr;
  };
  const auto meta_of = [](const Table* t) -> const json::object_t* {
    return t && t->meta().data.is_object() ? &t->meta().data.get_ref<const json::object_t&>() : nullptr;
  };
  // The steps, farthest ahead first, each `kSpacing` groups after the one before. A group's units table and its
  // lead's are found once, at the first step that reads them.
  constexpr std::size_t kSteps = 8, kSpacing = 2;
  // What the read-ahead has found so far for one group. The two flags tell "not looked for yet"
  // from "looked for and absent", so a group without units is not searched again at every step.
  struct Ahead {
    const Table* units = nullptr;
    const Table* lead = nullptr;
    bool units_found = false, lead_found = false;
  };
  std::vector<Ahead> ahead(items.size());
  // Touches memory and changes no result: without it the listing would be the same, just slower.
  // At each position it runs one step for each of eight later groups.
  const auto read_ahead = [&](std::size_t at) {
    // Step 0 works on the group at + 16 and step 7 on at + 2. So group 16 gets step 0 while group
    // 0 is summarized, step 1 at group 2 and step 7 at group 14, and is itself read at group 16.
    const auto index = [&](std::size_t step) { return at + (kSteps - step) * kSpacing; };
    const auto group = [&](std::size_t step) -> const Table* {
      const std::size_t k = index(step);
      // Near the end of the list the index runs past it; null makes the step do nothing.
      return k < items.size() ? items[k].group.node().get() : nullptr;
    };
    const auto units = [&](std::size_t step) -> const Table* {
      const std::size_t k = index(step);
      if (k >= items.size()) return nullptr;
      // The first step to ask reads the group's own table, which the earlier steps have had
      // brought in; later steps take the stored pointer.
      if (!ahead[k].units_found) ahead[k] = {units_of(items[k].group.node().get()), nullptr, true, false};
      return ahead[k].units;
    };
    const auto lead = [&](std::size_t step) -> const Table* {
      const Table* u = units(step);
      Ahead& a = ahead[index(step)];
      if (u && !a.lead_found) a.lead = lead_of(u), a.lead_found = true;
      return u ? a.lead : nullptr;
    };
    if (const Table* g = group(0)) kestrix::prefetch_lines(g, sizeof(Table));
    if (const Table* g = group(1))
      for (const kestrix::Key* k : {&kGroupId, &kName, &kUnits}) g->prefetch_slot(*k);
    if (const Table* g = group(2)) {
      for (const kestrix::Key* k : {&kGroupId, &kName, &kUnits}) g->prefetch_entry(*k);
      if (const json::object_t* meta = meta_of(g)) kestrix::prefetch_lines(meta, sizeof *meta);
    }
    if (const Table* g = group(3)) {
      if (const Table* u = units(3)) kestrix::prefetch_lines(u, sizeof(Table));
      if (const json::object_t* meta = meta_of(g); meta && !meta->empty())
        kestrix::prefetch_lines(meta->data(), sizeof meta->front());
    }
    // The unit entries are fetched one step before the lead is looked for, because lead_of has to
    // read them.
    if (const Table* u = units(4)) u->prefetch_first_entries();
    if (const Table* l = lead(5)) kestrix::prefetch_lines(l, sizeof(Table));
    if (const Table* l = lead(6)) {
      l->prefetch_slot(kX);
      l->prefetch_slot(kY);
    }
    if (const Table* l = lead(7)) {
      l->prefetch_entry(kX);
      l->prefetch_entry(kY);
    }
  };
  for (std::size_t at = 0; at < items.size(); ++at) {
    // Reaches no nearer than two groups ahead and uses nothing but the items' groups, so it does
    // not matter that the texts of the items already passed have been moved out.
    read_ahead(at);
    WalkItem& item = items[at];
    models::GroupSummary s;
    const std::optional<std::int64_t> id = item.group.id();
    // The summary's id is a plain number, so a missing id is 0 for now and is put right to null
    // once the entry is JSON.
    s.group_id = id.value_or(0);
    s.name = item.group.name().value_or("");
    // These three texts are moved and empty from here on; the group and `unread_key` are left in
    // place because unread_note still needs them below.
    s.coalition = std::move(item.coalition);
    s.country = std::move(item.country);
    s.category = std::move(item.category);
    // The units counted in the group's table itself, and only the lead's own table read: a listing reads
    // every group of the mission, and each unit's table is memory of its own.
    const Table* units = units_of(item.group.node().get());
    const kestrix::TableRef* lead = nullptr;
    std::int64_t count = 0;
    if (units) {
      for (const kestrix::Entry& e : *units) {
        const kestrix::TableRef* t = e.value.if_table();
        if (!t) continue;
        if (!lead) lead = t;
        ++count;
      }
    }
    // A group without any unit table is reported with a count of 1, at latitude and longitude 0,
    // 0.
    s.unit_count = count == 0 ? 1 : count;
    auto [lat, lon] = lead ? lead_position(mission, kestrix::Unit(*lead)) : std::make_pair(0.0, 0.0);
    s.position = {lat, lon};
    // The summary turns into JSON here, and the corrections below are made on that entry: null for
    // a missing id, and null with a note for a side the game does not read, neither of which the
    // summary's own fields express.
    out.push_back(s);
    if (!id) out.back()["group_id"] = nullptr;
    if (!item.unread_key.empty()) {
      out.back()["coalition"] = nullptr;
      out.back()["note"] = unread_note(item);
    }
  }
  return out;
}

// list_groups.
json list_groups(SessionManager& pool, json& p) {
  // The filters default to null when the caller leaves them out, which given() turns into none.
  return groups_listed(pool, p["session_id"].get<std::string>(), given(p["coalition"]), given(p["country"]),
                       given(p["category"]));
}

// get_group: the group as saved, its names as the editor shows them.
json get_group(SessionManager& pool, json& p) {
  const Session& session = pool.read(p["session_id"].get<std::string>());
  const std::int64_t id = p["group_id"].get<std::int64_t>();
  // Looks through all listed groups, those under an unread coalition key too, so any id
  // list_groups shows can be asked for here.
  for (const WalkItem& item : listed_groups(*session.mission, std::nullopt, std::nullopt, std::nullopt)) {
    // A group without an id equals no number and is passed over; where two groups share an id, the
    // first in listing order is returned.
    if (item.group.id() != id) continue;
    // The match is made on the held tree and only then is the group built as saved, so one group
    // goes through the save steps and not the whole mission.
    const kestrix::Group group = saved_group(session, item.group);
    json out = kestrix::as_json(Value(group.node()));
    with_shown_names(out, group);
    // Counted from the saved units, so the block agrees with the units printed beside it.
    if (item.category == "plane" || item.category == "helicopter") out["_crewing"] = crewing_report(group);
    return out;
  }
  throw NotInMission("group_id " + std::to_string(id) + " is not a group in this mission; list_groups lists them.");
}

// get_unit: the unit as saved, with its group's id and name.
json get_unit(SessionManager& pool, json& p) {
  const Session& session = pool.read(p["session_id"].get<std::string>());
  const std::int64_t id = p["unit_id"].get<std::int64_t>();
  for (const WalkItem& item : listed_groups(*session.mission, std::nullopt, std::nullopt, std::nullopt)) {
    // The position in this list is what carries over to the saved group, so the search has to go
    // by the held units' order and not by a filtered one.
    const std::vector<kestrix::Unit> held = item.group.units();
    for (std::size_t i = 0; i < held.size(); ++i) {
      if (held[i].id() != id) continue;
      // The same unit of the group as saved: the save keeps a group's units and their order.
      const kestrix::Group group = saved_group(session, item.group);
      // at() throws if the saved group had fewer units, where plain indexing would read past the
      // end.
      const kestrix::Unit u = group.units().at(i);
      json out = kestrix::as_json(Value(u.node()));
      // The shown name takes the place of the stored one; a unit with no shown name keeps what the
      // file holds.
      if (out.is_object() && out.contains("name")) out["name"] = u.name() ? json(*u.name()) : out["name"];
      out["_group_id"] = id_json(group.id());
      out["_group_name"] = group.name() ? json(*group.name()) : json(nullptr);
      return out;
    }
  }
  throw NotInMission("unit_id " + std::to_string(id) +
                     " is not a unit in this mission; get_group lists a group's units.");
}

// find_groups_by_name: the listed groups whose name holds the text, in any case.
json find_groups_by_name(SessionManager& pool, json& p) {
  // Searches the finished listing, so an entry has the same fields as in list_groups. A group
  // without a name is listed with an empty one, so it can be lowered like the rest. An empty
  // search text is found in every name and returns the full list.
  json all = groups_listed(pool, p["session_id"].get<std::string>(), std::nullopt, std::nullopt, std::nullopt);
  const std::string needle = pystr::lower(p["name_substring"].get<std::string>());
  json out = json::array();
  for (json& entry : all)
    if (pystr::lower(entry["name"].get<std::string>()).find(needle) != std::string::npos)
      out.push_back(std::move(entry));
  return out;
}

// summarize_mission: the groups counted by side and category, the briefing's start, the zones, rules and weather.
json summarize_mission(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  kestrix::Mission& mission = *session.mission;
  json groups = json::object();
  for (const auto& side : SIDES) {
    json counts = json::object();
    // Each category starts at 0, so the reply has the same shape for an empty side, and the count
    // below finds a number to add to.
    for (std::string_view cat : kestrix::GROUP_CATEGORIES) counts[std::string(cat)] = 0;
    groups[side.first] = std::move(counts);
  }
  // The plain walk is used and not listed_groups: a group under an unread key has an empty side
  // and would open a fourth, nameless entry in the counts.
  for (const WalkItem& item : _iter_groups(mission, std::nullopt, std::nullopt, std::nullopt))
    groups[item.coalition][item.category] = groups[item.coalition][item.category].get<std::int64_t>() + 1;

  auto brief = [&](std::string_view name) { return first_chars(mission.archive.briefing_text(name), 200); };
  json briefing = json::object();
  briefing["description"] = brief("descriptionText");
  briefing["blue_task"] = brief("descriptionBlueTask");
  briefing["red_task"] = brief("descriptionRedTask");

  const Table* root = mission.mission.get();
  // Any of these tables may be missing from the file and is then null; the lookups that follow
  // take that as "not set", so a weather without wind gives null for speed and direction.
  const Table* zones = kestrix::child_table(kestrix::child_table(root, "triggers"), "zones");
  const Table* rules = kestrix::child_table(root, "trigrules");
  const Table* weather = kestrix::child_table(root, "weather");
  const Table* at_ground = kestrix::child_table(kestrix::child_table(weather, "wind"), "atGround");
  const Table* clouds = kestrix::child_table(weather, "clouds");
  json preset = nullptr;
  // A preset that is no text is given as the text of its JSON, so a stored 3 is reported as "3"
  // and the field is a text or null.
  if (const Value* v = clouds ? clouds->find("preset") : nullptr; v && !v->is_nil())
    preset = v->if_text() ? json(*v->if_text()) : json(kestrix::as_json(*v).dump());
  json w = json::object();
  w["visibility_m"] = number_or_null(kestrix::child_table(weather, "visibility"), "distance");
  w["wind_ground_ms"] = number_or_null(at_ground, "speed");
  w["wind_ground_dir"] = number_or_null(at_ground, "dir");
  w["clouds_preset"] = preset;
  w["clouds_density"] = number_or_null(clouds, "density");
  // Fog is asked of weather_fog because a mission can hold it in more than one form; one key read
  // here could miss it.
  w["fog"] = weather_fog::shown(mission).on;
  w["dust"] = truthy(weather ? weather->find("enable_dust") : nullptr);
  w["temperature_c"] = number_or_null(kestrix::child_table(weather, "season"), "temperature");

  json out = json::object();
  out["theater"] = theater_of(mission);
  out["start_time"] = start_time_text(mission);
  out["briefing"] = std::move(briefing);
  out["groups"] = std::move(groups);
  // Counts the entries of the table, and a missing table counts as 0 and not as null.
  out["zones"] = zones ? static_cast<std::int64_t>(zones->size()) : 0;
  out["triggers"] = rules ? static_cast<std::int64_t>(rules->size()) : 0;
  out["weather"] = std::move(w);
  return out;
}

// find_groups_near: the groups whose lead stands within the radius of the point, nearest first.
json find_groups_near(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  kestrix::Mission& mission = *session.mission;
  const double radius = p["radius_m"].get<double>();
  // The point is converted once to the map's own x and y in metres, and the distances are measured
  // on that flat plane, not along the globe.
  auto target = coords::position_to_xy(mission_map(mission),
                                       coords::LatLon{p["lat"].get<double>(), p["lon"].get<double>()},
                                       std::nullopt);
  std::vector<std::pair<double, json>> found;
  for (const WalkItem& item : listed_groups(mission, given(p["coalition"]), std::nullopt, given(p["category"]))) {
    auto units = item.group.units();
    // A group with no units has no place to measure from, so it is left out here although
    // list_groups shows it.
    if (units.empty()) continue;
    auto pos = units.front().position().value_or(std::make_pair(0.0, 0.0));
    const double d = std::sqrt((pos.first - target.x) * (pos.first - target.x) +
                               (pos.second - target.y) * (pos.second - target.y));
    // The exact distance is compared, before any rounding, and the edge counts as inside: with a
    // radius of 50000 a group at 50000 m is kept and one at 50000.4 m is not. Latitude and
    // longitude are worked out after this test, for the groups that pass it.
    if (d > radius) continue;
    auto [lat, lon] = _group_lead_position(mission, item.group);
    const double rounded = pyfmt::round(d);
    json e = json::object();
    e["group_id"] = id_json(item.group.id());
    e["name"] = item.group.name().value_or("");
    e["coalition"] = item.unread_key.empty() ? json(item.coalition) : json(nullptr);
    e["country"] = item.country;
    e["category"] = item.category;
    e["unit_count"] = static_cast<std::int64_t>(units.size());
    // Six decimals of a degree of latitude are about a tenth of a metre.
    e["lat"] = pyfmt::round(lat, 6);
    e["lon"] = pyfmt::round(lon, 6);
    e["distance_m"] = static_cast<std::int64_t>(rounded);
    if (!item.unread_key.empty()) e["note"] = unread_note(item);
    found.emplace_back(rounded, std::move(e));
  }
  // Sorts by the rounded distance the reply shows. Groups at 100.4 m and 100.2 m both count as
  // 100, and the stable sort leaves such ties in listing order, so the same mission gives the same
  // order each time.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json out = json::array();
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

// The read tools, in the order they are registered: name, description, parameters, reply and handler.
struct ReadTool {
  const char* name;
  const char* doc;
  std::vector<mcp::Field> params;
  mcp::Type result;
  // A plain function pointer, so a handler keeps no state of its own: all it works on comes from
  // the sessions and the arguments. The reply's shape has to fit `result`.
  json (*handler)(SessionManager&, json&);
};

// The parameter lists must match the keys the handlers read from their arguments; a name changed
// in one place has to be changed in the other.
std::vector<ReadTool> read_tools() {
  return {
      {"list_groups", kListGroupsDoc,
       {mcp::required("session_id", t::text()),
        mcp::with_default("coalition", t::optional(models::CoalitionType()), nullptr),
        mcp::with_default("country", t::optional(t::text()), nullptr),
        mcp::with_default("category", t::optional(models::GroupCategoryType()), nullptr)},
       t::list(t::dict()), list_groups},
      {"get_group", kGetGroupDoc, {mcp::required("session_id", t::text()), mcp::required("group_id", t::integer())},
       t::dict(), get_group},
      {"get_unit", kGetUnitDoc, {mcp::required("session_id", t::text()), mcp::required("unit_id", t::integer())},
       t::dict(), get_unit},
      {"find_groups_by_name", kFindByNameDoc,
       {mcp::required("session_id", t::text()), mcp::required("name_substring", t::text())}, t::list(t::dict()),
       find_groups_by_name},
      {"summarize_mission", kSummarizeDoc, {mcp::required("session_id", t::text())}, t::dict(), summarize_mission},
      {"find_groups_near", kFindNearDoc,
       {mcp::required("session_id", t::text()), mcp::required("lat", t::number()), mcp::required("lon", t::number()),
        mcp::required("radius_m", t::number()),
        mcp::with_default("coalition", t::optional(models::CoalitionType()), nullptr),
        mcp::with_default("category", t::optional(models::GroupCategoryType()), nullptr)},
       t::list(t::dict()), find_groups_near},
  };
}

}  // namespace

// The pool is captured by reference, so it has to outlive the server's use of these tools. The
// handler is copied into the lambda, because the list of tools is a temporary that is gone when
// the loop ends.
void register_tools(mcp::Server& server, SessionManager& pool) {
  for (const ReadTool& tool : read_tools())
    server.add_tool(tool.name, tool.doc, tool.params, tool.result,
                    [&pool, handler = tool.handler](json& p) -> json { return handler(pool, p); });
}

}  // namespace wendral::tools::read
