// What a static group is tied to as the mission stands.
#include "wendral/mission/groups/static_ties.h"

#include <map>
#include <set>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/mission/groups/flight_start.h"

namespace wendral::static_ties {

using kestrix::Table;
using kestrix::Value;

// Points are read in route order and the first that names a unit wins, so later links are ignored.
// An entry that is no table is passed over.
std::optional<std::int64_t> tied_unit(const std::vector<Value>& points) {
  for (const Value& point : points)
    if (const Table* pt = point.table())
      if (const auto unit = flight_start::named_id(*pt, "linkUnit")) return unit;
  return std::nullopt;
}

std::optional<std::int64_t> tied_unit(const Table& static_group) {
  const Table* route = kestrix::child_table(&static_group, "route");
  return tied_unit(kestrix::_lua_list(route ? route->find("points") : nullptr));
}

std::vector<Tie> ties(const Table& mission_table) {
  std::vector<Tie> out;
  // Each static unit's tie: the unit its group is tied to.
  std::map<std::int64_t, std::int64_t> tie_of_unit;
  const Table* sides = kestrix::child_table(&mission_table, "coalition");
  if (!sides) return out;
  for (const kestrix::Entry& side : *sides) {
    const Table* s = side.value.table();
    for (const Value& country : kestrix::_lua_list(s ? s->find("country") : nullptr)) {
      const Table* statics = kestrix::child_table(country.table(), "static");
      for (const Value& g : kestrix::_lua_list(statics ? statics->find("group") : nullptr)) {
        const kestrix::TableRef* group = g.if_table();
        if (!group) continue;
        const std::optional<std::int64_t> unit = tied_unit(**group);
        if (!unit) continue;
        out.push_back({*group, *unit, std::nullopt});
        // Each unit of a tied static is mapped to what its group is tied to; where a unit id
        // occurs twice, emplace keeps the first tie.
        for (const Value& u : kestrix::_lua_list((*group)->find("units")))
          if (const Table* t = u.table())
            if (const auto id = kestrix::whole_number(t->find("unitId"))) tie_of_unit.emplace(*id, *unit);
      }
    }
  }
  // Carriers wait for this second pass because a static may be tied to one listed after it. With a
  // group tied to static unit 20, and 20 tied to ship unit 7, the walk goes from 20 to 7 and stops
  // there, as 7 has no tie.
  for (Tie& t : out) {
    std::set<std::int64_t> seen;
    std::int64_t at = t.unit;
    for (auto next = tie_of_unit.find(at); next != tie_of_unit.end(); next = tie_of_unit.find(at)) {
      // Without this stop, ties that form a ring would loop for ever; `at` is then still a tied
      // unit, so the check below leaves the carrier none.
      if (!seen.insert(at).second) break;
      at = next->second;
    }
    if (!tie_of_unit.count(at)) t.carrier = at;
  }
  return out;
}

}  // namespace wendral::static_ties
