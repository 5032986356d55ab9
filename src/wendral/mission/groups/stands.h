// Parking stands as the editor parks a group: the free stands that fit a type, the stands statics stand on,
// and the lead-first choice of stands for a flight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "wendral/mission/groups/parking.h"

namespace wendral::stands {

// What a stand must fit of an aircraft type: its size in metres and whether it is a helicopter.
struct Fit {
  std::string type_id;
  double width = 0;
  double length = 0;
  double height = 0;
  bool helicopter = false;
};
// The fit of a catalogue aircraft type (sizes it does not state count as 0).
Fit fit_of(std::string_view type_id);

// Whether the stand takes an aircraft of the kind: a helicopter a stand open to helicopters, any other aircraft
// one open to aeroplanes, as the airfield's stand records say. The one reader of the kinds a stand takes, for the
// choice of stands, the warning on a stand a caller names and validate's check of the mission's parked aircraft.
bool takes_kind(const kestrix::ParkingSlot& stand, bool helicopter);
// The kind as the sentences name it: "helicopters" or "aeroplanes".
std::string_view kind_plural(bool helicopter);

// The airport's free stands that fit the type: stands closed to helicopters first, then by name as text,
// equal names in catalogue order.
std::vector<kestrix::ParkingSlot*> free_parking_slots(kestrix::Airport& airport, const Fit& type);

// How near a parked aircraft holds a stand by its place. No two stands of the shipped airfields are closer than
// 15.695 m, the editor puts an aircraft within a few metres of its stand, and older files' aircraft stand up to
// 15 m from the stand today's airfield puts there; no aircraft of the editor's files stands within this distance
// of two stands. So a parked aircraft holds every stand within it, whatever its fields say.
inline constexpr double STANDS_ON_M = 15.0;

// How near a parked aircraft stands to the stand it spawns on. The editor puts an aircraft within a few metres of
// its stand; one standing farther off, as older files' aircraft do, spawns on the stand its fields name, though
// it still holds every stand within STANDS_ON_M against a new aircraft.
inline constexpr double SPAWNS_ON_M = 10.0;

// The stands one parked aircraft holds at an airport, as places in the airport's list of stands: the stands it
// stands on (every one within STANDS_ON_M, nearest first, with its distance), every stand its `parking_id` names
// (names repeat within an airfield), nearest it first, and the stand of its `parking` crossroad index. A field
// that names no stand of the airport adds nothing; the fields are read, never changed.
struct HeldStands {
  struct Near {
    std::size_t stand;
    double metres;
  };
  std::vector<Near> stood_on;
  std::vector<std::size_t> named;
  std::optional<std::size_t> numbered;
  // The one stand the aircraft spawns on: the nearest it stands on when within SPAWNS_ON_M, else the nearest
  // its `parking_id` names, else its `parking` index's; none when neither its place nor its fields give a stand
  // of the airport.
  std::optional<std::size_t> spawn_stand() const;
  // Whether it holds stand `i` by its place.
  bool stands_on(std::size_t i) const;
};
HeldStands held_stands(const kestrix::Airport& airport, const kestrix::Table& unit);

// Marks the airport's stands afresh from the mission: every mark is cleared, then each stand a parked aircraft
// of the mission holds (held_stands) takes the unit id of the first aircraft holding it: stands aircraft stand
// on first, each to the aircraft nearest it, then stands their `parking_id` names, then stands their `parking`
// index names, each in mission order. An aircraft parks here when its flight starts parked cold or hot at this
// airfield (flight_start). The aircraft of `placing`, whose stands are being
// chosen, hold none. A stand freed in the mission is free here at once.
void mark_parked_aircraft(const kestrix::Mission& mission, kestrix::Airport& airport,
                          const std::vector<kestrix::Unit>& placing = {});

// The stands under statics are marked by the one rule of `parking`.
using parking::mark_static_occupied;
using parking::StaticMark;

// Every mark made from the mission alone: mark_parked_aircraft, then the statics' stands.
void mark_from_mission(const kestrix::Mission& mission, kestrix::Airport& airport,
                       const std::vector<kestrix::Unit>& placing = {});

// Who holds a marked stand of `airport`, as a sentence names it: "'Unit' ('Group')" for an aircraft standing on
// it, "the static 'Unit' ('Group')" for a static, "unit <id>" for an id the mission does not hold; empty for a
// free stand. An aircraft that holds it by a field alone is said to, with where it stands: "'Unit' ('Group'),
// whose parking_id names this stand while the aircraft stands 512.3 m from it, on stand 4 (02)", a stand named by
// its crossroad index and its name.
std::string stand_holder(const kestrix::Mission& mission, const kestrix::Airport& airport,
                         const kestrix::ParkingSlot& slot);

// One stand per aircraft, lead first: without `lead_xy` the first takes the first free fitting stand and the
// rest the free fitting stands nearest it; with `lead_xy` every aircraft the one nearest that point. None when
// one aircraft finds no stand. The airport is marked from the mission first (the aircraft of `placing` holding
// none); the stands chosen are not marked.
std::optional<std::vector<kestrix::ParkingSlot*>> editor_stands(const kestrix::Mission& mission,
                                                                 kestrix::Airport& airport,
                                                                 const std::vector<Fit>& unit_types,
                                                                 std::optional<std::pair<double, double>> lead_xy =
                                                                     std::nullopt,
                                                                 const std::vector<kestrix::Unit>& placing = {});

// editor_stands for a group's own units: their types in the group's order, no lead point. The units hold no
// stand while theirs are chosen, so a flight parked again at its own airfield may keep its stands.
std::optional<std::vector<kestrix::ParkingSlot*>> _free_stands(const kestrix::Mission& mission,
                                                                kestrix::Airport& airport,
                                                                const std::vector<kestrix::Unit>& units);

// One warning per named stand the aircraft type does not fit (size, or the kind of aircraft it takes), in
// stand order, naming `tool` as the one to let choose a stand. DCS spawns there anyway, so nothing is refused.
std::vector<std::string> _parking_fit_warnings(const kestrix::Airport& airport,
                                               const std::vector<const kestrix::ParkingSlot*>& stands,
                                               const Fit& type, std::string_view tool);

// A ship's deck stands. The ship parking data gives each ship type a number of stands and no places; the editor
// writes an aircraft's deck stand as text in its `parking` and `parking_id` ("1" up to that number), gives each
// aircraft of one flight a stand of its own, and lets flights of different groups share one.
// The deck stand an aircraft holds: its `parking` field (else its `parking_id`) as a whole number; none where it
// holds neither.
std::optional<std::int64_t> deck_stand(const kestrix::Table& unit);
// Whether an aircraft of the flight holds a deck stand. A flight whose aircraft hold none keeps that shape.
bool holds_deck_stands(const std::vector<kestrix::Unit>& flight);
// The ship type's number of deck stands; none for a type the ship parking data does not hold.
std::optional<std::int64_t> deck_stand_count(std::string_view ship_type);
// `count` deck stands for new aircraft of `flight` on a ship of `ship_type`, lowest first: those no aircraft of the
// flight holds, up to the ship's number of stands (with no bound for a type the data does not hold); none when
// fewer are free.
std::optional<std::vector<std::int64_t>> free_deck_stands(std::string_view ship_type,
                                                          const std::vector<kestrix::Unit>& flight, std::size_t count);
// The one rule of every tool that puts a flight on a ship's deck: each aircraft of the flight takes a stand of its
// own, so a flight of more `aircraft` than the ship's number of stands cannot stand there (an aircraft of a file's
// flight that holds no stand field still takes one). The sentence of the refusal, naming the ship's unit `ship`, its
// number of stands and what cannot be done for want of them (`so`), which the caller ends with its own "Nothing
// was ..."; none when the flight fits, or the ship's type is one the ship parking data does not hold.
std::optional<std::string> too_many_on_deck(const kestrix::Table& ship, std::size_t aircraft, std::string_view so);

// The one sentence of every refusal for aircraft that find too few free stands that fit them at an airport: the
// airport, the aircraft (`count` x `types`) and what cannot be done for want of them (`so`); the caller ends it with
// its own "Nothing was ..." and advice.
std::string too_few_stands(std::string_view airport, std::size_t count, std::string_view types, std::string_view so);

}  // namespace wendral::stands
