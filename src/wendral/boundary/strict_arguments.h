// The strict argument boundary: every tool argument held to its declared type, refused in plain sentences.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "mcp/json.h"
#include "mcp/server.h"
#include "mcp/types.h"
#include "wendral/text/errors.h"

namespace wendral::strict_arguments {

using mcp::json;

// The refusal of a tool call's arguments: plain sentences ending with "Nothing was changed.".
struct ArgumentRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ArgumentRefusal"; }
};

// One call: JSON-text step, kind step, range step, then the tool's function with the parameter mapping.
json call_fn_with_arg_validation(const mcp::Tool& tool, json arguments_to_validate);

// The entry the server calls: the strict entry, with close-name suggestions for an unreadable error.
json wrapped(const mcp::Tool& tool, json arguments_to_validate);

// Whether the tool call running on this thread was given the argument `name` (its own value, not the default the
// boundary filled in); false outside a call.
bool argument_given(std::string_view name);

// Puts the boundary in place as the server's argument step.
void install(mcp::Server& server);

// Text given for a list or mapping parameter is decoded as JSON; nothing else is.
json pre_parse_lists_and_dicts(const mcp::TypeDesc& arg_model, json arguments);

// Strict validation, with whole floats given for whole numbers converted, moving what passes out of `parsed`;
// raises ArgumentRefusal.
json validate_strictly(const mcp::TypeDesc& arg_model, json& parsed);

// Follows a location through the caller's data; the label names the value as the caller wrote it.
struct Walk {
  std::vector<std::pair<const json*, json>> steps;  // (container, key or index)
  std::string label;
};
std::optional<Walk> strict_walk(const json& data, const json& loc);

// How like a name must be to a rejected one to be offered for it: a gestalt similarity of this or more.
inline constexpr double CLOSE_RATIO = 0.6;

// Up to three of the valid names closest to a rejected one (gestalt similarity of CLOSE_RATIO or more).
std::vector<std::string> suggest_field_names(const std::string& rejected, const std::vector<std::string>& valid);
double similarity_ratio(const std::string& a, const std::string& b);
// The sentence a refusal of a name that matches none adds: " Did you mean: 'A', 'B'?" with the names of `valid`
// closest to it (as suggest_field_names finds them, each quoted), or nothing when none is close.
std::string closest_names_hint(const std::string& rejected, const std::vector<std::string>& valid);

// The range step: the argument table check for the tool named by the record ("<tool>Arguments").
void check_tool_argument_ranges(const mcp::TypeDesc& arg_model, json& params);

// The refusal text for a validation error (every refused value, one sentence each).
std::optional<std::string> strict_refusal(const mcp::ValidationError& exc, const json& data,
                                          const std::vector<std::string>& valid_fields,
                                          const mcp::TypeDesc* arg_model);

std::string label_of(const json& data, const json& loc);
std::string shown_value(const json& value);

}  // namespace wendral::strict_arguments
