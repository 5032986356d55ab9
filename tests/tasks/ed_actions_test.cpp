// The action index, the template and option builds, the kind checks, panel fields and reference fields,
// against a small hand-written action database.
#include <gtest/gtest.h>

#include "tasks_env.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_task_filter.h"

namespace {

using namespace tasks_test;
namespace ea = wendral::ed_actions;
namespace pk = wendral::param_kinds;

// Installed supplies use(), env and tmp. Two tests repoint the install partway through, so their
// later checks see a different table from their earlier ones and cannot be reordered freely.
class Actions : public Installed {};

// Lookup ignores case, underscores and spaces, so three spellings of EscortTaskAction reach one
// id. Folding also drops the accented letter in the Orb row, which leaves a name that matches
// nothing instead of a near miss for Orbit.
TEST_F(Actions, NamesResolveThroughIdsTaskIdsKeysAndAliases) {
  // Each row pairs a caller's name with the expected id, and nullopt means it does not resolve.
  // FIGHTER_SWEEP is reachable by its id, by its key, or by task id and key together, while the
  // bare task id goes to the action without a key.
  const std::vector<std::pair<const char*, std::optional<std::string>>> table = {
      {"EscortTaskAction", "ESCORT"},
      {"escort_task_action", "ESCORT"},
      {"Escort Task Action", "ESCORT"},
      {"ESCORT", "ESCORT"},
      {"Escort", "ESCORT"},
      {"FighterSweep", "FIGHTER_SWEEP"},
      {"fighter_sweep", "FIGHTER_SWEEP"},
      {"EngageTargets FighterSweep", "FIGHTER_SWEEP"},
      {"EngageTargets", "ENGAGE_TARGETS"},  // the earlier of two actions sharing a task id without a key
      {"ENGAGE_TARGETS_2", "ENGAGE_TARGETS_2"},
      {"ROE", "ROE"},
      {"OptRTBOnOutOfAmmo", "RTB_ON_OUT_OF_AMMO"},
      {"OptRadarUsing", "RADAR_USING"},  // an alias whose action this table lacks
      {"Option", std::nullopt},          // options are reached by id or alias only
      {"ControlledTask", std::nullopt},
      {"", std::nullopt},
      {"Orb\xc3\xadt", std::nullopt},  // folds to orbt
      {"Widget", "WIDGET"},
  };
  for (const auto& [name, id] : table) EXPECT_EQ(ea::resolve(name), id) << name;
  // canonical_name goes the other way, from id to the name shown to callers. An alias wins where
  // there is one (EscortTaskAction), a key comes before the shared task id (FighterSweep), and an
  // id that is not known comes back unchanged.
  EXPECT_EQ(ea::canonical_name("ESCORT"), "EscortTaskAction");
  EXPECT_EQ(ea::canonical_name("FIGHTER_SWEEP"), "FighterSweep");
  EXPECT_EQ(ea::canonical_name("ORBIT"), "Orbit");
  EXPECT_EQ(ea::canonical_name("ROE"), "ROE");
  EXPECT_EQ(ea::canonical_name("RADAR_USING"), "OptRadarUsing");
  EXPECT_EQ(ea::canonical_name("NOT_HERE"), "NOT_HERE");
  // is_ours folds spelling too. It is true for a wrapper that resolve() turns down, and false for
  // a task found in the table.
  EXPECT_TRUE(ea::is_ours("controlled_task"));
  EXPECT_FALSE(ea::is_ours("Escort"));
}

// The list holds canonical names, not ids, and includes names that resolve() does not find, such
// as ControlledTask. The second half repeats the questions with no table, so it must stay after
// the checks that need one.
TEST_F(Actions, SupportedNamesAndTheUnknownSentence) {
  std::vector<std::string> names = ea::supported_names();
  auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  EXPECT_TRUE(has("EscortTaskAction"));
  EXPECT_FALSE(has("ESCORT"));
  EXPECT_TRUE(has("ControlledTask"));
  EXPECT_TRUE(has("OptRadarUsing"));
  EXPECT_TRUE(has("FighterSweep"));
  EXPECT_FALSE(has("NO_OPTION"));  // the editor declares no value for it
  // The comparator takes its strings by value, so lowercasing them leaves the list itself alone.
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](std::string a, std::string b) {
    for (auto* s : {&a, &b})
      for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a < b;
  }));
  // The expected sentence is joined from the returned list, so the message has to use the same
  // names in the same order.
  std::string listing;
  for (const auto& n : names) listing += (listing.empty() ? "" : ", ") + n;
  EXPECT_EQ(ea::unknown_action_message("Foo"), "Unknown task type 'Foo'. Supported: " + listing + ".");
  // A name containing an apostrophe is put in double quotes. The 25 characters compared end at the
  // full stop after the name, which leaves the long listing out.
  EXPECT_EQ(ea::unknown_action_message("it's").substr(0, 25), "Unknown task type \"it's\".");
  // Without a readable table.
  use(tmp.dir("nothing"));
  EXPECT_FALSE(ea::available());
  // With no table even the alias-backed OptRadarUsing disappears, and what remains is the one name
  // that does not depend on the table.
  EXPECT_EQ(ea::supported_names(), std::vector<std::string>{"ControlledTask"});
  EXPECT_EQ(ea::unknown_action_message("Foo"),
            "Cannot check task type 'Foo': ED's action table (MissionEditor/modules/me_action_db.lua) could not be "
            "read from this DCS installation.");
  EXPECT_EQ(ea::resolve("Escort"), std::nullopt);
  // A true answer here does not promise that a build succeeds: with no table, building ROE is
  // refused just below.
  EXPECT_TRUE(ea::buildable("ROE"));
  // Template-built actions are refused with their sentence.
  EXPECT_EQ(refusal([] { ea::build("ORBIT"); }), "'ORBIT' is not in ED's action table.");
  // An option is refused with the install refusal, which names the table and how to point at an install.
  const std::string install =
      refusal([] { wendral::dcs_paths::require_capability(wendral::dcs_task_filter::ACTION_DB_CAPABILITY); });
  // This guards the next comparison: refusal() gives an empty string when nothing is refused, and
  // two empty strings would compare equal.
  EXPECT_NE(install.find("me_action_db.lua"), std::string::npos) << install;
  EXPECT_EQ(refusal([] { ea::_build_option("ROE", {{"value", 1}}, "plane"); }), install);
  // The table is unreadable at this point, so these names cannot come from an action's seed. A
  // parameter whose two spellings coincide appears as a pair of equal strings.
  EXPECT_EQ(ea::accepted_params("SET_CALLSIGN").front(), (std::pair<std::string, std::string>{"callname", "callname"}));
}

TEST_F(Actions, AnInstallChangeRebuildsTheIndex) {
  // Without this the later nullopt would prove nothing, because Widget might have been absent from
  // the start. It also makes sure an index exists before the install changes.
  ASSERT_EQ(ea::resolve("Widget"), std::optional<std::string>("WIDGET"));
  // The variable is set before the change is announced, so whatever reads the path again on that
  // call finds the new value.
  env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/dcs-actions");
  wendral::dcs_paths::install_changed();
  EXPECT_EQ(ea::resolve("Widget"), std::nullopt);
  // Landing shows that the new table was really read. Losing Widget alone could also mean that the
  // index had just been emptied.
  EXPECT_EQ(ea::resolve("Landing"), std::optional<std::string>("LANDING"));
  EXPECT_EQ(ea::resolve("EscortTaskAction"), std::optional<std::string>("ESCORT"));  // the alias stays
}

// Two retired names are tried in two spellings each, so the match folds case and underscores as
// resolve() does. The optional is asserted before it is dereferenced.
TEST_F(Actions, RetiredNames) {
  for (const char* n : {"disembark", "Disembark", "DisembarkFromTransport", "DISEMBARK_FROM_TRANSPORT"}) {
    auto text = ea::retired_message(n);
    ASSERT_TRUE(text) << n;
    EXPECT_NE(text->find("Use \"Disembarking\" on the transport's waypoint."), std::string::npos);
  }
  // The replacement's own name begins with a retired one, so matching by prefix would wrongly turn
  // away the task that the message recommends.
  EXPECT_EQ(ea::retired_message("disembarking"), std::nullopt);
  EXPECT_EQ(ea::retired_message(""), std::nullopt);
}

// Each pair is an accepted spelling and the editor key it is written under. The carrier field
// appears twice, in camel and snake case, and both entries lead to unitIdCarrier; one-word fields
// need a single entry.
TEST_F(Actions, AcceptedParamsAndBuildable) {
  EXPECT_EQ(ea::accepted_params("ROE"), (std::vector<std::pair<std::string, std::string>>{{"value", "value"}}));
  auto widget = ea::accepted_params("WIDGET");
  EXPECT_EQ(widget, (std::vector<std::pair<std::string, std::string>>{{"altitude", "altitude"},
                                                                       {"enabled", "enabled"},
                                                                       {"label", "label"},
                                                                       {"unitIdCarrier", "unitIdCarrier"},
                                                                       {"unit_id_carrier", "unitIdCarrier"},
                                                                       {"path", "path"}}));
  EXPECT_FALSE(ea::buildable("NO_OPTION"));
  EXPECT_TRUE(ea::buildable("ROE"));                 // built by name by its own builder
  EXPECT_TRUE(ea::buildable("FORMATION_INTERVAL"));  // the editor declares its range
  EXPECT_TRUE(ea::buildable("WIDGET"));
  // An unknown id counts as buildable: the answer is false for a known obstacle, such as an option
  // without a declared value. Refusing unknown ids is left to build().
  EXPECT_TRUE(ea::buildable("NOT_HERE"));
}

TEST_F(Actions, TemplateBuilds) {
  // A plain task: the seed in its order, the caller's values over it under the editor's keys.
  EXPECT_EQ(ea::build("WIDGET", {{"unit_id_carrier", 7}, {"label", "x"}}),
            json::parse(R"({"id":"Widget","params":{"altitude":2000,"enabled":true,"label":"x","unitIdCarrier":7,
                         "path":[1,2]}})"));
  // A keyed task carries its key; a command is wrapped; both spellings of a key: the later value wins.
  EXPECT_EQ(ea::build("FIGHTER_SWEEP"),
            json::parse(R"({"id":"EngageTargets","key":"FighterSweep","params":{"targetTypes":["Planes"],"priority":0}})"));
  // Both names stand for groupId and are applied in the caller's order: 3 is written first, then 5
  // replaces it. Reversing the two parameters would leave 3.
  EXPECT_EQ(ea::build("EPLRS", {{"group_id", 3}, {"groupId", 5}}),
            json::parse(R"({"id":"WrappedAction","params":{"action":{"id":"EPLRS","params":{"value":true,"groupId":5}}}})"));
  // The trailer is missing and build() still succeeds, so required targets are not enforced at
  // this level.
  EXPECT_EQ(ea::build("ATTACH_TRAILER", {{"unit_id_tractor", 4}})["params"]["action"]["params"],
            json::parse(R"({"onStartMission":false,"unitIdTractor":4})"));
  // build() renames keys, so the caller's object is compared afterwards to show that the renaming
  // did not touch it.
  json given = {{"label", "x"}};
  ea::build("WIDGET", given);
  EXPECT_EQ(given, json({{"label", "x"}}));
}

TEST_F(Actions, TemplateBuildRefusals) {
  EXPECT_EQ(refusal([] { ea::build("NOPE"); }), "'NOPE' is not in ED's action table.");
  // RADAR_USING has a canonical name through its alias, yet no action in this table, and a name
  // alone is not enough to build from.
  EXPECT_EQ(refusal([] { ea::build("RADAR_USING"); }), "'RADAR_USING' is not in ED's action table.");
  // The text was checked above; this pins the exception type, so callers can catch an unknown
  // action by type.
  EXPECT_THROW(ea::build("NOPE"), ea::UnknownAction);
  // The rejected names are sorted, so speed then alt is reported as alt, speed. Widget has no
  // panel row, so no sentence about the editor's own settings follows.
  EXPECT_EQ(refusal([] { ea::build("WIDGET", {{"speed", 1}, {"alt", 2}}); }),
            "Widget does not support ['alt', 'speed']. Supported params: ['altitude', 'enabled', 'label', 'path', "
            "'unitIdCarrier', 'unit_id_carrier'].");
  EXPECT_EQ(refusal([] { ea::build("ROE", {{"speed", 1}}); }),
            "ROE does not support ['speed']. Supported params: ['value'].");
  // Where the editor's panel lacks the setting too, the refusal names the panel's settings.
  std::string text = refusal([] { ea::build("CARPET_BOMBING", {{"speed", 1}}); });
  // The message is checked in two pieces, which leaves the list of supported parameters between
  // them free to change.
  EXPECT_NE(text.find("CarpetBombing does not support ['speed']."), std::string::npos) << text;
  EXPECT_NE(text.find(". The Mission Editor has no speed setting on CarpetBombing either; its settings there are: "
                      "altitude, altitude_edited, altitude_enabled, carpet_length, expend, weapon_type, x, y."),
            std::string::npos)
      << text;
}

// One table row. An empty refused means the build must succeed and value is compared; otherwise
// value is ignored and refused has to occur somewhere in the message.
struct OptionCase {
  const char* id;
  json params;
  std::optional<std::string> category;
  json value;                // the value written, when built
  const char* refused = "";  // the refusal, when refused
};

TEST_F(Actions, OptionBuilds) {
  // Both range ends are allowed: 250000 passes for DISPERSE_ON_ATTACK and 50 for
  // FORMATION_INTERVAL, while 1000.5 is over the latter's 1000. Labels match after trimming and
  // ignoring case, so " engage air-units only " becomes 1. ROE keeps a given 1.0 as it is, whereas
  // RTB_ON_OUT_OF_AMMO turns 2048.0 into the integer 2048.
  const std::vector<OptionCase> cases = {
      {"ROE", json::object(), std::nullopt, nullptr,
       "ROE offers different values depending on the group's category, and none was supplied. ED declares one set "
       "for a plane or helicopter and another for a vehicle or ship."},
      {"ROE", json::object(), "plane", 1},
      {"ROE", {{"value", 1.0}}, "plane", 1.0},
      {"ROE", {{"value", true}}, "plane", nullptr,
       "ROE does not offer value=true. DCS offers [0, 1, 2, 3, 4] for a plane. Nothing was added."},
      {"ROE", {{"value", 0}}, "vehicle", nullptr,
       "ROE does not offer value=0. DCS offers [2, 3, 4] for a vehicle. Nothing was added."},
      {"RESTRICT_TARGET", {{"value", " engage air-units only "}}, std::nullopt, 1},
      {"RESTRICT_TARGET", {{"value", "Engage All Units"}}, std::nullopt, 0},
      {"RESTRICT_TARGET", {{"value", 1}}, "plane", 1},  // a flat declaration answers for every category
      {"RESTRICT_TARGET", {{"value", 2}}, "ship", nullptr,
       "OptRestrictTargets does not offer value=2. DCS offers [0, 1] for a ship. Nothing was added."},
      {"RESTRICT_TARGET", {{"value", "bogus"}}, std::nullopt, nullptr,
       "OptRestrictTargets does not offer value='bogus'. DCS offers [0, 1]. Nothing was added."},
      // The table's own kinds: the 25 masks, a range in place of the editor's.
      {"RTB_ON_OUT_OF_AMMO", {{"value", 2048.0}}, std::nullopt, 2048},
      {"RTB_ON_OUT_OF_AMMO", json::object(), std::nullopt, 0},
      {"RTB_ON_OUT_OF_AMMO", {{"value", 3}}, std::nullopt, nullptr, "OptRTBOnOutOfAmmo does not offer value=3. DCS offers [0, 4294967295,"},
      {"RTB_ON_OUT_OF_AMMO", {{"value", 1.5}}, std::nullopt, nullptr, "value must be a whole number, not 1.5."},
      {"DISPERSE_ON_ATTACK", {{"value", 300000}}, std::nullopt, nullptr,
       "value must be from 0 to 250000, the Mission Editor's range for it, not 300000. Nothing was added."},
      {"DISPERSE_ON_ATTACK", {{"value", 250000}}, std::nullopt, 250000},
      {"DISPERSE_ON_ATTACK", {{"value", "5"}}, std::nullopt, nullptr, "value must be a number, not '5'."},
      {"DISPERSE_ON_ATTACK", json::object(), std::nullopt, 600},
      // The editor's own range.
      {"FORMATION_INTERVAL", {{"value", 5}}, std::nullopt, nullptr,
       "FORMATION_INTERVAL takes a value of 50 or more, not 5. Nothing was added."},
      {"FORMATION_INTERVAL", {{"value", 1000.5}}, std::nullopt, nullptr,
       "FORMATION_INTERVAL takes a value of 1000 or less, not 1000.5. Nothing was added."},
      {"FORMATION_INTERVAL", {{"value", 50}}, std::nullopt, 50},
      {"FORMATION_INTERVAL", json::object(), std::nullopt, nullptr,
       "FORMATION_INTERVAL needs a 'value': ED declares no default for it."},
      {"PROHIBIT_AB", {{"value", 1}}, std::nullopt, nullptr, "value must be true or false, not 1. Nothing was added."},
      {"PROHIBIT_AB", {{"value", false}}, std::nullopt, false},
      {"PROHIBIT_AB", json::object(), std::nullopt, true},
      {"NO_OPTION", json::object(), std::nullopt, nullptr, "NO_OPTION needs a 'value': ED declares no default for it."},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.params.dump());
    // Tests the first character, so an empty string selects the branch that expects a build.
    if (*c.refused) {
      std::string text = refusal([&] { ea::_build_option(c.id, c.params, c.category); });
      // A substring is enough, which lets the RTB_ON_OUT_OF_AMMO row quote just the start of its
      // long list of values.
      EXPECT_NE(text.find(c.refused), std::string::npos) << text;
    } else {
      json task = ea::_build_option(c.id, c.params, c.category);
      EXPECT_EQ(task["id"], "WrappedAction");
      EXPECT_EQ(task["params"]["action"]["id"], "Option");
      EXPECT_EQ(task["params"]["action"]["params"]["value"], c.value);
      // JSON equality treats 2048 and 2048.0 as equal, so the type is compared as well. Without
      // this line a whole number written as a float would pass.
      EXPECT_EQ(task["params"]["action"]["params"]["value"].type(), c.value.type());
    }
  }
  // The public build() hands an option to the same builder along with the category. The option is
  // identified by the number in name, 0 for ROE, and not by its text.
  EXPECT_EQ(ea::build("ROE", {{"value", 4}}, "plane"),
            json::parse(R"({"id":"WrappedAction","params":{"action":{"id":"Option","params":{"name":0,"value":4}}}})"));
  // Called directly, the option builder fails on the missing option number, so its message differs
  // from the one build() gives for the same id.
  EXPECT_EQ(refusal([] { ea::_build_option("RADAR_USING", json::object(), std::nullopt); }),
            "'RADAR_USING' has no OptionName number.");
  // The scope object needs a name to live until the end of the test; a temporary would be gone
  // before the refusal is worded. The value 9 is outside ROE's 0 to 4 for a plane.
  pk::RefusedWasScope changed("changed");
  EXPECT_NE(refusal([] { ea::_build_option("ROE", {{"value", 9}}, "plane"); }).find("Nothing was changed."),
            std::string::npos);
}

TEST_F(Actions, KindChecksUnderEitherName) {
  // A refusal names the field in snake case and keeps the caller's own name.
  try {
    // Reaching FAIL() means nothing was thrown. It also returns from the test, so the checks
    // further down are then skipped.
    ea::check_kinds("WIDGET", {{"unitIdCarrier", "7"}});
    FAIL();
  } catch (const pk::WrongKind& e) {
    EXPECT_EQ(e.name, "unit_id_carrier");
    EXPECT_EQ(e.given, std::optional<std::string>("unitIdCarrier"));
    EXPECT_STREQ(e.what(), "unit_id_carrier must be a number, not '7'. Nothing was added.");
  }
  // The float 7.0 is narrowed to 7, null passes for a text field, and an unknown name goes through
  // untouched. The dumps are compared because == would not tell 7 from 7.0.
  json checked = ea::check_kinds("WIDGET", {{"unit_id_carrier", 7.0}, {"label", nullptr}, {"zzz", "x"}});
  EXPECT_EQ(checked.dump(), R"({"unit_id_carrier":7,"label":null,"zzz":"x"})");
  // The weapon field is held to the editor's weapon classes after its kind check.
  EXPECT_EQ(ea::check_kinds("CARPET_BOMBING", {{"weapon_type", 240}}), json({{"weapon_type", 240}}));
  try {
    // The value is a proper number, so it passes the kind check and is refused by the weapon check
    // that follows. Both report through WrongKind, so one handler covers them.
    ea::check_kinds("CARPET_BOMBING", {{"weapon_type", 68719476736LL}});
    FAIL();
  } catch (const pk::WrongKind& e) {
    EXPECT_EQ(e.given, std::optional<std::string>("weapon_type"));
    EXPECT_NE(std::string(e.what()).find("weapon_type 68719476736 is not a weapon the Mission Editor offers"),
              std::string::npos);
  }
  // An option's value is left alone here, even plain text, because judging it is the option
  // builder's work and may depend on the group's category.
  EXPECT_EQ(ea::check_kinds("ROE", {{"value", "anything"}}), json({{"value", "anything"}}));
  // The sets use the editor's keys, not the snake case spellings. The text field label and the
  // list field path belong to neither set.
  EXPECT_EQ(ea::number_fields("WIDGET"), (std::set<std::string>{"altitude", "unitIdCarrier"}));
  EXPECT_EQ(ea::boolean_fields("WIDGET"), std::set<std::string>{"enabled"});
  EXPECT_TRUE(ea::number_fields("ROE").empty());
  // An empty string means no refusal. The check looks for text in number fields, so a number given
  // for the text field label and an unknown field both pass.
  EXPECT_EQ(refusal([] { ea::refuse_text_for_numbers("WIDGET", {{"label", 5}, {"bogus", "x"}}); }), "");
  EXPECT_EQ(refusal([] { ea::refuse_text_for_numbers("WIDGET", {{"altitude", "high"}}); }),
            "altitude must be a number, not 'high'. Nothing was added.");
  EXPECT_EQ(refusal([] { ea::refuse_non_booleans("WIDGET", {{"enabled", 1}}); }),
            "enabled must be true or false, not 1. Nothing was added.");
}

// editor_has_no() returns a sentence when the editor's panel lacks a requested setting and an
// empty string otherwise. The sentence starts with a space so that it can be appended to another
// refusal.
TEST_F(Actions, PanelFieldsAndTheEditorHasNoSentence) {
  EXPECT_EQ(ea::_seed_and_panel("SET_CALLSIGN"),
            (std::vector<std::string>{"callname", "number", "callsign", "callnameFlag"}));
  EXPECT_TRUE(ea::_panel_fields("SHIP_HOLD_POINT").empty());
  EXPECT_TRUE(ea::_panel_fields("ROE").empty());
  // Names are matched loosely: unitId counts as unit_id, and engagement_dist_max_m counts as
  // engagement_dist_max with its trailing _m ignored.
  EXPECT_EQ(ea::editor_has_no("Escort", {"last_waypoint", "engagement_dist_max_m", "unitId", "target_types"}), "");
  // The longer ending _m_s is not reduced to last_wpt_index, so that name is reported. Missing
  // names keep the caller's order, while the available settings are sorted.
  EXPECT_EQ(ea::editor_has_no("Escort", {"foo", "last_wpt_index_m_s", "bar"}),
            " The Mission Editor has no foo or last_wpt_index_m_s or bar setting on EscortTaskAction either; its "
            "settings there are: engagement_dist_max, group_id, last_wpt_index, last_wpt_index_flag, "
            "last_wpt_index_flag_changed_manually, no_target_types, target_types, unit_id.");
  EXPECT_EQ(ea::editor_has_no("CarpetBombing", {"weapon_type", "altitude_m"}), "");
  EXPECT_NE(ea::editor_has_no("CarpetBombing", {"group_attack"}), "");  // a seeded field the panel does not offer
  EXPECT_EQ(ea::editor_has_no("Widget", {"foo"}), "");                  // no panel row
  EXPECT_EQ(ea::editor_has_no("Nothing at all", {"foo"}), "");
}

TEST_F(Actions, ReferenceFieldsAndTheTargetRule) {
  // The match is case sensitive and made on the editor's spelling. unitIdTransport counts as a
  // unit because a capitalised word follows unitId, but groupIds does not count as a group, so a
  // bare prefix test would be too wide.
  for (auto [key, kind] : std::vector<std::pair<const char*, std::optional<std::string>>>{
           {"groupId", "group"}, {"zoneId", "zone"}, {"unitId", "unit"}, {"unitIdTransport", "unit"},
           {"groupIds", std::nullopt}, {"GroupId", std::nullopt}, {"unitid", std::nullopt}, {"group_id", std::nullopt}})
    EXPECT_EQ(ea::_ref_kind(key), kind) << key;
  using Refs = std::vector<std::pair<std::string, std::string>>;
  // EPLRS accepts a groupId when built, yet the field is not listed as a reference.
  EXPECT_EQ(ea::reference_fields("EPLRS"), Refs{});
  EXPECT_EQ(ea::reference_fields("ATTACH_TRAILER"), (Refs{{"unitIdTractor", "unit"}, {"unitIdTrailer", "unit"}}));
  EXPECT_EQ(ea::target_fields("ATTACH_TRAILER"), (std::vector<std::string>{"unitIdTractor", "unitIdTrailer"}));
  // A target need not be a unit or group: the zone is required alongside the transport.
  EXPECT_EQ(ea::target_fields("EXTERNAL_CARGO_UNLOAD"), (std::vector<std::string>{"unitIdTransport", "zoneId"}));
  EXPECT_TRUE(ea::target_fields("GROUND_ESCORT").empty());
  // Having references does not make them required: ESCORT lists groupId and unitId at the end of
  // this test, yet has no target fields.
  EXPECT_TRUE(ea::target_fields("ESCORT").empty());
  EXPECT_TRUE(ea::target_fields("ORBIT").empty());
  EXPECT_EQ(ea::reference_fields("WIDGET"), (Refs{{"unitIdCarrier", "unit"}}));
  EXPECT_TRUE(ea::target_fields("WIDGET").empty());  // the seed sets its reference
  EXPECT_EQ(ea::reference_fields("ESCORT"), (Refs{{"groupId", "group"}, {"unitId", "unit"}}));
}

}  // namespace
