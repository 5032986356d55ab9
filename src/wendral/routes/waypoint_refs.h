// The waypoint numbers stored in tasks after a waypoint is inserted or removed: the corrections the
// Mission Editor makes, the references it leaves that now name another waypoint, and a group's removal
// from other groups' embarking, paradrop, tanker and trailer tasks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::waypoint_refs {

using json = nlohmann::ordered_json;

// A waypoint's task list (`task.params.tasks`) in number order; empty when it has none.
std::vector<kestrix::TableRef> waypoint_tasks(const kestrix::Table& wp);
// A group's triggered actions (its own `tasks`), in order.
std::vector<kestrix::TableRef> triggered_actions(const kestrix::Table& group);

// Corrects the group's own waypoint tasks after an insert at (or the removal of) 1-based number `at`;
// the group's route is already the new route. The change records, in the order made.
json renumber(kestrix::Table& group, std::int64_t at, bool removed);

bool _stop_defined(const kestrix::Table& stop);
bool _start_defined(const kestrix::Table& cond);
// The task a conditional task carries, with the conditional task's auto, enabled and number.
kestrix::TableRef _unwrapped(const kestrix::Table& ct);
// The waypoint numbers route switches anywhere inside the value name, in the order found.
std::vector<std::int64_t> _switch_numbers(const kestrix::Value& value);

// One sentence for every reference the editor does not correct that names number `at` or a later one.
std::vector<std::string> stale_references(const kestrix::Table& mission_table, const kestrix::Table& group,
                                          std::int64_t at);

// Stops every group's waypoint tasks and triggered actions naming the group in embarking, disembarking,
// paradrop, recovery tanker and trailer tasks; one record per reference cleared.
json remove_group_from_tasks(kestrix::Table& mission_table, const kestrix::Table& group);

}  // namespace wendral::waypoint_refs
