// The SAM and early-warning radar site tools through the server: the built-in layouts, the template choice,
// unit names and components, the CJTF substitution, the refusals in their order each leaving the mission as it
// was, a failure after the build decided undone whole (the CJTF move too), and a site saved and reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../support/closed_refusal.h"
#include "../support/terrain_pack.h"
#include "../support/test_env.h"
#include "../write/support.h"
#include "support.h"
#include "kestrix/lua_table.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/errors.h"
#include "wendral/tools/sites/templates.h"
#include "wendral/triggers/tree_clear.h"

namespace {

using namespace write_test;
namespace tg = wendral::tools::templates;

const std::string kFixtures = WENDRAL_TEST_FIXTURES;

// The shared surroundings with the site fixture's templates.
struct Surroundings : templates_test::Surroundings {
  explicit Surroundings(const std::string& templates = kFixtures + "/site-templates/templates.lua")
      : templates_test::Surroundings(templates) {}
};

using templates_test::caucasus;

constexpr double CX = -10000.0, CY = 300000.0;

json site(const std::string& id, const std::string& name, const std::string& country = "Russia",
          const std::string& coalition = "red") {
  return {{"mission_id", id}, {"coalition", coalition}, {"country", country}, {"name", name},
          {"position", {{"x", CX}, {"y", CY}}}};
}

json with(json args, const json& more) {
  for (auto it = more.begin(); it != more.end(); ++it) args[it.key()] = it.value();
  return args;
}

using templates_test::whole_mission;

using templates_test::group_named;

using templates_test::at;

std::vector<kestrix::TableRef> units(kestrix::Table& g) {
  std::vector<kestrix::TableRef> out;
  for (const kestrix::Value& u : kestrix::_lua_list(g.find("units"))) out.push_back(*u.if_table());
  return out;
}

std::string text(const kestrix::Table& t, const char* key) { return *t.find(key)->if_text(); }

// The bearing (degrees clockwise from north) and distance of a unit from the site's point.
std::pair<double, double> polar(const kestrix::Table& u) {
  const double dx = at(u, "x") - CX, dy = at(u, "y") - CY;
  double b = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
  if (b < 0) b += 360.0;
  return {b, std::hypot(dx, dy)};
}

TEST(SiteLayouts, BuiltInLayoutsStandWhereTheirTablesPutThem) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  struct Probe {
    std::size_t unit;  // 0-based
    double bearing, distance, heading;
    const char* name;
  };
  struct Case {
    const char* tool;
    json extra;
    std::size_t count;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      // SA-2 with six launchers: the ring at 110 m, each facing out; at heading 350 the second reads 50.
      {"create_sa2_site", {{"launcher_count", 6}, {"heading", 350}}, 9,
       {{0, 0, 0, 350, "S Fan Song"}, {2, 50, 110, 50, "S LN 2"}, {7, 170, 170, 350, "S Flat Face"},
        {8, 140, 150, 350, "S Power"}}},
      {"create_sa2_site", {{"launcher_count", 2}}, 5, {{1, 0, 110, 0, "S LN 1"}, {2, 180, 110, 180, "S LN 2"}}},
      {"create_sa3_site", {{"launcher_count", 1}}, 3, {{0, 180, 200, 0, "S SR"}, {2, 0, 150, 0, "S LN"}}},
      {"create_sa3_site", {{"launcher_count", 3}, {"spacing_factor", 2.0}}, 5, {{2, 320, 300, 0, "S LN 1"}, {4, 40, 300, 0, "S LN 3"}}},
      // SA-5 at heading 90: the search radar 500 m due west.
      {"create_sa5_site", {{"launcher_count", 4}, {"heading", 90}}, 6,
       {{0, 270, 500, 90, "S SR"}, {2, 40, 250, 90, "S LN 1"}, {5, 140, 250, 90, "S LN 4"}}},
      {"create_rapier_site", {{"launcher_count", 4}}, 6,
       {{0, 180, 120, 0, "S Blindfire"}, {1, 165, 120, 0, "S Tracker"}, {3, 360 - 13.333333333333334, 100, 0, "S LN 2"}}},
      // SA-6 with supply at spacing 0.05, laid out as 0.1.
      {"create_sa6_site", {{"with_supply", true}, {"spacing_factor", 0.05}}, 5,
       {{0, 180, 6, 0, "S SURN"}, {2, 0, 13, 0, "S LN 2"}, {4, 180, 16, 0, "S Supply"}}},
      {"create_sa11_site", {{"heading", 90}}, 6, {{0, 270, 250, 90, "S SR"}, {1, 270, 100, 90, "S CC"}, {2, 45, 140, 90, "S LN 1"}}},
      {"create_nasams_site", {{"heading", 90}, {"spacing_factor", 2.0}}, 5,
       {{0, 270, 300, 90, "S Radar"}, {1, 260, 200, 90, "S CP"}, {3, 90, 300, 90, "S LN 2"}}},
      {"create_ewr", {{"with_guard", true}, {"heading", 90}}, 2, {{0, 0, 0, 90, "S EWR"}, {1, 180, 60, 90, "S Guard"}}},
      {"create_ewr", {{"with_guard", true}, {"spacing_factor", 2.0}}, 2, {{1, 90, 120, 0, "S Guard"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "S";
    const Call r = s.call(c.tool, with(site(id, name), c.extra));
    ASSERT_FALSE(r.refused) << c.tool << ": " << r.text;
    EXPECT_EQ(r.reply["unit_count"], c.count) << c.tool;
    EXPECT_EQ(r.reply["composition"]["source"], "builtin") << c.tool;
    EXPECT_TRUE(r.reply["composition"].contains("reason")) << c.tool;
    EXPECT_FALSE(r.reply["composition"].contains("chosen_by")) << c.tool;
    std::vector<kestrix::TableRef> us = units(group_named(s, id, name));
    ASSERT_EQ(us.size(), c.count) << c.tool;
    for (const Probe& p : c.probes) {
      const auto [b, d] = polar(*us[p.unit]);
      EXPECT_NEAR(d, p.distance, 1e-6) << c.tool << " unit " << p.unit;
      if (p.distance > 0) {
        EXPECT_NEAR(std::fmod(b - p.bearing + 540.0, 360.0) - 180.0, 0, 1e-6) << c.tool << " unit " << p.unit;
      }
      EXPECT_NEAR(at(*us[p.unit], "heading"), p.heading * std::numbers::pi / 180.0, 1e-9) << c.tool << " unit " << p.unit;
      EXPECT_EQ(text(*us[p.unit], "name"), p.name) << c.tool;
    }
    ASSERT_FALSE(s.call("delete_group", {{"mission_id", id}, {"group_id", r.reply["group_id"]}}).refused) << c.tool;
    ++n;
  }
  EXPECT_EQ(n, static_cast<int>(cases.size()));
}

TEST(SiteLayouts, TheReplyNamesTheLayoutTheRolesAndTheTreeClearing) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  // Built-in SA-10 (Russia's usual template is the fixture's, so force it out of reach by a site with no template:
  // the NASAMS builder's usual template is not in the fixture).
  Call r = s.call("create_nasams_site", site(id, "Nasams", "USA", "blue"));
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["composition"],
            json({{"source", "builtin"}, {"template", nullptr}, {"unit_count", 5},
                  {"reason", "The Mission Editor template 'NASAMS Bty USA' is not among the 7 templates loaded; using "
                             "wendral's own composition."}}));
  const json ids = r.reply["unit_ids"];
  EXPECT_EQ(r.reply["components"], json({{"radar", ids[0]}, {"command_post", ids[1]},
                                         {"launchers", {ids[2], ids[3], ids[4]}}, {"support", json::array()}}));
  std::vector<std::string> keys;
  for (auto it = r.reply.begin(); it != r.reply.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"site_name", "group_id", "group_ids", "unit_count", "unit_ids",
                                            "components", "composition", "footprint_m", "lat", "lon", "site_country",
                                            "site_country_note", "terrain", "tree_clear"}));
  EXPECT_EQ(r.reply["terrain"]["verdict"], "skipped");
  EXPECT_EQ(r.reply["tree_clear"]["zone_name"], "treeclear_Nasams");
  EXPECT_EQ(r.reply["tree_clear"]["trigger_index"], 0);
  EXPECT_EQ(r.reply["site_country"], "USA");
  EXPECT_TRUE(r.reply["site_country_note"].is_null());
  // Waypoint 0 of a built-in site stands on its lead, the radar 150 m behind the point, at speed 0.
  kestrix::Table& nasams = group_named(s, id, "Nasams");
  kestrix::Table& wp = **kestrix::_lua_list(kestrix::child_table(&nasams, "route")->find("points"))[0].if_table();
  kestrix::Table& lead = **kestrix::_lua_list(nasams.find("units"))[0].if_table();
  EXPECT_DOUBLE_EQ(at(wp, "x"), at(lead, "x"));
  EXPECT_DOUBLE_EQ(at(wp, "y"), at(lead, "y"));
  EXPECT_DOUBLE_EQ(at(wp, "x"), CX - 150);
  EXPECT_DOUBLE_EQ(at(wp, "speed"), 0.0);

  // EWR alone: one unit, no support entry, a 100 m zone, a 30 m footprint; the second site shares the trigger.
  r = s.call("create_ewr", with(site(id, "Radar"), {{"terrain_check", false}}));
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["components"], json({{"radar", r.reply["unit_ids"][0]}}));
  EXPECT_EQ(r.reply["composition"]["reason"],
            "DCS ships no Mission Editor template for this system; using wendral's own composition.");
  EXPECT_DOUBLE_EQ(r.reply["tree_clear"]["radius"].get<double>(), 100.0);
  EXPECT_EQ(r.reply["tree_clear"]["trigger_index"], 0);
  EXPECT_DOUBLE_EQ(r.reply["footprint_m"].get<double>(), 30.0);
  EXPECT_FALSE(r.reply.contains("terrain"));
  // With the guard: 22.5 m, three quarters of the 30 m to either unit.
  r = s.call("create_ewr", with(site(id, "Guarded"), {{"with_guard", true}}));
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_DOUBLE_EQ(r.reply["tree_clear"]["radius"].get<double>(), 22.5);
  EXPECT_EQ(r.reply["components"].size(), 2u);
  EXPECT_EQ(text(*units(group_named(s, id, "Guarded"))[0], "skill"), "Average");
}

TEST(SiteLayouts, TheTemplateChoiceFollowsTheCountryTheNameAndTheReason) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  struct Case {
    const char* tool;
    json args;
    json source, tpl, chosen_by;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"create_sa10_site", site(id, "Iranian", "Iran"), "dcs_mission_editor", "SA-10 SAM Battery Iran", "country", 2},
      {"create_sa10_site", site(id, "Russian"), "dcs_mission_editor", "SA-10 SAM Battery", "country", 4},
      {"create_sa10_site", site(id, "French", "France", "blue"), "dcs_mission_editor", "SA-10 SAM Battery", "default", 4},
      {"create_hawk_site", site(id, "Hawk", "USA", "blue"), "dcs_mission_editor", "Hawk SAM Battery", "country", 4},
      {"create_sa10_site", with(site(id, "Named"), {{"template", "Hawk SAM Battery"}}), "dcs_mission_editor",
       "Hawk SAM Battery", "name", 4},
      {"create_sa10_site", with(site(id, "Kindless"), {{"template", "Kindless SA-10"}}), "dcs_mission_editor",
       "Kindless SA-10", "name", 1},
      {"create_sa10_site", with(site(id, "Empty"), {{"template", ""}}), "dcs_mission_editor", "SA-10 SAM Battery",
       "country", 4},
      // A forced layout does not look the name up.
      {"create_sa6_site", with(site(id, "Forced"), {{"with_supply", true}, {"template", "No Such"}}), "builtin",
       nullptr, nullptr, 5},
      {"create_sa2_site", with(site(id, "Counted"), {{"launcher_count", 6}, {"template", "No Such"}}), "builtin",
       nullptr, nullptr, 9},
  };
  for (const Case& c : cases) {
    const Call r = s.call(c.tool, c.args);
    ASSERT_FALSE(r.refused) << c.args["name"] << ": " << r.text;
    const json& comp = r.reply["composition"];
    EXPECT_EQ(comp["source"], c.source) << c.args["name"];
    EXPECT_EQ(comp["template"], c.tpl) << c.args["name"];
    EXPECT_EQ(comp.value("chosen_by", json(nullptr)), c.chosen_by) << c.args["name"];
    EXPECT_EQ(comp["unit_count"], c.count) << c.args["name"];
    EXPECT_EQ(r.reply["unit_count"], c.count) << c.args["name"];
  }
  // A templated site: waypoint 0 at 20 km/h on the caller's point; labels from the table, else the type.
  kestrix::Table& hawk = group_named(s, id, "Hawk");
  kestrix::Table& wp = **kestrix::_lua_list(kestrix::child_table(&hawk, "route")->find("points"))[0].if_table();
  EXPECT_DOUBLE_EQ(at(wp, "speed"), 5.555555555555555);
  std::vector<std::string> names;
  for (const auto& u : units(hawk)) names.push_back(text(*u, "name"));
  EXPECT_EQ(names, (std::vector<std::string>{"Hawk PCP", "Hawk LN 1", "Hawk LN 2", "Hawk M 818"}));
  const Call again = s.call("create_hawk_site", site(id, "Hawk2", "USA", "blue"));
  const json ids = again.reply["unit_ids"];
  EXPECT_EQ(again.reply["components"],
            json({{"pcp", ids[0]}, {"launchers", {ids[1], ids[2]}}, {"support", {ids[3]}}}));
  EXPECT_EQ(again.reply["lat"], s.call("create_ewr", site(id, "Here")).reply["lat"]) << "the caller's point";
  // A template is scaled and turned like the built-in layout: the second Hawk launcher, 150 m north and 150 m
  // east of the origin, stands 300 m east and 300 m south of it at spacing 2 and heading 90.
  const Call spread = s.call("create_hawk_site",
                             with(site(id, "Spread", "USA", "blue"), {{"spacing_factor", 2.0}, {"heading", 90}}));
  ASSERT_FALSE(spread.refused) << spread.text;
  const kestrix::Table& ln2 = *units(group_named(s, id, "Spread"))[2];
  EXPECT_NEAR(at(ln2, "x") - CX, -300, 1e-6);
  EXPECT_NEAR(at(ln2, "y") - CY, 300, 1e-6);
  const Call tight = s.call("create_hawk_site", with(site(id, "Tight", "USA", "blue"), {{"spacing_factor", 0.05}}));
  EXPECT_NEAR(at(*units(group_named(s, id, "Tight"))[1], "x") - CX, 15, 1e-6) << "0.05 lays out as 0.1";
  EXPECT_FALSE(tight.refused) << tight.text;
  // The usual SA-5 template is not loaded: the reason names it and the count.
  const Call sa5 = s.call("create_sa5_site", site(id, "Gammon"));
  EXPECT_EQ(sa5.reply["composition"]["reason"],
            "The Mission Editor template 'SA-5 SAM Battery' is not among the 7 templates loaded; using wendral's own "
            "composition.");
  EXPECT_EQ(sa5.reply["unit_count"], 6);
}

TEST(SiteLayouts, WithoutATemplateLibraryTheReasonSaysWhy) {
  Surroundings env(kFixtures + "/site-templates/none.lua");
  Server s;
  const std::string id = caucasus(s);
  const Call r = s.call("create_sa10_site", site(id, "Grumble"));
  ASSERT_FALSE(r.refused) << r.text;
  const std::string reason = r.reply["composition"]["reason"];
  EXPECT_EQ(reason.rfind("Mission Editor template library unavailable (", 0), 0u) << reason;
  EXPECT_EQ(r.reply["unit_count"], 7);
  const json ids = r.reply["unit_ids"];
  EXPECT_EQ(r.reply["components"], json({{"search_radar", {ids[0]}}, {"tracking_radar", ids[1]},
                                         {"command_post", ids[2]}, {"launchers", {ids[3], ids[4], ids[5], ids[6]}},
                                         {"support", json::array()}}));
}

TEST(SiteFielding, ASiteGoesUnderCjtfOfItsSideWhereTheCountryLacksAType) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  // USA does not field the SA-2's Fan Song: the whole site goes under CJTF Blue, already on blue.
  Call r = s.call("create_sa2_site", with(site(id, "Dvina", "USA", "blue"), {{"launcher_count", 1}}));
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["site_country"], "CJTF Blue");
  const json& note = r.reply["site_country_note"];
  EXPECT_EQ(note["chosen_country"], "USA");
  EXPECT_FALSE(note["cjtf_added_to_coalition"].get<bool>());
  EXPECT_FALSE(note["cjtf_moved_from_neutral"].get<bool>());
  EXPECT_NE(note["why"].get<std::string>().find("USA does not field SNR_75V"), std::string::npos) << note["why"];

  // CJTF Red on neutral with no groups is moved onto red; the note says so.
  ASSERT_FALSE(s.call("set_country_coalition", {{"mission_id", id}, {"country", "CJTF Red"}, {"coalition", "neutral"}}).refused);
  // China does not field the SA-6 types.
  r = s.call("create_sa6_site", with(site(id, "Kub", "China"), {{"with_supply", true}}));
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["site_country"], "CJTF Red");
  EXPECT_TRUE(r.reply["site_country_note"]["cjtf_added_to_coalition"].get<bool>());
  EXPECT_TRUE(r.reply["site_country_note"]["cjtf_moved_from_neutral"].get<bool>());
  const std::string why = r.reply["site_country_note"]["why"];
  EXPECT_EQ(why.rfind("China does not field Kub 1S91 str, Kub 2P25 ln", 0), 0u) << why;
  EXPECT_NE(why.find(" CJTF Red was on the neutral side and was moved to red, where the Mission Editor puts it in a "
                     "new mission."),
            std::string::npos)
      << why;
  EXPECT_EQ(r.reply["composition"]["source"], "builtin");
}

TEST(SiteFielding, ACjtfTheNeutralListAloneHoldsIsMovedFromNeutral) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  // CJTF Blue stands on the neutral side through the lists of ids alone, as a file without a neutral side table
  // holds its neutral countries.
  ASSERT_FALSE(s.call("set_country_coalition", {{"mission_id", id}, {"country", "CJTF Blue"}, {"coalition", "neutral"}}).refused);
  s.session(id).mission->mission->find("coalition")->table()->erase("neutrals");
  Call r = s.call("create_sa2_site", with(site(id, "Dvina", "USA", "blue"), {{"launcher_count", 1}}));
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["site_country"], "CJTF Blue");
  EXPECT_TRUE(r.reply["site_country_note"]["cjtf_moved_from_neutral"].get<bool>());
}

TEST(SiteFielding, AFailureAfterTheDecisionTakesTheCjtfMoveBackToo) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  ASSERT_FALSE(s.call("set_country_coalition", {{"mission_id", id}, {"country", "CJTF Blue"}, {"coalition", "neutral"}}).refused);
  // A zone of the user's under the name the site's own takes, which the undo leaves.
  const Call user_zone = s.call("add_zone", {{"mission_id", id}, {"name", "treeclear_Dvina"},
                                             {"position", {{"xy", {{"x", 0.0}, {"y", 0.0}}}}}, {"radius_m", 300.0}});
  ASSERT_FALSE(user_zone.refused) << user_zone.text;
  s.session(id).dirty = false;
  const std::string before = whole_mission(s, id);
  // The tree clearing is made, then the build fails: group, zone, trigger and the CJTF move all go back.
  tg::_set_tree_clear_for_tests([](wendral::Session& session, const std::vector<kestrix::TableRef>& groups,
                                   const std::string& label, std::optional<bool> intent) -> json {
    json made = wendral::tree_clear::maybe_wire_tree_clear(session, groups, label, intent);
    EXPECT_EQ(made["zone_name"], "treeclear_Dvina#2");
    bool on_blue = false;
    for (const auto& c : wendral::coalitions::side_roster(*session.mission->mission, "blue"))
      on_blue = on_blue || c.name == "CJTF Blue";
    EXPECT_TRUE(on_blue) << "the build moved CJTF Blue onto blue before it failed";
    throw std::runtime_error("injected");
  });
  const Call r = s.call("create_sa2_site", with(site(id, "Dvina", "USA", "blue"), {{"launcher_count", 2}}));
  tg::_set_tree_clear_for_tests(nullptr);
  ASSERT_TRUE(r.refused);
  EXPECT_EQ(whole_mission(s, id), before);
  EXPECT_FALSE(s.session(id).dirty);
  // While CJTF Blue owns a group on the neutral side it is not moved: the site is refused, nothing changed.
  kestrix::TableRef held;
  for (const auto& c : wendral::coalitions::side_roster(*s.session(id).mission->mission, "neutrals"))
    if (c.name == "CJTF Blue") held = c.node;
  ASSERT_TRUE(held);
  kestrix::TableRef statics = kestrix::Table::make(), list = kestrix::Table::make(), g = kestrix::Table::make();
  g->set("groupId", kestrix::Value(std::int64_t{900}));
  g->set("name", kestrix::Value("Depot"));
  list->push_back(kestrix::Value(g));
  statics->set("group", kestrix::Value(list));
  held->set("static", kestrix::Value(statics));
  const std::string owning = whole_mission(s, id);
  const Call kept = s.call("create_sa2_site", with(site(id, "Dvina", "USA", "blue"), {{"launcher_count", 2}}));
  ASSERT_TRUE(kept.refused);
  EXPECT_NE(kept.text.find("but this mission has put 'CJTF Blue' on 'neutral'. Move it with "
                           "set_country_coalition(country='CJTF Blue', coalition='blue')"),
            std::string::npos)
      << kept.text;
  EXPECT_EQ(whole_mission(s, id), owning);
  held->erase("static");
  // The same call then builds, moving CJTF Blue off neutral.
  const Call ok = s.call("create_sa2_site", with(site(id, "Dvina", "USA", "blue"), {{"launcher_count", 2}}));
  ASSERT_FALSE(ok.refused) << ok.text;
  EXPECT_TRUE(ok.reply["site_country_note"]["cjtf_moved_from_neutral"].get<bool>());
  EXPECT_TRUE(ok.reply["site_country_note"]["cjtf_added_to_coalition"].get<bool>());
}

TEST(SiteRefusals, EachRefusalComesInItsOrderAndChangesNothing) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  ASSERT_FALSE(s.call("create_ewr", site(id, "Taken")).refused);
  ASSERT_FALSE(s.call("add_vehicle_group", {{"mission_id", id}, {"coalition", "red"}, {"country", "Russia"},
                                            {"name", "Column"}, {"vehicle_type", "Ural-375"},
                                            {"position", {{"x", 0.0}, {"y", 0.0}}}})
                   .refused);
  // A unit of another group already holds the name a site unit would get.
  units(group_named(s, id, "Column"))[0]->set("name", kestrix::Value("Site EWR"));
  ASSERT_FALSE(s.call("set_country_coalition", {{"mission_id", id}, {"country", "CJTF Blue"}, {"coalition", "red"}}).refused);
  s.session(id).dirty = false;
  struct Case {
    const char* tool;
    json args;
    std::string starts;
    bool whole = false;  // the refusal is exactly `starts`
  };
  const std::vector<Case> cases = {
      {"create_ewr", with(site("nope", "X"), {{"radar_type", "FPS-117 ECS"}}), "Unknown radar_type 'FPS-117 ECS'. Must be one of: '1L13 EWR', '55G6 EWR', 'Dog Ear radar', 'FPS-117', 'FPS-117 Dome', 'P14_SR', 'p-19 s-125 sr'.", true},
      {"create_ewr", with(site(id, "X"), {{"radar_type", "55g6 ewr"}}), "Unknown radar_type '55g6 ewr'."},
      {"create_ewr", with(site(id, "X"), {{"radar_type", "Tall King"}}), "Unknown radar_type 'Tall King': that is the name the list gives '55G6 EWR' and 'P14_SR', and radar_type takes the type. Must be one of: '1L13 EWR', '55G6 EWR', 'Dog Ear radar', 'FPS-117', 'FPS-117 Dome', 'P14_SR', 'p-19 s-125 sr'.", true},
      {"create_ewr", with(site(id, "X"), {{"radar_type", "flat face"}}), "Unknown radar_type 'flat face': that is the name the list gives 'p-19 s-125 sr', and radar_type takes the type. Must be one of: "},
      {"create_ewr", site("nope", "X"), ""},
      {"create_hawk_site", with(site(id, "X", "USA", "blue"), {{"skill", "veteran"}}), "Unknown skill 'veteran'. Must be one of: 'average', 'excellent', 'good', 'high', 'random'."},
      {"create_hawk_site", site(id, "X", "Switzerland", "neutral"), "Neutral countries cannot own units, so "},
      {"create_hawk_site", site(id, "X", "USA", "red"), ""},
      {"create_hawk_site", site(id, "X", "Atlantis", "blue"), ""},
      {"create_hawk_site", with(site(id, "X", "USA", "blue"), {{"position", json::object()}}), ""},
      {"create_hawk_site", with(site(id, "X", "USA", "blue"), {{"template", "Nope"}}), "No Mission Editor template named 'Nope'. 7 are loaded (7 shipped, 0 your own). A template you saved in the editor under a SHIPPED name, and different from DCS's, loads as '<name>-copy' -- that is what the editor's own picker shows.", true},
      {"create_hawk_site", with(site(id, "X", "USA", "blue"), {{"template", "Frigates"}}), "'Frigates' is a template of a ship group, and a site is built from a template of ground vehicles. Nothing was built. add_template_group places a ship template."},
      {"create_hawk_site", with(site(id, "X", "USA", "blue"), {{"template", "Vipers"}}), "'Vipers' is a template of a plane group, and a site is built from a template of ground vehicles. Nothing was built."},
      {"create_ewr", site(id, "Taken"), "A group named 'Taken' already exists (id "},
      {"create_ewr", site(id, "Site"), "This site would name a unit 'Site EWR', which a unit of the group 'Column' (id "},
      {"create_sa2_site", with(site(id, "X", "UK", "blue"), {{"launcher_count", 1}}), "UK does not field every unit of this site (SNR_75V"},
      {"create_sa5_site", with(site(id, "X"), {{"launcher_count", 7}}), ""},
      {"create_rapier_site", with(site(id, "X"), {{"launcher_count", 0}}), ""},
      {"create_sa10_site", with(site(id, "X"), {{"heading", 361}}), ""},
      {"create_sa10_site", with(site(id, "X"), {{"spacing_factor", 0}}), ""},
      {"create_sa10_site", with(site(id, "X"), {{"slope_threshold_deg", 91}}), ""},
  };
  const std::string before = whole_mission(s, id);
  for (const Case& c : cases) {
    const Call r = s.call(c.tool, c.args);
    EXPECT_TRUE(r.refused) << c.tool << " " << c.args.dump();
    if (c.whole) {
      EXPECT_EQ(r.text, test_support::closed(c.starts));
    } else if (!c.starts.empty()) {
      EXPECT_EQ(r.text.substr(0, c.starts.size()), c.starts) << r.text;
    }
    EXPECT_EQ(whole_mission(s, id), before) << c.args.dump();
    EXPECT_FALSE(s.session(id).dirty) << c.args.dump();
  }
}

TEST(SiteRefusals, WithoutTriggerDefinitionsEverySiteIsRefused) {
  Surroundings env;
  env.env.set("DCS_INSTALL_PATH", kFixtures + "/site-templates");
  wendral::dcs_paths::install_changed();
  Server s;
  const std::string id = caucasus(s);
  const std::string before = whole_mission(s, id);
  for (const char* tool : {"create_sa2_site", "create_sa3_site", "create_sa5_site", "create_rapier_site",
                           "create_sa6_site", "create_sa11_site", "create_sa10_site", "create_hawk_site",
                           "create_patriot_site", "create_nasams_site", "create_ewr"}) {
    const Call r = s.call(tool, site(id, "S"));
    EXPECT_TRUE(r.refused) << tool;
    EXPECT_EQ(whole_mission(s, id), before) << tool;
  }
}

// A terrain pack of 10 m cells over x -2000..8000, y -2005..5995: a slope rising 0.5 m per metre north of
// x = 5000, flat elsewhere.
struct WithGrid {
  test_support::TerrainStore store;
  WithGrid() {
    test_support::TerrainHeader h;
    h.grid_h = 1001;
    h.grid_w = 801;
    h.xmin = -2000;
    h.ymin = -2005;
    h.resolution_m = 10;
    store.put("Caucasus.dat",
              test_support::grid_file(
                  h, [&](std::uint32_t ix, std::uint32_t) { return std::max(0, (-2000 + 10 * int(ix) - 5000) / 2); },
                  [&](std::uint32_t, std::uint32_t) { return 1; }));
  }
};

TEST(SiteRefusals, ASteepSiteIsRefusedBeforeItsNameAndAFlatOnePasses) {
  Surroundings env;
  WithGrid grid;
  Server s;
  const std::string id = caucasus(s);
  ASSERT_FALSE(s.call("create_ewr", with(site(id, "Flat"), {{"position", {{"x", 0.0}, {"y", 0.0}}}})).refused);
  const std::string before = whole_mission(s, id);
  const Call steep = s.call("create_hawk_site", with(site(id, "Flat", "USA", "blue"), {{"position", {{"x", 6000.0}, {"y", 0.0}}}}));
  ASSERT_TRUE(steep.refused);
  EXPECT_EQ(steep.text.find("already exists"), std::string::npos) << steep.text;
  EXPECT_EQ(whole_mission(s, id), before);
  const Call off = s.call("create_hawk_site", with(site(id, "Off", "USA", "blue"),
                                                   {{"position", {{"x", 6000.0}, {"y", 0.0}}}, {"terrain_check", false}}));
  ASSERT_FALSE(off.refused) << off.text;
  const Call flat = s.call("create_hawk_site", with(site(id, "Level", "USA", "blue"), {{"position", {{"x", 0.0}, {"y", 0.0}}}}));
  ASSERT_FALSE(flat.refused) << flat.text;
  EXPECT_EQ(flat.reply["terrain"]["verdict"], "pass");
}

TEST(SiteSaving, ASiteIsSavedAndReopensAsBuilt) {
  Surroundings env;
  Server s;
  const std::string id = caucasus(s);
  std::vector<std::pair<json, std::size_t>> built;
  for (const auto& [tool, name, country, side] :
       std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
           {"create_sa10_site", "Grumble", "Iran", "red"},
           {"create_patriot_site", "Patriot", "USA", "blue"},
           {"create_ewr", "Radar", "Russia", "red"},
           {"create_sa11_site", "Gadfly", "Russia", "red"}}) {
    const Call r = s.call(tool, site(id, name, country, side));
    ASSERT_FALSE(r.refused) << tool << ": " << r.text;
    built.emplace_back(r.reply["group_id"], r.reply["unit_count"].get<std::size_t>());
  }
  const std::string again = s.save_and_reopen(id);
  for (const auto& [gid, count] : built) {
    const Call g = s.call("get_group", {{"mission_id", again}, {"group_id", gid}});
    ASSERT_FALSE(g.refused) << gid << ": " << g.text;
    EXPECT_EQ(g.reply["units"].size(), count) << g.text;
  }
  EXPECT_EQ(units(group_named(s, again, "Gadfly")).size(), 6u);
  EXPECT_EQ(text(*units(group_named(s, again, "Patriot"))[0], "name"), "Patriot Radar");
}

}  // namespace

namespace {

TEST(SiteRegistration, TheSiteToolsAreListedInOrderWithTheirDefaults) {
  Server s;
  const json reply = s.server().handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
  std::vector<std::string> names;
  json ewr;
  for (const json& t : reply["result"]["tools"]) {
    const std::string n = t["name"];
    if (n.rfind("create_sa", 0) == 0 || n == "create_rapier_site" || n == "create_hawk_site" ||
        n == "create_patriot_site" || n == "create_nasams_site" || n == "create_ewr" || n == "create_farp" ||
        n == "add_template_group")
      names.push_back(n);
    if (n == "create_ewr") ewr = t["inputSchema"]["properties"];
  }
  EXPECT_EQ(names, (std::vector<std::string>{"create_sa2_site", "create_sa6_site", "create_sa11_site",
                                             "create_sa10_site", "create_sa3_site", "create_sa5_site",
                                             "create_rapier_site", "create_hawk_site", "create_patriot_site",
                                             "create_nasams_site", "create_ewr", "create_farp",
                                             "add_template_group"}));
  EXPECT_EQ(ewr["radar_type"]["default"], "55G6 EWR");
  EXPECT_EQ(ewr["skill"]["default"], "average");
  EXPECT_TRUE(ewr.contains("mission_id"));
  EXPECT_FALSE(ewr.contains("template"));
  // A read-only server has none of them.
  auto read_only = wendral::build_server(true);
  const json listed = read_only.server->handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
  for (const json& t : listed["result"]["tools"])
    EXPECT_EQ(std::find(names.begin(), names.end(), t["name"].get<std::string>()), names.end()) << t["name"];
}

}  // namespace
