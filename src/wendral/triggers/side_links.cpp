// The links between two sides' groups that tasks, goals and triggers make, and the sentences naming them.
#include "wendral/triggers/side_links.h"

#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_rule_fields.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/rule_refs.h"

namespace wendral::side_links {
namespace {

using kestrix::Table;
using kestrix::Value;
using Kind = Link::Kind;

// The tasks that serve the group they name (escort, follow, a recovery tanker's carrier), and those aimed at it.
const std::set<std::string_view> SERVING = {"Escort", "Follow", "FollowBigFormation", "GroundEscort", "RecoveryTanker"};
const std::set<std::string_view> ATTACKING = {"AttackGroup", "AttackUnit",      "EngageGroup",
                                              "EngageUnit",  "FAC_AttackGroup", "FAC_EngageGroup"};

// A group or unit as a sentence names it, with the side it stands on (none under a key the game does not read).
struct End {
  std::optional<std::string> side;
  std::string shown;
  const Table* group = nullptr;
};

// The mission's groups and units by id (the first of an id, as a lookup by id finds it), and each group table's side.
struct Ends {
  std::unordered_map<std::int64_t, End> groups, units;
  std::unordered_map<const Table*, End> by_table;
  // The side of each country id, as the mission's roster puts it.
  std::unordered_map<std::int64_t, std::string> country_sides;

  explicit Ends(const kestrix::Mission& m) {
    for (const naming::GroupRecord& r : naming::all_groups(m)) {
      const std::string name = r.group.name().value_or("");
      const std::optional<std::int64_t> gid = r.group.id();
      End group{r.side, "group " + pyfmt::repr(name) + (gid ? " (group_id " + std::to_string(*gid) + ")" : ""),
                r.group.node().get()};
      by_table.emplace(r.group.node().get(), group);
      if (gid) groups.emplace(*gid, group);
      for (const kestrix::Unit& u : r.group.units())
        if (const std::optional<std::int64_t> uid = u.id())
          units.emplace(*uid, End{r.side,
                                  "unit " + pyfmt::repr(u.name().value_or("")) + " (unit_id " + std::to_string(*uid) +
                                      ") of group " + pyfmt::repr(name),
                                  r.group.node().get()});
    }
    for (std::string_view key : kestrix::SIDES) {
      const std::optional<std::string> side = coalitions::read_side(kestrix::Key(std::string(key)));
      if (!side) continue;
      for (const coalitions::RosterCountry& c : coalitions::side_roster(*m.mission, key))
        if (c.id) country_sides.emplace(*c.id, *side);
    }
  }

  const End* find(bool unit, const Value& v) const {
    const std::optional<std::int64_t> id = kestrix::whole_number(&v);
    if (!id) return nullptr;
    const auto& table = unit ? units : groups;
    const auto it = table.find(*id);
    return it == table.end() || !it->second.side ? nullptr : &it->second;
  }
};

std::string serving_sentence(const std::string& head, const End& owner, const End& target, bool across) {
  return head + " serves " + target.shown + ", which stands on " + *target.side +
         (across ? " while " + owner.shown + " stands on " + *owner.side +
                       ": an escort, follow or refuelling task serves a group of its own side."
                 : ", its own side.");
}

std::string attacking_sentence(const std::string& head, const End& target, bool across) {
  return head + " is aimed at " + target.shown + ", which stands on " + *target.side +
         (across ? ", another side." : ", its own side: an attack task is aimed at another side's group or unit.");
}

void task_links(const kestrix::Mission& m, const Ends& ends, std::vector<Link>& out) {
  for (const group_removal::TaskList& tl : group_removal::_task_lists(*m.mission)) {
    const auto owner = ends.by_table.find(tl.owner.get());
    if (owner == ends.by_table.end() || !owner->second.side) continue;
    const Value list_value(tl.list);
    for (const Value& entry : kestrix::_lua_list(&list_value)) {
      const Table* task = entry.table();
      if (!task) continue;
      for (const group_removal::HeldId& h : group_removal::_held_ids(*task)) {
        const bool serving = SERVING.count(h.type) > 0;
        if (!serving && !ATTACKING.count(h.type)) continue;
        const bool unit = h.key == "unitId";
        const End* target = ends.find(unit, h.value);
        // A task naming its own group is another fault, named where follow tasks are read.
        if (!target || target->group == tl.owner.get()) continue;
        const bool across = *target->side != *owner->second.side;
        const std::string head = pyfmt::repr(kestrix::shown_name(*tl.owner).value_or("")) + " " + tl.where +
                                 ": its " + h.type + " task";
        Link l;
        l.kind = serving ? Kind::Serving : Kind::Attacking;
        l.holder = task;
        l.unit = unit;
        l.target = *kestrix::whole_number(&h.value);
        l.across = across;
        l.sentence = serving ? serving_sentence(head, owner->second, *target, across)
                             : attacking_sentence(head, *target, across);
        out.push_back(std::move(l));
      }
    }
  }
}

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

void rule_links(const kestrix::Mission& m, const Ends& ends, std::vector<Link>& out) {
  std::vector<Link> goals;
  std::map<const Table*, std::vector<SideRule>> sides_of;  // each trigger's, read once
  for (const rule_refs::Held& ref : rule_refs::read(m, false)) {
    const bool unit = ref.kind == rule_refs::Held::Kind::Unit;
    if (ref.missing || (!unit && ref.kind != rule_refs::Held::Kind::Group)) continue;
    const End* target = ends.find(unit, ref.value);
    if (!target) continue;
    Link l;
    l.holder = ref.holder;
    l.rule = ref.rule;
    l.unit = unit;
    l.target = *kestrix::whole_number(&ref.value);
    const std::string head = rule_refs::place(ref) + " names " + target->shown + ", which stands on " + *target->side;
    if (ref.goal) {
      if (ref.side != "blue" && ref.side != "red") continue;  // an offline goal counts for no side
      l.kind = Kind::Goal;
      l.across = *target->side != ref.side;
      l.sentence = head + (l.across ? ", not the goal's side." : ", the goal's own side.");
      goals.push_back(std::move(l));
      continue;
    }
    auto found = sides_of.find(ref.holder);
    if (found == sides_of.end()) found = sides_of.emplace(ref.holder, side_rules(*ref.holder, ends)).first;
    if (found->second.empty()) continue;
    // The group or unit stands on a side the trigger names, or on none of them.
    std::vector<std::string> all, matching;
    for (const SideRule& s : found->second) {
      all.push_back(s.place + " names " + s.side);
      if (s.side == *target->side) matching.push_back(s.place);
    }
    l.kind = Kind::Trigger;
    l.across = matching.empty();
    l.sentence = head + (l.across ? ", while its " + pyfmt::and_list(all) + "."
                                  : ", the side its " + pyfmt::and_list(matching) +
                                        (matching.size() == 1 ? " names." : " name."));
    out.push_back(std::move(l));
  }
  for (Link& g : goals) out.push_back(std::move(g));
}

using Key = std::tuple<int, const Table*, const Table*, bool, std::int64_t>;
Key key_of(const Link& l) { return {static_cast<int>(l.kind), l.holder, l.rule, l.unit, l.target}; }

// Whether the link is one a change should not have made: a serving task across, an attacking one at its own side.
bool wrong(const Link& l) { return l.kind == Kind::Serving ? l.across : l.kind == Kind::Attacking && !l.across; }

}  // namespace

std::vector<Link> read(const kestrix::Mission& mission) {
  const Ends ends(mission);
  std::vector<Link> out;
  task_links(mission, ends, out);
  rule_links(mission, ends, out);
  return out;
}

std::vector<std::string> turned(const std::vector<Link>& before, const std::vector<Link>& after) {
  std::map<Key, bool> was;
  for (const Link& l : before) was.emplace(key_of(l), l.across);
  std::vector<std::string> out;
  for (const Link& l : after) {
    const auto it = was.find(key_of(l));
    if (it == was.end() || it->second == l.across) continue;
    if (l.kind == Kind::Goal || l.kind == Kind::Trigger || wrong(l)) out.push_back(l.sentence);
  }
  return out;
}

std::vector<std::string> task_warnings(const kestrix::Mission& mission) {
  const Ends ends(mission);
  std::vector<Link> links;
  task_links(mission, ends, links);
  std::vector<std::string> out;
  for (const Link& l : links)
    if (wrong(l)) out.push_back(l.sentence);
  return out;
}

}  // namespace wendral::side_links
