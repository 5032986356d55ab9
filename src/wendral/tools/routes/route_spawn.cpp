// A flight's start at an airfield: its aircraft on free stands (all or none) or on the runway, waypoint 0 with
// the lead, and the start re-established after waypoint 0 changed type or place.
#include <algorithm>
#include <cmath>
#include <set>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/groups/deck_kinds.h"
#include "wendral/mission/groups/flight_groups.h"
#include "wendral/mission/groups/follow_tasks.h"
#include "wendral/mission/groups/stands.h"
#include "wendral/placement/air_starts.h"
#include "wendral/placement/airbase_claim.h"
#include "wendral/placement/ground_height.h"
#include "wendral/placement/pads.h"
#include "wendral/placement/paste.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/flights/flight_common.h"
#include "wendral/tools/routes/route_internal.h"
#include "wendral/tools/routes/route_spawn.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::tools::route {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Copies the value out of the table, so it can still be put back after the key is erased. None
// means that the key was absent, which put_field turns into an erase.
std::optional<Value> field(const Table& t, const char* key) {
  const Value* v = t.find(key);
  return v ? std::optional<Value>(*v) : std::nullopt;
}

// Reverses `field`: a key that was absent when it was read is erased again, not written as nil, so
// the table ends with the same keys it had.
void put_field(Table& t, const char* key, const std::optional<Value>& v) {
  if (v)
    t.set(key, *v);
  else
    t.erase(key);
}

// One of the two keys is enough, and a key stored as nil counts as no stand.
bool holds_stand(const Table& unit) {
  for (const char* k : {"parking", "parking_id"})
    if (const Value* v = unit.find(k); v && !v->is_nil()) return true;
  return false;
}

}  // namespace

// Must run before _release_parking, which erases two of the four values recorded here. The
// snapshot covers the units' stands and positions only; waypoint 0 is not in it, so code that
// relies on this undo must not have written the waypoint yet.
StandUndo _save_for_undo(const kestrix::Group& group) {
  StandUndo h;
  for (const kestrix::Unit& u : group.units()) {
    const Table& t = *u.node();
    h.units.push_back({u.node(), field(t, "parking"), field(t, "parking_id"), field(t, "x"), field(t, "y")});
  }
  return h;
}

// Leaves x and y alone: a released aircraft keeps its position until the caller places it. Nothing
// is remembered here, so a caller that may have to go back saves the group first.
void _release_parking(const kestrix::Group& group) {
  for (const kestrix::Unit& u : group.units()) {
    u.node()->erase("parking");
    u.node()->erase("parking_id");
  }
}

// Writes straight to the unit tables the snapshot holds, with no second lookup through the group.
// Repeating it does no harm, since it sets or erases the same keys each time.
void _put_back(const StandUndo& held) {
  for (const auto& u : held.units) {
    put_field(*u.unit, "parking", u.parking);
    put_field(*u.unit, "parking_id", u.parking_id);
    put_field(*u.unit, "x", u.x);
    put_field(*u.unit, "y", u.y);
  }
}

// Works in a fixed order: snapshot, release, choice of stands, the units, then waypoint 0. The one
// refusal raised here comes before a unit is placed or the waypoint is written, so putting the
// stands back is the whole undo. An action that is not a parking start is handled as a runway
// start.
void park_at_airfield(kestrix::Mission& mission, const kestrix::Group& group, std::string_view cat, Table& wp0,
                      kestrix::Airport& airport, std::string_view action, const std::optional<StandUndo>& restore,
                      std::string_view why) {
  // A caller that has already released the stands passes its own earlier snapshot as `restore`;
  // one taken now would record the aircraft without stands, and a refusal would then lose them.
  const StandUndo held = restore ? *restore : _save_for_undo(group);
  _release_parking(group);
  const std::vector<kestrix::Unit> units = group.units();
  if (is_parking_start_action(action)) {
    // The choice marks the airfield afresh from the mission, the group's own aircraft holding no stand, so that
    // no mark left from an earlier placement counts and the group's own stands count as free.
    auto chosen = stands::_free_stands(mission, airport, units);
    if (!chosen) {
      // Put back before the exception leaves, because the stands were released above and the
      // message promises that nothing was changed.
      _put_back(held);
      std::set<std::string> types;
      // The set names each type once and in sorted order, so a flight of four of one type gives a
      // single name, not four.
      for (const auto& u : units) types.insert(kestrix::text_field(*u.node(), "type").value_or("?"));
      std::string joined;
      for (const auto& t : types) joined += (joined.empty() ? "" : ", ") + t;
      throw RouteRefusal(stands::too_few_stands(airport.name, units.size(), joined, why) +
                         " Nothing was changed. Use a runway start, or an airfield with room (list_parking_spots).");
    }
    // Stand i goes to unit i, so the lead, unit 0, gets the first one chosen. The loop relies on
    // the choice holding one slot for each unit, as it is all or none.
    for (std::size_t i = 0; i < units.size(); ++i) {
      const kestrix::ParkingSlot* s = (*chosen)[i];
      Table& u = *units[i].node();
      // The crossroad index is stored as text, not as a number, beside the slot's name in
      // parking_id. The aircraft's position moves with them, so the stand and the coordinates
      // agree.
      u.set("parking", Value(std::to_string(s->crossroad_idx)));
      u.set("parking_id", Value(s->slot_name));
      u.set("x", Value(s->position.x));
      u.set("y", Value(s->position.y));
    }
  } else {
    // On the runway the whole flight takes the airfield's one reference position. The parking keys
    // are already gone, so no aircraft keeps a stand it no longer occupies.
    for (const auto& u : units) {
      u.node()->set("x", Value(airport.position.x));
      u.node()->set("y", Value(airport.position.y));
    }
  }
  // Done after the units are placed, since waypoint 0 copies the lead's new position: its stand
  // for a parking start, the airfield's position for a runway start. With no units, or a lead
  // without a position, the waypoint keeps its own place.
  if (!units.empty())
    if (auto lead = units[0].position()) {
      wp0.set("x", Value(lead->first));
      wp0.set("y", Value(lead->second));
    }
  wp0.set("airdromeId", Value(airport.id));
  // An airfield start and a deck or pad start exclude each other, so the links of a former pad go
  // as the airfield's id is written.
  wp0.erase("helipadId");
  wp0.erase("linkUnit");
  // Comes last, once the waypoint has its final place and links. Any category other than
  // "helicopter" is passed on as a plane.
  flight_common::attract_waypoint0(mission, wp0, cat == "helicopter" ? "helicopter" : "plane");
}

namespace {

// The ship or FARP of the unit a start was linked to, as a start there is told: "the ship 'Carrier-1' (group
// 'Carrier', id 3)", with the word for what it stood on ("deck" or "pad") and the group's id; null when the
// unit is no longer in the mission.
struct PadLeft {
  std::string where, surface;
  std::int64_t group_id;
};
std::optional<PadLeft> pad_left(const kestrix::Mission& mission, std::optional<std::int64_t> unit_id) {
  const std::optional<flight_start::Holder> on = flight_start::holder_of(mission, unit_id);
  // A group without an id gives none as well: the caller builds its pad_group_id advice from that
  // id, and the lines below dereference it.
  if (!on || !on->rec.group.id()) return std::nullopt;
  // A holder that is not a ship is worded as a FARP with a pad.
  const bool ship = on->rec.category == "ship";
  return PadLeft{std::string(ship ? "the ship " : "the FARP ") + pyfmt::repr(on->unit.name().value_or("")) +
                     " (group " + pyfmt::repr(on->rec.group.name().value_or("")) + ", id " +
                     std::to_string(*on->rec.group.id()) + ")",
                 ship ? "deck" : "pad", *on->rec.group.id()};
}

}  // namespace

using follow_tasks::aircraft_named;
using follow_tasks::tasks_named;

// Both halves are needed: the old waypoint must have followed another aircraft, and the new one
// must still be a Turning Point, the one type that keeps such a link. carry_follow_tasks uses this
// as its gate.
bool keeps_formation_link(const kestrix::Mission& mission, const Table& was, const Table& wp0) {
  return flight_start::read(mission, was).followed &&
         kestrix::text_field(wp0, "type") == std::optional<std::string>("Turning Point");
}

// Settles waypoint 0's linkUnit from what the old waypoint held. With a lead and a Turning Point
// the link is copied silently; with a lead and any other type it is erased and reported; with no
// lead nothing is written, and a warning is given only for a start newly made a Turning Point with
// follow tasks.
json keep_formation_link(const kestrix::Mission& mission, const kestrix::Group& group, const Table& was, Table& wp0) {
  const std::vector<follow_tasks::FollowTask> follows = follow_tasks::of_waypoint(wp0);
  const std::optional<std::int64_t> lead = flight_start::read(mission, was).followed;
  const bool turning = kestrix::text_field(wp0, "type") == std::optional<std::string>("Turning Point");
  // Example: a 'TakeOffParking' start becomes a Turning Point holding one follow task and no link,
  // so the warning is given. Had it been a Turning Point before, the call would not have changed
  // how the flight starts, and null is returned.
  if (!lead) {
    // A start retyped to a Turning Point holding follow tasks starts alone there: no link starts it in formation.
    if (!turning || kestrix::text_field(was, "type") == std::optional<std::string>("Turning Point") ||
        follows.empty() || flight_start::read(mission, wp0).followed)
      return nullptr;
    return json{{"code", "formation_link_missing"},
                {"message", "waypoint 0 is now a Turning Point holding " + tasks_named(follows) +
                                ", but no link to an aircraft it flies with (linkUnit): " +
                                pyfmt::repr(group.name().value_or("")) +
                                " starts alone where waypoint 0 stands and joins by its task. remove_task takes " +
                                (follows.size() == 1 ? "it" : "them") + " off."}};
  }
  if (turning) {
    // The link is cloned as the old waypoint stored it, because a rebuilt waypoint 0 does not
    // bring it along by itself.
    wp0.set("linkUnit", was.find("linkUnit")->clone());
    return nullptr;
  }
  wp0.erase("linkUnit");
  // A follow task stays where it is, though the flight no longer flies with its lead from the start.
  std::string kept;
  if (!follows.empty())
    kept = " Waypoint 0 still holds " + tasks_named(follows) + ", which no longer " +
           (follows.size() == 1 ? "starts" : "start") + " it in formation; remove_task takes " +
           (follows.size() == 1 ? "it" : "them") + " off.";
  return json{{"code", "formation_link_dropped"},
              {"message", "waypoint 0 is no longer a Turning Point, so its link to " + aircraft_named(mission, *lead) +
                              ", the aircraft " + pyfmt::repr(group.name().value_or("")) +
                              " started in formation with (linkUnit), was cleared: a start of another kind holds no "
                              "such link." + kept}};
}

// Copies the follow tasks of the old waypoint 0 into the new one when the formation link is kept,
// since link and task belong together. `carried` receives the addresses of the old tasks, not of
// the copies, so it has to be compared with the old route's tables.
json carry_follow_tasks(const kestrix::Mission& mission, const kestrix::Group& group, const Table& was, Table& wp0,
                        std::set<const Table*>& carried) {
  if (!keeps_formation_link(mission, was, wp0)) return nullptr;
  // The new waypoint must already have a task list at task, params, tasks. If a step on that path
  // is missing or is no table, nothing is made for it and nothing is carried over.
  Table* list = nullptr;
  if (Value* task = wp0.find("task"); task && task->table())
    if (Value* tp = task->table()->find("params"); tp && tp->table())
      if (Value* l = tp->table()->find("tasks"); l && l->table()) list = l->table();
  if (!list) return nullptr;
  std::vector<follow_tasks::FollowTask> follows;
  // A follow task that names this same group is left behind, as a flight cannot follow itself. The
  // test is skipped for a group without an id.
  for (const TableRef& t : waypoint_refs::waypoint_tasks(was))
    if (std::optional<follow_tasks::FollowTask> follow = follow_tasks::of_task(*t);
        follow && (!group.id() || follow->group_id != *group.id())) {
      // The copy is renumbered to its place at the end of the new list: with two tasks there
      // already it becomes 3, and the next one 4. Cloning leaves the old task's own number as it
      // was.
      TableRef copy = t->clone();
      copy->set("number", Value(static_cast<std::int64_t>(list->size() + 1)));
      list->push_back(Value(copy));
      carried.insert(t.get());
      follows.push_back(*follow);
    }
  if (follows.empty()) return nullptr;
  // The gate at the top has already shown that the old waypoint followed an aircraft, which is why
  // `followed` is dereferenced here without a test.
  return json{{"code", "formation_kept"},
              {"message", "waypoint 0 is still a Turning Point linked (linkUnit) to " +
                              aircraft_named(mission, *flight_start::read(mission, was).followed) + ", so " +
                              tasks_named(follows) + " came over from the old route with " +
                              "that link: a flight started in formation keeps both. remove_task takes " +
                              (follows.size() == 1 ? "it" : "them") + " off."}};
}

// Expects `wp0` to hold its new action already and the units still to stand as the old start left
// them. It then brings stands, links and airfield into line with the new action and returns a note
// of what was lost or assigned, or null when there is nothing to tell. The old start comes in
// through the parameters, because the waypoint may no longer show it.
json restart_after_type_change(kestrix::Mission& mission, const kestrix::Group& group, std::string_view cat,
                               Table& wp0, const std::optional<std::string>& old_action, bool left_pad,
                               std::optional<std::int64_t> old_airdrome, std::optional<std::int64_t> left_pad_unit) {
  const std::string action = kestrix::text_field(wp0, "action").value_or("");
  // A change between cold and hot parking needs the same stand, so the flight keeps the ones it
  // has. After leaving a deck or pad this does not hold: its aircraft have no airfield stands to
  // keep.
  if (is_parking_start_action(action) && old_action && is_parking_start_action(*old_action) && !left_pad)
    return nullptr;
  // The snapshot and the stand test both come before the release, which erases the very keys they
  // read.
  StandUndo held = _save_for_undo(group);
  bool any_stand = false;
  for (const auto& u : group.units()) any_stand = any_stand || holds_stand(*u.node());
  _release_parking(group);
  auto note = [](const std::string& message) { return json{{"code", "spawn_relinked"}, {"message", message}}; };
  if (!is_takeoff_action(action)) {
    // Read before the erase below, so that the runway message can still name the airfield and its
    // id. An id given by the caller takes precedence.
    if (!old_airdrome) old_airdrome = kestrix::whole_number(wp0.find("airdromeId"));
    wp0.erase("airdromeId");
    const std::string where = is_ground_start_action(action) ? "on the ground" : "in the air";
    if (left_pad) {
      wp0.erase("helipadId");
      wp0.erase("linkUnit");
      // Finishes a sentence begun in either message below. With stands held it reads "its link to
      // the deck (helipadId and linkUnit) and every unit's parking slot were cleared"; without
      // them, "its link to the deck (helipadId and linkUnit) was cleared".
      const std::string cleared = std::string(any_stand ? " and every unit's parking slot were" : " was") +
                                  " cleared -- the group now spawns at the waypoint itself, " + where + ".";
      // When the unit is still in the mission, the note names it and gives the pad_group_id to go
      // back to; otherwise the general wording below is used, without an id.
      if (const std::optional<PadLeft> pad = pad_left(mission, left_pad_unit))
        return note("waypoint 0 is no longer a start on " + pad->where + ", so its link to the " + pad->surface +
                    " (helipadId and linkUnit)" + cleared +
                    " To start it there again, give modify_waypoint waypoint 0 with type 'TakeOffParking' and "
                    "pad_group_id " + std::to_string(pad->group_id) + ".");
      return note("waypoint 0 is no longer a ship or FARP start, so its link to the deck or pad (helipadId and "
                  "linkUnit)" + cleared +
                  " To start it on the deck or pad again, give modify_waypoint waypoint 0 with type "
                  "'TakeOffParking' and pad_group_id.");
    }
    if (!any_stand && old_action == "From Runway") {
      // A runway start holds no stand, and it is a start lost all the same.
      const kestrix::Airport* airport = old_airdrome ? airport_of(mission, *old_airdrome) : nullptr;
      return note("waypoint 0 is no longer a runway start" + (airport ? " at " + airport->name : std::string()) +
                  ", so its airfield was cleared -- the group now spawns at the waypoint itself, " + where +
                  ". To start it on the runway again, give modify_waypoint waypoint 0 with type 'TakeOff'" +
                  (old_airdrome ? " and airdrome_id " + std::to_string(*old_airdrome) : std::string()) + ".");
    }
    // Neither a pad, a runway start nor a stand was lost, so there is nothing to report.
    if (!any_stand) return nullptr;
    return note("waypoint 0 is no longer an airfield start, so the airfield and every unit's parking slot were "
                "cleared -- the group now spawns at the waypoint itself. The Mission Editor does the same on a type "
                "change (me_route.lua:771).");
  }
  auto id = flight_start::named_id(wp0, "airdromeId");
  kestrix::Airport* airport = id ? airport_of(mission, *id) : nullptr;
  if (!airport) return nullptr;
  if (is_parking_start_action(action)) {
    // `held` is passed because the stands were released earlier in this function; on a refusal
    // park_at_airfield puts back that snapshot, not one of aircraft already without stands.
    park_at_airfield(mission, group, cat, wp0, *airport, action, held, "waypoint 0 cannot become a parking start");
    return note("waypoint 0 became a parking start, so every unit was given a fresh slot at " + airport->name +
                ". The Mission Editor reassigns the same way (attractToAirfield).");
  }
  // No snapshot is needed here: only the parking branch of park_at_airfield puts one back.
  park_at_airfield(mission, group, cat, wp0, *airport, action);
  return note("waypoint 0 became a runway start at " + airport->name +
              ", so every unit's parking slot was released -- a runway start occupies none. The Mission Editor does "
              "the same.");
}

// Has to be called before waypoint 0 is edited, since it records how the flight started up to
// then. A group that does not fly, or a route with no waypoint 0, has no such start; a missing
// type is recorded as empty text.
std::optional<OldStart> old_start(const kestrix::Mission& mission, std::string_view cat, const Table* wp0) {
  if (!wp0 || (cat != "plane" && cat != "helicopter")) return std::nullopt;
  return OldStart{flight_start::read(mission, *wp0), kestrix::text_field(*wp0, "type").value_or("")};
}

// Gives the start and the place to hold it at, or none when the flight is not anchored to an
// airfield, deck or pad.
std::optional<HeldStart> held_start(const kestrix::Group& group, const Table& wp0, const OldStart& was) {
  const flight_start::Start& start = was.start;
  if (!start.anchored()) return std::nullopt;
  HeldStart held{start, route_eta::_xy(wp0)};
  const std::vector<kestrix::Unit> units = group.units();
  // A parked flight is held where its lead stands, which may differ from the coordinates waypoint
  // 0 has. A runway, deck or pad start, or a lead without a position, keeps the waypoint's own.
  if (start.airdrome && is_parking_start_action(start.action) && !units.empty())
    if (auto lead = units.front().position()) held.at = *lead;
  return held;
}

// Only compares, changing nothing. Example for a cold parking start at airfield 12:
// 'TakeOffParkingHot' with airdrome_id 12 is kept, with airdrome_id 15 it is reparked, and with no
// airdrome_id it is rebuilt, because without a named field the action must be the same one.
StartChange start_change(const kestrix::Mission& mission, const HeldStart& held, const json& spec) {
  const auto type = opt_text(spec, "type");
  // A missing or empty type counts as 'Turning Point', which is no take-off, so a request without
  // a type always comes out as rebuilt.
  const auto action = action_of_type(type && !type->empty() ? *type : "Turning Point");
  if (!action || !is_takeoff_action(*action)) return StartChange::rebuilt;
  const auto airdrome = opt_int(spec, "airdrome_id"), pad = opt_int(spec, "pad_group_id"),
             pad_unit = opt_int(spec, "pad_unit_id");
  if (held.start.link()) {
    // A deck or pad start is kept only with exactly the same action: cold to hot is rebuilt here,
    // unlike at a named airfield. A pad unit given without its group is rebuilt too, even if it is
    // the unit already linked.
    if (*action != held.start.action || airdrome || (pad_unit && !pad)) return StartChange::rebuilt;
    if (pad_unit && *pad_unit != *held.start.link()) return StartChange::rebuilt;
    if (pad) {
      // The group asked for must be the one that holds the linked unit now. If that unit has left
      // the mission there is no holder to compare, and the start is rebuilt.
      const auto& on = held.start.holder;
      const auto id = on ? on->rec.group.id() : std::nullopt;
      if (!id || *id != *pad) return StartChange::rebuilt;
    }
    return StartChange::kept;
  }
  // From here the held start is at an airfield, so naming a deck or pad means another kind of
  // start.
  if (pad || pad_unit) return StartChange::rebuilt;
  const bool parking = is_parking_start_action(*action) && is_parking_start_action(held.start.action);
  if (!airdrome) return *action == held.start.action ? StartChange::kept : StartChange::rebuilt;
  if (*airdrome == *held.start.airdrome)
    return *action == held.start.action || parking ? StartChange::kept : StartChange::rebuilt;
  // At another airfield only parking to parking can be reparked. A runway start on either side is
  // rebuilt.
  return parking ? StartChange::reparked : StartChange::rebuilt;
}

// Puts the held start back onto a rewritten waypoint 0: its place, then its links. The place the
// request gave is dropped, and a note says so when it lay more than 1 m away. The units are not
// touched, since they still stand where they did.
json keep_start(kestrix::Mission& mission, const naming::GroupRecord& rec, Table& wp0, const HeldStart& held) {
  const kestrix::Group& group = rec.group;
  // A deck start given back is a deck start written: held to the deck's kinds (a type the data lacks, kept as the
  // file holds it, is not told again).
  if (const auto& on = held.start.holder; on && on->rec.category == "ship")
      (void)deck_kinds::check(mission, rec.category, deck_kinds::types_of(group), *on->unit.node(),
                              deck_kinds::Use::TakeOff, "Nothing was changed.");
  // The requested position is read before it is overwritten; the distance below is measured from
  // it.
  const auto [x, y] = route_eta::_xy(wp0);
  wp0.set("x", Value(held.at.first));
  wp0.set("y", Value(held.at.second));
  if (held.start.link()) {
    wp0.erase("airdromeId");
    // Both fields carry the same unit id, and airdromeId is cleared so that the waypoint names one
    // place only.
    wp0.set("helipadId", Value(*held.start.link()));
    wp0.set("linkUnit", Value(*held.start.link()));
  } else {
    wp0.set("airdromeId", Value(*held.start.airdrome));
  }
  // Example: asked for (1000, 2000) and held at (1003, 2004), the waypoint is 5 m off and the note
  // says "5 m". Up to and including 1 m the difference passes without a word.
  const double off = std::hypot(x - held.at.first, y - held.at.second);
  if (off <= 1.0) return nullptr;
  std::string why;
  if (held.start.link()) {
    const auto& pad = held.start.holder;
    why = "a flight on a ship's deck or a FARP's pad starts on it, and waypoint 0 stays with it" +
          (pad ? " on " + pyfmt::repr(pad->rec.group.name().value_or("")) : std::string()) +
          ". To start it elsewhere, give waypoint 0 an airdrome_id, or give modify_waypoint waypoint 0 another "
          "pad_group_id.";
  } else {
    const kestrix::Airport* airport = airport_of(mission, *held.start.airdrome);
    // An airfield the map does not list is named by its number, as in "airfield 12".
    const std::string field = airport ? airport->name : "airfield " + std::to_string(*held.start.airdrome);
    why = (is_parking_start_action(held.start.action)
               ? "a parked flight starts on its stands, and waypoint 0 stays on the lead's stand at " + field + "."
               : "a runway start stands where it was placed on " + field + "'s runway, and waypoint 0 stays there.") +
          " To start it at another airfield, give waypoint 0 that airfield's airdrome_id.";
  }
  return json{{"code", "start_position_not_used"},
              {"message", "waypoint 0 was given " + pyfmt::format_f(off, 0) + " m from where " +
                              pyfmt::repr(group.name().value_or("")) + " starts, so that position was not used: " + why +
                              " To start it in the air there, give waypoint 0 the type 'Turning Point'."}};
}

namespace {

// The flight's start moved onto the ship's deck or the FARP's pads of its own side, as a first placement there
// puts it; every check comes before the first change.
json move_start_onto_pad(kestrix::Mission& mission, const naming::GroupRecord& rec, Table& wp0, std::string_view cat,
                     std::int64_t pad_group_id, std::optional<std::int64_t> pad_unit_id) {
  // The checks run from the group's kind to its side, the unit, the aircraft types and the free
  // room, so each one can rely on those before it.
  const naming::GroupRecord pad = naming::_find_group(mission, pad_group_id);
  if (pad.category != "ship" && pad.category != "static")
    throw RouteRefusal("pad_group_id " + std::to_string(pad_group_id) + " is a " + pad.category +
                       " group. Nothing was changed. A deck or pad start needs a ship group (a carrier) or a static "
                       "group (a FARP).");
  flight_common::refuse_other_sides_pad(mission, pad_group_id, rec.coalition, "start from", "Nothing was changed.");
  const TableRef unit =
      pads::resolve_pad_unit(pad.group, cat == "helicopter", pad_unit_id, pad.category, "Nothing was changed.");
  // Sentences the check returns do not stop the move; they are appended to the reply's message at
  // the end. A static group's pad is not put through this check.
  const std::vector<std::string> unchecked =
      pad.category == "ship" ? deck_kinds::check(mission, cat, deck_kinds::types_of(rec.group), *unit,
                                                 deck_kinds::Use::TakeOff, "Nothing was changed.")
                             : std::vector<std::string>{};
  const std::string flight = pyfmt::repr(rec.group.name().value_or(""));
  const std::string pad_name = pad.group.name().value_or("");
  const Value* unit_id = unit->find("unitId");
  const Value* linked = wp0.find("helipadId");
  // Compared before anything is released: a flight already linked to this unit keeps its aircraft
  // exactly where they are, and is not measured against the room it occupies itself.
  if (unit_id && linked && *linked == *unit_id)
    return json{{"code", "spawn_unchanged"},
                {"message", flight + " already starts on " + pyfmt::repr(pad_name) + "."}};
  std::optional<std::vector<std::int64_t>> pad_numbers;
  const std::size_t aircraft = rec.group.units().size();
  if (pad.category == "static") {
    pad_numbers = paste::free_pads(mission, *unit, pad_name, static_cast<std::int64_t>(aircraft),
                                   "Nothing was changed.");
  } else {
    // On a deck each aircraft takes a stand of its own, from the first, as a first placement there gives them.
    if (auto no = stands::too_many_on_deck(*unit, aircraft, flight + ", a flight of " + std::to_string(aircraft) +
                                                                ", cannot start there"))
      throw RouteRefusal(*no + " Nothing was changed.");
    pad_numbers = stands::free_deck_stands(kestrix::text_field(*unit, "type").value_or(""), {}, aircraft);
  }
  // The old stands go before stand_on_pad lays the flight out; erased afterwards, they would take
  // with them any parking key it had written.
  _release_parking(rec.group);
  wp0.erase("airdromeId");
  const double x = kestrix::as_number(unit->find("x")).value_or(0.0);
  const double y = kestrix::as_number(unit->find("y")).value_or(0.0);
  wp0.set("x", Value(x));
  wp0.set("y", Value(y));
  wp0.set("helipadId", unit_id ? *unit_id : Value());
  wp0.set("linkUnit", unit_id ? *unit_id : Value());
  // Listed in the group's own order, lead first, beside the stand or pad numbers chosen above.
  std::vector<Table*> laid;
  for (const kestrix::Unit& u : rec.group.units()) laid.push_back(u.node().get());
  flight_groups::stand_on_pad(laid, *unit, pad.category == "ship", pad_numbers.value_or(std::vector<std::int64_t>{}));
  json start = json::object();
  start["pad_group_id"] = pad_group_id;
  start["pad_unit_id"] = unit_id ? kestrix::as_json(*unit_id) : json(nullptr);
  start["pad_unit_type"] = kestrix::text_field(*unit, "type").value_or("");
  // A ship's stands are reported as allocated_parking and a FARP's as pads, the latter only when
  // there are some to name.
  if (pad_numbers && pad.category == "ship") start["allocated_parking"] = *pad_numbers;
  else if (pad_numbers && !pad_numbers->empty()) start["pads"] = *pad_numbers;
  flight_common::attract_waypoint0(mission, wp0, cat == "helicopter" ? "helicopter" : "plane");
  json out = json::object();
  out["code"] = "spawn_relinked";
  out["start"] = std::move(start);
  std::string message = flight + " now starts on " + pyfmt::repr(pad_name) + ", as a first placement there puts it.";
  for (const std::string& w : unchecked) message += " " + w;
  out["message"] = std::move(message);
  return out;
}

}  // namespace

namespace {

// The sentence telling that a start made a neutral airfield the flight's side.
std::string claim_sentence(const json& claim) {
  // Starts with a space because it is appended to a finished message. The claim must hold `name`
  // and `coalition` as text.
  return " " + claim["name"].get<std::string>() + " was neutral and is now " + claim["coalition"].get<std::string>() +
         ", as a first placement there makes it.";
}

}  // namespace

// Adds a planned claim to a note about the start. A null note means that the start did not change,
// so no airfield is claimed for it. The plan is returned and not written here; write_claim does
// that once the tool can no longer refuse.
json claim_start_airfield(Session& session, const naming::GroupRecord& rec, const Table& wp0, json& note) {
  if (note.is_null()) return nullptr;
  const flight_start::Start start = flight_start::read(*session.mission, wp0);
  if (!start.at_airfield()) return nullptr;
  kestrix::Airport* airport = airport_of(*session.mission, *start.airdrome);
  if (!airport) return nullptr;
  const std::optional<json> planned = flight_common::plan_airfield_claim(*session.mission, airport, rec);
  if (!planned) return nullptr;
  const json& claim = *planned;
  // The note is built anew from every field except the two being replaced, so a claim it already
  // carried does not survive beside the new one. The old message is read before `note` is
  // overwritten.
  json told = json::object();
  for (auto& [key, value] : note.items())
    if (key != "message" && key != "airbase_claimed") told[key] = value;
  told["airbase_claimed"] = claim;
  told["message"] = note.value("message", std::string()) + claim_sentence(claim);
  note = std::move(told);
  return claim;
}

// Moves an existing take-off start to another place while keeping its action. The caller must give
// airdrome_id or pad_group_id: without a pad group, airdrome_id is dereferenced with no test.
json move_start_to(Session& session, const naming::GroupRecord& rec, Table& wp0, std::string_view cat,
                   std::optional<std::int64_t> airdrome_id, std::optional<std::int64_t> pad_group_id,
                   std::optional<std::int64_t> pad_unit_id) {
  kestrix::Mission& mission = *session.mission;
  const std::string quoted = pyfmt::repr(rec.group.name().value_or(""));
  // The action as the start reader reads it: a stored one, else its type's.
  const std::string action = flight_start::read(mission, wp0).action;
  if (!is_takeoff_action(action))
    throw RouteRefusal("waypoint 0 of " + quoted + " is not an airfield, ship or pad start (it is " +
                       pyfmt::repr(kestrix::text_field(wp0, "type").value_or("?")) +
                       "), so it has no place to change. Nothing was changed. To start it at one, give type as well: "
                       "'TakeOffParking', 'TakeOffParkingHot' or 'TakeOff'.");
  if (pad_group_id) {
    if (airdrome_id)
      throw RouteRefusal("airdrome_id and pad_group_id both name where the flight starts; give one. Nothing was "
                         "changed.");
    // Tested here because the move keeps the action: a flight starting from a runway would
    // otherwise be put on a deck with a runway action.
    if (action == "From Runway")
      throw RouteRefusal("a ship or FARP start is from parking, cold or hot; there is no runway to roll down. Nothing "
                         "was changed. Give type 'TakeOffParking' or 'TakeOffParkingHot' with pad_group_id.");
    return move_start_onto_pad(mission, rec, wp0, cat, *pad_group_id, pad_unit_id);
  }
  kestrix::Airport* airport = airport_of(mission, *airdrome_id);
  if (!airport)
    throw RouteRefusal("airdrome_id " + std::to_string(*airdrome_id) +
                       " is not an airfield on this map. Nothing was changed. Use list_airfields.");
  // No snapshot is passed, as the aircraft still hold their stands and park_at_airfield takes its
  // own. The claim is planned only afterwards, so a flight refused for want of stands plans none.
  park_at_airfield(mission, rec.group, cat, wp0, *airport, action, std::nullopt, quoted + " cannot start there");
  const json claimed = flight_common::plan_airfield_claim(mission, airport, rec).value_or(json(nullptr));
  json start = json::object();
  start["airdrome_id"] = airport->id;
  start["airfield"] = airport->name;
  json ids = json::array();
  bool any = false;
  // parking_ids gets one entry per aircraft in group order, with null for one without a stand.
  // Example: two parked aircraft give ["12", "13"]. On the runway no entry is non-empty text, so
  // `any` stays false, the list is left out and the message says "on its runway".
  for (const auto& u : rec.group.units()) {
    const Value* v = u.node()->find("parking_id");
    if (v && v->if_text() && !v->if_text()->empty()) any = true;
    ids.push_back(v ? kestrix::as_json(*v) : json(nullptr));
  }
  if (any) start["parking_ids"] = ids;
  std::string message = quoted + " now starts at " + airport->name +
                        (any ? ", on free stands that fit, as a first placement there assigns them." : ", on its runway.");
  if (!claimed.is_null()) message += claim_sentence(claimed);
  json rec_out = json::object();
  rec_out["code"] = "spawn_relinked";
  rec_out["start"] = start;
  rec_out["airbase_claimed"] = claimed;
  rec_out["message"] = message;
  return rec_out;
}

// The order matters. `establish` may set the waypoint's altitude, speed or reference itself, so
// the values asked for are written after it, and only those that were given. `keep`, when there is
// one, then sees the waypoint with those values.
StartBuilt build_start(kestrix::Mission& mission, Table& wp0, const std::function<json()>& establish,
                       const StartValues& asked, const std::function<void()>& keep, bool radio_asked,
                       std::optional<double> requested) {
  StartBuilt out;
  out.note = establish();
  if (asked.alt) wp0.set("alt", *asked.alt);
  if (asked.speed) wp0.set("speed", *asked.speed);
  if (asked.alt_type) wp0.set("alt_type", *asked.alt_type);
  if (keep) keep();
  // Comes last, because it judges the waypoint as it finally stands; an alt or alt_type written
  // after it would undo the change to BARO. The index is 0, as a start is always waypoint 0.
  out.radio = radio_in_baro(mission, wp0, 0, radio_asked, requested);
  return out;
}

// Only words the note and changes nothing. The old type serves twice: to say what was left, and as
// the type to give to get the ground start back.
json ground_start_left(std::string_view was_type) {
  const std::string was = pyfmt::repr(std::string(was_type));
  return json{{"code", "spawn_relinked"},
              {"message", "waypoint 0 is no longer a start from the ground (" + was +
                              ") -- the group now spawns at the waypoint itself, in the air. To start it on the ground "
                              "there again, give modify_waypoint waypoint 0 with type " + was + "."}};
}

}  // namespace wendral::tools::route
