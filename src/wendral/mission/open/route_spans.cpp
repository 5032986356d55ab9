// A vehicle group's road path at save.
#include "wendral/mission/open/route_spans.h"

#include <cmath>
#include <map>

namespace wendral::route_spans {

using kestrix::Table;
using kestrix::Value;

namespace {

// A null table, a missing key and a value that is no table all give null, so calls nest without
// checks between them.
const Table* table_of(const Table* t, std::string_view key) {
  const Value* v = t ? t->find(key) : nullptr;
  return v ? v->table() : nullptr;
}

// Every vehicle group of a mission table, by its groupId.
std::map<std::int64_t, Table*> vehicle_groups(const Table& mission) {
  // The pointers lead into the mission's own tables, so drop_stale edits the table being written
  // through them. Of two groups with one groupId, the one met last is held.
  std::map<std::int64_t, Table*> out;
  const Table* sides = table_of(&mission, "coalition");
  if (!sides) return out;
  for (const auto& side : *sides) {
    const Table* countries = side.value.table();
    for (const Value& country : kestrix::_lua_list(countries ? countries->find("country") : nullptr)) {
      const Table* vehicles = table_of(country.table(), "vehicle");
      for (const Value& g : kestrix::_lua_list(vehicles ? vehicles->find("group") : nullptr))
        if (Table* group = g.table())
          if (auto id = kestrix::whole_number(group->find("groupId"))) out[*id] = group;
    }
  }
  return out;
}

std::vector<const Table*> points_of(const Table& group) {
  std::vector<const Table*> out;
  const Table* route = table_of(&group, "route");
  // A point that is no table goes in as null, which keeps the count and the positions true;
  // _same_route then answers false.
  for (const Value& p : kestrix::_lua_list(route ? route->find("points") : nullptr)) out.push_back(p.table());
  return out;
}

std::optional<double> number(const Table* t, std::string_view key) {
  const Value* v = t ? t->find(key) : nullptr;
  if (!v) return std::nullopt;
  if (const auto* i = v->if_integer()) return static_cast<double>(*i);
  if (const auto* d = v->if_real()) return *d;
  return std::nullopt;
}

// An empty spans table counts as none, so a group already emptied is not counted again.
bool has_spans(const Table& group) {
  const Table* spans = table_of(table_of(&group, "route"), "spans");
  return spans && !spans->empty();
}

}  // namespace

bool _same_route(const std::vector<const Table*>& file_points, const std::vector<const Table*>& points) {
  // Equal sizes let one index serve both lists; two empty routes match.
  if (file_points.size() != points.size()) return false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Table* a = file_points[i];
    const Table* b = points[i];
    if (!a || !b) return false;
    for (const char* axis : {"x", "y"}) {
      auto u = number(a, axis);
      auto v = number(b, axis);
      // Written as a negated "less than" so that a NaN counts as a difference. 100 against 100.004
      // passes, 100 against 100.02 does not.
      if (!u || !v || !(std::fabs(*u - *v) < 0.01)) return false;
    }
    const Value* aa = a->find("action");
    const Value* ba = b->find("action");
    // An action missing from both points matches, one missing from a single point does not.
    if (!aa != !ba || (aa && !(*aa == *ba))) return false;
  }
  return true;
}

int drop_stale(const kestrix::Mission& mission, Table& table) {
  const Table* source = mission.bookkeeping.source_mission.get();
  // An opened file whose own table could not be read again: nothing to compare with, so nothing is dropped.
  if (mission.opened && !source) return 0;
  // For a mission not opened from a file this may stay empty, and then every path found is
  // dropped.
  std::map<std::int64_t, Table*> file;
  if (source) file = vehicle_groups(*source);
  int dropped = 0;
  for (auto& [id, group] : vehicle_groups(table)) {
    if (!has_spans(*group)) continue;
    auto it = file.find(id);
    if (it != file.end() && _same_route(points_of(*it->second), points_of(*group))) continue;
    Value* route = group->find("route");
    // has_spans reached spans through this route, so neither pointer is null here.
    route->table()->set("spans", Value(Table::make()));
    ++dropped;
  }
  return dropped;
}

}  // namespace wendral::route_spans
