// A flight's kneeboard pages keep their record in their own files: a file saved and opened again knows which pages
// this server made for which flight and what they printed, so that its changes name them as a session's own do; a
// page without a record that reads is a page made elsewhere, named nowhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "../read/support.h"
#include "../support/test_env.h"
#include "new_mission.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/picture/png_text.h"

namespace {

using json = mcp::json;
using test_support::TempDir;
namespace fs = std::filesystem;

constexpr std::int64_t BATUMI = 22, KOBULETI = 24, SENAKI = 23;

// The shipped aircraft types, which the flight tools read, registered once.
void register_types() {
  static const bool done = (wendral::aircraft_registry::register_types(), true);
  (void)done;
}

std::string id_of(const json& reply) {
  return (reply.contains("mission_id") ? reply["mission_id"] : reply["session_id"]).get<std::string>();
}

// The pages a writing call's reply names stale for a group.
json stale_in(const json& reply, std::int64_t group) {
  if (reply.contains("kneeboard_pages_stale"))
    for (const json& s : reply["kneeboard_pages_stale"])
      if (s["group_id"] == group) return s["pages"];
  return nullptr;
}

json paths_of(const json& made) {
  json out = json::array();
  for (const json& f : made["flights"])
    for (const json& p : f["pages"]) out.push_back(p["zip_path"]);
  return out;
}

// A Caucasus mission built through the tools: the player flight 'Viper 1' (F-16C_50) from Batumi to Kobuleti, its
// side's tanker, a blue carrier with the player flight 'Hornet 1' on its deck, a blue armour group near Viper 1's
// route, and a red tanker.
struct Types {
  Types() { register_types(); }
};

struct Mission : Types, resources_test::NewMission {
  std::int64_t viper = 0, tanker = 0, carrier = 0, hornet = 0, tanks = 0, red_tanker = 0;
  TempDir dir;
  Mission() {
    const json blue = {{"coalition", "blue"}, {"country", "USA"}};
    const auto made = [&](const char* tool, json args) {
      args.update(blue, true);
      const json r = call(tool, std::move(args));
      return r.value("group_id", std::int64_t{0});
    };
    viper = made("create_cap_flight_v2", {{"name", "Viper 1"}, {"aircraft_type", "F-16C_50"}, {"airdrome_id", BATUMI},
                                          {"skill", "Client"}});
    call("add_waypoint", {{"group_id", viper}, {"position", {{"lat", 42.0}, {"lon", 41.9}}}, {"type", "Land"},
                          {"airdrome_id", KOBULETI}});
    tanker = made("create_refuel_flight_v2", {{"name", "Texaco"}, {"aircraft_type", "KC-135"},
                                              {"spawn_position", {{"lat", 42.3}, {"lon", 41.4}}}});
    carrier = made("add_ship_group", {{"name", "Carrier"}, {"ship_type", "CVN_71"},
                                      {"position", {{"lat", 41.9}, {"lon", 40.9}}}, {"terrain_check", false}});
    hornet = made("create_cap_flight_v2", {{"name", "Hornet 1"}, {"aircraft_type", "FA-18C_hornet"},
                                           {"airdrome_id", nullptr}, {"pad_group_id", carrier}, {"skill", "Client"}});
    tanks = made("add_vehicle_group", {{"name", "Tanks"}, {"vehicle_type", "M-1 Abrams"},
                                       {"position", {{"lat", 41.75}, {"lon", 41.8}}}});
    const json r = call("create_refuel_flight_v2", {{"coalition", "red"}, {"country", "Russia"}, {"name", "Red Tanker"},
                                                    {"aircraft_type", "IL-78M"},
                                                    {"spawn_position", {{"lat", 43.0}, {"lon", 41.5}}}});
    red_tanker = r.value("group_id", std::int64_t{0});
  }
  // Saves the mission and works on the file opened again from here on; the save's reply.
  json save_and_reopen() {
    const std::string path = (dir / "pages.miz").string();
    const json saved = call("save_miz", {{"path", path}});
    server.call("close_miz", {{"session_id", id}});
    id = id_of(server.call("open_miz", {{"path", path}}));
    return saved;
  }
  json pages_of(std::int64_t group) {
    return paths_of(call("add_flight_kneeboard", {{"group_id", group}}));
  }
  std::string page_bytes(const std::string& path) { return mission().archive.members.find(path)->bytes(); }
  void set_page_bytes(const std::string& path, std::string bytes) {
    mission().archive.remove_member(path);
    mission().archive.add_member(path, std::move(bytes));
  }
};

// The blue bullseye moved 300 km, in the mission's own table.
void move_bullseye(kestrix::Mission& m) {
  using kestrix::child_table;
  child_table(child_table(child_table(m.mission.get(), "coalition"), "blue"), "bullseye")
      ->set("x", kestrix::Value(-300000.0));
}

// Every text of a reply, at any depth.
void texts_in(const json& j, std::vector<std::string>& out) {
  if (j.is_string()) out.push_back(j.get<std::string>());
  else if (j.is_structured())
    for (const json& v : j) texts_in(v, out);
}

// The sentences of a reply (validate's warnings, mission_report's findings, save_miz's warnings) that name a
// flight's pages as printing what the mission no longer holds.
std::size_t stale_sentences(const json& reply, const std::string& flight) {
  std::vector<std::string> all;
  texts_in(reply, all);
  return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& w) {
    return w.find("no longer holds") != std::string::npos && w.find(flight) != std::string::npos;
  }));
}

// A change to the mission, and whether it alters what the pages of the flight `paged` print.
struct Change {
  const char* what;
  std::function<json(Mission&)> change;
  std::int64_t Mission::*paged;
  bool stale;
  const char* renamed_to = nullptr;  // the flight's new name, for a rename
  bool map_alone = false;             // only the map page draws what changed (a group of the side)
};

// The change made in the session that made the pages, or after the file is saved and opened again: the call names
// the pages once (kneeboard_pages_stale), validate and mission_report name them until they are made again, and so
// does the save that writes them; opened again, the file's first writing call names them again.
void names_once(const Change& c, bool reopened) {
  SCOPED_TRACE(std::string(c.what) + (reopened ? ", after the file is opened again" : ", in the same session"));
  Mission m;
  const std::int64_t group = m.*c.paged;
  json made = m.pages_of(group);
  json named_pages = json::array();
  for (const json& p : made)
    if (!c.map_alone || p.get<std::string>().ends_with("_map.png")) named_pages.push_back(p);
  std::string name = group == m.viper ? "('Viper 1')" : "('Hornet 1')";
  ASSERT_GE(made.size(), 2u);
  if (reopened) {
    EXPECT_EQ(stale_sentences(m.save_and_reopen(), name), 0u);
    EXPECT_EQ(stale_sentences(m.call("validate", {}), name), 0u);
  }
  const json r = c.change(m);
  if (c.renamed_to) {
    for (json& p : named_pages) p = p.get<std::string>().replace(p.get<std::string>().find("Viper 1"), 7, c.renamed_to);
    name = std::string("('") + c.renamed_to + "')";
  }
  EXPECT_EQ(stale_in(r, group), c.stale ? named_pages : json(nullptr)) << r.dump(1).substr(0, 2000);
  const std::size_t named = c.stale ? 1u : 0u;
  EXPECT_EQ(stale_sentences(m.call("validate", {}), name), named);
  EXPECT_EQ(stale_sentences(m.call("mission_report", {}), name), named);
  // A later call that changes nothing the pages print names them no more; the save says what it writes.
  EXPECT_TRUE(stale_in(m.call("set_briefing", {{"description", "A later call."}}), group).is_null());
  EXPECT_EQ(stale_sentences(m.save_and_reopen(), name), named);
  // Opened again, validate names them, and so does the first writing call.
  EXPECT_EQ(stale_sentences(m.call("validate", {}), name), named);
  const json next = m.call("set_briefing", {{"description", "The first call after the open."}});
  EXPECT_EQ(stale_in(next, group), c.stale ? named_pages : json(nullptr)) << next.dump(1).substr(0, 2000);
  EXPECT_TRUE(stale_in(m.call("set_briefing", {{"description", "The second."}}), group).is_null());
}

// Each input a page prints, changed in the session that made the page or after the file is saved and opened again,
// names the page once; a change to nothing the page prints names nothing.
TEST(PageRecord, EachChangeToWhatAPagePrintsNamesItOnceInTheSessionAndAfterTheFileIsOpenedAgain) {
  const Change cases[] = {
      {"the route", [](Mission& m) {
         return m.call("add_waypoint", {{"group_id", m.viper}, {"position", {{"lat", 42.2}, {"lon", 41.6}}}, {"index", 2}});
       }, &Mission::viper, true},
      {"the mission's start time", [](Mission& m) { return m.call("set_start_time", {{"hour", 6}}); }, &Mission::viper, true},
      {"the departure", [](Mission& m) {
         return m.call("modify_waypoint", {{"group_id", m.viper}, {"waypoint_index", 0}, {"airdrome_id", KOBULETI}});
       }, &Mission::viper, true},
      {"the arrival", [](Mission& m) {
         const json route = m.call("get_route", {{"group_id", m.viper}});
         const std::int64_t last = static_cast<std::int64_t>(route["waypoints"].size()) - 1;
         return m.call("modify_waypoint", {{"group_id", m.viper}, {"waypoint_index", last}, {"airdrome_id", SENAKI}});
       }, &Mission::viper, true},
      {"the ship moved 5 km", [](Mission& m) {
         return m.call("move_group", {{"group_id", m.carrier}, {"position", {{"lat", 41.945}, {"lon", 40.9}}}});
       }, &Mission::hornet, true},
      {"the flight's frequency", [](Mission& m) {
         return m.call("modify_group", {{"group_id", m.viper}, {"frequency", 255.0}});
       }, &Mission::viper, true},
      {"the flight's callsign", [](Mission& m) {
         return m.call("set_group_callsign", {{"group_id", m.viper}, {"name", "Springfield"}});
       }, &Mission::viper, true},
      {"the flight's name", [](Mission& m) {
         return m.call("modify_group", {{"group_id", m.viper}, {"name", "Cobra 1"}});
       }, &Mission::viper, true, "Cobra 1"},
      {"its side's tanker deleted", [](Mission& m) { return m.call("delete_group", {{"group_id", m.tanker}}); },
       &Mission::viper, true},
      {"its side's bullseye", [](Mission& m) {
         // No tool moves a bullseye: the file's own value, then the next writing call.
         move_bullseye(m.mission());
         return m.call("set_briefing", {{"description", "Bullseye moved."}});
       }, &Mission::viper, true},
      {"the flight hidden on the map", [](Mission& m) {
         return m.call("modify_group", {{"group_id", m.viper}, {"hidden", true}});
       }, &Mission::viper, false},
      {"another side's tanker deleted", [](Mission& m) {
         return m.call("delete_group", {{"group_id", m.red_tanker}});
       }, &Mission::viper, false},
      {"another flight of its side's route, which its map page draws", [](Mission& m) {
         return m.call("add_waypoint", {{"group_id", m.hornet}, {"position", {{"lat", 42.2}, {"lon", 40.5}}}});
       }, &Mission::viper, true, nullptr, true},
  };
  for (const bool reopened : {false, true})
    for (const Change& c : cases) names_once(c, reopened);
}

// A group of its own side moved where the own side's map page draws it: the page no longer shows the mission.
TEST(PageRecord, AGroupDrawnOnTheOwnSidesMapPageNamesItOnce) {
  const Change moved{"a group drawn on the own side's map page", [](Mission& m) {
                       return m.call("move_group", {{"group_id", m.tanks}, {"position", {{"lat", 41.8}, {"lon", 41.85}}}});
                     }, &Mission::viper, true, nullptr, true};
  for (const bool reopened : {false, true}) names_once(moved, reopened);
}

// The page's own file: its record stripped, its chunk's bytes corrupted, a record that does not read, one naming no
// flight of the file, and one in another airframe's folder each make it a page made elsewhere once the file is opened
// again: named by no change.
TEST(PageRecord, APageWhoseRecordDoesNotReadIsAPageMadeElsewhere) {
  const auto chunk_at = [](const std::string& png) { return png.find("wendral-page") - 8; };
  struct Case {
    const char* what;
    std::function<std::string(std::string)> page;  // the page's bytes as the file holds them
  };
  const Case cases[] = {
      {"a PNG without the chunk", [&](std::string png) {
         const std::size_t at = chunk_at(png);
         const std::uint32_t length = (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                                      (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
         return png.erase(at, 12 + length);
       }},
      {"a chunk whose bytes were changed", [&](std::string png) {
         const std::size_t digest = png.find("\"printed\":\"", chunk_at(png)) + 11;
         png[digest] = png[digest] == '0' ? '1' : '0';
         return png;
       }},
      {"a record that does not read", [](std::string png) {
         return wendral::picture::with_text(std::move(png), "wendral-page", "{\"group_id\": 1,");
       }},
      {"a record naming no flight of the file", [](std::string png) {
         const std::string text = *wendral::picture::text_of(png, "wendral-page");
         json rec = json::parse(text);
         rec["group_name"] = "Viper 9";
         return wendral::picture::with_text(std::move(png), "wendral-page", rec.dump());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m;
    const json made = m.pages_of(m.viper);
    for (const json& p : made) m.set_page_bytes(p, c.page(m.page_bytes(p)));
    m.save_and_reopen();
    const json r = m.call("set_start_time", {{"hour", 6}});
    EXPECT_FALSE(r.contains("kneeboard_pages_stale")) << r.dump(1).substr(0, 2000);
    EXPECT_EQ(stale_sentences(m.call("validate", {}), "Viper 1"), 0u);
    for (const json& p : made) EXPECT_TRUE(m.mission().archive.members.find(p)) << p;
  }
  {
    SCOPED_TRACE("a page with its record in another airframe's folder");
    Mission m;
    const json made = m.pages_of(m.viper);
    const std::string card = made[0], moved = "KNEEBOARD/A-10C_2/IMAGES/Viper 1_card.png";
    m.mission().archive.add_member(moved, m.page_bytes(card));
    for (const json& p : made) m.mission().archive.remove_member(p);
    m.save_and_reopen();
    EXPECT_FALSE(m.call("set_start_time", {{"hour", 6}}).contains("kneeboard_pages_stale"));
    EXPECT_EQ(stale_sentences(m.call("validate", {}), "Viper 1"), 0u);
    const json deleted = m.call("delete_group", {{"group_id", m.viper}});
    EXPECT_FALSE(deleted.contains("kneeboard_pages_removed")) << deleted.dump(1);
    EXPECT_TRUE(m.mission().archive.members.find(moved));
  }
}

// A page the file holds in another airframe's folder under a flight's name (an A-10C_2 'Viper 1_card.png' beside the
// F-16C_50 flight 'Viper 1') is no page of that flight: its rename leaves it where it is and its deletion names it
// nowhere; and the editor's own page in the flight's folder is never named stale.
TEST(PageRecord, APageOfAnotherAirframesFolderIsNoPageOfTheFlightNamedLikeIt) {
  const std::string other = "KNEEBOARD/A-10C_2/IMAGES/Viper 1_card.png", own = "KNEEBOARD/F-16C_50/IMAGES/Viper 1_map.png";
  struct Case {
    const char* what;
    std::function<json(Mission&)> call;
    const char* key;  // what the reply would name the page in
  };
  const Case cases[] = {
      {"renamed", [](Mission& m) { return m.call("modify_group", {{"group_id", m.viper}, {"name", "Cobra 1"}}); },
       "kneeboard_pages_renamed"},
      {"deleted", [](Mission& m) { return m.call("delete_group", {{"group_id", m.viper}}); }, "warnings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission m;
    m.mission().archive.add_member(other, "the editor's A-10C page");
    m.mission().archive.add_member(own, "the editor's F-16C page");
    m.save_and_reopen();
    const json r = c.call(m);
    EXPECT_TRUE(m.mission().archive.members.find(other));
    EXPECT_EQ(r.value(c.key, json()).dump().find("A-10C_2"), std::string::npos) << r.dump(1);
    EXPECT_FALSE(r.contains("kneeboard_pages_stale")) << r.dump(1);
    EXPECT_EQ(stale_sentences(m.call("validate", {}), "page"), 0u);
  }
}

// set_raw_lua's published reply holds no key but its own: the first writing call after the bullseye moved in the
// mission's table is set_raw_lua's, whose reply never carries kneeboard_pages_stale, whether or not the client listed
// the tools first; validate names the pages.
TEST(PageRecord, SetRawLuasReplyNeverNamesPagesListedOrNot) {
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "after tools/list" : "without tools/list");
    register_types();
    wendral::App app = wendral::build_server(false);
    const auto call = [&](const std::string& tool, json args) {
      const mcp::CallResult r = app.server->call_tool()(tool, std::move(args));
      EXPECT_TRUE(r.structured.has_value()) << tool;
      return r.structured.value_or(json::object());
    };
    const std::string id = id_of(call("new_miz", {{"terrain", "Caucasus"}}));
    const json flight = call("create_cap_flight_v2", {{"session_id", id}, {"coalition", "blue"}, {"country", "USA"},
                                                      {"name", "Viper 1"}, {"aircraft_type", "F-16C_50"},
                                                      {"airdrome_id", BATUMI}, {"skill", "Client"}});
    call("add_flight_kneeboard", {{"session_id", id}, {"group_id", flight["group_id"]}});
    if (listed) (void)app.server->tools();
    move_bullseye(*app.pool->get(id).mission);
    const json r = call("set_raw_lua", {{"session_id", id}, {"path", "weather.enable_fog"}, {"value", true}});
    EXPECT_FALSE(r.contains("kneeboard_pages_stale")) << r.dump(1);
    EXPECT_EQ(stale_sentences(call("validate", {{"session_id", id}}), "Viper 1"), 1u);
  }
}

// Pages made for every player flight of each of the editor's own files, saved and opened again: nothing is named stale
// until something changes, the file's own pages never, and a change to the start time names each flight's pages.
TEST(PageRecord, EachEditorFilesPlayerFlightsPagesStayTrueThroughASaveAndAnOpen) {
  const fs::path folder = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no shared fixtures at " << folder;
  register_types();
  std::size_t paged = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".miz") continue;
    SCOPED_TRACE(entry.path().filename().string());
    TempDir dir;
    const std::string copy = (dir / "copy.miz").string(), saved = (dir / "saved.miz").string();
    fs::copy_file(entry.path(), copy);
    read_test::Server s;
    std::string id;
    try {
      id = s.app.pool->open(copy).session_id;
    } catch (const std::exception&) {
      continue;
    }
    const std::set<std::string> theirs = [&] {
      std::set<std::string> out;
      for (const auto& [path, member] : s.session(id).mission->archive.members)
        if (path.rfind("KNEEBOARD/", 0) == 0) out.insert(path);
      return out;
    }();
    json args = {{"session_id", id}, {"all_player_flights", true}, {"share_with_other_sides", true}};
    json made;
    try {
      made = *s.app.server->call_tool()("add_flight_kneeboard", args).structured;
    } catch (const mcp::ToolError&) {
      continue;  // no player flight, or one with no route
    }
    std::set<std::int64_t> flights;
    for (const json& f : made["flights"]) flights.insert(f["group_id"].get<std::int64_t>());
    paged += flights.size();
    EXPECT_EQ(stale_sentences(s.call("validate", {{"session_id", id}}), "kneeboard page"), 0u);
    EXPECT_EQ(stale_sentences(s.call("save_miz", {{"session_id", id}, {"path", saved}}), "kneeboard page"), 0u);
    const json opened = s.call("open_miz", {{"path", saved}});
    const std::string again = id_of(opened);
    EXPECT_EQ(stale_sentences(s.call("validate", {{"session_id", again}}), "kneeboard page"), 0u);
    const json quiet = s.call("set_briefing", {{"session_id", again}, {"description", "A quiet sortie."}});
    EXPECT_FALSE(quiet.contains("kneeboard_pages_stale")) << quiet.dump(1).substr(0, 2000);
    const std::int64_t hour = opened["mission"]["start_time"].get<std::int64_t>() / 3600 % 24;
    const json clock = s.call("set_start_time", {{"session_id", again}, {"hour", (hour + 7) % 24}});
    std::set<std::int64_t> named;
    for (const json& st : clock.value("kneeboard_pages_stale", json::array())) {
      named.insert(st["group_id"].get<std::int64_t>());
      for (const json& p : st["pages"]) EXPECT_FALSE(theirs.count(p.get<std::string>())) << p;
    }
    EXPECT_EQ(named, flights);
  }
  if (paged == 0) GTEST_SKIP() << "no editor file holds a player flight with a route";
}

}  // namespace
