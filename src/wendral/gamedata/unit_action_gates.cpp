// The per-unit gate rows and the order in which they read a group's units.
#include "wendral/gamedata/unit_action_gates.h"

#include <functional>

#include "wendral/gamedata/ed_unit_gates.h"

namespace wendral::unit_action_gates {

namespace gates = ed_unit_gates;

namespace {

// yes, no, or no opinion (a type the capability table does not carry).
using Answer = std::optional<bool>;
using Test = std::function<Answer(const std::string&)>;

// The flag name is captured by value: the test is stored in the static gate table and outlives
// this call.
Test flag(std::string f) {
  return [f](const std::string& t) { return gates::has_flag(t, f); };
}
Test attr(std::string a) {
  return [a](const std::string& t) { return gates::has_attribute(t, a); };
}

// The first question also settles whether the type is known at all. Past that point an attribute
// without an answer counts as no, so a known type gets a definite yes or no.
Answer open_ramp_or_transports(const std::string& t) {
  Answer ramp = gates::has_flag(t, "OPEN_RAMP");
  if (!ramp) return std::nullopt;
  if (*ramp) return true;
  return gates::has_attribute(t, "Transports").value_or(false) ||
         gates::has_attribute(t, "Transport helicopters").value_or(false);
}

// The UNITS check keeps an unknown type apart from a known one of another category: the first
// gives no opinion, the second a no that can refuse the action.
Answer air_defence(const std::string& t) {
  if (!gates::UNITS().count(t)) return std::nullopt;
  return gates::category_of(t) == std::optional<std::string>("Air Defence");
}

// Either flag is enough. TACAN_AA is asked just when TACAN is a definite no, so a missing answer
// for it counts as no.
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
  // The carrier question comes first, so a type that has the system's attribute but is no carrier
  // answers no. For a carrier, a missing answer about the system counts as no too.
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

// How many units must pass: lead reads the first unit alone, any needs one unit that does not
// answer no, every fails at the first no.
enum class Scope { lead, any, every };

struct Gate {
  std::string action;
  Scope scope;
  Test test;
};

// Each action id should stand here once, since gate_of stops at the first match. The row order is
// what gated_actions hands out, and the static storage keeps the pointers from gate_of valid.
const std::vector<Gate>& GATES() {
  static const std::vector<Gate> rows = {
      {"REFUELING", Scope::lead, attr("Refuelable")},
      {"EWR", Scope::lead, flag("EWR")},
      {"EPLRS", Scope::lead, flag("EPLRS")},
      {"CARGO_TRANSPORTATION", Scope::lead, flag("HOOK_POS")},
      {"EXTERNAL_CARGO_LOAD", Scope::lead, flag("HOOK_POS")},
      {"EXTERNAL_CARGO_UNLOAD", Scope::lead, flag("HOOK_POS")},
      {"EMBARKING", Scope::every, flag("INTERNAL_CARGO")},
      {"DISEMBARKING", Scope::every, flag("INTERNAL_CARGO")},
      {"EMBARK_TO_TRANSPORT", Scope::every, attr("Infantry")},
      {"CARGO_TRANSPORTATION_PLANE", Scope::every, open_ramp_or_transports},
      {"CARGO_UNLOAD_PLANE", Scope::every, open_ramp_or_transports},
      {"ATTACH_TRAILER", Scope::any, flag("CAN_TOW")},
      {"DETACH_TRAILER", Scope::any, flag("CAN_TOW")},
      {"ACTIVATE_TACAN", Scope::any, tacan_test},
      {"ALT_RESTRICTION_MIN", Scope::any, attr("AA_flak")},
      {"ALT_RESTRICTION_MAX", Scope::any, attr("AA_flak")},
      {"EVASION_OF_ARM", Scope::any, air_defence},
      {"DEACTIVATE_BEACON", Scope::any, tacan_test},
      {"ACTIVATE_RSBN", Scope::any, rsbn_test},
      {"DEACTIVATE_RSBN", Scope::any, rsbn_test},
      {"ACTIVATE_ICLS", Scope::any, flag("ICLS")},
      {"DEACTIVATE_ICLS", Scope::any, flag("ICLS")},
      {"ACTIVATE_JAMMER", Scope::any, attr("Jammer")},
      {"DEACTIVATE_JAMMER", Scope::any, attr("Jammer")},
      {"ACTIVATE_GCI", Scope::any, attr("GCI")},
      {"DEACTIVATE_GCI", Scope::any, attr("GCI")},
      {"ACTIVATE_LINK4", Scope::any, carrier_system("Link4")},
      {"DEACTIVATE_LINK4", Scope::any, carrier_system("Link4")},
      {"ACTIVATE_ACLS", Scope::any, carrier_system("ACLS")},
      {"DEACTIVATE_ACLS", Scope::any, carrier_system("ACLS")},
      {"LOADING_SHIP", Scope::any, has_waterline},
  };
  return rows;
}

const Gate* gate_of(std::string_view action_id) {
  for (const Gate& g : GATES())
    if (g.action == action_id) return &g;
  return nullptr;
}

}  // namespace

const std::vector<std::string>& gated_actions() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const Gate& g : GATES()) out.push_back(g.action);
    return out;
  }();
  return ids;
}

bool is_gated(std::string_view action_id) { return gate_of(action_id) != nullptr; }

std::optional<std::string> refused_over(std::string_view action_id, const std::vector<std::string>& unit_types) {
  const Gate* gate = gate_of(action_id);
  // The empty check must come before front(), which is undefined on an empty vector. A group
  // without units is refused nothing.
  if (!gate || unit_types.empty()) return std::nullopt;
  const std::string& lead = unit_types.front();
  // Comparing against a filled optional makes just a definite no count: an empty answer is unequal
  // to it, so a type the table does not know never causes a refusal.
  const std::optional<bool> no(false);
  switch (gate->scope) {
    case Scope::lead:
      if (gate->test(lead) == no) return lead;
      return std::nullopt;
    case Scope::every:
      for (const std::string& t : unit_types)
        if (gate->test(t) == no) return t;
      return std::nullopt;
    // One yes or one unknown lets the group through. Answers no, unknown give no refusal; answers
    // no, no run the loop to its end and name the lead, as no single unit is at fault.
    case Scope::any:
      for (const std::string& t : unit_types)
        if (gate->test(t) != no) return std::nullopt;
      return lead;
  }
  // Each case returns by itself, so this is reached just for a value outside the enum.
  return std::nullopt;
}

}  // namespace wendral::unit_action_gates
