// The editor's defaults for new objects and its save steps, each step on a small mission table.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/open/mission_loader.h"

#include <filesystem>

namespace {

namespace ed = wendral::editor_defaults;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using wendral::model_rules::SaveContext;

// Sets the origin on the table and on each table nested below it, leaving the other metadata
// alone. The save steps use the origin to tell what a tool built from what a file held. The
// recursion has no guard, so the tables must form a tree without cycles.
void mark(Table& t, kestrix::Origin origin) {
  t.meta().origin = origin;
  for (const auto& e : t)
    if (Table* sub = e.value.table()) mark(*sub, origin);
}

// A table as a tool builds it.
TableRef lua(const std::string& text) {
  // The literal is parsed as an assignment to t and the table is then taken back out. The returned
  // reference keeps it alive after the parsed chunk is gone.
  TableRef t = *kestrix::loads("t = " + text)->find("t")->if_table();
  mark(*t, kestrix::Origin::tool);
  return t;
}

// A mission table with one flight of the given units and points, under blue / USA.
TableRef with_flight(const std::string& units, const std::string& points) {
  // Both arguments are the inside of a table, without its outer braces, so an empty string gives
  // an empty units or points table. The group's own position is (1, 2), which differs from the
  // waypoints used below and so shows whether a step changed it.
  return lua(R"({ ["coalition"] = { ["blue"] = { ["country"] = { [1] = { ["id"] = 2, ["plane"] = { ["group"] = {
    [1] = { ["groupId"] = 1, ["x"] = 1, ["y"] = 2, ["units"] = {)" + units + R"(},
            ["route"] = { ["points"] = {)" + points + "} } } } } } } } } }");
}

// Follows the fixed path built by with_flight: blue, first country, first plane group. No step of
// the path is checked, so the table must have that shape. The result refers into m and is valid
// while m keeps that group.
Table& flight_of(Table& m) {
  return *m.find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table()
              ->find("plane")->table()->find("group")->table()->find(1)->table();
}

void as_read(Table& t) { mark(t, kestrix::Origin::file); }

// Runs one save step on its own. The step edits the table in place, so the caller sees the result
// through its own reference. An opened mission also gets an empty source_mission; otherwise that
// is left as it was.
void run(void (*step)(SaveContext&), TableRef table, bool opened = false) {
  kestrix::Mission m;
  m.opened = opened;
  if (opened) m.bookkeeping.source_mission = Table::make();
  SaveContext ctx{m, *table};
  step(ctx);
}

TEST(EditorDefaults, FuelMassAmmoAndWaypointPanels) {
  // A default Value() is nil and stands for no known maximum; an empty fuel means that no amount
  // is expected. The Mod-Jet rows show the fallback: 700.5 is taken as given, while 0 and nil
  // yield nothing.
  struct Fuel {
    const char* type;
    Value fuel_max;
    std::optional<Value> fuel;
  } fuels[] = {
      {"A-10C_2", Value(), Value(5029)},
      {"C-130", Value(), Value(10415)},
      {"L-39C", Value(), Value(823.1999999999999)},
      {"Mod-Jet", Value(700.5), Value(700.5)},
      {"Mod-Jet", Value(0), std::nullopt},
      {"Mod-Jet", Value(), std::nullopt},
  };
  for (const Fuel& f : fuels) {
    SCOPED_TRACE(f.type);
    auto got = ed::editor_fuel(f.type, f.fuel_max);
    // Must stop the test on a mismatch, because both optionals are dereferenced below once got
    // holds a value.
    ASSERT_EQ(got.has_value(), f.fuel.has_value());
    if (got) {
      EXPECT_TRUE(*got == *f.fuel) << "a whole amount is an integer, any other the unrounded product";
    }
  }
  EXPECT_EQ(ed::cargo_mass("ammo_cargo"), 1500);
  EXPECT_EQ(ed::cargo_mass("gbu_43b_airdrop"), 10000);
  EXPECT_EQ(ed::cargo_mass("uh1h_cargo"), 1000);
  EXPECT_EQ(ed::cargo_mass("Unlisted"), std::nullopt);

  TableRef ammo = ed::default_ammo("2B11 mortar");
  ASSERT_TRUE(ammo);
  // Wrapped in Value, tables compare by content, so two built separately can be equal. The check
  // after it compares the references themselves and asks for a different table, so that a unit can
  // change its ammo without changing the next one's.
  EXPECT_TRUE(Value(ammo) == Value(lua(R"({ ["WS"] = { [1] = { ["LN"] = { [1] = { ["PL"] = { [1] = {
      ["ammo_capacity"] = 20, ["name"] = "2A60_120", ["virtualStwID"] = 1 } } } } } } })")));
  EXPECT_NE(ed::default_ammo("2B11 mortar"), ammo) << "a new copy each time";
  EXPECT_FALSE(ed::default_ammo("Hover Tank"));

  EXPECT_TRUE(Value(ed::editor_waypoint_properties("A-10C")) ==
              Value(lua(R"({ ["vnav"] = 1, ["scale"] = 0, ["steer"] = 2, ["angle"] = 0, ["vangle"] = 0 })")));
  // A table holding an empty addopt is a result of its own, not the same as the null reference
  // expected for F-16C_50.
  EXPECT_TRUE(Value(ed::editor_waypoint_properties("P-51D")) == Value(lua(R"({ ["addopt"] = {} })")));
  EXPECT_FALSE(ed::editor_waypoint_properties("F-16C_50"));
  EXPECT_FALSE(ed::editor_waypoint_properties("a-10c")) << "the type id is matched exactly";
}

TEST(EditorSaveSteps, FlightGroupKeys) {
  // dyn is whether dynSpawnTemplate is expected; dtc covers both DTC and uncontrollable, which are
  // expected together.
  struct Case {
    const char* what;
    const char* units;
    bool read;
    bool dyn, dtc;
  } cases[] = {
      {"an AI flight a tool built", R"([1] = { ["skill"] = "High" })", false, true, false},
      {"a flight a tool built with a client", R"([1] = { ["skill"] = "High" }, [2] = { ["skill"] = "Client" })", false,
       true, true},
      {"a flight read from a file keeps what it stored", R"([1] = { ["skill"] = "Client" })", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableRef m = with_flight(c.units, "");
    // The tables start out as built by a tool, so this case has to be turned into a file's before
    // the step runs.
    if (c.read) as_read(*m);
    run(ed::flight_group_keys, m);
    Table& g = flight_of(*m);
    EXPECT_EQ(g.contains("dynSpawnTemplate"), c.dyn);
    if (c.dyn) {
      // The key is written with an explicit false, not merely left out.
      EXPECT_TRUE(*g.find("dynSpawnTemplate") == Value(false));
    }
    // In the second case the client is unit 2, so looking at the lead alone would miss it.
    EXPECT_EQ(g.contains("DTC"), c.dtc);
    EXPECT_EQ(g.contains("uncontrollable"), c.dtc);
  }
}

TEST(EditorSaveSteps, UnitStartValuesAndGroupPosition) {
  // Unit 2 is a plain number, which the steps must pass over without failing. The second waypoint
  // at (0, 0) would show up in the group's position if any point but the first were used.
  TableRef m = with_flight(R"([1] = { ["alt"] = 2500, ["speed"] = 100, ["alt_type"] = "RADIO" }, [2] = 5)",
                           R"([1] = { ["x"] = 10, ["y"] = 20, ["alt"] = 3000, ["speed"] = 150 }, [2] = { ["x"] = 0, ["y"] = 0 })");
  as_read(*m);
  run(ed::unit_start_values, m);
  run(ed::group_position, m);
  Table& g = flight_of(*m);
  const Table& lead = *g.find("units")->table()->find(1)->table();
  EXPECT_TRUE(*lead.find("alt") == Value(3000)) << "the first waypoint's alt, also for a flight read from a file";
  EXPECT_TRUE(*lead.find("speed") == Value(150));
  EXPECT_TRUE(*lead.find("alt_type") == Value("RADIO")) << "a key the first waypoint lacks stays the unit's";
  // Replaces the (1, 2) the group was built with.
  EXPECT_TRUE(*g.find("x") == Value(10) && *g.find("y") == Value(20));

  // A nil x means that the key must be absent afterwards.
  struct Case {
    const char* what;
    TableRef table;
    Value x;
  } cases[] = {
      {"no route points: the group's own position", with_flight("[1] = {}", ""), Value(1)},
      {"no x key: none is added", [] {
         // The waypoint does offer x = 10, so this case fails if the step adds the key instead of
         // just updating one already there.
         TableRef t = with_flight("", R"([1] = { ["x"] = 10, ["y"] = 20 })");
         flight_of(*t).erase("x");
         return t;
       }(), Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(ed::group_position, c.table);
    const Value* x = flight_of(*c.table).find("x");
    // find gives null for an absent key, which has to be matched against nil separately.
    EXPECT_TRUE(x ? *x == c.x : c.x.is_nil());
  }
}

TEST(EditorSaveSteps, DatalinksOfMarkedFlights) {
  // has holds one expected answer per unit, in unit order.
  struct Case {
    const char* what;
    const char* units;
    bool marked;
    std::vector<bool> has;
  } cases[] = {
      {"a marked F-16C_50 pair", R"([1] = { ["type"] = "F-16C_50", ["unitId"] = 7 }, [2] = { ["type"] = "F-16C_50", ["unitId"] = 8 })",
       true, {true, true}},
      {"a marked flight of a type without datalinks", R"([1] = { ["type"] = "Su-25T", ["unitId"] = 7 })", true, {false}},
      {"an unmarked flight", R"([1] = { ["type"] = "F-16C_50", ["unitId"] = 7 })", false, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableRef m = with_flight(c.units, "");
    // The mark sits in the group's metadata, not among its keys, and has to be set before the step
    // runs. The unmarked case shows that a suitable type is not enough.
    if (c.marked) flight_of(*m).meta().data[ed::EDS_DATALINKS] = true;
    run(ed::datalinks, m);
    const Table& units = *flight_of(*m).find("units")->table();
    for (std::size_t i = 0; i < c.has.size(); ++i)
      EXPECT_EQ(units.find(static_cast<std::int64_t>(i + 1))->table()->contains("datalinks"), c.has[i]) << i;
  }
  TableRef m = with_flight(R"([1] = { ["type"] = "F-16C_50", ["unitId"] = 7 }, [2] = { ["type"] = "F-16C_50", ["unitId"] = 8 })", "");
  flight_of(*m).meta().data[ed::EDS_DATALINKS] = true;
  run(ed::datalinks, m);
  // The second unit shows both sides: its own flightLead is false, yet its member list starts with
  // unit 7 and includes itself as number 2.
  const Table& second = *flight_of(*m).find("units")->table()->find(2)->table()->find("datalinks")->table()->find("Link16")->table();
  EXPECT_TRUE(*second.find("settings")->table()->find("flightLead") == Value(false));
  const Table& members = *second.find("network")->table()->find("teamMembers")->table();
  EXPECT_TRUE(*members.find(1)->table()->find("missionUnitId") == Value(7));
  EXPECT_TRUE(*members.find(2)->table()->find("missionUnitId") == Value(8));
}

TEST(EditorSaveSteps, WaypointPropertiesOfNewWaypoints) {
  // Point 1 holds a panel that differs from the A-10C_2 default and point 2 holds none, so a step
  // that overwrote or skipped the wrong one would be noticed.
  TableRef m = with_flight(R"([1] = { ["type"] = "A-10C_2" })",
                           R"([1] = { ["x"] = 0, ["properties"] = { ["addopt"] = {} } }, [2] = { ["x"] = 1 })");
  // The first waypoint came with the file, the second a tool appended.
  Table& points = *flight_of(*m).find("route")->table()->find("points")->table();
  // lua() marked the whole tree as a tool's, so this one point is changed back afterwards. Its
  // origin is what keeps its properties from being replaced.
  points.find(1)->table()->meta().origin = kestrix::Origin::file;
  run(ed::waypoint_properties, m);
  EXPECT_TRUE(*points.find(1)->table()->find("properties") == Value(lua(R"({ ["addopt"] = {} })")));
  EXPECT_TRUE(*points.find(2)->table()->find("properties")->table()->find("vnav") == Value(1));

  // A type without a waypoint panel loses the properties of a new waypoint, even when they hold a
  // value such as vnav = 2.
  TableRef f16 = with_flight(R"([1] = { ["type"] = "F-16C_50" })", R"([1] = { ["properties"] = { ["vnav"] = 2 } })");
  run(ed::waypoint_properties, f16);
  EXPECT_FALSE(flight_of(*f16).find("route")->table()->find("points")->table()->find(1)->table()->contains("properties"));
}

TEST(EditorSaveSteps, EmptyWaypointNames) {
  // read and marked are two separate reasons to keep an empty name; with neither, the key is
  // removed. kept is whether name is still there after the step.
  struct Case {
    const char* what;
    const char* point;
    bool read, marked, kept;
  } cases[] = {
      {"a new waypoint with the empty name", R"({ ["name"] = "" })", false, false, false},
      {"a new waypoint a route tool named with the empty text", R"({ ["name"] = "" })", false, true, true},
      {"a waypoint read with an empty name key keeps it", R"({ ["name"] = "" })", true, false, true},
      {"a new waypoint with a name", R"({ ["name"] = "IP" })", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableRef m = with_flight("", std::string("[1] = ") + c.point);
    Table& point = *flight_of(*m).find("route")->table()->find("points")->table()->find(1)->table();
    // Only the waypoint is changed to a file's; the flight around it stays a tool's, so the step
    // has to judge by the point itself.
    if (c.read) point.meta().origin = kestrix::Origin::file;
    if (c.marked) point.meta().data[ed::NAME_KEY] = true;
    run(ed::waypoint_names, m);
    EXPECT_EQ(point.contains("name"), c.kept);
  }
}

TEST(EditorSaveSteps, GroundControlPasswords) {
  // For an opened mission the missing roles get empty tables and a role already there keeps its
  // content. A new mission's groundControl is left as it is, here empty.
  struct Case {
    const char* what;
    const char* table;
    bool opened;
    const char* expected;  // groundControl afterwards, or null for none
  } cases[] = {
      {"no passwords", R"({ ["groundControl"] = { ["isPilotControlVehicles"] = false } })", true,
       R"({ ["isPilotControlVehicles"] = false, ["passwords"] = { ["artillery_commander"] = {}, ["forward_observer"] = {},
            ["instructor"] = {}, ["observer"] = {} } })"},
      {"a locked role keeps its table", R"({ ["groundControl"] = { ["passwords"] = { ["observer"] = { ["red"] = "x" } } } })",
       true, R"({ ["passwords"] = { ["observer"] = { ["red"] = "x" }, ["artillery_commander"] = {}, ["forward_observer"] = {},
            ["instructor"] = {} } })"},
      {"no groundControl", "{}", true, nullptr},
      {"a new mission", R"({ ["groundControl"] = {} })", false, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableRef t = lua(c.table);
    run(ed::ground_control_passwords, t, c.opened);
    const Value* gc = t->find("groundControl");
    // A mission without groundControl must not be given one just to hold the passwords.
    if (!c.expected) EXPECT_FALSE(gc);
    else EXPECT_TRUE(gc && *gc == Value(lua(c.expected)));
  }
}

}  // namespace

namespace {

// What the editor wrote for a new F-16C_50 flight in a mission it saved: its fuel and its datalink table.
TEST(EditorDefaults, MatchWhatTheEditorWroteForANewFlight) {
  const std::string file = std::string(WENDRAL_SHARED_FIXTURES) + "/miz/linked-trigger-zone.miz";
  // Skips the test, and leaves it at once, on a machine without the shared missions.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared missions";
  wendral::model_rules::LoadReport report;
  auto mission = wendral::mission_loader::open(file, report);
  Table& editors = flight_of(*mission->mission);
  const Table& lead = *editors.find("units")->table()->find(1)->table();
  // Checked first, since the comparisons below mean nothing for another type; a changed fixture
  // stops here with a clear failure.
  ASSERT_TRUE(*lead.find("type") == Value("F-16C_50"));
  EXPECT_TRUE(*ed::editor_fuel("F-16C_50") == *lead.find("payload")->table()->find("fuel"));

  // The same flight as a tool builds it, without datalinks: the save writes the editor's.
  TableRef built = mission->mission->clone();
  Table& ours = flight_of(*built);
  // The flight came from a file, so its origin has to be changed for it to count as newly built.
  mark(ours, kestrix::Origin::tool);
  ours.meta().data[ed::EDS_DATALINKS] = true;
  // Taken from every unit, so what is compared below was written by the step and not left over
  // from the file.
  for (const auto& u : *ours.find("units")->table()) u.value.table()->erase("datalinks");
  run(ed::datalinks, built);
  EXPECT_TRUE(*ours.find("units")->table()->find(1)->table()->find("datalinks") == *lead.find("datalinks"));
}

}  // namespace
