// get_mission_options and set_mission_options on missions: the table as a save writes it, the options
// nested in a plugin's table, the roles table beside the Extended view, and a read that changes nothing.
#include <gtest/gtest.h>

#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/mission/settings/mission_options.h"

namespace {

using write_test::Call;
using write_test::Server;
using json = nlohmann::ordered_json;
using kestrix::Value;

// A new mission whose forcedOptions table is the given Lua table.
std::string with_options(Server& s, const std::string& lua) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  // The text is parsed as an assignment to t, and the value found under t replaces the whole
  // forcedOptions table.
  session.mission->mission->set("forcedOptions", *kestrix::loads("t = " + lua)->find("t"));
  // Cleared after the setup, so that a dirty session later in a test can only come from the tool
  // call.
  session.dirty = false;
  return session.session_id;
}

// Looks at the table a save would write, not the one the session holds. The static reference keeps
// that table alive for the returned pointer, and the next call replaces it, so use a result before
// asking again. Null means that no forcedOptions is saved.
const Value* saved_options(Server& s, const std::string& id) {
  static kestrix::TableRef keep;
  keep = wendral::model_rules::mission_table(*s.session(id).mission);
  return keep->find("forcedOptions");
}

TEST(EnforcedOptions, PluginTablesAndOtherKeysAreReportedAndChangedWhereTheyStand) {
  struct Case {
    const char* held;
    json options;
    const char* saved;         // the saved forcedOptions, as Lua
    json other;                // other_keys_in_the_file, null when absent
    // Names expected in the reply's changed list, in order. An empty list also means the session
    // must stay clean.
    std::vector<std::string> changed;
  };
  // Releasing both Supercarrier options removes the nested table once it is empty, while a
  // leftover lso = 1 keeps it and is reported as another key. A Supercarrier that is text gives
  // way to a table when an option inside it is set. In the last case fuel is already false and
  // birds is absent, so setting false and releasing birds change nothing.
  const Case cases[] = {
      {"{ Supercarrier = { deck_crew = true, speakers_enabled = false } }",
       {{"supercarrier_deck_crew", nullptr}, {"supercarrier_1mc", nullptr}}, "{}", nullptr,
       {"supercarrier_deck_crew", "supercarrier_1mc"}},
      {"{ Supercarrier = { deck_crew = true, speakers_enabled = false, lso = 1 } }",
       {{"supercarrier_deck_crew", nullptr}, {"supercarrier_1mc", nullptr}}, "{ Supercarrier = { lso = 1 } }",
       {{"Supercarrier", {{"lso", 1}}}}, {"supercarrier_deck_crew", "supercarrier_1mc"}},
      {"{ Supercarrier = 'on' }", {{"supercarrier_deck_crew", false}}, "{ Supercarrier = { deck_crew = false } }",
       nullptr, {"supercarrier_deck_crew"}},
      {"{ wakeTurbulence = true, cockpitStatusGreenMessages = 2 }", {{"wake_turbulence", nullptr}},
       "{ cockpitStatusGreenMessages = 2 }", {{"cockpitStatusGreenMessages", 2}}, {"wake_turbulence"}},
      {"{ fuel = false }", {{"unlimited_fuel", false}, {"birds", nullptr}}, "{ fuel = false }", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    // A new server for each case, so no session carries over.
    Server s;
    std::string id = with_options(s, c.held);
    Call r = s.call("set_mission_options", {{"mission_id", id}, {"options", c.options}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["changed"], json(c.changed));
    // A missing key is turned into null here, so a case expecting null accepts both an absent key
    // and a null one.
    EXPECT_EQ(r.reply.contains("other_keys_in_the_file") ? r.reply["other_keys_in_the_file"] : json(nullptr), c.other);
    EXPECT_EQ(*saved_options(s, id), *kestrix::loads(std::string("t = ") + c.saved)->find("t"));
    // Only the fuel case expects false here, as its changed list is empty.
    EXPECT_EQ(s.session(id).dirty, !c.changed.empty());
  }
}

// The four calls work on one session and build on each other: the preset made by the first is what
// the refusal must preserve and what the third edits. Their order matters.
TEST(EnforcedOptions, TheRolesTableBelongsToTheExtendedView) {
  Server s;
  // A view already Extended without a table gets the preset on any change.
  std::string id = with_options(s, "{ optionsView = 'optview_extended', Supercarrier = 'x' }");
  // Only birds is set, yet the reply must hold six roles, because the view was already Extended.
  Call r = s.call("set_mission_options", {{"mission_id", id}, {"options", {{"birds", 20}}}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["f10_view_roles"].size(), 6u);
  // No Supercarrier option is set in this call, so the text value stays as it was and is reported
  // as it stands.
  EXPECT_EQ(r.reply["other_keys_in_the_file"], json({{"Supercarrier", "x"}}));
  // Roles with the view released in the same call are refused, and nothing changes.
  const std::string before = write_test::saved_state(s.session(id));
  Call refused = s.call("set_mission_options", {{"mission_id", id}, {"options", {{"f10_view", nullptr}}},
                                                 {"f10_view_roles", {{"pilot", {{"view", "All"}}}}}});
  ASSERT_TRUE(refused.refused);
  // rfind with position 0 matches only at the start, so the beginning of the message is fixed and
  // the rest may change.
  EXPECT_EQ(refused.text.rfind("set_mission_options changed nothing. f10_view_roles sets the roles", 0), 0u);
  EXPECT_EQ(write_test::saved_state(s.session(id)), before);
  // Roles alone edit the table the mission holds.
  Call roles = s.call("set_mission_options", {{"mission_id", id}, {"f10_view_roles", {{"observer", {{"view", "Map Only"}}}}}});
  ASSERT_FALSE(roles.refused) << roles.text;
  EXPECT_EQ(roles.reply["changed"], json({"f10_view_roles"}));
  EXPECT_EQ(roles.reply["f10_view_roles"]["observer"]["view"], "Map Only");
  // Another view: neither the flag nor the roles are reported, and the table is not saved.
  Call other = s.call("set_mission_options", {{"mission_id", id}, {"options", {{"f10_view", "All"}}}});
  ASSERT_FALSE(other.refused) << other.text;
  EXPECT_FALSE(other.reply.contains("f10_view_is_extended"));
  EXPECT_FALSE(other.reply.contains("f10_view_roles"));
  // The reply leaving the roles out does not prove that they are gone, so the saved table is
  // checked too.
  EXPECT_FALSE(saved_options(s, id)->table()->contains("optionsViewExtended"));
}

TEST(EnforcedOptions, ReadingAFilesOptionsChangesNothing) {
  for (const char* name : {"g-effect-game.miz", "TTI_GC_SC_1.68a.miz", "big-formation.miz"}) {
    // GTEST_SKIP returns from the test, so a missing fixture also ends the loop for the names
    // after it.
    if (!std::filesystem::exists(write_test::fixture(name))) GTEST_SKIP() << "no shared fixture " << name;
    Server s;
    std::string id = s.open(name);
    // Taken after opening and before the read, so the comparison covers the read alone.
    const std::string before = write_test::saved_state(s.session(id));
    Call r = s.call("get_mission_options", {{"mission_id", id}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(write_test::saved_state(s.session(id)), before) << name;
    // An option is either enforced or left to the player, so the two sizes add up to 26 however
    // many a file enforces. Adding an option to the tool changes this total.
    EXPECT_EQ(r.reply["enforced"].size() + r.reply["left_to_the_player"].size(), 26u);
  }
}

TEST(EnforcedOptions, ACallWithoutOptionsIsRefusedListingThem) {
  Server s;
  std::string id = with_options(s, "{}");
  // Leaving options out and passing an empty object must give the same refusal.
  for (const json& args : {json{{"mission_id", id}}, json{{"mission_id", id}, {"options", json::object()}}}) {
    Call r = s.call("set_mission_options", args);
    ASSERT_TRUE(r.refused);
    // The names come from names_text(), so the expected text follows the list of options, while
    // the wording around them is fixed here.
    EXPECT_EQ(r.text, "set_mission_options takes options as {option: value}, with at least one option. The options "
                      "are: " + wendral::mission_options::names_text() + ".");
  }
  // with_options() cleared the flag, so this shows that neither refused call set it.
  EXPECT_FALSE(s.session(id).dirty);
}

}  // namespace
