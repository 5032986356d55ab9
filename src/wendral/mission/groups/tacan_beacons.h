// The Mission Editor's TACAN beacon rules: the air-to-air flag, the beacon system and the frequency of every
// ActivateBeacon command, from the group's category and the unit's type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/lua_table.h"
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

// The same rules over a beacon's parameters as a mission file stores them, for the unit the beacon names: every
// builder that puts a new ActivateBeacon on a group (the waypoint-0 builders, the ship systems) passes it through
// here; a pasted copy keeps its source's beacon as stored. The table given is left unchanged.
kestrix::TableRef stored_beacon_params(const kestrix::Table& params, std::string_view category,
                                       const std::optional<std::string>& unit_type);

// The frequency, in Hz, that a beacon's own parameters give: its air-to-air flag, its band ("X" where none is
// stored) and its channel (1 where none is). A beacon stored without the flag, as the editor stores its automatic
// one (channel 1X at 1088 MHz), takes the air-to-air frequency.
std::int64_t stored_frequency_hz(const json& params);

}  // namespace wendral::tacan_beacons
