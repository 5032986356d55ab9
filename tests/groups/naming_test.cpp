// The shared naming and numbering rules: names, ids, tail numbers, callsigns and EPLRS network numbers.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/mission/groups/naming.h"

namespace {

using namespace wendral::naming;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// group_name returns a free name unchanged. For a taken name it drops a trailing "-number" and
// tries numbers from 1 until one is free: with "Aerial-1" and "Aerial-2" taken, "Aerial-1" becomes
// "Aerial-3", while "Aerial-3" taken alone becomes "Aerial-1". unit_name adds a number even when
// the plain name is free.
TEST(Naming, GroupAndUnitNamesAsTheEditorGivesThem) {
  struct Case {
    std::set<std::string> taken;
    const char* name;
    const char* want;
  };
  // The tail must be all digits to be replaced, so "Alpha-1b" keeps its ending and gains "-1".
  // Leading zeros are dropped with the old tail ("Alpha-01" gives "Alpha-1"), an empty stem is
  // allowed ("-5" gives "-1"), and "aerial" does not block "Aerial" because case counts.
  const Case groups[] = {
      {{"Aerial-1", "Aerial-2"}, "Aerial-1", "Aerial-3"}, {{"Aerial-3"}, "Aerial-3", "Aerial-1"},
      {{"Convoy"}, "Convoy", "Convoy-1"},                 {{}, "Aerial-7", "Aerial-7"},
      {{"Alpha-01"}, "Alpha-01", "Alpha-1"},             {{"Alpha-1b"}, "Alpha-1b", "Alpha-1b-1"},
      {{"-5"}, "-5", "-1"},                               {{"aerial"}, "Aerial", "Aerial"},
  };
  for (const Case& c : groups) EXPECT_EQ(group_name(c.taken, c.name), c.want) << c.name;
  // Here the digits of a group name are part of the stem: "Aerial-2" yields "Aerial-2-1", not
  // "Aerial-3". Numbers below the first free one are what push a name on, so "Alpha-2" taken still
  // leaves "Alpha-1".
  const Case units[] = {
      {{}, "Aerial-2", "Aerial-2-1"},
      {{"Aerial-2-1"}, "Aerial-2", "Aerial-2-2"},
      {{"Alpha-2"}, "Alpha", "Alpha-1"},
      {{"Alpha-1", "Alpha-2"}, "Alpha", "Alpha-3"},
  };
  for (const Case& c : units) EXPECT_EQ(unit_name(c.taken, c.name), c.want) << c.name;
  // Three units of a clone, each name joining the taken set before the next.
  std::set<std::string> taken = {"Aerial-2-1"};
  std::vector<std::string> got;
  // unit_name has to see the names already given, so each result goes into the set at once. The
  // insert hands back the stored string, and a name already present would show up as a repeat in
  // the list.
  for (int i = 0; i < 3; ++i) got.push_back(*taken.insert(unit_name(taken, "Aerial-2")).first);
  EXPECT_EQ(got, (std::vector<std::string>{"Aerial-2-2", "Aerial-2-3", "Aerial-2-4"}));
}

// The text must be a Lua table constructor: it is put after "mission = " to form a chunk, and the
// table found under that key is dereferenced without a check.
kestrix::Mission mission_of(const char* lua) {
  kestrix::Mission m;
  TableRef env = kestrix::loads(std::string("mission = ") + lua);
  m.mission = *env->find("mission")->if_table();
  return m;
}

// Several tests rest on these values. The highest group id is 5 and the highest unit id 11, with
// 10 left open; "Alpha" names a group on both sides; and tail numbers 010 and 012 leave 011 free.
// Changing one means tracing the expectations that depend on it.
const char* kTwoSides = R"({
  coalition = {
    blue = { country = { { id = 2, name = "USA",
      plane = { group = { { groupId = 3, name = "Alpha", units = { { unitId = 7, name = "Alpha-1", onboard_num = "010" },
                                                                   { unitId = 8, name = "Alpha-2", onboard_num = "012" } } } } },
      static = { group = { { groupId = 4, name = "Depot", units = { { unitId = 9, name = "Depot-1" } } } } } } } },
    red = { country = { { id = 0, name = "Russia",
      ship = { group = { { groupId = 5, name = "Alpha", units = { { unitId = 11, name = "Ivan's" } } } } } } } },
  } })";

// The expected walk puts blue before red, and plane before static within a country. Later tests
// pick records by position, [0] for the blue Alpha and [1] for Depot, so a changed order would
// make them test other groups.
TEST(Naming, TheWalkAndTheRefusalsSeeEveryKindOnEverySide) {
  kestrix::Mission m = mission_of(kTwoSides);
  std::vector<std::string> walk;
  for (const GroupRecord& r : all_groups(m)) walk.push_back(r.coalition + "/" + r.category + "/" + *r.group.name());
  EXPECT_EQ(walk, (std::vector<std::string>{"blue/plane/Alpha", "blue/static/Depot", "red/ship/Alpha"}));

  struct Refused {
    bool group;
    const char* name;
    const char* text;  // empty: accepted
  };
  // Names are compared exactly, so "depot" and "Depot " with a trailing space are accepted beside
  // "Depot". Both groups 3 and 5 are called "Alpha", and the sentence gives id 3, the earlier one
  // in the walk. A name holding an apostrophe is shown in double quotes.
  const Refused cases[] = {
      {true, "Depot", "A group named 'Depot' already exists (id 4). Delete it first or use a different name."},
      {true, "Alpha", "A group named 'Alpha' already exists (id 3). Delete it first or use a different name."},
      {true, "depot", ""},
      {true, "Depot ", ""},
      {false, "Depot-1",
       "A unit named 'Depot-1' already exists (id 9, in group 'Depot'). Use a different name; nothing was changed."},
      {false, "Ivan's",
       "A unit named \"Ivan's\" already exists (id 11, in group 'Alpha'). Use a different name; nothing was changed."},
  };
  // The text stays empty when nothing is thrown, which lets one comparison serve accepted and
  // refused names alike. An exception of another type is not caught here and fails the test.
  for (const Refused& c : cases) {
    std::string got;
    try {
      if (c.group) refuse_taken_group_name(m, c.name);
      else refuse_taken_unit_name(m, c.name);
    } catch (const NameTaken& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.text) << c.name;
  }
  // The group itself may keep its name.
  const Table* depot = all_groups(m)[1].group.node().get();
  // The exemption goes by the table's identity and not by its name: without the pointer the same
  // call is refused, as the first case above shows. This is what lets a group be rewritten under
  // its own name.
  EXPECT_NO_THROW(refuse_taken_group_name(m, "Depot", depot));
}

// The refusal of a name holding an invisible character past ASCII, `shown` as a name is shown, holding `code`.
std::string invisible(const std::string& shown, const std::string& code) {
  // The refused ranges are spelled out inside the sentence, so a change to the set of refused
  // characters has to change this text as well. The closing words match the outcome that the test
  // passes to refuse_control_in_name.
  return "name must not hold an invisible control or layout character (U+0080 to U+009F, U+200B, U+200E, U+200F, "
         "U+2028, U+2029, U+202A to U+202E, or U+2066 to U+2069: the C1 controls, the zero-width space, the line and "
         "paragraph separators and the marks, embeddings, overrides and isolates that set a text's direction): no name "
         "the Mission Editor writes holds one, and " + shown + " holds " + code + ". Nothing was added.";
}

TEST(Naming, ANameHoldingAControlCharacterIsRefusedAsANulIs) {
  const struct {
    // A std::string, not a char pointer, so that a name can hold a NUL. That case passes its
    // length, 7, explicitly; otherwise the string would end at the NUL and the character under
    // test would be lost.
    std::string name;
    std::string refusal;  // empty: taken
  } cases[] = {
      {"Zone \x01" "42", "name must not hold a control character (U+0001 to U+001F, or U+007F; a tab and a line feed "
                          "are among them): no name the Mission Editor writes holds one, and 'Zone \\x0142' holds "
                          "U+0001. Nothing was added."},
      {"Zone\t42", "name must not hold a control character (U+0001 to U+001F, or U+007F; a tab and a line feed are "
                    "among them): no name the Mission Editor writes holds one, and 'Zone\\t42' holds U+0009. Nothing "
                    "was added."},
      {"Zone\n42", "name must not hold a control character (U+0001 to U+001F, or U+007F; a tab and a line feed are "
                    "among them): no name the Mission Editor writes holds one, and 'Zone\\n42' holds U+000A. Nothing "
                    "was added."},
      {"Zone\x1f", "name must not hold a control character (U+0001 to U+001F, or U+007F; a tab and a line feed are "
                    "among them): no name the Mission Editor writes holds one, and 'Zone\\x1f' holds U+001F. Nothing "
                    "was added."},
      {"\x7fZone", "name must not hold a control character (U+0001 to U+001F, or U+007F; a tab and a line feed are "
                    "among them): no name the Mission Editor writes holds one, and '\\x7fZone' holds U+007F. Nothing "
                    "was added."},
      // A NUL is named as the game reads it, before any other control character.
      {std::string("Zo\tne\0x", 7), "name must not hold a NUL character: the game and the Mission Editor read a name "
                                   "only up to it, so 'Zo\\tne\\x00x' would read as 'Zo\\tne'. Nothing was added."},
      // The invisible characters past ASCII that no editor name holds: the C1 controls, the zero-width space, the
      // line and paragraph separators and the marks, embeddings, overrides and isolates that set a text's direction.
      {"Zone\u0085", invisible("'Zone\\x85'", "U+0085")},
      {"\u0080Zone", invisible("'\\x80Zone'", "U+0080")},
      {"Zone\u009f", invisible("'Zone\\x9f'", "U+009F")},
      {"Zo\u200bne", invisible("'Zo\\u200bne'", "U+200B")},
      {"Zone\u200e", invisible("'Zone\\u200e'", "U+200E")},
      {"Zone\u200f", invisible("'Zone\\u200f'", "U+200F")},
      {"Zone\u2028A", invisible("'Zone\\u2028A'", "U+2028")},
      {"Zone\u2029A", invisible("'Zone\\u2029A'", "U+2029")},
      {"\u202aZone", invisible("'\\u202aZone'", "U+202A")},
      {"Zone \u202e42", invisible("'Zone \\u202e42'", "U+202E")},
      {"Zone\u2066", invisible("'Zone\\u2066'", "U+2066")},
      {"Zone\u2069", invisible("'Zone\\u2069'", "U+2069")},
      // The first character refused is the one named, whichever kind it is.
      {"Zone\u2028\t", invisible("'Zone\\u2028\\t'", "U+2028")},
      // Their neighbours, and the joiners and spaces names of other scripts use, are kept.
      {"Zone \u00e9t\u00e9 \u2708 ~ 42", ""},
      {"Zone~\u00a0\u00a1", ""},
      {"Zone\u200a\u200c\u200d", ""},
      {"Zone\u2027\u202f\u2065\u206a", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusal.empty()) {
      // The empty name also takes this branch: the check looks for forbidden characters and leaves
      // emptiness alone.
      EXPECT_NO_THROW(refuse_control_in_name(c.name, "Nothing was added."));
      continue;
    }
    try {
      refuse_control_in_name(c.name, "Nothing was added.");
      // Reached when the call returns normally. Without it a name that should be refused but is
      // accepted would skip the catch block and pass unnoticed.
      ADD_FAILURE() << "taken";
    } catch (const NameUnholdable& e) {
      EXPECT_EQ(std::string(e.what()), c.refusal);
    }
  }
}

// Each call moves the mission's counter on, although no group or unit is added between calls: 5 is
// the highest group id, so the answers are 6 and then 7. Units go from 11 to 12, and the unused id
// 10 is not filled in.
TEST(Naming, IdsContinuePastTheHighestAndAreNeverHandedOutTwice) {
  kestrix::Mission m = mission_of(kTwoSides);
  EXPECT_EQ(next_group_id(m), 6);
  EXPECT_EQ(next_group_id(m), 7);
  EXPECT_EQ(next_unit_id(m), 12);
  EXPECT_EQ(next_unit_id(m), 13);
}

TEST(TailNumbers, TheEditorsNumberingFromTen) {
  // The index counts units from 1, and previous is the tail number of the unit before, if there is
  // one.
  struct Case {
    std::set<std::string> used;
    std::int64_t index;
    std::optional<std::string> previous;
    const char* want;
  };
  // A first unit starts at 010, and a later one goes on from the previous number, skipping those
  // in use: after " 012 " with 013 taken comes 014. A previous value that is missing or not a
  // number falls back to 010. Numbers are padded to three digits but may grow, 999 to 1000, and
  // are compared as text, so "10" does not block "010".
  const Case cases[] = {
      {{}, 1, std::nullopt, "010"},  {{"010"}, 1, std::nullopt, "011"}, {{}, 2, "998", "999"},
      {{}, 2, "999", "1000"},        {{}, 2, std::nullopt, "010"},      {{}, 2, "wide", "010"},
      {{"013"}, 2, " 012 ", "014"},  {{"10"}, 1, std::nullopt, "010"},
  };
  for (const Case& c : cases) EXPECT_EQ(onboard_num(c.used, c.index, c.previous), c.want);

  // A country holding 010 and 012: a new four-unit group gets 011, 013, 014, 015.
  kestrix::Mission m = mission_of(kTwoSides);
  kestrix::Country usa = all_groups(m)[0].country;
  TableRef g = Table::make();
  std::vector<kestrix::Unit> fresh;
  for (int i = 0; i < 4; ++i) fresh.emplace_back(Table::make());
  // The country's used numbers are gathered from its groups, then each unit follows on from the
  // one before: 011 is free, 012 is taken, and so on from 013. The results are written into the
  // unit tables.
  number_tails_as_the_editor(usa, fresh);
  std::vector<std::string> tails;
  for (const kestrix::Unit& u : fresh) tails.push_back(*u.node()->find("onboard_num")->if_text());
  EXPECT_EQ(tails, (std::vector<std::string>{"011", "013", "014", "015"}));
  // The group's own old numbers block nothing.
  std::vector<kestrix::Unit> own = all_groups(m)[0].group.units();
  // If Alpha's 010 and 012 counted against it, the second unit would get 013. They are left out,
  // so the two units become 010 and 011.
  number_tails_as_the_editor(usa, own);
  EXPECT_EQ(*own[1].node()->find("onboard_num")->if_text(), "011");
}

TEST(Callsigns, NumericAndWestern) {
  struct Numeric {
    std::vector<std::int64_t> used;
    std::int64_t want;
  };
  // An empty list starts at 100, and a gap above 100 is filled: 100 and 102 give 101. Below that,
  // 50 and 60 give 61, past the highest and not in the gap. Repeated numbers count once.
  const Numeric numeric[] = {{{}, 100},          {{100}, 101},           {{5}, 6},         {{100, 101}, 102},
                             {{100, 102}, 101},  {{100, 101, 105}, 102}, {{50, 60}, 61},   {{99, 100, 103}, 101},
                             {{100, 100}, 101}};
  for (const Numeric& c : numeric) EXPECT_EQ(numeric_callsign(c.used), c.want);

  const std::vector<CallName> list = {{1, "Enfield"}, {2, "Springfield"}};
  // The name is the list's word followed by flight and unit digits. Each word is tried at flight 1
  // before a second flight is opened: with Enfield11 used the answer is Springfield11, and with
  // both used it is Enfield21.
  Callsign lead = western_callsign({"Enfield11"}, list, 1, std::nullopt);
  EXPECT_EQ(std::make_tuple(lead.key, lead.flight, lead.unit, lead.name), std::make_tuple(2, 1, 1, "Springfield11"));
  Callsign second = western_callsign({"Enfield11", "Springfield11"}, list, 1, std::nullopt);
  EXPECT_EQ(std::make_tuple(second.key, second.flight, second.name), std::make_tuple(1, 2, std::string("Enfield21")));
  // A wingman copies the lead's key and flight and changes the unit digit alone, so the set of
  // used names can be empty here.
  Callsign third = western_callsign({}, list, 3, lead);
  EXPECT_EQ(std::make_tuple(third.key, third.flight, third.unit, third.name),
            std::make_tuple(2, 1, 3, std::string("Springfield13")));
  std::set<std::string> nine;
  for (int f = 1; f <= 9; ++f) nine.insert("Enfield" + std::to_string(f) + "1");
  // Flights do not stop at 9: the tenth gives 10 and then unit 1, run together as "Enfield101".
  EXPECT_EQ(western_callsign(nine, {{1, "Enfield"}}, 1, std::nullopt).name, "Enfield101");
  // An empty list, and a wingman without a lead, are refused instead of searching for ever.
  EXPECT_THROW(western_callsign({}, {}, 1, std::nullopt), NameTaken);
  EXPECT_THROW(western_callsign({}, list, 2, std::nullopt), NameTaken);
}

// A mission whose groups hold EPLRS actions with the given numbers: {category, numbers} per group.
kestrix::Mission eplrs_mission(const std::vector<std::pair<std::string, std::vector<std::int64_t>>>& groups,
                               bool in_group_tasks = false) {
  std::string lua = "{ coalition = { blue = { country = { { id = 2, name = 'USA', ";
  // Groups of one category are collected into one list before writing. Writing the category key
  // once per group would repeat it in the Lua table, where one entry would replace the other.
  std::map<std::string, std::string> lists;
  int gid = 1;
  for (const auto& [category, numbers] : groups) {
    std::string tasks;
    for (std::int64_t n : numbers)
      tasks += "{ id = 'WrappedAction', params = { action = { id = 'EPLRS', params = { value = true, groupId = " +
               std::to_string(n) + " } } } },";
    // The same actions go either under the first waypoint's ComboTask or into the group's own
    // tasks list, and the other place is left empty, so a test can tell which of the two is
    // counted.
    std::string g = "{ groupId = " + std::to_string(gid++) + ", route = { points = { { task = { id = 'ComboTask', "
                    "params = { tasks = { " + (in_group_tasks ? "" : tasks) + " } } } } } }, tasks = { " +
                    (in_group_tasks ? tasks : "") + " } },";
    lists[category] += g;
  }
  for (const auto& [category, body] : lists) lua += category + " = { group = { " + body + " } }, ";
  lua += "} } } } }";
  return mission_of(lua.c_str());
}

TEST(Eplrs, NumbersPerSideFromOneToNinetyNine) {
  struct Case {
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> groups;
    const char* category;
    std::optional<std::int64_t> want;
  };
  std::vector<std::int64_t> all99;
  for (int i = 1; i <= 99; ++i) all99.push_back(i);
  // Planes draw from one pool of 1 to 99, and the other categories shown share a second one: a
  // helicopter on 1 makes a vehicle take 2 but leaves 1 free for a plane. The lowest gap wins, a
  // number outside the range such as 150 does not matter, and a full pool gives no value.
  const Case cases[] = {
      {{}, "plane", 1},
      {{}, "vehicle", 1},
      {{{"plane", {1, 2, 4}}}, "plane", 3},
      {{{"plane", {1, 2, 4}}}, "ship", 1},
      {{{"helicopter", {1}}}, "vehicle", 2},
      {{{"vehicle", {1}}}, "helicopter", 2},
      {{{"vehicle", {1}}, {"helicopter", {2}}}, "plane", 1},
      {{{"ship", {7}}, {"vehicle", {7}}}, "static", 1},
      {{{"vehicle", {1, 2, 3}}, {"ship", {150}}}, "vehicle", 4},
      {{{"plane", all99}}, "plane", std::nullopt},
      {{{"plane", all99}}, "vehicle", 1},
  };
  for (const Case& c : cases) {
    kestrix::Mission m = eplrs_mission(c.groups);
    EXPECT_EQ(new_eplrs_id(m, nullptr, c.category), c.want) << c.category;
  }
  // A group's triggered actions hold no network numbers.
  EXPECT_EQ(new_eplrs_id(eplrs_mission({{"vehicle", {1}}}, true), nullptr, "vehicle"), 1);
  // The group being numbered does not count its own numbers.
  kestrix::Mission own = eplrs_mission({{"vehicle", {1}}});
  const Table* g = all_groups(own)[0].group.node().get();
  EXPECT_EQ(new_eplrs_id(own, g, "vehicle"), 1);
  // With no group named as the one being numbered, its number 1 counts as taken, and the next is
  // 2.
  EXPECT_EQ(new_eplrs_id(own, nullptr, "vehicle"), 2);
}

}  // namespace
