// A flight's start at an airfield and its re-establishment after waypoint 0 changed type or place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/placement/paste.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/tools/routes/route.h"

namespace wendral::tools::route {

// What a group's aircraft held before their stands change: each unit's stand fields and position, which a refusal
// puts back. (Which stands an aircraft holds at an airfield is stands::held_stands.)
struct StandUndo {
  struct UnitHold {
    kestrix::TableRef unit;
    std::optional<kestrix::Value> parking, parking_id, x, y;
  };
  std::vector<UnitHold> units;
};

StandUndo _save_for_undo(const kestrix::Group& group);
// Hands back every stand the group's aircraft hold.
void _release_parking(const kestrix::Group& group);
void _put_back(const StandUndo& held);

// Parks the flight at the airfield for waypoint 0's start action: free stands that fit, all or none (a
// refusal ending ", so " and `why`, with everything put back), or the runway; waypoint 0 with the lead.
void park_at_airfield(kestrix::Mission& mission, const kestrix::Group& group, std::string_view cat,
                      kestrix::Table& wp0, kestrix::Airport& airport, std::string_view action,
                      const std::optional<StandUndo>& restore = std::nullopt,
                      std::string_view why = "the flight cannot start there");

// Puts the aircraft of a flight that now starts in the air at waypoint 0 `wp0` where a new air start puts them:
// the lead on the waypoint and the others in the editor's spacing behind it, at its altitude and speed.
void lift_to_waypoint0(const kestrix::Group& group, const kestrix::Table& wp0);

// A flight lifted off a deleted deck or pad: its name and where its lead was put.
struct LiftedFlight {
  std::string name;
  std::pair<double, double> lead;
};
// How far east of the flight lifted before it each further flight lifted off the same deck or pad is put, metres.
inline constexpr double LIFTED_APART_M = 300.0;

// Waypoint `index` of flight `group` (category `cat`), which a deletion made a turning point because the ship or
// FARP it started or landed on (`deck_name`, a ship when `on_ship`) went; `was_type` is its type before. A take-off
// or landing is given the editor's values for a waypoint in the air, as modify_waypoint gives one retyped to a
// turning point, and on waypoint 0 the aircraft are put there as an air start is, their stands cleared: where the
// waypoint stood, or, when another flight was lifted off the same deck or pad `before`, LIFTED_APART_M east of that
// flight's lead. The sentence that tells it, where it is and how to start or land the flight elsewhere; none for a
// waypoint that was no take-off or landing.
std::optional<std::string> lift_off_deleted_deck(kestrix::Mission& mission, const kestrix::Group& group,
                                                 std::string_view cat, std::size_t index, std::string_view was_type,
                                                 bool on_ship, const std::string& deck_name,
                                                 const std::optional<LiftedFlight>& before = std::nullopt);

// Where each unit of the group stands once waypoint 0 stands at `wp0`, moved there from `from`: a flight, which
// then starts in the air or from the ground there, at the air_places of the waypoint (flight_groups); any other
// group shifted by waypoint 0's move, every unit keeping its place relative to the lead. Refuses, before anything
// changes, a place that has no place on the map's globe, or one of the `carried` points of what goes with it.
std::vector<std::pair<double, double>> places_at_waypoint0(kestrix::Mission& mission, const kestrix::Group& group,
                                                           std::string_view cat, const kestrix::Table& wp0,
                                                           std::pair<double, double> from,
                                                           const std::vector<paste::Landing>& carried = {});
// Puts the units at those places (a flight's laid out by lift_to_waypoint0, at waypoint 0's altitude and speed) and
// the group's own position on waypoint 0; the warnings that say so: the move, then each vehicle over water or ship
// on land that stands off waypoint 0 itself (warn only).
json follow_waypoint0(kestrix::Mission& mission, const kestrix::Group& group, std::string_view cat,
                      const kestrix::Table& wp0, std::pair<double, double> from,
                      const std::vector<std::pair<double, double>>& places);

// A formation follower's link (its old waypoint 0 `was` a Turning Point linked to the aircraft it flies with) put on
// the new waypoint 0 `wp0` while that stays a Turning Point, moved or not. When it makes another start the link is
// not kept: the note that says so; else null.
json keep_formation_link(const kestrix::Mission& mission, const kestrix::Group& group, const kestrix::Table& was,
                         kestrix::Table& wp0);

// Re-establishes the start after waypoint 0's type changed from `old_action`; a note or null. `left_pad`: the
// flight started on a ship's deck or a FARP's pad and waypoint 0 no longer holds that link, which is always told,
// naming the ship or FARP of `left_pad_unit` (the unit it was linked to) when that is known; so is a runway start
// left, at `old_airdrome` (else the airfield waypoint 0 names).
json _rehome_spawn(kestrix::Mission& mission, const kestrix::Group& group, std::string_view cat, kestrix::Table& wp0,
                   const std::optional<std::string>& old_action, bool left_pad = false,
                   std::optional<std::int64_t> old_airdrome = std::nullopt,
                   std::optional<std::int64_t> left_pad_unit = std::nullopt);

// The ship or static group holding the unit `unit_id`, with that unit: the deck or pad a start or a landing linked
// to that unit stands on; none when no ship or static group holds it.
struct UnitHolder {
  naming::GroupRecord rec;
  kestrix::Unit unit;
};
std::optional<UnitHolder> ship_or_static_holding(const kestrix::Mission& mission, std::optional<std::int64_t> unit_id);

// A flight's start at an airfield or on a ship's deck or a FARP's pad, as its waypoint 0 holds it: the start action,
// the airfield or the linked unit, and where the start stands (the lead's stand for a parking start at an airfield,
// else waypoint 0's place).
struct HeldStart {
  std::string action;
  std::optional<std::int64_t> airdrome;
  std::optional<kestrix::Value> link;
  std::pair<double, double> at;
};
// The start the flight's waypoint 0 `wp0` holds; none for a start in the air or from the ground.
std::optional<HeldStart> held_start(const kestrix::Group& group, const kestrix::Table& wp0);

// What set_route's new waypoint 0 `spec` (its type completed) makes of a held start: `kept` where it stands, for the
// same start type naming no other airfield, ship or pad, or a parking start made cold or hot at its own airfield;
// `reparked`, for a parking start at an airfield that names another airfield with a parking type, parked there as
// reanchor_spawn parks it; else `rebuilt` from the waypoint as given.
enum class StartChange { rebuilt, kept, reparked };
StartChange start_change(const kestrix::Mission& mission, const HeldStart& held, const json& spec);

// Puts a new waypoint 0 on the start it keeps: its place, its airfield or its deck or pad link. The note telling
// that the position it was built at was not used, when that lies more than 1 m off; else null.
json keep_start(kestrix::Mission& mission, const kestrix::Group& group, kestrix::Table& wp0, const HeldStart& held);

// Moves the flight's start to the airfield, ship or FARP named, as a first placement there puts it; the note record.
json reanchor_spawn(Session& session, const naming::GroupRecord& rec, kestrix::Table& wp0,
                    std::string_view cat, std::optional<std::int64_t> airdrome_id,
                    std::optional<std::int64_t> pad_group_id, std::optional<std::int64_t> pad_unit_id = std::nullopt);

// A flight's start just built at an airfield (`wp0` a take-off there, on no ship or pad) makes a neutral airfield the
// flight's side, as a first placement there does: the claim record, else null. `note`, the note telling the start
// (none: nothing is claimed), then holds the claim and says so.
json claim_start_airfield(Session& session, const naming::GroupRecord& rec, const kestrix::Table& wp0, json& note);

// The note telling that waypoint 0 of a helicopter is no longer a start from the ground (`was_type`, 'TakeOffGround'
// or 'TakeOffGroundHot'), with the way back.
json ground_start_left(std::string_view was_type);

}  // namespace wendral::tools::route
