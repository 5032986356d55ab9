// Tests of the wire records: the four position forms and their refusals, waypoints, pylon keys, summaries.
#include <gtest/gtest.h>

#include "wendral/boundary/models.h"

using namespace wendral::models;
using json = nlohmann::ordered_json;

namespace {

// Held as std::string so that the expected sentences below can be joined with +, and follow the
// constants if their wording changes.
const std::string kForms(POSITION_FORMS);
const std::string kGeoForms(GEO_POSITION_FORMS);

// The validation's one refusal: its location and the hook's sentence (with field when a FieldRefusal).
struct Outcome {
  // The path to the refused value as a JSON array of keys; an empty array stands for the value
  // itself.
  json loc;
  std::string text;
  std::string field;
};

// Gives nullopt when the value validates. Only the first error is looked at, so a case with
// several faults also tests which one is reported first.
std::optional<Outcome> refusal(const mcp::Type& type, const json& value) {
  try {
    mcp::validate(*type, value);
  } catch (const mcp::ValidationError& e) {
    const auto& entry = e.errors.at(0);
    // A hook's refusal carries its own sentence and field. The type checks have no such error
    // object, so their code, such as "float_type", takes the text's place and the field stays
    // empty.
    if (entry.error) return Outcome{entry.loc, entry.error->what(), entry.error->field};
    return Outcome{entry.loc, entry.type, ""};
  }
  return std::nullopt;
}

struct Case {
  const char* what;
  json value;
  std::string text;   // empty: accepted
  std::string field = "";
  // The default is the refusal at the value's root. Only cases refused further in, such as those
  // at lat_lon or lat_lon.lat, set another path.
  json loc = json::array();
};

TEST(Position, FourFormsAndTheirRefusals) {
  // Many cases fix the order of the checks. Unknown keys come before the range: zeta, alpha and a
  // lat of 95 give only the sentence on the keys, sorted by name. Forms are counted before their
  // contents are read, so two empty objects and a lone x make three forms. They are named in a
  // fixed order, xy before the flat pair even where the flat pair was given first. A null key at
  // the top counts as not given, while a null key inside lat_lon is refused.
  const std::vector<Case> cases = {
      {"poles flat", {{"lat", 90}, {"lon", -180}}, ""},
      {"poles nested", {{"lat_lon", {{"lat", -90}, {"lon", 180}}}}, ""},
      {"flat off globe", {{"lat", 90.0001}, {"lon", 0}},
       "lat must be from -90 to 90 degrees, the range of a latitude, not 90.0001.", "lat"},
      {"nested off globe", {{"lat_lon", {{"lat", 90.0001}, {"lon", 0}}}},
       "lat_lon.lat must be from -90 to 90 degrees, the range of a latitude, not 90.0001.", "lat_lon.lat"},
      {"longitude", {{"lat", 0}, {"lon", -180.5}},
       "lon must be from -180 to 180 degrees, the range of a longitude, not -180.5.", "lon"},
      {"latitude first", {{"lat", 95}, {"lon", 200}}, "lat must be from -90 to 90 degrees, the range of a latitude, not 95.",
       "lat"},
      {"whole float shown", {{"lat", 95.0}, {"lon", 0}},
       "lat must be from -90 to 90 degrees, the range of a latitude, not 95.0.", "lat"},
      {"two forms", {{"lat_lon", {{"lat", 1}, {"lon", 1}}}, {"lat", 1}, {"lon", 1}},
       "A position was given in 2 forms (lat_lon and flat lat and lon); give one: " + kForms + "."},
      {"table order", {{"lat", 1}, {"lon", 1}, {"xy", {{"x", 1}, {"y", 1}}}},
       "A position was given in 2 forms (xy and flat lat and lon); give one: " + kForms + "."},
      {"three forms", {{"lat_lon", json::object()}, {"xy", json::object()}, {"x", 1}},
       "A position was given in 3 forms (lat_lon and xy and flat x and y); give one: " + kForms + "."},
      {"other key", {{"lat_lon", {{"lat", 1}, {"lon", 1}}}, {"foo", 1}}, "A position takes " + kForms + " -- not 'foo'."},
      {"other keys sorted", {{"zeta", 1}, {"alpha", 1}, {"lat", 95}}, "A position takes " + kForms + " -- not 'alpha', 'zeta'."},
      {"null other dropped", {{"lat_lon", {{"lat", 1}, {"lon", 1}}}, {"foo", nullptr}}, ""},
      {"flat half", {{"x", 1}}, "A flat position needs both x and y; y is missing."},
      {"flat with null x", {{"lat", 1}, {"lon", 2}, {"x", nullptr}}, ""},
      {"none", {{"lat_lon", nullptr}, {"xy", nullptr}}, "A position needs one of " + kForms + "; none was given."},
      {"empty", json::object(), "A position needs one of " + kForms + "; none was given."},
      {"map metres unbounded", {{"x", 5000000}, {"y", -3}}, ""},
      {"globe before inner keys", {{"lat_lon", {{"lat", 95}, {"lon", 0}, {"alt", 1}}}},
       "lat_lon.lat must be from -90 to 90 degrees, the range of a latitude, not 95.", "lat_lon.lat"},
      {"inner null key", {{"lat_lon", {{"lat", 1}, {"lon", 0}, {"alt", nullptr}}}}, "lat_lon takes lat and lon, not 'alt'.",
       "", json::array({"lat_lon"})},
      {"inner xy key", {{"xy", {{"x", 1}, {"y", 0}, {"z", 1}}}}, "xy takes x and y, the map's metres, not 'z'.", "",
       json::array({"xy"})},
      {"boolean lat", {{"lat", true}, {"lon", 0}}, "float_type", "", json::array({"lat_lon", "lat"})},
      {"text lat", {{"lat", "45"}, {"lon", 0}}, "float_type", "", json::array({"lat_lon", "lat"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = refusal(PositionType(), c.value);
    if (c.text.empty()) {
      EXPECT_FALSE(r) << r->text;
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, c.text);
    EXPECT_EQ(r->field, c.field);
    // A flat lat of the wrong type is reported at lat_lon.lat, since the flat pair has been nested
    // by the time its types are checked.
    EXPECT_EQ(r->loc, c.loc);
  }
}

TEST(Position, FlatComesOutNested) {
  // Validation returns a new value in the nested form: the whole numbers 45 and 7 come out as
  // reals, and the form not given is present as null.
  json v = mcp::validate(*PositionType(), json{{"lat", 45}, {"lon", 7}});
  EXPECT_EQ(v.dump(), R"({"lat_lon":{"lat":45.0,"lon":7.0},"xy":null})");
  // The number is read back directly because a dump would write NaN as null and hide whether it
  // was kept.
  json nan = mcp::validate(*PositionType(), json{{"lat", std::nan("")}, {"lon", 7}});
  EXPECT_TRUE(std::isnan(nan["lat_lon"]["lat"].get<double>()));  // left for the call check
  // The bare pair accepts a latitude of 95 that a position refuses, so code using this type on its
  // own gets no range check from it.
  EXPECT_FALSE(refusal(LatLonType(), json{{"lat", 95}, {"lon", 0}}));  // the range belongs to the positions
}

TEST(GeoPosition, LatitudeAndLongitudeOnly) {
  const std::string no_map = " This tool takes no mission, so there is no map to convert x and y against.";
  // The sentence about having no map follows only where x and y are refused; with alt as the extra
  // key it is left out. The forms offered are the shorter list without the map's metres.
  const std::vector<Case> cases = {
      {"flat", {{"lat", 1}, {"lon", 2}}, ""},
      {"map metres", {{"x", 1}, {"y", 2}},
       "A position here takes latitude and longitude only, " + kGeoForms + " -- not 'x', 'y'." + no_map},
      {"other key", {{"lat", 1}, {"lon", 2}, {"alt", 3}},
       "A position here takes latitude and longitude only, " + kGeoForms + " -- not 'alt'."},
      {"half", {{"lat", 1}}, "A flat position needs both lat and lon; lon is missing."},
      {"two forms", {{"lat", 1}, {"lon", 2}, {"lat_lon", {{"lat", 1}, {"lon", 2}}}},
       "A position was given in 2 forms (lat_lon and flat lat and lon); give one: " + kGeoForms + "."},
      {"none", json::object(), "A position needs one of " + kGeoForms + "; none was given."},
      {"nested off globe", {{"lat_lon", {{"lat", 0}, {"lon", 181}}}},
       "lat_lon.lon must be from -180 to 180 degrees, the range of a longitude, not 181.", "lat_lon.lon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The location is not compared in this loop, only the sentence and the field.
    auto r = refusal(GeoPositionType(), c.value);
    if (c.text.empty()) {
      EXPECT_FALSE(r);
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, c.text);
    EXPECT_EQ(r->field, c.field);
  }
}

TEST(Waypoint, KnownKeysAndFields) {
  // The refusal lists the fields in this fixed order, so a field added to the waypoint has to be
  // added here and in the test after this one.
  const std::string fields =
      "position, altitude_m, speed_kmh, type, name, airdrome_id, pad_group_id, pad_unit_id, ETA, alt_type, speed_locked, "
      "formation_template";
  // Keys are matched by case: ETA is a field, eta is not.
  auto r = refusal(WaypointSpecType(), json{{"position", {{"x", 1}, {"y", 2}}}, {"eta", 5}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "A waypoint takes " + fields + " -- not 'eta'.");
  // The unknown keys are reported before the wrong type of speed_kmh, and sorted although zeta was
  // given first.
  r = refusal(WaypointSpecType(), json{{"zeta", 1}, {"alpha", 1}, {"speed_kmh", "x"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "A waypoint takes " + fields + " -- not 'alpha', 'zeta'.");
  // A field left out is still present in the result, as null, so readers can look it up without
  // asking whether it exists.
  json w = mcp::validate(*WaypointSpecType(), json{{"position", {{"x", 1}, {"y", 2}}}, {"airdrome_id", 7}});
  EXPECT_EQ(w["airdrome_id"], 7);
  EXPECT_TRUE(w["speed_locked"].is_null());
  // Number text is not converted: "300" is refused where 300 would be a time. A waypoint that is
  // plain text and a coalition in another case are refused as well.
  EXPECT_TRUE(refusal(WaypointSpecType(), json{{"position", {{"x", 1}, {"y", 2}}}, {"ETA", "300"}}));
  EXPECT_TRUE(refusal(WaypointSpecType(), "a waypoint"));
  EXPECT_TRUE(refusal(CoalitionType(), "Blue"));
  EXPECT_FALSE(refusal(CoalitionType(), "blue"));
}

// A waypoint copied from get_route holds the file's keys; the refusal names the field each one goes under.
TEST(Waypoint, AKeyGetRouteWritesIsNamedWithTheFieldThatTakesIt) {
  const std::string fields =
      "position, altitude_m, speed_kmh, type, name, airdrome_id, pad_group_id, pad_unit_id, ETA, alt_type, speed_locked, "
      "formation_template";
  const json at = {{"x", 1}, {"y", 2}};
  struct Case {
    json extra;
    std::string text;
  };
  // The unknown keys are listed first, then only those with a counterpart here are explained.
  const std::string lead = "A waypoint takes " + fields + " -- not ";
  // Both parts of the sentence are in sorted order. In the last case eta is listed as unknown but
  // gets no advice, having no counterpart. helipadId and linkUnit both lead to pad_unit_id. For
  // speed the unit changes too: 150 m/s from get_route is 540 km/h here.
  const Case cases[] = {
      {{{"alt", 3000}}, lead + "'alt'. get_route's keys go under these fields here: alt as altitude_m (metres)."},
      {{{"speed", 150}, {"action", "Turning Point"}},
       lead + "'action', 'speed'. get_route's keys go under these fields here: action as type (in this vocabulary the "
              "type names the action: get_route's action 'Fly Over Point', 'On Road', 'Off Road' or a vehicle's "
              "formation such as 'Vee' goes under type as it is, where its stored type 'Turning Point' builds a plain turning point), speed as speed_kmh (km/h: get_route's speed is in m/s, so 3.6 times it)."},
      {{{"airdromeId", 25}, {"helipadId", 12}, {"linkUnit", 12}},
       lead + "'airdromeId', 'helipadId', 'linkUnit'. get_route's keys go under these fields here: airdromeId as "
              "airdrome_id, helipadId as pad_unit_id, linkUnit as pad_unit_id."},
      {{{"lat", 42.1}, {"x", 5}, {"eta", 1}},
       lead + "'eta', 'lat', 'x'. get_route's keys go under these fields here: lat as position.lat, x as position.x."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    json w = {{"position", at}};
    // The extra keys are merged into a waypoint that has a valid position, so they alone can cause
    // the refusal.
    w.update(c.extra);
    auto r = refusal(WaypointSpecType(), w);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, c.text);
  }
}

TEST(WholeNumberKey, WholeNumberTextBecomesAnInteger) {
  // Leading zeros and a minus sign are taken, so "007" gives 7 and "-0" gives 0.
  for (auto [text, expected] : std::vector<std::pair<const char*, int>>{{"12", 12}, {"-3", -3}, {"007", 7}, {"-0", 0}})
    EXPECT_EQ(key_text_as_int(text), expected) << text;
  // Text that is not a plain whole number comes back unchanged as text, not as an error. That
  // covers a plus sign, spaces, a fraction, an exponent, a lone minus, nothing at all, and twenty
  // digits, which do not fit in 64 bits.
  for (const char* text : {"+3", " 3", "3 ", "3.0", "1e3", "-", "", "99999999999999999999"})
    EXPECT_EQ(key_text_as_int(text), text) << text;
}

TEST(OutputRecords, WrittenInFieldOrder) {
  SessionInfo s;
  s.session_id = "abc";
  s.mission.theater = "Caucasus";
  s.mission.coalitions = {"blue", "red", "neutral"};
  s.mission.group_count_by_category = {{"plane", 0}};
  // Comparing the dumped text fixes the order of the fields as well as their values. An unset
  // source_path or title is written as null, but an unset dcs_version_note is left out altogether.
  EXPECT_EQ(json(s).dump(),
            R"({"session_id":"abc","source_path":null,"dirty":false,"mission":{"theater":"Caucasus","terrain_data":null,)"
            R"("start_time":0,"coalitions":["blue","red","neutral"],"country_roster":{},"group_count_by_category":)"
            R"({"plane":0},"title":null},"skipped_content":[],"unknown_types":[],"repaired":[],"unmodelled_keys":{}})");
  // An empty note is a note that was set: it is written, and it survives the way back into the
  // record. Treating empty as unset would lose it.
  s.dcs_version_note = "";
  EXPECT_EQ(json(s)["dcs_version_note"], "");
  EXPECT_EQ(json(s).get<SessionInfo>().dcs_version_note, "");
  // The values are given by position, so moving a field in the record changes what they mean here.
  GroupSummary g{7, "G", "blue", "USA", "plane", 2, {1.5, 2.5}};
  EXPECT_EQ(json(g).dump(),
            R"({"group_id":7,"name":"G","coalition":"blue","country":"USA","category":"plane","unit_count":2,)"
            R"("position":{"lat":1.5,"lon":2.5}})");
}

}  // namespace

// The record library's own refusals name the kinds in JSON's words: the type's title, a union member's place and
// the sentence.
TEST(TypedRecords, KindsAreNamedInJsonWords) {
  namespace t = mcp::types;
  // The blank line after the heading is the empty location of an error at the root. A union
  // reports one error for each member it tried, with the member's title as the location, hence the
  // count of 2 for number|boolean.
  const struct {
    mcp::Type type;
    json value;
    std::string text;
  } cases[] = {
      {t::list(t::integer()), "x", "1 validation error for array[integer]\n\n  Input should be a valid array [type=list_type]"},
      {t::dict(t::text()), json::array(), "1 validation error for object[string]\n\n  Input should be a valid object [type=dict_type]"},
      {t::dict(), 3, "1 validation error for object\n\n  Input should be a valid object [type=dict_type]"},
      {t::union_of({t::number(), t::boolean()}), "x",
       "2 validation errors for number|boolean\nnumber\n  Input should be a valid number [type=float_type]\nboolean\n"
       "  Input should be a valid boolean [type=bool_type]"},
      {t::record("Spot", {mcp::required("x", t::number())}), 4,
       "1 validation error for Spot\n\n  Input should be a valid object for Spot [type=model_type]"},
  };
  for (const auto& c : cases) {
    try {
      mcp::validate(*c.type, c.value);
      ADD_FAILURE() << c.text;
    } catch (const mcp::ValidationError& e) {
      // The full text is compared, line breaks included, so a change in the layout shows up too.
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}
