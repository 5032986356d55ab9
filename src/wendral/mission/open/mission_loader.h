// The mission loader: a .miz archive read into a mission's trees and store, then the load pipeline's steps.
#pragma once

#include <memory>
#include <string>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "wendral/text/errors.h"
#include "wendral/mission/open/model_rules.h"

namespace wendral::mission_loader {

// The refusal of a file that cannot be opened as a mission; the text names the file and what is wrong.
struct MissionFileError : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "MissionFileError"; }
};

// The line (and status message text) for a mission older than version 16.
inline constexpr const char* OLD_FORMAT_TEXT = "Mission file is using an old format, be aware!";

// Reads the archive at `filename` into `mission`, replacing everything it held, and returns what the
// load noted. On any failure `mission` is left as it was and MissionFileError (or the refusal of a
// rule, such as an unknown map) is thrown. When `file_table` is given, it receives a copy of the file's own
// `mission` table as read, before any load step changed the mission's. Its steps are reported as the call's
// progress (mcp/call_context.h), each as the count of those done before it, in a total that holds `steps_after`
// more, its caller's.
model_rules::LoadReport load_file(kestrix::Mission& mission, const std::string& filename,
                                  kestrix::TableRef* file_table = nullptr, std::size_t steps_after = 0);
// How many steps of progress load_file reports.
std::size_t load_steps();

// The `mission` table of the archive at `filename`, read alone: no load step runs on it. Throws
// MissionFileError, in load_file's words, when the file cannot be read as a mission.
kestrix::TableRef read_mission_table(const std::string& filename);

// A new mission object loaded from the file.
std::shared_ptr<kestrix::Mission> open(const std::string& filename, model_rules::LoadReport& report);

// The default options table an archive without an `options` member is given.
kestrix::TableRef new_options();

// Load steps, in pipeline order. Each throws kestrix::ValueError with the reason a file cannot load.
void required_keys(model_rules::LoadContext& ctx);
void old_format_warning(model_rules::LoadContext& ctx);
void start_time(model_rules::LoadContext& ctx);
// Names stored as dictionary keys (groups and units of files below version 19, waypoints of every file)
// are shown and searched by their dictionary text; the tree keeps the keys (the metadata under
// kestrix::DICTIONARY_NAME holds the text).
void dictionary_names(model_rules::LoadContext& ctx);
void store_keys(model_rules::LoadContext& ctx);
void bullseye_repair(model_rules::LoadContext& ctx);
// A country id listed on more than one side's list (or twice on one) stays only on the side whose table
// holds the country, else on the first side listing it; each removal is reported as a repair.
void country_list_repair(model_rules::LoadContext& ctx);
void country_list_filter(model_rules::LoadContext& ctx);

}  // namespace wendral::mission_loader
