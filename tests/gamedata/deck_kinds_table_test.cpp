// The deck kinds of the game's unit data: planes keyed by their export's type, ships by the kinds their attributes
// name.
#include <gtest/gtest.h>

#include "wendral/gamedata/ed_deck_kinds_data.h"

namespace {

TEST(DeckKindsTable, HoldsEveryPlaneByItsTypeAndEveryShipsDeckKinds) {
  namespace k = wendral::ed_deck_kinds_data;
  EXPECT_EQ(k::stamps().dcs_version, "2.9.27.25183");
  const auto hornet = k::plane("F/A-18C");
  ASSERT_TRUE(hornet);
  EXPECT_EQ(hornet->take_off, std::vector<std::string>{"AircraftCarrier With Catapult"});
  EXPECT_EQ(hornet->land, std::vector<std::string>{"AircraftCarrier With Arresting Gear"});
  ASSERT_TRUE(k::plane("E-2C"));
  EXPECT_FALSE(k::plane("E-2D"));
  ASSERT_TRUE(k::plane("B-52H"));
  EXPECT_TRUE(k::plane("B-52H")->take_off.empty());
  EXPECT_FALSE(k::plane("SH-60B"));
  EXPECT_EQ(k::ship("LHA_Tarawa"), (std::vector<std::string>{"AircraftCarrier", "AircraftCarrier With Tramplin"}));
  EXPECT_EQ(k::ship("PERRY"), std::vector<std::string>{"HelicopterCarrier"});
  EXPECT_TRUE(k::ship("speedboat").empty());
}

}  // namespace
