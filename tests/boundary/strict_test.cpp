// The strict argument boundary: exact kinds, the two conversions, close names and the refusal sentences.
#include <gtest/gtest.h>

#include "mcp/server.h"
#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/boundary/strict_arguments.h"

namespace {

using mcp::json;
namespace t = mcp::types;
namespace sa = wendral::strict_arguments;

// A position whose own check refuses a latitude off the globe, naming the field.
mcp::Type position() {
  // The type is built on the first call and handed out again after that, so the waypoint and the
  // "batch" tool use the same definition.
  static mcp::Type p = t::record("Position", {mcp::required("lat", t::number()), mcp::required("lon", t::number())},
                                 [](const json& v) {
                                   // Reading the value as a number relies on the kinds having been
                                   // checked first: a latitude given as text is refused for its
                                   // kind and does not get this far. The refusal is put together
                                   // from the label of the field and the last text here, as in
                                   // "waypoints[0].position.lat must be from -90 to 90, not 95.0."
                                   double lat = v["lat"].get<double>();
                                   if (lat < -90 || lat > 90)
                                     throw mcp::ValueError("latitude off the globe", "lat",
                                                           "must be from -90 to 90, not " + v["lat"].dump() + ".");
                                 });
  return p;
}

mcp::Type waypoint() {
  // A position nested in a waypoint gives the tests labels several levels deep, such as
  // waypoints[0].position.lat.
  static mcp::Type w = t::record(
      "WaypointSpec", {mcp::required("altitude_m", t::integer()), mcp::required("position", position())});
  return w;
}

class Strict : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every tool shares this handler, which keeps the arguments as the tool received them, after
    // defaults and conversions. It is the only place where a call that got through leaves a trace.
    auto keep = [this](json& p) {
      received = p;
      return json::object();
    };
    server.add_tool("set_count", "", {mcp::required("count", t::integer())}, t::dict(), keep);
    // Each kind of parameter appears here with a default, so a case can name just the one it is
    // about. The expected text then shows the defaults filled in for the others.
    server.add_tool("mixed", "",
                    {mcp::with_default("ratio", t::number(), 1.0), mcp::with_default("flag", t::boolean(), false),
                     mcp::with_default("label", t::optional(t::text()), nullptr),
                     mcp::with_default("ids", t::optional(t::list(t::integer())), nullptr),
                     mcp::with_default("mode", t::literal({"fast", "slow"}), "fast"),
                     mcp::with_default("value", t::union_of({t::text(), t::integer()}), 0),
                     mcp::with_default("tags", t::list(t::union_of({t::integer(), t::text()})), json::array())},
                    t::dict(), keep);
    server.add_tool("set_route", "", {mcp::required("waypoints", t::list(waypoint()))}, t::dict(), keep);
    // The list has a top of 3 and a function that words the refusal from the number of items
    // given.
    server.add_tool("batch", "",
                    {mcp::required("points", t::list(position(), 3,
                                                     [](std::size_t n) { return "At most 3, not " + std::to_string(n) + "."; }))},
                    t::dict(), keep);
    // The same name type is used as a required and as an optional parameter, because the limit has
    // to hold, and show in the schema, in both forms.
    server.add_tool("named", "",
                    {mcp::required("name", wendral::models::NameType()),
                     mcp::with_default("new_name", t::optional(wendral::models::NameType()), nullptr)},
                    t::dict(), keep);
    server.add_tool("counts", "", {mcp::required("by_name", t::dict(t::integer()))}, t::dict(), keep);
    server.add_tool("no_parameters", "", {}, t::dict(), keep);
    // Both parameters are declared as plain optional whole numbers. The list "0, 1" quoted in the
    // refusals for modulation is not part of these declarations, so renaming the tool or the
    // parameter here could lose it.
    server.add_tool("modify_group", "",
                    {mcp::with_default("modulation", t::optional(t::integer()), nullptr),
                     mcp::with_default("start_time", t::optional(t::integer()), nullptr)},
                    t::dict(), keep);
    // The parameter names are chosen for the tests of suggestions: preset and skill are each close
    // to a longer, wrong name used there.
    server.add_tool("set_weather", "",
                    {mcp::with_default("preset", t::text(), ""), mcp::with_default("skill", t::text(), ""),
                     mcp::with_default("count", t::integer(), 0)},
                    t::dict(), keep);
    // From here on the server's argument step is the strict one, which run() fetches and calls
    // directly.
    sa::install(server);
  }

  // The refusal text of a call, or the parameters the tool received (as JSON text) when it ran.
  std::string run(const std::string& tool, const std::string& arguments) {
    // Cleared first, so that arguments kept from an earlier call cannot pass for those of this
    // one.
    received = nullptr;
    const json given = json::parse(arguments);
    try {
      // The step is called directly and not through a JSON-RPC message, so a refusal arrives as an
      // exception whose text can be compared word for word.
      server.argument_step()(*server.find_tool(tool), given);
    } catch (const sa::ArgumentRefusal& e) {
      // The handler would have replaced the null, so a null here proves that the refusal came
      // before the tool ran, as "Nothing was changed." promises.
      EXPECT_TRUE(received.is_null()) << "the tool ran although the call was refused";
      // The text is parsed afresh for the comparison: conversions have to be made on a copy, even
      // in a call that is refused halfway.
      EXPECT_EQ(given, json::parse(arguments));
      return e.what();
    }
    EXPECT_EQ(given, json::parse(arguments)) << "the caller's arguments were changed";
    // The prefix keeps a successful call apart from a refusal. The keys come in the order in which
    // the parameters were declared, not alphabetically and not as the caller gave them.
    return "ran " + received.dump();
  }

  mcp::Server server{"wendral"};
  json received;
};

// The arguments are JSON text and the expected value is the complete result of run(), either a
// refusal or "ran" and the received arguments.
struct Case {
  const char* tool;
  const char* arguments;
  const char* expected;
};

// Two conversions are allowed: a float with no fraction becomes a whole number (5.0 gives 5), and
// a whole number given for a float parameter becomes a float (5 gives 5.0). Everything else is
// refused: true is not 1, 0 is not false and "5" is not 5.
TEST_F(Strict, KindsAreHeldExactlyAndRefusedInSentences) {
  // The lowest 64-bit number, -9223372036854775808, is accepted when written as a whole number.
  // One less no longer fits and is read as a float, which rounds to the same value as
  // -9.223372036854775808e18. Once read, the two cannot be told apart, so a float at that edge is
  // refused, and both refusals show -9.223372036854776e+18. One above the highest signed number is
  // still read exactly, as unsigned, and is refused with all its digits.
  const Case cases[] = {
      {"set_count", R"({"count": 5})", R"(ran {"count":5})"},
      {"set_count", R"({"count": 5.0})", R"(ran {"count":5})"},
      {"set_count", R"({"count": -3.0})", R"(ran {"count":-3})"},
      {"set_count", R"({"count": 5.5})", "count must be a whole number, not 5.5. Nothing was changed."},
      {"set_count", R"({"count": -9223372036854775808})", R"(ran {"count":-9223372036854775808})"},
      {"set_count", R"({"count": -9223372036854775809})",
       "count must be a whole number, not -9.223372036854776e+18. Nothing was changed."},
      {"set_count", R"({"count": -9.223372036854775808e18})",
       "count must be a whole number, not -9.223372036854776e+18. Nothing was changed."},
      {"set_count", R"({"count": 9223372036854775808})",
       "count must be a whole number, not 9223372036854775808. Nothing was changed."},
      {"set_count", R"({"count": "5"})", "count must be a whole number, not '5'. Nothing was changed."},
      {"set_count", R"({"count": true})", "count must be a whole number, not true. Nothing was changed."},
      {"set_count", R"({"count": null})", "count must be a whole number, not null. Nothing was changed."},
      {"set_count", R"({})", "count is required. Nothing was changed."},
      // An argument held to the Mission Editor's list is refused with the list, whatever was given instead.
      {"modify_group", R"({"modulation": true})",
       "modulation must be one of 0, 1, the Mission Editor's list for it, not true. Nothing was changed."},
      {"modify_group", R"({"modulation": false, "start_time": true})",
       "modulation must be one of 0, 1, the Mission Editor's list for it, not false. start_time must be a whole "
       "number, not true. Nothing was changed."},
      {"modify_group", R"({"modulation": [1]})",
       "modulation must be one of 0, 1, the Mission Editor's list for it, not [1]. Nothing was changed."},
      {"modify_group", R"({"modulation": "1"})", "modulation must be a number, not '1'. Nothing was changed."},
      {"modify_group", R"({"modulation": 1.0})", R"(ran {"modulation":1,"start_time":null})"},
      {"modify_group", R"({"modulation": null})", R"(ran {"modulation":null,"start_time":null})"},
      {"mixed", R"({"ratio": 5})", R"(ran {"ratio":5.0,"flag":false,"label":null,"ids":null,"mode":"fast","value":0,"tags":[]})"},
      {"mixed", R"({"ratio": "42.3"})", "ratio must be a number, not '42.3'. Nothing was changed."},
      {"mixed", R"({"ratio": false})", "ratio must be a number, not false. Nothing was changed."},
      {"mixed", R"({"flag": 0})", "flag must be true or false, not 0. Nothing was changed."},
      {"mixed", R"({"flag": 1})", "flag must be true or false, not 1. Nothing was changed."},
      {"mixed", R"({"flag": "false"})", "flag must be true or false, not 'false'. Nothing was changed."},
      {"mixed", R"({"label": 7})", "label must be text, not 7. Nothing was changed."},
      {"mixed", R"({"mode": "medium"})", "mode must be 'fast' or 'slow', not 'medium'. Nothing was changed."},
      {"mixed", R"({"value": 1.5})", "value must be text or a whole number, not 1.5. Nothing was changed."},
      {"mixed", R"({"tags": [1, "a", 2.5]})",
       "tags[2] must be a whole number or text, not 2.5. Nothing was changed."},
      {"mixed", R"({"ids": {"a": 1}})", "ids must be a list of whole numbers, not {'a': 1}. Nothing was changed."},
      {"mixed", R"({"ratio": "x", "flag": 2, "mode": 1})",
       "ratio must be a number, not 'x'. flag must be true or false, not 2. mode must be 'fast' or 'slow', not 1. "
       "Nothing was changed."},
      {"set_route", R"({"waypoints": [{"altitude_m": 100, "position": {"lat": "42.3", "lon": 1}}]})",
       "waypoints[0].position.lat must be a number, not '42.3'. Nothing was changed."},
      {"set_route", R"({"waypoints": [{"altitude_m": 1, "position": {"lat": 1, "lon": 2}}, {"altitude_m": 1}]})",
       "waypoints[1].position is required. Nothing was changed."},
      {"set_route", R"({"waypoints": [{"altitude_m": 1, "position": {"lat": 1, "lon": 2}, "foo": 3}]})",
       "waypoints[0].foo is not a field of waypoints[0]. Nothing was changed."},
      {"set_route", R"({"waypoints": [{"altitude_m": 1, "position": {"lat": 95.0, "lon": 2}}]})",
       "waypoints[0].position.lat must be from -90 to 90, not 95.0. Nothing was changed."},
      {"set_route", R"({"waypoints": [{"altitude_m": 1, "position": [1, 2]}]})",
       "waypoints[0].position must be a position, not [1, 2]. Nothing was changed."},
      {"set_route", R"({"waypoints": {"altitude_m": 1}})",
       "waypoints must be a list of waypoints, not {'altitude_m': 1}. Nothing was changed."},
      {"no_parameters", R"({"x": 1})", "x is not a parameter of this tool. Nothing was changed."},
      {"no_parameters", R"({})", "ran {}"},
  };
  // A call with several faults gets one sentence for each and a single "Nothing was changed." at
  // the end. One server serves the whole table, so the cases rely on run() clearing what the
  // previous call left.
  for (const auto& c : cases) EXPECT_EQ(run(c.tool, c.arguments), c.expected) << c.tool << " " << c.arguments;
}

TEST_F(Strict, ListsAreHeldToTheirTopFirstAndNameAFewBadItems) {
  // Builds the arguments as text with the same item repeated n times, since run() takes JSON text.
  auto points = [](int n, const char* item) {
    std::string s = "{\"points\": [";
    for (int i = 0; i < n; ++i) s += std::string(i ? ", " : "") + item;
    return s + "]}";
  };
  const std::string good = R"({"lat": 1, "lon": 2})";
  // Three is the highest number allowed, not the first one refused. The whole numbers also come
  // out as floats, because a position declares its fields as numbers.
  EXPECT_EQ(run("batch", points(3, good.c_str())),
            R"(ran {"points":[{"lat":1.0,"lon":2.0},{"lat":1.0,"lon":2.0},{"lat":1.0,"lon":2.0}]})");
  // One item more and the whole refusal is the sentence from the list's own function, with neither
  // the parameter's name nor "Nothing was changed."
  EXPECT_EQ(run("batch", points(4, good.c_str())), "At most 3, not 4.");
  // The length decides before any item is read, bad items and all.
  EXPECT_EQ(run("batch", points(100000, R"({"lat": "x"})")), "At most 3, not 100000.");
  // A list sent as JSON text is decoded before it is counted, so these four numbers are refused
  // for their count and not for being text or for not being positions.
  EXPECT_EQ(run("batch", R"({"points": "[1, 2, 3, 4]"})"), "At most 3, not 4.");
  // A list without a top names its first five bad items and reads no further.
  std::string route = "{\"waypoints\": [";
  // Even positions hold the number 7, which is no waypoint. Odd ones hold a waypoint with a
  // fractional altitude and no position, so every one of the 1000 items is bad.
  for (int i = 0; i < 1000; ++i) route += std::string(i ? ", " : "") + (i % 2 ? R"({"altitude_m": 1.5})" : "7");
  std::string five;
  // The limit counts bad items, not sentences: items 0, 2 and 4 give one sentence each and items 1
  // and 3 give two, so five items make seven sentences.
  for (int i = 0; i < 5; ++i)
    five += i % 2 ? "waypoints[" + std::to_string(i) + "].altitude_m must be a whole number, not 1.5. waypoints[" +
                        std::to_string(i) + "].position is required. "
                  : "waypoints[" + std::to_string(i) + "] must be a waypoint, not 7. ";
  EXPECT_EQ(run("set_route", route + "]}"), five + "Nothing was changed.");
  // So does a mapping.
  EXPECT_EQ(run("counts", R"({"by_name": {"a": "1", "b": 2, "c": "3", "d": "4", "e": "5", "f": "6", "g": "7"}})"),
            "by_name.a must be a whole number, not '1'. by_name.c must be a whole number, not '3'. by_name.d must be a "
            "whole number, not '4'. by_name.e must be a whole number, not '5'. by_name.f must be a whole number, not '6'. "
            "Nothing was changed.");
}

TEST_F(Strict, NamesAreHeldToTheirTopInCharactersBeforeTheToolRuns) {
  auto times = [](const std::string& piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  // The refusal gives the length but neither the name nor the parameter it was given for, so the
  // same text is expected for name and new_name.
  auto too_long = [](std::size_t n) {
    return "A name may hold at most 1000 characters, and this one holds " + std::to_string(n) + ". Nothing was changed.";
  };
  struct NameCase {
    json arguments;
    std::string expected;
  };
  // 1000 characters pass and 1001 are refused. The last case has a good name and a long new_name,
  // so the optional parameter is shown to be held to the same limit.
  const NameCase cases[] = {
      {{{"name", times("a", 1000)}}, "ran " + json{{"name", times("a", 1000)}, {"new_name", nullptr}}.dump()},
      // Characters, not bytes: a thousand two-byte letters are a thousand characters.
      {{{"name", times("\xc3\xa9", 1000)}}, "ran " + json{{"name", times("\xc3\xa9", 1000)}, {"new_name", nullptr}}.dump()},
      {{{"name", times("a", 1001)}}, too_long(1001)},
      {{{"name", times("\xc3\xa9", 3000000)}}, too_long(3000000)},
      {{{"name", "Armor"}, {"new_name", times("b", 1001)}}, too_long(1001)},
  };
  // Names here run to millions of bytes, so a failure prints only the first 60 characters of the
  // arguments.
  for (const auto& c : cases) EXPECT_EQ(run("named", c.arguments.dump()), c.expected) << c.arguments.dump().substr(0, 60);
  // The schema shows the top, on a required text and on an optional one.
  const json& schema = server.find_tool("named")->parameters;
  EXPECT_EQ(schema["properties"]["name"]["maxLength"], 1000);
  // An optional text is a choice between text and null, so its limit stands inside the first
  // choice and not on the property itself.
  EXPECT_EQ(schema["properties"]["new_name"]["anyOf"][0], json::parse(R"({"maxLength": 1000, "type": "string"})"));
}

TEST_F(Strict, JsonTextIsDecodedForListParametersOnly) {
  // Only a parameter that takes a list has its text decoded: "null" stays text for label but
  // becomes null for ids. Text that decodes to a plain number is left as it was, so "5" is refused
  // as '5' in quotes, while a decoded null or object is shown decoded. Decoding happens once, at
  // the parameter itself: a waypoint written as text inside a real list is still refused as text.
  // The last case shows that decoded items get the usual conversions, 2.0 becoming 2.
  const Case cases[] = {
      {"mixed", R"({"label": "null"})", R"(ran {"ratio":1.0,"flag":false,"label":"null","ids":null,"mode":"fast","value":0,"tags":[]})"},
      {"mixed", R"({"ids": "null"})", R"(ran {"ratio":1.0,"flag":false,"label":null,"ids":null,"mode":"fast","value":0,"tags":[]})"},
      {"mixed", R"({"ids": "[1, 2]"})", R"(ran {"ratio":1.0,"flag":false,"label":null,"ids":[1,2],"mode":"fast","value":0,"tags":[]})"},
      {"mixed", R"({"ids": "not json"})", "ids must be a list of whole numbers, not 'not json'. Nothing was changed."},
      {"mixed", R"({"ids": "5"})", "ids must be a list of whole numbers, not '5'. Nothing was changed."},
      {"mixed", R"({"ratio": "5"})", "ratio must be a number, not '5'. Nothing was changed."},
      {"set_route", R"({"waypoints": "null"})", "waypoints must be a list of waypoints, not null. Nothing was changed."},
      {"set_route", R"({"waypoints": "{\"altitude_m\": 1}"})",
       "waypoints must be a list of waypoints, not {'altitude_m': 1}. Nothing was changed."},
      {"set_route", R"({"waypoints": ["{\"altitude_m\": 1}"]})",
       R"(waypoints[0] must be a waypoint, not '{"altitude_m": 1}'. Nothing was changed.)"},
      {"set_route", R"({"waypoints": "[{\"altitude_m\": 2.0, \"position\": {\"lat\": 1, \"lon\": 2}}]"})",
       R"(ran {"waypoints":[{"altitude_m":2,"position":{"lat":1.0,"lon":2.0}}]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.tool, c.arguments), c.expected) << c.tool << " " << c.arguments;
}

TEST_F(Strict, WholeFloatsAreConvertedWhereverTheyStand) {
  // The altitude of the second waypoint is converted deep inside a list of records, while the
  // first one, already whole, stays as it is.
  EXPECT_EQ(run("set_route", R"({"waypoints": [{"altitude_m": 1, "position": {"lat": 1, "lon": 2}},
                                               {"altitude_m": 300.0, "position": {"lat": 1, "lon": 2}}]})"),
            R"(ran {"waypoints":[{"altitude_m":1,"position":{"lat":1.0,"lon":2.0}},{"altitude_m":300,"position":{"lat":1.0,"lon":2.0}}]})");
  // In a choice of types a float is converted as soon as a whole number is one of the choices: 5.0
  // becomes 5 and the first tag becomes 1, with the text beside it untouched.
  EXPECT_EQ(run("mixed", R"({"value": 5.0, "tags": [1.0, "a"]})"),
            R"(ran {"ratio":1.0,"flag":false,"label":null,"ids":null,"mode":"fast","value":5,"tags":[1,"a"]})");
  // Only the other faults of the call are reported, never the convertible float.
  EXPECT_EQ(run("set_count", R"({"count": 3.0, "cuont": 1})"),
            "cuont is not a parameter of this tool. Did you mean: count? Nothing was changed.");
  // Eight floats that can be converted are more than the five bad items at which a list stops
  // being read, so they must not count as faults on the way.
  EXPECT_EQ(run("mixed", R"({"ids": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0]})"),
            R"(ran {"ratio":1.0,"flag":false,"label":null,"ids":[1,2,3,4,5,6,7,8],"mode":"fast","value":0,"tags":[]})");
  // The label keeps the item's place in the caller's list. Item 0 is convertible and goes
  // unmentioned.
  EXPECT_EQ(run("mixed", R"({"ids": [1.0, 2.5]})"),
            "ids[1] must be a whole number, not 2.5. Nothing was changed.");
}

TEST_F(Strict, UnknownNamesGetCloseSuggestions) {
  // All six letters of preset occur together in cloud_preset, which makes the two names close
  // enough for a suggestion.
  EXPECT_EQ(run("set_weather", R"({"cloud_preset": "a"})"),
            "cloud_preset is not a parameter of this tool. Did you mean: preset? Nothing was changed.");
  EXPECT_EQ(run("set_weather", R"({"skill_level": "a"})"),
            "skill_level is not a parameter of this tool. Did you mean: skill? Nothing was changed.");
  // This name shares no letter with any of the three parameters, so the question is left out
  // altogether.
  EXPECT_EQ(run("set_weather", R"({"xyzzy": 1})"), "xyzzy is not a parameter of this tool. Nothing was changed.");
}

// Many unknown names are one sentence: their count and the first few; a few keep a sentence each; a long name is
// cut as a long value is. The refusal stays under 4 KiB however many names or faults the call holds.
TEST_F(Strict, ManyUnknownNamesAreGroupedWithTheirCount) {
  // Builds a call of n names that no tool has, numbered from 0, each with the value 1.
  auto names = [](int n, const std::string& stem) {
    json call = json::object();
    for (int i = 0; i < n; ++i) call[stem + std::to_string(i)] = 1;
    return call.dump();
  };
  // Three unknown names still get a sentence each.
  EXPECT_EQ(run("set_count", R"({"count": 1, "a": 1, "b": 2, "c": 3})"),
            "a is not a parameter of this tool. b is not a parameter of this tool. c is not a parameter of this tool. "
            "Nothing was changed.");
  // The required count is missing too, and its sentence comes first. The first five unknown names
  // are then listed and the rest counted: 15000 less 5 gives 14995.
  const std::string many = run("set_count", names(15000, "unknown_name_"));
  EXPECT_LT(many.size(), 4096u);
  EXPECT_EQ(many.substr(0, many.find(" Nothing was changed.")),
            "count is required. 15000 names are not parameters of this tool: unknown_name_0, unknown_name_1, "
            "unknown_name_2, unknown_name_3, unknown_name_4 and 14995 more.");
  // A name of 3 MiB is named by its start.
  const std::string long_name(3 << 20, 'q');
  const std::string cut = run("set_count", json{{"count", 1}, {long_name, 1}}.dump());
  EXPECT_LT(cut.size(), 4096u);
  // Searching backwards from position 0 can only match at the very start, so this tests a prefix:
  // at least the first 200 characters of the name are shown.
  EXPECT_EQ(cut.rfind(std::string(200, 'q'), 0), 0u) << cut.substr(0, 300);
  // The cut is made in the name and not in the finished sentence, so its ending is still there.
  EXPECT_TRUE(cut.ends_with(" is not a parameter of this tool. Nothing was changed.")) << cut.substr(cut.size() - 300);
  // So is a key of 3 MiB that a fault names.
  const std::string faults = run("counts", json{{"by_name", {{long_name, "x"}}}}.dump());
  // The long text is now a key in the caller's own mapping and reaches the message through the
  // label of a fault, so labels have to be cut as well.
  EXPECT_LT(faults.size(), 4096u);
  EXPECT_EQ(faults.rfind("by_name." + std::string(200, 'q'), 0), 0u) << faults.substr(0, 300);
  EXPECT_TRUE(faults.ends_with(" must be a whole number, not 'x'. Nothing was changed.")) << faults.substr(faults.size() - 300);
  // Thousands of faults: the first ones, and how many more.
  json route = {{"waypoints", json::array()}};
  // Five waypoints with 1000 unknown fields each make 5000 faults. Five bad items are as many as a
  // list reports, so that limit does not help here, and the number of faults needs one of its own.
  for (int w = 0; w < 5; ++w) {
    json point = {{"altitude_m", 1}, {"position", {{"lat", 1}, {"lon", 2}}}};
    for (int i = 0; i < 1000; ++i) point["extra_" + std::to_string(i)] = 1;
    route["waypoints"].push_back(point);
  }
  const std::string counted = run("set_route", route.dump());
  EXPECT_LT(counted.size(), 4096u);
  EXPECT_EQ(counted.rfind("waypoints[0].extra_0 is not a field of waypoints[0]. waypoints[0].extra_1 is not", 0), 0u)
      << counted.substr(0, 200);
  // The number of faults left out is not fixed by this test, only the sentence that reports it.
  EXPECT_NE(counted.find(" more faults of these arguments are not listed. Nothing was changed."), std::string::npos)
      << counted.substr(counted.size() - 300);
}

TEST(CloseNames, RatioAndOrderFollowGestaltMatching) {
  // Ratios as Python's difflib.SequenceMatcher gives them.
  EXPECT_DOUBLE_EQ(sa::similarity_ratio("preset", "cloud_preset"), 2.0 / 3.0);
  // The ratio is twice the matched characters over both lengths: five of "skill" match, and 2 * 5
  // / (5 + 11) is 0.625.
  EXPECT_DOUBLE_EQ(sa::similarity_ratio("skill", "skill_level"), 0.625);
  // "nt" matches as the longest piece and "c" before it, three characters in all: 2 * 3 / (5 + 3)
  // is 0.75.
  EXPECT_DOUBLE_EQ(sa::similarity_ratio("count", "cnt"), 0.75);
  // Six characters match and both words have seven, which gives 12/14. Counted in bytes the second
  // word would have eight, and the ratio would be 12/15.
  EXPECT_DOUBLE_EQ(sa::similarity_ratio("heading", "h\xC3\xA9" "ading"), 12.0 / 14.0);  // characters, not bytes
  using V = std::vector<std::string>;
  // The three names that share "abc" all score 0.75. Equal scores are put in descending order of
  // the names, hence z, y, x.
  EXPECT_EQ(sa::suggest_field_names("abcd", {"abcx", "abcz", "abcy", "zzzz"}), (V{"abcz", "abcy", "abcx"}));
  // The best match comes first, whatever the order of the candidates: cloud_density scores 18/25
  // and preset 12/18.
  EXPECT_EQ(sa::suggest_field_names("cloud_preset", {"preset", "skill", "cloud_density"}), (V{"cloud_density", "preset"}));
  // Four names tie at 0.75 but three at most are suggested, so abca, the last in descending order,
  // is dropped.
  EXPECT_EQ(sa::suggest_field_names("abcd", {"abca", "abcb", "abcc", "abce"}), (V{"abce", "abcc", "abcb"}));
  EXPECT_TRUE(sa::suggest_field_names("xyzzy", {"preset", "skill"}).empty());
}

TEST(StrictWalk, LabelsFollowTheCallersData) {
  const json data = json::parse(R"({"waypoints": [{"altitude_m": 1}, {"altitude_m": 2}], "pos": {"lat": 1}})");
  // A number that leads into a list is written in brackets, and a key follows after a dot.
  EXPECT_EQ(sa::label_of(data, json::parse(R"(["waypoints", 1, "altitude_m"])")), "waypoints[1].altitude_m");
  // "Position" is the name of a type and no key in the data, so the label passes over it and shows
  // only what the caller wrote.
  EXPECT_EQ(sa::label_of(data, json::parse(R"(["pos", "Position", "lat"])")), "pos.lat");
  // The list has two items, so index 5 leads nowhere. The path cannot be followed through the data
  // and is joined with dots as it stands.
  EXPECT_EQ(sa::label_of(data, json::parse(R"(["waypoints", 5, "x"])")), "waypoints.5.x");
  // A number does not lead into an object either, so this falls back to the plain dotted form as
  // well.
  EXPECT_EQ(sa::label_of(data, json::parse(R"(["pos", 0])")), "pos.0");
  EXPECT_EQ(sa::label_of(data, json::array()), "the arguments");
  // A negative index is not counted from the end of the list: the walk finds nothing.
  EXPECT_FALSE(sa::strict_walk(data, json::parse(R"(["waypoints", -1])")));
}

TEST(StrictRefusal, ShownValuesAreCutAtEightyCharacters) {
  // The limit includes the quotes: 78 letters and two quotes make exactly 80.
  EXPECT_EQ(sa::shown_value(std::string(78, 'a')), "'" + std::string(78, 'a') + "'");  // 80 in all: whole
  // One letter more would make 81, so the text is cut to the opening quote, 76 letters and three
  // dots, again 80. The closing quote is lost with the rest.
  EXPECT_EQ(sa::shown_value(std::string(79, 'a')), "'" + std::string(76, 'a') + "...");
  // A text that holds a single quote is put in double quotes, as Python's repr does, so no escape
  // is needed.
  EXPECT_EQ(sa::shown_value(json("it's")), "\"it's\"");
}

TEST(Suggestions, AnUnreadableErrorGetsDidYouMeanLines) {
  // A validation error raised by the tool itself reaches the suggestion wrapper unworded.
  auto entry = [](const char* key) { return mcp::ErrorEntry{"extra_forbidden", json::array({key}), "Extra inputs", 1}; };
  // Makes a tool body that throws the given errors, as a tool does whose own inner check fails
  // after its arguments were accepted.
  auto raising = [](std::vector<mcp::ErrorEntry> entries) {
    return [entries](json&) -> json { throw mcp::ValidationError("inner", entries); };
  };
  // The strict step is not installed on this server. The wrapper is called directly with empty
  // arguments, so the only errors are those the tools raise.
  mcp::Server server("wendral");
  std::vector<mcp::Field> params = {mcp::with_default("preset", t::text(), ""), mcp::with_default("skill", t::text(), "")};
  server.add_tool("two", "", params, t::dict(), raising({entry("cloud_preset"), entry("skill_level"), entry("xyzzy")}));
  server.add_tool("one", "", params, t::dict(), raising({entry("cloud_preset")}));
  server.add_tool("none", "", params, t::dict(), raising({entry("xyzzy")}));
  // The kind of exception tells the outcomes apart: a refusal when the wrapper added suggestions,
  // the original validation error when it had none to add.
  auto text_of = [&](const char* tool) -> std::string {
    try {
      sa::wrapped(*server.find_tool(tool), json::object());
    } catch (const sa::ArgumentRefusal& e) {
      return e.what();
    } catch (const mcp::ValidationError& e) {
      return std::string("unchanged: ") + e.what();
    }
    return "ran";
  };
  // The expected text is taken from an identical error, so the test checks only what the wrapper
  // appends and not how the error words itself.
  const std::string own = mcp::ValidationError("inner", {entry("cloud_preset"), entry("skill_level"), entry("xyzzy")}).what();
  // With several errors each added line names the field it is for. xyzzy has no close name and
  // gets no line, but its error stays in the text above.
  EXPECT_EQ(text_of("two"), own + "\n  Did you mean (for cloud_preset): preset?\n  Did you mean (for skill_level): skill?");
  // With a single error there is nothing to tell apart, so the line leaves the field's name out.
  EXPECT_EQ(text_of("one"), std::string(mcp::ValidationError("inner", {entry("cloud_preset")}).what()) +
                                "\n  Did you mean: preset?");
  // When no name is close the error passes through with its type and text unchanged.
  EXPECT_EQ(text_of("none"), std::string("unchanged: ") + mcp::ValidationError("inner", {entry("xyzzy")}).what());
}

}  // namespace
