// The editor's weapon box, the panel altitude and the panel tables.
#include <gtest/gtest.h>

#include "tasks_env.h"
#include "wendral/tasks/ed_weapon_defaults.h"

namespace {

using namespace tasks_test;
namespace ew = wendral::ed_weapon_defaults;
namespace ap = wendral::ed_action_panels;
using std::nullopt;
using Mask = std::optional<std::int64_t>;

// Checks the values that the editor's weapon box and action panels fill in, by lookup alone, with
// no mission built. The base fixture points the install at the hand-written action database and
// clears the action index cache before and after a test, so one test's index does not reach the
// next. Results are optional: nullopt means the action has no such value, which these tests keep
// apart from a present 0 or an empty list.
class Weapons : public Installed {};

TEST_F(Weapons, TheBoxPreselectsItsAuto) {
  struct Case {
    const char* action;
    std::optional<std::string> attacker, task, target;
    Mask expect;
  };
  // An ATTACK_GROUP by a plane with a missing or empty target expects 0, while BOMBING with a
  // missing, empty or static attacker expects nullopt, so the two outcomes must not be merged.
  const std::vector<Case> cases = {
      {"ATTACK_GROUP", "plane", "CAS", "vehicle", 9663676414},
      {"ATTACK_GROUP", "plane", "AFAC", "vehicle", 1073741822},
      {"ATTACK_GROUP", "plane", "Pinpoint Strike", "vehicle", 4030478},
      {"FIRE_AT_POINT", "vehicle", nullopt, nullopt, 52613349374},
      {"FIRE_AT_POINT", "ship", nullopt, nullopt, 52613349374},
      {"ATTACK_GROUP", "ship", nullopt, "ship", 56908316670},
      {"ATTACK_GROUP", "vehicle", nullopt, "plane", 9659482112},  // no ground list: the aircraft default
      {"FAC_ATTACK_GROUP", "vehicle", nullopt, "vehicle", 9663676414},
      {"ATTACK_GROUP", "plane", nullopt, nullopt, 0},
      {"ATTACK_GROUP", "plane", nullopt, "", 0},
      {"STRAFING", nullopt, nullopt, nullopt, 805337088},
      {"STRAFING", "ship", nullopt, nullopt, 805337088},
      {"BOMBING", nullopt, nullopt, nullopt, nullopt},
      {"BOMBING", "", nullopt, nullopt, nullopt},
      {"BOMBING", "static", nullopt, nullopt, nullopt},
      {"BOMBING_RUNWAY", "plane", "AFAC", nullopt, 1073741822},  // no AFAC list for a runway: the default
      {"ORBIT", "plane", nullopt, nullopt, nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ew::default_weapon(c.action, c.attacker, c.task, c.target), c.expect)
        << c.action << " " << c.attacker.value_or("-") << " " << c.task.value_or("-");
  // Every list starts with its Auto, the union of the rest.
  auto list = *ew::offered_weapons("ATTACK_GROUP", "plane", nullopt, "unknown");
  ASSERT_EQ(list.size(), 25u);
  std::int64_t rest = 0;
  // The loop starts at 1 because entry 0 is the union under test. Folding it in would hide a bit
  // that no other entry holds.
  for (std::size_t i = 1; i < list.size(); ++i) rest |= list[i];
  EXPECT_EQ(list[0], rest);
  // Emptying the local copy and asking again shows that a caller's edits do not reach the table
  // behind the lookup.
  list.clear();
  EXPECT_EQ(ew::offered_weapons("ATTACK_GROUP", "plane", nullopt, "unknown")->size(), 25u);
}

TEST_F(Weapons, SeedWeaponAndPanelAltitude) {
  EXPECT_EQ(ew::seed_weapon("CARPET_BOMBING"), Mask(240));
  EXPECT_EQ(ew::seed_weapon("ORBIT"), nullopt);
  EXPECT_EQ(ew::seed_weapon("NOT_HERE"), nullopt);
  for (const char* id : {"ATTACK_GROUP", "ATTACK_MAP_OBJECT", "ATTACK_UNIT", "BOMBING", "BOMBING_RUNWAY",
                         "CARPET_BOMBING", "ENGAGE_UNIT"})
    EXPECT_EQ(ew::panel_altitude(id, 1234.0), std::optional<double>(1234.0)) << id;
  EXPECT_EQ(ew::panel_altitude("BOMBING", nullopt), nullopt);
  // The toss attack answers 100 although 5000 is passed in, unlike the actions above, which hand
  // the given altitude back.
  EXPECT_EQ(ew::panel_altitude("TOSS_ATTACK", 5000.0), std::optional<double>(100));
  for (const char* id : {"FAC_ATTACK_GROUP", "FIRE_AT_POINT", "ORBIT", "SMOKE_ON_OFF"})
    EXPECT_EQ(ew::panel_altitude(id, 1234.0), nullopt) << id;
}

TEST_F(Weapons, AWeaponIsAUnionOfTheEditorsClasses) {
  EXPECT_EQ(ew::all_bits(), 68719476735LL);
  // A float with a whole value is accepted too: 240.0 comes back equal to the integer 240.
  for (json ok : {json(0), json(240), json(68719476735LL), json(240.0)}) EXPECT_EQ(ew::_ed_weapon_value(ok), json(ok.get<std::int64_t>()));
  EXPECT_EQ(refusal([] { ew::_ed_weapon_value(-1); }),
            "weapon_type -1 is not a weapon the Mission Editor offers: use a kestrix WeaponType value or ED's own code "
            "(e.g. 52613349374, the editor's default for a gun firing at a point).");
  // 68719476736 is 2^36, one more than the union of the 36 bits, so it is the first number past
  // the range.
  EXPECT_NE(refusal([] { ew::_ed_weapon_value(68719476736LL); }), "");
  EXPECT_NE(refusal([] { ew::_ed_weapon_value("240"); }).find("weapon_type must be a number"), std::string::npos);
}

TEST_F(Weapons, PanelTables) {
  EXPECT_EQ(ap::panel_actions().size(), 63u);
  // An empty list means the action has a panel without fields; nullopt below means it has no panel
  // entry.
  EXPECT_TRUE(ap::PANEL_FIELDS("SHIP_HOLD_POINT")->empty());
  EXPECT_TRUE(ap::PANEL_CHILDREN("SHIP_HOLD_POINT")->empty());
  EXPECT_EQ(ap::PANEL_FIELDS("SMOKE_ON_OFF"), nullopt);
  std::set<std::string> children;
  for (const std::string& id : ap::panel_actions()) {
    auto f = *ap::PANEL_FIELDS(id);
    EXPECT_TRUE(std::is_sorted(f.begin(), f.end())) << id;
    const auto kids = *ap::PANEL_CHILDREN(id);
    // The set drops names that several panels share, so the 26 below counts distinct children.
    children.insert(kids.begin(), kids.end());
  }
  EXPECT_EQ(children.size(), 26u);
  auto names = wendral::target_types::whole_tree_names();
  EXPECT_EQ(names.size(), 43u);
  EXPECT_EQ(names.front(), "All");
  namespace tt = wendral::target_types;
  EXPECT_EQ(tt::tree_of("helicopter", "Escort")->at(0).name, "Helicopters");
  EXPECT_EQ(tt::tree_of("all", "Escort")->at(0).name, "Air");
  const tt::Node& naval = tt::tree_of("all", "CAS")->at(2);
  EXPECT_EQ(naval.name, "Naval");
  ASSERT_EQ(naval.children.size(), 1u);
  EXPECT_EQ(naval.children[0].name, "Light armed ships");
  EXPECT_EQ(tt::_names(*tt::tree_of("all", "All")), tt::_names(*tt::tree_of("helicopter", "All")));
}

}  // namespace
