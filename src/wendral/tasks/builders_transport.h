// The helicopter lift builders: troops picked up, set down and waiting for their transport, a landing,
// and a cargo carried to a zone, each as the Mission Editor's panel stores it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/tasks/task_builders.h"

namespace wendral::task_builders {

const std::vector<BuilderRow>& TRANSPORT_BUILDERS();

task_door::BuiltTask embarking(const task_door::BuilderCall& call);
task_door::BuiltTask disembarking(const task_door::BuilderCall& call);
task_door::BuiltTask embark_to_transport(const task_door::BuilderCall& call);
task_door::BuiltTask land(const task_door::BuilderCall& call);
task_door::BuiltTask cargo_transportation(const task_door::BuilderCall& call);

// Rewrites an Embarking or Disembarking task's troop tables into the editor's form: an automatic distribution
// keys the troops 1, 2, 3 ... and gives them all to the transporting group's first unit; a manual one keeps
// the tables keyed by the group ids.
void _editor_embark_tables(nlohmann::ordered_json& task, const kestrix::Mission* mission,
                           const std::optional<nlohmann::ordered_json>& group_id,
                           const std::vector<std::int64_t>& gids, bool manual);

}  // namespace wendral::task_builders
