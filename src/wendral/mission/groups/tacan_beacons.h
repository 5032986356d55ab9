// The Mission Editor's TACAN beacon rules: the air-to-air flag, the beacon system and the frequency of every
// ActivateBeacon command, from the group's category and the unit's type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "wendral/text/errors.h"

namespace wendral::tacan_beacons {

using json = nlohmann::ordered_json;

// A beacon template the rules cannot complete (no air-to-air entry where one is needed, a channel that is no
// whole number).
struct BeaconRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The editor's calcTACANFrequencyMHz.
std::int64_t _calc_tacan_frequency_mhz(bool aa, std::string_view mode, std::int64_t channel);
// The editor's fill_TACAN over a copy of an ActivateBeacon's parameters. A type without full TACAN keeps the
// template's AA; a template without one is refused naming what is missing.
json _tacan_beacon_params(const json& templ, std::string_view category = "plane",
                          const std::optional<std::string>& unit_type = std::nullopt);

// The parameters the editor saves for the beacon it puts on waypoint 0 of a new tanker or ship by itself: its
// action template as declared, without the air-to-air flag, at the frequency the declaration gives (channel 1X
// air-to-air, 1088 MHz). The editor runs no beacon rule on it, so the system is the template's too.
json editor_auto_beacon(const json& templ);

}  // namespace wendral::tacan_beacons
