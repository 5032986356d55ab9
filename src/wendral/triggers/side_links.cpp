// The links between two sides' groups that tasks, goals and triggers make, and the sentences naming them.
#include "wendral/triggers/side_links.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_rule_fields.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/text/first_of.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/rule_refs.h"

namespace wendral::side_links {
namespace {

using kestrix::Table;
using kestrix::Value;

// One link: its kind (and a task's type, "Follow"), what holds it (the task entry, the goal or the trigger), the
// rule naming the group or unit (a goal's or a trigger's), the group or unit it names (by its id), and whether its
// two ends stand on different sides as the mission stands (for a trigger: whether the group or unit stands on none
// of the sides its rules send to or test).
struct Link {
  enum class Kind { Serving, Attacking, Goal, Trigger };
  Kind kind = Kind::Serving;
  std::string_view type;
  const Table* holder = nullptr;
  const Table* rule = nullptr;
  bool unit = false;
  std::int64_t target = 0;
  bool across = false;
};
using Kind = Link::Kind;

// The tasks that serve the group they name (escort, follow, a recovery tanker's carrier), and those aimed at it.
const std::set<std::string_view> SERVING = {"Escort", "Follow", "FollowBigFormation", "GroundEscort", "RecoveryTanker"};
const std::set<std::string_view> ATTACKING = {"AttackGroup", "AttackUnit",      "EngageGroup",
                                              "EngageUnit",  "FAC_AttackGroup", "FAC_EngageGroup"};
const std::string SERVES_OWN = "an escort, follow or refuelling task serves a group of its own side.";
const std::string AIMED_ACROSS = "an attack task is aimed at another side's group or unit.";
// How many groups, goals or triggers a sentence on several links names before it counts the rest.
constexpr std::size_t NAMED = 5;

// A group or unit a link names, with the side it stands on (none under a key the game does not read).
struct End {
  std::optional<std::string> side;
  const Table* group = nullptr;
  const Table* unit = nullptr;  // for a unit's end
  std::int64_t id = 0;
  std::size_t order = 0;  // the group's place in the walk over the mission's groups
};

std::string name_of(const Table* t) { return pyfmt::repr(kestrix::shown_name(*t).value_or("")); }

// An end as the sentences name it: "group 'Tornados' (group_id 5)", "unit 'Tornado-1' (unit_id 51) of group
// 'Tornados'".
std::string shown(const End& e) {
  if (e.unit) return "unit " + name_of(e.unit) + " (unit_id " + std::to_string(e.id) + ") of group " + name_of(e.group);
  const std::optional<std::int64_t> gid = kestrix::whole_number(e.group->find("groupId"));
  return "group " + name_of(e.group) + (gid ? " (group_id " + std::to_string(*gid) + ")" : "");
}

// The mission's groups and units by id (the first of an id, as a lookup by id finds it), and each group table's side.
struct Ends {
  std::unordered_map<std::int64_t, End> groups, units;
  std::unordered_map<const Table*, End> by_table;
  // The side of each country id, as the mission's roster puts it.
  std::unordered_map<std::int64_t, std::string> country_sides;

  explicit Ends(const kestrix::Mission& m) {
    for (const naming::GroupRecord& r : naming::all_groups(m)) {
      const Table* g = r.group.node().get();
      const std::optional<std::int64_t> gid = r.group.id();
      const End group{r.side, g, nullptr, gid.value_or(0), by_table.size()};
      by_table.emplace(g, group);
      if (gid) groups.emplace(*gid, group);
      for (const kestrix::Unit& u : r.group.units())
        if (const std::optional<std::int64_t> uid = u.id())
          units.emplace(*uid, End{r.side, g, u.node().get(), *uid, group.order});
    }
    for (std::string_view key : kestrix::SIDES) {
      const std::optional<std::string> side = coalitions::read_side(kestrix::Key(std::string(key)));
      if (!side) continue;
      for (const coalitions::RosterCountry& c : coalitions::side_roster(*m.mission, key))
        if (c.id) country_sides.emplace(*c.id, *side);
    }
  }

  // The group or unit of the id, where it stands on a side.
  const End* find(bool unit, std::int64_t id) const {
    const auto& table = unit ? units : groups;
    const auto it = table.find(id);
    return it == table.end() || !it->second.side ? nullptr : &it->second;
  }
};

// A trigger rule naming a side: the side it sends to or tests, by its coalition or its country.
struct SideRule {
  std::string place;
  std::string side;
};

std::optional<std::string> side_of_text(const Value* v) {
  if (!v || !v->if_text()) return std::nullopt;
  const std::string text = pystr::lower(*v->if_text());
  if (text == "blue" || text == "red") return text;
  if (text == "neutral" || text == "neutrals") return std::string("neutral");
  return std::nullopt;
}

std::vector<SideRule> side_rules(const Table& trigger, const Ends& ends) {
  std::vector<SideRule> out;
  for (const bool action : {false, true}) {
    const std::vector<Value> rules = ed_triggers::_ordered(trigger.find(action ? "actions" : "rules"));
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const Table* rule = rules[i].table();
      if (!rule) continue;
      const std::string predicate = kestrix::text_field(rule, "predicate").value_or("");
      const std::vector<ed_rule_fields::Field>* fields = ed_rule_fields::fields(predicate, action);
      if (!fields) continue;
      for (const ed_rule_fields::Field& f : *fields) {
        std::optional<std::string> side;
        if (f.id == "coalitionlist") side = side_of_text(rule->find(f.id));
        if (f.id == "countrylist")
          if (const std::optional<std::int64_t> id = kestrix::whole_number(rule->find(f.id)))
            if (const auto it = ends.country_sides.find(*id); it != ends.country_sides.end()) side = it->second;
        if (side)
          out.push_back({std::string(action ? "action " : "condition ") + std::to_string(i) + " (" + predicate + ")",
                         *side});
      }
    }
  }
  return out;
}

}  // namespace

// The links of a mission with what their sentences name: the ends as the mission stands, a task's waypoint and a
// rule's reference.
struct Before::Reading {
  struct Found {
    Link link;
    const Table* owner_group = nullptr;  // a task's
    std::optional<std::size_t> point;    // a task's waypoint, none for the triggered actions
    std::size_t ref = 0;                 // a rule's among `refs`
    // As the mission stands: a task's group, and the group or unit named.
    const End* owner = nullptr;
    const End* target = nullptr;
  };
  Ends ends;
  std::vector<rule_refs::Held> refs;
  std::unordered_map<const Table*, std::vector<SideRule>> sides_of;  // each trigger's, read once
  std::vector<Found> found;

  explicit Reading(const kestrix::Mission& m)
      : ends(m), refs(rule_refs::read(m, false)) {
    tasks(*m.mission);
    rules();
  }

  // The mission's sides read again: each link's ends as it now stands.
  void reread_sides(const kestrix::Mission& m) {
    ends = Ends(m);
    sides_of.clear();
  }

  // The link's ends as the mission stands, and whether they stand apart; false where an end stands on no side the
  // game reads, a task names its own group, or a trigger names no side.
  bool resolve(Found& f) {
    Link& l = f.link;
    f.target = ends.find(l.unit, l.target);
    if (!f.target) return false;
    if (l.kind == Kind::Goal) {
      l.across = *f.target->side != refs[f.ref].side;
      return true;
    }
    if (l.kind == Kind::Trigger) {
      const std::vector<SideRule>& sides = trigger_sides(*l.holder);
      // The group or unit stands on a side the trigger names, or on none of them.
      l.across = std::none_of(sides.begin(), sides.end(), [&](const SideRule& s) { return s.side == *f.target->side; });
      return !sides.empty();
    }
    const auto owner = ends.by_table.find(f.owner_group);
    // A task naming its own group is another fault, named where follow tasks are read.
    if (owner == ends.by_table.end() || !owner->second.side || f.target->group == f.owner_group) return false;
    f.owner = &owner->second;
    l.across = *f.target->side != *f.owner->side;
    return true;
  }

  // Only the entries of the link kinds are read past their type.
  void tasks(const Table& mission_table) {
    group_removal::each_task_list(mission_table, [&](const kestrix::TableRef& owner, std::optional<std::size_t> point,
                                                     const kestrix::TableRef& list) {
      const Value list_value(list);
      for (const Value* entry : kestrix::_lua_items(&list_value)) {
        const Table* task = entry->table();
        const std::string_view own = group_removal::_task_type(task);
        if (!task || (own != "ControlledTask" && !SERVING.count(own) && !ATTACKING.count(own))) continue;
        const group_removal::TaskCall call = group_removal::_task_call(*task);
        const auto serving = SERVING.find(call.type);
        const auto attacking = ATTACKING.find(call.type);
        if (!call.params || (serving == SERVING.end() && attacking == ATTACKING.end())) continue;
        static const kestrix::Key GROUP_ID("groupId"), UNIT_ID("unitId");
        for (const kestrix::Key* key : {&GROUP_ID, &UNIT_ID}) {
          const std::optional<std::int64_t> id = kestrix::whole_number(call.params->find(*key));
          if (!id) continue;
          Found f;
          f.link.kind = serving != SERVING.end() ? Kind::Serving : Kind::Attacking;
          f.link.type = serving != SERVING.end() ? *serving : *attacking;
          f.link.holder = task;
          f.link.unit = key == &UNIT_ID;
          f.link.target = *id;
          f.owner_group = owner.get();
          f.point = point;
          if (resolve(f)) found.push_back(f);
        }
      }
    });
  }

  void rules() {
    std::vector<Found> goals;
    for (std::size_t ri = 0; ri < refs.size(); ++ri) {
      const rule_refs::Held& ref = refs[ri];
      const bool unit = ref.kind == rule_refs::Held::Kind::Unit;
      if (ref.missing || (!unit && ref.kind != rule_refs::Held::Kind::Group)) continue;
      const std::optional<std::int64_t> id = kestrix::whole_number(&ref.value);
      // An offline goal counts for no side.
      if (!id || (ref.goal && ref.side != "blue" && ref.side != "red")) continue;
      Found f;
      f.link.kind = ref.goal ? Kind::Goal : Kind::Trigger;
      f.link.holder = ref.holder;
      f.link.rule = ref.rule;
      f.link.unit = unit;
      f.link.target = *id;
      f.ref = ri;
      if (resolve(f)) (ref.goal ? goals : found).push_back(f);
    }
    for (const Found& g : goals) found.push_back(g);
  }

  const std::vector<SideRule>& trigger_sides(const Table& trigger) {
    auto it = sides_of.find(&trigger);
    if (it == sides_of.end()) it = sides_of.emplace(&trigger, side_rules(trigger, ends)).first;
    return it->second;
  }

  // One link's sentence as the mission stands.
  std::string sentence(const Found& f) {
    const Link& l = f.link;
    const End& target = *f.target;
    if (l.kind == Kind::Serving || l.kind == Kind::Attacking) {
      const std::string head = name_of(f.owner->group) + " " + group_removal::where_of(f.point) + ": its " + std::string(l.type) + " task";
      if (l.kind == Kind::Serving)
        return head + " serves " + shown(target) + ", which stands on " + *target.side +
               (l.across ? " while " + shown(*f.owner) + " stands on " + *f.owner->side + ": " + SERVES_OWN
                         : ", its own side.");
      return head + " is aimed at " + shown(target) + ", which stands on " + *target.side +
             (l.across ? ", another side." : ", its own side: " + AIMED_ACROSS);
    }
    const rule_refs::Held& ref = refs[f.ref];
    const std::string head = rule_refs::place(ref) + " names " + shown(target) + ", which stands on " + *target.side;
    if (l.kind == Kind::Goal) return head + (l.across ? ", not the goal's side." : ", the goal's own side.");
    std::vector<std::string> all, matching;
    for (const SideRule& s : trigger_sides(*ref.holder)) {
      all.push_back(s.place + " names " + s.side);
      if (s.side == *target.side) matching.push_back(s.place);
    }
    return head + (l.across ? ", while its " + pyfmt::and_list(all) + "."
                            : ", the side its " + pyfmt::and_list(matching) + (matching.size() == 1 ? " names." : " name."));
  }

  // The sentence of several links of one kind (and task type), end and way, by their count and first holders.
  std::string counted(const std::vector<const Found*>& links) {
    const Found& first = *links.front();
    const Link& l = first.link;
    const End& target = *first.target;
    std::vector<std::string> holders, sides;
    std::unordered_set<std::string> seen;
    auto once = [&](std::vector<std::string>& list, std::string text) {
      if (seen.insert(text).second) list.push_back(std::move(text));
    };
    for (const Found* f : links) {
      if (l.kind == Kind::Serving || l.kind == Kind::Attacking) {
        once(holders, name_of(f->owner->group));
        once(sides, *f->owner->side);
        continue;
      }
      const rule_refs::Held& ref = refs[f->ref];
      once(holders, std::to_string(ref.index) + " (" +
                        (ref.goal ? ref.side : pyfmt::repr(kestrix::text_field(ref.holder, "comment").value_or(""))) +
                        ")");
    }
    const std::string count = std::to_string(links.size());
    const std::string stands = shown(target) + ", which stands on " + *target.side;
    // The holders named, "in groups 'F1', 'F2' and 3 more".
    auto in = [&](const char* noun) {
      return " in " + std::string(noun) + (holders.size() == 1 ? " " : "s ") + pyfmt::first_of(holders, NAMED);
    };
    const std::string tasks = count + " " + std::string(l.type) + " tasks";
    switch (l.kind) {
      case Kind::Serving:
        return tasks + " serve " + stands + "," + in("group") + ", which " +
               (holders.size() == 1 ? "stands" : "stand") + " on " + pyfmt::and_list(sides) + ": " + SERVES_OWN;
      case Kind::Attacking:
        return tasks + " are aimed at " + stands + ", their own side," + in("group") + ": " + AIMED_ACROSS;
      case Kind::Goal:
        return count + " goal rules name " + stands + (l.across ? ", not their goals' side," : ", their goals' own side,") +
               in("goal") + ".";
      case Kind::Trigger:
        return count + " trigger rules name " + stands +
               (l.across ? ", a side none of their triggers' other rules names," : ", a side their triggers' other rules name,") +
               in("trigger") + ".";
    }
    return "";
  }

  // The sentences of the links picked: one per kind (and task type), end and way, in the order they are first met.
  std::vector<std::string> sentences(const std::vector<const Found*>& picked) {
    using Group = std::tuple<int, std::string_view, bool, std::int64_t, bool>;
    std::map<Group, std::size_t> at;
    std::vector<std::vector<const Found*>> grouped;
    for (const Found* f : picked) {
      const Link& l = f->link;
      const auto [it, fresh] = at.emplace(Group{static_cast<int>(l.kind), l.type, l.unit, l.target, l.across}, grouped.size());
      if (fresh) grouped.emplace_back();
      grouped[it->second].push_back(f);
    }
    std::vector<std::string> out;
    for (const std::vector<const Found*>& g : grouped) out.push_back(g.size() == 1 ? sentence(*g.front()) : counted(g));
    return out;
  }
};

namespace {

// Whether the link is one a change should not have made: a serving task across, an attacking one at its own side.
bool wrong(const Link& l) { return l.kind == Kind::Serving ? l.across : l.kind == Kind::Attacking && !l.across; }

}  // namespace

Before::Before(const kestrix::Mission& mission) : reading_(std::make_unique<Reading>(mission)) {}
Before::Before(Before&&) noexcept = default;
Before::~Before() = default;

std::vector<std::string> Before::turned(const kestrix::Mission& mission) {
  Reading& r = *reading_;
  std::vector<bool> was;
  was.reserve(r.found.size());
  for (const Reading::Found& f : r.found) was.push_back(f.link.across);
  r.reread_sides(mission);
  std::vector<const Reading::Found*> picked;
  for (std::size_t i = 0; i < r.found.size(); ++i) {
    Reading::Found& f = r.found[i];
    if (!r.resolve(f) || f.link.across == was[i]) continue;
    if (f.link.kind == Kind::Goal || f.link.kind == Kind::Trigger || wrong(f.link)) picked.push_back(&f);
  }
  // The tasks in the order of their groups as the mission now stands, as a reading after the change meets them; the
  // rules keep theirs.
  const auto rules = std::find_if(picked.begin(), picked.end(), [](const Reading::Found* f) { return !f->owner; });
  std::stable_sort(picked.begin(), rules, [](const Reading::Found* a, const Reading::Found* b) {
    return a->owner->order < b->owner->order;
  });
  return r.sentences(picked);
}

std::vector<std::string> task_warnings(const kestrix::Mission& mission) {
  Before::Reading now(mission);
  std::vector<const Before::Reading::Found*> picked;
  for (const Before::Reading::Found& f : now.found)
    if (wrong(f.link)) picked.push_back(&f);
  return now.sentences(picked);
}

}  // namespace wendral::side_links
