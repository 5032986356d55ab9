// Statics on the shipped shoreline without a terrain pack: add_static, move_group and clone_group with an offset
// hold every static to one rule over one table of shapes and Caucasus points (a moored ship and the offshore
// heliports on water, the offshore structures and balloons on either side, everything else on land), name what they refuse by
// its kind, change nothing when they refuse, and read what the file says of a static first; validate names no static.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "wendral/mission/groups/naming.h"

namespace {

using namespace write_test;

// A small game install holding the trigger definitions (a FARP's copy wires its tree clearing) and an empty
// terrain store: no pack answers anywhere.
struct NoPack {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir store;
  NoPack() {
    env.set("DCS_INSTALL_PATH", std::string(WENDRAL_TEST_FIXTURES) + "/zones-install");
    env.set("WENDRAL_DATA_DIR", store.str());
  }
};

enum class Side { water, land, either };

struct Shape {
  const char* what;
  const char* type;
  Side side;
  const char* label;  // what a refusal calls it
};

const Shape SHAPES[] = {
    {"a moored ship", "CVN_71", Side::water, "Ship statics"},
    {"an oil rig", "Oil rig", Side::water, "Oil rigs and gas platforms"},
    {"a gas platform", "Gas platform", Side::water, "Oil rigs and gas platforms"},
    {"an oil platform", "Oil platform", Side::either, ""},
    {"an oil derrick", "Oil derrick", Side::either, ""},
    {"a building", ".Command Center", Side::land, "Buildings and structures"},
    {"a warehouse", "Warehouse", Side::land, "Warehouses"},
    {"a FARP", "FARP", Side::land, "FARPs and helipads"},
    {"a parked aircraft", "F-16C_50", Side::land, "Aircraft statics"},
    {"a truck", "M 818", Side::land, "Vehicle statics"},
    {"a balloon", "m1_vla", Side::either, ""},
};

struct Place {
  const char* where;
  double x, y;
  Side side;  // either: within the shore's band, where the shoreline does not tell
};

// Caucasus map metres, as the shoreline checks' own table has them.
const Place PLACES[] = {
    {"the open Black Sea", -250000, 300000, Side::water},
    {"900 m off Batumi's shore", -355810, 615000, Side::water},
    {"150 m off Batumi's shore", -355810, 615800, Side::either},
    {"Batumi's airfield", -355810.7, 617386.2, Side::land},
    {"far inland, at Tbilisi", -315671, 896629, Side::land},
};

// The point a shape is first put at, on its own side, before a move or clone takes it to a place.
const Place& home_of(const Shape& shape) { return shape.side == Side::water ? PLACES[0] : PLACES[4]; }

json xy(double x, double y) { return {{"x", x}, {"y", y}}; }

std::string caucasus(Server& s) {
  wendral::Session& session = s.pool().new_mission("Caucasus");
  session.dirty = false;
  return session.session_id;
}

json a_static(const std::string& id, const Shape& shape, const Place& p, bool check = true) {
  return {{"mission_id", id}, {"country", "USA"},  {"static_type", shape.type},
          {"position", xy(p.x, p.y)}, {"terrain_check", check}};
}

// The refusal a shape gets at a place on the wrong side, or empty where it is taken.
std::string expected_refusal(const Shape& shape, const Place& p) {
  if (shape.side == Side::either || p.side == Side::either || shape.side == p.side) return "";
  return p.side == Side::land ? std::string("is dry land (surface type LAND). ") + shape.label + " cannot be placed there"
                              : std::string("is over open water (surface type WATER). ") + shape.label +
                                    " cannot be placed there";
}

TEST(StaticSides, EveryToolHoldsEveryStaticToOneRuleAndARefusalChangesNothing) {
  NoPack no_pack;
  for (const Shape& shape : SHAPES)
    for (const Place& p : PLACES)
      for (const char* tool : {"add_static", "move_group", "clone_group"}) {
        Server s;
        const std::string id = caucasus(s);
        json args;
        if (std::string(tool) == "add_static") {
          args = a_static(id, shape, p);
        } else {
          const Call placed = s.call("add_static", a_static(id, shape, home_of(shape), false));
          ASSERT_FALSE(placed.refused) << shape.what << ": " << placed.text;
          s.session(id).dirty = false;
          args = {{"mission_id", id}, {"group_id", placed.reply["group_id"]}};
          args[std::string(tool) == "move_group" ? "position" : "offset_position"] = xy(p.x, p.y);
        }
        const std::string label = std::string(tool) + " of " + shape.what + " to " + p.where;
        const std::string before = saved_state(s.session(id));
        const Call r = s.call(tool, args);
        const std::string refusal = expected_refusal(shape, p);
        if (refusal.empty()) {
          EXPECT_FALSE(r.refused) << label << ": " << r.text;
          continue;
        }
        EXPECT_TRUE(r.refused) << label << ": " << r.reply.dump();
        if (!r.refused) continue;
        EXPECT_NE(r.text.find(refusal), std::string::npos) << label << ": " << r.text;
        EXPECT_EQ(saved_state(s.session(id)), before) << label;
      }
}

// A unit of a group of the session's mission, found by the group's id.
kestrix::TableRef unit_of(Server& s, const std::string& id, std::int64_t group_id) {
  return wendral::naming::_find_group(*s.session(id).mission, group_id).group.units().front().node();
}

// Statics the editor's files stand where their type alone would not: a moored ship of a type no table of ours holds,
// stored as a ship; balloons, by their stored category or their type; a windsock and a truck the file stands at sea.
// Each is taken moved or copied onto its own spot or farther out to sea, and a moored ship is still held to the water.
TEST(StaticSides, WhatTheFileSaysOfAStaticComesFirst) {
  NoPack no_pack;
  struct Stored {
    const char* what;
    const char* placed_as;  // the type add_static places
    const char* type;       // the type the file stores, when another
    const char* category;   // the category the file stores, when any
  } const STORED[] = {
      {"a '054A' stored as a ship", "CVN_71", "054A", "Ships"},
      {"a balloon stored as one", "m1_vla", nullptr, "LTAvehicles"},
      {"a balloon stored with no category", "m1_vla", nullptr, nullptr},
      {"a windsock at sea", "Windsock", nullptr, nullptr},
      {"a truck static at sea", "M 818", nullptr, nullptr},
  };
  const Place& off_batumi = PLACES[1];
  struct Where {
    const char* tool;
    const Place* to;  // none: its own spot
  } const WHERE[] = {{"move_group", nullptr}, {"move_group", &PLACES[0]},  {"clone_group", nullptr},
                     {"clone_group", &PLACES[0]}, {"move_group", &PLACES[3]}, {"clone_group", &PLACES[3]}};
  for (const Stored& st : STORED)
    for (const Where& w : WHERE) {
      Server s;
      const std::string id = caucasus(s);
      const Call placed = s.call("add_static", {{"mission_id", id}, {"country", "USA"}, {"static_type", st.placed_as},
                                                {"position", xy(off_batumi.x, off_batumi.y)}, {"terrain_check", false}});
      ASSERT_FALSE(placed.refused) << st.what << ": " << placed.text;
      const std::int64_t group = placed.reply["group_id"].get<std::int64_t>();
      const kestrix::TableRef unit = unit_of(s, id, group);
      if (st.type) unit->set("type", kestrix::Value(st.type));
      if (st.category) unit->set("category", kestrix::Value(st.category));
      else unit->erase("category");
      s.session(id).dirty = false;
      const Place& to = w.to ? *w.to : off_batumi;
      json args = {{"mission_id", id}, {"group_id", group}};
      args[std::string(w.tool) == "move_group" ? "position" : "offset_position"] = xy(to.x, to.y);
      const std::string label = std::string(w.tool) + " of " + st.what + " to " + (w.to ? to.where : "its own spot");
      const std::string before = saved_state(s.session(id));
      const Call r = s.call(w.tool, args);
      // Only a moored ship is refused, and only on land.
      const bool refused = std::string(st.category ? st.category : "") == "Ships" && to.side == Side::land;
      EXPECT_EQ(r.refused, refused) << label << ": " << r.text;
      if (!refused || !r.refused) continue;
      EXPECT_NE(r.text.find("is dry land (surface type LAND). Ship statics cannot be placed there"), std::string::npos)
          << label << ": " << r.text;
      EXPECT_EQ(saved_state(s.session(id)), before) << label;
    }
}

// add_static of a type no catalogue holds: taken where the mission already holds it, built as the mission's own
// (its stored category deciding its side), with a warning naming the closest catalogue type; refused elsewhere, the
// mission unchanged.
TEST(StaticSides, AddStaticTakesATypeNoCatalogueHoldsWhereTheMissionHoldsIt) {
  NoPack no_pack;
  Server s;
  const std::string id = caucasus(s);
  const Call crate = s.call("add_static", {{"mission_id", id}, {"country", "USA"}, {"static_type", "ammo_cargo"},
                                           {"position", xy(PLACES[4].x, PLACES[4].y)}});
  ASSERT_FALSE(crate.refused) << crate.text;
  const kestrix::TableRef trunk = unit_of(s, id, crate.reply["group_id"].get<std::int64_t>());
  trunk->set("type", kestrix::Value("trunk_short"));
  trunk->set("shape_name", kestrix::Value("trunk_short"));
  trunk->set("mass", kestrix::Value(std::int64_t{300}));
  const Call moored = s.call("add_static", {{"mission_id", id}, {"country", "USA"}, {"static_type", "CVN_71"},
                                            {"position", xy(PLACES[0].x, PLACES[0].y)}});
  ASSERT_FALSE(moored.refused) << moored.text;
  unit_of(s, id, moored.reply["group_id"].get<std::int64_t>())->set("type", kestrix::Value("054A"));
  s.session(id).dirty = false;
  struct Case {
    const char* type;
    const Place& at;
    const char* refusal;  // empty: taken
  } const CASES[] = {
      {"trunk_short", PLACES[3], ""},
      {"054A", PLACES[1], ""},
      {"054A", PLACES[3], "is dry land (surface type LAND). Ship statics cannot be placed there"},
      {"trunk_shorter", PLACES[3], "Unknown static type 'trunk_shorter': no catalogue of the game holds it"},
  };
  for (const Case& c : CASES) {
    const std::string label = std::string(c.type) + " at " + c.at.where;
    const std::string before = saved_state(s.session(id));
    const Call r = s.call("add_static", a_static(id, {c.type, c.type, Side::either, ""}, c.at));
    EXPECT_EQ(r.refused, *c.refusal != '\0') << label << ": " << r.text;
    if (r.refused) {
      EXPECT_NE(r.text.find(c.refusal), std::string::npos) << label << ": " << r.text;
      EXPECT_EQ(saved_state(s.session(id)), before) << label;
      s.session(id).dirty = false;
      continue;
    }
    const std::string warned = r.reply["warnings"].dump();
    EXPECT_NE(warned.find("Static type '" + std::string(c.type) + "' is in no catalogue of the game"),
              std::string::npos) << label << ": " << warned;
    EXPECT_NE(warned.find("The closest is '"), std::string::npos) << label << ": " << warned;
    const kestrix::TableRef built = unit_of(s, id, r.reply["group_id"].get<std::int64_t>());
    const kestrix::TableRef held = std::string(c.type) == "054A"
                                       ? unit_of(s, id, moored.reply["group_id"].get<std::int64_t>())
                                       : trunk;
    for (const char* key : {"category", "shape_name", "rate", "canCargo", "mass"}) {
      ASSERT_EQ(built->find(key) != nullptr, held->find(key) != nullptr) << label << ": " << key;
      if (held->find(key)) EXPECT_EQ(*built->find(key), *held->find(key)) << label << ": " << key;
    }
    s.session(id).dirty = false;
  }
}

// create_farp at sea names its pad by its kind, as add_static of that pad's type does, and changes nothing.
TEST(StaticSides, CreateFarpAtSeaNamesItsPadAsAddStaticDoes) {
  NoPack no_pack;
  struct Case {
    const char* farp_type;
    const char* static_type;
  } cases[] = {{"FARP", "FARP"}, {"SingleHeliPad", "SINGLE_HELIPAD"}};
  for (const Case& c : cases) {
    Server s;
    const std::string id = caucasus(s);
    const std::string before = saved_state(s.session(id));
    const Call farp = s.call("create_farp", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                             {"name", "Sea"}, {"position", xy(PLACES[0].x, PLACES[0].y)},
                                             {"farp_type", c.farp_type}});
    const Call pad = s.call("add_static", {{"mission_id", id}, {"country", "USA"}, {"static_type", c.static_type},
                                           {"position", xy(PLACES[0].x, PLACES[0].y)}});
    ASSERT_TRUE(farp.refused && pad.refused) << c.farp_type << ": " << farp.reply.dump() << pad.reply.dump();
    const std::string words = "is over open water (surface type WATER). FARPs and helipads cannot be placed there";
    EXPECT_NE(farp.text.find(words), std::string::npos) << c.farp_type << ": " << farp.text;
    EXPECT_NE(pad.text.find(words), std::string::npos) << c.static_type << ": " << pad.text;
    EXPECT_EQ(saved_state(s.session(id)), before) << c.farp_type;
  }
}

// An aircraft static on a carrier's deck, tied to the carrier's unit: moved or copied off the deck out to sea it is
// refused, where the same static tied to nothing, which the file then stands at sea, may go on to sea.
TEST(StaticSides, AStaticLinkedToAUnitIsHeldToItsSideOffTheDeck) {
  NoPack no_pack;
  for (const bool linked : {true, false}) {
    Server s;
    const std::string id = caucasus(s);
    const Call carrier = s.call("add_ship_group", {{"mission_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                                   {"ship_type", "CVN_71"}, {"name", "Carrier"},
                                                   {"position", xy(PLACES[0].x, PLACES[0].y)}});
    ASSERT_FALSE(carrier.refused) << carrier.text;
    const Call jet = s.call("add_static", a_static(id, SHAPES[8], PLACES[0], false));
    ASSERT_FALSE(jet.refused) << jet.text;
    if (linked)
      for (const auto& rec : wendral::naming::all_groups(*s.session(id).mission))
        if (rec.group.id() == jet.reply["group_id"].get<std::int64_t>())
          write_test::at(rec.group.node(), {"route", "points", 1})
              ->table()
              ->set("linkUnit", kestrix::Value(carrier.reply["unit_ids"][0].get<std::int64_t>()));
    for (const char* tool : {"clone_group", "move_group"}) {
      json args = {{"mission_id", id}, {"group_id", jet.reply["group_id"]}};
      args[std::string(tool) == "move_group" ? "position" : "offset_position"] = xy(PLACES[1].x, PLACES[1].y);
      const Call r = s.call(tool, args);
      EXPECT_EQ(r.refused, linked) << tool << (linked ? " linked: " : " tied to nothing: ") << r.text;
    }
  }
}

// The editor's own files stand statics where the shoreline reads the other side (trucks and balloons at sea):
// validate names none, even one put on the wrong side on purpose.
TEST(StaticSides, ValidateNamesNoStatic) {
  NoPack no_pack;
  Server s;
  const std::string id = caucasus(s);
  for (const Shape& shape : SHAPES) {
    if (shape.side == Side::either) continue;
    const Call r = s.call("add_static", a_static(id, shape, shape.side == Side::water ? PLACES[4] : PLACES[0], false));
    ASSERT_FALSE(r.refused) << shape.what << ": " << r.text;
  }
  const Call v = s.call("validate", {{"mission_id", id}});
  ASSERT_FALSE(v.refused) << v.text;
  for (const json& w : v.reply["warnings"])
    EXPECT_EQ(w.get<std::string>().find("by the map's shipped shoreline"), std::string::npos) << w;
}

}  // namespace
