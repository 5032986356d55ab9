// The Mission Editor's MISSION OPTIONS panel on a mission's forcedOptions table: the options by the names a
// caller uses, the parse of a caller's value into the stored one, the roles of the Extended F10 view, the
// report of what a mission enforces and the change of it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::mission_options {

using json = nlohmann::ordered_json;

// A name or value the panel does not have; its text is the whole sentence.
struct NotAnOption : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "NotAnOption"; }
};

inline constexpr const char* EXTENDED_TABLE = "optionsViewExtended";

// The caller's option names with their forcedOptions paths, in the order every list of names is printed.
const std::vector<std::pair<std::string, std::string>>& NAMES();
// The path of a name, or nothing for a name that is no option.
std::optional<std::string> path_of(std::string_view name);
// Every option name joined by ", ", in order.
std::string names_text();

// The value folded for matching: its text form, lower-cased, letters and digits only.
std::string _norm(const json& value);
// The option's entry of the panel table (kind, default, values, range). Only names of NAMES.
const json& spec(std::string_view name);
// The offered [label, stored] pairs; for the F10 view the panel's six words.
std::vector<std::pair<std::string, json>> choices(std::string_view name);
// The value the editor stores for the caller's value (never null); throws NotAnOption.
kestrix::Value parse(std::string_view name, const json& value);
// The panel's word for a stored value, or nothing.
std::optional<std::string> label_for(std::string_view name, const kestrix::Value& stored);

// The Extended F10 view's roles table.
std::vector<std::pair<std::string, std::string>> role_views();
kestrix::TableRef default_roles_table();
bool _well_formed(const kestrix::Value* entry);
json roles_report(const kestrix::Value* table);
// base with the caller's roles changed (base is never changed); throws NotAnOption.
kestrix::TableRef _edit_roles(const kestrix::Value* base, const json& roles);

// The forcedOptions table as a save of the mission would write it now (a new top-level table).
kestrix::TableRef enforced_table(const kestrix::Mission& mission);
// (present, value) of a dotted path in a table.
std::pair<bool, const kestrix::Value*> _get(const kestrix::Table& table, std::string_view path);
// What the table (the mission's enforced table when none is given) enforces, by option name.
json report(const kestrix::Mission& mission, const kestrix::TableRef& table = nullptr);

struct Applied {
  std::vector<std::string> changed;  // in the order of NAMES, then "f10_view_roles"
  kestrix::TableRef table;           // the forcedOptions table as a save would now write it
};
// Enforces (a value) or releases (null) each named option and sets the Extended view's roles when
// `roles` is not null; checks everything before it writes. Throws NotAnOption.
Applied apply(kestrix::Mission& mission, const json& options, const json& roles);

}  // namespace wendral::mission_options
