// The checks of the validate tool: what would stop the mission loading, spawning or saving as meant.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mcp/json.h"
#include "wendral/mission/open/sessions.h"

namespace wendral {

// A check whose findings both validate and mission_report give, each in its own form: the report lists its
// finding records (severity, check, message, ...) among its issues; validate lists each message that
// `reaches_validate` lets through (unset: every one), a finding of severity "error" among its errors and any
// other among its warnings. The list of them is the report's (tools/report/shared_checks.h).
// A check that writes validate's findings in validate's own words gives them by `own` instead: its errors and its
// warnings, one of them for each record of the report (a severity "error" among the errors).
struct SharedCheck {
  using Run = std::function<std::vector<mcp::json>(const kestrix::Mission&)>;
  using Filter = std::function<bool(const mcp::json&)>;
  struct Sentences {
    std::vector<std::string> errors, warnings;
  };
  using Own = std::function<Sentences(const kestrix::Mission&)>;
  SharedCheck(Run run, Filter reaches_validate = nullptr, Own own = nullptr, bool notes = false)
      : run(std::move(run)), reaches_validate(std::move(reaches_validate)), own(std::move(own)), notes(notes) {}
  Run run;
  Filter reaches_validate;
  Own own;
  // Whether validate lists the check's findings among its notes, neither errors nor warnings.
  bool notes = false;
};
using SharedChecks = std::vector<SharedCheck>;

// A finding record as the report lists it: its severity ("error", "warning" or "info"), its check's code and its
// message.
mcp::json finding(const char* severity, const char* check, std::string message);
// A check whose sentences are all of one severity, each a finding under the code `check`.
SharedCheck::Run sentence_check(const char* severity, const char* check,
                                std::function<std::vector<std::string>(const kestrix::Mission&)> sentences);

// Whether a refuelling finding's message goes into validate's warnings: the type mismatches, the unknown
// systems and the TACAN collisions, not the radio-frequency collisions.
bool _refuel_finding_reaches_validate(const mcp::json& finding);

// Validate's warning on aircraft that DCS spawns on one point: one sentence per stack of aircraft starting in the air,
// each less than 5 m apart over the ground and less than 50 m apart in altitude from another of the stack, which the
// editor never places: a pair named both with their distances, a larger stack by its size, its flights and its first
// five aircraft. Linear in the aircraft. With a `group`, only the stacks holding an aircraft of that group, for a
// writing tool's reply on what it placed.
std::vector<std::string> shared_air_point_sentences(const kestrix::Mission& mission, const kestrix::Table* group);

// Validate's warning on ships that DCS spawns into each other: one sentence per pair of ships of ship groups standing
// less than 10 m apart, which no editor-saved mission holds. With a `group`, only the pairs one of whose ships is of
// that group, for a writing tool's reply on what it placed.
std::vector<std::string> shared_ship_point_sentences(const kestrix::Mission& mission, const kestrix::Table* group);

// validate's own checks, each a check of mission_report's too under its code, which the report's list of shared
// checks begins with: ids and numbers, stands, deck stands and FARP pads, client frequencies, triggers, goals and
// zones, FARP services, warehouses and the neutral side.
const SharedChecks& validate_checks();

// The validate result for a mission: the counts of its groups and units, and the findings of `shared` (the report's
// list, tools/report/shared_checks.h; by default validate's own checks alone).
mcp::json validate_mission(const kestrix::Mission& mission, const SharedChecks& shared = validate_checks());
// The validate result for one open session: ok, warnings, errors, notes, group_count, unit_count, farp_services.
mcp::json validate_session(Session& session, const SharedChecks& shared = validate_checks());

}  // namespace wendral
