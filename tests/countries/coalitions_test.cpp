// Coalition name forms, the mission's sides, country resolution and its refusals, and unfielded types.
#include <gtest/gtest.h>

#include "env.h"
#include "kestrix/lua_table.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/gamedata/ed_export_data.h"

namespace {

using namespace wendral;
using namespace wendral::coalitions;
using json = nlohmann::ordered_json;

// A mission root table from Lua text holding `mission = {...}`.
kestrix::TableRef mission_of(const std::string& lua) {
  // The Lua text must hold a top-level table named mission, because neither the lookup nor the
  // table conversion is checked before its result is dereferenced.
  return *kestrix::loads(lua)->find("mission")->if_table();
}

// Builds one entry of the coalition table. The entry ends in a comma, which Lua allows before a
// closing brace, so calls can be joined with + in whatever order a test wants. Names go between
// single quotes unescaped, so a name with an apostrophe would break the Lua text. For example,
// side("red", {{0, "Russia"}}) holds country = { { id = 0, name = 'Russia' }, }.
std::string side(const std::string& key, const std::vector<std::pair<int, std::string>>& countries) {
  std::string out = key + " = { name = '" + key + "', bullseye = { x = 0, y = 0 }, country = {";
  for (auto& [id, name] : countries) out += " { id = " + std::to_string(id) + ", name = '" + name + "' },";
  return out + " } },";
}

using countries_test::refusal;

// Country lookups depend on the installation found through the environment, so tests that resolve
// countries start from the bare machine. The name and side tests above touch no country list and
// use plain TEST.
class Coalitions : public countries_test::BareMachine {};

TEST(CoalitionNames, AllFormsAnyCaseToEachOutputForm) {
  struct Case {
    const char* in;
    const char* api;
    const char* model;
  };
  // Surrounding blanks, tabs and line breaks are dropped and case is ignored. The output forms
  // differ for the neutral side alone: singular for the API, plural for the mission model.
  for (Case c : {Case{" Neutrals ", "neutral", "neutrals"}, Case{"NEUTRAL", "neutral", "neutrals"},
                 Case{"neutral", "neutral", "neutrals"}, Case{"neutrals", "neutral", "neutrals"},
                 Case{"BLUE", "blue", "blue"}, Case{"Red", "red", "red"}, Case{"\tblue\n", "blue", "blue"}}) {
    EXPECT_EQ(to_api(c.in), c.api) << c.in;
    EXPECT_EQ(to_model(c.in), c.model) << c.in;
    // The airbase form is compared with the API column, so it takes the singular "neutral" too.
    EXPECT_EQ(to_airbase(c.in), c.api) << c.in;
    EXPECT_EQ(to_api(json(c.in)), c.api) << c.in;
  }
  // The refusal quotes the input with its blanks, although matching ignores them.
  EXPECT_EQ(refusal([] { to_api(" green "); }),
            "Unknown coalition ' green '. Valid values: 'blue', 'red', 'neutral'.");
  // JSON of another type is refused by the name of its type, with a message worded differently
  // from the one for an unknown string.
  EXPECT_EQ(refusal([] { to_model(json(3)); }), "Coalition must be a string, got integer. Valid values: blue, red, neutral.");
  EXPECT_EQ(refusal([] { to_airbase(json(nullptr)); }),
            "Coalition must be a string, got null. Valid values: blue, red, neutral.");
  EXPECT_THROW(to_api("neutralss"), CoalitionRefusal);
}

TEST(CoalitionSides, PresentSidesAndNewSides) {
  // Red is written first, yet blue must come first in the names, so the result does not follow the
  // order of the Lua text.
  auto m = mission_of("mission = { coalition = { " + side("red", {{0, "Russia"}}) + side("blue", {{2, "USA"}}) + " } }");
  EXPECT_EQ(coalition_names(*m), (std::vector<std::string>{"blue", "red"}));
  // A valid side that the mission lacks gives an empty result, while a word that names no side
  // throws, as "green" does below.
  EXPECT_FALSE(get_coalition(*m, "neutral"));
  EXPECT_EQ(*get_coalition(*m, "BLUE")->find("name")->if_text(), "blue");
  EXPECT_THROW(get_coalition(*m, "green"), CoalitionRefusal);

  // A new side is named in the model's plural form and starts with its bullseye at 0 and an empty
  // country table.
  auto n = new_coalition("neutrals");
  EXPECT_EQ(*n->find("name")->if_text(), "neutrals");
  EXPECT_EQ(*n->find("bullseye")->table()->find("x"), kestrix::Value(0.0));
  EXPECT_TRUE(n->find("country")->table()->empty());
  // This default is separate from the one above: 100, 100 here against the 0 that a new side gets.
  EXPECT_EQ(ED_MISSING_BULLSEYE().x, 100);
  EXPECT_EQ(ED_MISSING_BULLSEYE().y, 100);
}

TEST_F(Coalitions, ResolveCountryAndEachRefusal) {
  // Blue holds seven countries, one more than a refusal lists, so that the "and 1 more" ending is
  // reached. Sorted, USA comes last and is the one left out.
  auto m = mission_of("mission = { coalition = { " +
                      side("blue", {{2, "USA"}, {80, "CJTF Blue"}, {4, "UK"}, {5, "France"}, {6, "Germany"},
                                    {9, "Spain"}, {11, "Belgium"}}) +
                      side("red", {{0, "Russia"}}) + side("neutrals", {{20, "Italy"}}) + " } }");
  // The long name finds the table stored under the short name 'CJTF Blue', and the side is matched
  // without regard to case.
  auto cjtf = resolve_country(*m, "Blue", "combined joint task forces blue");
  EXPECT_EQ(*cjtf->find("id")->if_integer(), 80);
  // Comparing addresses shows that both spellings reach the very same table in the mission, so a
  // change made through one is seen through the other.
  EXPECT_EQ(resolve_country(*m, "blue", "usa").get(), resolve_country(*m, "blue", "USA").get());

  // Italy does stand on the neutral side here, and is still refused: the side itself is ruled out,
  // whatever its roster holds.
  EXPECT_EQ(refusal([&] { resolve_country(*m, "neutral", "Italy"); }),
            "Neutral countries cannot own units, so 'Italy' cannot have groups placed for it while it is neutral -- DCS "
            "does not allow it (the Mission Editor omits neutral countries from the unit Country list). Move it onto a "
            "side first with set_country_coalition(country='Italy', coalition='blue'|'red'), or use a country already "
            "on the side you want.");
  // The roster key is 'neutrals', but the message speaks of 'neutral', the form that callers pass
  // in.
  EXPECT_EQ(refusal([&] { resolve_country(*m, "blue", "Italy"); }),
            "Country 'Italy' is on the 'neutral' coalition, not 'blue', so units for it would not be on the side you "
            "asked for. Either move it with set_country_coalition(country='Italy', coalition='blue'), or use a country "
            "already on 'blue': Belgium, CJTF Blue, France, Germany, Spain, UK, and 1 more -- see get_mission_info for "
            "the full roster.");
  EXPECT_EQ(refusal([&] { resolve_country(*m, "red", "Atlantis"); }),
            "Country 'Atlantis' is not a DCS country. Country names are fixed by DCS and cannot be invented. Countries "
            "on 'red': Russia. See get_mission_info().mission.country_roster.assignable for countries that exist but "
            "are not yet on a side.");
  // The country is known by its long name but reported as 'UN', the name to hand to
  // set_country_coalition. Being real but on no side gives a different refusal from an invented
  // name.
  EXPECT_EQ(refusal([&] { resolve_country(*m, "red", "United Nations Peacekeepers"); }),
            "Country 'UN' is a real DCS country but is not on any coalition in this mission yet, so it cannot own "
            "units. Assign it first: set_country_coalition(country='UN', coalition='red') -- that adds it to the "
            "mission, the same as the Mission Editor's Changing Coalitions screen. Then retry this call. See "
            "get_mission_info().mission.country_roster.assignable for every country available this way.");
  EXPECT_EQ(refusal([&] { resolve_country(*m, "red", "USA"); }).substr(0, 52),
            "Country 'USA' is on the 'blue' coalition, not 'red',");

  // With no neutral side in the mission the answer is the same, so the neutral rule is applied
  // before the check that the side is present.
  auto two = mission_of("mission = { coalition = { " + side("blue", {{2, "USA"}}) + side("red", {{0, "Russia"}}) + "} }");
  EXPECT_EQ(refusal([&] { resolve_country(*two, "neutral", "Italy"); }).substr(0, 40),
            "Neutral countries cannot own units, so '");
  // Russia is a real country on no side here, yet the refusal is about the absent red side, which
  // is therefore checked first.
  auto blue_only = mission_of("mission = { coalition = { " + side("blue", {{2, "USA"}}) + "} }");
  EXPECT_EQ(refusal([&] { resolve_country(*blue_only, "red", "Russia"); }),
            "This mission has no 'red' coalition. Present: ['blue'].");
  // USA is on blue in this mission, but an unknown side is refused whatever country is named.
  EXPECT_EQ(refusal([&] { resolve_country(*blue_only, 7 == 7 ? "purple" : "", "USA"); }),
            "Unknown coalition 'purple'. Valid values: 'blue', 'red', 'neutral'.");

  // Six countries list all six, with nothing after them.
  auto six = mission_of("mission = { coalition = { " +
                        side("blue", {{2, "USA"}, {4, "UK"}, {5, "France"}, {6, "Germany"}, {9, "Spain"}, {11, "Belgium"}}) +
                        "} }");
  std::string text = refusal([&] { resolve_country(*six, "blue", "Atlantis"); });
  EXPECT_NE(text.find("'blue': Belgium, France, Germany, Spain, UK, USA. See"), std::string::npos) << text;
}

TEST_F(Coalitions, UnassignedCountriesAreInternationalNamesInCodePointOrder) {
  auto m = mission_of("mission = { coalition = { " + side("blue", {{2, "USA"}}) + "} }");
  auto names = unassigned_countries(*m);
  // The order is by plain string comparison, so capitals sort before small letters: "CJTF Blue"
  // precedes "Canada" because 'J' comes before 'a'.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::count(names.begin(), names.end(), "USA"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "UN"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "United Nations Peacekeepers"), 0);
  EXPECT_LT(std::find(names.begin(), names.end(), "CJTF Blue"), std::find(names.begin(), names.end(), "Canada"));
  EXPECT_EQ(canonical_country("Combined Joint Task Forces Blue"), "CJTF Blue");
  EXPECT_EQ(country_class_by_name("cjtf red")->id, 81);
  EXPECT_FALSE(country_class_by_name("Atlantis"));
}

TEST_F(Coalitions, CountriesTheRosterIdListsNameAreOnTheirSide) {
  // USA has a country table on blue; CJTF Blue (80) and Russia (0) stand on their sides only in the
  // mission's roster of country ids.
  auto m = mission_of("mission = { coalitions = { blue = { 2, 80 }, red = { 0 } }, coalition = { " +
                      side("blue", {{2, "USA"}}) + side("red", {}) + "} }");
  // A country counts as assigned if its id is in the roster or it has a table, so both must be
  // consulted. Going by tables alone would offer CJTF Blue and Russia as free.
  auto names = unassigned_countries(*m);
  struct Case {
    const char* name;
    bool unassigned;
  };
  for (Case c : {Case{"USA", false}, Case{"CJTF Blue", false}, Case{"Russia", false}, Case{"UK", true},
                 Case{"UN", true}})
    EXPECT_EQ(std::count(names.begin(), names.end(), c.name), c.unassigned ? 1 : 0) << c.name;
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

  // Asked for on blue, Russia is refused as a country of red, not as one on no side.
  EXPECT_EQ(refusal([&] { resolve_country(*m, "blue", "Russia"); }),
            "Country 'Russia' is on the 'red' coalition, not 'blue', so units for it would not be on the side you "
            "asked for. Either move it with set_country_coalition(country='Russia', coalition='blue'), or use a "
            "country already on 'blue': CJTF Blue, USA.");
}

TEST_F(Coalitions, RefuseUnfieldedType) {
  // Unit lists as community-mod support extends them: appended to existing country rows.
  json& table = ed_export_data::countries();
  // The table is shared by the whole process, so a full copy is kept and put back at the end. Use
  // EXPECT rather than ASSERT in between: a failed ASSERT returns from the test and would leave
  // the altered lists to later tests.
  json saved = table;
  table["2"]["unit_types"] = json::array({"M-1 Abrams"});
  table["80"]["unit_types"] = json::array({"M-1 Abrams", "T-72B"});
  table["0"]["unit_types"] = json::array({"T-72B"});

  // Russia stands on red and on the neutral side, so that one country can be tried against a side
  // that has no combined country to suggest.
  auto m = mission_of("mission = { coalition = { " + side("blue", {{2, "USA"}}) + side("red", {{0, "Russia"}}) +
                      side("neutrals", {{0, "Russia"}}) + "} }");
  auto usa = resolve_country(*m, "blue", "USA");
  EXPECT_NO_THROW(refuse_unfielded_type(*m, *usa, "M-1 Abrams", "blue"));
  // No row lists this type, so there is no evidence that another country fields it, and it is let
  // through.
  EXPECT_NO_THROW(refuse_unfielded_type(*m, *usa, "Nobody-Fields-This", "blue"));
  // The id 999 has no row in the table, so nothing can be said about its units, even for a type
  // that other rows list.
  auto atlantis = mission_of("mission = { id = 999 }");
  EXPECT_NO_THROW(refuse_unfielded_type(*m, *atlantis, "T-72B", "blue"));

  // CJTF Blue lists T-72B and USA does not, so the refusal can suggest it. It is not on blue in
  // this mission, which adds the closing instruction to assign it first.
  EXPECT_EQ(refusal([&] { refuse_unfielded_type(*m, *usa, "T-72B", "BLUE"); }),
            "USA does not field 'T-72B' in DCS: the Mission Editor does not offer it for that country, and changing a "
            "group's country in the editor replaces units the new country does not field. Nothing was built. To field "
            "it on the blue side, place it under 'CJTF Blue' (\"CJTF Blue\"), which fields every type -- that is how "
            "DCS mixes equipment on one side. This mission has not put 'CJTF Blue' on blue yet: "
            "set_country_coalition(country='CJTF Blue', coalition='blue') first.");
  auto russia = resolve_country(*m, "red", "Russia");
  // The side argument decides the advice, not the side that the country table came from. For the
  // neutral side there is no combined country to name, so the text stops after "Nothing was
  // built."
  EXPECT_EQ(refusal([&] { refuse_unfielded_type(*m, *russia, "M-1 Abrams", "neutrals"); }),
            "Russia does not field 'M-1 Abrams' in DCS: the Mission Editor does not offer it for that country, and "
            "changing a group's country in the editor replaces units the new country does not field. Nothing was "
            "built.");
  // The type is named between single quotes, whatever it holds.
  table["0"]["unit_types"].push_back("Bob's Truck");
  // The type had to be added to Russia's row first, since a type in no row is not refused.
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(refusal([&] { refuse_unfielded_type(*m, *usa, "Bob's Truck", "blue"); }).rfind(
                "USA does not field 'Bob's Truck' in DCS: ", 0),
            0u);
  // With CJTF Blue already on the side the suggestion stays, but the instruction to assign it is
  // dropped.
  auto with_cjtf = mission_of("mission = { coalition = { " + side("blue", {{2, "USA"}, {80, "CJTF Blue"}}) + "} }");
  std::string text = refusal([&] { refuse_unfielded_type(*with_cjtf, *usa, "T-72B", "blue"); });
  EXPECT_EQ(text.find("This mission has not put"), std::string::npos);
  EXPECT_NE(text.find("place it under 'CJTF Blue'"), std::string::npos);
  // Later tests in this process read the same table, so this has to stay the last step.
  table = saved;
}

}  // namespace
