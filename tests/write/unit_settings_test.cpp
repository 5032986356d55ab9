// Unit and flight settings: skill words and human slots, property visibility, the countermeasure sentence of
// modify_unit's description, group radio placement, the group frequency box and the tree-clearing rename.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/text/pyfmt.h"
#include "support.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/mission/groups/flight_skill.h"
#include "wendral/mission/groups/group_frequency.h"
#include "wendral/mission/groups/property_visibility.h"
#include "wendral/tools/groups/write_units.h"
#include "wendral/triggers/tree_clear.h"

namespace {

using namespace write_test;
namespace w = wendral::tools::write;
namespace fs_ = wendral::flight_skill;
namespace gf = wendral::group_frequency;
namespace pv = wendral::property_visibility;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// The aircraft catalogue installed in the type tables, as serving installs it.
class UnitSettings : public ::testing::Test {
 protected:
  // The registration is the initialiser of a static local, so it runs once per process even if the
  // suite is set up again. The comma gives it a value to store, and the cast keeps the unused
  // variable from raising a warning.
  static void SetUpTestSuite() { static bool done = (wendral::aircraft_registry::register_types(), true); (void)done; }
};

// The loader reads assignments, so the text is given a name and the table is then taken out from
// under it. The text must be a table constructor, as the result is not checked.
TableRef lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t")->if_table(); }

TEST_F(UnitSettings, SkillWordsResolveInAnyCaseAndOthersAreRefused) {
  struct Case {
    const char* word;
    std::optional<fs_::Skill> skill;
    bool veteran_hint = false;
  };
  // Case does not matter, but spaces do: " High" is refused. The search for the "Veteran" hint is
  // more lenient than the match of a skill, since "  veteran " with spaces and in lower case still
  // brings the hint.
  const Case cases[] = {{"CLIENT", fs_::Skill::Client}, {"client", fs_::Skill::Client}, {"Player", fs_::Skill::Client},
                        {"PLAYER", fs_::Skill::Client}, {"average", fs_::Skill::Average}, {"HIGH", fs_::Skill::High},
                        {"Random", fs_::Skill::Random}, {" High", std::nullopt}, {"Veteran", std::nullopt, true},
                        {"  veteran ", std::nullopt, true}, {"Gibberish", std::nullopt}};
  for (const Case& c : cases) {
    if (c.skill) {
      EXPECT_EQ(fs_::_resolve_flight_skill(c.word), *c.skill) << c.word;
      continue;
    }
    try {
      fs_::_resolve_flight_skill(c.word);
      // Reached only if no exception came; without it a word wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << c.word << " was taken";
    } catch (const fs_::SkillRefused& e) {
      const std::string text = e.what();
      // Only the start of the message is compared, as the hint is extra text for some words.
      // `repr` puts the word in quotes, so a stray space shows.
      EXPECT_EQ(text.rfind("skill " + wendral::pyfmt::repr(std::string(c.word)) + " is not a DCS skill token. Give one of "
                           "Average, Good, High, Excellent, Random or Client ('Player' is taken as 'Client'; case does not "
                           "matter).", 0), 0u) << text;
      // The hint must be there for the two "Veteran" spellings and must be missing for the other
      // refused words.
      EXPECT_EQ(text.find("shows 'High' as 'Veteran'") != std::string::npos, c.veteran_hint) << text;
    }
  }
}

// The table a unit's radio block holds under `radio`, then under each of `keys` (nothing when one is missing).
Table* radio_table(const Table& unit, std::int64_t radio, std::initializer_list<const char*> keys = {}) {
  // Radios lie under integer keys and their parts under text keys, which is why the radio itself
  // is looked up with `find` and the rest with `child_table`.
  Table* at = kestrix::child_table(&unit, "Radio");
  if (at) {
    const Value* entry = at->find(radio);
    at = entry ? entry->table() : nullptr;
  }
  for (const char* key : keys) at = kestrix::child_table(at, key);
  return at;
}

TEST_F(UnitSettings, ClientGetsFreshPresetsInTheEditorsShapeAndAiLosesTheRadioBlock) {
  auto hornet = fs_::flying_type("FA-18C_hornet");
  // The test needs a type that has radio presets; without them there would be nothing to copy into
  // the unit.
  ASSERT_TRUE(hornet && hornet->panel_radio && !hornet->panel_radio->empty());
  TableRef unit = lua(R"({ type = "FA-18C_hornet", skill = "Average" })");
  // A null answer means there is no advisory, as a player can fly this type. The unit starts
  // without a Radio block, so what is found below was written by this call.
  EXPECT_TRUE(fs_::_apply_flight_skill(*unit, fs_::Skill::Client, hornet.get()).is_null());
  EXPECT_EQ(fs_::skill_name(*unit), "Client");
  const Table* names = radio_table(*unit, 1, {"channelsNames"});
  const Table* channels = radio_table(*unit, 1, {"channels"});
  const Table* mods = radio_table(*unit, 1, {"modulations"});
  ASSERT_TRUE(names && channels && mods) << "a Client's radio 1 holds channelsNames, channels and modulations";
  EXPECT_TRUE(names->empty());
  // There is one modulation for each channel, and each is 0. The channel names table is present
  // but empty.
  ASSERT_EQ(mods->size(), channels->size());
  for (const kestrix::Entry& e : *mods) EXPECT_EQ(e.value, Value(std::int64_t{0}));

  // Made Client again, a channel set since goes back to the type's preset.
  ASSERT_TRUE(channels->find(1));
  // The value is copied before the channel is overwritten. 999 stands for a user's own setting,
  // which the second call must replace with the preset again.
  const Value preset = *channels->find(1);
  radio_table(*unit, 1, {"channels"})->set(1, Value(999.0));
  fs_::_apply_flight_skill(*unit, fs_::Skill::Client, hornet.get());
  // Looked up again, because the call may have put a new table in place and the older pointer
  // would then refer to the one it replaced.
  channels = radio_table(*unit, 1, {"channels"});
  ASSERT_TRUE(channels && channels->find(1));
  EXPECT_EQ(*channels->find(1), preset);
  const Value* type_radio1 = hornet->panel_radio->find(1);
  const Table* type_channels = type_radio1 ? kestrix::child_table(type_radio1->table(), "channels") : nullptr;
  EXPECT_TRUE(type_channels && type_channels->find(1) && type_channels->find(1)->is_number())
      << "the type's presets are copied, never shared";

  // Going from Client to a skill of the AI removes the whole Radio block, not just its channels.
  EXPECT_TRUE(fs_::_apply_flight_skill(*unit, fs_::Skill::Good, hornet.get()).is_null());
  EXPECT_FALSE(unit->contains("Radio"));
  EXPECT_EQ(fs_::skill_name(*unit), "Good");

  // A type only the AI flies: the slot is written with the advisory.
  auto awacs = fs_::flying_type("A-50");
  ASSERT_TRUE(awacs);
  TableRef slot = lua(R"({ type = "A-50" })");
  // Here the call answers an advisory object in place of null, but it does not refuse: the skill
  // is Client afterwards.
  const auto advisory = fs_::_apply_flight_skill(*slot, fs_::Skill::Client, awacs.get());
  EXPECT_EQ(fs_::skill_name(*slot), "Client");
  EXPECT_EQ(advisory["code"], "client_slot_not_flyable");
  EXPECT_EQ(advisory["airframe"], "A-50");
  EXPECT_EQ(advisory["message"].get<std::string>().rfind("A-50 is not an aircraft a player can fly in DCS.", 0), 0u);
}

TEST_F(UnitSettings, PlayerOnlyPropertiesStayOnHumanSlotsAlone) {
  auto hornet = fs_::flying_type("FA-18C_hornet");
  ASSERT_TRUE(hornet);
  // Seven keys: three that only a human slot keeps, three that stay with any skill, and one that
  // the type's schema does not know.
  const std::string props =
      R"(AddPropAircraft = { OuterBoard = 0, InnerBoard = 0, HelmetMountedDevice = 1, VoiceCallsignLabel = "EN",
         VoiceCallsignNumber = "11", STN_L16 = "00201", Unknown_Key = 3 })";
  struct Case {
    const char* skill;
    std::vector<std::string> removed;
  };
  // "Average" loses three keys in the order listed here and keeps 7 - 3 = 4. "Client" and "Player"
  // both count as human and keep the seven.
  for (const Case& c : {Case{"Average", {"OuterBoard", "InnerBoard", "HelmetMountedDevice"}}, Case{"Client", {}},
                        Case{"Player", {}}}) {
    TableRef unit = lua(std::string("{ type = \"FA-18C_hornet\", skill = \"") + c.skill + "\", " + props + " }");
    const auto report = pv::apply_property_visibility(*unit, hornet.get());
    EXPECT_EQ(report["filtered"], true);
    EXPECT_EQ(report["player_only_removed"], c.removed) << c.skill;
    EXPECT_EQ(report["kept"].size(), 7 - c.removed.size()) << c.skill;
    EXPECT_TRUE(unit->find("AddPropAircraft")->table()->contains("Unknown_Key")) << "a key outside the schema stays";
    EXPECT_TRUE(report["derived_by_eds_rule"].empty()) << "nothing is derived without a mission";
  }
  // kept is sorted by character code: upper-case keys first.
  TableRef mixed = lua(R"({ type = "FA-18C_hornet", skill = "Client", AddPropAircraft = { b = 1, STN_L16 = "1", A = 2 } })");
  // By character code "A" (65) and "S" (83) come before "b" (98); an order that ignored case would
  // put "b" second.
  EXPECT_EQ(pv::apply_property_visibility(*mixed, hornet.get())["kept"], (std::vector<std::string>{"A", "STN_L16", "b"}));
  // Without a schema or a table nothing is filtered.
  TableRef bare = lua(R"({ type = "FA-18C_hornet", skill = "Client" })");
  // The type has a schema, as the cases above show, and it is only the unit's property table that
  // is missing. The report gives the same reason for both.
  const auto none = pv::apply_property_visibility(*bare, hornet.get());
  EXPECT_EQ(none.dump(), R"({"filtered":false,"reason":"airframe has no property schema"})");
}

TEST_F(UnitSettings, AKeyWrittenWithUnderscoresMovesToTheGamesIdUnlessTheUnitHoldsThatToo) {
  auto ka50 = fs_::flying_type("Ka-50_3");
  ASSERT_TRUE(ka50 && ka50->property("Helmet-mounted device"));
  // Each key takes another way: the first moves to the game's id, the second stays because the
  // unit holds "Realistic INS" as well, and the third stays because it matches no property.
  TableRef unit = lua(R"({ type = "Ka-50_3", skill = "Client", AddPropAircraft = {
      Helmet_mounted_device = 1, Realistic_INS = 0, ["Realistic INS"] = 1, Not_A_Property = 2 } })");
  const auto report = pv::apply_property_visibility(*unit, ka50.get());
  EXPECT_EQ(report["renamed_to_eds_id"].dump(), R"([{"library":"Helmet_mounted_device","ed":"Helmet-mounted device"}])");
  const Table& props = *unit->find("AddPropAircraft")->table();
  // The value moves along with the key. For the pair held twice nothing is moved, so neither value
  // overwrites the other.
  EXPECT_EQ(*props.find("Helmet-mounted device"), Value(std::int64_t{1}));
  EXPECT_FALSE(props.contains("Helmet_mounted_device"));
  EXPECT_TRUE(props.contains("Realistic_INS")) << "the game's id is held already";
  EXPECT_TRUE(props.contains("Not_A_Property"));
}

TEST_F(UnitSettings, FillingPlayerOnlyPropertiesAddsOnlyWhatTheUnitLacks) {
  TableRef unit = lua(R"({ type = "FA-18C_hornet", skill = "Client", unitId = 5, AddPropAircraft = { OuterBoard = 1 } })");
  TableRef mission = lua("{ coalition = {} }");
  const auto added = pv::fill_player_only_properties(*unit, mission, 1, 7);
  // The answer lists the keys that were added, so OuterBoard, which the unit already held, must
  // not be in it, while InnerBoard must.
  EXPECT_EQ(std::find(added.begin(), added.end(), "OuterBoard"), added.end());
  EXPECT_NE(std::find(added.begin(), added.end(), "InnerBoard"), added.end());
  EXPECT_EQ(*unit->find("AddPropAircraft")->table()->find("OuterBoard"), Value(std::int64_t{1})) << "held values stay";
  // Filling twice is harmless because keys that are present are left alone, including those the
  // first call added.
  EXPECT_TRUE(pv::fill_player_only_properties(*unit, mission, 1, 7).empty()) << "a second fill adds nothing";
  TableRef other = lua(R"({ type = "NoSuchJet", skill = "Client" })");
  EXPECT_TRUE(pv::fill_player_only_properties(*other, mission, 1, 7).empty());
  // For an unknown type the property table is not even created empty.
  EXPECT_FALSE(other->contains("AddPropAircraft"));
  // The limit counts characters, not bytes: in UTF-8 each umlaut takes two bytes, so the four
  // characters kept are seven bytes. A cut by bytes would end after the second letter.
  EXPECT_EQ(pv::cut_to("ÄÖÜabc", 4), "ÄÖÜa");
}

TEST_F(UnitSettings, TheCountermeasureSentenceIsFilledIntoTheDescription) {
  EXPECT_EQ(wendral::pyfmt::and_list({"a"}), "a");
  EXPECT_EQ(wendral::pyfmt::and_list({"a", "b"}), "a and b");
  EXPECT_EQ(wendral::pyfmt::and_list({"a", "b", "c"}), "a, b and c");
  const std::string sentence = w::airframe_tops_not_held_text();
  // Either form is accepted, as which one is built depends on whether the catalogue has airframes
  // whose top is not known.
  EXPECT_TRUE(sentence == "The top of flare and chaff is checked for every airframe." ||
              sentence.find("; those take any count from 0 up.") != std::string::npos)
      << sentence;

  const std::string words = "The sentence is filled so.";
  // The marker must occur exactly once: none or two is treated as a defect of the text and throws.
  EXPECT_THROW(w::_with_airframe_tops_not_held("no marker here"), wendral::Defect);
  EXPECT_THROW(w::_with_airframe_tops_not_held("{AIRFRAME_TOPS_NOT_HELD}\n{AIRFRAME_TOPS_NOT_HELD}"), wendral::Defect);
  // The same breaks with the common margin as without it.
  const std::string bare = "Title.\n- chaff: count\n                {AIRFRAME_TOPS_NOT_HELD}\n- gun: percent";
  const std::string margined =
      "Title.\n        - chaff: count\n                        {AIRFRAME_TOPS_NOT_HELD}\n        - gun: percent";
  const std::string a = w::_with_airframe_tops_not_held(bare);
  const std::string b = w::_with_airframe_tops_not_held(margined);
  std::vector<std::string> la, lb;
  // Splits at line breaks. The last piece has no break after it, so `e` is set to the text's size;
  // `s` then becomes size + 1 and ends the loop.
  for (std::string::size_type s = 0, e; s <= a.size(); s = e + 1) {
    e = a.find('\n', s);
    if (e == std::string::npos) e = a.size();
    la.push_back(a.substr(s, e - s));
  }
  for (std::string::size_type s = 0, e; s <= b.size(); s = e + 1) {
    e = b.find('\n', s);
    if (e == std::string::npos) e = b.size();
    lb.push_back(b.substr(s, e - s));
  }
  // Equal counts come first, as the loop below reads both lists with one index.
  ASSERT_EQ(la.size(), lb.size());
  EXPECT_EQ(la.back(), "- gun: percent");
  for (std::size_t i = 2; i + 1 < la.size(); ++i) {
    // A line of the second text must be the same line with 8 more spaces, so the margin has no say
    // in where the sentence breaks. The limit of 76 is measured without the margin.
    EXPECT_EQ("        " + la[i], lb[i]);
    EXPECT_EQ(la[i].rfind(std::string(16, ' '), 0), 0u);
    EXPECT_LE(la[i].size(), 76u) << la[i];
  }
  // The real description goes through the same function. That it does not throw shows that its
  // marker is there once, and the search shows that none is left.
  EXPECT_EQ(w::_with_airframe_tops_not_held(w::modify_unit_doc()).find("{AIRFRAME"), std::string::npos);
}

TEST_F(UnitSettings, TheRadioIsWrittenWhereDcsReadsItInTheUnitItStores) {
  TableRef ships = lua(R"({ groupId = 3, name = "Navy", units = { [1] = { unitId = 1, modulation = 2 }, [2] = { unitId = 2 } } })");
  kestrix::Group navy(ships);
  EXPECT_EQ(w::_radio_target(navy, "ship", 3), "ship_units");
  // 30.0000005 MHz is 30000000.5 Hz, which is stored as the whole number 30000000 and reported as
  // 30.0, not as the value passed in. With no modulation given, unit 1 keeps its 2, for which the
  // report has no name.
  auto report = w::_write_group_radio(navy, "ship_units", 30.0000005, std::nullopt);
  // The frequency goes into the units and not just the first one: the second is checked here, the
  // first after the next write.
  EXPECT_EQ(*ships->find("units")->table()->find(2)->table()->find("frequency"), Value(std::int64_t{30000000}));
  EXPECT_EQ(report.dump(), R"({"frequency_mhz":30.0,"modulation":null,"written_to":"ship_units"})")
      << "a held modulation without a name reads as null";
  report = w::_write_group_radio(navy, "ship_units", 124.35, 0);
  EXPECT_EQ(*ships->find("units")->table()->find(1)->table()->find("frequency"), Value(std::int64_t{124350000}));
  EXPECT_EQ(report.dump(), R"({"frequency_mhz":124.35,"modulation":"AM","written_to":"ship_units"})");
  // With no unit to hold the radio nothing is stored, and the report gives null although 127.5 was
  // asked for.
  kestrix::Group empty(lua(R"({ groupId = 4, name = "Empty", units = {} })"));
  EXPECT_EQ(w::_write_group_radio(empty, "ship_units", 127.5, 0).dump(),
            R"({"frequency_mhz":null,"modulation":null,"written_to":"ship_units"})");

  TableRef pads = lua(R"({ groupId = 9, name = "Pad", units = { [1] = { unitId = 1, type = "Tent" },
      [2] = { unitId = 2, type = "FARP", heliport_frequency = "127.5", heliport_modulation = 0 } } })");
  // The FARP is the second unit on purpose: the search must go past the tent to the unit that has
  // a radio, and a write must leave the tent without one.
  kestrix::Group farp(pads);
  EXPECT_EQ(w::_radio_target(farp, "static", 9), "heliport_unit");
  // Passing neither a frequency nor a modulation turns the call into a plain read. The held text
  // "127.5" is answered as a number.
  EXPECT_EQ(w::_write_group_radio(farp, "heliport_unit", std::nullopt, std::nullopt)["frequency_mhz"], 127.5)
      << "the text an editor-saved file holds reads as MHz";
  EXPECT_EQ(w::_write_group_radio(farp, "heliport_unit", 131.0, 1).dump(),
            R"({"frequency_mhz":131.0,"modulation":"FM","written_to":"heliport_unit"})");
  EXPECT_FALSE(pads->find("units")->table()->find(1)->table()->contains("heliport_frequency"));

  struct Refused {
    const char* group;
    const char* kind;
    const char* says;
  };
  // A vehicle group is refused by its kind, and a static one because none of its units is a
  // heliport. The message must say which of the two it was.
  for (const Refused& r : {Refused{R"({ groupId = 5, name = "Trucks", units = {} })", "vehicle", "a vehicle group"},
                           Refused{R"({ groupId = 5, name = "Hut", units = { [1] = { type = "Tent" } } })", "static",
                                   "a static object that is not a FARP or helipad"}}) {
    try {
      w::_radio_target(kestrix::Group(lua(r.group)), r.kind, 5);
      ADD_FAILURE() << r.kind;
    } catch (const w::WriteRefusal& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(") is ") + r.says + ", and it has no radio to set"),
                std::string::npos) << e.what();
    }
  }
}

// A ship's radio is stored as a whole number of hertz: a frequency whose hertz no such number holds (past the
// largest, or rounding to none) is refused before anything is written, where it was stored as a wrapped number.
TEST_F(UnitSettings, AShipFrequencyWhoseHertzNoWholeNumberHoldsIsRefused) {
  Server server;
  auto m = std::make_shared<kestrix::Mission>();
  m->mission = lua(R"({ coalition = { red = { country = { [1] = { id = 0, name = "Russia",
      ship = { group = { [1] = { groupId = 1, name = "Navy", units = { [1] = { unitId = 1, name = "S1", type = "MOSCOW",
        frequency = 127500000, modulation = 0 } } } } } } } } } })");
  // The session is given the same mission object that the test holds through `m`, so the tool's
  // edits can be read from `m->mission` directly.
  const std::string id = server.add(m);
  struct Case {
    double mhz;
    bool refused;
  };
  // Times 1e6, 1e308 overflows to infinity and 1e13 gives 1e19, past the 64-bit limit of about
  // 9.22e18, while 9e12 gives 9e18 and still fits. 4e-7 is 0.4 Hz and rounds to 0; 1e-6 is exactly
  // 1 Hz and is accepted.
  for (const Case& c : {Case{1e308, true}, Case{1e13, true}, Case{1e-300, true}, Case{4e-7, true},
                        Case{9e12, false}, Case{1e-6, false}}) {
    // Taken anew for each case, since the cases share one session and an accepted frequency
    // changes it.
    const std::string before = saved_state(server.session(id));
    Call r = server.call("modify_group", {{"session_id", id}, {"group_id", 1}, {"frequency", c.mhz}});
    EXPECT_EQ(r.refused, c.refused) << c.mhz << ": " << r.text;
    if (c.refused) {
      EXPECT_NE(r.text.find("whole number of hertz"), std::string::npos) << r.text;
      EXPECT_TRUE(r.text.ends_with("Nothing was changed.")) << r.text;
      EXPECT_EQ(saved_state(server.session(id)), before) << c.mhz;
    } else {
      const Value* hz = at(m->mission, {"coalition", "red", "country", 1, "ship", "group", 1, "units", 1, "frequency"});
      ASSERT_TRUE(hz);
      // Rounded with the same function family as the tool's text helpers, then compared as an
      // integer; a real holding the same amount would not do, as the next check asks for the
      // integer kind.
      EXPECT_EQ(*hz, Value(static_cast<std::int64_t>(wendral::pyfmt::round(c.mhz * 1e6)))) << c.mhz;
      ASSERT_TRUE(hz->if_integer());
      EXPECT_GT(*hz->if_integer(), 0);
    }
  }
}

// A flight's radio, as DCS tunes it, is a whole number of hertz too: each tool that sets a flight's frequency refuses
// one that no such number holds, where it wrote 1e-300 MHz as asked.
TEST_F(UnitSettings, AFlightFrequencyWhoseHertzNoWholeNumberHoldsIsRefused) {
  struct Case {
    const char* tool;
    const char* arg;
    double mhz;
    bool refused;
  };
  // The two tools name the argument differently, so the name is part of the case. 4e-7 MHz is 0.4
  // Hz and rounds to none, like 1e-300; 251 is the accepted counterpart for both.
  for (const Case& c : {Case{"modify_group", "frequency", 1e-300, true}, Case{"modify_group", "frequency", 4e-7, true},
                        Case{"modify_group", "frequency", 251, false},
                        Case{"set_intra_flight_frequency", "frequency_mhz", 1e-300, true},
                        Case{"set_intra_flight_frequency", "frequency_mhz", 251, false}}) {
    SCOPED_TRACE(std::string(c.tool) + " " + wendral::pyfmt::repr(c.mhz));
    // A server per case, so an accepted 251 from one case is not the state the next one starts
    // from.
    Server server;
    auto m = std::make_shared<kestrix::Mission>();
    m->mission = lua(R"({ coalition = { blue = { country = { [1] = { id = 2, name = "USA",
        plane = { group = { [1] = { groupId = 1, name = "Eagle", frequency = 124, modulation = 0, units = {
          [1] = { unitId = 1, name = "E1", type = "F-15C", skill = "High" } } } } } } } } } })");
    const std::string id = server.add(m);
    const std::string before = saved_state(server.session(id));
    Call r = server.call(c.tool, {{"session_id", id}, {"group_id", 1}, {c.arg, c.mhz}});
    EXPECT_EQ(r.refused, c.refused) << r.text;
    if (c.refused) {
      EXPECT_NE(r.text.find("cannot be a flight's radio: DCS tunes it as a whole number of hertz"), std::string::npos)
          << r.text;
      EXPECT_TRUE(r.text.ends_with("Nothing was changed.")) << r.text;
      EXPECT_EQ(saved_state(server.session(id)), before);
    } else {
      // A flight keeps its frequency in MHz on the group as given, unlike a ship, whose units hold
      // hertz. The hertz rule only decides whether the value is accepted.
      EXPECT_EQ(*at(m->mission, {"coalition", "blue", "country", 1, "plane", "group", 1, "frequency"}), Value(c.mhz));
    }
  }
}

TEST_F(UnitSettings, TheGroupBoxLeavesTheModulationOfTheBandThatHoldsTheFrequency) {
  struct Case {
    const char* type;
    double mhz;
    std::int64_t current, expected;
  };
  // The third column is what the group holds before and the fourth what must be left. F-16C_50
  // goes from 0 to 1 at 40 MHz and from 1 to 0 at 124. UH-1H at 40 lies outside its one band and
  // ends at 0, as does a type that is not known.
  for (const Case& c : {Case{"F-16C_50", 40, 0, 1}, Case{"F-16C_50", 124, 1, 0}, Case{"A-10C_2", 140, 0, 1},
                        Case{"A-10C_2", 300, 1, 0}, Case{"JF-17", 140, 1, 1}, Case{"C-130J-30", 160, 1, 0},
                        Case{"UH-1H", 40, 1, 0}, Case{"NoSuchType", 40, 1, 0}})
    EXPECT_EQ(gf::editor_group_modulation(c.type, c.mhz, c.current), c.expected) << c.type << " " << c.mhz;

  EXPECT_EQ(gf::_outside_group_bands("UH-1H", 124),
            "124 MHz is outside the bands the Mission Editor allows for the group frequency on UH-1H: 225-399.975 MHz.");
  // The upper end of the band belongs to it. An empty answer means there is nothing to object to,
  // which is also what an unknown type gets.
  EXPECT_EQ(gf::_outside_group_bands("UH-1H", 399.975), std::nullopt);
  EXPECT_EQ(gf::_outside_group_bands("Mi-24V", 1), std::nullopt) << "a box the editor does not let be edited";
  EXPECT_EQ(gf::_outside_group_bands("NoSuchType", 1), std::nullopt);
}

TEST_F(UnitSettings, AFirstAircraftIsNotMadeClientWhileTheGroupHoldsAnInvalidFrequency) {
  // 124 MHz lies outside the 225-399.975 MHz of UH-1H, so the group starts with a frequency the
  // editor would not allow.
  TableRef node = lua(R"({ groupId = 1, name = "Huey", frequency = 124, units = {
      [1] = { unitId = 1, name = "Lead", type = "UH-1H", skill = "Average" },
      [2] = { unitId = 2, name = "Two", type = "UH-1H", skill = "Average" } } })");
  kestrix::Group group(node);
  auto units = group.units();
  struct Case {
    std::size_t unit;
    const char* skill;
    bool refused;
  };
  // Two things must meet for a refusal: the unit is the group's first aircraft and the new skill
  // is a human one. "Player" counts like "Client"; the second aircraft may become Client, and the
  // lead may stay Average.
  for (const Case& c : {Case{0, "Client", true}, Case{0, "Player", true}, Case{1, "Client", false},
                        Case{0, "Average", false}}) {
    bool refused = false;
    try {
      gf::refuse_client_lead_on_invalid_frequency(group, *units[c.unit].node(), c.skill);
    } catch (const gf::FrequencyRefused& e) {
      refused = true;
      EXPECT_NE(std::string(e.what()).find("That is the frequency of 'Huey', and 'Lead' is its first aircraft"),
                std::string::npos);
    }
    EXPECT_EQ(refused, c.refused) << c.unit << " " << c.skill;
  }
  // The skill is written directly, past the check, to get a lead that is already Client. Setting
  // it to a human skill again changes nothing about the group and must not throw.
  units[0].node()->set("skill", Value("Client"));
  EXPECT_NO_THROW(gf::refuse_client_lead_on_invalid_frequency(group, *units[0].node(), "Player"))
      << "a lead already Client leaves the group as verified as it was";
  // With a Client lead the check passes to the frequency itself: 124 is refused for this group and
  // 251, inside the band, is taken.
  EXPECT_THROW(gf::refuse_client_group_frequency(group, 124), gf::FrequencyRefused);
  EXPECT_NO_THROW(gf::refuse_client_group_frequency(group, 251));
}

TEST_F(UnitSettings, AModulationAloneOnAFlightWithoutAFrequencySetsTheModulationOnly) {
  TableRef node = lua(R"({ groupId = 1, name = "Vipers", units = {
      [1] = { unitId = 1, name = "V1", type = "F-16C_50", skill = "Client" } } })");
  kestrix::Group group(node);
  // Without a frequency there is nothing to write into a radio channel, so both lists are empty
  // and just the modulation appears on the group.
  EXPECT_EQ(gf::set_group_modulation(group, 1).dump(), R"({"channels_written":[],"warnings":[]})");
  EXPECT_EQ(*node->find("modulation"), Value(std::int64_t{1}));
  EXPECT_FALSE(node->contains("frequency"));
  EXPECT_EQ(w::_write_group_radio(group, "group", std::nullopt, std::nullopt).dump(),
            R"({"frequency_mhz":null,"modulation":"FM","written_to":"group"})");

  // A typed frequency: the box's modulation, the Client's connected channel, the sentence for the change.
  node->set("modulation", Value(std::int64_t{0}));
  // The empty modulation lets the box choose: 40 MHz on F-16C_50 gives 1, as in the cases of the
  // earlier test.
  const auto typed = gf::set_group_frequency(group, 40.0, std::nullopt);
  EXPECT_EQ(typed["modulation"], 1);
  EXPECT_EQ(typed["previous_modulation"], 0);
  EXPECT_EQ(*node->find("radioSet"), Value(true));
  // Asserted before the entry is read by index. The unit was declared without a Radio block, and
  // still a channel is written for it.
  ASSERT_EQ(typed["channels_written"].size(), 1u) << typed.dump();
  EXPECT_EQ(typed["channels_written"][0]["radio"], 2);
  EXPECT_EQ(typed["channels_written"][0]["frequency_mhz"], 40.0);
  // The order counts: first the change of the group's modulation, then the channel that was
  // overwritten, with its old and new value.
  EXPECT_EQ(typed["warnings"], (std::vector<std::string>{
      "The group's modulation is now FM (was AM), as the Mission Editor sets it for 40 MHz on F-16C_50.",
      "Channel 1 of radio 2 for unit 'V1' was 127 MHz; overwritten to 40.0 MHz (the Mission Editor writes the group "
      "frequency there)."}));
}

TEST_F(UnitSettings, ARenamedGroupTakesItsTreeClearingZoneWithIt) {
  // The user's own zone "treeclear_SAM" comes first, but only "treeclear_SAM#2" is cleared by the trigger.
  auto m = std::make_shared<kestrix::Mission>();
  // The actions name a zone by its `zoneId`, not by its place in the list: 7 is the third entry.
  // That link, and not the name alone, tells the group's zone from the user's.
  m->mission = lua(R"({ triggers = { zones = {
      [1] = { zoneId = 4, name = "treeclear_Other" },
      [2] = { zoneId = 5, name = "treeclear_SAM" },
      [3] = { zoneId = 7, name = "treeclear_SAM#2" } } },
    trigrules = { [1] = { comment = "Tree clearing", predicate = "triggerStart", rules = {}, actions = {
      [1] = { predicate = "a_remove_scene_objects", zone = 4, objects_mask = 1 },
      [2] = { predicate = "a_remove_scene_objects", zone = 7, objects_mask = 1 } } } } })");
  const TableRef group = lua(R"({ groupId = 1, name = "SAM" })");
  const auto renamed = wendral::tree_clear::_rename_tree_clear(*m, *group, "SAM", "Site");
  // The suffix "#2" is carried over to the new name, so "treeclear_SAM#2" becomes
  // "treeclear_Site#2".
  EXPECT_EQ(renamed.dump(), R"({"zone_id":7,"zone_name":"treeclear_Site#2"})");
  EXPECT_EQ(*m->mission->find("triggers")->table()->find("zones")->table()->find(2)->table()->find("name"),
            Value("treeclear_SAM"));
  // Null means nothing was renamed: here because the old and new names are equal, and in the next
  // line because no zone belongs to that name.
  EXPECT_TRUE(wendral::tree_clear::_rename_tree_clear(*m, *group, "Site", "Site").is_null());
  EXPECT_TRUE(wendral::tree_clear::_rename_tree_clear(*m, *group, "Nothing", "New").is_null());
}

TEST_F(UnitSettings, ARenamedGroupsZoneTakesTheNextFreeNameWhenAnotherZoneHoldsItsNewOne) {
  struct Case {
    const char* what;
    const char* zone;                  // the group's own zone, cleared by the trigger
    std::vector<std::string> others;   // the user's zones, before it in the list
    const char* renamed;
  };
  // The new name with the kept suffix is used if it is free. If it is taken, the plain name is
  // next, then the first free number: in the last case the plain name and #2 are both held, which
  // leaves #3.
  const std::vector<Case> cases = {
      {"a free name keeps the suffix", "treeclear_SAM#2", {"treeclear_SAMX"}, "treeclear_SAMX#2"},
      {"the new name taken", "treeclear_SAM", {"treeclear_SAMX"}, "treeclear_SAMX#2"},
      {"the new name with the kept suffix taken", "treeclear_SAM#2", {"treeclear_SAMX#2"}, "treeclear_SAMX"},
      {"the new name and #2 taken", "treeclear_SAM", {"treeclear_SAMX#2", "treeclear_SAMX"}, "treeclear_SAMX#3"},
  };
  // The zone list is written as Lua text, with the user's zones first, so that a search by name
  // alone would meet them before the group's own.
  for (const Case& c : cases) {
    std::string zones;
    std::int64_t id = 0;
    for (const std::string& name : c.others) {
      ++id;
      zones += "[" + std::to_string(id) + "] = { zoneId = " + std::to_string(id) + ", name = '" + name + "' }, ";
    }
    // The group's zone takes the next list index but a fixed `zoneId` of 9. The others count from
    // 1 and there are at most two, so the ids never meet.
    zones += "[" + std::to_string(++id) + "] = { zoneId = 9, name = '" + c.zone + "' }";
    auto m = std::make_shared<kestrix::Mission>();
    m->mission = lua("{ triggers = { zones = { " + zones + " } }, trigrules = { [1] = { comment = 'Tree clearing', "
                     "predicate = 'triggerStart', rules = {}, actions = { [1] = { predicate = 'a_remove_scene_objects', "
                     "zone = 9, objects_mask = 1 } } } } }");
    const TableRef group = lua(R"({ groupId = 1, name = "SAM" })");
    const auto renamed = wendral::tree_clear::_rename_tree_clear(*m, *group, "SAM", "SAMX");
    EXPECT_EQ(renamed.dump(), json({{"zone_id", 9}, {"zone_name", c.renamed}}).dump()) << c.what;
    const Table& list = *m->mission->find("triggers")->table()->find("zones")->table();
    // List indexes start at 1, hence i + 1. The user's zones must keep their names even where one
    // of them blocks the name that was wanted.
    for (std::size_t i = 0; i < c.others.size(); ++i)
      EXPECT_EQ(*list.find(static_cast<std::int64_t>(i + 1))->table()->find("name"), Value(c.others[i])) << c.what;
  }
}

TEST_F(UnitSettings, CallsignUnitNumbersRunFromTheFirstUnitPastNine) {
  Server server;
  auto m = std::make_shared<kestrix::Mission>();
  m->mission = lua(R"({ coalition = { blue = { country = { [1] = { id = 2, name = "USA", plane = { group = {
      [1] = { groupId = 1, name = "Hogs", units = {
        [1] = { unitId = 1, name = "H1", type = "A-10C", callsign = 100 },
        [2] = { unitId = 2, name = "H2", type = "A-10C", callsign = 101 } } } } } } } } } })");
  const std::string id = server.add(m);
  // With `first_unit` 9 the second aircraft gets 10, so the numbers do not wrap at nine. The name
  // is given in lower case and comes back as "Hawg".
  Call c = server.call("set_group_callsign", {{"session_id", id}, {"group_id", 1}, {"name", "hawg"}, {"flight", 2},
                                              {"first_unit", 9}});
  ASSERT_FALSE(c.refused) << c.text;
  EXPECT_EQ(c.reply["callsign_name"], "Hawg");
  // The callsign was held as the plain number 100, and the reply gives it in the shape of a
  // callsign table, with an empty name.
  EXPECT_EQ(c.reply["previous_callsign"].dump(), R"({"1":1,"2":1,"3":1,"name":""})");
  const Table* second = at(m->mission, {"coalition", "blue", "country", 1, "plane", "group", 1, "units", 2})->table();
  // The number 101 has been replaced by a table. Its name joins "Hawg", flight 2 and unit 10 into
  // "Hawg210", without a separator.
  EXPECT_EQ(kestrix::as_json(*second->find("callsign")).dump(), R"({"1":9,"2":2,"3":10,"name":"Hawg210"})");
  EXPECT_TRUE(server.session(id).dirty);
}

}  // namespace

#include <fstream>

#include "../support/test_env.h"
#include "wendral/install/livery_catalogue.h"

namespace {

void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  // The stream is a temporary, so it is closed at the end of the statement and the file is
  // complete when the function returns. Binary mode keeps line breaks as they are.
  std::ofstream(p, std::ios::binary) << text;
}

TEST_F(UnitSettings, AnAircraftsLiveryIsComparedWithTheInstalledOnesWithoutRegardToCase) {
  auto hornet = fs_::flying_type("FA-18C_hornet");
  ASSERT_TRUE(hornet);
  test_support::TempDir tmp;
  const auto install = tmp.path() / "install";
  std::filesystem::create_directories(install / "CoreMods/aircraft");
  const auto folder = install / "Bazar/Liveries" / hornet->livery_name;
  // "VFA-37" and "vfa-37" differ only in case and count as one livery, so with "VFA-106" the
  // install has two. "Broken" has a description that does not parse and is not counted.
  write_file(folder / "VFA-37/description.lua", "name = 'VFA-37'");
  write_file(folder / "vfa-37/description.lua", "name = 'vfa-37 again'");
  write_file(folder / "VFA-106/description.lua", "name = 'VFA-106'");
  write_file(folder / "Broken/description.lua", "order = = 1");
  test_support::ScopedEnv env;
  env.set("DCS_INSTALL_PATH", install.string());
  // A folder that is never created, so no livery of the user's own can join the count.
  env.set("DCS_SAVED_GAMES", (tmp.path() / "none").string());
  // What was read from another install earlier in the process must go before the first lookup, and
  // it goes after the variables are set, so that the next read uses them.
  wendral::livery_catalogue::forget();
  wendral::livery_catalogue::reset_livery_failures();

  Server server;
  auto m = std::make_shared<kestrix::Mission>();
  m->mission = lua(R"({ coalition = { blue = { country = { [1] = { id = 2, name = "USA",
      plane = { group = { [1] = { groupId = 1, name = "Hornets", units = { [1] = { unitId = 1, name = "F1", type = "FA-18C_hornet" } } } } },
      vehicle = { group = { [1] = { groupId = 2, name = "Trucks", units = { [1] = { unitId = 2, name = "T1", type = "M 818" } } } } },
    } } } } })");
  const std::string id = server.add(m);
  // Uses EXPECT and not ASSERT: an ASSERT returns without a value, which a lambda that answers the
  // reply does not allow.
  const auto livery = [&](std::int64_t unit, const char* name) {
    Call c = server.call("set_livery", {{"session_id", id}, {"unit_id", unit}, {"livery_name", name}});
    EXPECT_FALSE(c.refused) << c.text;
    return c.reply;
  };
  json first = livery(1, "vfa-106");
  EXPECT_EQ(first["livery_id"], "vfa-106") << "written exactly as given";
  json missing = livery(1, "Blue Angels");
  // Two warnings in a fixed order: the description files that could not be read, then the livery
  // that is not installed. One file is listed, the broken one.
  ASSERT_EQ(missing["warnings"].size(), 2u) << missing.dump();
  EXPECT_EQ(missing["warnings"][0]["code"], "livery_unparseable");
  EXPECT_EQ(missing["warnings"][0]["files"].size(), 1u);
  EXPECT_EQ(missing["warnings"][1].dump(),
            json({{"code", "livery_not_installed"},
                  {"message", "livery_id 'Blue Angels' is not one this DCS install has for FA-18C_hornet (list_liveries "
                              "names the 2 it has). It is written as given: a player who has that livery installed "
                              "sees it; on a machine without it, DCS cannot show it."}})
                .dump());
  json truck = livery(2, "desert");
  EXPECT_EQ(truck["warnings"].size(), 1u) << "a vehicle's livery is not checked; the unreadable files still are said";
  json cleared = livery(1, "");
  // An empty name takes the livery away: the reply gives null, and the key is gone from the unit
  // and not left as an empty text.
  EXPECT_TRUE(cleared["livery_id"].is_null());
  EXPECT_FALSE(at(m->mission, {"coalition", "blue", "country", 1, "plane", "group", 1, "units", 1, "livery_id"}));

  // modify_unit's livery follows the same comparison, its advisory after the client-slot one.
  Call c = server.call("modify_unit", {{"session_id", id}, {"unit_id", 1}, {"livery_id", "Nope"}});
  ASSERT_FALSE(c.refused) << c.text;
  // Only the missing livery is told here; unlike `set_livery`, this tool does not add the warning
  // about unreadable files.
  ASSERT_EQ(c.reply["warnings"].size(), 1u);
  EXPECT_EQ(c.reply["warnings"][0]["code"], "livery_not_installed");
  // The reply may leave `warnings` out altogether, so the default array makes an absent key count
  // as no warning.
  EXPECT_TRUE(server.call("modify_unit", {{"session_id", id}, {"unit_id", 1}, {"livery_id", "VFA-37"}})
                  .reply.value("warnings", json::array())
                  .empty());
  // The catalogue now describes the temporary install, which is gone after this test. Forgetting
  // it makes a later test read its own.
  wendral::livery_catalogue::forget();
  wendral::livery_catalogue::reset_livery_failures();
}

}  // namespace
