// The table of every tool argument's kind and range, and the one check a tool call passes before the tool runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/boundary/param_kinds.h"

namespace wendral::tool_kinds {

using json = nlohmann::ordered_json;
using param_kinds::Kind;

inline constexpr std::string_view NOTHING_CHANGED = "Nothing was changed.";

// One tool argument: its Kind (kind word and range) and what Kind has no field for.
struct Arg {
  Kind kind;
  std::string source;             // where the range comes from; reference text only
  std::optional<json> above;      // an open bottom: the value must be more than this
  std::optional<std::vector<std::pair<std::string, Kind>>> members;  // an object's members, in order
  std::string by_tool;            // non-empty: the tool holds the range; the check holds the kind only
  std::string end = std::string(NOTHING_CHANGED);
  std::optional<json> wrap;       // on a circular scale, the top that means 0 (360)

  bool operator==(const Arg&) const = default;
};

// One tool's rows: argument path ("name", "name[]", "name[].field", "name.member") to Arg, in row order.
using ToolRows = std::vector<std::pair<std::string, Arg>>;

// Every tool with rows, in table order. Built once, on first use, from data/tool_kinds.json.
const std::vector<std::pair<std::string, ToolRows>>& TOOLS();

// The rows of one tool, or null when the table has none for it.
const ToolRows* tool_rows(std::string_view tool);

// A shared argument value of the table by its name ("FLIGHT_COUNT", "HEADING", ...); throws when unknown.
const Arg& shared(std::string_view name);

// Holds a whole tool call to the table: a NaN or infinity anywhere in `given` (or, without it, in
// `arguments`) first, then every listed path in row order. Raises param_kinds::WrongKind. A top-level
// argument equal to its wrap point is replaced in `arguments` by 0 of the same number type.
void check_call(std::string_view tool, json& arguments, const json* given = nullptr);
// The refusal check_call makes of the first NaN or infinity in `given`, if it holds one.
std::optional<param_kinds::WrongKind> non_finite_refusal(const json& given);

// The airframe's own top for a tool argument whose top depends on the unit's type (modify_unit's fuel,
// chaff and flare), or nothing where the shipped data holds no figure for that type.
std::optional<json> airframe_top(std::string_view tool, std::string_view name, std::string_view unit_type);
// The ids of every shipped aircraft type whose top for that argument is not held, sorted by lower-cased id.
std::vector<std::string> airframe_tops_not_held(std::string_view tool, std::string_view name);
// Holds a value to the range whose top is the airframe's; the value unchanged where no top is held.
// Raises param_kinds::WrongKind, naming the airframe.
json check_airframe(std::string_view tool, std::string_view name, const json& value, std::string_view unit_type,
                    std::string_view end = NOTHING_CHANGED);

// Holds one value to one Arg; returns the value as the kind check normalises it.
json check_arg(std::string_view label, const json& value, const Arg& arg);

// The label and the value of the first non-finite number inside `value`, depth first.
std::optional<std::pair<std::string, json>> non_finite(const json& value, const std::string& label);

// The parameters of a tool's input schema that take a number, a list or an object and have no row in
// the table (text and true/false parameters need none).
std::vector<std::string> unlisted_arguments(std::string_view tool, const json& input_schema);

// Internal pieces, reachable for tests and for tools that word their own refusals.
std::pair<std::string, std::vector<std::string>> split_path(std::string_view path);
std::string shown(const json& n);

}  // namespace wendral::tool_kinds
