// Group and unit names a file stores as dictionary keys: shown by their text, kept as keys in the file.
#include <gtest/gtest.h>

#include "support.h"
#include "kestrix/lua_table.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"

namespace {

using namespace read_test;
using kestrix::Value;

TEST(DictionaryNames, EveryGroupAndUnitShowsItsDictionaryText) {
  for (const char* name : {"LUNA.miz", "TTI_GC_SC_1.68a.miz", "SierraHotel_Training_Mission_04.miz"}) {
    SCOPED_TRACE(name);
    fs::path file = fixture(name);
    if (file.empty()) GTEST_SKIP() << "shared fixtures absent";
    wendral::model_rules::LoadReport report;
    auto m = wendral::mission_loader::open(file.string(), report);
    std::size_t keyed = 0;
    auto expect_text = [&](const kestrix::TableRef& node, const std::optional<std::string>& shown) {
      const Value* stored = node->find("name");
      ASSERT_TRUE(stored && stored->if_text());
      const Value text = m->archive.text(*stored);
      if (*stored->if_text() != *text.if_text()) ++keyed;
      EXPECT_EQ(shown, *text.if_text());
    };
    for (std::string_view side : kestrix::SIDES)
      if (auto coalition = m->coalition(std::string(side)))
        for (const kestrix::Country& country : coalition->countries())
          for (std::string_view category : kestrix::GROUP_CATEGORIES)
            for (const kestrix::Group& g : country.groups(category)) {
              expect_text(g.node(), g.name());
              for (const kestrix::Unit& u : g.units()) expect_text(u.node(), u.name());
            }
    EXPECT_GT(keyed, 10u);
    // The file keeps its keys until a tool changes the name; a changed name is shown as it now stands.
    kestrix::TableRef saved = wendral::model_rules::mission_table(*m);
    EXPECT_NE(kestrix::dumps(Value(saved), "mission", 1).find("DictKey_GroupName_"), std::string::npos);
    auto group = m->coalition("blue")->countries().front();
    for (std::string_view category : kestrix::GROUP_CATEGORIES)
      for (const kestrix::Group& g : group.groups(category)) {
        g.node()->set("name", Value(std::string("Renamed")));
        EXPECT_EQ(g.name(), "Renamed");
      }
  }
}

}  // namespace
