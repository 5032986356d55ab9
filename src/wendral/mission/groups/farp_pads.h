// A FARP's pads: how many a heliport static has, which aircraft are parked on it and on which pad numbers, the
// lowest free pads for new aircraft, and the FARPs that already hold more aircraft than they have pads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::farp_pads {

// Too few free pads for the aircraft asked for; its text is the user's sentence.
struct PadsRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The pads of the pad static's type; none for a type whose pads are not counted (a ship among them).
std::optional<std::int64_t> pad_count(const kestrix::Table& pad_unit);
// Every aircraft parked on the pad static of that id: (group, unit), sides, countries, plane groups then
// helicopter groups, groups and units in the order held. Parked: waypoint 0 a start from parking linked to it.
std::vector<std::pair<kestrix::Group, kestrix::Unit>> parked_on(const kestrix::Mission& mission, std::int64_t pad_unit_id);
// An aircraft's pad number: the first of its parking_id and parking that reads as a whole number.
std::optional<std::int64_t> _number(const kestrix::Table& unit);
// The lowest `count` free pad numbers, or none for a pad static whose pads are not counted: an aircraft parked
// there with no pad number holds the lowest pad no aircraft names. Refuses, ending with `nothing`, when they do
// not fit. Changes nothing.
std::optional<std::vector<std::int64_t>> free_pads(const kestrix::Mission& mission, const kestrix::Table& pad_unit,
                                                   std::string_view pad_name, std::int64_t count,
                                                   std::string_view nothing);
// One sentence per counted pad static holding more parked aircraft than it has pads, in the order found.
std::vector<std::string> overbooked(const kestrix::Mission& mission);

}  // namespace wendral::farp_pads
