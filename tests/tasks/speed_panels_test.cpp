// The Speed and Altitude panel and the airframe speed range, on the fixture mission's F-16 flight.
#include <gtest/gtest.h>

#include "door_env.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/tasks/speed_panels.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/panel_waypoints.h"

namespace {

using namespace tasks_test;
namespace sp = wendral::speed_panels;
namespace tl = wendral::task_lookups;
namespace wr = wendral::panel_waypoints;
namespace pk = wendral::param_kinds;

class Speeds : public Installed {
 protected:
  // Each test gets its own fixture object and so a fresh mission, which lets a test change a
  // waypoint without affecting the others.
  std::unique_ptr<kestrix::Mission> m = door_test::mission();
};

TEST_F(Speeds, FormatOfTheRangeNumbers) {
  // Numbers are rounded to two decimals and lose their trailing zeros, so 588.9 does not become
  // 588.90 and 800.0 becomes 800.
  const std::vector<std::pair<double, const char*>> cases = {
      {55.555555, "55.56"}, {588.9, "588.9"}, {0.0, "0"}, {800.0, "800"}, {200.0, "200"}, {2120.04, "2120.04"}};
  for (const auto& [x, want] : cases) EXPECT_EQ(sp::_fmt_speed(x), want) << x;
}

TEST_F(Speeds, AirframeRangeOfTheFlight) {
  ASSERT_TRUE(wendral::ed_export_data::MAX_SPEED_KMH().count("F-16C_50"));
  const double top = wendral::ed_export_data::MAX_SPEED_KMH().at("F-16C_50");
  // While this scope lives, refusals end in "Nothing was added.", the ending that the messages
  // below are compared with.
  pk::RefusedWasScope verb("added");
  EXPECT_EQ(sp::_airframe_speed("speed_kmh", 300, m.get(), json(1), true), 300);
  EXPECT_EQ(sp::_airframe_speed("speed_kmh", 300, nullptr, json(1), true), 300);  // nothing to check against
  try {
    sp::_airframe_speed("speed", 600, m.get(), json(1), false);
    FAIL();
  } catch (const tl::NotEDsValue& e) {
    EXPECT_EQ(std::string(e.what()), "speed must be from 55.56 to " + sp::_fmt_speed(top * 0.2777777777777778) +
                                         " m/s, the Mission Editor's range for the F-16C_50, not 600. Nothing was "
                                         "added.");
    EXPECT_DOUBLE_EQ(e.stand_in->get<double>(), top * 0.2777777777777778);
  }
  try {
    sp::_airframe_speed("speed_kmh", 150, m.get(), json(1), true);
    FAIL();
  } catch (const tl::NotEDsValue& e) {
    EXPECT_DOUBLE_EQ(e.stand_in->get<double>(), 200.0);
  }
  // Text is the number kind's refusal, not the range's.
  EXPECT_EQ(refusal([&] { sp::_airframe_speed("speed", "fast", m.get(), json(1), false); }),
            "speed must be a number, not 'fast'. Nothing was added.");
  // A toss has no floor: its top alone is checked.
  EXPECT_EQ(sp::_airframe_speed("speed", 1, m.get(), json(1), false, true), 1);
  // Without a floor the message names one limit, "or less", in place of a range from one number to
  // another.
  EXPECT_NE(refusal([&] { sp::_airframe_speed("speed", 9000, m.get(), json(1), false, true); }).find("or less"),
            std::string::npos);
  // The default is half the top speed, with the top capped at 1000 km/h first. An unknown group
  // gives the fallback constant, unless the caller passes its own fallback, as the nullopt for
  // group 4 shows.
  EXPECT_EQ(sp::_orbit_default_kmh(m.get(), json(1)), std::min(top, 1000.0) / 2);
  EXPECT_EQ(sp::_orbit_default_kmh(m.get(), json(99)), sp::_ORBIT_FALLBACK_KMH);
  EXPECT_EQ(sp::_orbit_default_kmh(m.get(), json(4), std::nullopt), std::nullopt);  // a type without a figure
}

// A mission of one group of `type`, id 1, in the `category` list of a blue country.
std::unique_ptr<kestrix::Mission> one_group(const char* category, const char* type) {
  // The group gets id 1, which the callers pass as json(1), and two waypoints, so it has a route.
  json g = door_test::group(1, "Solo", json::array({door_test::unit(11, type)}),
                            json::array({door_test::point(0, 0), door_test::point(1000, 0)}));
  // The category is used as a key, so one builder serves both planes and helicopters.
  json m = {{"coalition",
             {{"blue", {{"country", json::array({{{"id", 2}, {"name", "USA"}, {category, {{"group", {g}}}}}})}}}}}};
  auto out = std::make_unique<kestrix::Mission>();
  out->mission = *kestrix::value_of_json(m).if_table();
  return out;
}

// Airframes whose MaxSpeed the game declares as a text holding the number have their top like any other: the
// panel's default of half of it and the range up to it.
TEST_F(Speeds, TopsTheGameDeclaresAsText) {
  struct Case {
    const char* category;
    const char* type;
    double top, default_kmh;
    const char* range;
  } cases[] = {
      {"helicopter", "UH-1H", 200, 100, "from 0 to 200 km/h, the Mission Editor's range for the UH-1H"},
      {"helicopter", "Mi-8MT", 250, 125, "from 0 to 250 km/h, the Mission Editor's range for the Mi-8MT"},
      {"helicopter", "CH-47D", 300, 150, "from 0 to 300 km/h, the Mission Editor's range for the CH-47D"},
      {"plane", "F-15C", 2650, 500, "from 200 to 2650 km/h, the Mission Editor's range for the F-15C"},
      {"plane", "C-130", 610, 305, "from 200 to 610 km/h, the Mission Editor's range for the C-130"},
  };
  pk::RefusedWasScope verb("added");
  // The floor depends on the category: 0 for helicopters, 200 km/h for planes. The cap shows in
  // the F-15C, where min(2650, 1000) / 2 gives 500, while the C-130 stays below it with 610 / 2 =
  // 305. The top itself is still accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto solo = one_group(c.category, c.type);
    EXPECT_EQ(sp::_orbit_default_kmh(solo.get(), json(1)), c.default_kmh);
    EXPECT_EQ(sp::_airframe_speed("speed_kmh", c.top, solo.get(), json(1), true), c.top);
    // One above the top is the nearest whole number outside the range. It is an int so that the
    // message prints 201 and not 201.0.
    const int above = static_cast<int>(c.top) + 1;
    EXPECT_EQ(refusal([&] { sp::_airframe_speed("speed_kmh", above, solo.get(), json(1), true); }),
              std::string("speed_kmh must be ") + c.range + ", not " + std::to_string(above) + ". Nothing was added.");
  }
}

TEST_F(Speeds, BarcapPanelOnTheRoute) {
  pk::RefusedWasScope verb("added");
  json race = {{"pattern", "Race-Track"}};
  {
    // The scope counts waypoints from 1 while the message counts from 0, so 3 here is
    // waypoint_index 2 there.
    wr::ActionsWaypointScope last(3);  // the last of three
    try {
      sp::_barcap_pattern("BARCAP", race, m.get(), json(1));
      FAIL();
    } catch (const tl::NotEDsValue& e) {
      EXPECT_EQ(std::string(e.what()),
                "pattern 'Race-Track' is not offered here: the Mission Editor offers it only when another waypoint "
                "follows this one, and waypoint_index 2 is the last of this route. It offers 'Circle'. Nothing was "
                "added.");
      EXPECT_EQ(e.stand_in, json("Circle"));
    }
    // With nothing given, the panel fills in pattern, altitude and speed from the route and the
    // airframe. Filled values are not the caller's, so neither edited mark is set.
    json filled = sp::_barcap_panel_defaults("BARCAP", json::object(), m.get(), json(1));
    EXPECT_EQ(filled["pattern"], "Circle");
    EXPECT_EQ(filled["altitude"], 1000.0);  // the BARO waypoint's
    EXPECT_FALSE(filled.contains("altitudeEdited"));
    EXPECT_FALSE(filled.contains("speedEdited"));
    EXPECT_TRUE(filled["speed"].is_number());
  }
  {
    // From the second of three waypoints another one follows, so Race-Track is accepted and is
    // also the default. A triggered action, with no waypoint at all, is treated the same way
    // below.
    wr::ActionsWaypointScope second(2);
    EXPECT_EQ(refusal([&] { sp::_barcap_pattern("BARCAP", race, m.get(), json(1)); }), "");
    EXPECT_EQ(sp::_barcap_panel_defaults("BARCAP", json::object(), m.get(), json(1))["pattern"], "Race-Track");
  }
  {
    wr::ActionsWaypointScope triggered(std::nullopt);
    EXPECT_EQ(refusal([&] { sp::_barcap_pattern("BARCAP", race, m.get(), json(1)); }), "");
    EXPECT_EQ(sp::_barcap_panel_defaults("BARCAP", json::object(), m.get(), json(1))["pattern"], "Race-Track");
  }
  // No route context: only the edited marks; a mark the caller gave is kept.
  EXPECT_EQ(sp::_barcap_panel_defaults("BARCAP", {{"speed", 200}}, m.get(), json(1)),
            (json{{"speed", 200}, {"speedEdited", true}}));
  // The mark is recognised under the name speed_edited too: the caller's false stays, and no
  // speedEdited is added beside it.
  EXPECT_EQ(sp::_barcap_panel_defaults("BARCAP", {{"speed", 200}, {"speed_edited", false}}, m.get(), json(1)),
            (json{{"speed", 200}, {"speed_edited", false}}));
  EXPECT_EQ(sp::_barcap_panel_defaults("ORBIT", json::object(), m.get(), json(1)), json::object());

  // A RADIO waypoint over a theatre without terrain: no altitude, and a note.
  wendral::route_points::of(tl::_group_or_none(m.get(), 1)->group)[0]->set("alt_type", kestrix::Value("RADIO"));
  // Waypoint 1 is the point at index 0 whose altitude type was just changed, and the note counts
  // from 0 as well.
  wr::ActionsWaypointScope first(1);
  std::vector<std::string> notes;
  json radio = sp::_barcap_panel_defaults("BARCAP", json::object(), m.get(), json(1), &notes);
  EXPECT_FALSE(radio.contains("altitude"));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], sp::_ground_unknown_note(0, std::nullopt, "altitude"));
  EXPECT_NE(notes[0].find("no altitude was written. Pass altitude to set one."), std::string::npos);
  // When an altitude was written the note gives it in whole metres, 3999.6 as 4000, and names the
  // parameter the caller knows.
  EXPECT_NE(sp::_ground_unknown_note(3, 3999.6, "altitude_m").find("altitude 4000 m was written. Pass altitude_m"),
            std::string::npos);
}

TEST_F(Speeds, EditedMarkIsNeverWrittenFalse) {
  json p = {{"speedEdited", true}};
  // False erases the key instead of storing false, so a mark that is present means edited. The key
  // is speedEdited unless another is passed, as in the next call.
  sp::_speed_edited_only_when_given(p, false);
  EXPECT_EQ(p, json::object());
  sp::_speed_edited_only_when_given(p, true, "altitudeEdited");
  EXPECT_EQ(p, (json{{"altitudeEdited", true}}));
}

}  // namespace
