// The first property over the real editor-saved missions: open then save gives back every member.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestrix/lua_table.h"
#include "miz_fixture.h"
#include "save_transformations.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"

namespace {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::Value;

// Parses a member's text and returns the one variable by value, so the result outlives the parsed
// tree. A variable that is not defined gives an empty Value.
Value lua_value(const std::string& text, const std::string& var) {
  auto vars = kestrix::loads(text);
  const Value* v = vars->find(var);
  return v ? *v : Value();
}

// Tells which members are Lua text to be compared by value, and under which variable; an empty
// result means plain bytes. "l10n/DEFAULT/dictionary" gives "dictionary", while "theatre" and
// "l10n/DEFAULT/a/dictionary" give nothing.
std::string variable_of(const std::string& name) {
  if (name == "mission" || name == "options" || name == "warehouses") return name;
  // Exactly two slashes, so a file deeper inside a language folder is never taken for a language
  // table.
  if (name.rfind("l10n/", 0) == 0 && std::count(name.begin(), name.end(), '/') == 2) {
    std::string last = name.substr(name.rfind('/') + 1);
    if (last == "dictionary" || last == "mapResource") return last;
  }
  return {};
}

// The member order of a save, from the opened archive's member names: options, warehouses, the language
// tables ("DEFAULT" first, with both tables; the rest by name, each with the tables it had), the folder
// entries, the other members in the archive's order, mission, theatre.
std::vector<std::string> saved_order(const std::vector<std::string>& opened) {
  // These have fixed places in a saved archive, so they are taken out of the lists built from the
  // opened one.
  std::set<std::string> containers = {"mission", "options", "warehouses", "theatre"};
  // DEFAULT starts with both tables, so a save is expected to write them even when the opened
  // archive had neither.
  std::map<std::string, std::set<std::string>> languages = {{"DEFAULT", {"dictionary", "mapResource"}}};
  std::vector<std::string> folders, members;
  for (const std::string& name : opened) {
    if (containers.count(name)) continue;
    // Zip marks a folder entry by a trailing slash, which decides the list.
    std::vector<std::string>& list = name.back() == '/' ? folders : members;
    if (!variable_of(name).empty()) {
      // The language starts after the five characters of "l10n/": in "l10n/EN/dictionary" the
      // slash is found at 7, giving "EN" and "dictionary".
      std::size_t slash = name.find('/', 5);
      languages[name.substr(5, slash - 5)].insert(name.substr(slash + 1));
    } else if (std::find(list.begin(), list.end(), name) == list.end()) {
      // A name that occurs more than once in the opened archive is expected once, at its first
      // place.
      list.push_back(name);
    }
  }
  std::vector<std::string> out = {"options", "warehouses"};
  // Writes the tables in a fixed order, dictionary before mapResource, whichever came first in the
  // archive.
  auto put_language = [&](const std::string& l) {
    for (const char* table : {"dictionary", "mapResource"})
      if (languages[l].count(table)) out.push_back("l10n/" + l + "/" + table);
  };
  put_language("DEFAULT");
  // A std::map iterates by key, which gives the order by name; DEFAULT has been written already
  // and is passed over.
  for (const auto& [l, tables] : languages)
    if (l != "DEFAULT") put_language(l);
  out.insert(out.end(), folders.begin(), folders.end());
  out.insert(out.end(), members.begin(), members.end());
  out.push_back("mission");
  out.push_back("theatre");
  return out;
}

// Each mission is loaded once and saved twice. The first save is compared with the source member
// by member, and the second with the first, to show that saving is repeatable.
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
    // Deep copies taken before any save, so the checks afterwards compare against trees that a
    // save cannot reach.
    Value held_mission = Value(mission->mission).clone(), held_options = Value(mission->options).clone(),
          held_warehouses = Value(mission->warehouses).clone();
    wendral::model_rules::save(*mission, first.string());
    // Saved from the same held mission, not from a reload of the first file, so a change left
    // behind by the first save would appear here.
    wendral::model_rules::save(*mission, second.string());
    // Saving changes nothing the mission holds.
    EXPECT_TRUE(Value(mission->mission) == held_mission);
    EXPECT_TRUE(Value(mission->options) == held_options);
    EXPECT_TRUE(Value(mission->warehouses) == held_warehouses);

    miz_fixture::Contents in = miz_fixture::contents(src), out = miz_fixture::contents(first),
                          again = miz_fixture::contents(second);
    // Walking the source's members finds lost or altered ones; members the save adds are covered
    // by the order check after the loop.
    for (const auto& [name, bytes] : in.data) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(out.data.count(name)) << "member lost on save";
      std::string var = variable_of(name);
      // Members that are not Lua tables, such as images or sounds, have to match byte for byte.
      if (var.empty()) {
        EXPECT_TRUE(out.data[name] == bytes) << "member bytes changed";
        continue;
      }
      std::vector<std::string> diffs;
      // Lua tables are compared as values, since a save may lay out the text differently. `diffs`
      // receives the paths that the listed save transformations do not account for.
      save_transformations::unexplained(lua_value(bytes, var), lua_value(out.data[name], var), "", diffs);
      std::string shown;
      for (const auto& d : diffs) shown += "  " + d + "\n";
      EXPECT_TRUE(diffs.empty()) << "values differ at:\n" << shown << save_transformations::listed();
    }
    EXPECT_EQ(out.names, saved_order(in.names));
    EXPECT_EQ(out.names, again.names);
    EXPECT_TRUE(out.data == again.data) << "a second save differs from the first";
    ++files;
  }
  // Guards against a folder that is present but incomplete; adding or removing a shared mission
  // means changing this number.
  EXPECT_EQ(files, 16);
}

}  // namespace
