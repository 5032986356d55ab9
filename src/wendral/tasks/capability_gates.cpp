// The gate tables and the order in which check decides.
#include "wendral/tasks/capability_gates.h"

#include <functional>
#include <map>

#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/mission/naming.h"

namespace wendral::capability_gates {

namespace gates = ed_unit_gates;

namespace {

// yes, no, or no opinion (a type the capability table does not carry).
using Answer = std::optional<bool>;
using Test = std::function<Answer(const std::string&)>;

Test flag(std::string f) {
  return [f](const std::string& t) { return gates::has_flag(t, f); };
}
Test attr(std::string a) {
  return [a](const std::string& t) { return gates::has_attribute(t, a); };
}

Answer open_ramp_or_transports(const std::string& t) {
  Answer ramp = gates::has_flag(t, "OPEN_RAMP");
  if (!ramp) return std::nullopt;
  if (*ramp) return true;
  return gates::has_attribute(t, "Transports").value_or(false) ||
         gates::has_attribute(t, "Transport helicopters").value_or(false);
}

Answer air_defence(const std::string& t) {
  if (!gates::UNITS().count(t)) return std::nullopt;
  return gates::category_of(t) == std::optional<std::string>("Air Defence");
}

Answer tacan_test(const std::string& t) {
  Answer tacan = gates::has_flag(t, "TACAN");
  if (!tacan) return std::nullopt;
  return *tacan || gates::has_flag(t, "TACAN_AA").value_or(false);
}

Answer rsbn_test(const std::string& t) {
  Answer rsbn = gates::has_flag(t, "RSBN");
  if (!rsbn) return std::nullopt;
  return *rsbn || gates::has_flag(t, "PRMG").value_or(false);
}

// A carrier system belongs to the ship that provides it, never to an aircraft that receives it.
Test carrier_system(std::string system) {
  return [system](const std::string& t) -> Answer {
    Answer carrier = gates::has_attribute(t, "Aircraft Carriers");
    if (!carrier) return std::nullopt;
    if (!*carrier) return false;
    return gates::has_attribute(t, system).value_or(false);
  };
}

Answer has_waterline(const std::string& t) {
  if (!gates::UNITS().count(t)) return std::nullopt;
  return gates::DELTA_WATERLINE().count(t) > 0;
}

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

struct Gate {
  std::string action;
  std::string scope;  // "lead", "any" or "every"
  Test test;
  std::string message;
};

const std::vector<Gate>& GATES() {
  static const std::vector<Gate> rows = {
      {"REFUELING", "lead", attr("Refuelable"), MSG_REFUEL},
      {"EWR", "lead", flag("EWR"), MSG_EWR},
      {"EPLRS", "lead", flag("EPLRS"), MSG_EPLRS},
      {"CARGO_TRANSPORTATION", "lead", flag("HOOK_POS"), MSG_CARGO},
      {"EXTERNAL_CARGO_LOAD", "lead", flag("HOOK_POS"), MSG_CARGO},
      {"EXTERNAL_CARGO_UNLOAD", "lead", flag("HOOK_POS"), MSG_CARGO},
      {"EMBARKING", "every", flag("INTERNAL_CARGO"), MSG_EMBARK},
      {"DISEMBARKING", "every", flag("INTERNAL_CARGO"), MSG_DISEMBARK},
      {"EMBARK_TO_TRANSPORT", "every", attr("Infantry"), MSG_EMBARK_TO},
      {"CARGO_TRANSPORTATION_PLANE", "every", open_ramp_or_transports, MSG_CARGO},
      {"CARGO_UNLOAD_PLANE", "every", open_ramp_or_transports, MSG_CARGO},
      {"ATTACH_TRAILER", "any", flag("CAN_TOW"), MSG_TOW},
      {"DETACH_TRAILER", "any", flag("CAN_TOW"), MSG_TOW},
      {"ACTIVATE_TACAN", "any", tacan_test, MSG_TACAN},
      {"ALT_RESTRICTION_MIN", "any", attr("AA_flak"), MSG_NO_AAA},
      {"ALT_RESTRICTION_MAX", "any", attr("AA_flak"), MSG_NO_AAA},
      {"EVASION_OF_ARM", "any", air_defence, MSG_NO_AD},
      {"DEACTIVATE_BEACON", "any", tacan_test, "\"{group}\" has no beacon to deactivate"},
      {"ACTIVATE_RSBN", "any", rsbn_test, "\"{group}\" has no RSBN"},
      {"DEACTIVATE_RSBN", "any", rsbn_test, "\"{group}\" has no RSBN to deactivate"},
      {"ACTIVATE_ICLS", "any", flag("ICLS"), "\"{group}\" has no ICLS"},
      {"DEACTIVATE_ICLS", "any", flag("ICLS"), "\"{group}\" has no ICLS to deactivate"},
      {"ACTIVATE_JAMMER", "any", attr("Jammer"), "\"{group}\" has no jammer"},
      {"DEACTIVATE_JAMMER", "any", attr("Jammer"), "\"{group}\" has no jammer"},
      {"ACTIVATE_GCI", "any", attr("GCI"), "\"{group}\" has no GCI"},
      {"DEACTIVATE_GCI", "any", attr("GCI"), "\"{group}\" has no GCI"},
      {"ACTIVATE_LINK4", "any", carrier_system("Link4"), "\"{group}\" has no Link 4"},
      {"DEACTIVATE_LINK4", "any", carrier_system("Link4"), "\"{group}\" has no Link 4"},
      {"ACTIVATE_ACLS", "any", carrier_system("ACLS"), "\"{group}\" has no ACLS"},
      {"DEACTIVATE_ACLS", "any", carrier_system("ACLS"), "\"{group}\" has no ACLS"},
      {"LOADING_SHIP", "any", has_waterline, "\"{group}\" has no loading"},
  };
  return rows;
}

const std::map<std::string, std::string, std::less<>>& GROUP_CATEGORY_GATES() {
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
  static const std::set<std::string, std::less<>> t = {"CARGO_TRANSPORTATION_PLANE"};
  return t;
}

const Gate* gate_of(std::string_view action_id) {
  for (const Gate& g : GATES())
    if (g.action == action_id) return &g;
  return nullptr;
}

std::string filled(std::string text, const std::string& name, const std::string& group) {
  auto replace = [&](const std::string& ph, const std::string& with) {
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

std::vector<std::string> unit_gated_actions() {
  std::vector<std::string> out;
  for (const Gate& g : GATES()) out.push_back(g.action);
  return out;
}

bool is_gated(std::string_view action_id) {
  return gate_of(action_id) || COUNTRY_GATED().count(action_id) || GROUP_CATEGORY_GATES().count(action_id) ||
         NOT_AT_A_WAYPOINT().count(action_id) || NEVER_OFFERED().count(action_id);
}

std::optional<std::string> check(std::string_view action_id, const std::vector<std::string>& unit_types,
                                 std::string_view group_name, std::optional<std::int64_t> waypoint_index,
                                 std::optional<std::string> group_category, std::optional<std::int64_t> country_id) {
  if (auto never = never_offered(action_id)) return never;
  if (auto it = NOT_AT_A_WAYPOINT().find(action_id); it != NOT_AT_A_WAYPOINT().end()) {
    if (!waypoint_index) return std::nullopt;
    return it->second;
  }
  if (COUNTRY_GATED().count(action_id)) {
    if (country_id && naming::NON_WESTERN_COUNTRY_IDS().count(*country_id)) return std::string(MSG_NOT_WESTERN);
    return std::nullopt;
  }
  if (auto it = GROUP_CATEGORY_GATES().find(action_id); it != GROUP_CATEGORY_GATES().end()) {
    if (group_category && *group_category != it->second) return std::string(MSG_NO_VEHICLE);
    return std::nullopt;
  }
  const Gate* gate = gate_of(action_id);
  if (!gate || unit_types.empty()) return std::nullopt;
  if (FIRST_WAYPOINT_ONLY().count(action_id) && waypoint_index && *waypoint_index != 0)
    return std::string(MSG_NOT_FIRST);
  const std::string& lead = unit_types.front();
  const std::string group = group_name.empty() ? gates::name_of(lead) : std::string(group_name);
  if (gate->scope == "lead") {
    if (gate->test(lead) == std::optional<bool>(false)) return filled(gate->message, gates::name_of(lead), group);
    return std::nullopt;
  }
  if (gate->scope == "every") {
    for (const std::string& t : unit_types)
      if (gate->test(t) == std::optional<bool>(false)) return filled(gate->message, gates::name_of(t), group);
    return std::nullopt;
  }
  for (const std::string& t : unit_types)
    if (gate->test(t) != std::optional<bool>(false)) return std::nullopt;
  return filled(gate->message, gates::name_of(lead), group);
}

}  // namespace wendral::capability_gates
