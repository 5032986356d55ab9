// What an edit of a ship did to what it carries, as the save writes it: where each static on its deck and each
// flight linked to it stands before and after the edit, and the replies' names of those that moved or turned.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "wendral/routes/linked_cargo.h"

namespace wendral::linked_cargo {

// The places of what a ship group carries as the save writes them: each tied static's place and heading, turned
// with its ship unit where the save turns that unit to face the route, and each linked flight's linked waypoints,
// when it starts on the deck its aircraft, and the arrival times of all its points. `turn` is the save's turn of the group's first unit (radians).
struct DeckPlaces {
  struct Placed {
    kestrix::Group group;
    std::vector<double> at;
  };
  std::vector<Placed> statics, flights;
  double heading = 0;  // the first unit's heading as saved
  LinkedCargo carried;  // what they were read from, to read again after an edit
};
// `category` is the group's: a static group (a FARP pad) carries flights only, any other group but a ship nothing.
// With `found` (the `carried` of a reading before an edit of the same group), what it names is read where it stands
// after the edit (_linked_cargo_again) instead of found by a walk of the mission.
DeckPlaces deck_places(const kestrix::Mission& mission, const kestrix::Group& ship, std::string_view category,
                       const LinkedCargo* found = nullptr);

// The statics (`statics` true) or flights of `after` whose place or heading (a flight: place or arrival times) is not
// what it was in `before`, each {group_id, name}, in the order of `after`.
mcp::json moved_on_deck(const DeckPlaces& before, const DeckPlaces& after, bool statics);

// What a ship group carries before an edit, for the edit's reply to compare with after it; none for any other group.
std::optional<DeckPlaces> ship_deck(const kestrix::Mission& mission, const kestrix::Group& group,
                                    std::string_view category);
// The `turned_at_save` warning of a route tool whose edit of the ship (its deck `before` the edit, as ship_deck gave
// it) turns it and its statics at the save; null when nothing turns.
mcp::json turn_at_save_warning(const kestrix::Mission& mission, const kestrix::Group& ship,
                               const std::optional<DeckPlaces>& before);

// The sentence saying that the save turns the ship to face its route's first leg by another heading than before,
// naming the statics that turn with it; none when the saved heading stays.
std::optional<std::string> turned_at_save(const DeckPlaces& before, const DeckPlaces& after,
                                          const kestrix::Group& ship);

}  // namespace wendral::linked_cargo
