// The load pipeline step by step, and the refusals of files that cannot be opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <vector>

#include "kestrix/lua_table.h"
#include "mcp/call_context.h"
#include "miz_fixture.h"
#include "wendral/text/log.h"
#include "wendral/text/pyfmt.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"

namespace {

using namespace miz_fixture;
using kestrix::Value;
using wendral::mission_loader::load_file;
using wendral::mission_loader::MissionFileError;
using wendral::model_rules::LoadReport;

// Builds small mission archives, alters one part of each, opens them with load_file and checks the
// resulting Mission together with the LoadReport of warnings and repairs. Most cases edit the text
// from mission_text() by finding and replacing exact pieces, so a change to that fixture's wording
// or spacing must be matched here. The tests follow the load through version and start time,
// repairs to bullseyes and country lists, the move of keys into the archive store, supplied
// options, refusals, and progress reports. A refused file must leave the Mission as it was.
LoadReport load(const TempDir& dir, const std::string& mission, kestrix::Mission& m) {
  fs::path p = write_miz(dir, "m.miz", small_mission(mission));
  return load_file(m, p.string());
}

TEST(LoadSteps, OldFormatWarning) {
  // The limit lies between 15 and 16: version 16 itself no longer counts as old.
  struct Case {
    int version;
    bool warned;
  } cases[] = {{15, true}, {16, false}, {23, false}};
  for (const Case& c : cases) {
    TempDir dir;
    kestrix::Mission m;
    testing::internal::CaptureStderr();
    LoadReport r = load(dir, mission_text(c.version), m);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status.size(), c.warned ? 1u : 0u) << c.version;
    EXPECT_EQ(err.find("Mission file is using an old format, be aware!\n") != std::string::npos, c.warned);
    // The count above is an EXPECT and does not stop the test, but this branch reads the first
    // status only when one is due.
    if (c.warned) {
      EXPECT_EQ(r.status[0].type, "MISSION_FORMAT_OLD");
    }
  }
}

// The start is a number of seconds within the day: 45296 is 12 hours (43200), 34 minutes (2040)
// and 56 seconds. Accepted values therefore end at 86399, and 86400 is refused. Version 11 ignores
// the date table, so 1999 becomes 1 June 2011; version 12 reads it and uses that same day when the
// table is absent. A date that is present but impossible, incomplete or not a table is refused,
// not replaced by the default.
TEST(LoadSteps, StartTime) {
  struct Case {
    int version;
    std::string start, date;
    kestrix::StartTime expected;
    bool fails;
  } cases[] = {
      {11, "3600", "{ [\"Year\"] = 1999, [\"Month\"] = 1, [\"Day\"] = 1 }", {2011, 6, 1, 1, 0, 0, true}, false},
      {12, "45296", "{ [\"Year\"] = 2024, [\"Month\"] = 3, [\"Day\"] = 5 }", {2024, 3, 5, 12, 34, 56, false}, false},
      {12, "45296", "", {2011, 6, 1, 12, 34, 56, false}, false},
      {12, "86400", "", {}, true},
      {12, "0", "{ [\"Year\"] = 2023, [\"Month\"] = 2, [\"Day\"] = 30 }", {}, true},
      {12, "0", "{ [\"Year\"] = 2023, [\"Month\"] = 2 }", {}, true},
      {12, "0", "5", {}, true},
      // Past what a double or an int holds: refused at open, never converted.
      {12, "9223372036854775807", "", {}, true},
      {12, "1e999", "", {}, true},
      {12, "-1e999", "", {}, true},
      {12, "0", "{ [\"Year\"] = 1e300, [\"Month\"] = 6, [\"Day\"] = 1 }", {}, true},
      {12, "0", "{ [\"Year\"] = 2020, [\"Month\"] = 1e999, [\"Day\"] = 1 }", {}, true},
      {10, "9223372036854775807", "", {}, true},
      {10, "1e999", "", {}, true},
      {10, "-1e18", "", {}, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string text = mission_text(c.version);
    // The fixture's start time is 28800, five characters long, and the first match is the one
    // replaced.
    text.replace(text.find("28800"), 5, c.start);
    std::size_t d = text.find("  [\"date\"]");
    // Removes the whole date line with its newline, so that an empty c.date really means no date.
    // Otherwise the new line goes in at the same offset.
    text.erase(d, text.find('\n', d) - d + 1);
    if (!c.date.empty()) text.insert(d, "  [\"date\"] = " + c.date + ",\n");
    kestrix::Mission m;
    // These versions are below 16 and print the old-format warning; capturing it keeps the test
    // output readable. Each capture has to be ended before the next pass starts another.
    testing::internal::CaptureStderr();
    if (c.fails) {
      EXPECT_THROW(load(dir, text, m), MissionFileError) << c.start << " " << c.date;
    } else {
      load(dir, text, m);
      auto t = m.start_time().time;
      // Stops here if no time was worked out, because the next line dereferences it.
      ASSERT_TRUE(t);
      EXPECT_TRUE(*t == c.expected) << c.version << " " << c.start;
    }
    testing::internal::GetCapturedStderr();
  }
}

TEST(LoadSteps, BullseyeRepair) {
  struct Case {
    std::string bullseye;  // blue's bullseye text, "" for none
    // A missing bullseye, an empty table and false all count as none. A bullseye at x=0, y=0 is a
    // real position and must be kept, so the test for absence cannot be whether the coordinates
    // are zero.
    bool repaired;
  } cases[] = {{"", true}, {"{}", true}, {"false", true}, {"{ [\"x\"] = 0, [\"y\"] = 0 }", false}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string text = mission_text();
    std::string stored = "[\"bullseye\"] = { [\"x\"] = 5, [\"y\"] = 6 },";
    // The piece replaced includes its trailing comma, so leaving the bullseye out still gives
    // valid Lua.
    text.replace(text.find(stored), stored.size(), c.bullseye.empty() ? "" : "[\"bullseye\"] = " + c.bullseye + ",");
    kestrix::Mission m;
    LoadReport r = load(dir, text, m);
    // An ASSERT, since the lines below index the first repair.
    ASSERT_EQ(r.repaired.size(), c.repaired ? 1u : 0u) << c.bullseye;
    const Value* b = m.coalition("blue")->bullseye();
    if (c.repaired) {
      EXPECT_EQ(r.repaired[0]["what"], "bullseye");
      EXPECT_EQ(r.repaired[0]["side"], "blue");
      EXPECT_EQ(r.repaired[0]["value"], (nlohmann::ordered_json{{"x", 100}, {"y", 100}}));
      EXPECT_EQ(r.repaired[0]["message"],
                "The blue side had no bullseye, which DCS and other tools expect. It was given x=100, y=100, as the "
                "Mission Editor gives one, and is written when the mission is saved.");
      // The repair is made in the loaded tree as well as being listed in the report.
      EXPECT_TRUE(*b->table()->find("x") == Value(100));
    } else {
      EXPECT_TRUE(*b->table()->find("x") == Value(0));
    }
  }
}

TEST(LoadSteps, StoreKeysMoveIntoTheStore) {
  TempDir dir;
  kestrix::Mission m;
  std::string text = mission_text(23, "  [\"pictureFileNameB\"] = \"ResKey_pic_9\",\n");
  load(dir, text, m);
  // The picture key ends in 9, yet the counter stays at 2: loading does not raise it to the
  // highest number found in resource keys.
  EXPECT_EQ(m.archive.max_dict_id, 2);
  EXPECT_EQ(m.archive.briefing_text("descriptionText"), "Brief");
  // The file gives a single string, which the store holds as a list with one entry.
  EXPECT_EQ(m.archive.pictures.find("pictureFileNameB")->front(), "ResKey_pic_9");
  // The store now owns these values, so they must be gone from the mission table; otherwise two
  // copies could drift apart.
  for (const char* k : {"maxDictId", "descriptionText", "sortie", "pictureFileNameB"})
    EXPECT_FALSE(m.mission->contains(k)) << k;
}

TEST(LoadSteps, CountryListFilterWarnsAndKeepsTheList) {
  wendral::model_rules::install();
  // Replaces the source of known country ids for this test and keeps the previous one, which is
  // put back below so that later tests are not affected.
  auto previous = wendral::model_rules::set_game_country_ids(
      [] { return std::optional<std::set<std::int64_t>>({0, 2, 7, 11}); });
  TempDir dir;
  std::string text = mission_text();
  // The 22 is the length of the text searched for. Of the new ids 2, 99, 11, 54 and 99, the game's
  // set has 2 and 11.
  text.replace(text.find("[\"blue\"] = { [1] = 2 }"), 22, "[\"blue\"] = { [1] = 2, [2] = 99, [3] = 11, [4] = 54, [5] = 99 }");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  wendral::log::redirect_for_tests(fds[1]);
  kestrix::Mission m;
  LoadReport r = load(dir, text, m);
  // The log must let go of the pipe before its write end is closed. With that end closed, the read
  // below returns at once even if nothing was logged.
  wendral::log::redirect_for_tests(-1);
  close(fds[1]);
  char buf[4096];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  // A read that fails or finds nothing gives an empty string, so the checks below fail plainly
  // instead of using a bad length.
  std::string logged(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  wendral::model_rules::set_game_country_ids(previous);
  // The ids are listed in ascending order and 99 appears twice, once for each entry in the file.
  EXPECT_NE(logged.find("WARNING wendral: coalition 'blue' lists country id(s) [54, 99, 99] that this DCS does not "
                        "have; skipped, as DCS's Mission Editor does (fixCoalitions)"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("'red'"), std::string::npos);
  // Skipping unknown ids is a warning and not a repair, even for the doubled 99.
  EXPECT_TRUE(r.repaired.empty());
  EXPECT_EQ(m.country_list("blue").size(), 5u);  // the held tree keeps the file's list
}

TEST(LoadSteps, OptionsSuppliedWhenTheArchiveHasNone) {
  TempDir dir;
  auto entries = small_mission();
  // The options are the second entry of small_mission(), after the mission.
  entries.erase(entries.begin() + 1);
  fs::path p = write_miz(dir, "no-options.miz", entries);
  kestrix::Mission m;
  load_file(m, p.string());
  EXPECT_TRUE(Value(m.options) == Value(wendral::mission_loader::new_options()));
  EXPECT_TRUE(*m.options->find("playerName") == Value("New callsign"));
}

TEST(LoadSteps, RefusalsNameTheFileAndOpenNothing) {
  TempDir dir;
  auto without = [](std::vector<RawEntry> e, const std::string& name) {
    e.erase(std::remove_if(e.begin(), e.end(), [&](const RawEntry& r) { return r.name == name; }), e.end());
    return e;
  };
  // The intact archive is kept so that both the damaged and the truncated file can be made from
  // it.
  std::string good = zip_bytes(small_mission());
  std::string damaged = good;
  // The exclusive or flips some bits whatever the byte was, so the data is certain to change.
  damaged[50] = static_cast<char>(damaged[50] ^ 0x55);  // inside the mission member's compressed data
  auto broken_dict = small_mission();
  // The table is never closed, which makes the dictionary invalid Lua while its zip entry stays
  // intact.
  broken_dict[3].data = "dictionary = { [\"a\"] = ";
  // The bad byte sits in a Lua comment, where it could not affect the data. The member is refused
  // all the same, because its text is checked as a whole.
  auto bad_utf8 = small_mission(mission_text() + "-- \xff\n");
  auto bad_name = small_mission();
  bad_name.push_back(RawEntry{"KNEEBOARD/\xff\xfe.png", "page", true, false});  // flagged UTF-8, is not
  // A member besides the four tables, whose stored stream is given: one that does not inflate, and one that
  // inflates to the declared size but not to its checksum; placed before the entry at `at` (else last).
  auto with_page = [](std::string stored, std::vector<RawEntry> e, std::optional<std::size_t> at = std::nullopt) {
    RawEntry page{"KNEEBOARD/IMAGES/page.png", "page one", false, true};
    page.stored = std::move(stored);
    e.insert(at ? e.begin() + static_cast<std::ptrdiff_t>(*at) : e.end(), page);
    return e;
  };
  const std::string garbage = "\xff\xff\xff\xff\xff\xff";
  // "page two" is as long as the declared "page one", so the size agrees and only the checksum can
  // reveal the difference.
  const std::string other_text = std::string("\x01\x08\x00\xf7\xff", 5) + "page two";  // a stored block
  // Two cases hold both a damaged page and a broken dictionary: the one that comes first in the
  // archive is the one named. The case without warehouses also lacks options, and the message
  // still names warehouses, since missing options are supplied and not refused.
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"damaged-page.miz", zip_bytes(with_page(garbage, small_mission())),
       "the member 'KNEEBOARD/IMAGES/page.png' is damaged ("},
      {"page-checksum.miz", zip_bytes(with_page(other_text, small_mission())),
       "the member 'KNEEBOARD/IMAGES/page.png' is damaged (CRC error)"},
      {"damaged-page-first.miz", zip_bytes(with_page(garbage, broken_dict, 3)),
       "the member 'KNEEBOARD/IMAGES/page.png' is damaged ("},
      {"damaged-page-last.miz", zip_bytes(with_page(garbage, broken_dict)),
       "the member 'l10n/DEFAULT/dictionary' is not valid Lua data"},
      {"text.miz", "just text", "it cannot be read as a zip archive"},
      {"no-mission.miz", zip_bytes(without(small_mission(), "mission")), "the archive has no 'mission' member"},
      {"no-warehouses.miz", zip_bytes(without(without(small_mission(), "warehouses"), "options")),
       "the archive has no 'warehouses' member"},
      {"bad-lua.miz", zip_bytes(small_mission("mission = { [\"version\"] = ")), "its member 'mission' is not valid Lua data"},
      {"not-utf8.miz", zip_bytes(bad_utf8), "its member 'mission' is not UTF-8 text"},
      {"no-table.miz", zip_bytes(small_mission("other = {}")), "does not assign a table to 'mission'"},
      {"truncated.miz", good.substr(0, good.size() / 2), "it cannot be read as a zip archive"},
      {"damaged.miz", damaged, "its member 'mission' is damaged"},
      {"bad-dictionary.miz", zip_bytes(broken_dict), "the member 'l10n/DEFAULT/dictionary' is not valid Lua data"},
      {"no-theatre.miz", zip_bytes(small_mission("mission = { [\"version\"] = 23 }")), "its mission table has no"},
      {"bad-name.miz", zip_bytes(bad_name), "it cannot be read as a zip archive"},
      {"odd \x01 name \xe2\x80\x8f.miz", "just text", "it cannot be read as a zip archive"},
  };
  for (const Case& c : cases) {
    fs::path p = dir / c.name;
    write_file(p, c.bytes);
    kestrix::Mission m;
    // A marker value: if a refused load had already begun to fill in the Mission, it would be
    // overwritten.
    m.theatre = "untouched";
    try {
      load_file(m, p.string());
      ADD_FAILURE() << c.name << " opened";
    } catch (const MissionFileError& e) {
      std::string what = e.what();
      // Searching backwards from position 0 can match only at the start, so this checks a prefix.
      // The path appears in its repr form, which matters for the file name with a control
      // character.
      EXPECT_EQ(what.rfind("Cannot open the mission file " + wendral::pyfmt::repr(p.string()) + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
    EXPECT_EQ(m.theatre, "untouched") << c.name;
    EXPECT_FALSE(m.opened);
  }
  kestrix::Mission m;
  // A missing file, a directory and a path that is not UTF-8 are reported through the same
  // exception type, so a caller has one kind of error to handle.
  EXPECT_THROW(load_file(m, (dir / "absent.miz").string()), MissionFileError);
  EXPECT_THROW(load_file(m, dir.path().string()), MissionFileError);
  EXPECT_THROW(load_file(m, std::string("bad\xff.miz")), MissionFileError);
}

}  // namespace

namespace {

TEST(LoadSteps, CountryListRepairKeepsEachIdOnOneSide) {
  // USA (2) has its table on blue, Russia (0) on red; Georgia (16) and Italy (20) have no table.
  struct Case {
    const char* lists;
    std::vector<std::int64_t> blue, red, neutrals;
    std::vector<std::pair<std::string, std::int64_t>> repaired;  // side the id left, id
  };
  // An id listed on two sides stays where its country table is: in the second case 0 leaves blue
  // and 2 leaves red. Without a table the entry on red wins over the one on neutrals, as with 16
  // in the third case. A repeat within one side is dropped too, so blue's second 2 goes. An id
  // with no table that is listed once, such as 20, is left alone.
  const std::vector<Case> cases = {
      {"[\"blue\"] = { [1] = 2 }, [\"red\"] = { [1] = 0 }, [\"neutrals\"] = { [1] = 16 }", {2}, {0}, {16}, {}},
      {"[\"blue\"] = { [1] = 2, [2] = 0 }, [\"red\"] = { [1] = 2, [2] = 0 }, [\"neutrals\"] = {}",
       {2}, {0}, {}, {{"blue", 0}, {"red", 2}}},
      {"[\"blue\"] = { [1] = 2, [2] = 2 }, [\"red\"] = { [1] = 0, [2] = 16 }, [\"neutrals\"] = { [1] = 16, [2] = 20 }",
       {2}, {0, 16}, {20}, {{"blue", 2}, {"neutrals", 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lists);
    std::string text = mission_text();
    const std::string held = "[\"blue\"] = { [1] = 2 }, [\"red\"] = { [1] = 0 }, [\"neutrals\"] = { [1] = 7 }";
    text.replace(text.find(held), held.size(), c.lists);
    TempDir dir;
    kestrix::Mission m;
    LoadReport r = load(dir, text, m);
    auto ids = [&](const char* side) {
      std::vector<std::int64_t> out;
      // Each entry is expected to be a whole number, as the result is dereferenced unchecked.
      for (const Value& v : m.country_list(side)) out.push_back(*kestrix::whole_number(&v));
      return out;
    };
    EXPECT_EQ(ids("blue"), c.blue);
    EXPECT_EQ(ids("red"), c.red);
    EXPECT_EQ(ids("neutrals"), c.neutrals);
    std::vector<std::pair<std::string, std::int64_t>> got;
    // Only repairs of this kind are gathered, in report order, so other repairs would not disturb
    // the comparison.
    for (const auto& e : r.repaired)
      if (e["what"] == "country_list") got.emplace_back(e["side"].get<std::string>(), e["value"].get<std::int64_t>());
    EXPECT_EQ(got, c.repaired);
  }
}

}  // namespace

namespace {

TEST(LoadSteps, TheParseOfALargeMissionReportsWhileItRuns) {
  // Some megabytes of tables in the mission table: its parse is one step of the open's progress, and reports its
  // part of that step as it goes (every report seen: the context sends them unspaced).
  std::string filler = "  [\"filler\"] = {\n";
  // Each entry is about 55 characters, so the 40000 of them add roughly 2.2 million bytes to the
  // mission text.
  for (int i = 0; i < 40000; ++i)
    filler += "    { [\"x\"] = " + std::to_string(i) + ", [\"y\"] = -1.5, [\"name\"] = \"Box\" },\n";
  filler += "  },\n";
  TempDir dir;
  fs::path p = write_miz(dir, "m.miz", small_mission(mission_text(23, filler)));
  std::vector<mcp::json> reports;
  mcp::CallContext context(false, mcp::json("t"), [&](const mcp::json& n) { reports.push_back(n["params"]); },
                           std::chrono::milliseconds(0));
  kestrix::Mission m;
  {
    // load_file takes no context argument; this scope is what makes the reports reach the one
    // above. It closes before the reports are examined.
    mcp::CallScope scope(&context);
    load_file(m, p.string());
  }
  // At least two reports are needed before the first is indexed and the loop begins.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0]["progress"], 0);
  EXPECT_EQ(reports[0]["message"], "reading the mission table");
  std::size_t next = 1;
  // Progress from 0 up to 1 belongs to the parse. Within that stretch each report must keep the
  // same message and be strictly higher than the one before it.
  while (next < reports.size() && reports[next]["progress"].get<double>() < 1) {
    EXPECT_EQ(reports[next]["message"], "reading the mission table") << reports[next].dump();
    EXPECT_GT(reports[next]["progress"].get<double>(), reports[next - 1]["progress"].get<double>());
    ++next;
  }
  // Counting starts at index 1, so 8 means at least seven reports between the first and the end of
  // the parse.
  EXPECT_GE(next, 8u) << "reports during the parse: " << next - 1;
  // The loop also ends when the reports run out, so this has to hold before the closing report is
  // read.
  ASSERT_LT(next, reports.size());
  EXPECT_EQ(reports[next]["progress"], 1);
  EXPECT_EQ(reports[next]["message"], "reading the options, the warehouses and the archive's files");
}

}  // namespace
