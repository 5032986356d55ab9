// Tests of the aircraft table generator on a small synthetic unit-database export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "wendral/gamedata/snapshot.h"

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The parser keeps the keys in file order, which the check on the first wsType key below relies
// on. A file that is absent reads as empty text, and parsing that throws, so the test fails here.
json read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str());
}

TEST(AircraftTableGenerator, BuildsSortedPackedRecordsAndWsTypes) {
  // The process id keeps test runs that go on at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("wendral_gen_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The rows are out of order on purpose, with the lower-case type first, so that the sorting
  // shows. They also cover each way to a fourth wsType number: given, hidden with a WorldID,
  // hidden without one, and no numbers at all.
  json exported = json::parse(R"({"aircraft": [
    {"type": "b-heli", "category": "helicopter", "definition": {"rotor_diameter": 14, "attribute": [1, 2, 6, 166, "Air"]}},
    {"type": "A-Jet", "category": "plane", "definition": {"wing_span": 9.5, "attribute": [1, 1, 1, 7, "Tankers"],
     "AddPropAircraft": [{"id": "P", "control": "checkbox", "defValue": true}]}},
    {"type": "C-Jet", "category": "plane", "definition": {"wing_span": 9, "attribute": ["Air"]}},
    {"type": "D-Jet", "category": "plane", "definition": {"wing_span": 9, "WorldID": 17,
     "attribute": [1, 1, 6, "Redacted", "Battleplanes"]}},
    {"type": "E-Jet", "category": "plane", "definition": {"wing_span": 9, "attribute": [1, 1, 6, "Redacted"]}}
  ]})");
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the generator starts.
  std::ofstream(dir / "export.json") << exported.dump();
  std::string cmd = std::string(GEN_AIRCRAFT_TABLES) + " " + (dir / "export.json").string() + " " + dir.string() +
                    " 2027-01-01 2.9.40.1.1 2.9.40.1 export.json 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  json types = read(dir / "ed_aircraft_types.json");
  EXPECT_EQ(types["BUILT"], "2027-01-01");
  EXPECT_EQ(types["DCS_VERSION"], "2.9.40.1.1");
  EXPECT_EQ(types["SOURCE"], "export.json");
  // The records are stored as one packed string and have to be unpacked before they can be
  // compared.
  json records = wendral::snapshot::unpack(types["_TYPES"].get<std::string>());
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0]["id"], "A-Jet");
  EXPECT_EQ(records[1]["id"], "C-Jet");
  EXPECT_EQ(records[4]["id"], "b-heli") << "character-code order";
  // The category is the text in the attribute list, not the "plane" of the export row.
  EXPECT_EQ(records[0]["category"], "Tankers");
  EXPECT_EQ(records[0]["properties"][0]["default"], true);
  EXPECT_EQ(records[4]["helicopter"], true);

  json ws = read(dir / "ed_aircraft_wstypes_data.json")["WSTYPES"];
  ASSERT_EQ(ws.size(), 3u) << "a row without four numbers, or without WorldID where the fourth is hidden, has none";
  EXPECT_EQ(ws.begin().key(), "A-Jet");
  EXPECT_EQ(ws["b-heli"], json::parse("[1, 2, 6, 166]"));
  EXPECT_EQ(ws["D-Jet"], json::parse("[1, 1, 6, 17]")) << "the hidden fourth number is the type's WorldID";
  EXPECT_FALSE(ws.contains("E-Jet"));

  // The definition is empty, so it has neither a rotor diameter nor a wing span.
  std::ofstream(dir / "bad.json") << R"([{"type": "H", "category": "helicopter", "definition": {}}])";
  cmd = std::string(GEN_AIRCRAFT_TABLES) + " " + (dir / "bad.json").string() + " " + dir.string() +
        " 2027-01-01 a b c 2>/dev/null";
  EXPECT_NE(std::system(cmd.c_str()), 0) << "a row without its width stops the generator";
  fs::remove_all(dir);
}

}  // namespace
