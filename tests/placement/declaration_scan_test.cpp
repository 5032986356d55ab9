// The aircraft declaration scan: declared values, names, module folders, skipped folders and the stamp.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "../support/test_env.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/placement/declaration_scan.h"

namespace {

namespace fs = std::filesystem;
using namespace wendral::ed_cruise_speed;

const std::string FIXTURE = std::string(WENDRAL_TEST_FIXTURES) + "/placement-install";

TEST(DeclarationScan, ReadsOnlyTheTwoDeclaredValueForms) {
  struct Case {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"125, -- Cruise speed (for AI)", 125},
      {" 250.0,\t", 250},
      {"850 / 3.6,-- Cruise speed (for AI)*", 850 / 3.6},
      {"190.0/3.6", 190.0 / 3.6},
      {"97 -- no comma", 97},
      {"F1_all_versions.V_opt", std::nullopt},
      {"1300*KtsToMPS", std::nullopt},
      {"100 / 0", std::nullopt},
      {"-125", std::nullopt},
      {"1e2", std::nullopt},
      {".5", std::nullopt},
      {"", std::nullopt},
      {std::string(400, '9'), std::nullopt},                  // beyond a double: not read
      {"1 / 0." + std::string(400, '0') + "1", std::nullopt},  // a quotient beyond a double
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> got = _number(c.text);
    ASSERT_EQ(got.has_value(), c.value.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.value);
    }
  }
}

TEST(DeclarationScan, FoldsIdsNamesAndFolders) {
  EXPECT_EQ(_norm("MiG-21bis"), "mig21bis");
  EXPECT_EQ(_norm("MiG-21Bis"), "mig21bis");
  EXPECT_EQ(_norm("F/A-18C"), "fa18c");
  EXPECT_EQ(_norm("S-3B Tanker"), "s3btanker");
}

TEST(DeclarationScan, FixtureTree) {
  const ScanResult scan = _scan_modules(FIXTURE);
  auto value = [&](const char* id) -> std::optional<double> {
    auto it = scan.by_name.find(_norm(id));
    if (it == scan.by_name.end()) return std::nullopt;
    return it->second;
  };
  // Declared names carry the value; a quotient reads as its quotient.
  EXPECT_EQ(value("Alpha"), 125);
  EXPECT_DOUBLE_EQ(*value("Quot"), 850 / 3.6);
  EXPECT_EQ(value("Commented"), 97);
  EXPECT_EQ(value("Same"), 150);  // the same value twice is one value
  EXPECT_EQ(value("S-3B"), 160);  // one file naming two airframes gives both
  EXPECT_EQ(value("S-3B Tanker"), 160);
  EXPECT_EQ(value("Local-1"), 90);  // a Name given through a local variable; the later assignment holds
  EXPECT_FALSE(value("Old-Name"));
  EXPECT_EQ(value("B-52H"), 227);  // a member by its declared name though UnitPayloads lists it not
  EXPECT_EQ(value("Tu-95"), 217);
  EXPECT_EQ(value("Tu-22"), 180);
  EXPECT_FALSE(value("Twice"));  // two different values attribute nothing ...
  EXPECT_FALSE(scan.named_no_vopt.count("twice"));  // ... and assert no absence
  EXPECT_FALSE(value("Ghost"));  // Liveries and Cockpit are never read
  EXPECT_FALSE(value("Deep"));   // nor UnitPayloads

  // Named without a readable value; a name that another file gives a value is not an absence.
  for (const char* id : {"Alpha-B", "Alpha-C", "Product", "ZeroDiv", "Plane-Absent", "Heli-Absent", "NoMax-Absent"})
    EXPECT_TRUE(scan.named_no_vopt.count(_norm(id))) << id;
  EXPECT_FALSE(scan.named_no_vopt.count("quot"));
  EXPECT_FALSE(scan.named_no_vopt.count("notalocal"));

  // Module folders: membership from UnitPayloads where shipped, else from file stems; names always count.
  const ModuleEntry* alpha = scan.module("alpha");
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->name, "Alpha");  // the first folder of that folded name fixes name and family
  EXPECT_TRUE(alpha->family);
  EXPECT_EQ(alpha->members, (std::set<std::string>{"alpha", "alphab", "alphac"}));
  EXPECT_EQ(alpha->vopt, (std::map<std::string, double>{{"alpha", 125}}));
  EXPECT_FALSE(alpha->members.count("deep"));
  EXPECT_FALSE(alpha->members.count("ghost"));
  EXPECT_FALSE(alpha->members.count("description"));
  EXPECT_FALSE(alpha->members.count("device"));

  const ModuleEntry* pack = scan.module("pack");
  ASSERT_TRUE(pack);
  EXPECT_FALSE(pack->family);
  EXPECT_EQ(pack->members, (std::set<std::string>{"bomberx", "b52h", "tu95", "tu22"}));
  EXPECT_EQ(pack->vopt.size(), 3u);

  const ModuleEntry* values = scan.module("values");
  ASSERT_TRUE(values);
  EXPECT_TRUE(values->members.count("nolocal"));  // a stem counts without UnitPayloads
  EXPECT_FALSE(scan.module("empty"));             // a folder without Lua files makes no entry
}

TEST(DeclarationScan, StampFollowsTheRootsAndTheCacheRescans) {
  test_support::TempDir tmp;
  const fs::path root = tmp.path();
  fs::create_directories(root / "CoreMods" / "aircraft" / "One");
  std::ofstream(root / "CoreMods" / "aircraft" / "One" / "one.lua") << "Name = \"One\"\nV_opt = 100,\n";
  const std::string dir = root.string();
  const Stamp before = _scan_stamp(dir);
  EXPECT_FALSE(before[0]);  // no autoupdate.cfg
  EXPECT_TRUE(before[1]);
  EXPECT_FALSE(before[2]);
  EXPECT_FALSE(before[4]);
  EXPECT_EQ(_modules(dir).by_name.count("one"), 1u);
  EXPECT_EQ(_modules(dir).by_name.count("two"), 0u);

  fs::create_directories(root / "CoreMods" / "tech" / "Two");
  std::ofstream(root / "CoreMods" / "tech" / "Two" / "two.lua") << "Name = \"Two\"\nV_opt = 200,\n";
  EXPECT_TRUE(_scan_stamp(dir)[4]);
  EXPECT_EQ(_modules(dir).by_name.count("two"), 1u);

  // A change deep inside a module folder is seen after an install change.
  std::ofstream(root / "CoreMods" / "tech" / "Two" / "three.lua") << "Name = \"Three\"\nV_opt = 300,\n";
  EXPECT_EQ(_modules(dir).by_name.count("three"), 0u);
  wendral::dcs_paths::install_changed();
  EXPECT_EQ(_modules(dir).by_name.count("three"), 1u);
}

TEST(DeclarationScan, ALinkBackUpTheTreeIsNotFollowed) {
  test_support::TempDir tmp;
  const fs::path module = tmp.path() / "CoreMods" / "aircraft" / "Loop";
  fs::create_directories(module / "Entry");
  std::ofstream(module / "Entry" / "loop.lua") << "Name = \"Loop\"\nV_opt = 100,\n";
  fs::create_directory_symlink(module, module / "Entry" / "back");
  const ScanResult scan = _scan_modules(tmp.str());
  EXPECT_EQ(scan.by_name.at("loop"), 100);
}

TEST(DeclarationScan, FolderNamesMatchIgnoringCase) {
  auto p = child_ignoring_case(FIXTURE, "mods/aircraft/ALPHA");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->filename(), "alpha");
  EXPECT_FALSE(child_ignoring_case(FIXTURE, "Mods/nothing"));
}

TEST(DeclarationScan, RealInstallIsReadWithoutARefusal) {
  const std::string install = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";
  if (!fs::is_directory(install + "/CoreMods/aircraft")) GTEST_SKIP() << "no shared install";
  const ScanResult scan = _scan_modules(install);
  EXPECT_EQ(scan.by_name.at("a10a"), 125);
  // The MiG-15bis file names its airframe through another table's field: its value stays with its folder.
  EXPECT_FALSE(scan.by_name.count("mig15bis"));
  ASSERT_TRUE(scan.module("mig15bis"));
  EXPECT_NEAR(scan.module("mig15bis")->vopt.at("mig15bis"), 850 / 3.6, 1e-9);
  EXPECT_NEAR(scan.by_name.at("yak52"), 190.0 / 3.6, 1e-9);
  EXPECT_EQ(scan.by_name.at("jf17"), 220);
  EXPECT_GT(scan.modules.size(), 20u);
}

}  // namespace
