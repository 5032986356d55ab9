// Tests of the game version comparison: cutting, comparing, the installed version and the note.
#include <gtest/gtest.h>

#include "dcs_env.h"
#include "pe_image.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_version.h"

namespace {

namespace v = wendral::dcs_version;
using Opt = std::optional<std::string>;

TEST(DcsVersion, Normalise) {
  struct Case { Opt in; Opt out; };
  const Case cases[] = {
      {"2.9.33.31054.1 (20261209-133223)", "2.9.33.31054"},
      {"  2.9.33.31054.1  ", "2.9.33.31054"},
      {"2.9.33.31054.1b", "2.9.33.31054.1b"},
      {"2.9", "2.9"},
      {"2.9.33.31054", "2.9.33.31054"},
      {"unknown", std::nullopt},
      {"?", std::nullopt},
      {"None", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(v::normalise(c.in), c.out) << c.in.value_or("<none>");
  EXPECT_EQ(v::normalise(nlohmann::ordered_json(2.9)), "2.9");
  EXPECT_EQ(v::normalise(nlohmann::ordered_json(3)), "3");
  EXPECT_EQ(v::normalise(nlohmann::ordered_json(nullptr)), std::nullopt);
}

TEST(DcsVersion, Compare) {
  struct Case { Opt a, b, out; };
  const Case cases[] = {
      {"2.9.33.31054", "2.9.33.31054", "same"},
      {"2.9.34.1", "2.9.33.31054", "newer"},
      {"2.9.10", "2.9.9", "newer"},
      {"2.9", "2.9.0", "older"},
      {"2.9.x", "2.9.0", "same"},
      {"2.9.007", "2.9.7", "same"},
      // Parts beyond 64 bits still compare as numbers.
      {"2.9.18446744073709551616", "2.9.18446744073709551615", "newer"},
      {"2.9.99999999999999999999998", "2.9.99999999999999999999999", "older"},
      {"2.9.100000000000000000000", "2.9.99999999999999999999", "newer"},
      {"2.10", "2.9.99", "newer"},
      {std::nullopt, "2.9", std::nullopt},
      {"", "2.9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(v::compare(c.a, c.b), c.out) << c.a.value_or("<none>") << " " << c.b.value_or("");
}

// The stamps the build keeps beside the tables are the ones the tables carry.
TEST(DcsVersion, EmbeddedStampsAreTheTablesOwn) {
  std::size_t stamped = 0;
  for (const wendral::embedded::File& f : wendral::embedded::files()) {
    Opt parsed;
    if (f.name.size() > 5 && f.name.substr(f.name.size() - 5) == ".json") {
      auto table = nlohmann::ordered_json::parse(f.bytes, nullptr, false);
      if (table.is_object() && table.contains("DCS_VERSION") && table["DCS_VERSION"].is_string())
        parsed = table["DCS_VERSION"].get<std::string>();
    }
    auto kept = wendral::embedded::dcs_version_stamp(f.name);
    EXPECT_EQ(kept ? Opt(std::string(*kept)) : std::nullopt, parsed) << f.name;
    stamped += parsed.has_value();
  }
  EXPECT_GE(stamped, v::SNAPSHOT_MODULES.size());
  EXPECT_EQ(wendral::embedded::dcs_version_stamp("no/such.json"), std::nullopt);
}

TEST(DcsVersion, DataVersionFromEverySnapshotTable) {
  EXPECT_EQ(v::SNAPSHOT_MODULES.size(), 25u);
  // The shipped tables come from two exports: most from the unit database of 2.9.27.25183, the airfield
  // catalogue and the tables kept as documented from 2.9.33.31054.
  EXPECT_EQ(v::data(), "2.9.27.25183");
  auto shipped = v::data_groups();
  ASSERT_EQ(shipped.size(), 2u);
  EXPECT_EQ(shipped[0].version, "2.9.27.25183");
  EXPECT_EQ(shipped[0].tables.size(), 17u);
  EXPECT_EQ(shipped[1].version, "2.9.33.31054");
  EXPECT_EQ(shipped[1].tables.front(), "ed_airfield_data");

  std::vector<Opt> stamps(24, Opt("2.9.33.31054.1"));
  stamps[2] = "2.9.33.31054.1 (20261209-133223)";
  EXPECT_EQ(v::data_of(stamps), "2.9.33.31054");
  EXPECT_EQ(v::data_groups_of(stamps).size(), 1u);
  // Tables that disagree form their own group; the data version is that of most tables.
  stamps[7] = "2.9.34.1";
  EXPECT_EQ(v::data_of(stamps), "2.9.33.31054");
  auto groups = v::data_groups_of(stamps);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1].version, "2.9.34.1");
  EXPECT_EQ(groups[1].tables, (std::vector<std::string>{"ed_fuel_data"}));
  stamps.assign(24, std::nullopt);
  EXPECT_EQ(v::data_of(stamps), std::nullopt);
  stamps[0] = "2.9";
  EXPECT_EQ(v::data_of(stamps), std::nullopt);  // most tables give no version
  for (std::size_t i = 0; i < 13; ++i) stamps[i] = "2.9.27.25183";
  EXPECT_EQ(v::data_of(stamps), "2.9.27.25183");
  EXPECT_EQ(v::data_groups_of({}).size(), 0u);
  EXPECT_EQ(v::data_of({}), std::nullopt);
}

using Installed = dcs_test::DcsMachine;

TEST_F(Installed, SourcesInOrderAndTheNotes) {
  // No install: nothing, and no note.
  v::Block none = v::block();
  auto none_json = none.to_json();
  ASSERT_EQ(none_json["data_groups"].size(), 2u);
  EXPECT_EQ(none_json["data_groups"][1]["version"], "2.9.33.31054");
  EXPECT_EQ(none_json["data_groups"][1]["compared"], nullptr);
  none_json.erase("data_groups");
  EXPECT_EQ(none_json.dump(), nlohmann::ordered_json({{"installed", nullptr}, {"installed_source", nullptr},
                                                      {"data", "2.9.27.25183"}, {"compared", nullptr},
                                                      {"note", nullptr}})
                                  .dump());

  std::string root = install("dcs");
  env.set("DCS_INSTALL_PATH", root);
  // An install without a readable version.
  tmp.file("dcs/autoupdate.cfg", R"({"branch": "release", "version": "unknown"})");
  v::Installed unread = v::installed();
  EXPECT_TRUE(unread.install_found);
  EXPECT_EQ(unread.version, std::nullopt);
  EXPECT_EQ(v::block().note, "Your DCS version could not be read. This wendral's data was taken from DCS 2.9.27.25183.");

  // The executable's version resource answers next, bin-mt after bin.
  tmp.file("dcs/bin-mt/DCS.exe", dcs_test::pe_image({2, 9, 40, 1}, {0, 0, 0, 0}, true));
  v::Installed exe = v::installed();
  EXPECT_EQ(exe.version, "2.9.40.1");
  EXPECT_EQ(exe.source, "bin-mt\\DCS.exe");
  EXPECT_EQ(v::block().note,
            "Your DCS (2.9.40.1) is newer than the DCS this wendral's data was taken from (2.9.27.25183). Missions "
            "build as before; anything the DCS update changed -- new units, weapons or defaults -- is not known to "
            "wendral until a wendral release catches up with it.");

  // autoupdate.cfg outranks the executables; invalid bytes are replaced, not fatal.
  tmp.file("dcs/autoupdate.cfg", "{\"note\": \"\xff\", \"version\": \"2.9.20.15384.2\"}");
  v::Block older = v::block();
  EXPECT_EQ(older.installed, "2.9.20.15384");
  EXPECT_EQ(older.installed_source, "autoupdate.cfg");
  EXPECT_EQ(older.compared, "older");
  EXPECT_EQ(older.note,
            "Your DCS (2.9.20.15384) is older than the DCS this wendral's data was taken from (2.9.27.25183). "
            "wendral may offer units, weapons or defaults your DCS does not have yet; updating DCS brings them.");

  tmp.file("dcs/autoupdate.cfg", R"({"version": "2.9.27.25183.1"})");
  EXPECT_EQ(v::block().note, std::nullopt);
  EXPECT_EQ(v::block().compared, "same");
  // Each group of tables is compared on its own: the airfield catalogue's group is newer than this game.
  auto same = v::block();
  ASSERT_EQ(same.groups.size(), 2u);
  EXPECT_EQ(same.groups[0].compared, "same");
  EXPECT_EQ(same.groups[1].compared, "older");

  // A bad install variable counts as no install.
  env.set("DCS_INSTALL_PATH", tmp.dir("nothing"));
  EXPECT_FALSE(v::installed().install_found);
}

TEST_F(Installed, ExeVersionOfMissingOrForeignFiles) {
  EXPECT_EQ(v::exe_version(tmp.str() + "/none.exe"), std::nullopt);
  EXPECT_EQ(v::exe_version(tmp.file("plain.exe", "just text")), std::nullopt);
  EXPECT_EQ(v::exe_version(tmp.file("DCS.exe", dcs_test::pe_image({2, 9, 33, 31054}, {1, 1, 1, 1}, false))),
            "2.9.33.31054");
}

}  // namespace
