// The stands of an opened file's parked aircraft, in files of three editor versions (a version 11 pair holding
// only `parking`, a version 12 pair whose `parking` names another stand and whose `parking_id` the right one, a
// version 15 pair right in both) and a version 12 pair standing 12 and 14 m from their stands, the first naming
// the second's stand by `parking_id`, all at Soganlug. A stand an aircraft stands on (within 15 m), and every
// stand its fields name, is taken for every tool that parks a flight there, listed as taken, and named as the
// holder of a refused stand, with where it stands when a field alone holds it; validate compares the stands the
// aircraft stand on, and the file's own fields come back as they were. A Kola file's pair and an Iraq file's keep
// the stands of their map's airfield export they name.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <set>
#include <sstream>

#include "../archive/miz_fixture.h"
#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"
#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/dcs_task_filter.h"

namespace {

using namespace write_test;
namespace fs = std::filesystem;
using kestrix::Table;

constexpr std::int64_t SOGANLUG = 30;
constexpr std::int64_t TBILISI = 29;

const bool types_installed = (wendral::aircraft_registry::register_types(),
                              wendral::dcs_task_filter::set_airframe_lookup(
                                  wendral::dcs_task_filter::airframe_from_type_maps),
                              true);

const fs::path SOURCE = fs::path(WENDRAL_TEST_FIXTURES) / "parked-stands";

// Soganlug's stands as the airfield lists them: crossroad index, name. The file's pair stands on "01" (index 3)
// and "02" (index 4).
struct File {
  const char* mission;
  std::set<std::string> free;  // the stands left free: neither stood on nor named by the file's pair
  // Every stand the pair holds: crossroad index, holder as a refusal names it.
  std::vector<std::pair<std::int64_t, std::string>> held;
  const char* on_01;  // the aircraft spawning on "01": the one on it, else the one whose fields name it
};

const std::string FILE_1 = "'File-1' ('File')", FILE_2 = "'File-2' ('File')";

const File FILES[] = {
    // `parking` 2 names no stand of Soganlug, "5" names "05".
    {"v11.mission", {"03", "04"},
     {{3, FILE_1}, {4, FILE_2},
      {5, FILE_2 + ", whose parking names this stand while the aircraft stands 1539.0 m from it, on stand 4 (02)"}},
     "'File-1' ('File')"},
    // `parking` 0 names "03", "3" names "01" (where File-1 stands); `parking_id` "01" and "02" are right.
    {"v12.mission", {"04", "05"},
     {{3, FILE_1}, {4, FILE_2},
      {0, FILE_1 + ", whose parking names this stand while the aircraft stands 646.3 m from it, on stand 3 (01)"}},
     "'File-1' ('File')"},
    {"v15.mission", {"03", "04", "05"}, {{3, FILE_1}, {4, FILE_2}}, "'File-1' ('File')"},
    // File-1 stands 12 m from "02" and its `parking_id` names "01", where File-2 stands 14 m off; `parking` 2 names
    // no stand, "5" names "05". Each holds the stand it stands near against a new aircraft, but neither stands
    // within 10 m of one, so each spawns on the stand its fields name: File-1 on "01".
    {"off-stand.mission", {"03", "04"},
     {{3, FILE_2}, {4, FILE_1},
      {5, FILE_2 + ", whose parking names this stand while the aircraft stands 2130.9 m from it, on stand 3 (01)"}},
     "'File-1' ('File')"},
};

struct Opened {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  Server s;
  std::string id;
  explicit Opened(const File& f) {
    env.set("DCS_INSTALL_PATH", dir.install("dcs"));
    const fs::path miz = miz_fixture::write_miz(
        dir, "parked.miz",
        {miz_fixture::entry("mission", miz_fixture::read_file(SOURCE / f.mission)),
         miz_fixture::entry("warehouses", miz_fixture::read_file(SOURCE / "warehouses")),
         miz_fixture::entry("l10n/DEFAULT/dictionary", miz_fixture::read_file(SOURCE / "dictionary")),
         miz_fixture::entry("theatre", "Caucasus")});
    id = s.pool().open(miz.string()).session_id;
  }
  kestrix::Mission& mission() { return *s.session(id).mission; }
  Call call(const std::string& tool, json args) {
    args["mission_id"] = id;
    return s.call(tool, std::move(args));
  }
  Call flight(json args) {
    json base = {{"name", "New"},       {"aircraft_type", "F-16C_50"}, {"coalition", "blue"},
                 {"country", "USA"},    {"airdrome_id", SOGANLUG}};
    for (auto& [k, v] : args.items()) base[k] = v;
    return call("create_untasked_flight", base);
  }
  // The names of the stands list_parking_spots lists as free.
  std::set<std::string> free_stands() {
    json reply = s.server().handle({{"jsonrpc", "2.0"},
                                    {"id", 1},
                                    {"method", "tools/call"},
                                    {"params", {{"name", "list_parking_spots"},
                                                {"arguments", {{"mission_id", id}, {"airdrome_id", SOGANLUG}}}}}});
    std::set<std::string> out;
    for (const json& stand : reply["result"]["structuredContent"]["result"])
      if (stand["free"].get<bool>()) out.insert(stand["slot_name"].get<std::string>());
    return out;
  }
  // The plane groups of the blue side's first country, in order.
  Table& planes() {
    const kestrix::Value* c = at(mission().mission, {"coalition", "blue", "country", 1, "plane", "group"});
    return *c->table();
  }
};

// The unit tables of the aircraft parked at Soganlug.
std::vector<const Table*> parked_at_soganlug(kestrix::Mission& m) {
  std::vector<const Table*> out;
  for (const auto& g : *at(m.mission, {"coalition", "blue", "country", 1, "plane", "group"})->table()) {
    const Table* group = g.value.table();
    const std::vector<kestrix::Value> points =
        kestrix::_lua_list(kestrix::child_table(group, "route")->find("points"));
    const Table* wp0 = points.empty() ? nullptr : points.front().table();
    if (!wp0 || kestrix::whole_number(wp0->find("airdromeId")) != SOGANLUG) continue;
    if (kestrix::text_field(wp0, "action").value_or("").rfind("From Parking Area", 0) != 0) continue;
    for (const kestrix::Value& u : kestrix::_lua_list(group->find("units")))
      out.push_back(u.table());
  }
  return out;
}

std::string number(double v) {
  std::ostringstream out;
  out << std::setprecision(17) << v;
  return out.str();
}

double x_of(const Table& t) { return kestrix::as_number(t.find("x")).value_or(NAN); }
double y_of(const Table& t) { return kestrix::as_number(t.find("y")).value_or(NAN); }
bool of_the_file(const Table& unit) {
  const auto id = kestrix::whole_number(unit.find("unitId"));
  return id == 1 || id == 2;
}

// A flight of two at Tbilisi's runway, to be sent to Soganlug by a route tool; answers its group id.
json mover(Opened& o) {
  Call r = o.flight({{"name", "Mover"}, {"airdrome_id", TBILISI}, {"start_type", "runway"}, {"count", 2}});
  EXPECT_FALSE(r.refused) << r.text;
  return r.reply["group_id"];
}

TEST(FileStands, EveryToolThatParksAFlightLeavesTheFilesStandsAlone) {
  ASSERT_TRUE(types_installed);
  struct Builder {
    const char* what;
    std::function<Call(Opened&)> run;
  };
  const Builder builders[] = {
      {"a new flight of two", [](Opened& o) { return o.flight({{"count", 2}}); }},
      {"an aircraft added to the file's flight",
       [](Opened& o) { return o.call("add_unit_to_group", {{"group_id", 1}}); }},
      {"a copy of the file's flight", [](Opened& o) { return o.call("clone_group", {{"group_id", 1}, {"new_name", "Copy"}}); }},
      {"a flight sent here by set_route",
       [](Opened& o) {
         const json g = mover(o);
         return o.call("set_route", {{"group_id", g},
                                     {"waypoints", json::array({{{"position", {{"x", -318000.0}, {"y", 895400.0}}},
                                                                 {"type", "TakeOffParking"},
                                                                 {"airdrome_id", SOGANLUG}},
                                                                {{"position", {{"x", -300000.0}, {"y", 880000.0}}}}})}});
       }},
      {"a flight sent here by modify_waypoint",
       [](Opened& o) {
         const json g = mover(o);
         return o.call("modify_waypoint", {{"group_id", g},
                                           {"waypoint_index", 0},
                                           {"type", "TakeOffParking"},
                                           {"airdrome_id", SOGANLUG}});
       }},
      {"the file's flight given its own start again by set_route",
       [](Opened& o) {
         return o.call("set_route", {{"group_id", 1},
                                     {"waypoints", json::array({{{"position", {{"x", -318524.1}, {"y", 895803.4}}},
                                                                 {"type", "TakeOffParking"},
                                                                 {"airdrome_id", SOGANLUG}},
                                                                {{"position", {{"x", -300000.0}, {"y", 880000.0}}}}})}});
       }},
  };
  for (const File& f : FILES) {
    for (const Builder& b : builders) {
      SCOPED_TRACE(std::string(f.mission) + ": " + b.what);
      Opened o(f);
      Call r = b.run(o);
      ASSERT_FALSE(r.refused) << r.text;
      const std::vector<const Table*> parked = parked_at_soganlug(o.mission());
      for (std::size_t i = 0; i < parked.size(); ++i) {
        const Table& a = *parked[i];
        const std::string name = kestrix::text_field(&a, "name").value_or("?");
        if (!of_the_file(a)) {
          EXPECT_TRUE(f.free.count(kestrix::text_field(&a, "parking_id").value_or("-")))
              << name << " on stand " << kestrix::as_json(*a.find("parking_id")).dump();
        }
        for (std::size_t j = i + 1; j < parked.size(); ++j) {
          const Table& other = *parked[j];
          EXPECT_GE(std::hypot(x_of(a) - x_of(other), y_of(a) - y_of(other)), 15.0)
              << name << " and " << kestrix::text_field(&other, "name").value_or("?");
        }
      }
    }
  }
}

TEST(FileStands, TheFreeListAndARefusedStandNameWhatTheFileHolds) {
  ASSERT_TRUE(types_installed);
  for (const File& f : FILES) {
    SCOPED_TRACE(f.mission);
    Opened o(f);
    EXPECT_EQ(o.free_stands(), f.free);

    o.s.session(o.id).dirty = false;
    const std::string before = saved_state(o.s.session(o.id));
    for (const auto& [stand, holder] : f.held) {
      SCOPED_TRACE("stand " + std::to_string(stand));
      Call built = o.flight({{"parking_ids", {stand}}});
      ASSERT_TRUE(built.refused) << built.reply.dump();
      EXPECT_EQ(built.text.rfind("parking_ids stand " + std::to_string(stand) + " at Soganlug is held by " + holder +
                                     ". Nothing was built.",
                                 0),
                0u)
          << built.text;
      Call added = o.call("add_unit_to_group", {{"group_id", 1}, {"parking_ids", {stand}}});
      ASSERT_TRUE(added.refused) << added.reply.dump();
      EXPECT_NE(added.text.find(". It is held by " + holder + ". Nothing was added."), std::string::npos)
          << added.text;
      EXPECT_EQ(saved_state(o.s.session(o.id)), before);
    }

    // A save after an edit writes the file's stand fields as the file held them.
    ASSERT_FALSE(o.flight({}).refused);
    const std::string again = o.s.save_and_reopen(o.id);
    const kestrix::TableRef file = *kestrix::loads(miz_fixture::read_file(SOURCE / f.mission))->find("mission")->if_table();
    for (int unit : {1, 2})
      for (const char* key : {"parking", "parking_id"}) {
        const kestrix::Value* was = at(file, {"coalition", "blue", "country", 1, "plane", "group", 1, "units", unit, key});
        const kestrix::Value* now = at(o.s.session(again).mission->mission,
                                       {"coalition", "blue", "country", 1, "plane", "group", 1, "units", unit, key});
        EXPECT_EQ(now ? kestrix::as_json(*now).dump() : "-", was ? kestrix::as_json(*was).dump() : "-")
            << "unit " << unit << " " << key;
      }
  }
}

TEST(FileStands, ValidateComparesTheStandsTheAircraftStandOn) {
  struct Case {
    const char* what;
    double x, y;  // where the second flight's aircraft stands
    std::string parking;  // its `parking` (the number of the file's File-1 `parking` when "file")
    std::string parking_id;
    bool shares_with_file1;  // with the file's aircraft on "01"
  };
  const Case cases[] = {
      {"beside File-1 on \"01\", its fields naming \"05\"", -318524.7, 895803.8, "5", "05", true},
      {"on \"04\", its parking_id the text of File-1's parking number", -317995.0, 895361.0, "1", "file", false},
      {"off every stand, its parking_id \"01\"", -318900.0, 896200.0, "1", "01", true},
  };
  for (const File& f : FILES) {
    SCOPED_TRACE(f.mission);
    {
      Opened o(f);
      Call r = o.call("validate", json::object());
      ASSERT_FALSE(r.refused) << r.text;
      EXPECT_EQ(r.reply["errors"], json::array()) << "the file as it is";
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Opened o(f);
      const kestrix::Value* p = at(o.mission().mission,
                                   {"coalition", "blue", "country", 1, "plane", "group", 1, "units", 1, "parking"});
      const std::string file_number = kestrix::as_json(*p).is_string() ? kestrix::as_json(*p).get<std::string>()
                                                                        : kestrix::as_json(*p).dump();
      const std::string pid = c.parking_id == "file" ? file_number : c.parking_id;
      const std::string x = number(c.x), y = number(c.y);
      kestrix::TableRef g = *kestrix::loads(
          "g = { groupId = 50, name = 'Intruder', route = { points = { { x = " + x + ", y = " + y +
          ", type = 'TakeOffParking', action = 'From Parking Area', airdromeId = 30 } } }, units = { { unitId = 50, "
          "name = 'Intruder-1', type = 'F-16C_50', x = " + x + ", y = " + y + ", parking = '" + c.parking +
          "', parking_id = '" + pid + "' } } }")->find("g")->if_table();
      o.planes().set(2, kestrix::Value(g));
      Call r = o.call("validate", json::object());
      ASSERT_FALSE(r.refused) << r.text;
      json expected = json::array();
      if (c.shares_with_file1)
        expected.push_back("Parking stand 01 at Soganlug holds 2 aircraft at mission start: " + std::string(f.on_01) +
                           ", 'Intruder-1' ('Intruder'). DCS spawns them on the same spot. Give each its own stand "
                           "(list_parking_spots shows the free ones).");
      EXPECT_EQ(r.reply["errors"], expected);
    }
  }
}

// A file's pair parked on two stands of a map's airfield export (Kola: a red pair on Olenya's "F01" and "F02",
// indexes 11 and 12; Iraq: a blue pair on Al-Asad's "89" and "88", indexes 4 and 5): both are listed as taken, a
// new flight takes others, and a save after an edit writes the pair's stand fields and places as the file held
// them; a third aircraft put on the first stand is named by validate and the report.
struct ParkedPair {
  const char* file;
  const char* terrain;
  const char* side;
  const char* country;
  const char* type;
  std::int64_t airdrome;
  const char* airdrome_name;
  std::size_t stands;
  const char* first;  // the first aircraft's stand name, and its index
  const char* first_index;
  const char* second;
  const char* x;  // a place beside the first stand
  const char* y;
};

const ParkedPair PARKED_PAIRS[] = {
    {"kola.mission", "Kola", "red", "Russia", "MiG-29S", 9, "Olenya", 67, "F01", "11", "F02", "67816.5", "451606.5"},
    {"iraq.mission", "Iraq", "blue", "USA", "F-16C_50", 1, "Al-Asad Airbase", 114, "89", "4", "88", "62287.5",
     "-161131.5"},
};

TEST(FileStands, AFilesParkedPairOnAnExportedMapKeepsItsStands) {
  ASSERT_TRUE(types_installed);
  for (const ParkedPair& m : PARKED_PAIRS) {
    SCOPED_TRACE(m.terrain);
    dcs_test::ScopedEnv env;
    dcs_test::TempDir dir;
    env.set("DCS_INSTALL_PATH", dir.install("dcs"));
    Server s;
    const fs::path miz = miz_fixture::write_miz(
        dir, std::string(m.terrain) + ".miz",
        {miz_fixture::entry("mission", miz_fixture::read_file(SOURCE / m.file)),
         miz_fixture::entry("warehouses", miz_fixture::read_file(SOURCE / "warehouses")),
         miz_fixture::entry("l10n/DEFAULT/dictionary", miz_fixture::read_file(SOURCE / "dictionary")),
         miz_fixture::entry("theatre", m.terrain)});
    const std::string id = s.pool().open(miz.string()).session_id;
    json reply = s.server().handle({{"jsonrpc", "2.0"},
                                    {"id", 1},
                                    {"method", "tools/call"},
                                    {"params", {{"name", "list_parking_spots"},
                                                {"arguments", {{"mission_id", id}, {"airdrome_id", m.airdrome}}}}}});
    std::set<std::string> taken;
    std::size_t listed = 0;
    for (const json& stand : reply["result"]["structuredContent"]["result"]) {
      ++listed;
      if (!stand["free"].get<bool>()) taken.insert(stand["slot_name"].get<std::string>());
    }
    EXPECT_EQ(listed, m.stands);
    EXPECT_EQ(taken, (std::set<std::string>{m.first, m.second}));

    Call built = s.call("create_untasked_flight", {{"mission_id", id}, {"name", "New"}, {"aircraft_type", m.type},
                                                   {"coalition", m.side}, {"country", m.country},
                                                   {"airdrome_id", m.airdrome}, {"count", 2}});
    ASSERT_FALSE(built.refused) << built.text;
    Call checked = s.call("validate", {{"mission_id", id}});
    EXPECT_EQ(checked.reply["errors"], json::array());

    const std::string again = s.save_and_reopen(id);
    const kestrix::TableRef file =
        *kestrix::loads(miz_fixture::read_file(SOURCE / m.file))->find("mission")->if_table();
    for (int unit : {1, 2})
      for (const char* key : {"parking", "parking_id", "x", "y"}) {
        auto path = [&](const kestrix::TableRef& root) {
          return at(root, {"coalition", m.side, "country", 1, "plane", "group", 1, "units", unit, key});
        };
        const kestrix::Value* was = path(file);
        const kestrix::Value* now = path(s.session(again).mission->mission);
        ASSERT_NE(was, nullptr);
        EXPECT_EQ(now ? kestrix::as_json(*now).dump() : "-", kestrix::as_json(*was).dump())
            << "unit " << unit << " " << key;
      }
    const kestrix::Value* added = at(s.session(again).mission->mission,
                                     {"coalition", m.side, "country", 1, "plane", "group", 2, "units", 1, "parking_id"});
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(taken.count(kestrix::as_json(*added).get<std::string>()));

    // A third aircraft put on the first stand beside File-1 is named by validate and the report.
    const std::string x = m.x, y = m.y;
    kestrix::TableRef g = *kestrix::loads(
        "g = { groupId = 50, name = 'Intruder', route = { points = { { x = " + x + ", y = " + y +
        ", type = 'TakeOffParking', action = 'From Parking Area', airdromeId = " + std::to_string(m.airdrome) +
        " } } }, units = { { unitId = 50, name = 'Intruder-1', type = '" + m.type + "', x = " + x + ", y = " + y +
        ", parking = '" + m.first_index + "', parking_id = '" + m.first + "' } } }")->find("g")->if_table();
    at(s.session(again).mission->mission, {"coalition", m.side, "country", 1, "plane", "group"})
        ->table()->set(3, kestrix::Value(g));
    const std::string shared = std::string("Parking stand ") + m.first + " at " + m.airdrome_name +
                               " holds 2 aircraft at mission start: 'File-1' ('File'), 'Intruder-1' ('Intruder').";
    Call found = s.call("validate", {{"mission_id", again}});
    ASSERT_EQ(found.reply["errors"].size(), 1u) << found.reply.dump();
    EXPECT_EQ(found.reply["errors"][0].get<std::string>().rfind(shared, 0), 0u) << found.reply.dump();
    Call report = s.call("mission_report", {{"mission_id", again}});
    EXPECT_NE(report.text.find(shared), std::string::npos) << report.text;
  }
}

}  // namespace
