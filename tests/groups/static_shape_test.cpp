// Static groups in the editor's written shape, by the kind of the unit's type.
#include <cmath>

#include <gtest/gtest.h>

#include "kestrix/aircraft_types.h"
#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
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

TEST(StaticShape, AStaticOnADeckIsWrittenAnewOnlyWhenItsShipTurns) {
  // A static as an editor file can hold it: its headings many turns past 2 pi, its place 100 m ahead of the ship's
  // unit at (0, 0).
  const std::string held = "g = { heading = 1345.8931993841, x = 100, y = 0, route = { points = { [1] = { x = 100, "
                           "y = 0, linkUnit = 7 } } }, units = { [1] = { heading = 1345.8931993841, x = 100, y = 0 } } }";
  const auto deck = [&] { return *kestrix::loads(held)->find("g")->if_table(); };
  const auto text = [](const kestrix::TableRef& g) { return kestrix::dumps(kestrix::Value(g), "g", 0); };
  const std::string as_held = text(deck());
  // A turn of nothing, of whole turns, or of what a heading's last written digit holds leaves every literal as it is.
  for (const double turn : {0.0, -2 * M_PI, 4 * M_PI, 3e-14, -1e-13}) {
    kestrix::TableRef g = deck();
    turn_on_deck(*g, 0, 0, turn);
    EXPECT_EQ(text(g), as_held) << "a turn of " << turn;
  }
  // A quarter turn to starboard: the static stands 100 m east of the unit and faces a quarter turn further.
  kestrix::TableRef g = deck();
  turn_on_deck(*g, 0, 0, M_PI / 2);
  for (const kestrix::Table* t : std::initializer_list<const kestrix::Table*>{g.get(), &unit(g, 1)}) {
    EXPECT_NEAR(*kestrix::as_number(t->find("x")), 0, 1e-9);
    EXPECT_NEAR(*kestrix::as_number(t->find("y")), 100, 1e-9);
    EXPECT_NEAR(*kestrix::as_number(t->find("heading")), below_full_turn(1345.8931993841 + M_PI / 2), 1e-12);
  }
  const kestrix::Table& point = *g->find("route")->table()->find("points")->table()->find(1)->table();
  EXPECT_NEAR(*kestrix::as_number(point.find("y")), 100, 1e-9);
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
