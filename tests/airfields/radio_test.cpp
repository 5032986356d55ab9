// An airfield's ATC and TACAN with their statuses: the airport's own values, the game's files, and the three
// states kept apart whatever the installation holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/test_env.h"
#include "wendral/install/airfield_radio.h"
#include "wendral/install/dcs_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace wendral::airfield_radio;
using json = nlohmann::ordered_json;
using test_support::ScopedEnv;
using test_support::TempDir;

const std::string kInstall = std::string(WENDRAL_TEST_FIXTURES) + "/airfield-install";
const std::string kReal = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";

class RadioMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("LOCALAPPDATA", tmp.dir("localappdata"));
    env.set("USERPROFILE", tmp.dir("home"));
    use_install(kInstall);
  }
  void TearDown() override { clear_cache(); }
  void use_install(const std::optional<std::string>& root) {
    env.set("DCS_INSTALL_PATH", root);
    clear_cache();
  }
  TempDir tmp;
  ScopedEnv env;
};

kestrix::Airport airport(std::int64_t id) {
  kestrix::Airport a;
  a.id = id;
  return a;
}

std::string statuses(const json& r) {
  return r["atc_status"].get<std::string>() + "/" + r["tacan_status"].get<std::string>();
}

TEST_F(RadioMachine, TheRowsDecideInTheirOrder) {
  // The fixture map: 1 four bands and TACAN 0; 2 VHF high and TACAN 16; 3 an empty radio table; 5 in neither file.
  kestrix::Airport own_atc = airport(2);
  own_atc.atc_radio = kestrix::AtcRadio{0, std::nullopt, 118000000, 0};
  kestrix::Airport zero_atc = airport(2);
  zero_atc.atc_radio = kestrix::AtcRadio{0, 0, 0, 0};
  kestrix::Airport none_flag = airport(1);
  none_flag.atc_none_in_dcs = true;
  kestrix::Airport own_tacan = airport(2);
  own_tacan.tacan = 77;
  own_tacan.tacan_callsign = "OWN";
  struct Case {
    const char* what;
    const kestrix::Airport* a;
    const char* want;
  };
  const kestrix::Airport one = airport(1), three = airport(3), five = airport(5);
  const Case cases[] = {
      {"the airport's own bands, only the non-zero ones", &own_atc,
       R"({"atc":{"vhf_high":118000000},"atc_status":"available","tacan":{"channel":16,"callsign":"BRV"},"tacan_status":"available"})"},
      {"bands all zero count as none of its own", &zero_atc,
       R"({"atc":{"vhf_high":122500000},"atc_status":"available","tacan":{"channel":16,"callsign":"BRV"},"tacan_status":"available"})"},
      {"the flag comes before the file's frequencies", &none_flag,
       R"({"atc":null,"atc_status":"none_in_dcs","tacan":{"channel":0,"callsign":"ALF","note":"DCS's own beacon file gives this TACAN channel 0. TACAN channels run 1-126 (X or Y), so 0 cannot be tuned: do not brief it or plan on it as a navigation aid. Shown as DCS has it."},"tacan_status":"available"})"},
      {"the file's four bands", &one, nullptr},
      {"an empty radio table", &three,
       R"({"atc":null,"atc_status":"none_in_dcs","tacan":null,"tacan_status":"none_in_dcs"})"},
      {"in neither file", &five, R"({"atc":null,"atc_status":"unknown","tacan":null,"tacan_status":"none_in_dcs"})"},
      {"the airport's own TACAN before the file's", &own_tacan,
       R"({"atc":{"vhf_high":122500000},"atc_status":"available","tacan":{"channel":77,"callsign":"OWN"},"tacan_status":"available"})"},
  };
  for (const Case& c : cases) {
    const json got = for_airport("Caucasus", *c.a);
    if (c.want) EXPECT_EQ(got, json::parse(c.want)) << c.what;
    else EXPECT_EQ(got["atc"].size(), 4u) << c.what;
  }
}

TEST_F(RadioMachine, WithoutTheFilesEveryUnansweredQuestionIsUnknown) {
  kestrix::Airport own = airport(1);
  own.atc_radio = kestrix::AtcRadio{std::nullopt, std::nullopt, 121000000, std::nullopt};
  kestrix::Airport flagged = airport(3);
  flagged.atc_none_in_dcs = true;
  const kestrix::Airport bare = airport(2);
  for (const std::optional<std::string>& root :
       {std::optional<std::string>(), std::optional<std::string>(tmp.dir("not-an-install")),
        std::optional<std::string>(tmp.install("empty-install"))}) {
    use_install(root);
    EXPECT_EQ(statuses(for_airport("Caucasus", bare)), "unknown/unknown") << root.value_or("no install");
    EXPECT_EQ(statuses(for_airport("Caucasus", own)), "available/unknown");
    EXPECT_EQ(statuses(for_airport("Caucasus", flagged)), "none_in_dcs/unknown");
  }
}

TEST_F(RadioMachine, OneFileOfAChangedLayoutMakesBothUnknown) {
  const std::string root = tmp.install("dcs");
  tmp.file("dcs/Mods/terrains/Caucasus/Radio.lua", "radio = {\n\t{\n\t\tradioId = 'airfield2_0';\n\t\t};\n}\n");
  fs::copy_file(kInstall + "/Mods/terrains/Caucasus/Beacons.lua", root + "/Mods/terrains/Caucasus/Beacons.lua");
  use_install(root);
  EXPECT_FALSE(source("Caucasus").available);
  EXPECT_EQ(statuses(for_airport("Caucasus", airport(2))), "unknown/unknown");
  // A folder without Radio.lua answers "unknown" for ATC but reads the TACANs.
  fs::remove(root + "/Mods/terrains/Caucasus/Radio.lua");
  use_install(root);
  EXPECT_EQ(statuses(for_airport("Caucasus", airport(2))), "unknown/available");
}

TEST_F(RadioMachine, AnUnreadableFileIsUnknownForThatCallAndReadAgainLater) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string root = tmp.install("dcs");
  fs::copy(kInstall + "/Mods", root + "/Mods", fs::copy_options::recursive);
  const std::string radio = root + "/Mods/terrains/Caucasus/Radio.lua";
  fs::permissions(radio, fs::perms::none);
  use_install(root);
  EXPECT_EQ(statuses(for_airport("Caucasus", airport(2))), "unknown/unknown");
  fs::permissions(radio, fs::perms::owner_read);
  EXPECT_EQ(statuses(for_airport("Caucasus", airport(2))), "available/available");
}

TEST_F(RadioMachine, AnswersAreTheCallersOwnAndTheCacheFollowsTheInstall) {
  json first = for_airport("Caucasus", airport(2));
  first["atc"]["hf"] = 1;
  first["tacan"]["extra"] = true;
  EXPECT_EQ(for_airport("Caucasus", airport(2))["atc"].dump(), R"({"vhf_high":122500000})");
  EXPECT_FALSE(for_airport("Caucasus", airport(2))["tacan"].contains("extra"));
  // Read once per map: a changed install is seen only after the install path changes.
  env.set("DCS_INSTALL_PATH", std::nullopt);
  EXPECT_EQ(statuses(for_airport("Caucasus", airport(2))), "available/available");
  wendral::dcs_paths::install_changed();
  EXPECT_EQ(statuses(for_airport("Caucasus", airport(2))), "unknown/unknown");
}

TEST_F(RadioMachine, SummaryCountsInFirstSeenOrder) {
  const kestrix::Airport a5 = airport(5), a2 = airport(2), a3 = airport(3);
  EXPECT_EQ(summary("Caucasus", {&a5, &a2, &a3}).dump(),
            R"({"atc":{"unknown":1,"available":1,"none_in_dcs":1},"tacan":{"none_in_dcs":2,"available":1}})");
  EXPECT_EQ(summary("Caucasus", {}).dump(), R"({"atc":{},"tacan":{}})");
}

TEST_F(RadioMachine, TheGamesCaucasusFiles) {
  if (!fs::exists(kReal + "/Mods/terrains/Caucasus")) GTEST_SKIP() << "no shared game install";
  use_install(kReal);
  // Anapa: no TACAN in the game; Batumi: 16 BTM.
  EXPECT_EQ(for_airport("Caucasus", airport(12))["tacan_status"], "none_in_dcs");
  EXPECT_EQ(for_airport("Caucasus", airport(22))["tacan"].dump(), R"({"channel":16,"callsign":"BTM"})");
  EXPECT_EQ(for_airport("Caucasus", airport(12))["atc"]["vhf_low"], 38400000);
}

}  // namespace
