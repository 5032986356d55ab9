// What the system says of an airfield's ATC radio and TACAN: the airfield's own values first, then the installed
// game's Radio.lua and Beacons.lua (read once per map), each with a status that keeps "available", "none_in_dcs"
// and "unknown" apart.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/terrain.h"
#include "wendral/install/ed_radio_beacons.h"

namespace wendral::airfield_radio {

inline constexpr const char* AVAILABLE = "available";
inline constexpr const char* NONE_IN_DCS = "none_in_dcs";
inline constexpr const char* UNKNOWN = "unknown";

// The band keys in their fixed order: hf, vhf_low, vhf_high, uhf.
const std::vector<std::string>& BANDS();
// The modulation a tower transmits on in a band: "AM" on each, as the game's radio tables give it.
const char* band_modulation(std::string_view band);

// One map's game files as read: both maps empty when they were not.
struct Source {
  bool available = false;
  ed_radio_beacons::AtcMap atc;
  ed_radio_beacons::TacanMap tacan;
};

// atc, atc_status, tacan, tacan_status, in that order; each map the caller's own.
nlohmann::ordered_json for_airport(std::string_view theatre, const kestrix::Airport& airport);

// How many airports get each status: {"atc": {status: n}, "tacan": {status: n}}, statuses in first-seen order.
nlohmann::ordered_json summary(std::string_view theatre, const std::vector<const kestrix::Airport*>& airports);

// Forgets every map's files; runs whenever the install path is stored or forgotten.
void clear_cache();

// Internals, open for tests: the map's source (cached unless the files could not be read at all), and the ATC
// the airport itself carries (its non-zero bands, or null).
const Source& source(std::string_view theatre);
nlohmann::ordered_json atc_from_airport(const kestrix::Airport& airport);

}  // namespace wendral::airfield_radio
