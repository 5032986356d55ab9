// The terrain readers' process-wide caches, emptied only by the test seam.
#pragma once

namespace wendral::terrain_data::detail {

void clear_grids();
void clear_scenery_grids();
void clear_structure_indexes();

}  // namespace wendral::terrain_data::detail
