// The task position resolver: the four forms, each fault named by the caller's own path.
#include <gtest/gtest.h>

#include <cmath>

#include "door_env.h"
#include "wendral/boundary/models.h"
#include "wendral/tasks/custom_formations.h"
#include "wendral/tasks/task_kinds.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_resolvers.h"

namespace {

using namespace tasks_test;
namespace tr = wendral::task_resolvers;
namespace pk = wendral::param_kinds;

// The path in each message grows with the nesting: the caller's "position", then the form used,
// then the field. The flat form has no middle part, so its fault is at position.lat and not
// position.lat_lon.lat.
TEST(TaskPositions, FaultsAreNamedByTheCallersPath) {
  pk::RefusedWasScope verb("added");
  // Taken from the models' own constant, so the expected message follows any change to the
  // accepted forms.
  const std::string forms(wendral::models::POSITION_FORMS);
  // Three faults are kept apart: a coordinate of the wrong type, a form that is not an object, and
  // a missing field, which is reported as required. true is refused as a number, and "42.3" is not
  // converted.
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"lat", "42.3"}, {"lon", 41.0}}, "position.lat must be a number, not '42.3'. Nothing was added."},
      {{{"lat_lon", {{"lat", "42.3"}, {"lon", 41.0}}}},
       "position.lat_lon.lat must be a number, not '42.3'. Nothing was added."},
      {{{"xy", {{"x", true}, {"y", 1}}}}, "position.xy.x must be a number, not true. Nothing was added."},
      {{{"lat_lon", 5}}, "position.lat_lon must be {\"lat\": ..., \"lon\": ...}, not 5. Nothing was added."},
      {"Batumi", "position must be a position -- " + forms + " -- not 'Batumi'. Nothing was added."},
      {{{"lat_lon", {{"lat", 42.0}}}}, "position.lat_lon.lon is required. Nothing was added."},
  };
  for (const auto& [value, want] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(refusal([&] { tr::_strict_task_position(value, "position"); }), want);
  }
  // Integer coordinates are accepted in every form; a latitude off the globe is the record's own refusal.
  EXPECT_EQ(refusal([] { tr::_strict_task_position(json{{"x", 1}, {"y", 2}}, "position"); }), "");
  // Only the beginning of this message is compared, because the rest is worded by the position
  // record; what the resolver must add is the caller's path in front.
  const std::string far = refusal([] { tr::_strict_task_position(json{{"lat", 95}, {"lon", 2}}, "position"); });
  EXPECT_EQ(far.rfind("position: ", 0), 0u) << far;
}

TEST(TaskPositions, TheMapPointOfATask) {
  auto m = door_test::mission();
  // ParamReads remembers which parameters have been asked for. That is how the checks below can
  // tell that position was used and nothing was left over.
  wendral::ParamReads given(json{{"position", {{"x", 10}, {"y", -20.5}}}});
  auto xy = tr::_task_position_vec2(*m, given, "Land");
  EXPECT_EQ(xy.x, 10);
  EXPECT_EQ(xy.y, -20.5);
  EXPECT_TRUE(given.unread().empty());
  wendral::ParamReads none(json::object());
  // The message names the task passed as third argument and lists each accepted form.
  EXPECT_EQ(refusal([&] { tr::_task_position_vec2(*m, none, "Land"); }),
            "Land requires a 'position' target param ({lat_lon: {lat, lon}}, {xy: {x, y}}, or flat {lat, lon} or "
            "{x, y}).");
  // Asking for a parameter counts as reading it even when it is absent.
  EXPECT_EQ(none.read, (std::set<std::string>{"position"}));
}

TEST(AttackRuns, QuantityAgainstExpend) {
  pk::RefusedWasScope verb("added");
  struct Case {
    json value;
    std::optional<std::string> expend;
    std::string refused;  // "" when accepted
  };
  // The limit follows from the share of the load spent per attack: a quarter allows 4 attacks, a
  // half 2, all of it 1. So 4 with Quarter passes and 5 is refused. Without a share, or with a
  // fixed count such as Two, the general limit of 1000 applies and the message does not mention
  // expend.
  const std::vector<Case> cases = {
      {2.0, std::nullopt, ""},
      {1000, std::nullopt, ""},
      {4, "Quarter", ""},
      {5, "Quarter",
       "attack_qty must be 4 or less, the Mission Editor's range for it with expend Quarter, not 5. Nothing was added."},
      {3, "Half", "attack_qty must be 2 or less, the Mission Editor's range for it with expend Half, not 3. Nothing was added."},
      {2, "All", "attack_qty must be 1 or less, the Mission Editor's range for it with expend All, not 2. Nothing was added."},
      {1001, "Two", "attack_qty must be 1000 or less, the Mission Editor's range for it, not 1001. Nothing was added."},
      {0, std::nullopt,
       "attack_qty must be 1 or more -- the Mission Editor's attack quantity starts at 1 -- not 0. Nothing was added."},
      {"3", std::nullopt, "attack_qty must be a number, not '3'. Nothing was added."},
  };
  // "-" merely marks a row without expend in the trace; the call itself is given the empty
  // optional.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump() + " " + c.expend.value_or("-"));
    EXPECT_EQ(refusal([&] { tr::_attack_qty(c.value, c.expend); }), c.refused);
  }
  // A whole float is accepted and comes back as 2.
  EXPECT_EQ(tr::_attack_qty(2.0), 2);
}

// Collects the smaller rules of an attack task: which tasks lack the quantity switch, how expend
// and weapon are settled, and how a course becomes radians.
TEST(AttackRuns, SwitchExpendCourseAndRunway) {
  pk::RefusedWasScope verb("added");
  // Case, blanks and underscores do not matter in these names, and the short BombRunway is
  // recognised as well.
  for (const char* t : {"Bombing", "Bombing_Runway", "bombing runway", "BOMBINGRUNWAY", "Strafing", "BombRunway"})
    EXPECT_TRUE(tr::_no_attack_qty_switch(t)) << t;
  EXPECT_FALSE(tr::_no_attack_qty_switch("AttackGroup"));
  // The accepted spellings lead to one stored name; a task outside this family keeps the name it
  // came with.
  EXPECT_EQ(tr::_three_attacks_name("bomb_runway"), "BombingRunway");
  EXPECT_EQ(tr::_three_attacks_name("AttackGroup"), "AttackGroup");

  // Gives the switch in both its spellings, snake case and the stored camel case; the refusal
  // reports it once, under the stored name.
  wendral::ParamReads named(json{{"attack_qty_limit", true}, {"attackQtyLimit", true}});
  EXPECT_EQ(refusal([&] { tr::_refuse_attack_qty_switch("strafing", named); }),
            "Strafing has no attackQtyLimit setting: the Mission Editor's Strafing panel sets only the number of "
            "attacks, and writes attackQtyLimit false beside it. Name the number as attack_qty. Nothing was added.");
  EXPECT_TRUE(named.read.empty());  // listing the keys reads none of them
  // The same parameters are no longer refused once the pass is speculative, since such a pass only
  // explores what would be read.
  named.speculative = true;
  EXPECT_EQ(refusal([&] { tr::_refuse_attack_qty_switch("strafing", named); }), "");
  EXPECT_EQ(refusal([&] { tr::_refuse_attack_qty_switch("AttackGroup", named); }), "");

  json task = {{"id", "Bombing"}, {"params", {{"attackQtyLimit", true}, {"weaponType", 1}}}};
  // Strafing and bombing tasks carry the switch as false, so the true stored in this task has to
  // be overwritten.
  EXPECT_EQ(tr::_eds_attack_qty(task)["params"]["attackQtyLimit"], false);
  wendral::ParamReads weapon(json{{"weapon_type", 805337088}});
  EXPECT_EQ(tr::_with_callers_weapon(task, weapon)["params"]["weaponType"], 805337088);
  wendral::ParamReads no_weapon(json::object());
  EXPECT_EQ(tr::_with_callers_weapon(task, no_weapon)["params"]["weaponType"], 805337088);

  // Blanks around the word and its case are ignored, but the result always has the one stored
  // spelling.
  for (const json& v : {json(" half "), json("HALF"), json("Half")}) EXPECT_EQ(tr::_resolve_expend(v), "Half");
  // The message lists the valid words in the order of the choices, from Auto to All, not
  // alphabetically.
  EXPECT_EQ(refusal([] { tr::_resolve_expend("Most"); }),
            "Unknown expend 'Most'. Valid: Auto, One, Two, Four, Quarter, Half, All.");
  // The direction is given in degrees, so a half turn of 180 becomes pi. EXPECT_DOUBLE_EQ allows
  // for the last bits of the conversion.
  EXPECT_DOUBLE_EQ(tr::_direction_radians(180), M_PI);
  EXPECT_NE(refusal([] { tr::_direction_radians("90"); }), "");
}

TEST(Fac, CallsignsDesignationsRadioAndTheControllersGroup) {
  pk::RefusedWasScope verb("added");
  // The numbered list ends several of the messages below, so it is written once here and appended
  // to each.
  const std::string valid =
      "Valid: 1=Axeman, 2=Darknight, 3=Warrior, 4=Pointer, 5=Eyeball, 6=Moonbeam, 7=Whiplash, 8=Finger, 9=Pinpoint, "
      "10=Ferret, 11=Shaba, 12=Playboy, 13=Hammer, 14=Jaguar, 15=Deathstar, 16=Anvil, 17=Firefly, 18=Mantis, "
      "19=Badger.";
  struct Case {
    json value;
    std::optional<std::int64_t> index;
    std::string refused;
  };
  // A name is matched without regard to case or surrounding blanks, and a number must lie from 1
  // to 19. Digits given as text are neither: "7" gets the type message, not the unknown-callsign
  // one, and is not taken as index 7.
  const std::vector<Case> callsigns = {
      {" pointer ", 4, ""}, {"BADGER", 19, ""}, {7, 7, ""}, {7.0, 7, ""},
      {"7", std::nullopt, "callsign must be a name or a number, not '7'. Nothing was added."},
      {"+7", std::nullopt, "callsign must be a name or a number, not '+7'. Nothing was added."},
      {"-3", std::nullopt, "callsign must be a name or a number, not '-3'. Nothing was added."},
      {0, std::nullopt, "Unknown FAC callsign 0. Provide a name or a 1..19 index. " + valid},
      {20, std::nullopt, "Unknown FAC callsign 20. Provide a name or a 1..19 index. " + valid},
      {"Viper", std::nullopt, "Unknown FAC callsign 'Viper'. Provide a name or a 1..19 index. " + valid},
  };
  for (const Case& c : callsigns) {
    SCOPED_TRACE(c.value.dump());
    // Starts at 0, which is outside 1 to 19, so a call that assigned nothing cannot pass for a
    // valid index.
    std::int64_t got = 0;
    EXPECT_EQ(refusal([&] { got = tr::_resolve_groundunits_callsign(c.value); }), c.refused);
    if (c.index) {
      EXPECT_EQ(got, *c.index);
    }
  }
  // Hyphen, blank, underscore and case are all ignored, and the stored form keeps its hyphen
  // although the list of valid names writes IRPointer.
  for (const char* d : {"IR-Pointer", "IRPointer", "ir pointer", "ir_pointer"}) EXPECT_EQ(tr::_resolve_designation(d), "IR-Pointer");
  EXPECT_EQ(tr::_resolve_designation("laser"), "Laser");
  EXPECT_EQ(tr::_resolve_designation("no"), "No");
  // One designation has to be chosen; a combination of two is refused even though each is valid
  // alone.
  EXPECT_EQ(refusal([] { tr::_resolve_designation("WP+Laser"); }),
            "Unknown FAC designation 'WP+Laser'. Valid: No, Auto, WP, IRPointer, Laser (case/spacing-insensitive; "
            "'IR-Pointer' and 'IRPointer' both work).");

  wendral::ParamReads none(json::object());
  // Frequency and modulation are filled in when missing, from the default passed in and 0.
  // Callsign, number and designation are left out instead, so nothing is stored that the caller
  // did not ask for.
  EXPECT_EQ(tr::_fac_common_kwargs(none, tr::_FAC_PANEL_MHZ), (json{{"frequency", 133.0}, {"modulation", 0}}));
  // The five names are marked as read even when absent, so a later check for unread parameters
  // knows them.
  EXPECT_EQ(none.read, (std::set<std::string>{"callsign", "number", "designation", "frequency_mhz", "modulation"}));
  wendral::ParamReads all(json{{"callsign", "Hammer"}, {"number", 2}, {"designation", "wp"}, {"frequency_mhz", 251.5},
                               {"modulation", "FM"}});
  // The given 251.5 takes the place of the default in the second argument. The names are turned
  // into stored values: Hammer becomes 13, FM becomes 1 and wp becomes WP.
  EXPECT_EQ(tr::_fac_common_kwargs(all, tr::_FAC_ATTACK_MISSIONS_MHZ),
            (json{{"frequency", 251.5}, {"modulation", 1}, {"callsign", 13}, {"number", 2}, {"designation", "WP"}}));

  auto m = door_test::mission();
  // Group 1 is a plane group and group 3 a vehicle group, both able to control; the static group 4
  // is refused.
  EXPECT_EQ(refusal([&] { tr::_guard_fac_group_category(m.get(), json(1)); }), "");
  EXPECT_EQ(refusal([&] { tr::_guard_fac_group_category(m.get(), json(3)); }), "");
  EXPECT_EQ(refusal([&] { tr::_guard_fac_group_category(m.get(), json(4)); }),
            "FAC tasks apply only to aircraft (plane/helicopter AFAC) or ground vehicles (JTAC); group 4 is a static "
            "group.");
  // Without a mission the category cannot be looked up, so even group 4 passes.
  EXPECT_EQ(refusal([&] { tr::_guard_fac_group_category(nullptr, json(4)); }), "");
}

// A carrier, a tanker, a Harrier, a ground beacon and a flight of F-16s (which lack the full TACAN set).
std::unique_ptr<kestrix::Mission> beacon_mission() {
  using namespace door_test;
  // Builds a group of one unit at a single point and uses the unit type as the group's name.
  auto one = [](int gid, int uid, const char* type) {
    return group(gid, type, json::array({unit(uid, type)}), json::array({point(0, 0)}));
  };
  // The tests pick their units by id, so these must stay unique: 71 ship, 81 and 101 planes, 91
  // ground beacon, 11 and 12 the flight. Group 5 has no units on purpose of the lead lookup, which
  // must cope with finding none.
  json m = {{"coalition",
             {{"blue",
               {{"country",
                 json::array({{{"id", 2},
                               {"plane", {{"group", json::array({one(8, 81, "KC-135"), one(10, 101, "AV8BNA"),
                                                                 group(1, "Viper", json::array({unit(11, "F-16C_50"),
                                                                                                unit(12, "F-16C_50")}),
                                                                       json::array({point(0, 0)}))})}}},
                               {"ship", {{"group", json::array({one(7, 71, "CVN_71")})}}},
                               {"vehicle", {{"group", json::array({one(9, 91, "TACAN_beacon"),
                                                                   group(5, "Empty", json::array(), json::array())})}}}}})}}}}}};
  auto out = std::make_unique<kestrix::Mission>();
  // Dereferenced unchecked: the literal above must convert to a table, which it does as long as
  // its outermost value is an object.
  out->mission = *kestrix::value_of_json(m).if_table();
  return out;
}

// The unit that carries the beacon decides the system and whether the air-to-air setting stands;
// channel, mode and that setting then decide the frequency.
TEST(Beacons, TheEditorsTacanFillFromTheEmittingUnit) {
  auto m = beacon_mission();
  // Wraps the inner parameters as the builder does, so the fill finds them under params, action,
  // params.
  auto beacon = [](json params) { return door_test::wrapped("ActivateBeacon", std::move(params)); };
  struct Case {
    std::int64_t unit;
    json given;  // the builder's inner parameters
    std::optional<json> aa;
    json expected;  // system, AA, frequency after the fill
  };
  // The frequency is the channel plus 961 or 1087, in MHz. Channel 1 X on the tanker gives 962,
  // but 1088 once AA is true; channel 73 X on the ship gives 1160 and channel 64 Y on the ground
  // beacon 1025. The builder's AA of true is dropped for ship, tanker and ground beacon unless the
  // caller asked for it, which the third column records; unit 101 gets true even though false was
  // given.
  const std::vector<Case> cases = {
      {71, {{"channel", 73}, {"modeChannel", "X"}, {"AA", true}}, std::nullopt,
       {{"system", 3}, {"AA", false}, {"frequency", 1160000000}}},
      {81, {{"channel", 1}, {"modeChannel", "X"}, {"AA", true}}, std::nullopt,
       {{"system", 4}, {"AA", false}, {"frequency", 962000000}}},
      {81, {{"channel", 1}, {"modeChannel", "X"}, {"AA", true}}, json(true),
       {{"system", 4}, {"AA", true}, {"frequency", 1088000000}}},
      {81, {{"channel", 1}, {"modeChannel", "Y"}, {"AA", true}}, std::nullopt,
       {{"system", 5}, {"AA", false}, {"frequency", 1088000000}}},
      {101, {{"channel", 1}, {"modeChannel", "X"}, {"system", 4}, {"AA", false}}, std::nullopt,
       {{"system", 4}, {"AA", true}, {"frequency", 1088000000}}},
      {11, {{"channel", 1}, {"modeChannel", "X"}, {"AA", true}}, std::nullopt,
       {{"system", 13}, {"AA", true}, {"frequency", 1088000000}}},
      {91, {{"channel", 64}, {"modeChannel", "Y"}, {"AA", true}}, std::nullopt,
       {{"system", 19}, {"AA", false}, {"frequency", 1025000000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.unit) + " " + c.given.dump());
    json cmd = beacon(c.given);
    // Changes cmd in place. The last argument is the caller's own AA choice, kept separate because
    // the one inside cmd may be just the builder's default.
    tr::_as_ed_fills_tacan(cmd, m.get(), c.unit, c.aa);
    const json& inner = cmd["params"]["action"]["params"];
    // Goes through the expected keys alone, so the channel and mode a row passed in need not be
    // repeated there.
    for (const auto& [k, v] : c.expected.items()) EXPECT_EQ(inner[k], v) << k;
  }
  // Unit 0, no mission and a unit no group holds leave the builder's beacon as it was.
  for (std::int64_t u : {0, 999}) {
    json cmd = beacon({{"channel", 1}, {"AA", true}});
    tr::_as_ed_fills_tacan(cmd, m.get(), u, std::nullopt);
    // The whole command is compared, so an added system or frequency would also fail, not just a
    // changed AA.
    EXPECT_EQ(cmd, beacon({{"channel", 1}, {"AA", true}}));
  }
}

// First settles which unit a beacon is bound to, then checks the warning for a beacon bound to
// none.
TEST(Beacons, TheBoundUnitAndTheInertWarning) {
  pk::RefusedWasScope verb("added");
  auto m = beacon_mission();
  wendral::ParamReads none(json::object());
  // With no unit_id given, the first unit of the group is taken.
  EXPECT_EQ(tr::_bound_unit_id(m.get(), json(1), none), 11);  // the flight's lead
  EXPECT_EQ(none.read, (std::set<std::string>{"unit_id"}));
  wendral::ParamReads zero(json{{"unit_id", 0}});
  // An explicit 0 is a choice and is kept; it must not be mistaken for a missing value and
  // replaced by the lead.
  EXPECT_EQ(tr::_bound_unit_id(m.get(), json(1), zero), 0);
  wendral::ParamReads other(json{{"unit_id", 71.0}});
  // Unit 71 belongs to group 7, not group 1, so a beacon may be bound to a unit outside the acting
  // group.
  EXPECT_EQ(tr::_bound_unit_id(m.get(), json(1), other), 71);
  wendral::ParamReads text(json{{"unit_id", "71"}});
  EXPECT_EQ(refusal([&] { tr::_bound_unit_id(m.get(), json(1), text); }),
            "unit_id must be a number, not '71'. Nothing was added.");
  // Where no lead can be found the result is 0 rather than a refusal, and 0 is the value the
  // warning below reports on.
  for (const json& g : {json(5), json(99)}) {
    wendral::ParamReads p(json::object());
    EXPECT_EQ(tr::_bound_unit_id(m.get(), g, p), 0);  // a group without units, or none
  }
  wendral::ParamReads detached(json::object());
  EXPECT_EQ(tr::_bound_unit_id(nullptr, json(1), detached), 0);

  const auto warning = tr::_inert_unit_warning(door_test::wrapped("ActivateBeacon", {{"unitId", 0}}));
  // Asserted because the text is dereferenced next.
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->rfind("unit_id 0 is the Mission Editor's \"Nothing\": this beacon is attached to no unit and WILL "
                           "NOT TRANSMIT.", 0),
            0u);
  EXPECT_FALSE(tr::_inert_unit_warning(door_test::wrapped("ActivateBeacon", {{"unitId", 11}})));
  // A unitId of 0 matters to beacons alone: the same value in an Orbit task raises no warning.
  EXPECT_FALSE(tr::_inert_unit_warning(json{{"id", "Orbit"}, {"params", {{"unitId", 0}}}}));
}

// Case and surrounding blanks are ignored, but the result is always the spelling of the tree, such
// as "SAM related" with its small r.
TEST(TargetTypes, NamesResolveToTheTreesIds) {
  pk::RefusedWasScope verb("added");
  const std::vector<std::pair<json, std::string>> names = {
      {"all", "All"}, {"ground units", "Ground Units"}, {"sam related", "SAM related"}, {" TANKS ", "Tanks"},
      {"Air", "Air"}, {"armed ships", "Armed ships"}};
  for (const auto& [n, id] : names) EXPECT_EQ(tr::_resolve_target_type(n), id) << n;
  // Fixes the size of the registry; a type added to it also has to appear in the listing below.
  EXPECT_EQ(tr::_get_target_type_registry().size(), 35u);
  // The names are sorted by character code, capitals before small letters, which is why 'LR SAM'
  // comes before 'Light armed ships'.
  const std::string listing =
      "'AAA', 'APC', 'Air', 'Air Defence', 'Aircraft Carriers', 'All', 'Armed ships', 'Armored vehicles', "
      "'Artillery', 'Bombers', 'Corvettes', 'Cruisers', 'Destroyers', 'Fighters', 'Fortifications', 'Frigates', "
      "'Ground Units', 'Ground vehicles', 'Heavy armed ships', 'Helicopters', 'IFV', 'Infantry', 'LR SAM', "
      "'Light armed ships', 'MR SAM', 'Multirole fighters', 'Naval', 'Planes', 'SAM related', 'SR SAM', 'Ships', "
      "'Submarines', 'Tanks', 'Unarmed ships', 'Unarmed vehicles'";
  const std::string tail = " is not a target type. It takes a list of these, in any case: " + listing +
                           ". Nothing was added.";
  // A refused text is quoted and a refused number is not, so the two kinds of fault can be told
  // apart in the message.
  EXPECT_EQ(refusal([] { tr::_resolve_target_type("Tankz"); }), "target_types: 'Tankz'" + tail);
  EXPECT_EQ(refusal([] { tr::_resolve_target_type(7); }), "target_types: 7" + tail);
  // The blank inside a name counts: "GroundUnits" is refused, although formation names further
  // down may be run together. A singular is not matched to its plural either.
  EXPECT_NE(refusal([] { tr::_resolve_target_type("GroundUnits"); }), "");
  EXPECT_NE(refusal([] { tr::_resolve_target_type("Multirole Fighter"); }), "");
}

// Start conditions go under condition and stop conditions under stopCondition. The allowed range
// of a start time also depends on when the mission begins.
TEST(ControlledConditions, TimesFlagsAndTheStartOfTheMission) {
  pk::RefusedWasScope verb("added");
  auto m = door_test::mission();
  // 28800 seconds is eight hours after midnight. A start later than 0 is needed for the negative
  // times tested below.
  m->mission->set("start_time", kestrix::Value(std::int64_t{28800}));
  // Asserted because the next line dereferences the time.
  ASSERT_TRUE(m->start_time().time);
  // Worked out from the mission's own reading of its start time, so the limits below follow that
  // reading: eight hours give 28800.
  const std::int64_t start = m->start_time().time->hour * 3600 + m->start_time().time->minute * 60;
  // Writes into the ct the caller passes and returns whether any condition was applied.
  auto apply = [&](json given, const kestrix::Mission* mission, json& ct) {
    wendral::task_lookups::TaskReads reads(given);
    // The reads are tied to the ControlledTask kind before the conditions are applied, as the
    // resolver is handed reads that already know their task.
    reads.attach(*wendral::task_kinds::for_task("ControlledTask"), "ControlledTask");
    return tr::_apply_controlled_conditions(ct, reads, mission);
  };
  json ct = {{"id", "ControlledTask"}, {"params", json::object()}};
  // With no condition given the answer is false and params stays empty, without even an empty
  // condition object.
  EXPECT_FALSE(apply(json::object(), m.get(), ct));
  EXPECT_EQ(ct["params"], json::object());

  // A probability of 100 changes nothing about when the task starts, yet it is written because the
  // caller gave it.
  EXPECT_TRUE(apply({{"start_probability", 100}}, m.get(), ct));
  EXPECT_EQ(ct["params"], (json{{"condition", {{"probability", 100}}}}));

  json flags = {{"id", "ControlledTask"}, {"params", json::object()}};
  // A flag without a value is taken to mean true, as the stop flag shows, while the given false is
  // kept for the start flag. The flag "5" stays text, and 30.0 is stored as 30.
  apply({{"start_if_flag", "alarm"}, {"start_flag_value", false}, {"stop_if_flag", "5"}, {"start_after_s", 30.0}},
        m.get(), flags);
  EXPECT_EQ(flags["params"]["condition"], (json{{"time", 30}, {"userFlag", "alarm"}, {"userFlagValue", false}}));
  EXPECT_EQ(flags["params"]["stopCondition"], (json{{"userFlag", "5"}, {"userFlagValue", true}}));

  json scratch = {{"id", "ControlledTask"}, {"params", json::object()}};
  // The valid start_probability is given along with the fault on purpose of the next check: it
  // would show up in params if values were written before all had been checked.
  EXPECT_EQ(refusal([&] { apply({{"start_probability", 5}, {"stop_flag_value", true}}, m.get(), scratch); }),
            "stop_flag_value is the value of stop_if_flag, and no stop_if_flag was given. Give both, or neither. "
            "Nothing was added.");
  EXPECT_EQ(scratch["params"], json::object());  // refused before anything was written
  ASSERT_GT(start, 0);
  {
    // Start times count from the start of the mission, so one second earlier is still a valid time
    // of day when the mission begins at eight.
    EXPECT_EQ(refusal([&] { apply({{"start_after_s", -1}}, m.get(), scratch); }), "");
    char hms[64];
    // int64_t is not long long on every platform, so the casts make the arguments match %lld. A
    // start of 28800 gives "08:00:00"; the seconds are fixed at 00 because start was built from
    // hours and minutes.
    std::snprintf(hms, sizeof hms, "%02lld:%02lld:00", static_cast<long long>(start / 3600),
                  static_cast<long long>(start / 60 % 60));
    // The whole range is shifted back by the start: with 28800 it runs from -28800 to 86374860.
    // The value tried, -28801, is the first one below it.
    EXPECT_EQ(refusal([&] { apply({{"start_after_s", -start - 1}}, m.get(), scratch); }),
              "start_after_s must be from " + std::to_string(-start) + " to " + std::to_string(86403660 - start) +
                  " s, the Mission Editor's range for it in a mission that starts at " + hms + ", not " +
                  std::to_string(-start - 1) + ". Nothing was added.");
  }
  // With no mission the start is unknown, so the range is not shifted and the message leaves out
  // the clause about it.
  EXPECT_EQ(refusal([&] { apply({{"start_after_s", -1}}, nullptr, scratch); }),
            "start_after_s must be from 0 to 86403660 s, the Mission Editor's range for it, not -1. Nothing was added.");
  // A duration is not a time of day, so its range begins at 0 whenever the mission starts, and -1
  // is refused here although it was accepted for start_after_s.
  EXPECT_EQ(refusal([&] { apply({{"stop_after_duration_s", -1}}, m.get(), scratch); }),
            "stop_after_duration_s must be from 0 to 86403660 s, the Mission Editor's range for it, not -1. Nothing "
            "was added.");
  // A fraction of a second is refused, whereas 30.0 was accepted above because it is whole.
  EXPECT_NE(refusal([&] { apply({{"start_after_s", 30.5}}, nullptr, scratch); }).find("must be a whole number"),
            std::string::npos);
}

// Goes through the checks a troop or cargo task makes before anything is built: the carrying
// group's category, the lifted groups, their distribution over helicopters and the cargo object.
TEST(TroopTransport, GroupsDistributionsAndCargo) {
  pk::RefusedWasScope verb("added");
  auto m = door_test::mission();
  EXPECT_EQ(refusal([&] { tr::_guard_group_category(m.get(), json(1), {"helicopter"}, "Land"); }),
            "Land applies only to helicopter groups; group 1 is a plane group.");
  // It is enough for the category to be one of those listed; group 3 is a vehicle group.
  EXPECT_EQ(refusal([&] { tr::_guard_group_category(m.get(), json(3), {"vehicle", "helicopter"}, "X"); }), "");
  EXPECT_EQ(refusal([&] { tr::_guard_group_category(nullptr, json(1), {"helicopter"}, "Land"); }), "");

  // One flag chooses both the task name in the messages and whether group_ids must be given.
  auto ids = [&](json given, bool required) {
    wendral::ParamReads p(given);
    return tr::_embarking_group_ids(m.get(), p, required ? "Embarking" : "Disembarking", required);
  };
  // Embarking words a missing list and an empty one differently. Disembarking accepts both and
  // returns no ids, but still refuses a value that is not a list.
  EXPECT_EQ(refusal([&] { ids(json::object(), true); }), "Embarking requires 'group_ids' (the troop GROUP ids to lift).");
  EXPECT_TRUE(ids(json::object(), false).empty());
  EXPECT_EQ(refusal([&] { ids({{"group_ids", json::array()}}, true); }),
            "Embarking 'group_ids' must be a non-empty list of troop group ids.");
  EXPECT_TRUE(ids({{"group_ids", json::array()}}, false).empty());
  EXPECT_EQ(refusal([&] { ids({{"group_ids", 3}}, false); }), "Disembarking 'group_ids' must be a list of troop group ids.");
  // 0 passes without having to exist, 2.0 comes back as 2, and the order given is kept.
  EXPECT_EQ(ids({{"group_ids", {3, 0, 2.0}}}, true), (std::vector<std::int64_t>{3, 0, 2}));
  // One unknown id refuses the whole list, even beside the valid 3.
  EXPECT_EQ(refusal([&] { ids({{"group_ids", {3, 98}}}, true); }),
            "Target group_id=98 does not exist in this mission. Use list_groups to find valid ids.");

  // JSON keys are text, so each helicopter id has to be read from a string; " 12 " is accepted as
  // 12. The key "11" stands twice in the literal and yields a single entry.
  auto dist = tr::_validate_distribution(m.get(), {{"11", {3}}, {" 12 ", {0, 2}}, {"11", {2}}});
  // Asserted first, since the next lines index into the list.
  ASSERT_EQ(dist.size(), 2u);
  EXPECT_EQ(dist[0].first, 11);
  EXPECT_EQ(dist[1].second, (std::vector<std::int64_t>{0, 2}));
  // Each level has its own message: the key must be a whole number that is not negative, its value
  // a list, the helicopter a unit of this mission, and the outer value a map.
  EXPECT_EQ(refusal([&] { tr::_validate_distribution(m.get(), {{"-5", {3}}}); }),
            "distribution's keys must be the heli unit ids, whole numbers, not '-5'. Nothing was added.");
  EXPECT_EQ(refusal([&] { tr::_validate_distribution(m.get(), {{"11", 3}}); }),
            "distribution[11] must be a list of troop group ids, got integer.");
  EXPECT_EQ(refusal([&] { tr::_validate_distribution(m.get(), {{"101", {3}}}); }),
            "distribution references heli unit_id=101, which does not exist in this mission.");
  EXPECT_EQ(refusal([&] { tr::_validate_distribution(m.get(), json::array()); }),
            "distribution must be a map of {heli_unit_id: [troop_group_ids]}, got array.");

  // The cargo id is looked up among the groups, not the units: 4 is the static group itself.
  EXPECT_EQ(refusal([&] { tr::_validate_cargo_static(*m, 4); }), "");
  EXPECT_EQ(refusal([&] { tr::_validate_cargo_static(*m, wendral::task_lookups::held_target()); }), "");
  // An existing group of another category is told its category, while an id not found at all is
  // pointed to the listing instead.
  EXPECT_EQ(refusal([&] { tr::_validate_cargo_static(*m, 3); }),
            "CargoTransportation cargo_id=3 must be a static cargo object (got category 'vehicle').");
  EXPECT_EQ(refusal([&] { tr::_validate_cargo_static(*m, 77); }),
            "CargoTransportation cargo_id=77 does not exist in this mission. Use list_groups (category 'static') to "
            "find cargo ids.");
}

TEST(HoldAndResources, TemplateNamesAndResourceKeys) {
  auto m = door_test::mission();
  EXPECT_EQ(tr::_hold_template(m.get(), ""), "");
  // "default" is accepted without a library and needs no entry in one.
  EXPECT_EQ(tr::_hold_template(m.get(), "default"), "default");
  EXPECT_EQ(refusal([&] { tr::_hold_template(m.get(), 5); }), "Hold: template_id is a template's name, text; got 5.");
  // Without a library nothing can be checked: any text is taken.
  EXPECT_EQ(tr::_hold_template(nullptr, "Anything"), "Anything");
  // With a library, a name it lacks is refused unless the opened file's custom formations hold it.
  static const wendral::custom_formations::Library lib = {{"Line", {}}};
  // The source returns a reference, so lib must outlive the calls; being static it does, and the
  // lambda can use it without capturing. The source stays set until replaced, beyond the end of
  // this test.
  wendral::custom_formations::set_library_source([]() -> const wendral::custom_formations::Library& { return lib; });
  // The custom formations are read from the mission as it was opened, kept in source_mission, and
  // not from the tables being edited.
  m->bookkeeping.source_mission = *kestrix::value_of_json(
      json{{"customFormations", json::array({{{"name", "Mine"}, {"units", json::array()}}})}}).if_table();
  // "Line" comes from the library and "Mine" from the opened file; either is enough.
  EXPECT_EQ(tr::_hold_template(m.get(), "Line"), "Line");
  EXPECT_EQ(tr::_hold_template(m.get(), "Mine"), "Mine");
  EXPECT_EQ(refusal([&] { tr::_hold_template(m.get(), "Nope"); }),
            "Hold: template_id 'Nope' is not one the Mission Editor's Hold panel offers. Use list_templates to see "
            "them, or 'default'.");
  // Template names are compared exactly, so "Default" is not the accepted "default".
  EXPECT_NE(refusal([&] { tr::_hold_template(m.get(), "Default"); }), "");
  // Takes the library away again. Left in place, it would make later tests in this process refuse
  // names they expect to pass unchecked.
  wendral::custom_formations::set_library_source(nullptr);

  EXPECT_EQ(refusal([&] { tr::_validate_resource_key(*m, "ResKey_Nope_9"); }),
            "resource_key 'ResKey_Nope_9' is not a resource in this mission. Add the file first with add_resource (it "
            "returns the key).");
  // A value that is not text cannot be a key and gets the same answer as an unknown one, just
  // without the quotes.
  EXPECT_EQ(refusal([&] { tr::_validate_resource_key(*m, 12); }),
            "resource_key 12 is not a resource in this mission. Add the file first with add_resource (it returns the "
            "key).");
  EXPECT_EQ(refusal([&] { tr::_validate_resource_key(*m, ""); }), "");
  // Adding a file returns the key made for it, and this key is accepted from then on. The check
  // thus reads the mission's present archive.
  const std::string key = m->archive.add_file("Action", "a.ogg", "data");
  EXPECT_EQ(refusal([&] { tr::_validate_resource_key(*m, key); }), "");
}

TEST(OptionsAndFormations, EnumerationsAndTheFormationPanel) {
  // Listed out of order, while the refusal below prints the values in ascending order, from 0 to
  // 3.
  const std::vector<std::pair<std::int64_t, std::string>> radar = {
      {3, "UseForContinuousSearch"}, {0, "NeverUse"}, {1, "UseForAttackOnly"}, {2, "UseForSearchIfRequired"}};
  wendral::ParamReads absent(json::object());
  // With no value given, the default from the last argument is returned.
  EXPECT_EQ(tr::_option_enum_value(absent, radar, "OptRadarUsing", 3), 3);
  wendral::ParamReads seven(json{{"value", 7}});
  EXPECT_EQ(refusal([&] { tr::_option_enum_value(seven, radar, "OptRadarUsing", 3); }),
            "OptRadarUsing value 7 is invalid. Valid values: 0=NeverUse, 1=UseForAttackOnly, 2=UseForSearchIfRequired, "
            "3=UseForContinuousSearch.");
  wendral::ParamReads text(json{{"value", "3"}});
  // The text "3" is refused for its type, even though the number 3 is valid.
  EXPECT_NE(refusal([&] { tr::_option_enum_value(text, radar, "OptRadarUsing", 3); }).find("must be a number"),
            std::string::npos);

  // Case, blanks and underscores are ignored, so three spellings lead to 65537. The words
  // themselves count: adding Group gives another formation, 65539.
  const std::vector<std::pair<const char*, std::int64_t>> formations = {
      {"line abreast close", 65537}, {"LINE_ABREAST_CLOSE", 65537}, {" LineAbreastClose ", 65537},
      {"LineAbreastGroupClose", 65539}, {"RotaryEchelonRightMedium", 589826}, {"RotaryEchelonLeftSmall", 590081},
      {"RotaryWedge", 524288}};
  for (const auto& [n, v] : formations) {
    json option = tr::_resolve_formation(n);
    // Each formation is the same option, name 5, and differs only in its value.
    EXPECT_EQ(option["params"]["action"]["params"], (json{{"name", 5}, {"value", v}})) << n;
    EXPECT_EQ(option["params"]["action"]["id"], "Option");
  }
  // A hyphen is not ignored here, in contrast to the designations, so this otherwise valid name is
  // refused.
  const std::string why = refusal([] { tr::_resolve_formation("Line-Abreast Close"); });
  EXPECT_EQ(why.rfind("Unknown formation 'Line-Abreast Close'. Valid formations: EchelonLeftClose, "
                      "EchelonLeftGroupClose, EchelonLeftOpen", 0),
            0u)
      << why;
  // The end of the list is checked as well as its beginning. WW2 comes before Wedge because
  // capitals sort first.
  EXPECT_NE(why.find("WW2_FighterVicClose, WW2_FighterVicOpen, WedgeClose, WedgeGroupClose, WedgeOpen."), std::string::npos);
  EXPECT_NE(refusal([] { tr::_resolve_formation("WW2_BomberElementHeightSeparation"); }), "");

  // Without a mission or a group the editor's declaration cannot be asked.
  EXPECT_EQ(tr::_as_eds_option("ROE", std::nullopt, nullptr, json(1)), std::nullopt);
}

// The choice may come as text separated by semicolons or as a list, and under three names. Each
// way has to end in the same list of ticked names.
TEST(RadioUsage, TickedNamesOfTheWholeTree) {
  pk::RefusedWasScope verb("added");
  // Reaches through the option's wrapping to the list that is stored.
  auto ticked = [](json given) {
    wendral::ParamReads p(given);
    return tr::_radio_usage(21, "OptRadioUsageContact", p)["params"]["action"]["params"]["value"];
  };
  const json planes_helis = json::array({"Planes", "Helicopters"});
  // Giving nothing and giving an empty choice are opposites: without a value "All" is ticked,
  // while an empty list, ";" or "none" ticks nothing. One semicolon at the end is allowed, and
  // "planes", "PLANES" and "Planes" together tick one entry. Where two names are given they must
  // agree after resolving, so "Planes" beside ["planes"] passes.
  const std::vector<std::pair<json, json>> cases = {
      {json::object(), json::array({"All"})},
      {{{"value", " PLANES "}}, json::array({"Planes"})},
      {{{"value", "Planes;Helicopters;"}}, planes_helis},
      {{{"value", "Planes; Helicopters"}}, planes_helis},
      {{{"value", planes_helis}}, planes_helis},
      {{{"value", " None; "}}, json::array()},
      {{{"value", ""}}, json::array()},
      {{{"value", ";"}}, json::array()},
      {{{"value", json::array()}}, json::array()},
      {{{"value", {"planes", "PLANES", "Planes"}}}, json::array({"Planes"})},
      {{{"target_types", "Planes"}}, json::array({"Planes"})},
      {{{"targetTypes", {"Naval"}}}, json::array({"Naval"})},
      {{{"value", "Planes"}, {"target_types", {"planes"}}}, json::array({"Planes"})},
      {{{"value", "none"}, {"target_types", json::array()}}, json::array()},
  };
  for (const auto& [given, want] : cases) EXPECT_EQ(ticked(given), want) << given.dump();
  const std::string not_offered = " is not a target type the Mission Editor's Radio usage panel offers.";
  // The word none has its meaning only by itself, with at most one semicolon after it. With two it
  // is looked up as a type and refused.
  EXPECT_NE(refusal([&] { ticked({{"value", "none;;"}}); }).find("'none'" + not_offered), std::string::npos);
  // The message names the entry at fault, not the whole list.
  EXPECT_NE(refusal([&] { ticked({{"value", {"Planes", "Spaceships"}}}); }).find("'Spaceships'" + not_offered),
            std::string::npos);
  const std::string five = refusal([&] { ticked({{"value", 5}}); });
  EXPECT_EQ(five.rfind("OptRadioUsageContact: 5" + not_offered, 0), 0u) << five;
  // The types are offered in the order of the tree, All and Air first, not alphabetically as in
  // the target type refusal.
  EXPECT_NE(five.find("['All', 'Air', 'Planes'"), std::string::npos) << five;
  EXPECT_NE(five.find("\"none\" or an empty list ticks nothing, so no calls are made. Nothing was added."), std::string::npos);
  EXPECT_EQ(refusal([&] { ticked({{"value", "Planes"}, {"target_types", "Helicopters"}}); }),
            "OptRadioUsageContact: value and target_types are names for the one choice, the target types this option "
            "reports, and they were given differently. Give the types once. Nothing was added.");
  // The same two types in a different order count as given differently.
  EXPECT_NE(refusal([&] { ticked({{"value", "Planes;Helicopters"}, {"targetTypes", {"Helicopters", "Planes"}}}); }), "");
  // Asking after the other names counts as reading them, and nothing else.
  wendral::ParamReads p(json{{"value", "Air"}, {"extra", 1}});
  tr::_radio_usage(22, "OptRadioUsageEngage", p);
  // value was used and must not be reported; extra is still left over, because looking for the
  // other names does not mark unrelated parameters.
  EXPECT_EQ(p.unread(), (std::vector<std::string>{"extra"}));
}

// The three distances fall back to their defaults one by one, so a caller can move a follower
// along one axis and keep the task's usual place on the others.
TEST(FormationOffsets, DefaultsAndGivenValues) {
  pk::RefusedWasScope verb("added");
  // The defaults are passed as ahead, up, right, in the same order as the returned array.
  auto offset = [](json given, std::int64_t a, std::int64_t u, std::int64_t r) {
    wendral::ParamReads p(given);
    auto o = tr::_follow_offset(p, a, u, r);
    // Holds for each accepted case: the given offset has been read, so it is not reported as an
    // unused parameter.
    EXPECT_TRUE(p.unread().empty());
    return json::array({o.ahead, o.up, o.right});
  };
  EXPECT_EQ(offset(json::object(), -200, -200, 0), json::array({-200, -200, 0}));
  // Only right_m is given, so -200 and -100 stay and the default of -500 gives way to 50.
  EXPECT_EQ(offset({{"right_m", 50}}, -200, -100, -500), json::array({-200, -100, 50}));
  // Fractions of a metre are kept, unlike the whole seconds asked of a start time.
  EXPECT_EQ(offset({{"ahead_m", 12.5}}, 0, 0, 0), json::array({12.5, 0, 0}));
  // 0 is a given value, not a missing one, so it replaces the default of -200.
  EXPECT_EQ(offset({{"ahead_m", 0}}, -200, -200, 0), json::array({0, -200, 0}));
  EXPECT_EQ(refusal([&] { offset({{"up_m", "100"}}, 0, 0, 0); }), "up_m must be a number, not '100'. Nothing was added.");
}

}  // namespace
