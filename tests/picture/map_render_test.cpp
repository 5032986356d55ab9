// The map picture tools as their viewer sees them: the PNG decoded with Cairo and probed where the record says an
// object stands; the areas each frame their object; every refusal leaves the whole mission as it was.
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <cairo.h>
#include <glib.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "../read/support.h"
#include "../support/png_decode.h"
#include "../support/test_env.h"
#include "kestrix/lua_table.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/picture/map_render.h"
#include "wendral/picture/map_style.h"
#include "wendral/tools/terrain/terrain.h"
#include "wendral/triggers/tree_clear.h"

namespace {

using namespace read_test;
using test_support::EnvGuard;
using test_support::TempDir;

// A decoded picture.
struct Png {
  cairo_surface_t* surface = nullptr;
  explicit Png(const std::string& bytes) : surface(test_support::decode_png(bytes)) {}
  ~Png() { cairo_surface_destroy(surface); }
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  // "#rrggbb" of a pixel.
  std::string at(int col, int row) const {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::uint32_t px;
    std::memcpy(&px, data + row * stride + col * 4, 4);
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", (px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff);
    return buf;
  }
};

using test_support::base64_decode;

// A drawing's points, each this many metres east (map y) of the drawing's own point.
kestrix::TableRef points_east(std::initializer_list<double> dys) {
  auto pts = Table::make();
  for (double dy : dys) {
    auto p = Table::make();
    p->set("x", 0.0);
    p->set("y", dy);
    pts->push_back(p);
  }
  return pts;
}

// The colour most of the 7 x 7 pixels about a pixel have: the ground there, whatever thin line crosses it.
std::string ground(const Png& png, int col, int row) {
  std::map<std::string, int> seen;
  for (int dc = -3; dc <= 3; ++dc)
    for (int dr = -3; dr <= 3; ++dr) ++seen[png.at(col + dc, row + dr)];
  return std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// A picture's answer: its record and the PNG of its image block.
struct Answer {
  json record;
  std::string png;
  json content;
};

// The pixel of a map point by the record's own rule.
std::pair<int, int> pixel(const json& rec, double x, double y) {
  const double mpp = rec["metres_per_px"].get<double>();
  return {static_cast<int>(std::floor((y - rec["bounds"]["y_min"].get<double>()) / mpp)),
          static_cast<int>(std::floor((rec["bounds"]["x_max"].get<double>() - x) / mpp))};
}

void set_type(const TableRef& group, const std::string& type) {
  for (const auto& e : *group->find("units")->table()) e.value.table()->set("type", type);
}

// Inland Georgia, on land and no airfield within 40 km: x north, y east, metres.
constexpr double X0 = -250000, Y0 = 760000;

struct Fixture {
  Server server;
  std::string id;
  TableRef red_sam;
  // The full server, or the read-only one.
  explicit Fixture(bool read_only = false) {
    if (read_only) server.app = wendral::build_server(true);
    auto m = small_mission();
    auto add = [&](const std::string& side, const std::string& country, const std::string& cat, std::int64_t gid,
                   const std::string& name, double x, double y, const std::string& type) {
      TableRef g = add_group(*m, side, country, cat, gid, name, {{gid * 10, x, y}});
      set_type(g, type);
      return g;
    };
    add("blue", "USA", "vehicle", 1, "Blue Armour", X0, Y0, "M-1 Abrams");
    add("blue", "USA", "ship", 2, "Blue Boat", X0 + 6000, Y0, "PERRY");
    TableRef flight = add("blue", "USA", "plane", 3, "Blue Flight", X0 - 6000, Y0, "F-16C_50");
    set_route(flight, {{X0 - 6000, Y0}, {X0 - 6000, Y0 + 16000}});
    add("red", "Russia", "vehicle", 4, "Red Armour", X0, Y0 + 8000, "T-72B");
    add("red", "Russia", "plane", 5, "Red Flight", X0 + 6000, Y0 + 8000, "Su-27");
    red_sam = add("red", "Russia", "vehicle", 6, "Red SAM", X0 + 12000, Y0 + 4000, "Kub 1S91 str");
    // A circular trigger zone and a green line drawing.
    auto zones = Table::make();
    auto zone = Table::make();
    zone->set("zoneId", std::int64_t{1});
    zone->set("name", "Objective");
    zone->set("x", X0 - 12000);
    zone->set("y", Y0 + 8000);
    zone->set("radius", 2000.0);
    zone->set("type", std::int64_t{0});
    zones->push_back(zone);
    auto triggers = Table::make();
    triggers->set("zones", zones);
    m->mission->set("triggers", triggers);
    auto line = Table::make();
    line->set("primitiveType", "Line");
    line->set("lineMode", "segment");
    line->set("mapX", X0 + 16000);
    line->set("mapY", Y0 - 4000);
    line->set("colorString", "0x00c000ff");
    line->set("thickness", std::int64_t{8});
    line->set("style", "solid");
    line->set("name", "Phase line");
    line->set("points", points_east({0.0, 12000.0}));
    auto objects = Table::make();
    objects->push_back(line);
    auto layer = Table::make();
    layer->set("name", "Common");
    layer->set("objects", objects);
    auto layers = Table::make();
    layers->push_back(layer);
    auto drawings = Table::make();
    drawings->set("layers", layers);
    m->mission->set("drawings", drawings);
    id = server.add(m);
  }
  kestrix::Mission& mission() { return *server.session(id).mission; }
  // A circular trigger zone in a stored colour (r, g, b from 0 to 1; none: the zone stores no colour).
  TableRef add_zone(const std::string& name, double x, double y, double radius,
                    std::optional<std::array<double, 3>> rgb = std::nullopt) {
    Table& zones = *mission().mission->find("triggers")->table()->find("zones")->table();
    auto zone = Table::make();
    zone->set("zoneId", static_cast<std::int64_t>(zones.size() + 1));
    zone->set("name", name);
    zone->set("x", x);
    zone->set("y", y);
    zone->set("radius", radius);
    zone->set("type", std::int64_t{0});
    zone->set("hidden", false);
    if (rgb) zone->set("color", colour_table(*rgb));
    zones.push_back(zone);
    return zone;
  }
  static TableRef colour_table(const std::array<double, 3>& rgb) {
    auto c = Table::make();
    for (double v : rgb) c->push_back(v);
    c->push_back(0.15);
    return c;
  }
  Answer call(const std::string& tool, json args) {
    args["session_id"] = id;
    Answer a;
    try {
      mcp::CallResult r = server.app.server->call_tool()(tool, args);
      a.record = *r.structured;
      a.content = r.content;
      for (const json& block : r.content)
        if (block["type"] == "image") a.png = base64_decode(block["data"].get<std::string>());
    } catch (const mcp::ToolError& e) {
      ADD_FAILURE() << tool << " refused: " << e.what();
    }
    return a;
  }
  // The whole mission as text, and the session's changed flag.
  std::string whole() {
    const kestrix::Mission& m = mission();
    std::string out = kestrix::dumps(Value(m.mission)) + kestrix::dumps(Value(m.options)) +
                      kestrix::dumps(Value(m.warehouses));
    for (const auto& [lang, t] : m.archive.resources) out += lang + kestrix::dumps(Value(t));
    for (const auto& [path, bytes] : m.archive.members) out += path + std::to_string(bytes.size());
    for (const auto& [key, list] : m.archive.pictures)
      for (const std::string& k : list) out += key + k;
    return out + (server.session(id).dirty ? "dirty" : "clean");
  }
};

const char* kBlue = "#1f5fd0";
const char* kRed = "#d02828";

TEST(RenderMap, SymbolsRoutesZonesAndDrawingsStandWhereTheRecordSays) {
  Fixture f;
  const std::string before = f.whole();
  const Answer a = f.call("render_map", json::object());
  ASSERT_FALSE(a.png.empty());
  EXPECT_EQ(a.content[0]["mimeType"], "image/png");
  EXPECT_EQ(a.content[1]["type"], "text");
  Png png(a.png);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.width(), 1024);
  EXPECT_EQ(png.width(), a.record["width_px"]);
  EXPECT_EQ(png.height(), a.record["height_px"]);
  EXPECT_EQ(a.record["legend"]["sides"]["blue"], kBlue);
  EXPECT_EQ(a.record["legend"]["sides"]["red"], kRed);
  struct Probe {
    const char* what;
    double x, y;
    std::string colour;
  } probes[] = {
      {"blue vehicle", X0, Y0, kBlue},
      {"blue ship", X0 + 6000, Y0, kBlue},
      {"blue flight's lead", X0 - 6000, Y0, kBlue},
      {"red vehicle", X0, Y0 + 8000, kRed},
      {"red flight's lead", X0 + 6000, Y0 + 8000, kRed},
      {"red SAM site", X0 + 12000, Y0 + 4000, kRed},
      {"blue route's midpoint", X0 - 6000, Y0 + 8000, kBlue},
      {"zone's ring, in the editor's default white as it stores no colour", X0 - 12000 + 2000, Y0 + 8000, "#ffffff"},
      {"drawing's line", X0 + 16000, Y0 + 2000, "#00c000"},
  };
  for (const Probe& p : probes) {
    auto [c, r] = pixel(a.record, p.x, p.y);
    EXPECT_EQ(png.at(c, r), p.colour) << p.what << " at " << c << "," << r;
  }
  EXPECT_EQ(a.record["drawn"]["groups"], 6);
  EXPECT_EQ(a.record["drawn"]["zones"], 1);
  EXPECT_EQ(a.record["drawn"]["drawings"], 1);
  EXPECT_EQ(a.record["drawn"]["routes"], 1);
  EXPECT_EQ(f.whole(), before);
}

// Each kind of unit is drawn as its own symbol, told apart from every other where their symbols differ: a picture
// of one unit of each kind, each standing on a pixel's centre, probed at the same offsets round each, in pixels at
// the symbols' size of a 2048 px picture. "S" the side's colour, "W" white, "D" a symbol's dark edge or mark, "."
// the ground, "?" any.
TEST(RenderMap, EachKindOfUnitIsDrawnAsItsOwnSymbol) {
  constexpr std::pair<int, int> probes[] = {{0, -9}, {-4, -1}, {-10, 0}, {-8, -5}, {0, 5},
                                            {0, -12}, {-4, -13}, {-14, -9}, {-10, -6}};
  struct Kind {
    const char* kind;
    const char* category;
    const char* type;
    const char* seen;  // at each probe
  } kinds[] = {
      {"plane", "plane", "F-16C_50", "SS...D..."},
      {"helicopter", "helicopter", "UH-1H", "?S..S..D."},
      {"vehicle", "vehicle", "M-1 Abrams", ".SDSS...D"},
      {"sam", "vehicle", "Kub 1S91 str", "SSS?SD..."},
      {"ewr", "vehicle", "1L13 EWR", ".S..S?D.?"},
      {"ship", "ship", "PERRY", "SS..SS..."},
      {"static", "static", "Cafe", ".S.?S...."},
      {"farp", "static", "FARP", "?WDDS...."},
  };
  Server server;
  auto m = small_mission();
  const std::string id = server.add(m);
  const json area = {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 20000}};
  auto draw = [&] {
    mcp::CallResult r = server.app.server->call_tool()(
        "render_map", {{"session_id", id}, {"area", area}, {"width_px", 2048}, {"layers", {"terrain", "groups"}}});
    Answer a{*r.structured, {}, r.content};
    for (const json& block : r.content)
      if (block["type"] == "image") a.png = base64_decode(block["data"].get<std::string>());
    return a;
  };
  // The frame of the area, which no group moves: each unit on the centre of a pixel 64 px right of the one before.
  const json frame = draw().record;
  const double mpp = frame["metres_per_px"].get<double>();
  auto at = [&](int col, int row) {
    return std::pair{frame["bounds"]["x_max"].get<double>() - (row + 0.5) * mpp,
                     frame["bounds"]["y_min"].get<double>() + (col + 0.5) * mpp};
  };
  constexpr int ROW = 1024, COL0 = 700, STEP = 64;
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    const auto [x, y] = at(COL0 + STEP * static_cast<int>(k), ROW);
    TableRef g = add_group(*m, "blue", "USA", kinds[k].category, static_cast<std::int64_t>(k + 1), kinds[k].kind,
                           {{static_cast<std::int64_t>(k + 1) * 10, x, y}});
    set_type(g, kinds[k].type);
    if (std::string_view(kinds[k].type) == "FARP")
      g->find("units")->table()->begin()->value.table()->set("category", "Heliports");
  }
  const Answer a = draw();
  ASSERT_EQ(a.record["metres_per_px"], frame["metres_per_px"]);
  Png png(a.png);
  ASSERT_TRUE(png.ok());
  auto seen = [&](int col, int row) {
    const std::string hex = png.at(col, row);
    auto near = [&](const wendral::picture::Colour& c) {
      const std::string want = c.hex();
      int d = 0;
      for (int i = 1; i < 7; i += 2)
        d += std::abs(std::stoi(hex.substr(i, 2), nullptr, 16) - std::stoi(want.substr(i, 2), nullptr, 16));
      return d < 60;
    };
    return near(wendral::picture::BLUE) ? 'S' : near(wendral::picture::WHITE) ? 'W' : near(wendral::picture::LAND) ? '.'
           : near(wendral::picture::OUTLINE) ? 'D' : '?';
  };
  for (std::size_t k = 0; k < std::size(kinds); ++k) {
    std::string shown;
    for (std::size_t i = 0; i < std::size(probes); ++i) {
      const char c = seen(COL0 + STEP * static_cast<int>(k) + probes[i].first, ROW + probes[i].second);
      shown += kinds[k].seen[i] == '?' ? '?' : c;
    }
    EXPECT_EQ(shown, kinds[k].seen) << kinds[k].kind;
  }
  EXPECT_EQ(a.record["drawn"]["groups"], static_cast<int>(std::size(kinds))) << a.record["drawn"].dump();
}

TEST(RenderMap, ASideSeesNoOtherSideAndCountsWhatItLeftOut) {
  Fixture f;
  f.red_sam->set("hidden", true);
  const Answer all = f.call("render_map", json::object());
  const Answer blue = f.call("render_map", {{"coalition", "blue"}});
  const Answer red = f.call("render_map", {{"coalition", "red"}, {"area", {{"group_id", 4}}}});
  Png png(blue.png);
  ASSERT_TRUE(png.ok());
  for (auto [x, y] : {std::pair{X0, Y0 + 8000}, {X0 + 6000, Y0 + 8000}, {X0 + 12000, Y0 + 4000}}) {
    auto [c, r] = pixel(blue.record, x, y);
    // Each probe runs: the blue picture holds where each red group stands.
    ASSERT_TRUE(c >= 0 && r >= 0 && c < png.width() && r < png.height()) << x << "," << y << " at " << c << "," << r;
    EXPECT_NE(png.at(c, r), kRed) << c << "," << r;
  }
  EXPECT_EQ(blue.record["left_out"]["groups_of_other_sides"], 3);
  EXPECT_EQ(blue.record["drawn"]["groups"], 3);
  // The red side's own hidden site is left out of its picture, and counted.
  EXPECT_EQ(red.record["left_out"]["hidden_groups"], 1);
  EXPECT_EQ(red.record["left_out"]["groups_of_other_sides"], 3);
  // The mission maker's own picture shows every group.
  EXPECT_EQ(all.record["drawn"]["groups"], 6);
}

TEST(RenderMap, EachAreaFramesItsObject) {
  Fixture f;
  const std::int64_t kutaisi = 25;
  const kestrix::Airport* field = wendral::mission_map(f.mission()).airport_by_id(kutaisi);
  ASSERT_NE(field, nullptr);
  struct Case {
    const char* what;
    json area;
    double x, y;          // the object's point
    double most_across;   // the box is no wider than this
  } cases[] = {
      {"group by id", {{"group_id", 1}}, X0, Y0, 6000},
      {"group by name", {{"group_name", "Blue Flight"}}, X0 - 6000, Y0 + 8000, 20000},
      {"zone", {{"zone_name", "Objective"}}, X0 - 12000, Y0 + 8000, 6000},
      {"airfield", {{"airdrome_id", kutaisi}}, field->position.x, field->position.y, 12000},
      {"point and radius", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 3000}}, X0, Y0, 6100},
  };
  for (const Case& c : cases) {
    const Answer a = f.call("render_map", {{"area", c.area}, {"width_px", 512}});
    const json& b = a.record["bounds"];
    ASSERT_TRUE(b.is_object()) << c.what;
    const double cx = (b["x_min"].get<double>() + b["x_max"].get<double>()) / 2;
    const double cy = (b["y_min"].get<double>() + b["y_max"].get<double>()) / 2;
    EXPECT_NEAR(cx, c.x, 200) << c.what;
    EXPECT_NEAR(cy, c.y, 200) << c.what;
    EXPECT_LE(b["y_max"].get<double>() - b["y_min"].get<double>(), c.most_across) << c.what;
    EXPECT_GE(b["y_max"].get<double>() - b["y_min"].get<double>(), 4999) << c.what;
    EXPECT_EQ(a.record["width_px"], 512) << c.what;
  }
  // A runway bar crosses the field's reference point.
  const Answer a = f.call("render_map", {{"area", {{"airdrome_id", kutaisi}}}, {"layers", {"airfields"}}});
  Png png(a.png);
  auto [c, r] = pixel(a.record, field->position.x, field->position.y);
  EXPECT_EQ(png.at(c, r), a.record["legend"]["symbols"]["runway"]);
  EXPECT_EQ(a.record["drawn"]["airfields"], 1);
}

// A latitude or longitude's name at the picture's edge is not drawn under the north arrow's box: a meridian crossing
// the top edge beside it has its name left out and counted.
TEST(RenderMap, AGridLinesNameStandsClearOfTheNorthArrow) {
  Fixture f;
  // The column where the whole degree nearest the picture's middle crosses its top edge.
  auto crossing = [](const json& rec, double& degree) {
    const double w = rec["width_px"].get<double>();
    const double lon0 = rec["corners"]["north_west"]["lon"].get<double>();
    const double lon1 = rec["corners"]["north_east"]["lon"].get<double>();
    degree = std::round((lon0 + lon1) / 2);
    return w * (degree - lon0) / (lon1 - lon0);
  };
  double y = Y0, degree = 0;
  json rec;
  // Moved east until that meridian crosses the top edge 60 px from the right, its name under the arrow's box.
  for (int i = 0; i < 3; ++i) {
    rec = f.call("render_map", {{"area", {{"position", {{"x", X0}, {"y", y}}}, {"radius_m", 20000}}},
                                {"layers", {"grid"}}})
              .record;
    const double c = crossing(rec, degree);
    y += (c - (rec["width_px"].get<double>() - 60)) * rec["metres_per_px"].get<double>();
  }
  const double c = crossing(rec, degree);
  ASSERT_GT(c, rec["width_px"].get<double>() - 66);
  ASSERT_LT(c, rec["width_px"].get<double>() - 54);
  ASSERT_GE(rec["drawn"]["grid_lines"].get<int>(), 2);
  // That name alone: the other lines' names have room.
  EXPECT_EQ(rec["left_out"].value("grid_labels_overlapping", 0), 1) << rec.dump();
  // The box's left part, beside the arrow's "N", where the name would have stood: white, as the ground is here.
  const Answer a = f.call("render_map", {{"area", {{"position", {{"x", X0}, {"y", y}}}, {"radius_m", 20000}}},
                                         {"layers", {"grid"}}});
  Png png(a.png);
  ASSERT_TRUE(png.ok());
  int marked = 0;
  for (int col = png.width() - 50; col < png.width() - 40; ++col)
    for (int row = 8; row < 14; ++row) marked += png.at(col, row) != "#ffffff";
  EXPECT_EQ(marked, 0);
}

TEST(RenderMap, ASamSitesThreatRingIsItsLongestRangeUnitsWhenAsked) {
  Fixture f;
  // The site's launcher, 25 km, beside its radar, which has no range of its own.
  auto launcher = Table::make();
  launcher->set("unitId", std::int64_t{61});
  launcher->set("name", "Red SAM-2");
  launcher->set("type", "Kub 2P25 ln");
  launcher->set("x", X0 + 12000);
  launcher->set("y", Y0 + 4200);
  f.red_sam->find("units")->table()->push_back(launcher);
  const json area = {{"position", {{"x", X0 + 12000}, {"y", Y0 + 4200}}}, {"radius_m", 40000}};
  const Answer plain = f.call("render_map", {{"area", area}});
  EXPECT_FALSE(plain.record["drawn"].contains("threat_rings"));
  const Answer a = f.call("render_map", {{"area", area}, {"layers", {"terrain", "groups", "threat_rings"}}});
  EXPECT_EQ(a.record["drawn"]["threat_rings"], 1);
  Png png(a.png);
  const std::string land = a.record["legend"]["land"];
  auto [ic, ir] = pixel(a.record, X0 + 12000 + 20000, Y0 + 4200);
  auto [oc, orow] = pixel(a.record, X0 + 12000 + 30000, Y0 + 4200);
  EXPECT_NE(ground(png, ic, ir), land) << "20 km from the launcher lies inside its ring";
  EXPECT_EQ(ground(png, oc, orow), land) << "30 km from it lies outside";
}

// An early-warning radar with its guard is drawn as a radar and a gun: no SAM site, no ring, each in the legend;
// a SAM site's own radar is drawn as the radar it is beside its launchers.
TEST(RenderMap, ARadarAndItsGuardAreDrawnAsWhatTheyAre) {
  struct Case {
    const char* what;
    std::vector<const char*> types;  // the units, 300 m apart along y
    std::vector<const char*> legend, not_in_legend;
    bool ring;
  } cases[] = {
      {"a radar and its gun", {"1L13 EWR", "ZSU-23-4 Shilka"}, {"Early-warning radar", "Anti-aircraft gun"},
       {"SAM site", "Threat ring"}, false},
      {"a SAM site with a radar and a gun", {"Kub 2P25 ln", "55G6 EWR", "ZSU-23-4 Shilka"},
       {"SAM site", "Early-warning radar", "Anti-aircraft gun", "Threat ring"}, {}, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    Table& units = *f.red_sam->find("units")->table();
    units.clear();
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      auto u = Table::make();
      u->set("unitId", static_cast<std::int64_t>(61 + i));
      u->set("name", "Site-" + std::to_string(i + 1));
      u->set("type", c.types[i]);
      u->set("x", X0 + 12000);
      u->set("y", Y0 + 4000 + 300.0 * static_cast<double>(i));
      units.push_back(u);
    }
    const json area = {{"position", {{"x", X0 + 12000}, {"y", Y0 + 4300}}}, {"radius_m", 40000}};
    const Answer a = f.call("render_map", {{"area", area}, {"layers", {"terrain", "groups", "threat_rings"}}});
    const json& entries = a.record["legend"]["entries"];
    auto listed = [&](const char* name) { return std::find(entries.begin(), entries.end(), name) != entries.end(); };
    for (const char* name : c.legend) EXPECT_TRUE(listed(name)) << c.what << ": " << name << " in " << entries.dump();
    for (const char* name : c.not_in_legend)
      EXPECT_FALSE(listed(name)) << c.what << ": " << name << " in " << entries.dump();
    EXPECT_EQ(a.record["drawn"].contains("threat_rings"), c.ring) << c.what << ": " << a.record["drawn"].dump();
  }
}

TEST(RenderMap, AFixedPageFramesTheFlightsRoute) {
  Fixture f;
  wendral::picture::MapRequest req;
  req.coalition = "blue";
  req.layers = wendral::picture::default_layers();
  req.width_px = 768;
  req.page_height_px = 1024;
  req.area.kind = wendral::picture::Area::Kind::Group;
  req.area.group_id = 3;
  req.waypoint_numbers = {{0, 1}, {1, 2}};
  const wendral::picture::MapPicture pic = wendral::picture::draw_map(f.mission(), req);
  Png png(pic.png);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.width(), 768);
  EXPECT_EQ(png.height(), 1024);
  EXPECT_EQ(pic.record["height_px"], 1024);
  for (auto [x, y] : {std::pair{X0 - 6000, Y0}, {X0 - 6000, Y0 + 16000}}) {
    auto [c, r] = pixel(pic.record, x, y);
    EXPECT_GT(c, 0);
    EXPECT_LT(c, 768);
    EXPECT_GT(r, 0);
    EXPECT_LT(r, 1024);
  }
  auto [c, r] = pixel(pic.record, X0 - 6000, Y0);
  EXPECT_EQ(png.at(c, r), kBlue);
  // On a page with room to spare every label stands, the number of the waypoint under the lead's symbol too.
  EXPECT_FALSE(pic.record["left_out"].contains("labels_overlapping")) << pic.record["left_out"].dump();
}

TEST(RenderMap, TheShippedShorelineDrawsWaterAndLand) {
  Fixture f;
  struct Case {
    const char* what;
    json position;
    const char* ground;
  } cases[] = {
      {"the open Black Sea", {{"lat", 43.0}, {"lon", 38.5}}, "water"},
      {"the sea a few km off Batumi", {{"lat", 41.62}, {"lon", 41.50}}, "water"},
      {"Kutaisi, inland", {{"lat", 42.25}, {"lon", 42.70}}, "land"},
      {"the hills above Gudauta", {{"lat", 43.15}, {"lon", 40.70}}, "land"},
  };
  for (const Case& c : cases) {
    const Answer a = f.call("render_map", {{"area", {{"position", c.position}, {"radius_m", 2000}}},
                                           {"layers", {"terrain"}}, {"width_px", 256}});
    Png png(a.png);
    ASSERT_TRUE(png.ok()) << c.what;
    EXPECT_EQ(ground(png, png.width() / 2, png.height() / 2), a.record["legend"][c.ground]) << c.what;
    EXPECT_EQ(a.record["coastline"]["available"], true) << c.what;
  }
}

// An arrow points along its heading on the picture: the file stores its outline along the map's y (east) and the
// angle it is turned by, clockwise, as the rectangle, the oval and the text box are turned.
TEST(RenderMap, AnArrowPointsAlongItsHeading) {
  struct Case {
    double heading;
  } cases[] = {{15}, {90}, {200}, {300}};
  const double length = 10000;
  for (const Case& c : cases) {
    Fixture f;
    f.server.call("add_drawing_arrow", {{"session_id", f.id}, {"layer", "Common"},
                                        {"tail", {{"x", X0}, {"y", Y0}}}, {"angle_deg", c.heading},
                                        {"length_m", length}, {"color", {{"r", 0}, {"g", 0}, {"b", 255}, {"a", 255}}},
                                        {"fill", {{"r", 0}, {"g", 192}, {"b", 0}, {"a", 255}}}});
    const Answer a = f.call("render_map", {{"area", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 15000}}},
                                           {"layers", {"drawings"}}, {"width_px", 512}});
    Png png(a.png);
    ASSERT_TRUE(png.ok());
    auto along = [&](double heading, double part) {
      const double t = heading * M_PI / 180;
      return pixel(a.record, X0 + std::cos(t) * length * part, Y0 + std::sin(t) * length * part);
    };
    // The shaft's middle and the head's, on the heading, are filled; a quarter turn either side is bare ground.
    for (double part : {0.4, 0.8}) {
      auto [c0, r0] = along(c.heading, part);
      EXPECT_EQ(png.at(c0, r0), "#00c000") << c.heading << " at " << part;
      for (double off : {-90.0, 90.0}) {
        auto [c1, r1] = along(c.heading + off, part);
        EXPECT_EQ(png.at(c1, r1), "#ffffff") << c.heading << " turned " << off << " at " << part;
      }
    }
  }
}

// Sets a side's bullseye, making the side (with no country) where the mission has none.
void set_bullseye(kestrix::Mission& m, const std::string& side, double x, double y) {
  auto b = Table::make();
  b->set("x", x);
  b->set("y", y);
  side_table(m, side).set("bullseye", b);
}

// Whether two "#rrggbb" colours differ by at most `by` in each channel: an edge's pixel, blended with the ground
// about it, is near its colour.
bool near(const std::string& a, const std::string& b, int by = 24) {
  for (int i = 1; i < 7; i += 2)
    if (std::abs(std::stoi(a.substr(i, 2), nullptr, 16) - std::stoi(b.substr(i, 2), nullptr, 16)) > by) return false;
  return true;
}

// How many pixels near a colour the square of `half` pixels about a map point holds.
int near_about(const Png& png, const json& rec, double x, double y, int half, const std::string& colour) {
  auto [c, r] = pixel(rec, x, y);
  int n = 0;
  for (int dc = -half; dc <= half; ++dc)
    for (int dr = -half; dr <= half; ++dr) {
      const int col = c + dc, row = r + dr;
      if (col >= 0 && row >= 0 && col < png.width() && row < png.height()) n += near(png.at(col, row), colour);
    }
  return n;
}

// Each side's bullseye is drawn in its side's colour, those standing on one point each showing; a side's
// placeholder at the map's origin, where the side has no group, is not drawn; one outside the area is counted.
TEST(RenderMap, EachSidesBullseyeShowsInItsColour) {
  const char* kNeutral = "#707070";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::pair<double, double>>> bullseyes;
    json area;
    std::map<std::string, std::vector<std::string>> colours_at;  // a side's bullseye: the colours about it
    int drawn;
    int outside;
  } cases[] = {
      {"apart, the neutral one a placeholder at the origin",
       {{"blue", {X0 + 3000, Y0 - 3000}}, {"red", {X0 - 3000, Y0 + 12000}}, {"neutrals", {0, 0}}},
       nullptr,
       {{"blue", {kBlue}}, {"red", {kRed}}},
       2,
       0},
      {"three on one point",
       {{"blue", {X0 + 3000, Y0 - 3000}}, {"red", {X0 + 3000, Y0 - 3000}}, {"neutrals", {X0 + 3000, Y0 - 3000}}},
       nullptr,
       {{"blue", {kBlue, kRed, kNeutral}}},
       3,
       0},
      {"one outside the area",
       {{"blue", {X0 + 3000, Y0 - 3000}}, {"red", {X0 - 90000, Y0}}, {"neutrals", {0, 0}}},
       {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 10000}},
       {{"blue", {kBlue}}},
       1,
       1},
      {"the neutral placeholder inside the area",
       {{"blue", {20000, 20000}}, {"red", {X0 - 3000, Y0 + 12000}}, {"neutrals", {0, 0}}},
       {{"position", {{"x", 10000}, {"y", 10000}}}, {"radius_m", 30000}},
       {{"blue", {kBlue}}},
       1,
       1},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::map<std::string, std::pair<double, double>> at;
    for (const auto& [side, xy] : c.bullseyes) {
      set_bullseye(f.mission(), side, xy.first, xy.second);
      at[side] = xy;
    }
    json args = {{"layers", {"bullseye"}}};
    if (!c.area.is_null()) args["area"] = c.area;
    const Answer a = f.call("render_map", args);
    Png png(a.png);
    ASSERT_TRUE(png.ok()) << c.what;
    for (const auto& [side, want] : c.colours_at)
      for (const char* colour : {kBlue, kRed, kNeutral}) {
        const int n = near_about(png, a.record, at[side].first, at[side].second, 14, colour);
        if (std::find(want.begin(), want.end(), colour) == want.end())
          EXPECT_EQ(n, 0) << c.what << ": " << colour << " about the " << side << " bullseye";
        else
          EXPECT_GT(n, 4) << c.what << ": " << colour << " about the " << side << " bullseye";
      }
    EXPECT_EQ(a.record["drawn"].value("bullseyes", 0), c.drawn) << c.what;
    EXPECT_EQ(a.record["left_out"].value("bullseyes_outside_area", 0), c.outside) << c.what;
    // Nothing drawn at the map's origin.
    const auto origin = pixel(a.record, 0, 0);
    if (origin.first >= 0 && origin.second >= 0 && origin.first < png.width() && origin.second < png.height()) {
      for (const char* colour : {kBlue, kRed, kNeutral})
        EXPECT_EQ(near_about(png, a.record, 0, 0, 14, colour), 0) << c.what << ": " << colour << " at the origin";
    }
  }
}

// What an area leaves out is counted by its kind: the groups, zones and drawings beyond the area, and the
// drawings of another side's layer.
TEST(RenderMap, WhatAPictureLeavesOutIsCountedByKind) {
  Fixture f;
  auto red_line = Table::make();
  red_line->set("primitiveType", "Line");
  red_line->set("mapX", X0);
  red_line->set("mapY", Y0);
  red_line->set("colorString", "0xff0000ff");
  auto objects = Table::make();
  objects->push_back(red_line);
  auto layer = Table::make();
  layer->set("name", "Red");
  layer->set("objects", objects);
  f.mission().mission->find("drawings")->table()->find("layers")->table()->push_back(layer);
  struct Case {
    json args;
    std::map<std::string, int> left_out;
  } cases[] = {
      {{{"area", {{"position", {{"x", X0 - 30000}, {"y", Y0}}}, {"radius_m", 3000}}}},
       {{"groups_outside_area", 6}, {"zones_outside_area", 1}, {"drawings_outside_area", 2}}},
      {{{"coalition", "blue"}},
       {{"groups_of_other_sides", 3}, {"drawings_of_other_layers", 1}}},
  };
  for (const Case& c : cases) {
    const Answer a = f.call("render_map", c.args);
    json want = json::object();
    for (const auto& [k, n] : c.left_out) want[k] = n;
    json got = json::object();
    for (const auto& [k, n] : c.left_out) got[k] = a.record["left_out"].value(k, 0);
    EXPECT_EQ(got, want) << c.args.dump() << ": " << a.record["left_out"].dump();
  }
}

// Labels never stand on one another: of sixty groups a metre apart, the names that find no room even further out
// are counted.
TEST(RenderMap, CrowdedLabelsAreLeftOutAndCounted) {
  Server server;
  auto m = small_mission();
  for (std::int64_t i = 1; i <= 60; ++i)
    set_type(add_group(*m, "blue", "USA", "vehicle", i, "Crowd " + std::to_string(i), {{i * 10, X0 + i, Y0}}),
             "M-1 Abrams");
  const std::string id = server.add(m);
  const json rec = server.call("render_map", {{"session_id", id}, {"layers", {"groups", "labels"}}});
  const int placed = rec["drawn"].value("labels", 0), left = rec["left_out"].value("labels_overlapping", 0);
  EXPECT_GE(left, 1) << rec.dump();
  EXPECT_GE(placed, 1);
  EXPECT_EQ(placed + left, 60);
}

// Objects beyond the map's own area, up to the largest numbers a file can hold, are left out of the frame and
// counted: the picture frames the rest as it would without them.
TEST(RenderMap, ObjectsOffTheMapAreLeftOutOfTheFrame) {
  Fixture f;
  const Answer plain = f.call("render_map", json::object());
  for (double far : {1e308, -1e308}) {
    TableRef g = add_group(f.mission(), "blue", "USA", "vehicle", far > 0 ? 7 : 8, far > 0 ? "Far" : "Farther",
                           {{far > 0 ? 70 : 80, far, far}});
    set_type(g, "M-1 Abrams");
  }
  TableRef zone = Table::make();
  zone->set("zoneId", std::int64_t{2});
  zone->set("name", "Everywhere");
  zone->set("x", X0);
  zone->set("y", Y0);
  zone->set("radius", 1e308);
  zone->set("type", std::int64_t{0});
  f.mission().mission->find("triggers")->table()->find("zones")->table()->push_back(zone);
  // A round drawing whose point a file's 2e308 reads as infinite, its radius the largest number.
  TableRef round = Table::make();
  round->set("primitiveType", "Polygon");
  round->set("polygonMode", "circle");
  round->set("mapX", std::numeric_limits<double>::infinity());
  round->set("mapY", 0.0);
  round->set("radius", 1e308);
  f.mission().mission->find("drawings")->table()->find("layers")->table()->begin()->value.table()->find("objects")
      ->table()->push_back(round);
  const Answer a = f.call("render_map", json::object());
  Png png(a.png);
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(a.record["bounds"], plain.record["bounds"]);
  EXPECT_EQ(a.record["height_px"], plain.record["height_px"]);
  EXPECT_EQ(png.height(), plain.record["height_px"]);
  EXPECT_EQ(a.record["drawn"]["groups"], 6);
  EXPECT_EQ(a.record["left_out"]["groups_outside_area"], 2) << a.record["left_out"].dump();
  EXPECT_EQ(a.record["left_out"]["zones_outside_area"], 1);
  EXPECT_EQ(a.record["left_out"]["drawings_outside_area"], 1);
  // The far group's own picture, which has nothing on the map to frame, draws none of them either.
  const Answer far = f.call("render_map", {{"area", {{"group_id", 7}}}});
  EXPECT_TRUE(Png(far.png).ok());
  EXPECT_FALSE(far.record["drawn"].contains("drawings")) << far.record["drawn"].dump();
  EXPECT_FALSE(far.record["drawn"].contains("zones")) << far.record["drawn"].dump();
}

// A unit off the map is counted by itself, whether or not the rest of its group stands on the map; the picture of a
// point is at least 20 m across (a smaller radius is refused above).
TEST(RenderMap, EachUnitOffTheMapIsCounted) {
  struct Case {
    const char* what;
    std::vector<double> xs;  // the units' x, at Y0
    int off, groups_drawn;
  } cases[] = {
      {"a group partly on the map", {X0, 1e308, -1e308}, 2, 7},
      {"a group wholly off it", {1e308, 1e308}, 2, 6},
      {"a unit 7,000 km north", {X0, X0 + 7e6}, 1, 7},
      {"a group on it", {X0, X0 + 20}, 0, 7},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::vector<UnitSpec> units;
    for (double x : c.xs) units.push_back({static_cast<std::int64_t>(90 + units.size()), x, Y0 + 3000});
    set_type(add_group(f.mission(), "blue", "USA", "vehicle", 9, "Spread", units), "M-1 Abrams");
    const Answer a = f.call("render_map", json::object());
    EXPECT_TRUE(Png(a.png).ok()) << c.what;
    EXPECT_EQ(a.record["left_out"].value("units_off_map", 0), c.off) << c.what << ": " << a.record["left_out"].dump();
    EXPECT_EQ(a.record["drawn"]["groups"], c.groups_drawn) << c.what;
  }
  Fixture f;
  const Answer small = f.call("render_map", {{"area", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 10}}}});
  EXPECT_NEAR(small.record["bounds"]["y_max"].get<double>() - small.record["bounds"]["y_min"].get<double>(), 20, 0.1);
}

// The groups of a side the game does not read are left out of every picture and counted; the rest is drawn as it
// would be without them.
TEST(RenderMap, ASideTheGameDoesNotReadIsLeftOut) {
  Fixture plain;
  const Answer before = plain.call("render_map", json::object());
  for (const char* key : {"locald", "bule", "Blue"}) {
    Fixture f;
    set_type(add_group(f.mission(), key, "USA", "vehicle", 9, "Stray", {{90, X0 + 3000, Y0 + 3000}}), "M-1 Abrams");
    for (const char* side : {"all", "blue"}) {
      const Answer a = f.call("render_map", {{"coalition", side}});
      ASSERT_TRUE(Png(a.png).ok()) << key << " " << side;
      EXPECT_EQ(a.record["left_out"].value("groups_of_unread_sides", 0), 1) << key << " " << side;
      EXPECT_EQ(a.record["drawn"].value("groups", 0),
                plain.call("render_map", {{"coalition", side}}).record["drawn"].value("groups", 0))
          << key << " " << side;
    }
    EXPECT_EQ(f.call("render_map", json::object()).record["bounds"], before.record["bounds"]) << key;
    f.call("add_map_briefing_picture", {{"coalition", "red"}});  // taken, not refused
    const std::string said = f.server.refusal("render_map", {{"session_id", f.id}, {"area", {{"group_id", 9}}}});
    EXPECT_NE(said.find("Group 'Stray' stands under the coalition key '" + std::string(key) +
                        "', a side DCS does not read"),
              std::string::npos)
        << said;
    // The renderer asked for that group's area directly, as the fuzz target asks it, draws a picture.
    wendral::picture::MapRequest req;
    req.layers = wendral::picture::default_layers();
    req.width_px = 256;
    req.area.kind = wendral::picture::Area::Kind::Group;
    req.area.group_id = 9;
    const wendral::picture::MapPicture pic = wendral::picture::draw_map(f.mission(), req);
    EXPECT_EQ(pic.width_px, 256) << key;
    EXPECT_TRUE(Png(pic.png).ok()) << key;
  }
}

// The terrain layer's picture of a point on a new mission of a map, with the mission (which holds the map).
struct GroundPicture {
  json record;
  std::string png;
  std::shared_ptr<kestrix::Mission> mission;
  const kestrix::Terrain* map = nullptr;
};
GroundPicture ground_picture(const char* theatre, double lat, double lon, double radius_m, int width) {
  Server server;
  auto m = small_mission();
  m->theatre = theatre;
  m->mission->set("theatre", theatre);
  const std::string id = server.add(m);
  const json args = {{"session_id", id}, {"layers", {"terrain"}}, {"width_px", width},
                     {"area", {{"position", {{"lat", lat}, {"lon", lon}}}, {"radius_m", radius_m}}}};
  mcp::CallResult r = server.app.server->call_tool()("render_map", args);
  GroundPicture out;
  EXPECT_FALSE(r.is_error) << theatre << " " << r.content.dump();
  if (r.structured) out.record = *r.structured;
  for (const json& block : r.content)
    if (block["type"] == "image") out.png = base64_decode(block["data"].get<std::string>());
  out.mission = m;
  out.map = wendral::mission_map_or_null(*m);
  return out;
}

// Past the shipped shoreline's area the picture's ground is the land-and-water answer the terrain tools give there:
// the open sea off the Marianas is water, the steppe north of the Caucasus land, the Caspian water (its middle too,
// and not Mangyshlak, which juts into it), and the lakes past the areas are water as the maps show them.
TEST(RenderMap, TheGroundPastTheShorelinesAreaIsTheTerrainToolsAnswer) {
  struct Case {
    const char* theatre;
    double lat, lon;
    const char* ground;
  } cases[] = {
      {"MarianaIslands", 9.4, 139.0, "water"},
      {"Caucasus", 50.5, 45.0, "land"},
      {"Caucasus", 42.0, 51.5, "water"},
      {"Caucasus", 42.5, 49.5, "water"},
      {"Caucasus", 42.5, 50.5, "water"},
      {"Caucasus", 43.5, 52.5, "land"},
      {"Kola", 60.8, 31.5, "water"},      // Lake Ladoga
      {"Nevada", 41.1, -112.5, "water"},  // the Great Salt Lake
      {"Syria", 38.65, 42.8, "water"},    // Lake Van
  };
  for (const Case& c : cases) {
    const GroundPicture g = ground_picture(c.theatre, c.lat, c.lon, 2500, 256);
    Png pic(g.png);
    ASSERT_TRUE(pic.ok()) << c.theatre;
    const json& legend = g.record["legend"];
    const auto [water, source] = wendral::tools::terrain::_classify_water(c.lat, c.lon, std::string(c.theatre));
    EXPECT_EQ(source, "gshhg") << c.theatre << " " << c.lat << " " << c.lon << ": past the shoreline's area";
    EXPECT_EQ(water, std::string_view(c.ground) == "water") << c.theatre;
    for (auto [col, row] : {std::pair{pic.width() / 2, pic.height() / 2}, std::pair{pic.width() / 4, pic.height() / 3},
                            std::pair{pic.width() * 3 / 4, pic.height() * 2 / 3}})
      EXPECT_EQ(ground(pic, col, row), legend[c.ground]) << c.theatre << " " << c.lat << " " << c.lon;
  }
}

// Past the shoreline's area every pixel's ground is the coarse answer at the pixel centre's own latitude/longitude,
// whatever the scale and wherever the picture lies: by the Caspian's western shore, across a wide
// stretch of the Pacific, on the far side of the antimeridian (whose longitudes, read as 0°, would be the Sahel's
// land) and at that outline at 2048 px. A pixel within a mask cell's width of a cell edge may take either
// side; any other pixel takes the answer at its centre.
TEST(RenderMap, EveryPixelPastTheShorelinesAreaIsTheCoarseAnswerAtItsCentre) {
  struct Case {
    const char* theatre;
    double lat, lon, radius_m;
    int width;
  } cases[] = {
      {"Caucasus", 41.6, 50.4, 60000, 256},  // by the Caspian's western shore
      {"MarianaIslands", 13.0, 160.0, 900000, 256},
      {"MarianaIslands", 13.0, 179.98, 20000, 256},
      {"Caucasus", 41.6, 50.4, 60000, 2048},
      {"Syria", 38.7, 42.9, 60000, 256},  // Lake Van, across the shoreline area's edge
  };
  for (const Case& c : cases) {
    const GroundPicture g = ground_picture(c.theatre, c.lat, c.lon, c.radius_m, c.width);
    Png pic(g.png);
    ASSERT_TRUE(pic.ok()) << c.theatre;
    const json& rec = g.record;
    const json& legend = rec["legend"];
    const kestrix::Terrain* map = g.map;
    ASSERT_NE(map, nullptr);
    const double mpp = rec["metres_per_px"].get<double>(), x_max = rec["bounds"]["x_max"].get<double>(),
                 y_min = rec["bounds"]["y_min"].get<double>();
    // The mask's cells are 2 arc-minutes: a pixel whose centre lies within a tenth of a pixel of a cell edge may
    // take either side and is left out, as is a pixel a mark is drawn over.
    int checked = 0, wrong = 0, waters = 0;
    const int step = std::max(1, pic.width() / 128);
    for (int row = 2; row < pic.height() - 2; row += step)
      for (int col = 2; col < pic.width() - 2; col += step) {
        const auto ll = wendral::coords::xy_to_latlon(*map, x_max - (row + 0.5) * mpp, y_min + (col + 0.5) * mpp);
        const double cell = 1.0 / 30, lat_m = 111320.0, lon_m = 111320.0 * std::cos(ll.lat * M_PI / 180);
        auto near_edge = [&](double deg, double per_deg) {
          const double off = std::fmod(deg + 360.0, cell);
          return std::min(off, cell - off) * per_deg < 0.1 * mpp;
        };
        if (near_edge(ll.lat, lat_m) || near_edge(ll.lon, lon_m)) continue;
        const std::string here = pic.at(col, row);
        if (here != legend["water"] && here != legend["land"]) continue;  // A drawn mark, not ground.
        const bool water = wendral::tools::terrain::_classify_water(ll.lat, ll.lon, std::string(c.theatre)).first;
        ++checked;
        waters += water;
        if (here != legend[water ? "water" : "land"]) ++wrong;
      }
    EXPECT_GT(checked, 1000) << c.theatre << " " << c.lat << " " << c.lon;
    EXPECT_EQ(wrong, 0) << c.theatre << " " << c.lat << " " << c.lon << " of " << checked << ", " << waters << " water";
  }
}

// The whole mission's picture keeps its boxes (the legend, the scale bar, the north arrow) off every symbol: a
// mission wider than it is tall, with groups in its corners, shows each group in its side's colour.
TEST(RenderMap, TheWholeMissionStandsClearOfTheBoxes) {
  struct Unit {
    const char* side;
    const char* category;
    const char* type;
    double x, y;
  };
  struct Case {
    const char* what;
    std::vector<Unit> units;
  } cases[] = {
      {"a strip from west to east",
       {{"blue", "ship", "PERRY", X0 - 20000, Y0 - 150000},
        {"red", "plane", "Su-27", X0 - 20000, Y0 + 150000},
        {"red", "vehicle", "T-72B", X0 + 20000, Y0 + 150000},
        {"blue", "vehicle", "M-1 Abrams", X0 + 20000, Y0 - 150000},
        {"blue", "helicopter", "UH-1H", X0, Y0}}},
      {"a square", {{"blue", "ship", "PERRY", X0 - 40000, Y0 - 40000},
                    {"red", "vehicle", "T-72B", X0 + 40000, Y0 + 40000},
                    {"red", "static", "FARP", X0 - 40000, Y0 + 40000}}},
  };
  for (const Case& c : cases) {
    Server server;
    auto m = small_mission();
    std::int64_t id = 0;
    for (const Unit& u : c.units) {
      ++id;
      set_type(add_group(*m, u.side, u.side == std::string("blue") ? "USA" : "Russia", u.category, id,
                         "Group " + std::to_string(id), {{id * 10, u.x, u.y}}),
               u.type);
    }
    const std::string sid = server.add(m);
    for (int width : {512, 1024}) {
      mcp::CallResult r = server.app.server->call_tool()("render_map", {{"session_id", sid}, {"width_px", width}});
      const json rec = *r.structured;
      Png png(base64_decode(r.content[0]["data"].get<std::string>()));
      ASSERT_TRUE(png.ok());
      EXPECT_EQ(rec["drawn"]["groups"], c.units.size()) << c.what << " " << width << ": " << rec["left_out"].dump();
      for (const Unit& u : c.units) {
        auto [col, row] = pixel(rec, u.x, u.y);
        EXPECT_EQ(png.at(col, row), u.side == std::string("blue") ? kBlue : kRed)
            << c.what << " " << width << ": the " << u.category << " at " << col << "," << row;
      }
    }
  }
}

// A symbol under a box, in an area that does not frame the whole mission, is left out and counted, as one
// outside the frame is; so is a drawing beside the frame, however near.
TEST(RenderMap, WhatTheBoxesCoverOrTheFrameMissesIsLeftOut) {
  Server server;
  auto m = small_mission();
  // One group in the middle of a 20 km square and one in each of three corners: under the legend (bottom left),
  // the scale bar (bottom right) and the north arrow (top right).
  const std::pair<double, double> at[] = {
      {X0, Y0}, {X0 - 9500, Y0 - 9500}, {X0 - 9500, Y0 + 9500}, {X0 + 9500, Y0 + 9500}};
  std::int64_t id = 0;
  for (const auto& [x, y] : at) {
    ++id;
    set_type(add_group(*m, "blue", "USA", "vehicle", id, "Group " + std::to_string(id), {{id * 10, x, y}}),
             "M-1 Abrams");
  }
  const std::string sid = server.add(m);
  const json rec = server.call("render_map", {{"session_id", sid},
                                              {"area", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 10000}}}});
  EXPECT_EQ(rec["drawn"]["groups"], 1) << rec["left_out"].dump();
  EXPECT_EQ(rec["drawn"]["units"], 1);
  EXPECT_EQ(rec["left_out"].value("groups_under_boxes", 0), 3) << rec["left_out"].dump();
  EXPECT_EQ(rec["left_out"].value("units_under_boxes", 0), 3);

  // A zone's own picture, 5 km across: a round drawing and a line just beyond its edge are not drawn.
  Fixture f;
  auto layer = f.mission().mission->find("drawings")->table()->find("layers")->table()->begin()->value.table();
  auto circle = Table::make();
  circle->set("primitiveType", "Polygon");
  circle->set("polygonMode", "circle");
  circle->set("mapX", X0 - 12000);
  circle->set("mapY", Y0 + 8000 + 4000);
  circle->set("radius", 1000.0);
  circle->set("colorString", "0xff0000ff");
  auto line = Table::make();
  line->set("primitiveType", "Line");
  line->set("mapX", X0 - 12000 + 3500);
  line->set("mapY", Y0 + 8000 - 2000);
  line->set("colorString", "0xff0000ff");
  line->set("points", points_east({0.0, 4000.0}));
  layer->find("objects")->table()->push_back(circle);
  layer->find("objects")->table()->push_back(line);
  const Answer zone = f.call("render_map", {{"area", {{"zone_name", "Objective"}}}});
  EXPECT_FALSE(zone.record["drawn"].contains("drawings")) << zone.record["drawn"].dump();
  EXPECT_EQ(zone.record["left_out"]["drawings_outside_area"], 3);
}

// A label with no room beside its object stands further out, wherever it overlaps nothing: a site packed with
// units in its own 5 km picture shows its name, its waypoint's number and its zone's name.
TEST(RenderMap, ALabelStandsWhereverItHasRoom) {
  Server server;
  auto m = small_mission();
  std::vector<UnitSpec> units;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) units.push_back({100 + i * 7 + j, X0 + (i - 3) * 40.0, Y0 + (j - 3) * 40.0});
  std::swap(units[0], units[24]);  // the lead in the middle
  TableRef site = add_group(*m, "red", "Russia", "vehicle", 1, "Packed Site", units);
  set_type(site, "M-1 Abrams");
  set_route(site, {{X0, Y0}});
  auto zones = Table::make();
  auto zone = Table::make();
  zone->set("zoneId", std::int64_t{1});
  zone->set("name", "Site Zone");
  zone->set("x", X0);
  zone->set("y", Y0);
  zone->set("radius", 400.0);
  zone->set("type", std::int64_t{0});
  zones->push_back(zone);
  auto triggers = Table::make();
  triggers->set("zones", zones);
  m->mission->set("triggers", triggers);
  const std::string id = server.add(m);
  const json rec = server.call("render_map", {{"session_id", id}, {"area", {{"group_id", 1}}}});
  EXPECT_FALSE(rec["left_out"].contains("labels_overlapping")) << rec["left_out"].dump();
  EXPECT_EQ(rec["drawn"]["labels"], 3) << rec["drawn"].dump();
}

// A threat ring round the whole picture tints none of it and is counted; one whose edge crosses the picture is
// drawn and named in the legend, beside the route's take-off, landing and orbit marks.
TEST(RenderMap, ThreatRingsAndRouteMarksInTheLegend) {
  Fixture f;
  auto launcher = Table::make();
  launcher->set("unitId", std::int64_t{61});
  launcher->set("name", "Red SAM-2");
  launcher->set("type", "Kub 2P25 ln");
  launcher->set("x", X0 + 12000);
  launcher->set("y", Y0 + 4200);
  f.red_sam->find("units")->table()->push_back(launcher);
  const std::vector<std::string> layers = {"terrain", "groups", "routes", "threat_rings"};
  const Answer inside = f.call("render_map", {{"area", {{"group_id", 6}}}, {"layers", layers}});
  Png png(inside.png);
  ASSERT_TRUE(png.ok());
  // A corner of the site's 5 km picture, far from its symbols, shows the land's own colour.
  EXPECT_EQ(ground(png, 40, png.height() / 2), inside.record["legend"]["land"]);
  EXPECT_FALSE(inside.record["drawn"].contains("threat_rings"));
  EXPECT_EQ(inside.record["left_out"]["threat_rings_around_area"], 1);

  // The blue flight takes off, orbits and lands.
  TableRef flight;
  for (const auto& g : wendral::naming::all_groups(f.mission()))
    if (g.group.id() == 3) flight = g.group.node();
  auto points = flight->find("route")->table()->find("points")->table();
  auto first = points->begin()->value.table(), last = std::prev(points->end())->value.table();
  first->set("type", "TakeOffParking");
  first->set("action", "From Parking Area");
  last->set("type", "Land");
  last->set("action", "Landing");
  const kestrix::TableRef orbit =
      *kestrix::loads("t = {id = 'ComboTask', params = {tasks = {[1] = {id = 'Orbit'}}}}")->find("t")->if_table();
  last->set("task", orbit);
  const Answer whole = f.call("render_map", {{"layers", layers}});
  EXPECT_EQ(whole.record["drawn"]["threat_rings"], 1);
  const json& entries = whole.record["legend"]["entries"];
  for (const char* name : {"Threat ring", "Take-off", "Landing", "Orbit"})
    EXPECT_TRUE(std::find(entries.begin(), entries.end(), name) != entries.end()) << name << ": " << entries.dump();
}

// The scale bar fits the picture at any area's size, a fifth of its width at most.
TEST(RenderMap, TheScaleBarFitsAnyArea) {
  Fixture f;
  for (double radius : {50.0, 3000.0, 200000.0}) {
    const Answer a = f.call("render_map", {{"area", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", radius}}},
                                           {"layers", {"groups"}}});
    const double bar_px = a.record["drawn"]["scale_bar_m"].get<double>() / a.record["metres_per_px"].get<double>();
    EXPECT_LE(bar_px, 1024 / 5.0) << radius;
    EXPECT_GE(bar_px, 1024 / 5.0 / 2.5) << radius;
  }
}

TEST(RenderMap, RefusalsNameWhatToGiveAndChangeNothing) {
  Fixture f;
  TempDir dir;
  EnvGuard profile{"DCS_SAVED_GAMES", dir.path().c_str()};
  const std::string before = f.whole();
  struct Case {
    const char* tool;
    json args;
    std::string says;
  } cases[] = {
      {"render_map", {{"width_px", 100}}, "width_px must be a whole number of pixels from 256 to 2048; got 100."},
      {"render_map", {{"width_px", 4096}}, "from 256 to 2048; got 4096."},
      {"render_map", {{"area", {{"group_id", 99}}}}, "No group in this mission has group_id 99; list_groups"},
      {"render_map", {{"area", {{"group_name", "Nobody"}}}}, "No group in this mission has group_name 'Nobody'"},
      {"render_map", {{"area", {{"zone_name", "Nowhere"}}}}, "No trigger zone in this mission is named 'Nowhere'"},
      {"render_map", {{"area", {{"airdrome_id", 9999}}}}, "has airdrome_id 9999; list_airfields"},
      {"render_map", {{"area", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 0}}}}, "must be more than 0; got 0."},
      {"render_map", {{"area", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 5e7}}}}, "is wider than the map"},
      {"render_map", {{"area", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 1e-9}}}},
       "area's radius_m must be at least 10 m, a picture 20 m across; got 1e-09."},
      {"render_map", {{"area", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 9.99}}}}, "at least 10 m"},
      {"render_map", {{"area", {{"position", {{"x", X0}, {"y", Y0}}}}}}, "needs radius_m"},
      {"render_map", {{"area", {{"group_id", 1}, {"zone_name", "Objective"}}}}, "this one names 'group_id', 'zone_name'"},
      {"render_map", {{"layers", {"groups", "mountains"}}}, "Unknown layer 'mountains'; layers takes any of"},
      {"render_map", {{"coalition", "purple"}}, "coalition must be one of 'all', 'blue', 'red', 'neutral'; got 'purple'."},
      {"render_map", {{"coalition", "blue"}, {"area", {{"group_id", 4}}}}, "is of the red side"},
      {"render_map", {{"output_path", "picture.txt"}}, "output_path must end in .png"},
      {"add_map_briefing_picture", {{"coalition", "all"}},
       "coalition must be one of 'blue', 'red', 'neutral'; got 'all'."},
      {"add_map_briefing_picture", {{"coalition", "blue"}, {"width_px", 9000}}, "got 9000."},
      {"add_map_briefing_picture", {{"coalition", "red"}, {"layers", {"zonez"}}}, "Unknown layer 'zonez'"},
  };
  for (const Case& c : cases) {
    json args = c.args;
    args["session_id"] = f.id;
    const std::string said = f.server.refusal(c.tool, args);
    EXPECT_NE(said.find(c.says), std::string::npos) << c.tool << " " << c.args.dump() << ": " << said;
    // The briefing picture's refusals are its own sentences, as the other briefing picture tools word theirs.
    if (std::string_view(c.tool) == "add_map_briefing_picture")
      EXPECT_EQ(said.find("Nothing was"), std::string::npos) << said;
    EXPECT_EQ(f.whole(), before) << c.args.dump();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Missions" / "picture.txt"));
}

// A picture Cairo could not draw whole (an oval so small its scale has no inverse stops the drawing there) is
// refused, by render_map and add_map_briefing_picture alike, where the rest of the picture was left undrawn and
// answered; the mission stays as it was.
TEST(RenderMap, APictureCairoCouldNotDrawIsRefused) {
  Fixture f;
  TableRef oval = Table::make();
  oval->set("primitiveType", "Polygon");
  oval->set("polygonMode", "oval");
  oval->set("mapX", X0 - 2000);
  oval->set("mapY", Y0 + 2000);
  oval->set("r1", 1e-200);
  oval->set("r2", 1e-200);
  f.mission().mission->find("drawings")->table()->find("layers")->table()->begin()->value.table()->find("objects")
      ->table()->push_back(oval);
  const std::string before = f.whole();
  const std::pair<const char*, json> calls[] = {{"render_map", json::object()},
                                               {"render_map", {{"width_px", 2048}}},
                                               {"add_map_briefing_picture", {{"coalition", "blue"}}}};
  for (const auto& [tool, given] : calls) {
    json args = given;
    args["session_id"] = f.id;
    const std::string said = f.server.refusal(tool, args);
    EXPECT_NE(said.find("The picture could not be drawn: Cairo answered 'invalid matrix (not invertible)' drawing "
                        "its rows 0 to "),
              std::string::npos)
        << tool << ": " << said;
    EXPECT_NE(said.find(", so no part of it is given."), std::string::npos) << said;
    EXPECT_EQ(f.whole(), before) << tool;
  }
}

// A side's name is read as every tool reads a coalition: in any letter case, blanks around it ignored, "neutrals"
// as "neutral".
TEST(RenderMap, ASidesNameIsReadInAnyCase) {
  struct Case {
    const char* given;
    const char* as;
  } cases[] = {{"Blue", "blue"}, {" RED ", "red"}, {"Neutrals", "neutral"}, {"ALL", "all"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    Fixture f;
    EXPECT_EQ(f.call("render_map", {{"coalition", c.given}, {"width_px", 256}}).png,
              f.call("render_map", {{"coalition", c.as}, {"width_px", 256}}).png);
    if (std::string(c.as) == "all") continue;
    Fixture given, as;
    EXPECT_EQ(given.call("add_map_briefing_picture", {{"coalition", c.given}, {"width_px", 256}}).record,
              as.call("add_map_briefing_picture", {{"coalition", c.as}, {"width_px", 256}}).record);
    EXPECT_EQ(given.whole(), as.whole());
  }
}

TEST(RenderMap, WritesThePictureToOutputPath) {
  Fixture f;
  TempDir dir;
  EnvGuard profile{"DCS_SAVED_GAMES", dir.path().c_str()};
  std::filesystem::create_directories(dir.path() / "Missions" / "pictures");
  const Answer a = f.call("render_map", {{"output_path", "pictures/whole.png"}, {"width_px", 300}});
  const std::filesystem::path written = dir.path() / "Missions" / "pictures" / "whole.png";
  ASSERT_TRUE(std::filesystem::exists(written));
  std::ifstream in(written, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, a.png);
  EXPECT_EQ(Png(bytes).width(), 300);
  // A link standing beside the picture's name, where a temporary file might be written, is never written through.
  const std::filesystem::path outside = dir.path() / "outside.txt";
  std::ofstream(outside) << "kept";
  std::filesystem::create_symlink(outside, written.string() + ".part");
  f.call("render_map", {{"output_path", "pictures/whole.png"}, {"width_px", 256}});
  std::ifstream kept(outside);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "kept");
  EXPECT_EQ(Png(std::string((std::istreambuf_iterator<char>(std::ifstream(written, std::ios::binary).rdbuf())),
                            std::istreambuf_iterator<char>())).width(), 256);
}

TEST(AddMapBriefingPicture, StoresASidesPictureAsABriefingPictureIsStored) {
  Fixture f;
  const Answer first = f.call("add_map_briefing_picture", {{"coalition", "blue"}});
  const Answer second = f.call("add_map_briefing_picture", {{"coalition", "blue"}, {"width_px", 512}});
  EXPECT_EQ(first.record["filename"], "map_blue_1.png");
  EXPECT_EQ(second.record["filename"], "map_blue_2.png");
  EXPECT_EQ(second.record["tab_count"], 2);
  EXPECT_EQ(first.record["picture"]["coalition"], "blue");
  EXPECT_EQ(first.record["picture"]["left_out"]["groups_of_other_sides"], 3);
  // No trigger zone on a player's briefing by default.
  EXPECT_FALSE(first.record["picture"]["drawn"].contains("zones"));
  const json listed = f.server.call("list_resources", {{"session_id", f.id}});
  ASSERT_EQ(listed["briefing_pictures"]["blue"].size(), 2u);
  EXPECT_EQ(listed["briefing_pictures"]["blue"][0]["resource_key"], first.record["resource_key"]);
  EXPECT_EQ(listed["briefing_pictures"]["blue"][0]["filename"], "map_blue_1.png");
  EXPECT_TRUE(f.server.session(f.id).dirty);
  // The embedded bytes are the picture handed out.
  std::string held;
  for (const auto& [path, bytes] : f.mission().archive.members)
    if (path.size() >= 14 && path.substr(path.size() - 14) == "map_blue_1.png") held = bytes.bytes();
  EXPECT_EQ(held, first.png);
  EXPECT_TRUE(Png(held).ok());
  // Removed as any briefing picture is.
  const json removed = f.server.call("remove_briefing_picture", {{"session_id", f.id}, {"coalition", "blue"},
                                                                  {"resource_key", first.record["resource_key"]}});
  EXPECT_EQ(removed["resource_deleted"], true);
}

// Every file and folder under a folder, with each file's size and a hash of its bytes, and each link's target.
std::map<std::string, std::string> tree_of(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      out[rel] = "link to " + std::filesystem::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      out[rel] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    } else {
      out[rel] = "folder";
    }
  }
  return out;
}

std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// output_path is a PNG file inside the Missions folder: a path leaving it, a folder not there, and a name holding
// anything but a PNG file are refused, naming the path, with nothing written and the mission as it was.
TEST(RenderMap, OutputPathIsOnlyAPngFileInsideTheMissionsFolder) {
  Fixture f;
  TempDir dir;
  EnvGuard profile{"DCS_SAVED_GAMES", dir.path().c_str()};
  const std::filesystem::path missions = dir.path() / "Missions", elsewhere = dir.path() / "elsewhere";
  std::filesystem::create_directories(missions / "pictures");
  std::filesystem::create_directories(elsewhere);
  const Answer made = f.call("render_map", {{"output_path", "pictures/first.png"}, {"width_px", 256}});
  ASSERT_FALSE(made.png.empty());
  std::ofstream(elsewhere / "kept.png", std::ios::binary) << made.png;
  std::filesystem::create_directory_symlink(elsewhere, missions / "linked");
  std::filesystem::create_symlink(elsewhere / "kept.png", missions / "link.png");
  std::ofstream(missions / "notes.png") << "my notes";
  const std::string outside = (dir.path() / "outside.png").string();
  struct Case {
    std::string path;
    std::string says;
  } cases[] = {
      {outside, "output_path '" + outside + "' lies outside the DCS Missions folder '" + missions.string() + "'"},
      {"../escape.png", "lies outside the DCS Missions folder"},
      {"linked/through.png", "lies outside the DCS Missions folder"},
      {"missing/picture.png", "the folder '" + (missions / "missing").string() + "' does not exist"},
      {"notes.png", "'" + (missions / "notes.png").string() + "' holds no PNG picture"},
      {"link.png", "'" + (missions / "link.png").string() + "' is a link"},
      {"a.png/", "output_path 'a.png/' names a folder, as a path ending in a separator, '.' or '..' does"},
      {"b.png/.", "output_path 'b.png/.' names a folder"},
      {"pictures/first.png/..", "names a folder"},
  };
  const std::string before = f.whole();
  const auto files = tree_of(dir.path());
  for (const Case& c : cases) {
    const std::string said = f.server.refusal("render_map", {{"session_id", f.id}, {"output_path", c.path}});
    EXPECT_NE(said.find(c.says), std::string::npos) << c.path << ": " << said;
    EXPECT_TRUE(said.size() > 20 && said.substr(said.size() - 20) == "Nothing was written.") << said;
    EXPECT_EQ(f.whole(), before) << c.path;
    EXPECT_EQ(tree_of(dir.path()), files) << c.path;
  }
  // A PNG inside the folder, named relative or absolute, is replaced by the new picture.
  for (const std::string& path : {std::string("pictures/first.png"), (missions / "pictures" / "first.png").string()}) {
    const Answer a = f.call("render_map", {{"output_path", path}, {"width_px", 300}});
    EXPECT_EQ(a.record["output_path"], (missions / "pictures" / "first.png").string());
    EXPECT_EQ(read_bytes(missions / "pictures" / "first.png"), a.png);
    EXPECT_EQ(Png(a.png).width(), 300);
  }
}

// With no Missions folder known, output_path is refused saying how to name one, and not that an absolute path would
// do, since a picture is written only inside that folder.
TEST(RenderMap, WithNoMissionsFolderKnownTheRefusalSaysHowToNameOne) {
  Fixture f;
  TempDir dir;
  EnvGuard home{"HOME", dir.path().c_str()};
  EnvGuard user{"USERPROFILE", nullptr};
  const std::string absolute = (dir.path() / "picture.png").string();
  for (const char* profile : {static_cast<const char*>(nullptr), "/no/such/saved/games"}) {
    EnvGuard saved{"DCS_SAVED_GAMES", profile};
    const std::string before = f.whole();
    const std::string said = f.server.refusal("render_map", {{"session_id", f.id}, {"output_path", absolute}});
    EXPECT_EQ(said, "output_path '" + absolute + "' would be written only inside the DCS Missions folder, and none is "
                    "known: set the DCS_SAVED_GAMES environment variable to your Saved Games\\DCS folder, in whose "
                    "Missions folder render_map writes. Nothing was written.");
    EXPECT_EQ(f.whole(), before);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// The read-only server writes no file: output_path is refused, and a picture past the reply's bound is refused with
// a width that fits, which then answers the picture.
TEST(RenderMap, TheReadOnlyServerWritesNoFile) {
  Fixture f(/*read_only=*/true);
  TempDir dir;
  EnvGuard profile{"DCS_SAVED_GAMES", dir.path().c_str()};
  std::filesystem::create_directories(dir.path() / "Missions");
  ASSERT_EQ(f.server.app.server->find_tool("add_map_briefing_picture"), nullptr);
  const std::string before = f.whole();
  const std::string said = f.server.refusal("render_map", {{"session_id", f.id}, {"output_path", "picture.png"}});
  EXPECT_EQ(said,
            "output_path writes a file, and this server is read-only: it writes no file. Leave output_path out; the "
            "picture comes in the reply. Nothing was written.");
  EXPECT_EQ(f.whole(), before);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "Missions"));
  // A scribble of many thin lines in many colours over the whole area: a PNG past 4 MiB at 2048 px.
  auto objects = Table::make();
  std::uint32_t seed = 7;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int d = 0; d < 3; ++d) {
    auto line = Table::make();
    line->set("primitiveType", "Line");
    line->set("lineMode", "free");
    line->set("mapX", X0);
    line->set("mapY", Y0);
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%06xff", next() & 0xffffff);
    line->set("colorString", colour);
    line->set("thickness", std::int64_t{1});
    line->set("style", "solid");
    auto pts = Table::make();
    for (int i = 0; i < 200; ++i) {
      auto p = Table::make();
      p->set("x", static_cast<double>(next() % 20000) - 10000);
      p->set("y", static_cast<double>(next() % 20000) - 10000);
      pts->push_back(p);
    }
    line->set("points", pts);
    objects->push_back(line);
  }
  for (const auto& e : *f.mission().mission->find("drawings")->table()->find("layers")->table())
    e.value.table()->set("objects", objects);
  const json big = {{"session_id", f.id}, {"width_px", 2048}, {"layers", {"drawings"}},
                    {"area", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 10000}}}};
  const std::string before_big = f.whole();
  const std::string past = f.server.refusal("render_map", big);
  const std::string head = "The picture's PNG at width_px 2048 is ";
  ASSERT_EQ(past.rfind(head, 0), 0u) << past;
  EXPECT_NE(past.find("past the reply's bound of 4 MiB, and this read-only server writes no file; width_px "),
            std::string::npos)
      << past;
  EXPECT_EQ(f.whole(), before_big);
  const std::size_t at = past.find("; width_px ") + 11;
  const int fits = std::stoi(past.substr(at));
  EXPECT_GE(fits, 256);
  EXPECT_LT(fits, 2048);
  json smaller = big;
  smaller["width_px"] = fits;
  const Answer a = f.call("render_map", smaller);
  EXPECT_EQ(Png(a.png).width(), fits);
}

// A side's picture draws no zone that shows where another side stands (a site's tree-clearing zone, a zone linked to
// a unit) and no hidden zone, and counts them; each zone it draws is in its own stored colour. Each zone is probed on
// its ring's northern point, where only its ring paints.
TEST(RenderMap, ASideSeesOnlyItsZonesEachInItsOwnColour) {
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/zones-install");
  Fixture f;
  namespace tc = wendral::tree_clear;
  const json tree = tc::wire_tree_clear(f.server.session(f.id), {X0 + 12000, Y0 + 4000}, 2000, "Red SAM");
  tc::note_tree_clear_zone(f.mission(), 6, tree["zone_id"].get<std::int64_t>());
  TableRef cleared;
  for (const auto& e : *f.mission().mission->find("triggers")->table()->find("zones")->table())
    if (*e.value.table()->find("name")->if_text() == "treeclear_Red SAM") cleared = *e.value.if_table();
  ASSERT_TRUE(cleared);
  cleared->set("color", Fixture::colour_table({1, 0, 1}));
  const double r = kestrix::as_number(cleared->find("radius")).value_or(0);
  ASSERT_GT(r, 1000);
  f.add_zone("Escort", X0, Y0, 1500, std::array<double, 3>{0, 1, 1})->set("linkUnit", std::int64_t{10});
  f.add_zone("Secret", X0 - 12000, Y0, 1500, std::array<double, 3>{1, 1, 0})->set("hidden", true);
  f.add_zone("Checkpoint", X0 - 3000, Y0 + 12000, 1500, std::array<double, 3>{0, 0, 1});
  struct Zone {
    const char* name;
    double north_x, y;
    std::string colour;
    bool blue, red;
  } zones[] = {
      {"Objective, storing no colour: the editor's default white", X0 - 10000, Y0 + 8000, "#ffffff", true, true},
      {"the red site's tree-clearing zone", X0 + 12000 + r, Y0 + 4000, "#ff00ff", false, true},
      {"the zone linked to a blue unit", X0 + 1500, Y0, "#00ffff", true, false},
      {"the hidden zone", X0 - 10500, Y0, "#ffff00", false, false},
      {"a zone of nobody's", X0 - 1500, Y0 + 12000, "#0000ff", true, true},
  };
  const json area = {{"position", {{"x", X0}, {"y", Y0 + 4000}}}, {"radius_m", 20000}};
  struct Side {
    const char* coalition;
    int drawn, of_other_sides, hidden;
  } sides[] = {{"all", 5, 0, 0}, {"blue", 3, 1, 1}, {"red", 3, 1, 1}};
  for (const Side& side : sides) {
    const Answer a = f.call("render_map", {{"coalition", side.coalition}, {"area", area}, {"layers", {"terrain", "zones"}}});
    Png png(a.png);
    ASSERT_TRUE(png.ok());
    for (const Zone& z : zones) {
      const bool shown = side.coalition == std::string("all") || (side.coalition == std::string("blue") ? z.blue : z.red);
      auto [c, row] = pixel(a.record, z.north_x, z.y);
      ASSERT_TRUE(c >= 0 && row >= 0 && c < png.width() && row < png.height()) << z.name;
      if (shown)
        EXPECT_EQ(png.at(c, row), z.colour) << side.coalition << ": " << z.name;
      else
        EXPECT_EQ(ground(png, c, row), a.record["legend"]["land"]) << side.coalition << ": " << z.name;
    }
    EXPECT_EQ(a.record["drawn"].value("zones", 0), side.drawn) << side.coalition;
    EXPECT_EQ(a.record["left_out"].value("zones_of_other_sides", 0), side.of_other_sides) << side.coalition;
    EXPECT_EQ(a.record["left_out"].value("hidden_zones", 0), side.hidden) << side.coalition;
  }
}

// A four-point zone is drawn through its stored corners, whatever radius it also stores: its outline paints the middle
// of its northern edge, and the ground where a ring of its radius would pass stays land.
TEST(RenderMap, AFourPointZoneIsDrawnThroughItsCorners) {
  Fixture f;
  TableRef quad = f.add_zone("Box", X0 - 3000, Y0 - 8000, 6000, std::array<double, 3>{0, 1, 1});
  quad->set("type", std::int64_t{2});
  auto corners = Table::make();
  for (auto [dx, dy] : {std::pair{2000.0, -2000.0}, {2000.0, 2000.0}, {-2000.0, 2000.0}, {-2000.0, -2000.0}}) {
    auto c = Table::make();
    c->set("x", X0 - 3000 + dx);
    c->set("y", Y0 - 8000 + dy);
    corners->push_back(c);
  }
  quad->set("verticies", corners);
  const json area = {{"position", {{"x", X0 - 3000}, {"y", Y0 - 8000}}}, {"radius_m", 8000}};
  const Answer a = f.call("render_map", {{"area", area}, {"layers", {"terrain", "zones"}}});
  Png png(a.png);
  ASSERT_TRUE(png.ok());
  auto [c, r] = pixel(a.record, X0 - 3000 + 2000, Y0 - 8000 + 700);
  EXPECT_EQ(png.at(c, r), "#00ffff") << "the northern edge at " << c << "," << r;
  auto [rc, rr] = pixel(a.record, X0 - 3000 + 6000, Y0 - 8000);
  EXPECT_EQ(ground(png, rc, rr), a.record["legend"]["land"]) << "where a ring of its radius would pass";
  EXPECT_EQ(a.record["drawn"]["zones"], 1);
}

// The whole mission's picture frames the airfield a shown flight lands at, named by its landing's airfield; a
// landing naming none frames only its route.
TEST(RenderMap, TheWholeMissionFramesTheAirfieldAFlightLandsAt) {
  const std::int64_t batumi = 22;
  struct Case {
    const char* what;
    std::optional<std::int64_t> airdrome;
    bool framed;
  } cases[] = {{"a landing at Batumi", batumi, true}, {"a landing naming no airfield", std::nullopt, false},
               {"a landing naming airfield 0", std::int64_t{0}, false}};
  for (const Case& k : cases) {
    Fixture f;
    const kestrix::Airport* field = wendral::mission_map(f.mission()).airport_by_id(batumi);
    ASSERT_NE(field, nullptr);
    const auto record = wendral::naming::_find_group(f.mission(), 3);
    const Table& points = *record.group.node()->find("route")->table()->find("points")->table();
    Table& last = *points.find(std::int64_t{2})->table();
    last.set("type", "Land");
    last.set("action", "Landing");
    if (k.airdrome) last.set("airdromeId", *k.airdrome);
    const json b = f.call("render_map", json::object()).record["bounds"];
    const bool holds = b["x_min"].get<double>() <= field->position.x && field->position.x <= b["x_max"].get<double>() &&
                       b["y_min"].get<double>() <= field->position.y && field->position.y <= b["y_max"].get<double>();
    EXPECT_EQ(holds, k.framed) << k.what;
  }
}

// A hidden group as the area frames where the group stands, on render_map and on a briefing picture, and is drawn on
// neither; the record says why. A hidden flight's own route map (its pilots fly the route) draws it.
TEST(RenderMap, AHiddenGroupAsTheAreaIsFramedWhereItStandsAndNotDrawn) {
  Fixture f;
  f.red_sam->set("hidden", true);
  TableRef blue_flight;
  for (const wendral::naming::GroupRecord& g : wendral::naming::all_groups(f.mission()))
    if (g.group.id() == 3) blue_flight = g.group.node();
  ASSERT_TRUE(blue_flight);
  blue_flight->set("hidden", true);
  auto route_map = [&] {
    wendral::picture::MapRequest req;
    req.coalition = "blue";
    req.layers = wendral::picture::default_layers(true);
    req.width_px = 768;
    req.page_height_px = 1024;
    req.area.kind = wendral::picture::Area::Kind::Group;
    req.area.group_id = 3;
    req.waypoint_numbers = {{0, 0}, {1, 1}};
    return wendral::picture::draw_map(f.mission(), req);
  };
  struct Case {
    const char* what;
    json record;
    std::string png;
    double x, y;             // where the group stands (its lead)
    double centre_x, centre_y;  // the middle of its units and route
    const char* colour;
    bool drawn;
  };
  const Answer shown = f.call("render_map", {{"coalition", "red"}, {"area", {{"group_id", 6}}}});
  const Answer stored = f.call("add_map_briefing_picture", {{"coalition", "red"}, {"area", {{"group_id", 6}}}});
  const wendral::picture::MapPicture page = route_map();
  const Case cases[] = {
      {"render_map", shown.record, shown.png, X0 + 12000, Y0 + 4000, X0 + 12000, Y0 + 4000, kRed, false},
      {"add_map_briefing_picture", stored.record["picture"], stored.png, X0 + 12000, Y0 + 4000, X0 + 12000, Y0 + 4000,
       kRed, false},
      {"a flight's route map", page.record, page.png, X0 - 6000, Y0, X0 - 6000, Y0 + 8000, kBlue, true},
  };
  for (const Case& c : cases) {
    const json& b = c.record["bounds"];
    EXPECT_NEAR((b["x_min"].get<double>() + b["x_max"].get<double>()) / 2, c.centre_x, 200) << c.what;
    EXPECT_NEAR((b["y_min"].get<double>() + b["y_max"].get<double>()) / 2, c.centre_y, 200) << c.what;
    EXPECT_GE(b["y_max"].get<double>() - b["y_min"].get<double>(), 4999) << c.what;
    Png png(c.png);
    ASSERT_TRUE(png.ok()) << c.what;
    auto [col, row] = pixel(c.record, c.x, c.y);
    ASSERT_TRUE(col >= 0 && row >= 0 && col < png.width() && row < png.height()) << c.what;
    if (c.drawn) {
      EXPECT_EQ(png.at(col, row), c.colour) << c.what;
      EXPECT_FALSE(c.record["left_out"].contains("hidden_groups")) << c.what;
      EXPECT_FALSE(c.record.contains("area_note")) << c.what;
      continue;
    }
    EXPECT_NE(png.at(col, row), c.colour) << c.what;
    EXPECT_EQ(c.record["left_out"]["hidden_groups"], 1) << c.what;
    EXPECT_NE(c.record.value("area_note", "").find("is hidden on the map"), std::string::npos) << c.what;
  }
}

// A late-activated group is drawn with a dashed ring of its side's colour round each unit, which the legend and the
// record name; a group that starts at once has none.
TEST(RenderMap, ALateActivatedGroupIsMarked) {
  Fixture f;
  for (const wendral::naming::GroupRecord& g : wendral::naming::all_groups(f.mission()))
    if (g.group.id() == 4) g.group.node()->set("lateActivation", true);
  const Answer a = f.call("render_map", {{"area", {{"position", {{"x", X0}, {"y", Y0 + 4000}}}, {"radius_m", 10000}}},
                                         {"layers", {"terrain", "groups"}}});
  Png png(a.png);
  ASSERT_TRUE(png.ok());
  // The pixels of a side's colour between 10 and 15 px from a unit: clear of its symbol, on the ring.
  auto ring = [&](double x, double y, const char* colour) {
    auto [c0, r0] = pixel(a.record, x, y);
    int n = 0;
    for (int dc = -15; dc <= 15; ++dc)
      for (int dr = -15; dr <= 15; ++dr) {
        const double d = std::hypot(dc, dr);
        if (d >= 10 && d <= 15 && png.at(c0 + dc, r0 + dr) == colour) ++n;
      }
    return n;
  };
  EXPECT_GT(ring(X0, Y0 + 8000, kRed), 20) << "the late red armour";
  EXPECT_EQ(ring(X0, Y0, kBlue), 0) << "the blue armour, there from the start";
  EXPECT_EQ(a.record["drawn"]["late_activation_groups"], 1);
  EXPECT_EQ(a.record["legend"]["symbols"]["late_activation"], "a dashed ring of the side's colour round each unit");
}


}  // namespace

namespace {

// A side's whole-mission picture shows its own bullseye: where the frame holds it, clear of the boxes (the frame
// grows for it as for any object); beyond the frame, as an arrowhead at the frame's edge pointing to it, labelled
// with its bearing and distance, counted as drawn. The picture of all sides keeps counting one beyond the frame.
TEST(RenderMap, ASidesWholeMissionPictureShowsItsOwnBullseye) {
  struct Case {
    const char* what;
    double x, y;  // the blue bullseye
    bool at_edge;
    int lowest_bearing, highest_bearing;  // of a marker at the edge, degrees
    // Where x and y are 0: the bullseye on this pixel of the picture of the groups alone, a column below 0 counted
    // from its right, a row below 0 from its bottom, row 0 its middle.
    double col = 0, row = 0;
  } cases[] = {
      {"300 km north and 200 km west of the groups", X0 + 300000, Y0 - 200000, true, 310, 345},
      {"250 km south", X0 - 250000, Y0 + 4000, true, 170, 190},
      // Where the scale bar stands in the picture of the groups alone (40 pixels from its right, 20 from its
      // bottom), unless the frame makes room.
      {"where the scale bar stands", 0, 0, false, 0, 0, -40, -20},
      // Inside the frame at its very edge: the bullseye itself, the frame making room for it.
      {"in the last column", 0, 0, false, 0, 0, -0.5, 0},
      {"in the first column", 0, 0, false, 0, 0, 0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int width : {512, 1024}) {
      SCOPED_TRACE(width);
      Fixture f;
      double x = c.x, y = c.y;
      if (c.x == 0) {
        set_bullseye(f.mission(), "blue", X0, Y0);
        const json alone = f.call("render_map", {{"coalition", "blue"}, {"width_px", width}}).record;
        const double mpp = alone["metres_per_px"];
        const double height = alone["height_px"].get<double>();
        const double row = c.row < 0 ? height + c.row : c.row == 0 ? height / 2 : c.row;
        x = alone["bounds"]["x_max"].get<double>() - row * mpp;
        y = alone["bounds"]["y_min"].get<double>() + (c.col < 0 ? width + c.col : c.col) * mpp;
      }
      set_bullseye(f.mission(), "blue", x, y);
      const Answer a = f.call("render_map", {{"coalition", "blue"}, {"width_px", width}});
      Png png(a.png);
      ASSERT_TRUE(png.ok());
      EXPECT_EQ(a.record["drawn"].value("bullseyes", 0), 1) << a.record.dump();
      EXPECT_FALSE(a.record["left_out"].contains("bullseyes_outside_area")) << a.record["left_out"].dump();
      EXPECT_FALSE(a.record["left_out"].contains("bullseyes_under_boxes")) << a.record["left_out"].dump();
      if (!c.at_edge) {
        EXPECT_FALSE(a.record.contains("bullseye_markers"));
        EXPECT_GT(near_about(png, a.record, x, y, 14, kBlue), 4);
        continue;
      }
      if (a.record.value("bullseye_markers", json::array()).size() != 1) {
        ADD_FAILURE() << "no one marker: " << a.record.dump();
        continue;
      }
      const json m = a.record["bullseye_markers"][0];
      EXPECT_EQ(m["side"], "blue");
      const int col = static_cast<int>(m["col"].get<double>()), row = static_cast<int>(m["row"].get<double>());
      if (col < 12 || row < 12 || col + 12 >= png.width() || row + 12 >= png.height()) {
        ADD_FAILURE() << "the marker stands outside the picture: " << m.dump();
        continue;
      }
      // The marker shows in blue where the record says it stands: no box is drawn over it.
      int blue = 0;
      for (int dc = -12; dc <= 12; ++dc)
        for (int dr = -12; dr <= 12; ++dr) blue += near(png.at(col + dc, row + dr), kBlue);
      EXPECT_GT(blue, 10) << m.dump();
      const int bearing = m["true_bearing_deg"];
      EXPECT_GE(bearing, c.lowest_bearing) << m.dump();
      EXPECT_LE(bearing, c.highest_bearing) << m.dump();
      // True north, not the grid's: the great-circle bearing from the marker's own point to the bullseye, which on
      // this map stands degrees off the grid bearing so far east of its central meridian.
      {
        const double mpp = a.record["metres_per_px"];
        const double mx = a.record["bounds"]["x_max"].get<double>() - m["row"].get<double>() * mpp,
                     my = a.record["bounds"]["y_min"].get<double>() + m["col"].get<double>() * mpp;
        const kestrix::Terrain* map = wendral::mission_map_or_null(f.mission());
        ASSERT_NE(map, nullptr);
        const auto from = wendral::coords::xy_to_latlon(*map, mx, my), to = wendral::coords::xy_to_latlon(*map, c.x, c.y);
        double metres = 0, azimuth = 0, back = 0;
        GeographicLib::Geodesic::WGS84().Inverse(from.lat, from.lon, to.lat, to.lon, metres, azimuth, back);
        const double grid = std::atan2(c.y - my, c.x - mx) * 180 / M_PI;
        auto apart = [](double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); };
        EXPECT_GT(apart(grid, azimuth), 3) << "the case cannot tell the grid's bearing from the true one";
        EXPECT_LE(apart(bearing, azimuth), 1) << m.dump() << " true " << azimuth << ", grid " << grid;
      }
      const double straight = std::hypot(c.x - X0, c.y - Y0);
      EXPECT_GT(m["distance_m"].get<double>(), straight * 0.7) << m.dump();
      EXPECT_LT(m["distance_m"].get<double>(), straight * 1.1) << m.dump();
      char bearing_text[8];
      std::snprintf(bearing_text, sizeof bearing_text, "%03d", bearing);
      EXPECT_EQ(m["label"].get<std::string>().rfind("Blue bullseye " + std::string(bearing_text) + "\u00b0, ", 0), 0u)
          << m.dump();
      // The picture of all sides and the other side's picture draw no marker for blue's.
      for (const char* side : {"all", "red"}) {
        const Answer other = f.call("render_map", {{"coalition", side}, {"width_px", width}});
        for (const json& marker : other.record.value("bullseye_markers", json::array()))
          EXPECT_NE(marker["side"], "blue") << side;
      }
    }
  }
}

// A picture of an area that holds nothing of the mission (a point in the other hemisphere) says so; one of an area
// where the mission's groups stand says nothing of it.
TEST(RenderMap, AnAreaHoldingNothingOfTheMissionSaysSo) {
  Fixture f;
  const Answer empty = f.call("render_map", {{"area", {{"position", {{"lat_lon", {{"lat", -42.0}, {"lon", 43.0}}}}},
                                                        {"radius_m", 20000}}}});
  EXPECT_NE(empty.record.value("area_note", "").find("Nothing of the mission that this picture shows stands in its "
                                                    "area"),
            std::string::npos)
      << empty.record.dump();
  const Answer held = f.call("render_map", {{"area", {{"position", {{"x", X0}, {"y", Y0}}}, {"radius_m", 10000}}}});
  EXPECT_FALSE(held.record.contains("area_note")) << held.record.dump();
}

}  // namespace
