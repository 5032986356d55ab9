// Every action the real game's action database declares resolves and builds from its template.
#include <gtest/gtest.h>

#include "tasks_env.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/tasks/task_kinds.h"

namespace {

using namespace tasks_test;
namespace ea = wendral::ed_actions;

class RealInstall : public Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    if (!real_install_present()) GTEST_SKIP() << "no shared install";
    use(REAL);
  }
};

TEST_F(RealInstall, EveryDeclaredActionResolvesAndBuilds) {
  const auto& db = wendral::dcs_task_filter::db();
  ASSERT_TRUE(db.available);
  ASSERT_GT(db.specs.names.size(), 50u);
  for (const std::string& id : db.specs.names) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ea::resolve(id), id);
    if (!ea::buildable(id)) continue;
    const json sp = *ea::spec(id);
    std::optional<std::string> category;
    if (ea::_is_category_keyed(id))
      category = wendral::dcs_task_filter::option_values(id, "plane").empty() ? "vehicle" : "plane";
    // An option whose declaration has no default takes the first value it offers, or any value where it
    // offers none (the dedicated builders of the formation and radio-usage options supply theirs).
    json params = json::object();
    if (sp["task_id"] == "Option") {
      json declared = wendral::dcs_task_filter::option_values(id, category ? std::optional<std::string_view>(*category)
                                                                            : std::nullopt);
      if (declared.value("default", json()).is_null()) {
        auto own = wendral::task_kinds::option_value_kind(id);
        if (declared.value("list", json::array()).size()) params["value"] = declared["list"][0];
        else if (own && !own->choices.empty()) params["value"] = own->choices[0];
        else params["value"] = 1;
      }
    }
    const std::string why = refusal([&] {
      json task = ea::build(id, params, category);
      if (sp["task_id"] == "Option") {
        EXPECT_EQ(task["params"]["action"]["id"], "Option");
        EXPECT_TRUE(task["params"]["action"]["params"]["name"].is_number_integer());
      } else if (sp["kind"] == "COMMAND") {
        EXPECT_EQ(task["id"], "WrappedAction");
        EXPECT_EQ(task["params"]["action"]["id"], sp["task_id"]);
      } else {
        EXPECT_EQ(task["id"], sp["task_id"]);
      }
    });
    EXPECT_EQ(why, "");
    // Its kinds come from the table or from the template's seed.
    EXPECT_TRUE(wendral::task_kinds::for_action(id).has_value());
  }
}

}  // namespace

namespace {

bool has_capital(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The kinds cover every name the template build accepts, and an entry written in the editor's own keys
// lists only keys the editor can write.
TEST_F(RealInstall, KindTableCoversEveryNameTheTemplateBuildReads) {
  const auto& db = wendral::dcs_task_filter::db();
  for (const std::string& id : db.specs.names) {
    SCOPED_TRACE(id);
    auto kinds = wendral::task_kinds::for_action(id);
    ASSERT_TRUE(kinds);
    if (!wendral::task_kinds::task_entry(id)) {
      for (const auto& [name, key] : ea::accepted_params(id)) EXPECT_TRUE(kinds->contains(name)) << name;
    }
  }
  for (const auto& [id, entry] : wendral::task_kinds::TASKS()) {
    bool editor_keys = false;
    for (const auto& name : entry.names()) editor_keys = editor_keys || has_capital(name);
    if (!editor_keys || id == "ControlledTask" || !ea::spec(id)) continue;
    SCOPED_TRACE(id);
    const auto accepted = ea::accepted_params(id);
    for (const auto& name : entry.names())
      EXPECT_TRUE(std::any_of(accepted.begin(), accepted.end(), [&](const auto& p) { return p.first == name; }))
          << name;
  }
}

}  // namespace
