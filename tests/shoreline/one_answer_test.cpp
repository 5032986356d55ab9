// One answer to "land or water?" at a point, whichever tool asks: is_water, is_water_batch, the ship and vehicle
// builders, add_unit_to_group, move_group, clone_group, validate, mission_report and the map picture's terrain
// layer read the same side of a
// table of Caucasus points, and the same band of doubt near the shore, with and without a terrain pack; and
// find_land_near answers only a point a builder takes without a warning.
#include <gtest/gtest.h>

#include <cairo.h>
#include <glib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../dcs/dcs_env.h"
#include "../support/png_decode.h"
#include "../support/terrain_pack.h"
#include "../write/support.h"
#include "kestrix/mission.h"
#include "wendral/mission/maps/coords.h"

namespace {

using namespace write_test;

// What a tool makes of a point: water, land, or within the data's accuracy of the shore, where a builder takes
// anything with a warning and is_water gives the side the data draws.
enum class Side { water, land, near_water, near_land };

const char* name_of(Side s) {
  switch (s) {
    case Side::water: return "water";
    case Side::land: return "land";
    case Side::near_water: return "water near the shore";
    case Side::near_land: return "land near the shore";
  }
  return "";
}

// A builder's view of a side: near the shore it takes either kind with a warning, whichever side the data draws.
const char* taken(Side s) {
  return s == Side::near_water || s == Side::near_land ? "near the shore, taken with a warning" : name_of(s);
}

struct Point {
  const char* where;
  double x, y;  // Caucasus map metres
  Side shoreline;  // without a pack
  Side pack;       // with the test pack below installed
};

// The test pack covers x -357..-354 km, y 614..620 km about Batumi's beach: water west of y 617.5 km, land east
// of it, so that it moves the shore 1.5 km inland of the shipped shoreline's.
const Point POINTS[] = {
    {"the open Black Sea", -250000, 300000, Side::water, Side::water},
    {"300 m off Batumi's beach", -355810, 615640, Side::near_water, Side::water},
    {"1.2 km inland of Batumi's beach, sea in the pack", -355810, 617200, Side::land, Side::water},
    {"2 km inland of Batumi's beach", -355810, 619000, Side::land, Side::land},
    {"Lake Sevan, 14 km from its shore", -465184, 955644, Side::water, Side::water},
    {"a Black Sea island, 1.5 km from its shore", 99006, -107364, Side::land, Side::land},
    // An island of an inland sea has that sea's band (8 km), as the sea's own mainland shore has.
    {"3 km off a Caspian island", 184078, 1127105, Side::near_water, Side::near_water},
    {"6.1 km off the Caspian's mainland shore", 19665, 995824, Side::near_water, Side::near_water},
};

// No game install and a terrain store that is empty, or holds the test pack.
struct Store {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install;
  test_support::TerrainStore store;
  explicit Store(bool with_pack) {
    env.set("DCS_INSTALL_PATH", install.str());
    if (!with_pack) return;
    test_support::TerrainHeader h;
    h.grid_w = 60;
    h.grid_h = 30;
    h.xmin = -357000;
    h.ymin = 614000;
    store.put("Caucasus.dat", test_support::grid_file(h, [](auto, auto) { return 0; },
                                                      [](auto, std::uint32_t iy) { return iy < 35 ? 3 : 1; }));
  }
};

json at(const Point& p) { return {{"x", p.x}, {"y", p.y}}; }

bool near_shore_warning(const json& reply) {
  return reply.dump().find("m from the shoreline; within ") != std::string::npos;
}

// A builder's answer for a unit of a kind that belongs on `wet` ground.
Side placed(const Call& r, bool wet, Server& s, const std::string& id, const std::string& before,
            const std::string& what) {
  if (r.refused) {
    EXPECT_NE(r.text.find("cannot be placed there"), std::string::npos) << what << ": " << r.text;
    EXPECT_EQ(saved_state(s.session(id)), before) << what << " changed the mission";
    return wet ? Side::land : Side::water;
  }
  if (near_shore_warning(r.reply)) return Side::near_water;
  return wet ? Side::water : Side::land;
}

using test_support::base64_decode;

// The ground the picture's terrain layer draws at its centre: "water" or "land" by its legend.
std::string pictured(Server& s, const std::string& id, const kestrix::LatLng& ll) {
  const json request = {
      {"jsonrpc", "2.0"},
      {"id", 1},
      {"method", "tools/call"},
      {"params",
       {{"name", "render_map"},
        {"arguments",
         {{"mission_id", id},
          {"area", {{"position", {{"lat", ll.lat}, {"lon", ll.lng}}}, {"radius_m", 2000}}},
          {"layers", {"terrain"}},
          {"width_px", 256}}}}}};
  const json reply = s.server().handle(request);
  std::string png;
  json record;
  for (const json& block : reply["result"]["content"]) {
    if (block["type"] == "image") png = base64_decode(block["data"].get<std::string>());
    if (block["type"] == "text") record = json::parse(block["text"].get<std::string>(), nullptr, false);
  }
  if (reply["result"].contains("structuredContent")) record = reply["result"]["structuredContent"];
  cairo_surface_t* surface = test_support::decode_png(png);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return "no picture";
  }
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The colour most of the 7 x 7 pixels about the centre have.
  std::map<std::string, int> seen;
  for (int dc = -3; dc <= 3; ++dc)
    for (int dr = -3; dr <= 3; ++dr) {
      std::uint32_t px;
      std::memcpy(&px, data + (h / 2 + dr) * stride + (w / 2 + dc) * 4, 4);
      char buf[8];
      std::snprintf(buf, sizeof buf, "#%02x%02x%02x", (px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff);
      ++seen[buf];
    }
  cairo_surface_destroy(surface);
  const std::string colour =
      std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  for (const char* ground : {"water", "land"})
    if (record["legend"][ground] == colour) return ground;
  return colour;
}

// The side the drawn picture shows for a tool's answer.
const char* drawn_side(Side s) { return s == Side::water || s == Side::near_water ? "water" : "land"; }

// Every tool's answer at each point, against the table's column.
void every_tool_answers_alike(bool with_pack) {
  Store store(with_pack);
  Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  const std::string id = session.session_id;
  const kestrix::Terrain& terrain = *session.mission->terrain;
  // A tank column inland at Tbilisi and a frigate in the open sea, to add to, move and clone.
  const Call armor = s.call("add_vehicle_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                                  {"vehicle_type", "M-1 Abrams"}, {"name", "Armor"},
                                                  {"position", {{"x", -315671}, {"y", 896629}}}});
  const Call fleet = s.call("add_ship_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                               {"ship_type", "PERRY"}, {"name", "Fleet"},
                                               {"position", {{"x", -250000}, {"y", 300000}}}});
  ASSERT_FALSE(armor.refused || fleet.refused) << armor.text << fleet.text;
  const json groups[2] = {armor.reply["group_id"], fleet.reply["group_id"]};

  json batch = json::array();
  for (const Point& p : POINTS) {
    const kestrix::LatLng ll = wendral::coords::latlng_of(terrain.point(p.x, p.y));
    batch.push_back({{"lat", ll.lat}, {"lon", ll.lng}});
  }
  const Call batched = s.call("is_water_batch", {{"points", batch}, {"theater", "Caucasus"}});
  ASSERT_FALSE(batched.refused) << batched.text;

  for (std::size_t i = 0; i < std::size(POINTS); ++i) {
    const Point& p = POINTS[i];
    const Side expected = with_pack ? p.pack : p.shoreline;
    const std::string label = std::string(p.where) + (with_pack ? ", with the pack" : ", without a pack");
    std::map<std::string, Side> answers;
    // is_water and is_water_batch: the side and the band.
    const auto read = [](const json& r) {
      const bool near = r.value("near_shore", false);
      return r["is_water"] == true ? (near ? Side::near_water : Side::water) : (near ? Side::near_land : Side::land);
    };
    const Call one = s.call("is_water", {{"position", batch[i]}, {"theater", "Caucasus"}});
    ASSERT_FALSE(one.refused) << one.text;
    answers["is_water"] = read(one.reply);
    EXPECT_EQ(one.reply["source"], with_pack && p.y > 614000 && p.y < 620000 && p.x > -357000 && p.x < -354000
                                       ? "dat"
                                       : "shoreline")
        << label;
    answers["is_water_batch"] = read(batched.reply["results"][i]);
    // The builders, and the tools that add to, move and clone a group, for a tank and for a frigate.
    for (const bool wet : {false, true}) {
      const std::string kind = wet ? "ship" : "vehicle";
      const json group = groups[wet ? 1 : 0];
      auto ask = [&](const std::string& tool, json args) {
        s.session(id).dirty = false;
        const std::string before = saved_state(s.session(id));
        args["mission_id"] = id;
        const Call r = s.call(tool, args);
        answers[tool + " (" + kind + ")"] = placed(r, wet, s, id, before, tool + " at " + label);
        // What was placed is taken back out, so that the next call finds the mission as it was.
        if (!r.refused && (tool == "add_vehicle_group" || tool == "add_ship_group" || tool == "clone_group"))
          s.call("delete_group", {{"mission_id", id}, {"group_id", r.reply["group_id"]}});
      };
      if (wet)
        ask("add_ship_group", {{"coalition", "blue"}, {"country", "USA"}, {"ship_type", "PERRY"}, {"name", "Probe"},
                               {"position", at(p)}});
      else
        ask("add_vehicle_group", {{"coalition", "blue"}, {"country", "USA"}, {"vehicle_type", "M-1 Abrams"},
                                  {"name", "Probe"}, {"position", at(p)}});
      ask("clone_group", {{"group_id", group}, {"new_name", "Probe"}, {"offset_position", at(p)}});
      // A unit added at the point joins a group of its own, taken back out with it.
      {
        const Call host = s.call("clone_group", {{"mission_id", id}, {"group_id", group}, {"new_name", "Host"}});
        ASSERT_FALSE(host.refused) << host.text;
        s.session(id).dirty = false;
        const std::string before = saved_state(s.session(id));
        const Call r = s.call("add_unit_to_group",
                              {{"mission_id", id}, {"group_id", host.reply["group_id"]}, {"position", at(p)}});
        answers["add_unit_to_group (" + kind + ")"] = placed(r, wet, s, id, before, "add_unit_to_group at " + label);
        s.call("delete_group", {{"mission_id", id}, {"group_id", host.reply["group_id"]}});
      }
      ask("move_group", {{"group_id", group}, {"position", at(p)}});
      // Moved back where it stood.
      s.call("move_group", {{"mission_id", id}, {"group_id", group},
                            {"position", wet ? json{{"x", -250000}, {"y", 300000}} : json{{"x", -315671}, {"y", 896629}}}});
      // Placed there as asked, validate and mission_report name a unit on the wrong side, and only there: within
      // the shore's band they name nothing.
      {
        json args = {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"}, {"name", "Asked"},
                     {"position", at(p)}, {"terrain_check", false}};
        args[wet ? "ship_type" : "vehicle_type"] = wet ? "PERRY" : "M-1 Abrams";
        const Call asked = s.call(wet ? "add_ship_group" : "add_vehicle_group", args);
        ASSERT_FALSE(asked.refused) << label << ": " << asked.text;
        auto named = [](const json& sentences) {
          for (const json& w : sentences)
            if (w.dump().find("of group \\\"Asked\\\" at (") != std::string::npos) return true;
          return false;
        };
        const Call v = s.call("validate", {{"mission_id", id}});
        const Call r = s.call("mission_report", {{"mission_id", id}});
        ASSERT_FALSE(v.refused || r.refused) << v.text << r.text;
        json found = json::array();
        for (const json& f : r.reply["issues"]) found.push_back(f["message"]);
        const bool wrong = expected == (wet ? Side::land : Side::water);
        EXPECT_EQ(named(v.reply["warnings"]), wrong) << "validate (" << kind << ") at " << label;
        EXPECT_EQ(named(found), wrong) << "mission_report (" << kind << ") at " << label;
        s.call("delete_group", {{"mission_id", id}, {"group_id", asked.reply["group_id"]}});
      }
    }
    for (const auto& [tool, side] : answers)
      if (tool.rfind("is_water", 0) == 0) EXPECT_EQ(name_of(side), std::string(name_of(expected))) << tool << " at " << label;
      else EXPECT_EQ(taken(side), std::string(taken(expected))) << tool << " at " << label;
    // The picture draws the side the tools read.
    EXPECT_EQ(pictured(s, id, wendral::coords::latlng_of(terrain.point(p.x, p.y))), drawn_side(expected))
        << "render_map at " << label;
  }
}

TEST(OneAnswer, EveryToolReadsTheSameSideAndBandWithoutAPack) { every_tool_answers_alike(false); }

TEST(OneAnswer, EveryToolReadsThePacksSideWhereItIsInstalled) { every_tool_answers_alike(true); }

// find_land_near answers a point clear of the shore's band, one a builder takes without a warning, or none.
TEST(OneAnswer, TheNearestLandIsLandABuilderTakesWithoutAWarning) {
  Store store(false);
  Server s;
  wendral::Session& session = s.pool().new_mission("Caucasus");
  const std::string id = session.session_id;
  const kestrix::Terrain& terrain = *session.mission->terrain;
  struct Case {
    const char* where;
    double x, y, radius_m;
    bool found;
  } cases[] = {
      {"300 m off Batumi's beach", -355810, 615640, 3000, true},
      {"900 m off Batumi's beach", -355810, 615000, 3000, true},
      // Land clear of an inland sea's 8 km band lies past the island's and past the delta's shores, 42 km away.
      {"3 km off a Caspian island", 184078, 1127105, 20000, false},
      {"3 km off a Caspian island, searched within 50 km", 184078, 1127105, 50000, true},
      // The nearest dry land, 340 m east, lies within the band; land clear of it lies past the radius.
      {"300 m off Batumi's beach, searched within 600 m", -355810, 615640, 600, false},
  };
  for (const Case& c : cases) {
    const kestrix::LatLng ll = wendral::coords::latlng_of(terrain.point(c.x, c.y));
    const Call r = s.call("find_land_near",
                          {{"lat", ll.lat}, {"lon", ll.lng}, {"max_radius_m", c.radius_m}, {"theater", "Caucasus"}});
    ASSERT_FALSE(r.refused) << c.where << ": " << r.text;
    ASSERT_EQ(r.reply["found"], c.found) << c.where << ": " << r.reply.dump();
    EXPECT_EQ(r.reply["source"], "shoreline") << c.where;
    if (!c.found) continue;
    const json found = {{"lat", r.reply["lat"]}, {"lon", r.reply["lon"]}};
    const Call there = s.call("is_water", {{"position", found}, {"theater", "Caucasus"}});
    EXPECT_EQ(there.reply, json({{"is_water", false}, {"source", "shoreline"}, {"near_shore", false}})) << c.where;
    const Call tanks = s.call("add_vehicle_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                                    {"vehicle_type", "M-1 Abrams"}, {"name", std::string("At ") + c.where},
                                                    {"position", found}});
    ASSERT_FALSE(tanks.refused) << c.where << ": " << tanks.text;
    EXPECT_FALSE(near_shore_warning(tanks.reply)) << c.where << ": " << tanks.reply.dump();
  }
}

}  // namespace
