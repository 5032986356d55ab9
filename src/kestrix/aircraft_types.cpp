// The aircraft type tables and the library's base aircraft types.
#include "kestrix/aircraft_types.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace kestrix {

// Keeps one table of plane types and one of helicopter types, whose entries are either built or
// still waiting on a build function. The accessors plane_map and helicopter_map run an installed
// filler once before handing out their table, and TypeMap::find turns a waiting entry into a built
// one on its first look-up. One mutex guards the built and pending entries of both tables; build
// and outline functions run with it released. The filler has to be set before either accessor is
// first called.
const UnitPropertyDescription* FlyingType::property(std::string_view identifier) const {
  for (const auto& [key, desc] : properties)
    if (key == identifier) return &desc;
  return nullptr;
}

const FlyingType& plane_type_base() {
  static const FlyingType base = [] {
    FlyingType t;
    t.helicopter = false;
    return t;
  }();
  return base;
}

const FlyingType& helicopter_type_base() {
  static const FlyingType base = [] {
    FlyingType t;
    t.helicopter = true;
    return t;
  }();
  return base;
}

TypeOutline outline_of(const FlyingType& type) {
  return {type.id, type.flyable, type.synthesized_mod_type, type.tasks, type.task_default};
}

namespace {

// Guards every table's built and pending types; a type is built outside it.
std::mutex& tables_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

FlyingTypeRef TypeMap::find(std::string_view id) const {
  std::function<FlyingTypeRef()> build;
  {
    std::lock_guard<std::mutex> hold(tables_lock());
    if (auto it = types_.find(id); it != types_.end()) return it->second;
    auto pending = pending_.find(id);
    if (pending == pending_.end()) return nullptr;
    build = pending->second.build;
  }
  // Called with the lock released, since the mutex is not recursive and a build that looks up
  // another type would deadlock. Two threads may both build one id: the one that finds it still
  // pending stores its result, and the other drops its own and returns the stored type.
  FlyingTypeRef built = build();
  std::lock_guard<std::mutex> hold(tables_lock());
  if (auto pending = pending_.find(id); pending != pending_.end()) {
    pending_.erase(pending);
    types_.insert_or_assign(std::string(id), built);
    return built;
  }
  // Built meanwhile by another look-up, or stored or removed since.
  auto it = types_.find(id);
  return it == types_.end() ? nullptr : it->second;
}

void TypeMap::set(const std::string& id, FlyingTypeRef type) {
  std::lock_guard<std::mutex> hold(tables_lock());
  // The erase stands first so that it runs in every case: an id is never both built and pending.
  // Only an id found in neither map is new to order_, so replacing a type keeps its place.
  const bool fresh = pending_.erase(id) == 0 && types_.find(id) == types_.end();
  types_.insert_or_assign(id, std::move(type));
  if (fresh) order_.push_back(id);
}

void TypeMap::set_pending(const std::string& id, std::function<FlyingTypeRef()> build,
                          std::function<TypeOutline()> outline) {
  std::lock_guard<std::mutex> hold(tables_lock());
  // Mirror of set(): the built type is dropped first, so the next look-up runs the new build.
  const bool fresh = types_.erase(id) == 0 && pending_.find(id) == pending_.end();
  pending_.insert_or_assign(id, Pending{std::move(build), std::move(outline)});
  if (fresh) order_.push_back(id);
}

bool TypeMap::pending(std::string_view id) const {
  std::lock_guard<std::mutex> hold(tables_lock());
  return pending_.find(id) != pending_.end();
}

std::optional<TypeOutline> TypeMap::outline(std::string_view id) const {
  std::function<TypeOutline()> read;
  {
    std::lock_guard<std::mutex> hold(tables_lock());
    if (auto it = types_.find(id); it != types_.end()) return outline_of(*it->second);
    if (auto pending = pending_.find(id); pending != pending_.end()) read = pending->second.outline;
  }
  if (read) return read();
  // Reached for an id that is not held, or for a pending type without an outline step, which this
  // look-up builds.
  FlyingTypeRef type = find(id);
  if (!type) return std::nullopt;
  return outline_of(*type);
}

bool TypeMap::erase(std::string_view id) {
  std::lock_guard<std::mutex> hold(tables_lock());
  auto it = types_.find(id);
  auto pending = pending_.find(id);
  if (it == types_.end() && pending == pending_.end()) return false;
  if (it != types_.end()) types_.erase(it);
  if (pending != pending_.end()) pending_.erase(pending);
  // The early return above ensures the id is listed, so std::find does not give end(), which erase
  // must not be passed.
  order_.erase(std::find(order_.begin(), order_.end(), id));
  return true;
}

namespace {

std::function<void()>& type_filler() {
  static std::function<void()> fill;
  return fill;
}

std::atomic<bool> filled{false};
std::atomic<std::thread::id> filling_thread{};

// Runs the filler once; the filler's own reads of the tables pass straight through.
void fill_types() {
  // The second test lets the filler call plane_map itself; entering call_once again from inside
  // its own call would deadlock.
  if (filled.load(std::memory_order_acquire) || filling_thread == std::this_thread::get_id()) return;
  static std::once_flag once;
  std::call_once(once, [] {
    filling_thread = std::this_thread::get_id();
    // A destructor clears the thread id even when the filler throws; filled then stays false and a
    // later call runs the filler again.
    struct Done {
      ~Done() { filling_thread = std::thread::id(); }
    } done;
    if (type_filler()) type_filler()();
    filled.store(true, std::memory_order_release);
  });
}

TypeMap& plane_table() {
  static TypeMap map;
  return map;
}

TypeMap& helicopter_table() {
  static TypeMap map;
  return map;
}

}  // namespace

void set_type_filler(std::function<void()> fill) { type_filler() = std::move(fill); }

TypeMap& plane_map() {
  fill_types();
  return plane_table();
}

TypeMap& helicopter_map() {
  fill_types();
  return helicopter_table();
}

FlyingTypeRef known_type(const TypeMap& map, std::string_view id) {
  FlyingTypeRef t = map.find(id);
  return t && !t->synthesized_mod_type ? t : nullptr;
}

std::vector<FlyingTypeRef> known_types(const TypeMap& map) {
  std::vector<FlyingTypeRef> out;
  // Unlike outline(), this look-up builds each type still pending.
  for (const std::string& id : map.ids())
    if (FlyingTypeRef t = known_type(map, id)) out.push_back(t);
  return out;
}

}  // namespace kestrix
