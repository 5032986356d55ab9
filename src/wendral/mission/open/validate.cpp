// The checks of the validate tool: what would stop the mission loading, spawning or saving as meant.
#include "wendral/mission/open/validate.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestrix/aircraft_types.h"
#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "kestrix/terrain.h"
#include "mcp/call_context.h"
#include "wendral/mission/groups/air_clearance.h"
#include "wendral/mission/groups/farp_pads.h"
#include "wendral/mission/groups/farps.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/near_points.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/stands.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/open/finite_values.h"
#include "wendral/mission/groups/group_frequency.h"
#include "wendral/mission/open/references.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/mission/warehouses/warehouse_wstypes.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "wendral/text/first_of.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/value_text.h"

namespace wendral {
namespace {

using kestrix::Table;
using kestrix::Value;

constexpr const char* GROUP_CATEGORIES[] = {"plane", "helicopter", "vehicle", "ship", "static"};


// An id as the sentences write it; nothing for a value that is no number.
std::optional<std::string> id_text(const Value* v) {
  if (!v) return std::nullopt;
  if (auto i = v->if_integer()) return pyfmt::repr(*i);
  if (auto d = v->if_real()) return pyfmt::repr(*d);
  return std::nullopt;
}

// The values of the integer-keyed list under `key`, in numeric key order.
std::vector<Value> values_of(const Table* t, const char* key) { return kestrix::_lua_list(t ? t->find(key) : nullptr); }

// The tables among those values.
std::vector<const Table*> tables_of(const Table* t, const char* key) {
  std::vector<const Table*> out;
  for (const Value& v : values_of(t, key))
    if (const Table* table = v.table()) out.push_back(table);
  return out;
}

bool is_or(const Value& rule) {
  const Table* t = rule.table();
  return t && kestrix::text_field(t, "predicate").value_or("") == "or";
}

struct IdMaps {
  std::map<std::string, std::string> groups, units;
};

// The tables of one group list of a country ("plane", "ship", ...), in table order.
std::vector<const Table*> groups_of(const Table* country, const char* category) {
  std::vector<const Table*> list;
  if (const Table* groups = kestrix::child_table(kestrix::child_table(country, category), "group"))
    for (const auto& e : *groups)
      if (const Table* t = e.value.table()) list.push_back(t);
  return list;
}

// Step 2: the walk over every group and unit, with the duplicate unit-id errors (a group id twice is the report's
// shared check): one for each id held more than once, where its second holder is met.
IdMaps walk_ids(const Table& mission, std::vector<std::string>& errors) {
  IdMaps maps;
  // Each id held more than once: its place among the errors, how many units hold it, the groups of its holders
  // (the first holder's first, each once) and the group of its last holder.
  struct Twice {
    std::size_t error;
    std::size_t units;
    std::vector<std::string> groups;
    std::string last;
  };
  std::vector<std::pair<std::string, Twice>> twice;
  std::unordered_map<std::string, std::size_t> twice_at;
  const Table* coalition = kestrix::child_table(&mission, "coalition");
  if (!coalition) return maps;
  for (const auto& side : *coalition) {
    const Table* countries = kestrix::child_table(side.value.table(), "country");
    if (!countries) continue;
    for (const auto& c : *countries) {
      const Table* country = c.value.table();
      for (const char* category : GROUP_CATEGORIES) {
        for (const Table* g : groups_of(country, category)) {
          const std::string name = kestrix::shown_name(*g).value_or("");
          if (auto id = id_text(g->find("groupId"))) maps.groups.emplace(*id, name);
          if (const Table* units = kestrix::child_table(g, "units"))
            for (const auto& u : *units) {
              auto uid = id_text(u.value.table() ? u.value.table()->find("unitId") : nullptr);
              if (!uid) continue;
              const auto it = maps.units.find(*uid);
              if (it == maps.units.end()) {
                maps.units.emplace(*uid, name);
                continue;
              }
              const auto [at, fresh] = twice_at.emplace(*uid, twice.size());
              if (fresh) {
                twice.push_back({*uid, Twice{errors.size(), 1, {it->second}, {}}});
                errors.emplace_back();
              }
              Twice& t = twice[at->second].second;
              ++t.units;
              t.last = name;
              if (std::find(t.groups.begin(), t.groups.end(), name) == t.groups.end()) t.groups.push_back(name);
            }
        }
      }
    }
  }
  constexpr std::size_t NAMED = 5;
  for (const auto& [id, t] : twice) {
    if (t.units == 2) {
      errors[t.error] =
          "Duplicate unit id " + id + ": in groups " + pyfmt::repr(t.last) + " and " + pyfmt::repr(t.groups.front());
      continue;
    }
    std::vector<std::string> named;
    for (const std::string& g : t.groups) named.push_back(pyfmt::repr(g));
    errors[t.error] = "Duplicate unit id " + id + ": " + std::to_string(t.units) + " units hold it, in " +
                      (t.groups.size() == 1 ? "group " : "groups ") + pyfmt::first_of(named, NAMED);
  }
  return maps;
}

// Every country table of every side (with `read_only`, of the sides the game reads: a flight under another key
// takes no part in the mission), in the mission's order.
std::vector<const Table*> all_countries(const Table& mission, bool read_only = false) {
  std::vector<const Table*> out;
  if (const Table* coalition = kestrix::child_table(&mission, "coalition"))
    for (const auto& side : *coalition)
      if (const Table* countries = kestrix::child_table(side.value.table(), "country");
          countries && (!read_only || coalitions::is_side_key(side.key)))
        for (const auto& c : *countries)
          if (const Table* t = c.value.table()) out.push_back(t);
  return out;
}

// A stored value written as text the way the sentences show it: a text as itself, a number in decimal.
std::string plain_text(const Value* v) {
  if (!v) return pyfmt::repr_none();
  return value_text::printed(*v).value_or(pyfmt::repr_none());
}

// The airfield of the mission's map with the id written as `id`; none for an id that is no whole number.
const kestrix::Airport* airport_written(const kestrix::Mission& mission, const std::string& id) {
  try {
    return airport_of(mission, std::stoll(id));
  } catch (const std::exception&) {
    return nullptr;
  }
}

using near_points::close_pairs;

// The Mission Editor parks no two aircraft of one airfield closer than this to each other, whatever stands their
// fields give.
constexpr double PARKED_APART_M = 10.0;

// Step 4: one error per parking stand that more than one aircraft holds at mission start; beside it one warning
// per pair of aircraft parked at one airfield within PARKED_APART_M of each other on different stands.
void shared_stand_errors(const kestrix::Mission& mission, mcp::json& errors, mcp::json& warnings) {
  const Table& m = *mission.mission;
  struct Stand {
    bool airfield;
    std::string base;
    std::string key;    // what two aircraft on one stand share
    std::string stand;  // the stand as the sentence names it
    std::vector<std::string> units;
  };
  std::vector<Stand> stands;
  struct Parked {
    std::string base, key, stand, who;
    double x, y;
  };
  std::vector<Parked> parked;  // airfield aircraft with a place
  for (const Table* country : all_countries(m)) {
    for (const char* category : {"plane", "helicopter"}) {
      for (const Table* g : groups_of(country, category)) {
        std::vector<const Table*> points = tables_of(kestrix::child_table(g, "route"), "points");
        if (points.empty()) continue;
        // Stands at an airfield and a FARP's pads; a ship's deck holds no numbered stand.
        const flight_start::Start start = flight_start::read(mission, *points.front());
        if (!flight_start::is_parking_start_action(start.action) || start.kind == flight_start::Kind::Deck) continue;
        if (!start.parked_at_airfield() && start.kind != flight_start::Kind::Pad) continue;
        const bool airfield = start.parked_at_airfield();
        const std::string base = std::to_string(airfield ? *start.airdrome : *start.link());
        const kestrix::Airport* airport = airfield ? airport_of(mission, *start.airdrome) : nullptr;
        const std::string group_name = kestrix::shown_name(*g).value_or("");
        for (const Table* u : tables_of(g, "units")) {
          std::string key, stand_text;
          // An airfield aircraft spawns on the stand it stands on, else on the one its fields name; a name is
          // never compared with a number. A pad is known by its number alone.
          std::optional<std::size_t> spawn;
          if (airport) spawn = stands::held_stands(*airport, *u).spawn_stand();
          const Value* name = u->find("parking_id");
          const Value* number = u->find("parking");
          if (spawn) {
            key = "stand " + std::to_string(*spawn);
            stand_text = airport->parking_slots[*spawn].slot_name;
          } else if (name && !name->is_nil()) {
            key = "name " + plain_text(name);
            stand_text = plain_text(name);
          } else if (number && !number->is_nil()) {
            key = (airfield ? "number " : "name ") + plain_text(number);
            stand_text = plain_text(number);
          } else {
            continue;
          }
          auto it = std::find_if(stands.begin(), stands.end(), [&](const Stand& s) {
            return s.airfield == airfield && s.base == base && s.key == key;
          });
          if (it == stands.end()) it = stands.insert(stands.end(), Stand{airfield, base, key, stand_text, {}});
          const std::string who = pyfmt::repr(kestrix::shown_name(*u).value_or("")) + " (" + pyfmt::repr(group_name) + ")";
          it->units.push_back(who);
          const auto x = kestrix::as_number(u->find("x")), y = kestrix::as_number(u->find("y"));
          if (airfield && x && y) parked.push_back({base, key, stand_text, who, *x, *y});
        }
      }
    }
  }
  for (const Stand& s : stands) {
    if (s.units.size() < 2) continue;
    std::string place;
    if (s.airfield) {
      const kestrix::Airport* airport = airport_written(mission, s.base);
      place = airport ? airport->name : "airfield " + s.base;
    } else {
      place = "the pad of unit " + s.base;
    }
    std::string listed;
    for (const auto& u : s.units) listed += (listed.empty() ? "" : ", ") + u;
    errors.push_back("Parking stand " + s.stand + " at " + place + " holds " + std::to_string(s.units.size()) +
                     " aircraft at mission start: " + listed +
                     ". DCS spawns them on the same spot. Give each its own stand (list_parking_spots shows the free "
                     "ones).");
  }
  // A pair on one stand has its error above.
  auto apart = [](const Parked& a, const Parked& b) { return a.base == b.base && a.key != b.key; };
  for (const auto& [i, j] : close_pairs(parked, PARKED_APART_M, apart)) {
    const Parked &a = parked[i], &b = parked[j];
    const kestrix::Airport* airport = airport_written(mission, a.base);
    warnings.push_back(a.who + " and " + b.who + " are parked " + pyfmt::format_f(std::hypot(a.x - b.x, a.y - b.y), 1) +
                       " m apart at " + (airport ? airport->name : "airfield " + a.base) + ", given stands " +
                       a.stand + " and " + b.stand +
                       ": the Mission Editor parks no two aircraft within 10 m of each other, and DCS may spawn "
                       "them into each other. Give each its own stand (list_parking_spots shows the free ones).");
  }
}

// Beside step 4, a stand its aircraft's kind may not use: one warning per flight parked at an airfield of the map
// (on a side the game reads) and kind of its aircraft, naming each of them on a stand that does not take it, with the
// stand it spawns on. A type the catalogue does not hold takes its kind from its group's list.
std::vector<std::string> stands_of_other_kind(const kestrix::Mission& mission) {
  std::vector<std::string> out;
  for (const naming::GroupRecord& r : naming::all_groups(mission)) {
    if (!r.side || (r.category != "plane" && r.category != "helicopter")) continue;
    const std::optional<flight_start::Start> start = flight_start::of_group(mission, r.category, *r.group.node());
    if (!start || !start->parked_at_airfield() || !start->airdrome) continue;
    const kestrix::Airport* airport = airport_of(mission, *start->airdrome);
    if (!airport) continue;
    std::vector<std::string> on[2];  // the aeroplanes', the helicopters'
    for (const kestrix::Unit& u : r.group.units()) {
      const std::optional<std::size_t> spawn = stands::held_stands(*airport, *u.node()).spawn_stand();
      if (!spawn) continue;
      const std::string type = kestrix::text_field(*u.node(), "type").value_or("");
      const bool known = kestrix::plane_map().find(type) || kestrix::helicopter_map().find(type);
      const bool helicopter = known ? stands::fit_of(type).helicopter : r.category == "helicopter";
      const kestrix::ParkingSlot& stand = airport->parking_slots[*spawn];
      if (stands::takes_kind(stand, helicopter)) continue;
      on[helicopter].push_back(pyfmt::repr(u.name().value_or("")) + (type.empty() ? "" : " (" + type + ")") +
                               " on stand " + std::to_string(stand.crossroad_idx) + " (" + stand.slot_name + ")");
    }
    for (const bool helicopter : {false, true}) {
      const std::vector<std::string>& units = on[helicopter];
      if (units.empty()) continue;
      const bool one = units.size() == 1;
      const std::string kind(stands::kind_plural(helicopter));
      out.push_back("Group " + pyfmt::repr(r.group.name().value_or("")) + " is parked at " + airport->name + " on " +
                    (one ? "a stand that does" : "stands that do") + " not accept " + kind + ": " +
                    pyfmt::and_list(units) + ". DCS spawns " + (one ? "it" : "them") +
                    " there all the same, where the Mission Editor parks " + kind +
                    " only on stands that take them. Give " + (one ? "it one" : "each one") +
                    " (list_parking_spots gives each stand's airplanes and helicopter).");
    }
  }
  return out;
}

// Beside step 4, a ship's deck: one error per deck stand that two or more aircraft of one flight hold at mission
// start. Flights of different groups share deck stands in the editor's own files, so those are not counted.
void shared_deck_stand_errors(const kestrix::Mission& mission, mcp::json& errors) {
  for (const naming::GroupRecord& rec : naming::all_groups(mission)) {
    const std::optional<flight_start::Start> start = flight_start::of_group(mission, rec.category, *rec.group.node());
    if (!start || start->kind != flight_start::Kind::Deck) continue;
    const std::string group_name = pyfmt::repr(rec.group.name().value_or(""));
    std::map<std::int64_t, std::vector<std::string>> on;
    for (const kestrix::Unit& u : rec.group.units())
      if (const std::optional<std::int64_t> stand = stands::deck_stand(*u.node()))
        on[*stand].push_back(pyfmt::repr(u.name().value_or("")) + " (" + group_name + ")");
    const kestrix::Table& ship = *start->holder->unit.node();
    const std::string type = kestrix::text_field(ship, "type").value_or("");
    const std::optional<std::int64_t> count = stands::deck_stand_count(type);
    for (const auto& [stand, units] : on) {
      if (units.size() < 2) continue;
      std::string listed;
      for (const std::string& u : units) listed += (listed.empty() ? "" : ", ") + u;
      errors.push_back("Deck stand " + std::to_string(stand) + " of unit " + std::to_string(start->holder->unit_id) +
                       (type.empty() ? std::string() : " (" + type + ")") + " of group " + std::to_string(start->holder->rec.group.id().value_or(0)) + " (" +
                       pyfmt::repr(start->holder->rec.group.name().value_or("")) + ") holds " +
                       std::to_string(units.size()) + " aircraft of " + group_name + " at mission start: " + listed +
                       ". DCS spawns them on the same spot. Give each aircraft of a flight its own stand" +
                       (count ? ", 1 to " + std::to_string(*count) + " on a " + type : std::string()) + ".");
    }
  }
}

}  // namespace

// Beside step 4, the same fault in the air: one sentence per stack of aircraft starting in the air, each within the
// air clearance and its altitude of the stack's first aircraft, and one per line of such stacks tied each to the
// next: the editor never places two aircraft there, and DCS spawns a stack's aircraft on one point.
namespace {

// Whether `group` is a group of one of `categories` of `countries`.
bool group_of(const std::vector<const Table*>& countries, const Table* group,
              std::initializer_list<const char*> categories) {
  for (const Table* country : countries)
    for (const char* category : categories)
      for (const Table* g : groups_of(country, category))
        if (g == group) return true;
  return false;
}

struct Aircraft {
  double x, y, alt;
  const Table* unit;
  const Table* group;
};

bool on_one_point(const Aircraft& a, const Aircraft& b) {
  return std::hypot(a.x - b.x, a.y - b.y) < air_clearance::AIR_CLEARANCE_M &&
         std::fabs(a.alt - b.alt) < air_clearance::AIR_CLEARANCE_ALT_M;
}

// A cell of the air: as wide as the clearance and as high as its altitude, so two aircraft on one point lie in one
// cell or in two side by side. Far off any map the aircraft share the edge cells, where each is still measured.
struct Cell {
  std::int64_t x, y, z;
  bool operator==(const Cell&) const = default;
  auto operator<=>(const Cell&) const = default;
};

Cell cell_of(const Aircraft& a) {
  static constexpr double EDGE = 1152921504606846976.0;  // 2^60 cells
  auto index = [](double v, double size) {
    return static_cast<std::int64_t>(std::clamp(std::floor(v / size), -EDGE, EDGE));
  };
  return {index(a.x, air_clearance::AIR_CLEARANCE_M), index(a.y, air_clearance::AIR_CLEARANCE_M),
          index(a.alt, air_clearance::AIR_CLEARANCE_ALT_M)};
}

// The cells holding aircraft, each with its aircraft (a run of a list sorted by cell) and the first aircraft of
// the stacks begun in it (a chain through `next`): a flat table keyed by a mix of the cell's three numbers.
class Cells {
 public:
  struct Slot {
    Cell cell{};
    std::size_t begin = 0, end = 0;
    std::size_t firsts = NONE;
    bool used = false;
  };
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

  explicit Cells(std::size_t count) : slots_(std::bit_ceil(std::max<std::size_t>(16, count * 2))) {}

  Slot& at(const Cell& c) {
    std::size_t s = home(c);
    while (slots_[s].used && !(slots_[s].cell == c)) s = (s + 1) & (slots_.size() - 1);
    slots_[s].used = true;
    slots_[s].cell = c;
    return slots_[s];
  }
  Slot* find(const Cell& c) {
    for (std::size_t s = home(c);; s = (s + 1) & (slots_.size() - 1)) {
      if (!slots_[s].used) return nullptr;
      if (slots_[s].cell == c) return &slots_[s];
    }
  }

 private:
  std::size_t home(const Cell& c) const {
    std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9e3779b97f4a7c15ULL;
    h = (h ^ (h >> 29) ^ static_cast<std::uint64_t>(c.y)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 31) ^ static_cast<std::uint64_t>(c.z)) * 0x94d049bb133111ebULL;
    return (h ^ (h >> 32)) & (slots_.size() - 1);
  }
  std::vector<Slot> slots_;
};

// Each aircraft's stack and line, each named by its first aircraft in the file.
struct Layout {
  std::vector<std::size_t> stack, line;
};

// The stacks and lines of `aircraft`. In file order, an aircraft joins the first stack whose first aircraft it is
// on one point with, or begins one; a stack's first aircraft are then apart from each other, so a cell holds few.
// Two stacks are in one line when an aircraft of one is on one point with an aircraft of the other. Linear in the
// aircraft: each looks at the stacks begun in the 27 cells round it, and each that joined a stack at the aircraft
// of those cells, stack by stack, only until one of a stack is on one point with it or is in its line already.
// (Aircraft beside a stack whose members lie just out of their reach are measured one by one: a crafted layout, not
// a stack.)
Layout layout_of(const std::vector<Aircraft>& aircraft) {
  const std::size_t n = aircraft.size();
  Layout out{std::vector<std::size_t>(n), {}};
  std::vector<std::size_t> order;  // the aircraft with a place, by cell, then in file order
  std::vector<Cell> cell(n);
  std::vector<bool> placed(n);  // an aircraft with a number that is not finite is on one point with none
  for (std::size_t i = 0; i < n; ++i) {
    out.stack[i] = i;
    const Aircraft& a = aircraft[i];
    placed[i] = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.alt);
    if (!placed[i]) continue;
    cell[i] = cell_of(a);
    order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return cell[a] != cell[b] ? cell[a] < cell[b] : a < b;
  });
  Cells cells(order.size());
  std::vector<std::size_t> runs;  // where each cell's run begins in `order`
  for (std::size_t k = 0; k < order.size(); ++k)
    if (k == 0 || cell[order[k]] != cell[order[k - 1]]) {
      runs.push_back(k);
      cells.at(cell[order[k]]).begin = k;
    }
  for (std::size_t r = 0; r < runs.size(); ++r)
    cells.at(cell[order[runs[r]]]).end = r + 1 < runs.size() ? runs[r + 1] : order.size();
  auto round = [](const Cell& c, auto&& each) {
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dz = -1; dz <= 1; ++dz) each(Cell{c.x + dx, c.y + dy, c.z + dz});
  };
  // The stacks, in file order.
  std::vector<std::size_t> next(n, Cells::NONE);
  for (std::size_t i = 0; i < n; ++i) {
    // The middle half of the call's step (the starts read are its first quarter), and a place where a cancelled
    // call stops.
    if ((i & 255) == 255) {
      mcp::checkpoint();
      mcp::report_progress_within(0.25 + 0.5 * static_cast<double>(i) / static_cast<double>(n));
    }
    if (!placed[i]) continue;
    std::size_t best = Cells::NONE;
    round(cell[i], [&](const Cell& c) {
      if (Cells::Slot* slot = cells.find(c))
        for (std::size_t f = slot->firsts; f != Cells::NONE; f = next[f])
          if (f < best && on_one_point(aircraft[f], aircraft[i])) best = f;
    });
    if (best != Cells::NONE) {
      out.stack[i] = best;
    } else {
      Cells::Slot& slot = cells.at(cell[i]);
      next[i] = slot.firsts;
      slot.firsts = i;
    }
  }
  // The lines: the stacks tied where two of their aircraft are on one point, the root kept the smaller, the line's
  // first aircraft in the file. Of two stacks' first aircraft on one point the later would have joined the earlier's
  // stack, so two stacks are tied through an aircraft that is not its stack's first: each such aircraft is measured
  // against the cells round it, their aircraft taken stack by stack.
  std::vector<std::size_t> joined;  // the aircraft that joined a stack
  for (std::size_t i = 0; i < n; ++i)
    if (out.stack[i] != i) joined.push_back(i);
  std::vector<std::size_t>& up = out.line;
  up = out.stack;
  if (joined.empty()) return out;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto b = order.begin() + static_cast<std::ptrdiff_t>(runs[r]);
    const auto e = r + 1 < runs.size() ? order.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]) : order.end();
    std::stable_sort(b, e, [&](std::size_t p, std::size_t q) { return out.stack[p] < out.stack[q]; });
  }
  auto root = [&](std::size_t i) {
    while (up[i] != i) i = up[i] = up[up[i]];
    return i;
  };
  for (const std::size_t i : joined)
    round(cell[i], [&](const Cell& c) {
      const Cells::Slot* near = cells.find(c);
      if (!near) return;
      // The cell's stacks, runs of `order` each of one stack.
      for (std::size_t k = near->begin; k < near->end;) {
        std::size_t j = k;
        while (j < near->end && out.stack[order[j]] == out.stack[order[k]]) ++j;
        for (std::size_t q = k; q < j; ++q) {
          const std::size_t a = root(i), z = root(order[q]);
          if (a == z) break;
          if (!on_one_point(aircraft[i], aircraft[order[q]])) continue;
          up[std::max(a, z)] = std::min(a, z);
          break;
        }
        k = j;
      }
    });
  for (std::size_t i = 0; i < n; ++i) up[i] = root(i);
  return out;
}

// A line's length as a sentence writes it.
std::string length_text(double m) {
  return m < 1000 ? pyfmt::format_f(m, 0) + " m" : pyfmt::format_f(m / 1000, 1) + " km";
}

}  // namespace

std::vector<std::string> shared_air_point_sentences(const kestrix::Mission& mission, const kestrix::Table* group) {
  const Table& m = *mission.mission;
  std::vector<Aircraft> aircraft;
  const flight_start::UnitIndexScope indexed(mission);
  auto in_the_air = [&](const Table* g) {
    std::vector<const Table*> points = tables_of(kestrix::child_table(g, "route"), "points");
    return !points.empty() && flight_start::read(mission, *points.front()).in_the_air();
  };
  const std::vector<const Table*> countries = all_countries(m, true);
  // Each stack of a group's has one of its aircraft: a group that is no flight of a side starting in the air has
  // none, and no other flight's start is read.
  if (group && (!group_of(countries, group, {"plane", "helicopter"}) || !in_the_air(group))) return {};
  // Each flight's start is read: the first quarter of the call's step, and a place where a cancelled call stops.
  std::size_t flights = 0, read = 0;
  for (const Table* country : countries)
    for (const char* category : {"plane", "helicopter"}) flights += groups_of(country, category).size();
  for (const Table* country : countries)
    for (const char* category : {"plane", "helicopter"})
      for (const Table* g : groups_of(country, category)) {
        if ((++read & 255) == 0) {
          mcp::checkpoint();
          mcp::report_progress_within(0.25 * static_cast<double>(read) / static_cast<double>(flights));
        }
        if (!in_the_air(g)) continue;
        for (const Table* u : tables_of(g, "units")) {
          auto x = kestrix::as_number(u->find("x")), y = kestrix::as_number(u->find("y"));
          if (!x || !y) continue;
          aircraft.push_back({*x, *y, kestrix::as_number(u->find("alt")).value_or(0.0), u, g});
        }
      }
  auto who = [](const Aircraft& a) {
    return pyfmt::repr(kestrix::shown_name(*a.unit).value_or("")) + " (" +
           pyfmt::repr(kestrix::shown_name(*a.group).value_or("")) + ")";
  };
  // Each line of more than one aircraft, by its first: its size, its stacks, its flights (a flight's aircraft come
  // one after another), its extent and its first few aircraft, as many as a sentence names.
  constexpr std::size_t NAMED = 5;
  struct Line {
    std::size_t size = 0, flights = 0, stacks = 0;
    const Table* last_flight = nullptr;
    bool of_group = false;
    std::vector<std::size_t> first;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  };
  const Layout layout = layout_of(aircraft);
  std::vector<std::size_t> sizes(aircraft.size());
  for (std::size_t first : layout.line) ++sizes[first];
  std::map<std::size_t, Line> lines;
  for (std::size_t i = 0; i < aircraft.size(); ++i) {
    if (sizes[layout.line[i]] < 2) continue;
    Line& s = lines[layout.line[i]];
    const Aircraft& a = aircraft[i];
    const double at[3] = {a.x, a.y, a.alt};
    for (int k = 0; k < 3; ++k) {
      s.low[k] = s.size == 0 ? at[k] : std::min(s.low[k], at[k]);
      s.high[k] = s.size == 0 ? at[k] : std::max(s.high[k], at[k]);
    }
    ++s.size;
    if (layout.stack[i] == i) ++s.stacks;
    if (a.group != s.last_flight) ++s.flights, s.last_flight = a.group;
    if (group && a.group == group) s.of_group = true;
    if (s.first.size() < NAMED) s.first.push_back(i);
  }
  const std::string advice =
      "Give each aircraft its own place: move_group moves a flight that starts in the air, and set_route or "
      "modify_waypoint on its waypoint 0 lays its aircraft out afresh there.";
  const std::string clearance = "within " + pyfmt::format_f(air_clearance::AIR_CLEARANCE_M, 0) + " m of ";
  const std::string altitude = " and " + pyfmt::format_f(air_clearance::AIR_CLEARANCE_ALT_M, 0) + " m of its altitude";
  std::vector<std::string> out;
  for (const auto& [first, s] : lines) {
    if (group && !s.of_group) continue;
    if (s.size == 2 && s.stacks == 1) {
      const Aircraft &a = aircraft[s.first[0]], &b = aircraft[s.first[1]];
      out.push_back(who(a) + " and " + who(b) + " start in the air " +
                    pyfmt::format_f(std::hypot(a.x - b.x, a.y - b.y), 1) + " m apart, " +
                    pyfmt::format_f(std::fabs(a.alt - b.alt), 0) + " m apart in altitude: DCS spawns them on one "
                    "point. " + advice);
      continue;
    }
    std::vector<std::string> named;
    for (std::size_t i : s.first) named.push_back(who(aircraft[i]));
    if (s.size > named.size()) named.push_back(std::to_string(s.size - named.size()) + " more");
    const std::string counted = std::to_string(s.size) + " aircraft of " + std::to_string(s.flights) +
                                (s.flights == 1 ? " flight" : " flights") + " start in the air";
    if (s.stacks == 1) {
      out.push_back(counted + ", each " + clearance + "the first of them" + altitude + ": " + pyfmt::and_list(named) +
                    ". DCS spawns them on one point. " + advice);
      continue;
    }
    const double length = std::hypot(s.high[0] - s.low[0], s.high[1] - s.low[1], s.high[2] - s.low[2]);
    out.push_back(counted + " along a line " + length_text(length) + " long, each " + clearance +
                  "another of them" + altitude + ": " + pyfmt::and_list(named) +
                  ". DCS spawns aircraft that close into each other. " + advice);
  }
  return out;
}

// Two ships closer than this stand on one point: the hulls of even the smallest boats overlap there, and DCS spawns
// them into each other. The editor-saved missions hold no such pair (their closest two ships stand 23 m apart, two
// boats), and a group's ships are put hundreds of metres apart.
constexpr double SHIP_CLEARANCE_M = 10.0;

std::vector<std::string> shared_ship_point_sentences(const kestrix::Mission& mission, const kestrix::Table* group) {
  const Table& m = *mission.mission;
  struct Ship {
    double x, y;
    const Table* unit;
    const Table* group;
  };
  std::vector<Ship> ships;
  std::vector<std::size_t> of_group;  // the ships of `group`
  // Each pair of a group's has one of its ships: a group that is no ship group has none, and no ship is read.
  if (group && !group_of(all_countries(m), group, {"ship"})) return {};
  for (const Table* country : all_countries(m))
    for (const Table* g : groups_of(country, "ship"))
      for (const Table* u : tables_of(g, "units")) {
        auto x = kestrix::as_number(u->find("x")), y = kestrix::as_number(u->find("y"));
        if (!x || !y) continue;
        if (g == group) of_group.push_back(ships.size());
        ships.push_back({*x, *y, u, g});
      }
  if (group && of_group.empty()) return {};
  auto who = [](const Ship& s) {
    return pyfmt::repr(kestrix::shown_name(*s.unit).value_or("")) + " (" +
           pyfmt::repr(kestrix::shown_name(*s.group).value_or("")) + ")";
  };
  auto counts = [group](const Ship& a, const Ship& b) { return !group || a.group == group || b.group == group; };
  std::vector<std::string> out;
  for (const auto& [i, j] : close_pairs(ships, SHIP_CLEARANCE_M, counts, group ? &of_group : nullptr)) {
    const Ship &a = ships[i], &b = ships[j];
    out.push_back(who(a) + " and " + who(b) + " stand " + pyfmt::format_f(std::hypot(a.x - b.x, a.y - b.y), 1) +
                  " m apart: DCS spawns the two ships into each other. Give each ship its own place: move_group moves "
                  "a ship group with its waypoint 0.");
  }
  return out;
}

namespace {

// Step 8: triggers whose conditions end in OR (a trigger without conditions is the report's shared check).
void trigger_warnings(const Table& mission, mcp::json& warnings) {
  std::vector<const Table*> triggers = tables_of(&mission, "trigrules");
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    auto rules = values_of(triggers[i], "rules");
    if (!rules.empty() && is_or(rules.back()))
      warnings.push_back("Trigger " + std::to_string(i) + " (" +
                         pyfmt::repr(kestrix::text_field(triggers[i], "comment").value_or("")) +
                         ") ends its conditions with OR, which is not valid Lua; the next save_miz removes that OR, "
                         "as the Mission Editor's save removes it.");
  }
}

std::string lower_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Step 9: goals holding an OR rule, indexed among their own side's goals.
void goal_warnings(const Table& mission, mcp::json& warnings) {
  std::map<std::string, int> next_index;
  for (const Table* goal : tables_of(&mission, "goals")) {
    const std::string side = lower_ascii(kestrix::text_field(goal, "side").value_or(""));
    const int gi = next_index[side]++;
    auto rules = values_of(goal, "rules");
    if (std::any_of(rules.begin(), rules.end(), is_or))
      warnings.push_back("Goal " + std::to_string(gi) + " (" + side +
                         ") holds an OR rule, which the Mission Editor's goals panel cannot make: the editor joins a "
                         "goal's rules with AND.");
  }
}

// Step 10: trigger zones sharing a name.
void zone_warnings(const Table& mission, mcp::json& warnings) {
  // The names in the order first met, each found by its index.
  std::vector<std::pair<std::string, std::vector<std::string>>> by_name;
  std::unordered_map<std::string, std::size_t> index;
  for (const Table* zone : tables_of(kestrix::child_table(&mission, "triggers"), "zones")) {
    std::string name = kestrix::text_field(zone, "name").value_or("");
    std::string id = id_text(zone->find("zoneId")).value_or(pyfmt::repr_none());
    const auto [at, fresh] = index.emplace(name, by_name.size());
    if (fresh) by_name.push_back({std::move(name), {std::move(id)}});
    else by_name[at->second].second.push_back(std::move(id));
  }
  for (const auto& [name, ids] : by_name) {
    if (ids.size() < 2) continue;
    std::string list;
    for (const auto& id : ids) list += (list.empty() ? "" : ", ") + id;
    warnings.push_back("Trigger zones [" + list + "] share the name " + pyfmt::repr(name) +
                       ": the Mission Editor renames all but the first when it opens the file, so what finds a zone "
                       "by that name finds only one.");
  }
}

}  // namespace

bool _refuel_finding_reaches_validate(const mcp::json& finding) {
  return finding.value("check", "") == "refuel_system_unknown" || finding.value("severity", "") != "info";
}

mcp::json finding(const char* severity, const char* check, std::string message) {
  mcp::json r = mcp::json::object();
  r["severity"] = severity;
  r["check"] = check;
  r["message"] = std::move(message);
  return r;
}

SharedCheck::Run sentence_check(const char* severity, const char* check,
                                std::function<std::vector<std::string>(const kestrix::Mission&)> sentences) {
  return [severity, check, sentences = std::move(sentences)](const kestrix::Mission& m) {
    std::vector<mcp::json> out;
    for (std::string& s : sentences(m)) out.push_back(finding(severity, check, std::move(s)));
    return out;
  };
}

namespace {

// A check that fills validate's two lists, its errors under `error` and its warnings under `warning`.
template <class F>
SharedCheck::Run filled(const char* error, const char* warning, F fill) {
  return [error, warning, fill](const kestrix::Mission& m) {
    mcp::json errors = mcp::json::array(), warnings = mcp::json::array();
    fill(m, errors, warnings);
    std::vector<mcp::json> out;
    for (const mcp::json& e : errors) out.push_back(finding("error", error, e.get<std::string>()));
    for (const mcp::json& w : warnings) out.push_back(finding("warning", warning, w.get<std::string>()));
    return out;
  };
}

// What one validate_mission call reads once of its mission, for its own counts and FARP list and for the checks
// among those it runs that name the same: the walk over the ids with its duplicate unit ids, the FARP findings.
struct Readings {
  const kestrix::Mission* mission = nullptr;
  std::vector<std::string> unit_ids_twice;
  IdMaps ids;
  mcp::json farps;
};
// The readings of the validate_mission call running on this thread, or null.
thread_local const Readings* reading = nullptr;

// The running call's readings of `mission`, or null outside such a call.
const Readings* read_for(const kestrix::Mission& mission) {
  return reading && reading->mission == &mission ? reading : nullptr;
}

std::vector<std::string> duplicate_unit_ids(const kestrix::Mission& mission) {
  if (const Readings* r = read_for(mission)) return r->unit_ids_twice;
  std::vector<std::string> out;
  walk_ids(*mission.mission, out);
  return out;
}

std::vector<std::string> non_finite_numbers(const kestrix::Mission& mission) {
  std::vector<std::string> out;
  for (const finite_values::Place& p : finite_values::non_finite(*mission.mission))
    out.push_back("A number that is not finite: " + p.described() +
                  ". No mission file can hold it, so save_miz refuses the mission until that " +
                  (p.unit ? "unit" : "group") + " is moved or deleted.");
  return out;
}

std::vector<mcp::json> farp_services_out_of_reach(const kestrix::Mission& mission) {
  const Readings* r = read_for(mission);
  const mcp::json found = r ? r->farps : mcp::json(farps::farp_service_findings(mission));
  std::vector<mcp::json> out;
  for (const auto& f : found) out.push_back(f);
  return out;
}

}  // namespace

const SharedChecks& validate_checks() {
  static const SharedChecks checks = {
      {sentence_check("error", "duplicate_unit_id", duplicate_unit_ids)},
      {sentence_check("error", "non_finite_number", non_finite_numbers)},
      {filled("shared_parking_stand", "parked_too_close",
              [](const kestrix::Mission& m, mcp::json& e, mcp::json& w) { shared_stand_errors(m, e, w); })},
      {sentence_check("warning", "stand_of_other_kind", stands_of_other_kind)},
      {filled("shared_deck_stand", "",
              [](const kestrix::Mission& m, mcp::json& e, mcp::json&) { shared_deck_stand_errors(m, e); })},
      {sentence_check("error", "farp_pads_overbooked", farp_pads::overbooked)},
      {sentence_check("error", "client_frequency_invalid", group_frequency::client_frequency_errors)},
      {filled("", "trigger_trailing_or",
              [](const kestrix::Mission& m, mcp::json&, mcp::json& w) { trigger_warnings(*m.mission, w); })},
      {filled("", "goal_or_rule",
              [](const kestrix::Mission& m, mcp::json&, mcp::json& w) { goal_warnings(*m.mission, w); })},
      {filled("", "zone_name_shared",
              [](const kestrix::Mission& m, mcp::json&, mcp::json& w) { zone_warnings(*m.mission, w); })},
      {sentence_check("error", "duplicate_zone_id",
          [](const kestrix::Mission& m) { return references::duplicate_zone_ids(*m.mission); })},
      {farp_services_out_of_reach},
      {sentence_check("warning", "warehouse_entry_unloaded", warehouse_wstypes::unrepairable)},
      {sentence_check("warning", "neutral_country_groups",
          [](const kestrix::Mission& m) { return coalitions::neutral_holdings(*m.mission); })},
      {sentence_check("warning", "neutral_airfield_start", warehouses::neutral_airfield_starts)},
      {sentence_check("warning", "unread_side",
          [](const kestrix::Mission& m) { return coalitions::unread_sides(*m.mission); })},
      {sentence_check("info", "warehouse_side_apart", warehouses::sides_apart), nullptr, nullptr, true},
      {sentence_check("info", "warehouse_of_no_unit", warehouses::entries_of_no_unit), nullptr, nullptr, true},
      {sentence_check("info", "warehouse_supply_loop", warehouses::supply_loops), nullptr, nullptr, true},
  };
  return checks;
}

mcp::json validate_mission(const kestrix::Mission& mission, const SharedChecks& shared) {
  mcp::json warnings = mcp::json::array();
  mcp::json errors = mcp::json::array();
  mcp::json notes = mcp::json::array();
  const Table& m = *mission.mission;
  const flight_start::UnitIndexScope indexed(mission);
  // Read once, whichever checks `shared` holds: the counts and the FARP list are the same for every list.
  Readings readings;
  readings.mission = &mission;
  readings.ids = walk_ids(m, readings.unit_ids_twice);
  readings.farps = farps::farp_service_findings(mission);
  struct Scope {
    const Readings* outer = reading;
    explicit Scope(const Readings* r) { reading = r; }
    ~Scope() { reading = outer; }
  } scope(&readings);
  // Each check is a step of the call's progress, and a place where a cancelled call stops; the last step is the
  // reply's building, whose end the call's end reports, just before the reply.
  const double steps = static_cast<double>(shared.size() + 2);
  mcp::report_progress(1, steps, "read the mission's ids");
  for (std::size_t i = 0; i < shared.size(); ++i) {
    const SharedCheck& check = shared[i];
    mcp::checkpoint();
    mcp::report_progress(static_cast<double>(i + 1), steps, "checking the mission");
    if (check.own) {
      SharedCheck::Sentences own = check.own(mission);
      for (std::string& e : own.errors) errors.push_back(std::move(e));
      for (std::string& w : own.warnings) warnings.push_back(std::move(w));
      continue;
    }
    for (const mcp::json& f : check.run(mission))
      if (!check.reaches_validate || check.reaches_validate(f))
        (check.notes                            ? notes
         : f.value("severity", "") == "error" ? errors
                                               : warnings)
            .push_back(f.value("message", ""));
  }
  mcp::report_progress(steps - 1, steps, "building the reply");

  mcp::json result = mcp::json::object();
  result["ok"] = errors.empty();
  result["warnings"] = warnings;
  result["errors"] = errors;
  result["notes"] = notes;
  result["group_count"] = readings.ids.groups.size();
  result["unit_count"] = readings.ids.units.size();
  result["farp_services"] = readings.farps;
  return result;
}

mcp::json validate_session(Session& session, const SharedChecks& shared) {
  return validate_mission(*session.mission, shared);
}

}  // namespace wendral
