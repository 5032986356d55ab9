// What the writing tools' files share among themselves: an airbase's owner.
#pragma once

#include <string>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"

namespace wendral::tools::write {

// The airbase's owner as the mission holds it (its warehouse entry), else the map's own default.
std::string airbase_owner(const kestrix::Mission& mission, const kestrix::Airport& airport);

}  // namespace wendral::tools::write
