// What a static group is tied to as the mission stands: the unit its route point names (a ship's deck, or a static
// on one), and the unit at the end of its ties, which carries it. Every tool that asks what a static stands on asks
// here: the moves and copies, the deletion's untying and the save's turn of a ship's deck.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kestrix/value.h"

namespace wendral::static_ties {

// The unit a static group is tied to now: the linkUnit of the first of its route points that names one (a field of
// 0 names none).
std::optional<std::int64_t> tied_unit(const kestrix::Table& static_group);
// The same of a static group's route points, as a copy of them holds it.
std::optional<std::int64_t> tied_unit(const std::vector<kestrix::Value>& points);

// A static group of the mission tied to a unit, with that unit and the unit that carries it: the first unit along its
// ties that is no static's (a static tied to a static on a ship's deck stands where that one stands, so the ship
// carries both). `carrier` is none where the ties come back to a static already on them.
struct Tie {
  kestrix::TableRef group;
  std::int64_t unit = 0;
  std::optional<std::int64_t> carrier;
};

// Every static group of the mission table tied to a unit now, in the mission's order.
std::vector<Tie> ties(const kestrix::Table& mission_table);

}  // namespace wendral::static_ties
