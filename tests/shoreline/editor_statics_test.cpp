// Every static of the shared editor-saved missions, without a terrain pack, with and without the game's install:
// moved onto its own spot and cloned in place it is taken, and add_static of each static type a file holds, at a
// place the file stands it, is taken too; and every ship, vehicle and static copied without a place is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/triggers/tree_clear.h"

namespace {

using namespace write_test;

// An empty terrain store, and the shared partial install or none.
struct Machine {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir empty, store;
  explicit Machine(bool install) {
    env.set("DCS_INSTALL_PATH", install ? (fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install").string() : empty.str());
    env.set("WENDRAL_DATA_DIR", store.str());
  }
};

// The first sentence of the refusal a copy that clears trees under it (a FARP's) gets without the trigger
// definitions of an install.
std::string without_definitions() {
  try {
    wendral::tree_clear::require_definitions_before_building({std::string("FARP")}, std::nullopt);
  } catch (const std::exception& e) {
    const std::string text = e.what();
    return text.substr(0, text.find(". ") + 1);
  }
  return "";
}

json xy(const std::pair<double, double>& p) { return {{"x", p.first}, {"y", p.second}}; }

// Opens each shared editor-saved mission in turn (those that open), gives `visit` its file name and session id, and
// closes it.
void each_mission(Server& s, const std::function<void(const std::string&, const std::string&)>& visit) {
  for (const auto& entry : fs::directory_iterator(fs::path(WENDRAL_SHARED_FIXTURES) / "miz")) {
    if (entry.path().extension() != ".miz") continue;
    const std::string file = entry.path().filename().string();
    std::string id;
    try {
      id = s.open(file);
    } catch (const std::exception&) {
      continue;
    }
    visit(file, id);
    s.pool().close(id);
  }
}

TEST(EditorStatics, EveryStaticMovedOntoItsOwnSpotAndClonedInPlaceIsTaken) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared fixtures";
  for (const bool install : {false, true}) {
    SCOPED_TRACE(install ? "with the install" : "without the install");
    Machine machine(install);
    const std::string no_definitions = without_definitions();
    Server s;
    std::size_t statics = 0, moves_refused = 0, clones_refused = 0, clones_without_install = 0, types_refused = 0;
    std::set<std::string> types;
    std::vector<std::string> refused;
    each_mission(s, [&](const std::string& file, const std::string& id) {
      struct Placed {
        std::int64_t group;
        std::string name, type, country;
        bool neutral;
        std::pair<double, double> at;
      };
      std::vector<Placed> placed;
      for (const auto& rec : wendral::naming::all_groups(*s.session(id).mission)) {
        if (rec.category != "static" || rec.group.units().empty()) continue;
        const kestrix::Unit unit = rec.group.units().front();
        if (!unit.position()) continue;
        placed.push_back({rec.group.id().value_or(0), rec.group.name().value_or(""),
                          kestrix::text_field(*unit.node(), "type").value_or(""), rec.country.name().value_or(""),
                          rec.coalition == "neutrals", *unit.position()});
      }
      std::set<std::string> types_here;
      for (const Placed& p : placed) {
        ++statics;
        const std::string what = file + ": static group " + std::to_string(p.group) + " ('" + p.name + "', " + p.type + ")";
        const Call moved = s.call("move_group", {{"mission_id", id}, {"group_id", p.group}, {"position", xy(p.at)}});
        if (moved.refused && ++moves_refused) refused.push_back(what + " moved onto its own spot: " + moved.text);
        if (p.neutral) continue;  // a neutral country's groups are never copied
        const Call cloned =
            s.call("clone_group", {{"mission_id", id}, {"group_id", p.group}, {"offset_position", xy(p.at)}});
        if (cloned.refused && !install && !no_definitions.empty() && cloned.text.rfind(no_definitions, 0) == 0) {
          ++clones_without_install;
        } else if (cloned.refused && ++clones_refused) {
          refused.push_back(what + " cloned in place: " + cloned.text);
        }
        if (!types_here.insert(p.type).second) continue;
        types.insert(p.type);
        const Call added = s.call("add_static", {{"mission_id", id}, {"country", p.country}, {"static_type", p.type},
                                                 {"position", xy(p.at)}, {"terrain_check", false}});
        if (added.refused && ++types_refused) refused.push_back(what + ": add_static of its type: " + added.text);
      }
    });
    std::cout << (install ? "with" : "without") << " the install: " << statics << " statics, " << moves_refused
              << " refused moved onto their own spot, " << clones_refused << " refused cloned in place ("
              << clones_without_install << " FARP copies refused for the missing install), " << types_refused
              << " of " << types.size() << " static types refused to add_static\n";
    std::string listed;
    for (const std::string& r : refused) listed += "\n  " + r;
    EXPECT_TRUE(refused.empty()) << "refused:" << listed;
  }
}

// Every ship, vehicle and static of the shared editor-saved missions copied without a place, without a terrain
// pack: each is checked where it lands as a copy given that place is, refused or told of the shore's band alike.
TEST(EditorStatics, EveryShipVehicleAndStaticCopiedWithoutAPlaceIsCheckedWhereItLands) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared fixtures";
  Machine machine(true);
  Server s;
  std::map<std::string, std::size_t> copies, near, refused;
  auto near_shore = [](const Call& c) {
    return c.reply.value("warnings", json::array()).dump().find(" m from the shoreline; within ") != std::string::npos;
  };
  each_mission(s, [&](const std::string& file, const std::string& id) {
    struct Source {
      std::string category;
      std::int64_t group;
      std::pair<double, double> at;
    };
    std::vector<Source> sources;
    for (const auto& rec : wendral::naming::all_groups(*s.session(id).mission))
      if ((rec.category == "ship" || rec.category == "vehicle" || rec.category == "static") &&
          rec.coalition != "neutrals" && !rec.group.units().empty() && rec.group.units().front().position())
        sources.push_back({rec.category, rec.group.id().value_or(0), *rec.group.units().front().position()});
    for (const Source& src : sources) {
      SCOPED_TRACE(file + ": " + src.category + " group " + std::to_string(src.group));
      ++copies[src.category];
      const Call bare = s.call("clone_group", {{"mission_id", id}, {"group_id", src.group}});
      std::pair<double, double> landed = {src.at.first, src.at.second + 500};
      if (!bare.refused)
        landed = *wendral::naming::_find_group(*s.session(id).mission, bare.reply["group_id"].get<std::int64_t>())
                      .group.units()
                      .front()
                      .position();
      const Call placed =
          s.call("clone_group", {{"mission_id", id}, {"group_id", src.group}, {"offset_position", xy(landed)}});
      EXPECT_EQ(bare.refused, placed.refused) << bare.text << " / " << placed.text;
      if (bare.refused) {
        ++refused[src.category];
        // The same refusal, naming the place the copy was given.
        const std::string closing = " Nothing was cloned.";
        ASSERT_GT(placed.text.size(), closing.size());
        const std::string why = placed.text.substr(0, placed.text.size() - closing.size());
        EXPECT_EQ(bare.text, "The copy, given no offset_position, stands 500 m east of its source, and there: " + why +
                                 " Give offset_position to put it elsewhere." + closing);
        continue;
      }
      EXPECT_EQ(near_shore(bare), near_shore(placed)) << bare.reply.dump() << " / " << placed.reply.dump();
      near[src.category] += near_shore(bare);
    }
  });
  for (const auto& [category, n] : copies)
    std::cout << category << ": " << n << " copied without a place, " << refused[category] << " refused, "
              << near[category] << " within the shore's band\n";
}

}  // namespace
