// The placement rules over a mission: resolution, claims, ground heights, terrain findings, new
// waypoints, default route speeds and speed advisories.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>

#include "kestrix/lua_table.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/placement/airbase_claim.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/new_waypoint.h"
#include "wendral/placement/route_speed.h"
#include "wendral/placement/speed_advisories.h"
#include "wendral/placement/terrain_findings.h"
#include "../support/test_env.h"
#include "table_rows.h"

namespace {

using namespace wendral::flight_common;
using kestrix::Table;
using kestrix::TableRef;

// The order of the members matters: mission is bound to what pool creates, and members are
// initialised in the order they are declared. The pool also has to live as long as the reference
// is used.
struct Caucasus {
  wendral::SessionManager pool;
  kestrix::Mission& mission;
  Caucasus() : mission(*pool.new_mission("Caucasus").mission) {}
};

// Whether a reply's sentence says that nothing was changed, in any case.
bool says_nothing_changed(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char can hold for bytes outside ASCII.
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text.find("nothing was changed") != std::string::npos;
}

// A flight group from Lua text ("g = {...}").
kestrix::Group flight(const std::string& lua) {
  TableRef vars = kestrix::loads("g = " + lua);
  return kestrix::Group(*vars->find("g")->if_table());
}

// A waypoint table from Lua text.
TableRef point(const std::string& lua) { return *kestrix::loads("p = " + lua)->find("p")->if_table(); }

// A flat synthetic terrain: `height` everywhere inside |x|, |y| < 1e6, outside it the grid refuses.
HeightSource flat(double height) {
  // The height is captured by value, so the source stays valid after flat returns. It throws
  // instead of returning nothing, which lets the tests check that callers turn a refusal by the
  // grid into an unknown height.
  return [height](const std::string&, double x, double y) -> std::optional<double> {
    if (std::fabs(x) > 1e6 || std::fabs(y) > 1e6) throw std::invalid_argument("outside the grid");
    return height;
  };
}

// No installation and no profile, whatever the machine holds.
struct NoInstall {
  test_support::ScopedEnv env;
  test_support::TempDir app;
  NoInstall() {
    // An empty optional removes the variable, while the home variables below point to a temporary
    // folder, so a lookup through them cannot reach the real user's files.
    env.set("DCS_INSTALL_PATH", std::nullopt);
    env.set("DCS_SAVED_GAMES", std::nullopt);
    env.set("LOCALAPPDATA", app.str());
    env.set("HOME", app.str());
    env.set("USERPROFILE", app.str());
    // Comes after the variables are set: install data read earlier in the same process may be
    // cached, and would otherwise still answer for the old paths.
    wendral::dcs_paths::install_changed();
  }
  // Drops what was cached under this environment so that a later test does not get it.
  ~NoInstall() { wendral::dcs_paths::install_changed(); }
};

// Covers an id that resolves, ids refused with a named replacement, one refused without any, and
// one unknown because of its case. Whole sentences are compared, so a change of wording has to be
// made here too.
TEST(Resolution, AircraftTypes) {
  wendral::aircraft_registry::register_types();
  struct Case {
    const char* id;
    const char* refusal;  // empty when it resolves
  } cases[] = {
      {"A-10A", ""},
      {"UH-1H", ""},
      {"F-14A",
       "Aircraft type 'F-14A' is not placed: no country in DCS fields it, and the Mission Editor's \"F-14A\" is stored "
       "as 'F-14A-135-GR-Early'. Use aircraft_type='F-14A-135-GR-Early'."},
      {"F-4E",
       "Aircraft type 'F-4E' is not placed: no country in DCS fields it, and its fielded successor in DCS is "
       "Heatblur's 'F-4E-45MC'. Use aircraft_type='F-4E-45MC'."},
      {"SH-3W",
       "Aircraft type 'SH-3W' is not placed: no country in DCS fields it, so the Mission Editor offers it for none, "
       "and it has no fielded successor. Choose another helicopter."},
      {"a-10a",
       "Aircraft type 'a-10a' is in neither the plane nor the helicopter catalogue of the mission model. Use "
       "list_unit_types(category='plane') or list_unit_types(category='helicopter') to find valid type strings."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // An empty refusal string marks an id that must resolve; testing its first character is
    // enough.
    if (!*c.refusal) {
      EXPECT_EQ(_resolve_aircraft_type(c.id)->id, c.id);
      continue;
    }
    try {
      _resolve_aircraft_type(c.id);
      // Reached only when no exception was thrown. Without it, an id that wrongly resolves would
      // pass unnoticed.
      ADD_FAILURE() << "resolved";
    } catch (const PlacementRefusal& e) {
      EXPECT_EQ(std::string(e.what()), c.refusal);
    }
  }
  EXPECT_TRUE(_resolve_aircraft_type("UH-1H")->helicopter);
  // The hint outlives this call and is appended to the refusal of an unknown type. It has to be
  // cleared at the end, or the exact sentence expected for 'a-10a' would no longer match when the
  // tests are repeated.
  set_unknown_type_hint([] { return std::string(" A hint."); });
  try {
    _resolve_aircraft_type("Nope");
    ADD_FAILURE();
  } catch (const PlacementRefusal& e) {
    EXPECT_TRUE(std::string(e.what()).ends_with("valid type strings. A hint."));
  }
  set_unknown_type_hint(nullptr);
}

// Leaving out the airfield is valid and gives a null pointer, whereas 0 is treated as an id like
// any other and refused when the map has no such airfield.
TEST(Resolution, AirfieldsAndPositions) {
  Caucasus c;
  EXPECT_EQ(_resolve_airport(c.mission, std::nullopt), nullptr);
  const auto& airports = c.mission.terrain->airport_list();
  ASSERT_FALSE(airports.empty());
  // Compares addresses: the result is the terrain's own airport object, so a change made through
  // it is a change to the mission's map.
  EXPECT_EQ(_resolve_airport(c.mission, airports.front()->id), airports.front().get());
  try {
    _resolve_airport(c.mission, 0);
    ADD_FAILURE();
  } catch (const PlacementRefusal& e) {
    EXPECT_EQ(std::string(e.what()),
              "airdrome_id 0 is not an airfield on Caucasus. Use list_airfields to find valid ids.");
  }
  // The flat and the nested form of the same latitude and longitude must give the same map point,
  // while x and y are taken as they are, without conversion.
  const kestrix::Point a = _point_from_position(c.mission, json{{"lat", 44.9}, {"lon", 37.3}});
  const kestrix::Point b = _point_from_position(c.mission, json{{"lat_lon", {{"lat", 44.9}, {"lon", 37.3}}}});
  EXPECT_DOUBLE_EQ(a.x, b.x);
  EXPECT_DOUBLE_EQ(a.y, b.y);
  const kestrix::Point xy = _point_from_position(c.mission, json{{"x", -1000.5}, {"y", 2000}});
  EXPECT_DOUBLE_EQ(xy.x, -1000.5);
  EXPECT_DOUBLE_EQ(xy.y, 2000);
  // A position that mixes the two systems, or gives neither, is refused instead of being completed
  // by a guess.
  EXPECT_ANY_THROW(_point_from_position(c.mission, json{{"lat", 44.9}, {"x", 1}}));
  EXPECT_ANY_THROW(_point_from_position(c.mission, json::object()));
}

// The first unit decides: High followed by Player is not human-led. The skill must be exactly
// Client or Player, so 'client' does not count, and a missing skill, an empty unit list or no list
// at all gives false.
TEST(Resolution, HumanLed) {
  struct Case {
    const char* lua;
    bool human;
  } cases[] = {
      {"{units = {{skill = 'Client'}, {skill = 'Average'}}}", true},
      {"{units = {{skill = 'Player'}}}", true},
      {"{units = {{skill = 'High'}, {skill = 'Player'}}}", false},
      {"{units = {{}}}", false},
      {"{units = {}}", false},
      {"{}", false},
      {"{units = {{skill = 'client'}}}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(human_led(flight(c.lua)), c.human) << c.lua;
}

// Planning decides whether a claim is due and changes nothing; writing then puts the side into the
// warehouse entry. The last part checks the refusal of pads that belong to another side.
TEST(AirbaseClaim, PlanWriteAndPads) {
  // The side is read where set_airbase_coalition and set_warehouse_properties write it, the warehouse entry first:
  // a map airfield that disagrees with its entry does not decide the claim.
  Caucasus c;
  kestrix::Mission& m = c.mission;
  kestrix::Airport* anapa = m.terrain->airport_by_id(12);
  ASSERT_TRUE(anapa);
  // Sets the side in the warehouse entry of airfield 12, creating the entry if there is none. A
  // null side removes the key, which leaves the decision to the map airfield.
  auto entry_side = [&](const char* side) {
    Table& airports = *m.warehouses->find("airports")->table();
    if (!airports.find(12)) airports.set(12, kestrix::Value(Table::make()));
    if (side) airports.find(12)->table()->set("coalition", kestrix::Value(side));
    else airports.find(12)->table()->erase("coalition");
  };
  // Must come before the first call of entry_side, which dereferences the airports table without
  // checking that it exists.
  if (!m.warehouses->find("airports")) m.warehouses->set("airports", kestrix::Value(Table::make()));
  struct Case {
    const char* map_side;
    const char* entry;  // none: the entry holds no side
    const char* flight;
    bool claims;
  } cases[] = {
      {"NEUTRAL", nullptr, "blue", true},  {"NEUTRAL", nullptr, " Blue ", true}, {"NEUTRAL", nullptr, "red", true},
      {"NEUTRAL", nullptr, "neutrals", false}, {"BLUE", nullptr, "blue", false}, {"RED", nullptr, "blue", false},
      {"NEUTRAL", "BLUE", "red", false},   {"BLUE", "NEUTRAL", "red", true},      {"RED", "neutral", "blue", true},
  };
  // Both places are set again for each case, so none depends on the one before. With the map at
  // NEUTRAL and the entry at BLUE, red claims nothing; with the map at BLUE and the entry at
  // NEUTRAL, red does. A neutral flight makes no claim, and " Blue " counts as blue.
  for (const Case& k : cases) {
    anapa->coalition = k.map_side;
    entry_side(k.entry);
    EXPECT_EQ(plan_airfield_claim(m, anapa, k.flight).has_value(), k.claims)
        << k.map_side << " " << (k.entry ? k.entry : "-") << " " << k.flight;
  }
  EXPECT_FALSE(plan_airfield_claim(m, nullptr, "blue"));

  // The two places disagree on purpose: the plan must report the entry's neutral as the previous
  // side, not the map's BLUE.
  anapa->coalition = "BLUE";
  entry_side("NEUTRAL");
  const auto plan = plan_airfield_claim(m, anapa, "Blue");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->dump(), R"({"airdrome_id":12,"name":"Anapa-Vityazevo","previous_coalition":"neutral","coalition":"blue"})");
  // Returning the plan is how the caller learns that the claim was written; a call that writes
  // nothing returns an empty value.
  EXPECT_EQ(write_airfield_claim(m, plan), plan);
  EXPECT_EQ(anapa->coalition, "BLUE");
  // The entry stores the side in capitals, although the plan names it in lower case.
  EXPECT_EQ(*m.warehouses->find("airports")->table()->find(12)->table()->find("coalition"), kestrix::Value("BLUE"));
  // A second claim of the same call finds the airfield the flight's already: nothing more is written.
  EXPECT_FALSE(write_airfield_claim(m, plan));
  EXPECT_FALSE(write_airfield_claim(m, std::nullopt));

  // The neutral side has two spellings, and the check must treat neutrals and neutral as the same
  // side; for blue it ignores case.
  EXPECT_NO_THROW(refuse_other_sides_pad("neutrals", "FARP", 5, "neutral", "start from", "Nothing was built."));
  EXPECT_NO_THROW(refuse_other_sides_pad("blue", "CVN", 5, "BLUE", "start from", "Nothing was built."));
  try {
    // A name that contains an apostrophe is put in double quotes in the message, where other names
    // get single ones.
    refuse_other_sides_pad("blue", "Carrier's group", 7, "red", "start from", "Nothing was built.");
    ADD_FAILURE();
  } catch (const PlacementRefusal& e) {
    EXPECT_EQ(std::string(e.what()),
              "\"Carrier's group\" (group 7) is on the blue side, and a red flight cannot start from the other side's "
              "ship or FARP -- the Mission Editor offers a flight only its own side's. Nothing was built.");
  }
  try {
    refuse_other_sides_pad("red", "FARP", 3, "neutral", "land on", "Nothing was changed.");
    ADD_FAILURE();
  } catch (const PlacementRefusal& e) {
    EXPECT_NE(std::string(e.what()).find("a neutral flight cannot land on"), std::string::npos);
  }
}

// editor_ground_height gives the rounded height and _terrain_height_at the raw one, and both give
// nothing when the ground is unknown. attract_waypoint0 fills in the first waypoint from the
// rounded height.
TEST(GroundHeight, EditorHeightAndWaypointZero) {
  Caucasus c;
  // No terrain data is a main path: no height, never 0.
  EXPECT_FALSE(_terrain_height_at(c.mission, 0, 0));
  EXPECT_FALSE(editor_ground_height(c.mission, 0, 0));
  TableRef wp = point("{x = 10, y = 20, type = 'TakeOffParking', action = 'From Parking Area', name = 'wp0'}");
  attract_waypoint0(c.mission, *wp, "plane");
  // The waypoint still needs a number, so an unknown ground is written as 0 here, although the
  // height functions themselves report no value.
  EXPECT_EQ(*wp->find("alt"), kestrix::Value(0.0));
  EXPECT_EQ(*wp->find("alt_type"), kestrix::Value("BARO"));
  // The starting speed goes by category and is stored in m/s: 500 km/h for a plane, 150 km/h for a
  // helicopter. The waypoint's type is left alone.
  EXPECT_EQ(*wp->find("speed"), kestrix::Value(500 / 3.6));
  EXPECT_EQ(*wp->find("type"), kestrix::Value("TakeOffParking"));

  struct Case {
    double height;
    double written;
  } cases[] = {{61.686, 62.0}, {26.5, 27.0}, {-27.5, -27.0}, {100.5, 101.0}, {100.49, 100.0}, {0, 0}};
  // Halves go up, towards positive infinity. 26.5 gives 27, where ties to even would give 26, and
  // -27.5 gives -27, where rounding away from zero would give -28.
  for (const Case& k : cases) {
    // Replaces the height source until the end of the loop body, so each case sees its own ground.
    ScopedHeightSource terrain(flat(k.height));
    EXPECT_EQ(editor_ground_height(c.mission, 0, 0), k.written) << k.height;
    EXPECT_EQ(_terrain_height_at(c.mission, 0, 0), k.height);
  }
  ScopedHeightSource terrain(flat(61.686));
  TableRef pad = point("{x = 1, y = 1}");
  attract_waypoint0(c.mission, *pad, "helicopter");
  EXPECT_EQ(*pad->find("alt"), kestrix::Value(62.0));
  EXPECT_EQ(*pad->find("speed"), kestrix::Value(150 / 3.6));
  // Outside the grid, or a height that is no number: unknown.
  EXPECT_FALSE(editor_ground_height(c.mission, 2e6, 0));
  // Laid over the 61.686 m terrain that is still in scope, and destroyed before it.
  ScopedHeightSource nan_terrain(flat(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(editor_ground_height(c.mission, 0, 0));
  // A category other than plane or helicopter is a mistake in the calling code, so it raises a
  // logic_error and not a refusal meant for the user.
  EXPECT_THROW(attract_waypoint0(c.mission, *pad, "vehicle"), std::logic_error);
}

// A waypoint below the ground is corrected; one that is merely too low for an AI plane, or one in
// the air for a human lead, just gets an advisory. At most one of the two records is made.
TEST(TerrainFindings, CorrectionsAndAdvisories) {
  Caucasus c;
  struct Case {
    const char* label;
    double terrain;
    const char* cat;
    const char* wp;  // the waypoint's Lua
    std::optional<double> altitude;
    // landing selects the function under test; human is passed on only when landing is false.
    bool human, landing;
    std::optional<double> written;  // the corrected altitude
    const char* code;               // the record's code, or ""
  } cases[] = {
      {"AI plane under a ridge", 3280, "plane", "{x=0, y=0}", 100, false, false, 3380.0,
       "waypoint_below_terrain_corrected"},
      {"AI plane inside the margin", 1000, "plane", "{x=0, y=0}", 1300, false, false, std::nullopt,
       "waypoint_below_ai_terrain_margin"},
      {"AI plane at the margin", 1000, "plane", "{x=0, y=0}", 1305, false, false, std::nullopt, ""},
      {"AI plane at the ground", 1000, "plane", "{x=0, y=0}", 1000, false, false, std::nullopt,
       "waypoint_below_ai_terrain_margin"},
      {"AI helicopter 200 m up", 1000, "helicopter", "{x=0, y=0}", 1200, false, false, std::nullopt, ""},
      {"human at 0 m", 150.4, "plane", "{x=0, y=0}", 0, true, false, 150.0, "waypoint_below_terrain_corrected"},
      {"human 1 m up", 150, "plane", "{x=0, y=0}", 151, true, false, std::nullopt, ""},
      {"human 2 m up", 150, "plane", "{x=0, y=0}", 152, true, false, std::nullopt, "client_waypoint_above_ground"},
      {"AI radio 10 m", 1000, "plane", "{x=0, y=0, alt_type='RADIO'}", 10, false, false, std::nullopt, ""},
      {"landing 20 m up", 250, "helicopter", "{x=0, y=0}", 270, false, true, std::nullopt, ""},
      {"landing at 0 m", 250.6, "helicopter", "{x=0, y=0}", 0, false, true, 251.0, "waypoint_below_terrain_corrected"},
      {"take-off type", 1000, "plane", "{x=0, y=0, type='TakeOff'}", 0, false, false, std::nullopt, ""},
      {"vehicle", 1000, "vehicle", "{x=0, y=0}", 0, false, false, std::nullopt, ""},
      {"no altitude", 1000, "plane", "{x=0, y=0}", std::nullopt, false, false, std::nullopt, ""},
      {"no position", 1000, "plane", "{}", 0, false, false, std::nullopt, ""},
      {"outside the grid", 1000, "plane", "{x=5e6, y=0}", 0, false, false, std::nullopt, ""},
  };
  // An AI plane at 100 m over 3280 m is moved to 3280 + 100 = 3380 m. Over 1000 m, 1300 m is
  // inside the margin and 1305 m is not. Exactly at ground level counts as low, not as below. A
  // human or a landing waypoint goes to the rounded ground without clearance: 150.4 gives 150 and
  // 250.6 gives 251. RADIO altitudes and take-off points are left alone.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    ScopedHeightSource terrain(flat(k.terrain));
    TableRef wp = point(k.wp);
    const TerrainFindings f = k.landing ? landing_altitude_findings(c.mission, *wp, k.cat, 3, k.altitude, "Push")
                                        : terrain_altitude_findings(c.mission, *wp, k.cat, 3, k.altitude, "Push", k.human);
    EXPECT_EQ(f.corrected_altitude, k.written);
    // A written altitude and its record come together, so no altitude is changed without being
    // reported.
    EXPECT_EQ(f.correction.has_value(), f.corrected_altitude.has_value());
    // Stays empty when neither record exists, which matches the "" of the cases that expect
    // silence.
    std::string code;
    if (f.correction) code = (*f.correction)["code"];
    if (f.advisory) code = (*f.advisory)["code"];
    EXPECT_EQ(code, k.code);
    EXPECT_FALSE(f.correction && f.advisory);
    // The waypoint is written either way: no record says that nothing was changed.
    for (const auto* record : {&f.correction, &f.advisory}) {
      if (*record) {
        EXPECT_FALSE(says_nothing_changed((**record)["message"].get<std::string>()));
      }
    }
  }
  // No terrain data: nothing is judged.
  TableRef wp = point("{x=0, y=0}");
  // Even -500 m is left as it is: without a ground height there is nothing to compare it with.
  const TerrainFindings none = terrain_altitude_findings(c.mission, *wp, "plane", 1, -500.0);
  EXPECT_FALSE(none.corrected_altitude || none.correction || none.advisory);
}

TEST(TerrainFindings, RecordsAndSentences) {
  Caucasus c;
  TableRef wp = point("{x=0, y=0}");
  {
    ScopedHeightSource terrain(flat(3280));
    // Copied into a json value because the findings object is a temporary and is gone after this
    // statement.
    const json r = *terrain_altitude_findings(c.mission, *wp, "plane", 2, 100.0, "").correction;
    // The figures follow from 100 m asked for over ground at 3280 m: 3280 - 100 = 3180 m below,
    // and 3280 + 100 = 3380 m written.
    EXPECT_EQ(r["message"],
              "waypoint 2 was asked for 100 m, which is 3180 m BELOW the ground there (3280 m). THIS WAS CORRECTED and "
              "the waypoint is written at 3380 m -- terrain height plus 100 m of clearance. A waypoint under the ground "
              "is not a low altitude, it is not a place, so unlike a speed you supply it is not left as asked. THE "
              "EDITOR WOULD PUT IT AT EXACTLY 3280 m; the clearance is ours, because a designer in the editor can SEE "
              "an aircraft sitting on a ridge and we cannot. Pass an altitude above 3280 m to choose your own.");
    // A person's waypoint given no altitude is not said to have been asked for one.
    const json unasked = *terrain_altitude_findings(c.mission, *wp, "plane", 1, 0.0, "", true, false).correction;
    // Compares the opening alone, where the wording for an altitude nobody asked for differs. The
    // 118 must match the length of the expected text, so change both together.
    EXPECT_EQ(unasked["message"].get<std::string>().substr(0, 118),
              "waypoint 1 had no altitude asked for and would stand at 0 m, which is 3280 m BELOW the ground there "
              "(3280 m). THIS WAS");
    std::vector<std::string> keys;
    for (auto& [k, v] : r.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "waypoint_index", "waypoint_name", "requested_altitude_m",
                                              "written_altitude_m", "terrain_height_m", "clearance_m", "message"}));
  }
  {
    ScopedHeightSource terrain(flat(1000.25));
    const json r = *terrain_altitude_findings(c.mission, *wp, "plane", 4, 1300.0, "IP").advisory;
    EXPECT_EQ(r["margin_m"], 305.0);
    // Measured from the rounded ground: 1300 - 1000 = 300. The raw 1000.25 would give 299.75. The
    // 1305 m in the message is likewise 1000 + 305.
    EXPECT_EQ(r["clearance_m"], 300.0);
    EXPECT_EQ(r["terrain_height_m"], 1000.2);  // the raw height, ties to even
    EXPECT_EQ(r["waypoint_name"], "IP");
    EXPECT_NE(r["message"].get<std::string>().find("Raise it above 1305 m if the flight is AI."), std::string::npos);
  }
  {
    ScopedHeightSource terrain(flat(150));
    const json r = *terrain_altitude_findings(c.mission, *wp, "plane", 1, 152.0, "", true).advisory;
    EXPECT_EQ(r["height_above_ground_m"], 2.0);
    EXPECT_TRUE(r["message"].get<std::string>().starts_with(
        "waypoint 1 is 2 m above the ground (152 m over terrain at 150 m) AND THIS FLIGHT'S LEAD IS FLOWN BY A PERSON."));
  }
  {
    ScopedHeightSource terrain(flat(250.6));
    const json r = *landing_altitude_findings(c.mission, *wp, "helicopter", 5, 0.0).correction;
    // A landing waypoint is put on the ground itself, without the 100 m that an AI waypoint on the
    // way receives.
    EXPECT_EQ(r["clearance_m"], 0.0);
    EXPECT_NE(r["message"].get<std::string>().find("THIS IS A WAYPOINT THE AIRCRAFT LANDS AT"), std::string::npos);
  }
}

// The sources are tried in order: a cruise speed already in the route, unless the flight starts in
// the air; then the editor's cruise speed, which has no install to come from here; then 0.8 of the
// airframe's maximum; and last a constant for the category.
TEST(RouteSpeed, DefaultSpeedSources) {
  NoInstall no_install;
  // Airframes the catalogue does not hold, so that no cruise speed answers for them.
  TableRows rows;
  // These maxima are in km/h, while the speeds in the Lua text are in m/s. They give 0.8 * 720 =
  // 576 and 0.8 * 350 = 280 as fallback speeds.
  rows.max("Test-Jet", 720);
  rows.max("Test-Heli", 350);
  struct Case {
    const char* label;
    const char* lua;
    const char* cat;
    bool air_start;
    double speed;
    const char* taken_from;
    std::optional<std::int64_t> max;
    bool capped;
  } cases[] = {
      {"route cruise", "{units={{type='Test-Jet'}}, route={points={{type='TurningPoint', speed=100}, {type='Turning Point', speed=0}}}}",
       "plane", false, 360.0, "the route's established cruise", 720, false},
      {"parking start is not a cruise",
       "{units={{type='Test-Jet'}}, route={points={{type='TakeOffParking', speed=138.88888888889}}}}", "plane", false,
       576.0, "0.8 of the airframe maximum -- ED does not declare a cruise speed this server can read for this airframe",
       720, false},
      {"air start skips the route", "{units={{type='Test-Heli'}}, route={points={{type='Turning Point', speed=50}}}}",
       "helicopter", true, 280.0,
       "0.8 of the airframe maximum -- ED does not declare a cruise speed this server can read for this airframe", 350,
       false},
      {"capped route cruise", "{units={{type='C-47'}}, route={points={{type='Turning Point', speed=138.88888888889}}}}",
       "plane", false, 0.8 * 369, "the route's established cruise", 369, true},
      {"no maximum, helicopter", "{units={{type='Test-NoMax-Heli'}}}", "helicopter", false, 200.0,
       "the category constant, this airframe declaring no maximum", std::nullopt, false},
      {"no maximum, plane", "{units={{type='Unknown-Jet'}}}", "plane", false, 600.0,
       "the category constant, this airframe declaring no maximum", std::nullopt, false},
      {"a stored speed that is no number is passed over",
       "{units={{type='Test-Jet'}}, route={points={{type='Turning Point', speed=100}, {type='Turning Point', speed=1e999}}}}",
       "plane", false, 360.0, "the route's established cruise", 720, false},
  };
  // A speed of 100 m/s becomes 360 km/h. Both spellings, TurningPoint and Turning Point, count as
  // flying points; a parking start, a speed of 0 and 1e999, which reads as infinity, do not supply
  // a cruise. For the C-47, 138.89 m/s is 500 km/h, above 369, so the result is 0.8 * 369 = 295.2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto [speed, note] = default_route_speed_kmh(flight(c.lua), c.cat, c.air_start);
    // A small tolerance is needed because converting between m/s and km/h does not return exact
    // decimals.
    EXPECT_NEAR(speed, c.speed, 1e-9);
    EXPECT_EQ(note["taken_from"], c.taken_from);
    if (c.max) {
      EXPECT_EQ(note["airframe_max_kmh"], *c.max);
    } else {
      EXPECT_TRUE(note["airframe_max_kmh"].is_null());
    }
    EXPECT_EQ(note["capped"], c.capped);
  }
  auto [speed, note] = default_route_speed_kmh(
      flight("{units={{type='C-47'}}, route={points={{type='Turning Point', speed=138.88888888889}}}}"), "plane");
  // Compared as text, which also fixes the order of the keys and the difference between the whole
  // number 369 and the decimal 500.0.
  EXPECT_EQ(note.dump(),
            json({{"speed_kmh", 295.2},
                  {"taken_from", "the route's established cruise"},
                  {"airframe", "C-47"},
                  {"airframe_max_kmh", 369},
                  {"capped", true},
                  {"capped_by", "this server"},
                  {"speed_was_kmh", 500.0},
                  {"why", "500 km/h is above the C-47's maximum of 369 km/h, and NOBODY ASKED FOR IT -- it was a "
                          "default taken from the route's established cruise. Set to 0.8 of the maximum (295 km/h). A "
                          "speed you SUPPLY is never changed this way; it is written as asked and reported instead."}})
                .dump());
  EXPECT_EQ(airframe_max_kmh("Ka-50"), 350.0);
  EXPECT_EQ(airframe_max_kmh("UH-1H"), 200.0);  // the game declares it as text
  EXPECT_FALSE(airframe_max_kmh("Unknown-Jet"));
  EXPECT_FALSE(ed_cruise_kmh(flight("{units={{type='Unknown-Jet'}}}")));
}

// A source of "default" changes to "corrected" only when the list of corrections has entries. A
// speed the caller supplied keeps its source, and without a cruise record none is made up.
TEST(RouteSpeed, ReconcileCruiseProvenance) {
  const json def = {{"speed_source", "default"}, {"speed_kmh", 500}};
  const json fix = json::array({json{{"field", "speed"}}});
  EXPECT_EQ((*_reconcile_cruise_provenance(def, fix))["speed_source"], "corrected");
  EXPECT_EQ(_reconcile_cruise_provenance(def, json::array()), def);
  EXPECT_EQ(_reconcile_cruise_provenance(def, std::nullopt), def);
  const json caller = {{"speed_source", "caller"}};
  EXPECT_EQ(_reconcile_cruise_provenance(caller, fix), caller);
  EXPECT_FALSE(_reconcile_cruise_provenance(std::nullopt, fix));
}

// The new waypoint takes speed and altitude from the one before it, with exceptions after a
// take-off, for a human-led flight and where the ground is higher. The expected values need an
// environment without an install, hence NoInstall.
TEST(NewWaypoint, EditorCarryOver) {
  NoInstall no_install;
  TableRows rows;
  rows.max("Test-Jet", 720);
  Caucasus c;
  struct Case {
    const char* label;
    const char* group;
    const char* cat;
    const char* prev;
    std::int64_t index;
    double speed_kmh;
    const char* taken_from;
    std::optional<double> alt;
    const char* alt_type;
  } cases[] = {
      {"helicopter after a take-off", "{units={{type='UH-1H'}}}", "helicopter",
       "{action='From Parking Area', speed=0, alt=10}", 1, 150.0,
       "the waypoint before, as the Mission Editor -- after a take-off a helicopter keeps the take-off's speed "
       "(me_map_window.lua:2745)",
       2000.0, "BARO"},
      {"plane after a take-off, no readable cruise", "{units={{type='Test-Jet'}}}", "plane",
       "{action='From Runway', speed=138.88888888889}", 1, 576.0,
       "0.8 of the airframe maximum -- ED does not declare a cruise speed this server can read for this airframe",
       2000.0, "BARO"},
      {"after a flying waypoint", "{units={{type='Test-Jet'}}}", "plane",
       "{action='Turning Point', speed=100, alt=500, alt_type='BARO'}", 3, 360.0,
       "the waypoint before, as the Mission Editor (me_map_window.lua:2720)", 500.0, "BARO"},
      {"after a waypoint without speed", "{units={{type='Test-Jet'}}}", "plane", "{action='Turning Point', alt=500}", 3,
       576.0, "0.8 of the airframe maximum -- ED does not declare a cruise speed this server can read for this airframe",
       500.0, "BARO"},
      {"radio altitude carried", "{units={{type='Test-Jet'}}}", "plane",
       "{action='Turning Point', speed=100, alt=30, alt_type='RADIO'}", 2, 360.0,
       "the waypoint before, as the Mission Editor (me_map_window.lua:2720)", 30.0, "RADIO"},
      {"human-led", "{units={{type='Test-Jet', skill='Client'}}}", "plane",
       "{action='Turning Point', speed=100, alt=30, alt_type='RADIO'}", 2, 360.0,
       "the waypoint before, as the Mission Editor (me_map_window.lua:2720)", std::nullopt, "BARO"},
  };
  // After a take-off the stored speed is ignored: the helicopter gets 150 km/h although 0 is
  // stored, and the plane gets 0.8 * 720 = 576. After a flying waypoint, 100 m/s carries over as
  // 360 km/h. Altitude is 2000 m after a take-off and otherwise carried with its type, except that
  // a human-led flight gets none and goes back to BARO.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    const NewWaypoint w = editor_new_waypoint(c.mission, flight(k.group), k.cat, *point(k.prev), k.index, 0, 0);
    EXPECT_NEAR(w.speed_kmh, k.speed_kmh, 1e-9);
    EXPECT_EQ(w.speed_note["taken_from"], k.taken_from);
    EXPECT_EQ(w.alt, k.alt);
    EXPECT_EQ(w.alt_type, k.alt_type);
    EXPECT_TRUE(w.speed_note.contains("airframe"));
  }
  // A carried speed above the airframe's maximum is lowered and said so.
  const NewWaypoint fast = editor_new_waypoint(c.mission, flight("{units={{type='Ka-50'}}}"), "helicopter",
                                               *point("{action='Turning Point', speed=166.66666666666666, alt=100}"), 2, 0, 0);
  // The carried 166.67 m/s is 600 km/h, above the Ka-50's 350, so it drops to 0.8 * 350 = 280 and
  // not to the maximum itself.
  EXPECT_NEAR(fast.speed_kmh, 280.0, 1e-9);
  EXPECT_EQ(fast.speed_note["capped_by"], "this server");
  EXPECT_EQ(fast.speed_note["speed_was_kmh"], 600.0);
  EXPECT_EQ(fast.speed_note["airframe_max_kmh"], 350);
  EXPECT_EQ(fast.speed_note["airframe"], "Ka-50");
  EXPECT_NE(fast.speed_note["why"].get<std::string>().find("600 km/h is above the Ka-50's maximum of 350 km/h"),
            std::string::npos);
  // The ground at the new point raises a carried altitude.
  ScopedHeightSource terrain(flat(812.4));
  const NewWaypoint high = editor_new_waypoint(c.mission, flight("{units={{type='A-10A'}}}"), "plane",
                                               *point("{action='Turning Point', speed=100, alt=500}"), 2, 0, 0);
  // The carried 500 m would lie under ground at 812.4 m, so the rounded ground height is used.
  // This terrain is installed after the earlier cases because they expect 500 m and 30 m to carry
  // over unchanged.
  EXPECT_EQ(high.alt, 812.0);
}

// These functions describe a speed and leave the route as it is. Where there is nothing to report
// they return an empty value, not an empty record.
TEST(SpeedAdvisories, Records) {
  const kestrix::Group ka50 = flight("{units={{type='Ka-50'}}}");
  // Giving a waypoint index selects the long form. Its figures come from 420 - 350 = 70 km/h over
  // and 420 / 350 = 1.2 times the maximum.
  const json longform = *_speed_over_max_record(ka50, 420.0, 2, "Push");
  EXPECT_EQ(longform["speed_kmh"], 420.0);
  EXPECT_EQ(longform["over_by_kmh"], 70.0);
  EXPECT_EQ(longform["ratio_of_maximum"], 1.2);
  EXPECT_EQ(longform["airframe_max_kmh"], 350);
  EXPECT_EQ(longform["source"], "caller");
  EXPECT_EQ(longform["message"],
            "waypoint 2 (Push) is set to 420 km/h; the Ka-50's maximum is 350 km/h -- 1.20x, over by 70 km/h. Written "
            "as asked: DCS accepts the value and the aircraft flies as fast as it can, so the route is valid; it "
            "simply will not hold the timing this speed implies.");
  // Without an index the record shrinks to four keys, and the speed is called requested_kmh
  // instead of speed_kmh.
  const json shortform = *_speed_over_max_record(ka50, 420.0);
  EXPECT_EQ(shortform.size(), 4u);
  EXPECT_EQ(shortform["requested_kmh"], 420.0);
  // Exactly at the maximum is not above it.
  EXPECT_FALSE(_speed_over_max_record(ka50, 350.0));
  // With no known maximum nothing can be called too fast; the unverifiable record below covers
  // that airframe instead.
  EXPECT_FALSE(_speed_over_max_record(flight("{units={{type='Test-NoMax-Heli'}}}"), 900.0));
  EXPECT_EQ((*_speed_over_max_record(flight("{units={{type='UH-1H'}}}"), 900.0))["airframe_max_kmh"], 200);

  const json unverifiable = *_speed_unverifiable_record(flight("{units={{type='Test-NoMax-Heli'}}}"), {3, 1, 3});
  // The indexes 3, 1, 3 come out sorted and without the duplicate, in the list and in the
  // sentence.
  EXPECT_EQ(unverifiable["waypoint_indexes"], json::array({1, 3}));
  EXPECT_NE(unverifiable["message"].get<std::string>().find("waypoint(s) 1, 3 was written"), std::string::npos);
  EXPECT_FALSE(_speed_unverifiable_record(flight("{units={{type='F-16C_50'}}}"), {1}));
  EXPECT_FALSE(_speed_unverifiable_record(flight("{units={{type='Test-NoMax-Heli'}}}"), {}));
  EXPECT_FALSE(_speed_unverifiable_record(flight("{units={{type='UH-1H'}}}"), {1}));

  const json ship = *_ground_speed_not_held_record("ship", {2});
  EXPECT_EQ(ship["category"], "ship");
  EXPECT_TRUE(ship["message"].get<std::string>().ends_with("ship's maximum speed."));
  // This record is for ground and sea groups: a plane gets none, and neither does a vehicle
  // without any waypoint to name.
  EXPECT_FALSE(_ground_speed_not_held_record("plane", {2}));
  EXPECT_FALSE(_ground_speed_not_held_record("vehicle", {}));
}

// A speed written at the maximum can read back slightly above it after the conversion to m/s. All
// three readers, the route check, the default speed and the new waypoint, have to tolerate that.
TEST(SpeedAdvisories, ASpeedWrittenAtTheMaximumIsNotAbove) {
  TableRows rows;
  rows.max("Test-240", 240);
  // 240 km/h stored as m/s reads back as 240.00000000000003 km/h.
  const std::string stored = "66.666666666666671";
  // Checks the premise first: if the stored value did not come back above 240, the checks below
  // would pass without testing the tolerance.
  ASSERT_GT(std::stod(stored) * 3.6, 240.0);
  const kestrix::Group g =
      flight("{units={{type='Test-240'}}, route={points={{type='Turning Point', speed=" + stored + "}}}}");
  EXPECT_TRUE(_speeds_above_airframe_maximum(g).empty());
  auto [speed, note] = default_route_speed_kmh(g, "plane");
  EXPECT_EQ(note["capped"], false);
  Caucasus c;
  const NewWaypoint next = editor_new_waypoint(c.mission, g, "plane", *wendral::route_points::of(g).front(), 2, 0, 0);
  EXPECT_EQ(next.speed_note["capped"], false);
  // The tolerance is for rounding only; half a km/h above the maximum is still reported.
  EXPECT_TRUE(_speed_over_max_record(g, 240.5));
}

// The whole route is checked, but take-off and landing points are passed over, even though their
// 500 and 720 km/h exceed the Ka-50's 350.
TEST(SpeedAdvisories, FinishedRoute) {
  const kestrix::Group ka50 = flight(
      "{units={{type='Ka-50'}}, route={points={{type='TakeOffParking', speed=138.88888888889}, "
      "{type='Turning Point', speed=116.66666666666667, name='Push'}, {type='Turning Point', speed=0}, "
      "{type='Turning Point', speed=50}, {type='Turning Point', speed=1e999}, {type='Land', speed=200}}}}");
  const json found = _speeds_above_airframe_maximum(ka50);
  // Push flies at 116.67 m/s, which is 420 km/h, and is reported; 50 m/s is 180 km/h and is not,
  // nor is a speed of 0. The infinite speed gets a code of its own. Indexes start at 0 with the
  // take-off, so the two records name waypoints 1 and 4.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["waypoint_index"], 1);
  EXPECT_EQ(found[0]["source"], "route");
  EXPECT_EQ(found[0]["waypoint_name"], "Push");
  EXPECT_EQ(found[1]["code"], "speed_not_finite");
  EXPECT_EQ(found[1]["waypoint_index"], 4);
  EXPECT_TRUE(_speeds_above_airframe_maximum(flight("{units={{type='Ka-50'}}}")).empty());
}

}  // namespace

namespace {

// The fixture install and the metric profile, with two of the fixture's airframes in the catalogue.
struct FixtureInstall {
  test_support::ScopedEnv env;
  test_support::TempDir app;
  TableRows rows;
  FixtureInstall() {
    const std::string fixtures = WENDRAL_TEST_FIXTURES;
    env.set("DCS_INSTALL_PATH", fixtures + "/placement-install");
    env.set("DCS_SAVED_GAMES", fixtures + "/placement-profile");
    env.set("LOCALAPPDATA", app.str());
    env.set("HOME", app.str());
    for (const char* id : {"Alpha", "Bomber-X"}) {
      // Copies the base plane type and gives the copy a new id, so the shared base stays
      // unchanged.
      auto t = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
      t->id = id;
      kestrix::plane_map().set(id, t);
    }
    rows.max("Alpha", 360);  // 100 m/s, under the declared 125
    // Drops cached install data once the variables point to the fixtures, so that the next read
    // comes from there.
    wendral::dcs_paths::install_changed();
  }
  // The plane map is shared by the whole process, so both airframes are taken out again; left in,
  // they would show up in other tests' catalogue.
  ~FixtureInstall() {
    kestrix::plane_map().erase("Alpha");
    kestrix::plane_map().erase("Bomber-X");
  }
};

// Alpha declares 125 m/s, which is 450 km/h, but its maximum here is 360 km/h. The editor's rule
// limits it to 360, and the default speed must pass that on without applying its own factor of
// 0.8.
TEST(RouteSpeed, TheEditorsCruiseFromTheInstall) {
  FixtureInstall install;
  const kestrix::Group alpha = flight("{units={{type='Alpha'}}}");
  // The editor clamped its own cruise speed at the maximum: reported, not lowered again.
  EXPECT_NEAR(*ed_cruise_kmh(alpha), 360.0, 1e-9);
  EXPECT_EQ((*ed_cruise_note(alpha))["units"], "metric");
  auto [speed, note] = default_route_speed_kmh(alpha, "plane");
  EXPECT_NEAR(speed, 360.0, 1e-9);
  EXPECT_EQ(note["taken_from"], "ED getCruiseSpeed, me_route.lua:2491");
  EXPECT_EQ(note["capped"], true);
  EXPECT_EQ(note["capped_by"], "ED getCruiseSpeed");
  EXPECT_EQ(note["why"],
            "ED's getCruiseSpeed bounded this default at the Alpha's maximum, as the Mission Editor does (me_route.lua "
            "getMaxSpeed). Nothing further was changed.");
  // This key goes with a speed that this server lowered itself, which did not happen here.
  EXPECT_FALSE(note.contains("speed_was_kmh"));
  // A route cruise exactly at the maximum is left as it is.
  auto [at_max, at_max_note] =
      default_route_speed_kmh(flight("{units={{type='Alpha'}}, route={points={{type='Turning Point', speed=100}}}}"),
                              "plane");
  // 100 m/s is exactly 360 km/h, and a cruise at the maximum is not above it, so 0.8 is not
  // applied.
  EXPECT_NEAR(at_max, 360.0, 1e-9);
  EXPECT_EQ(at_max_note["capped"], false);
  // The first leg after a plane's take-off takes the editor's cruise speed.
  Caucasus c;
  const NewWaypoint leg =
      editor_new_waypoint(c.mission, alpha, "plane", *point("{action='From Parking Area Hot', speed=0}"), 1, 0, 0);
  // The parking point's speed of 0 is not carried over; for a plane, the first leg asks for the
  // editor's cruise speed.
  EXPECT_NEAR(leg.speed_kmh, 360.0, 1e-9);
  EXPECT_EQ(leg.speed_note["capped_by"], "ED getCruiseSpeed");
  EXPECT_EQ(leg.speed_note["taken_from"],
            "ED getCruiseSpeed -- the Mission Editor's first leg after a take-off (me_map_window.lua:2744)");
  EXPECT_EQ(leg.alt, 2000.0);

  // An airframe the editor's rule gives no speed: the whole record, and no number.
  const kestrix::Group bomber = flight("{units={{type='Bomber-X'}}}");
  // Bomber-X declares no value itself, and the other airframes in its module folder declare three
  // different ones, so none can be chosen for it.
  const std::optional<json> refused = ed_cruise_note(bomber);
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["branch"], "ambiguous_module_v_opt");
  EXPECT_TRUE((*refused)["speed_ms"].is_null());
  // A record exists, but it has no speed. Callers of the plain number must see nothing here, so
  // that they move on to the next source.
  EXPECT_FALSE(ed_cruise_kmh(bomber));

  // A maximum whose m/s form does not come back to it exactly is still the editor's clamp, not ours.
  for (double max : {240.0, 119.0, 238.0}) {
    // Sets another maximum for Alpha for this pass of the loop only; the object is destroyed
    // before the next value is tried.
    TableRows odd;
    odd.max("Alpha", max);
    auto [held, held_note] = default_route_speed_kmh(alpha, "plane");
    // Exact equality is intended: the result must be the maximum itself, not the nearby number
    // that a trip through m/s can leave.
    EXPECT_EQ(held, max);
    EXPECT_EQ(held_note["capped_by"], "ED getCruiseSpeed") << max;
  }
}

}  // namespace
