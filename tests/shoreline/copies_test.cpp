// Where a move or a copy lands, with a terrain pack and without one, over one table of shapes and tools: a static on
// a carrier's deck held to its side once moved or copied off the deck and kept tied when copied without a place,
// a copy without an offset checked where it lands as an offset copy is, every tool that puts a static, or a ship
// or vehicle group by its waypoint 0, within the shore's band telling so, and none telling it of a group put back
// on its own spot; a refusal on the wrong side offers terrain_check=false, which moves or copies it all the same.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../dcs/dcs_env.h"
#include "../support/terrain_pack.h"
#include "../write/support.h"
#include "kestrix/mission.h"
#include "wendral/mission/groups/naming.h"

namespace {

using namespace write_test;

struct At {
  double x, y;
};

// The places of a row, in Caucasus map metres: off the pack's grid the shipped shoreline answers, on it the pack.
struct Places {
  At sea, off_deck, land;
  json truck;  // on land 500 m west of water
};
// The shipped shoreline: the open Black Sea and 200 m on, Batumi's airfield, and a point north of Batumi whose copy
// 500 m east lands within the shore's band.
const Places SHORELINE = {{-250000, 300000}, {-249800, 300000}, {-355810.7, 617386.2}, {{"lat", 41.59}, {"lon", 41.58}}};
// test_support::SlopeAndShoreGrid: water where y > 1100.
const Places PACK = {{0, 3000}, {200, 3000}, {0, 500}, {{"x", 0}, {"y", 700}}};
// Within the shipped shoreline's band, 150 m off Batumi, and 900 m off it.
const At BAND = {-355810, 615800}, OFF_BATUMI = {-355810, 615000};

json xy(At p) { return {{"x", p.x}, {"y", p.y}}; }

enum class Shape { deck_static, truck, truck_static, land_static, rig, ship_group, vehicle_group, band_static,
                   band_ship, band_vehicle };
enum class Tool { move, clone, route };
enum class Where { own_spot, off_deck, land, band, none, sea, quay };

struct Row {
  const char* what;
  Shape shape;
  Tool tool;
  Where to;
  bool pack;
  const char* refusal = nullptr;  // part of the refusal, or none: taken
  const char* warning = nullptr;  // part of a warning the reply must hold
  std::optional<bool> tied = {};  // the static moved or made tied to the carrier
  bool check = true;               // terrain_check
  const char* unsaid = nullptr;    // part of a warning the reply must not hold
};

const char* const DECK = "Aircraft statics cannot be placed there";
const char* const AFLOAT = "is over open water (surface type WATER).";
const char* const NEAR = " m from the shoreline; within 500 m of the shore";
const char* const KEPT = "the copy is tied to that ship at its source's place on the deck (linkUnit and linkOffset kept)";
const char* const DROPPED = "(linkUnit and linkOffset dropped)";
// A copy given no place is refused naming the place the tool chose for it, not a place the caller asked for.
const char* const CHOSEN = "The copy, given no offset_position, stands 500 m east of its source, and there: Requested";
const char* const ELSEWHERE = "Give offset_position to put it elsewhere.";
// What a refusal on the wrong side offers, in the open sea and on land the shoreline may draw as water.
const char* const OVERRIDE = "cannot be placed there -- the mission would load and the units would do nothing. "
                             "Options: move the position onto land (find_land_near will suggest one), or pass "
                             "terrain_check=false to override.";
const char* const ANYWAY = "the shoreline predates land reclaimed since (artificial islands, new ports): where the "
                           "game's map holds land there, pass terrain_check=false to place it anyway.";
const char* const HULL = "the hull would sit on the ground. Options: move the position onto water, or pass "
                         "terrain_check=false to override.";

const Row ROWS[] = {
    // A static on a carrier's deck.
    {"a deck static moved 200 m off the deck", Shape::deck_static, Tool::move, Where::off_deck, false, DECK},
    {"a deck static moved 200 m off the deck", Shape::deck_static, Tool::move, Where::off_deck, true, DECK},
    {"a deck static copied 200 m off the deck", Shape::deck_static, Tool::clone, Where::off_deck, false, DECK},
    {"a deck static copied 200 m off the deck", Shape::deck_static, Tool::clone, Where::off_deck, true, DECK},
    {"a deck static copied without a place", Shape::deck_static, Tool::clone, Where::none, false, nullptr, KEPT, true},
    {"a deck static copied without a place", Shape::deck_static, Tool::clone, Where::none, true, nullptr, KEPT, true},
    {"a deck static moved onto its own spot", Shape::deck_static, Tool::move, Where::own_spot, false, nullptr, nullptr,
     true},
    {"a deck static moved ashore", Shape::deck_static, Tool::move, Where::land, false, nullptr, DROPPED, false},
    {"a deck static moved ashore", Shape::deck_static, Tool::move, Where::land, true, nullptr, DROPPED, false},
    {"a deck static copied ashore", Shape::deck_static, Tool::clone, Where::land, false, nullptr, DROPPED, false},
    {"a deck static copied ashore", Shape::deck_static, Tool::clone, Where::land, true, nullptr, DROPPED, false},
    // A copy without an offset lands 500 m east, onto water.
    {"a truck copied without a place", Shape::truck, Tool::clone, Where::none, false, nullptr, NEAR},
    {"a truck copied without a place", Shape::truck, Tool::clone, Where::none, true,
     "Ground units cannot be placed there"},
    {"a truck copied without a place", Shape::truck, Tool::clone, Where::none, true, CHOSEN},
    {"a truck static copied without a place", Shape::truck_static, Tool::clone, Where::none, false, nullptr, NEAR},
    {"a truck static copied without a place", Shape::truck_static, Tool::clone, Where::none, true, AFLOAT},
    {"a truck static copied without a place", Shape::truck_static, Tool::clone, Where::none, true, CHOSEN},
    // Into the shore's band.
    {"a static on land moved into the band", Shape::land_static, Tool::move, Where::band, false, nullptr, NEAR},
    {"a static on land copied into the band", Shape::land_static, Tool::clone, Where::band, false, nullptr, NEAR},
    {"an oil rig moved into the band", Shape::rig, Tool::move, Where::band, false, nullptr, NEAR},
    {"an oil rig copied into the band", Shape::rig, Tool::clone, Where::band, false, nullptr, NEAR},
    {"a ship group's waypoint 0 set into the band", Shape::ship_group, Tool::route, Where::band, false, nullptr, NEAR},
    {"a vehicle group's waypoint 0 set into the band", Shape::vehicle_group, Tool::route, Where::band, false, nullptr,
     NEAR},
    // Put back on its own spot within the band: nothing moved, nothing told.
    {.what = "a static in the band moved onto its own spot", .shape = Shape::band_static, .tool = Tool::move,
     .to = Where::own_spot, .pack = false, .unsaid = NEAR},
    {.what = "a static in the band copied onto its own spot", .shape = Shape::band_static, .tool = Tool::clone,
     .to = Where::own_spot, .pack = false, .unsaid = NEAR},
    {.what = "a ship group in the band moved onto its own spot", .shape = Shape::band_ship, .tool = Tool::move,
     .to = Where::own_spot, .pack = false, .unsaid = NEAR},
    {.what = "a vehicle group in the band moved onto its own spot", .shape = Shape::band_vehicle, .tool = Tool::move,
     .to = Where::own_spot, .pack = false, .unsaid = NEAR},
    // On the wrong side: the refusal offers terrain_check=false, which places it as asked.
    {"a static on land moved onto a quay the shoreline draws as water", Shape::land_static, Tool::move, Where::quay,
     false, ANYWAY},
    {"a static on land copied onto a quay the shoreline draws as water", Shape::land_static, Tool::clone, Where::quay,
     false, ANYWAY},
    {"a vehicle group moved onto a quay the shoreline draws as water", Shape::vehicle_group, Tool::move, Where::quay,
     false, ANYWAY},
    {"a vehicle group copied onto a quay the shoreline draws as water", Shape::vehicle_group, Tool::clone,
     Where::quay, false, ANYWAY},
    {"a static on land moved out to sea", Shape::land_static, Tool::move, Where::sea, false, OVERRIDE},
    {"a vehicle group copied out to sea", Shape::vehicle_group, Tool::clone, Where::sea, true, OVERRIDE},
    {"a truck copied without a place", Shape::truck, Tool::clone, Where::none, true, OVERRIDE},
    {"an oil rig moved ashore", Shape::rig, Tool::move, Where::land, false, HULL},
    {"a ship group copied ashore", Shape::ship_group, Tool::clone, Where::land, false, HULL},
    {.what = "a static on land moved onto the quay as asked", .shape = Shape::land_static, .tool = Tool::move,
     .to = Where::quay, .pack = false, .check = false},
    {.what = "a static on land copied onto the quay as asked", .shape = Shape::land_static, .tool = Tool::clone,
     .to = Where::quay, .pack = false, .check = false},
    {.what = "a vehicle group moved onto the quay as asked", .shape = Shape::vehicle_group, .tool = Tool::move,
     .to = Where::quay, .pack = false, .check = false},
    {.what = "a vehicle group copied out to sea as asked", .shape = Shape::vehicle_group, .tool = Tool::clone,
     .to = Where::sea, .pack = true, .check = false},
    {.what = "an oil rig moved ashore as asked", .shape = Shape::rig, .tool = Tool::move, .to = Where::land,
     .pack = false, .check = false},
    {.what = "a truck copied without a place as asked", .shape = Shape::truck, .tool = Tool::clone, .to = Where::none,
     .pack = true, .check = false},
};

// A Caucasus mission without an install, over an empty terrain store or the pack.
struct World {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install;
  std::unique_ptr<test_support::TerrainStore> empty;
  std::unique_ptr<test_support::SlopeAndShoreGrid> grid;
  Server s;
  std::string id;
  explicit World(bool pack) {
    env.set("DCS_INSTALL_PATH", install.str());
    if (pack) grid = std::make_unique<test_support::SlopeAndShoreGrid>();
    else empty = std::make_unique<test_support::TerrainStore>();
    wendral::Session& session = s.pool().new_mission("Caucasus");
    id = session.session_id;
  }
  Call call(const char* tool, json args) {
    args["mission_id"] = id;
    return s.call(tool, std::move(args));
  }
  kestrix::TableRef group(std::int64_t group_id) {
    return wendral::naming::_find_group(*s.session(id).mission, group_id).group.node();
  }
};

json a_static(const char* type, const json& at) {
  return {{"country", "USA"}, {"static_type", type}, {"position", at}, {"terrain_check", false}};
}

json a_group(const char* kind, const char* type, const json& at) {
  return {{"coalition", "blue"}, {"country", "USA"}, {kind, type}, {"name", type}, {"position", at}};
}

// Places the row's shape; answers the group the tool acts on and, for a deck static, the carrier's unit id.
std::pair<std::int64_t, std::int64_t> place(World& w, Shape shape, const Places& p) {
  auto id_of = [](const Call& c) {
    EXPECT_FALSE(c.refused) << c.text;
    return c.reply.value("group_id", std::int64_t{0});
  };
  switch (shape) {
    case Shape::deck_static: {
      const Call carrier = w.call("add_ship_group", a_group("ship_type", "Stennis", xy(p.sea)));
      const std::int64_t ship = carrier.reply["unit_ids"][0].get<std::int64_t>();
      const std::int64_t jet = id_of(w.call("add_static", a_static("F-14A", xy({p.sea.x + 10, p.sea.y + 20}))));
      const kestrix::TableRef g = w.group(jet);
      g->set("linkOffset", kestrix::Value(true));
      at(g, {"route", "points", 1})->table()->set("linkUnit", kestrix::Value(ship));
      const kestrix::TableRef offsets = kestrix::Table::make();
      offsets->set("x", kestrix::Value(10.0));
      offsets->set("y", kestrix::Value(20.0));
      offsets->set("angle", kestrix::Value(0.0));
      at(g, {"units", 1})->table()->set("offsets", kestrix::Value(offsets));
      return {jet, ship};
    }
    case Shape::truck:
      return {id_of(w.call("add_vehicle_group", a_group("vehicle_type", "M 818", p.truck))), 0};
    case Shape::truck_static:
      return {id_of(w.call("add_static", a_static("M 818", p.truck))), 0};
    case Shape::land_static:
      return {id_of(w.call("add_static", a_static(".Command Center", xy(p.land)))), 0};
    case Shape::rig:
      return {id_of(w.call("add_static", a_static("Oil rig", xy(OFF_BATUMI)))), 0};
    case Shape::ship_group:
      return {id_of(w.call("add_ship_group", a_group("ship_type", "CVN_72", xy(OFF_BATUMI)))), 0};
    case Shape::vehicle_group:
      return {id_of(w.call("add_vehicle_group", a_group("vehicle_type", "M-1 Abrams", xy(p.land)))), 0};
    case Shape::band_static:
      return {id_of(w.call("add_static", a_static(".Command Center", xy(BAND)))), 0};
    case Shape::band_ship:
      return {id_of(w.call("add_ship_group", a_group("ship_type", "CVN_72", xy(BAND)))), 0};
    case Shape::band_vehicle:
      return {id_of(w.call("add_vehicle_group", a_group("vehicle_type", "M-1 Abrams", xy(BAND)))), 0};
  }
  return {0, 0};
}

TEST(Copies, EachMoveAndCopyLandsWhereItsSideAndTheShoreAllow) {
  for (const Row& row : ROWS) {
    const std::string label = std::string(row.what) + (row.pack ? " (pack)" : " (shoreline)");
    SCOPED_TRACE(label);
    World w(row.pack);
    const Places& p = row.pack ? PACK : SHORELINE;
    const auto [group, ship] = place(w, row.shape, p);
    ASSERT_NE(group, 0);
    w.s.session(w.id).dirty = false;
    const kestrix::Unit unit = wendral::naming::_find_group(*w.s.session(w.id).mission, group).group.units().front();
    const auto [ux, uy] = *unit.position();
    At to{ux, uy};
    if (row.to == Where::off_deck) to = p.off_deck;
    if (row.to == Where::land) to = p.land;
    if (row.to == Where::band) to = BAND;
    if (row.to == Where::sea) to = p.sea;
    if (row.to == Where::quay) to = OFF_BATUMI;
    json args = {{"group_id", group}};
    if (!row.check) args["terrain_check"] = false;
    const char* tool = "move_group";
    if (row.tool == Tool::move) args["position"] = xy(to);
    if (row.tool == Tool::clone) {
      tool = "clone_group";
      if (row.to != Where::none) args["offset_position"] = xy(to);
    }
    if (row.tool == Tool::route) {
      tool = "set_route";
      args["waypoints"] = json::array({{{"position", xy(to)}}});
    }
    const std::string before = saved_state(w.s.session(w.id));
    const Call r = w.call(tool, args);
    EXPECT_EQ(r.refused, row.refusal != nullptr) << r.text;
    if (r.refused) {
      if (row.refusal) EXPECT_NE(r.text.find(row.refusal), std::string::npos) << r.text;
      if (row.refusal == CHOSEN) EXPECT_NE(r.text.find(std::string(ELSEWHERE) + " Nothing was cloned."), std::string::npos) << r.text;
      EXPECT_EQ(saved_state(w.s.session(w.id)), before);
      continue;
    }
    if (row.warning) EXPECT_NE(r.reply["warnings"].dump().find(row.warning), std::string::npos) << r.reply.dump();
    if (row.unsaid) EXPECT_EQ(r.reply["warnings"].dump().find(row.unsaid), std::string::npos) << r.reply.dump();
    if (!row.tied) continue;
    // The static moved, or its copy, and whether it is tied to the carrier, standing at its source's place if so.
    const kestrix::TableRef made = w.group(row.tool == Tool::clone ? r.reply["group_id"].get<std::int64_t>() : group);
    const kestrix::Value* link = at(made, {"route", "points", 1, "linkUnit"});
    EXPECT_EQ(link != nullptr, *row.tied);
    const kestrix::Value* link_offset = at(made, {"linkOffset"});
    EXPECT_TRUE(link_offset && *link_offset == kestrix::Value(*row.tied));
    if (!*row.tied || !link) continue;
    EXPECT_EQ(*link, kestrix::Value(ship));
    EXPECT_EQ(*at(made, {"units", 1, "x"}), kestrix::Value(ux));
    EXPECT_EQ(*at(made, {"units", 1, "y"}), kestrix::Value(uy));
  }
}

}  // namespace
