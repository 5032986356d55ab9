// The formation option values of an opened mission as the Mission Editor's load and save write them: the
// value recomputed from formationIndex and variantIndex where the editor knows them, and both keys left out.
#pragma once

#include "kestrix/value.h"
#include "wendral/mission/open/model_rules.h"

namespace wendral::formation_values {

// Whether a task entry is a formation option (WrappedAction of Option 5) carrying formationIndex or variantIndex.
bool is_formation(const kestrix::Value& task);

// Save step: every formation option of a group's tasks and of its waypoints' tasks (the tables' own
// entries), for a mission opened from a file.
void write(model_rules::SaveContext& ctx);

// Puts the save step in the save pipeline, once per process.
void install();

}  // namespace wendral::formation_values
