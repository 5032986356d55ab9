// Resolving a mission's theatre text to its own map description instance.
#include "wendral/mission/maps/mission_map.h"

#include "wendral/text/errors.h"
#include "wendral/mission/open/sessions.h"

namespace wendral {

// Resolves the theatre only while the mission holds no terrain, so later calls return the same
// instance.
kestrix::Terrain& mission_map(kestrix::Mission& mission) {
  if (!mission.terrain) mission.terrain = kestrix::make_terrain(_resolve_terrain(mission.theatre));
  return *mission.terrain;
}

kestrix::Terrain* mission_map_or_null(kestrix::Mission& mission) {
  try {
    return &mission_map(mission);
  } catch (const BadValue&) {
    return nullptr;
  }
}

// Does not resolve the theatre itself: until mission_map has filled the terrain, each id gives
// null.
kestrix::Airport* airport_of(const kestrix::Mission& mission, std::int64_t id) {
  return mission.terrain ? mission.terrain->airport_by_id(id) : nullptr;
}

}  // namespace wendral
