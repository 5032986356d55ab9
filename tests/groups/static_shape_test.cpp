// Static groups in the editor's written shape, by the kind of the unit's type.
#include <gtest/gtest.h>

#include "kestrix/aircraft_types.h"
#include "kestrix/lua_table.h"
#include "wendral/mission/groups/static_shape.h"

namespace {

using namespace wendral::static_shape;

kestrix::TableRef group_of(const std::string& units) {
  return *kestrix::loads("g = { heading = 0, units = { " + units + " } }")->find("g")->if_table();
}

const kestrix::Table& unit(const kestrix::TableRef& g, int n) { return *g->find("units")->table()->find(n)->table(); }

TEST(StaticShape, EachKindOfTypeIsWrittenAsTheEditorWritesIt) {
  if (!kestrix::plane_map().contains("A-50")) {
    auto a50 = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
    a50->id = "A-50";
    kestrix::plane_map().set("A-50", a50);
  }
  kestrix::TableRef g = group_of(
      "{ type = 'Locomotive', heading = 1.5, canCargo = false, category = 'Locomotive' },"
      "{ type = 'M-1 Abrams', canCargo = false, category = 'Unarmed' },"
      "{ type = 'A-50', canCargo = true },"
      "{ type = 'Carrier Airboss', canCargo = false, category = 'Personnel' },"
      "{ type = 'crate', canCargo = true },"
      "{ canCargo = false, rate = 3 }");
  as_the_editor_writes(*g);
  EXPECT_EQ(*g->find("heading")->if_real(), 1.5) << "the group's heading is its first unit's";
  // A railway car: no category, no canCargo, an empty task table.
  EXPECT_FALSE(unit(g, 1).contains("category"));
  EXPECT_FALSE(unit(g, 1).contains("canCargo"));
  ASSERT_TRUE(unit(g, 1).contains("tasks"));
  EXPECT_TRUE(unit(g, 1).find("tasks")->table()->empty());
  // A vehicle: its own category and its rate.
  EXPECT_EQ(*unit(g, 2).find("category")->if_text(), "Armor");
  EXPECT_EQ(*unit(g, 2).find("rate")->if_integer(), 20);
  // An aircraft whose rate the game holds as text keeps the text; canCargo goes even when true.
  EXPECT_EQ(*unit(g, 3).find("rate")->if_text(), "100");
  EXPECT_FALSE(unit(g, 3).contains("canCargo"));
  // A static object type without a library class: the shipped rate and shape; canCargo only when true.
  EXPECT_EQ(*unit(g, 4).find("rate")->if_integer(), 20);
  EXPECT_EQ(*unit(g, 4).find("shape_name")->if_text(), "carrier_airboss_USA");
  EXPECT_FALSE(unit(g, 4).contains("canCargo"));
  EXPECT_EQ(*unit(g, 5).find("canCargo")->if_boolean(), true);
  // No type at all: only canCargo changes.
  EXPECT_FALSE(unit(g, 6).contains("canCargo"));
  EXPECT_EQ(*unit(g, 6).find("rate")->if_integer(), 3);

  const std::string once = kestrix::dumps(kestrix::Value(g), "g", 0);
  as_the_editor_writes(*g);
  EXPECT_EQ(kestrix::dumps(kestrix::Value(g), "g", 0), once) << "twice is once";

  kestrix::TableRef no_heading = group_of("{ type = 'crate' }");
  as_the_editor_writes(*no_heading);
  EXPECT_EQ(*no_heading->find("heading")->if_integer(), 0);
  EXPECT_FALSE(has_ed_warehouse("M-1 Abrams"));
  EXPECT_FALSE(ed_category("no such type"));
}

}  // namespace

#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/ed_vehicles_data.h"
#include "wendral/mission/groups/vehicle_registry.h"

namespace {

TEST(VehicleRegistry, FillsOnlyTheCataloguesGapsOnce) {
  using namespace wendral;
  EXPECT_EQ(vehicle_registry::class_name("ATZ-60_TANK"), "_ED_ATZ_60_TANK");
  EXPECT_EQ(vehicle_registry::class_name("Ural-4320 APA-5D.x"), "_ED_Ural_4320_APA_5D_x");
  ed_vehicles_data::VEHICLES()["zz test vehicle"] = {false, false, std::string("Armor")};
  ed_vehicles_data::VEHICLES()["aa test vehicle"] = {false, true, std::nullopt};
  const std::string kept = ed_unit_types::TYPES().at("M-1 Abrams");
  std::vector<std::string> added = vehicle_registry::register_types();
  EXPECT_EQ(added, (std::vector<std::string>{"aa test vehicle", "zz test vehicle"}));
  EXPECT_EQ(ed_unit_types::TYPES().at("zz test vehicle"), "vehicle");
  EXPECT_EQ(ed_unit_types::TYPES().at("M-1 Abrams"), kept);
  EXPECT_TRUE(vehicle_registry::register_types().empty());
  ed_vehicles_data::VEHICLES().erase("zz test vehicle");
  ed_vehicles_data::VEHICLES().erase("aa test vehicle");
  ed_unit_types::TYPES().erase("zz test vehicle");
  ed_unit_types::TYPES().erase("aa test vehicle");
}

}  // namespace
