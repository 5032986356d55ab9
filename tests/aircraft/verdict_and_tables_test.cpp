// Tests of the player-flyable verdict, the property lists and the warehouse wsType table.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "wendral/gamedata/ed_aircraft_properties.h"
#include "wendral/gamedata/ed_aircraft_types.h"
#include "wendral/gamedata/ed_aircraft_wstypes_data.h"
#include "wendral/gamedata/flyable_aircraft.h"

namespace {

using json = nlohmann::ordered_json;
namespace fa = wendral::flyable_aircraft;

TEST(FlyableVerdict, ListsDecideShippedTypes) {
  struct Case {
    const char* id;
    // No value means that the type is on neither list, which is a different answer from "ai_only".
    std::optional<std::string> verdict;
  };
  // Ids must match exactly, including case: "F-14B" is on the flyable list, but "f-14b" has no
  // verdict. Names that look alike can differ too, as "F/A-18C" is AI only while "FA-18C_hornet"
  // is flyable.
  const Case cases[] = {
      {"F-14BU", "flyable"},       {"B-52H", "ai_only"}, {"F/A-18C", "ai_only"}, {"FA-18C_hornet", "flyable"},
      {"A-10C", "flyable"},        {"TF-51D", "flyable"}, {"Mirage-F1EE", "flyable"}, {"Mirage-F1C", "ai_only"},
      {"Some_Mod_Jet", std::nullopt}, {"", std::nullopt}, {"f-14b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fa::verdict(c.id), c.verdict) << c.id;
  EXPECT_EQ(fa::FLYABLE().size(), 78u);
  EXPECT_EQ(fa::AI_ONLY().size(), 93u);
  // No type may be on both lists, or its verdict would depend on which list is asked first.
  for (const auto& id : fa::FLYABLE()) EXPECT_FALSE(fa::AI_ONLY().contains(id)) << id;
  // A type that enters the shipped table without being put on one of the two lists fails here.
  for (const json& r : wendral::ed_aircraft_types::TYPES())
    EXPECT_TRUE(fa::verdict(r["id"].get<std::string>()).has_value()) << r["id"] << " has no verdict";
}

TEST(FlyableVerdict, BothListsWhole) {
  // The comparator is part of the set's type, and two sets compare only when their types are the
  // same, so it has to match that of FLYABLE().
  const std::set<std::string, std::less<>> flyable = {
      "A-10A", "A-10C", "A-10C_2", "AH-64D_BLK_II", "AJS37", "AV8BNA", "Bf-109K-4", "C-101CC", "C-101EB",
      "C-130J-30", "CH-47Fbl1", "Christen Eagle II", "F-100D", "F-104G", "F-14A-135-GR", "F-14A-135-GR-Early",
      "F-14A-95-GR", "F-14B", "F-14BU", "F-15C", "F-15ESE", "F-16C_50", "F-4E-45MC", "F-5E-3", "F-5E-3_FC",
      "F-86F Sabre", "F-86F_FC", "F4U-1D", "F4U-1D_CW", "FA-18C_hornet", "FW-190A8", "FW-190D9", "I-16", "J-11A",
      "JF-17", "Ka-50", "Ka-50_3", "L-39C", "L-39ZA", "La-7", "M-2000C", "MB-339A", "MB-339APAN", "Mi-24P", "Mi-8MT",
      "MiG-15bis", "MiG-15bis_FC", "MiG-19P", "MiG-21Bis", "MiG-29 Fulcrum", "MiG-29A", "MiG-29G", "MiG-29S",
      "Mirage-F1BE", "Mirage-F1CE", "Mirage-F1EE", "Mirage-F1M-CE", "Mirage-F1M-EE", "MosquitoFBMkVI", "OH58D",
      "P-47D-30", "P-47D-30bl1", "P-47D-40", "P-51D", "P-51D-30-NA", "SA342L", "SA342M", "SA342Minigun",
      "SA342Mistral", "SpitfireLFMkIX", "SpitfireLFMkIXCW", "Su-25", "Su-25T", "Su-27", "Su-33", "TF-51D", "UH-1H",
      "Yak-52",};
  const std::set<std::string, std::less<>> ai_only = {
      "A-20G", "A-50", "A6E", "AH-1W", "AH-64A", "AH-64D", "An-26B", "An-30M", "B-17G", "B-1B", "B-52H", "C-130",
      "C-17A", "C-47", "CH-47D", "CH-53E", "CHAP_TigerUHT", "E-2C", "E-3A", "F-117A", "F-14A", "F-15E", "F-16A",
      "F-16A MLU", "F-16C bl.50", "F-16C bl.52d", "F-4E", "F-5E", "F/A-18A", "F/A-18C", "Falcon_Gyrocopter", "H-6J",
      "Hawk", "IL-76MD", "IL-78M", "Ju-88A4", "KC-135", "KC130", "KC135MPRS", "KJ-2000", "Ka-27", "MQ-9 Reaper",
      "Mi-24V", "Mi-26", "Mi-28N", "MiG-23MLD", "MiG-25PD", "MiG-25RBT", "MiG-27K", "MiG-31", "Mirage 2000-5",
      "Mirage-F1AD", "Mirage-F1AZ", "Mirage-F1B", "Mirage-F1BD", "Mirage-F1BQ", "Mirage-F1C", "Mirage-F1C-200",
      "Mirage-F1CG", "Mirage-F1CH", "Mirage-F1CJ", "Mirage-F1CK", "Mirage-F1CR", "Mirage-F1CT", "Mirage-F1CZ",
      "Mirage-F1DDA", "Mirage-F1ED", "Mirage-F1EDA", "Mirage-F1EH", "Mirage-F1EQ", "Mirage-F1JA", "OH-58D", "QF-4E",
      "RQ-1A Predator", "S-3B", "S-3B Tanker", "SH-3W", "SH-60B", "Su-17M4", "Su-24M", "Su-24MR", "Su-25TM", "Su-30",
      "Su-34", "Tornado GR4", "Tornado IDS", "Tu-142", "Tu-160", "Tu-22M3", "Tu-95MS", "UH-60A", "WingLoong-I",
      "Yak-40",};
  // Both lists are pinned name by name. A change to either one has to be made here as well, and in
  // the counts of the test above when its size changes.
  EXPECT_EQ(fa::FLYABLE(), flyable);
  EXPECT_EQ(fa::AI_ONLY(), ai_only);
}

TEST(AircraftPropertyLists, TellingEntries) {
  namespace p = wendral::ed_aircraft_properties;
  EXPECT_EQ(p::stamps().dcs_version, "2.9.27.25183");
  EXPECT_FALSE(p::stamps().source.has_value());
  // Asking for a type without a key gives an empty list, so callers can loop over the result
  // without checking for the type first.
  EXPECT_TRUE(p::entries_for("A-10A").empty()) << "a type without properties has no key";
  EXPECT_FALSE(p::TYPES().contains("A-10A"));

  const json& a10c2 = p::entries_for("A-10C_2");
  ASSERT_EQ(a10c2.size(), 4u);
  EXPECT_EQ(a10c2[0]["id"], "HelmetMountedDevice");
  EXPECT_EQ(a10c2[0]["player_only"], true);
  EXPECT_EQ(a10c2[3]["id"], "SADL_TN");
  EXPECT_EQ(a10c2[3]["max_length"], 4);
  EXPECT_EQ(a10c2[3]["has_get_default"], true);
  // The key is there but null: has_get_default marks a property whose default is worked out rather
  // than stored. SADL_TN is one of those that the default rules compute from the unit and group
  // numbers.
  EXPECT_TRUE(a10c2[3]["default"].is_null());
  EXPECT_TRUE(p::entries_for("A-10C")[0]["max_length"].is_null());

  const std::set<std::string> controls = {"comboList", "checkbox", "editbox", "spinbox", "slider"};
  // The names are compared as a vector against an ordered object, so each entry must have all six
  // keys in this order, with null where there is no value.
  const std::vector<std::string> keys = {"id", "control", "default", "player_only", "max_length", "has_get_default"};
  for (auto it = p::TYPES().begin(); it != p::TYPES().end(); ++it)
    for (const json& e : it.value()) {
      std::vector<std::string> got;
      // "random" is the one key an entry may have or lack, so it is left out of the comparison.
      for (auto k = e.begin(); k != e.end(); ++k)
        if (k.key() != "random") got.push_back(k.key());
      EXPECT_EQ(got, keys) << it.key();
      EXPECT_TRUE(controls.contains(e["control"].get<std::string>())) << it.key();
      // A worked-out default occurs only on a text field. The reverse is not required: an editbox
      // may have a fixed default.
      if (e["has_get_default"] == true) {
        EXPECT_EQ(e["control"], "editbox") << it.key();
      }
    }
  const json& uh = p::entries_for("UH-1H");
  ASSERT_EQ(uh.size(), 5u);
  EXPECT_EQ(uh[1]["id"], "GunnersAISkill");
  // The default keeps its JSON type: here it is the number 90, not the text "90".
  EXPECT_EQ(uh[1]["default"], 90);
  EXPECT_EQ(uh[4]["player_only"], true);
}

TEST(WarehouseWsTypes, TellingRowsAndCategory) {
  namespace w = wendral::ed_aircraft_wstypes_data;
  using W = w::WsType;
  EXPECT_EQ(w::stamps().source, "the game's unit database of DCS 2.9.27.25183, dumped from the running game (unit-db/), through record_from_export");
  EXPECT_EQ(w::wstype("A-10A"), (W{1, 1, 6, 17}));
  EXPECT_EQ(w::wstype("CH-47D"), (W{1, 2, 25, 159}));
  // Two types may share the same four numbers, so a wsType does not lead back to a single type.
  EXPECT_EQ(w::wstype("F-16A MLU"), w::wstype("F-16A"));
  EXPECT_EQ(w::wstype("F-16C bl.52d"), (W{1, 1, 1, 7}));
  // The second number tells the kind of aircraft: 1 for a plane and 2 for a helicopter.
  EXPECT_EQ((*w::wstype("UH-1H"))[1], 2) << "helicopter";
  EXPECT_EQ((*w::wstype("KC135MPRS"))[1], 1) << "plane";
  EXPECT_FALSE(w::wstype("Some_Mod_Jet").has_value());

  // The empty text sorts before every key, so the first comparison holds by itself.
  std::string previous;
  for (auto it = w::WSTYPES().begin(); it != w::WSTYPES().end(); ++it) {
    std::string folded = it.key();
    // tolower is defined only for values of unsigned char and EOF, so a plain char, which may be
    // negative, is cast first.
    for (auto& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_LE(previous, folded) << "ordered without regard to case";
    previous = folded;
    // This has to stop the test when it fails, because the next lines read elements by index.
    ASSERT_EQ(it.value().size(), 4u);
    EXPECT_EQ(it.value()[0], 1);
    EXPECT_TRUE(it.value()[1] == 1 || it.value()[1] == 2);
    // A type with warehouse numbers must also have a verdict, which keeps this table and the two
    // lists in step.
    EXPECT_TRUE(fa::verdict(it.key()).has_value()) << it.key() << " is an aircraft of the catalogue";
  }
}

}  // namespace
