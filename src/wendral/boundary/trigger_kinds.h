// The kinds of every parameter the trigger and goal tools read: per condition type, per action type, a
// trigger's and a goal's own parameters, the spellings that name a type, and the colour ids. The rows
// live in data/trigger_kinds.json; every map keeps the order of its rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/boundary/param_kinds.h"

namespace wendral::trigger_kinds {

// One type's parameters in row order, with the lookup table a parameter map attaches.
struct TypeKinds {
  std::string name;
  std::vector<std::pair<std::string, param_kinds::Kind>> rows;
  param_kinds::ParamTable table;
};

// The condition types (58) and the action types (63), in table order.
const std::vector<TypeKinds>& CONDITIONS();
const std::vector<TypeKinds>& ACTIONS();
// A trigger's and a goal's own parameters.
const TypeKinds& TRIGGER();
const TypeKinds& GOAL();
// "conditions" or "actions" to (spelling to type name), for the spellings that are no type name.
const std::vector<std::pair<std::string, std::string>>& ALIASES(std::string_view kind);
const std::vector<std::string>& SMOKE_COLORS();
const std::vector<std::string>& FLARE_COLORS();

// The type name a caller's spelling names ("conditions" or "actions"), or none: the spelling lowered,
// its underscores dropped, matched against the type names first, then the alias spellings. A kind
// other than "conditions" or "actions" is a defect of the caller (std::out_of_range).
std::optional<std::string> type_of(std::string_view kind, const nlohmann::ordered_json& type_name);
// The type name and its parameter map, or none.
const TypeKinds* for_entry(std::string_view kind, const nlohmann::ordered_json& type_name);

}  // namespace wendral::trigger_kinds
