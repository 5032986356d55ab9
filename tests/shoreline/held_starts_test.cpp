// A helicopter starting from the ground placed within the shore's band, on a point of Batumi's quays 250 m from the
// shipped shoreline: each of the five tools that place its aircraft there (moved, copied, added, its waypoint 0
// retyped, its route given) gives the band's one sentence, and none gives it where the aircraft already stood there
// on the ground (a move onto its own spot, its route given back as read), nor to any group of the shared
// editor-saved missions moved onto its own spot or given its route back as read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "../dcs/dcs_env.h"
#include "../support/terrain_pack.h"
#include "../write/route_as_read.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/groups/naming.h"

namespace {

using namespace write_test;

struct At {
  double x, y;
};
// A Ural's point on Batumi's quays in an editor-saved mission, 250 m from the shipped shoreline; Batumi's airfield,
// well inland of the band.
const At QUAY = {-351018.09571427, 621793.52}, INLAND = {-355810.7, 617386.2};

json xy(At p) { return {{"x", p.x}, {"y", p.y}}; }
std::string lua_number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A Caucasus mission without an install or terrain pack whose USA holds the UH-1H 'Huey' (group 1, unit 1) at
// `at`, starting there from the ground (`ground`) or in the air at 500 m.
struct Heli {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install;
  test_support::TerrainStore store;
  Server s;
  std::string id;
  Heli(At at, bool ground) {
    env.set("DCS_INSTALL_PATH", install.str());
    wendral::Session& session = s.pool().new_mission("Caucasus");
    id = session.session_id;
    const std::string x = lua_number(at.x), y = lua_number(at.y);
    const std::string wp0 = ground ? "type = 'TakeOffGround', action = 'From Ground Area', alt = 0, speed = 0"
                                   : "type = 'Turning Point', action = 'Turning Point', alt = 500, speed = 50";
    const std::string text =
        "c = { { id = 2, name = 'USA', helicopter = { group = { { groupId = 1, name = 'Huey', start_time = 0, x = " +
        x + ", y = " + y + ", route = { points = { { x = " + x + ", y = " + y + ", alt_type = 'BARO', " + wp0 +
        ", ETA = 0, ETA_locked = true, speed_locked = true }, { x = " + x + ", y = " + lua_number(at.y + 20000) +
        ", alt = 500, alt_type = 'BARO', type = 'Turning Point', action = 'Turning Point', speed = 50, ETA = 0, "
        "ETA_locked = false, speed_locked = true } } }, units = { { unitId = 1, name = 'Huey-1', type = 'UH-1H', "
        "skill = 'High', x = " + x + ", y = " + y + ", alt = " + (ground ? "0" : "500") +
        ", heading = 0, psi = 0 } } } } } } }";
    kestrix::TableRef t = kestrix::loads(text);
    session.mission->mission->find("coalition")->table()->find("blue")->table()->set("country", *t->find("c"));
    session.dirty = false;
  }
  Call call(const char* tool, json args) {
    args["mission_id"] = id;
    args["group_id"] = 1;
    return s.call(tool, std::move(args));
  }
};

const char* const BAND = " m from the shoreline; within 500 m of the shore the shipped shoreline cannot tell land "
                         "from water, so it was placed as asked";

json ground_route(At at) {
  return json::array({{{"position", xy(at)}, {"type", "TakeOffGround"}},
                      {{"position", xy({at.x, at.y + 20000})}, {"altitude_m", 500}}});
}

TEST(HeldStarts, EachToolPlacingAGroundStartWithinTheBandSaysSoAndNoneWhereNothingMoved) {
  struct Row {
    const char* what;
    At stands;      // where the Huey stands before the call
    bool ground;    // starting there from the ground, else in the air
    const char* tool;
    json args;
    bool told;      // the band's sentence in the reply
  };
  const Row rows[] = {
      {"moved from inland onto the quay", INLAND, true, "move_group", {{"position", xy(QUAY)}}, true},
      {"copied onto the quay", INLAND, true, "clone_group", {{"offset_position", xy(QUAY)}}, true},
      {"an aircraft added beside it on the quay", QUAY, true, "add_unit_to_group", json::object(), true},
      {"its waypoint 0 over the quay retyped to a ground start", QUAY, false, "modify_waypoint",
       {{"waypoint_index", 0}, {"type", "TakeOffGround"}}, true},
      {"a route starting from the ground on the quay", INLAND, false, "set_route",
       {{"waypoints", ground_route(QUAY)}}, true},
      {"moved onto its own spot on the quay", QUAY, true, "move_group", {{"position", xy(QUAY)}}, false},
      {"its route given back as it stands on the quay", QUAY, true, "set_route", {{"waypoints", ground_route(QUAY)}},
       false},
      {"moved inland", QUAY, true, "move_group", {{"position", xy(INLAND)}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Heli h(row.stands, row.ground);
    const Call r = h.call(row.tool, row.args);
    ASSERT_FALSE(r.refused) << r.text;
    int said = 0;
    for (const json& w : r.reply.value("warnings", json::array()))
      if (w.is_string() && w.get<std::string>().find(BAND) != std::string::npos) {
        ++said;
        EXPECT_EQ(w.get<std::string>().rfind("Position (x=", 0), 0u) << w;
      }
    EXPECT_EQ(said, row.told ? 1 : 0) << r.reply.dump();
  }
}

// Every group of the shared editor-saved missions, without an install or terrain pack, moved onto its own spot and
// given its route back as read (each where the tool takes it): nothing is placed anew, so no reply holds the band's
// sentence.
TEST(HeldStarts, NoGroupOfTheEditorsFilesPutBackWhereItStandsIsToldOfTheBand) {
  const std::filesystem::path dir = std::filesystem::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
  dcs_test::ScopedEnv env;
  dcs_test::TempDir install;
  env.set("DCS_INSTALL_PATH", install.str());
  test_support::TerrainStore store;
  Server s;
  std::size_t moved = 0, sent = 0;
  std::vector<std::string> told;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".miz") continue;
    const std::string file = entry.path().filename().string();
    const std::string id = s.pool().open(entry.path().string()).session_id;
    for (const wendral::naming::GroupRecord& rec : wendral::naming::all_groups(*s.session(id).mission)) {
      const std::int64_t gid = rec.group.id().value_or(0);
      const auto units = rec.group.units();
      if (units.empty() || !units.front().position()) continue;
      const auto [x, y] = *units.front().position();
      auto said = [&](const Call& c, const char* how) {
        if (!c.refused && c.reply.value("warnings", json::array()).dump().find(" m from the shoreline; within ") !=
                              std::string::npos)
          told.push_back(file + ": group " + std::to_string(gid) + " " + how + ": " + c.reply["warnings"].dump());
        return !c.refused;
      };
      moved += said(s.call("move_group", {{"mission_id", id}, {"group_id", gid}, {"position", xy({x, y})}}),
                    "moved onto its own spot");
      if (rec.category == "static") continue;
      const Call read = s.call("get_route", {{"mission_id", id}, {"group_id", gid}});
      if (read.refused || read.reply["waypoints"].empty()) continue;
      sent += said(s.call("set_route", {{"mission_id", id}, {"group_id", gid}, {"waypoints", waypoints_as_read(read)}}),
                   "given its route back");
    }
    s.pool().close(id);
  }
  EXPECT_GT(moved + sent, 0u);
  std::cout << "[ put back ] " << moved << " groups moved onto their own spot, " << sent << " routes given back\n";
  std::string listed;
  for (const std::string& t : told) listed += "\n  " + t;
  EXPECT_TRUE(told.empty()) << told.size() << " told of the band:" << listed;
}

}  // namespace
