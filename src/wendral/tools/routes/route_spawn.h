// A flight's start at an airfield and its re-establishment after waypoint 0 changed type or place.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/placement/paste.h"
#include "wendral/routes/air_lift.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/flight_start.h"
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

// Whether a formation follower's link (its old waypoint 0 `was` a Turning Point linked to the aircraft it flies with)
// stays on the new waypoint 0 `wp0`: while that is a Turning Point, moved or not.
bool keeps_formation_link(const kestrix::Mission& mission, const kestrix::Table& was, const kestrix::Table& wp0);
// Puts that link on `wp0` where it stays. When it does not, the note that says so, naming every follow task waypoint
// 0 still holds; a start of another kind retyped to a Turning Point that holds follow tasks and no link, the note
// that it starts alone; else null.
json keep_formation_link(const kestrix::Mission& mission, const kestrix::Group& group, const kestrix::Table& was,
                         kestrix::Table& wp0);
// Where the link stays, the old waypoint 0's follow tasks copied onto the new `wp0` with it (added to `carried`, so
// that no reply names them dropped); the note naming them, or null. A follow task of `group`'s own group is no
// formation: it is not carried, so the reply names it dropped.
json carry_follow_tasks(const kestrix::Mission& mission, const kestrix::Group& group, const kestrix::Table& was,
                        kestrix::Table& wp0, std::set<const kestrix::Table*>& carried);

// Re-establishes the start after waypoint 0's type changed from `old_action`; a note or null. `left_pad`: the
// flight started on a ship's deck or a FARP's pad and waypoint 0 no longer holds that link, which is always told,
// naming the ship or FARP of `left_pad_unit` (the unit it was linked to) when that is known; so is a runway start
// left, at `old_airdrome` (else the airfield waypoint 0 names).
json restart_after_type_change(kestrix::Mission& mission, const kestrix::Group& group, std::string_view cat,
                               kestrix::Table& wp0, const std::optional<std::string>& old_action, bool left_pad = false,
                               std::optional<std::int64_t> old_airdrome = std::nullopt,
                               std::optional<std::int64_t> left_pad_unit = std::nullopt);

// A flight's start before the call, as the start reader reads its old waypoint 0, with the type stored there: what
// the route tools ask of the start they change, rather than waypoint 0's fields.
struct OldStart {
  flight_start::Start start;
  std::string type;
  // On an airfield, a deck or a pad, or on the ground itself: a waypoint 0 in the air lifts it.
  bool on_ground() const { return !start.in_the_air(); }
  bool from_the_ground() const { return start.kind == flight_start::Kind::Ground; }
};
// The start of a flight (`cat`) whose waypoint 0 was `wp0`: none for a group that does not fly, or no waypoint 0.
std::optional<OldStart> old_start(const kestrix::Mission& mission, std::string_view cat, const kestrix::Table* wp0);

// A flight's start at an airfield or on a ship's deck or a FARP's pad, as its waypoint 0 holds it: the start as the
// start reader reads it (its action, its airfield or the linked unit with the ship or static holding it), and where
// the start stands (the lead's stand for a parking start at an airfield, else waypoint 0's place).
struct HeldStart {
  flight_start::Start start;
  std::pair<double, double> at;
};
// The start `was` that the flight's waypoint 0 `wp0` holds, where it stands: none for a start in the air, following
// an aircraft or from the ground.
std::optional<HeldStart> held_start(const kestrix::Group& group, const kestrix::Table& wp0, const OldStart& was);

// What set_route's new waypoint 0 `spec` (its type completed) makes of a held start: `kept` where it stands, for the
// same start type naming no other airfield, ship or pad, or a parking start made cold or hot at its own airfield;
// `reparked`, for a parking start at an airfield that names another airfield with a parking type, parked there as
// move_start_to parks it; else `rebuilt` from the waypoint as given.
enum class StartChange { rebuilt, kept, reparked };
StartChange start_change(const kestrix::Mission& mission, const HeldStart& held, const json& spec);

// Puts a new waypoint 0 on the start it keeps: its place, its airfield or its deck or pad link. The note telling
// that the position it was built at was not used, when that lies more than 1 m off; else null.
json keep_start(kestrix::Mission& mission, const naming::GroupRecord& rec, kestrix::Table& wp0, const HeldStart& held);

// Moves the flight's start to the airfield, ship or FARP named, as a first placement there puts it; the note record,
// whose airbase_claimed is the claim planned on a neutral airfield, for the caller to write after its last refusal.
json move_start_to(Session& session, const naming::GroupRecord& rec, kestrix::Table& wp0,
                   std::string_view cat, std::optional<std::int64_t> airdrome_id,
                   std::optional<std::int64_t> pad_group_id, std::optional<std::int64_t> pad_unit_id = std::nullopt);

// A flight's start just built at an airfield (`wp0` a take-off there, on no ship or pad) makes a neutral airfield the
// flight's side, as a first placement there does: the claim planned, else null, for the caller to write after its
// last refusal. `note`, the note telling the start (none: nothing is claimed), then holds the claim and says so.
json claim_start_airfield(Session& session, const naming::GroupRecord& rec, const kestrix::Table& wp0, json& note);

// The caller's own values for waypoint 0, put back over what re-establishing its start wrote.
struct StartValues {
  std::optional<kestrix::Value> alt, speed, alt_type;
};
// What a start built answers: the note telling the start (or null) and the record of a radio altitude written in
// BARO at the airfield (or null).
struct StartBuilt {
  json note = nullptr;
  json radio = nullptr;
};
// Builds waypoint 0's start in the one order every route tool keeps: `establish` re-establishes it (stands, pad,
// runway or the air) and answers its note; the caller's altitude, speed and altitude type (`asked`) are put back;
// `keep`, when given, puts back what a waypoint 0 given back keeps; a take-off at an airfield or on a deck or pad
// asked in RADIO (`radio_asked`, at the altitude `requested` when one was given) is written in BARO
// (write_in_baro). The claim of a neutral airfield follows, once the tool's last refusal has passed
// (claim_start_airfield, or move_start_to's own).
StartBuilt build_start(kestrix::Mission& mission, kestrix::Table& wp0, const std::function<json()>& establish,
                       const StartValues& asked, const std::function<void()>& keep, bool radio_asked,
                       std::optional<double> requested);

// The note telling that waypoint 0 of a helicopter is no longer a start from the ground (`was_type`, 'TakeOffGround'
// or 'TakeOffGroundHot'), with the way back.
json ground_start_left(std::string_view was_type);

}  // namespace wendral::tools::route
