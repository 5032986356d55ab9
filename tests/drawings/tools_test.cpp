// The drawing tools through the assembled server: what each stores, lists, removes and refuses.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../support/test_env.h"
#include "../write/support.h"
#include "kestrix/drawings.h"
#include "kestrix/lua_table.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/tools/drawings/drawing.h"

namespace {

using json = nlohmann::ordered_json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using write_test::Call;

// A map position as the tools take it: an object with x and y in metres. In the cases below x
// grows to the north and y to the east, so an "eastmost" refusal names a larger y.
json xy(double x, double y) { return {{"x", x}, {"y", y}}; }

// GoogleTest builds a new fixture object for each TEST_F, so each test has its own server and its
// own session pool. The helpers come in two groups: ok() and refused() go through the tool
// interface, while mission_table() and objects() read the held Lua tree directly. A test can
// therefore compare what a tool answers with what it stored.
class DrawingTools : public ::testing::Test {
 protected:
  write_test::Server s;

  // Calls a tool that is expected to succeed and returns its reply. The check is an EXPECT, so a
  // refusal is recorded with its text and the test runs on with whatever the reply holds.
  json ok(const std::string& tool, json args) {
    Call c = s.call(tool, std::move(args));
    EXPECT_FALSE(c.refused) << tool << ": " << c.text;
    return c.reply;
  }
  // The counterpart of ok(): the call must be refused, and the refusal's text is returned for
  // comparison. Callers that drop the return value still assert the refusal itself.
  std::string refused(const std::string& tool, json args) {
    Call c = s.call(tool, std::move(args));
    EXPECT_TRUE(c.refused) << tool << " answered " << c.text;
    return c.text;
  }
  // A session whose mission table is the Lua text's `mission`, on the Caucasus map.
  std::string mission_of(const char* lua) {
    // The root is kept in a local because m points into its tree, which has to stay alive until
    // the entries are copied below.
    const TableRef root = kestrix::loads(std::string("mission = ") + lua);
    const Value* m = root->find("mission");
    // The text's keys are laid over a new mission's table: a key in the text replaces the one of
    // that name, and keys the text omits keep the new mission's values. Values are cloned so that
    // the session does not share tables with the parsed root.
    wendral::Session& fresh = s.pool().new_mission("Caucasus");
    for (const kestrix::Entry& e : *m->table()) fresh.mission->mission->set(e.key, e.value.clone());
    // A new mission brings its own drawings table. Without this erase, a text that names no
    // drawings would still get the five default layers, and the tests of a mission lacking them
    // would prove nothing.
    if (!m->table()->contains("drawings")) fresh.mission->mission->erase("drawings");
    // The table was filled behind the tools' back, so the flag is reset here. A later check of
    // dirty then speaks only of the tool calls made after this point.
    fresh.dirty = false;
    return fresh.session_id;
  }
  TableRef mission_table(const std::string& id) { return s.session(id).mission->mission; }
  // The drawing objects of a layer of the held tree, in key order.
  std::vector<TableRef> objects(const std::string& id, int layer_key) {
    // Layer keys are the Lua ones: 1 Red, 2 Blue, 3 Neutral, 4 Common, 5 Author. The result is a
    // C++ vector counted from 0, so at(i) is the drawing the tools call drawing_index i and the
    // tree holds under key i + 1.
    std::vector<TableRef> out;
    for (const Value& v : kestrix::_lua_list(write_test::at(mission_table(id), {"drawings", "layers", layer_key, "objects"})))
      out.push_back(*v.if_table());
    return out;
  }
  std::vector<std::string> names(const json& listing, const std::string& layer) {
    std::vector<std::string> out;
    for (const json& e : listing["layers"][layer]) out.push_back(e["name"].get<std::string>());
    return out;
  }
};

TEST_F(DrawingTools, FourteenToolsInTheWritingSetOnly) {
  // The order of this list matters: it is compared with one unbroken run of the server's
  // registered tools, so a tool moved, inserted between or renamed fails the test.
  const std::vector<std::string> want = {
      "list_drawings",          "remove_drawing",           "clear_layer",
      "add_drawing_line_segment", "add_drawing_line_segments", "add_drawing_line_freeform",
      "add_drawing_circle",     "add_drawing_oval",         "add_drawing_rectangle",
      "add_drawing_freeform_polygon", "add_drawing_arrow",  "add_drawing_oblong",
      "add_drawing_icon",       "add_drawing_text_box"};
  std::vector<std::string> all;
  for (auto& t : s.server().tools()) all.push_back(t->name);
  auto at = std::find(all.begin(), all.end(), want.front());
  // An ASSERT, because the lines below step forwards and backwards from this iterator and must not
  // do so from end().
  ASSERT_NE(at, all.end());
  EXPECT_EQ(std::vector<std::string>(at, at + want.size()), want);
  EXPECT_EQ(*(at - 1), "num_radio_channels") << "right after the radio tools";
  // With num_radio_channels directly before the first drawing tool and create_transport_flight
  // eight places before it, exactly seven tools stand in between, counting num_radio_channels
  // itself.
  EXPECT_EQ(*(at - 8), "create_transport_flight") << "which follow the flight tools";
  // A second server built with the read-only argument. Even list_drawings, which changes nothing,
  // must be absent from it.
  wendral::App read_only = wendral::build_server(true);
  for (auto& t : read_only.server->tools())
    EXPECT_EQ(std::find(want.begin(), want.end(), t->name), want.end()) << t->name;
}

TEST_F(DrawingTools, TheOblongsResolutionTopIsInItsSchema) {
  // The schema is read through a JSON-RPC tools/list request, the way a client sees it, and not
  // from the tool objects.
  const json reply = s.server().handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
  // Stays null if the loop does not find the oblong tool, and a null value then fails the three
  // expectations instead of letting them pass unnoticed.
  json resolution;
  for (const json& t : reply["result"]["tools"])
    if (t["name"] == "add_drawing_oblong") resolution = t["inputSchema"]["properties"]["resolution"];
  // The same top that the refusal test probes from above with 501, 1000000 and 2**62. If the limit
  // changes, the schema, the refusal text and both tests have to change together.
  EXPECT_EQ(resolution["maximum"], 500) << resolution.dump();
  EXPECT_EQ(resolution["type"], "integer");
  EXPECT_EQ(resolution["default"], 20);
}

TEST_F(DrawingTools, ANewMissionListsItsFiveEmptyLayers) {
  wendral::Session& m = s.pool().new_mission("Caucasus");
  // Cleared so that the check after the calls shows that neither a listing nor a refused listing
  // marks the mission as changed.
  m.dirty = false;
  json all = ok("list_drawings", {{"mission_id", m.session_id}});
  // Comparing the dumped text also pins the order of the layers and keys, since ordered_json keeps
  // them in the order they were inserted.
  EXPECT_EQ(all.dump(), R"({"layers":{"Red":[],"Blue":[],"Neutral":[],"Common":[],"Author":[]},"total_drawing_count":0})");
  EXPECT_EQ(ok("list_drawings", {{"mission_id", m.session_id}, {"layer", "Common"}}).dump(),
            R"({"layers":{"Common":[]},"total_drawing_count":0})");
  // Layer names are matched exactly: another case or a leading space is refused, and "All" is no
  // wildcard. Leaving the layer argument out is the way to list every layer.
  for (const char* bad : {"red", " Red", "All"})
    EXPECT_EQ(refused("list_drawings", {{"mission_id", m.session_id}, {"layer", bad}}),
              std::string("Unknown layer '") + bad + "'. Valid: 'Red', 'Blue', 'Neutral', 'Common', 'Author'");
  EXPECT_FALSE(m.dirty);
  // The new mission's table is the editor's: nothing hidden for six roles, five visible empty layers.
  const Value* hidden = write_test::at(m.mission->mission, {"drawings", "options", "hiddenOnF10Map"});
  ASSERT_TRUE(hidden && hidden->is_table());
  EXPECT_EQ(hidden->table()->size(), 6u);
  // The role key has to be written letter for letter as the table holds it, or the lookup finds no
  // entry to compare.
  EXPECT_EQ(*write_test::at(m.mission->mission, {"drawings", "options", "hiddenOnF10Map", "Spectrator", "Blue"}),
            Value(false));
}

TEST_F(DrawingTools, TheAddResultsAndWhatIsStored) {
  wendral::Session& m = s.pool().new_mission("Caucasus");
  const std::string id = m.session_id;
  json base = {{"mission_id", id}, {"layer", "Author"}};
  // Merges one call's arguments into a copy of the base, so the mission id and the layer need not
  // be repeated and no call leaves arguments behind for the next. A key given in both takes the
  // call's value.
  auto args = [&](json more) {
    json a = base;
    for (auto& [k, v] : more.items()) a[k] = v;
    return a;
  };
  // Arrow: the heading 360 arrives as 0, the stored angle is the editor's, the fill solid red by default.
  json arrow = ok("add_drawing_arrow", args({{"tail", xy(-5000, 200000)}, {"angle_deg", 360}, {"length_m", 3000}}));
  std::vector<std::string> keys;
  for (auto& [k, v] : arrow.items()) keys.push_back(k);
  // The reply's key order is part of what is checked. The warnings key is expected even though
  // this call gives neither colour in two forms.
  EXPECT_EQ(keys, (std::vector<std::string>{"drawing_index", "layer", "primitive_type", "anchor_position", "color",
                                            "angle_deg", "length_m", "warnings"}));
  EXPECT_EQ(arrow["primitive_type"], "Arrow");
  EXPECT_EQ(arrow["angle_deg"], 0.0);
  EXPECT_EQ(arrow["color"].dump(), R"({"r":255,"g":0,"b":0,"a":255})");
  TableRef a = objects(id, 5).at(0);
  // Reply and tree use different angles: the reply repeats the normalised heading 0, while the
  // tree holds -90 for it. Reading the stored value as a heading would turn the arrow a quarter
  // circle.
  EXPECT_EQ(*a->find("angle"), Value(-90));
  EXPECT_EQ(*a->find("length"), Value(3000));
  EXPECT_EQ(*a->find("fillColorString"), Value("0xff0000ff"));
  EXPECT_EQ(*a->find("thickness"), Value(8));
  EXPECT_EQ(*a->find("name"), Value("Arrow"));
  // Outline points are offsets from the drawing's position, so the fourth point's y equals
  // length_m, 3000, wherever the tail lies.
  EXPECT_EQ(kestrix::Drawing(a).points().at(3).y, 3000);

  // Oblong: the editor's example, its position the outline's first vertex.
  json oblong = ok("add_drawing_oblong", args({{"p1", xy(0, 0)}, {"p2", xy(1000, 0)}, {"radius_m", 100},
                                               {"resolution", 4}}));
  EXPECT_EQ(oblong["drawing_index"], 1);
  EXPECT_EQ(oblong["primitive_type"], "FreeFormPolygon");
  EXPECT_EQ(oblong["resolution"], 4);
  kestrix::Drawing ob(objects(id, 5).at(1));
  // The stored position is a vertex and not p1 or p2: from p2 at (1000, 0), one radius of 100
  // towards negative y gives (1000, -100).
  EXPECT_NEAR(ob.position()->x, 1000, 1e-9);
  EXPECT_NEAR(ob.position()->y, -100, 1e-9);
  // Four segments make five vertices on each rounded end, ten for both, and the outline holds one
  // more. An ASSERT, since the next lines index into the points.
  ASSERT_EQ(ob.points().size(), 11u);
  // Each segment turns 180 / 4 = 45 degrees. The first step from (1000, -100) round p2 moves x by
  // 100 * sin 45 = 70.711. Point 6 is the same step on the end round p1, at y = 70.711 on the map;
  // less the position's y of -100 that is an offset of 170.711.
  EXPECT_NEAR(ob.points()[1].x, 70.711, 5e-4);
  EXPECT_NEAR(ob.points()[6].y, 170.711, 5e-4);
  EXPECT_EQ(*ob.node()->find("thickness"), Value(4));
  EXPECT_EQ(*ob.node()->find("fillColorString"), Value("0xff00003c"));
  EXPECT_EQ(*ob.node()->find("name"), Value("Oblong"));
  // The listing gives the anchor as latitude and longitude, converted from the stored position.
  // For an oblong that is the first vertex (1000, -100), so a conversion of p1 would not match.
  json anchor = ok("list_drawings", {{"mission_id", id}, {"layer", "Author"}})["layers"]["Author"][1]["anchor_position"];
  const kestrix::LatLng ll = wendral::coords::latlng_of(m.mission->terrain->point(1000, -100));
  EXPECT_DOUBLE_EQ(anchor["lat"].get<double>(), ll.lat);

  // Polygon and polyline: offsets from the anchor, the anchor's own first.
  json poly = ok("add_drawing_freeform_polygon",
                 args({{"anchor", xy(1000, 2000)}, {"points", {xy(1500, 2000), xy(1000, 2600)}}}));
  // The count includes the anchor: one anchor and two points make three.
  EXPECT_EQ(poly["point_count"], 3);
  kestrix::Drawing pd(objects(id, 5).at(2));
  // Map points become offsets by subtracting the anchor (1000, 2000): (1500, 2000) is stored as
  // (500, 0) and (1000, 2600) as (0, 600). The anchor itself leads the list as (0, 0).
  EXPECT_EQ(*pd.node()->find("points"),
            Value(kestrix::loads("p = {{x = 0, y = 0}, {x = 500, y = 0}, {x = 0, y = 600}}")->find("p")->clone()));
  EXPECT_EQ(*pd.node()->find("name"), Value("Polygon"));
  json line = ok("add_drawing_line_segments",
                 args({{"anchor", xy(10, 10)}, {"points", {xy(20, 5)}}, {"closed", true}, {"color_name", "green"},
                       {"color", {{"r", 1}, {"g", 2}, {"b", 3}, {"a", 4}}}, {"line_style", "DotDash"}}));
  EXPECT_EQ(line["point_count"], 2);
  // When both a colour object and a colour name are given, the object wins and the name is
  // reported in a single warning; green leaves no trace in the reply or the tree.
  EXPECT_EQ(line["color"].dump(), R"({"r":1,"g":2,"b":3,"a":4})");
  EXPECT_EQ(line["warnings"].size(), 1u);
  TableRef l = objects(id, 5).at(3);
  EXPECT_EQ(*l->find("lineMode"), Value("segments"));
  EXPECT_EQ(*l->find("closed"), Value(true));
  // The style was passed as "DotDash" and is stored in lower case.
  EXPECT_EQ(*l->find("style"), Value("dotdash"));
  // The stored colour is two hex digits each for r, g, b and a, in that order, with leading zeros
  // kept: 1, 2, 3, 4 become 01 02 03 04.
  EXPECT_EQ(*l->find("colorString"), Value("0x01020304"));
  // (20, 5) less the anchor (10, 10) is (10, -5); the negative offset shows that the sign is kept.
  EXPECT_EQ(kestrix::Drawing(l).points().at(1).x, 10);
  EXPECT_EQ(kestrix::Drawing(l).points().at(1).y, -5);

  // Both colour forms for both colours: the same warning twice.
  json circle = ok("add_drawing_circle", args({{"center", xy(0, 0)}, {"radius_m", 2.5},
                                               {"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}, {"color_name", "red"},
                                               {"fill", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}, {"fill_name", "red"}}));
  EXPECT_EQ(circle["warnings"].size(), 2u);
  EXPECT_EQ(*objects(id, 5).at(4)->find("radius"), Value(2.5));
  // A fill of four zeros counts as given. It must not be mistaken for an absent one, or fill_name
  // would put red in its place.
  EXPECT_EQ(*objects(id, 5).at(4)->find("fillColorString"), Value("0x00000000"));

  json icon = ok("add_drawing_icon", args({{"position", xy(0, 0)}, {"icon", " armor "}}));
  // Icon names are looser than layer names: " armor " with its spaces and lower case finds the
  // same icon as "Armor".
  EXPECT_EQ(icon["icon_file"], "P91000001.png");
  EXPECT_EQ(*objects(id, 5).at(5)->find("file"), Value("P91000001.png"));
  json text = ok("add_drawing_text_box", args({{"position", xy(0, 0)}, {"text", " "}, {"border_thickness", 0}}));
  EXPECT_EQ(text["font"], "DejaVuLGCSansCondensed.ttf");
  // One space is text. Only the empty string is refused, and the space is stored as it came,
  // without trimming.
  EXPECT_EQ(*objects(id, 5).at(6)->find("text"), Value(" "));
  // A border thickness of 0 is a value of its own and is stored as the integer 0, not replaced by
  // a default.
  EXPECT_EQ(*objects(id, 5).at(6)->find("borderThickness"), Value(0));
  EXPECT_EQ(*objects(id, 5).at(6)->find("name"), Value("TextBox"));
  EXPECT_TRUE(m.dirty);
}

// The objects each tool makes hold exactly the keys the editor wrote for its kind in a mission saved by it,
// their colours in its form and its whole numbers as integers.
TEST_F(DrawingTools, EveryKindHasTheEditorsKeys) {
  // Where the saved mission file is not available the test is skipped, not failed. The macro
  // stands first because everything after it reads that file.
  SKIP_WITHOUT_FIXTURE("Draw_tool_test.miz");
  const std::string id = s.open("Draw_tool_test.miz");
  const TableRef root = mission_table(id);
  // Both numbers are Lua keys counted from 1, unlike objects(), whose positions count from 0:
  // editors(5, 6) is the drawing that objects(id, 5).at(5) returns.
  auto editors = [&](int layer, int object) {
    return *write_test::at(root, {"drawings", "layers", layer, "objects", object})->if_table();
  };
  struct Case {
    const char* tool;
    json args;
    TableRef editors;
  };
  const json at = xy(-270000, 680000);
  // Each tool is paired with a drawing of its kind from the saved mission. The oblong shares the
  // polygon's example, editors(4, 1), because it is stored as a FreeFormPolygon and has no kind of
  // its own.
  const std::vector<Case> cases = {
      {"add_drawing_line_segment", {{"start", at}, {"end", xy(-269000, 681000)}}, editors(5, 1)},
      {"add_drawing_line_segments", {{"anchor", at}, {"points", {xy(-269000, 681000)}}}, editors(2, 1)},
      {"add_drawing_line_freeform", {{"anchor", at}, {"points", {xy(-269000, 681000)}}}, editors(5, 2)},
      {"add_drawing_circle", {{"center", at}, {"radius_m", 500}}, editors(5, 3)},
      {"add_drawing_oval", {{"center", at}, {"radius_a_m", 500}, {"radius_b_m", 200}}, editors(5, 4)},
      {"add_drawing_rectangle", {{"center", at}, {"width_m", 500}, {"height_m", 200}}, editors(5, 5)},
      {"add_drawing_freeform_polygon", {{"anchor", at}, {"points", {xy(-269000, 681000), xy(-270000, 681000)}}},
       editors(4, 1)},
      {"add_drawing_oblong", {{"p1", at}, {"p2", xy(-269000, 681000)}, {"radius_m", 300}}, editors(4, 1)},
      {"add_drawing_arrow", {{"tail", at}, {"angle_deg", 45}, {"length_m", 5000}}, editors(5, 6)},
      {"add_drawing_icon", {{"position", at}, {"icon", "Rocket Artillery"}}, editors(1, 1)},
      {"add_drawing_text_box", {{"position", at}, {"text", "New text box"}}, editors(5, 7)},
  };
  // regex_match has to cover the whole string, so a colour with seven or nine digits, or with
  // capital letters, fails.
  const std::regex colour("0x[0-9a-f]{8}");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    json args = c.args;
    args["mission_id"] = id;
    // Additions go to Neutral, a layer from which no case takes its example, so the editor's
    // drawings stay untouched while they are being compared.
    args["layer"] = "Neutral";
    ok(c.tool, args);
    // A new drawing goes to the end of its layer, which makes the last object the one this call
    // added.
    TableRef made = objects(id, 3).back();
    std::set<std::string> want, got;
    // hiddenOnPlanner is left out of the wanted keys only. What the tool made is not filtered, so
    // a tool that wrote this key would fail the comparison below.
    for (const auto& e : *c.editors)
      if (*e.key.if_text() != "hiddenOnPlanner") want.insert(*e.key.if_text());
    for (const auto& e : *made) got.insert(*e.key.if_text());
    EXPECT_EQ(got, want);
    for (const auto& e : *made) {
      const Value* theirs = c.editors->find(e.key);
      // A key the editor's drawing lacks has already failed the set comparison, which does not
      // stop the test, so there is nothing here to compare it with.
      if (!theirs) continue;
      if (theirs->is_number()) {
        EXPECT_TRUE(e.value.is_number()) << *e.key.if_text();
        // Where the editor wrote a whole number, the tool writes the same integer form.
        if (theirs->is_integer() && *e.key.if_text() != "mapX" && *e.key.if_text() != "mapY") {
          EXPECT_TRUE(e.value.is_integer()) << *e.key.if_text();
        }
      } else {
        EXPECT_EQ(e.value.kind(), theirs->kind()) << *e.key.if_text();
      }
      // The search leaves out the first letter so that it finds both colorString and
      // fillColorString, whose C differs in case.
      if (const std::string* text = e.value.if_text(); text && e.key.if_text()->find("olorString") != std::string::npos) {
        EXPECT_TRUE(std::regex_match(*text, colour)) << *text;
      }
    }
    EXPECT_EQ(*made->find("layerName"), Value("Neutral"));
  }
}

// The editor's arrow has the outline the tool gives an arrow of its length.
TEST_F(DrawingTools, TheEditorsArrowIsTheToolsOutline) {
  SKIP_WITHOUT_FIXTURE("Draw_tool_test.miz");
  const std::string id = s.open("Draw_tool_test.miz");
  kestrix::Drawing arrow(objects(id, 5).at(5));
  ASSERT_EQ(arrow.kind(), kestrix::DrawingKind::Arrow);
  const double length = *arrow.node()->find("length")->if_real();
  // Only the length is taken from the editor's drawing. The outline is computed from it anew, so
  // the test compares the tool's formula with points it did not write.
  auto want = wendral::tools::drawing::editor_arrow_points(length);
  auto got = arrow.points();
  // The loop indexes both lists by the size of one, so unequal sizes have to end the test here.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-6) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-6) << i;
  }
}

TEST_F(DrawingTools, RefusalsLeaveTheMissionAsItWas) {
  SKIP_WITHOUT_FIXTURE("Draw_tool_test.miz");
  const std::string id = s.open("Draw_tool_test.miz");
  const json at = xy(-270000, 680000);
  const std::string valid_layers = ". Valid layers: 'Red', 'Blue', 'Neutral', 'Common', 'Author'. Nothing was changed.";
  struct Case {
    const char* tool;
    json args;
    std::string text;  // the refusal, or its beginning when it ends in "..."
  };
  // Limits are tested close to their edge: a polygon with an anchor and one point has 2 vertices
  // and needs 3, resolution fails at 2 and at 501, and line_thickness fails at 101. For a removal
  // the valid indices run from 0 to the count less one, so index 1 fails in Red, which holds a
  // single drawing, and -1 is not read as "the last".
  const std::vector<Case> cases = {
      {"add_drawing_line_segment", {{"layer", "red"}, {"start", at}, {"end", at}}, "Unknown layer 'red'" + valid_layers},
      {"add_drawing_circle", {{"layer", "Red "}, {"center", at}, {"radius_m", 5}}, "Unknown layer 'Red '" + valid_layers},
      {"add_drawing_circle",
       {{"layer", "Red"}, {"center", at}, {"radius_m", 5},
        {"color", {{"r", 255}, {"g", 0}, {"b", 0}, {"a", 255}, {"alpha", 1}}}},
       "A colour takes r, g, b and a (each 0-255); ['alpha'] is not one of them and would have been ignored. Or "
       "pass color_name / fill_name."},
      {"add_drawing_oval",
       {{"layer", "Red"}, {"center", at}, {"radius_a_m", 5}, {"radius_b_m", 5}, {"fill_name", "dark red"}},
       "Unknown color name 'dark red'. Known: 'black', 'blue', 'cyan', 'green', 'magenta', 'orange', 'red', "
       "'white', 'yellow'"},
      {"add_drawing_rectangle",
       {{"layer", "Red"}, {"center", at}, {"width_m", 5}, {"height_m", 5}, {"line_style", "dashed"}},
       "Unknown line_style 'dashed'..."},
      {"add_drawing_icon", {{"layer", "Red"}, {"position", at}, {"icon", "Mechanized"}},
       "icon 'Mechanized' names two icons: P91000001.png..."},
      {"add_drawing_icon", {{"layer", "Red"}, {"position", at}, {"icon", "Assault Ship"}}, "icon must be one of ..."},
      {"add_drawing_icon", {{"layer", "Red"}, {"position", at}, {"icon", "p91000007.png"}}, "icon must be one of ..."},
      {"add_drawing_text_box", {{"layer", "Red"}, {"position", at}, {"text", "x"}, {"font", "Arial.ttf"}},
       "font must be one of 'DejaVuLGCSansCondensed.ttf', the Mission Editor's list for it, not 'Arial.ttf'. Nothing "
       "was added."},
      {"add_drawing_text_box", {{"layer", "Red"}, {"position", at}, {"text", ""}}, "text must not be empty. Nothing was changed."},
      {"add_drawing_line_segments", {{"layer", "Red"}, {"anchor", at}, {"points", json::array()}},
       "points must contain at least 1 vertex (the polyline needs >= 2 vertices total including anchor). For a "
       "single segment use add_drawing_line_segment. Nothing was changed."},
      {"add_drawing_line_freeform", {{"layer", "Red"}, {"anchor", at}, {"points", json::array()}},
       "points must contain at least 1 vertex (the curve needs >= 2 control points total including anchor). Nothing "
       "was changed."},
      {"add_drawing_freeform_polygon", {{"layer", "Red"}, {"anchor", at}, {"points", {at}}},
       "freeform_polygon requires >= 3 vertices total (anchor + at least 2 points). Got 2 total."},
      {"add_drawing_circle", {{"layer", "Red"}, {"center", at}, {"radius_m", 0}}, "radius_m ..."},
      {"add_drawing_oblong", {{"layer", "Red"}, {"p1", at}, {"p2", at}, {"radius_m", 5}, {"resolution", 2}},
       "resolution must be from 3 to 500, this server's range for the segments of a rounded end, not 2. Nothing was "
       "drawn."},
      // The top holds before any outline is made: a million segments would cost gigabytes, 2**62 overflow.
      {"add_drawing_oblong", {{"layer", "Red"}, {"p1", at}, {"p2", xy(-268600, 680000)}, {"radius_m", 100}, {"resolution", 501}},
       "resolution must be from 3 to 500, this server's range for the segments of a rounded end, not 501. Nothing "
       "was drawn."},
      {"add_drawing_oblong",
       {{"layer", "Red"}, {"p1", at}, {"p2", xy(-268600, 680000)}, {"radius_m", 100}, {"resolution", 1000000}},
       "resolution must be from 3 to 500, this server's range for the segments of a rounded end, not 1000000. "
       "Nothing was drawn."},
      {"add_drawing_oblong",
       {{"layer", "Red"}, {"p1", at}, {"p2", xy(-268600, 680000)}, {"radius_m", 100}, {"resolution", std::int64_t{1} << 62}},
       "resolution must be from 3 to 500, this server's range for the segments of a rounded end, not "
       "4611686018427387904. Nothing was drawn."},
      {"add_drawing_icon", {{"layer", "Red"}, {"position", at}, {"icon", "Armor"}, {"scale", 0}}, "scale ..."},
      {"add_drawing_text_box", {{"layer", "Red"}, {"position", at}, {"text", "x"}, {"font_size", 0}}, "font_size ..."},
      {"add_drawing_line_segment", {{"layer", "Red"}, {"start", at}, {"end", at}, {"line_thickness", 101}},
       "line_thickness ..."},
      {"add_drawing_line_segment",
       {{"layer", "Red"}, {"start", at}, {"end", at}, {"color", {{"r", 255}, {"g", 0}, {"b", 0}}}}, "color ..."},
      {"remove_drawing", {{"layer", "Red"}, {"drawing_index", 1}},
       "drawing_index 1 is out of range for layer 'Red' which has 1 drawing(s) (valid indices: 0-0)."},
      {"remove_drawing", {{"layer", "Blue"}, {"drawing_index", -1}},
       "drawing_index -1 is out of range for layer 'Blue' which has 2 drawing(s) (valid indices: 0-1)."},
      {"remove_drawing", {{"layer", "author"}, {"drawing_index", 0}}, "Unknown layer 'author'" + valid_layers},
      {"clear_layer", {{"layer", "Common "}}, "Unknown layer 'Common '" + valid_layers},
  };
  // Taken once, before the first case, and compared after each one. A refusal that changed the
  // mission would therefore fail its own case and the later ones too, so the first failure is the
  // one to look at.
  const std::string before = write_test::saved_state(s.session(id));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + (" " + c.args.dump()));
    json args = c.args;
    args["mission_id"] = id;
    const std::string text = refused(c.tool, args);
    // A text ending in "..." is compared as a prefix without those three characters. "radius_m
    // ..." thus requires the refusal to begin with "radius_m " and the space after it, which keeps
    // a longer argument name from matching.
    if (c.text.size() > 3 && c.text.substr(c.text.size() - 3) == "...")
      EXPECT_EQ(text.substr(0, c.text.size() - 3), c.text.substr(0, c.text.size() - 3)) << text;
    else
      EXPECT_EQ(text, c.text);
    EXPECT_EQ(write_test::saved_state(s.session(id)), before);
  }
}

TEST_F(DrawingTools, AShapeWhoseOutlineWouldPassTheGlobeIsRefusedAndOneWithinItIsDrawn) {
  const std::string id = s.pool().new_mission("Caucasus").session_id;
  const json on = xy(-281000, 641000);
  // The edge lies at y 9900483, which is 600 m further east. Each shape at this centre is chosen
  // to reach either less or more than those 600 m.
  const json edge = xy(-281000, 9899883);  // 600 m inside the map's eastern edge
  const std::string off = " lies off the globe on this map's projection";
  const std::string east = " lies more than 10000 km east or west of the map's central meridian, past which this map's "
                           "projection gives no latitude/longitude that leads back to the same point";
  const std::string beyond = " lies farther from the map's origin than the globe allows on this map's projection";
  struct Case {
    const char* tool;
    json args;
    std::string refusal;  // after "The "
  };
  // The expected numbers are the centre plus the reach: -281000 + 3e7 = 29719000 north, 9899883 +
  // 700 = 9900583 east. For the rectangle, width runs along y and height along x: a width of 1e308
  // is halved to 5e307, still a finite double, and a height of 10 adds 5 to x, giving -280995. The
  // turned square's corner is 500 * sqrt 2 = 707.107 m out, at y 9900590.107.
  const std::vector<Case> cases = {
      {"add_drawing_circle", {{"center", on}, {"radius_m", 3e7}},
       "circle would put its northmost point where Caucasus has no place for it: map x 29719000.0, y 641000.0" + beyond},
      {"add_drawing_circle", {{"center", edge}, {"radius_m", 700}},
       "circle would put its eastmost point where Caucasus has no place for it: map x -281000.0, y 9900583.0" + east},
      {"add_drawing_oval", {{"center", on}, {"radius_a_m", 10}, {"radius_b_m", 3e7}},
       "oval would put its eastmost point where Caucasus has no place for it: map x -281000.0, y 30641000.0" + off},
      // The major axis turned east reaches past the edge that it stays within pointing north.
      {"add_drawing_oval", {{"center", edge}, {"radius_a_m", 1000}, {"radius_b_m", 100}, {"angle_deg", 90}},
       "oval would put its eastmost point where Caucasus has no place for it: map x -281000.0, y 9900883.0" + east},
      {"add_drawing_rectangle", {{"center", on}, {"width_m", 1e308}, {"height_m", 10}},
       "rectangle would put its corner 1 where Caucasus has no place for it: map x -280995.0, y -5e+307" + off},
      // Its sides reach 500 m east; turned by 45 degrees, its corner reaches 707 m.
      {"add_drawing_rectangle", {{"center", edge}, {"width_m", 1000}, {"height_m", 1000}, {"angle_deg", 45}},
       "rectangle would put its corner 2 where Caucasus has no place for it: map x -281000.0, y 9900590.106781188" +
           east},
  };
  const std::string before = write_test::saved_state(s.session(id));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + (" " + c.args.dump()));
    json args = c.args;
    args["mission_id"] = id;
    args["layer"] = "Red";
    // The table holds only the part that differs. The text is compared in full, so the named
    // point, its coordinates and the reason must agree.
    EXPECT_EQ(refused(c.tool, args), "The " + c.refusal + ". Nothing was changed.");
    EXPECT_EQ(write_test::saved_state(s.session(id)), before);
  }
  // Kept within the edge, the same shapes are drawn.
  const json within[] = {
      {{"center", edge}, {"radius_m", 500}},
      {{"center", edge}, {"radius_a_m", 1000}, {"radius_b_m", 100}},
      {{"center", edge}, {"width_m", 1000}, {"height_m", 1000}},
  };
  // Paired by position with the argument sets above, so both lists must keep the same order. Their
  // reach to the east is 500 m for the circle, 100 m for the oval whose long axis points north,
  // and 500 m for the unturned square, each below 600 m.
  const char* tools[] = {"add_drawing_circle", "add_drawing_oval", "add_drawing_rectangle"};
  for (int i = 0; i < 3; ++i) {
    json args = within[i];
    args["mission_id"] = id;
    args["layer"] = "Red";
    ok(tools[i], args);
  }
  // Three drawings for three accepted calls also shows that none of the refused shapes was stored.
  EXPECT_EQ(objects(id, 1).size(), 3u);
}

TEST_F(DrawingTools, AMissionWithoutDrawingsGainsTheTableOnlyOnAChange) {
  const std::string id = mission_of("{ theatre = 'Caucasus' }");
  ASSERT_FALSE(mission_table(id)->contains("drawings"));
  // Reading falls back to the five layers of a new mission without writing them into the tree, as
  // the checks further down confirm.
  EXPECT_EQ(ok("list_drawings", {{"mission_id", id}})["layers"].size(), 5u);
  // The layer and the position are good here; only the line style is bad. The drawings table must
  // not be created before such arguments have been checked.
  refused("add_drawing_circle", {{"mission_id", id}, {"layer", "Red"}, {"center", xy(0, 0)}, {"radius_m", 5},
                                 {"line_style", "wavy"}});
  // Clearing a layer that holds nothing is an answer with a count of 0 and not a refusal, while
  // removing from it is refused because no index is valid.
  EXPECT_EQ(ok("clear_layer", {{"mission_id", id}, {"layer", "Red"}})["drawings_removed"], 0);
  refused("remove_drawing", {{"mission_id", id}, {"layer", "Red"}, {"drawing_index", 0}});
  EXPECT_FALSE(mission_table(id)->contains("drawings"));
  EXPECT_FALSE(s.session(id).dirty);

  ok("add_drawing_circle", {{"mission_id", id}, {"layer", "Neutral"}, {"center", xy(0, 0)}, {"radius_m", 5}});
  const Value* drawings = mission_table(id)->find("drawings");
  ASSERT_TRUE(drawings && drawings->is_table());
  // The first successful addition writes the whole default structure, options included, and not
  // just the layer it needed.
  EXPECT_EQ(*drawings->table()->find("options"), Value(wendral::model_rules::new_mission_drawings()->find("options")->clone()));
  EXPECT_EQ(objects(id, 3).size(), 1u);
  EXPECT_EQ(objects(id, 1).size(), 0u);
}

TEST_F(DrawingTools, AFileLayoutWithoutSomeLayersOrOptions) {
  // Only layers, Author missing: the default options are read, and the tree gains them on a change only.
  const std::string id = mission_of(
      "{ theatre = 'Caucasus', drawings = { layers = { { name = 'Red', visible = true, objects = {} }, "
      "{ name = 'Blue', visible = true, objects = {} } } } }");
  // The missing Author layer is listed as an empty array, so a listing alone does not show that
  // additions to it will be refused.
  json listing = ok("list_drawings", {{"mission_id", id}});
  EXPECT_EQ(listing["layers"]["Author"], json::array());
  const std::string missing =
      "Layer 'Author' not found in this mission's drawings structure. The mission may have been created with a "
      "non-standard drawing layout. Nothing was changed.";
  // The three refusals below are judged against this state together; a layer that the file lacks
  // must not be created on the way.
  const std::string before = write_test::saved_state(s.session(id));
  EXPECT_EQ(refused("clear_layer", {{"mission_id", id}, {"layer", "Author"}}), missing);
  EXPECT_EQ(refused("remove_drawing", {{"mission_id", id}, {"layer", "Author"}, {"drawing_index", 0}}), missing);
  EXPECT_EQ(refused("add_drawing_text_box", {{"mission_id", id}, {"layer", "Author"}, {"position", xy(0, 0)},
                                             {"text", "x"}}),
            missing);
  EXPECT_EQ(write_test::saved_state(s.session(id)), before);
  EXPECT_FALSE(write_test::at(mission_table(id), {"drawings"})->table()->contains("options"));
  ok("add_drawing_text_box", {{"mission_id", id}, {"layer", "Blue"}, {"position", xy(0, 0)}, {"text", "x"}});
  // The addition to Blue brings in the default options, since the file had none.
  EXPECT_TRUE(write_test::at(mission_table(id), {"drawings", "options", "hiddenOnF10Map", "Pilot"}));
  // Options are completed but layers are not: the file's own two remain two, and Author stays
  // missing after a successful addition elsewhere.
  EXPECT_EQ(write_test::at(mission_table(id), {"drawings", "layers"})->table()->size(), 2u);

  // Only options: the file's options stay, the five new-mission layers are read.
  const std::string other = mission_of(
      "{ theatre = 'Caucasus', drawings = { options = { hiddenOnF10Map = { Pilot = { Red = true } } } } }");
  // With no layers table in the file, Author comes from the new-mission layers and is found under
  // key 5. This differs from a file that has a layers table without Author.
  ok("add_drawing_icon", {{"mission_id", other}, {"layer", "Author"}, {"position", xy(0, 0)}, {"icon", "IFV"}});
  EXPECT_EQ(*write_test::at(mission_table(other), {"drawings", "options", "hiddenOnF10Map", "Pilot", "Red"}), Value(true));
  EXPECT_EQ(objects(other, 5).size(), 1u);
}

TEST_F(DrawingTools, FileDrawingsInKeyOrderKeptKeysAndUnknownKinds) {
  // The keys are written as 3, 1, 2 on purpose: the order of the text must not matter. The objects
  // also carry an unknown kind, an unknown polygon mode and, in the second, no position.
  const std::string id = mission_of(R"({ theatre = 'Caucasus', drawings = { layers = {
      [1] = { name = 'Red', visible = true, objects = {
        [3] = { name = 'third', primitiveType = 'Blob', mapX = 1, mapY = 2 },
        [1] = { name = 'first', primitiveType = 'Polygon', polygonMode = 'hexagon', mapX = 1, mapY = 2,
                hiddenOnPlanner = true },
        [2] = { name = 'second', primitiveType = 'Icon', hiddenOnPlanner = false } } } } } })");
  json red = ok("list_drawings", {{"mission_id", id}, {"layer", "Red"}})["layers"]["Red"];
  ASSERT_EQ(red.size(), 3u);
  EXPECT_EQ(names(ok("list_drawings", {{"mission_id", id}}), "Red"),
            (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(red[0]["primitive_type"], "Polygon");
  // An unknown polygonMode does not keep the drawing from being listed with its kind and its
  // anchor.
  EXPECT_TRUE(red[0]["anchor_position"].is_object());
  EXPECT_EQ(red[1]["primitive_type"], "Icon");
  // Without mapX and mapY there is no anchor to convert, so the listing gives null and still
  // counts the drawing.
  EXPECT_TRUE(red[1]["anchor_position"].is_null());
  EXPECT_EQ(red[2]["primitive_type"], "Blob");

  ok("add_drawing_icon", {{"mission_id", id}, {"layer", "Red"}, {"position", xy(0, 0)}, {"icon", "Armor"}});
  const Value* list = write_test::at(mission_table(id), {"drawings", "layers", 1, "objects"});
  std::vector<std::int64_t> keys;
  // Iterates over the raw table, not through objects(), because the keys themselves are at issue:
  // they must stay 1 to 3 in order, with the new drawing appended as 4.
  for (const auto& e : *list->table()) keys.push_back(*e.key.if_integer());
  EXPECT_EQ(keys, (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(*write_test::at(mission_table(id), {"drawings", "layers", 1, "objects", 1, "name"}), Value("first"));
  // hiddenOnPlanner survives an addition beside it with either value, true or false, and the new
  // drawing does not gain the key.
  EXPECT_EQ(*write_test::at(mission_table(id), {"drawings", "layers", 1, "objects", 1, "hiddenOnPlanner"}), Value(true));
  EXPECT_EQ(*write_test::at(mission_table(id), {"drawings", "layers", 1, "objects", 2, "hiddenOnPlanner"}), Value(false));
  EXPECT_FALSE(write_test::at(mission_table(id), {"drawings", "layers", 1, "objects", 4})->table()->contains("hiddenOnPlanner"));
  // A saved and reopened mission holds the same drawings.
  const std::string again = s.save_and_reopen(id);
  // Compares the tables behind the two references, so unknown kinds and keys must also come
  // through the save unchanged.
  EXPECT_EQ(*mission_table(again)->find("drawings"), *mission_table(id)->find("drawings"));
}

// A tool's own checks of its arguments come before the session is looked up; the log line of a removal or a
// clear comes before any check.
TEST_F(DrawingTools, OwnChecksComeFirstAndRemovalsAreLoggedBeforeAnyCheck) {
  const json at = xy(0, 0);
  // Each case has three things wrong: an argument of the tool's own, the layer "x" and the mission
  // id set in the loop. Which of them the refusal names shows the order of the checks.
  const std::vector<std::pair<std::string, json>> cases = {
      {"add_drawing_line_segments", {{"layer", "x"}, {"anchor", at}, {"points", json::array()}}},
      {"add_drawing_freeform_polygon", {{"layer", "x"}, {"anchor", at}, {"points", {at}}}},
      {"add_drawing_text_box", {{"layer", "x"}, {"position", at}, {"text", ""}}},
      {"add_drawing_text_box", {{"layer", "x"}, {"position", at}, {"text", "a"}, {"font", "Arial"}}},
      {"add_drawing_icon", {{"layer", "x"}, {"position", at}, {"icon", "mechanized"}}},
      {"add_drawing_icon", {{"layer", "x"}, {"position", at}, {"icon", "nothing"}}},
  };
  for (const auto& [tool, args] : cases) {
    json a = args;
    a["mission_id"] = "0badf00d";
    EXPECT_EQ(refused(tool, a).find("is not an open mission"), std::string::npos) << tool;
  }
  // Here the tool's own arguments are good, so the mission id is the first thing to fail, ahead of
  // the unknown layer "nope".
  for (const char* tool : {"add_drawing_circle", "list_drawings"}) {
    json a = {{"mission_id", "0badf00d"}, {"layer", "nope"}, {"center", at}, {"radius_m", 1}};
    if (std::string(tool) == "list_drawings") a = {{"mission_id", "0badf00d"}, {"layer", "nope"}};
    EXPECT_NE(refused(tool, a).find("is not an open mission"), std::string::npos) << tool;
  }
  // Made after the calls above and before the two removals, whose lines are the ones searched for.
  test_support::LogCapture log;
  refused("remove_drawing", {{"mission_id", "0badf00d"}, {"layer", "Bl'ue"}, {"drawing_index", -3}});
  refused("clear_layer", {{"mission_id", "0badf00d"}, {"layer", "Red"}});
  const std::string text = log.text();
  // The line appears although the session, the layer and the index are all invalid. The layer is
  // logged in quotes that suit its content: double ones round a name holding a single quote,
  // single ones round Red below.
  EXPECT_NE(text.find("INFO wendral: remove_drawing: session=0badf00d layer=\"Bl'ue\" index=-3\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("INFO wendral: clear_layer: session=0badf00d layer='Red'\n"), std::string::npos) << text;
}

TEST_F(DrawingTools, RemoveAndClear) {
  wendral::Session& m = s.pool().new_mission("Caucasus");
  const std::string id = m.session_id;
  // The first and the third drawing are equal in every argument. This is what exposes a removal
  // that searches by value instead of going by index.
  for (const char* name : {"x", "y", "x"})
    ok("add_drawing_line_segment",
       {{"mission_id", id}, {"layer", "Red"}, {"start", xy(0, 0)}, {"end", xy(1, 1)}, {"name", name}});
  TableRef middle = objects(id, 1).at(1);
  json r = ok("remove_drawing", {{"mission_id", id}, {"layer", "Red"}, {"drawing_index", 2}});
  // Index 2 was the last one, so no remaining drawing changes its index and renumbered is false.
  EXPECT_EQ(r.dump(),
            R"({"removed_layer":"Red","removed_index":2,"removed_primitive_type":"LineDrawing","remaining_in_layer":2,"renumbered":false})");
  // Had the first equal drawing been removed instead, the list would be y, x and this place would
  // hold x.
  EXPECT_EQ(objects(id, 1).at(1), middle) << "the later of two equal drawings went";
  r = ok("remove_drawing", {{"mission_id", id}, {"layer", "Red"}, {"drawing_index", 0}});
  // Removing index 0 moves y from 1 to 0, so an index the caller noted earlier is no longer right;
  // renumbered tells the caller so.
  EXPECT_EQ(r["renumbered"], true);
  EXPECT_EQ(r["remaining_in_layer"], 1);
  EXPECT_EQ(objects(id, 1).at(0), middle);
  EXPECT_EQ(refused("remove_drawing", {{"mission_id", id}, {"layer", "Blue"}, {"drawing_index", 0}}),
            "drawing_index 0 is out of range for layer 'Blue' which has 0 drawing(s) (the layer has no drawings, so "
            "no index is valid).");
  // The additions and removals above set the flag. It is reset so that clearing the empty Blue
  // layer can be shown to leave it alone, while clearing Red sets it again.
  m.dirty = false;
  EXPECT_EQ(ok("clear_layer", {{"mission_id", id}, {"layer", "Blue"}}).dump(),
            R"({"cleared_layer":"Blue","drawings_removed":0})");
  EXPECT_FALSE(m.dirty);
  EXPECT_EQ(ok("clear_layer", {{"mission_id", id}, {"layer", "Red"}})["drawings_removed"], 1);
  EXPECT_TRUE(m.dirty);
  EXPECT_TRUE(objects(id, 1).empty());
}

// One drawing of each kind added to an editor-saved mission comes back from a save and reopen as it was
// added, and the file's own drawings are unchanged.
TEST_F(DrawingTools, EveryKindSurvivesASaveAndTheFilesDrawingsStay) {
  SKIP_WITHOUT_FIXTURE("Draw_tool_test.miz");
  const std::string id = s.open("Draw_tool_test.miz");
  // A clone, because the held tree is changed by the additions below and a plain reference would
  // show them as well.
  const Value file_drawings = mission_table(id)->find("drawings")->clone();
  json before = ok("list_drawings", {{"mission_id", id}});
  EXPECT_EQ(before["total_drawing_count"], 12);
  const json at = xy(-270000, 680000), next = xy(-269000, 681000);
  // One call for each of seven kinds. The fractional radius 500.25 stands beside whole numbers, so
  // both number forms go through the save; the curve is closed and the text box is turned.
  const std::vector<std::pair<const char*, json>> adds = {
      {"add_drawing_line_segment", {{"start", at}, {"end", next}}},
      {"add_drawing_line_freeform", {{"anchor", at}, {"points", {next, at}}, {"closed", true}}},
      {"add_drawing_oval", {{"center", at}, {"radius_a_m", 500.25}, {"radius_b_m", 200}, {"angle_deg", 45}}},
      {"add_drawing_rectangle", {{"center", at}, {"width_m", 500}, {"height_m", 200}}},
      {"add_drawing_oblong", {{"p1", at}, {"p2", next}, {"radius_m", 300}}},
      {"add_drawing_arrow", {{"tail", at}, {"angle_deg", 271}, {"length_m", 5000}}},
      {"add_drawing_text_box", {{"position", at}, {"text", "FEBA"}, {"angle_deg", 14}}},
  };
  for (const auto& [tool, more] : adds) {
    json args = more;
    args["mission_id"] = id;
    args["layer"] = "Common";
    ok(tool, args);
  }
  const std::string again = s.save_and_reopen(id);
  // First the whole drawings table is compared before and after the save, new drawings included;
  // the checks that follow then hold the file's own drawings against the state before the
  // additions.
  EXPECT_EQ(*mission_table(again)->find("drawings"), *mission_table(id)->find("drawings"));
  json after = ok("list_drawings", {{"mission_id", again}});
  EXPECT_EQ(after["total_drawing_count"], 12 + 7);
  for (const char* layer : {"Red", "Blue", "Neutral", "Author"}) EXPECT_EQ(after["layers"][layer], before["layers"][layer]);
  // The one drawing Common held in the file and the seven added. The old one must still be at
  // index 0, as additions go to the end.
  ASSERT_EQ(after["layers"]["Common"].size(), 8u);
  EXPECT_EQ(after["layers"]["Common"][0], before["layers"]["Common"][0]);
  // The other layers' tables are the file's own, key for key.
  for (int layer : {1, 2, 3, 5})
    EXPECT_EQ(*write_test::at(mission_table(again), {"drawings", "layers", layer}),
              *file_drawings.table()->find("layers")->table()->find(layer));
}

}  // namespace
