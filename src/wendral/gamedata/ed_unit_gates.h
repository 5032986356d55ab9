// The unit capability table of the game's unit database: each type's display name, capability flags
// (EPLRS, TACAN, ICLS, ...), attribute indices and category, and the carriers' default TACAN channels.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_unit_gates {

inline constexpr const char* MODULE = "ed_unit_gates_data";

struct UnitGate {
  std::string name;
  std::vector<std::string> flags;
  std::vector<std::int64_t> attributes;
  std::optional<std::string> category;
};

snapshot::Stamps stamps();

// Type id to its row; empty when the shipped table has none. Community-mod support adds rows (as to the
// side tables below).
std::map<std::string, UnitGate, std::less<>>& UNITS();
// True when the table gives the type the flag, false when it lists the type without it, none when it does not
// list the type.
std::optional<bool> has_flag(std::string_view type_id, std::string_view flag);
// Whether the table lists the type (as UNITS().count does), without decoding the whole table.
bool listed(std::string_view type_id);
// The unit database's category of the type, or none when the table lists no category for it.
std::optional<std::string> category_of(std::string_view type_id);
// Carrier type to the TACAN channel the editor proposes for it.
std::map<std::string, std::int64_t, std::less<>>& TACAN_DEFAULT_CHANNEL();

// The attribute vocabulary; an attribute index is a position in it.
const std::vector<std::string>& ATTRS();
// Attribute name to its position in ATTRS.
const std::map<std::string, std::size_t, std::less<>>& _attr_index();
// Aircraft type to the tanker type it needs (0 none, 1 boom, 2 and 4 basket).
std::map<std::string, std::int64_t, std::less<>>& TANKER_TYPE();
// Helicopter type to its rotor diameter in metres.
std::map<std::string, double, std::less<>>& ROTOR_DIAMETER();
// Ship type to its waterline delta.
std::map<std::string, double, std::less<>>& DELTA_WATERLINE();

// The display name; the type id itself for a type without a row.
std::string name_of(std::string_view type_id);
// Whether the type carries the attribute; none for a type without a row, false for a name outside ATTRS.
std::optional<bool> has_attribute(std::string_view type_id, std::string_view attribute);
// The attribute names of the type in ATTRS order; empty for a type without a row.
std::vector<std::string> attributes(std::string_view type_id);
// "boom", "basket" or "none"; none when TANKER_TYPE has no row.
std::optional<std::string> refuel_system(std::string_view type_id);
std::optional<double> rotor_diameter(std::string_view type_id);

// The capability flags in their stored order, with the test each makes on an export row.
const std::vector<std::string>& FLAG_NAMES();
// The attribute names an export row carries.
std::set<std::string> export_attributes(const nlohmann::ordered_json& row);
struct GateRow {
  std::optional<std::string> name;
  std::vector<std::string> flags;
  std::set<std::string> attributes;
  std::optional<std::string> category;
};
// One export row as a capability row.
GateRow gate_row(const nlohmann::ordered_json& row);

}  // namespace wendral::ed_unit_gates
