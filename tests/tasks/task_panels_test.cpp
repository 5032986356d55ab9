// The panel rules and lookups the door applies, one case table per rule, on the small fixture mission.
#include <gtest/gtest.h>

#include "door_env.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_panels.h"
#include "wendral/tasks/panel_waypoints.h"

namespace {

using namespace tasks_test;
namespace tl = wendral::task_lookups;
namespace tp = wendral::task_panels;
namespace wr = wendral::panel_waypoints;
namespace pk = wendral::param_kinds;

// Each TEST_F gets a fresh Panels object, so each test also gets a mission of its own. Tests may
// therefore add units or mint dictionary keys in it without another test seeing them.
class Panels : public Installed {
 protected:
  // The fixture keeps ownership; the tests lend the mission out as m.get() or *m. Passing nullptr
  // in its place is how they exercise the case of no mission.
  std::unique_ptr<kestrix::Mission> m = door_test::mission();
};

// Checks the id reader first, then the group lookup, which shows the same forms: 3.7 finds group 3
// just as whole_form turns 12.7 into 12.
TEST_F(Panels, IdsInAnyFormAndTheGroupLookup) {
  // A fractional number is cut toward zero, so -7.9 gives -7 and not -8. Text is stricter:
  // surrounding blanks are dropped, but what remains must be a whole number, so "12.5" gives
  // nothing although the number 12.7 gives 12.
  const std::vector<std::pair<json, std::optional<std::int64_t>>> forms = {
      {12, 12}, {12.7, 12}, {-7.9, -7}, {"12", 12}, {" 12 ", 12}, {"-1", -1}, {true, 1}, {false, 0},
      {"12.5", std::nullopt}, {"seven", std::nullopt}, {nullptr, std::nullopt}, {json::array({1}), std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}};
  for (const auto& [v, want] : forms) EXPECT_EQ(tl::whole_form(v), want) << v.dump();
  EXPECT_TRUE(tl::_same_id(7, "7"));
  // 7.9 is reduced to 7 before the comparison, so it counts as the same id. A value with no whole
  // form, such as "seven" or null, matches no id here.
  EXPECT_TRUE(tl::_same_id(7, 7.9));
  EXPECT_TRUE(tl::_same_id(-1, "-1"));
  EXPECT_FALSE(tl::_same_id(7, "seven"));
  EXPECT_FALSE(tl::_same_id(7, nullptr));

  // The result is dereferenced unchecked, so these ids must exist in the fixture mission.
  EXPECT_EQ(tl::_group_or_none(m.get(), "3")->group.name(), "Convoy");
  EXPECT_EQ(tl::_group_or_none(m.get(), 3.7)->group.name(), "Convoy");
  // Static groups are found too; the category beside the group is what tells them apart.
  EXPECT_EQ(tl::_group_or_none(m.get(), 4)->category, "static");
  // Text with a fraction finds nothing, even though the number 3.7 above finds group 3.
  EXPECT_FALSE(tl::_group_or_none(m.get(), "3.5"));
  EXPECT_FALSE(tl::_group_or_none(m.get(), 99));
  EXPECT_FALSE(tl::_group_or_none(nullptr, 3));
  // Units of every moving group, the static's left out; vehicles before ships of a country.
  std::vector<std::int64_t> ids;
  for (auto& u : tl::_non_static_units(*m)) ids.push_back(*u.id());
  // The vectors are compared in sequence, so this fixes the order as well as the members. Unit 41
  // belongs to the static group 4 and must not appear.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{11, 12, 61, 62, 21, 31, 32, 33, 51}));
}

// The kind decides where an id is looked up: 1 is a group but not a unit, and 41 is a unit
// although it stands in a static group.
TEST_F(Panels, ReferenceExistsPerKind) {
  struct Case {
    const char* kind;
    json value;
    bool found;
  };
  // Numeric text such as "2" and a float such as 11.0 are accepted as ids. "1.5" is not found even
  // though group 1 exists, because fractional text is not cut to a whole number.
  const std::vector<Case> cases = {
      {"group", 1, true},   {"group", "2", true},    {"group", 4, true},   {"group", 12.7, false},
      {"group", "1.5", false}, {"group", 99, false}, {"unit", 41, true},   {"unit", 11.0, true},
      {"unit", 1, false},   {"zone", 7, true},       {"zone", 8, false},   {"airfield", 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(tp::_reference_exists(*m, c.kind, c.value), c.found) << c.kind << c.value;
  // The parameters are passed in their stored spelling, but the message offers them as the caller
  // writes them: unitIdTractor becomes unit_id_tractor, followed by its kind from the map. With no
  // RefusedWasScope in this test, the closing words are "Nothing was written."
  EXPECT_EQ(tp::_missing_target_message("AttachTrailer", {"unitIdTractor", "unitIdTrailer"},
                                        {{"unitIdTractor", "unit"}, {"unitIdTrailer", "unit"}}),
            "AttachTrailer needs a target, and none was given. In the Mission Editor this action picks one when it is "
            "added; without it, DCS loads the action and it does nothing. Pass one of: unit_id_tractor (a unit), "
            "unit_id_trailer (a unit). Nothing was written.");
}

TEST_F(Panels, RadioChannelsSkipOtherGroupsUses) {
  // Dereferences the lookup unchecked, so it may be called only with ids of groups the fixture
  // mission holds.
  auto group = [&](int id) { return tl::_group_or_none(m.get(), id)->group; };
  // Channels 1 (stored as 1.0, a vehicle's) and 3 (a plane's) are taken for RSBN: the first free is 2.
  json rsbn = tp::_make_params("ACTIVATE_RSBN", *m, group(1), nullptr);
  EXPECT_EQ(rsbn, (json{{"channel", 2}, {"callsign", "TKR"}}));
  // The convoy's own channel 1 does not count for itself.
  EXPECT_EQ(tp::_others_using(*m, group(3), "ActivateRSBN", false), (std::set<std::int64_t>{3}));
  // A GCI channel counts among vehicle groups only.
  EXPECT_EQ(tp::_others_using(*m, group(1), "ActivateGCI", true), (std::set<std::int64_t>{1}));
  // The answer depends on the asking group: group 1 sees channel 1 in use, while group 5 sees none
  // and would be free to take it.
  EXPECT_EQ(tp::_others_using(*m, group(5), "ActivateGCI", true), (std::set<std::int64_t>{}));
  // Channel 1 is in the set group 1 was just given, so the first free number is 2.
  json gci = tp::_make_params("ACTIVATE_GCI", *m, group(1), nullptr);
  EXPECT_EQ(gci["channel"], 2);
  EXPECT_EQ(gci["radius"], 200000);
  EXPECT_FALSE(gci.contains("unitId"));  // no unit of the flight is a GCI
  EXPECT_EQ(tp::_make_params("SET_CALLSIGN", *m, group(1), nullptr),
            (json{{"callnameFlag", true}, {"callname", 1}, {"number", 1}}));
  // An action whose panel supplies no values yields an empty object, not null, so the result can
  // be merged like any other.
  EXPECT_EQ(tp::_make_params("ORBIT", *m, group(1), nullptr), json::object());
  // The caller's channel wins, after the panel's other values.
  json merged = tp::_with_make_params("ACTIVATE_GCI", {{"channel", 5}}, m.get(), json(1));
  // The keys are collected in iteration order because their order is part of the rule. The channel
  // comes last, where the caller's values are laid; alphabetical order would have put it first.
  std::vector<std::string> keys;
  for (auto& [k, v] : merged.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"radius", "x", "y", "channel"}));
  // The panel would have chosen 2 here; the caller's 5 replaces it.
  EXPECT_EQ(merged["channel"], 5);
  // Group 99 does not exist, so no panel values can be worked out and the caller's parameters come
  // back alone.
  EXPECT_EQ(tp::_with_make_params("ACTIVATE_GCI", {{"channel", 5}}, m.get(), json(99)), (json{{"channel", 5}}));
}

// Covers both halves of the picker: what it fills in when the caller names no transport, and which
// named ones it accepts for group 3, whose units are 31, 32 and 33.
TEST_F(Panels, TransportPickerHoldsTheCallerToTheGroupsUnits) {
  // Sets the verb that ends each refusal, here "Nothing was added." It holds until the object is
  // destroyed, so it has to be a named local that lives as long as the test.
  pk::RefusedWasScope verb("added");
  struct Case {
    const char* action;
    json params;
    std::optional<json> transport;  // the filled or kept unitIdTransport; nothing when absent
    std::string refused;
  };
  // Loading fills in the first unit, 31, while unloading fills in -1, the whole group. That is
  // also why -1 is accepted for unloading and refused for loading. A null transport counts as
  // absent. An accepted "32" stays text, since the picker checks the value without rewriting it,
  // and a held target passes although it is no unit of the group.
  const std::vector<Case> cases = {
      {"EXTERNAL_CARGO_LOAD", json::object(), json(31), ""},
      {"EXTERNAL_CARGO_LOAD", {{"unitIdTransport", nullptr}}, json(31), ""},
      {"EXTERNAL_CARGO_UNLOAD", json::object(), json(-1), ""},
      {"CARGO_TRANSPORTATION_PLANE", json::object(), std::nullopt, ""},
      {"EXTERNAL_CARGO_UNLOAD", {{"unitIdTransport", -1}}, json(-1), ""},
      {"EXTERNAL_CARGO_UNLOAD", {{"unitIdTransport", "32"}}, json("32"), ""},
      {"EXTERNAL_CARGO_LOAD", {{"unitIdTransport", tl::held_target()}}, tl::held_target(), ""},
      {"EXTERNAL_CARGO_LOAD", {{"unitIdTransport", -1}}, std::nullopt,
       "unitIdTransport must be a unit of this group -- the Mission Editor lists this group's units for it: 31, 32, "
       "33 -- not -1. Nothing was added."},
      {"EXTERNAL_CARGO_UNLOAD", {{"unitIdTransport", 11}}, std::nullopt,
       "unitIdTransport must be -1, 'All group', or a unit of this group -- the Mission Editor lists these for it: "
       "-1, 31, 32, 33 -- not 11. Nothing was added."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.params.dump());
    json out;
    // refusal runs the call and gives back the message it was refused with, or empty text when it
    // went through. One comparison thus covers accepted and refused rows alike.
    EXPECT_EQ(refusal([&] { out = tp::_transport_unit(c.action, c.params, m.get(), json(3)); }), c.refused);
    // A refused call never assigned out, so there is no transport to look at.
    if (!c.refused.empty()) continue;
    // An empty optional means the key must be missing altogether, which is different from being
    // present with a null.
    if (c.transport) EXPECT_EQ(out["unitIdTransport"], *c.transport);
    else EXPECT_FALSE(out.contains("unitIdTransport"));
  }
  // An action without a transport field passes through unchanged, and so does a loading action
  // when there is no mission to list units from.
  EXPECT_EQ(tp::_transport_unit("ORBIT", json::object(), m.get(), json(3)), json::object());
  EXPECT_EQ(tp::_transport_unit("EXTERNAL_CARGO_LOAD", json::object(), nullptr, json(3)), json::object());
}

// The first part covers an escort with no group, where the last-waypoint flag can only be false.
// The second lets _panel_targets work out the cutoff from the escorted group's route.
TEST_F(Panels, GroundEscortLastWaypoint) {
  pk::RefusedWasScope verb("added");
  EXPECT_EQ(tp::_ground_escort_no_group("GROUND_ESCORT", json::object()), (json{{"lastWptIndexFlag", false}}));
  EXPECT_EQ(tp::_ground_escort_no_group("GROUND_ESCORT", {{"lastWptIndexFlag", false}}),
            (json{{"lastWptIndexFlag", false}}));
  // Once a group is named this rule adds nothing; the cutoff is left to the panel step tested
  // below.
  EXPECT_EQ(tp::_ground_escort_no_group("GROUND_ESCORT", {{"groupId", 3}}), (json{{"groupId", 3}}));
  // Caught by hand instead of through refusal, because the exception's stand_in has to be checked
  // beside its text. FAIL covers the case where nothing is thrown.
  try {
    tp::_ground_escort_no_group("GROUND_ESCORT", {{"lastWptIndexFlag", true}});
    FAIL();
  } catch (const tl::NotEDsValue& e) {
    EXPECT_EQ(std::string(e.what()),
              "lastWptIndexFlag cannot be true with no group to escort: the Mission Editor turns LAST WPT off when "
              "the group is NOTHING. Give group_id, or leave lastWptIndexFlag out. Nothing was added.");
    EXPECT_EQ(e.stand_in, json(false));
  }
  // A group with a route fills the cutoff on a copy; one of a single waypoint turns it off.
  json given = {{"groupId", 3}};
  json filled = tp::_panel_targets("GROUND_ESCORT", given, m.get());
  EXPECT_EQ(filled["lastWptIndexFlag"], true);
  // Group 3 has four waypoints, so the cutoff defaults to the last one, 4.
  EXPECT_EQ(filled["lastWptIndex"], 4);
  // The caller's object must be unchanged; the filled values belong to the returned copy.
  EXPECT_EQ(given, (json{{"groupId", 3}}));
  json single = tp::_panel_targets("GROUND_ESCORT", {{"groupId", 2}}, m.get());
  EXPECT_EQ(single["lastWptIndexFlag"], false);
  // With the flag off the index is left out rather than written as 0 or 1.
  EXPECT_FALSE(single.contains("lastWptIndex"));
}

// Two kinds of waypoint number are checked: those in the route of a followed group, and those in
// the action's own route, which depend on the waypoint scope in force.
TEST_F(Panels, WaypointReferencesFollowTheSpinners) {
  pk::RefusedWasScope verb("added");
  auto lead = tl::_group_or_none(m.get(), 3);  // four waypoints
  json p = {{"lastWptIndex", 9}};
  // Works in place on p. The given 9 is past the end of a four-waypoint route, so it is brought
  // down to 4 and both flags are switched on.
  wr::_eds_cutoff(p, lead);
  EXPECT_EQ(p, (json{{"lastWptIndex", 4}, {"lastWptIndexFlagChangedManually", true}, {"lastWptIndexFlag", true}}));
  json one = {{"lastWptIndex", 9}};
  // Group 2 has a single waypoint and so no cutoff to offer: the given index is removed and the
  // flag set to false.
  wr::_eds_cutoff(one, tl::_group_or_none(m.get(), 2));
  EXPECT_FALSE(one.contains("lastWptIndex"));
  EXPECT_EQ(one["lastWptIndexFlag"], false);
  EXPECT_EQ(wr::_last_waypoint_of(3.0, lead), 3);
  // Unlike _eds_cutoff, which lowers 9 to 4, this check refuses a number past the end of the
  // route.
  EXPECT_EQ(refusal([&] { wr::_last_waypoint_of(5, lead); }),
            "last_waypoint must be from 1 to 4, the waypoints of the group it follows, not 5. Nothing was added.");
  EXPECT_NE(refusal([&] { wr::_last_waypoint_of(0, lead); }), "");
  EXPECT_EQ(wr::_last_waypoint(50, m.get(), json(99)), 50);  // no such group: no top

  // GoToWaypoint on the third waypoint of a three-waypoint route.
  {
    // While this object lives, actions_waypoint() reports waypoint 3. The braces around the block
    // end the scope before the triggered case begins.
    wr::ActionsWaypointScope at(3);
    // A number left out is filled with the action's own waypoint; a given one must agree with it,
    // so 3 passes and 2 is refused.
    EXPECT_EQ(wr::_from_own_waypoint("from_index", std::nullopt), json(3));
    EXPECT_EQ(wr::_from_own_waypoint("from_index", json(3)), json(3));
    try {
      wr::_from_own_waypoint("from_index", json(2));
      FAIL();
    } catch (const tl::NotEDsValue& e) {
      EXPECT_EQ(std::string(e.what()),
                "from_index must be 3, the number of the waypoint this action is on -- the Mission Editor sets it so "
                "-- not 2. Leave it out to have it set. Nothing was added.");
      // The exception also carries the value that would have been accepted, so a caller need not
      // pick it out of the text.
      EXPECT_EQ(e.stand_in, json(3));
    }
    // The upper limit comes from group 1's three-waypoint route, not from the action's own number,
    // which is also 3 here.
    EXPECT_EQ(refusal([&] { wr::_route_waypoint("to_index", 4, m.get(), json(1)); }),
              "to_index must be from 1 to 3, the waypoints of this group's route, not 4. Nothing was added.");
    EXPECT_NE(refusal([&] { wr::_route_waypoint("to_index", 0, m.get(), json(1)); }), "");
    EXPECT_EQ(wr::_switch_to_default(wr::actions_waypoint(), m.get(), json(1)), 1);  // the last wraps
    {
      // Scopes nest: from waypoint 2 the default target is the next one, 3, and the end of this
      // block must bring the outer 3 back.
      wr::ActionsWaypointScope second(2);
      EXPECT_EQ(wr::_switch_to_default(wr::actions_waypoint(), m.get(), json(1)), 3);
    }
    EXPECT_EQ(wr::actions_waypoint().number, 3);  // restored
  }
  {
    // A scope holding no number stands for a triggered action. It differs from having no scope at
    // all: a given from_waypoint is refused here, but passes unchecked further down.
    wr::ActionsWaypointScope triggered(std::nullopt);
    EXPECT_EQ(wr::_from_own_waypoint("from_waypoint", std::nullopt), std::nullopt);
    EXPECT_NE(refusal([] { wr::_from_own_waypoint("from_waypoint", json(1)); }).find("is not taken on a triggered"),
              std::string::npos);
    EXPECT_EQ(wr::_switch_to_default(wr::actions_waypoint(), m.get(), json(1)), 1);
  }
  // No route context: neither filled nor compared.
  EXPECT_FALSE(wr::actions_waypoint().context);
  EXPECT_EQ(wr::_from_own_waypoint("from_index", json(7)), json(7));
  EXPECT_EQ(wr::_from_own_waypoint("from_index", std::nullopt), std::nullopt);
  // The default target without a scope is 2, while the triggered case above gives 1.
  EXPECT_EQ(wr::_switch_to_default(wr::actions_waypoint(), m.get(), json(1)), 2);
  // The scope is restored on a fault too.
  try {
    // The throw unwinds through this scope, so its destructor is what has to restore the earlier
    // state. The catch is empty because only the state afterwards matters.
    wr::ActionsWaypointScope at(5);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(wr::actions_waypoint().context);
}

// Follows one message through the rewrite: its subtitle text moves into the mission's dictionary
// and the action keeps just the key. Later steps cover the cases where nothing is minted.
TEST_F(Panels, SubtitleGoesToTheDictionary) {
  auto message = [](json params) { return door_test::wrapped("TransmitMessage", std::move(params)); };
  json t = message({{"subtitle", "Hello"}, {"file", "ResKey_Action_3"}});
  // Rewrites t in place; the changed fields sit in the inner params of the wrapped action.
  tp::_subtitle_to_dictionary(m.get(), t);
  json ap = t["params"]["action"]["params"];
  // Asserted rather than expected, because the conversions to std::string below would throw on
  // anything but text.
  ASSERT_TRUE(ap["file"].is_string());
  const std::string file = ap["file"], sub = ap["subtitle"];
  // rfind with position 0 tests for a prefix without searching the rest of the text.
  EXPECT_EQ(file.rfind("ResKey_advancedFile_", 0), 0u) << file;
  EXPECT_EQ(sub.rfind("DictKey_subtitle_", 0), 0u) << sub;
  // The subtitle's number is one past the sound's.
  EXPECT_EQ(std::stoll(sub.substr(17)), std::stoll(file.substr(20)) + 1);
  EXPECT_EQ(m->archive.text(sub).if_text() ? *m->archive.text(sub).if_text() : "", "Hello");
  // A key already in the dictionary and an advanced file key stay; nothing is minted.
  json again = message({{"subtitle", sub}, {"file", file}});
  // Feeds the first run's keys back in. Repeating the step must change nothing, or each pass over
  // a mission would add another dictionary entry.
  tp::_subtitle_to_dictionary(m.get(), again);
  EXPECT_EQ(again["params"]["action"]["params"]["subtitle"], sub);
  EXPECT_EQ(again["params"]["action"]["params"]["file"], file);
  // No subtitle still mints a key, holding the empty text; a left-alone field stays as stored.
  json none = message(json::object());
  tp::_subtitle_to_dictionary(m.get(), none);
  const std::string empty = none["params"]["action"]["params"]["subtitle"];
  EXPECT_EQ(empty.rfind("DictKey_subtitle_", 0), 0u);
  json kept = message({{"subtitle", "raw"}, {"file", "ResKey_Action_3"}});
  // The third argument names the fields to leave alone. Without it this message would be rewritten
  // just like the first one.
  tp::_subtitle_to_dictionary(m.get(), kept, {"file", "subtitle"});
  EXPECT_EQ(kept, message({{"subtitle", "raw"}, {"file", "ResKey_Action_3"}}));
  // Other actions and no mission: nothing changes.
  json other = door_test::wrapped("SetFrequency", {{"subtitle", "x"}});
  tp::_subtitle_to_dictionary(m.get(), other);
  EXPECT_EQ(other["params"]["action"]["params"]["subtitle"], "x");
  json detached = message({{"subtitle", "x"}});
  // With no mission there is no dictionary to hold the text, so it stays in the action.
  tp::_subtitle_to_dictionary(nullptr, detached);
  EXPECT_EQ(detached["params"]["action"]["params"]["subtitle"], "x");
}

TEST_F(Panels, BuilderValueRulesAndTargetValidators) {
  pk::RefusedWasScope verb("changed");
  // These readers are stricter than whole_form: the text "5" is refused, not read as 5.
  EXPECT_EQ(refusal([] { tl::_as_number("5", "priority"); }), "priority must be a number, not '5'. Nothing was changed.");
  // The true asks for a whole number. 2.0 qualifies, 2.5 does not, and without the flag 2.5 is
  // kept as it is.
  EXPECT_EQ(tl::_as_number(2.0, "n", true), 2);
  EXPECT_EQ(refusal([] { tl::_as_number(2.5, "n", true); }), "n must be a whole number, not 2.5. Nothing was changed.");
  EXPECT_EQ(tl::_as_number(2.5, "n"), 2.5);
  // Numbers and booleans do not stand in for each other, in either direction.
  EXPECT_NE(refusal([] { tl::_as_number(true, "n"); }), "");
  EXPECT_NE(refusal([] { tl::_as_boolean(1, "b"); }), "");
  EXPECT_EQ(tl::_as_boolean(false, "b"), false);

  wendral::ParamReads probe(json{{"a", 1}, {"expend", 2}});
  // A speculative pass only asks which parameters a task takes. The unsupported expend is
  // therefore not refused, and the accepted names are recorded in supported instead.
  probe.speculative = true;
  tl::_reject_unsupported_task_params(probe, {"a"}, "AttackMapObject");
  EXPECT_EQ(probe.supported, (std::set<std::string>{"a"}));
  EXPECT_EQ(probe.unread(), (std::vector<std::string>{"a", "expend"}));  // a probe marks nothing read
  wendral::ParamReads given(json{{"a", 1}, {"expend", 2}});
  EXPECT_EQ(refusal([&] { tl::_reject_unsupported_task_params(given, {"a", "b"}, "AttackMapObject"); })
                .substr(0, 78),
            "AttackMapObject does not support ['expend']. Supported params: ['a', 'b'].");
  wendral::ParamReads within(json{{"a", 1}});
  tl::_reject_unsupported_task_params(within, {"a", "b"}, "X");
  // On an ordinary pass the check counts the supported parameters as read, so none is later
  // reported as unused.
  EXPECT_TRUE(within.unread().empty());

  // Group 0 passes although unit 0 is refused below. A static group is accepted as a target too,
  // while the static's unit 41 is not.
  EXPECT_EQ(refusal([&] { tl::_validate_attack_target_group(*m, 0); }), "");
  EXPECT_EQ(refusal([&] { tl::_validate_attack_target_group(*m, 4); }), "");
  EXPECT_EQ(refusal([&] { tl::_validate_attack_target_group(*m, 9999); }),
            "Target group_id=9999 does not exist in this mission. Use list_groups to find valid ids.");
  EXPECT_EQ(refusal([&] { tl::_validate_attack_target_unit(*m, 41); }),  // a static's unit
            "Target unit_id=41 does not exist in this mission. Use list_groups / get_group to find valid unit ids.");
  EXPECT_EQ(refusal([&] { tl::_validate_attack_target_unit(*m, 0); }),
            "Target unit_id=0 does not exist in this mission. Use list_groups / get_group to find valid unit ids.");
  // A held target is let through without being looked up in the mission.
  EXPECT_EQ(refusal([&] { tl::_validate_attack_target_unit(*m, tl::held_target()); }), "");
  EXPECT_EQ(refusal([&] { tl::_validate_attack_target_unit(*m, 32); }), "");
}

// Exercises the tow panel from both ends: which unit of the group may pull, and which units of the
// mission may be pulled by it.
TEST_F(Panels, TowPanelOffersTheEditorsTractorsAndTrailers) {
  using XY = std::pair<double, double>;
  const std::string attach = wendral::ed_actions::canonical_name("ATTACH_TRAILER");
  // The type names go through the same _ed_name function as the messages do, so the expected texts
  // do not depend on what that function returns.
  const std::string zil = "\u00abU31\u00bb (" + tp::_ed_name("S_75_ZIL") + ")";
  struct Case {
    const char* action;
    json params;
    json group;
    std::optional<XY> xy;
    json expected;  // the map returned, when not refused
    std::string refused;
  };
  // In group 3 only unit 31 can tow, so it is filled in as tractor and 32 is refused. An unknown
  // group, or one that cannot tow, gets its parameters back unchanged. Trailer 999 is not refused
  // here, and a held trailer also stops the tractor from being filled. For detaching, the given
  // point supplies x and y; once the caller has set x, neither coordinate is filled.
  const std::vector<Case> cases = {
      {"ORBIT", json::object(), 3, std::nullopt, json::object(), ""},
      {"ATTACH_TRAILER", {{"unitIdTrailer", 61}}, 99, std::nullopt, {{"unitIdTrailer", 61}}, ""},
      {"ATTACH_TRAILER", {{"unitIdTrailer", 61}}, 1, std::nullopt, {{"unitIdTrailer", 61}}, ""},  // no tractor
      {"ATTACH_TRAILER", {{"unitIdTrailer", 61}}, 3, std::nullopt, {{"unitIdTrailer", 61}, {"unitIdTractor", 31}}, ""},
      {"ATTACH_TRAILER", {{"unit_id_tractor", "31"}, {"unitIdTrailer", 61}}, 3, std::nullopt,
       {{"unit_id_tractor", "31"}, {"unitIdTrailer", 61}}, ""},
      {"ATTACH_TRAILER", {{"unitIdTrailer", 999}}, 3, std::nullopt, {{"unitIdTrailer", 999}, {"unitIdTractor", 31}}, ""},
      {"ATTACH_TRAILER", {{"unitIdTrailer", tl::held_target()}}, 3, std::nullopt, {{"unitIdTrailer", tl::held_target()}},
       ""},
      {"ATTACH_TRAILER", {{"unit_id_tractor", 32}, {"unitIdTrailer", 61}}, 3, std::nullopt, nullptr,
       "unit_id_tractor = 32 is not a unit of \u00abConvoy\u00bb that can tow; the Mission Editor offers only the "
       "group's own: \u00abU31\u00bb (id 31). Nothing was written."},
      {"ATTACH_TRAILER", json::object(), 3, std::nullopt, nullptr,
       attach + " needs a trailer, and none was given. The Mission Editor fills it with the first trailer on its list, "
                "which may not be the one intended, so it must be named here. Pass unit_id_trailer \u2014 in this "
                "mission, \u00abU31\u00bb can tow: \u00abU61\u00bb (id 61). Nothing was written."},
      // A tractor no trailer type fits: nothing to place, so nothing is listed.
      {"ATTACH_TRAILER", json::object(), 6, std::nullopt, nullptr,
       attach + " needs a trailer, and none was given. The Mission Editor fills it with the first trailer on its list, "
                "which may not be the one intended, so it must be named here. Pass unit_id_trailer \u2014 No unit in "
                "this mission can be towed by \u00abU62\u00bb (" + tp::_ed_name("ATZ-60_Maz") +
           "); no trailer type fits this tractor. Nothing was written."},
      {"ATTACH_TRAILER", {{"unitIdTrailer", 32}}, 3, std::nullopt, nullptr,
       "\u00abU32\u00bb (" + tp::_ed_name("Ural-375") + ") cannot be towed by " + zil +
           " \u2014 the Mission Editor does not offer it. In this mission it can tow: \u00abU61\u00bb (id 61). "
           "Nothing was written."},
      {"ATTACH_TRAILER", {{"unitIdTrailer", 61}}, 6, std::nullopt, nullptr,
       "\u00abU61\u00bb (" + tp::_ed_name("PL8 Loadout") + ") cannot be towed by \u00abU62\u00bb (" +
           tp::_ed_name("ATZ-60_Maz") + ") \u2014 the Mission Editor does not offer it. Nothing in this mission fits "
                                        "it. Nothing was written."},
      {"DETACH_TRAILER", json::object(), 3, XY{1000, 2000}, {{"unitIdTractor", 31}, {"x", 1000.0}, {"y", 2000.0}}, ""},
      {"DETACH_TRAILER", json::object(), 3, std::nullopt, {{"unitIdTractor", 31}, {"x", 600.0}, {"y", -200.0}}, ""},
      {"DETACH_TRAILER", {{"x", 5}}, 3, std::nullopt, {{"x", 5}, {"unitIdTractor", 31}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.params.dump() + " group " + c.group.dump());
    json out;
    // out is created anew for each row, so a refused call cannot leave the previous row's map to
    // be compared.
    EXPECT_EQ(refusal([&] { out = tp::_tow_panel(c.action, c.params, m.get(), c.group, c.xy); }), c.refused);
    if (c.refused.empty()) {
      EXPECT_EQ(out, c.expected);
    }
  }
  // The same empty parameters are refused when a mission is there to offer trailers; without one
  // they come back as they are.
  EXPECT_EQ(tp::_tow_panel("ATTACH_TRAILER", json::object(), nullptr, json(3), std::nullopt), json::object());
}

TEST_F(Panels, VehicleTypePickerOffersTheSidesCargoCarriers) {
  pk::RefusedWasScope verb("added");
  // A red BMP-2 carries troops; a blue AAV7 does too, but on the other side.
  auto add_unit = [&](int gid, int uid, const char* type) {
    auto g = tl::_group_or_none(m.get(), gid)->group;
    // This points into the mission itself, not at a copy, so the unit added below is seen by the
    // later calls on m.
    kestrix::Table* units = g.node()->find("units")->table();
    // Units are keyed from 1 upward, so the next free key is size plus one: group 3 has three
    // units, and unit 34 goes in under key 4.
    units->set(static_cast<std::int64_t>(units->size() + 1),
               kestrix::value_of_json(door_test::unit(uid, type)));
  };
  add_unit(3, 34, "BMP-2");
  // A second unit of the same type, so that the list of offers can be checked for duplicates.
  add_unit(3, 35, "BMP-2");
  add_unit(6, 63, "AAV7");
  EXPECT_EQ(tp::_selected_transport_type(m.get(), json(5), "ALL"), "ALL");
  EXPECT_EQ(tp::_selected_transport_type(m.get(), json(5), "BMP-2"), "BMP-2");
  const std::string why = refusal([&] { tp::_selected_transport_type(m.get(), json(5), "AAV7"); });
  EXPECT_NE(why.find("'ALL', 'BMP-2'"), std::string::npos) << why;  // listed once, own side only
  // The refused name may itself appear in the message. The quote and comma after it narrow the
  // search to an entry in the list of offers.
  EXPECT_EQ(why.find("AAV7',"), std::string::npos) << why;
  // Types the table does not carry, and any text without a group, are taken as written.
  EXPECT_EQ(tp::_selected_transport_type(m.get(), json(5), "all"), "all");
  EXPECT_EQ(tp::_selected_transport_type(m.get(), json(5), "Mod_Truck"), "Mod_Truck");
  EXPECT_EQ(tp::_selected_transport_type(m.get(), json(99), "AAV7"), "AAV7");
  EXPECT_EQ(tp::_selected_transport_type(nullptr, json(5), "AAV7"), "AAV7");
  // Anything that is not text is refused, a boolean as well as a number.
  EXPECT_NE(refusal([&] { tp::_selected_transport_type(m.get(), json(5), 2); }), "");
  EXPECT_NE(refusal([&] { tp::_selected_transport_type(m.get(), json(5), true); }), "");
}

}  // namespace
