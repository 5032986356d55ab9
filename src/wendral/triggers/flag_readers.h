// What reads a flag a trigger writes: the goals and triggers whose rules read one of the flags a trigger's actions
// set, named when that trigger fires at the mission's start for want of a condition.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"

namespace wendral::flag_readers {

// The flags the trigger's actions write (set, clear, a value, a random value, up or down), each once, in the
// actions' order, as text.
std::vector<std::string> flags_written(const kestrix::Table& trigger);

// The sentence naming each goal and each other trigger whose rules read a flag `trigger` writes, led by `head`
// (the trigger as the caller names it), or the empty text when none reads one. A trigger is named by its index in
// `index` (each trigger to the index the caller shows), else by its place in the mission's list.
std::string read_from_start(const kestrix::Mission& m, const kestrix::Table& trigger, const std::string& head,
                            const std::map<const kestrix::Table*, std::int64_t>& index = {});

}  // namespace wendral::flag_readers
