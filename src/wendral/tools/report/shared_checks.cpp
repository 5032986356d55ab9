// The checks whose findings both validate and mission_report give.
#include "wendral/tools/report/shared_checks.h"

#include <string>
#include <vector>

#include "wendral/mission/groups/deck_kinds.h"
#include "wendral/mission/groups/follow_tasks.h"
#include "wendral/mission/open/references.h"
#include "wendral/tools/raw/typed_ranges.h"
#include "wendral/tools/report/held_values.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/resources/page_sides.h"
#include "wendral/tools/resources/page_truth.h"
#include "wendral/triggers/rule_refs.h"
#include "wendral/triggers/side_links.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::tools::report {
namespace {

// The values past the typed tools' ranges, and fog beside dust, as warnings.
std::vector<mcp::json> typed_ranges(const kestrix::Mission& m) {
  std::vector<mcp::json> out;
  for (mcp::json& f : raw::typed_range_findings(m)) out.push_back(finding("warning", "typed_range", f["message"].get<std::string>()));
  return out;
}

// Each trigger or goal rule the game's compile cannot write, as the open names it: how the save writes its list.
std::vector<std::string> uncompilable_rules(const kestrix::Mission& m) {
  std::vector<std::string> out;
  for (trigger_section::Uncompilable& u : trigger_section::uncompilable(m)) out.push_back(std::move(u.message));
  return out;
}

// Two aircraft starting in the air on one point, and two ships on one point, over the whole mission.
std::vector<std::string> air_points(const kestrix::Mission& m) { return shared_air_point_sentences(m, nullptr); }
std::vector<std::string> ship_points(const kestrix::Mission& m) { return shared_ship_point_sentences(m, nullptr); }

// What the trigger and goal rules name that the mission lacks: the report's records, and validate's own sentences
// (the save's, where it removes the rule) with the save's other removals as warnings, which the report lists too.
std::vector<mcp::json> rule_refs_found(const kestrix::Mission& m) {
  const std::vector<rule_refs::Held> missing = rule_refs::missing(m);
  std::vector<mcp::json> out;
  for (Issue& i : _rule_ref_issues(m, missing)) out.push_back(std::move(i));
  for (std::string& w : rule_refs::validate_sentences(m, missing).warnings)
    out.push_back(finding("warning", "trigger_save_removal", std::move(w)));
  return out;
}
SharedCheck::Sentences rule_refs_said(const kestrix::Mission& m) {
  SharedCheck::Sentences out;
  rule_refs::Sentences said = rule_refs::validate_sentences(m);
  out.errors = std::move(said.errors);
  out.warnings = std::move(said.warnings);
  // The scenery destructions compiled reversed are named alike.
  for (Issue& i : _reversed_scenery(m)) out.errors.push_back(i["message"]);
  return out;
}

// validate names a finding that is more than a note: of the routes a flight with no waypoints, a take-off or landing
// at no airfield, ship or pad; of the mission as a whole no groups at all and a group id twice.
bool not_info(const mcp::json& finding) { return finding.value("severity", "") != "info"; }

std::vector<mcp::json> mission_sanity(const kestrix::Mission& m) { return _check_mission_sanity(m, _build_indices(m)); }

// validate names a waypoint or leg on the wrong side of the shore, not the note that the check could not run.
bool is_warning(const mcp::json& finding) { return finding.value("severity", "") == "warning"; }

}  // namespace

const SharedChecks& shared_checks() {
  static const SharedChecks checks = [] {
    SharedChecks list = validate_checks();
    const SharedChecks report = {
      {rule_refs_found, nullptr, rule_refs_said},
      {sentence_check("warning", "dangling_reference", references::dangling)},
      {mission_sanity, not_info},
      {_check_trigger_sanity},
      {sentence_check("warning", "trigger_rule_uncompilable", uncompilable_rules)},
      {_check_unit_sides},
      {_check_routes, not_info},
      {_check_wp_lock_state},
      {_check_anchor_reachable},
      {_check_refuel_compat, _refuel_finding_reaches_validate},
      {_check_beacon_channels},
      {_check_route_surface, is_warning},
      {_check_off_map},
      {typed_ranges},
      {sentence_check("warning", "held_value", held_value_findings)},
      {sentence_check("warning", "deck_kind_mismatch", deck_kinds::mismatches)},
      {sentence_check("warning", "follow_tasks", follow_tasks::warnings)},
      {sentence_check("warning", "shared_air_point", air_points)},
      {sentence_check("warning", "shared_ship_point", ship_points)},
      {sentence_check("warning", "kneeboard_page_of_other_side", resources::page_sides::warnings)},
      {sentence_check("warning", "kneeboard_page_stale", resources::page_truth::warnings)},
      {sentence_check("warning", "task_aimed_across_sides", side_links::task_warnings)},
    };
    list.insert(list.end(), report.begin(), report.end());
    return list;
  }();
  return checks;
}

}  // namespace wendral::tools::report
