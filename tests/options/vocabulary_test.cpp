// The MISSION OPTIONS panel's vocabulary: a caller's values parsed into stored ones, the panel's words,
// and the Extended F10 view's roles table edited and reported.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/mission/settings/mission_options.h"

namespace {

namespace mo = wendral::mission_options;
using json = nlohmann::ordered_json;
using kestrix::Value;

// Checks the mission options in both directions: parse turns a caller's JSON into the stored value
// or throws NotAnOption, and label_for turns a stored value back into the panel's word. The roles
// tests start from default_roles_table, pass it through _edit_roles, which hands back an edited
// table, and read tables back as JSON with roles_report. Refusals are compared as whole sentences,
// so a change of wording in the library has to be repeated here.
struct ParseCase {
  const char* name;
  json given;
  std::optional<Value> stored;  // none: refused with `refusal`
  const char* refusal = "";
};

TEST(MissionOptionsParse, CallersValuesBecomeTheStoredOnesOrTheirRefusal) {
  // The JSON type of the given value matters as much as its content. For birds 10.0 passes as the
  // whole number 10, while true and "50" are refused; for labels the text "3" does pass. 1005 and
  // -10 are whole numbers, so they get the sentence about steps rather than the one about whole
  // numbers.
  const ParseCase cases[] = {
      {"unlimited_fuel", false, Value(false)},
      {"unlimited_fuel", 0, std::nullopt,
       "unlimited_fuel is on or off: give true or false (or null to stop enforcing it). 0 is neither."},
      {"unlimited_fuel", "true", std::nullopt,
       "unlimited_fuel is on or off: give true or false (or null to stop enforcing it). 'true' is neither."},
      {"birds", 10.0, Value(10)},
      {"birds", 1000, Value(1000)},
      {"birds", 0, Value(0)},
      {"birds", 12.5, std::nullopt, "birds is a whole number from 0 to 1000. 12.5 is not one."},
      {"birds", true, std::nullopt, "birds is a whole number from 0 to 1000. true is not one."},
      {"birds", "50", std::nullopt, "birds is a whole number from 0 to 1000. '50' is not one."},
      {"birds", 1005, std::nullopt,
       "birds is 0 to 1000 in steps of 10, as the Mission Editor's slider moves. 1005 is not one of those."},
      {"birds", -10, std::nullopt,
       "birds is 0 to 1000 in steps of 10, as the Mission Editor's slider moves. -10 is not one of those."},
      {"labels", "symbol only", Value(3)},
      {"labels", "Symbol-Only", Value(3)},
      {"labels", 3, Value(3)},
      {"labels", "3", Value(3)},
      {"labels", 0, Value(0)},
      {"labels", false, std::nullopt,
       "labels is one of 'FULL', 'ABBREVIATED', 'SYMBOL ONLY', 'DOT NEUTRAL', 'NO LABELS'. false is not one of them."},
      {"spotting_dots", "1", Value(1)},
      {"spotting_dots", "1PIXEL", Value(1)},
      {"spotting_dots", 3.0, Value(3)},
      {"civ_traffic", "off", Value("")},
      {"civ_traffic", "", Value("")},
      {"civ_traffic", "none", std::nullopt,
       "civ_traffic is one of 'OFF', 'LOW', 'MEDIUM', 'HIGH'. 'none' is not one of them."},
      {"g_effects", "None", Value("none")},
      {"g_effects", "none", Value("none")},
      {"f10_view", "fog of war", Value("optview_allies")},
      {"f10_view", "Fog-of-War", Value("optview_allies")},
      {"f10_view", "allies", Value("optview_allies")},
      {"f10_view", "optview_allies", Value("optview_allies")},
      {"f10_view", "allies only", Value("optview_onlyallies")},
      {"f10_view", "alliesOnly", Value("optview_onlyallies")},
      {"f10_view", "extended", Value("optview_extended")},
      {"f10_view", "my_ac", Value("optview_myaircraft")},
      {"f10_view", "everything", std::nullopt,
       "f10_view is one of 'Map Only', 'My A/C', 'Fog of War', 'Allies Only', 'All', 'Extended'. 'everything' is not "
       "one of them."},
      {"supercarrier_1mc", true, Value(true)},
  };
  for (const ParseCase& c : cases) {
    // The dump keeps quotes, so a failure tells the row with 3 from the row with "3".
    SCOPED_TRACE(std::string(c.name) + " " + c.given.dump());
    // This asks whether a stored value is expected, not whether it is true: the row expecting
    // Value(false) takes this branch too.
    if (c.stored) {
      Value got = mo::parse(c.name, c.given);
      EXPECT_EQ(got, *c.stored);
    } else {
      // Caught by hand because the sentence is compared as well as the type. An exception of
      // another type leaves the test body, and the rows after it do not run.
      try {
        mo::parse(c.name, c.given);
        ADD_FAILURE() << "not refused";
      } catch (const mo::NotAnOption& e) {
        EXPECT_EQ(std::string(e.what()), c.refusal);
      }
    }
  }
}

TEST(MissionOptionsParse, ThePanelsWordForAStoredValue) {
  const struct {
    const char* name;
    Value stored;
    std::optional<std::string> label;
  } cases[] = {
      {"labels", Value(1), "FULL"},        {"labels", Value(true), std::nullopt},
      {"civ_traffic", Value(""), "OFF"},   {"birds", Value(10), std::nullopt},
      {"spotting_dots", Value(3.0), std::nullopt},
      {"f10_view", Value("optview_allies"), "Fog of War"},
      {"f10_view", Value("optview_extended"), "Extended"},
  };
  // The type of the stored value counts: labels has a word for 1 but none for true, and
  // spotting_dots has none for 3.0, although parse accepts 3.0 from a caller and stores 3.
  for (const auto& c : cases) EXPECT_EQ(mo::label_for(c.name, c.stored), c.label) << c.name;
  // A checkbox and a plain number have no list of words, so a caller gets an empty list rather
  // than an error.
  EXPECT_TRUE(mo::choices("unlimited_fuel").empty());
  EXPECT_TRUE(mo::choices("birds").empty());
  auto views = mo::choices("f10_view");
  ASSERT_EQ(views.size(), 6u);
  // A choice is a pair of the panel's word and the stored value, in that order, and Extended
  // closes the list.
  EXPECT_EQ(views.back(), (std::pair<std::string, json>{"Extended", "optview_extended"}));
  // Adding or removing an option means changing this count.
  EXPECT_EQ(mo::NAMES().size(), 26u);
  EXPECT_EQ(mo::spec("supercarrier_1mc")["kind"], "checkbox");
}

// The text is a bare Lua table, and the prefix makes it an assignment that loads can read. The
// result of find is dereferenced unchecked, so the text must parse. The Value is returned by value
// because the loaded table is a temporary of this statement.
Value roles_of(const std::string& lua) { return *kestrix::loads("t = " + lua)->find("t"); }

// Gives the sentence of the refusal and drops the edited table. A request that goes through throws
// nothing, so it cannot match an expected sentence and its row fails.
std::string refusal_of(const Value& base, const json& request) {
  try {
    mo::_edit_roles(&base, request);
  } catch (const mo::NotAnOption& e) {
    return e.what();
  }
  return "";
}

TEST(ExtendedViewRoles, EveryMalformedRequestIsRefusedWithItsSentence) {
  const Value base(mo::default_roles_table());
  const std::string kinds = "planes, helicopters, ground, naval, weapons", sides = "allies, enemies, neutral";
  // In nlohmann's brace form a list of pairs that each start with a string becomes an object, so
  // {{"view", "All"}} is {"view": "All"}. The sentences quote the caller's spelling: NAVAL is
  // understood as a kind, yet comes back as written. Stored view names are not folded that way, so
  // OPTVIEW_ALLIES is refused.
  const std::pair<json, std::string> cases[] = {
      {json::object(), "f10_view_roles is {role: {view, layers}} with at least one role. The roles are: pilot, "
                       "jtac_operator, tactical_cmdr, observer, spectator, airboss_lso."},
      {json::array(), "f10_view_roles is {role: {view, layers}} with at least one role. The roles are: pilot, "
                      "jtac_operator, tactical_cmdr, observer, spectator, airboss_lso."},
      {{{"Forward observer", {{"view", "All"}}}},
       "'Forward observer' is not a role of the Extended F10 view. The roles are: pilot, jtac_operator, "
       "tactical_cmdr, observer, spectator, airboss_lso."},
      {{{"pilot", {{"view", "All"}, {"colour", 1}}}},
       "pilot: a role takes `view`, `layers`, or both; ['colour'] is not one of them."},
      {{{"pilot", json::object()}}, "pilot: a role takes `view`, `layers`, or both."},
      {{{"pilot", {{"view", "Extended"}}}},
       "pilot: a role's view is one of 'Map Only', 'My A/C', 'Fog of War', 'Allies Only', 'All'. 'Extended' is not "
       "one of them."},
      {{{"pilot", {{"view", "OPTVIEW_ALLIES"}}}},
       "pilot: a role's view is one of 'Map Only', 'My A/C', 'Fog of War', 'Allies Only', 'All'. 'OPTVIEW_ALLIES' "
       "is not one of them."},
      {{{"pilot", {{"layers", json::object()}}}},
       "pilot: layers is {kind: {side: true or false}}. The kinds are " + kinds + "; the sides are " + sides + "."},
      {{{"pilot", {{"layers", {{"Grounds", {{"allies", true}}}}}}}},
       "pilot: 'Grounds' is not a unit layer. The kinds are " + kinds + "."},
      {{{"pilot", {{"layers", {{"naval", true}}}}}}, "pilot: naval takes {side: true or false}. The sides are " + sides + "."},
      {{{"pilot", {{"layers", {{"naval", {{"friends", true}}}}}}}}, "pilot: 'friends' is not a side. The sides are " + sides + "."},
      {{{"pilot", {{"layers", {{"NAVAL", {{"allies", 1}}}}}}}},
       "pilot: NAVAL allies is shown or hidden: give true or false. 1 is neither."},
      {{{"pilot", {{"layers", {{"Ground", {{"allies", "true"}}}}}}}},
       "pilot: Ground allies is shown or hidden: give true or false. 'true' is neither."},
      {{{"pilot", {{"layers", {{"Ground", {{"allies", nullptr}}}}}}}},
       "pilot: Ground allies is shown or hidden: give true or false. null is neither."},
  };
  for (const auto& [request, sentence] : cases) EXPECT_EQ(refusal_of(base, request), sentence) << request.dump();
  // A refusal in a later role leaves the table as it was, earlier roles included.
  const Value before = base.clone();
  // The ordered JSON keeps pilot ahead of spectator, so a valid edit comes before the bad one. The
  // earlier copy is a clone, so a change made in place to base would show in the comparison.
  EXPECT_NE(refusal_of(base, {{"pilot", {{"view", "Map Only"}}}, {"spectator", {{"view", "x"}}}}), "");
  EXPECT_EQ(base, before);
}

TEST(ExtendedViewRoles, AnEditChangesOnlyWhatItNamesAndTheReportFollowsThePanel) {
  const Value base(mo::default_roles_table());
  kestrix::TableRef edited = mo::_edit_roles(&base, {{"PILOT", {{"layers", {{"planes", {{"enemies", false}}}}}}}});
  Value expected = base.clone();
  // Key 1 of the table is the pilot, and key 1 of the mask is planes seen for enemies. Comparing
  // the whole table proves that no other cell moved.
  expected.table()->find(1)->table()->find("visibleUnitLayersMask")->table()->set(1, Value(false));
  EXPECT_EQ(Value(edited), expected);

  // Names of the panel fold to roles; a stored entry without the editor's shape starts from the preset.
  Value held = roles_of("{ [3] = { f10ViewOption = 'optview_onlymap' }, [6] = { f10ViewOption = 'x', "
                        "visibleUnitLayersMask = { [0] = false } }, extra = 1 }");
  // Entry 3 has no mask, so it is filled from the preset before its view is set. Entry 6 has one,
  // so its mask is kept as it is and only the view 'x' is replaced.
  kestrix::TableRef t = mo::_edit_roles(&held, {{"Tactical cmdr", {{"view", "fog of war"}}},
                                                {"Airboss/LSO", {{"view", "optview_myaircraft"}}}});
  const Value tv(t);
  json report = mo::roles_report(&tv);
  EXPECT_EQ(report["tactical_cmdr"]["view"], "Fog of War");
  EXPECT_EQ(report["tactical_cmdr"]["layers"]["weapons"]["neutral"], true);
  EXPECT_EQ(report["airboss_lso"]["value"], "optview_myaircraft");
  EXPECT_EQ(report["airboss_lso"]["layers"]["planes"]["allies"], false);
  // The held mask has only key 0, planes for allies. A cell that is not stored is reported as
  // null, neither shown nor hidden.
  EXPECT_EQ(report["airboss_lso"]["layers"]["planes"]["enemies"], nullptr);
  EXPECT_TRUE(t->contains("extra"));
  // The report covers the roles the table holds; neither the edit nor the report adds the missing
  // ones.
  EXPECT_FALSE(report.contains("pilot"));

  json all = mo::roles_report(&base);
  std::vector<std::string> order;
  for (const auto& [role, r] : all.items()) {
    order.push_back(role);
    EXPECT_EQ(r["view"], "All");
    EXPECT_EQ(r["value"], "optview_all");
    for (const auto& [kind, by_side] : r["layers"].items())
      for (const auto& [side, shown] : by_side.items()) EXPECT_EQ(shown, true) << role << kind << side;
  }
  // The panel's order differs from the order of the keys: spectator is key 5 and pilot key 1. The
  // report has to be an ordered JSON for this to hold.
  EXPECT_EQ(order, (std::vector<std::string>{"spectator", "pilot", "airboss_lso", "jtac_operator", "tactical_cmdr",
                                             "observer"}));
  // A value that is not a table, or a table keyed by the string '1' instead of the number 1, gives
  // an empty report and no error.
  for (const Value& odd : {Value(), Value("roles"), roles_of("{ ['1'] = { f10ViewOption = 'optview_all', "
                                                                "visibleUnitLayersMask = {} } }")})
    EXPECT_EQ(mo::roles_report(&odd), json::object());
  const Value odd_view = roles_of("{ [5] = { f10ViewOption = 'optview_extended', visibleUnitLayersMask = {} } }");
  // Extended is a view of the mission, not one a role can take, so there is no word for it here,
  // but the raw value is still reported.
  EXPECT_EQ(mo::roles_report(&odd_view)["spectator"]["view"], nullptr);
  EXPECT_EQ(mo::roles_report(&odd_view)["spectator"]["value"], "optview_extended");
}

TEST(ExtendedViewRoles, ThePresetsEntriesAreNotShared) {
  kestrix::TableRef a = mo::default_roles_table();
  a->find(1)->table()->find("visibleUnitLayersMask")->table()->set(0, Value(false));
  // Roles 1 and 2 come from the same call, so this fails if the entries of one table share a mask;
  // the next check fails if two calls do.
  EXPECT_EQ(*a->find(2)->table()->find("visibleUnitLayersMask")->table()->find(0), Value(true));
  EXPECT_EQ(*mo::default_roles_table()->find(1)->table()->find("visibleUnitLayersMask")->table()->find(0), Value(true));
}

}  // namespace
