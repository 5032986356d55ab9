// Map types from the shipped catalogue and from terrain-store airfield files: finding, accepting, building, refusing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "kestrix/terrain.h"
#include "wendral/text/log.h"
#include "wendral/mission/maps/terrain_registry.h"

namespace fs = std::filesystem;
namespace reg = wendral::terrain_registry;
using json = nlohmann::ordered_json;

namespace {

// A terrain store of its own, WENDRAL_DATA_DIR pointing at it, the cache emptied, the log captured.
class Registry : public ::testing::Test {
 protected:
  // The order matters: the folder and the variable must be in place before the cache is emptied,
  // and the log must be redirected before a test does its first lookup.
  void SetUp() override {
    // The process id and the test name keep the folders of tests that run side by side apart.
    root_ = fs::temp_directory_path() / ("wendral-registry-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left.
    fs::remove_all(root_);
    store_ = root_ / "store";
    fs::create_directories(store_);
    ::setenv("WENDRAL_DATA_DIR", store_.c_str(), 1);
    ::unsetenv("WENDRAL_NO_TERRAIN_DATA");
    // The cache belongs to the whole process. Without this a test could get a type that an earlier
    // one had loaded from its own store.
    reg::clear_cache();
    log_path_ = root_ / "log.txt";
    log_fd_ = ::open(log_path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    wendral::log::redirect_for_tests(log_fd_);
  }
  void TearDown() override {
    // The logger must let go of the descriptor before it is closed, or a later line would go to a
    // closed or reused one.
    wendral::log::redirect_for_tests(-1);
    ::close(log_fd_);
    ::unsetenv("WENDRAL_DATA_DIR");
    // Types loaded from this store must not answer lookups in later tests, since the folder is
    // about to vanish.
    reg::clear_cache();
    fs::remove_all(root_);
  }
  // Reads the whole log since SetUp. It grows during a test, so checks inside a loop also see the
  // lines of the earlier rounds.
  std::string log_text() const {
    std::ifstream in(log_path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& name, const std::string& text) const {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the next lookup. Binary mode keeps damaged bytes exactly as given.
    std::ofstream(store_ / name, std::ios::binary) << text;
  }
  void write_json(const std::string& name, const json& j) const { write(name, j.dump()); }

  fs::path root_, store_, log_path_;
  int log_fd_ = -1;
};

// An airfield record with the awkward values filled in: a runway whose id is null, a parking stand
// without a height, and a radio with one band of four.
json airport(int id, const std::string& name) {
  json a = json::parse(R"({"x": -5000.5, "y": 240000, "civilian": false,
    "tacan": {"channel": 16, "callsign": "BTM"},
    "atc": {"uhf": 250000000},
    "atc_none_in_dcs": true,
    "runways": [{"id": 1, "name": "04-22", "start": "04", "end": "22"},
                {"id": null, "name": "27L-36", "start": "27L", "end": "36"}],
    "slots": [{"i": 3, "x": -5010, "y": 240010, "large": true, "heli": false, "air": true, "n": "A1",
               "len": 40.5, "wid": 38, "hgt": null, "shelter": true}]})");
  a["id"] = id;
  a["name"] = name;
  return a;
}

// A small, sound data file for a map outside the catalogue, with one airfield. Tests change single
// fields of it to reach a refusal.
json record(json format, const std::string& theatre = "Testland") {
  json r = json::parse(R"({"theatre": "", "projection": {"central_meridian": 33, "false_easting": -99517,
    "false_northing": -4998115, "scale_factor": 0.9996}, "bounds": [100, -200, -300, 400], "utc_offset": [5, 30]})");
  r["theatre"] = theatre;
  // A null argument leaves the key out altogether, which is how a file without a format is made.
  if (!format.is_null()) r["format"] = format;
  r["airports"] = json::array({airport(7, "Alpha")});
  return r;
}

TEST_F(Registry, DataFileNamesMatchIgnoringCaseAndStayInsideTheStore) {
  write("iraq.airports.json", "{}");
  for (const char* name : {"Iraq", "IRAQ", "iraq"}) {
    SCOPED_TRACE(name);
    // The answer is the name as it stands on disk, not the name asked for.
    EXPECT_EQ(reg::data_path(name), store_ / "iraq.airports.json");
    EXPECT_TRUE(reg::has_data(name));
  }
  write("Kola.AIRPORTS.JSON", "{}");
  // The ending is matched without regard to case too.
  EXPECT_EQ(reg::data_path("kola"), store_ / "Kola.AIRPORTS.JSON");
  // A folder can carry a fitting name. data_path still reports it, but has_data does not accept it
  // as a file.
  fs::create_directory(store_ / "Nevada.airports.json");
  EXPECT_EQ(reg::data_path("Nevada"), store_ / "Nevada.airports.json");
  EXPECT_FALSE(reg::has_data("Nevada"));
  // With no match the path is put together from the name as given, so callers get a path even when
  // nothing is there.
  EXPECT_EQ(reg::data_path("Nowhere Land"), store_ / "Nowhere Land.airports.json");
  EXPECT_FALSE(reg::has_data("Nowhere Land"));
  // A file beside the store is never reached through a name with a folder step.
  std::ofstream(root_ / "outside.airports.json") << record(2, "../outside").dump();
  // "../outside" would reach the file just written if the name were simply joined to the store's
  // path. Both kinds of slash, a colon, bare dots and the empty name are turned down as well.
  for (const char* name : {"../outside", "..", ".", "a/b", "a\\b", "c:x", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(reg::has_data(name));
    EXPECT_EQ(reg::terrain_class(name), nullptr);
  }
  ::setenv("WENDRAL_DATA_DIR", (root_ / "missing").c_str(), 1);
  // A store folder that does not exist counts as having no data and raises no exception.
  EXPECT_FALSE(reg::has_data("Iraq2"));
  // None of these misses is an error, so the log stays empty.
  EXPECT_EQ(log_text(), "");
}

TEST_F(Registry, FormatsOneToThreeAreReadAndOnlyTwoAndThreeCarryRadio) {
  for (int format : {1, 2, 3}) {
    SCOPED_TRACE(format);
    // Each round writes the same file name, and the cached type of the round before would
    // otherwise answer.
    reg::clear_cache();
    write_json("Testland.airports.json", record(format));
    // The file declares "Testland": the declared theatre is compared with the name asked for
    // without regard to case.
    auto type = reg::terrain_class("testland");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->class_name, "Testland");
    EXPECT_TRUE(type->data_driven);
    // This flag separates the shipped catalogue from store files; data_driven is true for both.
    EXPECT_FALSE(type->ed_airfields);
    auto map = kestrix::make_terrain(type);
    ASSERT_EQ(map->airport_list().size(), 1u);
    const kestrix::Airport& a = *map->airport_list()[0];
    EXPECT_EQ(a.id, 7);
    EXPECT_EQ(a.position.x, -5000.5);
    EXPECT_EQ(a.slot_version, 2);
    ASSERT_EQ(a.runways.size(), 2u);
    // Headings come from the designators: "04" gives 40 and the other end "22" gives 220.
    EXPECT_EQ(a.runways[0].main.heading, 40);
    EXPECT_EQ(a.runways[0].opposite.heading, 220);
    EXPECT_FALSE(a.runways[1].id.has_value());
    EXPECT_EQ(a.runways[1].main.heading, 270);
    // "36" stays 360 and is not turned into 0.
    EXPECT_EQ(a.runways[1].opposite.heading, 360);
    ASSERT_EQ(a.parking_slots.size(), 1u);
    const kestrix::ParkingSlot& s = a.parking_slots[0];
    EXPECT_EQ(s.crossroad_idx, 3);
    EXPECT_EQ(s.slot_name, "A1");
    EXPECT_TRUE(s.large && s.airplanes && s.shelter && !s.helicopter);
    EXPECT_EQ(s.length, 40.5);
    EXPECT_EQ(s.width, 38);
    // A null in the file becomes an empty optional, so an unknown height cannot be mistaken for
    // zero.
    EXPECT_FALSE(s.height.has_value());
    EXPECT_FALSE(s.unit_id.has_value());
    // The file holds TACAN and radio data in each round. For format 1 they must be ignored, not
    // merely be absent.
    if (format == 1) {
      EXPECT_FALSE(a.tacan || a.tacan_callsign || a.atc_radio || a.atc_none_in_dcs);
    } else {
      EXPECT_EQ(a.tacan, 16);
      EXPECT_EQ(a.tacan_callsign, "BTM");
      ASSERT_TRUE(a.atc_radio.has_value());
      EXPECT_EQ(a.atc_radio->uhf_hz, 250000000);
      // Bands the file does not name stay empty.
      EXPECT_FALSE(a.atc_radio->hf_hz || a.atc_radio->vhf_low_hz || a.atc_radio->vhf_high_hz);
      EXPECT_TRUE(a.atc_none_in_dcs);
    }
  }
  EXPECT_NE(log_text().find("INFO wendral.terrain_registry: terrain Testland: using shipped data (1 airports) from " +
                            (store_ / "Testland.airports.json").string()),
            std::string::npos);
  EXPECT_EQ(reg::describe_source("Testland"), "shipped data (Testland.airports.json)");
}

TEST_F(Registry, UnreadableFormatsAndForeignTheatresAreIgnoredAndRemembered) {
  struct Case {
    json format;
    std::string theatre;
    std::string logged;
  };
  // The format must be a number: the text "2" is refused although the number 2 is accepted, and
  // the log quotes it to show the difference. A missing format is logged as null. Each expected
  // text is different, so the growing log cannot let one case pass on the line of another.
  const std::vector<Case> cases = {
      {4, "Testland", "is format 4, this build reads [1, 2, 3] -- ignoring it and falling back"},
      {nullptr, "Testland", "is format null, this build reads [1, 2, 3]"},
      {"2", "Testland", "is format '2', this build reads [1, 2, 3]"},
      {2, "Syria", "declares theatre 'Syria' but was looked up as 'Testland' -- ignoring it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    reg::clear_cache();
    write_json("Testland.airports.json", record(c.format, c.theatre));
    EXPECT_EQ(reg::terrain_class("Testland"), nullptr);
    EXPECT_NE(log_text().find(c.logged), std::string::npos) << log_text();
    EXPECT_EQ(reg::describe_source("Testland"), "kestrix (shipped data present but unusable -- see the log)");
  }
  // A repaired file changes nothing until the cache is emptied.
  write_json("Testland.airports.json", record(2));
  // The failure is cached like a success, so the sound file now in place is not read.
  EXPECT_EQ(reg::terrain_class("Testland"), nullptr);
  reg::clear_cache();
  EXPECT_NE(reg::terrain_class("Testland"), nullptr);
}

TEST_F(Registry, MalformedOrTruncatedFilesFallBackWithAnErrorLine) {
  // A file that loads, so that the cut or the extra bytes are the sole reason the first two cases
  // fail.
  const std::string sound = record(2).dump();
  const std::vector<std::string> bad = {
      sound.substr(0, sound.size() / 2),  // truncated
      "\xEF\xBB\xBF" + sound,              // byte-order mark
      "[1, 2]",                            // not an object
      "{\"format\": 2, \"theatre\": \"Testland\"}",  // no projection
      "{\"format\": 2, \"theatre\": \"Testland\", \"projection\": {\"central_meridian\": 1, \"false_easting\": 0, "
      "\"false_northing\": 0, \"scale_factor\": 1}, \"bounds\": [1, 2, 3], \"utc_offset\": [0, 0], \"airports\": []}",
      "{\"format\": 2, \"theatre\": \"Test\xff" "land\"}",  // not UTF-8
  };
  // The fixed start of the error entry. The cause after it differs from case to case and is not
  // compared.
  const std::string line = "ERROR wendral.terrain_registry: terrain data " + (store_ / "Testland.airports.json").string() +
                           " could not be loaded; falling back to the kestrix class if there is one\nCaused by: ";
  std::size_t logged = 0;
  for (const auto& text : bad) {
    SCOPED_TRACE(text.substr(0, 40));
    reg::clear_cache();
    write("Testland.airports.json", text);
    EXPECT_EQ(reg::terrain_class("Testland"), nullptr);
    EXPECT_EQ(reg::terrain_class("Testland"), nullptr);  // remembered: logged once
    std::size_t count = 0;
    const std::string log = log_text();
    // Counts the entries by moving the search one character past each hit.
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    // The log holds the entries of the earlier cases too, so the expected number goes up by one
    // for each file, despite the two lookups.
    EXPECT_EQ(count, ++logged) << log;
  }
  fs::remove(store_ / "Testland.airports.json");
  reg::clear_cache();
  EXPECT_EQ(reg::terrain_class("Testland"), nullptr);
  // A file that is absent is reported in other words than one that is present but unusable.
  EXPECT_EQ(reg::describe_source("Testland"), "kestrix (no shipped data for this theatre)");
}

TEST_F(Registry, ABadAirportRecordRefusesEveryInstanceAndBuildsNothingHalfway) {
  // One defect put into a sound record, and the part of the refusal that must point to it by path,
  // index and airfield name.
  struct Case {
    std::string what;
    std::function<void(json&)> spoil;
    std::string sentence_part;
  };
  const std::vector<Case> cases = {
      {"no slots", [](json& r) { r["airports"][1].erase("slots"); }, "airports[1] ('Bravo').slots is missing"},
      {"bad designator", [](json& r) { r["airports"][0]["runways"][0]["start"] = "4X"; },
       "airports[0] ('Alpha').runways[0].start ('4X') is not a runway designator"},
      {"stand size as text", [](json& r) { r["airports"][1]["slots"][0]["len"] = "40"; },
       "airports[1] ('Bravo').slots[0].len is not a number"},
      {"fractional id", [](json& r) { r["airports"][0]["id"] = 7.5; }, "airports[0] ('Alpha').id is not a whole number"},
      {"offset of a day", [](json& r) { r["utc_offset"] = {24, 0}; }, "utc_offset is a day or more"},
      {"bounds as text", [](json& r) { r["bounds"][2] = "south"; }, "bounds[2] is not a number"},
      {"projection as text", [](json& r) { r["projection"]["scale_factor"] = "0.9996"; },
       "projection value \"scale_factor\" is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reg::clear_cache();
    json r = record(3);
    // A second airfield lets a defect sit behind a sound one, which shows that the index in the
    // message is counted and not fixed at 0.
    r["airports"].push_back(airport(8, "Bravo"));
    c.spoil(r);
    write_json("Testland.airports.json", r);
    // Loading checks less than building. These files have the expected shape, so the type is made,
    // and the bad values come to light when an instance is built.
    auto type = reg::terrain_class("Testland");
    ASSERT_NE(type, nullptr);  // the type is made; its instances are refused
    // The second attempt must be refused in the same words: a failed build leaves nothing behind
    // that would let the next one pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        kestrix::make_terrain(type);
        FAIL() << "an instance was made";
      } catch (const reg::TerrainDataRefusal& e) {
        EXPECT_EQ(std::string(e.what()), "The airfield data of Testland (" + (store_ / "Testland.airports.json").string() +
                                             ") cannot be used: " + c.sentence_part + ".");
      }
    }
  }
}

TEST_F(Registry, InstancesCarryTheFrameAndAirfieldsOfTheirOwn) {
  json r = record(2);
  r["utc_offset"] = {-3, 0};
  // The three optional fields added here replace defaults. Without them the class name would be
  // "Testland", as in the format test.
  r["kestrix_class"] = "TestClass";
  r["miz_theatre"] = "TestMiz";
  r["projection_source"] = "measured";
  // Shares the name of the first airfield but has another id and position, to show that the name
  // is what tells airfields apart.
  json dup = airport(9, "Alpha");
  dup["x"] = 1;
  r["airports"].push_back(airport(8, "Bravo"));
  r["airports"].push_back(dup);
  r["airports"][0]["atc"] = json::object();
  write_json("Testland.airports.json", r);
  auto type = reg::terrain_class("Testland");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->class_name, "TestClass");
  EXPECT_EQ(type->miz_theatre_name, "TestMiz");
  EXPECT_EQ(type->description, "Testland, built at runtime from measured.");
  auto one = kestrix::make_terrain(type);
  auto two = kestrix::make_terrain(type);
  EXPECT_EQ(one->name(), "Testland");
  EXPECT_EQ(one->utc_offset(), std::chrono::hours(-3));
  // The centre is (100 - 300) / 2 = -100 in x and (-200 + 400) / 2 = 100 in y.
  EXPECT_EQ(one->map_view().center.x, (100 + -300) / 2.0);
  EXPECT_EQ(one->map_view().center.y, (-200 + 400) / 2.0);
  EXPECT_EQ(one->map_view().zoom, 1000000);
  // The second Alpha replaces the first in its place.
  ASSERT_EQ(one->airport_list().size(), 2u);
  EXPECT_EQ(one->airport_list()[0]->id, 9);
  EXPECT_EQ(one->airport_list()[0]->position.x, 1);
  EXPECT_EQ(one->airport_by_id(8)->name, "Bravo");
  // The replaced record is gone from the lookup by id as well.
  EXPECT_EQ(one->airport_by_id(7), nullptr);
  // Two instances share no airfield state.
  one->airport("Bravo")->parking_slots[0].unit_id = 5;
  // Lower case is accepted and stored as "BLUE", as the check below shows.
  EXPECT_TRUE(one->airport("Bravo")->set_coalition("blue"));
  EXPECT_FALSE(two->airport("Bravo")->parking_slots[0].unit_id.has_value());
  EXPECT_EQ(two->airport("Bravo")->coalition, "NEUTRAL");
  EXPECT_EQ(one->airport("Bravo")->coalition, "BLUE");

  reg::clear_cache();
  // The Alpha with the empty radio object was replaced above, so that case gets a file of its own.
  r["airports"] = json::array({airport(1, "Solo")});
  r["airports"][0]["atc"] = json::object();
  write_json("Testland.airports.json", r);
  auto map = kestrix::make_terrain(reg::terrain_class("Testland"));
  EXPECT_FALSE(map->airport("Solo")->atc_radio.has_value());  // an empty ATC object is no radio
}

// The minutes do not take the sign of the hours: [-3, 30] is -180 + 30 = -150 minutes, and three
// and a half hours back has to be written [-3, -30].
TEST_F(Registry, TimeOffsetsAddHoursAndMinutesEachWithItsOwnSign) {
  struct Case {
    json offset;
    std::optional<int> minutes;  // none: refused as a day or more
  };
  // The sum is what is limited, to less than 1440 minutes either way. [23, 59] gives 1439 and
  // passes, while [23, 60] and [0, 1440] reach 1440 and are refused. Whole numbers written as 5.0
  // are accepted.
  const std::vector<Case> cases = {
      {{5, 30}, 5 * 60 + 30},   {{-3, 0}, -3 * 60},  {{-3, -30}, -3 * 60 - 30}, {{-3, 30}, -3 * 60 + 30},
      {{0, -30}, -30},          {{0, 0}, 0},          {{23, 59}, 23 * 60 + 59},  {{-23, -59}, -(23 * 60 + 59)},
      {{5.0, 30.0}, 5 * 60 + 30}, {{24, 0}, std::nullopt}, {{-24, 0}, std::nullopt}, {{23, 60}, std::nullopt},
      {{0, 1440}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset.dump());
    reg::clear_cache();
    json r = record(2);
    r["utc_offset"] = c.offset;
    write_json("Testland.airports.json", r);
    auto type = reg::terrain_class("Testland");
    ASSERT_NE(type, nullptr);
    if (c.minutes) {
      EXPECT_EQ(kestrix::make_terrain(type)->utc_offset(), std::chrono::minutes(*c.minutes));
    } else {
      EXPECT_THROW(kestrix::make_terrain(type), reg::TerrainDataRefusal);
    }
  }
}

TEST(RunwayDesignators, HeadingsFromDesignators) {
  // The digits times ten give the heading and trailing letters are dropped, so "7R" is 70 and
  // "25LR" is 250. Without digits the result is 0. A letter not in use, a letter in front, a sign
  // or a number too large gives no heading at all.
  const std::vector<std::pair<const char*, std::optional<int>>> cases = {
      {"04", 40}, {"22", 220}, {"27L", 270}, {"36", 360}, {"7R", 70}, {"25LR", 250}, {"L", 0}, {"C", 0},
      {"", 0},    {"4X", std::nullopt}, {"l4", std::nullopt}, {"-5", std::nullopt}, {"99999999999", std::nullopt},
  };
  for (const auto& [d, h] : cases) {
    SCOPED_TRACE(d);
    EXPECT_EQ(reg::designator_heading(d), h);
  }
}

TEST_F(Registry, ShippedMapsAnswerFirstUnderEveryName) {
  auto a = reg::terrain_class("Caucasus");
  ASSERT_NE(a, nullptr);
  // Compares pointers: both spellings share one cached type.
  EXPECT_EQ(reg::terrain_class("caucasus"), a);
  EXPECT_TRUE(a->ed_airfields && a->data_driven);

  auto germany = reg::terrain_class("Germany");
  auto germany_cw = reg::terrain_class("GermanyCW");
  ASSERT_NE(germany, nullptr);
  ASSERT_NE(germany_cw, nullptr);
  // The two names of this map give separate types with equal content. Comparing type pointers is
  // therefore no way to ask whether two lookups mean the same map.
  EXPECT_NE(germany, germany_cw);
  for (const auto& t : {germany, germany_cw}) {
    EXPECT_EQ(t->class_name, "Germany");
    EXPECT_EQ(t->miz_theatre_name, "GermanyCW");
    EXPECT_EQ(kestrix::make_terrain(t)->name(), "GermanyCW");
  }
  EXPECT_EQ(kestrix::make_terrain(reg::terrain_class("Sinai"))->miz_theatre_name(), "SinaiMap");
  for (const char* name : {"Iraq", "Afghanistan", "MarianaIslandsWWII"}) {
    SCOPED_TRACE(name);
    auto t = reg::terrain_class(name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->class_name, name);
    EXPECT_TRUE(t->ed_airfields);
    EXPECT_EQ(reg::describe_source(name), "ED's airfields shipped in the client (ed_airfield_data)");
  }
  // The shipped record wins over a data file of the same map.
  write_json("Caucasus.airports.json", record(2, "Caucasus"));
  // Without this the cached type would answer and the new file would never be put to the test.
  reg::clear_cache();
  EXPECT_TRUE(reg::terrain_class("Caucasus")->ed_airfields);

  // The type was fetched before the cache was emptied and still builds maps, so it does not depend
  // on its cache entry.
  auto map = kestrix::make_terrain(a);
  EXPECT_EQ(map->utc_offset(), std::chrono::hours(4));
  const kestrix::Airport* anapa = map->airport_by_id(12);
  ASSERT_NE(anapa, nullptr);
  EXPECT_EQ(anapa->name, "Anapa-Vityazevo");
  ASSERT_TRUE(anapa->atc_radio.has_value());
  EXPECT_EQ(anapa->atc_radio->vhf_low_hz, 38400000);
  EXPECT_FALSE(anapa->atc_none_in_dcs);
  EXPECT_FALSE(anapa->tacan.has_value());

  ::setenv("WENDRAL_NO_TERRAIN_DATA", "0", 1);
  reg::clear_cache();
  // The switch was set to "0" and still counts as set: its presence matters, not its value.
  EXPECT_EQ(reg::describe_source("Caucasus"), "kestrix (data-driven path disabled by env)");
  EXPECT_NE(reg::terrain_class("Caucasus"), nullptr);  // the registry itself does not look at the switch
  ::unsetenv("WENDRAL_NO_TERRAIN_DATA");
  // Shipped maps load without a log line, and the Caucasus file in the store left none either.
  EXPECT_EQ(log_text(), "");
}

TEST(LibraryMaps, ElevenLibraryMapTypesFromTheSameFrames) {
  // Has to run before the package is read, as it puts the map types in.
  reg::install_library_maps();
  const auto& package = kestrix::map_package();
  std::vector<std::string> names;
  for (const auto& e : package) names.push_back(e.name);
  // The catalogue's 14 maps less Iraq, Afghanistan and MarianaIslandsWWII, which have no library
  // class, in alphabetical order of class name.
  EXPECT_EQ(names, (std::vector<std::string>{"Caucasus", "Falklands", "Germany", "Kola", "MarianaIslands", "Nevada",
                                              "Normandy", "PersianGulf", "Sinai", "Syria", "TheChannel"}));
  EXPECT_EQ(kestrix::map_type("Iraq"), nullptr);
  // This lookup is exact in letter case, unlike terrain_class.
  EXPECT_EQ(kestrix::map_type("germany"), nullptr);
  auto germany = kestrix::map_type("Germany");
  ASSERT_NE(germany, nullptr);
  // Both flags are off, which tells these types from the registry's types for the same maps.
  EXPECT_FALSE(germany->data_driven || germany->ed_airfields);
  auto map = kestrix::make_terrain(germany);
  // The type is found under its class name, but the map still calls itself by its catalogue name.
  EXPECT_EQ(map->name(), "GermanyCW");
  EXPECT_EQ(map->projection()->params().false_northing, -6061633.128);
  auto caucasus = kestrix::make_terrain(kestrix::map_type("Caucasus"));
  const kestrix::Airport* anapa = caucasus->airport_by_id(12);
  ASSERT_NE(anapa, nullptr);
  // The airfield itself comes from the same catalogue, but its radio stays empty here, while the
  // registry's Caucasus has 38400000 Hz for the low VHF band.
  EXPECT_FALSE(anapa->atc_radio || anapa->tacan || anapa->atc_none_in_dcs);  // no radio of the catalogue's
}

}  // namespace
