// The map's own TACAN beacons: the record cutter, the fields and modes it reads, the listing's failures as reasons,
// and the three-state channel check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>

#include "../support/test_env.h"
#include "wendral/install/dcs_beacons.h"

namespace {

namespace fs = std::filesystem;
using namespace wendral::dcs_beacons;
using json = nlohmann::ordered_json;
using test_support::ScopedEnv;
using test_support::TempDir;

const std::string kInstall = std::string(WENDRAL_TEST_FIXTURES) + "/airfield-install";
const std::string kNoInstall =
    "The DCS installation could not be found, so this theater's pre-placed beacons are unknown. Set DCS_INSTALL_PATH "
    "to your DCS World install root to enable the check.";

// A machine whose only install is the one given (or none).
class BeaconMachine : public ::testing::Test {
 protected:
  // The two profile directories point to empty temporary ones, so that an install on the machine
  // running the tests cannot be found by way of them. No root stands for a machine without the
  // game.
  void use_install(const std::optional<std::string>& root) {
    env.set("LOCALAPPDATA", tmp.dir("localappdata"));
    env.set("USERPROFILE", tmp.dir("home"));
    env.set("DCS_INSTALL_PATH", root);
  }
  // Members are destroyed in reverse order, so env goes first, while the directories its variables
  // point to still exist.
  TempDir tmp;
  ScopedEnv env;
};

// Each beacon becomes its channel and mode followed by a blank, with "-" for a mode that is not
// known, so one string shows both content and order.
std::string channels(const Listing& l) {
  std::string out;
  for (const Beacon& b : l.beacons) out += std::to_string(b.channel) + b.mode.value_or("-") + " ";
  return out;
}

TEST(TacanBeacons, RecordsAreCutAtTheirOwnBraces) {
  const std::string text =
      "local beacons_note = 1\nbeacons = {\n"
      "\t{ display_name = _('Batumi'); beaconId = 'airfield22_2'; type = BEACON_TYPE_TACAN; callsign = 'BTM'; "
      "frequency = 977000000.000000; channel = 16; position = { -355664.4, 10.0, 617386.8 }; };\n"
      "\t{ display_name = 'A {brace}'; callsign = 'it\\'s'; },\n"
      "\t7, -- it's a comment\n"
      "\t{ after = 1 };\n"
      "}\n{ outside = true }\n";
  // The records are string views, so the text is held in a named string that outlives them.
  const std::vector<std::string_view> got = records(text);
  ASSERT_EQ(got.size(), 2u) << "the apostrophe of the comment opens a string that swallows the last record";
  // A record includes both of its outer braces. Counting must go by depth and skip quoted text:
  // the first record has a table inside it, and the second has a pair of braces inside a name.
  EXPECT_EQ(got[0].substr(0, 2), "{ ");
  EXPECT_EQ(got[0].substr(got[0].size() - 4), "}; }") << "the nested position table stays inside its record";
  EXPECT_NE(got[1].find("it\\'s'"), std::string::npos) << "an escaped quote does not end the string";
  EXPECT_TRUE(records("no table here").empty());
  EXPECT_TRUE(records("beacons but no brace").empty());
  // The first record is closed and counts; the second never reaches its brace and is dropped.
  EXPECT_EQ(records("beacons = { { a = 1 }, { b = 2 ").size(), 1u) << "a text cut short keeps what it found";
}

TEST(TacanBeacons, FieldsAndModesOfOneRecord) {
  struct Case {
    const char* what;
    std::string record;
    json want;  // the beacon entry, or null for no beacon
  };
  // This puts the TACAN type in front, so a case varies the other fields only. The last case
  // writes out its whole record because it needs another type.
  auto rec = [](const std::string& fields) { return "{ type = BEACON_TYPE_TACAN; " + fields + " }"; };
  // The file gives no mode directly; it follows from channel and frequency together. For channel
  // 16, 977 MHz is X and 1103 MHz is Y. A frequency that fits neither, is absent or cannot be read
  // leaves the mode null, and the beacon is still listed.
  const Case cases[] = {
      {"the game's record", rec("display_name = _('Batumi'); callsign = 'BTM'; frequency = 977000000.000000; "
                                "channel = 16;"),
       {{"channel", 16}, {"mode", "X"}, {"callsign", "BTM"}, {"name", "Batumi"}}},
      {"1103 MHz is Y", rec("frequency = 1103000000; channel = 16;"),
       {{"channel", 16}, {"mode", "Y"}, {"callsign", nullptr}, {"name", nullptr}}},
      {"a fraction is dropped", rec("frequency = 977000000.9; channel = 16;"),
       {{"channel", 16}, {"mode", "X"}, {"callsign", nullptr}, {"name", nullptr}}},
      {"below the band", rec("frequency = 959000000; channel = 16;"),
       {{"channel", 16}, {"mode", nullptr}, {"callsign", nullptr}, {"name", nullptr}}},
      {"a frequency of neither mode", rec("frequency = 1000000000; channel = 16;"),
       {{"channel", 16}, {"mode", nullptr}, {"callsign", nullptr}, {"name", nullptr}}},
      {"a frequency that is no number", rec("frequency = 977.000.000; channel = 16;"),
       {{"channel", 16}, {"mode", nullptr}, {"callsign", nullptr}, {"name", nullptr}}},
      {"a name without the translation wrapper, a callsign in double quotes",
       rec("display_name = 'Plain'; callsign = \"DQ\"; channel = 64;"),
       {{"channel", 64}, {"mode", nullptr}, {"callsign", nullptr}, {"name", "Plain"}}},
      {"a blank inside the wrapper gives no name", rec("display_name = _( 'Spaced'); channel = 64;"),
       {{"channel", 64}, {"mode", nullptr}, {"callsign", nullptr}, {"name", nullptr}}},
      {"channel 0 carries the note", rec("channel = 0;"),
       {{"channel", 0},
        {"mode", nullptr},
        {"callsign", nullptr},
        {"name", nullptr},
        {"note", "DCS's own beacon file gives this TACAN channel 0. TACAN channels run 1-126 (X or Y), so 0 cannot be "
                 "tuned: do not brief it or plan on it as a navigation aid. Shown as DCS has it."}}},
      {"no channel", rec("callsign = 'NOC';"), nullptr},
      {"not a TACAN", "{ type = BEACON_TYPE_VOR; channel = 5; }", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<Beacon> b = beacon_of(c.record);
    // A record that gives no beacon is turned into null, so that the two refused records can stand
    // in the same table as the others.
    EXPECT_EQ(b ? b->to_json() : json(nullptr), c.want) << c.what;
  }
  // No note means that the channel can be used. 126 is the last such channel, and 127 is the first
  // above it to get a note.
  EXPECT_FALSE(unusable_channel_note(1));
  EXPECT_FALSE(unusable_channel_note(126));
  EXPECT_TRUE(unusable_channel_note(127));
  // The X and Y blocks change places between 63 and 64. Up to 63, X is 961 MHz plus the channel,
  // so 63 gives 1024. From 64 on, X is 1087 plus the channel, so 64 gives 1151, while 64Y takes
  // the lower block with 1025.
  EXPECT_EQ(tacan_frequency_hz(63, "X"), 1024000000);
  EXPECT_EQ(tacan_frequency_hz(64, "X"), 1151000000);
  EXPECT_EQ(tacan_frequency_hz(64, "Y"), 1025000000);
  // The mode letter must be upper case here, whereas check_tacan also takes a lower-case one, as
  // the "y" case further down shows.
  EXPECT_FALSE(tacan_frequency_hz(16, "x"));
}

TEST_F(BeaconMachine, ListingSortsByChannelThenModeAndFindsAFolderInAnyCase) {
  use_install(kInstall);
  const Listing l = tacan_beacons("Caucasus");
  ASSERT_TRUE(l.available) << l.reason.value_or("");
  // Within a channel, a beacon without a mode comes before one with a mode.
  EXPECT_EQ(channels(l), "0- 16- 16Y ");
  EXPECT_EQ(l.beacons[1].name, "Ridge {north}");
  EXPECT_FALSE(l.reason);
  EXPECT_EQ(l.to_json().begin().key(), "available");
  // The fixture's folder is "persiangulf".
  const Listing gulf = tacan_beacons("PersianGulf");
  // On a file system that tells case apart, the path built from the theater's name would miss this
  // folder, so the name has to be matched without regard to case.
  ASSERT_TRUE(gulf.available) << gulf.reason.value_or("");
  EXPECT_EQ(channels(gulf), "99- ");
}

TEST_F(BeaconMachine, EqualKeysKeepTheirFileOrder) {
  const std::string root = tmp.install("dcs");
  // 1092 MHz makes A a Y beacon on channel 5, and 964 MHz makes C an X beacon on channel 3. B and
  // D have no mode and so have equal sort keys.
  tmp.file("dcs/Mods/terrains/Syria/Beacons.lua",
           "beacons = {\n"
           "{ type = BEACON_TYPE_TACAN; callsign = 'A'; frequency = 1092000000; channel = 5; },\n"
           "{ type = BEACON_TYPE_TACAN; callsign = 'B'; channel = 5; },\n"
           "{ type = BEACON_TYPE_TACAN; callsign = 'C'; frequency = 964000000; channel = 3; },\n"
           "{ type = BEACON_TYPE_TACAN; callsign = 'D'; channel = 5; },\n"
           "}\n");
  use_install(root);
  const Listing l = tacan_beacons("Syria");
  std::string order;
  for (const Beacon& b : l.beacons) order += b.callsign.value_or("?");
  // C leads with the lowest channel. B and D follow in file order, which takes a stable sort, and
  // A comes last because it has a mode.
  EXPECT_EQ(order, "CBDA");
}

TEST_F(BeaconMachine, EveryFailureIsAReasonNeverAnError) {
  const std::string root = tmp.install("dcs");
  // Three theaters without a usable beacon: a folder without the file, a file without the table,
  // and a table with no TACAN in it.
  tmp.dir("dcs/Mods/terrains/Nevada");
  tmp.file("dcs/Mods/terrains/Normandy/Beacons.lua", "-- nothing of the table here\n");
  tmp.file("dcs/Mods/terrains/TheChannel/Beacons.lua", "beacons = { { type = BEACON_TYPE_VOR; channel = 1; } }");
  struct Case {
    std::optional<std::string> install;
    const char* theatre;
    bool available;
    std::string reason;
  };
  // The flag separates two kinds of empty list. False means the beacons are not known; true means
  // the file was read and has none. Both carry a reason, so a reason alone is no sign of failure.
  const Case cases[] = {
      {std::nullopt, "Caucasus", false, kNoInstall},
      {tmp.dir("not-an-install"), "Caucasus", false,
       "DCS_INSTALL_PATH is set to '" + tmp.str() +
           "/not-an-install', but no CoreMods/aircraft directory exists there. Point it at the DCS World install "
           "root."},
      {root, "Caucasus", false,
       "DCS is installed at " + root +
           ", but it has no terrain folder for 'Caucasus'. Either the theater is not installed, or the name is not one "
           "wendral knows -- see list_theaters."},
      {root, "Nevada", false,
       root + "/Mods/terrains/Nevada/Beacons.lua does not exist; this theater ships no beacon table."},
      {root, "Normandy", true, "This theater has no pre-placed TACAN beacons."},
      {root, "TheChannel", true, "This theater has no pre-placed TACAN beacons."},
  };
  for (const Case& c : cases) {
    use_install(c.install);
    const Listing l = tacan_beacons(c.theatre);
    EXPECT_EQ(l.available, c.available) << c.theatre;
    EXPECT_EQ(l.reason.value_or(""), c.reason) << c.theatre;
    EXPECT_TRUE(l.beacons.empty());
    EXPECT_EQ(l.theater, c.theatre);
  }
  // The superuser can read a file whatever its permissions, so the case would not fail as expected
  // under that account and is left out there.
  if (::geteuid() != 0) {
    const std::string path = tmp.file("dcs/Mods/terrains/Kola/Beacons.lua", "beacons = {}");
    fs::permissions(path, fs::perms::none);
    use_install(root);
    EXPECT_EQ(tacan_beacons("Kola").reason, "Could not read " + path + ": Permission denied");
  }
}

TEST_F(BeaconMachine, TheChannelCheckHasThreeStates) {
  const std::string root = tmp.install("dcs");
  // 1034 MHz is 961 plus 73, which makes YY a Y beacon, and 1161 MHz is 1087 plus 74, which makes
  // XX an X beacon. NN and BIG have no frequency and therefore no mode.
  tmp.file("dcs/Mods/terrains/Iraq/Beacons.lua",
           "beacons = {\n"
           "{ type = BEACON_TYPE_TACAN; callsign = 'YY'; frequency = 1034000000; channel = 73; },\n"
           "{ type = BEACON_TYPE_TACAN; callsign = 'XX'; frequency = 1161000000; channel = 74; },\n"
           "{ type = BEACON_TYPE_TACAN; callsign = 'NN'; channel = 74; },\n"
           "{ type = BEACON_TYPE_TACAN; callsign = 'BIG'; channel = 200; },\n"
           "}\n");
  use_install(root);
  struct Case {
    std::int64_t channel;
    const char* mode;
    const char* status;
    const char* beacon;  // its callsign, or nullptr
    bool certain;
  };
  // A beacon with a known mode conflicts only with that mode, so 73X is clear beside 73Y. One
  // without a mode conflicts with both, but not for certain. On channel 74 the beacon without a
  // mode sorts first, so NN is the one reported, even for X. Channel 200 is compared like any
  // other, although it cannot be tuned.
  const Case cases[] = {
      {73, "X", "clear", nullptr, true},   {73, "y", "conflict", "YY", true}, {74, "X", "conflict", "NN", false},
      {74, "Y", "conflict", "NN", false}, {12, "X", "clear", nullptr, true}, {200, "X", "conflict", "BIG", false},
      {201, "X", "clear", nullptr, true},
  };
  for (const Case& c : cases) {
    const TacanCheck got = check_tacan("Iraq", c.channel, c.mode);
    EXPECT_EQ(got.status(), c.status) << c.channel << c.mode;
    EXPECT_EQ(got.beacon() ? got.beacon()->callsign : std::nullopt,
              c.beacon ? std::optional<std::string>(c.beacon) : std::nullopt)
        << c.channel << c.mode;
    EXPECT_EQ(got.certain(), c.certain) << c.channel << c.mode;
  }
  EXPECT_EQ(check_tacan("Iraq", 74, "X").reason(),
            "DCS does not record this beacon's X/Y mode, so it may or may not share yours. Treat as a possible "
            "conflict.");
  use_install(std::nullopt);
  // Without an install the answer is "unknown", and is_clear is false as well. A caller that looks
  // only for a conflict would take such a channel as free.
  const TacanCheck unknown = check_tacan("Iraq", 73);
  EXPECT_TRUE(unknown.is_unknown());
  EXPECT_FALSE(unknown.is_clear());
  // certain speaks only of doubt about a beacon's mode, so it stays true when nothing could be
  // checked at all.
  EXPECT_TRUE(unknown.certain());
  EXPECT_EQ(unknown.reason(), kNoInstall);
  // The whole text is compared, which fixes the order of the keys. The reason can be pasted in as
  // it stands because it has no character that JSON would escape.
  EXPECT_EQ(unknown.to_json().dump(), R"({"status":"unknown","beacon":null,"certain":true,"reason":")" + kNoInstall +
                                          "\"}");
  EXPECT_EQ(TacanCheck("clear").text(), "TacanCheck('clear', certain=True)");
  // The status is a plain text, so one that is not among the known states is refused when the
  // check is built.
  EXPECT_THROW(TacanCheck("free"), std::logic_error);
  // Three states do not fit a yes or no. With no conversion to bool, even an explicit one, "if
  // (check)" does not compile and the caller has to name the state it means.
  static_assert(!std::is_constructible_v<bool, TacanCheck>, "a check has no truth value");
}

}  // namespace
