// Whether the kneeboard pages made in this session still print what the mission holds.
#include "wendral/tools/resources/page_truth.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "wendral/install/dcs_paths.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/picture/map_render.h"
#include "wendral/placement/ground_height.h"
#include "wendral/routes/route_eta.h"
#include "wendral/picture/map_scene.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/resources/flight_card.h"
#include "wendral/tools/resources/flight_pages.h"
#include "wendral/tools/resources/page_owners.h"
#include "wendral/tools/resources/page_sides.h"

namespace wendral::tools::resources::page_truth {
namespace {

using json = mcp::json;
using kestrix::Table;
using kestrix::Value;

using flight_pages::flying;

// A hash of what a part of a page prints, or of every input it is read from, taken a 64-bit word at a time (each
// word multiplied in and its high half folded down).
struct Hash {
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  void u64(std::uint64_t v) {
    h = (h ^ v) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  void bytes(const void* p, std::size_t n) {
    const auto* c = static_cast<const char*>(p);
    for (; n >= 8; c += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, c, 8);
      u64(w);
    }
    std::uint64_t w = 0;
    std::memcpy(&w, c, n);
    u64(w);
  }
  void real(double d) { u64(std::bit_cast<std::uint64_t>(d)); }
  void text(std::string_view t) {
    u64(t.size());
    bytes(t.data(), t.size());
  }
  void rows(const std::vector<std::vector<std::string>>& rows) {
    u64(rows.size());
    for (const auto& row : rows) {
      u64(row.size());
      for (const std::string& cell : row) text(cell);
    }
  }
};

// A table's keys and values, but a unit's stores (its `payload`), which no page prints.
void take(Hash& f, const Value& v);
void take(Hash& f, const Table& t) {
  f.u64(t.size());
  for (const kestrix::Entry& e : t) {
    if (const auto* k = e.key.if_text(); k && *k == "payload") continue;
    if (const auto* i = e.key.if_integer()) f.u64(static_cast<std::uint64_t>(*i));
    else if (const auto* k = e.key.if_text()) f.text(*k);
    else f.u64(e.key.if_boolean() ? 2 + *e.key.if_boolean() : 4);
    take(f, e.value);
  }
}
void take(Hash& f, const Value& v) {
  f.u64(static_cast<std::uint64_t>(v.kind()));
  if (const auto* b = v.if_boolean()) f.u64(*b);
  else if (const auto* i = v.if_integer()) f.u64(static_cast<std::uint64_t>(*i));
  else if (const auto* r = v.if_real()) f.real(*r);
  else if (const auto* t = v.if_text()) f.text(*t);
  else if (const Table* t = v.table()) take(f, *t);
}

std::string hex(std::uint64_t h) {
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// What the checks read a part of the pages to print, by what every input it is read from hashes to (the key
// names the kind of part too): an entry holds for any mission whose inputs hash alike, so that it is never stale.
// Once the entries outgrow those the last check used, those it did not use go.
class Kept {
 public:
  template <typename T, typename Read>
  std::shared_ptr<const T> get(std::uint64_t key, Read&& read) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = parts_.find(key); it != parts_.end()) {
        it->second.used = pass_;
        return std::static_pointer_cast<const T>(it->second.part);
      }
    }
    auto part = std::make_shared<const T>(read());
    std::lock_guard lock(mutex_);
    parts_[key] = {part, pass_};
    return part;
  }
  void passed() {
    std::lock_guard lock(mutex_);
    std::size_t used = 0;
    for (const auto& [key, part] : parts_) used += part.used == pass_;
    if (parts_.size() > 2 * used + 1024) std::erase_if(parts_, [&](const auto& e) { return e.second.used != pass_; });
    ++pass_;
  }

 private:
  struct Part {
    std::shared_ptr<const void> part;
    std::uint64_t used = 0;
  };
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Part> parts_;
  std::uint64_t pass_ = 1;
};

Kept& kept() {
  static Kept k;
  return k;
}

// What a side's map pages draw: each group of its picture by id, with the airfields its route names (the picture
// marks those its flights use) and the box of its units and route, and the rest (its drawings and bullseye).
struct Picture {
  struct Group {
    std::int64_t id = 0;
    std::uint64_t hash = 0;
    picture::MapBox box;
  };
  std::vector<Group> groups;
  std::uint64_t rest = 0;
};

Picture picture_of(const picture::Scene& scene, const std::unordered_map<std::int64_t, const Table*>& tables) {
  Picture out;
  for (const picture::SceneGroup& g : scene.groups) {
    Hash f;
    if (const auto it = tables.find(g.id); it != tables.end())
      for (const kestrix::TableRef& wp : route_points::of(*it->second))
        for (const char* key : {"airdromeId", "linkUnit", "helipadId"})
          if (const Value* v = wp->find(key)) take(f, *v);
    f.text(g.side);
    f.text(g.category);
    f.text(g.kind);
    f.text(g.name);
    f.u64(g.late_activation);
    f.u64(g.units.size());
    for (const picture::SceneUnit& u : g.units) {
      f.real(u.x);
      f.real(u.y);
      f.real(u.heading);
      f.text(u.type);
      f.text(u.kind);
    }
    f.u64(g.route.size());
    for (const picture::SceneWaypoint& w : g.route) {
      f.real(w.x);
      f.real(w.y);
      f.text(w.type);
      f.u64(w.take_off + 2 * w.landing + 4 * w.orbit);
    }
    out.groups.push_back({g.id, f.h, picture::group_box(g)});
  }
  Hash f;
  f.u64(scene.drawings.size());
  for (const picture::SceneDrawing& d : scene.drawings) {
    f.text(d.layer);
    take(f, *d.node);
  }
  f.u64(scene.bullseyes.size());
  for (const auto& [side, at] : scene.bullseyes) {
    f.text(side);
    f.real(at.first);
    f.real(at.second);
  }
  out.rest = f.h;
  return out;
}

}  // namespace

// Each flight's own part (its card without its side's rows) for each system of units, read from its group, its
// country, the ships and pads its route is linked to, the mission's start and the installed game's tables; and
// for each side, read from every group, the drawings and the bullseyes: its support rows and bullseye for each
// system of units, and the picture its map pages draw, shared by every card and map of the side. A flight's own
// group is left out of its side's part on its own pages: its own part prints it.
class Prints::Parts {
 public:
  Parts(kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups)
      : mission_(mission), groups_(groups), indexed_(mission) {
    Hash f;
    f.text(mission.theatre);
    f.text(mission.terrain ? mission.terrain->name() : "");
    f.u64(dcs_paths::install_generation());
    const kestrix::StartTimeReading start = mission.start_time();
    f.u64(start.time.has_value());
    if (start.time) {
      f.u64(static_cast<std::uint64_t>(start.time->hour * 3600 + start.time->minute * 60));
      f.real(start.time->second);
    }
    f.text(start.error);
    // Whether the ground's height is known on the map, which the fields' elevations are read from.
    f.u64(flight_common::_terrain_height_at(mission, 0, 0).has_value());
    mission_key_ = f.h;
  }

  std::string page(const naming::GroupRecord& flight, const page_owners::Made& made, std::string_view ending) {
    const auto units = made.units == "metric" ? flight_card::UnitSystem::Metric : flight_card::UnitSystem::Imperial;
    const Table* own_group = flight.group.node().get();
    Hash f;
    f.text(own(flight, units, made.shared));
    if (flight_pages::page_shows(made.shared).side_picture) {
      const flight_card::SideRows& side = side_of(flight.coalition, units);
      for (const auto& [of, row] : side.support)
        if (of != own_group) f.rows({row});
      f.rows(side.bullseye.rows);
      if (ending == "_map.png") {
        const Picture& drawn = picture(flight.coalition);
        const std::int64_t own_id = flight.group.id().value_or(0);
        const picture::MapBox frame = frame_of(flight);
        for (const Picture::Group& g : drawn.groups)
          if (g.id != own_id && (g.box.empty || frame.empty || overlap(g.box, frame))) f.u64(g.hash);
        f.u64(drawn.rest);
      }
    }
    return hex(f.h);
  }

 private:
  static bool overlap(const picture::MapBox& a, const picture::MapBox& b) {
    return a.x_min <= b.x_max && b.x_min <= a.x_max && a.y_min <= b.y_max && b.y_min <= a.y_max;
  }

  // Wider than what the flight's map page frames: its units and route, and the routes of the ships it takes off
  // from or lands on (the page draws a deck's waypoint where the ship is then), framed as the page frames a group,
  // made square on the page's longer side and grown by that side again all round, for the labels of what stands
  // just beyond.
  picture::MapBox frame_of(const naming::GroupRecord& flight) {
    picture::MapBox b;
    for (const kestrix::Unit& u : flight.group.units())
      if (auto at = u.position()) b.add(at->first, at->second);
    for (const kestrix::TableRef& wp : route_points::of(*flight.group.node())) {
      const auto [x, y] = route_eta::_xy(*wp);
      b.add(x, y);
      if (const std::optional<flight_start::Holder> on = flight_start::deck_or_pad_of(mission_, *wp); on && on->ship())
        for (const kestrix::TableRef& sp : route_points::of(*on->rec.group.node())) {
          const auto [sx, sy] = route_eta::_xy(*sp);
          b.add(sx, sy);
        }
    }
    if (b.empty) return b;
    b = b.framed(5000);
    const double side = std::max(b.x_max - b.x_min, b.y_max - b.y_min) * picture::KNEEBOARD_HEIGHT_PX /
                        picture::KNEEBOARD_WIDTH_PX;
    const double cx = (b.x_min + b.x_max) / 2, cy = (b.y_min + b.y_max) / 2;
    b.x_min = cx - 1.5 * side;
    b.x_max = cx + 1.5 * side;
    b.y_min = cy - 1.5 * side;
    b.y_max = cy + 1.5 * side;
    return b;
  }

  std::uint64_t group_hash(const Table& group) {
    auto it = group_hashes_.find(&group);
    if (it != group_hashes_.end()) return it->second;
    Hash f;
    take(f, group);
    return group_hashes_.emplace(&group, f.h).first->second;
  }

  // What a side's part is read from: every group of every side with its country and side, the drawings and the
  // bullseyes, and the mission's own inputs.
  std::uint64_t sides_key() {
    if (sides_key_) return *sides_key_;
    Hash f;
    f.u64(mission_key_);
    for (const naming::GroupRecord& r : groups_) {
      f.text(r.coalition);
      f.text(r.side.value_or("-"));
      f.text(r.category);
      f.text(r.country.name().value_or(""));
      f.u64(group_hash(*r.group.node()));
    }
    if (const Value* d = mission_.mission->find("drawings")) take(f, *d);
    for (const char* side : {"blue", "red", "neutrals"})
      if (std::optional<kestrix::Coalition> c = mission_.coalition(side); c && c->bullseye()) take(f, *c->bullseye());
    sides_key_ = f.h;
    return f.h;
  }

  const std::string& own(const naming::GroupRecord& flight, flight_card::UnitSystem units, bool shared) {
    const auto at = std::make_tuple(flight.group.node().get(), units, shared);
    if (auto it = own_.find(at); it != own_.end()) return *it->second;
    Hash f;
    f.text("own");
    f.u64(mission_key_);
    f.u64(units == flight_card::UnitSystem::Metric);
    f.u64(shared);
    f.text(flight.coalition);
    f.text(flight.category);
    f.text(flight.country.name().value_or(""));
    f.u64(group_hash(*flight.group.node()));
    for (const kestrix::TableRef& wp : route_points::of(*flight.group.node())) {
      const std::optional<flight_start::Holder> on = flight_start::deck_or_pad_of(mission_, *wp);
      f.u64(on.has_value());
      if (!on) continue;
      f.u64(static_cast<std::uint64_t>(on->unit_id));
      f.text(on->rec.category);
      f.u64(group_hash(*on->rec.group.node()));
    }
    auto read = kept().get<std::string>(f.h, [&] {
      Hash card;
      card.text(flight_card::to_json(flight_card::read(mission_, flight, units, nullptr, flight_pages::page_shows(shared))).dump());
      return hex(card.h);
    });
    return *own_.emplace(at, std::move(read)).first->second;
  }

  const flight_card::SideRows& side_of(const std::string& coalition, flight_card::UnitSystem units) {
    const auto at = std::make_pair(coalition, units);
    if (auto it = sides_.find(at); it != sides_.end()) return *it->second;
    Hash f;
    f.text("side");
    f.text(coalition);
    f.u64(units == flight_card::UnitSystem::Metric);
    f.u64(sides_key());
    auto read = kept().get<flight_card::SideRows>(
        f.h, [&] { return flight_card::side_rows(mission_, coalition, units, groups_); });
    return *sides_.emplace(at, std::move(read)).first->second;
  }

  const Picture& picture(const std::string& coalition) {
    if (auto it = pictures_.find(coalition); it != pictures_.end()) return *it->second;
    Hash f;
    f.text("picture");
    f.text(coalition);
    f.u64(sides_key());
    auto read = kept().get<Picture>(f.h, [&] {
      picture::MapRequest request;
      request.coalition = coalition == "neutrals" ? "neutral" : coalition;
      request.layers = picture::default_layers(true);
      std::unordered_map<std::int64_t, const Table*> tables;
      for (const naming::GroupRecord& r : groups_)
        if (auto id = r.group.id()) tables.emplace(*id, r.group.node().get());
      return picture_of(picture::read_scene(mission_, request), tables);
    });
    return *pictures_.emplace(coalition, std::move(read)).first->second;
  }

  kestrix::Mission& mission_;
  const std::vector<naming::GroupRecord>& groups_;
  const flight_start::UnitIndexScope indexed_;
  std::uint64_t mission_key_ = 0;
  std::optional<std::uint64_t> sides_key_;
  std::unordered_map<const Table*, std::uint64_t> group_hashes_;
  std::map<std::tuple<const Table*, flight_card::UnitSystem, bool>, std::shared_ptr<const std::string>> own_;
  std::map<std::pair<std::string, flight_card::UnitSystem>, std::shared_ptr<const flight_card::SideRows>> sides_;
  std::map<std::string, std::shared_ptr<const Picture>> pictures_;
};

namespace {

// Each flight holding pages made in this session that the archive still holds, with those pages.
std::vector<std::pair<const naming::GroupRecord*, std::vector<page_owners::Page>>> made_pages(
    const kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups) {
  std::vector<std::pair<const naming::GroupRecord*, std::vector<page_owners::Page>>> out;
  for (const naming::GroupRecord& r : groups) {
    if (!flying(r)) continue;
    std::vector<page_owners::Page> pages = page_owners::pages_of(r);
    bool any = false;
    for (const page_owners::Page& p : pages) any = any || (p.made && mission.archive.members.find(p.zip_path));
    if (any) out.emplace_back(&r, std::move(pages));
  }
  return out;
}

}  // namespace

Prints::Prints(kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups)
    : parts_(std::make_unique<Parts>(mission, groups)) {}

Prints::~Prints() { kept().passed(); }

std::string Prints::page(const naming::GroupRecord& flight, const page_owners::Made& made, std::string_view ending) {
  return parts_->page(flight, made, ending);
}

json newly_stale(kestrix::Mission& mission) {
  json out = json::array();
  if (!page_sides::holds_airframe_pages(mission)) return out;
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  const auto held = made_pages(mission, groups);
  if (held.empty()) return out;
  Prints now(mission, groups);
  for (auto [flight, pages] : held) {
    json named = json::array();
    bool changed = false;
    for (page_owners::Page& p : pages) {
      if (!p.made || !mission.archive.members.find(p.zip_path)) continue;
      const std::string prints = now.page(*flight, *p.made, p.ending);
      if (prints == p.made->seen) continue;
      if (prints != p.made->printed) named.push_back(p.zip_path);
      p.made->seen = prints;
      changed = true;
    }
    if (changed) page_owners::record(mission, *flight, pages);
    if (!named.empty())
      out.push_back({{"group_id", flight->group.id().value_or(0)},
                     {"group_name", flight->group.name().value_or("")},
                     {"pages", std::move(named)}});
  }
  return out;
}

std::vector<std::string> warnings(const kestrix::Mission& mission) {
  std::vector<std::string> out;
  if (!page_sides::holds_airframe_pages(mission)) return out;
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  const auto held = made_pages(mission, groups);
  if (held.empty()) return out;
  // Reading a card changes nothing in the mission.
  Prints now(const_cast<kestrix::Mission&>(mission), groups);
  for (const auto& [flight, pages] : held) {
    std::vector<std::string> stale;
    for (const page_owners::Page& p : pages)
      if (p.made && mission.archive.members.find(p.zip_path) && now.page(*flight, *p.made, p.ending) != p.made->printed)
        stale.push_back(pyfmt::repr(p.zip_path));
    if (stale.empty()) continue;
    out.push_back(std::string(stale.size() == 1 ? "The kneeboard page " : "The kneeboard pages ") +
                  pyfmt::and_list(stale) + " of " + page_sides::label(*flight) + " of " + flight->coalition +
                  (stale.size() == 1 ? " prints" : " print") +
                  " what the mission no longer holds: the flight's route, times, fields, frequencies or callsigns, "
                  "its side's support or bullseye, or a group or drawing its side's map shows, changed since " + (stale.size() == 1 ? "it was" : "they were") +
                  " made. Make them again with add_flight_kneeboard.");
  }
  return out;
}

json watched(SessionManager& pool, json& params, const mcp::ToolFn& tool, bool names) {
  // No such session: the tool refuses the call itself.
  Session* session = nullptr;
  if (const auto it = params.find("session_id"); it != params.end() && it->is_string())
    session = pool.around(it->get<std::string>());
  if (session && session->mission) page_owners::pin(*session->mission);
  json out = tool(params);
  if (!session || !session->mission || !out.is_object()) return out;
  json stale = newly_stale(*session->mission);
  if (names && !stale.empty()) out["kneeboard_pages_stale"] = std::move(stale);
  return out;
}

}  // namespace wendral::tools::resources::page_truth
