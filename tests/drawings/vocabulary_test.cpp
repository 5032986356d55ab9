// The drawing tools' shared vocabulary: layers, colours, line styles, icons, the font and the arrow's geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kestrix/drawings.h"
#include "kestrix/lua_table.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/text/pyfmt.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/tools/drawings/drawing.h"

namespace dr = wendral::tools::drawing;
using json = nlohmann::ordered_json;
using kestrix::MapXY;

namespace {

// The refusal text of a call that must refuse, or "" when it did not.
template <typename F>
std::string refusal(F&& f) {
  // Only wendral::Refusal is caught; an exception of another type leaves the helper and fails the
  // calling test. Callers read "" as success, so a refusal that carried no text would look like an
  // accepted call.
  try {
    f();
  } catch (const wendral::Refusal& e) {
    return e.what();
  }
  return "";
}

// Builds a mission from Lua text by picking the global named mission out of the loaded table and
// cloning it. The lookup result is used unchecked, so the text must define mission as a table. No
// other field of the Mission is set here.
kestrix::Mission mission_from(const char* lua) {
  kestrix::Mission m;
  m.mission = kestrix::loads(lua)->find("mission")->table()->clone();
  return m;
}

TEST(DrawingLayers, NamesAreExactAndAMissingLayerIsNamed) {
  // Key 2 is written before key 1 on purpose: the order check at the end would prove nothing if
  // the text were already in ascending order.
  kestrix::Mission m = mission_from(
      "mission = { drawings = { layers = { [2] = { name = 'Blue', objects = {} }, [1] = { name = 'Red', objects = {} } "
      "} } }");
  kestrix::Drawings d = wendral::model_rules::drawings_of(m);
  EXPECT_EQ(dr::_resolve_layer(d, "Red").name(), "Red");
  // Starts with the quote that closes the bad name, so each expected text is the opening words,
  // the name and this tail. The list is the fixed vocabulary of five, not the two layers this
  // mission holds.
  const std::string unknown = "'. Valid layers: 'Red', 'Blue', 'Neutral', 'Common', 'Author'. Nothing was changed.";
  for (const char* bad : {"red", " Red", "RED", "Red ", ""})
    EXPECT_EQ(refusal([&] { dr::_resolve_layer(d, bad); }), std::string("Unknown layer '") + bad + unknown) << bad;
  // A valid name whose layer the mission lacks gets its own message, distinct from the one for an
  // unknown name.
  EXPECT_EQ(refusal([&] { dr::_resolve_layer(d, "Author"); }),
            "Layer 'Author' not found in this mission's drawings structure. The mission may have been created with "
            "a non-standard drawing layout. Nothing was changed.");
  // Layers are read by ascending key, whatever order the file wrote them in.
  std::vector<std::string> names;
  for (const auto& l : d.layers()) names.push_back(*l.name());
  EXPECT_EQ(names, (std::vector<std::string>{"Red", "Blue"}));
}

TEST(DrawingColours, ObjectsNamesDefaultsAndRefusals) {
  const kestrix::Rgba fallback{1, 2, 3, 4};
  // One row per call. A row leaves out warnings when none is expected, and want serves for both
  // outcomes because a call gives either a colour or a refusal.
  struct Case {
    json dict, name;
    std::string want;  // the colour's text, or the refusal
    int warnings = 0;
  };
  // The rows also fix precedence. An empty object counts as no colour, so the name or else the
  // fallback applies. A missing a becomes 255, not the fallback's 4: 255, 255, 0 gives 0xffff00ff.
  // Unknown keys are refused before ranges are checked, so r 300 with q 1 names only q, and they
  // are listed sorted: x, R is reported as 'R', 'x'.
  const std::vector<Case> cases = {
      {{{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}, nullptr, "0x00000000"},
      {{{"r", 18}, {"g", 52}, {"b", 86}, {"a", 120}}, "blue", "0x12345678", 1},
      {json::object(), nullptr, "0x01020304"},
      {json::object(), "green", "0x00c800ff"},
      {{{"r", 255}, {"g", 255}, {"b", 0}}, nullptr, "0xffff00ff"},
      {nullptr, "RED", "0xff0000ff"},
      {nullptr, "", "0x01020304"},
      {nullptr, "Orange", "0xffa500ff"},
      {{{"r", 255}, {"g", 0}, {"b", 0}, {"a", 255}, {"alpha", 1}}, nullptr,
       "A colour takes r, g, b and a (each 0-255); ['alpha'] is not one of them and would have been ignored. Or "
       "pass color_name / fill_name."},
      {{{"x", 1}, {"R", 2}}, nullptr,
       "A colour takes r, g, b and a (each 0-255); ['R', 'x'] are not one of them and would have been ignored. Or "
       "pass color_name / fill_name."},
      {{{"r", 300}, {"q", 1}}, nullptr,
       "A colour takes r, g, b and a (each 0-255); ['q'] is not one of them and would have been ignored. Or pass "
       "color_name / fill_name."},
      {{{"r", 300}}, nullptr, "Color channel 'r' must be 0-255, got 300"},
      {{{"r", 0}, {"g", -1}}, nullptr, "Color channel 'g' must be 0-255, got -1"},
      {{{"r", 0}, {"g", 0}, {"b", 0}, {"a", 255.5}}, nullptr, "Color channel 'a' must be 0-255, got 255.5"},
      {nullptr, " red",
       "Unknown color name ' red'. Known: 'black', 'blue', 'cyan', 'green', 'magenta', 'orange', 'red', 'white', "
       "'yellow'"},
      {nullptr, "Red ",
       "Unknown color name 'Red '. Known: 'black', 'blue', 'cyan', 'green', 'magenta', 'orange', 'red', 'white', "
       "'yellow'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict.dump() + " " + c.name.dump());
    json warnings = json::array();
    std::string got;
    // got is assigned only if the call returns, so an empty refusal means got holds the colour to
    // compare.
    std::string refused = refusal([&] { got = dr::_resolve_color(c.dict, c.name, fallback, warnings).text(); });
    EXPECT_EQ(refused.empty() ? got : refused, c.want);
    EXPECT_EQ(warnings.size(), static_cast<std::size_t>(c.warnings));
  }
  // The table above only counts warnings; this call checks the wording, with a fresh array so that
  // nothing from the rows is left in it.
  json warnings = json::array();
  dr::_resolve_color({{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}}, "red", fallback, warnings);
  EXPECT_EQ(warnings, json::array({"Both 'color'/'fill' and 'color_name'/'fill_name' supplied; using the object value."}));
}

TEST(DrawingLineStyles, AnyCaseButNoBlanksOrOtherSpellings) {
  EXPECT_EQ(dr::_resolve_line_style("DotDash"), "dotdash");
  EXPECT_EQ(dr::_resolve_line_style("WIREFENCE"), "wirefence");
  // The spelling boundry is the accepted value itself; boundary1 is among the refused names below.
  // Correcting it in one place would break the match.
  EXPECT_EQ(dr::_resolve_line_style("boundry5"), "boundry5");
  const std::string list =
      "'. Valid values: 'boundry1', 'boundry2', 'boundry3', 'boundry4', 'boundry5', 'cross', 'dash', 'dot', 'dot2', "
      "'dotdash', 'solid', 'solid2', 'square', 'strongpoint', 'triangle', 'wirefence'";
  for (const char* bad : {" solid", "boundary1", "dotted"})
    EXPECT_EQ(refusal([&] { dr::_resolve_line_style(bad); }), std::string("Unknown line_style '") + bad + list);
}

TEST(DrawingIcons, EditorNamesOldNamesAndFiles) {
  struct Case {
    const char* icon;
    const char* file;  // null: refused with the list sentence
  };
  // How strictly a name is matched depends on the name. Armor is found in any case and with blanks
  // around it, while Recce must be exact, and so must file names: p91000001.png is refused.
  // Assualt Ship is the accepted spelling, and Assault Ship is refused.
  const std::vector<Case> cases = {
      {"Armor", "P91000001.png"},           {"armor", "P91000001.png"},
      {"  ARMOR \t", "P91000001.png"},      {"P91000001.png", "P91000001.png"},
      {"p91000001.png", nullptr},           {"Recce", "P91000003.png"},
      {"recce", nullptr},                   {"MechanizedInfantry", "P91000004.png"},
      {"P91000004.png", "P91000004.png"},   {"AirDefense", "P91000009.png"},
      {"air defence sam", "P91000009.png"}, {"Air Defense SAM", nullptr},
      {"Airborne Troops", "P910000065.png"}, {"Assualt Ship", "P91000052.png"},
      {"Assault Ship", nullptr},            {"Field_Artillery.png", "Field_Artillery.png"},
      {"ß", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    std::string got;
    std::string refused = refusal([&] { got = dr::_resolve_icon(c.icon); });
    if (c.file) {
      EXPECT_EQ(got, c.file);
      EXPECT_EQ(refused, "");
    } else {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(refused.rfind("icon must be one of 'Armor', 'IFV', 'Recon', 'Supply', 'Armored Artillery',", 0), 0u) << refused;
      EXPECT_NE(refused.find(", 'P91000072.png', the Mission Editor's list for it, not "), std::string::npos);
      const std::string tail = ", not " + wendral::pyfmt::repr(std::string(c.icon)) + ". Nothing was added.";
      // min keeps the start position from wrapping below zero when the text is shorter than the
      // tail. substr would then throw; this way the whole text is compared and the check fails
      // readably.
      EXPECT_EQ(refused.substr(refused.size() - std::min(refused.size(), tail.size())), tail);
    }
  }
  // The list offers the 52 names of one meaning, the 8 such old names and the 53 files: 113 choices.
  const std::string refused = refusal([] { dr::_resolve_icon("nothing"); });
  const std::string head = "icon must be one of ";
  // Cuts out just the choices, between the opening words and the closing phrase. Counting commas
  // plus one then gives the number of entries, which holds as long as no entry contains a comma.
  const std::string listing = refused.substr(head.size(), refused.find(", the Mission Editor's list") - head.size());
  EXPECT_EQ(std::count(listing.begin(), listing.end(), ',') + 1, 113);
  // The name with two meanings is no choice, neither as the editor's name nor as the old name.
  EXPECT_EQ(listing.find("'Mechanized'"), std::string::npos);
  // The quotes and separators make this match a whole entry. In the same way the closing quote in
  // the search above keeps 'Mechanized' from matching inside 'MechanizedInfantry'.
  EXPECT_NE(listing.find(", 'MechanizedInfantry', "), std::string::npos);
}

TEST(DrawingIcons, MechanizedHasTwoMeaningsInEveryCase) {
  for (const char* icon : {"Mechanized", "mechanized", "  MECHANIZED  "}) {
    SCOPED_TRACE(icon);
    // refusal() would return only the text, and this test also needs the name field of WrongKind,
    // so it catches the exception itself.
    try {
      dr::_resolve_icon(icon);
      // Without this an accepted name would pass silently. ADD_FAILURE does not stop the test, so
      // the remaining spellings are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const wendral::param_kinds::WrongKind& e) {
      EXPECT_EQ(e.name, "icon");
      EXPECT_EQ(std::string(e.what()),
                "icon " + wendral::pyfmt::repr(std::string(icon)) +
                    " names two icons: P91000001.png, which this tool's 'Mechanized' has meant (the Mission Editor's "
                    "Armor), and P91000004.png, the Mission Editor's Mechanized. Give the file name, or 'Armor' for "
                    "P91000001.png. Nothing was added.");
    }
  }
}

TEST(DrawingFont, OnlyTheEditorsFont) {
  EXPECT_EQ(dr::_check_font("DejaVuLGCSansCondensed.ttf"), "DejaVuLGCSansCondensed.ttf");
  EXPECT_EQ(refusal([] { dr::_check_font("dejavulgcsanscondensed.ttf"); }),
            "font must be one of 'DejaVuLGCSansCondensed.ttf', the Mission Editor's list for it, not "
            "'dejavulgcsanscondensed.ttf'. Nothing was added.");
}

TEST(DrawingArrows, StoredAngleIsTheHeadingLessNinetyWithinAHalfTurn) {
  // The stored angle is heading minus 90, brought into the range above -180 up to and including
  // 180. So 270 stays at 180, while 271 gives 181, which becomes -179, and 360 gives the same -90
  // as 0.
  const std::vector<std::pair<double, double>> cases = {{0, -90},    {45, -45},  {90, 0},   {180, 90}, {270, 180},
                                                        {271, -179}, {315, -135}, {359, -91}, {360, -90}, {89.5, -0.5}};
  for (auto [heading, stored] : cases) EXPECT_DOUBLE_EQ(dr::editor_arrow_angle(heading), stored) << heading;
}

TEST(DrawingArrows, OutlineOfLengthThreeThousand) {
  // The shaft is 750 wide and runs from 0 to 2000; the head is 2000 wide at its base and ends in
  // the tip at 3000. The eighth point repeats the first to close the outline.
  const std::vector<std::pair<double, double>> want = {{375, 0},     {375, 2000},   {1000, 2000}, {0, 3000},
                                                       {-1000, 2000}, {-375, 2000}, {-375, 0},    {375, 0}};
  auto got = dr::editor_arrow_points(3000);
  // ASSERT rather than EXPECT, because the loop below indexes got by the size of want.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_DOUBLE_EQ(got[i].x, want[i].first) << i;
    EXPECT_DOUBLE_EQ(got[i].y, want[i].second) << i;
  }
}

TEST(DrawingOblongs, OutlineToTheMillimetre) {
  auto outline = kestrix::oblong_outline({0, 0}, {1000, 0}, 100, 4);
  // Each end is a half circle of 4 steps, so 5 points; two ends and the closing point make 2 * 5 +
  // 1 = 11. The counts 9 for 3 steps and 43 for 20 follow the same sum.
  ASSERT_EQ(outline.size(), 11u);
  EXPECT_NEAR(outline[0].x, 1000, 1e-9);
  EXPECT_NEAR(outline[0].y, -100, 1e-9);
  // Offsets from the first point, not map positions. With radius 100 and steps of 45 degrees, the
  // second is 100 * sin 45 = 70.711 across and 100 * (1 - cos 45) = 29.289 up.
  const std::vector<std::pair<double, double>> want = {
      {0, 0},        {70.711, 29.289},       {100, 100},         {70.711, 170.711},
      {0, 200},      {-1000, 200},           {-1070.711, 170.711}, {-1100, 100},
      {-1070.711, 29.289}, {-1000, 0},       {0, 0}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    // The expected offsets are rounded to three decimals, so the tolerance is half of the last
    // digit.
    EXPECT_NEAR(outline[i].x - outline[0].x, want[i].first, 5e-4) << i;
    EXPECT_NEAR(outline[i].y - outline[0].y, want[i].second, 5e-4) << i;
  }
  // Equal end points are valid input and still give the full number of points.
  EXPECT_EQ(kestrix::oblong_outline({0, 0}, {0, 0}, 10, 3).size(), 9u);
  EXPECT_EQ(kestrix::oblong_outline({0, 0}, {5, 5}, 10, 20).size(), 43u);
  // Two equal points: a closed ring round them, starting due west.
  auto ring = kestrix::oblong_outline({50, 60}, {50, 60}, 10, 3);
  EXPECT_NEAR(ring.front().x, 50, 1e-9);
  EXPECT_NEAR(ring.front().y, 50, 1e-9);
  // Compared exactly, without a tolerance: the ring must end on the very x it started from.
  EXPECT_EQ(ring.front().x, ring.back().x);
}

}  // namespace
