// The shared naming and numbering rules of every group builder.
#include "wendral/mission/naming.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "wendral/text/pyfmt.h"

namespace wendral::naming {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// Flattens the coalition tree into one list, in the order the tables hold it. The name refusals,
// name sets, id counters and EPLRS numbers below all read the mission through this walk, so a
// group it passed over could have its name or number given out twice.
std::vector<GroupRecord> all_groups(const kestrix::Mission& mission) {
  std::vector<GroupRecord> out;
  const Value* sides = mission.mission->find("coalition");
  if (!sides || !sides->is_table()) return out;
  for (const kestrix::Entry& side : *sides->table()) {
    const TableRef* node = side.value.if_table();
    if (!node) continue;
    std::string key = side.key.text_form();
    for (const kestrix::Country& country : kestrix::Coalition(key, *node).countries())
      for (std::string_view category : kestrix::GROUP_CATEGORIES)
        for (const kestrix::Group& group : country.groups(category))
          out.push_back(GroupRecord{key, country, std::string(category), group});
  }
  return out;
}

// `own` is compared by the address of the group's table, not by name, so a group may keep its own
// name while another group holding that name is still refused. A group without a name matches
// nothing.
void refuse_taken_group_name(const kestrix::Mission& mission, std::string_view name, const Table* own) {
  for (const GroupRecord& r : all_groups(mission)) {
    if (r.group.node().get() == own) continue;
    if (r.group.name() == name) {
      const auto id = r.group.id();
      throw NameTaken("A group named " + pyfmt::repr(name) + " already exists (id " +
                      (id ? std::to_string(*id) : std::string("None")) +
                      "). Delete it first or use a different name.");
    }
  }
}

// Unit names are compared across the whole mission, not just within one group; `own` is again a
// table address.
void refuse_taken_unit_name(const kestrix::Mission& mission, std::string_view name, const Table* own) {
  for (const GroupRecord& r : all_groups(mission))
    for (const kestrix::Unit& u : r.group.units()) {
      if (u.node().get() == own) continue;
      if (u.name() == name) {
        const auto id = u.id();
        throw NameTaken("A unit named " + pyfmt::repr(name) + " already exists (id " +
                        (id ? std::to_string(*id) : std::string("None")) + ", in group " +
                        pyfmt::repr(r.group.name().value_or("")) + "). Use a different name; nothing was changed.");
      }
    }
}

namespace {

// The name without a trailing hyphen and decimal digits.
std::string without_number_suffix(std::string_view name) {
  // "Viper-12" gives "Viper". "Viper12" has no hyphen before its digits and "Viper-" no digits
  // after its hyphen, so both come back whole.
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  if (end < name.size() && end > 0 && name[end - 1] == '-') return std::string(name.substr(0, end - 1));
  return std::string(name);
}

std::string first_free(const std::set<std::string>& taken, const std::string& base) {
  // Takes the lowest free number, so gaps are filled: with "Viper-1" and "Viper-3" taken the
  // result is "Viper-2".
  for (std::int64_t n = 1;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (!taken.count(candidate)) return candidate;
  }
}

}  // namespace

// A free name is returned untouched, number and all. A taken one loses its number before counting
// restarts at 1, so a taken "Viper-2" becomes "Viper-1" if that is free, not "Viper-2-1".
std::string group_name(const std::set<std::string>& taken, std::string_view name) {
  if (!taken.count(std::string(name))) return std::string(name);
  return first_free(taken, without_number_suffix(name));
}

// The group's name is kept whole, its number included: group "Viper-2" gives "Viper-2-1", then
// "Viper-2-2". The set is not updated here, so a caller naming several units must add each result
// before asking for the next.
std::string unit_name(const std::set<std::string>& taken, std::string_view group) {
  std::string first = std::string(group) + "-1";
  if (!taken.count(first)) return first;
  return first_free(taken, std::string(group));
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

// Starts from the stored counter as well as the ids in use, so an id the counter has passed is not
// given out again after its group is deleted. With a counter of 7 and a highest id of 12, the
// result and the new counter are 13. Each call uses up a number.
std::int64_t next_group_id(kestrix::Mission& mission) {
  std::int64_t top = mission.bookkeeping.last_group_id;
  for (const GroupRecord& r : all_groups(mission))
    if (auto id = r.group.id()) top = std::max(top, *id);
  mission.bookkeeping.last_group_id = top + 1;
  return top + 1;
}

// The same rule as for groups, over the units and with a counter of its own.
std::int64_t next_unit_id(kestrix::Mission& mission) {
  std::int64_t top = mission.bookkeeping.last_unit_id;
  for (const GroupRecord& r : all_groups(mission))
    for (const kestrix::Unit& u : r.group.units())
      if (auto id = u.id()) top = std::max(top, *id);
  mission.bookkeeping.last_unit_id = top + 1;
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

std::string three_digits(std::int64_t n) {
  // The sign stays outside the padding: 7 gives "007", -7 gives "-007", and 1234 is left at four
  // digits.
  std::string s = std::to_string(n < 0 ? -n : n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return n < 0 ? "-" + s : s;
}

// A decimal whole number with blanks around it and an optional sign, as text.
std::optional<std::int64_t> whole_text(std::string_view text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must reach the end of the text: "12A" gives none, as do an empty text and a number
  // too large for 64 bits.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// A unit's stored tail number as text (a number is written in decimal).
std::optional<std::string> tail_text(const kestrix::Unit& unit) {
  const Value* v = unit.node()->find("onboard_num");
  if (!v) return std::nullopt;
  if (const std::string* s = v->if_text()) return *s;
  if (auto n = kestrix::whole_number(v)) return std::to_string(*n);
  return std::nullopt;
}

}  // namespace

// The first unit starts at 10, written "010"; a later one starts one above the previous tail and
// moves up past those in use. After "012", with "013" used, comes "014". A previous tail that is
// not a whole number sends the search back to 10.
std::string onboard_num(const std::set<std::string>& used, std::int64_t index,
                        const std::optional<std::string>& previous) {
  std::int64_t candidate = 10;
  if (index > 1 && previous)
    if (auto p = whole_text(*previous)) candidate = *p + 1;
  while (used.count(three_digits(candidate))) ++candidate;
  return three_digits(candidate);
}

void number_tails_as_the_editor(const kestrix::Country& country, const std::vector<kestrix::Unit>& units) {
  // The units being numbered are left out of the used tails, so their old numbers do not block
  // them and numbering the same flight again gives the same tails.
  std::set<const Table*> own;
  for (const kestrix::Unit& u : units) own.insert(u.node().get());
  std::set<std::string> used;
  for (const kestrix::Unit& u : _country_aircraft_units(country))
    if (!own.count(u.node().get()))
      if (auto t = tail_text(u)) used.insert(*t);
  std::optional<std::string> previous;
  std::int64_t index = 1;
  for (const kestrix::Unit& u : units) {
    std::string tail = onboard_num(used, index++, previous);
    u.node()->set("onboard_num", Value(tail));
    used.insert(tail);
    previous = tail;
  }
}

// Finds the first gap after a number of 100 or more: {100, 101, 103} gives 102. A single used
// number just gives the next one, so {7} gives 8. The vector is a copy, so sorting it leaves the
// caller's alone.
std::int64_t numeric_callsign(std::vector<std::int64_t> used) {
  std::sort(used.begin(), used.end());
  if (used.empty()) return 100;
  if (used.size() == 1) return used[0] + 1;
  for (std::size_t i = 0; i < used.size(); ++i) {
    const std::int64_t c = used[i];
    if (c < 100) continue;
    // The last number stands as its own successor, so it never shows a gap and the loop falls
    // through to one past the highest.
    const std::int64_t next = i + 1 < used.size() ? used[i + 1] : c;
    if (next > c + 1) return c + 1;
  }
  return used.back() + 1;
}

TableRef Callsign::table() const {
  TableRef t = Table::make();
  t->set(1, Value(key));
  t->set(2, Value(flight));
  t->set(3, Value(unit));
  t->set("name", Value(name));
  return t;
}

Callsign western_callsign(const std::set<std::string>& used_names, const std::vector<CallName>& callnames,
                          std::int64_t index, const std::optional<Callsign>& lead) {
  if (index == 1) {
    if (callnames.empty())
      throw NameTaken("No callsign name is offered for this aircraft, so no callsign can be given to it.");
    // Every flight number past the count of names in use leaves every name free, so the search ends there.
    const std::int64_t last_flight = static_cast<std::int64_t>(used_names.size()) + 1;
    // Flight numbers are the outer loop, so each name is tried with flight 1 before any gets
    // flight 2: with "Enfield11" taken, "Springfield11" is tried before "Enfield21".
    for (std::int64_t flight = 1; flight <= last_flight; ++flight)
      for (const auto& [key, name] : callnames) {
        std::string whole = name + std::to_string(flight) + "1";
        if (!used_names.count(whole)) return Callsign{key, flight, 1, whole};
      }
    throw NameTaken("Every callsign of this aircraft's list is taken, so no callsign can be given to it.");
  }
  // A wingman repeats its lead's key and flight and changes the last number: behind "Enfield21",
  // unit 3 becomes "Enfield23". The used names are not consulted here.
  if (!lead) throw NameTaken("A wingman's callsign follows its lead's, and the lead has none.");
  std::string name;
  for (const auto& [key, n] : callnames)
    if (key == lead->key) name = n;
  return Callsign{lead->key, lead->flight, index, name + std::to_string(lead->flight) + std::to_string(index)};
}

// ---- EPLRS network numbers -----------------------------------------------------------------------------

std::set<std::int64_t> _eplrs_ids(const kestrix::Mission& mission, const Table* clone, bool airborne) {
  std::set<std::int64_t> out;
  auto sub = [](const Table* t, std::string_view key) -> const Table* {
    if (!t) return nullptr;
    const Value* v = t->find(key);
    return v ? v->table() : nullptr;
  };
  for (const GroupRecord& r : all_groups(mission)) {
    const Table* g = r.group.node().get();
    if (g == clone) continue;
    // Planes share one set of numbers and the other categories a second one, so a helicopter group
    // is counted with the ground groups.
    if ((r.category == "plane") != airborne) continue;
    for (const Value& point : kestrix::_lua_list(sub(sub(g, "route"), "points") ? sub(g, "route")->find("points")
                                                                                 : nullptr)) {
      const Table* task = sub(point.table(), "task");
      const Table* combo = sub(task, "params");
      for (const Value& t : kestrix::_lua_list(combo ? combo->find("tasks") : nullptr)) {
        const Table* action = sub(sub(t.table(), "params"), "action");
        if (!action) continue;
        const Value* id = action->find("id");
        if (!id || !id->if_text() || *id->if_text() != "EPLRS") continue;
        const Value* number = sub(action, "params") ? sub(action, "params")->find("groupId") : nullptr;
        if (auto n = kestrix::whole_number(number)) out.insert(*n);
      }
    }
  }
  return out;
}

std::optional<std::int64_t> new_eplrs_id(const kestrix::Mission& mission, const Table* clone,
                                         std::string_view category) {
  // Leaving out `clone` keeps the number a copied group brought with it from counting as taken by
  // the copy itself. With 1, 2 and 4 in use the result is 3; with 1 to 99 all in use there is
  // none.
  const std::set<std::int64_t> used = _eplrs_ids(mission, clone, category == "plane");
  for (std::int64_t n = 1; n <= 99; ++n)
    if (!used.count(n)) return n;
  return std::nullopt;
}

}  // namespace wendral::naming
