// The target-type panel: which tree the editor shows, how a choice is shaped on it, and the written form.
#include <gtest/gtest.h>

#include "wendral/gamedata/target_types.h"

namespace {

namespace tt = wendral::target_types;
using Names = std::vector<std::string>;

// The names come out depth first, each parent ahead of its children, which is why All, Air, Planes
// and Fighters lead. 43 names less 30 leaves makes 13 parents.
TEST(TargetTypeTrees, TheWholeTreeHoldsFortyThreeNamesOfWhichThirtyAreLeaves) {
  const Names names = tt::whole_tree_names();
  ASSERT_EQ(names.size(), 43u);
  EXPECT_EQ(names.front(), "All");
  EXPECT_EQ((Names{names[1], names[2], names[3]}), (Names{"Air", "Planes", "Fighters"}));
  EXPECT_EQ(names.back(), "SA Missiles");
  // An empty choice still gets shaped: with nothing ticked every leaf counts as excluded, so the
  // exclusion list doubles as a check on the number and order of the leaves.
  const tt::Shaped nothing = tt::shape(tt::_whole_tree(), {});
  EXPECT_EQ(nothing.noTargetTypes.size(), 30u);
  EXPECT_EQ(nothing.noTargetTypes.front(), "Fighters");
  EXPECT_EQ(nothing.noTargetTypes.back(), "SA Missiles");
}

TEST(TargetTypeTrees, TheTreeFollowsTheActionTheCategoryAndTheGroupTask) {
  const auto roots = [](const tt::Tree* t) {
    Names out;
    // A null tree reads as no roots, so the rows that expect {} hold when the lookup finds no tree
    // for the task.
    if (t)
      for (const tt::Node& n : *t) out.push_back(n.name);
    return out;
  };
  struct Case {
    const char* action;
    std::optional<std::string_view> category, task;
    Names roots;
  };
  // For ESCORT the category picks the tree, for ENGAGE_TARGETS the group task does, even with no
  // category given, and a radio usage action gets the tree rooted at All. A task without a tree,
  // or no task, gives none.
  const Case cases[] = {
      {"ESCORT", "plane", "Escort", {"Air"}},
      {"ESCORT", "helicopter", "Escort", {"Helicopters", "Ground Units", "Naval"}},
      {"ENGAGE_TARGETS", "plane", "CAP", {"Air", "Missile"}},
      {"ENGAGE_TARGETS", "ship", "SEAD", {"Air Defence"}},
      {"ENGAGE_TARGETS", std::nullopt, "Fighter Sweep", {"Planes"}},
      {"RADIO_USAGE_KILL", "helicopter", "CAS", {"All"}},
      {"ENGAGE_TARGETS", "plane", "Ground Attack", {}},
      {"ENGAGE_TARGETS", "plane", std::nullopt, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(roots(tt::tree_for(c.action, c.category, c.task)), c.roots) << c.action;
}

TEST(TargetTypeShaping, EditorShapesAsThePanelTicks) {
  struct Case {
    const char* what;
    const char* action;
    std::optional<std::string_view> category, task;
    Names ticked, target;
    std::optional<Names> excluded;  // none: not compared
    std::string value;
  };
  // These are the leaves of a CAP group's tree outside Air, in tree order; ticking Air alone must
  // exclude exactly these.
  const Names missiles = {"Cruise missiles", "Antiship Missiles", "AA Missiles", "AG Missiles", "SA Missiles"};
  // Ticks that cover every child fold into the parent: SAM related and AAA become Air Defence with
  // nothing excluded, while AAA alone excludes the three SAM leaves. Folding depends on the tree
  // in use, so Light armed ships becomes Naval on CAS but stays itself on the whole tree. An
  // unknown name stops all shaping: order and repeats are kept and nothing is excluded.
  const Case cases[] = {
      {"Air on a CAP group", "ENGAGE_TARGETS", "plane", "CAP", {"Air"}, {"Air"}, missiles, "Air;"},
      {"All outside a CAP group's tree", "ENGAGE_TARGETS", "plane", "CAP", {"All"}, {"All"}, Names{}, "All;"},
      {"radio usage in tree order", "RADIO_USAGE_CONTACT", "plane", "CAP", {"Ground Units", "Air"},
       {"Air", "Ground Units"}, std::nullopt, "Air;Ground Units;"},
      {"radio usage on a helicopter CAS group uses the whole tree", "RADIO_USAGE_ENGAGE", "helicopter", "CAS",
       {"Ships", "Submarines"}, {"Naval"}, std::nullopt, "Naval;"},
      {"the only naval child on CAS", "ENGAGE_TARGETS", "plane", "CAS", {"Light armed ships"}, {"Naval"}, std::nullopt,
       "Naval;"},
      {"the same name on the whole tree", "ENGAGE_TARGETS", std::nullopt, std::nullopt, {"Light armed ships"},
       {"Light armed ships"}, std::nullopt, "Light armed ships;"},
      {"every child is the parent", "ENGAGE_TARGETS", "plane", "SEAD", {"SAM related", "AAA"}, {"Air Defence"}, Names{},
       "Air Defence;"},
      {"a name twice counts once", "ENGAGE_TARGETS", "plane", "SEAD", {"AAA", "AAA"}, {"AAA"},
       Names{"SR SAM", "MR SAM", "LR SAM"}, "AAA;"},
      {"a name no tree holds is unshaped", "ENGAGE_TARGETS", "plane", "CAP", {"Zeppelins", "Air", "Zeppelins"},
       {"Zeppelins", "Air", "Zeppelins"}, Names{}, "Zeppelins;Air;Zeppelins;"},
  };
  for (const Case& c : cases) {
    const tt::Shaped s = tt::editor_shape(c.action, c.category, c.task, c.ticked);
    EXPECT_EQ(s.targetTypes, c.target) << c.what;
    if (c.excluded) {
      EXPECT_EQ(s.noTargetTypes, *c.excluded) << c.what;
    }
    EXPECT_EQ(s.value, c.value) << c.what;
  }
  // Air on a helicopter Escort lies outside its tree: shaped on the whole tree, the other 24 leaves excluded.
  const tt::Shaped escort = tt::editor_shape("ESCORT", "helicopter", "Escort", {"Air"});
  // 30 leaves less 24 means Air covers six. They come first in the tree, so the exclusions begin
  // at Infantry.
  EXPECT_EQ(escort.targetTypes, Names{"Air"});
  ASSERT_EQ(escort.noTargetTypes.size(), 24u);
  EXPECT_EQ((Names{escort.noTargetTypes[0], escort.noTargetTypes[1]}), (Names{"Infantry", "Fortifications"}));
  // No ticks at all still give a value, the word none with the usual closing semicolon, not an
  // empty text.
  EXPECT_EQ(tt::editor_shape("RADIO_USAGE_KILL", "vehicle", std::nullopt, {}).value, "none;");
}

// The stale value must be replaced, not added to, and the unrelated priority entry must keep its
// first place.
TEST(TargetTypeShaping, WriteIntoSetsTheThreeEntriesAsLuaSequencesAndKeepsTheRest) {
  kestrix::Table params;
  params.set("priority", kestrix::Value(std::int64_t{0}));
  params.set("value", kestrix::Value("stale;"));
  tt::write_into(params, "ENGAGE_TARGETS", "plane", "CAP", {"Air"});
  EXPECT_EQ(params.entries().front().key.text_form(), "priority");
  const kestrix::Table* targets = params.find("targetTypes")->table();
  ASSERT_TRUE(targets);
  EXPECT_EQ(targets->size(), 1u);
  // Lua sequences count from 1, so the first name sits at key 1 and the second at key 2.
  EXPECT_EQ(*targets->find(1)->if_text(), "Air");
  EXPECT_EQ(params.find("noTargetTypes")->table()->size(), 5u);
  EXPECT_EQ(*params.find("value")->if_text(), "Air;");
  // An empty list is still a table, so callers can store the result without a null check.
  EXPECT_TRUE(tt::as_lua_list({})->empty());
  const kestrix::TableRef two = tt::as_lua_list({"a", "b"});
  EXPECT_EQ(*two->find(2)->if_text(), "b");
}

}  // namespace
