// A group's map flags as the typed view reads them: the editor's "Hidden On Map" and late activation, each set only
// by a stored true.
#include <gtest/gtest.h>

#include "kestrix/mission.h"

namespace {

using kestrix::Table;
using kestrix::Value;

TEST(GroupView, HiddenAndLateActivationAreSetOnlyByAStoredTrue) {
  struct Case {
    const char* what;
    std::optional<Value> stored;
    bool set;
  } cases[] = {
      {"true", Value(true), true},
      {"false", Value(false), false},
      {"absent", std::nullopt, false},
      {"a number", Value(std::int64_t{1}), false},
      {"a text", Value("true"), false},
  };
  for (const Case& c : cases) {
    auto node = Table::make();
    if (c.stored) {
      node->set("hidden", *c.stored);
      node->set("lateActivation", *c.stored);
    }
    const kestrix::Group group(node);
    EXPECT_EQ(group.hidden(), c.set) << c.what;
    EXPECT_EQ(group.late_activation(), c.set) << c.what;
  }
  // Each flag reads its own key.
  auto node = Table::make();
  node->set("hidden", true);
  EXPECT_FALSE(kestrix::Group(node).late_activation());
}

}  // namespace
