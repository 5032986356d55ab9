// The task a ControlledTask wraps.
#include "wendral/tasks/controlled_task.h"

#include "kestrix/table_text.h"

namespace wendral::controlled_task {

// Unwraps in a local value, one params.task per turn; a missing params or task makes that value
// nil, which ends the loop at its table test.
kestrix::Value wrapped_task(const kestrix::Value& task) {
  kestrix::Value t = task;
  while (const kestrix::Table* table = t.table()) {
    if (kestrix::text_field(*table, "id") != "ControlledTask") break;
    const kestrix::Table* params = kestrix::child_table(table, "params");
    const kestrix::Value* inner = params ? params->find("task") : nullptr;
    t = inner ? *inner : kestrix::Value();
  }
  return t.table() ? t : kestrix::Value();
}

}  // namespace wendral::controlled_task
