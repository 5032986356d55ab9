/*
 * Reads a group's route.points through one guarded lookup, so a route that is missing or not a
 * table gives an empty list. The TableRef overloads filter the full value list, while the
 * raw-pointer walk repeats the lookup on the items in place.
 */
#include "wendral/mission/groups/route_points.h"


namespace wendral::route_points {

std::vector<kestrix::Value> kept_at_their_waypoint_numbers(const kestrix::Table& group) {
  const kestrix::Value* route = group.find("route");
  if (!route || !route->is_table()) return {};
  return kestrix::_lua_list(route->table()->find("points"));
}

std::vector<kestrix::TableRef> of(const kestrix::Table& group) {
  std::vector<kestrix::TableRef> out;
  for (const kestrix::Value& v : kept_at_their_waypoint_numbers(group))
    if (const kestrix::TableRef* t = v.if_table()) out.push_back(*t);
  return out;
}

// The pointers keep nothing alive, so use them only while the group still holds these waypoints.
std::vector<const kestrix::Table*> tables_in(const kestrix::Table& group) {
  std::vector<const kestrix::Table*> out;
  const kestrix::Value* route = group.find("route");
  if (!route || !route->is_table()) return out;
  for (const kestrix::Value* v : kestrix::_lua_items(route->table()->find("points")))
    if (const kestrix::TableRef* t = v->if_table()) out.push_back(t->get());
  return out;
}

std::vector<kestrix::TableRef> of(const kestrix::Group& group) { return of(*group.node()); }

}  // namespace wendral::route_points
