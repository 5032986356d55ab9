// The map description of an open mission: the instance the mission holds, resolved from its theatre once.
#pragma once

#include <cstdint>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"

namespace wendral {

// The mission's map description: the one it holds, else a new instance of the map type its theatre
// names (resolved as a new mission's map name is), which the mission then holds. BadValue for a
// theatre no map answers to.
kestrix::Terrain& mission_map(kestrix::Mission& mission);
// The same map, or null for a theatre no map answers to (such a mission has no airbases).
kestrix::Terrain* mission_map_or_null(kestrix::Mission& mission);
// The airfield with that id on the map the mission holds; null for an id none of its airfields has, or a mission
// holding no map.
kestrix::Airport* airport_of(const kestrix::Mission& mission, std::int64_t id);

}  // namespace wendral
