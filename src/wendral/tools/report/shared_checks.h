// The checks whose findings both validate and mission_report give, each tool in its own form.
#pragma once

#include "wendral/mission/open/validate.h"

namespace wendral::tools::report {

// Every such check, in the report's order: validate's own checks (`validate_checks`) first. A finding both tools give is one entry here: its check and which of
// its findings validate names (every one where the entry says nothing).
const SharedChecks& shared_checks();

}  // namespace wendral::tools::report
