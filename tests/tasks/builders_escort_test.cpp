// Follow, Escort, the recovery tanker and the big-formation follow: the stored form each builder hands
// the door, the editor's LAST WPT rule, the tanker's panel defaults and notes, and the refusals in order.
#include <gtest/gtest.h>

#include "builder_call_env.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/tasks/panel_waypoints.h"

namespace {

using namespace builder_call;
using tasks_test::refusal;
namespace wr = wendral::panel_waypoints;
namespace tl = wendral::task_lookups;

// Adds nothing to Builders but a suite name of its own. The second unnamed namespace below is the
// same one within this source file, so its test can use this fixture too.
class StationBuilders : public Builders {};

// The kind table's row of a stored task id.
const std::map<std::string, const char*> KINDS = {
    {"Follow", "FOLLOW"}, {"Escort", "ESCORT"}, {"RecoveryTanker", "RECOVERY_TANKER"},
    {"FollowBigFormation", "WW2_BIG_FORMATION"}};

// The arguments are json, so a whole number or a fraction goes in as given. The cases map ahead_m
// to x, up_m to y and right_m to z.
json pos(json x, json y, json z) { return json{{"x", x}, {"y", y}, {"z", z}}; }

// Calls the builders with their kind row but without the door's finishing, so a missing lead is
// still stored here as groupId 0.
TEST_F(StationBuilders, FollowEscortAndBigFormationStoredForms) {
  struct Case {
    const char* type;
    const char* id;  // the stored task id
    json params;
    // False hands the builder a null mission. That is why group 42 and waypoint 7 are accepted in
    // the one Follow case that names them.
    bool on_mission;
    json stored;
  };
  // The escort's default, which is also stored when target_types is given as an empty list.
  const json planes = json::array({"Planes"});
  // Follow and Escort take the last waypoint from the lead: group 1 gives index 3 and group 3
  // gives 2, while group 2 gives no index until last_waypoint asks for 1. The big formation does
  // not look it up, so group 1 leaves its flag false there. Its lastWptIndexFlagChangedManually
  // also stays false with last_waypoint 3, where the other two store true throughout. Formation
  // names are matched without regard to case, spaces or underscores: "combat box" stores 15,
  // "Javelin Down" 16, and the default is 18.
  const std::vector<Case> cases = {
      {"Follow", "Follow", json::object(), true,
       {{"pos", pos(-200, -200, 0)}, {"groupId", 0}, {"lastWptIndexFlagChangedManually", true},
        {"lastWptIndexFlag", false}}},
      // The lead's last waypoint, when it has more than one.
      {"follow", "Follow", {{"group_id", 1}}, true,
       {{"pos", pos(-200, -200, 0)}, {"groupId", 1}, {"lastWptIndexFlagChangedManually", true},
        {"lastWptIndexFlag", true}, {"lastWptIndex", 3}}},
      {"FOLLOW", "Follow", {{"group_id", 2}}, true,
       {{"pos", pos(-200, -200, 0)}, {"groupId", 2}, {"lastWptIndexFlagChangedManually", true},
        {"lastWptIndexFlag", false}}},
      {"Fol_low", "Follow", {{"group_id", 2}, {"last_waypoint", 1}}, true,
       {{"pos", pos(-200, -200, 0)}, {"groupId", 2}, {"lastWptIndexFlagChangedManually", true},
        {"lastWptIndexFlag", true}, {"lastWptIndex", 1}}},
      // A given zero is a value; fractions stay as given.
      {"Follow", "Follow", {{"group_id", 1}, {"ahead_m", 0}, {"up_m", 12.5}, {"right_m", -30}, {"last_waypoint", 2}},
       true,
       {{"pos", pos(0, 12.5, -30)}, {"groupId", 1}, {"lastWptIndexFlagChangedManually", true},
        {"lastWptIndexFlag", true}, {"lastWptIndex", 2}}},
      // Without a mission nothing is looked up and nothing bounds the last waypoint.
      {"Follow", "Follow", {{"group_id", 42}, {"last_waypoint", 7}}, false,
       {{"pos", pos(-200, -200, 0)}, {"groupId", 42}, {"lastWptIndexFlagChangedManually", true},
        {"lastWptIndexFlag", true}, {"lastWptIndex", 7}}},
      {"Escort", "Escort", json::object(), true,
       {{"pos", pos(-200, -100, -500)}, {"groupId", 0}, {"engagementDistMax", 60000}, {"targetTypes", planes},
        {"lastWptIndexFlagChangedManually", true}, {"lastWptIndexFlag", false}}},
      {"escort_task_action", "Escort", {{"target_types", json::array()}, {"right_m", 50}}, true,
       {{"pos", pos(-200, -100, 50)}, {"groupId", 0}, {"engagementDistMax", 60000}, {"targetTypes", planes},
        {"lastWptIndexFlagChangedManually", true}, {"lastWptIndexFlag", false}}},
      {"Escort Task Action", "Escort",
       {{"group_id", 3}, {"target_types", json::array({"helicopters", " Planes "})}, {"max_engage_distance_m", 1500}},
       true,
       {{"pos", pos(-200, -100, -500)}, {"groupId", 3}, {"engagementDistMax", 1500},
        {"targetTypes", json::array({"Helicopters", "Planes"})}, {"lastWptIndexFlagChangedManually", true},
        {"lastWptIndexFlag", true}, {"lastWptIndex", 2}}},
      {"WWIIFollowBigFormation", "FollowBigFormation", json::object(), true,
       {{"pos", pos(0, 0, 0)}, {"groupId", 0}, {"formationType", 18}, {"posInBox", 0}, {"posInGroup", 0},
        {"posInWing", 0}, {"lastWptIndexFlag", false}, {"lastWptIndexFlagChangedManually", false}}},
      {"Follow_Big_Formation", "FollowBigFormation", {{"formation_type", "combat box"}, {"group_id", 1}}, true,
       {{"pos", pos(0, 0, 0)}, {"groupId", 1}, {"formationType", 15}, {"posInBox", 0}, {"posInGroup", 0},
        {"posInWing", 0}, {"lastWptIndexFlag", false}, {"lastWptIndexFlagChangedManually", false}}},
      {"wwii follow", "FollowBigFormation",
       {{"formation_type", "Javelin Down"}, {"group_id", 7}, {"last_waypoint", 3}, {"pos_in_box", 1},
        {"pos_in_group", 2}, {"pos_in_wing", 3}, {"up_m", 30}},
       true,
       {{"pos", pos(0, 30, 0)}, {"groupId", 7}, {"formationType", 16}, {"posInBox", 1}, {"posInGroup", 2},
        {"posInWing", 3}, {"lastWptIndexFlag", true}, {"lastWptIndexFlagChangedManually", false},
        {"lastWptIndex", 3}}},
      {"WWII_Follow", "FollowBigFormation", {{"formation_type", "  combat_box_for_open_formation  "}}, false,
       {{"pos", pos(0, 0, 0)}, {"groupId", 0}, {"formationType", 18}, {"posInBox", 0}, {"posInGroup", 0},
        {"posInWing", 0}, {"lastWptIndexFlag", false}, {"lastWptIndexFlagChangedManually", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params.dump());
    // The flight is group 11, not one of the leads used above, so the refusal to follow one's own
    // group cannot get in the way. KINDS is looked up by the stored id because c.type comes in
    // many spellings.
    td::BuiltTask t = built(c.type, KINDS.at(c.id), c.params, c.on_mission ? m.get() : nullptr, json(11));
    EXPECT_EQ(t.task, (json{{"id", c.id}, {"params", c.stored}}));
    // The altitude note belongs to the recovery tanker; these builders must leave it unset.
    EXPECT_FALSE(t.altitude_warning);
  }
}

// Values the caller omits come from the tanker's type and the action's waypoint, and those the
// caller gives are stored with speedEdited or altitudeEdited beside them.
TEST_F(StationBuilders, RecoveryTankerTakesThePanelsSpeedAndAltitudeForTheTanker) {
  // Half the type's top speed, with that top speed capped at 1000 km/h, then turned into m/s. At
  // the cap this is 1000 / 2 / 3.6, about 138.9 m/s.
  const double f16 = std::min(wendral::ed_export_data::MAX_SPEED_KMH().at("F-16C_50"), 1000.0) / 2 / 3.6;
  const json ships = json::array({"Ships"});
  const std::string radio_note =
      "The Mission Editor sets this action's altitude from waypoint 1's, adding the ground there when it is RADIO; "
      "this server does not know the ground height there, so altitude 3000 m was written. Pass altitude_m to set one.";
  // A case varies the tanker's group and the waypoint its action sits on, because the defaults
  // depend on both.
  struct Case {
    json params;
    bool on_mission;
    int tanker;    // the group that carries the task
    int waypoint;  // the action's waypoint; 0 outside any route
    json stored;
    // The whole altitude note, or nullopt where there must be none.
    std::optional<std::string> note;
  };
  // Speed falls back to 800 km/h, about 222.2 m/s, without a mission or for a type with no known
  // top speed. Altitude is 1000 from waypoint 1, and 3000 where there is no mission or no
  // waypoint; the RADIO waypoint also gives 3000 but adds the note.
  // lastWptIndexFlagChangedManually is true only when last_waypoint is given, unlike in Follow.
  // The held carrier takes index 5 unbounded, since there is no route to count.
  const std::vector<Case> cases = {
      {json::object(), false, 1, 1,
       {{"groupId", 0}, {"speed", 800 / 3.6}, {"altitude", 3000}, {"targetTypes", ships}, {"lastWptIndexFlag", false},
        {"lastWptIndexFlagChangedManually", false}},
       std::nullopt},
      {{{"group_id", 7}}, true, 1, 1,
       {{"groupId", 7}, {"speed", f16}, {"altitude", 1000}, {"targetTypes", ships}, {"lastWptIndexFlag", false},
        {"lastWptIndexFlagChangedManually", false}},
       std::nullopt},
      // A type whose top speed the shipped data does not hold.
      {json::object(), true, 8, 1,
       {{"groupId", 0}, {"speed", 800 / 3.6}, {"altitude", 1000}, {"targetTypes", ships}, {"lastWptIndexFlag", false},
        {"lastWptIndexFlagChangedManually", false}},
       std::nullopt},
      {{{"group_id", 7}, {"speed_kmh", 500}, {"altitude_m", 2500}, {"last_waypoint", 2}}, true, 1, 3,
       {{"groupId", 7}, {"speed", 500 / 3.6}, {"speedEdited", true}, {"altitude", 2500}, {"altitudeEdited", true},
        {"targetTypes", ships}, {"lastWptIndexFlag", true}, {"lastWptIndexFlagChangedManually", true},
        {"lastWptIndex", 2}},
       std::nullopt},
      // A RADIO waypoint over ground this server cannot see.
      {{{"group_id", 7}}, true, 1, 2,
       {{"groupId", 7}, {"speed", f16}, {"altitude", 3000}, {"targetTypes", ships}, {"lastWptIndexFlag", false},
        {"lastWptIndexFlagChangedManually", false}},
       radio_note},
      {{{"speed_kmh", 420.5}}, true, 1, 0,
       {{"groupId", 0}, {"speed", 420.5 / 3.6}, {"speedEdited", true}, {"altitude", 3000}, {"targetTypes", ships},
        {"lastWptIndexFlag", false}, {"lastWptIndexFlagChangedManually", false}},
       std::nullopt},
      // A stored carrier kept as the file holds it is looked up by nothing.
      {{{"group_id", tl::held_target()}, {"last_waypoint", 5}}, true, 1, 1,
       {{"groupId", tl::held_target()}, {"speed", f16}, {"altitude", 1000}, {"targetTypes", ships},
        {"lastWptIndexFlag", true}, {"lastWptIndexFlagChangedManually", true}, {"lastWptIndex", 5}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump() + " tanker " + std::to_string(c.tanker) + " at " + std::to_string(c.waypoint));
    // The scope sets the current waypoint while it lives, so it has to outlast the build below. It
    // ends with each pass of the loop and cannot leak into the next case.
    std::optional<wr::ActionsWaypointScope> at;
    // Waypoint 0 opens no scope at all, which is how a task outside a route is expressed.
    if (c.waypoint) at.emplace(c.waypoint);
    wendral::task_lookups::TaskReads reads(c.params);  // no kind row: a held target is the carry's own value
    // A held target is a JSON object where a plain group_id is a number, and that picks the path.
    // The held case goes straight to _refinement with the bare reads; the result is dereferenced,
    // so the name given must be one that selects a builder.
    td::BuiltTask t = c.params.contains("group_id") && c.params["group_id"].is_object()
                          ? *td::_refinement("RecoveryTanker", reads, m.get(), json(c.tanker), std::nullopt, std::nullopt)
                          : built("Recovery_Tanker", "RECOVERY_TANKER", c.params, c.on_mission ? m.get() : nullptr,
                                  json(c.tanker));
    // Speeds are compared exactly, not within a tolerance, so the expected values must round as
    // the builder's do.
    EXPECT_EQ(t.task, (json{{"id", "RecoveryTanker"}, {"params", c.stored}}));
    // Comparing the optionals checks both ways: a case with nullopt fails if a note appears.
    EXPECT_EQ(t.altitude_warning, c.note);
  }
}

// Where a case holds two faults, the expected text names the one that must be found first.
TEST_F(StationBuilders, RefusalsInTheirOrder) {
  // Follows the rejected value in the message, so both the formation names and their order are
  // pinned.
  const std::string valid = ". Valid: COMBAT_BOX_FOR_OPEN_FORMATION, JAVELIN_DOWN, COMBAT_BOX.";
  struct Case {
    // One of the spellings the loop below can turn into a KINDS key.
    const char* type;
    json params;
    std::string start;  // the refusal's opening, or the whole sentence
  };
  // Unknown names come first: speed_kmh is reported although up_m is also bad. The lead is checked
  // next, so a missing group 9 hides a bad right_m, and a tanker's plane lead hides a bad speed.
  // Following one's own group is checked last: group 1 with last_waypoint 4 is refused for the
  // waypoint. Messages use the editor's names, so Escort is reported as EscortTaskAction.
  const std::vector<Case> cases = {
      {"Follow", {{"speed_kmh", 400}, {"up_m", "x"}},
       "Follow does not support ['speed_kmh']. Supported params: ['ahead_m', 'group_id', 'last_waypoint', 'right_m', "
       "'up_m']."},
      {"Follow", {{"group_id", 42}}, "Target group_id=42 does not exist in this mission. Use list_groups to find valid ids."},
      {"Follow", {{"group_id", "1"}}, "group_id"},
      {"Follow", {{"group_id", 1}, {"ahead_m", 5}, {"up_m", "100"}}, "up_m"},
      {"Follow", {{"group_id", 1}, {"last_waypoint", 4}}, "last_waypoint"},
      // The flight's own group, once every other parameter holds.
      {"Follow", {{"group_id", 1}}, "Follow group_id=1 is the flight's own group"},
      {"Escort", {{"group_id", 1}}, "EscortTaskAction group_id=1 is the flight's own group"},
      {"FollowBigFormation", {{"group_id", 1}}, "WWIIFollowBigFormation group_id=1 is the flight's own group"},
      {"Follow", {{"last_waypoint", 0}}, "last_waypoint"},
      {"Escort", {{"speed", 1}}, "EscortTaskAction does not support ['speed']"},
      {"EscortTaskAction", {{"target_types", "Planes"}}, "target_types must be a list of target-category strings, got string."},
      {"Escort", {{"target_types", {{"a", 1}}}}, "target_types must be a list of target-category strings, got object."},
      {"Escort", {{"target_types", 5}}, "target_types must be a list of target-category strings, got integer."},
      {"Escort", {{"target_types", json::array({"Planes", "Zeppelins"})}}, "target_types: 'Zeppelins' is not a target type."},
      {"Escort", {{"max_engage_distance_m", 1500.5}, {"target_types", "x"}}, "max_engage_distance_m"},
      {"Escort", {{"group_id", 9}, {"right_m", "x"}}, "Target group_id=9 does not exist"},
      {"RecoveryTanker", {{"pattern", "Circle"}}, "RecoveryTanker does not support ['pattern']"},
      {"RecoveryTanker", {{"group_id", 1}, {"speed_kmh", "x"}},
       "RecoveryTanker group_id=1 must reference a ship/carrier group (got category 'plane')."},
      {"RecoveryTanker", {{"group_id", 2}}, "RecoveryTanker group_id=2 must reference a ship/carrier group (got category 'helicopter')."},
      {"RecoveryTanker", {{"group_id", 3}}, "RecoveryTanker group_id=3 must reference a ship/carrier group (got category 'vehicle')."},
      {"RecoveryTanker", {{"group_id", 4}}, "RecoveryTanker group_id=4 must reference a ship/carrier group (got category 'static')."},
      {"RecoveryTanker", {{"group_id", 5}}, "Target group_id=5 does not exist in this mission."},
      {"RecoveryTanker", {{"speed_kmh", 150}, {"altitude_m", "x"}}, "speed_kmh must be from 200"},
      {"RecoveryTanker", {{"altitude_m", "high"}, {"last_waypoint", 0}}, "altitude_m"},
      {"RecoveryTanker", {{"group_id", 7}, {"last_waypoint", 4}}, "last_waypoint"},
      {"WWIIFollowBigFormation", {{"visible", true}}, "WWIIFollowBigFormation does not support ['visible']"},
      {"FollowBigFormation", {{"formation_type", "wedge"}}, "Unknown formation_type 'wedge'" + valid},
      {"FollowBigFormation", {{"formation_type", 15}}, "Unknown formation_type 15" + valid},
      {"FollowBigFormation", {{"ahead_m", "x"}, {"formation_type", "wedge"}}, "ahead_m"},
      // The lead has two waypoints: the last waypoint is checked before the positions are read.
      {"FollowBigFormation", {{"group_id", 3}, {"last_waypoint", 3}, {"pos_in_box", 1.5}}, "last_waypoint"},
      {"FollowBigFormation", {{"pos_in_wing", 1.5}}, "pos_in_wing"},
  };
  for (const auto& c : cases) {
    // KINDS is keyed by stored id, so the two longer editor names are mapped back to theirs first.
    // Any other type goes in as written, and at throws if it is no key; a new case with another
    // spelling needs a branch here.
    const char* kinds = KINDS.at(td::_normalised_type(c.type) == "escorttaskaction"          ? "Escort"
                                 : td::_normalised_type(c.type) == "wwiifollowbigformation" ? "FollowBigFormation"
                                                                                             : c.type);
    // The flight is group 1 here, which is what makes group_id 1 its own group in the cases above.
    std::string got = refusal([&] { built(c.type, kinds, c.params, m.get(), json(1)); });
    EXPECT_EQ(got.substr(0, c.start.size()), c.start) << c.type << " " << c.params.dump() << "\n" << got;
  }
  // The bound names the lead's route.
  EXPECT_NE(refusal([&] { built("Follow", "FOLLOW", {{"group_id", 1}, {"last_waypoint", 4}}, m.get()); })
                .find("the waypoints of the group it follows"),
            std::string::npos);
}

// The whole normalised name must match. "Fol_low" is accepted above because only an underscore is
// dropped, whereas a plural or a prefix such as "GroundEscort" makes a different name.
TEST_F(StationBuilders, OnlyTheirOwnSpellingsSelectThem) {
  for (const char* type : {"GroundEscort", "Follow-Big-Formations", "Escorts", "RecoveryTankers"}) {
    // The reads are empty and no mission or group is passed, so the type name alone decides. An
    // empty optional means that no builder took it.
    wendral::task_lookups::TaskReads reads;
    EXPECT_FALSE(td::_refinement(type, reads, nullptr, std::nullopt, std::nullopt, std::nullopt)) << type;
  }
}

}  // namespace

namespace {

// Through the whole door on the game's own action table: the kind row comes from the editor's name, and the
// door writes a lead of 0 as the editor's NOTHING and the escort's target types in the editor's three fields.
TEST_F(StationBuilders, TheDoorFinishesThemOnTheRealInstall) {
  // The game's files cannot be assumed on every machine, so without them the test is skipped
  // rather than failed.
  if (!tasks_test::real_install_present()) GTEST_SKIP() << "no real install";
  // Must come before the first build, as the kind rows used below are taken from this table.
  use(tasks_test::REAL);
  // Stays in force to the end of the test, so each build below is made as if on waypoint 1.
  wr::ActionsWaypointScope at(1);
  const json follow = td::_build_task("Follow", json::object(), m.get(), json(11)).task;
  // Compared whole, so groupId must be absent. The same call made straight to the builder stores
  // groupId 0, and the difference is the door's work.
  EXPECT_EQ(follow, (json{{"id", "Follow"},
                          {"params", {{"pos", pos(-200, -200, 0)}, {"lastWptIndexFlagChangedManually", true},
                                      {"lastWptIndexFlag", false}}}}));
  // Only the absence of groupId is checked; the tanker's other values are covered by its own test.
  EXPECT_FALSE(td::_build_task("RecoveryTanker", json::object(), m.get(), json(1)).task["params"].contains("groupId"));
  EXPECT_FALSE(td::_build_task("WWIIFollow", json::object(), m.get(), json(1)).task["params"].contains("groupId"));
  const json escort =
      td::_build_task("Escort", {{"group_id", 1}, {"target_types", json::array({"Helicopters"})}}, m.get(), json(2)).task;
  // A real lead must survive the step that drops a 0. The flight is group 2 here, so group 1 is
  // not its own.
  EXPECT_EQ(escort["params"]["groupId"], 1);
  // The presence of the editor's fields is all that is checked, not what they hold.
  EXPECT_TRUE(escort["params"].contains("noTargetTypes")) << escort.dump();
  EXPECT_TRUE(escort["params"].contains("value")) << escort.dump();
  // The kind row holds a value as it is read.
  EXPECT_EQ(refusal([&] { td::_build_task("Follow", {{"ahead_m", true}}, m.get(), json(1)); }).substr(0, 7), "ahead_m");
}

}  // namespace
