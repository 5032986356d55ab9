// The editor's loading rules on real airframes, and the store-settings check, defaults and conditions
// against the shipped launcher tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "wendral/gamedata/ed_launcher_settings.h"
#include "wendral/gamedata/pylon_rules.h"

namespace {

namespace ls = wendral::ed_launcher_settings;
namespace pr = wendral::pylon_rules;
using json = nlohmann::ordered_json;

constexpr const char* kGbu12 = "{DB769D48-67D7-42ED-A2BE-108D566C8B1E}";
constexpr const char* kAim9 = "{6CEB49FC-DED8-4DED-B053-E1F033FF72D3}";

json cause(std::int64_t pylon, const std::string& store, const char* rule) {
  return {{"pylon", pylon}, {"store", store}, {"rule", rule}};
}

TEST(EditorPylonRules, ARequiredChainFillsAndEmptiesThePairedPylon) {
  // On the C-101CC this missile on pylon 1 requires the same on pylon 7, and on pylon 7 the same on pylon 1.
  auto [placed, added] = pr::_editor_pylon_rules("C-101CC", {}, {{1, kAim9}});
  EXPECT_EQ(placed, (pr::Stores{{1, kAim9}, {7, kAim9}}));
  EXPECT_EQ(added, json::array({{{"pylon", 7}, {"added", kAim9}, {"because_of", cause(1, kAim9, "required")}}}));
  auto [emptied, removed] = pr::_editor_pylon_rules("C-101CC", placed, {{1, ""}});
  EXPECT_EQ(emptied, pr::Stores{});
  EXPECT_EQ(removed, json::array({{{"pylon", 7}, {"removed", kAim9}, {"because_of", cause(1, kAim9, "required")}}}));
  // A station holding another store is replaced, and the record says so.
  auto [replaced, changes] = pr::_editor_pylon_rules("C-101CC", {{7, "{OTHER}"}}, {{1, kAim9}});
  EXPECT_EQ(changes[0]["replaced"], "{OTHER}");
  // Emptying an empty pylon does nothing.
  EXPECT_EQ(pr::_editor_pylon_rules("C-101CC", {}, {{1, ""}}).second, json::array());
}

TEST(EditorPylonRules, AForbiddenAnyRuleUndoesARequestThroughTheWalk) {
  // On the AV8BNA this store on pylon 1 forbids any store on pylon 3; the Mk-82 on pylon 3 has no rules.
  const std::string bomb = "{Mk82SNAKEYE}", pod = "{A4BCC903-06C8-47bb-9937-A30FEDB4E741}";
  auto [first, taken] = pr::_editor_pylon_rules("AV8BNA", {{3, bomb}}, {{1, pod}});
  EXPECT_EQ(first, (pr::Stores{{1, pod}}));
  json record = {{"pylon", 3}, {"removed", bomb}, {"because_of", cause(1, pod, "forbidden")}};
  EXPECT_EQ(taken, json::array({record}));
  auto [again, undone] = pr::_editor_pylon_rules("AV8BNA", first, {{3, bomb}});
  EXPECT_EQ(again, (pr::Stores{{1, pod}}));
  EXPECT_EQ(undone, json::array({record}));
  // An airframe the table does not know merges exactly as asked.
  auto [plain, none] = pr::_editor_pylon_rules("NoSuchJet", {{2, "X"}, {4, ""}}, {{3, "Y"}, {2, ""}});
  EXPECT_EQ(plain, (pr::Stores{{3, "Y"}}));
  EXPECT_EQ(none, json::array());
}

TEST(AirframePylonMap, EveryPylonWithItsStoresLabelledByTheGamesNames) {
  auto f16 = kestrix::FlyingType{};
  f16.id = "F-16C_50";
  pr::PylonMap map = pr::_aircraft_pylon_map(&f16);
  ASSERT_EQ(map.size(), 12u);
  EXPECT_EQ(map[2].first, 3);
  auto gbu = std::find_if(map[2].second.begin(), map[2].second.end(), [](const auto& s) { return s.first == kGbu12; });
  ASSERT_NE(gbu, map[2].second.end());
  EXPECT_EQ(gbu->second.name, "GBU-12 - 500lb Laser Guided Bomb");
  EXPECT_EQ(gbu->second.weight, json(277));
  // A type without a row has one empty store map per pylon number it holds.
  kestrix::FlyingType other;
  other.id = "NoSuchJet";
  other.pylons = {2, 1};
  pr::PylonMap fallback = pr::_aircraft_pylon_map(&other);
  ASSERT_EQ(fallback.size(), 2u);
  EXPECT_EQ(fallback[0].first, 1);
  EXPECT_TRUE(fallback[0].second.empty());
  // With no pylons at all, every non-empty assignment is an invalid pylon with the empty list.
  kestrix::FlyingType bare;
  json errors = pr::_validate_pylon_assignments(&bare, {{1, "X"}, {2, ""}}).first;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["message"], "Pylon 1 does not exist on ? (valid pylons: [])." );
}

TEST(StoreSettings, SettingsAreJudgedInTheOrderOfThePylonsText) {
  auto [errors, not_checked] = pr::_settings_findings({{2, kGbu12}, {10, kGbu12}, {4, ""}},
                                                      {{2, {{"x", 1}}}, {10, {{"y", 1}}}, {4, {{"z", 1}}}});
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]["pylon"], 10);
  EXPECT_EQ(errors[1]["pylon"], 2);
  EXPECT_EQ(errors[0]["check"], "store_settings");
  EXPECT_EQ(errors[1]["message"].get<std::string>().rfind("pylon 2 (" + std::string(kGbu12) + "): ['x'] is not among", 0), 0u);
  EXPECT_EQ(not_checked.size(), 1u);  // the cleared pylon's settings cannot be judged
  EXPECT_TRUE(not_checked.contains("4"));
}

TEST(StoreSettings, ProblemsNameEveryKeyAndValueTheStoreDoesNotTake) {
  struct Case {
    const char* clsid;
    json settings;
    std::vector<std::string> problems;
  };
  const std::string ids =
      "NFP_fuze_type_tail, 01_prfx_arm_delay_ctrl_FMU152AB_LD, 01_prfx_arm_delay_ctrl_FMU139CB_LD, "
      "01_prfx_function_delay_ctrl_FMU152AB_LD, 01_prfx_function_delay_ctrl_FMU139CB_LD, laser_code, NFP_VIS_DrawArgNo_57";
  const Case cases[] = {
      {kGbu12,
       {{"Fuze", "INST"}, {"LaserCode", 1}, {"laser_code", 1799}, {"NFP_PRESID", "X"}},
       {"['Fuze', 'LaserCode'] are not among this store's settings, which are " + ids,
        "laser_code is a whole number of 4 digits, each from its place in 1511 to its place in 1788; 1799 is not one"}},
      {kGbu12, {{"Fuze", "INST"}}, {"['Fuze'] is not among this store's settings, which are " + ids}},
      // Each place of a laser code is judged by itself; text and reals are refused.
      {kGbu12, {{"laser_code", 1611}}, {}},
      {kGbu12, {{"laser_code", 1780}}, {"laser_code is a whole number of 4 digits, each from its place in 1511 to its place in 1788; 1780 is not one"}},
      {kGbu12, {{"laser_code", "1688"}}, {"laser_code is a whole number of 4 digits, each from its place in 1511 to its place in 1788; '1688' is not one"}},
      {kGbu12, {{"laser_code", 1688.5}}, {"laser_code is a whole number of 4 digits, each from its place in 1511 to its place in 1788; 1688.5 is not one"}},
      // A list holds its stored values; a value a fuze choice brings is accepted beside them.
      {kGbu12, {{"01_prfx_function_delay_ctrl_FMU152AB_LD", 0.025}, {"NFP_VIS_DrawArgNo_55", 0.1}}, {}},
      {kGbu12, {{"01_prfx_arm_delay_ctrl_FMU139CB_LD", 5}},
       {"01_prfx_arm_delay_ctrl_FMU139CB_LD is one of 4, 6, 7, 10, 14, 20; 5 is not one of them"}},
      {kGbu12, {{"NFP_VIS_DrawArgNo_55", 0.5}},
       {"NFP_VIS_DrawArgNo_55 is 0.1, written with the choice that brings it; 0.5 is not that"}},
      {kGbu12, {{"NFP_VIS_DrawArgNo_57", true}}, {"NFP_VIS_DrawArgNo_57 is one of 0, 1; true is not one of them"}},
      // Airburst heights shown in feet are judged in metres; the spin rate in rad/s in steps.
      {"{CBU-87}", {{"function_altitude_ctrl_FZU39_SUU65", 457.2}, {"ang_vel_x", 104.7}}, {}},
      {"{CBU-87}", {{"ang_vel_x", 104.72}}, {"ang_vel_x goes in steps of 52.35 rad/s; 104.72 is between 104.7 and 157.05"}},
      {"{CBU-87}", {{"ang_vel_x", 1000}}, {"ang_vel_x is a number from 0 to 261.75 rad/s; 1000 is not one"}},
      {"<CLEAN>", {{"laser_code", 1688}, {"NFP_PRESID", "x"}},
       {"this store takes no settings; ['NFP_PRESID', 'laser_code'] would be read by nothing"}},
      {"<CLEAN>", json::object(), {}},
  };
  for (const Case& c : cases) {
    auto [found, reason] = ls::problems(c.clsid, c.settings);
    EXPECT_EQ(found, c.problems) << c.settings.dump();
    EXPECT_FALSE(reason);
  }
  auto [none, reason] = ls::problems("{AM39_exocet}", {{"anything", 1}});
  EXPECT_TRUE(none.empty());
  ASSERT_TRUE(reason);
  EXPECT_EQ(reason->rfind("DCS's data in this build has no store with this CLSID", 0), 0u);
}

TEST(StoreSettings, ThePresetKeysPassUncheckedWhereTheDataHoldsNoPreset) {
  // The shipped tables carry no preset id or version: a caller's preset keys are never refused, and the
  // default table writes neither.
  EXPECT_TRUE(ls::problems(kGbu12, {{"NFP_PRESID", "Paveway_II"}, {"NFP_PRESVER", 2}}).first.empty());
  std::optional<json> d = ls::default_settings(kGbu12);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->contains("NFP_PRESID"));
  EXPECT_FALSE(d->contains("NFP_PRESVER"));
}

TEST(StoreSettings, DefaultsAreTheVisibleParametersInStoredUnits) {
  std::optional<json> cbu = ls::default_settings("{CBU-87}");
  ASSERT_TRUE(cbu);
  EXPECT_EQ(*cbu, json({{"NFP_fuze_type_nose", "FZU39"},
                        {"function_delay_ctrl_FZU39_SUU65", 2.23},
                        {"function_altitude_ctrl_FZU39_SUU65", 457.2},
                        {"ang_vel_x", 104.7}}));
  // Only the delays of the default fuze are kept; a whole result is an integer.
  std::optional<json> gbu = ls::default_settings(kGbu12);
  EXPECT_EQ((*gbu)["01_prfx_arm_delay_ctrl_FMU139CB_LD"], json(4));
  EXPECT_TRUE((*gbu)["01_prfx_arm_delay_ctrl_FMU139CB_LD"].is_number_integer());
  EXPECT_FALSE(gbu->contains("01_prfx_arm_delay_ctrl_FMU152AB_LD"));
  EXPECT_FALSE(ls::default_settings("<CLEAN>"));
  EXPECT_FALSE(ls::default_settings("{AM39_exocet}"));
  EXPECT_EQ(pr::_default_settings_keys("{CBU-87}"),
            (std::vector<std::string>{"NFP_fuze_type_nose", "ang_vel_x", "function_altitude_ctrl_FZU39_SUU65",
                                      "function_delay_ctrl_FZU39_SUU65"}));
}

TEST(StoreSettings, ConditionsReadLeftToRightWithoutPrecedence) {
  const json s = {{"a", 1}, {"b", 2}, {"c", "x"}};
  auto t = [](const char* id, json value, json bnot = nullptr) {
    json test = {{"id", id}, {"value", value}};
    if (!bnot.is_null()) test["bNot"] = bnot;
    return test;
  };
  const json A = t("a", 1), B = t("b", 3), C = t("c", "y"), Ctrue = t("c", "x");
  struct Case {
    json condition;
    bool holds;
  };
  const Case cases[] = {
      {json::array({A, "or", B, "and", C}), false},
      {json::array({A, "and"}), true},
      {json::array({"and", A}), false},
      {json::array({A, "AND", B}), true},
      {json::array({t("a", 1, true)}), false},
      {json::array({t("a", 1, 1)}), true},            // only true negates
      {json::array({t("a", 1.0)}), true},             // a whole number equals its real
      {json::array({t("missing", nullptr)}), true},   // an absent setting is no value
      {json::array({A, "and", json::array({B, "or", Ctrue})}), true},
      {json::array({A, "and", json::array()}), false},
      {t("a", 1), false},                             // a test alone is read as the list of its values
      {json::array(), false},
      {json("a"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ls::_condition_holds(c.condition, s), c.holds) << c.condition.dump();
}

TEST(StoreSettings, TidyingAndTheDescriptionOfRealStores) {
  EXPECT_EQ(ls::_tidy(1500 / 3.280839895013123), json(457.2));
  EXPECT_EQ(ls::_tidy(0.01 / 1e-09), json(10000000));
  EXPECT_EQ(ls::tidy_text(1e12 / 1e-09), "1000000000000000000000");
  EXPECT_EQ(ls::_seconds_named("40 ms"), 0.04);
  EXPECT_EQ(ls::_seconds_named("3' 20\""), 200);
  EXPECT_EQ(ls::_seconds_named("1.5 d"), 129600);
  EXPECT_FALSE(ls::_seconds_named("FMU-139"));

  json cbu = ls::describe("{CBU-87}");
  EXPECT_EQ(cbu["known"], true);
  ASSERT_EQ(cbu["settings"].size(), 4u);
  EXPECT_FALSE(cbu.contains("editor_also_writes"));
  const json& spin = cbu["settings"][3];
  EXPECT_EQ(spin, json({{"key", "ang_vel_x"}, {"label", "Spin Rate"}, {"kind", "number"}, {"default", 104.7},
                        {"min", 0}, {"max", 261.75}, {"step", 52.35}, {"shown_as", "0 to 2500 RPM"}, {"unit", "rad/s"}}));
  EXPECT_EQ(cbu["settings"][2]["values"][0], json({{"value", 91.44}, {"name", 300}, {"shown_as", "300 ft"}}));
  json delay = ls::describe(kGbu12)["settings"][3];
  EXPECT_EQ(delay["unit"], "s");  // a list whose names carry their own times
  EXPECT_EQ(delay["values"][1], json({{"value", 0.005}, {"name", "5 ms"}}));
  EXPECT_EQ(ls::describe("<CLEAN>"), json({{"clsid", "<CLEAN>"}, {"known", true}, {"settings", json::array()}}));
  EXPECT_EQ(ls::describe("{AM39_exocet}")["known"], false);
}

}  // namespace
