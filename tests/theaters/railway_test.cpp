// Trains: the railway-car vocabulary, the wagon-list and railway-car refusals, and waypoint types for groups.
#include <gtest/gtest.h>

#include "kestrix/value.h"
#include "wendral/gamedata/ed_vehicles_data.h"
#include "wendral/mission/groups/railway.h"

namespace rw = wendral::railway;
using kestrix::Table;
using kestrix::TableRef;

namespace {

// Both lists are in code point order, the order in which cars() returns each kind, and together
// they hold the sixteen car types.
const char* kLocomotives[] = {"DRG_Class_86", "ES44AH", "Electric locomotive", "Locomotive"};
const char* kWagons[] = {"Boxcartrinity",       "Coach a passenger",        "Coach a platform",  "Coach a tank blue",
                         "Coach a tank yellow", "Coach cargo",              "Coach cargo open",  "DR_50Ton_Flat_Wagon",
                         "German_covered_wagon_G10", "German_tank_wagon", "Tankcartrinity",   "Wellcarnsc"};

// The sentence that closes the wagon refusals, compared whole. A change to a car id, to the order
// or to the quoting has to be made here too.
const char* kCarList =
    "Locomotives: 'DRG_Class_86', 'ES44AH', 'Electric locomotive', 'Locomotive'. Wagons: 'Boxcartrinity', 'Coach a "
    "passenger', 'Coach a platform', 'Coach a tank blue', 'Coach a tank yellow', 'Coach cargo', 'Coach cargo open', "
    "'DR_50Ton_Flat_Wagon', 'German_covered_wagon_G10', 'German_tank_wagon', 'Tankcartrinity', 'Wellcarnsc'.";

// The game's categories of all sixteen cars in the vehicle facts, as a full export holds them; restored afterwards.
class WithFullCarData : public ::testing::Test {
 protected:
  // The vehicle facts are one table for the whole process, so the full copy is taken before the
  // first change. The reference matters: with a copy the categories would be set where the railway
  // code never looks.
  void SetUp() override {
    auto& vehicles = wendral::ed_vehicles_data::VEHICLES();
    saved_ = vehicles;
    // The index operator adds an entry for an id the table lacks, so all sixteen cars exist
    // afterwards.
    for (const char* id : kLocomotives) vehicles[id].category = "Locomotive";
    for (const char* id : kWagons) vehicles[id].category = "Carriage";
  }
  // Putting the whole copy back also removes the entries that SetUp added, which resetting the
  // categories alone would leave behind.
  void TearDown() override { wendral::ed_vehicles_data::VEHICLES() = saved_; }

  std::map<std::string, wendral::ed_vehicles_data::Vehicle> saved_;
};

// Runs the call and gives back the refusal's text, or a fixed marker when nothing was thrown.
// Other exception types are not caught, so they fail the test instead of passing for a refusal.
std::string refusal_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const rw::RailwayRefusal& e) {
    return e.what();
  }
  return "(no refusal)";
}

// Builds the smallest group the railway code can read: a table with a "units" list, each unit
// holding only its "type". The order of the arguments is the order of the units, and an empty
// argument gives an empty list.
TableRef group_of(std::vector<kestrix::Value> types) {
  TableRef units = Table::make();
  for (auto& t : types) {
    TableRef u = Table::make();
    u->set("type", t);
    units->push_back(u);
  }
  TableRef g = Table::make();
  g->set("units", units);
  return g;
}

TEST(Railway, CarsComeFromTheCatalogueAndKindsFromTheVehicleFacts) {
  EXPECT_EQ(rw::RAILWAY_CAR_TYPES().size(), 16u);
  for (const char* id : kWagons) EXPECT_TRUE(rw::RAILWAY_CAR_TYPES().count(id)) << id;
  EXPECT_FALSE(rw::RAILWAY_CAR_TYPES().count("locomotive"));  // compared exactly
  EXPECT_FALSE(rw::RAILWAY_CAR_TYPES().count("Train"));
  EXPECT_EQ(rw::car_kind("Locomotive"), "locomotive");         // a shipped row
  // A type that is not a railway car and a type that does not exist give the same empty answer, so
  // a caller cannot tell them apart by it.
  EXPECT_EQ(rw::car_kind("M-1 Abrams"), std::nullopt);
  EXPECT_EQ(rw::car_kind("no such type"), std::nullopt);
  EXPECT_TRUE(rw::NO_RAIL_NET().count("MarianaIslandsWWII"));
  EXPECT_FALSE(rw::NO_RAIL_NET().count("caucasus"));
}

TEST_F(WithFullCarData, CarListLocomotivesFirstInCodePointOrder) {
  auto list = rw::cars();
  ASSERT_EQ(list.size(), 16u);
  // 'S' comes before 'l' in code point order, so ES44AH stands ahead of Electric locomotive; an
  // order that ignored case would swap them.
  EXPECT_EQ(list[1].id, "ES44AH");  // upper case before lower case
  EXPECT_EQ(list[2].id, "Electric locomotive");
  EXPECT_EQ(list[3].name, "Rwy. Loco CHME3T");
  EXPECT_EQ(list[4].id, "Boxcartrinity");
  EXPECT_EQ(list[4].kind, "wagon");
  EXPECT_EQ(rw::the_cars(), kCarList);
  // A car whose category is neither is named in neither part, and sorts among the wagons.
  wendral::ed_vehicles_data::VEHICLES()["ES44AH"].category = "Armor";
  // With ES44AH out of the locomotives the second place falls to the next one. The kinds are read
  // again on each call, as the same call gave the full list just before.
  EXPECT_EQ(rw::cars()[1].id, "Electric locomotive");
  EXPECT_EQ(rw::the_cars().find("'ES44AH'"), std::string::npos);
}

TEST_F(WithFullCarData, WagonListChecks) {
  const std::string empty = refusal_of([] { rw::check_wagons(std::vector<std::string>{}); });
  EXPECT_EQ(empty, std::string("A train is its cars: give `wagons`, the cars in order from the front -- a locomotive "
                               "first, as every train in DCS's own missions has. ") +
                       kCarList + " Nothing was built.");
  // A missing list and an empty one get the same refusal, word for word.
  EXPECT_EQ(refusal_of([] { rw::check_wagons(std::nullopt); }), empty);

  struct Case {
    std::vector<std::string> given;
    std::string head;
  };
  // The sentence names just the cars that were not recognised, in the order given and with repeats
  // kept, and changes from "is" to "are" at two names. Ids match exactly, so "coach cargo" is
  // refused though "Coach cargo" is a car.
  const Case refused[] = {{{"Tank"}, "['Tank'] is not a railway car. "},
                          {{"Locomotive", "Tank", "Tank"}, "['Tank', 'Tank'] are not a railway car. "},
                          {{"locomotive", "coach cargo"}, "['locomotive', 'coach cargo'] are not a railway car. "}};
  for (const auto& c : refused)
    EXPECT_EQ(refusal_of([&] { rw::check_wagons(c.given); }), c.head + kCarList + " Nothing was built.");

  // An accepted list comes back unchanged. A wagon alone is accepted: the advice to put a
  // locomotive first is not enforced.
  for (std::vector<std::string> ok : {std::vector<std::string>{"Locomotive", "Coach cargo"}, {"Coach cargo"}})
    EXPECT_EQ(rw::check_wagons(ok), ok);
}

TEST(Railway, RailwayCarNamedAsAVehicle) {
  EXPECT_EQ(refusal_of([] { rw::refuse_railway_car("M-1 Abrams", "Nothing was built."); }), "(no refusal)");
  // The text in brackets is the car's display name. The caller supplies the last sentence, so that
  // the refusal says what was left undone.
  EXPECT_EQ(refusal_of([] { rw::refuse_railway_car("Coach cargo", "Nothing was added."); }),
            "'Coach cargo' is a railway car (Rwy. Freight Van). A railway car does not move on its own: it is one of a "
            "train's wagons -- add_vehicle_group(vehicle_type='Train', wagons=[...]) -- or stands as a static object, "
            "which add_static places. Nothing was added.");
  EXPECT_NE(refusal_of([] { rw::refuse_railway_car("Locomotive", "Nothing was built."); }).find("(Rwy. Loco CHME3T)"),
            std::string::npos);
}

TEST(Railway, TrainsAndTheirWaypointTypes) {
  auto train = group_of({"Train", "M-1 Abrams"});
  auto tank = group_of({"M-1 Abrams", "Train"});
  // The first unit decides: the same two types in the other order are not a train.
  EXPECT_TRUE(rw::is_train(train.get()));
  EXPECT_FALSE(rw::is_train(tank.get()));
  EXPECT_FALSE(rw::is_train(group_of({"train"}).get()));
  // No units, no "units" key and no table at all must each answer false without an exception.
  EXPECT_FALSE(rw::is_train(group_of({}).get()));
  EXPECT_FALSE(rw::is_train(Table::make().get()));
  EXPECT_FALSE(rw::is_train(nullptr));

  // A train gets the one spelling the game uses, whether nothing was asked or a variant in case,
  // underscores, missing blank or singular.
  for (std::optional<std::string> asked :
       {std::optional<std::string>{}, {"On Railroads"}, {"on_railroads"}, {"ON RAILROAD"}, {"OnRailroads"}})
    EXPECT_EQ(rw::waypoint_type_for(train.get(), asked), "On Railroads");
  EXPECT_EQ(refusal_of([&] { rw::waypoint_type_for(train.get(), "Turning Point"); }),
            "A train's waypoints are all 'On Railroads'; 'Turning Point' is not a train's. Nothing was changed.");

  // The near spellings are recognised for other groups too, and refused there.
  EXPECT_EQ(refusal_of([&] { rw::waypoint_type_for(tank.get(), "OnRailroads"); }),
            "'On Railroads' is the action of a train's waypoints, and this group is not a train. Nothing was changed.");
  EXPECT_STREQ(rw::on_railroads_refusal().what(),
               "'On Railroads' is the action of a train's waypoints, and this group is not a train. Nothing was changed.");
  // The hyphenated form is not among the recognised spellings, so it passes through untouched,
  // like an ordinary waypoint type.
  EXPECT_EQ(rw::waypoint_type_for(tank.get(), "On-Railroads"), "On-Railroads");
  EXPECT_EQ(rw::waypoint_type_for(tank.get(), "Off Road"), "Off Road");
  // Nothing asked stays nothing for a group that is no train; only a train has a default of its
  // own.
  EXPECT_EQ(rw::waypoint_type_for(tank.get(), std::nullopt), std::nullopt);
}

}  // namespace
