// Every static of the shared editor-saved missions, without a terrain pack, with and without the game's install:
// moved onto its own spot and cloned in place it is taken, and add_static of each static type a file holds, at a
// place the file stands it, is taken too.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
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
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".miz") continue;
      const std::string file = entry.path().filename().string();
      std::string id;
      try {
        id = s.open(file);
      } catch (const std::exception&) {
        continue;
      }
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
      s.pool().close(id);
    }
    std::cout << (install ? "with" : "without") << " the install: " << statics << " statics, " << moves_refused
              << " refused moved onto their own spot, " << clones_refused << " refused cloned in place ("
              << clones_without_install << " FARP copies refused for the missing install), " << types_refused
              << " of " << types.size() << " static types refused to add_static\n";
    std::string listed;
    for (const std::string& r : refused) listed += "\n  " + r;
    EXPECT_TRUE(refused.empty()) << "refused:" << listed;
  }
}

}  // namespace
