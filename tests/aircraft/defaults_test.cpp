// Tests of the aircraft property default rules and the random property draws.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "wendral/mission/groups/aircraft_defaults.h"

namespace {

namespace ad = wendral::aircraft_defaults;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// The text is a bare table constructor. It is put behind "t = " so that it loads as an assignment,
// and the table is then fetched back by that name.
TableRef lua(const std::string& text) { return kestrix::loads("t = " + text)->find("t")->table()->clone(); }

// A null name leaves the key out altogether, while an empty name sets it. The two are different
// tables, and the cases below expect the same result from both.
Value callsign_named(const char* name) {
  auto t = Table::make();
  if (name) t->set("name", name);
  return t;
}

TEST(CallsignRules, LabelAndNumber) {
  struct Case {
    Value callsign;
    const char* label;
    const char* number;
  };
  // The label is the first letter as written plus the last letter before the number in upper case:
  // "colt21" gives "cT", and "A1" gives "AA" because one letter serves as both. Without a number
  // only the first letter is left, as "Enfield" shows. An integer callsign gets the label "FT" and
  // its first and last digits, so 213 gives "23" and 0 gives "00".
  const Case cases[] = {
      {callsign_named("Enfield11"), "ED", "11"}, {callsign_named("Enfield1-1"), "ED", "1-1"},
      {callsign_named("Enfield"), "E", ""},      {callsign_named(""), "", ""},
      {callsign_named(nullptr), "", ""},         {callsign_named("colt21"), "cT", "21"},
      {callsign_named("A1"), "AA", "1"},         {Value(std::int64_t{213}), "FT", "23"},
      {Value(std::int64_t{0}), "FT", "00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ad::callsign_label(c.callsign), c.label) << c.label;
    EXPECT_EQ(ad::callsign_number(c.callsign), c.number) << c.number;
  }
}

TEST(TrackNumberRules, StnSadlAndLongbow) {
  // The numbers are octal. Up to 3967 they are the id plus 128: 1 becomes 129, which is 00201, and
  // 3967 becomes 4095, which is 07777, the last that fits four octal digits. 3968 has the lettered
  // form. 3969 starts again at 1, so 5000 gives 1032, or 02010. 6016 starts at 0 once more, and
  // from there the count wraps at 4096: 100000 leaves 3872, or 07440.
  const std::pair<std::int64_t, const char*> link16[] = {{1, "00201"},    {100, "00344"},  {3967, "07777"},
                                                         {3968, "0A000"}, {3969, "00001"}, {5000, "02010"},
                                                         {6016, "00000"}, {10000, "07620"}, {100000, "07440"}};
  for (auto [id, stn] : link16) EXPECT_EQ(ad::stn_link16(id), stn) << id;
  // The same sum without any wrap: the id plus 128 in octal, padded to five digits and allowed to
  // grow. 3968 gives 4096, or 10000, and 100000 gives 100128, or 303440.
  const std::pair<std::int64_t, const char*> hornet[] = {{1, "00201"}, {3968, "10000"}, {3969, "10001"}, {100000, "303440"}};
  for (auto [id, stn] : hornet) EXPECT_EQ(ad::stn_hornet_ai(id), stn) << id;
  // Both numbers are padded to two digits, joined, and cut to four characters. Unit 1 of group 123
  // makes "01123" and keeps "0112"; unit 123 of group 4 makes "12304" and keeps "1230".
  const std::tuple<std::int64_t, std::int64_t, const char*> sadl[] = {
      {1, 5, "0105"}, {1, 123, "0112"}, {12, 3, "1203"}, {10, 10, "1010"}, {123, 4, "1230"}};
  for (auto [i, g, tn] : sadl) EXPECT_EQ(ad::sadl_tn(i, g), tn) << i << "/" << g;

  auto texts = [](std::initializer_list<const char*> v) {
    std::vector<Value> out;
    for (auto s : v) out.emplace_back(s);
    return out;
  };
  EXPECT_EQ(ad::LONGBOW_IDS().size(), 126u);
  EXPECT_EQ(ad::LONGBOW_IDS().back(), "3I");
  EXPECT_EQ(ad::longbow_id({}), "1");
  EXPECT_EQ(ad::longbow_id(texts({"1"})), "2");
  EXPECT_EQ(ad::longbow_id(texts({"1", "2", "3"})), "4");
  std::vector<Value> decimals, all, eleven;
  // With 1 to 39 all taken the next id is a lettered one, so the plain decimals come first in the
  // order of choice.
  for (int i = 1; i <= 39; ++i) decimals.emplace_back(std::to_string(i));
  EXPECT_EQ(ad::longbow_id(decimals), "A");
  for (const auto& c : ad::LONGBOW_IDS()) all.emplace_back(c);
  // When every id is taken the choice goes back to the first one instead of failing.
  EXPECT_EQ(ad::longbow_id(all), "1");
  // Eleven copies of the list are 1386 values, far more than there are ids, and the choice still
  // has to come back to "1".
  for (int k = 0; k < 11; ++k) eleven.insert(eleven.end(), all.begin(), all.end());
  EXPECT_EQ(ad::longbow_id(eleven), "1");
  // Ids may arrive as integers or as texts in the same list.
  EXPECT_EQ(ad::longbow_id({Value(std::int64_t{1}), Value("1")}), "2");
}

TEST(PropertyRules, TypesAndOrder) {
  using V = std::vector<std::string>;
  // The lists are compared as vectors, so the order of the rules is checked along with their
  // names. apply_defaults reports the properties it set in this order.
  EXPECT_EQ(ad::property_rules("F/A-18C"), (V{"VoiceCallsignLabel", "VoiceCallsignNumber", "STN_L16"}));
  EXPECT_EQ(ad::property_rules("KC-135"), ad::property_rules("F-16C_50"));
  EXPECT_EQ(ad::property_rules("A-10C_2"), (V{"VoiceCallsignLabel", "VoiceCallsignNumber", "SADL_TN"}));
  EXPECT_EQ(ad::property_rules("AH-64D_BLK_II"), (V{"TN_IDM_LB", "OwnshipCallSign"}));
  EXPECT_EQ(ad::property_rules("Mirage-F1M-EE"), (V{"IFFMode2Code"}));
  EXPECT_EQ(ad::property_rules("C-130J-30").size(), 10u);
  // The cargo properties go by number. Sorted as text, cargo_10 would come before cargo_2 and
  // could not be last.
  EXPECT_EQ(ad::property_rules("C-130J-30").back(), "cargo_10");
  EXPECT_TRUE(ad::property_rules("A-10A").empty());
  EXPECT_TRUE(ad::property_rules(std::nullopt).empty());
}

TEST(ApplyDefaults, PasteOfAGroup) {
  // A mission whose only aircraft are the pasted Apaches; the values function reads it live.
  auto mission = lua(R"({coalition = {blue = {country = {[1] = {helicopter = {group = {[1] = {units = {
      [1] = {type = "AH-64D_BLK_II", unitId = 7, AddPropAircraft = {TN_IDM_LB = "1"}},
      [2] = {type = "AH-64D_BLK_II", unitId = 8, AddPropAircraft = {}}}}}}}}}}})");
  auto values = ad::mission_values_for(mission);
  // These are references into the mission itself, not copies. What apply_defaults writes to one
  // unit is therefore seen by the values function when the next unit is handled.
  Table& units = *mission->find("coalition")->table()->find("blue")->table()->find("country")->table()->find(1)->table()
                      ->find("helicopter")->table()->find("group")->table()->find(1)->table()->find("units")->table();
  Table& first = *units.find(1)->table();
  Table& second = *units.find(2)->table();
  EXPECT_EQ(ad::apply_defaults(first, 1, 3, values), (std::vector<std::string>{"TN_IDM_LB", "OwnshipCallSign"}));
  EXPECT_EQ(*first.find("AddPropAircraft")->table()->find("TN_IDM_LB"), Value("2")) << "its own copied id counts";
  // The number after the dash is the id the unit has just been given, not its place in the group:
  // the first unit gets G-2 and the second G-1.
  EXPECT_EQ(*first.find("AddPropAircraft")->table()->find("OwnshipCallSign"), Value("G-2"));
  ad::apply_defaults(second, 2, 3, values);
  // The first unit has moved from "1" to "2" by now, so "1" is free again and goes to the second.
  // Handling the units in the other order would give other ids.
  EXPECT_EQ(*second.find("AddPropAircraft")->table()->find("TN_IDM_LB"), Value("1"));
  EXPECT_EQ(*second.find("AddPropAircraft")->table()->find("OwnshipCallSign"), Value("G-1"));
}

TEST(ApplyDefaults, RulesGoByPropertyAndOverwrite) {
  auto none = [](const std::string&) { return std::vector<Value>{}; };
  auto herc = lua(R"({type = "C-130J-30", AddPropAircraft = {cargo_1 = "ammo", cargo_10 = "fuel"}})");
  // Only two of the ten properties are present beforehand. A rule overwrites a value that is set,
  // as for cargo_1, and adds a property that is absent, as for cargo_7.
  EXPECT_EQ(ad::apply_defaults(*herc, 1, 1, none).size(), 10u);
  EXPECT_EQ(*herc->find("AddPropAircraft")->table()->find("cargo_1"), Value(""));
  EXPECT_EQ(*herc->find("AddPropAircraft")->table()->find("cargo_7"), Value(""));

  auto mirage = lua(R"({type = "M-2000C", AddPropAircraft = {}})");
  ad::apply_defaults(*mirage, 1, 1, none);
  EXPECT_EQ(*mirage->find("AddPropAircraft")->table()->find("IFF_M2_CODE"), Value("auto"));

  auto hornet = lua(R"({type = "F/A-18C", unitId = 3968, callsign = {name = "Enfield11"}, AddPropAircraft = {}})");
  ad::apply_defaults(*hornet, 1, 1, none);
  const Table& hp = *hornet->find("AddPropAircraft")->table();
  EXPECT_EQ(*hp.find("STN_L16"), Value("10000"));
  EXPECT_EQ(*hp.find("VoiceCallsignLabel"), Value("ED"));
  EXPECT_EQ(*hp.find("VoiceCallsignNumber"), Value("11"));
  auto viper = lua(R"({type = "F-16C_50", unitId = 3968, AddPropAircraft = {}})");
  // The same property and the same unit id as for the F/A-18C above, yet "0A000" instead of
  // "10000": the type of the unit decides which numbering applies.
  EXPECT_EQ(ad::default_value("STN_L16", *viper, 1, 1, none), "0A000");
  EXPECT_EQ(ad::default_value("SADL_TN", *viper, 2, 7, none), "0207");
  // A property without a rule gives no value at all, which differs from a rule whose value is an
  // empty text.
  EXPECT_EQ(ad::default_value("Unruled", *viper, 1, 1, none), std::nullopt);

  auto plain = lua(R"({type = "A-10A", AddPropAircraft = {x = 1}})");
  EXPECT_TRUE(ad::apply_defaults(*plain, 1, 1, none).empty());
  // This type does have a rule, but without an AddPropAircraft table nothing is applied and the
  // table is not created.
  auto bare = lua(R"({type = "M-2000C"})");
  EXPECT_TRUE(ad::apply_defaults(*bare, 1, 1, none).empty());
  EXPECT_FALSE(bare->contains("AddPropAircraft"));
}

TEST(DrawnDefault, OnceForEachTypeAndProperty) {
  std::vector<std::pair<std::int64_t, std::int64_t>> asked;
  std::int64_t next = 5;
  // The source holds references to two locals of this test, so the former source has to be put
  // back before they go out of scope. It counts up from 5, which makes a second draw visible as a
  // changed number.
  auto previous = ad::set_random_source([&](std::int64_t low, std::int64_t high) {
    asked.emplace_back(low, high);
    return next++;
  });
  EXPECT_EQ(ad::drawn_default("Test-Type", "number_1", 0, 9), 5);
  EXPECT_EQ(ad::drawn_default("Test-Type", "number_1", 0, 9), 5);
  EXPECT_EQ(ad::drawn_default("Test-Type", "number_1", 100, 200), 5) << "a later range changes nothing";
  EXPECT_EQ(ad::drawn_default("Other-Type", "number_1", 1, 9), 6);
  // Four calls but two draws: a drawn value is kept under type and property, and the range is not
  // part of that key.
  EXPECT_EQ(asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 9}, {1, 9}}));
  ad::set_random_source(previous);
  for (int i = 0; i < 50; ++i) {
    // Each round uses a new property name. With a repeated name the loop would get the kept value
    // back and test a single draw fifty times.
    std::int64_t v = ad::drawn_default("Range-Type", "p" + std::to_string(i), 1, 3);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 3);
  }
}

}  // namespace
