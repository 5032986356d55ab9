// The trigger and goal parameter kinds, read once from their shipped table.
#include "wendral/boundary/trigger_kinds.h"

#include <stdexcept>

#include "wendral/gamedata/embedded_data.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/text/pyfmt.h"

namespace wendral::trigger_kinds {

using json = nlohmann::ordered_json;

namespace {

// Loads the kinds of trigger and goal parameters from embedded data and finds the type that a
// caller's spelling means. tables() builds everything once, and the accessors return references
// into that one static object, so they stay valid while the program runs. A lookup goes from
// for_entry through type_of, which folds the spelling and tries type names before aliases, and
// then back to the table for the row set. An unknown spelling gives nothing, but an unknown table
// kind throws.
struct Tables {
  std::vector<TypeKinds> conditions, actions;
  TypeKinds trigger, goal;
  std::vector<std::pair<std::string, std::string>> condition_aliases, action_aliases;
  std::vector<std::string> smoke, flare;
};

TypeKinds type_from(const std::string& name, const json& rows) {
  TypeKinds t{name, {}, {}};
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    param_kinds::Kind k = param_kinds::kind_from_json(it.value());
    // The list takes a copy and the table then takes the original by move; in the other order the
    // list would receive a moved-from Kind.
    t.rows.emplace_back(it.key(), k);
    t.table.emplace(it.key(), std::move(k));
  }
  return t;
}

const Tables& tables() {
  static const Tables t = [] {
    auto bytes = embedded::find("trigger_kinds.json");
    // Throwing here leaves the static uninitialised, so a later call tries the load again.
    if (!bytes) throw std::runtime_error("trigger_kinds.json is not among the embedded data");
    const json doc = snapshot::parse(*bytes);
    Tables out;
    for (auto it = doc["conditions"].begin(); it != doc["conditions"].end(); ++it)
      out.conditions.push_back(type_from(it.key(), it.value()));
    for (auto it = doc["actions"].begin(); it != doc["actions"].end(); ++it)
      out.actions.push_back(type_from(it.key(), it.value()));
    out.trigger = type_from("trigger", doc["trigger"]);
    out.goal = type_from("goal", doc["goal"]);
    for (auto it = doc["aliases"]["conditions"].begin(); it != doc["aliases"]["conditions"].end(); ++it)
      out.condition_aliases.emplace_back(it.key(), it.value().get<std::string>());
    for (auto it = doc["aliases"]["actions"].begin(); it != doc["aliases"]["actions"].end(); ++it)
      out.action_aliases.emplace_back(it.key(), it.value().get<std::string>());
    out.smoke = doc["smoke_colors"].get<std::vector<std::string>>();
    out.flare = doc["flare_colors"].get<std::vector<std::string>>();
    return out;
  }();
  return t;
}

const std::vector<TypeKinds>& table_for(std::string_view kind) {
  if (kind == "conditions") return tables().conditions;
  if (kind == "actions") return tables().actions;
  throw std::out_of_range("no trigger kind table " + std::string(kind));
}

// Lowers ASCII letters only and drops underscores, so "Group_Dead" and "groupdead" give the same
// token. Other bytes pass unchanged, whatever the locale.
std::string folded(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '_') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

}  // namespace

const std::vector<TypeKinds>& CONDITIONS() { return tables().conditions; }
const std::vector<TypeKinds>& ACTIONS() { return tables().actions; }
const TypeKinds& TRIGGER() { return tables().trigger; }
const TypeKinds& GOAL() { return tables().goal; }
const std::vector<std::string>& SMOKE_COLORS() { return tables().smoke; }
const std::vector<std::string>& FLARE_COLORS() { return tables().flare; }

const std::vector<std::pair<std::string, std::string>>& ALIASES(std::string_view kind) {
  // Called only for its exception: without it, an unknown kind would get the action aliases from
  // the line below.
  table_for(kind);
  return kind == "conditions" ? tables().condition_aliases : tables().action_aliases;
}

std::optional<std::string> type_of(std::string_view kind, const json& type_name) {
  const auto& table = table_for(kind);
  std::string text;
  // A type may be given as a number, so the value is turned into text first: the integer 12 is
  // looked up as "12".
  if (type_name.is_string()) text = type_name.get<std::string>();
  else if (type_name.is_number_integer()) text = type_name.dump();
  else if (type_name.is_number_float()) text = pyfmt::repr(type_name.get<double>());
  else text = pyfmt::repr(type_name);
  const std::string token = folded(text);
  // Type names are folded for the comparison, but the stored name is what is returned.
  for (const TypeKinds& t : table)
    if (folded(t.name) == token) return t.name;
  // The alias spelling is compared as it stands, so the data must hold it in lower case and
  // without underscores; "Group_Dead" as an alias would match nothing.
  for (const auto& [spelling, name] : ALIASES(kind))
    if (spelling == token) return name;
  return std::nullopt;
}

const TypeKinds* for_entry(std::string_view kind, const json& type_name) {
  const auto name = type_of(kind, type_name);
  if (!name) return nullptr;
  // Compares exactly, since type_of returns a stored name. An alias that points to a name absent
  // from the table ends in nullptr here, although type_of did return that name.
  for (const TypeKinds& t : table_for(kind))
    if (t.name == *name) return &t;
  return nullptr;
}

}  // namespace wendral::trigger_kinds
