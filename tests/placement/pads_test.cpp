// Which unit of a ship or static group takes an aircraft: found by its type's capacity, never by its place.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/placement/pads.h"

namespace {

// Builds small groups from Lua text and checks which of their units an aircraft is given, then
// which waypoint values follow from a unit. A row's unit list is wrapped into a complete group
// table, parsed and handed to resolve_pad_unit, which either returns a unit's table or throws.
// Refusals are compared word for word, while a ship type that can't be looked up has to surface as
// a different kind of error. The waypoint test needs no group and passes a bare table with x and
// y.
kestrix::Group group_of(const std::string& units) {
  kestrix::TableRef t = kestrix::loads("g = { groupId = 5, name = 'G', units = { " + units + " } }");
  return kestrix::Group(*t->find("g")->if_table());
}

TEST(Pads, ThePadUnitIsFoundByTypeOrRefused) {
  struct Case {
    const char* what;
    std::string units;
    bool helicopter;
    std::optional<std::int64_t> named;
    const char* category;
    std::int64_t unit;  // 0: refused with `text`
    std::string text;
  };
  // The carrier stands second on purpose: a resolver that took the first unit would return 1 for
  // the plane, where 2 is expected.
  const std::string csg = "{ unitId = 1, type = 'PERRY' }, { unitId = 2, type = 'CVN_71' }, "
                          "{ unitId = 3, type = 'TICONDEROG' }";
  const std::vector<Case> cases = {
      {"a plane finds the carrier behind an escort", csg, false, std::nullopt, "ship", 2, ""},
      {"a helicopter has three decks to choose from", csg, true, std::nullopt, "ship", 0,
       "Group 5 ('G') has 3 units a helicopter could land on, and picking one for you is how a flight recovers on the "
       "wrong deck. Name one with pad_unit_id: 1 (PERRY, capacity 2), 2 (CVN_71, capacity 6), 3 (TICONDEROG, "
       "capacity 2). Nothing was changed."},
      {"a named escort takes a helicopter", csg, true, 1, "ship", 1, ""},
      {"escorts only take no plane", "{ unitId = 1, type = 'PERRY' }", false, std::nullopt, "ship", 0,
       "Group 5 ('G') has no unit a plane can take off from or land on. It contains: 1 (PERRY). A ship needs a "
       "non-zero plane_num; note that escorts commonly take helicopters but no planes. Nothing was changed."},
      {"a heliport takes a plane", "{ unitId = 7, type = 'FARP', category = 'Heliports' }", false, std::nullopt,
       "static", 7, ""},
      {"a group without units", "", true, std::nullopt, "static", 0,
       "Group 5 ('G') has no unit a helicopter can take off from or land on. It contains: no units. A ship needs a "
       "non-zero helicopter_num; note that escorts commonly take helicopters but no planes. Nothing was changed."},
  };
  for (const Case& c : cases) {
    kestrix::Group g = group_of(c.units);
    // One body serves both outcomes. A row that expects a refusal but gets a unit fails on the id,
    // since no unit in the rows has id 0; a row that expects a unit but is refused fails in the
    // handler.
    try {
      kestrix::TableRef u = wendral::pads::resolve_pad_unit(g, c.helicopter, c.named, c.category, "Nothing was changed.");
      EXPECT_EQ(kestrix::whole_number(u->find("unitId")), c.unit) << c.what;
    } catch (const wendral::pads::PadRefusal& e) {
      EXPECT_EQ(c.unit, 0) << c.what << ": " << e.what();
      EXPECT_EQ(e.what(), c.text) << c.what;
    }
  }
}

TEST(Pads, AShipTypeTheTableLacksIsTheSystemsFaultNotAnEmptyDeck) {
  kestrix::Group g = group_of("{ unitId = 1, type = 'Mod_Frigate' }");
  EXPECT_THROW(wendral::pads::resolve_pad_unit(g, true, std::nullopt, "ship"), std::runtime_error);
  try {
    // The call is repeated because EXPECT_THROW would also accept a class derived from
    // runtime_error. The PadRefusal handler comes first so that such a refusal can't slip into the
    // general one.
    wendral::pads::resolve_pad_unit(g, true, std::nullopt, "ship");
  } catch (const wendral::pads::PadRefusal&) {
    ADD_FAILURE() << "an unknown ship type must not read as a deck without room";
  } catch (const std::runtime_error& e) {
    // rfind with position 0 tests only the start of the message, leaving its remainder free to
    // change.
    EXPECT_EQ(std::string(e.what()).rfind("wendral cannot look up the ship type 'Mod_Frigate'", 0), 0u) << e.what();
  }
}

TEST(Pads, ALandingOnAShipIsAtSeaLevelAndOnAPadAtTheGround) {
  kestrix::TableRef t = kestrix::loads("u = { x = 10, y = 20.5 }");
  const kestrix::Table& unit = *t->find("u")->table();
  auto ship = wendral::pads::pad_waypoint_values(unit, false, 55.0);
  EXPECT_EQ(ship.alt, 0.0);
  // EXPECT_EQ compares doubles exactly, so a speed computed at full precision would not equal this
  // rounded literal.
  EXPECT_EQ(ship.speed, 138.88888888889);
  auto pad = wendral::pads::pad_waypoint_values(unit, true, 12.0);
  EXPECT_EQ(pad.alt, 12.0);
  EXPECT_EQ(pad.speed, 41.666666666667);
  EXPECT_EQ(pad.x, 10.0);
  EXPECT_EQ(pad.y, 20.5);
  // Without a ground height the pad's altitude falls back to 0.
  EXPECT_EQ(wendral::pads::pad_waypoint_values(unit, true, std::nullopt).alt, 0.0);
}

}  // namespace
