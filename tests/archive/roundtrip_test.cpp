// The first property over the real editor-saved missions: open then save gives back every member.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kestrix/lua_table.h"
#include "miz_fixture.h"
#include "wendral/mission_loader.h"
#include "wendral/model_rules.h"

namespace {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::Value;

// The mission-table paths that the save's listed transformations may change, and why.
const std::vector<std::pair<std::string, std::string>> kSaveTransformations = {
    {"maxDictId", "store keys: the counter the store holds (0 when the file had none)"},
    {"pictureFileNameB", "store keys: picture lists written as tables, all four always"},
    {"pictureFileNameR", "store keys"},
    {"pictureFileNameN", "store keys"},
    {"pictureFileNameServer", "store keys"},
    {"coalitions", "coalition lists: unknown ids dropped, countries on a side left out of the neutrals"},
    {"forcedOptions.optionsViewExtended", "removed unless optionsView is optview_extended"},
    {"coalition.blue.bullseye", "bullseye repair"},
    {"coalition.red.bullseye", "bullseye repair"},
    {"coalition.neutrals.bullseye", "bullseye repair"},
};

std::string listed() {
  std::string s = "listed save transformations:\n";
  for (const auto& [path, why] : kSaveTransformations) s += "  " + path + ": " + why + "\n";
  return s;
}

bool is_listed(const std::string& path) {
  for (const auto& [p, why] : kSaveTransformations)
    if (path == p || path.rfind(p + ".", 0) == 0) return true;
  return false;
}

// Every path where two values differ that no listed transformation explains.
void unexplained(const Value& a, const Value& b, const std::string& path, std::vector<std::string>& out) {
  if (a == b) return;
  if (is_listed(path)) return;
  const Table* ta = a.table();
  const Table* tb = b.table();
  if (!ta || !tb) {
    out.push_back(path.empty() ? "<root>" : path);
    return;
  }
  std::set<std::string> seen;
  auto sub = [&](const std::string& k) { return path.empty() ? k : path + "." + k; };
  for (const auto& e : *ta) {
    seen.insert(e.key.text_form());
    const Value* other = tb->find(e.key);
    unexplained(e.value, other ? *other : Value(), sub(e.key.text_form()), out);
  }
  for (const auto& e : *tb)
    if (!seen.count(e.key.text_form())) unexplained(Value(), e.value, sub(e.key.text_form()), out);
}

Value lua_value(const std::string& text, const std::string& var) {
  auto vars = kestrix::loads(text);
  const Value* v = vars->find(var);
  return v ? *v : Value();
}

std::string variable_of(const std::string& name) {
  if (name == "mission" || name == "options" || name == "warehouses") return name;
  if (name.rfind("l10n/", 0) == 0 && std::count(name.begin(), name.end(), '/') == 2) {
    std::string last = name.substr(name.rfind('/') + 1);
    if (last == "dictionary" || last == "mapResource") return last;
  }
  return {};
}

TEST(RoundTrip, EveryFixtureComesBackWithEveryMember) {
  fs::path dir = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared missions at " << dir;
  miz_fixture::TempDir tmp;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".miz") continue;
    const fs::path& src = entry.path();
    SCOPED_TRACE(src.filename().string());
    wendral::model_rules::LoadReport report;
    auto mission = wendral::mission_loader::open(src.string(), report);
    fs::path first = tmp / (src.stem().string() + ".1.miz");
    fs::path second = tmp / (src.stem().string() + ".2.miz");
    wendral::model_rules::save(*mission, first.string());
    wendral::model_rules::save(*mission, second.string());

    miz_fixture::Contents in = miz_fixture::contents(src), out = miz_fixture::contents(first),
                          again = miz_fixture::contents(second);
    for (const auto& [name, bytes] : in.data) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(out.data.count(name)) << "member lost on save";
      std::string var = variable_of(name);
      if (var.empty()) {
        EXPECT_TRUE(out.data[name] == bytes) << "member bytes changed";
        continue;
      }
      std::vector<std::string> diffs;
      unexplained(lua_value(bytes, var), lua_value(out.data[name], var), "", diffs);
      std::string shown;
      for (const auto& d : diffs) shown += "  " + d + "\n";
      EXPECT_TRUE(diffs.empty()) << "values differ at:\n" << shown << listed();
    }
    EXPECT_EQ(out.names, again.names);
    EXPECT_TRUE(out.data == again.data) << "a second save differs from the first";
    ++files;
  }
  EXPECT_EQ(files, 16);
}

}  // namespace
