// The one reader of how a flight starts, from its waypoint 0.
#include "wendral/mission/groups/flight_start.h"

#include <unordered_map>

#include "kestrix/table_text.h"

namespace wendral::flight_start {

bool is_parking_start_action(std::string_view a) { return a == "From Parking Area" || a == "From Parking Area Hot"; }
bool is_takeoff_action(std::string_view a) { return is_parking_start_action(a) || a == "From Runway"; }
bool is_ground_start_action(std::string_view a) { return a == "From Ground Area" || a == "From Ground Area Hot"; }
bool is_landing_action(std::string_view a) { return a == "Landing" || a == "LandingReFuAr"; }
bool starts_on_ground(std::string_view a) { return is_takeoff_action(a) || is_ground_start_action(a); }

std::optional<std::string> action_of_type(std::string_view type) {
  for (const auto& [name, action] : _TYPE_TO_ACTION)
    if (name == type) return std::string(action);
  return std::nullopt;
}

std::string action_of_waypoint(const kestrix::Table& wp) {
  if (auto action = kestrix::text_field(wp, "action")) return *action;
  return action_of_type(kestrix::text_field(wp, "type").value_or("")).value_or("");
}

bool is_landing(const kestrix::Table& wp) { return is_landing_action(action_of_waypoint(wp)); }

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Air: return "air";
    case Kind::Follower: return "follower";
    case Kind::Ground: return "ground";
    case Kind::ParkedCold: return "parked_cold";
    case Kind::ParkedHot: return "parked_hot";
    case Kind::Runway: return "runway";
    case Kind::Deck: return "deck";
    case Kind::Pad: return "pad";
  }
  return "air";
}

namespace {

// The open scope of this thread, if any.
thread_local UnitIndexScope::Index* open_index = nullptr;

}  // namespace

// Each unit id with the first group, in the order of all_groups, holding a unit of that id, and the unit.
struct UnitIndexScope::Index {
  const kestrix::Mission* mission = nullptr;
  const kestrix::Table* mission_table = nullptr;
  bool built = false;
  std::vector<naming::GroupRecord> groups;
  std::unordered_map<std::int64_t, std::pair<std::size_t, kestrix::Unit>> by_id;  // the group's place in `groups`
  UnitIndexScope::Index* outer = nullptr;
};

UnitIndexScope::UnitIndexScope(const kestrix::Mission& mission) : outer_(nullptr) {
  for (UnitIndexScope::Index* ix = open_index; ix; ix = ix->outer)
    if (ix->mission == &mission && ix->mission_table == mission.mission.get()) return;  // shares the outer one
  index_ = std::make_unique<Index>();
  index_->mission = &mission;
  index_->mission_table = mission.mission.get();
  index_->outer = open_index;
  open_index = index_.get();
}

UnitIndexScope::~UnitIndexScope() {
  if (index_) open_index = index_->outer;
}

namespace {

// The group holding the unit with that id, with the unit; none when no group does. Inside a scope open on the
// mission, from its index.
std::optional<std::pair<naming::GroupRecord, kestrix::Unit>> holding(const kestrix::Mission& mission,
                                                                     std::int64_t unit_id) {
  UnitIndexScope::Index* ix = open_index;
  while (ix && (ix->mission != &mission || ix->mission_table != mission.mission.get())) ix = ix->outer;
  if (ix) {
    if (!ix->built) {
      ix->groups = naming::all_groups(mission);
      for (std::size_t i = 0; i < ix->groups.size(); ++i)
        for (const kestrix::Unit& u : ix->groups[i].group.units())
          if (auto id = u.id()) ix->by_id.try_emplace(*id, i, u);
      ix->built = true;
    }
    const auto it = ix->by_id.find(unit_id);
    if (it == ix->by_id.end()) return std::nullopt;
    return std::make_pair(ix->groups[it->second.first], it->second.second);
  }
  for (naming::GroupRecord& r : naming::all_groups(mission))
    for (const kestrix::Unit& u : r.group.units())
      if (u.id() == unit_id) return std::make_pair(std::move(r), u);
  return std::nullopt;
}

// Waypoint 0's action, or where the file holds none the action of its start type (one of the editor's type
// names, such as "TakeOffParking", not an action name a caller may give as a type).
std::string action_of(const kestrix::Table& wp0) {
  if (auto action = kestrix::text_field(wp0, "action")) return *action;
  const std::string type = kestrix::text_field(wp0, "type").value_or("");
  const std::optional<std::string> by_type = action_of_type(type);
  return by_type && *by_type != type && starts_on_ground(*by_type) ? *by_type : "";
}

}  // namespace

// 0 names none: no unit and no airfield has that id, and the editor writes a helipadId of 0 nowhere.
std::optional<std::int64_t> named_id(const kestrix::Table& wp, const char* key) {
  const auto id = kestrix::whole_number(wp.find(key));
  if (id && *id == 0) return std::nullopt;
  return id;
}

std::optional<Holder> holder_of(const kestrix::Mission& mission, std::optional<std::int64_t> unit_id) {
  if (!unit_id) return std::nullopt;
  auto held = holding(mission, *unit_id);
  if (held && (held->first.category == "ship" || held->first.category == "static"))
    return Holder{*unit_id, std::move(held->first), held->second};
  return std::nullopt;
}

std::vector<std::int64_t> holder_ids(const kestrix::Table& wp) {
  std::vector<std::int64_t> out;
  for (const char* key : {"linkUnit", "helipadId"})
    if (const auto id = named_id(wp, key)) out.push_back(*id);
  return out;
}

std::optional<Holder> deck_or_pad_of(const kestrix::Mission& mission, const kestrix::Table& wp) {
  for (const std::int64_t id : holder_ids(wp))
    if (std::optional<Holder> holder = holder_of(mission, id)) return holder;
  return std::nullopt;
}

LandingPlace landing_place(const kestrix::Mission& mission, const kestrix::Table& wp) {
  LandingPlace place;
  place.holder = deck_or_pad_of(mission, wp);
  if (!place.holder) place.airdrome = named_id(wp, "airdromeId");
  return place;
}

Start read(const kestrix::Mission& mission, const kestrix::Table& wp0) {
  Start s;
  s.action = action_of(wp0);
  if (is_takeoff_action(s.action)) {
    s.holder = deck_or_pad_of(mission, wp0);
    if (s.holder) {
      s.kind = s.holder->ship() ? Kind::Deck : Kind::Pad;
      return s;
    }
    s.airdrome = named_id(wp0, "airdromeId");
    if (!s.airdrome) return s;  // a take-off from no place: it starts where it stands, in the air
    s.kind = s.action == "From Runway" ? Kind::Runway
             : s.action == "From Parking Area Hot" ? Kind::ParkedHot
                                                   : Kind::ParkedCold;
    return s;
  }
  if (is_ground_start_action(s.action)) {
    s.kind = Kind::Ground;
    return s;
  }
  if (kestrix::text_field(wp0, "type") == std::optional<std::string>("Turning Point"))
    if (const auto lead = named_id(wp0, "linkUnit")) {
      const auto held = holding(mission, *lead);
      if (held && (held->first.category == "plane" || held->first.category == "helicopter")) {
        s.kind = Kind::Follower;
        s.followed = lead;
      }
    }
  return s;
}

std::optional<Start> of_group(const kestrix::Mission& mission, std::string_view cat, const kestrix::Table& group) {
  if (cat != "plane" && cat != "helicopter") return std::nullopt;
  const kestrix::Table* route = kestrix::child_table(&group, "route");
  const std::vector<kestrix::Value> points = kestrix::_lua_list(route ? route->find("points") : nullptr);
  if (points.empty() || !points.front().table()) return std::nullopt;
  return read(mission, *points.front().table());
}

}  // namespace wendral::flight_start
