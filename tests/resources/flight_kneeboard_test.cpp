// add_flight_kneeboard: the card's values read from the mission, the pages stored, listed, replaced and
// removed as any per-airframe page, who else sees them, and the refusals, each leaving the mission as it was.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <fstream>

#include "../read/support.h"
#include "new_mission.h"
#include "../support/test_env.h"
#include "kestrix/limits.h"
#include "mcp/limits.h"
#include "kestrix/lua_table.h"
#include "kestrix/terrain.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/placement/ground_height.h"
#include "wendral/routes/route_eta.h"
#include "wendral/tools/resources/flight_card.h"
#include "wendral/tools/resources/flight_pages.h"
#include "wendral/tools/resources/page_sides.h"
#include "wendral/picture/map_render.h"

namespace {

using namespace read_test;
namespace fp = wendral::tools::resources::flight_pages;
using test_support::TempDir;

constexpr std::int64_t BATUMI = 22, KOBULETI = 24, BESLAN = 32;

Value num(double v) { return Value(v); }
Value integer(std::int64_t v) { return Value(v); }

// A waypoint as the editor stores one.
TableRef point(double x, double y, const std::string& type, const std::string& action, double alt, double speed) {
  auto wp = Table::make();
  wp->set("alt", num(alt));
  wp->set("alt_type", "BARO");
  wp->set("type", type);
  wp->set("action", action);
  wp->set("x", num(x));
  wp->set("y", num(y));
  wp->set("speed", num(speed));
  wp->set("ETA", num(0));
  wp->set("ETA_locked", false);
  wp->set("speed_locked", true);
  wp->set("name", "");
  return wp;
}

void set_route(Table& group, const std::vector<TableRef>& points) {
  auto list = Table::make();
  for (const TableRef& p : points) list->push_back(p);
  auto route = Table::make();
  route->set("points", list);
  group.set("route", route);
}

// A unit's western callsign {1, flight, member, name=...}.
TableRef callsign(std::int64_t flight, std::int64_t member, const std::string& name) {
  auto c = Table::make();
  c->push_back(integer(1));
  c->push_back(integer(flight));
  c->push_back(integer(member));
  c->set("name", name);
  return c;
}

TableRef task(const std::string& id, TableRef params) {
  auto t = Table::make();
  t->set("id", id);
  t->set("params", params);
  return t;
}

// A wrapped command as a waypoint's task list holds one.
TableRef wrapped(const std::string& id, TableRef params) {
  auto action = Table::make();
  action->set("id", id);
  action->set("params", params);
  auto outer = Table::make();
  outer->set("action", action);
  return task("WrappedAction", outer);
}

void set_tasks(Table& wp, const std::vector<TableRef>& tasks) {
  auto list = Table::make();
  for (const TableRef& t : tasks) list->push_back(t);
  auto params = Table::make();
  params->set("tasks", list);
  wp.set("task", task("ComboTask", params));
}

struct Fixture : resources_test::NewMission {
  kestrix::Point batumi, kobuleti;
  // The route's second and third waypoints: 10' of latitude north of the first, then 0.2° of longitude east.
  kestrix::LatLng turn{42.0, 41.5}, east{42.0 + 10.0 / 60.0, 41.5};
  Fixture() {
    static const bool types = (wendral::aircraft_registry::register_types(), true);
    (void)types;
    kestrix::Mission& m = mission();
    batumi = wendral::airport_of(m, BATUMI)->position;
    kobuleti = wendral::airport_of(m, KOBULETI)->position;
    TableRef viper = add_group(m, "blue", "USA", "plane", 101, "Viper 1",
                               {{1001, batumi.x, batumi.y, "Client"}, {1002, batumi.x, batumi.y, "High"}});
    int n = 0;
    for (const kestrix::Unit& u : kestrix::Group(viper).units()) {
      u.node()->set("type", "F-16C_50");
      ++n;
      u.node()->set("callsign", callsign(1, n, "Enfield1" + std::to_string(n)));
      u.node()->set("onboard_num", n == 1 ? "010" : "011");
    }
    const kestrix::Unit lead = kestrix::Group(viper).units().front();
    auto channels = Table::make();
    channels->set(std::int64_t{1}, num(305.0));
    channels->set(std::int64_t{2}, num(264.0));
    auto radio1 = Table::make();
    radio1->set("channels", channels);
    auto radios = Table::make();
    radios->push_back(radio1);
    lead.node()->set("Radio", radios);
    viper->set("frequency", num(251.0));
    viper->set("modulation", integer(0));
    const kestrix::Point t = kestrix::Point::from_latlng(turn, m.terrain->projection());
    const kestrix::Point e = kestrix::Point::from_latlng(east, m.terrain->projection());
    TableRef wp0 = point(batumi.x, batumi.y, "TakeOffParking", "From Parking Area", 10, 0);
    wp0->set("airdromeId", integer(BATUMI));
    TableRef land = point(kobuleti.x, kobuleti.y, "Land", "Landing", 20, 150);
    land->set("airdromeId", integer(KOBULETI));
    set_route(*viper, {wp0, point(t.x, t.y, "Turning Point", "Turning Point", 6096, 200),
                       point(e.x, e.y, "Turning Point", "Turning Point", 6096, 200), land});

    TableRef tanker = add_group(m, "blue", "USA", "plane", 102, "Texaco", {{1003, t.x, t.y}});
    kestrix::Group(tanker).units().front().node()->set("type", "KC-135");
    kestrix::Group(tanker).units().front().node()->set("callsign", callsign(1, 1, "Texaco11"));
    TableRef track = point(t.x, t.y, "Turning Point", "Turning Point", 7000, 200);
    auto beacon = Table::make();
    beacon->set("channel", integer(51));
    beacon->set("modeChannel", "Y");
    auto freq = Table::make();
    freq->set("frequency", num(317500000.0));
    set_tasks(*track, {wrapped("ActivateBeacon", beacon), wrapped("SetFrequency", freq)});
    set_route(*tanker, {track, point(e.x, e.y, "Turning Point", "Turning Point", 7000, 200)});

    TableRef jtac = add_group(m, "blue", "USA", "vehicle", 103, "Axeman", {{1004, t.x, t.y}});
    kestrix::Group(jtac).units().front().node()->set("type", "HMMWV");
    TableRef post = point(t.x, t.y, "Turning Point", "Off Road", 0, 0);
    auto fac = Table::make();
    fac->set("frequency", num(133000000.0));
    fac->set("modulation", integer(0));
    set_tasks(*post, {task("FAC", fac)});
    set_route(*jtac, {post});

    // Another flight of the type on the same side, a red flight of another type, and a red tanker the blue card must
    // not list.
    TableRef wingmen = add_group(m, "blue", "USA", "plane", 104, "Viper 2", {{1005, batumi.x, batumi.y}});
    kestrix::Group(wingmen).units().front().node()->set("type", "F-16C_50");
    set_route(*wingmen, {point(t.x, t.y, "Turning Point", "Turning Point", 5000, 200)});
    TableRef red = add_group(m, "red", "Russia", "plane", 105, "Red Viper", {{1006, e.x, e.y}});
    kestrix::Group(red).units().front().node()->set("type", "MiG-29S");
    set_route(*red, {point(e.x, e.y, "Turning Point", "Turning Point", 5000, 200)});
    TableRef red_tanker = add_group(m, "red", "Russia", "plane", 106, "Red Tanker", {{1007, e.x, e.y}});
    kestrix::Group(red_tanker).units().front().node()->set("type", "IL-78M");
    set_route(*red_tanker, {point(e.x, e.y, "Turning Point", "Turning Point", 5000, 200)});

    TableRef tanks = add_group(m, "blue", "USA", "vehicle", 107, "Tanks", {{1008, t.x, t.y}});
    kestrix::Group(tanks).units().front().node()->set("type", "M-1 Abrams");
    set_route(*tanks, {point(t.x, t.y, "Turning Point", "Off Road", 0, 0)});
    TableRef parked = add_group(m, "blue", "USA", "plane", 108, "Parked", {{1009, batumi.x, batumi.y}});
    kestrix::Group(parked).units().front().node()->set("type", "A-10C_2");
  }
  // The whole mission: its tables, the archive's members and lists, and whether it is marked changed.
  std::string whole() {
    const kestrix::Mission& m = mission();
    std::string out = kestrix::dumps(Value(m.mission)) + kestrix::dumps(Value(m.options)) +
                      kestrix::dumps(Value(m.warehouses));
    for (const auto& [path, bytes] : m.archive.members) out += "\n" + path + " " + std::to_string(std::hash<std::string>{}(bytes.bytes()));
    for (const auto& [key, list] : m.archive.pictures)
      for (const std::string& k : list) out += "\n" + key + " " + k;
    for (const std::string& f : m.archive.folders) out += "\nfolder " + f;
    return out + (server.session(id).dirty ? "\ndirty" : "\nclean");
  }
};

json section(const json& card, const std::string& title) {
  for (const json& s : card["sections"])
    if (s["title"] == title) return s;
  ADD_FAILURE() << "no section " << title << " in " << card.dump();
  return json::object();
}

// The red flight 'Red Viper' (group 105) made an F-16C_50 a player can take: another side's pilots of Viper 1's type.
void red_viper_of_a_player(Fixture& f) {
  const kestrix::Unit red = wendral::naming::_find_group(f.mission(), 105).group.units().front();
  red.node()->set("type", "F-16C_50");
  red.node()->set("skill", "Client");
}

std::string row_value(const json& sec, const std::string& label, int column) {
  for (const json& r : sec["rows"])
    if (r[0] == label) return r[column];
  ADD_FAILURE() << "no row " << label << " in " << sec.dump();
  return "";
}

// A PNG decoded as a viewer reads it: its size and each pixel as 0xRRGGBB.
struct Decoded {
  int width = -1, height = -1;
  std::vector<std::uint32_t> pixels;
  std::size_t count(std::uint32_t rgb) const { return static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), rgb)); }
};

Decoded decode(const std::string& bytes) {
  struct Reader {
    const std::string& data;
    std::size_t at = 0;
  } reader{bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* out, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->at + length > r->data.size()) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(r->data.data() + r->at, length, out);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  Decoded d;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(s),
                                                      cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(rgb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(rgb);
    d.width = cairo_image_surface_get_width(rgb);
    d.height = cairo_image_surface_get_height(rgb);
    const int stride = cairo_image_surface_get_stride(rgb);
    const unsigned char* data = cairo_image_surface_get_data(rgb);
    for (int row = 0; row < d.height; ++row)
      for (int col = 0; col < d.width; ++col)
        d.pixels.push_back(*reinterpret_cast<const std::uint32_t*>(data + row * stride + 4 * col) & 0xffffff);
    cairo_surface_destroy(rgb);
  }
  cairo_surface_destroy(s);
  return d;
}

std::pair<int, int> png_size(const std::string& bytes) {
  const Decoded d = decode(bytes);
  return {d.width, d.height};
}

std::vector<std::string> said(const json& reply, const char* list = "warnings") {
  std::vector<std::string> out;
  if (!reply.contains(list)) return out;
  for (const json& w : reply[list]) out.push_back(w.is_string() ? w.get<std::string>() : w.value("message", w.dump()));
  return out;
}

std::size_t naming(const std::vector<std::string>& sentences, const std::string& text) {
  return static_cast<std::size_t>(std::count_if(sentences.begin(), sentences.end(),
                                                [&](const std::string& s) { return s.find(text) != std::string::npos; }));
}

std::string clock(double seconds) {
  const long t = std::lround(seconds) % 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", t / 3600, (t / 60) % 60, t % 60);
  return buf;
}

}  // namespace

TEST(FlightKneeboard, TheCardPrintsWhatTheMissionHolds) {
  Fixture f;
  json r = f.call("add_flight_kneeboard", {{"group_name", "Viper 1"}, {"pages", {"card"}}});
  ASSERT_EQ(r["flights"].size(), 1u);
  const json card = r["flights"][0]["card"];
  EXPECT_EQ(card["title"], "Viper 1");
  EXPECT_NE(card["subtitle"].get<std::string>().find("F-16C_50"), std::string::npos) << card["subtitle"];
  EXPECT_NE(card["subtitle"].get<std::string>().find("Enfield 1"), std::string::npos) << card["subtitle"];

  const json crew = section(card, "Flight");
  EXPECT_EQ(crew["rows"], json::parse(R"([["1", "Viper 1-1", "Enfield 1-1", "Client", "010"],
                                          ["2", "Viper 1-2", "Enfield 1-2", "High", "011"]])"));

  const json fields = section(card, "Departure and arrival");
  EXPECT_EQ(row_value(fields, "Field", 1), "Batumi");
  EXPECT_EQ(row_value(fields, "Field", 2), "Kobuleti");
  const kestrix::Airport& batumi = *wendral::airport_of(f.mission(), BATUMI);
  for (const kestrix::Runway& rw : batumi.runways)
    EXPECT_NE(row_value(fields, "Runways", 1).find(rw.main.name), std::string::npos) << row_value(fields, "Runways", 1);
  // Each band of the tower with its modulation, AM on each as the game's radio tables give it (the low VHF band too).
  ASSERT_TRUE(batumi.atc_radio && batumi.atc_radio->uhf_hz && batumi.atc_radio->vhf_low_hz);
  std::string tower;
  const std::pair<std::optional<std::int64_t>, const char*> bands[] = {{batumi.atc_radio->hf_hz, "AM"},
                                                                       {batumi.atc_radio->vhf_low_hz, "AM"},
                                                                       {batumi.atc_radio->vhf_high_hz, "AM"},
                                                                       {batumi.atc_radio->uhf_hz, "AM"}};
  for (const auto& [hz, modulation] : bands) {
    if (!hz || *hz == 0) continue;
    char one[48];
    std::snprintf(one, sizeof one, "%.3f MHz %s", *hz / 1e6, modulation);
    tower += (tower.empty() ? "" : ", ") + std::string(one);
  }
  EXPECT_EQ(row_value(fields, "Tower", 1), tower);
  EXPECT_EQ(row_value(fields, "Elevation", 1), "unknown");  // no terrain pack
  // No installed game: its beacon table is not read, so no ILS is known.
  EXPECT_EQ(row_value(fields, "ILS", 1), "unknown");

  // The route: waypoint 1 to 2 is 10' of latitude due north, 2 to 3 runs on to the landing.
  const json route = section(card, "Route");
  ASSERT_EQ(route["rows"].size(), 4u);
  const json wp1 = route["rows"][1], wp2 = route["rows"][2];
  EXPECT_EQ(wp1[3], "20000 ft MSL");
  EXPECT_EQ(wp1[4], "389 kt");
  EXPECT_EQ(wp2[5], "000°");
  EXPECT_EQ(wp2[6], "10.0 nm");
  EXPECT_EQ(route["rows"][0][5], "");  // no leg into waypoint 0
  const kestrix::StartTimeReading start = f.mission().start_time();
  ASSERT_TRUE(start.time);
  const double start_s = start.time->hour * 3600.0 + start.time->minute * 60.0 + start.time->second;
  EXPECT_EQ(route["rows"][0][7], clock(start_s));

  const json where = section(card, "Waypoint positions");
  EXPECT_EQ(where["rows"][1][1], "N42°00.000' E041°30.000'");
  EXPECT_EQ(where["rows"][2][1], "N42°10.000' E041°30.000'");
  EXPECT_EQ(where["rows"][1][2].get<std::string>().substr(0, 4), "37T ");
  EXPECT_EQ(where["rows"][1][2].get<std::string>().size(), std::string("37T GG 12345 67890").size());

  const json presets = section(card, "Radio presets of the lead");
  EXPECT_EQ(presets["columns"], json::array({"Ch", "Radio 1 (MHz)"}));
  EXPECT_EQ(presets["rows"], json::parse(R"([["1", "305.000"], ["2", "264.000"]])"));

  // The side's support: the tanker with its TACAN and frequency, the JTAC; never the other side's tanker.
  const json comms = section(card, "Frequencies and support");
  EXPECT_EQ(comms["rows"], json::parse(R"([["own flight", "Enfield 1", "251.000 MHz AM", "", ""],
                                           ["tanker", "Texaco 1", "317.500 MHz", "51Y", "22966 ft"],
                                           ["JTAC", "Axeman", "133.000 MHz AM", "", ""]])"));
  EXPECT_NE(section(card, "Bullseye")["rows"][0][1].get<std::string>().find("°"), std::string::npos);
}

TEST(FlightKneeboard, MetricUnitsAndTheFieldElevationFromTheGround) {
  Fixture f;
  wendral::flight_common::ScopedHeightSource ground(
      [](const std::string&, double, double) -> std::optional<double> { return 10.0; });
  json r = f.call("add_flight_kneeboard", {{"group_id", 101}, {"units", "metric"}, {"pages", {"card"}}});
  const json card = r["flights"][0]["card"];
  const json route = section(card, "Route");
  EXPECT_EQ(route["rows"][1][3], "6096 m MSL");
  EXPECT_EQ(route["rows"][1][4], "720 km/h");
  EXPECT_EQ(route["rows"][2][6], "18.5 km");
  EXPECT_EQ(row_value(section(card, "Departure and arrival"), "Elevation", 1), "10 m");
}

TEST(FlightKneeboard, IlsFromTheInstalledGamesBeaconsOnly) {
  Fixture f;
  TempDir dir;
  test_support::EnvGuard install("DCS_INSTALL_PATH", dir.install("dcs").c_str());
  const kestrix::Airport& batumi = *wendral::airport_of(f.mission(), BATUMI);
  // A localizer beyond the far end of the runway whose approach heading is the first runway's.
  const kestrix::Runway& rw = batumi.runways.front();
  char record[512];
  std::snprintf(record, sizeof record,
                "beacons = {\n\t{\n\t\tdisplay_name = _('Batumi');\n\t\tbeaconId = 'airfield22_0';\n\t\ttype = "
                "BEACON_TYPE_ILS_LOCALIZER;\n\t\tcallsign = 'ILU';\n\t\tfrequency = 110300000.000000;\n\t\tposition = "
                "{ %f, 10.0, %f };\n\t\tdirection = %f;\n\t};\n};\n",
                batumi.position.x, batumi.position.y, rw.main.heading - 180.0);
  dir.file("dcs/Mods/terrains/Caucasus/Beacons.lua", record);
  json r = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}});
  const json fields = section(r["flights"][0]["card"], "Departure and arrival");
  EXPECT_EQ(row_value(fields, "ILS", 1), rw.main.name + " ILU 110.30");
  EXPECT_EQ(row_value(fields, "ILS", 2), "none");  // Kobuleti has none in this file
}

// A map whose airfields carry no TACAN of their own, with no game's beacon table read for it: the card says
// "unknown", as list_airfields does, never "none".
TEST(FlightKneeboard, ATacanAndAnIlsNoDataGivesAreUnknown) {
  static const bool types = (wendral::aircraft_registry::register_types(), true);
  (void)types;
  read_test::Server server;
  const mcp::json made = server.call("new_miz", {{"terrain", "Kola"}});
  const std::string id = (made.contains("mission_id") ? made["mission_id"] : made["session_id"]).get<std::string>();
  kestrix::Mission& m = *server.session(id).mission;
  const kestrix::Airport& field = *m.terrain->airport_list().front();
  TableRef flight = add_group(m, "blue", "USA", "plane", 101, "Viper 1", {{1001, field.position.x, field.position.y}});
  kestrix::Group(flight).units().front().node()->set("type", "F-16C_50");
  TableRef wp0 = point(field.position.x, field.position.y, "TakeOffParking", "From Parking Area", 10, 0);
  wp0->set("airdromeId", integer(field.id));
  set_route(*flight, {wp0, point(field.position.x + 20000, field.position.y, "Turning Point", "Turning Point", 5000, 200)});
  const mcp::json airfields = server.call("list_airfields", {{"session_id", id}});
  mcp::json listed;
  for (const mcp::json& a : airfields.is_array() ? airfields : airfields["airfields"])
    if (a["id"] == field.id) listed = a;
  ASSERT_EQ(listed["tacan_status"], "unknown") << listed.dump();
  const mcp::json r = server.call("add_flight_kneeboard", {{"session_id", id}, {"group_id", 101}, {"pages", {"card"}}});
  const json fields = section(r["flights"][0]["card"], "Departure and arrival");
  EXPECT_EQ(row_value(fields, "Field", 1), field.name);
  EXPECT_EQ(row_value(fields, "TACAN", 1), "unknown");
  EXPECT_EQ(row_value(fields, "ILS", 1), "unknown");
}

TEST(FlightKneeboard, PagesStoredListedReplacedAndRemoved) {
  Fixture f;
  json r = f.call("add_flight_kneeboard", {{"group_name", "Viper 1"}, {"pages", {"card"}}});
  const json pages = r["flights"][0]["pages"];
  ASSERT_GE(pages.size(), 1u);
  EXPECT_EQ(pages[0]["zip_path"], "KNEEBOARD/F-16C_50/IMAGES/Viper 1_card.png");
  EXPECT_EQ(r["flights"][0]["needs_in_sim_confirmation"], true);
  json paths = json::array();
  for (const json& p : pages) {
    paths.push_back(p["zip_path"]);
    EXPECT_EQ(png_size(f.mission().archive.members.find(p["zip_path"].get<std::string>())->bytes()),
              std::make_pair(768, 1024));
  }
  // Another page of the airframe is left alone by a second call, which replaces only the flight's own pages.
  const std::string other = "KNEEBOARD/F-16C_50/IMAGES/Viper 1_notes.png";
  f.mission().archive.add_member(other, "page");
  json again = f.call("add_flight_kneeboard", {{"group_name", "Viper 1"}, {"pages", {"card"}}});
  EXPECT_EQ(again["flights"][0]["replaced"], paths);
  const json list = f.call("list_kneeboards", {});
  EXPECT_EQ(list["kneeboard_count"], pages.size() + 1);
  EXPECT_EQ(list["per_airframe"][0]["aircraft_id"], "F-16C_50");
  f.call("remove_kneeboard", {{"zip_path", pages[0]["zip_path"]}});
  EXPECT_EQ(f.call("list_kneeboards", {})["kneeboard_count"], pages.size());
  EXPECT_TRUE(f.mission().archive.members.contains(other));
}

TEST(FlightKneeboard, ALongRouteGoesOnOverMorePagesAndAShorterOneTakesThemBack) {
  Fixture f;
  Table& viper = *wendral::naming::_find_group(f.mission(), 101).group.node();
  std::vector<TableRef> points;
  for (int i = 0; i < 60; ++i) points.push_back(point(f.batumi.x + 5000.0 * i, f.batumi.y, "Turning Point", "Turning Point", 3000, 200));
  set_route(viper, points);
  json r = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}});
  const json pages = r["flights"][0]["pages"];
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(pages[1]["filename"], "Viper 1_card_2.png");
  EXPECT_EQ(section(r["flights"][0]["card"], "Route")["rows"].size(), 60u);  // every row, over the pages
  for (const json& p : pages) EXPECT_EQ(png_size(f.mission().archive.members.find(p["zip_path"].get<std::string>())->bytes()), std::make_pair(768, 1024));
  points.resize(3);
  set_route(viper, points);
  json shorter = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}});
  EXPECT_EQ(shorter["flights"][0]["pages"].size(), 1u);
  EXPECT_EQ(shorter["flights"][0]["replaced"].size(), pages.size());
  EXPECT_EQ(f.call("list_kneeboards", {})["kneeboard_count"], 1);
}

TEST(FlightKneeboard, SeenByEveryOtherFlightOfTheTypeWithAWarningForAnotherSide) {
  Fixture f;
  red_viper_of_a_player(f);
  wendral::naming::_find_group(f.mission(), 104).group.units().front().node()->set("skill", "Client");
  json r = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}, {"share_with_other_sides", true}});
  EXPECT_EQ(r["flights"][0]["seen_by"], json::parse(R"([{"group_id": 104, "group_name": "Viper 2", "coalition": "blue"},
                                                      {"group_id": 105, "group_name": "Red Viper", "coalition": "red"}])"));
  ASSERT_EQ(r["warnings"].size(), 1u);
  EXPECT_NE(r["warnings"][0].get<std::string>().find("'Red Viper'"), std::string::npos) << r["warnings"];
}

TEST(FlightKneeboard, AllPlayerFlightsAreTheFlightsWithAClientOrPlayer) {
  Fixture f;
  json r = f.call("add_flight_kneeboard", {{"all_player_flights", true}, {"pages", {"card"}}});
  ASSERT_EQ(r["flights"].size(), 1u);
  EXPECT_EQ(r["flights"][0]["group_id"], 101);
}

TEST(FlightKneeboard, FileNamesHoldNoCharacterAFileNameCannotAndStayApart) {
  EXPECT_EQ(fp::safe_file_name("A/B: \"c\"?*<>|\\ x. "), "A_B_ _c_______ x");
  EXPECT_EQ(fp::safe_file_name("Гроза 1"), "Гроза 1");
  EXPECT_EQ(fp::safe_file_name("..."), "flight");
  Fixture f;
  TableRef twin = add_group(f.mission(), "blue", "USA", "plane", 109, "Viper:1", {{1010, f.batumi.x, f.batumi.y}});
  kestrix::Group(twin).units().front().node()->set("type", "F-16C_50");
  set_route(*twin, {point(f.batumi.x, f.batumi.y, "Turning Point", "Turning Point", 3000, 200)});
  const json a = f.call("add_flight_kneeboard", {{"group_name", "Viper:1"}, {"pages", {"card"}}});
  EXPECT_EQ(a["flights"][0]["pages"][0]["filename"], "Viper_1_card.png");
  // 'Viper 1' keeps its own name; 'Viper:1' and a flight named 'Viper_1' would share one and take their ids.
  TableRef clash = add_group(f.mission(), "blue", "USA", "plane", 110, "Viper_1", {{1011, f.batumi.x, f.batumi.y}});
  kestrix::Group(clash).units().front().node()->set("type", "F-16C_50");
  set_route(*clash, {point(f.batumi.x, f.batumi.y, "Turning Point", "Turning Point", 3000, 200)});
  const json b = f.call("add_flight_kneeboard", {{"group_name", "Viper_1"}, {"pages", {"card"}}});
  EXPECT_EQ(b["flights"][0]["pages"][0]["filename"], "Viper_1_110_card.png");
  EXPECT_TRUE(f.mission().archive.members.contains("KNEEBOARD/F-16C_50/IMAGES/Viper_1_card.png"));
  EXPECT_TRUE(fp::is_page_of("Viper_card_12.png", "Viper"));
  for (const char* other : {"Viper_card_.png", "Viper_card_02.png", "Viper_cards.png", "Viper 2_card.png"})
    EXPECT_FALSE(fp::is_page_of(other, "Viper")) << other;
}

TEST(FlightKneeboard, RefusalsChangeNothing) {
  struct Case {
    json args;
    std::string words;
  };
  const std::vector<Case> cases = {
      {{{"group_id", 107}}, "is a vehicle group"},
      {{{"group_id", 108}}, "has no route"},
      {{{"group_id", 999}}, "group_id 999 is not a group in this mission"},
      {{{"group_name", "Nobody"}}, "group_name 'Nobody' is not a group in this mission"},
      {{{"group_id", 101}, {"units", "furlongs"}}, "units must be 'imperial'"},
      {{{"group_id", 101}, {"pages", {"card", "chart"}}}, "pages may hold 'card' and 'map', not 'chart'"},
      {{{"group_id", 101}, {"pages", json::array()}}, "pages must name at least one"},
      {json::object(), "Give exactly one of group_id, group_name or all_player_flights"},
      {{{"group_id", 101}, {"group_name", "Viper 1"}}, "Give exactly one of"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const std::string before = f.whole();
    const std::string refusal = f.refuse("add_flight_kneeboard", c.args);
    EXPECT_NE(refusal.find(c.words), std::string::npos) << c.args.dump() << ": " << refusal;
    EXPECT_EQ(f.whole(), before) << c.args.dump();
  }
  // A mission whose flights hold no Client or Player unit.
  Fixture f;
  wendral::naming::_find_group(f.mission(), 101).group.units().front().node()->set("skill", "Excellent");
  const std::string before = f.whole();
  EXPECT_NE(f.refuse("add_flight_kneeboard", {{"all_player_flights", true}}).find("no flight with a Client or Player"),
            std::string::npos);
  EXPECT_EQ(f.whole(), before);
}

// The pages go into the mission file only while its members stay within what the mission reader unpacks: pages that
// would pass it are refused with the mission as it was, and pages replacing their own of the same size still fit.
TEST(FlightKneeboard, PagesPastTheFilesUnpackLimitAreRefused) {
  Fixture f;
  const json args = {{"group_name", "Viper 1"}, {"pages", {"card"}}};
  f.call("add_flight_kneeboard", args);
  std::uint64_t held = 0;
  for (const auto& [path, bytes] : f.mission().archive.members) held += bytes.size();
  // Filled to 10 bytes under the limit: the same pages again add nothing; another flight's would pass it.
  f.mission().archive.add_member("l10n/DEFAULT/filler.bin", std::string(kestrix::kMaxUnpackedBytes - held - 10, 'x'));
  f.call("add_flight_kneeboard", args);
  const std::string before = f.whole();
  const std::string refusal = f.refuse("add_flight_kneeboard", {{"group_name", "Viper 2"}, {"pages", {"card"}}});
  EXPECT_NE(refusal.find("past the limit of 536870912 bytes the mission reader unpacks"), std::string::npos) << refusal;
  EXPECT_EQ(f.whole(), before);
}

TEST(FlightKneeboard, AShipOrAFarpIsTheFieldWithItsOwnFrequency) {
  Fixture f;
  kestrix::Mission& m = f.mission();
  TableRef ship = add_group(m, "blue", "USA", "ship", 120, "Carrier", {{1020, f.kobuleti.x - 30000, f.kobuleti.y}});
  kestrix::Group(ship).units().front().node()->set("type", "CVN_71");
  kestrix::Group(ship).units().front().node()->set("frequency", num(127500000.0));
  kestrix::Group(ship).units().front().node()->set("modulation", integer(0));
  TableRef farp = add_group(m, "blue", "USA", "static", 121, "London", {{1021, f.batumi.x + 2000, f.batumi.y}});
  kestrix::Group(farp).units().front().node()->set("type", "FARP");
  kestrix::Group(farp).units().front().node()->set("heliport_frequency", "127.5");
  Table& viper = *wendral::naming::_find_group(m, 101).group.node();
  std::vector<TableRef> points = wendral::route_points::of(viper);
  points.front()->set("linkUnit", integer(1020));
  points.front()->set("helipadId", integer(1020));
  points.back()->set("linkUnit", integer(1021));
  points.back()->set("helipadId", integer(1021));
  const json fields = section(f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}})["flights"][0]["card"],
                              "Departure and arrival");
  EXPECT_EQ(row_value(fields, "Field", 1), "Carrier-1 (ship)");
  EXPECT_EQ(row_value(fields, "Tower", 1), "127.500 MHz AM");
  EXPECT_EQ(row_value(fields, "Field", 2), "London-1 (FARP)");
  EXPECT_EQ(row_value(fields, "Tower", 2), "127.500 MHz AM");
}

// A start and a landing stored by their types alone, with no action, are read as the start reader reads them: the
// card's Action cells name the editor's actions and its arrival is the landing's airfield.
TEST(FlightKneeboard, AStartAndALandingStoredByTheirTypesAloneShowTheirActions) {
  Fixture f;
  Table& viper = *wendral::naming::_find_group(f.mission(), 101).group.node();
  std::vector<TableRef> points = wendral::route_points::of(viper);
  points.front()->erase("action");
  points.back()->erase("action");
  const json card = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}})["flights"][0]["card"];
  const json rows = section(card, "Route")["rows"];
  EXPECT_EQ(rows[0][2], "From Parking Area");
  EXPECT_EQ(rows[3][2], "Landing");
  EXPECT_EQ(row_value(section(card, "Departure and arrival"), "Field", 2), "Kobuleti");
}

TEST(FlightKneeboard, TheMapPageDrawsTheRouteInItsSidesColourAndNoOtherSide) {
  Fixture f;
  json r = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"map"}}});
  const json page = r["flights"][0]["pages"][0];
  EXPECT_EQ(page["filename"], "Viper 1_map.png");
  const Decoded map = decode(f.mission().archive.members.find(page["zip_path"].get<std::string>())->bytes());
  ASSERT_EQ(std::make_pair(map.width, map.height), std::make_pair(768, 1024));
  // The route and the flight's symbols in blue, far more than the legend's swatch alone; the red flight that
  // stands on the route is left out.
  EXPECT_GT(map.count(0x1f5fd0), 500u);
  EXPECT_EQ(map.count(0xd02828), 0u);
}

// The map page is the flight's own route: another flight's route crossing the page is not drawn on it, so the
// pilot reads one line and one set of waypoint numbers.
TEST(FlightKneeboard, TheMapPageDrawsTheFlightsOwnRouteAlone) {
  auto blue_on_map = [](Fixture& f) {
    json r = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"map"}}});
    const json page = r["flights"][0]["pages"][0];
    return decode(f.mission().archive.members.find(page["zip_path"].get<std::string>())->bytes()).count(0x1f5fd0);
  };
  Fixture alone;
  Fixture crossed;
  kestrix::Mission& m = crossed.mission();
  const kestrix::Point w = kestrix::Point::from_latlng({41.85, 39.5}, m.terrain->projection());
  const kestrix::Point e = kestrix::Point::from_latlng({41.85, 43.5}, m.terrain->projection());
  TableRef stray = add_group(m, "blue", "USA", "plane", 130, "Stray", {{1030, w.x, w.y}});
  set_route(*stray, {point(w.x, w.y, "Turning Point", "Turning Point", 5000, 200),
                     point(e.x, e.y, "Turning Point", "Turning Point", 5000, 200)});
  EXPECT_EQ(blue_on_map(crossed), blue_on_map(alone));
}

// Each leg's course is its true course at the leg's start, 000° to 359°, whichever way the leg runs; the column
// says it is true, and the time column names the clock it reads.
TEST(FlightKneeboard, EachLegsCourseReadsFrom000To359) {
  struct Case {
    const char* way;
    kestrix::LatLng to;
    const char* course;
  } cases[] = {{"north", {42.0 + 10.0 / 60.0, 41.5}, "000°"},
               {"east", {42.0, 41.7}, "090°"},
               {"south", {42.0 - 10.0 / 60.0, 41.5}, "180°"},
               {"west", {42.0, 41.3}, "270°"},
               {"south-west", {41.9, 41.36}, "226°"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    Fixture f;
    kestrix::Mission& m = f.mission();
    const kestrix::Point from = kestrix::Point::from_latlng(f.turn, m.terrain->projection());
    const kestrix::Point to = kestrix::Point::from_latlng(c.to, m.terrain->projection());
    set_route(*wendral::naming::_find_group(m, 101).group.node(),
              {point(from.x, from.y, "Turning Point", "Turning Point", 3000, 200),
               point(to.x, to.y, "Turning Point", "Turning Point", 3000, 200)});
    const json route = section(f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}})["flights"][0]["card"], "Route");
    EXPECT_EQ(route["rows"][1][5], c.course);
    EXPECT_EQ(route["columns"], json::array({"WP", "Name", "Action", "Altitude", "Speed", "Course (T)", "Leg", "Time (local, UTC+4)"}));
  }
}

// A ship's TACAN and ICLS are the beacon tasks its group holds for that ship, read as an airfield's are; a beacon
// of another ship of the group is not its own.
TEST(FlightKneeboard, AShipsBeaconsAreItsTacanAndIcls) {
  struct Case {
    const char* what;
    std::int64_t beacon_unit;
    const char* tacan;
    const char* icls;
  } cases[] = {{"the carrier's own beacons", 1020, "1X TKR", "ICLS 11"},
               {"the beacons of its escort", 1022, "none", "none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    kestrix::Mission& m = f.mission();
    TableRef ship = add_group(m, "blue", "USA", "ship", 120, "Carrier",
                              {{1020, f.kobuleti.x - 30000, f.kobuleti.y}, {1022, f.kobuleti.x - 31000, f.kobuleti.y}});
    for (const kestrix::Unit& u : kestrix::Group(ship).units()) u.node()->set("type", "CVN_71");
    TableRef at_sea = point(f.kobuleti.x - 30000, f.kobuleti.y, "Turning Point", "Turning Point", 0, 0);
    auto tacan = Table::make();
    tacan->set("type", integer(4));
    tacan->set("AA", false);
    tacan->set("callsign", "TKR");
    tacan->set("modeChannel", "X");
    tacan->set("channel", integer(1));
    tacan->set("system", integer(3));
    tacan->set("unitId", integer(c.beacon_unit));
    tacan->set("bearing", true);
    tacan->set("frequency", num(962000000.0));
    auto icls = Table::make();
    icls->set("type", integer(131584));
    icls->set("channel", integer(11));
    icls->set("unitId", integer(c.beacon_unit));
    set_tasks(*at_sea, {wrapped("ActivateBeacon", tacan), wrapped("ActivateICLS", icls)});
    set_route(*ship, {at_sea});
    std::vector<TableRef> points = wendral::route_points::of(*wendral::naming::_find_group(m, 101).group.node());
    points.back()->set("linkUnit", integer(1020));
    points.back()->set("helipadId", integer(1020));
    const json fields =
        section(f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}})["flights"][0]["card"],
                "Departure and arrival");
    EXPECT_EQ(row_value(fields, "Field", 2), "Carrier-1 (ship)");
    EXPECT_EQ(row_value(fields, "TACAN", 2), c.tacan);
    EXPECT_EQ(row_value(fields, "ILS", 2), c.icls);
  }
}

// A card is of a bounded size, whatever the mission holds: each cell cut to a few lines of its column, the title to
// one line, and at most a set number of pages per flight, the last saying how many rows it leaves out.
TEST(FlightKneeboard, ACardHoldsABoundedTextOnABoundedNumberOfPages) {
  struct Case {
    const char* what;
    std::size_t title_chars, waypoint_name_chars, waypoints;
    std::size_t pages;  // 0: as many as the same card of short texts
    bool rows_left_out;
  } cases[] = {{"short texts", 0, 0, 4, 0, false},
               {"a title of 1,000 characters takes one line", 1000, 0, 4, 0, false},
               {"an unbroken waypoint name of 5,000 characters takes a few lines", 0, 5000, 4, 0, false},
               {"a route of 1,000 waypoints fills the pages a card holds", 0, 0, 1000, 12, true}};
  std::size_t plain_pages = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Table& viper = *wendral::naming::_find_group(f.mission(), 101).group.node();
    if (c.title_chars) viper.set("name", std::string(c.title_chars, 'V'));
    std::vector<TableRef> points;
    for (std::size_t i = 0; i < c.waypoints; ++i) {
      points.push_back(point(f.batumi.x + 500.0 * static_cast<double>(i), f.batumi.y, "Turning Point", "Turning Point", 3000, 200));
      points.back()->set("name", std::string(c.waypoint_name_chars, 'W'));
    }
    set_route(viper, points);
    json r = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}});
    const json flight = r["flights"][0];
    if (!plain_pages) plain_pages = flight["pages"].size();
    EXPECT_EQ(flight["pages"].size(), c.pages ? c.pages : plain_pages);
    EXPECT_EQ(section(flight["card"], "Route")["rows"].size(), c.waypoints) << "the reply lists every row";
    EXPECT_EQ(flight["card_rows_not_printed"].get<std::size_t>() > 0, c.rows_left_out) << flight["card_rows_not_printed"];
    for (const json& p : flight["pages"])
      EXPECT_EQ(png_size(f.mission().archive.members.find(p["zip_path"].get<std::string>())->bytes()), std::make_pair(768, 1024));
  }
}

// A page whose name the mission file cannot hold (a flight name past 65,535 bytes, edited into the file) is refused
// before anything is drawn or stored, naming the limit, rather than cut by the save.
TEST(FlightKneeboard, APageNamePastWhatTheFileHoldsIsRefused) {
  Fixture f;
  wendral::naming::_find_group(f.mission(), 101).group.node()->set("name", std::string(70000, 'V'));
  const std::string before = f.whole();
  const std::string refusal = f.refuse("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}});
  EXPECT_NE(refusal.find("65535 bytes"), std::string::npos) << refusal.substr(0, 400);
  EXPECT_EQ(f.whole(), before);
}

// The reply for many flights stays within what a reply may hold, so the call answers and its pages are kept: each
// flight's seen_by names the first few flights beside their count.
TEST(FlightKneeboard, ManyFlightsPagesAreListedWithinTheReplysBound) {
  Fixture f;
  kestrix::Mission& m = f.mission();
  constexpr int flights = 40;
  for (int i = 0; i < flights; ++i) {
    TableRef g = add_group(m, "blue", "USA", "plane", 200 + i, std::to_string(i) + std::string(5000, 'V'),
                           {{2000 + i, f.batumi.x, f.batumi.y, "Client"}});
    kestrix::Group(g).units().front().node()->set("type", "F-16C_50");
    set_route(*g, {point(f.batumi.x, f.batumi.y, "Turning Point", "Turning Point", 3000, 200)});
  }
  wendral::naming::_find_group(m, 104).group.units().front().node()->set("skill", "Client");
  json r = f.call("add_flight_kneeboard", {{"all_player_flights", true}, {"pages", {"card"}}});
  EXPECT_LT(r.dump().size(), mcp::kMaxReplyBytes);
  ASSERT_EQ(r["flights"].size(), flights + 2u);
  std::size_t pages = 0;
  for (const json& flight : r["flights"]) pages += flight["pages"].size();
  EXPECT_EQ(r["page_count"], pages);
  EXPECT_LE(pages, 2u * (flights + 2));  // each title on one line: a card of a page or two
  const json last = r["flights"].back();
  EXPECT_EQ(last["seen_by_count"], flights + 1);  // the other player flights, 'Viper 2' and 'Viper 1'
  EXPECT_LT(last["seen_by"].size(), 20u);
}

// Who sees a flight's pages: the flights of its type a player can take, and the side whose pilots take their aircraft
// from a warehouse (dynamicSpawn) that stocks the type; the flights the AI alone flies are named apart and see none.
// Pages another side sees are refused unless shared, with the mission as it was.
TEST(FlightKneeboard, PagesAreSeenByThePlayersOfTheTypeAndTheSidesSpawningIt) {
  struct Case {
    const char* what;
    const char* red_skill;   // of the red flight 'Red Viper', made an F-16C_50
    const char* warehouses;  // the mission's warehouses member, as Lua
    const char* refused;     // the viewer the refusal names, or none where the pages are stored
    std::vector<std::int64_t> seen_by, ai;
    std::size_t spawning;    // seen_by_dynamic_spawn's count
  };
  // Kobuleti (airfield 24) as red's, and the red ship unit 1050.
  const std::string kobuleti = "warehouses = {airports = {[24] = {coalition = 'RED', ";
  const std::string ship = "warehouses = {warehouses = {[1050] = {coalition = 'RED', ";
  const std::string f16s = "aircrafts = {planes = {['F-16C_50'] = {initialAmount = 4, unlimited = false}}}";
  const std::string mig = "aircrafts = {planes = {['F-16C_50'] = {initialAmount = 0, unlimited = false}, "
                          "['MiG-29S'] = {initialAmount = 4, unlimited = false}}}";
  const std::vector<std::string> texts = {
      kobuleti + "dynamicSpawn = true, unlimitedAircrafts = false, " + f16s + "}}}",
      kobuleti + "dynamicSpawn = true, unlimitedAircrafts = false, " + mig + "}}}",
      kobuleti + "dynamicSpawn = true, unlimitedAircrafts = true, aircrafts = {}}}}",
      kobuleti + "dynamicSpawn = false, unlimitedAircrafts = true, aircrafts = {}}}}",
      "warehouses = {airports = {[24] = {coalition = 'BLUE', dynamicSpawn = true, unlimitedAircrafts = true}}}",
      ship + "dynamicSpawn = true, unlimitedAircrafts = true, aircrafts = {}}}}",
      kobuleti + "dynamicSpawn = true, unlimitedAircrafts = false, aircrafts = {planes = {['F-16C_50'] = "
                 "{initialAmount = 0, unlimited = true}}}}}}",
  };
  const Case cases[] = {
      {"a red flight of the type the AI alone flies", "High", nullptr, nullptr, {}, {104, 105}, 0},
      {"a red flight of the type a player can take", "Client", nullptr, "group 105 ('Red Viper') of red", {105}, {104}, 0},
      {"a red flight with a Player", "Player", nullptr, "group 105 ('Red Viper') of red", {105}, {104}, 0},
      {"a red airfield spawning the type", "High", texts[0].c_str(), "pilots spawning at 'Kobuleti' (airfield 24) of red",
       {}, {104, 105}, 1},
      {"a red airfield spawning none of the type", "High", texts[1].c_str(), nullptr, {}, {104, 105}, 0},
      {"a red airfield spawning every type", "High", texts[2].c_str(), "pilots spawning at 'Kobuleti' (airfield 24) of red",
       {}, {104, 105}, 1},
      {"a red airfield whose warehouse spawns nothing", "High", texts[3].c_str(), nullptr, {}, {104, 105}, 0},
      {"a blue airfield spawning every type", "High", texts[4].c_str(), nullptr, {}, {104, 105}, 1},
      {"a red ship spawning every type", "High", texts[5].c_str(), "pilots spawning at 'Red Ship-1' (unit 1050) of red",
       {}, {104, 105}, 1},
      {"a red airfield holding the type unlimited", "High", texts[6].c_str(),
       "pilots spawning at 'Kobuleti' (airfield 24) of red", {}, {104, 105}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    kestrix::Mission& m = f.mission();
    const kestrix::Unit red = wendral::naming::_find_group(m, 105).group.units().front();
    red.node()->set("type", "F-16C_50");
    red.node()->set("skill", c.red_skill);
    TableRef ship_group = add_group(m, "red", "Russia", "ship", 150, "Red Ship", {{1050, f.kobuleti.x - 40000, f.kobuleti.y}});
    kestrix::Group(ship_group).units().front().node()->set("type", "CVN_71");
    if (c.warehouses) m.warehouses = *kestrix::loads(c.warehouses)->find("warehouses")->if_table();
    const std::string before = f.whole();
    const json args = {{"group_id", 101}, {"pages", {"card"}}};
    if (c.refused) {
      const std::string refusal = f.refuse("add_flight_kneeboard", args);
      const std::string verb = std::string(c.refused).rfind("pilots", 0) == 0 ? " fly it too" : " flies it too";
      EXPECT_NE(refusal.find(c.refused + verb), std::string::npos) << refusal;
      EXPECT_EQ(f.whole(), before);
    }
    json shared = args;
    shared["share_with_other_sides"] = true;
    const json flight = f.call("add_flight_kneeboard", c.refused ? shared : args)["flights"][0];
    json ids = json::array(), ai = json::array();
    for (const json& s : flight["seen_by"]) ids.push_back(s["group_id"]);
    for (const json& s : flight["ai_flights_of_type"]) ai.push_back(s["group_id"]);
    EXPECT_EQ(ids, json(c.seen_by));
    EXPECT_EQ(flight["seen_by_count"], c.seen_by.size());
    EXPECT_EQ(ai, json(c.ai));
    EXPECT_EQ(flight["ai_flights_of_type_count"], c.ai.size());
    EXPECT_EQ(flight["seen_by_dynamic_spawn"].size(), c.spawning) << flight["seen_by_dynamic_spawn"];
  }
}

// A page shared with the other sides' pilots of the type leaves out of its card what its map leaves out: the side's
// support flights (their callsigns, frequencies, TACAN and altitudes) and its bullseye; the flight's own plan stays.
// It is so whenever it is asked for, whether another side's pilot of the type flies at the call or not, and a page so
// stored is marked shared: a red pilot of the type who comes later sees a page meant for every side, and no tool or
// check names it.
TEST(FlightKneeboard, ASharedCardLeavesOutTheSidesSupportAndBullseye) {
  Fixture own;
  const json mine = own.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}})["flights"][0]["card"];
  json own_titles = json::array();
  for (const json& s : mine["sections"]) own_titles.push_back(s["title"]);
  EXPECT_EQ(own_titles.back(), "Bullseye");
  EXPECT_GT(section(mine, "Frequencies and support")["rows"].size(), 1u);
  EXPECT_EQ(section(mine, "Radio presets of the lead")["columns"][0], "Ch");
  struct Case {
    const char* who;  // flies the type on red at the call
    std::function<void(Fixture&)> red;
    std::size_t warned;  // the reply's sentences that other sides see the pages
  };
  const Case cases[] = {
      {"a red flight a player takes", red_viper_of_a_player, 1},
      {"no one", [](Fixture&) {}, 0},
      {"a red flight the AI alone flies",
       [](Fixture& f) { wendral::naming::_find_group(f.mission(), 105).group.units().front().node()->set("type", "F-16C_50"); },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    Fixture f;
    c.red(f);
    const json r = f.call("add_flight_kneeboard", {{"group_id", 101}, {"share_with_other_sides", true}});
    const json card = r["flights"][0]["card"];
    EXPECT_EQ(section(card, "Frequencies and support")["rows"],
              json::parse(R"([["own flight", "Enfield 1", "251.000 MHz AM", "", ""]])"));
    json titles = json::array();
    for (const json& s : card["sections"]) titles.push_back(s["title"]);
    EXPECT_EQ(titles, json::parse(R"(["Flight", "Departure and arrival", "Route", "Waypoint positions",
                                      "Radio presets of the lead", "Frequencies and support"])"));
    for (const char* same : {"Flight", "Departure and arrival", "Route", "Waypoint positions"})
      EXPECT_EQ(section(card, same), section(mine, same)) << same;
    // The presets are the flight's radio plan, the side's support frequencies among them: none is printed.
    EXPECT_EQ(section(card, "Radio presets of the lead")["rows"],
              json::parse(R"([["Presets", "not printed on a card shared with the other sides"]])"));
    ASSERT_EQ(r["warnings"].size(), c.warned) << r["warnings"];
    if (c.warned)
      EXPECT_NE(r["warnings"][0].get<std::string>().find(
                    "Its card leaves out the lead's radio presets, the side's support flights and bullseye"),
                std::string::npos) << r["warnings"];
    ASSERT_GE(r["flights"][0]["pages"].size(), 2u);  // the card's pages and the map
    for (const json& page : r["flights"][0]["pages"])
      EXPECT_TRUE(wendral::tools::resources::page_sides::marked_shared(
          f.mission().archive.members.find(page["zip_path"].get<std::string>())->bytes()));
    // Red pilots of the type, by a unit made Client and by a flight made for players.
    EXPECT_EQ(naming(said(f.call("modify_unit", {{"unit_id", 1006}, {"skill", "Client"}})), "kneeboard page"), 0u);
    EXPECT_EQ(naming(said(f.call("create_cap_flight_v2",
                                 {{"coalition", "red"}, {"country", "Russia"}, {"aircraft_type", "F-16C_50"},
                                  {"name", "Red Falcon"}, {"skill", "Client"},
                                  {"spawn_position", {{"x", f.batumi.x + 20000}, {"y", f.batumi.y}}}})),
                     "kneeboard page"),
              0u);
    EXPECT_EQ(naming(said(f.call("validate", {})), "kneeboard page"), 0u);
  }
}

// Pages of a type another side also flies are shown to that side's pilots: none is stored unless the call says so,
// and the refusal names those flights. Shared, the map page is the flight's route over the map and airfields only.
TEST(FlightKneeboard, PagesAnotherSideWouldSeeAreStoredOnlyWhenShared) {
  auto with_red_viper = [](Fixture& f) { red_viper_of_a_player(f); };
  {
    Fixture f;
    with_red_viper(f);
    const std::string before = f.whole();
    const std::string refusal = f.refuse("add_flight_kneeboard", {{"group_id", 101}});
    EXPECT_NE(refusal.find("group 105 ('Red Viper') of red"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("share_with_other_sides=true"), std::string::npos) << refusal;
    EXPECT_EQ(f.whole(), before);
  }
  // Shared: the page is the same whatever groups, zones and drawings stand in its frame, and still shows the route.
  auto shared_map = [&](bool crowded) {
    Fixture f;
    with_red_viper(f);
    kestrix::Mission& m = f.mission();
    if (crowded) {
      const kestrix::Point p = kestrix::Point::from_latlng({41.9, 41.6}, m.terrain->projection());
      TableRef tanks = add_group(m, "blue", "USA", "vehicle", 140, "Column", {{1040, p.x, p.y}});
      kestrix::Group(tanks).units().front().node()->set("type", "M-1 Abrams");
      TableRef sam = add_group(m, "red", "Russia", "vehicle", 141, "Site", {{1041, p.x + 3000, p.y}});
      kestrix::Group(sam).units().front().node()->set("type", "Kub 1S91 str");
      f.call("add_zone", {{"name", "Objective"}, {"position", {{"lat_lon", {{"lat", 41.87}, {"lon", 41.6}}}}}, {"radius_m", 2000}});
    }
    json r = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"map"}}, {"share_with_other_sides", true}});
    EXPECT_EQ(r["flights"][0]["seen_by"].size(), 1u);  // the red flight a player takes; the AI 'Viper 2' sees none
    return f.mission().archive.members.find(r["flights"][0]["pages"][0]["zip_path"].get<std::string>())->bytes();
  };
  const std::string plain = shared_map(false), crowded = shared_map(true);
  EXPECT_EQ(crowded, plain);
  EXPECT_GT(decode(plain).count(0x1f5fd0), 500u);  // the route in the flight's side's colour
}

namespace {

// A blue ship group 'Carrier' (group 120) of CVN_71s, its units given as (unit id, x, y), with its route.
TableRef carrier_group(kestrix::Mission& m, const std::vector<std::tuple<std::int64_t, double, double>>& ships,
                       const std::vector<TableRef>& route) {
  std::vector<read_test::UnitSpec> units;
  for (const auto& [id, x, y] : ships) units.push_back({id, x, y});
  TableRef ship = add_group(m, "blue", "USA", "ship", 120, "Carrier", units);
  for (const kestrix::Unit& u : kestrix::Group(ship).units()) u.node()->set("type", "CVN_71");
  set_route(*ship, route);
  return ship;
}

void land_on(kestrix::Mission& m, std::int64_t unit) {
  std::vector<TableRef> points = wendral::route_points::of(*wendral::naming::_find_group(m, 101).group.node());
  points.back()->set("linkUnit", integer(unit));
  points.back()->set("helipadId", integer(unit));
}

}  // namespace

// Pages stored for one side's flight and not shared: each tool that brings another side's pilots of the type to them
// names them, each side that comes to see them in a sentence of its own (once: a second such flight of that side sees
// nothing new), and validate and mission_report name each page while it stays; a call that brings no other side's
// pilot of the type to them names none.
TEST(FlightKneeboard, PagesAnotherSideComesToSeeAreNamedByTheToolAndTheChecks) {
  auto red_flight = [](Fixture& f, const std::string& name) {
    return f.call("create_cap_flight_v2", {{"coalition", "red"}, {"country", "Russia"}, {"aircraft_type", "F-16C_50"},
                                           {"name", name}, {"skill", "Client"},
                                           {"spawn_position", {{"x", f.batumi.x + 20000}, {"y", f.batumi.y}}}});
  };
  // A blue flight of the type under Belgium.
  auto falcon = [](Fixture& f) {
    TableRef g = add_group(f.mission(), "blue", "Belgium", "plane", 130, "Falcon", {{1030, f.batumi.x, f.batumi.y, "Client"}});
    kestrix::Group(g).units().front().node()->set("type", "F-16C_50");
    set_route(*g, {point(f.batumi.x, f.batumi.y, "Turning Point", "Turning Point", 3000, 200)});
  };
  auto belgium_to_red = [](Fixture& f) {
    return f.call("set_country_coalition", {{"country", "Belgium"}, {"coalition", "red"}});
  };
  // Blue Hornets flown by players under Belgium (group 131) and under USA (group 132), the pages of USA's stored:
  // the Belgians see them from red once Belgium moves there. Answers how many pages it stored.
  auto hornets = [](Fixture& f) -> std::size_t {
    for (const auto& [id, country] : {std::pair<std::int64_t, const char*>{131, "Belgium"}, {132, "USA"}}) {
      TableRef g = add_group(f.mission(), "blue", country, "plane", id, std::string("Hornet ") + country,
                             {{id * 10, f.batumi.x, f.batumi.y, "Client"}});
      kestrix::Group(g).units().front().node()->set("type", "FA-18C_hornet");
      set_route(*g, {point(f.batumi.x, f.batumi.y, "Turning Point", "Turning Point", 3000, 200)});
    }
    return f.call("add_flight_kneeboard", {{"group_id", 132}})["flights"][0]["pages"].size();
  };
  // The red flight 'Red Viper' (group 105, unit 1006) an F-16C_50 the AI flies.
  auto red_ai_viper = [](Fixture& f) {
    wendral::naming::_find_group(f.mission(), 105).group.units().front().node()->set("type", "F-16C_50");
  };
  // Beslan (airfield 32) given a side, and its warehouse the given fields.
  auto beslan = [](Fixture& f, const char* side, json fields = json::object()) {
    f.call("set_airbase_coalition", {{"airdrome_id", BESLAN}, {"coalition", side}});
    if (fields.empty()) return;
    fields["airdrome_id"] = BESLAN;
    f.call("set_warehouse_properties", fields);
  };
  // Beslan red, its pilots spawning there, its stock MiG-29S alone.
  auto beslan_spawning_migs = [&](Fixture& f) {
    beslan(f, "red", {{"dynamic_spawn", true}});
    f.call("set_warehouse_inventory", {{"airdrome_id", BESLAN}, {"aircrafts", {{"planes", {{"MiG-29S", {{"initialAmount", 4}}}}}}},
                                       {"others_amount", 0}});
  };
  auto warehouse = [](Fixture& f, json fields) {
    if (!fields.contains("unit_id")) fields["airdrome_id"] = BESLAN;
    return f.call("set_warehouse_properties", fields);
  };
  auto modify_unit = [](Fixture& f, std::int64_t unit, const char* skill) {
    return f.call("modify_unit", {{"unit_id", unit}, {"skill", skill}});
  };
  const auto nothing = [](Fixture&) {};
  struct Case {
    const char* how;
    std::int64_t pages_of;  // the flight whose pages are stored
    const char* name;
    std::function<json(Fixture&)> bring;  // the call that brings another side's pilots of the type to them, or not
    std::vector<std::string> seen_by;      // the sides that come to see those pages, each named in a sentence of its own
    std::function<void(Fixture&)> before;  // what the mission holds before the pages are stored
    std::function<std::size_t(Fixture&)> more = [](Fixture&) { return std::size_t{0}; };  // other pages stored
    std::size_t sentences = seen_by.size();  // every sentence naming pages another side comes to see
  };
  const Case cases[] = {
      {"a red flight of the type made", 101, "Viper 1", [&](Fixture& f) { return red_flight(f, "Red Falcon"); }, {"red"},
       nothing},
      {"a country flying the type moved to red", 101, "Viper 1", belgium_to_red, {"red"}, nothing},
      {"the pages' own flight moved to red, blue flying the type", 130, "Falcon", belgium_to_red, {"blue"}, nothing},
      {"the pages' own flight moved to red, blue flying the type, and red now flying another's type", 130, "Falcon",
       belgium_to_red, {"blue"}, nothing, hornets, 2},
      {"a red AI aircraft of the type made Client", 101, "Viper 1", [&](Fixture& f) { return modify_unit(f, 1006, "Client"); },
       {"red"}, red_ai_viper},
      {"a red AI aircraft of the type made Player", 101, "Viper 1", [&](Fixture& f) { return modify_unit(f, 1006, "Player"); },
       {"red"}, red_ai_viper},
      {"a Client aircraft added to a red AI flight of the type", 101, "Viper 1",
       [](Fixture& f) { return f.call("add_unit_to_group", {{"group_id", 105}, {"skill", "Client"}}); }, {"red"},
       red_ai_viper},
      {"a red airfield stocking every type given dynamic spawn", 101, "Viper 1",
       [&](Fixture& f) { return warehouse(f, {{"dynamic_spawn", true}}); }, {"red"}, [&](Fixture& f) { beslan(f, "red"); }},
      {"a blue airfield spawning the type made red", 101, "Viper 1",
       [](Fixture& f) { return f.call("set_airbase_coalition", {{"airdrome_id", BESLAN}, {"coalition", "red"}}); },
       {"red"}, [&](Fixture& f) { beslan(f, "blue", {{"dynamic_spawn", true}}); }},
      {"a blue airfield spawning the type given to red through its warehouse", 101, "Viper 1",
       [&](Fixture& f) { return warehouse(f, {{"coalition", "red"}}); }, {"red"},
       [&](Fixture& f) { beslan(f, "blue", {{"dynamic_spawn", true}}); }},
      {"a red airfield spawning other types given the type's stock", 101, "Viper 1",
       [](Fixture& f) {
         return f.call("set_warehouse_inventory",
                       {{"airdrome_id", BESLAN}, {"aircrafts", {{"planes", {{"F-16C_50", {{"initialAmount", 4}}}}}}}});
       },
       {"red"}, beslan_spawning_migs},
      {"a red airfield spawning other types given unlimited aircraft", 101, "Viper 1",
       [&](Fixture& f) { return warehouse(f, {{"unlimited_aircrafts", true}}); }, {"red"}, beslan_spawning_migs},
      {"a red ship given dynamic spawn", 101, "Viper 1",
       [&](Fixture& f) { return warehouse(f, {{"unit_id", 1050}, {"dynamic_spawn", true}}); }, {"red"},
       [](Fixture& f) {
         TableRef ship = add_group(f.mission(), "red", "Russia", "ship", 150, "Red Ship", {{1050, f.kobuleti.x - 40000, f.kobuleti.y}});
         kestrix::Group(ship).units().front().node()->set("type", "CVN_71");
       }},
      // Nothing another side sees.
      {"a red AI aircraft of another type made Client", 101, "Viper 1",
       [&](Fixture& f) { return modify_unit(f, 1006, "Client"); }, {}, nothing},
      {"a blue AI aircraft of the type made Client", 101, "Viper 1", [&](Fixture& f) { return modify_unit(f, 1005, "Client"); },
       {}, nothing},
      {"the flight's own Client given its skill again", 101, "Viper 1",
       [&](Fixture& f) { return modify_unit(f, 1001, "Client"); }, {}, nothing},
      {"an AI aircraft added to a red AI flight of the type", 101, "Viper 1",
       [](Fixture& f) { return f.call("add_unit_to_group", {{"group_id", 105}, {"skill", "High"}}); }, {}, red_ai_viper},
      {"a red airfield stocking other types alone given dynamic spawn", 101, "Viper 1",
       [&](Fixture& f) { return warehouse(f, {{"dynamic_spawn", true}}); }, {},
       [&](Fixture& f) {
         beslan_spawning_migs(f);
         warehouse(f, {{"dynamic_spawn", false}});
       }},
      {"a blue airfield given dynamic spawn", 101, "Viper 1", [&](Fixture& f) { return warehouse(f, {{"dynamic_spawn", true}}); },
       {}, [&](Fixture& f) { beslan(f, "blue"); }},
  };
  // What is said of pages another side sees, without what is said of pages no longer printing the mission: a
  // flight of the side added, or moved to another side, changes what a map page of the side draws.
  const auto seen_said = [](const json& reply) {
    std::vector<std::string> out = said(reply);
    std::erase_if(out, [](const std::string& s) { return s.find("no longer holds") != std::string::npos; });
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Fixture f;
    falcon(f);
    c.before(f);
    const json pages = f.call("add_flight_kneeboard", {{"group_id", c.pages_of}})["flights"][0]["pages"];
    ASSERT_GE(pages.size(), 2u);  // the card's pages and the map
    const std::size_t others = c.more(f);
    EXPECT_EQ(naming(seen_said(f.call("validate", {})), "kneeboard page"), 0u);
    const std::vector<std::string> warned = seen_said(c.bring(f));
    EXPECT_EQ(naming(warned, "kneeboard page"), c.sentences) << json(warned).dump(1);
    const std::vector<std::string> validated = seen_said(f.call("validate", {}));
    const std::string of = " (group " + std::to_string(c.pages_of) + " ('" + c.name + "') of ";
    for (const json& page : pages) {
      const std::string path = page["zip_path"];
      EXPECT_EQ(naming(warned, "'" + path + "'" + of), c.seen_by.size()) << json(warned).dump(1);
      for (const std::string& side : c.seen_by)
        EXPECT_EQ(std::count_if(warned.begin(), warned.end(),
                                [&](const std::string& w) {
                                  return w.find(" of " + side + " now see ") != std::string::npos &&
                                         w.find("'" + path + "'" + of) != std::string::npos;
                                }),
                  1)
            << side << ": " << json(warned).dump(1);
      EXPECT_EQ(naming(validated, "The kneeboard page '" + path + "' of group " + std::to_string(c.pages_of)),
                c.seen_by.empty() ? 0u : 1u)
          << json(validated).dump(1);
    }
    std::size_t reported = 0;
    const json report = f.call("mission_report", {});
    for (const json& i : report["issues"])
      if (i["check"] == "kneeboard_page_of_other_side") ++reported;
    EXPECT_EQ(reported, (c.seen_by.empty() ? 0 : pages.size()) + others);
    // A second red flight of the type: red's pilots saw the pages already.
    if (!c.seen_by.empty()) {
      EXPECT_EQ(naming(seen_said(red_flight(f, "Red Falcon 2")), "kneeboard page"), 0u);
    }
  }
}

// A page stored with share_with_other_sides says so in its own file, which a save and an open keep as they keep any
// page: the checks and the tools name none of the flight's pages, before the save and after.
TEST(FlightKneeboard, APageStoredSharedKeepsItInItsOwnFileThroughASave) {
  Fixture f;
  red_viper_of_a_player(f);
  json r = f.call("add_flight_kneeboard", {{"group_id", 101}, {"share_with_other_sides", true}});
  ASSERT_GE(r["flights"][0]["pages"].size(), 2u);  // the card's pages and the map
  for (const json& page : r["flights"][0]["pages"]) {
    const std::string bytes = f.mission().archive.members.find(page["zip_path"].get<std::string>())->bytes();
    EXPECT_TRUE(wendral::tools::resources::page_sides::marked_shared(bytes));
    EXPECT_EQ(decode(bytes).width, 768);  // still a picture a viewer reads
  }
  EXPECT_EQ(naming(said(f.call("validate", {})), "kneeboard page"), 0u);
  TempDir dir;
  const std::string saved = (dir.path() / "shared.miz").string();
  f.call("save_miz", {{"path", saved}});
  json opened = f.server.call("open_miz", {{"path", saved}});
  const std::string again = (opened.contains("mission_id") ? opened["mission_id"] : opened["session_id"]).get<std::string>();
  // (The save gives the lead's radios the channels this fixture leaves out, which the reopened file's card lists: its
  // pages print what the file no longer holds, and say so; no page is named as seen by another side.)
  EXPECT_EQ(naming(said(f.server.call("validate", {{"session_id", again}})), "is shown to every pilot"), 0u);
  json made = f.server.call("create_cap_flight_v2", {{"session_id", again}, {"coalition", "red"}, {"country", "Russia"},
                                                     {"aircraft_type", "F-16C_50"}, {"name", "Red Falcon"},
                                                     {"skill", "Client"}, {"spawn_position", {{"x", f.batumi.x + 20000}, {"y", f.batumi.y}}}});
  EXPECT_EQ(naming(said(made), "kneeboard page"), 0u);
}

// A hidden flight's pages draw its route as the same flight's pages would were it not hidden: its own page (its pilots
// fly the route) and a page shared with the other side's pilots of the type (the caller chose to share it).
TEST(FlightKneeboard, AHiddenFlightsMapPageDrawsItsOwnRoute) {
  struct Case {
    const char* side;
    const char* country;
    std::uint32_t colour;
    bool share;  // another side flies the type: the page is stored shared
  } cases[] = {{"blue", "USA", 0x1f5fd0, false}, {"red", "Russia", 0xd02828, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    auto map_page = [&](bool hidden) {
      Fixture f;
      kestrix::Mission& m = f.mission();
      const kestrix::Point a = kestrix::Point::from_latlng({41.9, 41.8}, m.terrain->projection());
      const kestrix::Point b = kestrix::Point::from_latlng({42.1, 41.9}, m.terrain->projection());
      const kestrix::Point d = kestrix::Point::from_latlng({42.0, 42.2}, m.terrain->projection());
      TableRef eagle = add_group(m, c.side, c.country, "plane", 120, "Eagle", {{1020, a.x, a.y, "Client"}});
      kestrix::Group(eagle).units().front().node()->set("type", "F-15C");
      eagle->set("hidden", hidden);
      set_route(*eagle, {point(a.x, a.y, "Turning Point", "Turning Point", 6000, 220),
                         point(b.x, b.y, "Turning Point", "Turning Point", 6000, 220),
                         point(d.x, d.y, "Turning Point", "Turning Point", 6000, 220)});
      if (c.share) {
        TableRef other = add_group(m, "blue", "USA", "plane", 121, "Other Eagle", {{1021, a.x, a.y, "Client"}});
        kestrix::Group(other).units().front().node()->set("type", "F-15C");
      }
      json r = f.call("add_flight_kneeboard",
                      {{"group_id", 120}, {"pages", {"map"}}, {"share_with_other_sides", c.share}});
      return decode(f.mission().archive.members.find(r["flights"][0]["pages"][0]["zip_path"].get<std::string>())->bytes());
    };
    const Decoded hidden = map_page(true), shown = map_page(false);
    EXPECT_GT(hidden.count(c.colour), 500u);  // the route in the flight's side's colour
    EXPECT_TRUE(hidden.pixels == shown.pixels);
  }
}

// A flight whose group holds no frequency is on its type's default radio frequency, at the modulation the editor's
// group box gives that frequency, and the card says so on the own flight's row, on a tanker's and in the presets of a
// type that has none.
TEST(FlightKneeboard, AFlightHoldingNoFrequencyIsOnItsTypesDefault) {
  struct Case {
    const char* what;
    const char* type;
    bool frequency;  // the group keeps its 251 MHz AM
    bool presets;    // the lead keeps its presets
    const char* own;
    const char* no_presets;  // the presets section's one row, where the lead has none
  } cases[] = {
      {"an FA-18C holding no frequency", "FA-18C_hornet", false, true, "305.000 MHz AM (the type's default)", nullptr},
      {"a MiG-29A holding no frequency", "MiG-29A", false, false, "124.000 MHz AM (the type's default)",
       "none; the radio is on 124.000 MHz AM (the type's default)"},
      {"a MiG-29A on its group's frequency", "MiG-29A", true, false, "251.000 MHz AM",
       "none; the radio is on 251.000 MHz AM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    kestrix::Group viper = wendral::naming::_find_group(f.mission(), 101).group;
    for (const kestrix::Unit& u : viper.units()) u.node()->set("type", c.type);
    if (!c.frequency) {
      viper.node()->erase("frequency");
      viper.node()->erase("modulation");
    }
    if (!c.presets) viper.units().front().node()->erase("Radio");
    const json card = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}})["flights"][0]["card"];
    EXPECT_EQ(section(card, "Frequencies and support")["rows"][0][2], c.own);
    if (c.no_presets) {
      EXPECT_EQ(section(card, "Radio presets of the lead")["rows"], json::array({{"Presets", c.no_presets}}));
    }
  }
  // The tanker's track holding no frequency task: the KC-135's own default.
  Fixture f;
  kestrix::Group tanker = wendral::naming::_find_group(f.mission(), 102).group;
  auto beacon = Table::make();
  beacon->set("channel", integer(51));
  beacon->set("modeChannel", "Y");
  set_tasks(*wendral::route_points::of(*tanker.node()).front(), {wrapped("ActivateBeacon", beacon)});
  const json card = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}})["flights"][0]["card"];
  EXPECT_EQ(section(card, "Frequencies and support")["rows"][1],
            json::parse(R"j(["tanker", "Texaco 1", "251.000 MHz AM (the type's default)", "51Y", "22966 ft"])j"));
}

// A blue carrier (unit 1020) standing at (x0, y0) and sailing north (the map's x) at `speed` m/s, or staying where
// it stands at 0, and the flight 'Viper 1' landing on it, its landing stored where the ship stands, as the editor
// puts it; the landing's time found apart from the card: the previous waypoint's arrival, then the leg flown at the
// landing's speed to where the ship is on arrival (the time t where |ship(t) - previous| = v (t - t_previous)).
struct SailingCarrier {
  double x0, y0, speed, landed_s, landed_x;
  SailingCarrier(Fixture& f, double ship_speed) : x0(f.kobuleti.x - 30000), y0(f.kobuleti.y), speed(ship_speed) {
    kestrix::Mission& m = f.mission();
    std::vector<TableRef> track = {point(x0, y0, "Turning Point", "Turning Point", 0, speed)};
    if (speed > 0) track.push_back(point(x0 + 100000, y0, "Turning Point", "Turning Point", 0, speed));
    carrier_group(m, {{1020, x0, y0}}, track);
    land_on(m, 1020);
    const TableRef landing = wendral::route_points::of(*wendral::naming::_find_group(m, 101).group.node()).back();
    landing->set("x", num(x0));
    landing->set("y", num(y0));
    TableRef timed = wendral::naming::_find_group(m, 101).group.node()->clone();
    wendral::route_eta::recompute_group_etas(*timed);
    const std::vector<TableRef> points = wendral::route_points::of(*timed);
    const Table& previous = *points[points.size() - 2];
    const double tp = *wendral::route_eta::read_number(previous.find("ETA"));
    const double v = *wendral::route_eta::read_number(landing->find("speed"));
    const auto [xp, yp] = wendral::route_eta::_xy(previous);
    const double a = x0 - xp, b = y0 - yp;
    const double qa = v * v - speed * speed, qb = 2 * a * speed + 2 * v * v * tp, qc = v * v * tp * tp - a * a - b * b;
    landed_s = (qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
    landed_x = x0 + speed * landed_s;
  }
};

// A landing on a ship is where the ship's route puts it at the landing's time, that time the one of the leg printed
// to there, and says so when the ship has sailed; a ship that stays is where it stands.
TEST(FlightKneeboard, ALandingOnASailingShipIsWhereTheShipIsThen) {
  constexpr double KNOTS_20 = 20 * 1852.0 / 3600.0;
  for (const double speed : {KNOTS_20, 0.0}) {
    SCOPED_TRACE(speed);
    Fixture f;
    kestrix::Mission& m = f.mission();
    const SailingCarrier ship(f, speed);
    ASSERT_GT(ship.landed_s, 300.0);
    const wendral::coords::LatLon then = wendral::coords::xy_to_latlon(*m.terrain, ship.landed_x, ship.y0);
    const json card = f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}})["flights"][0]["card"];
    const json landing = section(card, "Route")["rows"][3];
    EXPECT_EQ(landing[2], speed > 0 ? "Landing (where the ship has sailed to by then)" : "Landing");
    EXPECT_EQ(section(card, "Waypoint positions")["rows"][3][1], wendral::coords::degrees_minutes(then.lat, then.lon));
    const kestrix::StartTimeReading start = m.start_time();
    ASSERT_TRUE(start.time);
    EXPECT_EQ(landing[7], clock(start.time->hour * 3600.0 + start.time->minute * 60.0 + start.time->second + ship.landed_s));
  }
}

// The map page draws a landing on a sailing ship where the card puts it, where the ship is at the landing's time,
// and not where the ship stands at the start.
TEST(FlightKneeboard, TheMapPageDrawsADeckLandingWhereTheCardPutsIt) {
  constexpr double KNOTS_30 = 30 * 1852.0 / 3600.0;
  Fixture f;
  const SailingCarrier ship(f, KNOTS_30);
  ASSERT_GT(ship.landed_x - ship.x0, 3000.0);
  const wendral::picture::MapPicture map = fp::route_map(f.mission(), wendral::naming::_find_group(f.mission(), 101), fp::page_shows(true));
  const Decoded page = decode(map.png);
  ASSERT_EQ(page.width, 768);
  const json& bounds = map.record["bounds"];
  const double mpp = map.record["metres_per_px"];
  auto pixel = [&](double x, double y) {
    const int col = static_cast<int>(std::floor((y - bounds["y_min"].get<double>()) / mpp));
    const int row = static_cast<int>(std::floor((bounds["x_max"].get<double>() - x) / mpp));
    return page.pixels[static_cast<std::size_t>(row * page.width + col)];
  };
  // The landing's mark: a white square outlined in the side's blue (its thin line smoothed into the ground's colour).
  auto marked = [&](double x) {
    int white = 0, blue = 0;
    for (int dx = -6; dx <= 6; ++dx)
      for (int dy = -6; dy <= 6; ++dy) {
        const std::uint32_t p = pixel(x + dx * mpp, ship.y0 + dy * mpp);
        white += p == 0xffffff;
        blue += static_cast<int>(p & 0xff) - static_cast<int>(p >> 16) > 0x60;
      }
    return white > 20 && blue > 20;
  };
  EXPECT_TRUE(marked(ship.landed_x));
  EXPECT_FALSE(marked(ship.x0));
}

// A ship's TACAN beacon task on band X, bound to the unit given (none: to no unit).
TableRef ship_tacan(std::int64_t channel, const char* callsign, std::optional<std::int64_t> unit) {
  auto t = Table::make();
  t->set("type", integer(4));
  t->set("callsign", callsign);
  t->set("modeChannel", "X");
  t->set("channel", integer(channel));
  t->set("system", integer(3));
  if (unit) t->set("unitId", integer(*unit));
  return wrapped("ActivateBeacon", t);
}

// A ship group's beacon task that names no unit belongs to the lead ship alone: the card of a flight on the group's
// second ship gives that ship's own TACAN, not the lead's.
TEST(FlightKneeboard, ABeaconNamingNoShipIsTheLeadShipsAlone) {
  struct Case {
    const char* what;
    std::int64_t ship;
    const char* field;
    const char* tacan;
  } cases[] = {{"on the lead", 1020, "Carrier-1 (ship)", "1X TKR"},
               {"on the second ship", 1022, "Carrier-2 (ship)", "5X BOB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    kestrix::Mission& m = f.mission();
    const double x = f.kobuleti.x - 30000, y = f.kobuleti.y;
    TableRef at_sea = point(x, y, "Turning Point", "Turning Point", 0, 0);
    set_tasks(*at_sea, {ship_tacan(1, "TKR", std::nullopt), ship_tacan(5, "BOB", 1022)});
    carrier_group(m, {{1020, x, y}, {1022, x - 1000, y}}, {at_sea});
    land_on(m, c.ship);
    const json fields =
        section(f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}})["flights"][0]["card"],
                "Departure and arrival");
    EXPECT_EQ(row_value(fields, "Field", 2), c.field);
    EXPECT_EQ(row_value(fields, "TACAN", 2), c.tacan);
  }
}

// A ship's TACANs of one waypoint are printed in the order the waypoint runs them, two commands for one unit marked
// so; a ship's beacons at two waypoints, or another ship's, are not.
TEST(FlightKneeboard, TwoBeaconsOfOneShipAtOneWaypointArePrintedInOrderAndMarked) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> wp0, wp1;  // channel, unit
    const char* tacan;
  } cases[] = {
      {"the automatic 1X and a 71X added beside it", {{1, std::nullopt}, {71, 1020}}, {},
       "1X S1, then 71X S71 (2 commands for one unit at WP 0)"},
      {"three at one waypoint", {{1, 1020}, {71, 1020}, {72, std::nullopt}}, {},
       "1X S1, then 71X S71, then 72X S72 (3 commands for one unit at WP 0)"},
      {"one at each of two waypoints", {{1, 1020}}, {{71, 1020}}, "1X S1, 71X S71"},
      {"one of each ship at one waypoint", {{1, 1020}, {5, 1022}}, {}, "1X S1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    kestrix::Mission& m = f.mission();
    const double x = f.kobuleti.x - 30000, y = f.kobuleti.y;
    std::vector<TableRef> points;
    for (const auto* list : {&c.wp0, &c.wp1}) {
      TableRef at_sea = point(x, y + 1000 * static_cast<double>(points.size()), "Turning Point", "Turning Point", 0, 0);
      std::vector<TableRef> tasks;
      for (const auto& [channel, unit] : *list)
        tasks.push_back(ship_tacan(channel, ("S" + std::to_string(channel)).c_str(), unit));
      set_tasks(*at_sea, tasks);
      points.push_back(at_sea);
    }
    carrier_group(m, {{1020, x, y}, {1022, x - 1000, y}}, points);
    land_on(m, 1020);
    const json fields =
        section(f.call("add_flight_kneeboard", {{"group_id", 101}, {"pages", {"card"}}})["flights"][0]["card"],
                "Departure and arrival");
    EXPECT_EQ(row_value(fields, "TACAN", 2), c.tacan);
  }
}

// The sentence naming pages another side comes to see reads as a sentence when those pilots are a warehouse's
// spawning the type.
TEST(FlightKneeboard, PagesNowSeenByPilotsSpawningAtAnAirfieldSaySo) {
  Fixture f;
  f.call("set_airbase_coalition", {{"airdrome_id", BESLAN}, {"coalition", "red"}});
  f.call("add_flight_kneeboard", {{"group_id", 101}});
  const std::vector<std::string> warned =
      said(f.call("set_warehouse_properties", {{"airdrome_id", BESLAN}, {"dynamic_spawn", true}}));
  ASSERT_EQ(naming(warned, "kneeboard page"), 1u) << json(warned).dump(1);
  const std::string& sentence = *std::find_if(warned.begin(), warned.end(), [](const std::string& w) {
    return w.find("kneeboard page") != std::string::npos;
  });
  EXPECT_EQ(sentence.rfind("The pilots spawning at 'Beslan' (airfield 32) of red now see ", 0), 0u) << sentence;
}

namespace {

// The kneeboard page sentences of a reply's warnings.
std::vector<std::string> page_warnings(const json& reply) {
  std::vector<std::string> out;
  for (std::string& w : said(reply))
    if (w.find("kneeboard page") != std::string::npos) out.push_back(std::move(w));
  return out;
}

std::vector<std::string> paths_of(const json& made) {
  std::vector<std::string> out;
  for (const json& p : made["flights"][0]["pages"]) out.push_back(p["zip_path"]);
  return out;
}

bool holds(kestrix::Mission& m, const std::string& path) { return m.archive.members.find(path) != nullptr; }

json red_client_falcon(Fixture& f, const std::string& name) {
  return f.call("create_cap_flight_v2", {{"coalition", "red"}, {"country", "Russia"}, {"aircraft_type", "F-16C_50"},
                                         {"name", name}, {"skill", "Client"},
                                         {"spawn_position", {{"x", f.batumi.x + 20000}, {"y", f.batumi.y}}}});
}

}  // namespace

// A page is the flight's it was made for: a rename carries it, a deletion takes it out, and no other flight takes it
// by its name.
TEST(FlightKneeboard, APageIsTheFlightsItWasMadeFor) {
  {
    SCOPED_TRACE("renamed with a red player of the type: carried, still seen by red");
    Fixture f;
    const std::vector<std::string> made = paths_of(f.call("add_flight_kneeboard", {{"group_id", 101}}));
    red_viper_of_a_player(f);
    const auto shown = [&] { return naming(page_warnings(f.call("validate", {})), "is shown to every pilot"); };
    const std::size_t warned = shown();
    ASSERT_EQ(warned, made.size());
    const json r = f.call("modify_group", {{"group_id", 101}, {"name", "Cobra"}});
    ASSERT_TRUE(r.contains("kneeboard_pages_renamed")) << r.dump(1);
    ASSERT_EQ(r["kneeboard_pages_renamed"].size(), made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(r["kneeboard_pages_renamed"][i]["from"], made[i]);
      const std::string to = r["kneeboard_pages_renamed"][i]["to"];
      EXPECT_NE(to.find("/IMAGES/Cobra_"), std::string::npos) << to;
      EXPECT_FALSE(holds(f.mission(), made[i]));
      EXPECT_TRUE(holds(f.mission(), to));
    }
    EXPECT_EQ(page_warnings(r).size(), 0u) << r.dump(1);  // red saw them before
    EXPECT_EQ(shown(), warned);
    EXPECT_EQ(naming(page_warnings(f.call("validate", {})), "('Cobra') of blue is shown"), warned);
    // The pages still print the flight's old name.
    EXPECT_TRUE(r.contains("kneeboard_pages_stale")) << r.dump(1);
    // Made again, the carried pages are replaced.
    f.call("modify_unit", {{"unit_id", 1006}, {"skill", "High"}});
    const json again = f.call("add_flight_kneeboard", {{"group_id", 101}});
    EXPECT_EQ(again["flights"][0]["replaced"].size(), made.size()) << again.dump(1);
  }
  {
    SCOPED_TRACE("deleted: the pages made for it go, and no other flight renamed to its name takes any");
    Fixture f;
    const std::vector<std::string> made = paths_of(f.call("add_flight_kneeboard", {{"group_id", 101}}));
    const json r = f.call("delete_group", {{"group_id", 101}});
    ASSERT_TRUE(r.contains("kneeboard_pages_removed")) << r.dump(1);
    EXPECT_EQ(r["kneeboard_pages_removed"], json(made));
    for (const std::string& p : made) EXPECT_FALSE(holds(f.mission(), p));
    EXPECT_EQ(page_warnings(red_client_falcon(f, "Red Falcon")).size(), 0u);
    EXPECT_FALSE(f.call("modify_group", {{"group_id", 104}, {"name", "Viper 1"}}).contains("kneeboard_pages_renamed"));
  }
  {
    SCOPED_TRACE("pages a file held under a deleted flight's name stay, of no flight, seen by every side flying the type");
    Fixture f;
    const std::string card = "KNEEBOARD/F-16C_50/IMAGES/Viper 1_card.png", map = "KNEEBOARD/F-16C_50/IMAGES/Viper 1_map.png";
    f.mission().archive.add_member(card, "card bytes");
    f.mission().archive.add_member(map, "map bytes");
    const json r = f.call("delete_group", {{"group_id", 101}});
    EXPECT_FALSE(r.contains("kneeboard_pages_removed")) << r.dump(1);
    EXPECT_TRUE(holds(f.mission(), card));
    const std::vector<std::string> kept = page_warnings(r);
    ASSERT_EQ(kept.size(), 1u) << r.dump(1);
    EXPECT_NE(kept[0].find("'" + card + "' and '" + map + "' the file held for 'Viper 1' stay"), std::string::npos)
        << kept[0];
    // Blue's own Client of the type reads them too.
    f.call("modify_unit", {{"unit_id", 1005}, {"skill", "Client"}});
    const std::vector<std::string> seen = page_warnings(f.call("validate", {}));
    EXPECT_EQ(naming(seen, ", made for group 101 ('Viper 1') of blue, since deleted, is the page of no flight"), 2u)
        << json(seen).dump(1);
    EXPECT_EQ(naming(seen, "group 104 ('Viper 2') of blue"), 2u) << json(seen).dump(1);
    // A red Client added is told of them; a blue flight renamed to the name takes none.
    const std::vector<std::string> told = page_warnings(red_client_falcon(f, "Red Falcon"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("'" + card + "' (made for group 101 ('Viper 1') of blue, since deleted)"), std::string::npos) << told[0];
    const json renamed = f.call("modify_group", {{"group_id", 104}, {"name", "Viper 1"}});
    EXPECT_FALSE(renamed.contains("kneeboard_pages_renamed")) << renamed.dump(1);
    EXPECT_EQ(naming(page_warnings(f.call("validate", {})), "made for group 101 ('Viper 1') of blue, since deleted"), 2u);
  }
  {
    SCOPED_TRACE("a copy of the flight holds none of its pages");
    Fixture f;
    const std::vector<std::string> made = paths_of(f.call("add_flight_kneeboard", {{"group_id", 101}}));
    const json copy = f.call("clone_group", {{"group_id", 101}, {"new_name", "Viper 9"}});
    const std::int64_t id = copy.value("new_group_id", copy.value("group_id", std::int64_t{0}));
    ASSERT_NE(id, 101);
    EXPECT_FALSE(f.call("modify_group", {{"group_id", id}, {"name", "Viper 8"}}).contains("kneeboard_pages_renamed"));
    EXPECT_FALSE(f.call("delete_group", {{"group_id", id}}).contains("kneeboard_pages_removed"));
    for (const std::string& p : made) EXPECT_TRUE(holds(f.mission(), p));
  }
  {
    SCOPED_TRACE("two flights whose names make one file name: the first keeps its pages");
    Fixture f;
    f.call("modify_group", {{"group_id", 101}, {"name", "Ab?"}});
    const std::vector<std::string> made = paths_of(f.call("add_flight_kneeboard", {{"group_id", 101}}));
    EXPECT_NE(made[0].find("/Ab__card"), std::string::npos) << made[0];
    f.call("create_cap_flight_v2", {{"coalition", "red"}, {"country", "Russia"}, {"aircraft_type", "F-16C_50"},
                                    {"name", "Ab*"}, {"spawn_position", {{"x", f.batumi.x + 30000}, {"y", f.batumi.y}}}});
    const std::vector<std::string> told = page_warnings(red_client_falcon(f, "Red Falcon"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("'" + made[0] + "' (group 101 ('Ab?') of blue)"), std::string::npos) << told[0];
  }
}


// A call that changes what a stored page prints names the flight's pages in kneeboard_pages_stale, once, and leaves
// them as they are; validate names them until they are made again.
TEST(FlightKneeboard, PagesThatNoLongerPrintTheMissionAreNamed) {
  const auto moved = [](Fixture& f, std::int64_t group) {
    return f.call("move_group", {{"group_id", group}, {"position", {{"x", f.batumi.x + 15000}, {"y", f.batumi.y + 5000}}}});
  };
  const auto drawn = [](Fixture& f, const char* layer) {
    return f.call("add_drawing_circle", {{"layer", layer}, {"name", "Ring"}, {"radius_m", 3000},
                                          {"center", {{"x", f.batumi.x + 20000}, {"y", f.batumi.y}}}});
  };
  struct Case {
    const char* how;
    std::function<json(Fixture&)> call;
    bool stale;
    bool map_alone = false;  // only the map page draws what changed
  };
  const Case cases[] = {
      {"a waypoint's altitude", [](Fixture& f) {
         return f.call("modify_waypoint", {{"group_id", 101}, {"waypoint_index", 1}, {"altitude_m", 4000}});
       }, true},
      {"the mission's start time", [](Fixture& f) { return f.call("set_start_time", {{"hour", 6}}); }, true},
      {"the flight's start time", [](Fixture& f) { return f.call("modify_group", {{"group_id", 101}, {"start_time", 600}}); },
       true},
      {"the flight's frequency", [](Fixture& f) { return f.call("modify_group", {{"group_id", 101}, {"frequency", 255.0}}); },
       true},
      {"a preset of the lead's radio", [](Fixture& f) {
         return f.call("set_radio_channel_preset", {{"unit_id", 1001}, {"radio_id", 1}, {"channel", 2}, {"frequency_mhz", 270.0}});
       }, true},
      {"a unit's onboard number", [](Fixture& f) {
         return f.call("modify_unit", {{"unit_id", 1002}, {"onboard_num", "020"}});
       }, true},
      {"its side's tanker deleted", [](Fixture& f) { return f.call("delete_group", {{"group_id", 102}}); }, true},
      {"the flight hidden on the map", [](Fixture& f) { return f.call("modify_group", {{"group_id", 101}, {"hidden", true}}); },
       false},
      {"another side's tanker deleted", [](Fixture& f) { return f.call("delete_group", {{"group_id", 106}}); }, false},
      {"another side's flight moved", [&](Fixture& f) { return moved(f, 105); }, false},
      {"its side's tanker's altitude", [](Fixture& f) {
         return f.call("modify_waypoint", {{"group_id", 102}, {"waypoint_index", 1}, {"altitude_m", 8000}});
       }, true},
      {"its side's bullseye, which no tool writes, then any call", [&](Fixture& f) {
         kestrix::Table& bullseye = *f.mission().coalition("blue")->bullseye()->table();
         bullseye.set("x", num(f.kobuleti.x));
         bullseye.set("y", num(f.kobuleti.y));
         return moved(f, 105);
       }, true},
      {"its side's tanker moved", [&](Fixture& f) { return moved(f, 102); }, true, true},
      {"its side's tanks moved", [](Fixture& f) {
         return f.call("move_group", {{"group_id", 107}, {"terrain_check", false},
                                      {"position", {{"x", f.batumi.x + 15000}, {"y", f.batumi.y + 5000}}}});
       }, true, true},
      {"its side's tanks renamed", [](Fixture& f) { return f.call("modify_group", {{"group_id", 107}, {"name", "Armour"}}); },
       true, true},
      {"a drawing on its side's layer", [&](Fixture& f) { return drawn(f, "Blue"); }, true, true},
      {"a drawing on another side's layer", [&](Fixture& f) { return drawn(f, "Red"); }, false},
      {"a group of its side far beyond its map, then any call", [&](Fixture& f) {
         TableRef far = add_group(f.mission(), "blue", "USA", "vehicle", 109, "Far", {{1010, f.batumi.x + 300000, f.batumi.y + 300000}});
         kestrix::Group(far).units().front().node()->set("type", "M-1 Abrams");
         return moved(f, 105);
       }, false},
      {"its side's tanks' skill", [](Fixture& f) { return f.call("modify_unit", {{"unit_id", 1008}, {"skill", "High"}}); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Fixture f;
    const std::vector<std::string> made = paths_of(f.call("add_flight_kneeboard", {{"group_id", 101}}));
    std::map<std::string, std::size_t> before;
    for (const std::string& p : made) before[p] = std::hash<std::string>{}(f.mission().archive.members.find(p)->bytes());
    // A call that changes nothing the pages print, so that the change comes after a check read them.
    ASSERT_FALSE(moved(f, 105).contains("kneeboard_pages_stale"));
    const json r = c.call(f);
    ASSERT_EQ(r.contains("kneeboard_pages_stale"), c.stale) << r.dump(1);
    const std::vector<std::string> checked = said(f.call("validate", {}));
    EXPECT_EQ(naming(checked, "of group 101 ('"), c.stale ? 1u : 0u) << json(checked).dump(1);
    if (!c.stale) continue;
    ASSERT_EQ(r["kneeboard_pages_stale"].size(), 1u);
    EXPECT_EQ(r["kneeboard_pages_stale"][0]["group_id"], 101);
    json named = made;
    if (c.map_alone) {
      named = json::array();
      for (const std::string& p : made)
        if (p.ends_with("_map.png")) named.push_back(p);
    }
    EXPECT_EQ(r["kneeboard_pages_stale"][0]["pages"], named);
    for (const std::string& p : made)  // left as they are
      EXPECT_EQ(std::hash<std::string>{}(f.mission().archive.members.find(p)->bytes()), before[p]);
    // A later call that changes nothing they print names them no more; made again, validate is silent.
    EXPECT_FALSE(moved(f, 105).contains("kneeboard_pages_stale"));
    f.call("add_flight_kneeboard", {{"group_id", 101}});
    EXPECT_EQ(naming(said(f.call("validate", {})), "no longer holds"), 0u);
  }
}

// A page stored shared prints no side's support: its side's tanker deleted leaves it true, its own route does not.
TEST(FlightKneeboard, ASharedPageIsUntrueOnlyForWhatItPrints) {
  Fixture f;
  const std::vector<std::string> made =
      paths_of(f.call("add_flight_kneeboard", {{"group_id", 101}, {"share_with_other_sides", true}}));
  EXPECT_FALSE(f.call("delete_group", {{"group_id", 102}}).contains("kneeboard_pages_stale"));
  // Nor does a preset of the lead's radio, which a shared card leaves out.
  const json preset =
      f.call("set_radio_channel_preset", {{"unit_id", 1001}, {"radio_id", 1}, {"channel", 2}, {"frequency_mhz", 270.0}});
  EXPECT_FALSE(preset.contains("kneeboard_pages_stale")) << preset.dump(1);
  const json r = f.call("modify_waypoint", {{"group_id", 101}, {"waypoint_index", 1}, {"altitude_m", 4000}});
  ASSERT_TRUE(r.contains("kneeboard_pages_stale")) << r.dump(1);
  EXPECT_EQ(r["kneeboard_pages_stale"][0]["pages"], json(made));
}
