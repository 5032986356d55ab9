// The unit capability table of the game's unit database: each type's display name, capability flags
// (EPLRS, TACAN, ICLS, ...), attribute indices and category, and the carriers' default TACAN channels.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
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

// Type id to its row; empty when the shipped table has none.
const std::map<std::string, UnitGate, std::less<>>& UNITS();
// True when the table gives the type the flag, false when it lists the type without it, none when it does not
// list the type.
std::optional<bool> has_flag(std::string_view type_id, std::string_view flag);
// True when the type's attribute names hold `attribute`, false when not, none when the table does not list the type.
std::optional<bool> has_attribute(std::string_view type_id, std::string_view attribute);
// The unit database's category of the type, or none when the table lists no category for it.
std::optional<std::string> category_of(std::string_view type_id);
// Carrier type to the TACAN channel the editor proposes for it.
const std::map<std::string, std::int64_t, std::less<>>& TACAN_DEFAULT_CHANNEL();

}  // namespace wendral::ed_unit_gates
