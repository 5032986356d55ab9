// The archive on disk: member order of a save, members back byte for byte, name encodings, repeated names.
#include <gtest/gtest.h>

#include "kestrix/zip_archive.h"
#include "miz_fixture.h"
#include "wendral/mission_loader.h"
#include "wendral/model_rules.h"

namespace {

using namespace miz_fixture;
using wendral::mission_loader::open;
using wendral::model_rules::LoadReport;
using wendral::model_rules::save;

Contents round_trip(const TempDir& dir, const std::vector<RawEntry>& entries) {
  fs::path in = write_miz(dir, "in.miz", entries);
  LoadReport report;
  auto m = open(in.string(), report);
  fs::path out = dir / "out.miz";
  save(*m, out.string());
  return contents(out);
}

TEST(ArchiveFormat, MemberOrderOfASave) {
  TempDir dir;
  auto entries = small_mission();
  entries.insert(entries.begin(), entry("KNEEBOARD/IMAGES/page.png", "PNG"));
  entries.push_back(entry("l10n/RU/dictionary", "dictionary = {}\n"));
  entries.push_back(entry("l10n/DE/mapResource", "mapResource = {}\n"));
  entries.push_back(entry("l10n/DE/dictionary", "dictionary = {}\n"));
  entries.push_back(entry("l10n/RU/mapResource", "mapResource = {}\n"));
  entries.push_back(entry("KNEEBOARD/", ""));
  entries.push_back(entry("Mission", "not the mission"));
  entries.push_back(entry("l10n/FR/mapResource", "mapResource = {}\n"));
  Contents c = round_trip(dir, entries);
  EXPECT_EQ(c.names, (std::vector<std::string>{
                         "options", "warehouses", "l10n/DEFAULT/dictionary", "l10n/DEFAULT/mapResource",
                         "l10n/DE/dictionary", "l10n/DE/mapResource", "l10n/FR/mapResource", "l10n/RU/dictionary",
                         "l10n/RU/mapResource", "KNEEBOARD/", "KNEEBOARD/IMAGES/page.png", "Mission", "mission",
                         "theatre"}));
  EXPECT_EQ(c.data["Mission"], "not the mission");
  EXPECT_EQ(c.data["theatre"], "Caucasus");
}

TEST(ArchiveFormat, UnknownMembersComeBackByteForByte) {
  TempDir dir;
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xff);
  auto entries = small_mission();
  entries.push_back(entry("l10n/DEFAULT/sound.ogg", binary, false));  // stored uncompressed
  entries.push_back(entry("l10n/DEFAULT/dictionary.bak", "\xff\xfe not lua"));
  entries.push_back(entry("l10n/dictionary", "loose"));
  entries.push_back(entry("l10n/DEFAULT/deeper/dictionary", "deeper"));
  Contents c = round_trip(dir, entries);
  EXPECT_TRUE(c.data["l10n/DEFAULT/sound.ogg"] == binary);
  EXPECT_EQ(c.data["l10n/DEFAULT/dictionary.bak"], "\xff\xfe not lua");
  EXPECT_EQ(c.data["l10n/dictionary"], "loose");
  EXPECT_EQ(c.data["l10n/DEFAULT/deeper/dictionary"], "deeper");
  // Written back Deflate-compressed.
  int err = 0;
  zip_t* z = zip_open((dir / "out.miz").c_str(), ZIP_RDONLY, &err);
  zip_stat_t st;
  zip_stat(z, "l10n/DEFAULT/sound.ogg", 0, &st);
  EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  zip_close(z);
}

TEST(ArchiveFormat, NamesInCodePage437AndUtf8) {
  TempDir dir;
  auto entries = small_mission();
  entries.push_back(RawEntry{"KNEEBOARD/\x80" "a.png", "cp437", false, false});            // Ç in CP437
  entries.push_back(RawEntry{"KNEEBOARD/\xe6\x97\xa5.png", "utf8", true, false});           // 日, flagged
  Contents c = round_trip(dir, entries);
  EXPECT_EQ(c.data["KNEEBOARD/\xc3\x87" "a.png"], "cp437");
  EXPECT_EQ(c.data["KNEEBOARD/\xe6\x97\xa5.png"], "utf8");
}

TEST(ArchiveFormat, RepeatedNameKeepsLastContentAtFirstPlace) {
  TempDir dir;
  auto entries = small_mission();
  entries.push_back(entry("a.txt", "first"));
  entries.push_back(entry("b.txt", "bee"));
  entries.push_back(entry("a.txt", "last"));
  Contents c = round_trip(dir, entries);
  auto a = std::find(c.names.begin(), c.names.end(), "a.txt");
  auto b = std::find(c.names.begin(), c.names.end(), "b.txt");
  EXPECT_LT(a, b);
  EXPECT_EQ(std::count(c.names.begin(), c.names.end(), "a.txt"), 1);
  EXPECT_EQ(c.data["a.txt"], "last");
}

TEST(ArchiveFormat, MissingLanguageTablesAreWrittenEmpty) {
  TempDir dir;
  auto entries = small_mission();
  entries.erase(entries.begin() + 3);  // the DEFAULT dictionary
  entries.push_back(entry("l10n/default/dictionary", "dictionary = { [\"k\"] = \"v\" }\n"));
  Contents c = round_trip(dir, entries);
  ASSERT_TRUE(c.data.count("l10n/DEFAULT/dictionary"));
  ASSERT_TRUE(c.data.count("l10n/DEFAULT/mapResource"));
  ASSERT_TRUE(c.data.count("l10n/default/dictionary"));
  EXPECT_FALSE(c.data.count("l10n/default/mapResource"));
}

}  // namespace
