// The weapon box of the editor's attack panels, from the shipped weapon tables.
#include "wendral/tasks/ed_weapon_defaults.h"

#include <algorithm>

#include "wendral/boundary/param_kinds.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/tasks/ed_action_panels.h"
#include "wendral/text/pyfmt.h"

namespace wendral::ed_weapon_defaults {

using json = nlohmann::ordered_json;
namespace pk = param_kinds;

// Passes on the stamps of the same snapshot module that every table lookup below reads.
snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

// Built on the first call and kept for the life of the process, so the reference stays valid and
// later calls read no snapshot. A vector keeps the rows in the order the snapshot lists them.
const std::vector<std::pair<std::string, std::int64_t>>& BITS() {
  static const std::vector<std::pair<std::string, std::int64_t>> rows = [] {
    std::vector<std::pair<std::string, std::int64_t>> r;
    for (const auto& [name, mask] : snapshot::literal(MODULE, "BITS").items()) r.emplace_back(name, mask.get<std::int64_t>());
    return r;
  }();
  return rows;
}

// Exact, case-sensitive match by linear search; an unknown name gives nothing rather than a zero
// mask.
std::optional<std::int64_t> bit(std::string_view name) {
  for (const auto& [n, m] : BITS())
    if (n == name) return m;
  return std::nullopt;
}

// Masks are joined with OR, so classes that share a bit count it once: 3 and 6 give 7, where a sum
// would give 9.
std::int64_t all_bits() {
  std::int64_t all = 0;
  for (const auto& [n, m] : BITS()) all |= m;
  return all;
}

namespace {

// The pointer leads into `j` and lives no longer than it does. A non-object and a missing key both
// give null.
const json* at(const json& j, std::string_view k) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(std::string(k));
  return it == j.end() ? nullptr : &*it;
}

// An empty array gives an engaged, empty list, which is not the same answer as nothing;
// default_weapon has to test for both.
std::optional<std::vector<std::int64_t>> list(const json* j) {
  if (!j || !j->is_array()) return std::nullopt;
  return j->get<std::vector<std::int64_t>>();
}

bool filled(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

std::vector<std::string> attack_actions() {
  std::vector<std::string> out;
  for (const auto& [id, row] : snapshot::literal(MODULE, "ACTIONS").items()) out.push_back(id);
  return out;
}

// Cases are tried from most to least specific, and the first that applies decides. Nothing means
// that no list is known for the combination.
std::optional<std::vector<std::int64_t>> offered_weapons(std::string_view action_id,
                                                         std::optional<std::string> attacker,
                                                         std::optional<std::string> group_task,
                                                         std::optional<std::string> target_type) {
  const json* row = at(snapshot::literal(MODULE, "ACTIONS"), action_id);
  if (!row) return std::nullopt;
  // Strafing rows share one list, whatever the attacker, group task or target. The row is const,
  // so `[]` cannot add a missing key: each row must carry "strafing", and the rows that get
  // further must carry "target" and "fac".
  if ((*row)["strafing"] == true) return list(&snapshot::literal(MODULE, "STRAFING"));
  std::string target = (*row)["target"].get<std::string>();
  // The row leaves the target open here, so the caller's type fills it; a missing or empty type
  // becomes the key "nothing".
  if (target == "TARGET_GROUP") target = filled(target_type) ? *target_type : "nothing";
  const json& airborne = snapshot::literal(MODULE, "AIRBORNE");
  // The conditional yields a temporary copy of the entry, so list() has to copy the numbers out
  // before the statement ends. An unlisted target becomes a null value and ends as nothing.
  auto aircraft_default = [&]() { return list(at(at(airborne, target) ? *at(airborne, target) : json(), "Default")); };
  if ((*row)["fac"] == true) return aircraft_default();
  const json* table = nullptr;
  // An empty optional equals no string, so a missing attacker passes both tests and ends with no
  // table.
  if (attacker == "plane" || attacker == "helicopter") table = &airborne;
  else if (filled(attacker)) table = at(snapshot::literal(MODULE, "GROUND_AND_SHIP"), *attacker);
  if (!table) return std::nullopt;
  const json* entry = at(*table, target);
  // A target that the ground or ship table lacks borrows the airborne default. For an aircraft the
  // same lookup has just failed, so the result is nothing.
  if (!entry) return aircraft_default();
  // A row for the group task replaces "Default" outright; the two lists are not merged.
  if (filled(group_task))
    if (const json* l = at(*entry, *group_task)) return list(l);
  return list(at(*entry, "Default"));
}

std::optional<std::int64_t> default_weapon(std::string_view action_id, std::optional<std::string> attacker,
                                           std::optional<std::string> group_task,
                                           std::optional<std::string> target_type) {
  auto offered = offered_weapons(action_id, std::move(attacker), std::move(group_task), std::move(target_type));
  // The first entry is the default, so the order of the masks in the data matters.
  if (!offered || offered->empty()) return std::nullopt;
  return offered->front();
}

// The template can hold the weapon as an enum reference, resolved by name through bit(), or as a
// plain integer, returned as it stands. Other forms, a real number included, give nothing.
std::optional<std::int64_t> seed_weapon(std::string_view action_id) {
  const dcs_task_filter::Database& db = dcs_task_filter::db();
  const dcs_task_filter::ActionSpec* s = db.specs.find(action_id);
  if (!s || !s->params.is_object() || !s->params.contains("weaponType")) return std::nullopt;
  const json& w = s->params["weaponType"];
  if (w.is_object() && w.contains("__enum__") && w.contains("name") && w["name"].is_string()) {
    if (w["__enum__"] != "weaponTable") return std::nullopt;
    return bit(w["name"].get<std::string>());
  }
  if (w.is_number_integer()) return w.get<std::int64_t>();
  return std::nullopt;
}

std::optional<double> panel_altitude(std::string_view action_id, std::optional<double> waypoint_alt) {
  const std::vector<std::string> children =
      ed_action_panels::PANEL_CHILDREN(action_id).value_or(std::vector<std::string>{});
  // Tested before the children, so a "fac" row gives no altitude even if its panel has a Strike
  // child.
  if (const json* row = at(snapshot::literal(MODULE, "ACTIONS"), action_id); row && (*row)["fac"] == true)
    return std::nullopt;
  auto has = [&](const char* p) { return std::find(children.begin(), children.end(), p) != children.end(); };
  // Strike comes before Toss: a panel with both, at a waypoint altitude of 2000, gives 2000 and
  // not 100.
  if (has("Strike") || has("CarpetStrike")) return waypoint_alt;
  if (has("Toss")) return _TOSS_ALTITUDE;
  return std::nullopt;
}

json _ed_weapon_value(const json& value) {
  json n = pk::check("weapon_type", value, pk::make_kind(pk::WHOLE));
  // Unsigned values are tested in their own type, since one above the signed range would turn
  // negative if read as signed. The test is on bits, not on listed masks: with classes 1 and 4,
  // the values 0, 4 and 5 pass and 2 is refused.
  const bool bad = n.is_number_unsigned() ? (n.get<std::uint64_t>() & ~static_cast<std::uint64_t>(all_bits())) != 0
                                          : (n.get<std::int64_t>() < 0 || (n.get<std::int64_t>() & ~all_bits()) != 0);
  if (bad)
    throw pk::WrongKind("weapon_type " + pyfmt::repr(n) +
                            " is not a weapon the Mission Editor offers: use a kestrix WeaponType value or ED's own "
                            "code (e.g. 52613349374, the editor's default for a gun firing at a point).",
                        "weapon_type", value, std::nullopt);
  return n;
}

}  // namespace wendral::ed_weapon_defaults
