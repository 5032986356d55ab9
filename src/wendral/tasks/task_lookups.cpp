/*
 * Resolves group and unit ids given as JSON numbers, text or booleans, and holds the small checks
 * shared by code that builds tasks. Id comparisons between JSON values, the group lookup and both
 * target validators read ids through whole_form, so "12", 12 and 12.7 name the same thing in all
 * of them. Lookups answer with an empty optional when nothing fits, while the validators and the
 * parameter-name check throw TaskRefusal. Nothing is cached: a lookup walks the mission's groups
 * again on every call.
 */
#include "wendral/tasks/task_lookups.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "wendral/tasks/ed_actions.h"
#include "wendral/text/pyfmt.h"
#include "kestrix/table_text.h"

namespace wendral::task_lookups {

namespace pk = param_kinds;

NotEDsValue::NotEDsValue(const std::string& message, std::string name, std::optional<json> value,
                         std::optional<pk::Kind> kind, std::optional<json> stand_in_)
    : WrongKind(message, std::move(name), std::move(value), std::move(kind)), stand_in(std::move(stand_in_)) {}

json held_target() { return pk::held_target(); }
bool is_held_target(const json& value) { return pk::is_held_target(value); }

// kinds points at the member table_, not at a temporary, so the table lives as long as the record.
// That pointer is why the class forbids copying: a copy would point into the other record. A
// second attach replaces map, table and owner together.
void TaskReads::attach(task_kinds::KindMap map, std::string owner) {
  map_ = std::move(map);
  table_ = map_->table();
  kinds = &table_;
  kinds_owner = std::move(owner);
}

// ---- Ids in any form ----

std::optional<std::int64_t> whole_form(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    // The bound lies just below 2^63 (about 9.22e18), so the cast cannot overflow; NaN and
    // infinity give nothing as well. In range, 3.9 becomes 3 and -3.9 becomes -3.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  if (value.is_string()) {
    std::string s = value.get<std::string>();
    auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    s = s.substr(b, e - b);
    // One sign may be stepped over; the length test then catches both empty text and a lone "+" or
    // "-". Text is stricter than numbers: the text "3.5" gives nothing, though the number 3.5
    // gives 3.
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i >= s.size()) return std::nullopt;
    for (size_t k = i; k < s.size(); ++k)
      if (s[k] < '0' || s[k] > '9') return std::nullopt;
    // Digits are already assured here, so what can still fail is a number too long for 64 bits,
    // which also gives nothing.
    try {
      return std::stoll(s);
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Two unreadable values do not count as the same id: null against null is false, while "7" against
// 7 is true.
bool _same_id(const json& a, const json& b) {
  auto x = whole_form(a), y = whole_form(b);
  return x && y && *x == *y;
}

std::optional<naming::GroupRecord> _group_or_none(const kestrix::Mission* mission, const json& value) {
  if (!mission) return std::nullopt;
  auto id = whole_form(value);
  if (!id) return std::nullopt;
  for (auto& g : naming::all_groups(*mission))
    if (g.group.id() == *id) return g;
  return std::nullopt;
}

std::string _group_category(const naming::GroupRecord& group) { return group.category; }

std::optional<std::string> group_task(const kestrix::Group& group) {
  const kestrix::Value* t = group.node()->find("task");
  if (t && t->is_text()) return *t->if_text();
  return std::nullopt;
}

std::optional<FoundUnit> unit_anywhere(const kestrix::Mission& mission, std::int64_t unit_id) {
  for (auto& g : naming::all_groups(mission))
    for (auto& u : g.group.units())
      if (u.id() == unit_id) return FoundUnit{g, u};
  return std::nullopt;
}

std::vector<kestrix::Unit> _non_static_units(const kestrix::Mission& mission) {
  std::vector<kestrix::Unit> out;
  for (auto& g : naming::all_groups(mission)) {
    if (g.category == "static") continue;
    for (auto& u : g.group.units()) out.push_back(u);
  }
  return out;
}

std::string unit_type(const kestrix::Unit& unit) {
  return kestrix::text_field(*unit.node(), "type").value_or("");
}

// ---- Value rules of the builders ----

json _as_number(const json& value, std::string_view name, bool integer) {
  static const pk::Kind number = pk::make_kind(pk::NUMBER), whole = pk::make_kind(pk::WHOLE);
  return pk::check(name, value, integer ? whole : number);
}

json _as_boolean(const json& value, std::string_view name) {
  static const pk::Kind boolean = pk::make_kind(pk::BOOLEAN);
  return pk::check(name, value, boolean);
}

std::string quoted_list(const std::vector<std::string>& names) { return "[" + pyfmt::quoted_list(names) + "]"; }

void _reject_unsupported_task_params(ParamReads& params, const std::set<std::string>& supported,
                                     std::string_view task_name) {
  // A probe leaves before the comparison, so it can carry unknown names without being refused.
  if (params.speculative) {
    params.supported = supported;
    return;
  }
  std::vector<std::string> extra;
  for (const auto& [k, v] : params.items().items())
    if (!supported.count(k)) extra.push_back(k);
  // Sorted so the refusal reads the same whatever order the caller gave the names in; the
  // supported names come sorted out of the set.
  std::sort(extra.begin(), extra.end());
  if (extra.empty()) return;
  std::vector<std::string> all(supported.begin(), supported.end());
  throw TaskRefusal(std::string(task_name) + " does not support " + quoted_list(extra) +
                    ". Supported params: " + quoted_list(all) + "." + ed_actions::editor_has_no(task_name, extra));
}

// ---- Target references ----

void _validate_attack_target_group(const kestrix::Mission& mission, std::int64_t gid) {
  // Zero passes without a lookup, unlike a plain 0 in the unit check below.
  if (gid == 0) return;
  if (_group_or_none(&mission, gid)) return;
  throw TaskRefusal("Target group_id=" + std::to_string(gid) +
                    " does not exist in this mission. Use list_groups to find valid ids.");
}

void _validate_attack_target_unit(const kestrix::Mission& mission, const json& unit_id) {
  // A held target passes without a lookup. Other values must match a non-static unit, so the id of
  // a static is refused here although unit_anywhere would find it.
  if (is_held_target(unit_id)) return;
  auto id = whole_form(unit_id);
  if (id)
    for (auto& u : _non_static_units(mission))
      if (u.id() == *id) return;
  throw TaskRefusal("Target unit_id=" + (id ? std::to_string(*id) : pyfmt::repr(unit_id)) +
                    " does not exist in this mission. Use list_groups / get_group to find valid unit ids.");
}

}  // namespace wendral::task_lookups
