// The editor's cruise speed rule: rounding, the install route's branches and the table route.
#include <gtest/gtest.h>

#include <cmath>

#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/ed_speed_table.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/placement/ed_cruise_speed.h"
#include "table_rows.h"

namespace {

using namespace wendral::ed_cruise_speed;
using wendral::ed_speed_table::Speeds;

const std::string FIXTURE = std::string(WENDRAL_TEST_FIXTURES) + "/placement-install";
// Displayed knots in one m/s, about 1.946, with the knot taken as 1.85 km. With 1.852 km, 240
// knots would be 123.47 m/s instead of 123.33, and the 1e-9 tolerances below would fail.
constexpr double KNOT = 3.6 / 1.85;

// Builds a bare type from the library's base without registering it, so made-up ids can be asked
// for. An id then matters only through the fixture's files and the rows a test adds.
kestrix::FlyingType aircraft(const std::string& id, bool helicopter = false) {
  kestrix::FlyingType t = helicopter ? kestrix::helicopter_type_base() : kestrix::plane_type_base();
  t.id = id;
  t.helicopter = helicopter;
  return t;
}

// The speed goes from m/s to the displayed unit, is rounded to the nearest ten there and comes
// back in m/s. 180 m/s is 350.3 knots, so 350, or 648 km/h, so 650. Units match by exact case:
// "Metric" and an empty string both count as imperial.
TEST(CruiseSpeed, RoundsToTensOfTheDisplayedUnit) {
  struct Case {
    double in;
    const char* units;
    double out;
  } cases[] = {
      {125, "imperial", 240 / KNOT},   {125, "metric", 125.0},          {180, "imperial", 350 / KNOT},
      {180, "metric", 650 / 3.6},      {240, "imperial", 470 / KNOT},   {240, "metric", 860 / 3.6},
      {45, "imperial", 90 / KNOT},     {45, "metric", 160 / 3.6},       {125, "Metric", 240 / KNOT},
      {125, "", 240 / KNOT},           {174, "imperial", 340 / KNOT},   {0, "metric", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " " + c.units);
    EXPECT_NEAR(_round_speed(c.in, c.units), c.out, 1e-9);
  }
  // Plain numbers here, so that a wrong KNOT could not hide in both sides of the comparison: 240 x
  // 1.85 / 3.6 is 123.33, and 90 x 1.85 / 3.6 is 46.25.
  EXPECT_NEAR(_round_speed(125, "imperial"), 123.33333333333333, 1e-9);
  EXPECT_NEAR(_round_speed(45, "imperial"), 46.25, 1e-12);
}

TEST(CruiseSpeed, InstallRouteBranches) {
  TableRows rows;
  // Maximum speeds are given in km/h and reported in m/s: 500 becomes 138.9. Alpha's 1000 is 277.8
  // m/s, well above its rounded 123.3, so it lowers nothing in this test. NoMax-Absent is given no
  // maximum on purpose, to reach the plain defSpeed branch.
  rows.max("Plane-Absent", 500);
  rows.max("Heli-Absent", 200);
  rows.max("Alpha", 1000);
  struct Case {
    const char* id;
    bool helicopter;
    const char* branch;
    std::optional<double> speed;
  } cases[] = {
      {"Alpha", false, "V_opt", 240 / KNOT},                // the file naming it declares 125
      {"Alpha-B", false, "V_opt_inherited", 240 / KNOT},    // named without one, inherits its folder's only value
      {"Alpha-C", false, "V_opt_inherited", 240 / KNOT},    // a same-named folder under Mods/aircraft joins it
      {"Bomber-X", false, "ambiguous_module_v_opt", std::nullopt},  // a pack's values are not its own
      {"Solo-B", false, "ambiguous_module_v_opt", std::nullopt},    // one value in a pack: no inheritance
      {"Twice", false, "ambiguous_module_v_opt", std::nullopt},
      {"Ghost-Engine", false, "not_a_module", std::nullopt},
      {"Plane-Absent", false, "v_max_clamp_unverified", std::nullopt},
      {"Heli-Absent", true, "defSpeed_via_V_max", 90 / KNOT},
      {"NoMax-Absent", false, "defSpeed", 470 / KNOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const json r = cruise_speed_ms(FIXTURE, aircraft(c.id, c.helicopter), "imperial");
    EXPECT_EQ(r["branch"], c.branch);
    // A refused type still has the speed_ms key, holding null and not 0. The key must exist,
    // because reading a missing one from a const json is not allowed.
    if (c.speed) {
      EXPECT_NEAR(r["speed_ms"].get<double>(), *c.speed, 1e-9);
    } else {
      EXPECT_TRUE(r["speed_ms"].is_null());
    }
  }

  const json inherited = cruise_speed_ms(FIXTURE, aircraft("Alpha-B"), "imperial");
  EXPECT_EQ(inherited["module"], "Alpha");
  EXPECT_EQ(inherited["source"], "Alpha");
  // v_opt_ms keeps the declared value, 125, while speed_ms holds the rounded one, 123.3.
  EXPECT_EQ(inherited["v_opt_ms"], 125);

  const json named = cruise_speed_ms(FIXTURE, aircraft("Alpha"), "metric");
  EXPECT_EQ(named["source"], "ED's own Name field");
  // 125 m/s is exactly 450 km/h, already a multiple of ten, so metric rounding leaves it alone.
  EXPECT_DOUBLE_EQ(named["speed_ms"].get<double>(), 125.0);
  std::vector<std::string> keys;
  for (auto& [k, v] : named.items()) keys.push_back(k);
  // Compares the order of the keys as well as their names: the record keeps the order in which it
  // was filled. A type with its own value has no module key, unlike the inherited record above.
  EXPECT_EQ(keys, (std::vector<std::string>{"speed_ms", "branch", "units", "category", "default_speed_ms", "v_opt_ms",
                                            "source"}));

  const json refused = cruise_speed_ms(FIXTURE, aircraft("Plane-Absent"), "imperial");
  EXPECT_NEAR(refused["v_max_ms"].get<double>(), 500 / 3.6, 1e-9);
  // 0.7 of the 138.9 m/s maximum is 97.222 m/s, or 189.2 knots, which rounds to 190. The figure is
  // only reported; speed_ms stays null for this branch.
  EXPECT_NEAR(refused["would_be_ms"].get<double>(), 190 / KNOT, 1e-9);  // 97.222 m/s rounds to 97.638
  EXPECT_NE(refused["not_in_table"].get<std::string>().find("'Plane-Absent' is not in the shipped speed table"),
            std::string::npos);

  const json heli = cruise_speed_ms(FIXTURE, aircraft("Heli-Absent", true), "imperial");
  EXPECT_NEAR(heli["v_max_ms"].get<double>(), 200 / 3.6, 1e-9);
  EXPECT_EQ(heli["category"], "helicopter");
  // The default 45 m/s is 87.6 knots, rounded to 90, which is the 46.25 m/s in the table above.
  // That is under the 55.6 m/s maximum, so nothing is lowered.
  EXPECT_EQ(heli["default_speed_ms"], 45.0);

  // A refusal still names the module whose values could not be told apart.
  EXPECT_EQ(cruise_speed_ms(FIXTURE, aircraft("Bomber-X"), "imperial")["module"], "Pack");
}

TEST(CruiseSpeed, TheMaximumHoldsTheInstallRoute) {
  TableRows rows;
  rows.max("Alpha", 360);  // 100 m/s: below the rounded 123.3
  const json r = cruise_speed_ms(FIXTURE, aircraft("Alpha"), "imperial");
  // The maximum is applied after the rounding and is not rounded again: 100 m/s is 194.6 knots,
  // and another rounding would give 190 knots, or 97.6 m/s. The rounded speed before the limit
  // stays in unclamped_ms.
  EXPECT_DOUBLE_EQ(r["speed_ms"].get<double>(), 100.0);
  EXPECT_EQ(r["clamped_to_max_speed"], true);
  EXPECT_NEAR(r["unclamped_ms"].get<double>(), 240 / KNOT, 1e-9);

  // A speed exactly at the maximum is not lowered.
  TableRows exact;
  // 240 displayed knots is 444 km/h, so the limit equals the rounded speed. The flag must be
  // missing altogether, not present as false.
  exact.max("Alpha", 240 / KNOT * 3.6);
  EXPECT_FALSE(cruise_speed_ms(FIXTURE, aircraft("Alpha"), "imperial").contains("clamped_to_max_speed"));
}

TEST(CruiseSpeed, TableRoute) {
  TableRows rows;
  rows.speeds("Test-KC", Speeds{174, 172.5, std::nullopt});
  // 621 km/h is 172.5 m/s, the same figure as the second value in the row above.
  rows.max("Test-KC", 621);
  rows.speeds("Test-Heli", Speeds{std::nullopt, std::nullopt, 240});
  rows.speeds("Plane-Absent", Speeds{200, 250, std::nullopt});
  rows.max("Plane-Absent", 500);

  // No installation: the shipped row, held under the maximum.
  const json kc = cruise_speed_ms(std::nullopt, aircraft("Test-KC"), "imperial");
  // 174 m/s is 338.6 knots, rounded up to 340, or 174.7 m/s. Rounding has carried it further over
  // the maximum, which brings it down to 172.5.
  EXPECT_DOUBLE_EQ(kc["speed_ms"].get<double>(), 172.5);
  EXPECT_EQ(kc["clamped_to_max_speed"], true);
  EXPECT_NEAR(kc["unclamped_ms"].get<double>(), 340 / KNOT, 1e-9);
  EXPECT_EQ(kc["branch"], "V_opt@runtime_table");
  EXPECT_EQ(kc["source"], "shipped table, DCS " + wendral::ed_speed_table::DCS_VERSION());
  EXPECT_EQ(kc["v_opt_ms"], 174);

  // A helicopter row: the smaller of defSpeed and 0.7 x V_max, and no V_opt key.
  const json heli = cruise_speed_ms(std::nullopt, aircraft("Test-Heli", true), "imperial");
  EXPECT_EQ(heli["branch"], "0.7*V_max@runtime_table");
  // 45 m/s is 87.6 knots, rounded to 90, which is 46.25 m/s.
  EXPECT_DOUBLE_EQ(heli["speed_ms"].get<double>(), 46.25);
  EXPECT_FALSE(heli.contains("v_opt_ms"));

  // The install route's refusal gives way to a row, in a record without its keys.
  const json absent = cruise_speed_ms(FIXTURE, aircraft("Plane-Absent"), "imperial");
  EXPECT_EQ(absent["branch"], "V_opt@runtime_table");
  EXPECT_FALSE(absent.contains("v_max_ms"));
  EXPECT_FALSE(absent.contains("would_be_ms"));

  // Mod speeds come before the shipped row.
  set_mod_speeds([](std::string_view id) -> std::optional<Speeds> {
    if (id == "Test-KC") return Speeds{100, std::nullopt, std::nullopt};
    return std::nullopt;
  });
  const json mod = cruise_speed_ms(std::nullopt, aircraft("Test-KC"), "metric");
  // The hook stays in force between calls, so it is taken out as soon as the record is made; the
  // lookup below and the later tests then run without it.
  set_mod_speeds(nullptr);
  EXPECT_EQ(mod["source"], "your mod export");
  // The mod's 100 m/s is 360 km/h and needs no rounding; the shipped row's 174 is not used.
  EXPECT_DOUBLE_EQ(mod["speed_ms"].get<double>(), 100.0);

  // No row anywhere.
  const json none = cruise_speed_ms(std::nullopt, aircraft("Nowhere-1"), "imperial");
  EXPECT_EQ(none["branch"], "no_install");
  EXPECT_TRUE(none["speed_ms"].is_null());
  EXPECT_EQ(none["not_in_table"], wendral::ed_speed_table::missing_note("Nowhere-1"));

  // A type without an id comes back at once.
  const json no_id = cruise_speed_ms(FIXTURE, aircraft(""), "imperial");
  // An install path is passed here, yet the branch is no_install: without an id neither the
  // install nor the table can be searched, and no note is added.
  EXPECT_EQ(no_id["branch"], "no_install");
  EXPECT_FALSE(no_id.contains("not_in_table"));
}

TEST(CruiseSpeed, MissingNoteNamesTheStampsNotAnAbsence) {
  const std::string note = wendral::ed_speed_table::missing_note("F-104G");
  EXPECT_EQ(note, "'F-104G' is not in the shipped speed table, which was built " + wendral::ed_speed_table::BUILT() +
                      " from DCS " + wendral::ed_speed_table::DCS_VERSION() +
                      ". That means the build machine did not have it installed, or ED added it since -- NOT that ED "
                      "has no value for it.");
  // An empty build stamp would appear on both sides of the comparison above and pass, so it is
  // checked by itself.
  EXPECT_FALSE(wendral::ed_speed_table::BUILT().empty());
}

TEST(CruiseSpeed, ShippedRowOfTheKC130) {
  const auto& table = wendral::ed_speed_table::SPEEDS();
  // The values below belong to the shipped data, so a table without this row skips the test
  // instead of failing it.
  if (!table.count("KC130")) GTEST_SKIP() << "the shipped speed table holds no rows";
  const json kc = cruise_speed_ms(std::nullopt, aircraft("KC130"), "imperial");
  EXPECT_EQ(kc["branch"], "V_opt@runtime_table");
  EXPECT_DOUBLE_EQ(kc["speed_ms"].get<double>(), 172.5);
  EXPECT_EQ(kc["clamped_to_max_speed"], true);
  EXPECT_EQ(kc["v_opt_ms"], 174);
}

// Only an exact "metric" in the profile's options gives metric. A missing file, no folder or an
// empty path all fall back to imperial without an error.
TEST(CruiseSpeed, DisplayUnits) {
  const std::string fixtures = WENDRAL_TEST_FIXTURES;
  EXPECT_EQ(display_units(fixtures + "/placement-profile"), "metric");
  EXPECT_EQ(display_units(fixtures + "/placement-profile-imperial"), "imperial");  // "Metric" is no match
  EXPECT_EQ(display_units(fixtures + "/placement-install"), "imperial");          // no Config/options.lua
  EXPECT_EQ(display_units(std::nullopt), "imperial");
  EXPECT_EQ(display_units(std::string()), "imperial");
}

TEST(CruiseSpeed, RealInstallServesEveryDeclaredAirframe) {
  const std::string install = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";
  if (!std::filesystem::is_directory(install + "/CoreMods/aircraft")) GTEST_SKIP() << "no shared install";
  const json a10 = cruise_speed_ms(install, aircraft("A-10A"), "imperial");
  EXPECT_EQ(a10["branch"], "V_opt");
  EXPECT_NEAR(a10["speed_ms"].get<double>(), 240 / KNOT, 1e-9);
  // The Mirage F1 variants declare their speed through another table's field and inherit the family's.
  const json f1 = cruise_speed_ms(install, aircraft("Mirage-F1C"), "metric");
  EXPECT_EQ(f1["branch"], "V_opt_inherited");
  // The inherited value is reported as declared, in m/s and before any rounding.
  EXPECT_EQ(f1["v_opt_ms"], 300);
  // Every airframe of the catalogue gets a record, a speed or a reason, never a failure.
  wendral::aircraft_registry::register_types();
  for (const kestrix::TypeMap* map : {&kestrix::plane_map(), &kestrix::helicopter_map()})
    for (const std::string& id : map->ids()) {
      const json r = cruise_speed_ms(install, *map->find(id), "imperial");
      EXPECT_TRUE(r["branch"].is_string()) << id;
      // The two go together both ways: a null speed must carry the not_in_table note, and a record
      // with a speed must not.
      EXPECT_EQ(r["speed_ms"].is_null(), r.contains("not_in_table")) << id;
    }
}

}  // namespace

namespace {

using namespace wendral::ed_cruise_speed;
using wendral::ed_speed_table::Speeds;

TEST(CruiseSpeed, AirStartGuidanceNamesTheTypesWithoutARow) {
  wendral::aircraft_registry::register_types();
  // Taken before the test changes any row, since its content decides which of the two ways below
  // is used.
  const std::vector<std::string> missing = types_without_speed_row();
  TableRows rows;
  if (missing.empty()) {
    EXPECT_EQ(air_start_speed_refusal_clause(),
              "only a type in neither (a community mod's) being refused and asked for `spawn_speed_kmh`");
    const std::string id = kestrix::plane_map().ids().front();
    // A copy, not a reference, because erase destroys the row. at() cannot throw here: the missing
    // list is empty, so every catalogue type has its row.
    Speeds saved = wendral::ed_speed_table::SPEEDS().at(id);
    wendral::ed_speed_table::SPEEDS().erase(id);
    EXPECT_NE(air_start_speed_refusal_clause().find("has no row for: '" + id + "'"), std::string::npos);
    // Put back by hand, as the table is shared with the other tests. The check in between is an
    // EXPECT, so its failure does not return before this line.
    wendral::ed_speed_table::SPEEDS()[id] = saved;
    return;
  }
  // Starts at 1 to leave exactly the first type without a row. The speed itself does not matter,
  // only that a row exists.
  for (std::size_t i = 1; i < missing.size(); ++i) rows.speeds(missing[i], Speeds{100, std::nullopt, std::nullopt});
  EXPECT_EQ(types_without_speed_row(), std::vector<std::string>{missing.front()});
  EXPECT_EQ(air_start_speed_refusal_clause(),
            "only a type in neither (a community mod's, or a catalogue type the shipped speed table has no row for: '" +
                missing.front() + "') being refused and asked for `spawn_speed_kmh`");
  // With the last gap filled, the clause must drop its list of catalogue types and return to the
  // short form.
  rows.speeds(missing.front(), Speeds{100, std::nullopt, std::nullopt});
  EXPECT_EQ(air_start_speed_refusal_clause(),
            "only a type in neither (a community mod's) being refused and asked for `spawn_speed_kmh`");
}

}  // namespace
