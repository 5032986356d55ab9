// The Mission Editor template library and list_templates: both files found and merged as the editor merges them,
// the unknown-type drop, the reasons when nothing can be read, the cache and its reset, the filters.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>

#include "../support/test_env.h"
#include "kestrix/lua_table.h"
#include "../write/support.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/me_templates.h"

namespace {

namespace fs = std::filesystem;
namespace tpl = wendral::me_templates;
using mcp::json;
using write_test::Call;
using write_test::Server;

// Must precede the first reading of a library: a template with a unit of unknown type is left out,
// so without the registration aircraft templates could go missing.
const bool types_installed = (wendral::aircraft_registry::register_types(), true);

const std::string kInstall = std::string(WENDRAL_TEST_FIXTURES) + "/catalog-install";
const std::string kProfile = std::string(WENDRAL_TEST_FIXTURES) + "/catalog-profile";
// Built from kInstall, which must stay above it: variables of one source file are initialised from
// top to bottom.
const std::string kShipped = kInstall + "/MissionEditor/data/scripts/templates.lua";
const std::string kYours = kProfile + "/MissionEditor/templates.lua";

// The surroundings of one test: the install and profile given (or none), the template variables cleared.
struct Surroundings {
  test_support::ScopedEnv env;
  // nullopt unsets a variable. A test that sets a template variable afterwards must call
  // install_changed() again, because the call at the end of this constructor came too early for
  // it.
  Surroundings(std::optional<std::string> install, std::optional<std::string> profile) {
    env.set("DCS_INSTALL_PATH", install);
    env.set("DCS_SAVED_GAMES", profile);
    env.set("DCS_TEMPLATES_FILE", std::nullopt);
    env.set("DCS_USER_TEMPLATES_FILE", std::nullopt);
    env.set("WENDRAL_MOD_EXPORT", "off");
    wendral::dcs_paths::install_changed();
  }
  // Restores by hand so that install_changed() runs with the outer environment back in place; the
  // env member itself is destroyed only after this body.
  ~Surroundings() {
    env.restore();
    wendral::dcs_paths::install_changed();
  }
};

// The process id in the folder name keeps parallel runs apart. The unnamed stream closes at the
// end of its statement, so the text is on disk before the path is returned. Callers remove the
// file; the folder stays.
fs::path scratch_file(const std::string& name, const std::string& text) {
  const fs::path dir = fs::temp_directory_path() / ("wendral-templates-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / name) << text;
  return dir / name;
}

TEST(TemplateLibrary, TheEditorsMergeOfTheUsersAndTheShippedFile) {
  Surroundings s(kInstall, kProfile);
  // A reference to the library held by the module, not a copy.
  const tpl::Library& lib = tpl::load_library();
  // Sorted here because this test fixes which names exist, not the order the library holds them
  // in.
  std::vector<std::string> names(lib.order.begin(), lib.order.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Frigate Pair", "My Convoy", "Nobody's Column", "SA-6 SAM Battery",
                                             "SA-6 SAM Battery-copy", "Viper Pair"}));
  // The user's differing battery moved to "-copy"; the shipped one holds the plain name.
  EXPECT_EQ(tpl::get("SA-6 SAM Battery")->unit_count(), 4u);
  EXPECT_EQ(tpl::get("SA-6 SAM Battery-copy")->unit_count(), 2u);
  EXPECT_TRUE(tpl::is_shipped("SA-6 SAM Battery"));
  // The renamed entry is the user's, even though the name it grew from belongs to the shipped
  // file.
  EXPECT_FALSE(tpl::is_shipped("SA-6 SAM Battery-copy"));
  EXPECT_TRUE(tpl::is_shipped("Frigate Pair")) << "equal but for 2 against 2.0 and an absent dy: one entry, shipped";
  EXPECT_FALSE(tpl::is_shipped("Ghost Battery")) << "the shipped template was left out: no entry is the shipped file's";
  EXPECT_FALSE(tpl::get("Ghost Battery"));

  // Units in key order 1, 2, 3, 10; headings in degrees in [0, 360).
  const tpl::SiteTemplate& sa6 = *tpl::get("SA-6 SAM Battery");
  std::vector<double> headings;
  // Turning radians into degrees leaves tiny remainders, so the values are rounded to a millionth
  // of a degree before the exact comparison.
  for (const tpl::TemplateUnit& u : sa6.units) headings.push_back(std::round(u.heading_deg * 1e6) / 1e6);
  EXPECT_EQ(headings, (std::vector<double>{0, 180, 0, 270}));
  EXPECT_EQ(sa6.units[2].dx, -100);
  // The third unit has no heading in its file: the 0 in the list above is the default, while the
  // raw table still shows the field as absent.
  EXPECT_TRUE(sa6.units[2].raw.at("heading").is_nil());

  const json status = tpl::status();
  // The six entries are the four shipped and two user ones. The template left out for its unknown
  // unit is in neither count and shows up only as the 1 in skipped_unknown_units.
  EXPECT_EQ(status, json({{"available", true}, {"source", "dcs_install"}, {"path", kShipped}, {"reason", nullptr},
                          {"template_count", 6}, {"system_path", kShipped}, {"user_path", kYours},
                          {"system_count", 4}, {"user_count", 2}, {"skipped_unknown_units", 1}}));
}

TEST(TemplateLibrary, ReadOnceUntilTheInstallPathChanges) {
  const fs::path user = scratch_file("cached.lua", "templates = { ['Mine'] = { type = 'vehicle', units = { { name = 'T-72B' } } } }");
  Surroundings s(std::nullopt, std::nullopt);
  // Set after the constructor has already announced its change, hence the second install_changed()
  // that follows.
  s.env.set("DCS_USER_TEMPLATES_FILE", user.string());
  wendral::dcs_paths::install_changed();
  // The address is kept because the same object coming back proves that nothing was read anew;
  // equal contents would not.
  const tpl::Library* first = &tpl::load_library();
  ASSERT_EQ(first->size(), 1u);
  // Empties the file behind the library's back, with no notice given.
  std::ofstream(user) << "templates = { }";
  EXPECT_EQ(&tpl::load_library(), first);
  EXPECT_EQ(tpl::load_library().size(), 1u) << "the file is not read again";
  // From here on the pointer kept in first is not used again, since the library it pointed to may
  // be gone.
  wendral::dcs_paths::install_changed();
  // A file that parses but holds no template gets a reason of its own, apart from a file not found
  // or not parsed.
  EXPECT_EQ(tpl::status()["reason"], "files parsed but contained no usable templates");
  EXPECT_TRUE(tpl::load_library().empty());
  fs::remove(user);
}

TEST(TemplateLibrary, WhyNothingCouldBeRead) {
  const fs::path broken = scratch_file("broken.lua", "templates = { ['x'] = ");
  const std::string missing = (fs::temp_directory_path() / "wendral-no-such-templates.lua").string();
  struct Case {
    std::optional<std::string> install, templates_file;
    std::string reason;
  };
  // A variable naming a missing file is reported even where the install has a good one: there is
  // no silent return to the install's file. The last case has an install folder but no template
  // file in it.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt,
       "DCS install not found. Set DCS_INSTALL_PATH to your DCS World install root to use Mission Editor site "
       "composition."},
      {std::nullopt, missing, "DCS_TEMPLATES_FILE is set to '" + missing + "', but no file exists there."},
      {kInstall, missing, "DCS_TEMPLATES_FILE is set to '" + missing + "', but no file exists there."},
      {std::string(WENDRAL_TEST_FIXTURES) + "/airfield-install", std::nullopt,
       "DCS install found at " + std::string(WENDRAL_TEST_FIXTURES) +
           "/airfield-install, but MissionEditor/data/scripts/templates.lua is not present."},
  };
  for (const Case& c : cases) {
    // Built anew for each case, and its destructor puts the environment back before the next one
    // starts, so no variable carries over.
    Surroundings s(c.install, std::nullopt);
    if (c.templates_file) s.env.set("DCS_TEMPLATES_FILE", *c.templates_file);
    wendral::dcs_paths::install_changed();
    const json status = tpl::status();
    EXPECT_EQ(status["reason"], c.reason);
    EXPECT_EQ(status["available"], false);
    // With a file read, as in the merge test, the status has ten keys; here skipped_unknown_units
    // is left out, as nothing was there to count.
    EXPECT_EQ(status.size(), 9u) << "neither file found: no skipped_unknown_units";
  }
  Surroundings s(std::nullopt, std::nullopt);
  s.env.set("DCS_TEMPLATES_FILE", broken.string());
  wendral::dcs_paths::install_changed();
  const std::string reason = tpl::status()["reason"].get<std::string>();
  // rfind with position 0 tests only for a prefix. The parser's own detail after the colon stays
  // free to change, while the bare file name, the file's role and the error's kind are fixed.
  EXPECT_EQ(reason.rfind("could not parse broken.lua (system): LuaSyntaxError: ", 0), 0u) << reason;
  fs::remove(broken);
}

TEST(TemplateLibrary, ATypeOneOfTheUsersModsDeclaresKeepsItsTemplate) {
  const fs::path profile = fs::temp_directory_path() / ("wendral-templates-mods-" + std::to_string(::getpid()));
  // The extra folder below Database shows that the search for declared types goes down into
  // subfolders.
  fs::create_directories(profile / "Mods" / "tech" / "Ghosts" / "Database" / "deep");
  fs::create_directories(profile / "Missions");
  // The first Name has tabs and spaces around it and a double quote inside single quotes. The
  // value ends at the first quote mark of either kind, giving No Such Launcher. The second value
  // runs over a line end and is not taken.
  std::ofstream(profile / "Mods" / "tech" / "Ghosts" / "Database" / "deep" / "launcher.lua")
      << "local x = 1\n \tName\t=  'No Such Launcher\"'\nName = \"spread\n\"\n";
  Surroundings s(std::nullopt, profile.string());
  s.env.set("DCS_TEMPLATES_FILE", kShipped);
  wendral::dcs_paths::install_changed();
  // The whole set is compared, so the broken second declaration must not turn up as a type.
  EXPECT_EQ(tpl::_user_mod_declared_types(), (std::set<std::string>{"No Such Launcher"}));
  // The same shipped template is left out in the merge test; the mod's declaration alone makes its
  // unit type known and so keeps it.
  EXPECT_TRUE(tpl::get("Ghost Battery"));
  EXPECT_EQ(tpl::status()["skipped_unknown_units"], 0);
  fs::remove_all(profile);
}

TEST(TemplateLibrary, LayoutMeasuresAndPlacement) {
  tpl::SiteTemplate t;
  // Two units share the origin on purpose. The mean position is (0, 100), and the farthest unit
  // lies 200 from it; twice that is the 400 expected, although the extent is only 300.
  for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.0, 0.0}, {0.0, 300.0}}) t.units.push_back({"T", dx, dy, 10, {}, {}});
  EXPECT_DOUBLE_EQ(t.footprint_m(), 400.0);
  EXPECT_EQ(t.extent_m(), (std::pair<double, double>{0.0, 300.0}));
  tpl::SiteTemplate north;
  north.units.push_back({"T", 100, 0, 10, {}, {}});
  // A rotation of -270 is the same as 90 degrees. The offset of 100 along x turns onto y, so the
  // unit lands at 1000 and 2100, and its heading of 10 becomes -260, brought back into range as
  // 100.
  const auto placed = tpl::placements(north, 1000, 2000, -270);
  EXPECT_NEAR(std::get<1>(placed[0]), 1000, 1e-9);
  EXPECT_NEAR(std::get<2>(placed[0]), 2100, 1e-9);
  EXPECT_DOUBLE_EQ(std::get<3>(placed[0]), 100);
  // A spacing of 0 is raised to 0.1, which leaves 10 of the 100 offset, so the units of a site
  // cannot all collapse onto one point.
  const auto tight = tpl::placements(north, 0, 0, 0, 0.0);
  EXPECT_NEAR(std::get<1>(tight[0]), 10, 1e-9) << "spacing never below 0.1";
  // A template without units gives an empty list, not an error.
  EXPECT_TRUE(tpl::placements(tpl::SiteTemplate{}, 0, 0).empty());
}

// A bad entry has one of two outcomes. Something that is no unit, such as plain text or a table
// with an empty name, is skipped by itself. An offset or heading that cannot become a finite
// number rules out the whole template.
TEST(TemplateLibrary, UnitsAreReadInKeyOrderAndATemplateThatCannotBeLaidOutIsPassedOver) {
  struct Case {
    std::string units;
    std::optional<std::vector<std::array<double, 3>>> read;  // dx, dy, heading per unit; none: passed over
  };
  // Number keys come first by value, so 2 precedes 10, and the text key x follows. Missing, false
  // and empty-table offsets count as 0, and the text '12' as 12, but 'ten' or a filled table
  // fails. A heading in words is only 0. 1e999 is infinite when read; 1e307 is finite in radians
  // but overflows a double when turned into degrees.
  const std::vector<Case> cases = {
      {"{ [10] = { name = 'B', dx = 5 }, [2] = { name = 'A', dy = '12' }, x = { name = 'C' } }",
       {{{0, 12, 0}, {5, 0, 0}, {0, 0, 0}}}},
      {"{ { name = 'A', heading = -1.5707963267948966 }, { name = 'B', heading = 'north' } }", {{{0, 0, 270}, {0, 0, 0}}}},
      {"{ { name = 'A', dx = {}, dy = false }, { name = '' }, 'not a unit' }", {{{0, 0, 0}}}},
      {"{ { name = 'A' }, { name = 'B', dx = 'ten' } }", std::nullopt},
      {"{ { name = 'A' }, { name = 'B', dy = { 1 } } }", std::nullopt},
      {"{ { name = 'A', dx = 1e999 } }", std::nullopt},
      {"{ { name = 'A', dy = '-inf' } }", std::nullopt},
      {"{ { name = 'A', heading = 1e999 } }", std::nullopt},
      {"{ { name = 'A', heading = 1e307 } }", std::nullopt},
  };
  for (const Case& c : cases) {
    // The snippet is wrapped in an assignment because loads() returns the table of globals, from
    // which the value is then fetched by name.
    const kestrix::TableRef globals = kestrix::loads("units = " + c.units);
    const auto units = tpl::_coerce_units(globals->find("units"));
    // Fatal, because a mismatch would let the code below dereference an empty optional.
    ASSERT_EQ(units.has_value(), c.read.has_value()) << c.units;
    if (!units) continue;
    std::vector<std::array<double, 3>> got;
    // Rounded to a billionth, since -π/2 written in decimals comes out only very nearly as 270.
    for (const tpl::TemplateUnit& u : *units) got.push_back({u.dx, u.dy, std::round(u.heading_deg * 1e9) / 1e9});
    EXPECT_EQ(got, *c.read) << c.units;
  }
}

// Two files clash on purpose. The shipped Ghost has an unknown unit and drops out, leaving its
// name to the user's template. The user's Iran differs by a skill, so it moves to "-copy" and the
// shipped one keeps the name.
TEST(TemplateLibrary, OnlyTheShippedFilesOwnEntryIsShippedOrInABuildersFamily) {
  const fs::path shipped = scratch_file("family-shipped.lua", R"(templates = {
    ['Hawk SAM Battery'] = { type = 'vehicle', country = 2, units = { { name = 'Hawk sr' } } },
    ['Hawk SAM Battery reinforced'] = { type = 'vehicle', country = 2, units = { { name = 'Hawk sr' }, { name = 'Hawk ln', dx = 50 } } },
    ['Hawk SAM Battery Iran'] = { type = 'vehicle', country = 34, units = { { name = 'Hawk ln' } } },
    ['Hawk SAM Battery Ghost'] = { type = 'vehicle', country = 5, units = { { name = 'No Such Radar' } } },
    ['Hawk SAM Battery2'] = { type = 'vehicle', country = 5, units = { { name = 'Hawk ln' } } },
  })");
  const fs::path yours = scratch_file("family-yours.lua", R"(templates = {
    ['Hawk SAM Battery Ghost'] = { type = 'vehicle', country = 5, units = { { name = 'Hawk sr' } } },
    ['Hawk SAM Battery mine'] = { type = 'vehicle', country = 5, units = { { name = 'Hawk sr' } } },
    ['Hawk SAM Battery Iran'] = { type = 'vehicle', country = 34, units = { { name = 'Hawk ln', skill = 'High' } } },
  })");
  Surroundings s(std::nullopt, std::nullopt);
  s.env.set("DCS_TEMPLATES_FILE", shipped.string());
  s.env.set("DCS_USER_TEMPLATES_FILE", yours.string());
  wendral::dcs_paths::install_changed();
  ASSERT_TRUE(tpl::get("Hawk SAM Battery Ghost")) << "the user's template keeps the plain name";
  EXPECT_FALSE(tpl::is_shipped("Hawk SAM Battery Ghost")) << "its shipped twin was left out";
  EXPECT_TRUE(tpl::is_shipped("Hawk SAM Battery Iran"));
  EXPECT_FALSE(tpl::is_shipped("Hawk SAM Battery Iran-copy"));
  EXPECT_EQ(tpl::status()["skipped_unknown_units"], 1);
  std::vector<std::string> members;
  for (const tpl::SiteTemplate* t : tpl::family("create_hawk_site")) members.push_back(t->name);
  // Members are the usual name itself or that name followed by a space and more, so "Hawk SAM
  // Battery2" is out. The user's "mine" and Ghost fit by name but are not the shipped file's
  // entries.
  EXPECT_EQ(members, (std::vector<std::string>{"Hawk SAM Battery", "Hawk SAM Battery Iran",
                                               "Hawk SAM Battery reinforced"}));
  // An absent country means that none was given; an absent name means that no template is
  // expected.
  struct Case {
    std::string tool;
    std::optional<std::int64_t> country;
    std::optional<std::string> name;
    std::string chosen_by;
  };
  // Country 2 fits both the plain and the reinforced battery, and the plain one wins. Country 5
  // belongs only to templates outside the family, so the default is taken, as it is for 0 and for
  // none. Tools without a template still report "default", with a null template.
  for (const Case& c : std::vector<Case>{{"create_hawk_site", 2, "Hawk SAM Battery", "country"},
                                         {"create_hawk_site", 34, "Hawk SAM Battery Iran", "country"},
                                         {"create_hawk_site", 5, "Hawk SAM Battery", "default"},
                                         {"create_hawk_site", 0, "Hawk SAM Battery", "default"},
                                         {"create_hawk_site", std::nullopt, "Hawk SAM Battery", "default"},
                                         {"create_sa6_site", 2, std::nullopt, "default"},
                                         {"create_ewr", 2, std::nullopt, "default"}}) {
    const auto [t, chosen_by] = tpl::for_country(c.tool, c.country);
    // The template may be null, so its name is read only behind the test. The -1 serves just the
    // failure message when no country was given.
    EXPECT_EQ(t ? std::optional<std::string>(t->name) : std::nullopt, c.name) << c.tool << " " << c.country.value_or(-1);
    EXPECT_EQ(chosen_by, c.chosen_by) << c.tool << " " << c.country.value_or(-1);
  }
  EXPECT_TRUE(tpl::family("create_ewr").empty());
  fs::remove(shipped);
  fs::remove(yours);
}

TEST(TemplateLibrary, TheGamesOwnHawkTemplatesChosenByCountry) {
  const std::string real = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install/MissionEditor/data/scripts/templates.lua";
  // The shared fixture may be absent on a given machine; the test is then skipped, not failed.
  if (!fs::exists(real)) GTEST_SKIP() << "no shared install fixture";
  Surroundings s(std::nullopt, std::nullopt);
  s.env.set("DCS_TEMPLATES_FILE", real);
  wendral::dcs_paths::install_changed();
  EXPECT_EQ(tpl::_known_unit_types().second, 2) << "the unit table and the mission library's type tables";
  EXPECT_EQ(tpl::status()["template_count"], 45);
  EXPECT_EQ(tpl::status()["skipped_unknown_units"], 0);
  const auto usa = tpl::for_country("create_hawk_site", 2);
  ASSERT_TRUE(usa.first);
  EXPECT_EQ(usa.first->name, "Hawk SAM Battery") << "the usual one beside its reinforced twin";
  EXPECT_EQ(usa.second, "country");
  const auto france = tpl::for_country("create_hawk_site", 5);
  // Compares pointers: a country without a template of its own gets the very entry that
  // for_builder returns, not an equal copy.
  EXPECT_EQ(france.first, tpl::for_builder("create_hawk_site"));
  EXPECT_EQ(france.second, "default");
  const auto iran = tpl::for_country("create_hawk_site", 34);
  EXPECT_EQ(iran.first->name, "Hawk SAM Battery Iran");
  EXPECT_EQ(tpl::for_country("create_sa5_site", 0).first, nullptr) << "the game ships no SA-5 template here";
}

// Returns the structured content itself, with no inner "result" to unwrap, because list_templates
// answers with an object rather than a list.
json reply_of(Server& server, json args) {
  json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                  {"params", {{"name", "list_templates"}, {"arguments", std::move(args)}}}};
  json reply = server.server().handle(request);
  EXPECT_FALSE(reply["result"].value("isError", false)) << reply.dump();
  return reply["result"]["structuredContent"];
}

// Keeps the reply's order, so comparing with a written list also checks the sorting.
std::vector<std::string> names_of(const json& reply) {
  std::vector<std::string> out;
  for (const json& t : reply["templates"]) out.push_back(t["name"].get<std::string>());
  return out;
}

TEST(ListTemplates, EveryTemplateByNameWithItsSourceCountryAndUnits) {
  Surroundings s(kInstall, kProfile);
  // Built after the surroundings and so destroyed before them: the server never outlives the
  // environment it was given.
  Server server;
  const json all = reply_of(server, json::object());
  EXPECT_EQ(names_of(all), (std::vector<std::string>{"Frigate Pair", "My Convoy", "Nobody's Column",
                                                     "SA-6 SAM Battery", "SA-6 SAM Battery-copy", "Viper Pair"}));
  std::vector<std::string> keys;
  for (auto it = all.begin(); it != all.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"templates", "count", "shipped_count", "yours_count", "files",
                                            "skipped_unknown_units"}));
  EXPECT_EQ(all["count"], 6);
  EXPECT_EQ(all["shipped_count"], 4);
  EXPECT_EQ(all["yours_count"], 2);
  EXPECT_EQ(all["files"], json({{"shipped", kShipped}, {"yours", kYours}}));
  EXPECT_EQ(all["skipped_unknown_units"], 1);
  const json& convoy = all["templates"][1];
  // The template has no kind, which comes out as null and makes it not placeable. Units are
  // grouped by type, and the group counts, 2 and 1, add up to unit_count.
  EXPECT_EQ(convoy, json::parse(R"({"name":"My Convoy","kind":null,"placeable":false,"source":"yours",
      "country":"USA","unit_count":3,"units":[{"type":"M-113","count":2},{"type":"Hummer","count":1}]})"));
  EXPECT_EQ(all["templates"][2]["country"], nullptr) << "country id 999 is no country's";
  EXPECT_EQ(all["templates"][3]["source"], "shipped");
  EXPECT_EQ(all["templates"][3]["country"], "Russia");
  EXPECT_EQ(all["templates"][4]["source"], "yours");
  EXPECT_EQ(all["templates"][5]["placeable"], false) << "a plane template";
  EXPECT_EQ(all["templates"][0]["placeable"], true) << "a ship template";

  struct Case {
    json args;
    std::vector<std::string> names;
  };
  // The convoy is missing under "vehicle" because its kind is null. Countries match in any case
  // and with outer spaces ignored. Two filters must both hold: three templates are USA's, but only
  // one of them is a ship. A null filter is the same as none.
  const std::vector<Case> cases = {
      {{{"kind", "vehicle"}}, {"Nobody's Column", "SA-6 SAM Battery", "SA-6 SAM Battery-copy"}},
      {{{"kind", "plane"}}, {"Viper Pair"}},
      {{{"kind", "helicopter"}}, {}},
      {{{"country", "  russia "}}, {"SA-6 SAM Battery", "SA-6 SAM Battery-copy"}},
      {{{"country", "USA"}, {"kind", "ship"}}, {"Frigate Pair"}},
      {{{"country", "usa"}}, {"Frigate Pair", "My Convoy", "Viper Pair"}},
      {{{"kind", nullptr}, {"country", nullptr}}, names_of(all)},
  };
  for (const Case& c : cases) {
    const json r = reply_of(server, c.args);
    EXPECT_EQ(names_of(r), c.names) << c.args.dump();
    // The count follows the filter, unlike the skipped number below it.
    EXPECT_EQ(r["count"], c.names.size());
    EXPECT_EQ(r["skipped_unknown_units"], 1) << "counted over the whole library";
    EXPECT_FALSE(r.contains("reason")) << "the library holds templates";
  }
}

// No library can be read in these surroundings, yet wrong arguments are still refused, so they are
// judged apart from whether there are templates to show.
TEST(ListTemplates, RefusalsKindFirstAndAReasonWhenNothingCanBeRead) {
  Surroundings s(std::nullopt, std::nullopt);
  Server server;
  struct Case {
    json args;
    std::string text;
  };
  const std::string kinds = ". Must be one of: 'vehicle', 'ship', 'plane', 'helicopter'.";
  // Kinds are matched exactly, so "Vehicle" is refused although country names are taken in any
  // case. With both arguments wrong, only the kind is reported.
  for (const Case& c : std::vector<Case>{{{{"kind", "Vehicle"}}, "Unknown kind 'Vehicle'" + kinds},
                                         {{{"kind", "tank"}, {"country", "Atlantis"}}, "Unknown kind 'tank'" + kinds},
                                         {{{"kind", ""}}, "Unknown kind ''" + kinds},
                                         {{{"country", "Atlantis"}}, "Unknown country 'Atlantis': DCS has no country of that name."}}) {
    const Call r = server.call("list_templates", c.args);
    ASSERT_TRUE(r.refused) << c.args.dump();
    EXPECT_EQ(r.text, c.text);
  }
  // Having nothing to read is no refusal: the usual keys come back with zeros and nulls, and a
  // reason is added to tell this from a filter that matched nothing.
  const json none = reply_of(server, json::object());
  EXPECT_EQ(none, json({{"templates", json::array()}, {"count", 0}, {"shipped_count", 0}, {"yours_count", 0},
                        {"files", {{"shipped", nullptr}, {"yours", nullptr}}}, {"skipped_unknown_units", 0},
                        {"reason", "DCS install not found. Set DCS_INSTALL_PATH to your DCS World install root to use "
                                   "Mission Editor site composition."}}));
}

}  // namespace
