// The links a task, goal or trigger makes between two sides' groups, read in one place for the tool that moves a
// country between sides and for validate: an escort, follow or refuelling task serves a group of its own side, an
// attack task is aimed at another side's, a goal counts what its rules name for its side, and a trigger's rules name
// a group or unit beside a side they send to or test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrix/mission.h"

namespace wendral::side_links {

// The links of a mission read before a change of sides (a country's move), kept to name those the change turns over:
// the tasks of every group's route and triggered actions, then the trigger rules, then the goal rules, each whose two
// ends stand on sides the game reads (blue, red, neutral; an offline goal has no side). A link's ends and what holds
// it are read once; the sides its ends stand on are read again after the change.
class Before {
 public:
  explicit Before(const kestrix::Mission& mission);
  Before(Before&&) noexcept;
  ~Before();

  // The sentences on the links the change made wrong or turned over, as the mission now stands: a serving task now
  // aimed across, an attacking task now aimed at its own side, a goal or trigger whose two ends now stand on one
  // side where they stood on two, or on two where they stood on one. One sentence per kind of link (a task's type,
  // a goal rule, a trigger rule), group or unit it names and way it now stands: a link alone in its own words,
  // several by their count and the first groups, goals or triggers holding them.
  std::vector<std::string> turned(const kestrix::Mission& mission);

  // What is read of the mission's links, and validate's reading too.
  struct Reading;

 private:
  std::unique_ptr<Reading> reading_;
};

// validate's sentences, one per task type and group or unit aimed at, as `turned` words them: the escort, follow or
// refuelling tasks aimed at a group or unit of another side, and the attack tasks aimed at their own side.
std::vector<std::string> task_warnings(const kestrix::Mission& mission);

}  // namespace wendral::side_links
