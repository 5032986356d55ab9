// The editor's action table as the authority on which waypoint actions exist: the action index and its
// names, the template build and the option build, the kind checks of template-built actions, the panel
// fields and the reference fields.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/boundary/param_kinds.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/text/errors.h"

namespace wendral::ed_actions {

using json = nlohmann::ordered_json;

// A name that is neither an editor action nor one of the system's own.
struct UnknownAction : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "UnknownAction"; }
};
// Any other refusal of a template or option build.
struct BuildRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// ---- The index and action names ----

// The system's own names for actions, name to action id (29 rows, in order).
const std::vector<std::pair<std::string, std::string>>& ALIASES();
// Names the editor's table lacks and the system keeps (ControlledTask).
const std::vector<std::string>& NOT_IN_EDS_TABLE();
// The retired names and their one refusal text.
const std::vector<std::pair<std::string, std::string>>& RETIRED();

// Lower-cased, only a-z and 0-9 kept (the one folding of every action name).
std::string _norm(std::string_view s);
std::string _snake(std::string_view key);

// The editor's entry of exactly that id ({kind, task_id, key, params}), or nothing.
std::optional<json> spec(std::string_view action_id);
std::optional<std::string> resolve(std::string_view name);
bool is_ours(std::string_view name);
std::string canonical_name(std::string_view action_id);
std::vector<std::string> supported_names();
std::string unknown_action_message(std::string_view name);
// Every name a caller may pass, to the editor's key, in the order the names were entered.
std::vector<std::pair<std::string, std::string>> accepted_params(std::string_view action_id);
bool buildable(std::string_view action_id);
// The same, with _refined_options() made once by the caller for several look-ups.
bool buildable(std::string_view action_id, const std::set<std::string>& refined_options);
std::optional<std::string> retired_message(std::string_view name);
bool available();
// Forgets the index and the cached action database; runs whenever the install path changes.
void clear_cache();
std::set<std::string> _refined_options();
bool _is_category_keyed(std::string_view action_id);

// ---- Template and option builds ----

// The task the editor's template makes: {id, params} or {id, key, params}, a wrapped command or an option.
json build(std::string_view action_id, const json& params = json(), std::optional<std::string> category = std::nullopt);
json _build_option(std::string_view action_id, const json& params, std::optional<std::string> category);

// ---- Kind checks of template-built actions ----

// A WrongKind check_kinds lets through carries the caller's own name for the field in `given`.
json check_kinds(std::string_view action_id, const json& params, const task_kinds::KindMap* kinds = nullptr);
std::set<std::string> number_fields(std::string_view action_id);
std::set<std::string> boolean_fields(std::string_view action_id);
void refuse_text_for_numbers(std::string_view action_id, const json& params);
void refuse_non_booleans(std::string_view action_id, const json& params);
task_kinds::KindMap _table_entry(std::string_view action_id);

// ---- Panel fields ----

const std::vector<std::string>& _UNIT_SUFFIXES();
const std::vector<std::pair<std::string, std::vector<std::string>>>& MAKE_PARAMS_KEYS();
// A stored editor key to the caller names that also name it.
const std::vector<std::pair<std::string, std::vector<std::string>>>& _STORED_KEY_ALIASES();
std::vector<std::string> _panel_fields(std::string_view action_id);
std::vector<std::string> _seed_and_panel(std::string_view action_id);
std::string editor_has_no(std::string_view action_name, const std::vector<std::string>& names);

// ---- Reference fields and the target rule ----

std::optional<std::string> _ref_kind(std::string_view key);
// The keys of an action that look like references and are not, or nothing.
const std::set<std::string>* not_a_reference(std::string_view action_id);
const std::set<std::string>& NO_TARGET_NEEDED();
std::vector<std::pair<std::string, std::string>> reference_fields(std::string_view action_id);
std::vector<std::string> target_fields(std::string_view action_id);

}  // namespace wendral::ed_actions
