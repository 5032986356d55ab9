// The open-time survey: what of the file's `mission` table no view or tool of the server reads, and what the
// save's table adds to it, counted by path for the open's report.
#pragma once

#include <future>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "mcp/json.h"

namespace wendral::content_survey {

using mcp::json;

// `file` is the file's own `mission` table as opening read it (null when it could not be read). The save's
// table is built from the mission as it is now, on the caller's thread, which may change the mission once
// this returns; the comparison with the file's, and the release of that table, go on on a thread of their own.
std::future<json> survey(const kestrix::TableRef& file, const kestrix::Mission& mission);

}  // namespace wendral::content_survey
