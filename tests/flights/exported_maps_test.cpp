// The airfields of Kola, GermanyCW, Iraq and Afghanistan, packed from their per-map exports, answer every tool as
// the other maps' do: one airfield of each map lists its stands, parks a flight of four on stands of its own, starts
// a flight on its runway and takes a landing, takes a route from another airfield's runway and a landing moved
// there; the map draws and labels it and the flight's card names it; validate
// finds nothing, and a save opens again with the stands as written, every airfield's warehouse entry written whole.
// Without an installed game their TACAN is "unknown".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/dcs_task_filter.h"

namespace {

using namespace write_test;

const bool types_installed = (wendral::aircraft_registry::register_types(),
                              wendral::dcs_task_filter::set_airframe_lookup(
                                  wendral::dcs_task_filter::airframe_from_type_maps),
                              true);

struct Map {
  const char* terrain;
  std::size_t airfields;
  std::int64_t home;  // the airfield the flights start from
  const char* home_name;
  std::size_t stands;
  std::int64_t landing;  // the airfield the runway start lands at
  const char* coalition;
  const char* country;
  const char* type;
};

const Map MAPS[] = {
    {"Kola", 36, 9, "Olenya", 67, 6, "red", "Russia", "MiG-29S"},
    {"GermanyCW", 227, 165, "Ramstein", 198, 163, "blue", "USA", "F-16C_50"},
    {"Iraq", 13, 1, "Al-Asad Airbase", 114, 13, "blue", "USA", "F-16C_50"},
    {"Afghanistan", 15, 7, "Kandahar", 316, 10, "blue", "USA", "FA-18C_hornet"},
};

struct Opened {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  Server s;
  std::string id;
  explicit Opened(const char* terrain) {
    env.set("DCS_INSTALL_PATH", dir.install("dcs"));
    id = s.call("new_miz", {{"terrain", terrain}}).reply["mission_id"];
  }
  Call call(const std::string& tool, json args) {
    args["mission_id"] = id;
    return s.call(tool, std::move(args));
  }
  // A tool's structured answer (a listing's items, a picture's record, arrive beside other content blocks).
  json structured(const std::string& tool, json args) {
    args["mission_id"] = id;
    json reply = s.server().handle({{"jsonrpc", "2.0"},
                                    {"id", 1},
                                    {"method", "tools/call"},
                                    {"params", {{"name", tool}, {"arguments", args}}}});
    EXPECT_FALSE(reply["result"].value("isError", false)) << reply.dump();
    return reply["result"]["structuredContent"];
  }
  json list(const std::string& tool, json args) { return structured(tool, std::move(args))["result"]; }
};

json airfield(const json& list, std::int64_t id) {
  for (const json& a : list)
    if (a["id"] == id) return a;
  return nullptr;
}

// The keys of an airfield's warehouse entry in the session's mission.
std::set<std::string> entry_keys(Server& s, const std::string& id, std::int64_t airdrome_id) {
  std::set<std::string> out;
  const kestrix::Value* entry = at(s.session(id).mission->warehouses, {"airports", airdrome_id});
  if (entry && entry->table())
    for (const kestrix::Entry& e : *entry->table()) out.insert(e.key.text_form());
  return out;
}

TEST(ExportedMaps, AnAirfieldOfEachMapParksStartsAndLandsFlights) {
  ASSERT_TRUE(types_installed);
  std::set<std::string> syria_keys;
  {
    Opened syria("Syria");
    syria_keys = entry_keys(syria.s, syria.s.save_and_reopen(syria.id), 22);
    ASSERT_GT(syria_keys.size(), 10u);
  }
  for (const Map& m : MAPS) {
    SCOPED_TRACE(m.terrain);
    Opened o(m.terrain);
    const json fields = o.list("list_airfields", json::object());
    EXPECT_EQ(fields.size(), m.airfields);
    const json home = airfield(fields, m.home);
    ASSERT_TRUE(home.is_object());
    EXPECT_EQ(home["name"], m.home_name);
    EXPECT_EQ(home["parking_total"], m.stands);
    EXPECT_EQ(home["atc_status"], "available");
    EXPECT_EQ(home["tacan_status"], "unknown");

    const json spots = o.list("list_parking_spots", {{"airdrome_id", m.home}});
    ASSERT_EQ(spots.size(), m.stands);
    std::map<std::int64_t, json> stands;
    for (const json& spot : spots) stands[spot["parking_id"].get<std::int64_t>()] = spot;

    const json flight = {{"aircraft_type", m.type}, {"coalition", m.coalition}, {"country", m.country},
                         {"airdrome_id", m.home}};
    json cap = flight;
    cap.update({{"name", "CAP"}, {"count", 4}});
    Call parked = o.call("create_cap_flight_v2", cap);
    ASSERT_FALSE(parked.refused) << parked.text;
    EXPECT_EQ(parked.reply["airbase_claimed"]["coalition"], m.coalition);
    // Two more on stands named by parking_ids, and one started on the runway, landing at another airfield.
    json named = flight;
    const std::int64_t last = stands.rbegin()->first, before_last = std::next(stands.rbegin())->first;
    named.update({{"name", "Named"}, {"count", 2}, {"parking_ids", {last, before_last}}});
    Call by_id = o.call("create_untasked_flight", named);
    ASSERT_FALSE(by_id.refused) << by_id.text;
    json runway = flight;
    runway.update({{"name", "Runway"}, {"start_type", "runway"}});
    Call rolled = o.call("create_untasked_flight", runway);
    ASSERT_FALSE(rolled.refused) << rolled.text;
    const json landing = airfield(fields, m.landing);
    Call landed = o.call("add_waypoint", {{"group_id", rolled.reply["group_id"]},
                                          {"type", "Land"},
                                          {"airdrome_id", m.landing},
                                          {"position", {{"lat", landing["lat"]}, {"lon", landing["lon"]}}}});
    ASSERT_FALSE(landed.refused) << landed.text;
    EXPECT_EQ(landed.reply["waypoint"]["airdromeId"], m.landing);

    // A route set from the other airfield's runway back home, its landing then moved to the other airfield.
    json routed = flight;
    routed.update({{"name", "Routed"}, {"start_type", "runway"}});
    Call rerouted = o.call("create_untasked_flight", routed);
    ASSERT_FALSE(rerouted.refused) << rerouted.text;
    const json home_at = {{"lat", home["lat"]}, {"lon", home["lon"]}};
    Call set = o.call("set_route", {{"group_id", rerouted.reply["group_id"]},
                                    {"waypoints", {{{"position", home_at}, {"type", "TakeOff"}, {"airdrome_id", m.landing}},
                                                   {{"position", home_at}, {"type", "Land"}, {"airdrome_id", m.home}}}}});
    ASSERT_FALSE(set.refused) << set.text;
    EXPECT_EQ(set.reply["route"][0]["airdromeId"], m.landing);
    EXPECT_EQ(set.reply["route"][1]["airdromeId"], m.home);
    Call moved = o.call("modify_waypoint",
                        {{"group_id", rerouted.reply["group_id"]}, {"waypoint_index", 1}, {"airdrome_id", m.landing}});
    ASSERT_FALSE(moved.refused) << moved.text;
    EXPECT_EQ(moved.reply["waypoint"]["airdromeId"], m.landing);

    Call side = o.call("set_airbase_coalition", {{"airdrome_id", m.landing}, {"coalition", m.coalition}});
    ASSERT_FALSE(side.refused) << side.text;
    Call size = o.call("set_warehouse_properties", {{"airdrome_id", m.home}, {"size", 5}});
    ASSERT_FALSE(size.refused) << size.text;
    Call stock = o.call("set_warehouse_inventory",
                        {{"airdrome_id", m.home}, {"aircrafts", {{"planes", {{m.type, {{"initialAmount", 8}}}}}}}});
    ASSERT_FALSE(stock.refused) << stock.text;

    Call checked = o.call("validate", json::object());
    ASSERT_FALSE(checked.refused) << checked.text;
    EXPECT_EQ(checked.reply["errors"], json::array());
    EXPECT_EQ(checked.reply["warnings"], json::array());

    // The map draws and labels the airfield, and the parked flight's card names its field, tower and runways.
    const json drawn = o.structured("render_map", {{"area", {{"airdrome_id", m.home}}}})["drawn"];
    EXPECT_GE(drawn.value("airfields", 0), 1) << drawn.dump();
    EXPECT_GE(drawn.value("labels", 0), 1) << drawn.dump();
    Call pages = o.call("add_flight_kneeboard", {{"group_id", parked.reply["group_id"]}});
    ASSERT_FALSE(pages.refused) << pages.text;
    std::map<std::string, std::string> departure;
    for (const json& section : pages.reply["flights"][0]["card"]["sections"])
      if (section["title"] == "Departure and arrival")
        for (const json& row : section["rows"]) departure[row[0].get<std::string>()] = row[1].get<std::string>();
    EXPECT_EQ(departure["Field"], m.home_name);
    EXPECT_EQ(departure["Runways"].rfind(home["runways"][0].get<std::string>().substr(0, 2), 0), 0u)
        << departure["Runways"];
    EXPECT_NE(departure["Tower"].find(" MHz"), std::string::npos) << departure["Tower"];

    // The stands each aircraft takes, read again from the saved and reopened file.
    const std::string again = o.s.save_and_reopen(o.id);
    o.id = again;
    std::set<std::string> taken;
    auto units_of = [&](const json& group_id) {
      return o.call("get_group", {{"group_id", group_id}}).reply["units"];
    };
    for (const Call* made : {&parked, &by_id}) {
      const json units = units_of(made->reply["group_id"]);
      for (const auto& [k, unit] : units.items()) {
        const std::int64_t stand = std::stoll(unit["parking"].get<std::string>());
        ASSERT_TRUE(stands.count(stand)) << unit.dump();
        EXPECT_EQ(unit["parking_id"], stands[stand]["slot_name"]) << unit.dump();
        EXPECT_TRUE(taken.insert(unit["parking"].get<std::string>()).second) << "two aircraft on stand " << stand;
      }
    }
    EXPECT_EQ(taken.size(), 6u);
    EXPECT_TRUE(taken.count(std::to_string(last)) && taken.count(std::to_string(before_last)));
    const json start = o.call("get_route", {{"group_id", rolled.reply["group_id"]}}).reply["waypoints"];
    ASSERT_EQ(start.size(), 2u);
    EXPECT_EQ(start[0]["type"], "TakeOff");
    EXPECT_EQ(start[0]["airdromeId"], m.home);
    EXPECT_EQ(start[1]["type"], "Land");
    EXPECT_EQ(start[1]["airdromeId"], m.landing);
    const json back = o.call("get_route", {{"group_id", rerouted.reply["group_id"]}}).reply["waypoints"];
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]["airdromeId"], m.landing);
    EXPECT_EQ(back[1]["airdromeId"], m.landing);
    std::size_t free = 0;
    for (const json& spot : o.list("list_parking_spots", {{"airdrome_id", m.home}})) free += spot["free"].get<bool>();
    EXPECT_EQ(free, m.stands - 6);
    EXPECT_EQ(airfield(o.list("list_airfields", json::object()), m.home)["coalition"], m.coalition);
    EXPECT_EQ(airfield(o.list("list_airfields", json::object()), m.landing)["coalition"], m.coalition);
    EXPECT_EQ(o.call("list_warehouses", json::object()).reply["airports"].size(), m.airfields);
    const json stored = o.call("get_warehouse", {{"airdrome_id", m.home}}).reply["warehouse"];
    EXPECT_EQ(stored["size"], 5);
    EXPECT_EQ(stored["aircrafts"]["planes"][m.type]["initialAmount"], 8) << stored["aircrafts"].dump();
    // Every airfield's entry holds the keys a new Syria mission's saved entry holds.
    EXPECT_EQ(entry_keys(o.s, again, m.landing), syria_keys);
    Call rechecked = o.call("validate", json::object());
    EXPECT_EQ(rechecked.reply["errors"], json::array());
  }
}

// Every airfield list_airfields gives on each map packed from a per-map export is that export's airfield: its id,
// name, ATC bands (or none in the game), runways and stand count, and no other.
TEST(ExportedMaps, EveryAirfieldListedIsItsExportsAirfield) {
  namespace fs = std::filesystem;
  const fs::path gamedata = WENDRAL_SHARED_GAMEDATA;
  const std::pair<const char*, const char*> EXPORTS[] = {{"Kola", "airfields-export"},
                                                         {"GermanyCW", "airfields-export"},
                                                         {"Iraq", "airfields-export-2025"},
                                                         {"Afghanistan", "airfields-export-2025"}};
  for (const auto& [terrain, folder] : EXPORTS)
    if (!fs::is_regular_file(gamedata / folder / (std::string(terrain) + ".json")))
      GTEST_SKIP() << "no airfield exports at " << gamedata;
  for (const auto& [terrain, folder] : EXPORTS) {
    SCOPED_TRACE(terrain);
    std::ifstream in(gamedata / folder / (std::string(terrain) + ".json"));
    const json exported = json::parse(in)["airports"];
    Opened o(terrain);
    const json fields = o.list("list_airfields", json::object());
    ASSERT_EQ(fields.size(), exported.size());
    std::set<std::int64_t> seen;
    for (const json& want : exported) {
      const std::int64_t id = want["id"];
      SCOPED_TRACE(want["name"].get<std::string>());
      const json got = airfield(fields, id);
      ASSERT_TRUE(got.is_object());
      seen.insert(id);
      EXPECT_EQ(got["name"], want["name"]);
      EXPECT_EQ(got["parking_total"], want["slots"].size());
      json runways = json::array();
      for (const json& r : want["runways"]) runways.push_back(r["name"]);
      EXPECT_EQ(got["runways"], runways);
      if (want["atc"].is_null()) {
        EXPECT_TRUE(got["atc"].is_null());
        EXPECT_EQ(got["atc_status"], "none_in_dcs");
      } else {
        EXPECT_EQ(got["atc_status"], "available");
        ASSERT_TRUE(got["atc"].is_object()) << got.dump();
        EXPECT_EQ(got["atc"].size(), want["atc"].size()) << got["atc"].dump();
        for (const auto& [band, hz] : want["atc"].items()) EXPECT_EQ(got["atc"].value(band, json()), hz) << band;
      }
      EXPECT_TRUE(got["tacan"].is_null());
      EXPECT_EQ(got["tacan_status"], "unknown");
    }
    EXPECT_EQ(seen.size(), exported.size());
  }
}

}  // namespace
