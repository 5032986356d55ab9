// Tests of the tool argument table and the one call check every tool call passes.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "wendral/boundary/tool_kinds.h"
#include "wendral/text/pyfmt.h"

using namespace wendral::tool_kinds;
using wendral::param_kinds::WrongKind;
using json = nlohmann::ordered_json;

namespace {

// JSON text has no spelling for infinity or NaN, so the tests have to put these values into json
// objects from C++.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs one call check and returns its refusal, or an empty string if the call was accepted. The
// arguments are taken by value because check_call may rewrite them, and the caller's copy stays as
// it was. Only WrongKind is caught, so another exception fails the test instead of passing for a
// refusal. given is the form the caller sent, for cases where it differs from the validated
// arguments.
std::string refusal(std::string_view tool, json arguments, std::optional<json> given = std::nullopt) {
  try {
    check_call(tool, arguments, given ? &*given : nullptr);
  } catch (const WrongKind& e) {
    return e.what();
  }
  return "";
}

TEST(ToolTable, HoldsEveryToolAndRowWithKnownKinds) {
  const auto& tools = TOOLS();
  size_t rows = 0;
  for (const auto& [tool, tool_rows] : tools) {
    EXPECT_FALSE(tool_rows.empty()) << tool;
    for (const auto& [path, arg] : tool_rows) {
      ++rows;
      const auto& words = wendral::param_kinds::KINDS;
      EXPECT_NE(std::find(words.begin(), words.end(), arg.kind.kind), words.end()) << tool << " " << path;
      EXPECT_FALSE(arg.source.empty()) << tool << " " << path;
      EXPECT_EQ(split_path(path).first.empty(), false);
    }
  }
  // Both totals are pinned: adding or removing a tool or a row means changing them here, which
  // makes an accidental loss visible.
  EXPECT_EQ(tools.size(), 130u);
  EXPECT_EQ(rows, 532u);
  // The table keeps its own order, which is not alphabetical: set_route has rows too and would
  // sort after the last name.
  EXPECT_EQ(tools.front().first, "add_drawing_arrow");
  EXPECT_EQ(tools.back().first, "add_map_briefing_picture");
}

// A tool's rows read from its own entry are the rows of the whole table, whichever is read first.
TEST(ToolTable, OneToolsRowsAreTheWholeTablesRows) {
  // A name without rows gives a null pointer, not an empty list, so callers must test the result
  // before using it.
  EXPECT_EQ(tool_rows("no_such_tool"), nullptr);
  EXPECT_EQ(tool_rows(""), nullptr);
  // Taken before this test walks the whole table, so that the comparison at the end spans both
  // ways of reading.
  const ToolRows* first = tool_rows("set_route");
  ASSERT_NE(first, nullptr);
  for (const auto& [tool, rows] : TOOLS()) {
    SCOPED_TRACE(tool);
    const ToolRows* own = tool_rows(tool);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(*own, rows);
    // The same address must come back, not merely equal rows: callers can keep the pointer without
    // copying the rows.
    EXPECT_EQ(tool_rows(tool), own);
  }
  EXPECT_EQ(tool_rows("set_route"), first);
}

TEST(ToolTable, SharedValuesAndPieces) {
  // Rows are reached by position here and below, so inserting or moving a row breaks these checks
  // even if its content is unchanged.
  EXPECT_EQ(shared("HEADING"), tool_rows("add_ship_group")->at(2).second);
  const Arg& group = shared("GROUP");
  EXPECT_EQ(group.kind.kind, "id");
  EXPECT_EQ(group.kind.by_builder, "the tool looks it up in the mission");
  EXPECT_EQ(group.source, "an id: the tool looks it up in the mission");
  const Arg& count = tool_rows("create_cap_flight_v2")->at(1).second;
  // The kind is the shared one, but the by_tool note marks the upper bound as the tool's own to
  // judge. That is why create_cap_flight_v2 accepts a count of 5 below, while check_arg with the
  // shared value refuses it.
  EXPECT_EQ(count.kind, shared("FLIGHT_COUNT").kind);
  EXPECT_EQ(count.by_tool, "task_tools._flight_count: FLIGHT_COUNT, or the type's own top");
  const ToolRows* escort = tool_rows("create_escort_flight_v2");
  ASSERT_EQ(escort->size(), 11u);
  EXPECT_EQ(escort->at(10).first, "engagement_distance_m");
  const ToolRows* route = tool_rows("set_route");
  EXPECT_EQ(route->at(4).first, "waypoints[].speed_kmh");
  EXPECT_EQ(tool_rows("modify_waypoint")->size(), 8u);
  EXPECT_EQ(tool_rows("create_sa2_site")->back().second.kind.hi, json(6));
  EXPECT_EQ(tool_rows("open_miz"), nullptr);
}

TEST(ToolTable, UnlistedArguments) {
  json schema = json::parse(R"({"properties": {
      "session_id": {"type": "string"}, "heading": {"type": "number"},
      "mystery": {"anyOf": [{"type": "integer"}, {"type": "null"}]}, "flag": {"type": "boolean"}}})");
  // Only mystery is named. heading has a row, the string and the boolean need none, and the
  // integer inside the anyOf is enough to require one even though null is allowed too.
  EXPECT_EQ(unlisted_arguments("add_ship_group", schema), std::vector<std::string>{"mystery"});
}

struct CallCase {
  const char* tool;
  json arguments;
  std::string sentence;  // empty: accepted
};

TEST(CheckCall, RowsOfTheTable) {
  // Limits are tried from both sides: speed passes at 277.777 and fails at 277.8, and scale
  // refuses 0 but takes 0.01, because its lower bound is exclusive. For modulation, 1.0 counts as
  // the listed 1 but true does not, although C++ would convert it to 1. A null waypoint speed is
  // skipped, yet still counts towards the index, so the -1 after it is waypoints[2]. Arguments
  // without a row, and tools without rows, are accepted as long as their numbers are finite.
  const std::vector<CallCase> cases = {
      {"add_drawing_text_box", {{"font_size", 0}},
       "font_size must be from 1 to 100, the Mission Editor's range for it, not 0. Nothing was changed."},
      {"add_drawing_text_box", {{"font_size", 100}, {"border_thickness", 0}}, ""},
      {"add_drawing_icon", {{"scale", 0}},
       "scale must be more than 0 and at most 100, the bound chosen for an icon's scale, since the Mission Editor's "
       "files give none and its saved missions hold only 1, not 0. Nothing was changed."},
      {"add_drawing_icon", {{"scale", 1e308}},
       "scale must be more than 0 and at most 100, the bound chosen for an icon's scale, since the Mission Editor's "
       "files give none and its saved missions hold only 1, not 1e+308. Nothing was changed."},
      {"add_drawing_icon", {{"scale", 0.01}}, ""},
      {"add_drawing_icon", {{"scale", 100}}, ""},
      {"add_drawing_oblong", {{"resolution", 2}},
       "resolution must be from 3 to 500, this server's range for the segments of a rounded end, not 2. Nothing was "
       "drawn."},
      {"add_drawing_oblong", {{"resolution", 500}}, ""},
      {"add_coalition_attrition_goal", {{"percent", 150}},
       "percent must be more than 0 and at most 100 %, as a share must be, not 150. Nothing was changed."},
      {"add_coalition_attrition_goal", {{"percent", 100}}, ""},
      {"modify_group", {{"modulation", 2}},
       "modulation must be one of 0, 1, the Mission Editor's list for it, not 2. Nothing was changed."},
      {"modify_group", {{"modulation", true}},
       "modulation must be one of 0, 1, the Mission Editor's list for it, not true. Nothing was changed."},
      {"modify_group", {{"modulation", 1.0}}, ""},
      {"modify_group", {{"start_time", -1}},
       "start_time must be from 0 to 86400 s, as a time after the mission start must be within a day of it, on the "
       "date the mission's date table names, not -1. Nothing was changed."},
      {"modify_group", {{"start_time", std::int64_t{9223372036854775807}}},
       "start_time must be from 0 to 86400 s, as a time after the mission start must be within a day of it, on the "
       "date the mission's date table names, not 9223372036854775807. Nothing was changed."},
      {"modify_group", {{"start_time", 86400}}, ""},
      {"modify_unit", {{"fuel", -1}},
       "fuel must be 0 kg or more, the Mission Editor's minimum for it, not -1. Nothing was changed."},
      {"add_unit_to_group", {{"parking_ids", {1, 2.5}}},
       "parking_ids[1] must be a whole number, not 2.5. Nothing was changed."},
      {"add_unit_to_group", {{"parking_ids", json::array()}}, ""},
      {"create_cap_flight_v2", {{"count", 5}}, ""},
      {"create_cap_flight_v2", {{"count", 2.5}}, "count must be a whole number, not 2.5. Nothing was changed."},
      {"add_goal", {{"score", 150}}, ""},
      {"set_route", {{"waypoints", {{{"speed_kmh", 10}}, {{"speed_kmh", nullptr}}, {{"speed_kmh", -1}}}}},
       "waypoints[2].speed_kmh must be 0 km/h or more, the Mission Editor's minimum for it, not -1. Nothing was "
       "changed."},
      {"set_warehouse_properties", {{"speed", 277.777}}, ""},
      {"set_warehouse_properties", {{"speed", 277.8}},
       "speed must be from 0 to 277.777 m/s, the Mission Editor's range for it, not 277.8. Nothing was changed."},
      {"add_drawing_circle", {{"color", {{"r", 1}, {"g", 2}, {"b", 3}}}},
       "color needs a: it takes r, g, b and a. Nothing was changed."},
      {"add_drawing_circle", {{"color", {{"r", 256}, {"g", 2}, {"b", 3}}}},
       "color.r must be from 0 to 255, the Mission Editor's range for it, not 256. Nothing was changed."},
      {"add_drawing_circle", {{"color", {{"r", 1}, {"g", 2}, {"b", 3}, {"x", 0}}}}, ""},
      {"add_zone", {{"color", {{"1", 0.5}, {"2", 0}, {"3", 1}, {"4", 0.25}}}}, ""},
      // Of two bad arguments, the earlier row is named.
      {"modify_unit", {{"gun", 101}, {"fuel", -1}},
       "fuel must be 0 kg or more, the Mission Editor's minimum for it, not -1. Nothing was changed."},
      {"add_zone", {{"position", {{"lat_lon", {{"lat", 95}, {"lon", 0}}}}}}, ""},
      {"no_such_tool", {{"anything", -5}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.dump());
    // The full sentence is compared, so a change to a range's reason or to the closing words in
    // the table must be repeated in the cases.
    EXPECT_EQ(refusal(c.tool, c.arguments), c.sentence);
  }
}

TEST(CheckCall, NonFiniteFirstByTheCallersPath) {
  json waypoints = {{{"speed_kmh", 1}}, {{"speed_kmh", 2}}, {{"speed_kmh", kNaN}}};
  EXPECT_EQ(refusal("set_route", {{"group_id", 1}, {"waypoints", waypoints}}),
            "waypoints[2].speed_kmh must be a number, not nan. Nothing was changed.");
  // fuel of -1 breaks its own row, but the infinity is reported first, even though it sits in an
  // argument that has no row.
  EXPECT_EQ(refusal("modify_unit", {{"fuel", -1}, {"extra", {{"x", -kInf}}}}),
            "extra.x must be a number, not -inf. Nothing was changed.");
  // The search for non-finite numbers does not depend on the table, so it holds for an unknown
  // tool as well.
  EXPECT_EQ(refusal("no_such_tool", {{"x", kInf}}), "x must be a number, not inf. Nothing was changed.");
  // The same position in two shapes: validated is nested under lat_lon, given is the flat form the
  // caller wrote. With given the path is spawn_position.lat; without it, the path follows the
  // validated shape and gains lat_lon, a key the caller never sent.
  json validated = {{"spawn_position", {{"lat_lon", {{"lat", kNaN}, {"lon", 1.0}}}, {"xy", nullptr}}}};
  json given = {{"spawn_position", {{"lat", kNaN}, {"lon", 1.0}}}};
  EXPECT_EQ(refusal("create_cap_flight_v2", validated, given),
            "spawn_position.lat must be a number, not nan. Nothing was changed.");
  EXPECT_EQ(refusal("create_cap_flight_v2", validated),
            "spawn_position.lat_lon.lat must be a number, not nan. Nothing was changed.");
  try {
    json args = {{"x", kNaN}};
    check_call("t", args);
    FAIL();
  } catch (const WrongKind& e) {
    // name carries the argument's path apart from the message. value_kind stays empty, since no
    // row's kind was involved in this refusal.
    EXPECT_EQ(e.name, "x");
    EXPECT_FALSE(e.value_kind.has_value());
  }
}

TEST(CheckCall, WrapPointReachesTheToolAsZero) {
  // args must be a variable, because check_call writes the wrapped heading back into it for the
  // tool to use.
  json args = {{"heading", 360}};
  check_call("add_ship_group", args);
  EXPECT_EQ(args["heading"], 0);
  // The number type survives the wrap: integer 360 becomes integer 0, and 360.0 below becomes 0.0.
  // Comparing with 0 alone would not tell them apart.
  EXPECT_TRUE(args["heading"].is_number_integer());
  args = {{"heading", 360.0}};
  check_call("add_ship_group", args);
  EXPECT_TRUE(args["heading"].is_number_float());
  EXPECT_EQ(args["heading"].get<double>(), 0.0);
  args = {{"heading", 359.5}};
  check_call("add_ship_group", args);
  // Only 360 itself is replaced; a heading inside the range is left as it was.
  EXPECT_EQ(args["heading"], 359.5);
  // The wrap is not a modulo: 360.5 is out of range and is refused rather than turned into 0.5.
  EXPECT_EQ(refusal("add_ship_group", {{"heading", 360.5}}),
            "heading must be from 0 to 360 degrees, the Mission Editor's range for it, not 360.5. Nothing was changed.");
  args = {{"wind_ground_dir", 360}};
  check_call("set_weather", args);
  EXPECT_EQ(args["wind_ground_dir"], 0);
  EXPECT_EQ(refusal("set_weather", {{"wind_ground_dir", 90.5}}),
            "wind_ground_dir must be a whole number, not 90.5. Nothing was changed.");
}

TEST(CheckCall, SpeedAboveZeroThatTheMissionsMetresPerSecondHoldAsZeroIsRefused) {
  // The smallest positive double. Divided by 3.6 it is about 0.28 of the smallest step and rounds
  // to 0, so a speed above zero would be stored as a stop. Twice this value gives about 0.56 of a
  // step, which rounds up to one step and is held.
  const double least = std::numeric_limits<double>::denorm_min();  // 5e-324
  struct Case {
    const char* tool;
    json arguments;
    std::string refusal;  // empty: held
  };
  // The knots case passes because a knot is about 0.514 m/s: the result is just over half a step
  // and rounds up, not down to 0. In the route case the first waypoint has no speed and is passed
  // over, so the refusal names waypoints[1].
  const std::vector<Case> cases = {
      {"add_waypoint", {{"speed_kmh", least}},
       "speed_kmh must be 0 or a speed the mission can hold, not 5e-324 km/h: the mission holds speeds in m/s, "
       "where it is 0, the speed of a waypoint never flown. Nothing was changed."},
      {"set_route", {{"waypoints", json::array({json::object(), {{"speed_kmh", least}}})}},
       "waypoints[1].speed_kmh must be 0 or a speed the mission can hold, not 5e-324 km/h: the mission holds speeds "
       "in m/s, where it is 0, the speed of a waypoint never flown. Nothing was changed."},
      {"create_cap_flight_v2", {{"spawn_speed_kmh", 2 * least}}, ""},  // 1.1e-323 / 3.6 is still above 0
      {"add_waypoint", {{"speed_kmh", 0.0}}, ""},                      // an explicit 0 is the editor's stop
      {"add_waypoint", {{"speed_kmh", 0}}, ""},
      {"add_waypoint", {{"speed_kmh", 1e-300}}, ""},
      {"add_ship_group", {{"speed_knots", least}}, ""},  // 5e-324 knots is 5e-324 m/s: held
  };
  // The call is to the helper at the top; the member of the same name is reached only through c.
  for (const Case& c : cases) EXPECT_EQ(refusal(c.tool, c.arguments), c.refusal) << c.tool << " " << c.arguments.dump();
}

TEST(CheckArg, OneValueAgainstOneArg) {
  // check_arg returns the value to use, so callers should take its result instead of the value
  // they passed in.
  EXPECT_EQ(check_arg("count", 2.0, shared("FLIGHT_COUNT")), 2);
  try {
    check_arg("count", 5, shared("FLIGHT_COUNT"));
    FAIL();
  } catch (const WrongKind& e) {
    // The closing sentence is part of the refusal even when one value is checked outside a tool
    // call.
    EXPECT_STREQ(e.what(), "count must be from 1 to 4, the Mission Editor's range for it, not 5. Nothing was changed.");
  }
  EXPECT_EQ(wendral::pyfmt::and_list({"a"}), "a");
  // The order given is kept, not sorted; the colour refusal above relies on this to list r, g, b
  // and a.
  EXPECT_EQ(wendral::pyfmt::and_list({"b", "a"}), "b and a");
  EXPECT_EQ(wendral::pyfmt::and_list({"r", "g", "b", "a"}), "r, g, b and a");
  // A whole double is shown without its fraction, so a limit stored as 0.0 reads as 0 in a
  // sentence.
  EXPECT_EQ(shown(0.0), "0");
  EXPECT_EQ(shown(0.5), "0.5");
  auto [name, parts] = split_path("waypoints[].speed_kmh");
  EXPECT_EQ(name, "waypoints");
  // The brackets become a part of their own, so a walk over the parts can tell a step into a list
  // from a step into a key.
  EXPECT_EQ(parts, (std::vector<std::string>{"[]", "speed_kmh"}));
}

}  // namespace
