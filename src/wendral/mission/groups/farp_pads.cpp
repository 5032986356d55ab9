// Pad counting, numbering and overbooking of FARPs over the whole mission, walked afresh on every call.
#include "wendral/mission/groups/farp_pads.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "wendral/gamedata/farp_services.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"
#include "kestrix/table_text.h"

namespace wendral::farp_pads {

namespace {

using kestrix::Table;
using kestrix::Value;

// A whole number: an integer as it is, a real cut to its integer part, decimal digits in text (blanks around).
std::optional<std::int64_t> whole(const Value* v) {
  if (!v) return std::nullopt;
  if (auto i = v->if_integer()) return *i;
  if (auto d = v->if_real()) {
    // NaN, infinities and anything beyond 9e18 are turned away, because casting them to 64 bits
    // would be undefined. Within that range 4.9 gives 4 and -4.9 gives -4.
    if (!std::isfinite(*d) || std::fabs(*d) > 9e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*d));
  }
  if (const std::string* s = v->if_text()) {
    std::size_t a = 0, b = s->size();
    while (a < b && std::isspace(static_cast<unsigned char>((*s)[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>((*s)[b - 1]))) --b;
    std::size_t i = a;
    // The sign is noted before it is stepped over, and put back on the result at the end.
    const bool negative = i < b && (*s)[i] == '-';
    if (i < b && ((*s)[i] == '-' || (*s)[i] == '+')) ++i;
    // A lone sign or blank text is no number. Up to 18 digits always fit in 64 bits, so the loop
    // below needs no overflow test: " 12 " gives 12, "4A" gives nothing.
    if (i == b || b - i > 18) return std::nullopt;
    std::int64_t n = 0;
    for (; i < b; ++i) {
      if ((*s)[i] < '0' || (*s)[i] > '9') return std::nullopt;
      n = n * 10 + ((*s)[i] - '0');
    }
    return negative ? -n : n;
  }
  return std::nullopt;
}

// Null when the route is missing or empty, or when its first entry is no table.
const Table* waypoint0(const Table& group) {
  const Table* route = kestrix::child_table(&group, "route");
  const std::vector<Value> points = kestrix::_lua_list(route ? route->find("points") : nullptr);
  return points.empty() ? nullptr : points.front().table();
}

}  // namespace

std::optional<std::int64_t> pad_count(const Table& pad_unit) {
  return farp_services::pad_count(kestrix::text_field(pad_unit, "type").value_or(""));
}

std::optional<std::int64_t> _number(const Table& unit) {
  // parking_id wins when it reads as a whole number; with a text such as "A4" the number comes
  // from parking instead.
  if (auto n = whole(unit.find("parking_id"))) return n;
  return whole(unit.find("parking"));
}

namespace {

// Each flight parked on a deck or pad, with the unit id it is parked on: one read of every flight's start.
std::vector<std::pair<std::int64_t, kestrix::Group>> parked_flights(const kestrix::Mission& mission) {
  std::vector<std::pair<std::int64_t, kestrix::Group>> out;
  // Held in a named variable so that it lasts through all the reads of the loop below.
  const flight_start::UnitIndexScope indexed(mission);
  for (const naming::GroupRecord& r : naming::all_groups(mission)) {
    if (r.category != "plane" && r.category != "helicopter") continue;
    const Table* wp0 = waypoint0(*r.group.node());
    if (!wp0) continue;
    const flight_start::Start start = flight_start::read(mission, *wp0);
    // link() is dereferenced only after on_deck_or_pad() has said yes, so the order of these
    // conditions matters. A start with any other action holds no pad.
    if (start.on_deck_or_pad() && flight_start::is_parking_start_action(start.action))
      out.emplace_back(*start.link(), r.group);
  }
  return out;
}

}  // namespace

std::vector<std::pair<kestrix::Group, kestrix::Unit>> parked_on(const kestrix::Mission& mission, std::int64_t pad_unit_id) {
  std::vector<std::pair<kestrix::Group, kestrix::Unit>> out;
  // Every unit of a matching flight is listed with its group, so each aircraft counts as one even
  // when it has no pad number.
  for (const auto& [on, group] : parked_flights(mission))
    if (on == pad_unit_id)
      for (const kestrix::Unit& u : group.units()) out.push_back({group, u});
  return out;
}

std::optional<std::vector<std::int64_t>> free_pads(const kestrix::Mission& mission, const Table& pad_unit,
                                                   std::string_view pad_name, std::int64_t count,
                                                   std::string_view nothing) {
  const std::optional<std::int64_t> pads = pad_count(pad_unit);
  const std::optional<std::int64_t> pad_id = kestrix::whole_number(pad_unit.find("unitId"));
  if (!pads) return std::nullopt;
  // A set, so two aircraft naming the same pad take up one. A number outside 1 to the pad count
  // takes none.
  std::set<std::int64_t> taken;
  std::int64_t unnumbered = 0;
  // Flights are matched by unit id, so a pad unit without one has nothing parked on it and all its
  // pads are free.
  if (pad_id)
    for (const auto& [group, unit] : parked_on(mission, *pad_id)) {
      if (auto n = _number(*unit.node())) taken.insert(*n);
      else ++unnumbered;
    }
  std::vector<std::int64_t> free;
  for (std::int64_t n = 1; n <= *pads; ++n)
    if (!taken.count(n)) free.push_back(n);
  // An aircraft with no pad number holds the lowest pad no aircraft names, one each: it stands on the FARP's own
  // point, where the editor's files stand the aircraft of pad 1. The pads given are the ones left after them.
  const auto padless_held = std::min<std::ptrdiff_t>(unnumbered, static_cast<std::ptrdiff_t>(free.size()));
  // With 4 pads, one aircraft on pad 2 and one without a number, 1, 3 and 4 are unnamed; pad 1
  // goes to the unnumbered one and 3 and 4 are left. The minimum above keeps the erase within the
  // list.
  free.erase(free.begin(), free.begin() + padless_held);
  const std::int64_t room = static_cast<std::int64_t>(free.size());
  // Here a request for 3 would throw, reporting 2 pads taken and room for 2. The count taken is of
  // pads, not aircraft, so it cannot exceed the pads there are.
  if (count > room) {
    const std::int64_t held = *pads - room;
    throw PadsRefusal(pyfmt::repr(std::string(pad_name)) + " has " + std::to_string(*pads) + " pad" +
                      (*pads == 1 ? "" : "s") + " and " + std::to_string(held) + " " + (held == 1 ? "is" : "are") +
                      " taken, so " + std::to_string(room) + " more aircraft fit" + (room == 1 ? "s" : "") + "; " +
                      std::to_string(count) + " " + (count == 1 ? "was" : "were") + " asked for. " +
                      std::string(nothing) +
                      " DCS parks one aircraft per pad, and a Client slot left without one cannot be flown.");
  }
  // Only ever shortens the list, as count is at most room by now, and leaves the lowest numbers in
  // rising order. A negative count gives an empty list.
  free.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, count)));
  return free;
}

std::vector<std::string> overbooked(const kestrix::Mission& mission) {
  std::vector<std::string> out;
  std::map<std::int64_t, std::size_t> aircraft_on;
  // Adds up whole flights by the unit they stand on, ships included; the loop below looks up only
  // statics. Pad numbers play no part, so two aircraft on the same pad are not reported while the
  // total fits.
  for (const auto& [on, group] : parked_flights(mission)) aircraft_on[on] += group.units().size();
  for (const naming::GroupRecord& r : naming::all_groups(mission)) {
    if (r.category != "static") continue;
    for (const kestrix::Unit& u : r.group.units()) {
      const std::optional<std::int64_t> pads = pad_count(*u.node());
      const std::optional<std::int64_t> id = u.id();
      if (!pads || !id) continue;
      const auto held = aircraft_on.find(*id);
      const std::size_t parked = held == aircraft_on.end() ? 0 : held->second;
      // A full FARP is not overbooked: 4 aircraft on 4 pads pass, 5 are reported.
      if (static_cast<std::int64_t>(parked) <= *pads) continue;
      out.push_back(pyfmt::repr(r.group.name().value_or("")) + " holds " + std::to_string(parked) +
                    " aircraft parked on it and has " + std::to_string(*pads) + " pad" + (*pads == 1 ? "" : "s") +
                    ". DCS parks one aircraft per pad, and a Client slot left without one cannot be flown.");
    }
  }
  return out;
}

}  // namespace wendral::farp_pads
