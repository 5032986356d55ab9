// The coalition attrition goal over the trigger and goal tools' own operations.
#include "wendral/tools/triggers/attrition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>

#include "kestrix/value.h"
#include "wendral/boundary/models.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/triggers/goals.h"
#include "wendral/tools/read/read.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/triggers/trigger.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_rules.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::tools::attrition {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// The refusal type for this tool's own checks; refusals from the trigger and goal operations it
// calls pass through unchanged.
struct AttritionRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

[[noreturn]] void refuse(const std::string& text) { throw AttritionRefusal(text); }

// Lower-case spellings, since input is lowered before it is compared. The order here is also the
// order in which a refusal lists the choices.
const char* const CATEGORIES[] = {"plane", "helicopter", "vehicle", "ship", "static"};
// The sides a goal can score for, and the goal lists searched for used flags. They differ from the
// target coalitions below: "offline" can score but has no groups to target, while "neutral" can be
// a target but not a scorer.
const char* const SIDES[] = {"red", "blue", "offline"};
const char* const COALITIONS[] = {"red", "blue", "neutral"};

std::string lower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a byte
  // of non-ASCII text can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

template <std::size_t N>
bool among(const std::string& s, const char* const (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list), [&](const char* x) { return s == x; });
}

// The choices of a list, each quoted: 'red', 'blue', 'offline'.
template <std::size_t N>
std::string listed(const char* const (&list)[N]) {
  return pyfmt::quoted_list({std::begin(list), std::end(list)});
}

// A flag reference as a whole number: a number's whole part, or a text that reads as a whole decimal number.
std::optional<std::int64_t> flag_number(const Value& v) {
  if (auto i = v.if_integer()) return *i;
  if (auto d = v.if_real()) {
    // The bound lies just under the largest 64-bit integer (about 9.22e18), so the cast below
    // cannot overflow; NaN and infinities are turned away here as well.
    if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18) return std::nullopt;
    // Drops the fraction towards zero: 7.9 gives 7 and -7.9 gives -7.
    return static_cast<std::int64_t>(std::trunc(*d));
  }
  if (auto s = v.if_text()) {
    const auto b = s->find_first_not_of(" \t\n\r\f\v");
    if (b == std::string::npos) return std::nullopt;
    const auto e = s->find_last_not_of(" \t\n\r\f\v");
    std::string t = s->substr(b, e - b + 1);
    // std::from_chars reads a leading minus but not a plus, so the plus is removed by hand.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t == "-") return std::nullopt;
    std::int64_t out = 0;
    const char* end = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(t.data(), end, out);
    // The whole text must be used up, so "12a" and "3.5" are no flag; a number too large for 64
    // bits is reported through ec.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

// Records each flag that one condition, action or goal rule refers to, under the flag's number,
// with a text saying where it was found. An entry that is not a table is ignored.
void scan(const Value& entry, const ed_triggers::KindMap* kinds, const std::string& where, FlagLocations& out) {
  const Table* t = entry.table();
  if (!t) return;
  const Value* p = t->find(Key("predicate"));
  const std::string predicate = p && p->if_text() ? *p->if_text() : std::string();
  // Stays null when the definitions could not be read or do not know the predicate.
  const ed_triggers::PredicateDefinition* def = kinds && p && p->if_text() ? kinds->find(predicate) : nullptr;
  std::optional<std::set<std::string>> declared;
  // With a known field list, a flag key counts only if the predicate declares it. Without one,
  // "flag" and "flag2" both count, so a doubtful flag is treated as used rather than picked for a
  // second purpose.
  if (def && !def->fields.empty()) {
    declared.emplace();
    for (const auto& f : def->fields)
      if (f.id) declared->insert(*f.id);
  }
  const std::string text = where + (p && p->if_text() ? predicate : std::string("?"));
  for (const char* key : {"flag", "flag2"}) {
    const Value* v = t->find(Key(key));
    if (!v || (declared && !declared->count(key))) continue;
    if (auto n = flag_number(*v)) out[*n].push_back(text);
  }
}

// Everything one commit puts back.
struct Kept {
  bool present = false;
  Value value;
  std::vector<kestrix::Entry> entries;
};

// Remembers a top-level mission entry before a change. The entries are listed separately from the
// value because the value refers to the same table the mission holds, and adding a trigger to that
// table would show through the value too.
Kept keep(const kestrix::Mission& m, const char* key) {
  Kept k;
  const Value* v = m.mission->find(Key(key));
  if (!v) return k;
  k.present = true;
  k.value = *v;
  if (const Table* t = v->table()) k.entries = t->entries();
  return k;
}

void put_back(kestrix::Mission& m, const char* key, const Kept& k) {
  // The key did not exist before the work began, so a list created during it is removed rather
  // than left empty.
  if (!k.present) {
    m.mission->erase(Key(key));
    return;
  }
  m.mission->set(Key(key), k.value);
  // Refills the same table instead of putting a new one in its place, so anything still holding
  // that table sees the restored entries too.
  if (Table* t = k.value.table()) {
    t->clear();
    for (const auto& e : k.entries) t->set(e.key, e.value);
  }
}

// One death to be counted, which becomes one trigger. The type and key go together: "UnitDead"
// with "unit_id", or "GroupDead" with "group_id". The label is used only in the trigger's comment.
struct Ticker {
  std::string type, key;
  std::int64_t id = 0;
  std::string label;
};

// A group chosen to be counted, listed in the answer whichever way the counting is done.
struct Target {
  std::int64_t id = 0;
  std::string name;
};

// Refuses a predicate the installed editor does not define, before the set is built.
void require_defined(const ed_triggers::KindMap& kinds, const std::string& predicate, const char* kind) {
  if (!kinds.contains(predicate))
    refuse(pyfmt::repr(predicate) + " is not a trigger " + kind +
           " this DCS install's Mission Editor defines, and the attrition goal needs it. Nothing was added.");
}

}  // namespace

// Maps every flag number found in the triggers and in the goals of the three sides to the places
// that refer to it. It reads the mission afresh on each call. A place reads like "trigger[3]
// condition c_flag_more" or "goal red[0] rule c_flag_more", with indices counted from 0.
FlagLocations _collect_flag_locations(const kestrix::Mission& mission) {
  ed_triggers::DefinitionsRef defs;
  // Missing definitions do not stop the search; the kinds stay null and scan then counts both flag
  // keys of every entry.
  try {
    defs = ed_triggers::definitions();
  } catch (const ed_triggers::DefinitionsUnavailable&) {
  }
  const ed_triggers::KindMap* conditions = defs ? &defs->conditions : nullptr;
  const ed_triggers::KindMap* actions = defs ? &defs->actions : nullptr;
  FlagLocations out;
  std::int64_t ti = 0;
  for (const TableRef& trig : trigger_section::triggers(mission)) {
    const std::string at = "trigger[" + std::to_string(ti++) + "] ";
    for (const Value& c : ed_triggers::_ordered(trig->find(Key("rules")))) scan(c, conditions, at + "condition ", out);
    for (const Value& a : ed_triggers::_ordered(trig->find(Key("actions")))) scan(a, actions, at + "action ", out);
  }
  for (const char* side : SIDES) {
    std::int64_t gi = 0;
    for (const TableRef& goal : trigger_section::side_goals(mission, side)) {
      const std::string at = std::string("goal ") + side + "[" + std::to_string(gi++) + "] rule ";
      // Goal rules are looked up among the conditions, as they use the same predicates as trigger
      // conditions.
      for (const Value& r : ed_triggers::_ordered(goal->find(Key("rules")))) scan(r, conditions, at, out);
    }
  }
  return out;
}

// Takes the lowest unused flag from 1 upward: with 1, 2 and 4 in use it answers 3. Nothing is
// reserved, so the flag counts as taken only once a trigger or goal refers to it.
std::int64_t _auto_pick_flag(const kestrix::Mission& mission) {
  const FlagLocations used = _collect_flag_locations(mission);
  std::int64_t n = 1;
  while (used.count(n)) ++n;
  return n;
}

// The smallest whole count that reaches the percentage, ceil(percent * n / 100), worked in
// integers because doubles can overshoot: 0.07 * 100 comes out slightly above 7 and would round up
// to 8. For 12.5 percent of 9 the mantissa is 125 and the exponent -1, so num is 1125, den is 1000
// and the answer is 2. The caller has already checked that percent is above 0 and at most 100.
std::int64_t _threshold(const json& percent, std::int64_t n) {
  // The caller's decimal: digits and a power of ten, from the shortest form that reads back as the number.
  unsigned __int128 mantissa = 0;
  int exponent = 0;
  if (percent.is_number_integer()) {
    mantissa = static_cast<unsigned __int128>(percent.get<std::int64_t>());
  } else {
    // The text may carry an exponent: "1e-05" splits into the digits "1" and the exponent -5.
    // Without an "e" the whole text is taken as digits.
    const std::string text = pyfmt::repr(percent.get<double>());
    const auto e = text.find_first_of("eE");
    const std::string digits = text.substr(0, e);
    if (e != std::string::npos) exponent = std::stoi(text.substr(e + 1));
    bool fraction = false;
    for (char c : digits) {
      if (c == '.') {
        fraction = true;
      } else if (c >= '0' && c <= '9') {
        mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        // Each digit after the point lowers the power of ten by one, so "12.5" becomes 125 with
        // exponent -1.
        if (fraction) --exponent;
      }
    }
  }
  auto pow10 = [](int k) {
    unsigned __int128 p = 1;
    while (k-- > 0) p *= 10;
    return p;
  };
  unsigned __int128 num = mantissa * static_cast<unsigned __int128>(n);
  if (num == 0) return 0;
  if (exponent > 0) num *= pow10(exponent);  // a share of at most 100 has at most two
  // Also keeps the divisor within 128 bits: at -35 it is 10^37, and a few powers more would
  // overflow. The answer is 1 because any share above zero needs at least one loss.
  if (exponent < -35) return 1;  // far below one part in a hundred of any count
  const unsigned __int128 den = 100 * pow10(exponent < 0 ? -exponent : 0);
  // Adding den - 1 before the division rounds up, yet leaves an exact quotient as it is: 1000 over
  // 1000 stays 1.
  return static_cast<std::int64_t>((num + den - 1) / den);
}

// Runs the work so that it either completes or leaves the trigger list, the goal list and the
// session's dirty mark as they were. This function restores those three only, so work that edits
// another part of the mission needs an undo of its own.
void _as_one(Session& session, const std::function<void()>& work) {
  kestrix::Mission& m = *session.mission;
  // Both lists and the dirty mark are read before the work starts; taken later, they would already
  // hold part of the change.
  const Kept triggers = keep(m, "trigrules");
  const Kept goal_list = keep(m, "goals");
  const bool dirty = session.dirty;
  trigger_rules::no_text_left_on_refusal(m, [&] {
    try {
      work();
    } catch (...) {
      // The restore runs for every kind of exception, which is then thrown on so that the
      // surrounding wrapper and the caller still see the refusal.
      put_back(m, "trigrules", triggers);
      put_back(m, "goals", goal_list);
      session.dirty = dirty;
      throw;
    }
  });
}

// Checks the arguments first, then settles the targets, the deaths to count, the threshold and the
// flag, and only then changes the mission inside _as_one. Every refusal before that point
// therefore leaves the mission untouched; keep new checks above it.
json add_coalition_attrition_goal(SessionManager& pool, json& p) {
  const json& percent = p.at("percent");
  const double share = percent.get<double>();
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(share > 0 && share <= 100)) refuse("percent must be in (0, 100], got " + pyfmt::repr(percent) + ".");
  const std::string side = p.at("side").get<std::string>();
  if (!among(lower(side), SIDES))
    refuse("Unknown side " + pyfmt::quoted_given(side) + ". Valid scored sides: " + listed(SIDES) + ".");
  const std::string count_by = p.at("count_by").get<std::string>();
  if (count_by != "unit" && count_by != "group")
    refuse("Unknown count_by " + pyfmt::quoted_given(count_by) + ". Valid: 'unit', 'group'.");
  // Checked here although the goal is added last, so a bad score is refused before any trigger is
  // built.
  const std::int64_t score = goals::_score(p.at("score"), "added");
  const json& coalition = p.at("target_coalition");
  const json& categories = p.at("categories");
  const json& group_ids = p.at("group_ids");
  const bool enumerate = !coalition.is_null();
  const bool explicit_ids = !group_ids.is_null();
  if (enumerate && explicit_ids)
    refuse("Set exactly one target mode: target_coalition (enumerate) OR group_ids (explicit), not both.");
  if (!enumerate && !explicit_ids)
    refuse("No target groups specified: set target_coalition (enumerate mode) or group_ids (explicit mode).");
  if (explicit_ids && !categories.is_null())
    refuse("categories is an enumerate-mode filter (used with target_coalition); it is not valid with group_ids.");

  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;

  std::vector<Target> targets;
  if (enumerate) {
    const std::string wanted = lower(coalition.get<std::string>());
    if (!among(wanted, COALITIONS))
      refuse("Unknown target_coalition " + pyfmt::repr(coalition) + ". Valid: 'red', 'blue', 'neutral'.");
    std::optional<std::vector<std::string>> cats;
    if (!categories.is_null()) {
      // An empty categories list is not the same as none: it matches no group and ends in the
      // refusal below, while null lets every category through.
      cats.emplace();
      // Gathers all the unknown categories before refusing, so the caller sees them together,
      // sorted and without repeats.
      std::set<std::string> unknown;
      for (const json& c : categories) {
        cats->push_back(lower(c.get<std::string>()));
        if (!among(cats->back(), CATEGORIES)) unknown.insert(cats->back());
      }
      if (!unknown.empty())
        refuse("Unknown categories " + pyfmt::repr(json(std::vector<std::string>(unknown.begin(), unknown.end()))) +
               ". Valid: " + listed(CATEGORIES) + ".");
    }
    for (const auto& item : read::_iter_groups(m, wanted, std::nullopt, std::nullopt)) {
      if (cats && std::find(cats->begin(), cats->end(), item.category) == cats->end()) continue;
      // A group without an id is left out, since neither a trigger nor the answer could refer to
      // it.
      if (auto id = item.group.id()) targets.push_back({*id, item.group.name().value_or("")});
    }
    if (targets.empty())
      refuse("No groups match the target filter (coalition=" + pyfmt::repr(wanted) +
             ", categories=" + (cats ? pyfmt::repr(json(*cats)) : std::string("all")) + "); nothing to count.");
  } else {
    if (group_ids.empty()) refuse("group_ids must be a non-empty list in explicit mode.");
    std::map<std::int64_t, std::string> names;
    for (const auto& item : read::_iter_groups(m, std::nullopt, std::nullopt, std::nullopt))
      if (auto id = item.group.id()) names.emplace(*id, item.group.name().value_or(""));
    std::set<std::int64_t> missing;
    for (const json& id : group_ids)
      if (!names.count(id.get<std::int64_t>())) missing.insert(id.get<std::int64_t>());
    if (!missing.empty()) {
      // A group under a coalition key the game does not read is in the file but on no side: say where it stands.
      std::vector<std::string> on_no_side;
      for (const auto& item : read::listed_groups(m, std::nullopt, std::nullopt, std::nullopt)) {
        const auto gid = item.group.id();
        // Only ids still missing are explained. Each one found here leaves that set, so it is
        // reported in its own sentence and not again as "not found".
        if (item.unread_key.empty() || !gid || !missing.count(*gid)) continue;
        missing.erase(*gid);
        on_no_side.push_back(coalitions::unread_side_text(item.group.name().value_or(""), item.unread_key, *gid) +
                             ": it takes no part in the mission, so no goal can count it.");
      }
      std::string text;
      if (!missing.empty())
        text = "Explicit group_id(s) not found in mission: " +
               pyfmt::repr(json(std::vector<std::int64_t>(missing.begin(), missing.end()))) + ".";
      for (const std::string& sentence : on_no_side) text += (text.empty() ? "" : " ") + sentence;
      refuse(text);
    }
    std::set<std::int64_t> seen;
    for (const json& id : group_ids) {
      const auto gid = id.get<std::int64_t>();
      // Repeats are dropped and the first order is kept: 4, 7, 4 gives the targets 4 and 7. A
      // repeated group would otherwise raise the flag twice for one loss.
      if (seen.insert(gid).second) targets.push_back({gid, names[gid]});
    }
  }

  std::vector<Ticker> tickers;
  if (count_by == "unit") {
    std::set<std::int64_t> wanted;
    for (const Target& t : targets) wanted.insert(t.id);
    // Walks the mission once and picks out the wanted groups, so unit triggers follow the
    // mission's order, not the order of group_ids.
    for (const auto& item : read::_iter_groups(m, std::nullopt, std::nullopt, std::nullopt)) {
      const auto id = item.group.id();
      if (!id || !wanted.count(*id)) continue;
      for (const kestrix::Unit& u : item.group.units()) {
        const auto uid = u.id();
        // A unit without an id cannot be named in a condition, so it is not counted in N either.
        if (!uid) continue;
        const std::string name = u.name().value_or("");
        tickers.push_back({"UnitDead", "unit_id", *uid, name.empty() ? "unit " + std::to_string(*uid) : name});
      }
    }
    if (tickers.empty()) refuse("The target groups contain no units to count. Use count_by='group' for static-only targets.");
  } else {
    for (const Target& t : targets) tickers.push_back({"GroupDead", "group_id", t.id, t.name});
  }

  // N counts deaths, not groups: five groups of four give 20 when counting units and 5 when
  // counting groups. Neither branch above lets it be 0.
  const auto n = static_cast<std::int64_t>(tickers.size());
  const std::int64_t k = _threshold(percent, n);
  // The goal's rule is "more than", hence one less than the threshold. At 50 percent of 20 units k
  // is 10 and the value 9, so the tenth death meets the goal. As k is at least 1, the value never
  // falls below 0.
  const std::int64_t goal_value = k - 1;

  std::int64_t flag = 0;
  if (p.at("counter_flag").is_null()) {
    flag = _auto_pick_flag(m);
  } else {
    flag = p.at("counter_flag").get<std::int64_t>();
    // A given flag must be unused because anything else that changes it would spoil the count, and
    // another rule reading it would react to these deaths.
    const FlagLocations used = _collect_flag_locations(m);
    if (auto it = used.find(flag); it != used.end()) {
      std::string where;
      for (const std::string& w : it->second) where += (where.empty() ? "" : "; ") + w;
      refuse("counter_flag " + std::to_string(flag) + " is already referenced (" + where +
             "). Pass a different flag or omit counter_flag to auto-pick an unused one.");
    }
  }

  // Every predicate the set uses must be one the installed editor defines, before the first trigger is added.
  const ed_triggers::DefinitionsRef defs = ed_triggers::definitions();
  // These predicates belong to the types used below: UnitDead or GroupDead, IncreaseFlag and
  // FlagIsMore. Change both places together. Unlike the flag search, this step does not catch
  // unavailable definitions, so without them the call ends here.
  require_defined(defs->conditions, count_by == "unit" ? "c_unit_dead" : "c_group_dead", "condition");
  require_defined(defs->actions, "a_inc_flag", "action");
  require_defined(defs->conditions, "c_flag_more", "condition");

  std::string comment;
  if (!p.at("comment").is_null()) {
    comment = p.at("comment").get<std::string>();
    naming::refuse_control_in_name(comment, "Nothing was added.", "comment");
  } else {
    const std::string what = enumerate ? coalition.get<std::string>() + " coalition" : std::string("selected groups");
    // For 12.5 percent of nine red units this reads "Destroy 12.5% of red coalition (2/9 units)".
    // The coalition keeps the caller's own spelling.
    comment = "Destroy " + pyfmt::format_g(share, 6) + "% of " + what + " (" + std::to_string(k) + "/" +
              std::to_string(n) + (count_by == "unit" ? " units" : " groups") + ")";
  }

  json trigger_indices = json::array();
  json goal;
  // From here on the mission changes. If the fifth trigger is refused, the four already added are
  // taken out again with it.
  _as_one(session, [&] {
    // The set adds triggers only: every target's reference is found in one walk of the groups and units, and the
    // editor's definitions are read once.
    const trigger_rules::BuildScope scope(m);
    for (const Ticker& t : tickers) {
      // Each target gets a trigger of its own that fires once and adds 1, so a death is counted a
      // single time. The flag number in the comment ties the whole set together.
      json call = {{"session_id", p.at("session_id")},
                   {"trigger_type", "once"},
                   {"conditions", json::array({{{"type", t.type}, {"params", {{t.key, t.id}}}}})},
                   {"actions", json::array({{{"type", "IncreaseFlag"}, {"params", {{"flag", flag}, {"value", 1}}}}})},
                   {"comment", "attrition[" + std::to_string(flag) + "]: " + t.label + " dead"}};
      // Indices are kept in the order of the tickers, so the two lists match position by position.
      trigger_indices.push_back(trigger::add_trigger(pool, call).at("trigger_index"));
    }
    // The goal comes last but inside the same step, so a refusal here also removes the counting
    // triggers.
    json call = {{"session_id", p.at("session_id")},
                 {"side", side},
                 {"rules", json::array({{{"type", "FlagIsMore"}, {"params", {{"flag", flag}, {"value", goal_value}}}}})},
                 {"score", score},
                 {"comment", comment}};
    goal = goals::add_goal(pool, call);
  });

  json out = json::object();
  out["goal_index"] = goal.at("goal_index");
  // The side is taken from the added goal, not from the argument, which may be in any letter case.
  out["side"] = goal.at("side");
  out["score"] = score;
  out["counter_flag"] = flag;
  out["percent"] = percent;
  out["count_by"] = count_by;
  out["n_target_groups"] = static_cast<std::int64_t>(targets.size());
  json groups = json::array();
  for (const Target& t : targets) groups.push_back({{"group_id", t.id}, {"name", t.name}});
  out["target_groups"] = groups;
  out["trigger_indices"] = trigger_indices;
  // The answer's keys depend on the way of counting. No separate N is given for groups, because it
  // equals n_target_groups.
  if (count_by == "unit") {
    out["n_target_units"] = n;
    out["threshold_units"] = k;
  } else {
    out["threshold_groups"] = k;
  }
  return out;
}

namespace {

// This text repeats rules held elsewhere: the choices in CATEGORIES, SIDES and COALITIONS, the
// rounding in _threshold, the defaults in register_ and the refusals above. A change to any of
// them must be carried over here.
constexpr const char* kDescription =
    "Create a \"destroy N% of these groups\" scored goal via a flag counter.\n\n"
    "DCS World has no native goal condition for destroying a share of a coalition. This tool builds the pattern "
    "from the Mission Editor's own pieces: one trigger of type once per target, whose target's death (UnitDead or "
    "GroupDead) raises a counter flag by 1 (IncreaseFlag), and one goal whose rule is that the flag is more than "
    "K - 1 (FlagIsMore), with K = ceil(percent/100 x N) for N targets.\n\n"
    "side: the side the goal scores (red, blue or offline, any case), which is not the side whose groups must die.\n"
    "percent: the share to destroy, in (0, 100].\n"
    "Choose exactly one target mode. Enumerate: target_coalition (red, blue or neutral), optionally narrowed by "
    "categories (plane, helicopter, vehicle, ship, static; default all), counting every matching group. Explicit: "
    "group_ids, counting exactly those groups (repeats removed), with target_coalition and categories left unset.\n"
    "counter_flag: omitted, an unused flag is picked; a given flag must not be referenced by any trigger or goal, "
    "and the refusal names where it is used.\n"
    "score: a whole number from -100 to 100, the Mission Editor's range (default 100).\n"
    "comment: an optional goal label; by default it describes the share and the targets.\n"
    "count_by: \"unit\" (default) counts every unit of every target group, one unit-death trigger each; a SAM site is "
    "one group, so counting groups would give K = 1 for every percentage from 1 to 100. \"group\" counts whole "
    "groups (a four-ship counts as one), for questions such as destroying 2 of 4 convoys.\n\n"
    "Every trigger is tagged \"attrition[<flag>]: <name> dead\" so that the set can be found and removed; counting by "
    "unit makes one trigger per unit. N and the threshold are fixed when the tool runs, so run it after every target "
    "is placed: adding or deleting targets afterwards leaves the threshold stale and can leave a trigger pointing at "
    "nothing, which mission_report flags. Running it again builds a second, independent set. The triggers and the "
    "goal are added as one: a refusal adds none of them. It needs the Mission Editor's trigger definitions of the "
    "installed game.\n\n"
    "Returns goal_index, side, score, counter_flag, percent, count_by, n_target_groups, target_groups (group_id and "
    "name), trigger_indices, and n_target_units with threshold_units when counting units, or threshold_groups when "
    "counting groups.\n"
    "Refused: percent outside (0, 100]; an unknown side or count_by; a score outside -100 to 100; both or neither "
    "target mode; categories with group_ids; an unknown target_coalition or category; no matching group; an empty "
    "group_ids or ids not in the mission; target groups without units when counting units; a counter_flag already "
    "in use; an installed editor that lacks one of the trigger types the set uses.";

}  // namespace

// The handler reads every argument with at() and recognises an omitted one by its null, so the
// optional arguments default to null and must keep doing so.
void register_(mcp::Server& server, SessionManager& sessions) {
  namespace t = mcp::types;
  // There are five categories; each group of group_ids is counted by a trigger of its own.
  constexpr std::size_t kMostCategories = 100;
  // Limits the ids in one call, not the triggers: counting by unit, 1000 groups of four make 4000
  // triggers.
  constexpr std::size_t kMostGroups = 1000;
  add_pool_tool(server, sessions, "add_coalition_attrition_goal", kDescription,
                {mcp::required("side", t::text()), mcp::required("percent", t::number()),
                 mcp::with_default("target_coalition", t::optional(t::text()), nullptr),
                 mcp::with_default("categories",
                                   t::optional(list_at_most(t::text(), kMostCategories, "categories", "categories",
                                                            "Nothing was added.")),
                                   nullptr, at_most(kMostCategories, "categories")),
                 mcp::with_default("group_ids",
                                   t::optional(list_at_most(t::integer(), kMostGroups, "group_ids", "group ids",
                                                            "Nothing was added.")),
                                   nullptr, at_most(kMostGroups, "group ids")),
                 mcp::with_default("counter_flag", t::optional(t::integer()), nullptr),
                 mcp::with_default("score", t::integer(), 100),
                 mcp::with_default("comment", t::optional(models::KeptText("A comment")), nullptr),
                 mcp::with_default("count_by", t::text(), "unit")},
                add_coalition_attrition_goal);
}

}  // namespace wendral::tools::attrition
