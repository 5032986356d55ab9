/*
 * Checks or fills in the waypoint numbers of action parameters, using the waypoint the action sits
 * on and the length of a group's route. The first comes from one process-wide value that
 * ActionsWaypointScope sets and restores, so a scope must be open while an action's parameters are
 * built for _from_own_waypoint to see its waypoint. The second comes from route_count, where zero
 * lifts the upper limit. Values are checked for kind before range, and a bad one leaves as an
 * exception.
 */
#include "wendral/tasks/panel_waypoints.h"

#include "wendral/boundary/param_kinds.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/text/pyfmt.h"

namespace wendral::panel_waypoints {

namespace pk = param_kinds;
namespace tk = task_kinds;
namespace tl = task_lookups;

namespace {
// One value for the whole process, not one per thread, created on first use without a context.
ActionsWaypoint& current() {
  static ActionsWaypoint value;
  return value;
}

// Zero stands both for no group and for an empty route; callers take it to mean that the highest
// number is unknown.
std::size_t route_count(const std::optional<naming::GroupRecord>& group) {
  return group ? route_points::of(group->group).size() : 0;
}

// Waypoints count from 1, so a count of 4 accepts 1 to 4. Callers skip this for a count of 0,
// which would leave no valid number.
json check_range(std::string_view name, const json& value, std::size_t count, const char* whose) {
  tk::KindRef k = tk::_whole(json(1), json(static_cast<std::int64_t>(count)), tk::More{.whose = whose});
  return pk::check(name, value, *k);
}
}  // namespace

const ActionsWaypoint& actions_waypoint() { return current(); }

// The old value is copied before the body overwrites it, so scopes nest: a triggered action built
// inside waypoint 3 sees no number, and 3 is back once its scope ends.
ActionsWaypointScope::ActionsWaypointScope(std::optional<std::int64_t> number) : previous_(current()) {
  current() = ActionsWaypoint{true, number};
}
ActionsWaypointScope::~ActionsWaypointScope() { current() = previous_; }

json _last_waypoint_of(const json& value, const std::optional<naming::GroupRecord>& lead) {
  json checked = pk::check("last_waypoint", value, tk::_kind("FOLLOW", "last_waypoint"));
  if (std::size_t n = route_count(lead))
    checked = check_range("last_waypoint", checked, n, "the waypoints of the group it follows");
  return checked;
}

// Without a given number the cutoff is the last point of the lead's route, so 4 points give 4.
// With one point or none the flag is off and any earlier number is erased, so that no stale one
// remains.
void _eds_cutoff(json& params, const std::optional<naming::GroupRecord>& lead, const std::optional<json>& given) {
  params["lastWptIndexFlagChangedManually"] = true;
  if (!given) {
    std::size_t n = route_count(lead);
    if (n > 1) {
      params["lastWptIndexFlag"] = true;
      params["lastWptIndex"] = static_cast<std::int64_t>(n);
    } else {
      params["lastWptIndexFlag"] = false;
      params.erase("lastWptIndex");
    }
    return;
  }
  params["lastWptIndexFlag"] = true;
  params["lastWptIndex"] = _last_waypoint_of(*given, lead);
}

json _last_waypoint(const json& value, const kestrix::Mission* mission, const std::optional<json>& gid) {
  std::optional<naming::GroupRecord> lead;
  // A missing, null or zero id means no group is followed yet; the number is then checked by kind
  // alone.
  if (mission && gid && !gid->is_null() && !(gid->is_number() && gid->get<double>() == 0))
    lead = tl::_group_or_none(mission, *gid);
  return _last_waypoint_of(value, lead);
}

json _route_waypoint(std::string_view name, const json& value, const kestrix::Mission* mission,
                     const std::optional<json>& group_id) {
  json checked = pk::check(name, value, *tk::_whole(json(1)));
  std::optional<naming::GroupRecord> own;
  if (group_id) own = tl::_group_or_none(mission, *group_id);
  if (std::size_t n = route_count(own))
    checked = check_range(name, checked, n, "the waypoints of this group's route");
  return checked;
}

// On waypoint 3, a missing value gives 3, a given 3 passes, and 4 throws. On a triggered action a
// missing value stays missing and a given one throws. Without a context the caller's value is
// returned after the kind check.
std::optional<json> _from_own_waypoint(std::string_view name, const std::optional<json>& value) {
  const ActionsWaypoint own = current();
  std::optional<json> checked;
  // Runs before the context is looked at, so a value of the wrong kind is refused in each case and
  // the integer read further down has a whole number to work on.
  if (value && !value->is_null()) checked = pk::check(name, *value, pk::make_kind(pk::WHOLE));
  if (!own.context) return checked;
  if (!checked) {
    if (own.number) return json(*own.number);
    return std::nullopt;
  }
  if (!own.number) {
    pk::Kind none = pk::make_kind(pk::LIST);
    throw tl::NotEDsValue(std::string(name) +
                              " is not taken on a triggered action: the Mission Editor sets it from the waypoint an "
                              "action sits on, and a triggered action sits on none. Leave it out. " +
                              pk::nothing_was(),
                          std::string(name), *value, none, std::nullopt);
  }
  if (checked->get<std::int64_t>() != *own.number) {
    pk::Kind only = pk::make_kind(pk::LIST);
    only.choices = {json(*own.number)};
    throw tl::NotEDsValue(std::string(name) + " must be " + std::to_string(*own.number) +
                              ", the number of the waypoint this action is on -- the Mission Editor sets it so -- "
                              "not " +
                              pyfmt::repr(*value) + ". Leave it out to have it set. " + pk::nothing_was(),
                          std::string(name), *value, only, json(*own.number));
  }
  return checked;
}

// With 5 route points, an action on waypoint 3 gives 4 and one on waypoint 5 wraps to 1. A
// triggered action gives 1, and no context gives 2.
std::int64_t _switch_to_default(const ActionsWaypoint& own, const kestrix::Mission* mission,
                                const std::optional<json>& group_id) {
  if (!own.context) return 2;
  if (!own.number) return 1;
  std::optional<naming::GroupRecord> g;
  if (group_id) g = tl::_group_or_none(mission, *group_id);
  std::size_t n = route_count(g);
  // With an unknown route length the wrap is skipped, and the next number is returned without an
  // upper limit.
  if (n != 0 && static_cast<std::size_t>(*own.number + 1) > n) return 1;
  return *own.number + 1;
}

}  // namespace wendral::panel_waypoints
