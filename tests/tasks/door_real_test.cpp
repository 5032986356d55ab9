// The door against the real game's action table: every action the editor offers a fixture mission's
// groups builds, and the panels fill what the editor's would.
#include <gtest/gtest.h>

#include "door_env.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/tasks/task_door.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_panels.h"
#include "wendral/tasks/task_resolvers.h"

namespace {

using namespace tasks_test;
namespace td = wendral::task_door;
namespace tl = wendral::task_lookups;
namespace tp = wendral::task_panels;
namespace ea = wendral::ed_actions;
namespace pk = wendral::param_kinds;
namespace ft = wendral::dcs_task_filter;

class RealDoor : public Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    if (!real_install_present()) GTEST_SKIP() << "no shared install";
    use(REAL);
  }
  std::unique_ptr<kestrix::Mission> m = door_test::mission();
};

// A value for an option whose declaration has no default: the first value it offers, else any.
json option_params(const std::string& id, const std::optional<std::string>& category) {
  json params = json::object();
  json declared = ft::option_values(id, category ? std::optional<std::string_view>(*category) : std::nullopt);
  if (!declared.value("default", json()).is_null()) return params;
  auto own = wendral::task_kinds::option_value_kind(id);
  if (declared.value("list", json::array()).size()) params["value"] = declared["list"][0];
  else if (own && !own->choices.empty()) params["value"] = own->choices[0];
  else params["value"] = 1;
  return params;
}

TEST_F(RealDoor, EveryOfferedActionBuildsForTheFixtureGroups) {
  const auto& db = ft::db();
  ASSERT_TRUE(db.available);
  // The group of each category the fixture holds, and a reference of each kind the mission has.
  const std::map<std::string, int> groups = {{"plane", 1}, {"vehicle", 3}};
  const std::map<std::string, json> refs = {{"group", 2}, {"unit", 21}, {"zone", 7}};
  std::set<std::pair<std::string, std::string>> tried;
  for (const auto& [key, ids] : db.action_ids) {
    const std::string category = std::get<0>(key);
    if (!groups.count(category)) continue;
    for (const std::string& id : ids) {
      if (!ea::buildable(id) || !tried.insert({category, id}).second) continue;
      SCOPED_TRACE(category + " " + id);
      json params = ea::spec(id)->value("task_id", json()) == "Option" ? option_params(id, category) : json::object();
      for (const std::string& target : ea::target_fields(id))
        for (const auto& [k, kind] : ea::reference_fields(id))
          if (k == target && !params.contains(k) && refs.count(kind)) params[k] = refs.at(kind);
      // The tow panel fills the convoy's tractor; the trailer is named.
      if (id == "ATTACH_TRAILER" || id == "DETACH_TRAILER") params = json::object();
      if (id == "ATTACH_TRAILER") params["unitIdTrailer"] = 61;
      std::string why = refusal([&] { td::_build_task(ea::canonical_name(id), params, m.get(), groups.at(category)); });
      EXPECT_EQ(why, "") << params.dump();
    }
  }
  EXPECT_GT(tried.size(), 60u);
}

TEST_F(RealDoor, TargetRuleAndMissingReferencesThroughTheDoor) {
  pk::RefusedWasScope verb("added");
  const std::string attach = ea::canonical_name("ATTACH_TRAILER");
  const auto targets = ea::target_fields("ATTACH_TRAILER");
  ASSERT_EQ(targets, (std::vector<std::string>{"unitIdTractor", "unitIdTrailer"}));
  const std::string missing = tp::_missing_target_message(attach, targets, ea::reference_fields("ATTACH_TRAILER"));
  EXPECT_NE(missing.find("unit_id_tractor (a unit), unit_id_trailer (a unit)"), std::string::npos) << missing;
  struct Case {
    json params;
    const kestrix::Mission* mission;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {json::object(), m.get(), missing},
      {json::object(), nullptr, missing},  // the missing target needs no mission
      {{{"unit_id_trailer", 99}}, m.get(), attach + ": unit_id_trailer = 99 is not a unit in this mission. Nothing was written."},
      {{{"unit_id_trailer", 99}}, nullptr, ""},
      // 0 is a given target, and no unit of the mission has it.
      {{{"unit_id_trailer", 0}}, m.get(), attach + ": unit_id_trailer = 0 is not a unit in this mission. Nothing was written."},
      {{{"unit_id_trailer", 32}}, m.get(), ""},
      {{{"unit_id_trailer", 41}}, m.get(), ""},  // a static's unit is a unit
      // The first failing reference in the editor's order is named.
      {{{"unit_id_trailer", 98}, {"unit_id_tractor", 97}}, m.get(),
       attach + ": unit_id_tractor = 97 is not a unit in this mission. Nothing was written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    // The flight has no tractor, so the tow panel leaves the map to the target rule.
    EXPECT_EQ(refusal([&] { td::_build_task(attach, c.params, c.mission, 1); }), c.refused);
  }
  // For the convoy the tow panel fills the tractor before the references are checked.
  json built = td::_build_task(attach, {{"unit_id_trailer", 61}}, m.get(), 3).task;
  EXPECT_EQ(built["params"]["unitIdTractor"], 31);
  EXPECT_EQ(built["params"]["unitIdTrailer"], 61);
  EXPECT_NE(refusal([&] { td::_build_task(attach, json::object(), m.get(), 3); }).find("needs a trailer"),
            std::string::npos);
}

TEST_F(RealDoor, AttackPanelsFillWhatTheCallerDidNotName) {
  // The flight flies CAS against the convoy: the weapon box's pre-selection for a plane on vehicles.
  m->mission->find("coalition");
  tl::_group_or_none(m.get(), 1)->group.node()->set("task", kestrix::Value("CAS"));
  const std::string attack = ea::canonical_name("ATTACK_GROUP");
  json built = td::_build_task(attack, {{"group_id", 3}}, m.get(), 1).task;
  EXPECT_EQ(built["params"]["weaponType"], 9663676414LL);
  json named = td::_build_task(attack, {{"group_id", 3}, {"weapon_type", 240}}, m.get(), 1).task;
  EXPECT_EQ(named["params"]["weaponType"], 240);
  // Without a group nothing is filled.
  json detached = td::_build_task(attack, {{"group_id", 3}}).task;
  EXPECT_EQ(detached["params"].value("weaponType", json()), ea::spec("ATTACK_GROUP")->at("params").value("weaponType", json()));
  // Carpet bombing takes the weapon its template names, not the box's Auto.
  json carpet = td::_build_task(ea::canonical_name("CARPET_BOMBING"), json::object(), m.get(), 1).task;
  EXPECT_EQ(carpet["params"]["weaponType"], 240);
  // A weapon outside the editor's classes is refused.
  EXPECT_NE(refusal([&] { td::_build_task(attack, {{"group_id", 3}, {"weapon_type", -1}}, m.get(), 1); }), "");
}

TEST_F(RealDoor, ADedicatedBuildersTaskIsHeldToTheTargetRule) {
  // Builders that write the mission library's 0 for a target they were not given.
  td::register_builder("Follow", [](const td::BuilderCall& c) {
    json gid = c.params.get("group_id").value_or(json(0));
    return td::BuiltTask{json{{"id", "Follow"}, {"params", {{"groupId", gid}, {"pos", {{"x", 0}}}}}}, std::nullopt};
  });
  td::register_builder("AttachTrailer", [](const td::BuilderCall& c) {
    json trailer = c.params.get("unit_id_trailer").value_or(json(0));
    return td::BuiltTask{json{{"id", "WrappedAction"},
                              {"params", {{"action", {{"id", "AttachTrailer"},
                                                      {"params", {{"unitIdTractor", 0}, {"unitIdTrailer", trailer}}}}}}}},
                         std::nullopt};
  });
  td::register_builder("ActivateTACAN", [](const td::BuilderCall&) {
    return td::BuiltTask{
        json{{"id", "WrappedAction"}, {"params", {{"action", {{"id", "ActivateBeacon"}, {"params", {{"unitId", 9}}}}}}}},
        std::nullopt};
  });
  const std::string attach = ea::canonical_name("ATTACH_TRAILER");
  struct Case {
    const char* type;
    json params;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {"Follow", json::object(), ""},
      {"Follow", {{"group_id", 2}}, ""},
      {"Follow", {{"group_id", 88}},
       ea::canonical_name("FOLLOW") + ": group_id = 88 is not a group in this mission. Nothing was written."},
      {"AttachTrailer", json::object(),
       tp::_missing_target_message(attach, ea::target_fields("ATTACH_TRAILER"), ea::reference_fields("ATTACH_TRAILER"))},
      {"AttachTrailer", {{"unit_id_trailer", 32}}, ""},
      {"AttachTrailer", {{"unit_id_trailer", 66}},
       attach + ": unit_id_trailer = 66 is not a unit in this mission. Nothing was written."},
      {"ActivateTACAN", json::object(), ""},  // the emitting unit is not checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump());
    EXPECT_EQ(refusal([&] { td::_build_task(c.type, c.params, m.get(), 3); }), c.refused);
  }
  // Follow needs no target: its empty 0 is left out; a given one stays.
  EXPECT_FALSE(td::_build_task("Follow", json::object(), m.get(), 1).task["params"].contains("groupId"));
  EXPECT_EQ(td::_build_task("Follow", {{"group_id", 2}}, m.get(), 1).task["params"]["groupId"], 2);
  // A held target satisfies the rule, is never looked up, and stays in place.
  json held = {{"id", "WrappedAction"},
               {"params", {{"action", {{"id", "AttachTrailer"},
                                       {"params", {{"unitIdTractor", 0}, {"unitIdTrailer", tl::held_target()}}}}}}}};
  EXPECT_EQ(refusal([&] { tp::_refined_targets("AttachTrailer", held, m.get()); }), "");
  EXPECT_TRUE(tl::is_held_target(held["params"]["action"]["params"]["unitIdTrailer"]));
  json follow = {{"id", "Follow"}, {"params", {{"groupId", tl::held_target()}}}};
  tp::_refined_targets("Follow", follow, m.get());
  EXPECT_TRUE(tl::is_held_target(follow["params"]["groupId"]));
  for (const char* s : {"Follow", "AttachTrailer", "ActivateTACAN"}) td::unregister_builder(s);
}

TEST_F(RealDoor, OptionsTakeTheEditorsDeclarationForTheGroupsCategory) {
  namespace tr = wendral::task_resolvers;
  auto roe = tr::_as_eds_option("ROE", std::nullopt, m.get(), json(1));
  ASSERT_TRUE(roe);
  EXPECT_EQ((*roe)["params"]["action"]["id"], "Option");
  EXPECT_TRUE((*roe)["params"]["action"]["params"]["value"].is_number());
  EXPECT_EQ(tr::_as_eds_option("ROE", std::nullopt, m.get(), json(99)), std::nullopt);
  // A value the editor does not offer is the option build's refusal.
  EXPECT_NE(refusal([&] { tr::_as_eds_option("ROE", json(99), m.get(), json(1)); }), "");
}

TEST_F(RealDoor, TargetTypesAreWrittenOnTheEditorsTree) {
  // A builder's EngageTargets names "Air": the door writes the editor's three fields for the group.
  td::register_builder("EngageTargets", [](const td::BuilderCall&) {
    return td::BuiltTask{json{{"id", "EngageTargets"}, {"params", {{"targetTypes", {"Air"}}, {"priority", 0}}}},
                         std::nullopt};
  });
  json built = td::_build_task("EngageTargets", json::object(), m.get(), 1).task;
  EXPECT_EQ(built["params"]["targetTypes"], json::array({"Air"}));
  EXPECT_EQ(built["params"]["value"], "Air;");
  EXPECT_TRUE(built["params"]["noTargetTypes"].is_array());
  EXPECT_FALSE(built["params"]["noTargetTypes"].empty());
  td::unregister_builder("EngageTargets");
  // A radio-usage option is written against the whole tree; other options are left alone.
  json radio = wendral::task_resolvers::_radio_usage(21, "OptRadioUsageContact", *std::make_unique<wendral::ParamReads>(
                                                                                      json{{"value", "Planes"}}));
  tp::_eds_target_types(radio, m.get(), json(1));
  EXPECT_EQ(radio["params"]["action"]["params"]["value"], "Planes;");
  EXPECT_EQ(radio["params"]["action"]["params"]["targetTypes"], json::array({"Planes"}));
  json roe = door_test::wrapped("Option", {{"name", 0}, {"value", 2}});
  roe["params"]["action"]["id"] = "Option";
  json before = roe;
  tp::_eds_target_types(roe, m.get(), json(1));
  EXPECT_EQ(roe, before);
}

}  // namespace
