// What a flight's kneeboard route card says, read from the mission.
#include "wendral/tools/resources/flight_card.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "kestrix/aircraft_types.h"
#include "kestrix/table_text.h"
#include "kestrix/terrain.h"
#include "wendral/install/airfield_radio.h"
#include "wendral/install/dcs_beacons.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/group_frequency.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/placement/ground_height.h"
#include "wendral/routes/route_eta.h"
#include "wendral/tools/payload/radio.h"
#include "wendral/tools/report/report.h"
#include "wendral/mission/groups/route_points.h"

namespace wendral::tools::resources::flight_card {
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using picture::CardSection;
using picture::CardSheet;

namespace {

constexpr double M_PER_FT = 0.3048;
constexpr double M_PER_NM = 1852.0;
constexpr double KT_PER_MS = 3600.0 / 1852.0;
const char* const NONE = "none";
const char* const UNKNOWN = "unknown";

std::string printf_text(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

std::optional<double> number(const Table* t, const char* key) {
  if (!t || !t->contains(key)) return std::nullopt;
  return route_eta::read_number(t->find(key));
}

const Table* table_at(const Table* t, const kestrix::Key& key) {
  const Value* v = t ? t->find(key) : nullptr;
  return v ? v->table() : nullptr;
}

std::string text_of(const Table* t, const char* key) { return t ? kestrix::text_field(*t, key).value_or("") : ""; }

struct Units {
  UnitSystem system;
  std::string altitude(double m) const {
    return system == UnitSystem::Metric ? printf_text("%.0f m", m) : printf_text("%.0f ft", m / M_PER_FT);
  }
  std::string speed(double ms) const {
    return system == UnitSystem::Metric ? printf_text("%.0f km/h", ms * 3.6) : printf_text("%.0f kt", ms * KT_PER_MS);
  }
  std::string distance(double m) const {
    return system == UnitSystem::Metric ? printf_text("%.1f km", m / 1000.0) : printf_text("%.1f nm", m / M_PER_NM);
  }
};

std::string mhz(double hz) { return printf_text("%.3f MHz", hz / 1e6); }

std::string modulation(std::optional<double> code) {
  if (!code) return "";
  return *code == 1 ? " FM" : " AM";
}

// The frequency an aircraft type's radio is on where its group holds none, the game's default for the type
// (its unit database's HumanRadio frequency) at the modulation the editor's group box gives it, marked as the type's
// default; none where the type has no radio.
std::optional<std::string> type_default_frequency(const std::string& type) {
  kestrix::FlyingTypeRef t = kestrix::plane_map().find(type);
  if (!t) t = kestrix::helicopter_map().find(type);
  const std::optional<double> mhz = t ? kestrix::as_number(&t->radio_frequency) : std::nullopt;
  if (!mhz || *mhz <= 0) return std::nullopt;
  const std::int64_t code = group_frequency::editor_group_modulation(type, *mhz, group_frequency::AM);
  return printf_text("%.3f MHz", *mhz) + modulation(static_cast<double>(code)) + " (the type's default)";
}

// The map's local time as the route's time column names it, with its offset from UTC: "Time (local, UTC+4)".
std::string local_time_column(const kestrix::Mission& mission) {
  if (!mission.terrain) return "Time (local)";
  const long offset = static_cast<long>(mission.terrain->utc_offset().count());
  const long whole = std::labs(offset);
  std::string text = std::string("UTC") + (offset < 0 ? "-" : "+") + std::to_string(whole / 3600);
  if (whole % 3600) text += printf_text(":%02.0f", static_cast<double>(whole % 3600 / 60));
  return "Time (local, " + text + ")";
}

// A unit's callsign as the radio says it: "Enfield 1-1" for a western callsign, the number for the others.
std::string callsign_of(const Table& unit) {
  const Value* c = unit.find("callsign");
  if (!c) return "";
  if (const Table* t = c->table()) {
    std::string name = text_of(t, "name");
    std::size_t cut = name.size();
    while (cut > 0 && std::isdigit(static_cast<unsigned char>(name[cut - 1]))) --cut;
    const auto flight_n = route_eta::read_number(t->find(std::int64_t{2}));
    const auto member_n = route_eta::read_number(t->find(std::int64_t{3}));
    if (cut > 0 && flight_n && member_n)
      return name.substr(0, cut) + " " + printf_text("%.0f", *flight_n) + "-" + printf_text("%.0f", *member_n);
    return name;
  }
  return kestrix::text_form(*c);
}

// A flight's callsign: its lead's, without the member number.
std::string flight_callsign(const Table& lead) {
  std::string cs = callsign_of(lead);
  const auto dash = cs.rfind('-');
  return dash == std::string::npos ? cs : cs.substr(0, dash);
}

std::string clock(double seconds) {
  long total = std::lround(seconds);
  const long days = total / 86400;
  total %= 86400;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
  return days > 0 ? std::string(buf) + " +" + std::to_string(days) + "d" : buf;
}

// ---- the fields ----------------------------------------------------------------------------------------

struct Field {
  std::string place = NONE, runways = NONE, elevation = UNKNOWN, tower = NONE, tacan = NONE, ils = NONE;
};

std::string runway_text(const kestrix::Airport& a) {
  std::string out;
  for (const kestrix::Runway& r : a.runways) {
    if (!out.empty()) out += ", ";
    out += r.main.name + " (" + printf_text("%03.0f", r.main.heading) + "°)";
    if (!r.opposite.name.empty()) out += " / " + r.opposite.name + " (" + printf_text("%03.0f", r.opposite.heading) + "°)";
  }
  return out.empty() ? NONE : out;
}

// The localizers of an installed game's beacon table within 10 km of the field, with the runway each serves.
std::string ils_text(kestrix::Mission& mission, const kestrix::Airport& a) {
  const std::optional<std::vector<dcs_beacons::Localizer>> localizers = dcs_beacons::ils_localizers(mission.theatre);
  if (!localizers) return UNKNOWN;
  std::string out;
  for (const dcs_beacons::Localizer& l : *localizers) {
    if (std::hypot(l.x - a.position.x, l.y - a.position.y) > 10000.0) continue;
    // The localizer stands beyond the runway's far end and points back along the approach.
    const double approach = std::fmod(l.direction_deg + 180.0 + 720.0, 360.0);
    std::string runway;
    for (const kestrix::Runway& r : a.runways)
      for (const kestrix::RunwayApproach* end : {&r.main, &r.opposite}) {
        const double off = std::fabs(std::remainder(end->heading - approach, 360.0));
        if (!end->name.empty() && off < 20.0) runway = end->name;
      }
    if (!out.empty()) out += ", ";
    out += (runway.empty() ? "" : runway + " ") + l.callsign + " " + printf_text("%.2f", l.frequency_hz / 1e6);
  }
  return out.empty() ? NONE : out;
}

Field airfield(kestrix::Mission& mission, const kestrix::Airport& a, const Units& units) {
  Field f;
  f.place = a.name;
  f.runways = runway_text(a);
  if (auto h = flight_common::_terrain_height_at(mission, a.position.x, a.position.y)) f.elevation = units.altitude(*h);
  const nlohmann::ordered_json radio = airfield_radio::for_airport(mission.theatre, a);
  if (radio["atc"].is_object()) {
    std::string tower;
    // In the bands' order, low to high, whatever order the game's file gives them in.
    for (const std::string& band : airfield_radio::BANDS())
      if (radio["atc"].contains(band) && radio["atc"][band].is_number())
        tower += (tower.empty() ? "" : ", ") + mhz(radio["atc"][band].get<double>()) + " " +
                 airfield_radio::band_modulation(band);
    if (!tower.empty()) f.tower = tower;
  } else if (radio["atc_status"] == airfield_radio::UNKNOWN) {
    f.tower = UNKNOWN;
  }
  if (radio["tacan"].is_object()) {
    const auto& t = radio["tacan"];
    f.tacan = std::to_string(t["channel"].get<std::int64_t>()) + "X" +
              (t["callsign"].is_string() ? " " + t["callsign"].get<std::string>() : "");
  } else if (radio["tacan_status"] == airfield_radio::UNKNOWN) {
    f.tacan = UNKNOWN;
  }
  f.ils = ils_text(mission, a);
  return f;
}

// A ship or FARP a flight starts from or lands on: its name, the frequency its unit holds (a ship's in Hz, a FARP's
// in MHz), and the TACAN and ICLS its group's beacon tasks give that unit (a task naming no unit is its lead's).
Field holder_field(const flight_start::Holder& h) {
  Field f;
  const Table* unit = h.unit.node().get();
  f.place = h.unit.name().value_or("") + (h.ship() ? " (ship)" : " (FARP)");
  f.runways = h.ship() ? "deck" : "pad";
  if (h.ship()) {
    if (auto hz = number(unit, "frequency")) f.tower = mhz(*hz) + modulation(number(unit, "modulation"));
  } else if (auto freq = number(unit, "heliport_frequency")) {
    // A heliport's radio is AM where the file names no modulation, as the editor writes every one.
    f.tower = printf_text("%.3f MHz", *freq) + modulation(number(unit, "heliport_modulation").value_or(0));
  }
  std::string tacan, icls;
  std::vector<report::Beacon> own;
  for (const report::Beacon& b : report::_beacons(h.rec.group))
    if (report::_beacon_unit(h.rec.group, b) == h.unit_id) own.push_back(b);
  // The ship's TACANs of one waypoint are printed together, in the order the waypoint runs them, and two or more
  // are marked as that many commands for one unit.
  std::vector<std::size_t> printed;
  for (const report::Beacon& b : own) {
    if (b.kind != "TACAN") {
      icls += (icls.empty() ? "" : ", ") + ("ICLS " + std::to_string(b.channel));
      continue;
    }
    std::string these = report::_tacan_text(b);
    if (b.waypoint) {
      if (std::find(printed.begin(), printed.end(), *b.waypoint) != printed.end()) continue;
      printed.push_back(*b.waypoint);
      std::size_t count = 1;
      for (const report::Beacon& c : own)
        if (c.kind == "TACAN" && c.waypoint == b.waypoint && c.task_index != b.task_index) {
          these += ", then " + report::_tacan_text(c);
          ++count;
        }
      if (count > 1)
        these += " (" + std::to_string(count) + " commands for one unit at WP " + std::to_string(*b.waypoint) + ")";
    }
    tacan += (tacan.empty() ? "" : ", ") + these;
  }
  if (!tacan.empty()) f.tacan = tacan;
  if (!icls.empty()) f.ils = icls;
  return f;
}

Field departure(kestrix::Mission& mission, const naming::GroupRecord& flight, const Units& units) {
  std::optional<flight_start::Start> start = flight_start::of_group(mission, flight.category, *flight.group.node());
  Field f;
  if (!start) return f;
  if (start->holder) return holder_field(*start->holder);
  if (start->airdrome)
    if (const kestrix::Airport* a = airport_of(mission, *start->airdrome)) return airfield(mission, *a, units);
  if (start->in_the_air()) f.place = "in the air";
  f.elevation = f.place == "in the air" ? "" : UNKNOWN;
  return f;
}

Field arrival(kestrix::Mission& mission, const std::vector<TableRef>& points, const Units& units) {
  Field f;
  if (points.size() < 2) return f;
  const Table& last = *points.back();
  if (!flight_start::is_landing(last)) {
    f.place = "none (the route ends in the air)";
    f.elevation = "";
    return f;
  }
  const flight_start::LandingPlace place = flight_start::landing_place(mission, last);
  if (place.holder) return holder_field(*place.holder);
  if (place.airdrome)
    if (const kestrix::Airport* a = airport_of(mission, *place.airdrome)) return airfield(mission, *a, units);
  f.place = "landing in the field";
  return f;
}

// ---- positions -----------------------------------------------------------------------------------------

using coords::LatLon;

// Where a ship holding a waypoint is at the waypoint's time `seconds`: its group's route's point then, with the ship's
// own place in its group (its offset from the route's first point); none where its route gives no point.
std::optional<std::pair<double, double>> ship_at(const flight_start::Holder& ship, double seconds) {
  const Table& group = *ship.rec.group.node();
  const std::optional<std::pair<double, double>> at = route_eta::where_at(group, seconds);
  const std::vector<TableRef> points = route_points::of(group);
  const std::optional<std::pair<double, double>> own = ship.unit.position();
  if (!at || points.empty() || !own) return at;
  const auto [x0, y0] = route_eta::_xy(*points.front());
  return std::make_pair(at->first + own->first - x0, at->second + own->second - y0);
}

// Where a waypoint's x and y stand: its `position` table when it has one, as the route's timing reads it, else itself.
Table& xy_holder(Table& wp) {
  Value* p = wp.find("position");
  return p && p->table() ? *p->table() : wp;
}

// A map point's latitude and longitude; none without the map, or where its projection gives none.
std::optional<LatLon> latlon(const kestrix::Mission& mission, double x, double y) {
  if (!mission.terrain) return std::nullopt;
  try {
    return coords::xy_to_latlon(*mission.terrain, x, y);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

PrintedRoute printed_route(const kestrix::Mission& mission, const naming::GroupRecord& flight) {
  PrintedRoute out;
  out.group = flight.group.node()->clone();
  route_eta::recompute_group_etas(*out.group);
  out.points = route_points::of(*out.group);
  out.sailed.assign(out.points.size(), false);
  // Each point on a ship, with the ship; then the ship's place at the point's time, and the route timed again
  // over the moved points, until no point moves by a centimetre (a ship is far slower than the aircraft, so each
  // round closes most of the gap).
  std::vector<std::pair<std::size_t, flight_start::Holder>> on_ships;
  for (std::size_t i = 0; i < out.points.size(); ++i)
    if (auto on = flight_start::deck_or_pad_of(mission, *out.points[i]); on && on->ship()) on_ships.emplace_back(i, *on);
  constexpr int ROUNDS = 20;
  constexpr double SETTLED_M = 0.01;
  for (int round = 0; round < ROUNDS && !on_ships.empty(); ++round) {
    bool moved = false;
    for (const auto& [i, ship] : on_ships) {
      const auto eta = number(out.points[i].get(), "ETA");
      const auto at = eta ? ship_at(ship, *eta) : std::nullopt;
      if (!at) continue;
      const auto stands = ship.unit.position();
      out.sailed[i] = stands && std::hypot(at->first - stands->first, at->second - stands->second) > 1.0;
      const auto [x, y] = route_eta::_xy(*out.points[i]);
      if (std::hypot(at->first - x, at->second - y) <= SETTLED_M) continue;
      Table& holder = xy_holder(*out.points[i]);
      holder.set("x", Value(at->first));
      holder.set("y", Value(at->second));
      moved = true;
    }
    if (!moved) break;
    route_eta::recompute_group_etas(*out.group);
  }
  return out;
}

CardSheet read(kestrix::Mission& mission, const naming::GroupRecord& flight, UnitSystem system, const SideRows* side,
               flight_pages::PageShows shows) {
  const Units units{system};
  const Table& group = *flight.group.node();
  const std::vector<kestrix::Unit> members = flight.group.units();
  const Table* lead = members.empty() ? nullptr : members.front().node().get();
  CardSheet sheet;
  sheet.title = flight.group.name().value_or("");
  const std::string type = text_of(lead, "type");
  sheet.subtitle = type + "  ·  " + flight_callsign(lead ? *lead : group) + "  ·  " + flight.coalition + ", " +
                   flight.country.name().value_or("");

  CardSection crew{"Flight", {"#", "Name", "Callsign", "Skill", "Board"}, {}};
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Table& u = *members[i].node();
    crew.rows.push_back({std::to_string(i + 1), members[i].name().value_or(""), callsign_of(u),
                         members[i].skill().value_or(""), text_of(&u, "onboard_num")});
  }
  sheet.sections.push_back(std::move(crew));

  // The route's timing as the editor computes it, on a copy: the card never writes the mission.
  const PrintedRoute printed = printed_route(mission, flight);
  const std::vector<TableRef>& points = printed.points;

  const Field dep = departure(mission, flight, units), arr = arrival(mission, points, units);
  CardSection fields{"Departure and arrival", {"", "Departure", "Arrival"}, {}};
  fields.rows = {{"Field", dep.place, arr.place},     {"Runways", dep.runways, arr.runways},
                 {"Elevation", dep.elevation, arr.elevation}, {"Tower", dep.tower, arr.tower},
                 {"TACAN", dep.tacan, arr.tacan},     {"ILS", dep.ils, arr.ils}};
  sheet.sections.push_back(std::move(fields));

  const kestrix::StartTimeReading start = mission.start_time();
  const std::optional<double> start_s =
      start.time ? std::optional<double>(start.time->hour * 3600.0 + start.time->minute * 60.0 + start.time->second)
                 : std::nullopt;
  // The course is the true course; the time the mission's clock, the map's local time its start is set in.
  CardSection route{
      "Route", {"WP", "Name", "Action", "Altitude", "Speed", "Course (T)", "Leg", local_time_column(mission)}, {}};
  CardSection where{"Waypoint positions", {"WP", "Latitude / longitude", "MGRS"}, {}};
  const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
  std::optional<LatLon> previous;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Table& wp = *points[i];
    const auto [x, y] = route_eta::_xy(wp);
    const bool sailed = printed.sailed[i];
    const std::optional<LatLon> here = latlon(mission, x, y);
    std::string altitude, speed, course = "", leg = "", time = "";
    if (auto alt = number(&wp, "alt"))
      altitude = units.altitude(*alt) + (text_of(&wp, "alt_type") == "RADIO" ? " AGL" : " MSL");
    if (auto v = number(&wp, "speed")) speed = units.speed(*v);
    if (previous && here) {
      double s12 = 0, azi1 = 0, azi2 = 0;
      wgs84.Inverse(previous->lat, previous->lon, here->lat, here->lon, s12, azi1, azi2);
      course = printf_text("%03.0f°", std::fmod(std::round(azi1) + 360.0, 360.0));
      leg = units.distance(s12);
    }
    if (auto eta = number(&wp, "ETA"); eta && start_s) time = clock(*start_s + *eta);
    const std::string action =
        flight_start::action_of_waypoint(wp) + (sailed ? " (where the ship has sailed to by then)" : "");
    route.rows.push_back({std::to_string(i), text_of(&wp, "name"), action, altitude, speed, course, leg, time});
    where.rows.push_back({std::to_string(i), here ? coords::degrees_minutes(here->lat, here->lon) : UNKNOWN,
                          here ? coords::mgrs(here->lat, here->lon) : UNKNOWN});
    previous = here;
  }
  sheet.sections.push_back(std::move(route));
  sheet.sections.push_back(std::move(where));

  // The flight's radio: the group's frequency, else its type's default.
  std::optional<std::string> radio = type_default_frequency(type);
  if (const auto freq = number(&group, "frequency"))
    radio = printf_text("%.3f MHz", *freq) + modulation(number(&group, "modulation"));

  // One row per channel, one column per radio: a frequency and the channel's name where the unit gives one. A card
  // shared with the other sides prints none: the presets are the flight's radio plan, its side's support
  // frequencies among them, which its own side's pilots alone see.
  CardSection presets{"Radio presets of the lead", {"Ch"}, {}};
  if (!shows.side_picture)
    presets = CardSection{"Radio presets of the lead", {}, {{"Presets", "not printed on a card shared with the other sides"}}};
  else if (lead) {
    const Table* block = table_at(lead, "Radio");
    const mcp::json radios = radio::_radio_snapshot(*lead);
    std::size_t most = 0;
    for (const mcp::json& r : radios) {
      presets.columns.push_back("Radio " + std::to_string(r["radio_id"].get<std::int64_t>()) + " (MHz)");
      most = std::max(most, r["channels"].size());
    }
    for (std::size_t row = 0; row < most; ++row) {
      std::vector<std::string> cells{std::to_string(row + 1)};
      for (const mcp::json& r : radios) {
        const std::string ch = std::to_string(row + 1);
        std::string cell;
        if (r["channels"].contains(ch) && r["channels"][ch].is_number()) {
          cell = printf_text("%.3f", r["channels"][ch].get<double>());
          const Table* names = table_at(table_at(block, r["radio_id"].get<std::int64_t>()), "channelsNames");
          if (const Value* name = names ? names->find(static_cast<std::int64_t>(row + 1)) : nullptr)
            if (!kestrix::text_form(*name).empty()) cell += "  " + kestrix::text_form(*name);
        }
        cells.push_back(cell);
      }
      presets.rows.push_back(std::move(cells));
    }
  }
  if (presets.rows.empty() && shows.side_picture)
    presets = CardSection{"Radio presets of the lead", {},
                          {{"Presets", radio ? std::string(NONE) + "; the radio is on " + *radio : NONE}}};
  sheet.sections.push_back(std::move(presets));

  CardSection comms{"Frequencies and support", {"Role", "Callsign", "Frequency", "TACAN", "Altitude"}, {}};
  {
    comms.rows.push_back({"own flight", flight_callsign(lead ? *lead : group), radio.value_or(NONE), "", ""});
  }
  if (side)
    for (const auto& [of, row] : side->support)
      if (of != flight.group.node().get()) comms.rows.push_back(row);
  sheet.sections.push_back(std::move(comms));
  if (side) sheet.sections.push_back(side->bullseye);
  return sheet;
}

CardSheet read(kestrix::Mission& mission, const naming::GroupRecord& flight, UnitSystem system,
               const std::vector<naming::GroupRecord>& groups, flight_pages::PageShows shows) {
  if (!shows.side_picture) return read(mission, flight, system, nullptr, shows);
  const SideRows side = side_rows(mission, flight.coalition, system, groups);
  return read(mission, flight, system, &side, shows);
}

SideRows side_rows(kestrix::Mission& mission, const std::string& coalition, UnitSystem system,
                   const std::vector<naming::GroupRecord>& groups) {
  const Units units{system};
  SideRows out;
  for (const naming::GroupRecord& r : groups) {
    if (r.coalition != coalition) continue;
    const std::vector<kestrix::Unit> us = r.group.units();
    if (us.empty()) continue;
    const Table& first = *us.front().node();
    const bool flying = r.category == "plane" || r.category == "helicopter";
    std::optional<std::string> role = flying ? report::_support_role(r.group) : std::nullopt;
    const Table* fac = report::_fac_task_params(r.group);
    if (!role && (fac || text_of(r.group.node().get(), "task") == "AFAC")) role = flying ? "FAC" : "JTAC";
    if (!role) continue;
    std::string freq = NONE;
    if (auto hz = number(fac, "frequency"); hz && !flying) freq = mhz(*hz) + modulation(number(fac, "modulation"));
    else if (auto f = report::_get_support_freq_mhz(r.group)) freq = printf_text("%.3f MHz", *f);
    else if (auto d = flying ? type_default_frequency(text_of(&first, "type")) : std::nullopt) freq = *d;
    std::string tacan;
    if (auto t = report::_get_support_tacan(r.group)) tacan = std::to_string(t->first) + t->second;
    std::string altitude;
    if (flying) {
      const auto pts = route_points::of(*r.group.node());
      if (pts.size() > 1)
        if (auto alt = number(pts[1].get(), "alt")) altitude = units.altitude(*alt);
    }
    std::string label = *role == "tanker" ? "tanker" : *role == "awacs" ? "AWACS" : *role;
    std::string callsign = flying ? flight_callsign(first) : r.group.name().value_or("");
    if (callsign.empty()) callsign = r.group.name().value_or("");
    out.support.emplace_back(r.group.node().get(), std::vector<std::string>{label, callsign, freq, tacan, altitude});
  }

  CardSection& bulls = out.bullseye;
  bulls.title = "Bullseye";
  std::optional<kestrix::Coalition> side = mission.coalition(coalition);
  const Table* b = side && side->bullseye() ? side->bullseye()->table() : nullptr;
  if (b && number(b, "x") && number(b, "y")) {
    if (auto here = latlon(mission, *number(b, "x"), *number(b, "y"))) {
      bulls.rows.push_back({"Position", coords::degrees_minutes(here->lat, here->lon)});
      bulls.rows.push_back({"MGRS", coords::mgrs(here->lat, here->lon)});
    }
  }
  if (bulls.rows.empty()) bulls.rows.push_back({"Position", NONE});
  return out;
}

mcp::json to_json(const CardSheet& sheet) {
  mcp::json sections = mcp::json::array();
  for (const CardSection& s : sheet.sections) {
    mcp::json one = mcp::json::object();
    one["title"] = s.title;
    one["columns"] = s.columns;
    one["rows"] = s.rows;
    sections.push_back(std::move(one));
  }
  mcp::json out = mcp::json::object();
  out["title"] = sheet.title;
  out["subtitle"] = sheet.subtitle;
  out["sections"] = std::move(sections);
  return out;
}

}  // namespace wendral::tools::resources::flight_card
