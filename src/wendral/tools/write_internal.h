// What the writing tools' files share among themselves: the mission's map and an airbase's owner.
#pragma once

#include <memory>
#include <string>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"

namespace wendral::tools::write {

// The mission's map (its airbases in the map's order): the one it holds, else a fresh one; null when none.
std::shared_ptr<kestrix::Terrain> mission_map(const kestrix::Mission& mission);

// The airbase's owner as the mission holds it (its warehouse entry), else the map's own default.
std::string airbase_owner(const kestrix::Mission& mission, const kestrix::Airport& airport);

}  // namespace wendral::tools::write
