// Resolving a mission's theatre text to its own map description instance.
#include "wendral/mission_map.h"

#include "wendral/pyfmt.h"
#include "wendral/terrain_registry.h"
#include "wendral/theater_names.h"

namespace wendral {

const kestrix::Terrain& mission_terrain(kestrix::Mission& mission) {
  if (mission.terrain) return *mission.terrain;
  const std::string& theatre = mission.theatre;
  const std::string cls = theater_names::class_name(theatre);
  // A false result from one lookup leads to the next, so a theatre whose class name is not
  // registered is still tried as written.
  auto type = terrain_registry::terrain_class(cls);
  if (!type) type = terrain_registry::terrain_class(theatre);
  if (!type) type = kestrix::map_type(cls);
  if (!type)
    throw MapUnavailable("The mission's map " + pyfmt::repr(theatre) +
                         " is not one wendral can describe, so its positions cannot be given as latitude/longitude.");
  // Later calls return this stored instance at the top without a lookup; a refusal stores nothing,
  // so the next call searches again.
  mission.terrain = kestrix::make_terrain(type);
  return *mission.terrain;
}

}  // namespace wendral
