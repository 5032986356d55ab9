// The kind of every parameter the task and option tools read, keyed by the editor's action id, with the
// shared kinds, the folded task-type spellings and the option value kinds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/boundary/param_kinds.h"

namespace wendral::task_kinds {

using json = nlohmann::ordered_json;
using param_kinds::Kind;
// One shared, immutable kind record: several entries may hold the very same one.
using KindRef = std::shared_ptr<const Kind>;

// One action's parameters, name to kind, in a fixed order.
class KindMap {
 public:
  std::vector<std::pair<std::string, KindRef>> items;

  const Kind* find(std::string_view name) const;
  KindRef ref(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // Replaces the kind of a name already listed (keeping its place) or appends the name.
  void put(const std::string& name, KindRef kind);
  std::vector<std::string> names() const;
  std::size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  // The plain parameter table a read record takes.
  param_kinds::ParamTable table() const;
};

// ---- The kind builders ----

struct More {
  std::string unit;
  std::optional<std::string> whose;
  std::optional<std::string> sentence;
  std::optional<std::string> alias_of;
};
KindRef _num(std::optional<json> lo = std::nullopt, std::optional<json> hi = std::nullopt, More more = {});
KindRef _whole(std::optional<json> lo = std::nullopt, std::optional<json> hi = std::nullopt, More more = {});
KindRef _yes_no();
KindRef _text(More more = {});
KindRef _one_of(std::vector<json> choices, bool fold = false, std::string by_builder = "");
KindRef _ident(std::string ref, More more = {});
KindRef _shaped(std::string by_builder);

// ---- The shared kinds ----

struct Shared {
  KindRef POSITION, WEAPON, EXPEND, DIRECTION, ALTITUDE, ATTACK_QTY, OFFSET, LAST_WAYPOINT, GROUP, UNIT, ZONE,
      MODULATION, FREQUENCY_MHZ, POWER, _TARGETS_BY_BUILDER, _PANEL_NUMERIC_OPTION, OPTION_VALUE;
  KindMap _FAC;
};
const Shared& shared();
// The editor's seven expend names, in order.
const std::vector<std::string>& _EXPEND();
// The 25 weapon masks the out-of-ammo option takes, in order.
const std::vector<std::int64_t>& AMMO_MASKS();

// ---- The tables ----

// Every entry in table order (86): the editor's action ids and ControlledTask.
const std::vector<std::pair<std::string, KindMap>>& TASKS();
// The entry of exactly that key, or nothing.
const KindMap* task_entry(std::string_view key);
// The kind of one parameter of one action; NotInTable (owner the action id) when the table lacks it.
const Kind& _kind(std::string_view action_id, std::string_view name);
// Folded spelling to action id (53 rows).
const std::vector<std::pair<std::string, std::string>>& SPELLINGS();
// Option action id to the table's own kind of its value (7 rows).
const std::vector<std::pair<std::string, KindRef>>& OPTION_VALUES();

// ---- Accessors ----

// Lower-case, only a-z and 0-9 kept.
std::string _norm(std::string_view s);
// An underscore before every capital that follows a lower-case letter or digit, then lower-cased.
std::string _snake(std::string_view key);

std::optional<KindMap> for_action(const std::optional<std::string>& action_id);
std::optional<KindMap> for_task(std::string_view task_type);
KindMap derived(std::string_view action_id);
KindRef option_value_kind(std::string_view action_id);
std::optional<std::string> action_of(std::string_view task_type);

}  // namespace wendral::task_kinds
