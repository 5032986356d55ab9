// Snapshot tables: packing and unpacking, the stamps of every shipped table, and the shared registries.
#include <gtest/gtest.h>

#include <set>

#include <string>

#include "wendral/install/dcs_version.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/snapshot.h"

namespace {

using json = nlohmann::ordered_json;
using namespace wendral;

TEST(Snapshot, PackedTextRoundTripsAndIsCompactSortedAscii) {
  json value = json::parse(R"({"b": [1, 2.5, "Zürich"], "a": {"y": null, "x": true}})");
  std::string text = snapshot::pack(value);
  json back = snapshot::unpack(text);
  EXPECT_EQ(back.dump(), R"({"a":{"x":true,"y":null},"b":[1,2.5,"Zürich"]})");
  EXPECT_TRUE(back["b"][0].is_number_integer());
  EXPECT_TRUE(back["b"][1].is_number_float());
  // Python's zlib and base64 of json.dumps(sort_keys=True, separators=(',', ':')) of {"a":[1,"\u00e9"]}.
  EXPECT_EQ(snapshot::unpack("eJyrVkpUsoo21FGKKTUwSLVUiq0FAC4lBQA=").dump(), R"({"a":[1,"é"]})");
}

TEST(Snapshot, DamagedPackedTextFailsWithTheDecoderError) {
  std::string good = snapshot::pack(json{{"k", "v"}});
  for (std::string bad : {std::string("not base64!"), good.substr(0, good.size() - 4),
                          snapshot::pack(json{{"k", "v"}}).replace(8, 4, "AAAA")}) {
    EXPECT_THROW(snapshot::unpack(bad), std::exception) << bad;
  }
}

TEST(Snapshot, EveryShippedTableCarriesTheStampsTheVersionComparisonReads) {
  // The tables generated from the game's unit-database dump carry its version; the airfield catalogue
  // (map frames of 2.9.33) and the tables no export holds keep the documented stamps.
  const std::set<std::string_view> from_dump = {
      "ed_unit_types",      "ed_export_data",     "ed_speed_table",   "ed_aircraft_types",
      "ed_aircraft_properties", "ed_gun_ammo_data", "ed_fuel_data",    "ed_aircraft_wstypes_data",
      "ed_required_modules_data", "ed_callnames_data", "ed_vehicles_data", "ed_unit_gates_data",
      "ed_tow_data",        "ed_unit_rates_data", "ed_human_radio_data", "ed_launcher_settings_data",
      "ed_static_objects_data"};
  for (std::string_view module : dcs_version::SNAPSHOT_MODULES) {
    snapshot::Stamps s = snapshot::stamps(module);
    bool dumped = from_dump.count(module) > 0;
    EXPECT_EQ(s.built, dumped || module == "ed_airfield_data" ? "2026-12-19" : "2026-12-09") << module;
    EXPECT_EQ(dcs_version::normalise(std::optional<std::string>(s.dcs_version)).value_or(""),
              dumped ? "2.9.27.25183" : "2.9.33.31054") << module;
  }
  EXPECT_EQ(dcs_version::data().value_or(""), "2.9.27.25183");
  auto coalitions = snapshot::stamps("ed_default_coalitions_data");
  EXPECT_FALSE(coalitions.export_dcs_version);
  EXPECT_EQ(coalitions.source.value_or(""), "MissionEditor/data/scripts/default_coalitions.lua");
  for (const char* m : {"ed_export_data", "ed_callnames_data", "ed_unit_types", "ed_vehicles_data",
                        "ed_unit_rates_data", "ed_required_modules_data"}) {
    auto s = snapshot::stamps(m);
    EXPECT_EQ(s.export_dcs_version.value_or(""), "2.9.27.25183") << m;
    EXPECT_TRUE(s.source) << m;
  }
}

TEST(Snapshot, PackedTablesAreOneSharedTableThatRowsCanBeAddedTo) {
  json& first = ed_export_data::radios();
  ASSERT_FALSE(first.contains("Mod-Plane"));
  first["Mod-Plane"] = json::array({{{"index", 1}, {"name", "Mod radio"}, {"channels", 20},
                                     {"range", {{"min", 225}, {"max", 400}}}}});
  EXPECT_EQ(&ed_export_data::radios(), &first);
  EXPECT_EQ(ed_export_data::radios()["Mod-Plane"][0]["name"], "Mod radio");
  first.erase("Mod-Plane");
  EXPECT_THROW(snapshot::literal("ed_export_data", "NO_SUCH_TABLE"), std::runtime_error);
}

}  // namespace
