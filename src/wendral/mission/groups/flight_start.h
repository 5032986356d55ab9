// How a flight starts, read from its waypoint 0: in the air, following an aircraft, on the ground, parked cold or
// hot, on the runway, on a ship's deck or on a FARP's pad, with the airfield, the linked unit and the ship or
// static holding it, and the aircraft followed; and the deck, pad or airfield any waypoint's links name. Every tool
// that asks how a flight starts, or what a take-off's or landing's links name, asks here, but for these, which read
// `airdromeId` or `helipadId` as stored (a stored 0 names airfield 0 there, where it names none here):
// modify_waypoint's reading of the edit asked, the start rebuild's airfield left (route_spawn's
// restart_after_type_change, with set_route's old waypoint 0), move_start_to's test that a flight already starts on
// the deck asked, and clone_group's sentence naming the airfield.
// Writers set and clear these fields themselves; a unit's stand is read by `stands` and `farp_pads`; a static's
// `linkUnit` (its tie to a ship, or to a static on one) is no flight's start: `static_ties` reads it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::flight_start {

// The waypoint type names a caller may give and the stored action each one stands for, in table order: a
// vehicle's formations (the editor's own action names) last.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 25> _TYPE_TO_ACTION = {{
    {"Turning Point", "Turning Point"},
    {"Fly Over Point", "Fly Over Point"},
    {"TakeOffParking", "From Parking Area"},
    {"TakeOffParkingHot", "From Parking Area Hot"},
    {"TakeOff", "From Runway"},
    {"From Parking Area", "From Parking Area"},
    {"From Parking Area Hot", "From Parking Area Hot"},
    {"From Runway", "From Runway"},
    {"Land", "Landing"},
    {"Landing", "Landing"},
    {"LandingReFuAr", "LandingReFuAr"},
    {"On Road", "On Road"},
    {"Off Road", "Off Road"},
    {"On Railroads", "On Railroads"},
    {"TakeOffGround", "From Ground Area"},
    {"TakeOffGroundHot", "From Ground Area Hot"},
    {"From Ground Area", "From Ground Area"},
    {"From Ground Area Hot", "From Ground Area Hot"},
    {"Rank", "Rank"},
    {"Cone", "Cone"},
    {"Vee", "Vee"},
    {"Diamond", "Diamond"},
    {"EchelonL", "EchelonL"},
    {"EchelonR", "EchelonR"},
    {"Custom", "Custom"},
}};

// The action of a type name, looked up exactly; none for a name the table lacks.
std::optional<std::string> action_of_type(std::string_view type);

// The editor's take-off actions: from a stand cold or hot, or from the runway (an airfield's, a ship's or a
// FARP's), and its two starts from the ground at the waypoint itself.
bool is_takeoff_action(std::string_view action);
bool is_parking_start_action(std::string_view action);
bool is_ground_start_action(std::string_view action);
// A take-off or a start from the ground: every start that is not in the air.
bool starts_on_ground(std::string_view action);
// The editor's landing actions: a landing, and a landing to refuel and rearm.
bool is_landing_action(std::string_view action);
// A waypoint's action: its own, or where it stores none, its type's ("" for a type the table lacks).
std::string action_of_waypoint(const kestrix::Table& wp);
// A landing waypoint: one whose action (or, where it stores none, its type's) is a landing.
bool is_landing(const kestrix::Table& wp);
// The unit or airfield a waypoint's field (`airdromeId`, `linkUnit`, `helipadId`) names; a field of 0 names none.
std::optional<std::int64_t> named_id(const kestrix::Table& wp, const char* key);
// The units a waypoint's links name as the ship or static that may hold it (its linkUnit, then its helipadId), in
// the order the start reader tries them; a field of 0 names none.
std::vector<std::int64_t> holder_ids(const kestrix::Table& wp);

enum class Kind { Air, Follower, Ground, ParkedCold, ParkedHot, Runway, Deck, Pad };

// The kind's name as a test or a message shows it ("air", "follower", "ground", "parked_cold", "parked_hot",
// "runway", "deck", "pad").
const char* kind_name(Kind kind);

// The ship or static unit a waypoint is linked to: its `linkUnit`, else its `helipadId`, when a
// ship or static group of the mission holds that unit; none otherwise (a link to an aircraft, to a unit the
// mission does not hold, or no link).
struct Holder {
  std::int64_t unit_id = 0;
  naming::GroupRecord rec;
  kestrix::Unit unit;
  bool ship() const { return rec.category == "ship"; }
};
std::optional<Holder> deck_or_pad_of(const kestrix::Mission& mission, const kestrix::Table& wp);
// Where a landing waypoint lands: on the deck or pad of the ship or static holding the unit its links name, whatever
// airfield it also names; else at the airfield its `airdromeId` names; neither for a landing in the field (a link to
// an aircraft or to a unit the mission does not hold names no place, as a take-off's does not). Every tool that asks
// where a landing lands asks here.
struct LandingPlace {
  std::optional<Holder> holder;
  std::optional<std::int64_t> airdrome;
  bool named() const { return holder || airdrome; }
};
LandingPlace landing_place(const kestrix::Mission& mission, const kestrix::Table& wp);
// The ship or static holding the unit `unit_id`, with that unit: the deck or pad a start or a landing linked to that
// unit stands on; none for no id, or a unit no ship or static group holds.
std::optional<Holder> holder_of(const kestrix::Mission& mission, std::optional<std::int64_t> unit_id);

// Opened by a call before it reads the starts of many flights: while it is open, the unit a start is linked to is
// found in one index of the mission's units, read at the first such question, instead of by a walk of every group
// for each start. The index is the mission's as it stood then, so nothing may add, remove or renumber a group or
// unit of `mission` while one is open; it is dropped when the scope closes, and the next scope reads it afresh. A
// scope opened inside one open on the same mission shares its index.
class UnitIndexScope {
 public:
  explicit UnitIndexScope(const kestrix::Mission& mission);
  ~UnitIndexScope();
  UnitIndexScope(const UnitIndexScope&) = delete;
  UnitIndexScope& operator=(const UnitIndexScope&) = delete;

  struct Index;

 private:
  UnitIndexScope* outer_;
  std::unique_ptr<Index> index_;
};

struct Start {
  Kind kind = Kind::Air;
  // Waypoint 0's action as stored (where it holds none, its start type's).
  std::string action;
  // The airfield of a parked or runway start at one.
  std::optional<std::int64_t> airdrome;
  // The ship or static holding the unit a deck or pad start is linked to.
  std::optional<Holder> holder;
  // The aircraft a formation follower flies with.
  std::optional<std::int64_t> followed;

  // Parked cold or hot, or on the runway, at an airfield.
  bool at_airfield() const { return kind == Kind::ParkedCold || kind == Kind::ParkedHot || kind == Kind::Runway; }
  bool on_deck_or_pad() const { return kind == Kind::Deck || kind == Kind::Pad; }
  // In the air, alone or with the aircraft it follows: where the aircraft stand is where they spawn, in flight.
  bool in_the_air() const { return kind == Kind::Air || kind == Kind::Follower; }
  bool parked_at_airfield() const { return kind == Kind::ParkedCold || kind == Kind::ParkedHot; }
  // A start whose place is its stands, runway, deck or pad, so it is not moved by position.
  bool anchored() const { return at_airfield() || on_deck_or_pad(); }
  // The unit id a deck or pad start is linked to.
  std::optional<std::int64_t> link() const {
    return holder ? std::optional<std::int64_t>(holder->unit_id) : std::nullopt;
  }
};

// The start waypoint 0 `wp0` holds. A field of 0 (`airdromeId`, `linkUnit`, `helipadId`) names nothing. A take-off linked to a ship or static unit starts on that deck or pad, whatever
// airfield it also names; any other take-off is read by its airfield, and one naming none starts in the air where
// it stands. A start from the ground is on the ground. A Turning Point linked to a plane or helicopter follows it;
// any other waypoint starts in the air.
Start read(const kestrix::Mission& mission, const kestrix::Table& wp0);

// The start of a plane or helicopter group (category `cat`); none for any other group, or one with no waypoint 0.
std::optional<Start> of_group(const kestrix::Mission& mission, std::string_view cat, const kestrix::Table& group);

}  // namespace wendral::flight_start
