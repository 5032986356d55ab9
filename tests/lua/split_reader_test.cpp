// The reader sharing a large text's tables among threads gives the one-thread reader's tree and errors exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kestrix/lua_table.h"
#include "kestrix/zip_archive.h"
#include "show.h"

namespace fs = std::filesystem;
using kestrix::loads;
using kestrix::LuaSyntaxError;
using kestrix::ReadSplit;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

ReadSplit one_thread() {
  ReadSplit s;
  s.threads = 0;
  return s;
}

// Every text split, into pieces of `piece_tokens` tokens, among three helpers.
ReadSplit split_into(std::size_t piece_tokens) {
  ReadSplit s;
  s.from_bytes = 0;
  s.threads = 3;
  s.piece_tokens = piece_tokens;
  return s;
}

// A value as text with everything the reader decides: kinds, key order and the origin of every table ("@f" for
// a table from the file).
std::string tree(const Value& v) {
  const Table* t = v.table();
  if (!t) return lua_test::show(v);
  std::string out = "{";
  for (const auto& e : *t) {
    out += e.key.is_text() ? *e.key.if_text() : "[" + e.key.text_form() + "]";
    out += "=" + tree(e.value) + ",";
  }
  out += "}";
  if (t->meta().origin == kestrix::Origin::file) out += "@f";
  return out;
}

// What a read gives: the tree, or the refusal with its message, line, offset and text.
std::string outcome(std::string_view text, const ReadSplit& split, const Table* globals = nullptr) {
  try {
    return tree(Value(loads(text, globals, {}, split)));
  } catch (const LuaSyntaxError& e) {
    return "refused: " + e.message() + " line " + std::to_string(e.lineno()) + " offset " +
           std::to_string(e.offset()) + (e.text() == text ? "" : " (another text)");
  }
}

void expect_same(std::string_view text, const Table* globals = nullptr) {
  const std::string alone = outcome(text, one_thread(), globals);
  for (std::size_t piece : {2, 3, 16, 0}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece) + " tokens");
    EXPECT_EQ(outcome(text, split_into(piece), globals), alone);
  }
}

// A text of many nested tables, shaped like a mission's groups, with `inside` put into group `at`'s units.
std::string groups_text(int groups, int at = -1, const std::string& inside = {}) {
  std::string s = "mission =\n{\n\t[\"coalition\"] =\n\t{\n\t\t[\"group\"] =\n\t\t{\n";
  for (int g = 1; g <= groups; ++g) {
    s += "\t\t\t[" + std::to_string(g) + "] =\n\t\t\t{\n\t\t\t\t[\"name\"] = \"Group " + std::to_string(g) + "\",\n";
    s += "\t\t\t\t[\"units\"] =\n\t\t\t\t{\n";
    for (int u = 3; u >= 1; --u)  // integer keys out of order: the reader sorts them
      s += "\t\t\t\t\t[" + std::to_string(u) + "] = { [\"x\"] = " + std::to_string(g * 10 + u) +
           ".5, [\"y\"] = -" + std::to_string(u) + ", [\"skill\"] = \"High\", },\n";
    if (g == at) s += inside;
    s += "\t\t\t\t},\n\t\t\t\t[\"route\"] = { { [\"alt\"] = 2000, }, { [\"alt\"] = 1500, }, },\n";
    s += "\t\t\t\t[\"tasks\"] = {},\n\t\t\t},\n";
  }
  s += "\t\t},\n\t\t[\"list\"] = { 1, 2, 3, \"x\", true, },\n\t},\n\t[\"version\"] = 21,\n}\n";
  return s;
}

TEST(LuaSplitReader, EveryReaderCaseReadsAsOnOneThread) {
  // The texts of the reader's own cases, each read split into the smallest pieces: same tree or same refusal.
  const std::vector<std::string> texts = {
      "t = {'a', 'b', [5] = 'c', k = 1}",
      "t = {[3] = 'c', [1] = 'a', [2] = 'b'} u = {{[2] = 1, [1] = 2}, {[-1] = 0, [2] = 1}}",
      "t = {[1] = 'a', 'b'} u = {'a', [1] = 'b'} v = {{}, {{}}, {a = nil}}",
      "t = {[true] = 1, [0] = 2, [2.0] = 3}",
      "t = { {1}, {2}, [{}] = 3 }",
      "t = { {1}, {2}, [1.5] = 3 }",
      "t = { {1}, {2} ",
      "t = { {1}, {2} }}",
      "t = { {1} {2} }",
      "t = { {1}, {2}, x }",
      "a = {1} t = { {a}, {2} }",
      "a = {1} t = { {1}, {2}, a }",
      "t = { _({1}), _( {2} ), {_('x')} }",
      "t = { _({1}, {2}) }",
      "t = { {[[ { ]]}, {--[[ } ]] 2}, {'}{'}, {\"{\\\"}\"}, -- }\n {3} }",
      "t = { {1}, {2} } u = { {3}, {-'x'} }",
      "t = { {1}, {2} } return { {3}, {4} } v = { {5} }",
      "t = { {0x10}, {99999999999999999999}, {1e400}, {'\\q'} }",
      "x = 1\nt = {\n {1},\n {2, 'abc\\\ndef'},\n {3, +4},\n}",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    expect_same(text);
  }
  Table seeds;
  seeds.set("a", Value(Table::make()));
  expect_same("t = { {a}, {2} } u = { {1}, {2} }", &seeds);
}

TEST(LuaSplitReader, ALargeTextReadsAsOnOneThread) {
  const std::string text = groups_text(400);
  const std::string alone = outcome(text, one_thread());
  EXPECT_EQ(alone.rfind("refused", 0), std::string::npos) << alone;
  for (std::size_t piece : {2, 50, 700, 0}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(outcome(text, split_into(piece)), alone);
  }
  // A variable named deep inside, and one named where no piece is: the variable's own table, where it is used.
  const std::string named = "shared = { [\"k\"] = 1 }\n" + groups_text(200, 150, "\t\t\t\t\t[9] = shared,\n");
  expect_same(named);
  TableRef r = loads(named, nullptr, {}, split_into(20));
  const Table* units = r->find("mission")->table()->find("coalition")->table()->find("group")->table()->find(150)
                           ->table()->find("units")->table();
  EXPECT_EQ(units->find(9)->table(), r->find("shared")->table());
}

TEST(LuaSplitReader, RefusalsDeepInsideALargeTextAreTheOneThreadReaders) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"syntax error in a piece", groups_text(300, 170, "\t\t\t\t\t[4] = { [\"x\"] = 1 [\"y\"] = 2 },\n")},
      {"unknown variable in a piece", groups_text(300, 170, "\t\t\t\t\t[4] = { [\"x\"] = nowhere },\n")},
      {"table key in a piece", groups_text(300, 170, "\t\t\t\t\t[{}] = 1,\n")},
      {"two errors, the earlier one named", groups_text(300, 20, "\t\t\t\t\t[4] = { x = },\n") +
                                                "broken = { {1} {2} }"},
      {"error after every piece", groups_text(300) + "x = { {1}, {2}, 3 4 }"},
      {"unclosed", groups_text(300).substr(0, 40000)},
      {"invalid UTF-8 after an error", groups_text(300, 10, "\t\t\t\t\t[4] = { = },\n") + "s = '\xff'"},
      {"nesting past the limit in a piece", groups_text(100, 50, "\t\t\t\t\t[4] = " + std::string(252, '{') +
                                                                     std::string(252, '}') + ",\n")},
      {"nesting to the limit in a piece", groups_text(100, 50, "\t\t\t\t\t[4] = " + std::string(251, '{') +
                                                                   std::string(251, '}') + ",\n")},
      {"a localisation call counts as a level", groups_text(100, 50, "\t\t\t\t\t[4] = _(" + std::string(251, '{') +
                                                                         std::string(251, '}') + "),\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same(c.text);
  }
  // The nesting cases sit at the limit (the units' entries are five levels in): past it is refused, to it is read,
  // and the same tables inside a localisation call are one level too deep.
  EXPECT_NE(outcome(cases[7].text, one_thread()).find("nested deeper than 256 levels"), std::string::npos);
  EXPECT_EQ(outcome(cases[8].text, one_thread()).rfind("refused", 0), std::string::npos);
  EXPECT_NE(outcome(cases[9].text, one_thread()).find("nested deeper than 256 levels"), std::string::npos);
}

TEST(LuaSplitReader, EditorSavedMissionsReadAsOnOneThread) {
  const fs::path dir = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared missions at " << dir;
  int members = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".miz") continue;
    kestrix::ZipReader zip(entry.path().string());
    for (const auto& m : zip.entries()) {
      const bool lua = m.name == "mission" || m.name == "options" || m.name == "warehouses" ||
                       (m.name.rfind("l10n/", 0) == 0 && m.name.size() > 11 &&
                        m.name.compare(m.name.size() - 11, 11, "/dictionary") == 0);
      if (!lua) continue;
      SCOPED_TRACE(entry.path().filename().string() + ": " + m.name);
      const std::string text = zip.read(m.index);
      const std::string alone = outcome(text, one_thread());
      EXPECT_EQ(alone.rfind("refused", 0), std::string::npos);
      EXPECT_EQ(outcome(text, split_into(40)), alone);
      EXPECT_EQ(outcome(text, ReadSplit::automatic()), alone);
      // loads as the loader calls it.
      EXPECT_EQ(tree(Value(loads(text))), alone);
      ++members;
    }
  }
  EXPECT_GT(members, 0);
}

}  // namespace

namespace {

// What a read told its progress hook: each (done, total) with whether it came on the calling thread.
struct Told {
  std::size_t done, total;
  bool caller;
};

std::vector<Told> told(std::string_view text, const ReadSplit& split, std::size_t every, std::string* read = nullptr) {
  std::vector<Told> out;
  const auto caller = std::this_thread::get_id();
  kestrix::ReadProgress progress;
  progress.every = every;
  progress.report = [&](std::size_t done, std::size_t total) {
    out.push_back({done, total, std::this_thread::get_id() == caller});
  };
  TableRef r = loads(text, nullptr, {}, split, progress);
  if (read) *read = tree(Value(r));
  return out;
}

}  // namespace

TEST(LuaSplitReader, AProgressHookHearsTheReadRiseToItsEndOnTheCallingThread) {
  const std::string text = groups_text(3000);
  const std::size_t every = 16 << 10;
  ASSERT_GT(text.size(), 20 * every);
  const std::string alone = outcome(text, one_thread());
  for (const ReadSplit& split : {one_thread(), split_into(0), split_into(50)}) {
    SCOPED_TRACE(split.threads);
    std::string read;
    const std::vector<Told> t = told(text, split, every, &read);
    EXPECT_EQ(read, alone);
    ASSERT_GE(t.size(), 3u);
    // The text is passed twice (its tokens, then its values): reports in both passes, rising, at least `every`
    // bytes apart, the last the end.
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [&](const Told& x) { return x.done > 0 && x.done < text.size(); }));
    EXPECT_TRUE(std::any_of(t.begin(), t.end() - 1, [&](const Told& x) { return x.done > text.size(); }));
    for (std::size_t i = 0; i < t.size(); ++i) {
      EXPECT_TRUE(t[i].caller) << i;
      EXPECT_EQ(t[i].total, 2 * text.size()) << i;
      if (i && i + 1 < t.size()) EXPECT_GE(t[i].done, t[i - 1].done + every) << i;
      if (i) EXPECT_GT(t[i].done, t[i - 1].done) << i;
    }
    EXPECT_EQ(t.back().done, t.back().total);
  }
  // A refused text tells no end; a small one its end alone.
  EXPECT_THROW(told(text.substr(0, text.size() / 2), one_thread(), every), LuaSyntaxError);
  const std::vector<Told> small = told("t = {1}", one_thread(), every);
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].done, small[0].total);
}
