// Hostile archives: members that would unpack past what a mission holds, sizes the file cannot hold,
// and Lua members whose variables nest or expand without bound. Each is refused at once, by name.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "kestrix/limits.h"
#include "miz_fixture.h"
#include "wendral/mission/open/mission_loader.h"

namespace {

using namespace miz_fixture;
using wendral::mission_loader::load_file;
using wendral::mission_loader::MissionFileError;

// Writes archives whose sizes or Lua contents break a limit, opens them with load_file, and checks
// that the refusal names the member and the reason within a second. One test alters the sizes an
// entry declares or stores; the other puts nested or doubling Lua variables in front of each of
// the four tables in turn. Both start from small_mission() and change one thing, so that nothing
// else can cause the refusal. They rely on the order of its entries: mission, options, warehouses,
// dictionary.
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

// The reason load_file gives for refusing the archive, and how long it took.
std::string refusal(const TempDir& dir, const std::vector<RawEntry>& entries, std::chrono::milliseconds& took) {
  fs::path p = write_miz(dir, "hostile.miz", entries);
  kestrix::Mission m;
  // The clock starts after the archive is written, so building the large inputs does not count
  // against the limit.
  auto start = std::chrono::steady_clock::now();
  try {
    load_file(m, p.string());
  } catch (const MissionFileError& e) {
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return e.what();
  }
  // Reached if load_file accepts the archive. This text matches no expected reason, so the
  // caller's check fails.
  return "opened";
}

TEST(ArchiveLimits, MembersPastWhatAMissionUnpacksToAreRefusedByName) {
  // A member whose stored bytes are arbitrary: the refusal comes from the declared sizes, before unpacking.
  auto declared = [](std::string name, std::uint32_t size, std::uint32_t stored_size) {
    RawEntry e = entry(std::move(name), "");
    e.stored = std::string(stored_size, 'x');
    e.declared_size = size;
    return e;
  };
  auto with = [](std::vector<RawEntry> extra) {
    auto all = small_mission();
    for (auto& e : extra) all.push_back(std::move(e));
    return all;
  };
  // The Lua is valid, since the padding is one long comment. The entry really holds over 4 MiB but
  // declares 100 bytes, so the declared size alone cannot reveal the excess.
  RawEntry liar = entry("mission", mission_text() + "-- " + std::string(4 << 20, 'z') + "\n");
  liar.declared_size = 100;
  auto lying = small_mission();
  lying[0] = liar;
  RawEntry too_stored = entry("KNEEBOARD/IMAGES/a.png", "png");
  // This fits the 32-bit field but is far beyond the length of the file being written.
  too_stored.declared_stored = 3000000000u;
  // The first case has a ratio of 1 GiB to 1 MiB, or 1024, past the limit of 500. In the second
  // each member has a ratio of 200, which is allowed; the first two add up to 400 MiB and the
  // third makes 600, so 'c.bin' is the one named.
  struct Case {
    std::string name;
    std::vector<RawEntry> entries;
    std::string reason;
  } cases[] = {
      {"one member a gigabyte of zeros", with({declared("big.bin", 1u << 30, 1 << 20)}),
       "the member 'big.bin' would unpack to 1073741824 bytes from 1048576, more than 500 times its stored size"},
      {"three members past the total", with({declared("a.bin", 200u << 20, 1 << 20), declared("b.bin", 200u << 20, 1 << 20),
                                             declared("c.bin", 200u << 20, 1 << 20)}),
       "the member 'c.bin' would bring what the archive unpacks to past 512 MiB"},
      {"stored size past the file", with({too_stored}),
       "the member 'KNEEBOARD/IMAGES/a.png' claims 3000000000 stored bytes"},
      {"holds more than it declares", lying, "its member 'mission' is damaged (it holds more than the 100 bytes it declares)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::chrono::milliseconds took{};
    std::string why = refusal(dir, c.entries, took);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    EXPECT_LT(took.count(), 1000) << c.name;
  }
}

TEST(ArchiveLimits, LuaMembersWhoseVariablesNestOrExpandAreRefused) {
  // Each assignment wraps the previous x in one more table, giving 200000 levels. No table refers
  // to x here, so the depth has to be caught while the variables themselves are read.
  const std::string chain = "x = {} " + repeated("x = {x} ", 200000) + "\n";
  // Thirty doublings nest only about thirty deep, well under 256, but x then stands for 2^30
  // innermost tables, over a billion. The depth limit cannot catch this, so copies are limited
  // separately.
  const std::string doubling = "x = {} " + repeated("x = {x, x} ", 30) + "\n";
  struct Shape {
    const char* name;
    std::string prefix, used, reason;
  } shapes[] = {
      {"an unused chain", chain, "", "tables nested deeper than 256 levels"},
      {"a chain the table names", "x = {} " + repeated("x = {x} ", 30000) + "\n", "x", "tables nested deeper than 256 levels"},
      {"thirty doublings", doubling, "x", "variables copied into more than"},
  };
  // Each member with the assignment of its own variable, so that only the shape is wrong.
  struct Member {
    std::size_t index;
    std::string name, variable, body;
  } members[] = {
      {0, "mission", "mission", ""},
      {1, "options", "options", "[\"playerName\"] = \"Tester\", "},
      {2, "warehouses", "warehouses", "[\"airports\"] = {}, [\"warehouses\"] = {}, "},
      {3, "l10n/DEFAULT/dictionary", "dictionary", "[\"DictKey_sortie_2\"] = \"Sortie\", "},
  };
  for (const Shape& s : shapes) {
    for (const Member& m : members) {
      auto entries = small_mission();
      std::string text;
      // The mission table needs its full set of fields, so the extra field goes in through
      // mission_text(). The other three tables are short enough to write out here.
      if (m.name == "mission") {
        std::string full = mission_text(23, s.used.empty() ? "" : "  [\"extra\"] = " + s.used + ",\n");
        text = s.prefix + full;
      } else {
        text = s.prefix + m.variable + " = { " + m.body + (s.used.empty() ? "" : "[\"extra\"] = " + s.used) + " }\n";
      }
      entries[m.index].data = text;
      TempDir dir;
      std::chrono::milliseconds took{};
      std::string why = refusal(dir, entries, took);
      // The member's name is part of the expected text, which proves that the limits hold for each
      // of the four tables and not just for the mission.
      EXPECT_NE(why.find("'" + m.name + "' is not valid Lua data: " + s.reason), std::string::npos)
          << s.name << " in " << m.name << ": " << why;
      EXPECT_LT(took.count(), 1000) << s.name << " in " << m.name;
    }
  }
}

}  // namespace
