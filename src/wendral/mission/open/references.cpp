// Reference checks over the trigger section: the ids the mission holds, the rule values that name them.
#include "wendral/mission/open/references.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <map>
#include <tuple>
#include <utility>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"

namespace wendral::references {

namespace {

using kestrix::Table;
using kestrix::Value;


// A null table gives a null result, so a chain of lookups needs no test at each step when a level
// of the mission table is absent.
const Value* member(const Table* t, std::string_view key) { return t ? t->find(key) : nullptr; }

// Items that are not tables are dropped, so an index into the result counts tables only and can
// differ from the item's place in the list.
std::vector<const Table*> tables_of(const Value* list) {
  std::vector<const Table*> out;
  for (const Value& v : kestrix::_lua_list(list))
    if (const Table* t = v.table()) out.push_back(t);
  return out;
}

// An integer is tried first, then a real number; a value that is neither, such as a text or a
// boolean, shows as "?".
std::string id_shown(const Value& v) {
  if (auto i = v.if_integer()) return std::to_string(*i);
  if (auto d = v.if_real()) return pyfmt::repr(*d);
  return "?";
}


}  // namespace

// Gathers the ids once, so that later checks are set lookups instead of walks over the tree. An id
// that does not read as a whole number is left out, and an id held twice counts once.
Present::Present(const kestrix::Table& mission) {
  if (const Table* sides = kestrix::child_table(&mission, "coalition"))
    for (const kestrix::Entry& side : *sides)
      for (const Table* country : tables_of(member(side.value.table(), "country")))
        for (std::string_view category : kestrix::GROUP_CATEGORIES)
          for (const Table* group : tables_of(member(kestrix::child_table(country, category), "group"))) {
            if (auto id = kestrix::whole_number(group->find("groupId"))) groups.insert(*id);
            for (const Table* unit : tables_of(group->find("units")))
              if (auto id = kestrix::whole_number(unit->find("unitId"))) units.insert(*id);
          }
  // Zones lie outside the sides, so they are gathered even when the mission has no coalition
  // table.
  for (const Table* zone : tables_of(member(kestrix::child_table(&mission, "triggers"), "zones")))
    if (auto id = kestrix::whole_number(zone->find("zoneId"))) zones.insert(*id);
}

bool Present::exists(std::string_view test, const Value& value) const {
  const std::set<std::int64_t>* ids = test == "isGroupExists"  ? &groups
                                      : test == "isUnitExists" ? &units
                                      : test == "isZoneExists" ? &zones
                                                               : nullptr;
  // A test that checks none of the three kinds of id passes, so it never yields a finding.
  if (!ids) return true;
  auto id = kestrix::whole_number(&value);
  // A value with no whole number in it cannot name anything held, so it counts as not existing.
  return id && ids->count(*id);
}

// Nil and the empty text count as no reference at all; the number 0 is a reference, and so is a
// text of blanks.
bool absent_ref(const Value* v) { return !v || v->is_nil() || (v->if_text() && v->if_text()->empty()); }

// Reads an id more loosely than the presence checks do: a boolean gives 1 or 0, a real number is
// cut towards zero (2.9 gives 2, -2.9 gives -2), and a text may hold a sign and decimal digits
// ("-12" gives -12). Anything else gives none.
std::optional<std::int64_t> read_id(const Value* v) {
  if (!v) return std::nullopt;
  if (const auto* i = v->if_integer()) return *i;
  if (const bool* b = v->if_boolean()) return *b ? 1 : 0;
  if (const double* d = v->if_real()) {
    // Must come before the range test: NaN compares false with both bounds and would get through
    // to the cast.
    if (!std::isfinite(*d)) return std::nullopt;
    const double t = std::trunc(*d);
    // Casting a real number outside the 64-bit range is undefined, so the bounds sit a little
    // inside it.
    if (t < -9.2e18 || t > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(t);
  }
  if (const auto* s = v->if_text()) {
    std::string t(pystr::strip_ascii(*s));
    std::size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    // Catches the empty text and a lone sign, which would otherwise read as 0.
    if (i >= t.size()) return std::nullopt;
    std::int64_t n = 0;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      // Tested before the multiplication, since signed overflow is undefined. It leaves room for a
      // last digit of 9, so the largest number read is 9223372036854775799.
      if (n > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return std::nullopt;
      n = n * 10 + (t[i] - '0');
    }
    return neg ? -n : n;
  }
  return std::nullopt;
}

// Tells a text that is a name from one that is a number: "Alpha" is a name, "-12" is not. A value
// that is no text is never a name.
bool stored_as_name(const Value* v) {
  if (!v || !v->if_text()) return false;
  std::string t(pystr::strip_ascii(*v->if_text()));
  std::size_t i = t.find_first_not_of('-');
  // An empty text or one of dashes alone has no digits, so it is a name; returning here also keeps
  // substr from being given npos, which throws.
  if (i == std::string::npos) return true;
  t = t.substr(i);
  return t.empty() || t.find_first_not_of("0123456789") != std::string::npos;
}

namespace {

std::vector<std::string> zone_sentences(const Table& mission, const Present& present) {
  std::vector<std::string> out;
  for (const Table* zone : tables_of(member(kestrix::child_table(&mission, "triggers"), "zones"))) {
    const Value* link = zone->find("linkUnit");
    // Only a numeric link is checked; a zone without one is taken as unattached.
    if (!link || !link->is_number() || present.exists("isUnitExists", *link)) continue;
    const Value* name = zone->find("name");
    out.push_back("Trigger zone " + (name && name->if_text() ? pyfmt::repr(*name->if_text()) : pyfmt::repr_none()) +
                  " is attached to unit " + id_shown(*link) + ", which is not in the mission.");
  }
  return out;
}

// The actions whose unitId is checked in task_refs; another action's unitId is passed over.
constexpr const char* UNIT_ACTIONS[] = {"ActivateBeacon", "ActivateICLS", "ActivateLink4"};

bool set_value(const Value* v) { return v && !v->is_nil(); }

// The ids a value lists: a keyed table's values, a list's items.
std::vector<Value> listed(const Value* v) {
  std::vector<Value> out;
  // A single value in place of a table lists nothing, so it yields no finding.
  if (!v || !v->table()) return out;
  for (const kestrix::Entry& e : *v->table()) out.push_back(e.value);
  return out;
}

// An id that cannot be read counts as missing, null or nil included, which is why single fields
// are tested with set_value first.
bool missing(const std::set<std::int64_t>& ids, const Value& v) {
  auto id = kestrix::whole_number(&v);
  return !id || !ids.count(*id);
}

// One task's findings, as (kind, name, value shown).
void task_refs(const std::string& head, const Table& task, const Present& present, std::vector<std::string>& out) {
  std::vector<std::tuple<std::string, std::string, std::string>> found;
  std::string type = kestrix::text_field(&task, "id").value_or("");
  const Table* own = kestrix::child_table(&task, "params");
  // For a ControlledTask the group and unit ids are looked up in the task it wraps, and the
  // finding bears the inner task's id. If the inner task has no params, this part is skipped.
  std::string held_type = type;
  const Table* held = own;
  if (type == "ControlledTask" && own)
    if (const Table* inner = kestrix::child_table(own, "task")) {
      held_type = kestrix::text_field(inner, "id").value_or("");
      held = kestrix::child_table(inner, "params");
    }
  if (held) {
    const Value* g = held->find("groupId");
    // A formation lead's own FollowBigFormation names no group, which a save writes as group 0.
    const bool leads_own = held_type == "FollowBigFormation" && kestrix::whole_number(g) == std::optional<std::int64_t>(0);
    if (set_value(g) && !leads_own && missing(present.groups, *g))
      found.emplace_back("group", held_type, id_shown(*g));
    const Value* u = held->find("unitId");
    if (set_value(u) && missing(present.units, *u)) found.emplace_back("unit", held_type, id_shown(*u));
  }
  // From here the ids come from the task's own params, not from those of a wrapped task.
  if (own) {
    const Value* trailer = own->find("unitIdTrailer");
    if (type == "AttachTrailer" && set_value(trailer) && missing(present.units, *trailer))
      found.emplace_back("unit", "AttachTrailer", id_shown(*trailer));
    for (const char* key : {"groupsForEmbarking", "groupsOnBoard"})
      for (const Value& v : listed(own->find(key)))
        if (missing(present.groups, v)) found.emplace_back("group", type, id_shown(v));
    // One level deeper than the two lists above: each entry is itself a table of group ids.
    if (const Value* d = own->find("distribution"); d && d->table() && !d->table()->empty())
      for (const kestrix::Entry& e : *d->table())
        for (const Value& v : listed(&e.value))
          if (missing(present.groups, v)) found.emplace_back("group", type, id_shown(v));
    if (const Table* action = kestrix::child_table(own, "action")) {
      const std::string aid = kestrix::text_field(action, "id").value_or("");
      const Table* ap = kestrix::child_table(action, "params");
      const Value* u = ap ? ap->find("unitId") : nullptr;
      if (std::any_of(std::begin(UNIT_ACTIONS), std::end(UNIT_ACTIONS), [&](const char* a) { return aid == a; }) &&
          set_value(u) && missing(present.units, *u))
        found.emplace_back("unit", aid, id_shown(*u));
    }
  }
  // With the head "'Alpha' waypoint 1", a finding of group 7 reads "'Alpha' waypoint 1: its
  // FollowBigFormation task names group 7, which is not in the mission."
  for (const auto& [kind, name, value] : found)
    out.push_back(head + ": its " + name + " task names " + kind + " " + value + ", which is not in the mission.");
}

}  // namespace

std::vector<std::string> attached_zone_sentences(const kestrix::Table& mission) {
  return zone_sentences(mission, Present(mission));
}

std::vector<std::string> dangling(const kestrix::Mission& mission) {
  const Table& m = *mission.mission;
  // Built in full before the walk, because a waypoint or task may name a unit or group that stands
  // later in the tree.
  const Present present(m);
  std::vector<std::string> links, tasks;
  if (const Table* sides = kestrix::child_table(&m, "coalition"))
    for (const kestrix::Entry& side : *sides)
      for (const Table* country : tables_of(member(side.value.table(), "country")))
        for (std::string_view category : kestrix::GROUP_CATEGORIES)
          for (const Table* group : tables_of(member(kestrix::child_table(country, category), "group"))) {
            const std::string name = pyfmt::repr(kestrix::shown_name(*group).value_or(""));
            std::vector<const Table*> points = tables_of(member(kestrix::child_table(group, "route"), "points"));
            // Waypoints are numbered from 0 in the sentences.
            for (std::size_t i = 0; i < points.size(); ++i) {
              // The units its links name, as the start reader reads them.
              for (const std::int64_t id : flight_start::holder_ids(*points[i])) {
                if (present.units.count(id)) continue;
                links.push_back(name + " waypoint " + std::to_string(i) + " is linked to unit " + std::to_string(id) +
                                ", which is not in the mission. Give it a place with modify_waypoint, or make it a "
                                "Turning Point.");
                // One sentence for a waypoint is enough, so its further missing links are not
                // reported.
                break;
              }
              for (const Table* t : tables_of(member(kestrix::child_table(kestrix::child_table(points[i], "task"), "params"), "tasks")))
                task_refs(name + " waypoint " + std::to_string(i), *t, present, tasks);
            }
            for (const Table* t : tables_of(group->find("tasks"))) task_refs(name + " triggered actions", *t, present, tasks);
          }
  // Findings are ordered by kind over the whole mission: waypoint links, then tasks, then zones.
  std::vector<std::string> out = std::move(links);
  for (std::string& s : tasks) out.push_back(std::move(s));
  for (std::string& s : zone_sentences(m, present)) out.push_back(std::move(s));
  return out;
}

std::vector<std::string> duplicate_zone_ids(const kestrix::Table& mission) {
  // The ids in the order first met, each found by its index.
  std::vector<std::pair<std::int64_t, std::vector<std::string>>> by_id;
  // Maps an id to its place in by_id, which keeps the sentences in the order the ids were first
  // met; the map's own order is unspecified.
  std::unordered_map<std::int64_t, std::size_t> index;
  for (const Table* zone : tables_of(member(kestrix::child_table(&mission, "triggers"), "zones"))) {
    auto id = kestrix::whole_number(zone->find("zoneId"));
    if (!id) continue;
    const Value* name = zone->find("name");
    std::string shown = name && name->if_text() ? pyfmt::repr(*name->if_text()) : pyfmt::repr_none();
    // The size before the push is the index the new entry will get. For zone ids 5, 7, 5 the first
    // two take places 0 and 1, and the third finds place 0 and adds its name there.
    const auto [at, fresh] = index.emplace(*id, by_id.size());
    if (fresh) by_id.push_back({*id, {std::move(shown)}});
    else by_id[at->second].second.push_back(std::move(shown));
  }
  std::vector<std::string> out;
  for (const auto& [id, names] : by_id) {
    if (names.size() < 2) continue;
    out.push_back("Duplicate zone id " + std::to_string(id) + ": " + pyfmt::and_list(names) +
                  ". What names the zone by its id finds only one of them; give each zone its own id.");
  }
  return out;
}

}  // namespace wendral::references
