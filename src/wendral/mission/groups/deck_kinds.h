// Which ship decks a plane can use: the game's unit data names the kinds of deck each plane type takes off from
// and lands on, and the kinds each ship's deck is; a plane uses a ship's deck when one kind matches. Every tool
// that puts a plane's start or landing on a ship asks here, and validate names each mismatch a file holds.
// Helicopters and FARP pads are outside this rule (their pads' room decides).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::deck_kinds {

// A deck the aircraft cannot use; its text is the user's sentence.
struct DeckRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

enum class Use { TakeOff, Landing };

// The distinct unit types of a group, in the order of its units.
std::vector<std::string> types_of(const kestrix::Group& group);

// Planes of `types` (a flight of category `category`) taking off from or landing on `deck`, a unit of a ship
// group: refuses (its sentence ending with `nothing`) when a type the game's data holds takes no kind the deck
// is, naming the kinds the type needs and the ships of the mission that offer one; gives a warning for each
// type the data does not hold (a mod's), which keeps the deck's room as its only rule. Any other category:
// nothing to say.
std::vector<std::string> check(const kestrix::Mission& mission, std::string_view category,
                               const std::vector<std::string>& types, const kestrix::Table& deck, Use use,
                               std::string_view nothing);

// check for each landing on a ship's deck of `group`'s route (its waypoints after waypoint 0), as `types` would
// fly it: the warnings of all of them, or the refusal of the first a type cannot use.
std::vector<std::string> check_landings(const kestrix::Mission& mission, std::string_view category,
                                        const std::vector<std::string>& types, const kestrix::Table& group,
                                        std::string_view nothing);

// Each plane start on a ship's deck and each plane landing on one that a mission holds where no kind matches.
std::vector<std::string> mismatches(const kestrix::Mission& mission);

}  // namespace wendral::deck_kinds
