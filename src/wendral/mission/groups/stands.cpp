// The editor's parking rule for a flight, and the stand queries it rests on.
#include "wendral/mission/groups/stands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>

#include "kestrix/aircraft_types.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_ship_parking_data.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"

namespace wendral::stands {

// Looks among the aeroplanes first and the helicopters second. An id found in neither keeps zero
// sizes and helicopter false, so it passes for an aeroplane that fits a free stand of positive
// size open to aeroplanes.
Fit fit_of(std::string_view type_id) {
  Fit f;
  f.type_id = std::string(type_id);
  // A catalogue size may be held as a real or as an integer; a value of another kind counts as 0.
  auto number = [](const kestrix::Value& v) {
    if (const double* d = v.if_real()) return *d;
    if (const std::int64_t* i = v.if_integer()) return static_cast<double>(*i);
    return 0.0;
  };
  auto t = kestrix::plane_map().find(type_id);
  if (!t) t = kestrix::helicopter_map().find(type_id);
  if (t) {
    f.width = number(t->width);
    f.length = number(t->length);
    f.height = number(t->height);
    f.helicopter = t->helicopter;
  }
  return f;
}

bool takes_kind(const kestrix::ParkingSlot& stand, bool helicopter) {
  return helicopter ? stand.helicopter : stand.airplanes;
}

std::string_view kind_plural(bool helicopter) { return helicopter ? "helicopters" : "aeroplanes"; }

namespace {

// The comparisons are strict: a type 20 m wide does not fit a stand 20 m wide.
// _parking_fit_warnings spells out the same tests one by one, so a change here has to be made
// there too, or the choice and the warning disagree.
bool fits(const kestrix::ParkingSlot& s, const Fit& type) {
  // A stand with no height, or a height of 0, is treated as open above: 1000 m stands in for the
  // limit.
  const double height = s.height && *s.height != 0 ? *s.height : 1000.0;
  if (!(type.width < s.width && type.length < s.length && type.height < height)) return false;
  return takes_kind(s, type.helicopter);
}

}  // namespace

// Trusts the unit_id marks as they are, so the airport has to be marked from the mission
// beforehand. The pointers lead into airport.parking_slots and hold only while that vector is not
// resized or replaced.
std::vector<kestrix::ParkingSlot*> free_parking_slots(kestrix::Airport& airport, const Fit& type) {
  std::vector<kestrix::ParkingSlot*> out;
  for (kestrix::ParkingSlot& s : airport.parking_slots)
    if (!s.unit_id && fits(s, type)) out.push_back(&s);
  // False sorts before true, so stands closed to helicopters lead and an aeroplane leaves the
  // shared ones for later. Names compare as text, which puts "10" before "2"; the stable sort
  // keeps catalogue order among equal names.
  std::stable_sort(out.begin(), out.end(), [](const kestrix::ParkingSlot* a, const kestrix::ParkingSlot* b) {
    if (a->helicopter != b->helicopter) return !a->helicopter;
    return a->slot_name < b->slot_name;
  });
  return out;
}

namespace {

// A stand field's text: a text as it is, a whole number in digits; none for anything else.
std::optional<std::string> stand_text(const kestrix::Value* v) {
  if (!v) return std::nullopt;
  if (const std::string* t = v->if_text()) return *t;
  if (auto n = kestrix::whole_number(v)) return std::to_string(*n);
  return std::nullopt;
}

// Units are matched by their nodes and not by id or name, so another unit that happens to share an
// id is not taken for one being placed.
bool placing_unit(const std::vector<kestrix::Unit>& placing, const kestrix::Unit& u) {
  return std::any_of(placing.begin(), placing.end(), [&](const kestrix::Unit& p) { return p.node() == u.node(); });
}

}  // namespace

// An aircraft 12 m from one stand whose parking_id names another spawns on the named one, since 12
// is over SPAWNS_ON_M. If neither field names a stand the result is none, though stood_on still
// lists the stand 12 m away.
std::optional<std::size_t> HeldStands::spawn_stand() const {
  // Testing the front alone is enough because held_stands sorts stood_on nearest first; a list
  // filled in another way must keep that order.
  if (!stood_on.empty() && stood_on.front().metres <= SPAWNS_ON_M) return stood_on.front().stand;
  if (!named.empty()) return named.front();
  return numbered;
}

bool HeldStands::stands_on(std::size_t i) const {
  return std::any_of(stood_on.begin(), stood_on.end(), [&](const Near& n) { return n.stand == i; });
}

HeldStands held_stands(const kestrix::Airport& airport, const kestrix::Table& unit) {
  HeldStands held;
  const std::vector<kestrix::ParkingSlot>& slots = airport.parking_slots;
  const auto x = kestrix::as_number(unit.find("x")), y = kestrix::as_number(unit.find("y"));
  // Without both coordinates each distance is infinite: no stand passes the STANDS_ON_M test, and
  // the sort of the named stands below finds them equal and leaves them in catalogue order.
  auto distance = [&](std::size_t i) {
    return x && y ? std::hypot(slots[i].position.x - *x, slots[i].position.y - *y) : INFINITY;
  };
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (const double d = distance(i); d <= STANDS_ON_M) held.stood_on.push_back({i, d});
  std::stable_sort(held.stood_on.begin(), held.stood_on.end(),
                   [](const HeldStands::Near& a, const HeldStands::Near& b) { return a.metres < b.metres; });
  if (auto name = stand_text(unit.find("parking_id"))) {
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (slots[i].slot_name == *name) held.named.push_back(i);
    std::stable_sort(held.named.begin(), held.named.end(),
                     [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
  }
  // The index is compared as text, so "07" does not match crossroad index 7. The loop stops at the
  // first match, which leaves one numbered stand at most.
  if (auto idx = stand_text(unit.find("parking")))
    for (std::size_t i = 0; i < slots.size() && !held.numbered; ++i)
      if (std::to_string(slots[i].crossroad_idx) == *idx) held.numbered = i;
  return held;
}

// Works in two stages: it first collects what each aircraft parked here holds, then hands out the
// stands in three passes from the strongest claim to the weakest. Handing out during the first
// loop would let an early aircraft's field take a stand that a later aircraft stands on.
void mark_parked_aircraft(const kestrix::Mission& mission, kestrix::Airport& airport,
                          const std::vector<kestrix::Unit>& placing) {
  // This also drops the marks of statics, so a caller that needs those has to run
  // mark_static_occupied afterwards, as mark_from_mission does.
  for (kestrix::ParkingSlot& s : airport.parking_slots) s.unit_id.reset();
  std::vector<std::pair<std::int64_t, HeldStands>> parked;
  const flight_start::UnitIndexScope indexed(mission);
  for (const naming::GroupRecord& r : naming::all_groups(mission)) {
    const std::optional<flight_start::Start> start = flight_start::of_group(mission, r.category, *r.group.node());
    if (!start || !start->parked_at_airfield() || start->airdrome != airport.id) continue;
    // An aircraft without an id still occupies its stand: it is marked with 0, and a unit_id that
    // holds 0 is not a free stand, because the tests ask whether there is an id and not what it
    // is.
    for (const kestrix::Unit& u : r.group.units())
      if (!placing_unit(placing, u)) parked.emplace_back(u.id().value_or(0), held_stands(airport, *u.node()));
  }
  // The first claim wins and later ones are ignored, so the order of the passes below is what
  // decides the holder.
  auto take = [&](std::size_t i, std::int64_t id) {
    if (!airport.parking_slots[i].unit_id) airport.parking_slots[i].unit_id = id;
  };
  // The places aircraft stand on first, each stand to the aircraft nearest it, so that a field naming another
  // aircraft's stand never names the wrong holder.
  std::vector<std::tuple<double, std::size_t, std::int64_t>> places;
  for (const auto& [id, held] : parked)
    for (const HeldStands::Near& n : held.stood_on) places.emplace_back(n.metres, n.stand, id);
  // The sort runs over the claims of all aircraft together. If one aircraft is 12 m from a stand
  // and a later one 3 m from it, the later one takes it. Equal distances keep mission order, and
  // an aircraft near two stands may take both.
  std::stable_sort(places.begin(), places.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  for (const auto& [metres, stand, id] : places) take(stand, id);
  // Names can repeat, so one parking_id may mark several stands, each only if no aircraft stands
  // there and no earlier aircraft named it.
  for (const auto& [id, held] : parked)
    for (std::size_t i : held.named) take(i, id);
  for (const auto& [id, held] : parked)
    if (held.numbered) take(*held.numbered, id);
}

void mark_from_mission(const kestrix::Mission& mission, kestrix::Airport& airport,
                       const std::vector<kestrix::Unit>& placing) {
  // The aircraft must come first, because this call begins by clearing the marks.
  mark_parked_aircraft(mission, airport, placing);
  (void)parking::mark_static_occupied(mission, airport);
}

namespace {

// Why a parked aircraft holds stand `index` by a field alone, and where it stands: empty when it stands on it.
std::string held_by_field(const kestrix::Airport& airport, std::size_t index, const kestrix::Table& unit) {
  // The holdings are worked out again from the unit, since a stand's mark keeps only an id and not
  // whether it came from place, name or index.
  const HeldStands held = held_stands(airport, unit);
  if (held.stands_on(index)) return "";
  // A stand that is not among the named ones is put down to the parking field, so the wording
  // assumes that the aircraft does hold this stand.
  const bool named = std::find(held.named.begin(), held.named.end(), index) != held.named.end();
  std::string out = std::string(", whose ") + (named ? "parking_id" : "parking") + " names this stand";
  const auto x = kestrix::as_number(unit.find("x")), y = kestrix::as_number(unit.find("y"));
  // Without a position no distance can be given, so the sentence ends after the field's name.
  if (!x || !y) return out;
  const std::vector<kestrix::ParkingSlot>& slots = airport.parking_slots;
  auto metres = [&](std::size_t i) { return std::hypot(slots[i].position.x - *x, slots[i].position.y - *y); };
  // A stand as the refusals name it: its crossroad index, as parking_ids gives it, and its name.
  auto stand = [&](std::size_t i) { return std::to_string(slots[i].crossroad_idx) + " (" + slots[i].slot_name + ")"; };
  out += " while the aircraft stands " + pyfmt::format_f(metres(index), 1) + " m from it, ";
  if (!held.stood_on.empty()) return out + "on stand " + stand(held.stood_on.front().stand);
  // The search starts from the stand asked about, so there is an answer whatever the list holds.
  // It is reached only when no stand lies within STANDS_ON_M, and gives text such as "on no stand
  // (the nearest, 4 (02), is 37.2 m away)".
  std::size_t nearest = index;
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (metres(i) < metres(nearest)) nearest = i;
  return out + "on no stand (the nearest, " + stand(nearest) + ", is " + pyfmt::format_f(metres(nearest), 1) +
         " m away)";
}

}  // namespace

std::string stand_holder(const kestrix::Mission& mission, const kestrix::Airport& airport,
                         const kestrix::ParkingSlot& slot) {
  // The slot must be an element of airport.parking_slots itself, since its index is found below by
  // address. For a copy the holder is still named, but without the words about a field.
  if (!slot.unit_id) return "";
  for (const naming::GroupRecord& r : naming::all_groups(mission))
    for (const kestrix::Unit& u : r.group.units()) {
      if (u.id() != slot.unit_id) continue;
      std::string who = std::string(r.category == "static" ? "the static " : "") +
                        pyfmt::repr(u.name().value_or("")) + " (" + pyfmt::repr(r.group.name().value_or("")) + ")";
      // Statics and other categories skip this part because the parking fields are read only for
      // aircraft.
      if (r.category == "plane" || r.category == "helicopter")
        for (std::size_t i = 0; i < airport.parking_slots.size(); ++i)
          if (&airport.parking_slots[i] == &slot) who += held_by_field(airport, i, *u.node());
      return who;
    }
  return "unit " + std::to_string(*slot.unit_id);
}

std::optional<std::vector<kestrix::ParkingSlot*>> editor_stands(const kestrix::Mission& mission,
                                                                 kestrix::Airport& airport,
                                                                 const std::vector<Fit>& unit_types,
                                                                 std::optional<std::pair<double, double>> lead_xy,
                                                                 const std::vector<kestrix::Unit>& placing) {
  // The marking stays on the airport after the return, also when no full set of stands is found.
  mark_from_mission(mission, airport, placing);
  std::vector<kestrix::ParkingSlot*> chosen;
  // Stands are given out in the order of unit_types and an earlier pick is never reconsidered, so
  // result i belongs to aircraft i.
  for (const Fit& type : unit_types) {
    std::vector<kestrix::ParkingSlot*> free;
    // Chosen stands are not marked, so free_parking_slots offers them again for the next aircraft;
    // this filter keeps two aircraft off one stand.
    for (kestrix::ParkingSlot* s : free_parking_slots(airport, type))
      if (std::find(chosen.begin(), chosen.end(), s) == chosen.end()) free.push_back(s);
    // One aircraft without a stand gives up the whole flight, so a caller never receives a partial
    // list.
    if (free.empty()) return std::nullopt;
    kestrix::ParkingSlot* pick = free.front();
    // The lead's stand becomes the reference point, which sends the remaining aircraft into the
    // other branch. They gather round the lead, not round the aircraft placed just before them.
    if (!lead_xy) {
      lead_xy = std::make_pair(pick->position.x, pick->position.y);
    } else {
      double best = INFINITY;
      for (kestrix::ParkingSlot* s : free) {
        const double dx = s->position.x - lead_xy->first, dy = s->position.y - lead_xy->second;
        // Squared distances order the stands as true ones would. With the lead at (0, 0), a stand
        // at (30, 40) scores 2500 and one at (20, 0) scores 400, so the second is picked. On a tie
        // the earlier stand in the sorted list stays.
        const double d = dx * dx + dy * dy;
        if (d < best) {
          best = d;
          pick = s;
        }
      }
    }
    chosen.push_back(pick);
  }
  return chosen;
}

std::optional<std::vector<kestrix::ParkingSlot*>> _free_stands(const kestrix::Mission& mission,
                                                                kestrix::Airport& airport,
                                                                const std::vector<kestrix::Unit>& units) {
  std::vector<Fit> types;
  for (const kestrix::Unit& u : units) {
    const kestrix::Value* t = u.node()->find("type");
    // A unit whose type is not text still adds an entry, which keeps the stands in step with the
    // units.
    types.push_back(fit_of(t && t->if_text() ? *t->if_text() : std::string()));
  }
  return editor_stands(mission, airport, types, std::nullopt, units);
}

std::vector<std::string> _parking_fit_warnings(const kestrix::Airport& airport,
                                               const std::vector<const kestrix::ParkingSlot*>& stands,
                                               const Fit& type, std::string_view tool) {
  std::vector<std::string> out;
  auto metres = [](double v) { return pyfmt::repr(v) + "m"; };
  for (const kestrix::ParkingSlot* s : stands) {
    std::vector<std::string> reasons;
    if (!(type.width < s->width)) reasons.push_back("width " + metres(type.width) + " vs slot " + metres(s->width));
    const double limit = s->height && *s->height != 0 ? *s->height : 1000.0;
    if (!(type.height < limit))
      reasons.push_back("height " + metres(type.height) + " vs slot " +
                        (s->height ? metres(*s->height) : pyfmt::repr_none() + "m"));
    if (!(type.length < s->length))
      reasons.push_back("length " + metres(type.length) + " vs slot " + metres(s->length));
    if (!takes_kind(*s, type.helicopter))
      reasons.push_back("slot does not accept " + std::string(kind_plural(type.helicopter)));
    if (reasons.empty()) continue;
    std::string joined;
    for (std::size_t i = 0; i < reasons.size(); ++i) joined += (i ? "; " : "") + reasons[i];
    out.push_back("Parking slot " + std::to_string(s->crossroad_idx) + " (" + s->slot_name + ") at " + airport.name +
                  " does not fit " + type.type_id + ": " + joined +
                  ". DCS will still spawn there, clipping into whatever is alongside. list_parking_spots reports each "
                  "slot's length_m/width_m/height_m; omit parking_ids to let " + std::string(tool) +
                  " choose a slot that fits.");
  }
  return out;
}

// A field that gives no number is passed over and does not end the search: parking "A1" with
// parking_id "3" gives 3. Signs, spaces and empty text do not count as a number.
std::optional<std::int64_t> deck_stand(const kestrix::Table& unit) {
  for (const char* key : {"parking", "parking_id"}) {
    const kestrix::Value* v = unit.find(key);
    if (!v) continue;
    if (auto n = kestrix::whole_number(v)) return n;
    const std::string* text = v->if_text();
    // The parameter is unsigned char because std::isdigit is undefined for negative values, which
    // a plain char can give for non-ASCII text.
    if (!text || text->empty() || !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    return std::stoll(*text);
  }
  return std::nullopt;
}

bool holds_deck_stands(const std::vector<kestrix::Unit>& flight) {
  return std::any_of(flight.begin(), flight.end(), [](const kestrix::Unit& u) { return deck_stand(*u.node()).has_value(); });
}

std::optional<std::int64_t> deck_stand_count(std::string_view ship_type) {
  const std::int64_t n = ed_ship_parking_data::parking(ship_type);
  return n > 0 ? std::optional<std::int64_t>(n) : std::nullopt;
}

std::optional<std::vector<std::int64_t>> free_deck_stands(std::string_view ship_type,
                                                          const std::vector<kestrix::Unit>& flight, std::size_t count) {
  std::vector<std::int64_t> held;
  for (const kestrix::Unit& u : flight)
    if (auto n = deck_stand(*u.node())) held.push_back(*n);
  const std::optional<std::int64_t> top = deck_stand_count(ship_type);
  std::vector<std::int64_t> out;
  // With stands 1 and 3 held and two wanted, a ship of four gives 2 and 4, while a ship of three
  // gives only 2 and so none. Without a bound the loop still ends, because the held numbers are
  // finite. A count of 0 gives an empty list, not none.
  for (std::int64_t n = 1; out.size() < count && (!top || n <= *top); ++n)
    if (std::find(held.begin(), held.end(), n) == held.end()) out.push_back(n);
  if (out.size() < count) return std::nullopt;
  return out;
}

std::optional<std::string> too_many_on_deck(const kestrix::Table& ship, std::size_t aircraft, std::string_view so) {
  const std::string type = kestrix::text_field(ship, "type").value_or("");
  const std::optional<std::int64_t> top = deck_stand_count(type);
  // A flight that exactly fills the deck passes: 4 aircraft on 4 stands give no sentence, 5 give
  // one. The count passed in has to cover the whole flight, not just the aircraft being added.
  if (!top || static_cast<std::int64_t>(aircraft) <= *top) return std::nullopt;
  return pyfmt::repr(kestrix::text_field(ship, "name").value_or("")) + " (" + type + ") has " + std::to_string(*top) +
         (*top == 1 ? " deck stand" : " deck stands") + ", one for each aircraft of a flight, so " + std::string(so) +
         ".";
}

std::string too_few_stands(std::string_view airport, std::size_t count, std::string_view types, std::string_view so) {
  return std::string(airport) + " has too few free parking stands that fit " + std::to_string(count) + " x " +
         std::string(types) + ", so " + std::string(so) + ".";
}

}  // namespace wendral::stands
