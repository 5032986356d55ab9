// The map description of an open mission: the instance the mission holds, resolved from its theatre once.
#pragma once

#include <memory>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/errors.h"

namespace wendral {

// A mission whose theatre names no map that wendral can describe.
struct MapUnavailable : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "MapUnavailable"; }
};

// The mission's map description: the one it holds, else a new instance of the map type its theatre
// names (the data-built type by terrain class name, then by the name as written, then the library's
// own), which the mission then holds. Refuses a theatre that names none.
const kestrix::Terrain& mission_terrain(kestrix::Mission& mission);

}  // namespace wendral
