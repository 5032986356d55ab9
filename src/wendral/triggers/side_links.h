// The links a task, goal or trigger makes between two sides' groups, read in one place for the tool that moves a
// country between sides and for validate: an escort, follow or refuelling task serves a group of its own side, an
// attack task is aimed at another side's, a goal counts what its rules name for its side, and a trigger's rules name
// a group or unit beside a side they send to or test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrix/mission.h"

namespace wendral::side_links {

// One link as the mission stands: its kind, what holds it (the task entry, the goal or the trigger), the rule naming
// the group or unit (a goal's or a trigger's), the group or unit it names, and whether its two ends stand on
// different sides (for a trigger: whether the group or unit stands on none of the sides its rules send to or test).
// `sentence` says so as the mission stands.
struct Link {
  enum class Kind { Serving, Attacking, Goal, Trigger };
  Kind kind = Kind::Serving;
  const kestrix::Table* holder = nullptr;
  const kestrix::Table* rule = nullptr;
  bool unit = false;
  std::int64_t target = 0;
  bool across = false;
  std::string sentence;
};

// Every link of the mission whose two ends stand on sides the game reads (blue, red, neutral): the tasks of every
// group's route and triggered actions, then the trigger rules, then the goal rules (an offline goal has no side).
std::vector<Link> read(const kestrix::Mission& mission);

// The sentences on the links a change made wrong or turned over, read before it and after it: a serving task now
// aimed across, an attacking task now aimed at its own side, a goal or trigger whose two ends now stand on one side
// where they stood on two, or on two where they stood on one.
std::vector<std::string> turned(const std::vector<Link>& before, const std::vector<Link>& after);

// validate's sentences: each escort, follow or refuelling task aimed at a group or unit of another side, and each
// attack task aimed at its own side.
std::vector<std::string> task_warnings(const kestrix::Mission& mission);

}  // namespace wendral::side_links
