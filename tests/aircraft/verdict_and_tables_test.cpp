// Tests of the player-flyable verdict, the property lists and the warehouse wsType table.
#include <gtest/gtest.h>

#include <optional>

#include "wendral/ed_aircraft_properties.h"
#include "wendral/ed_aircraft_types.h"
#include "wendral/ed_aircraft_wstypes_data.h"
#include "wendral/flyable_aircraft.h"

namespace {

using json = nlohmann::ordered_json;
namespace fa = wendral::flyable_aircraft;

TEST(FlyableVerdict, ListsDecideShippedTypes) {
  struct Case {
    const char* id;
    std::optional<std::string> verdict;
  };
  const Case cases[] = {
      {"F-14BU", "flyable"},       {"B-52H", "ai_only"}, {"F/A-18C", "ai_only"}, {"FA-18C_hornet", "flyable"},
      {"A-10C", "flyable"},        {"TF-51D", "flyable"}, {"Mirage-F1EE", "flyable"}, {"Mirage-F1C", "ai_only"},
      {"Some_Mod_Jet", std::nullopt}, {"", std::nullopt}, {"f-14b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fa::verdict(c.id), c.verdict) << c.id;
  EXPECT_EQ(fa::FLYABLE().size(), 78u);
  EXPECT_EQ(fa::AI_ONLY().size(), 93u);
  for (const auto& id : fa::FLYABLE()) EXPECT_FALSE(fa::AI_ONLY().contains(id)) << id;
  for (const json& r : wendral::ed_aircraft_types::TYPES())
    EXPECT_TRUE(fa::verdict(r["id"].get<std::string>()).has_value()) << r["id"] << " has no verdict";
}

TEST(AircraftPropertyLists, TellingEntries) {
  namespace p = wendral::ed_aircraft_properties;
  EXPECT_EQ(p::stamps().dcs_version, "2.9.33.31054.1");
  EXPECT_FALSE(p::stamps().source.has_value());
  EXPECT_TRUE(p::entries_for("A-10A").empty()) << "a type without properties has no key";
  EXPECT_FALSE(p::TYPES().contains("A-10A"));

  const json& a10c2 = p::entries_for("A-10C_2");
  ASSERT_EQ(a10c2.size(), 4u);
  EXPECT_EQ(a10c2[0]["id"], "HelmetMountedDevice");
  EXPECT_EQ(a10c2[0]["player_only"], true);
  EXPECT_EQ(a10c2[3]["id"], "SADL_TN");
  EXPECT_EQ(a10c2[3]["max_length"], 4);
  EXPECT_EQ(a10c2[3]["has_get_default"], true);
  EXPECT_TRUE(a10c2[3]["default"].is_null());
  EXPECT_TRUE(p::entries_for("A-10C")[0]["max_length"].is_null());

  const std::set<std::string> controls = {"comboList", "checkbox", "editbox", "spinbox", "slider"};
  const std::vector<std::string> keys = {"id", "control", "default", "player_only", "max_length", "has_get_default"};
  for (auto it = p::TYPES().begin(); it != p::TYPES().end(); ++it)
    for (const json& e : it.value()) {
      std::vector<std::string> got;
      for (auto k = e.begin(); k != e.end(); ++k)
        if (k.key() != "random") got.push_back(k.key());
      EXPECT_EQ(got, keys) << it.key();
      EXPECT_TRUE(controls.contains(e["control"].get<std::string>())) << it.key();
      if (e["has_get_default"] == true) EXPECT_EQ(e["control"], "editbox") << it.key();
    }
  const json& uh = p::entries_for("UH-1H");
  ASSERT_EQ(uh.size(), 5u);
  EXPECT_EQ(uh[1]["id"], "GunnersAISkill");
  EXPECT_EQ(uh[1]["default"], 90);
  EXPECT_EQ(uh[4]["player_only"], true);
}

TEST(WarehouseWsTypes, TellingRowsAndCategory) {
  namespace w = wendral::ed_aircraft_wstypes_data;
  using W = w::WsType;
  EXPECT_EQ(w::stamps().source, "unit_db_v4_after_editor.json");
  EXPECT_EQ(w::wstype("A-10A"), (W{1, 1, 6, 17}));
  EXPECT_EQ(w::wstype("CH-47D"), (W{1, 2, 25, 159}));
  EXPECT_EQ(w::wstype("F-16A MLU"), w::wstype("F-16A"));
  EXPECT_EQ(w::wstype("F-16C bl.52d"), (W{1, 1, 1, 7}));
  EXPECT_EQ((*w::wstype("UH-1H"))[1], 2) << "helicopter";
  EXPECT_EQ((*w::wstype("KC135MPRS"))[1], 1) << "plane";
  EXPECT_FALSE(w::wstype("Some_Mod_Jet").has_value());

  std::string previous;
  for (auto it = w::WSTYPES().begin(); it != w::WSTYPES().end(); ++it) {
    std::string folded = it.key();
    for (auto& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_LE(previous, folded) << "ordered without regard to case";
    previous = folded;
    ASSERT_EQ(it.value().size(), 4u);
    EXPECT_EQ(it.value()[0], 1);
    EXPECT_TRUE(it.value()[1] == 1 || it.value()[1] == 2);
    EXPECT_TRUE(fa::verdict(it.key()).has_value()) << it.key() << " is an aircraft of the catalogue";
  }
}

}  // namespace
