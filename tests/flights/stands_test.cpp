// Stands and airfield sides as an opened file gives them: a stand held through `parking_id` alone, a stand under
// a static, and an airfield side written in the file's warehouse entry.
#include <gtest/gtest.h>

#include <iomanip>
#include <map>
#include <sstream>

#include "../support/closed_refusal.h"
#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/tools/groups/write.h"

namespace {

using namespace write_test;

constexpr std::int64_t SOGANLUG = 30;

const bool types_installed = (wendral::aircraft_registry::register_types(),
                              wendral::dcs_task_filter::set_airframe_lookup(
                                  wendral::dcs_task_filter::airframe_from_type_maps),
                              true);

std::string number(double v) {
  std::ostringstream out;
  out << std::setprecision(17) << v;
  return out.str();
}

struct Mission {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  Server s;
  std::string id;
  Mission() {
    env.set("DCS_INSTALL_PATH", dir.install("dcs"));
    id = s.pool().new_mission("Caucasus").session_id;
  }
  kestrix::Mission& mission() { return *s.session(id).mission; }
  Call flight(json args) {
    json base = {{"mission_id", id},      {"name", "Viper"},    {"aircraft_type", "F-16C_50"},
                 {"coalition", "blue"},   {"country", "USA"},   {"airdrome_id", SOGANLUG}};
    for (auto& [k, v] : args.items()) base[k] = v;
    return s.call("create_untasked_flight", base);
  }
  // A listing tool's whole answer (its list items arrive as content blocks of their own).
  json list(const std::string& tool, json args) {
    args["mission_id"] = id;
    json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                    {"params", {{"name", tool}, {"arguments", args}}}};
    json reply = s.server().handle(request);
    EXPECT_FALSE(reply["result"].value("isError", false)) << reply.dump();
    return reply["result"]["structuredContent"]["result"];
  }
  // The stands of the airfield as list_parking_spots answers them: parking_id to free.
  std::map<std::int64_t, bool> listed() {
    std::map<std::int64_t, bool> out;
    for (const json& stand : list("list_parking_spots", {{"airdrome_id", SOGANLUG}}))
      out[stand["parking_id"].get<std::int64_t>()] = stand["free"].get<bool>();
    return out;
  }
};

TEST(Stands, AStandHeldByParkingIdAloneOrByAStaticIsTakenForEveryTool) {
  Mission f;
  ASSERT_TRUE(types_installed);
  Call viper = f.flight({});
  ASSERT_FALSE(viper.refused) << viper.text;
  const std::int64_t by_name = viper.reply["spawn"]["allocated_parking"][0];
  // The aircraft keeps only the stand's name, as some editor-saved files hold it.
  kestrix::Group g = wendral::tools::write::_find_group(f.mission(), viper.reply["group_id"]).group;
  g.units()[0].node()->erase("parking");
  ASSERT_TRUE(g.units()[0].node()->find("parking_id"));
  // A static stands on another stand.
  const kestrix::Airport& field = *f.mission().terrain->airport_by_id(SOGANLUG);
  const kestrix::ParkingSlot* under = nullptr;
  for (const kestrix::ParkingSlot& s : field.parking_slots)
    if (s.crossroad_idx != by_name && s.airplanes && !under) under = &s;
  ASSERT_NE(under, nullptr);
  const std::int64_t by_static = under->crossroad_idx;
  kestrix::TableRef statics = kestrix::loads(
      "s = { group = { { groupId = 90, name = 'Crates', units = { { unitId = 90, name = 'Crate', type = "
      "'Hummer', x = " + number(under->position.x) + ", y = " + number(under->position.y) +
      " } } } } }");
  for (const kestrix::Value& c : kestrix::_lua_list(
           f.mission().mission->find("coalition")->table()->find("blue")->table()->find("country")))
    if (c.table()->find("plane")) c.table()->set("static", *statics->find("s"));

  // Saved and opened again, the stands come from the file alone.
  f.id = f.s.save_and_reopen(f.id);
  const auto stands = f.listed();
  ASSERT_TRUE(stands.count(by_name) && stands.count(by_static)) << by_name << " " << by_static << " of " << stands.size();
  EXPECT_FALSE(stands.at(by_name)) << "the parking_id stand";
  EXPECT_FALSE(stands.at(by_static)) << "the static's stand";

  f.s.session(f.id).dirty = false;
  const std::string before = saved_state(f.s.session(f.id));
  struct Case {
    const char* tool;
    json args;
    const char* text;
  };
  const Case cases[] = {
      {"create_untasked_flight", {{"parking_ids", {by_name}}}, "is held by 'Viper-1' ('Viper'). Nothing was built."},
      {"create_untasked_flight", {{"parking_ids", {by_static}}},
       "is held by the static 'Crate' ('Crates'). Nothing was built."},
      {"add_unit_to_group", {{"parking_ids", {by_name}}}, "is already occupied (unit id 1). It is held by 'Viper-1'"},
      {"add_unit_to_group", {{"parking_ids", {by_static}}},
       "is already occupied (unit id 90). It is held by the static 'Crate' ('Crates'). Nothing was added."},
  };
  for (const Case& c : cases) {
    json args = c.args;
    args["mission_id"] = f.id;
    const bool grow = std::string(c.tool) == "add_unit_to_group";
    if (grow) args["group_id"] = viper.reply["group_id"];
    else args["name"] = "Pinned";
    Call r = grow ? f.s.call(c.tool, args) : f.flight(args);
    ASSERT_TRUE(r.refused) << c.tool << " " << c.args.dump() << ": " << r.text;
    EXPECT_NE(r.text.find(c.text), std::string::npos) << r.text;
    EXPECT_EQ(saved_state(f.s.session(f.id)), before) << c.tool << " " << c.args.dump();
  }
  // Automatic parking passes both by.
  for (const char* tool : {"create_untasked_flight", "add_unit_to_group"}) {
    Call r = std::string(tool) == "add_unit_to_group"
                 ? f.s.call(tool, {{"mission_id", f.id}, {"group_id", viper.reply["group_id"]}})
                 : f.flight({{"name", "Auto"}});
    ASSERT_FALSE(r.refused) << tool << ": " << r.text;
    const json parked = std::string(tool) == "add_unit_to_group" ? r.reply["allocated_parking"]
                                                                 : r.reply["spawn"]["allocated_parking"];
    ASSERT_EQ(parked.size(), 1u) << tool;
    EXPECT_NE(parked[0], by_name) << tool;
    EXPECT_NE(parked[0], by_static) << tool;
  }
}

TEST(Stands, AnAirfieldTakesTheSideItsWarehouseEntryNames) {
  struct Case {
    const char* label;
    kestrix::Value written;
    const char* listed;
  };
  const Case cases[] = {
      {"RED", kestrix::Value("RED"), "red"},
      {"blue", kestrix::Value("blue"), "blue"},
      {"NEUTRAL", kestrix::Value("NEUTRAL"), "neutral"},
      {"PURPLE", kestrix::Value("PURPLE"), "neutral"},
      {"2", kestrix::Value(std::int64_t{2}), "neutral"},
      // A side every other reader takes with its blanks and the model's plural is the side listed.
      {"' Red '", kestrix::Value(" Red "), "red"},
      {"'BLUE '", kestrix::Value("BLUE "), "blue"},
      {"neutrals", kestrix::Value("neutrals"), "neutral"},
  };
  for (const Case& c : cases) {
    Mission f;
    kestrix::TableRef airports = kestrix::Table::make();
    kestrix::TableRef entry = kestrix::Table::make();
    entry->set("coalition", c.written);
    airports->set(SOGANLUG, kestrix::Value(entry));
    f.mission().warehouses->set("airports", kestrix::Value(airports));
    f.id = f.s.save_and_reopen(f.id);
    const json fields = f.list("list_airfields", json::object());
    ASSERT_FALSE(fields.empty());
    for (const json& a : fields) {
      if (a["id"] == SOGANLUG) {
        EXPECT_EQ(a["coalition"].get<std::string>(), c.listed) << c.label;
      }
    }
  }
}

// An airfield has one side, whichever tool sets it: the side set through its warehouse is the side list_airfields
// shows, set_airbase_coalition starts from, a flight based there sees, and the save writes.
TEST(Stands, AnAirfieldsSideSetThroughItsWarehouseIsTheSideEveryToolSees) {
  Mission f;
  ASSERT_TRUE(types_installed);
  const auto listed_side = [&] {
    for (const json& a : f.list("list_airfields", json::object()))
      if (a["id"] == SOGANLUG) return a["coalition"].get<std::string>();
    return std::string("<not listed>");
  };
  const auto stored_side = [&] {
    const kestrix::Value* v = at(f.mission().warehouses, {"airports", SOGANLUG, "coalition"});
    return v && v->if_text() ? *v->if_text() : std::string("<none>");
  };
  const auto set_side = [&](const char* side) {
    return f.s.call("set_warehouse_properties", {{"mission_id", f.id}, {"airdrome_id", SOGANLUG}, {"coalition", side}});
  };

  // A refused side changes nothing, neither the warehouse nor the airfield.
  const std::string untouched = saved_state(f.s.session(f.id));
  for (const char* bad : {"neutrals", "purple"}) {
    Call r = set_side(bad);
    ASSERT_TRUE(r.refused) << bad;
    EXPECT_EQ(r.text, test_support::closed("coalition must be 'red', 'blue', or 'neutral'; got '" + std::string(bad) + "'."));
    EXPECT_EQ(saved_state(f.s.session(f.id)), untouched) << bad;
  }

  Call red = set_side("Red");
  ASSERT_FALSE(red.refused) << red.text;
  EXPECT_EQ(red.reply["warehouse"]["coalition"], "RED");
  EXPECT_EQ(listed_side(), "red");
  Call again = f.s.call("set_airbase_coalition", {{"mission_id", f.id}, {"airdrome_id", SOGANLUG}, {"coalition", "red"}});
  ASSERT_FALSE(again.refused) << again.text;
  EXPECT_EQ(again.reply["previous_coalition"], "red");
  EXPECT_EQ(again.reply["changed"], false);
  // A blue flight based at red's airfield leaves it red, as in the Mission Editor.
  Call viper = f.flight({});
  ASSERT_FALSE(viper.refused) << viper.text;
  EXPECT_TRUE(viper.reply["airbase_claimed"].is_null()) << viper.reply["airbase_claimed"];
  EXPECT_EQ(listed_side(), "red");
  f.id = f.s.save_and_reopen(f.id);
  EXPECT_EQ(stored_side(), "RED");
  EXPECT_EQ(listed_side(), "red");

  // Made neutral through its warehouse, the airfield is claimed by the next flight based there.
  ASSERT_FALSE(set_side("neutral").refused);
  EXPECT_EQ(listed_side(), "neutral");
  Call cobra = f.flight({{"name", "Cobra"}});
  ASSERT_FALSE(cobra.refused) << cobra.text;
  EXPECT_EQ(cobra.reply["airbase_claimed"]["previous_coalition"], "neutral");
  EXPECT_EQ(cobra.reply["airbase_claimed"]["coalition"], "blue");
  f.id = f.s.save_and_reopen(f.id);
  EXPECT_EQ(stored_side(), "BLUE");
  EXPECT_EQ(listed_side(), "blue");
}

}  // namespace
