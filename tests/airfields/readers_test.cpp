// The readers of a map's Radio.lua and Beacons.lua: the game's real files read whole, the layouts they accept,
// and every layout they must refuse rather than read in part.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/test_env.h"
#include "kestrix/terrain.h"
#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/install/ed_radio_beacons.h"

namespace {

namespace fs = std::filesystem;
using namespace wendral::ed_radio_beacons;
using json = nlohmann::ordered_json;
using test_support::TempDir;

const std::string kReal = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install/Mods/terrains/Caucasus";
const std::string kFixture = std::string(WENDRAL_TEST_FIXTURES) + "/airfield-install/Mods/terrains/Caucasus";

// One radio record in the game's layout around a body of fields.
std::string radio_record(const std::string& id, const std::string& body, const std::string& close = "\t};") {
  return "\t{\n\t\tradioId = '" + id + "';\n" + body + "\n" + close + "\n";
}
std::string radio_file(const std::string& records) { return "radio = {\n" + records + "}\n"; }
const std::string kVhfHi = "\t\tfrequency = {[VHF_HI] = {MODULATIONTYPE_AM, 124000000.000000}};";

std::string tacan_record(const std::string& id, const std::string& fields) {
  return "\t{\n\t\tbeaconId = '" + id + "';\n\t\ttype = BEACON_TYPE_TACAN;\n" + fields +
         "\t\tpositionGeo = { latitude = 41.5, longitude = 42.25 };\n\t};\n";
}
std::string beacon_file(const std::string& records) { return "beacons = {\n" + records + "}\n"; }

TEST(RadioReaders, TheGamesCaucasusFilesReadWhole) {
  if (!fs::exists(kReal)) GTEST_SKIP() << "no shared game install";
  const AtcMap atc = read_atc(kReal);
  ASSERT_EQ(atc.size(), 21u);
  for (const auto& [id, bands] : atc) EXPECT_EQ(bands.size(), 4u) << "airfield " << id;
  // The record's order, and frequencies in whole hertz.
  EXPECT_EQ(atc.at(12).dump(), R"({"hf":3750000,"uhf":250000000,"vhf_high":121000000,"vhf_low":38400000})");
  const TacanMap tacan = read_tacan(kReal);
  std::map<std::int64_t, std::pair<std::int64_t, std::string>> got;
  for (const auto& [id, r] : tacan) got[id] = {r.channel, r.callsign.value_or("")};
  // Batumi, Kobuleti, Kutaisi, Senaki-Kolkhi, Tbilisi-Lochini, Vaziani.
  const std::map<std::int64_t, std::pair<std::int64_t, std::string>> want = {
      {22, {16, "BTM"}}, {24, {67, "KBL"}}, {25, {44, "KTS"}}, {23, {31, "TSK"}}, {29, {25, "GTB"}}, {31, {22, "VAS"}}};
  EXPECT_EQ(got, want);
  EXPECT_DOUBLE_EQ(tacan.at(22).lat, 41.610899);
  EXPECT_DOUBLE_EQ(tacan.at(22).lon, 41.600419);
}

TEST(RadioReaders, TheJoinByDistanceHoldsForTheCatalogueAirports) {
  if (!fs::exists(kReal)) GTEST_SKIP() << "no shared game install";
  const json& rec = *wendral::ed_airfield_data::theatre_data("Caucasus");
  std::map<std::int64_t, JoinAirport> airports;
  for (const json& a : rec["airports"])
    airports[a["id"].get<std::int64_t>()] = {a["x"].get<double>(), a["y"].get<double>(), a["name"].get<std::string>()};
  const json& p = rec["projection"];
  kestrix::Projection proj({p["central_meridian"].get<double>(), p["false_easting"].get<double>(),
                            p["false_northing"].get<double>(), p["scale_factor"].get<double>()});
  JoinReport r = verify_join(kReal, airports, [&](double lat, double lon) { return proj.to_xy({lat, lon}); });
  EXPECT_EQ(r.checked, 6);
  EXPECT_EQ(r.within, 6);
  ASSERT_TRUE(r.worst_m);
  EXPECT_NEAR(*r.worst_m, 2226, 10) << "the beacon farthest from its airfield's reference point";
  EXPECT_TRUE(r.offenders.empty());
  // A tolerance below the worst distance names the airfield that breaks it; an id without an airport is named too.
  airports.erase(22);
  r = verify_join(kReal, airports, [&](double lat, double lon) { return proj.to_xy({lat, lon}); }, 1000.0);
  EXPECT_EQ(r.checked, 6);
  ASSERT_FALSE(r.offenders.empty());
  EXPECT_EQ(r.offenders[0].airport_id, 22);
  EXPECT_EQ(r.offenders[0].name, "no airport with that id");
  EXPECT_FALSE(r.offenders[0].distance_m);
}

TEST(RadioReaders, AHandWrittenMapInTheGamesLayout) {
  const AtcMap atc = read_atc(kFixture);
  ASSERT_EQ(atc.size(), 3u);  // the radio of no airfield is not read
  EXPECT_EQ(atc.at(1).size(), 4u);
  EXPECT_EQ(atc.at(2).dump(), R"({"vhf_high":122500000})");
  EXPECT_TRUE(atc.at(3).is_null()) << "an empty table is an airfield without ATC";
  const TacanMap tacan = read_tacan(kFixture);
  ASSERT_EQ(tacan.size(), 2u);  // the TACAN of no airfield is not returned
  EXPECT_EQ(tacan.at(1).channel, 0);
  EXPECT_EQ(tacan.at(1).callsign, "ALF");
  EXPECT_EQ(tacan.at(2).channel, 16);
  EXPECT_DOUBLE_EQ(tacan.at(2).lat, -43.5);
  EXPECT_DOUBLE_EQ(tacan.at(2).lon, -40.25);
}

TEST(RadioReaders, MissingFilesAreEmptyAndAFileBelowTheFolderIsFound) {
  TempDir tmp;
  EXPECT_TRUE(read_atc(tmp.dir("map")).empty());
  EXPECT_TRUE(read_tacan(tmp.str() + "/no-such-map").empty());
  EXPECT_TRUE(verify_join(tmp.dir("map"), {}, [](double, double) { return std::make_pair(0.0, 0.0); }).to_json() ==
              json::parse(R"({"checked":0,"within":0,"worst_m":null,"offenders":[]})"));
  tmp.file("map/deep/Radio.lua", radio_file(radio_record("airfield7_0", kVhfHi)));
  EXPECT_EQ(read_atc(tmp.str() + "/map").count(7), 1u);
  // The folder's own file comes before any below it.
  tmp.file("map/Radio.lua", radio_file(radio_record("airfield8_0", kVhfHi)));
  EXPECT_EQ(read_atc(tmp.str() + "/map").count(8), 1u);
}

TEST(RadioReaders, RadioRecordsAsTheyAreRead) {
  struct Case {
    const char* what;
    std::string records;
    std::string want;  // the ATC map as JSON {id: bands}
  };
  const std::string hz = "\t\tfrequency = {[UHF] = {MODULATIONTYPE_AM, 121.5}, [HF] = {MODULATIONTYPE_AM, 0.0}};";
  const Case cases[] = {
      {"a fraction is cut to whole hertz and a zero band left out", radio_record("airfield1_0", hz),
       R"({"1":{"uhf":121}})"},
      {"the later value of a band named twice wins, in the first place",
       radio_record("airfield1_0",
                    "\t\tfrequency = {[UHF] = {AM, 1.0}, [HF] = {AM, 2.0}, [UHF] = {AM, 3.0}};"),
       R"({"1":{"uhf":3,"hf":2}})"},
      {"the first record of an airfield is the one used",
       radio_record("airfield1_0", kVhfHi) + radio_record("airfield1_1", "\t\tfrequency = {};"),
       R"({"1":{"vhf_high":124000000}})"},
      {"a comment line before the id", "\t{\n\t\t-- Alpha\n\t\tradioId = 'airfield4_0';\n" + kVhfHi + "\n\t};\n",
       R"({"4":{"vhf_high":124000000}})"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    tmp.file("Radio.lua", radio_file(c.records));
    json got = json::object();
    for (const auto& [id, bands] : read_atc(tmp.str())) got[std::to_string(id)] = bands;
    EXPECT_EQ(got, json::parse(c.want)) << c.what;
  }
}

TEST(RadioReaders, LayoutsTheReadersRefuseWhole) {
  struct Case {
    const char* what;
    const char* file;
    std::string text;
    std::string message;  // after the path
  };
  const std::string ok = radio_record("airfield1_0", kVhfHi);
  const std::string tacan_ok = tacan_record("airfield1_0", "\t\tcallsign = 'AAA';\n\t\tchannel = 5;\n");
  const Case cases[] = {
      {"a record closed by two tabs runs into the next", "Radio.lua",
       radio_file(radio_record("airfield1_0", kVhfHi, "\t\t};") + radio_record("airfield2_0", kVhfHi) +
                  radio_record("airfield3_0", kVhfHi)),
       ": found 3 airfield radio ids but parsed only 2 entries. The file layout changed and the 1 missing airfields "
       "would read as having no ATC rather than as unread."},
      {"bands all zero and no empty table", "Radio.lua",
       radio_file(ok + radio_record("airfield9_0", "\t\tfrequency = {[HF] = {AM, 0.0}};") +
                  radio_record("airfield3_0", "\t\tfrequency = {[HF] = {AM, 5.0 }};")),
       ": 2 radio entries (airfield ids [3, 9]) had neither frequencies nor an empty table. The file layout changed "
       "and this reader would silently report those airfields as having no ATC."},
      {"a frequency of two points", "Radio.lua",
       radio_file(radio_record("airfield1_0", "\t\tfrequency = {[HF] = {AM, 1.2.3}};")),
       ": the frequency '1.2.3' is not a number. The file's layout changed."},
      {"the TACAN token outside a beacon head", "Beacons.lua",
       beacon_file(tacan_ok + "\t-- BEACON_TYPE_TACAN retired here\n"),
       ": 2 TACAN beacons, of which 1 are an airfield's and 0 are not by the layout this reader knows, and 1 airfield "
       "entries read in full. The file's layout changed, and the airfields it could not read would appear to have no "
       "TACAN rather than to be unread."},
      {"an airfield TACAN without a channel", "Beacons.lua",
       beacon_file(tacan_ok + tacan_record("airfield6_0", "\t\tcallsign = 'BBB';\n")),
       ": the TACAN of airfield 6 has no channel this reader can find. The file's layout changed."},
      {"a latitude that is no number", "Beacons.lua",
       beacon_file("\t{\n\t\tbeaconId = 'airfield1_0';\n\t\ttype = BEACON_TYPE_TACAN;\n\t\tchannel = 5;\n"
                   "\t\tpositionGeo = { latitude = 4-1, longitude = 42.25 };\n\t};\n"),
       ": the latitude '4-1' is not a number. The file's layout changed."},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const std::string path = tmp.file(c.file, c.text);
    try {
      if (std::string(c.file) == "Radio.lua") read_atc(tmp.str());
      else read_tacan(tmp.str());
      ADD_FAILURE() << c.what << ": read without failing";
    } catch (const LayoutChanged& e) {
      EXPECT_EQ(e.what(), path + c.message) << c.what;
    }
  }
}

TEST(RadioReaders, TacanRecordsAsTheyAreRead) {
  TempDir tmp;
  tmp.file("Beacons.lua",
           beacon_file(tacan_record("airfield3_0", "\t\tchannel = 0;\n") +
                       tacan_record("airfield3_1", "\t\tcallsign = 'lo';\n\t\tchannel = 127;\n") +
                       tacan_record("ship_7", "\t\tchannel = 40;\n") +
                       "\t{\n\t\tbeaconId = 'airfield3_2';\n\t\ttype = BEACON_TYPE_VOR;\n\t};\n"));
  const TacanMap got = read_tacan(tmp.str());
  ASSERT_EQ(got.size(), 1u);
  // The later entry of an airfield is kept; channels outside 1-126 pass through; other heads are not returned.
  EXPECT_EQ(got.at(3).channel, 127);
  EXPECT_EQ(got.at(3).callsign, "lo");
}

TEST(RadioReaders, AnUnreadableFileIsNoLayoutFault) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir tmp;
  const std::string path = tmp.file("Radio.lua", radio_file(radio_record("airfield1_0", kVhfHi)));
  fs::permissions(path, fs::perms::none);
  EXPECT_THROW(read_atc(tmp.str()), std::system_error);
}

}  // namespace
