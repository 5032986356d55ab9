// validate's findings of values a file holds that the tools writing them would refuse: a group's start past the
// mission's day, an icon's scale past its bound, a heliport frequency no aircraft's radio tunes, and a trigger's or
// goal's comment, a unit's livery or callsign longer than the tools' length limit.
#pragma once

#include <string>
#include <vector>

#include "kestrix/mission.h"

namespace wendral::tools::report {

// One sentence per such value, naming its object and the tool that would not write it.
std::vector<std::string> held_value_findings(const kestrix::Mission& mission);

}  // namespace wendral::tools::report
