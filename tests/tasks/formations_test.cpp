// The formation option's packed value, and customFormations as the editor's save writes it.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "wendral/tasks/custom_formations.h"
#include "wendral/tasks/ed_formations.h"

namespace {

namespace ef = wendral::ed_formations;
namespace cf = wendral::custom_formations;
using json = nlohmann::ordered_json;
using kestrix::TableRef;
using kestrix::Value;

// The packed number is index * 65536 + side * 256 + variant: pack(9, 1, 2) is 589824 + 256 + 2 =
// 590082. Side and variant count as 0 when omitted, so pack(4) is 4 * 65536 = 262144.
TEST(Formations, PackUnpackAndNames) {
  EXPECT_EQ(ef::pack(9, 1, 2), 590082);
  EXPECT_EQ(ef::pack(13, 0, 0), 851968);
  EXPECT_EQ(ef::pack(4), 262144);
  EXPECT_EQ(ef::unpack(590082), std::make_tuple(9, 1, 2));
  EXPECT_EQ(ef::unpack(262146), std::make_tuple(4, 0, 2));
  // A bare 4 lies wholly in the lowest byte, so it reads as variant 4 of index 0, not as formation
  // index 4. For -1 the sign stays in the index, while side and variant are cut to one byte each,
  // giving 255 twice.
  EXPECT_EQ(ef::unpack(4), std::make_tuple(0, 0, 4));
  EXPECT_EQ(ef::unpack(-1), std::make_tuple(-1, 255, 255));
  // All 40 rows: distinct packed values that unpack to the row and name the row back.
  ASSERT_EQ(ef::FORMATIONS().size(), 40u);
  std::set<std::int64_t> values;
  for (const ef::Formation& f : ef::FORMATIONS()) {
    const std::int64_t v = ef::value_of(f.name);
    values.insert(v);
    EXPECT_EQ(ef::unpack(v), std::make_tuple(f.formation_index, f.side, f.variant)) << f.name;
    EXPECT_EQ(ef::name_of(v), std::optional<std::string>(f.name));
  }
  EXPECT_EQ(values.size(), 40u);
  // Fixed numbers pin the rows themselves, because a row with wrong numbers would still pass the
  // round trip above. 590081 is index 9, side 1, variant 1, and 65539 is index 1, side 0, variant
  // 3.
  EXPECT_EQ(ef::value_of("RotaryEchelonLeftSmall"), 590081);
  EXPECT_EQ(ef::value_of("LineAbreastGroupClose"), 65539);
  EXPECT_EQ(ef::value_of("WW2_BomberElementHeightSeperation"), 851968);
  EXPECT_THROW(ef::value_of("WW2_BomberElementHeightSeparation"), std::out_of_range);
  for (const json& v : {json(8), json(65536), json(65537.0), json(true), json("65537")})
    EXPECT_EQ(ef::name_of(v), std::nullopt) << v.dump();
  // KNOWN leads from category and formation index to the variants that go with it. An empty list
  // is an index that takes no variant: loaded_value accepts plane 13 without a variantIndex, while
  // plane 12 needs 1 or 2.
  EXPECT_EQ(ef::KNOWN().at("plane").at(12), (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(ef::KNOWN().at("plane").at(13).empty());
  EXPECT_TRUE(ef::KNOWN().at("helicopter").at(11).empty());
}

TEST(Formations, TheValueTheEditorsLoadGives) {
  struct Case {
    const char* category;
    json params;
    std::optional<std::int64_t> expect;
  };
  // The result is rebuilt from formationIndex and variantIndex, and a stored value is not taken
  // over: in the first row value 4 becomes 4 * 65536 + 2 = 262146. In the second, 590082 holds
  // side 1 but 589826 has side 0. Nullopt answers a missing index, a variant that is missing or
  // does not fit, a float or boolean where an integer belongs, and a category such as vehicle.
  const std::vector<Case> cases = {
      {"plane", {{"formationIndex", 4}, {"variantIndex", 2}, {"value", 4}}, 262146},
      {"helicopter", {{"formationIndex", 9}, {"variantIndex", 2}, {"value", 590082}}, 589826},  // side forced right
      {"helicopter", {{"formationIndex", 10}, {"variantIndex", 1}}, 655361},
      {"helicopter", {{"formationIndex", 8}}, 524288},
      {"helicopter", {{"formationIndex", 8}, {"variantIndex", 0}}, std::nullopt},
      {"plane", {{"formationIndex", 13}}, 851968},
      {"plane", {{"formationIndex", 12}}, std::nullopt},
      {"plane", {{"formationIndex", 12}, {"variantIndex", 3}}, std::nullopt},
      {"plane", {{"formationIndex", 12}, {"variantIndex", 2.0}}, std::nullopt},
      {"plane", {{"formationIndex", 12}, {"variantIndex", true}}, std::nullopt},
      {"plane", {{"formationIndex", 9}, {"variantIndex", 1}}, std::nullopt},
      {"vehicle", {{"formationIndex", 4}, {"variantIndex", 2}}, std::nullopt},
      {"plane", {{"formationIndex", 4.0}, {"variantIndex", 2}}, std::nullopt},
      {"plane", {{"formationIndex", true}}, std::nullopt},
      {"plane", json::object(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ef::loaded_value(c.category, c.params), c.expect) << c.category << c.params;
}

// A mission table from Lua text.
TableRef mission_table(const std::string& lua) { return kestrix::loads("mission = " + lua)->find("mission")->table()->clone(); }

// Template names sit in places that need different treatment: on a waypoint, in a Hold inside two
// ControlledTasks, in a disabled FireAtPoint that repeats ShipLine, and in trigger actions. There
// is also an empty name and a ControlledTask without an inner task. The helicopter group's names
// must not be collected.
const char* const MISSION = R"({
  coalition = {
    blue = { country = { [1] = {
      ship = { group = { [1] = { route = { points = { [1] = {
        formation_template = "ShipLine",
        task = { params = { tasks = { [1] = { id = "ControlledTask", params = { task = { id = "ControlledTask",
          params = { task = { id = "Hold", params = { templateId = "HeldBox" } } } } } } } } } } } } } } },
      vehicle = { group = { [1] = { route = { points = {
        [1] = { formation_template = "Column", task = { params = { tasks = {
          [1] = { id = "FireAtPoint", enabled = false, params = { templateId = "ShipLine" } },
          [2] = { id = "ControlledTask", params = { } } } } } },
        [2] = { formation_template = "" } } } } } },
      helicopter = { group = { [1] = { route = { points = { [1] = { formation_template = "HeloOnly",
        task = { params = { tasks = { [1] = { id = "Hold", params = { templateId = "HeloHold" } } } } } } } } } } },
    } } },
    red = { country = { [1] = { vehicle = { group = { [1] = { route = { points = {
      [1] = { formation_template = "RedWedge" } } } } } } } } },
  },
  trigrules = { [1] = { actions = { [1] = { predicate = "a_fall_in_template", template = "Column" },
                                    [2] = { predicate = "a_fall_in_template", template = "Late" } } } },
})";

TEST(CustomFormations, NamesAreCollectedOnceInTheEditorsOrder) {
  TableRef mt = mission_table(MISSION);
  // Ships come before vehicles, blue before red, trigger actions last. A waypoint's own template
  // precedes those of its tasks, hence ShipLine before HeldBox. A repeated name keeps its first
  // place.
  EXPECT_EQ(cf::used(*mt), (std::vector<std::string>{"ShipLine", "HeldBox", "Column", "RedWedge", "Late"}));
  TableRef empty = mission_table("{}");
  EXPECT_TRUE(cf::used(*empty).empty());
  // A sequence with a gap is read up to the gap.
  TableRef seq = kestrix::loads("s = { [1] = 'a', [2] = 'b', [4] = 'd' }");
  EXPECT_EQ(cf::_ordered(seq->find("s")).size(), 2u);
}

TEST(CustomFormations, LibraryFirstThenTheFileThenNothing) {
  // The source set below hands out a reference, so the library must outlive the calls that read
  // it. Being static, it also keeps its contents if the test runs again in the same process, which
  // is why it is cleared first.
  static cf::Library lib;
  lib.clear();
  cf::TemplateUnit raw;
  raw.raw = cf::TemplateUnit::Raw{Value(10), Value(-5.5), Value()};  // no heading in the file
  cf::TemplateUnit bare;
  bare.dx = 3;
  bare.dy = 4;
  lib["Column"] = {raw, bare};
  // A name without positions is still a known name, so Late is written with an empty positions
  // table, not left out.
  lib["Late"] = {};
  cf::set_library_source([]() -> const cf::Library& { return lib; });
  // Column here must lose to the library. In ShipLine the text "junk" is skipped without
  // renumbering, so the position at 3 stays at 3, and the first of the two ShipLine entries is the
  // one used.
  TableRef file = kestrix::loads(R"(f = {
    [1] = { name = "Column", positions = { [1] = { x = 99, y = 99 } } },
    [2] = { name = "ShipLine", positions = { [1] = { x = 1, y = 2, heading = 0.5, extra = 7 }, [2] = "junk",
                                             [3] = { x = 5 } } },
    [3] = { name = "ShipLine", positions = { } },
    [4] = { name = "Unused", positions = { } },
  })");
  TableRef mt = mission_table(MISSION);
  TableRef out = cf::formations(*mt, file->find("f"));
  ASSERT_TRUE(out);
  // The library's positions win, copied as the file holds them (no heading where it has none); the file's
  // own entry serves a name the library lacks, with x, y and heading only; an unknown name is left out.
  EXPECT_EQ(kestrix::dumps(Value(out)),
            "{[1]={[\"name\"]=\"ShipLine\",[\"positions\"]={[1]={[\"heading\"]=0.5,[\"x\"]=1,[\"y\"]=2},"
            "[3]={[\"x\"]=5}}},[2]={[\"name\"]=\"Column\",[\"positions\"]={[1]={[\"x\"]=10,[\"y\"]=-5.5},"
            "[2]={[\"x\"]=3.0,[\"y\"]=4.0}}},[3]={[\"name\"]=\"Late\",[\"positions\"]={}}}");
  // No template used: nothing to write, whatever the file held.
  TableRef none = mission_table("{ coalition = {} }");
  EXPECT_EQ(cf::formations(*none, file->find("f")), nullptr);
  cf::set_library_source({});
}

TEST(CustomFormations, WriteReplacesOrRemovesTheKey) {
  cf::set_library_source({});
  kestrix::Mission mission;
  // The embedded templates are read from source_mission, not from the table being written, whose
  // own customFormations is replaced. Of the five names in use only RedWedge is found here, so one
  // entry results.
  mission.bookkeeping.source_mission =
      mission_table(R"({ customFormations = { [1] = { name = "RedWedge", positions = { [1] = { x = 1, y = 1 } } } } })");
  TableRef mt = mission_table(MISSION);
  mt->set("customFormations", Value("stale"));
  cf::write(mission, *mt);
  const Value* written = mt->find("customFormations");
  ASSERT_TRUE(written && written->table());
  ASSERT_EQ(written->table()->size(), 1u);
  EXPECT_EQ(*written->table()->find(1)->table()->find("name")->if_text(), "RedWedge");
  // With no template in use the key is removed. That differs from the last case below, where names
  // are in use but none is known, and an empty table is written.
  TableRef unused = mission_table("{ customFormations = { } }");
  cf::write(mission, *unused);
  EXPECT_FALSE(unused->contains("customFormations"));
  // A new mission without embedded templates gets an empty table when every name is unknown.
  kestrix::Mission fresh;
  TableRef again = mission_table(MISSION);
  cf::write(fresh, *again);
  ASSERT_TRUE(again->find("customFormations"));
  EXPECT_TRUE(again->find("customFormations")->table()->empty());
}

}  // namespace
