// A ControlledTask as the mission holds one: the task it wraps.
#pragma once

#include "kestrix/value.h"

namespace wendral::controlled_task {

// The task a stored task stands for: a ControlledTask's `params.task`, taken in turn while that is a ControlledTask
// too; any other table as it is; nil for a ControlledTask that wraps no table, or for a value that is no table.
kestrix::Value wrapped_task(const kestrix::Value& task);

}  // namespace wendral::controlled_task
