// Aircraft radios: the unit and group lookups, the preset tools and their checks and warnings, the band and
// clobber warnings, the override radio, the intra-flight frequency tool with its route rewrite, and the
// validate error for a human-led flight on a frequency its box rejects.
#include <gtest/gtest.h>

#include "../support/closed_refusal.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/value_json.h"
#include "wendral/text/pyfmt.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/mission/groups/group_frequency.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/validate.h"
#include "wendral/tools/payload/radio.h"

namespace {

using namespace write_test;
namespace gf = wendral::group_frequency;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// The text is put into a chunk that assigns it to t, and t's table is handed back. Both results
// are dereferenced without a check, so the text must be a table constructor that parses.
TableRef lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t")->if_table(); }

// params goes in right after the action's id, still inside the action's braces, so it must begin
// with a comma, or be empty for an action without params.
std::string set_frequency_task(const std::string& params) {
  return R"({ id = "WrappedAction", params = { action = { id = "SetFrequency")" + params + " } } }";
}

// Vipers (group 1): Client lead without a radio block, AI wingman, at 251 MHz AM, SetFrequency on two
// waypoints (one without params), another command and a triggered SetFrequency on the group itself.
// Eye (2): an A-50 without a radio panel. Hornet (3): a Client holding a radio block from its file.
// Huey (4): a Client UH-1H at 124 MHz. Truck, Boat and Tower: a vehicle, a ship and a static (10, 11, 12).
std::shared_ptr<kestrix::Mission> radio_mission() {
  auto m = std::make_shared<kestrix::Mission>();
  // Frequencies are written without a decimal point and load as integers, so replies show a held
  // 251 beside a newly written 40.0. Ids and table positions differ: the Hornet is unit id 4 in
  // plane group 3, and the Huey is group id 4 at position 1 under helicopter. The Hornet's
  // channels stand out of order, 10 first, which the listing test needs. The Huey's 124 MHz is
  // outside the group bands of its type, which the validate test needs.
  m->mission = lua(R"({ coalition = { blue = { country = { [1] = { id = 2, name = "USA",
    plane = { group = {
      [1] = { groupId = 1, name = "Vipers", frequency = 251, modulation = 0,
        tasks = { [1] = )" + set_frequency_task(", params = { frequency = 251000000, modulation = 0, power = 10 }") + R"( },
        route = { points = {
          [1] = { task = { id = "ComboTask", params = { tasks = {
            [1] = )" + set_frequency_task(", params = { frequency = 251000000, modulation = 0, power = 10 }") + R"(,
            [2] = { id = "WrappedAction", params = { action = { id = "ActivateBeacon", params = { frequency = 1 } } } } } } } },
          [2] = { task = { id = "ComboTask", params = { tasks = { [1] = )" + set_frequency_task("") + R"( } } } } } },
        units = {
          [1] = { unitId = 1, name = "V1", type = "F-16C_50", skill = "Client" },
          [2] = { unitId = 2, name = "V2", type = "F-16C_50", skill = "Average" } } },
      [2] = { groupId = 2, name = "Eye", units = { [1] = { unitId = 3, name = "Eye", type = "A-50", skill = "High" } } },
      [3] = { groupId = 3, name = "Hornet", units = { [1] = { unitId = 4, name = "H1", type = "FA-18C_hornet",
        skill = "Client", Radio = { [1] = { channels = { [10] = 260, [2] = 252, [1] = 251 },
                                            modulations = { [1] = 0 }, channelsNames = { [1] = "Tower" } } } } } } } },
    helicopter = { group = {
      [1] = { groupId = 4, name = "Huey", frequency = 124, units = {
        [1] = { unitId = 5, name = "Dustoff", type = "UH-1H", skill = "Client" } } } } },
    vehicle = { group = { [1] = { groupId = 10, name = "Convoy", units = { [1] = { unitId = 10, name = "Truck", type = "M-113" } } } } },
    ship = { group = { [1] = { groupId = 11, name = "Boats", units = { [1] = { unitId = 11, name = "Boat", type = "LHA_Tarawa" } } } } },
    static = { group = { [1] = { groupId = 12, name = "Tower", units = { [1] = { unitId = 12, name = "Tower", type = "TV tower" } } } } }
  } } } } })");
  return m;
}

// The fixture holds the same mission object as the session, which is how a test can read in the
// mission what a tool wrote through the server. A test that puts another mission in place has to
// add it and take the new id, as the reset test does.
class Radios : public ::testing::Test {
 protected:
  // The static's initialiser runs register_types once; the comma then gives done its value, and
  // the cast to void keeps the unused variable from drawing a warning.
  static void SetUpTestSuite() { static bool done = (wendral::aircraft_registry::register_types(), true); (void)done; }
  void SetUp() override {
    mission = radio_mission();
    id = server.add(mission);
  }
  // args is taken by value, so adding the session id leaves the caller's object as it was. Tests
  // that open a mission file call the server directly with that file's session id.
  Call call(const std::string& tool, json args) {
    args["session_id"] = id;
    return server.call(tool, std::move(args));
  }
  // The indices are positions in the mission tables, starting at 1, not ids: unit(3, 1) is the
  // Hornet, whose unit id is 4. The path is not checked, so it must exist.
  const Table& unit(int group_index, int unit_index, const char* category = "plane") {
    return *at(mission->mission, {"coalition", "blue", "country", 1, category, "group", group_index, "units", unit_index})
                ->table();
  }
  json radio_of(const Table& u) { return u.contains("Radio") ? kestrix::as_json(*u.find("Radio")) : json(nullptr); }

  Server server;
  std::shared_ptr<kestrix::Mission> mission;
  std::string id;
};

TEST_F(Radios, SevenToolsAfterTheFlightToolsInTheWritingSetOnly) {
  const std::vector<std::string> want = {"list_radios",         "set_radio_channel_preset",   "set_radio_presets",
                                         "set_default_preset_channel", "reset_radio_presets",
                                         "set_intra_flight_frequency", "num_radio_channels"};
  std::vector<std::string> all;
  for (auto& t : server.server().tools()) all.push_back(t->name);
  auto at = std::find(all.begin(), all.end(), want.front());
  ASSERT_NE(at, all.end());
  EXPECT_EQ(std::vector<std::string>(at, at + want.size()), want);
  EXPECT_EQ(*(at - 1), "create_transport_flight");
  // The true asks for a read-only server. It leaves out the whole set, even list_radios and
  // num_radio_channels, which do not mark the mission as changed.
  wendral::App read_only = wendral::build_server(true);
  for (auto& t : read_only.server->tools())
    EXPECT_EQ(std::find(want.begin(), want.end(), t->name), want.end()) << t->name;
}

TEST_F(Radios, IdsNamingNothingOrNoAircraftAreRefusedInTheirOwnWords) {
  struct Case {
    const char* tool;
    const char* key;
    int id;
    std::string text;
  };
  // Each text is the beginning of its refusal. An id that exists but is of the wrong category is
  // named with its kind, Vehicle for a unit and VehicleGroup for a group, so the caller is not
  // told that it is missing.
  const Case cases[] = {
      {"list_radios", "unit_id", 99, "Unit id 99 not found in mission. Use list_groups + get_group to locate unit IDs."},
      {"list_radios", "unit_id", 10, "Unit 10 ('Truck') is a Vehicle, not a flying unit. Radio preset tools require a "
                                     "plane or helicopter unit."},
      {"num_radio_channels", "unit_id", 11, "Unit 11 ('Boat') is a Ship, not a flying unit."},
      {"reset_radio_presets", "unit_id", 12, "Unit 12 ('Tower') is a Static, not a flying unit."},
      {"set_intra_flight_frequency", "group_id", 99, "Group id 99 not found in mission."},
      {"set_intra_flight_frequency", "group_id", 11, "Group 11 ('Boats') is a ShipGroup, not a flying group. Radio tools "
                                                     "require a plane or helicopter group."},
      {"set_intra_flight_frequency", "group_id", 10, "Group 10 ('Convoy') is a VehicleGroup, not a flying group."},
  };
  const std::string before = saved_state(server.session(id));
  for (const Case& c : cases) {
    json args = {{c.key, c.id}};
    // The other arguments these two tools need are filled in with usable values, so the id is the
    // one thing left to refuse.
    if (std::string(c.tool) == "num_radio_channels") args["radio_id"] = 1;
    if (std::string(c.tool) == "set_intra_flight_frequency") args["frequency_mhz"] = 251.0;
    Call r = call(c.tool, args);
    ASSERT_TRUE(r.refused) << c.tool << " " << c.id;
    EXPECT_EQ(r.text.rfind(c.text, 0), 0u) << r.text;
  }
  // One check after the loop covers the whole run: a change left by an earlier refusal would still
  // show here.
  EXPECT_EQ(saved_state(server.session(id)), before);
}

TEST_F(Radios, ListingGivesAUnitItsTypesRadiosWithoutMarkingTheMission) {
  const auto untouched = saved_state(server.session(id));
  Call r = call("list_radios", {{"unit_id", 1}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["has_panel_radio"], true);
  EXPECT_EQ(r.reply["is_client_or_player"], true);
  EXPECT_EQ(r.reply["warnings"], json::array());
  ASSERT_EQ(r.reply["radios"].size(), 2u);
  EXPECT_EQ(r.reply["radios"][0]["channel_count"], 20);
  // Channel numbers are text in the reply, as JSON object keys have to be; 305 is the type's
  // default for channel 1.
  EXPECT_EQ(r.reply["radios"][0]["channels"]["1"], 305);
  EXPECT_FALSE(unit(1, 1).contains("Radio")) << "the type's defaults are shown, never written by a listing";
  EXPECT_EQ(saved_state(server.session(id)), untouched);
  EXPECT_FALSE(server.session(id).dirty);

  // A block read from the file is listed as held, channels in numeric order; nothing else is added to it.
  const json file_block = radio_of(unit(3, 1));
  r = call("list_radios", {{"unit_id", 4}});
  // Sorted as text, 10 would come before 2. The type has two radios, as the reset test shows, but
  // the file's block holds one, and the listing does not fill in the other.
  EXPECT_EQ(r.reply["radios"].dump(), R"([{"radio_id":1,"channel_count":3,"channels":{"1":251,"2":252,"10":260}}])");
  EXPECT_EQ(radio_of(unit(3, 1)), file_block);

  // A type without a radio panel: no block, the short sentence, then the AI warning.
  r = call("list_radios", {{"unit_id", 3}});
  EXPECT_EQ(r.reply["has_panel_radio"], false);
  EXPECT_EQ(r.reply["radios"], json::array());
  EXPECT_EQ(r.reply["warnings"], (std::vector<std::string>{
      "Aircraft type 'A-50' has no configurable preset radios.",
      "Unit 'Eye' has skill 'High' (AI). Preset will be persisted to the .miz but DCS does not apply preset channels "
      "to AI units."}));
  EXPECT_FALSE(unit(2, 1).contains("Radio"));

  EXPECT_EQ(call("num_radio_channels", {{"unit_id", 1}, {"radio_id", 2}}).reply["channel_count"], 20);
  // A radio the unit lacks, and below it a type without preset radios, answer 0 instead of a
  // refusal, so a caller can probe for radios.
  EXPECT_EQ(call("num_radio_channels", {{"unit_id", 1}, {"radio_id", 7}}).reply["channel_count"], 0);
  EXPECT_EQ(call("num_radio_channels", {{"unit_id", 3}, {"radio_id", 1}}).reply["channel_count"], 0);
  EXPECT_FALSE(server.session(id).dirty);
}

TEST_F(Radios, OneChannelToolsCheckEverythingBeforeTheWriteAndWarnAfterIt) {
  struct Refused {
    json args;
    std::string text;
  };
  // The cases fail on the radio, on the channel and on the type itself. The valid numbers in the
  // text come from the unit's own block, so the Hornet offers 1, 2 and 10 rather than its type's
  // twenty channels.
  const Refused refusals[] = {
      {{{"unit_id", 1}, {"radio_id", 3}, {"channel", 1}, {"frequency_mhz", 251.0}},
       "Radio id 3 not found on unit 'V1' (type 'F-16C_50'). Valid radio ids: [1, 2]"},
      {{{"unit_id", 4}, {"radio_id", 1}, {"channel", 3}, {"frequency_mhz", 251.0}},
       "Channel 3 not found on radio 1 of unit 'H1'. Valid channels: [1, 2, 10]"},
      {{{"unit_id", 3}, {"radio_id", 1}, {"channel", 1}, {"frequency_mhz", 251.0}},
       "Aircraft type 'A-50' has no configurable preset radios. Old or unsupported airframes do not expose preset "
       "channels. Use list_radios(session_id, unit_id) to confirm support before setting presets."},
  };
  for (const Refused& c : refusals) {
    Call r = call("set_radio_channel_preset", c.args);
    ASSERT_TRUE(r.refused) << c.args.dump();
    EXPECT_EQ(r.text, test_support::closed(c.text));
  }
  EXPECT_FALSE(server.session(id).dirty);

  // Reached with 0, the frequency is refused before the session is looked up.
  wendral::SessionManager& pool = server.pool();
  for (auto tool : {&wendral::tools::radio::set_radio_channel_preset, &wendral::tools::radio::set_default_preset_channel,
                    &wendral::tools::radio::set_intra_flight_frequency}) {
    try {
      // No session is called nope, so if the lookup came first the message would be about the
      // session and not the frequency. The one object carries the keys of all three tools, which
      // are called here without going through the server.
      tool(pool, {{"session_id", "nope"}, {"unit_id", 1}, {"group_id", 1}, {"radio_id", 1}, {"channel", 1},
                  {"frequency_mhz", 0.0}});
      ADD_FAILURE() << "0 MHz was taken";
    } catch (const wendral::Refusal& e) {
      EXPECT_STREQ(e.what(), "frequency_mhz must be > 0, got 0.0");
    }
  }

  // An AI unit: written, marked, the AI warning first, then the panel band warning.
  Call r = call("set_radio_channel_preset", {{"unit_id", 2}, {"radio_id", 1}, {"channel", 3}, {"frequency_mhz", 40.0}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["previous_frequency_mhz"], 265);
  // 40 MHz is below radio 1's band, yet the call is not refused: being out of band is a warning,
  // and the value is stored. The previous 265 is the type's default, since this unit had no radio
  // block before the call.
  EXPECT_EQ(r.reply["warnings"], (std::vector<std::string>{
      "Unit 'V2' has skill 'Average' (AI). Preset will be persisted to the .miz but DCS does not apply preset "
      "channels to AI units.",
      "40 MHz is outside every band of radio 1 (COMM 1 (UHF) AN/ARC-164) on F-16C_50: 225-399.975 MHz (ED's radio "
      "panel). It was written as asked; that radio cannot tune it in DCS."}));
  EXPECT_TRUE(server.session(id).dirty);

  // The Client lead's primary channel is where the group frequency goes at load.
  r = call("set_default_preset_channel", {{"unit_id", 1}, {"frequency_mhz", 300.0}});
  ASSERT_FALSE(r.refused) << r.text;
  // Comparing the dumps is stricter than comparing the values: it also fixes the order of the keys
  // and tells 300.0 from 300, which the JSON library holds equal. The call names no radio or
  // channel and gets radio 1, channel 1. The old 305 is shown as the integer it was.
  EXPECT_EQ(r.reply.dump(), json({{"unit_id", 1}, {"unit_name", "V1"}, {"radio_id", 1}, {"channel", 1},
                                  {"frequency_mhz", 300.0}, {"previous_frequency_mhz", 305},
                                  {"warnings", {"Channel 1 of radio 1 on unit 'V1' (F-16C_50) is the intra-flight "
                                                "radio's primary channel; DCS will overwrite this value with the "
                                                "group's intra-flight frequency (251.0 MHz) at mission load. To set a "
                                                "preset that survives, use channel 2 or higher. To change the "
                                                "intra-flight frequency itself, use set_intra_flight_frequency."}}})
                                .dump());
  // The warning does not stop the write: the mission must hold 300.0 even though the group's
  // frequency will replace it at load.
  EXPECT_EQ(*at(mission->mission, {"coalition", "blue", "country", 1, "plane", "group", 1, "units", 1, "Radio", 1,
                                   "channels", 1}),
            Value(300.0));
}

TEST_F(Radios, SeveralPresetsAreAllCheckedBeforeAnyIsWritten) {
  struct Case {
    json presets;
    std::string text;
  };
  const std::string parse = "presets keys must be integer channel numbers and values must be numeric frequencies "
                            "(MHz). Parsing error: ";
  // In the last case channel 2 is good and comes first, so a tool that wrote while it checked
  // would leave 250.0 behind. A fraction in a key is not cut to 1, a JSON true is not read as 1,
  // and inf, which many number parsers accept, is turned away as not finite.
  const Case cases[] = {
      {{{"abc", 251.0}}, parse + "the channel 'abc' is not a whole number"},
      {{{"1.5", 251.0}}, parse + "the channel '1.5' is not a whole number"},
      {{{"1", true}}, parse + "a boolean is not a frequency: true"},
      {{{"1", "inf"}}, parse + "the frequency 'inf' is not a finite number"},
      {{{"1", nullptr}}, parse + "null is not a frequency: null"},
      {{{"1", 251.0}, {"99", 260.0}}, "Channel 99 not found on radio 1 of unit 'H1'. Valid channels: [1, 2, 10]"},
      {{{"2", 250.0}, {"10", -1.0}}, "frequency_mhz must be > 0 for channel 10, got -1.0"},
  };
  const std::string before = saved_state(server.session(id));
  for (const Case& c : cases) {
    Call r = call("set_radio_presets", {{"unit_id", 4}, {"radio_id", 1}, {"presets", c.presets}});
    ASSERT_TRUE(r.refused) << c.presets.dump();
    EXPECT_EQ(r.text, test_support::closed(c.text));
  }
  EXPECT_EQ(saved_state(server.session(id)), before) << "a refusal writes no preset";

  Call empty = call("set_radio_presets", {{"unit_id", 4}, {"radio_id", 1}, {"presets", json::object()}});
  EXPECT_EQ(empty.reply["presets_applied"], json::object());
  // An empty set is no error: nothing is applied, the session stays unmarked, and the channels
  // held are still listed.
  EXPECT_EQ(empty.reply["previous_presets"].dump(), R"({"1":251,"2":252,"10":260})");
  EXPECT_FALSE(server.session(id).dirty);

  // Keys in the caller's order, text forms read as numbers, the later of two equal keys wins.
  Call r = call("set_radio_presets",
                {{"unit_id", 4}, {"radio_id", 1}, {"presets", {{"10", 20.0}, {"02", "255.5"}, {"1", 300}, {"2", 256.0}}}});
  ASSERT_FALSE(r.refused) << r.text;
  // "02" and "2" both mean channel 2, so 256.0, given later, replaces 255.5. The integer 300 comes
  // back as 300.0. The reply is sorted by channel number, although the caller gave channel 10
  // first.
  EXPECT_EQ(r.reply["presets_applied"].dump(), R"({"1":300.0,"2":256.0,"10":20.0})");
  // Band warnings first, then the clobber warning of channel 1 (the flight has no frequency of its own).
  ASSERT_EQ(r.reply["warnings"].size(), 2u) << r.reply.dump();
  EXPECT_EQ(r.reply["warnings"][0].get<std::string>().rfind("Channel 10: 20 MHz is outside every band of radio 1", 0), 0u);
  EXPECT_NE(r.reply["warnings"][1].get<std::string>().find("Channel 1 of radio 1 on unit 'H1' (FA-18C_hornet) is the "
                                                           "intra-flight radio's primary channel; DCS will overwrite "
                                                           "this value with the group's intra-flight frequency, which "
                                                           "DCS assigns at load"),
            std::string::npos);
  EXPECT_TRUE(server.session(id).dirty);
  const Table& block = *unit(3, 1).find("Radio")->table()->find(1)->table();
  EXPECT_TRUE(block.contains("modulations") && block.contains("channelsNames")) << "other keys are kept as filed";
}

TEST_F(Radios, ResetCopiesTheTypesDefaultsOverTheWholeBlock) {
  Call r = call("reset_radio_presets", {{"unit_id", 4}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["radios_reset"], 2);
  EXPECT_EQ(r.reply["warnings"], json::array());
  const Table& radio1 = *unit(3, 1).find("Radio")->table()->find(1)->table();
  // The modulations came from the file, so their absence, twenty channels where there were three,
  // and two radios where there was one show that the block was replaced and not patched.
  EXPECT_FALSE(radio1.contains("modulations"));
  EXPECT_EQ(radio1.find("channels")->table()->size(), 20u);
  EXPECT_TRUE(server.session(id).dirty);

  // A type without defaults is refused even when the unit holds a block.
  mission = radio_mission();
  // The block is put in before the session is added, and mission and id are both replaced, so that
  // unit and call go on speaking of the same mission. Holding a block is not enough for a reset,
  // which needs the type's defaults as its source.
  at(mission->mission, {"coalition", "blue", "country", 1, "plane", "group", 2, "units", 1})
      ->table()
      ->set("Radio", Value(lua("{ [1] = { channels = { [1] = 124 } } }")));
  id = server.add(mission);
  r = call("reset_radio_presets", {{"unit_id", 3}});
  ASSERT_TRUE(r.refused);
  EXPECT_EQ(r.text, test_support::closed("Aircraft type 'A-50' has no configurable preset radios and cannot be reset."));
  EXPECT_FALSE(server.session(id).dirty);
}

TEST_F(Radios, PanelBandWarningTakesEveryBandWithinAMillionthOfAMegahertz) {
  struct Case {
    const char* type;
    std::int64_t radio;
    double f;
    bool warned;
  };
  // The tolerance is a millionth of a megahertz: 224.9999995 is half of that below the edge and
  // passes, while 224.99 is ten thousand times that below and is warned. Radio 3 of the F-16C and
  // the unknown type have no bands to judge by, so they give no warning.
  for (const Case& c : {Case{"F-16C_50", 1, 225.0, false}, Case{"F-16C_50", 1, 399.975, false},
                        Case{"F-16C_50", 1, 224.9999995, false}, Case{"F-16C_50", 1, 224.99, true},
                        Case{"F-16C_50", 2, 100.0, true}, Case{"F-16C_50", 3, 1.0, false}, Case{"A-10C", 2, 124.0, true},
                        Case{"NoSuchType", 1, 1.0, false}})
    EXPECT_EQ(gf::_ed_band_warning(c.type, c.radio, c.f).has_value(), c.warned) << c.type << " " << c.radio << " " << c.f;
  EXPECT_EQ(*gf::_ed_band_warning("A-10C", 2, 124.0),
            "124 MHz is outside every band of radio 2 (UHF AM: ARC-164) on A-10C: 225-399.975 MHz (ED's radio panel). "
            "It was written as asked; that radio cannot tune it in DCS.");
  // 200 MHz lies in the gap between 173.995 and 225, so being between the lowest and the highest
  // edge is not enough to pass. The message lists the bands one by one for that reason.
  EXPECT_NE(gf::_ed_band_warning("FA-18C_hornet", 1, 200.0)->find(": 30-87.995 MHz, 118-135.995 MHz, 136-155.995 MHz, "
                                                                   "156-173.995 MHz, 225-399.975 MHz (ED's"),
            std::string::npos);
}

TEST_F(Radios, ConnectedChannelsTakeTheFrequencyOrTheirBandsEdgeWhereTheEditorWritesThem) {
  struct Case {
    const char* type;
    double f;
    std::int64_t mod;
    std::string writes;  // radio:channel=value, m when the channel's modulation is written
  };
  // An empty text means that no channel is written. The edge used is the nearer one: 124 is below
  // the A-10C's band and becomes 225, 400 is above the Mi-8MT's and becomes 399.9. On the F-16C
  // the modulation has a say in the radio: 40 FM goes to radio 2, and 251 FM goes nowhere.
  const Case cases[] = {
      {"A-10C", 124.0, gf::AM, "2:1=225"},           // a plain radio takes any frequency, at its band's edge
      {"Mi-8MT", 400.0, gf::AM, "1:1=399.9"},
      {"F-16C_50", 251.0, gf::AM, "1:1=251 m"},
      {"F-16C_50", 251.0, gf::FM, ""},               // radio 1's band is AM; radio 2 does not hold 251
      {"F-16C_50", 40.0, gf::FM, "2:1=40 m"},
      {"FA-18C_hornet", 140.0, gf::AM, "1:1=140 m"},  // an AM_AND_FM band takes both
      {"FA-18C_hornet", 140.0, gf::FM, "1:1=140 m"},
      {"AH-64D_BLK_II", 124.0, gf::FM, "2:1=225 m"},  // a list radio whose band has no modulation
      {"Christen Eagle II", 200.0, gf::AM, "1:1=200 m"},  // in the gap between its bands: as typed
      {"Bf-109K-4", 40.0, gf::AM, "1:2=40"},
      {"JF-17", 251.0, gf::AM, ""},
  };
  for (const Case& c : cases) {
    std::string got;
    // Entries are joined in the order returned, so an extra write or a changed order breaks the
    // comparison. Six significant digits print 225 without a point and 399.9 in full.
    for (const gf::ChannelWrite& w : gf::editor_channel_writes(c.type, c.f, c.mod))
      got += (got.empty() ? "" : " ") + std::to_string(w.radio) + ":" + std::to_string(w.channel) + "=" +
             wendral::pyfmt::format_g(w.value, 6) + (w.modulation_written ? " m" : "");
    EXPECT_EQ(got, c.writes) << c.type << " " << c.f << " " << c.mod;
  }

  // Written twice in one call (the box's FM, then the caller's AM): one entry, the value from before, the
  // channel's modulation as the second pass left it.
  TableRef node = lua(R"({ groupId = 1, name = "H", units = { [1] = { unitId = 1, name = "Pilot 1", type = "FA-18C_hornet",
      skill = "Client", Radio = { [1] = { channels = { [1] = 305 }, modulations = { [1] = 1 } } } },
      [2] = { unitId = 2, name = "Pilot 2", type = "A-10C", skill = "Client" } } })");
  kestrix::Group group(node);
  const json set = gf::set_group_frequency(group, 140.0, gf::AM);
  EXPECT_EQ(set["modulation"], gf::AM);
  const json hornet = set["channels_written"][0];
  // 305 is the value from before the call. If the second pass had recorded its own starting value,
  // previous_mhz would show the 140 written by the first.
  EXPECT_EQ(hornet.dump(), R"({"unit":"Pilot 1","radio":1,"channel":1,"frequency_mhz":140.0,"previous_mhz":305})");
  EXPECT_EQ(*at(node, {"units", 1, "Radio", 1, "modulations", 1}), Value(gf::AM));
  // The count has to be exactly 1, because both passes bring Pilot 2's channel to the band edge
  // and each could add the same sentence.
  EXPECT_EQ(std::count(set["warnings"].begin(), set["warnings"].end(),
                       json("Channel 1 of radio 2 on 'Pilot 2' holds 225 MHz, the edge of that radio's band "
                            "(225-399.975 MHz), as the Mission Editor writes it: the radio cannot tune 140 MHz.")),
            1)
      << set["warnings"].dump();
}

TEST_F(Radios, ClobberWarningOnlyForAConnectedChannelTheGroupFrequencyReaches) {
  auto m = std::make_shared<kestrix::Mission>();
  // The fixture's mission has no Player unit, no flight on FM and no Bf-109K-4, so this test
  // builds its own and passes it straight to the function, without a server session.
  m->mission = lua(R"({ coalition = { blue = { country = { [1] = { id = 2, name = "USA", plane = { group = {
      [1] = { groupId = 1, name = "V", frequency = 251, modulation = 0, units = {
        [1] = { unitId = 1, name = "V1", type = "F-16C_50", skill = "Client" },
        [2] = { unitId = 2, name = "V2", type = "F-16C_50", skill = "Good" } } },
      [2] = { groupId = 2, name = "FM", frequency = 251, modulation = 1, units = {
        [1] = { unitId = 3, name = "F1", type = "F-16C_50", skill = "Player" } } },
      [3] = { groupId = 3, name = "Bf", units = {
        [1] = { unitId = 4, name = "B1", type = "Bf-109K-4", skill = "Client" } } } } } } } } } })");
  const auto unit_node = [&](int g, int u) -> const Table& {
    return *at(m->mission, {"coalition", "blue", "country", 1, "plane", "group", g, "units", u})->table();
  };
  struct Case {
    int group, unit;
    std::int64_t radio, channel;
    std::optional<std::string> has;
  };
  // The advice depends on which channel is connected. On the F-16C it is channel 1, so channel 2
  // or higher survives; on the Bf-109K-4 it is channel 2, so the text says a channel other than
  // this one. That group also has no frequency of its own, hence the words about one assigned at
  // load.
  const Case cases[] = {
      {1, 1, 1, 1, "(251.0 MHz) at mission load. To set a preset that survives, use channel 2 or higher."},
      {1, 1, 2, 1, std::nullopt},  // radio 2 does not take 251
      {1, 1, 1, 2, std::nullopt},  // not connected
      {1, 2, 1, 1, std::nullopt},  // AI
      {2, 1, 1, 1, std::nullopt},  // radio 1's band is AM, the group FM
      {3, 1, 1, 2, "which DCS assigns at load because no explicit one was set at mission load. To set a preset that "
                   "survives, use a channel other than this one."},
      {3, 1, 1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    auto w = gf::_maybe_clobber_warning(*m, unit_node(c.group, c.unit), c.radio, c.channel);
    ASSERT_EQ(w.has_value(), c.has.has_value()) << c.group << "/" << c.unit << " " << c.radio << ":" << c.channel;
    if (w) {
      EXPECT_NE(w->find(*c.has), std::string::npos) << *w;
    }
  }
}

TEST_F(Radios, IntraFlightFrequencyWritesTheFlightAndRewritesTheRoutesSetFrequency) {
  // 40 MHz is outside radio 1's band, so the flight's move from 251 AM also moves the write to
  // radio 2 and turns the modulation from 0 to 1, which is FM.
  Call r = call("set_intra_flight_frequency", {{"group_id", 1}, {"frequency_mhz", 40.0}});
  ASSERT_FALSE(r.refused) << r.text;
  std::vector<std::string> keys;
  for (auto it = r.reply.begin(); it != r.reply.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"group_id", "group_name", "frequency_mhz", "radio_id", "radio_choice",
                                            "modulation", "previous_modulation", "previous_frequency_mhz",
                                            "channels_written", "client_units_affected", "ai_units_in_group",
                                            "waypoint_tasks_updated", "warnings"}));
  EXPECT_EQ(r.reply["modulation"], 1);
  EXPECT_EQ(r.reply["radio_choice"], "editor");
  // V1 alone is listed, because V2 is flown by the AI. 127 is the type's default for that channel,
  // as the lead had no radio block of its own.
  EXPECT_EQ(r.reply["channels_written"].dump(),
            R"([{"unit":"V1","radio":2,"channel":1,"frequency_mhz":40.0,"previous_mhz":127}])");
  // Two waypoints carry a SetFrequency; the beacon command and the task on the group itself are
  // not counted.
  EXPECT_EQ(r.reply["waypoint_tasks_updated"], 2);
  EXPECT_TRUE(server.session(id).dirty);
  const auto action = [&](std::initializer_list<kestrix::Key> path) { return kestrix::as_json(*at(mission->mission, path)); };
  EXPECT_EQ(action({"coalition", "blue", "country", 1, "plane", "group", 1, "route", "points", 1, "task", "params",
                    "tasks", 1, "params", "action", "params"})
                .dump(),
            R"({"frequency":40000000.0,"modulation":0,"power":10})")
      << "the action keeps its modulation and power";
  // Route actions hold hertz, so 40 MHz is written as 40000000.0. This waypoint's action had no
  // params; it is given a table with the frequency alone, and no modulation or power is made up
  // for it.
  EXPECT_EQ(action({"coalition", "blue", "country", 1, "plane", "group", 1, "route", "points", 2, "task", "params",
                    "tasks", 1, "params", "action", "params"})
                .dump(),
            R"({"frequency":40000000.0})");
  // The beacon command is a WrappedAction too and also has a frequency, so the rewrite must go by
  // the action's id and not by the shape of its params.
  EXPECT_EQ(action({"coalition", "blue", "country", 1, "plane", "group", 1, "route", "points", 1, "task", "params",
                    "tasks", 2, "params", "action", "params", "frequency"}),
            1);
  EXPECT_EQ(action({"coalition", "blue", "country", 1, "plane", "group", 1, "tasks", 1, "params", "action", "params",
                    "frequency"}),
            251000000)
      << "a SetFrequency triggered on the group is not touched";
}

TEST_F(Radios, OverrideWritesChannelOneOfTheNamedRadioOrRefusesBeforeAnyWrite) {
  const std::string before = saved_state(server.session(id));
  Call r = call("set_intra_flight_frequency", {{"group_id", 1}, {"frequency_mhz", 40.0}, {"radio_id", 3}});
  ASSERT_TRUE(r.refused);
  EXPECT_EQ(r.text, "radio_id 3 is not a radio of 'V1'. Leave radio_id out to write the frequency where the Mission "
                    "Editor writes it. Nothing was changed.");
  EXPECT_EQ(*at(mission->mission, {"coalition", "blue", "country", 1, "plane", "group", 1, "frequency"}),
            Value(std::int64_t{251}));
  // This refusal does leave a trace: the lead had no radio block, is given its type's defaults and
  // keeps them, so the saved text differs while the group's frequency and the dirty flag do not.
  // set_radio_presets takes such a block away again when it refuses, as the last test shows.
  EXPECT_NE(saved_state(server.session(id)), before) << "the lead keeps the defaults it was given";
  EXPECT_FALSE(server.session(id).dirty);

  r = call("set_intra_flight_frequency", {{"group_id", 1}, {"frequency_mhz", 40.0}, {"radio_id", 1}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["radio_choice"], "override");
  // Without radio_id, 40 MHz goes to radio 2, as the test before shows. Naming radio 1 puts it on
  // a radio that cannot tune it, which the first warning says.
  EXPECT_EQ(r.reply["channels_written"].dump(),
            R"([{"unit":"V1","radio":1,"channel":1,"frequency_mhz":40.0,"previous_mhz":305}])");
  const json& warnings = r.reply["warnings"];
  ASSERT_EQ(warnings.size(), 3u) << warnings.dump();
  EXPECT_EQ(warnings[0].get<std::string>().rfind("Channel 1: 40 MHz is outside every band of radio 1", 0), 0u);
  EXPECT_EQ(warnings[1], "The group's modulation is now FM (was AM), as the Mission Editor sets it for 40 MHz on F-16C_50.");
  EXPECT_EQ(warnings[2], "Channel 1 of radio 1 for unit 'V1' was 305 MHz; overwritten to 40.0 MHz (DCS-mandated clobber "
                         "from intra-flight frequency).");
  const Table& radio1 = *unit(1, 1).find("Radio")->table()->find(1)->table();
  EXPECT_FALSE(radio1.contains("modulations")) << "an override writes no modulation";
}

TEST_F(Radios, HumanLedFlightOutsideItsBandsIsRefusedAndReportedByValidate) {
  const std::string before = saved_state(server.session(id));
  // The lead is a Client, so a frequency outside the group bands is refused here, where an AI-led
  // flight gets a warning and the write.
  Call r = call("set_intra_flight_frequency", {{"group_id", 4}, {"frequency_mhz", 130.0}});
  ASSERT_TRUE(r.refused);
  EXPECT_EQ(r.text, "130 MHz is outside the bands the Mission Editor allows for the group frequency on UH-1H: "
                    "225-399.975 MHz. The Mission Editor will not save a mission with that on a Client or Player "
                    "group, and 'Huey' is one. Nothing was changed.");
  EXPECT_EQ(saved_state(server.session(id)), before);

  // The refused call changed nothing, so validate still finds the 124 MHz the mission came with.
  // That is outside the bands too, and the error names 124, not 130.
  const json v = wendral::validate_mission(*mission);
  EXPECT_EQ(v["ok"], false);
  EXPECT_EQ(v["errors"], (std::vector<std::string>{
      "Group 'Huey': 124 MHz is outside the bands the Mission Editor allows for the group frequency on UH-1H: "
      "225-399.975 MHz. The Mission Editor will not save a mission with that on a Client or Player group "
      "(\"Invalid frequency\")."}));

  // An AI lead is not verified: written, with the warning.
  at(mission->mission, {"coalition", "blue", "country", 1, "helicopter", "group", 1, "units", 1})
      ->table()
      ->set("skill", Value("Average"));
  // The 124 MHz is still there, but without a Client or Player in the lead it no longer counts as
  // an error.
  EXPECT_EQ(wendral::validate_mission(*mission)["errors"], json::array());
  r = call("set_intra_flight_frequency", {{"group_id", 4}, {"frequency_mhz", 130.0}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["warnings"][0], "130 MHz is outside the bands the Mission Editor allows for the group frequency on "
                                    "UH-1H: 225-399.975 MHz. It was written as asked; the editor shows it as an "
                                    "invalid frequency.");
}

TEST_F(Radios, EditorSavedFlightsTakeTheFrequencyWhereTheEditorWritesIt) {
  SKIP_WITHOUT_FIXTURE("Draw_tool_test.miz");
  // The file has a session of its own, so the calls below name sid and go to the server directly;
  // the fixture's session plays no part.
  const std::string sid = server.open("Draw_tool_test.miz");
  Call r = server.call("set_intra_flight_frequency", {{"session_id", sid}, {"group_id", 1}, {"frequency_mhz", 40.0}});
  ASSERT_FALSE(r.refused) << r.text;
  EXPECT_EQ(r.reply["modulation"], 1);
  EXPECT_EQ(r.reply["previous_frequency_mhz"], 305);
  ASSERT_EQ(r.reply["channels_written"].size(), 1u);
  EXPECT_EQ(r.reply["channels_written"][0]["radio"], 2);
  r = server.call("set_radio_presets", {{"session_id", sid}, {"unit_id", 1}, {"radio_id", 1}, {"presets", {{"2", 251.5}}}});
  ASSERT_FALSE(r.refused) << r.text;
  // The values are read back after a save and a reopen, so they show what the file holds and not
  // what was in memory before saving.
  const std::string again = server.save_and_reopen(sid);
  r = server.call("list_radios", {{"session_id", again}, {"unit_id", 1}});
  EXPECT_EQ(r.reply["radios"][0]["channels"]["2"], 251.5);
  EXPECT_EQ(r.reply["radios"][1]["channels"]["1"], 40);
  const kestrix::Value* g = at(server.session(again).mission->mission,
                               {"coalition", "blue", "country", 1, "plane", "group", 1});
  ASSERT_TRUE(g);
  // The tool writes the group's own frequency and modulation as well as the radio channel, and the
  // two have to agree after the round trip too.
  EXPECT_EQ(kestrix::as_number(g->table()->find("frequency")), 40.0);
  EXPECT_EQ(kestrix::whole_number(g->table()->find("modulation")), 1);
}

TEST_F(Radios, ValidateFlagsAClientFlightTheEditorWouldNotSave) {
  SKIP_WITHOUT_FIXTURE("SierraHotel_Training_Mission_04.miz");
  const std::string sid = server.open("SierraHotel_Training_Mission_04.miz");
  Call r = server.call("validate", {{"session_id", sid}});
  ASSERT_FALSE(r.refused) << r.text;
  bool found = false;
  // The file may give other errors as well, so the sentence is searched for among them and no
  // count is fixed.
  for (const json& e : r.reply["errors"])
    found |= e.get<std::string>().find("127.5 MHz is outside the bands the Mission Editor allows for the group "
                                       "frequency on C-101EB: 225-399.975 MHz.") != std::string::npos;
  EXPECT_TRUE(found) << r.reply["errors"].dump();
}

TEST_F(Radios, PresetsOnTheWarbirdsSecondChannelDrawTheClobberWarning) {
  SKIP_WITHOUT_FIXTURE("Mission_with_required_modules.miz");
  const std::string sid = server.open("Mission_with_required_modules.miz");
  for (const char* type : {"Bf-109K-4", "FW-190A8"}) {
    // Stays empty until the first client unit of the type is met and then keeps that one. The
    // check after the loops is an ASSERT because the id is dereferenced next.
    std::optional<std::int64_t> unit_id;
    for (const auto& rec : wendral::naming::all_groups(*server.session(sid).mission))
      for (const kestrix::Unit& u : rec.group.units())
        if (!unit_id && *u.node()->find("type") == Value(type) && gf::is_client(*u.node())) unit_id = u.id();
    ASSERT_TRUE(unit_id) << type;
    Call r = server.call("list_radios", {{"session_id", sid}, {"unit_id", *unit_id}});
    ASSERT_FALSE(r.refused) << r.text;
    EXPECT_EQ(r.reply["radios"][0]["channels"]["2"], std::string(type) == "FW-190A8" ? json(38.4) : json(40)) << type;
    r = server.call("set_radio_channel_preset", {{"session_id", sid}, {"unit_id", *unit_id}, {"radio_id", 1},
                                                 {"channel", 2}, {"frequency_mhz", 41.0}});
    ASSERT_FALSE(r.refused) << r.text;
    // A single warning means that 41.0 drew no band warning, so the text at index 0 must be the
    // clobber warning.
    ASSERT_EQ(r.reply["warnings"].size(), 1u) << r.reply.dump();
    EXPECT_NE(r.reply["warnings"][0].get<std::string>().find("use a channel other than this one"), std::string::npos);
  }
}

// A figure in Hz or kHz given for megahertz is out of every radio's reach by orders of magnitude: refused with the
// megahertz it most likely meant, on an AI flight as on a Client one, and nothing is written (not even the
// default radio block a preset write starts from). A frequency merely outside a band is still written with a
// warning.
TEST_F(Radios, AFrequencyOrdersOfMagnitudeTooHighIsRefusedWithTheHzHint) {
  const std::string hz = "frequency_mhz 251000000 is far above every band the radios of F-16C_50 tune (the highest "
                         "ends at ";
  struct Case {
    const char* tool;
    json args;
    std::string starts;
    std::string hint;
  };
  // The hint picks the unit that brings the figure back to megahertz: 251000000 divided by
  // 1,000,000 and 251000 divided by 1,000 both give 251. modify_group calls its argument frequency
  // but refuses with the same words. The last case has empty texts, which match any refusal; what
  // counts there is that the state is as before.
  const Case cases[] = {
      {"set_intra_flight_frequency", {{"group_id", 1}, {"frequency_mhz", 251000000.0}}, hz,
       "It looks like a frequency in Hz: 251000000 Hz is 251 MHz, so pass 251. Nothing was changed."},
      {"set_intra_flight_frequency", {{"group_id", 1}, {"frequency_mhz", 251000.0}}, "frequency_mhz 251000 is far above",
       "It looks like a frequency in kHz: 251000 kHz is 251 MHz, so pass 251. Nothing was changed."},
      {"modify_group", {{"group_id", 1}, {"frequency", 251000000.0}}, hz, "so pass 251. Nothing was changed."},
      {"set_radio_presets", {{"unit_id", 2}, {"radio_id", 1}, {"presets", {{"1", 251000000.0}}}}, hz,
       "so pass 251. Nothing was changed."},
      {"set_radio_channel_preset", {{"unit_id", 2}, {"radio_id", 1}, {"channel", 1}, {"frequency_mhz", 305000000.0}},
       "frequency_mhz 305000000 is far above", "so pass 305. Nothing was changed."},
      // Refused for another reason after the default radio block was put on the AI unit: the block goes again.
      {"set_radio_presets", {{"unit_id", 2}, {"radio_id", 1}, {"presets", {{"99", 251.0}}}}, "", ""},
  };
  const std::string before = saved_state(server.session(id));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
    Call r = call(c.tool, c.args);
    ASSERT_TRUE(r.refused) << r.text;
    EXPECT_EQ(r.text.rfind(c.starts, 0), 0u) << r.text;
    EXPECT_NE(r.text.find(c.hint), std::string::npos) << r.text;
    EXPECT_EQ(saved_state(server.session(id)), before);
    // V2 has no radio block in the mission, and a preset write starts from the type's defaults, so
    // a block found here would have been left by a refused call.
    EXPECT_FALSE(unit(1, 2).contains("Radio"));
  }
  // In megahertz it is taken; well outside a band but not by orders of magnitude it is written with a warning.
  EXPECT_FALSE(call("set_intra_flight_frequency", {{"group_id", 1}, {"frequency_mhz", 251.0}}).refused);
  // 5000 MHz is about twelve times the 399.975 at the top of this radio's band and still passes,
  // while 251000 does not: the refusal is for figures off by a factor of a thousand or more.
  Call odd = call("set_radio_presets", {{"unit_id", 2}, {"radio_id", 1}, {"presets", {{"1", 5000.0}}}});
  ASSERT_FALSE(odd.refused) << odd.text;
}

}  // namespace
