/*
 * Turns a caller's parameters into the stored form of three forward air controller tasks. Each
 * builder refuses parameter names it does not know and checks the category of the controlling
 * group before it assembles the table; the two aimed at a group resolve that target in between.
 * All three take their radio and marking fields from one shared block, which the group tasks lay
 * over their own fields. The caller's weapon goes in last there, over the automatic one.
 */
#include "wendral/tasks/builders_fac.h"

#include <cmath>
#include <string>

#include "wendral/tasks/builder_forms.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_resolvers.h"

namespace wendral::task_builders {

namespace td = task_door;
namespace tl = task_lookups;
namespace tr = task_resolvers;
using json = nlohmann::ordered_json;

namespace {

// The names every task here accepts. The plain FAC task takes no others, and the group tasks add
// theirs to a copy through fac_params_and.
const std::set<std::string> FAC_PARAMS = {"callsign", "designation", "frequency_mhz", "modulation", "number"};

std::set<std::string> fac_params_and(std::initializer_list<const char*> more) {
  std::set<std::string> out = FAC_PARAMS;
  out.insert(more.begin(), more.end());
  return out;
}

// The radio and marking the controller works with, as the task stores them: the frequency in Hz.
json radio_and_marking(tl::TaskReads& params, double default_mhz) {
  json kw = tr::_fac_common_kwargs(params, default_mhz);
  const json& mhz = kw["frequency"];
  json hz;
  // An integer stays an integer, so 133 is stored as 133000000. A caller's 133.5 takes the last
  // branch and stays floating point, as 133500000.0.
  if (mhz.is_number_integer()) hz = mhz.get<std::int64_t>() * 1000000;
  else if (!params.plain().contains("frequency_mhz") && std::floor(mhz.get<double>()) == mhz.get<double>())
    hz = static_cast<std::int64_t>(mhz.get<double>()) * 1000000;  // the panel's own whole default
  else hz = mhz.get<double>() * 1000000;
  return json{{"designation", kw.value("designation", json("Auto"))},
              {"frequency", hz},
              {"modulation", kw["modulation"]},
              {"datalink", true},
              {"callname", kw.value("callsign", json(1))},
              {"number", kw.value("number", json(1))}};
}

// Where both sides have a key, the value from the tail wins.
json merged(json head, const json& tail) {
  for (const auto& [k, v] : tail.items()) head[k] = v;
  return head;
}

}  // namespace

td::BuiltTask fac(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, FAC_PARAMS, "FAC");
  tr::_guard_fac_group_category(call.mission, call.group_id);
  return plain("FAC", radio_and_marking(params, tr::_FAC_PANEL_MHZ));
}

td::BuiltTask fac_engage_group(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, fac_params_and({"group_id", "priority", "visible", "weapon_type"}),
                                      "FACEngageGroup");
  json target = named_group(params, call.mission);
  tr::_guard_fac_group_category(call.mission, call.group_id);
  json radio = radio_and_marking(params, tr::_FAC_PANEL_MHZ);
  // Both fields are written even when the caller leaves them out, as false and 0.
  json visible = false, priority = 0;
  if (params.contains("visible")) visible = tl::_as_boolean(params.at("visible"), "visible");
  if (params.contains("priority")) priority = tl::_as_number(params.at("priority"), "priority", true);
  td::BuiltTask out = plain(
      "FAC_EngageGroup",
      merged({{"groupId", target}, {"visible", visible}, {"priority", priority}, {"weaponType", AUTO_WEAPON}},
             radio));
  tr::_with_callers_weapon(out.task, params);
  return out;
}

td::BuiltTask fac_attack_group(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, fac_params_and({"datalink", "group_id", "position", "weapon_type"}),
                                      "FACAttackGroup");
  json target = named_group(params, call.mission);
  tr::_guard_fac_group_category(call.mission, call.group_id);
  json radio = radio_and_marking(params, tr::_FAC_ATTACK_MISSIONS_MHZ);
  json head = {{"groupId", target}};
  // Without a position the task carries no x and y at all, rather than zeros.
  if (params.contains("position")) {
    const coords::XY point = task_point(call, "FACAttackGroup");
    head["x"] = point.x;
    head["y"] = point.y;
  }
  head["weaponType"] = AUTO_WEAPON;
  json p = merged(std::move(head), radio);
  // This must follow merged(), because the shared block brings its own datalink of true and would
  // overwrite a value put in the head.
  if (params.contains("datalink")) p["datalink"] = tl::_as_boolean(params.at("datalink"), "datalink");
  td::BuiltTask out = plain("FAC_AttackGroup", std::move(p));
  tr::_with_callers_weapon(out.task, params);
  return out;
}

const std::vector<BuilderRow>& FAC_BUILDERS() {
  static const std::vector<BuilderRow> rows = {
      {{"fac"}, fac},
      {{"facengagegroup", "facengage"}, fac_engage_group},
      {{"facattackgroup", "facattack"}, fac_attack_group},
  };
  return rows;
}

}  // namespace wendral::task_builders
