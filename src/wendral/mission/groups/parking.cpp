// Marking the parking stands that statics stand on.
#include "wendral/mission/groups/parking.h"

#include <algorithm>
#include <cmath>

#include "wendral/mission/groups/naming.h"

namespace wendral::parking {

// Matches the mission's statics against an airport's parking slots, writing a static's unit id
// into each free slot whose radius reaches the static's position. The statics are gathered once,
// then every slot runs through that list in mission order until one lies near enough. The slot's
// own unit_id is both the test for a free slot and the mark left behind.
std::vector<StaticPosition> static_positions(const kestrix::Mission& mission) {
  std::vector<StaticPosition> out;
  for (const naming::GroupRecord& r : naming::all_groups(mission)) {
    if (r.category != "static") continue;
    for (const kestrix::Unit& u : r.group.units()) {
      const auto p = u.position();
      if (!p) continue;
      const kestrix::Value* type = u.node()->find("type");
      out.push_back({p->first, p->second, u.id().value_or(0),
                     type && type->if_text() ? *type->if_text() : std::string()});
    }
  }
  return out;
}

double slot_radius_m(const kestrix::ParkingSlot& slot) {
  // A size that is not finite counts as 0, so a NaN width beside a length of 24 gives 12 and not a
  // NaN radius.
  auto size = [](double v) { return std::isfinite(v) ? v : 0.0; };
  const double width = size(slot.width), length = size(slot.length);
  if (width <= 0 && length <= 0) return 15.0;
  return std::max(width, length) / 2;
}

std::vector<StaticMark> mark_static_occupied(const kestrix::Mission& mission, kestrix::Airport& airport) {
  std::vector<StaticMark> marks;
  if (airport.parking_slots.empty()) return marks;
  const std::vector<StaticPosition> statics = static_positions(mission);
  if (statics.empty()) return marks;
  for (kestrix::ParkingSlot& slot : airport.parking_slots) {
    if (slot.unit_id) continue;
    const double radius = slot_radius_m(slot);
    for (const StaticPosition& s : statics) {
      if (std::hypot(s.x - slot.position.x, s.y - slot.position.y) > radius) continue;
      slot.unit_id = s.unit_id;
      marks.push_back({slot.crossroad_idx, slot.slot_name, s.unit_id, s.type});
      // Only the inner loop ends here: the same static is tried again on the next slots, so one
      // static can mark two stands that overlap.
      break;
    }
  }
  return marks;
}

}  // namespace wendral::parking
