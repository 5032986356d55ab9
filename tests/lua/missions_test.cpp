// Round trip of every Lua member of the real editor-saved missions: write, read, write gives one text.
#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/lua_table.h"

namespace fs = std::filesystem;

namespace {

// One file of the archive: its path there, the global its Lua assigns, and its uncompressed
// contents.
struct Member {
  std::string name;
  std::string varname;
  std::string text;
};

// The Lua members of a mission archive, with the variable each one assigns.
std::vector<Member> lua_members(const fs::path& miz) {
  std::vector<Member> out;
  int err = 0;
  zip_t* z = zip_open(miz.c_str(), ZIP_RDONLY, &err);
  // An archive that does not open yields an empty list, so it adds nothing to the member count
  // checked at the end of the test.
  if (!z) return out;
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    std::string var;
    // The top-level members assign a variable of their own name; the localised ones are known by
    // prefix and suffix. The size tests must come before substr: the subtraction is unsigned and
    // would wrap on a name shorter than the suffix.
    if (name == "mission" || name == "options" || name == "warehouses") var = name;
    else if (name.rfind("l10n/", 0) == 0 && name.size() > 11 && name.substr(name.size() - 11) == "/dictionary")
      var = "dictionary";
    else if (name.rfind("l10n/", 0) == 0 && name.size() > 12 && name.substr(name.size() - 12) == "/mapResource")
      var = "mapResource";
    else continue;
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    // st.size is the uncompressed size, so the buffer holds the whole member.
    std::string text(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, text.data(), st.size);
    zip_fclose(f);
    out.push_back({name, var, std::move(text)});
  }
  zip_close(z);
  return out;
}

TEST(LuaMissions, EveryLuaMemberRoundTrips) {
  fs::path dir = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  // A missing directory skips the test, while a directory that yields no Lua members fails it at
  // the final count.
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared missions at " << dir;
  int members = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".miz") continue;
    for (const Member& m : lua_members(entry.path())) {
      SCOPED_TRACE(entry.path().filename().string() + ": " + m.name);
      auto vars = kestrix::loads(m.text);
      const kestrix::Value* v = vars->find(m.varname);
      ASSERT_NE(v, nullptr);
      // The first writing is not compared with the member's own text, whose layout may differ. It
      // becomes the reference instead: reading it must give an equal value, and writing that value
      // must give the same text again.
      std::string first = kestrix::dumps(*v, m.varname, 1);
      auto again = kestrix::loads(first);
      const kestrix::Value* v2 = again->find(m.varname);
      ASSERT_NE(v2, nullptr);
      EXPECT_TRUE(*v == *v2);
      EXPECT_EQ(kestrix::dumps(*v2, m.varname, 1), first);
      ++members;
    }
  }
  EXPECT_GT(members, 0);
}

}  // namespace
