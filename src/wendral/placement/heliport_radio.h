// A heliport's radio identity: an ATC frequency on the 50 kHz grid from 127.5 MHz that no other radio of the mission
// is on and a callsign of the game's ten that no other heliport of the mission has, unless the caller pins a value.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::heliport_radio {

inline constexpr std::int64_t MIN_CALLSIGN_ID = 1;
inline constexpr std::int64_t MAX_CALLSIGN_ID = 10;
inline constexpr double DEFAULT_FREQUENCY_MHZ = 127.5;
inline constexpr std::int64_t _BASE_KHZ = 127500;
inline constexpr std::int64_t FREQUENCY_STEP_KHZ = 50;
// The modulation every FARP radio is written with: AM.
inline constexpr std::int64_t MODULATION_AM = 0;

struct RadioRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

struct Radio {
  std::vector<std::string> assigned;
  std::vector<std::string> warnings;
  double frequency_mhz = DEFAULT_FREQUENCY_MHZ;
  std::int64_t callsign_id = MIN_CALLSIGN_ID;
  std::optional<std::string> note;
};

// The callsign ids and frequencies (whole kHz) the mission's static units carry, 0 and none left out.
std::set<std::int64_t> used_callsign_ids(const kestrix::Mission& m);
std::set<std::int64_t> used_frequencies_khz(const kestrix::Mission& m);
// Every radio frequency of the mission (whole kHz, 0 and none left out): its heliports', its ships' own (`frequency`
// in Hz on each ship unit) and its flights' group frequencies (MHz), from which a heliport's frequency chosen
// unique in the mission keeps clear.
std::set<std::int64_t> every_radio_khz(const kestrix::Mission& m);
std::int64_t _khz(double mhz);
double _mhz(std::int64_t khz);

// A heliport frequency every pilot can hear lies in a band some aircraft's radio tunes: the refusal of one that
// does not (ending "Nothing was changed."), or none.
std::optional<std::string> unheard_frequency_refusal(double frequency_mhz);
// validate's sentence for each heliport of the mission whose frequency lies in no such band.
std::vector<std::string> unheard_frequencies(const kestrix::Mission& m);

// Settles a heliport's radio against every heliport of the mission; reads only. Refuses a callsign outside 1-10 and
// a frequency no aircraft's radio tunes.
Radio assign_radio(const kestrix::Mission& m, std::optional<double> frequency_mhz, std::optional<double> callsign_id,
                   bool takes_callsign_id = true);

}  // namespace wendral::heliport_radio
