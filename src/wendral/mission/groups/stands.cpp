// The editor's parking rule for a flight, and the stand queries it rests on.
#include "wendral/mission/groups/stands.h"

#include <algorithm>
#include <cmath>

#include "kestrix/aircraft_types.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"

namespace wendral::stands {

Fit fit_of(std::string_view type_id) {
  Fit f;
  f.type_id = std::string(type_id);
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

namespace {

bool fits(const kestrix::ParkingSlot& s, const Fit& type) {
  const double height = s.height && *s.height != 0 ? *s.height : 1000.0;
  if (!(type.width < s.width && type.length < s.length && type.height < height)) return false;
  return type.helicopter ? s.helicopter : s.airplanes;
}

}  // namespace

std::vector<kestrix::ParkingSlot*> free_parking_slots(kestrix::Airport& airport, const Fit& type) {
  std::vector<kestrix::ParkingSlot*> out;
  for (kestrix::ParkingSlot& s : airport.parking_slots)
    if (!s.unit_id && fits(s, type)) out.push_back(&s);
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

// The stands a unit names: those of its `parking` index, else those of its `parking_id` name.
std::vector<kestrix::ParkingSlot*> stands_named(kestrix::Airport& airport, const kestrix::Table& unit) {
  std::vector<kestrix::ParkingSlot*> out;
  if (auto idx = stand_text(unit.find("parking")))
    for (kestrix::ParkingSlot& s : airport.parking_slots)
      if (std::to_string(s.crossroad_idx) == *idx) out.push_back(&s);
  if (!out.empty()) return out;
  if (auto name = stand_text(unit.find("parking_id")))
    for (kestrix::ParkingSlot& s : airport.parking_slots)
      if (s.slot_name == *name) out.push_back(&s);
  return out;
}

bool parks_at(const kestrix::Table& wp0, std::int64_t airdrome_id) {
  const kestrix::Value* action = wp0.find("action");
  const std::string* word = action ? action->if_text() : nullptr;
  if (!word || (*word != "From Parking Area" && *word != "From Parking Area Hot")) return false;
  if (const kestrix::Value* link = wp0.find("linkUnit"); link && !link->is_nil()) return false;
  return kestrix::whole_number(wp0.find("airdromeId")) == airdrome_id;
}

}  // namespace

void mark_parked_aircraft(const kestrix::Mission& mission, kestrix::Airport& airport) {
  for (kestrix::ParkingSlot& s : airport.parking_slots) s.unit_id.reset();
  for (const naming::GroupRecord& r : naming::all_groups(mission)) {
    if (r.category != "plane" && r.category != "helicopter") continue;
    const kestrix::Value* route = r.group.node()->find("route");
    const kestrix::Value* points = route && route->table() ? route->table()->find("points") : nullptr;
    std::vector<kestrix::Value> wps = kestrix::_lua_list(points);
    if (wps.empty() || !wps[0].table() || !parks_at(*wps[0].table(), airport.id)) continue;
    for (const kestrix::Unit& u : r.group.units())
      for (kestrix::ParkingSlot* s : stands_named(airport, *u.node()))
        if (!s->unit_id) s->unit_id = u.id().value_or(0);
  }
}

void mark_from_mission(const kestrix::Mission& mission, kestrix::Airport& airport) {
  mark_parked_aircraft(mission, airport);
  (void)parking::mark_static_occupied(mission, airport);
}

std::string stand_holder(const kestrix::Mission& mission, const kestrix::ParkingSlot& slot) {
  if (!slot.unit_id) return "";
  for (const naming::GroupRecord& r : naming::all_groups(mission))
    for (const kestrix::Unit& u : r.group.units())
      if (u.id() == slot.unit_id)
        return std::string(r.category == "static" ? "the static " : "") + pyfmt::repr(u.name().value_or("")) + " (" +
               pyfmt::repr(r.group.name().value_or("")) + ")";
  return "unit " + std::to_string(*slot.unit_id);
}

std::optional<std::vector<kestrix::ParkingSlot*>> editor_stands(const kestrix::Mission& mission,
                                                                 kestrix::Airport& airport,
                                                                 const std::vector<Fit>& unit_types,
                                                                 std::optional<std::pair<double, double>> lead_xy) {
  mark_from_mission(mission, airport);
  std::vector<kestrix::ParkingSlot*> chosen;
  for (const Fit& type : unit_types) {
    std::vector<kestrix::ParkingSlot*> free;
    for (kestrix::ParkingSlot* s : free_parking_slots(airport, type))
      if (std::find(chosen.begin(), chosen.end(), s) == chosen.end()) free.push_back(s);
    if (free.empty()) return std::nullopt;
    kestrix::ParkingSlot* pick = free.front();
    if (!lead_xy) {
      lead_xy = std::make_pair(pick->position.x, pick->position.y);
    } else {
      double best = INFINITY;
      for (kestrix::ParkingSlot* s : free) {
        const double dx = s->position.x - lead_xy->first, dy = s->position.y - lead_xy->second;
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
    types.push_back(fit_of(t && t->if_text() ? *t->if_text() : std::string()));
  }
  return editor_stands(mission, airport, types);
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
    if (type.helicopter && !s->helicopter) reasons.push_back("slot does not accept helicopters");
    if (!type.helicopter && !s->airplanes) reasons.push_back("slot does not accept aeroplanes");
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

}  // namespace wendral::stands
