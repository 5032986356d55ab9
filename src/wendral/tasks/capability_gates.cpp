// The gate tables and the order in which check decides.
#include "wendral/tasks/capability_gates.h"

#include <functional>
#include <map>

#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/unit_action_gates.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::capability_gates {

namespace gates = ed_unit_gates;

namespace {

// Decides whether an action is refused to a group, and in which words. check asks its gates in a
// fixed order (never offered, waypoint, country, group category, single units), and the first gate
// that lists the action settles the answer, so the later ones are not asked. The per-unit gate
// joins two sources: the message text from the table here and the refused unit type from
// unit_action_gates. Missing facts, such as no country or no units, give no refusal. The tables
// are function-local statics, built at first use and only read afterwards.
const char* const MSG_REFUEL = "\"{name}\" has no aerial refueling capabilities";
const char* const MSG_EWR = "\"{name}\" is not EWR";
const char* const MSG_EPLRS = "\"{name}\" has no EPLRS";
const char* const MSG_CARGO = "Cargo transportation can not be assigned to \"{name}\"";
const char* const MSG_EMBARK = "\"{name}\" has no embarking capabilities";
const char* const MSG_DISEMBARK = "\"{name}\" has no disembarking capabilities";
const char* const MSG_EMBARK_TO = "\"{name}\" has no embark to transport capabilities";
const char* const MSG_TOW = "\"{group}\" has no tow";
const char* const MSG_TACAN = "\"{group}\" has no TACAN";
const char* const MSG_NO_AAA = "\"Group\" has no AAA";
const char* const MSG_NO_AD = "\"Group\" has no Air Defence units";
const char* const MSG_NO_VEHICLE = "\"Group\" has no vehicle";
const char* const MSG_NOT_WESTERN = "It is not a western country";
const char* const MSG_NOT_FIRST = "The waypoint is not the first.";

// The refusal the editor shows for each action with a per-unit gate (the gates themselves are the
// unit_action_gates rows).
const std::map<std::string, std::string, std::less<>>& GATE_MESSAGES() {
  // A new per-unit gate needs a row here as well: check returns no refusal for an id without a
  // message, whatever unit_action_gates says about it.
  static const std::map<std::string, std::string, std::less<>> rows = {
      {"REFUELING", MSG_REFUEL},
      {"EWR", MSG_EWR},
      {"EPLRS", MSG_EPLRS},
      {"CARGO_TRANSPORTATION", MSG_CARGO},
      {"EXTERNAL_CARGO_LOAD", MSG_CARGO},
      {"EXTERNAL_CARGO_UNLOAD", MSG_CARGO},
      {"EMBARKING", MSG_EMBARK},
      {"DISEMBARKING", MSG_DISEMBARK},
      {"EMBARK_TO_TRANSPORT", MSG_EMBARK_TO},
      {"CARGO_TRANSPORTATION_PLANE", MSG_CARGO},
      {"CARGO_UNLOAD_PLANE", MSG_CARGO},
      {"ATTACH_TRAILER", MSG_TOW},
      {"DETACH_TRAILER", MSG_TOW},
      {"ACTIVATE_TACAN", MSG_TACAN},
      {"ALT_RESTRICTION_MIN", MSG_NO_AAA},
      {"ALT_RESTRICTION_MAX", MSG_NO_AAA},
      {"EVASION_OF_ARM", MSG_NO_AD},
      {"DEACTIVATE_BEACON", "\"{group}\" has no beacon to deactivate"},
      {"ACTIVATE_RSBN", "\"{group}\" has no RSBN"},
      {"DEACTIVATE_RSBN", "\"{group}\" has no RSBN to deactivate"},
      {"ACTIVATE_ICLS", "\"{group}\" has no ICLS"},
      {"DEACTIVATE_ICLS", "\"{group}\" has no ICLS to deactivate"},
      {"ACTIVATE_JAMMER", "\"{group}\" has no jammer"},
      {"DEACTIVATE_JAMMER", "\"{group}\" has no jammer"},
      {"ACTIVATE_GCI", "\"{group}\" has no GCI"},
      {"DEACTIVATE_GCI", "\"{group}\" has no GCI"},
      {"ACTIVATE_LINK4", "\"{group}\" has no Link 4"},
      {"DEACTIVATE_LINK4", "\"{group}\" has no Link 4"},
      {"ACTIVATE_ACLS", "\"{group}\" has no ACLS"},
      {"DEACTIVATE_ACLS", "\"{group}\" has no ACLS"},
      {"LOADING_SHIP", "\"{group}\" has no loading"},
  };
  return rows;
}

const std::map<std::string, std::string, std::less<>>& GROUP_CATEGORY_GATES() {
  // Maps an action to the one group category that may have it. With this row a "vehicle" group
  // passes and a "ship" group is refused.
  static const std::map<std::string, std::string, std::less<>> t = {{"OPTION_SET_COLUMN_INTERVAL", "vehicle"}};
  return t;
}
const std::set<std::string, std::less<>>& COUNTRY_GATED() {
  static const std::set<std::string, std::less<>> t = {"FAC", "FAC_ENGAGE_GROUP", "FAC_ATTACK_GROUP"};
  return t;
}
const std::map<std::string, std::string, std::less<>>& NOT_AT_A_WAYPOINT() {
  static const std::map<std::string, std::string, std::less<>> t = {{"START", "Not available for waypoint action."}};
  return t;
}
const std::map<std::string, std::string, std::less<>>& NEVER_OFFERED() {
  static const std::map<std::string, std::string, std::less<>> t = {
      {"SWITCH_ITEM",
       "The Mission Editor offers Switch Action to no group, at a waypoint or as a triggered action: its check "
       "answers true or false where the editor lists only an action whose check has no objection "
       "(me_action_db.lua:2490-2492, me_action_edit_panel.lua:213)."}};
  return t;
}
const std::set<std::string, std::less<>>& FIRST_WAYPOINT_ONLY() {
  // This rule adds to the per-unit gate and does not replace it: check reaches it only for an id
  // that also has a row in GATE_MESSAGES.
  static const std::set<std::string, std::less<>> t = {"CARGO_TRANSPORTATION_PLANE"};
  return t;
}

std::string filled(std::string text, const std::string& name, const std::string& group) {
  auto replace = [&](const std::string& ph, const std::string& with) {
    // The search resumes behind the inserted text, so a name that itself contains the placeholder
    // cannot make the loop run forever.
    for (std::size_t at = text.find(ph); at != std::string::npos; at = text.find(ph, at + with.size()))
      text.replace(at, ph.size(), with);
  };
  replace("{name}", name);
  replace("{group}", group);
  return text;
}

}  // namespace

std::optional<std::string> never_offered(std::string_view action_id) {
  auto it = NEVER_OFFERED().find(action_id);
  if (it == NEVER_OFFERED().end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> unit_gated_actions() { return unit_action_gates::gated_actions(); }

bool is_gated(std::string_view action_id) {
  // An id in any one of the five sources counts. A new gate table that check consults has to be
  // added here too, or callers will take its actions for ungated.
  return unit_action_gates::is_gated(action_id) || COUNTRY_GATED().count(action_id) || GROUP_CATEGORY_GATES().count(action_id) ||
         NOT_AT_A_WAYPOINT().count(action_id) || NEVER_OFFERED().count(action_id);
}

std::optional<std::string> check(std::string_view action_id, const std::vector<std::string>& unit_types,
                                 std::string_view group_name, std::optional<std::int64_t> waypoint_index,
                                 std::optional<std::string> group_category, std::optional<std::int64_t> country_id) {
  if (auto never = never_offered(action_id)) return never;
  if (auto it = NOT_AT_A_WAYPOINT().find(action_id); it != NOT_AT_A_WAYPOINT().end()) {
    // No index means a triggered action, which is allowed. Only the presence of the index is
    // tested, so waypoint 0 is refused just like waypoint 3.
    if (!waypoint_index) return std::nullopt;
    return it->second;
  }
  if (COUNTRY_GATED().count(action_id)) {
    // An unknown country passes; the refusal needs an id that is known and listed as non-western.
    if (country_id && naming::NON_WESTERN_COUNTRY_IDS().count(*country_id)) return std::string(MSG_NOT_WESTERN);
    return std::nullopt;
  }
  if (auto it = GROUP_CATEGORY_GATES().find(action_id); it != GROUP_CATEGORY_GATES().end()) {
    // An absent category passes, because the gate cannot judge it.
    if (group_category && *group_category != it->second) return std::string(MSG_NO_VEHICLE);
    return std::nullopt;
  }
  auto message = GATE_MESSAGES().find(action_id);
  // The test for an empty unit list also protects the call to front() further down.
  if (message == GATE_MESSAGES().end() || unit_types.empty()) return std::nullopt;
  // Indexes count from 0, so index 1 is already refused. This runs before the units are looked at,
  // and a triggered action, having no index, goes on to the unit gate.
  if (FIRST_WAYPOINT_ONLY().count(action_id) && waypoint_index && *waypoint_index != 0)
    return std::string(MSG_NOT_FIRST);
  // The returned type is the one the refusal is about; it fills {name}, while {group} is filled
  // separately.
  const std::optional<std::string> over = unit_action_gates::refused_over(action_id, unit_types);
  if (!over) return std::nullopt;
  const std::string& lead = unit_types.front();
  // Without a group name, the name of the first unit's type stands in for it, so the message never
  // shows empty quotes for lack of a group name.
  const std::string group = group_name.empty() ? gates::name_of(lead) : std::string(group_name);
  return filled(message->second, gates::name_of(*over), group);
}

}  // namespace wendral::capability_gates
