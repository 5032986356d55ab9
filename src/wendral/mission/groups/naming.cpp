// The shared naming and numbering rules of every group builder.
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/tail_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <functional>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "kestrix/table_text.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"

namespace wendral::naming {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// What one walk over a mission's groups gathers for the name, id, tail and callsign lookups, kept
// on the session so that later lookups need no walk. build fills it and take_group adds to it, but
// nothing is ever taken out again: a change that removes or replaces a group has to clear `built`,
// and the next lookup through index_for reads afresh.
struct Index {
  // While this is false the other fields must not be relied on, `reached` excepted, which
  // IndexScope sets on its own.
  bool built = false;
  // The call of the session it last held for (Session::reached), and the trees it describes.
  std::uint64_t reached = 0;
  // Both are compared by address. Another Mission object, or the same one holding another root
  // table, makes index_for read the trees again.
  const kestrix::Mission* mission = nullptr;
  const Table* mission_table = nullptr;
  // Tables the walk has met, by address. They tell whether a country is known, whether a group is
  // already counted, and whether a unit's own tail number is among `tails`.
  std::unordered_set<const Table*> countries, groups, units;
  std::unordered_set<std::string> group_names, unit_names;
  // Empty as long as no group or unit with an id has been met.
  std::optional<std::int64_t> top_group_id, top_unit_id;
  std::set<std::int64_t> eplrs[2];  // [0] every group but planes, [1] planes
  // Duplicates stay in, one entry per aircraft with a plain number.
  std::vector<std::int64_t> callsign_numbers;
  std::unordered_set<std::string> callsign_names;
  std::unordered_map<const Table*, std::unordered_set<std::string>> tails;  // by country
  // By country: a number from 10 up to which every tail number is taken, where a lead's search may begin. It only
  // rises while the index holds, since tail numbers are only added then.
  std::unordered_map<const Table*, std::int64_t> free_from;
};

namespace {

// The EPLRS network numbers the group's route tasks give.
void eplrs_of(const Table* g, std::set<std::int64_t>& out) {
  // Follows route, points, task, params, tasks, then each task's params.action, and takes
  // params.groupId where the action's id is the text "EPLRS". Only tasks standing directly in a
  // point's task list are read; one nested deeper adds nothing, and neither does a groupId that is
  // no whole number.
  const Table* route = kestrix::child_table(g, "route");
  for (const Value& point : kestrix::_lua_list(kestrix::child_table(route, "points") ? route->find("points") : nullptr)) {
    const Table* task = kestrix::child_table(point.table(), "task");
    const Table* combo = kestrix::child_table(task, "params");
    for (const Value& t : kestrix::_lua_list(combo ? combo->find("tasks") : nullptr)) {
      const Table* action = kestrix::child_table(kestrix::child_table(t.table(), "params"), "action");
      if (!action) continue;
      const Value* id = action->find("id");
      if (!id || !id->if_text() || *id->if_text() != "EPLRS") continue;
      const Value* number = kestrix::child_table(action, "params") ? kestrix::child_table(action, "params")->find("groupId") : nullptr;
      if (auto n = kestrix::whole_number(number)) out.insert(*n);
    }
  }
}

}  // namespace

// Answers the same kind of text whether the mission stores the number as text or as a whole
// number: text comes back as it stands, leading zeros included, and a whole number as its plain
// decimal digits. Any other value counts as no tail number.
std::optional<std::string> tail_text(const kestrix::Table& unit) {
  const Value* v = unit.find("onboard_num");
  if (!v) return std::nullopt;
  if (const std::string* s = v->if_text()) return *s;
  if (auto n = kestrix::whole_number(v)) return std::to_string(*n);
  return std::nullopt;
}

namespace {

// The callsign of an aircraft: a plain number, or the name of a western one.
void callsign_of(const kestrix::Unit& u, std::vector<std::int64_t>& numbers, std::unordered_set<std::string>& names) {
  // A callsign table counts only through its `name`; its numbered entries are not read here. An
  // aircraft without a callsign adds nothing.
  const Value* cs = u.node()->find("callsign");
  if (!cs) return;
  if (auto n = kestrix::whole_number(cs)) numbers.push_back(*n);
  else if (cs->table())
    if (const Value* nm = cs->table()->find("name"); nm && nm->if_text()) names.insert(*nm->if_text());
}

// An absent id leaves `top` as it was, so a group or unit without an id cannot lower or clear the
// maximum.
void max_into(std::optional<std::int64_t>& top, std::optional<std::int64_t> id) {
  if (id && (!top || *id > *top)) top = id;
}

// One group of `country` as the walk sees it, into the index.
void take_group(Index& ix, const Table* country, std::string_view category, const kestrix::Group& group) {
  // Serves both build and note_added_group, so a group noted after the walk is counted just as the
  // walk would have counted it. Anything new in the index belongs here, or the two ways would
  // drift apart.
  ix.groups.insert(group.node().get());
  if (auto n = group.name()) ix.group_names.insert(*n);
  max_into(ix.top_group_id, group.id());
  eplrs_of(group.node().get(), ix.eplrs[category == "plane" ? 1 : 0]);
  // Units of the other categories still count for names and ids; only their callsigns and tail
  // numbers are passed over. aircraft_callsigns uses the same two categories in its own walk, and
  // the two must agree.
  const bool aircraft = category == "plane" || category == "helicopter";
  for (const kestrix::Unit& u : group.units()) {
    ix.units.insert(u.node().get());
    if (auto n = u.name()) ix.unit_names.insert(*n);
    max_into(ix.top_unit_id, u.id());
    if (!aircraft) continue;
    callsign_of(u, ix.callsign_numbers, ix.callsign_names);
    if (auto t = tail_text(*u.node())) ix.tails[country].insert(*t);
  }
}

// The index of the mission as it stands, read by the walk all_groups makes.
void build(Index& ix, const kestrix::Mission& mission) {
  // `reached` outlives the reset because IndexScope has already set it for this call. Were it
  // lost, the next scope's test against the session's count would fail and the index would be read
  // again for nothing.
  const std::uint64_t reached = ix.reached;
  ix = Index{};
  ix.reached = reached;
  ix.mission = &mission;
  ix.mission_table = mission.mission.get();
  const Value* sides = mission.mission->find("coalition");
  // A mission without a coalition table gives an empty index that still counts as built.
  if (sides && sides->is_table())
    for (const kestrix::Entry& side : *sides->table()) {
      const TableRef* node = side.value.if_table();
      if (!node) continue;
      for (const kestrix::Country& country : kestrix::Coalition(side.key.text_form(), *node).countries()) {
        const Table* c = country.node().get();
        ix.countries.insert(c);
        // Makes an empty entry for a country without aircraft. country_tails looks for the entry,
        // and would otherwise take the country as unknown and go through its groups.
        ix.tails[c];
        for (std::string_view category : kestrix::GROUP_CATEGORIES)
          for (const kestrix::Group& group : country.groups(category)) take_group(ix, c, category, group);
      }
    }
  // Set last, so that a walk broken off by an exception leaves an index that counts as unread.
  ix.built = true;
}

// The open scope of this thread, if any.
thread_local IndexScope* open_scope = nullptr;
// Moves together with open_scope in IndexScope's constructor and destructor; the lookups reach the
// index through it.
thread_local Session* open_session = nullptr;

// The answer may be unbuilt or describe another mission, so a caller has to check `built` itself
// or go through index_for, which does both checks and reads when needed.
Index* open_index() {
  if (!open_session || !open_session->naming_index) return nullptr;
  return open_session->naming_index.get();
}

// The index answering for `mission`: the open scope's, read first when it is not built; null outside a scope.
Index* index_for(const kestrix::Mission& mission) {
  // Only the session's own Mission object is answered for. For any other the lookups get null and
  // walk the groups themselves.
  Index* ix = open_index();
  if (!ix || open_session->mission.get() != &mission) return nullptr;
  if (!ix->built || ix->mission != &mission || ix->mission_table != mission.mission.get()) build(*ix, mission);
  return ix;
}

}  // namespace

// The count of exceptions in flight is kept at the start so that the destructor can tell a failure
// inside the scope from one already under way when the scope was opened.
IndexScope::IndexScope(Session& session)
    : session_(session), outer_(open_scope), failures_(std::uncaught_exceptions()) {
  if (!session.naming_index) session.naming_index = std::make_shared<Index>();
  Index& ix = *session.naming_index;
  // An index is carried over only from the call directly before: one that last held at call 7
  // serves call 8, but not call 9, since call 8 may have changed the mission without noting it. A
  // second scope opened at the same count is not carried either and reads afresh.
  const bool carried = ix.built && ix.reached + 1 == session.reached && ix.mission == session.mission.get() &&
                       session.mission && ix.mission_table == session.mission->mission.get();
  if (!carried) ix.built = false;
  ix.reached = session.reached;
  open_scope = this;
  open_session = &session;
}

// Leaving by an exception drops the index, as the work may have changed the mission halfway
// without noting it. The outer scope then takes over again, so scopes on one thread must end in
// the reverse order of their opening.
IndexScope::~IndexScope() {
  if (std::uncaught_exceptions() > failures_ && session_.naming_index) session_.naming_index->built = false;
  open_scope = outer_;
  open_session = outer_ ? &outer_->session_ : nullptr;
}

// Call this after the group stands at the end of its country's list, for that is where its handle
// is looked up. Without a built index there is nothing to keep up, as the next lookup reads the
// group from the mission anyway.
void note_added_group(const Table& country, std::string_view category, const Table& group, bool replaced) {
  Index* ix = open_index();
  if (!ix || !ix->built) return;
  const bool known_category =
      std::find(kestrix::GROUP_CATEGORIES.begin(), kestrix::GROUP_CATEGORIES.end(), category) !=
      kestrix::GROUP_CATEGORIES.end();
  // The cases that adding cannot express drop the index instead. A replaced group's old names and
  // numbers cannot be taken out, a group met before would put its callsign numbers in twice, and
  // an unknown country or category lies outside what the walk reads.
  if (replaced || !known_category || !ix->countries.count(&country) || ix->groups.count(&group)) {
    ix->built = false;
    return;
  }
  // The view needs the handle; the list holds the group, so one is found there.
  const Value* list_node = country.find(category);
  const Table* list = list_node && list_node->table() ? kestrix::child_table(list_node->table(), "group") : nullptr;
  // The last entry must be this very table, compared by address. Otherwise the list is not in the
  // state this function counts on, and a fresh read is the way out.
  if (!list || list->empty() || list->entry_at(list->size() - 1).value.table() != &group) {
    ix->built = false;
    return;
  }
  take_group(*ix, &country, category, kestrix::Group(*list->entry_at(list->size() - 1).value.if_table()));
}

// Gives the index's contents in one fixed form, from the open index or from a walk made just now,
// so that the two can be compared directly. `fresh` is declared outside the branch because `ix`
// may point to it until the end.
mcp::json _index_contents(const kestrix::Mission& mission) {
  Index fresh;
  const Index* ix = index_for(mission);
  if (!ix) {
    build(fresh, mission);
    ix = &fresh;
  }
  // The hash sets have no fixed order; sorting makes the answer depend on the contents alone.
  auto sorted = [](const auto& c) {
    std::vector<typename std::decay_t<decltype(c)>::value_type> v(c.begin(), c.end());
    std::sort(v.begin(), v.end());
    return mcp::json(v);
  };
  mcp::json tails = mcp::json::object();
  // Countries are told apart by table address in the index but by name here, so two with the same
  // name are merged, and those without a name fall together under the empty one.
  std::map<std::string, std::set<std::string>> by_name;
  for (const auto& [country, numbers] : ix->tails)
    by_name[kestrix::text_field(*country, "name").value_or("")].insert(numbers.begin(), numbers.end());
  for (const auto& [name, numbers] : by_name) tails[name] = numbers;
  return {{"group_names", sorted(ix->group_names)},
          {"unit_names", sorted(ix->unit_names)},
          {"top_group_id", ix->top_group_id ? mcp::json(*ix->top_group_id) : mcp::json(nullptr)},
          {"top_unit_id", ix->top_unit_id ? mcp::json(*ix->top_unit_id) : mcp::json(nullptr)},
          {"eplrs_ground", ix->eplrs[0]},
          {"eplrs_planes", ix->eplrs[1]},
          {"callsign_numbers", sorted(ix->callsign_numbers)},
          {"callsign_names", sorted(ix->callsign_names)},
          {"tails", tails}};
}

// Inside a scope the index's set serves and no walk is made; outside one the names are gathered
// from the groups.
TakenNames taken_unit_names(const kestrix::Mission& mission) {
  if (const Index* ix = index_for(mission)) return TakenNames(&ix->unit_names);
  return TakenNames(unit_names(mission));
}

AircraftCallsigns aircraft_callsigns(const kestrix::Mission& mission) {
  AircraftCallsigns out;
  if (const Index* ix = index_for(mission)) {
    out.numbers = ix->callsign_numbers;
    out.names = TakenNames(&ix->callsign_names);
    return out;
  }
  std::unordered_set<std::string> names;
  for (const GroupRecord& r : all_groups(mission)) {
    if (r.category != "plane" && r.category != "helicopter") continue;
    for (const kestrix::Unit& u : r.group.units()) callsign_of(u, out.numbers, names);
  }
  out.names = TakenNames(std::set<std::string>(names.begin(), names.end()));
  return out;
}


// Takes a snapshot in the order sides, countries, categories, groups. The records are gathered
// before the caller sees the first, so groups added afterwards are not in the list. Sides that are
// not tables are passed over.
std::vector<GroupRecord> all_groups(const kestrix::Mission& mission) {
  std::vector<GroupRecord> out;
  const Value* sides = mission.mission->find("coalition");
  if (!sides || !sides->is_table()) return out;
  for (const kestrix::Entry& side : *sides->table()) {
    const TableRef* node = side.value.if_table();
    if (!node) continue;
    std::string key = side.key.text_form();
    const std::optional<std::string> read = coalitions::read_side(side.key);
    for (const kestrix::Country& country : kestrix::Coalition(key, *node).countries())
      for (std::string_view category : kestrix::GROUP_CATEGORIES)
        for (const kestrix::Group& group : country.groups(category))
          out.push_back(GroupRecord{key, country, std::string(category), group, read});
  }
  return out;
}

namespace {

// Walks the groups in the lookups' order and stops at the first for which `stop` answers true.
void walk_groups(const kestrix::Mission& mission, bool with_statics,
                 const std::function<bool(const kestrix::Key&, const kestrix::Country&, std::string_view,
                                          const kestrix::Group&)>& stop) {
  // Goes in the order of all_groups but builds no records, which spares a lookup by id the groups
  // behind its hit. The return inside the loops ends the whole walk, not just the current country.
  const kestrix::Value* sides = mission.mission->find("coalition");
  if (!sides || !sides->is_table()) return;
  for (const kestrix::Entry& side : *sides->table()) {
    const kestrix::TableRef* node = side.value.if_table();
    if (!node) continue;
    std::string key = side.key.text_form();
    for (const kestrix::Country& country : kestrix::Coalition(key, *node).countries())
      for (std::string_view category : kestrix::GROUP_CATEGORIES) {
        if (!with_statics && category == "static") continue;
        for (const kestrix::Group& group : country.groups(category))
          if (stop(side.key, country, category, group)) return;
      }
  }
}

}  // namespace

// With two groups of the same id the first in walk order answers. Statics are searched too, and an
// id that no group holds throws instead of giving an empty record.
GroupRecord _find_group(const kestrix::Mission& mission, std::int64_t group_id) {
  std::optional<GroupRecord> found;
  walk_groups(mission, true, [&](const kestrix::Key& side, const kestrix::Country& country, std::string_view category,
                                 const kestrix::Group& group) {
    if (group.id() != group_id) return false;
    found = GroupRecord{side.text_form(), country, std::string(category), group, coalitions::read_side(side)};
    return true;
  });
  if (!found)
    throw NotInMission("group_id " + std::to_string(group_id) +
                       " is not a group in this mission; list_groups lists them.");
  return *found;
}

// Unlike _find_group this answers none for an unknown id. Units of static groups are not searched,
// so their ids count as unknown here.
std::optional<UnitRecord> _find_unit(const kestrix::Mission& mission, std::int64_t unit_id) {
  std::optional<UnitRecord> found;
  walk_groups(mission, false, [&](const kestrix::Key&, const kestrix::Country&, std::string_view,
                                  const kestrix::Group& group) {
    for (const kestrix::Unit& unit : group.units())
      if (unit.id() == unit_id) {
        found = UnitRecord{group, unit};
        return true;
      }
    return false;
  });
  return found;
}


void refuse_control_in_name(std::string_view name, std::string_view end, std::string_view label) {
  // The blank goes in only with a closing sentence, so that a message without one does not end in
  // a space.
  const std::string closing = end.empty() ? std::string() : " " + std::string(end);
  // NUL is tested first because its message shows what would be left of the name: "Alpha", NUL,
  // "One" would read as "Alpha".
  const std::size_t nul = name.find('\0');
  if (nul != std::string_view::npos)
    throw NameUnholdable(std::string(label) + " must not hold a NUL character: the game and the Mission Editor read a "
                         "name only up to it, so " + pyfmt::excerpt(pyfmt::repr(name)) + " would read as " +
                         pyfmt::excerpt(pyfmt::repr(name.substr(0, nul))) + "." + closing);
  const std::optional<pystr::Unnamed> found = pystr::find_unnamed(name);
  if (!found) return;
  const std::string holds = pyfmt::excerpt(pyfmt::repr(name)) + " holds " + fmt::format("U+{:04X}", static_cast<std::uint32_t>(found->code));
  // The code point picks the message: below 0x80 it is a control character, such as a tab shown as
  // U+0009, and from there up one of the invisible characters.
  if (found->code < 0x80)
    throw NameUnholdable(std::string(label) + " must not hold a control character (U+0001 to U+001F, or U+007F; a tab "
                         "and a line feed are among them): no name the Mission Editor writes holds one, and " + holds +
                         "." + closing);
  throw NameUnholdable(std::string(label) + " must not hold " + std::string(pystr::INVISIBLE_CHARACTERS) +
                       ": no name the Mission Editor writes holds one, and " + holds + "." + closing);
}

void refuse_empty_name(std::string_view name, std::string_view what, std::string_view end, std::string_view label) {
  if (!name.empty()) return;
  throw NameUnholdable(fmt::format("{} must not be empty: a {} is found by its name in the Mission Editor and by the "
                                   "triggers and scripts. Give the {} a name. {}",
                                   label, what, what, end));
}

// `own` is the table of the group being named, which may keep its name; with null no group is
// exempt. The form of the name is checked before the mission is searched, so an empty or
// unholdable name is refused as such even when a group already bears it.
void refuse_taken_group_name(const kestrix::Mission& mission, std::string_view name, const Table* own,
                             std::string_view end) {
  refuse_empty_name(name, "group", end);
  refuse_control_in_name(name, end);
  // A name missing from the index settles the matter without a walk. One that is there does not:
  // the index cannot say who holds it, so the walk finds out whether it is `own` and which id the
  // refusal has to name.
  if (const Index* ix = index_for(mission); ix && !ix->group_names.count(std::string(name))) return;
  for (const GroupRecord& r : all_groups(mission)) {
    if (r.group.node().get() == own) continue;
    if (r.group.name() == name) {
      const auto id = r.group.id();
      throw NameTaken("A group named " + pyfmt::repr(name) + " already exists (id " +
                      (id ? std::to_string(*id) : pyfmt::repr_none()) +
                      "). Delete it first or use a different name.");
    }
  }
}

void refuse_taken_unit_name(const kestrix::Mission& mission, std::string_view name, const Table* own,
                            std::string_view end) {
  refuse_empty_name(name, "unit", end);
  refuse_control_in_name(name, end);
  // As with groups, only absence is decided here; a hit still needs the walk, which passes over
  // `own` and finds the id and the group for the message.
  if (const Index* ix = index_for(mission); ix && !ix->unit_names.count(std::string(name))) return;
  for (const GroupRecord& r : all_groups(mission))
    for (const kestrix::Unit& u : r.group.units()) {
      if (u.node().get() == own) continue;
      if (u.name() == name) {
        const auto id = u.id();
        throw NameTaken("A unit named " + pyfmt::repr(name) + " already exists (id " +
                        (id ? std::to_string(*id) : pyfmt::repr_none()) + ", in group " +
                        pyfmt::repr(r.group.name().value_or("")) + "). Use a different name; nothing was changed.");
      }
    }
}

namespace {

// The name without a trailing hyphen and decimal digits.
std::string without_number_suffix(std::string_view name) {
  // "Viper-12" becomes "Viper", while "Viper12", "Viper-" and "12" stay as they are. Only one
  // suffix goes, so "Viper-1-2" becomes "Viper-1". The tests for `end > 0` keep the index in range
  // for a name made of digits alone.
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  if (end < name.size() && end > 0 && name[end - 1] == '-') return std::string(name.substr(0, end - 1));
  return std::string(name);
}

// The first "<base>-N" not taken, N counted from `from` up; `from` becomes the number after the one answered.
template <typename Taken>
std::string first_free(const Taken& taken, const std::string& base, std::int64_t& from) {
  // A `from` below 1 counts as 1. Because `from` moves past each answer, a caller asking again
  // with the same variable gets a different name even when the last one was not added to `taken`.
  for (std::int64_t n = std::max<std::int64_t>(from, 1);; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (!taken.count(candidate)) {
      from = n + 1;
      return candidate;
    }
  }
}

template <typename Taken>
std::string first_free(const Taken& taken, const std::string& base) {
  std::int64_t from = 1;
  return first_free(taken, base, from);
}

}  // namespace

// A free name is kept as it is. When "Viper-3" is taken the count starts again at 1 on "Viper", so
// the answer may be "Viper-1" and not "Viper-4".
std::string group_name(const std::set<std::string>& taken, std::string_view name) {
  if (!taken.count(std::string(name))) return std::string(name);
  return first_free(taken, without_number_suffix(name));
}

// A unit's name gets a number in any case, and a suffix in the group's name stays: group "Viper-1"
// gives "Viper-1-1" first.
std::string unit_name(const std::set<std::string>& taken, std::string_view group) {
  return first_free(taken, std::string(group));
}
std::string unit_name(const TakenNames& taken, std::string_view group) { return first_free(taken, std::string(group)); }
std::string unit_name(const std::set<std::string>& taken, std::string_view group, std::int64_t& from) {
  return first_free(taken, std::string(group), from);
}
std::string unit_name(const TakenNames& taken, std::string_view group, std::int64_t& from) {
  return first_free(taken, std::string(group), from);
}

std::set<std::string> group_names(const kestrix::Mission& mission) {
  std::set<std::string> out;
  for (const GroupRecord& r : all_groups(mission))
    if (auto n = r.group.name()) out.insert(*n);
  return out;
}

std::set<std::string> unit_names(const kestrix::Mission& mission) {
  std::set<std::string> out;
  for (const GroupRecord& r : all_groups(mission))
    for (const kestrix::Unit& u : r.group.units())
      if (auto n = u.name()) out.insert(*n);
  return out;
}

// Takes the larger of the last id given and the highest id held, and records the new one at once.
// Two calls in a row therefore differ before any group is added, and an id once given does not
// come back when its group is deleted. With 12 on record and 15 held, the answer is 16.
std::int64_t next_group_id(kestrix::Mission& mission) {
  std::int64_t top = mission.bookkeeping.last_group_id;
  if (const Index* ix = index_for(mission)) {
    if (ix->top_group_id) top = std::max(top, *ix->top_group_id);
  } else {
    for (const GroupRecord& r : all_groups(mission))
      if (auto id = r.group.id()) top = std::max(top, *id);
  }
  mission.bookkeeping.last_group_id = top + 1;
  return top + 1;
}

std::int64_t next_unit_id(kestrix::Mission& mission) { return next_unit_ids(mission, 1); }

// Reserves a run of ids and answers its first: with 20 as the highest and a count of 4, 24 is
// recorded and the caller may use 21 to 24. A count below 1 still reserves one.
std::int64_t next_unit_ids(kestrix::Mission& mission, std::int64_t count) {
  std::int64_t top = mission.bookkeeping.last_unit_id;
  if (const Index* ix = index_for(mission)) {
    if (ix->top_unit_id) top = std::max(top, *ix->top_unit_id);
  } else {
    for (const GroupRecord& r : all_groups(mission))
      for (const kestrix::Unit& u : r.group.units())
        if (auto id = u.id()) top = std::max(top, *id);
  }
  mission.bookkeeping.last_unit_id = top + std::max<std::int64_t>(count, 1);
  return top + 1;
}

// ---- Tail numbers and callsigns ----------------------------------------------------------------------

const std::set<std::int64_t>& NON_WESTERN_COUNTRY_IDS() {
  static const std::set<std::int64_t> ids = {0, 1, 17, 18, 19, 24, 27, 67, 68, 78};
  return ids;
}

std::vector<kestrix::Unit> _country_aircraft_units(const kestrix::Country& country) {
  std::vector<kestrix::Unit> out;
  for (std::string_view category : {"plane", "helicopter"})
    for (const kestrix::Group& g : country.groups(category))
      for (const kestrix::Unit& u : g.units()) out.push_back(u);
  return out;
}

namespace {

// 7 gives "007" and 1000 stays "1000"; the sign stands outside the padding, so -5 gives "-005".
std::string three_digits(std::int64_t n) {
  std::string s = std::to_string(n < 0 ? -n : n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return n < 0 ? "-" + s : s;
}

// A decimal whole number with blanks around it and an optional sign, as text.
std::optional<std::int64_t> whole_text(std::string_view text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // std::from_chars reads a minus sign but no plus, so the plus has to go first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up: "012" gives 12, but "12A", blanks alone or a number too large
  // for 64 bits give none.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// The first number from `candidate` up whose three-digit form is not taken.
template <typename Taken>
std::int64_t first_untaken(const Taken& used, std::int64_t candidate) {
  while (used.count(three_digits(candidate))) ++candidate;
  return candidate;
}

template <typename Taken>
std::string onboard_num_in(const Taken& used, std::int64_t index, const std::optional<std::string>& previous) {
  // A lead searches from 10, a wingman from the number after the previous tail: after "012" comes
  // "013", or "014" when that is taken. A previous tail that is no number sends the wingman back
  // to 10.
  std::int64_t candidate = 10;
  if (index > 1 && previous)
    if (auto p = whole_text(*previous)) candidate = *p + 1;
  return three_digits(first_untaken(used, candidate));
}

// The tail numbers of the country's other aircraft, from the open index when it holds the country and none of
// `own`, else from the country's groups.
TakenNames country_tails(const kestrix::Country& country, const std::set<const Table*>& own, std::int64_t** free_from) {
  // Only a country is at hand here, so the index is matched by the country's table and not by the
  // mission. An unbuilt index is not read for this; the country's own groups are gone through
  // instead.
  if (Index* ix = open_index(); ix && ix->built) {
    auto it = ix->tails.find(country.node().get());
    // Once a unit being numbered is in the index, its present tail is mixed in with the others'
    // and could not be left out, so the unit would block its own number. The walk below can leave
    // it out.
    const bool none_indexed = std::none_of(own.begin(), own.end(), [&](const Table* u) { return ix->units.count(u); });
    if (it != ix->tails.end() && none_indexed) {
      *free_from = &ix->free_from.try_emplace(country.node().get(), 10).first->second;
      return TakenNames(&it->second);
    }
  }
  // `free_from` is not set on this path, so the caller has to start it as null and test it.
  std::set<std::string> used;
  for (const kestrix::Unit& u : _country_aircraft_units(country))
    if (!own.count(u.node().get()))
      if (auto t = tail_text(*u.node())) used.insert(*t);
  return TakenNames(std::move(used));
}

}  // namespace

std::string onboard_num(const std::set<std::string>& used, std::int64_t index,
                        const std::optional<std::string>& previous) {
  return onboard_num_in(used, index, previous);
}

// Numbers the units in the given order, the first as lead, and overwrites the tails they had.
// Those old tails do not count as taken, while the other aircraft of the country keep theirs.
void number_tails_as_the_editor(const kestrix::Country& country, const std::vector<kestrix::Unit>& units) {
  std::set<const Table*> own;
  for (const kestrix::Unit& u : units) own.insert(u.node().get());
  std::int64_t* free_from = nullptr;
  TakenNames used = country_tails(country, own, &free_from);
  std::optional<std::string> previous;
  std::int64_t index = 1;
  for (const kestrix::Unit& u : units) {
    std::string tail;
    if (index == 1 && free_from) {
      // The lead's search from 10, begun where every number below is known to be taken.
      *free_from = first_untaken(used, std::max<std::int64_t>(10, *free_from));
      // The number given is stored, not the one after it, since it is not yet known to be taken.
      // The next lead's search starts on it and steps past once an aircraft bears it.
      tail = three_digits(*free_from);
      ++index;
    } else {
      tail = onboard_num_in(used, index++, previous);
    }
    u.node()->set("onboard_num", Value(tail));
    // Added at once so that the rest of the flight sees it as taken. `previous` carries it on,
    // which makes a flight run 010, 011 and, with 012 in use elsewhere, 013.
    used.insert(tail);
    previous = tail;
  }
}

// Takes its list by value because it sorts it. A single number is simply followed by the next,
// even below 100: 50 gives 51. With several, the first gap from 100 up is filled: 100, 101, 104
// gives 102.
std::int64_t numeric_callsign(std::vector<std::int64_t> used) {
  std::sort(used.begin(), used.end());
  if (used.empty()) return 100;
  if (used.size() == 1) return used[0] + 1;
  for (std::size_t i = 0; i < used.size(); ++i) {
    const std::int64_t c = used[i];
    if (c < 100) continue;
    // The last number is compared with itself, which never shows a gap, so a list without one
    // falls through to the highest plus one: 20 and 30 give 31.
    const std::int64_t next = i + 1 < used.size() ? used[i + 1] : c;
    if (next > c + 1) return c + 1;
  }
  return used.back() + 1;
}

// Key, flight and unit go under the numbers 1 to 3 and the whole name under "name", which is the
// entry callsign_of reads back when it gathers the names in use.
TableRef Callsign::table() const {
  TableRef t = Table::make();
  t->set(1, Value(key));
  t->set(2, Value(flight));
  t->set(3, Value(unit));
  t->set("name", Value(name));
  return t;
}

namespace {

template <typename Taken>
Callsign western_callsign_in(const Taken& used_names, const std::vector<CallName>& callnames, std::int64_t index,
                             const std::optional<Callsign>& lead) {
  if (index == 1) {
    if (callnames.empty())
      throw NameTaken("No callsign name is offered for this aircraft, so no callsign can be given to it.");
    // Every flight number past the count of names in use leaves every name free, so the search ends there.
    const std::int64_t last_flight = static_cast<std::int64_t>(used_names.size()) + 1;
    // The flight number is the outer loop, so each name on the list is tried with flight 1 before
    // any gets flight 2. "Enfield" with flight 1 makes "Enfield11", the last digit being the
    // lead's place.
    for (std::int64_t flight = 1; flight <= last_flight; ++flight)
      for (const auto& [key, name] : callnames) {
        std::string whole = name + std::to_string(flight) + "1";
        if (!used_names.count(whole)) return Callsign{key, flight, 1, whole};
      }
    throw NameTaken("Every callsign of this aircraft's list is taken, so no callsign can be given to it.");
  }
  // A wingman's callsign is derived and not searched for: it keeps the lead's key and flight and
  // puts its own index last. The bare name is looked up by key because the lead's `name` already
  // carries its numbers; for "Enfield21" and index 3 the answer is "Enfield23".
  if (!lead) throw NameTaken("A wingman's callsign follows its lead's, and the lead has none.");
  std::string name;
  for (const auto& [key, n] : callnames)
    if (key == lead->key) name = n;
  return Callsign{lead->key, lead->flight, index, name + std::to_string(lead->flight) + std::to_string(index)};
}

}  // namespace

Callsign western_callsign(const std::set<std::string>& used_names, const std::vector<CallName>& callnames,
                          std::int64_t index, const std::optional<Callsign>& lead) {
  return western_callsign_in(used_names, callnames, index, lead);
}

Callsign western_callsign_among(const TakenNames& used_names, const std::vector<CallName>& callnames,
                                std::int64_t index, const std::optional<Callsign>& lead) {
  return western_callsign_in(used_names, callnames, index, lead);
}

// ---- EPLRS network numbers -----------------------------------------------------------------------------

std::set<std::int64_t> _eplrs_ids(const kestrix::Mission& mission, const Table* clone, bool airborne) {
  // `airborne` means planes; helicopters count with the ground groups, as in take_group. The index
  // serves unless it already holds the clone, whose own number could not be told from the others;
  // the walk then skips the clone.
  if (const Index* ix = index_for(mission); ix && (!clone || !ix->groups.count(clone))) return ix->eplrs[airborne ? 1 : 0];
  std::set<std::int64_t> out;
  for (const GroupRecord& r : all_groups(mission)) {
    const Table* g = r.group.node().get();
    if (g == clone) continue;
    if ((r.category == "plane") != airborne) continue;
    eplrs_of(g, out);
  }
  return out;
}

// Gives the lowest number from 1 to 99 that is free among groups of the same kind, planes or the
// rest, so a plane group and a ground group may get the same one. None when all 99 are in use.
std::optional<std::int64_t> new_eplrs_id(const kestrix::Mission& mission, const Table* clone,
                                         std::string_view category) {
  const std::set<std::int64_t> used = _eplrs_ids(mission, clone, category == "plane");
  for (std::int64_t n = 1; n <= 99; ++n)
    if (!used.count(n)) return n;
  return std::nullopt;
}

}  // namespace wendral::naming
