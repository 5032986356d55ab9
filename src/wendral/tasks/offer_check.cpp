// The offer check: the editor's action table first, then its capability gates, as its dropdown is the two.
#include "wendral/tasks/offer_check.h"

#include <algorithm>
#include <vector>

#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/tasks/capability_gates.h"
#include "wendral/tasks/ed_actions.h"

namespace wendral::offer_check {

namespace {

// A "static" group fails this test. category_of then gives none, and the action table is not asked
// about it.
bool is_unit_category(std::string_view c) {
  return c == "plane" || c == "helicopter" || c == "vehicle" || c == "ship";
}

// The group's category as the table and the gates key it, or none for a group of another kind.
std::optional<std::string> category_of(const naming::GroupRecord& g) {
  if (is_unit_category(g.category)) return g.category;
  return std::nullopt;
}

// Unlike id_of, this does not turn other types into text; callers supply their own fallback.
std::optional<std::string> json_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

// The task's id as text, or none.
std::optional<std::string> id_of(const json& task) {
  // A null id counts as no id, while a number is kept as its JSON text, so 5 becomes "5".
  if (!task.is_object() || !task.contains("id") || task["id"].is_null()) return std::nullopt;
  const json& id = task["id"];
  return id.is_string() ? id.get<std::string>() : id.dump();
}

// The mapping under `key`, or null.
const json* object_at(const json& t, const char* key) {
  // A value of another type under the key is treated like a missing one. The pointer leads into
  // `t`, so `t` must outlive it.
  if (!t.is_object()) return nullptr;
  auto it = t.find(key);
  return it != t.end() && it->is_object() ? &*it : nullptr;
}

// The task's id with its wrapper taken off: a wrapped action's own id, an option's editor name. `option_known`
// is false when an option's number is not one the installed table carries.
std::optional<std::string> unwrapped_id(const json& task, bool& option_known) {
  option_known = true;
  std::optional<std::string> id = id_of(task);
  if (!id) return std::nullopt;
  const json* action = nullptr;
  if (*id == "WrappedAction") {
    if (const json* params = object_at(task, "params")) action = object_at(*params, "action");
    // A missing or empty inner id leaves the wrapper's own id, "WrappedAction", as the answer.
    if (action)
      if (auto inner = id_of(*action); inner && !inner->empty()) id = inner;
  }
  if (*id != "Option") return id;
  // An "Option" that stands outside a wrapper has no action here, so its number is not looked up
  // and the result is none.
  const json* params = action ? object_at(*action, "params") : nullptr;
  const json name = params && params->contains("name") ? (*params)["name"] : json();
  option_known = false;
  if (!name.is_number() || name.is_boolean()) return std::nullopt;
  // Compared as doubles, so an option number stored as 5.0 finds the row for 5.
  const double n = name.get<double>();
  for (const auto& [number, option] : dcs_task_filter::option_id_to_name())
    if (static_cast<double>(number) == n) {
      option_known = true;
      return option;
    }
  return std::nullopt;
}

// Each unit yields one entry, with an empty string where the type is missing, so positions in the
// list match the group's units. An empty list therefore means a group without units.
std::vector<std::string> unit_types(const naming::GroupRecord& g) {
  std::vector<std::string> out;
  for (const kestrix::Unit& u : g.group.units()) {
    const kestrix::Value* t = u.node()->find("type");
    if (!t) {
      out.emplace_back();
    } else if (auto s = t->if_text()) {
      out.push_back(*s);
    } else {
      json j = kestrix::as_json(*t);
      out.push_back(j.dump());
    }
  }
  return out;
}

// A group without a task is looked up under the empty string; the lookup is not skipped.
std::string group_task(const naming::GroupRecord& g) { return kestrix::text_field(*g.group.node(), "task").value_or(""); }

std::string group_name(const naming::GroupRecord& g) { return kestrix::text_field(*g.group.node(), "name").value_or(""); }

// The editor action id a checked task resolves to, or none.
std::optional<std::string> resolved(const json& task) {
  return ed_actions::resolve(_offer_task_id(task).value_or(""));
}

}  // namespace

std::optional<std::string> _offer_task_id(const json& task_obj) {
  bool option_known = true;
  return unwrapped_id(task_obj, option_known);
}

// A null result covers several cases: a category outside the four, no id, an unknown option
// number, a table that did not check, and an action that is offered. Callers can read it only as
// "no objection".
json _offer_warning(const naming::GroupRecord& g, const json& task_obj) {
  std::optional<std::string> category = category_of(g);
  if (!category) return nullptr;
  if (!id_of(task_obj)) return nullptr;
  bool option_known = true;
  std::optional<std::string> id = unwrapped_id(task_obj, option_known);
  if (!id) return nullptr;
  const std::string task = group_task(g);
  json answer = dcs_task_filter::check(*category, task, *id);
  // Tested first, because an unavailable table has no verdict to read. In the line after, a
  // missing "checked" counts as not checked and gives null, while a missing "offered" counts as
  // not offered and gives the warning.
  if (answer.value("unavailable", false))
    return json{{"check", "task_permission_unchecked"}, {"reason", answer.value("reason", json())}};
  if (!answer.value("checked", false) || answer.value("offered", false)) return nullptr;
  return json{{"check", "task_not_offered_for_group_task"}, {"message", answer.value("message", json())}};
}

// Compares the node pointers, not names or ids, so two groups with the same name are told apart. A
// failure while listing the groups gives none, and the gates then run without a country.
std::optional<std::int64_t> _country_id_of(const kestrix::Mission& m, const naming::GroupRecord& g) {
  try {
    for (const naming::GroupRecord& r : naming::all_groups(m))
      if (r.group.node().get() == g.group.node().get()) return r.country.id();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string _offered_here(const naming::GroupRecord& g, std::string_view action_id, const kestrix::Mission* mission,
                          std::optional<std::int64_t> waypoint_index) {
  try {
    std::optional<json> sp = ed_actions::spec(action_id);
    if (!sp || !sp->is_object()) return "";
    std::string section = json_text(sp->value("kind", json())).value_or("");
    // Lower case is needed because the result is both matched against the keys of _SECTION_LABEL
    // and used as the key into "action_ids". The cast to unsigned char keeps tolower within its
    // defined range.
    std::transform(section.begin(), section.end(), section.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view label;
    for (const auto& [key, shown] : _SECTION_LABEL)
      if (key == section) label = shown;
    // The label is still empty when the kind is missing or matches no section, so no sentence can
    // be formed.
    if (label.empty()) return "";
    std::optional<std::string> category = category_of(g);
    if (!category) return "";
    json offer = dcs_task_filter::actions_for(*category, group_task(g));
    if (!offer.value("available", false)) return "";
    std::vector<std::string> types = unit_types(g);
    if (types.empty()) return "";
    std::optional<std::int64_t> country = mission ? _country_id_of(*mission, g) : std::nullopt;
    std::vector<std::string> names;
    // `offer` is not const, so a section it lacks is added as null. The loop then runs zero times
    // and the function ends with an empty string.
    for (const json& id : offer["action_ids"][section]) {
      if (!id.is_string()) continue;
      const std::string a = id.get<std::string>();
      if (!ed_actions::buildable(a)) continue;
      // A returned text is the gate's refusal, so the action is dropped: the sentence must not
      // suggest something _enforce_offer would refuse next.
      if (capability_gates::check(a, types, group_name(g), waypoint_index, *category, country)) continue;
      names.push_back(ed_actions::canonical_name(a));
    }
    if (names.empty()) return "";
    // Sorted by the name shown, not by the action id or the table's order.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? ", " : "") + names[i];
    return " The Mission Editor's " + std::string(label) + " list for this group is: " + joined + ".";
  } catch (const std::exception&) {
    // The sentence is only an addition to a refusal under construction; an exception leaving here
    // would replace that refusal.
    return "";
  }
}

// Returns quietly when nothing stands against the task and throws otherwise, so it has to run
// before the task is written.
void _enforce_offer(const kestrix::Mission& m, const naming::GroupRecord& g, const json& task_obj,
                    std::optional<std::int64_t> waypoint_index) {
  const json* checked = &task_obj;
  // One wrapper is taken off. Without a task object inside there is nothing to judge, and the call
  // returns without a refusal.
  if (id_of(task_obj) == "ControlledTask") {
    const json* params = object_at(task_obj, "params");
    const json* inner = params ? object_at(*params, "task") : nullptr;
    if (!inner) return;
    checked = inner;
  }

  // The action table.
  json verdict = _offer_warning(g, *checked);
  if (verdict.is_object() && verdict["check"] == "task_permission_unchecked") {
    // Comes before the refusal so that a missing installation is reported as a missing capability;
    // the refusal below is left for a table that cannot be read although the installation is
    // there.
    dcs_paths::require_capability(dcs_task_filter::ACTION_DB_CAPABILITY);
    std::string reason = json_text(verdict["reason"]).value_or("the DCS action table is unavailable");
    throw OfferRefusal("I could not check whether this task is offered for this group type: " + reason +
                       " The task was NOT written. A DCS installation is required, so an unreadable action table "
                       "is a defect rather than a mode.");
  }
  if (verdict.is_object() && verdict["check"] == "task_not_offered_for_group_task") {
    std::optional<std::string> action = resolved(*checked);
    throw OfferRefusal(json_text(verdict["message"]).value_or("") +
                       " REFUSED: this server does not write an action the Mission Editor would not offer." +
                       _offered_here(g, action.value_or(""), &m, waypoint_index));
  }

  // The capability gates.
  std::optional<std::string> action = resolved(*checked);
  // The gates are keyed by editor action, so a task that resolves to none passes them unasked.
  if (!action) return;
  // This gate needs no units, so it stands before the unit check and refuses even for an empty
  // group.
  if (std::optional<std::string> never = capability_gates::never_offered(*action))
    throw OfferRefusal(*never + " Nothing was added.");
  std::vector<std::string> types = unit_types(g);
  if (types.empty()) return;
  // Unlike the listing, this call passes the category as an optional, so a group outside the four
  // categories still reaches the gates, with none in its place.
  std::optional<std::string> refused = capability_gates::check(*action, types, group_name(g), waypoint_index,
                                                               category_of(g), _country_id_of(m, g));
  if (!refused) return;
  throw OfferRefusal(*refused +
                     " -- DCS's Mission Editor does not offer this action for this group, and REFUSES it with that "
                     "message. (ED's own verifyGroupCapability.)" +
                     _offered_here(g, *action, &m, waypoint_index));
}

}  // namespace wendral::offer_check
