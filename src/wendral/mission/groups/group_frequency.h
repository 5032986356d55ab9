// A flight's group frequency as the Mission Editor's group box sets it: the bands the box takes, the modulation
// it leaves, the refusals on a human-led flight, and the preset channels of human-flown aircraft connected to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::group_frequency {

using json = nlohmann::ordered_json;

inline constexpr std::int64_t AM = 0, FM = 1, AM_AND_FM = 2;

// A frequency the editor would not save on a human-led flight.
struct FrequencyRefused : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// A modulation code's name ("AM", "FM"); a code without a name as its number.
std::string modulation_label(std::int64_t code);

// Whether a unit table's skill is Client or Player.
bool is_client(const kestrix::Table& unit);

// None when the type's group frequency box takes the frequency (or the type is not judged), else the band
// sentence naming every band of the type.
std::optional<std::string> _outside_group_bands(std::string_view unit_type, double frequency_mhz);
// The band sentence with the note that the frequency was written all the same, or none.
std::optional<std::string> group_band_warning(std::string_view unit_type, double frequency_mhz);
// A frequency as the mission stores a ship's and DCS tunes every radio: a whole number of hertz, the MHz times
// 1,000,000 rounded half to even; none when no whole number of hertz from 1 up holds it (past the largest, or
// rounding to none).
std::optional<std::int64_t> whole_hertz(double frequency_mhz);
// Refuses a frequency that whole_hertz holds to none, as `whose` radio ("a ship's"), `stored` saying how it is held
// ("the mission stores it on each ship as").
void refuse_unheld_hertz(double frequency_mhz, std::string_view whose, std::string_view stored);
// Refuses a frequency the box rejects on a group whose first unit is Client or Player, and on any group a
// frequency out of every radio's reach (refuse_out_of_reach) or that no whole number of hertz holds.
void refuse_client_group_frequency(const kestrix::Group& group, double frequency_mhz);
// Refuses a frequency orders of magnitude (a hundredfold or more) above the top of every band the airframe's
// radios tune, which is a figure in Hz or kHz given for megahertz; the hint names the megahertz it most likely
// meant. An airframe without radio data is judged against 100 GHz. `nothing_done` ends the refusal.
void refuse_out_of_reach(std::string_view unit_type, double frequency_mhz,
                         const char* nothing_done = "Nothing was changed.");
// The bands (low, high in MHz) that some flyable aircraft's radio tunes, overlapping bands joined, low first: what a
// frequency every pilot is to hear (a heliport's) must lie in.
const std::vector<std::pair<double, double>>& bands_any_radio_tunes();
// Whether the frequency lies in one of those bands.
bool some_radio_tunes(double frequency_mhz);
// The bands as a refusal names them: "0.2-0.5, 3-10 or 30-400 MHz".
std::string bands_any_radio_tunes_text();

// The band sentence for the frequency the group holds, judged on its first unit's type, or none.
std::optional<std::string> _invalid_group_frequency(const kestrix::Group& group);
// Refuses making the group's AI first unit Client or Player while the group holds a frequency the box rejects.
void refuse_client_lead_on_invalid_frequency(const kestrix::Group& group, const kestrix::Table& unit,
                                             std::string_view new_skill);

// The modulation the box leaves for a typed frequency; `current` is the group's before (AM when it had none).
std::int64_t editor_group_modulation(std::string_view unit_type, double frequency_mhz, std::int64_t current);

// One channel the editor connects to the group frequency on one aircraft.
struct ChannelWrite {
  std::int64_t radio = 0;
  std::int64_t channel = 0;
  double value = 0;
  bool modulation_written = false;
  double low = 0, high = 0;  // the radio's whole span
};
// The channels one aircraft of the type takes the frequency into at that modulation, in the table's order.
std::vector<ChannelWrite> editor_channel_writes(std::string_view unit_type, double frequency_mhz,
                                                std::int64_t group_mod);
// Writes the connected channels of each unit that has a radio block (with `override`, channel 1 of radio
// `radio_id` instead); appends one entry per channel to `channels_written` (an entry already there for the unit,
// radio and channel takes the new value) and one note to `clamped` per channel given its radio's band edge.
void _write_channels(const std::vector<kestrix::TableRef>& client_units, double frequency_mhz, std::int64_t mod,
                     bool override, std::int64_t radio_id, json& channels_written, std::vector<std::string>& clamped);

// The frequency typed into a flying group's box, then the caller's modulation when given; with `radio_id`, the
// frequency goes into channel 1 of that radio instead of the connected channels (refused, before any write,
// when a Client or Player unit with a radio block lacks the radio):
// {frequency_mhz, radio_id, radio_choice, modulation, previous_modulation, previous_frequency_mhz,
//  channels_written, client_units_affected, ai_units_in_group, warnings}.
json set_group_frequency(const kestrix::Group& group, double frequency_mhz, std::optional<std::int64_t> modulation,
                         std::optional<std::int64_t> radio_id = std::nullopt);
// A modulation chosen alone in the box: {channels_written, warnings}.
json set_group_modulation(const kestrix::Group& group, std::int64_t modulation);

// One error per plane or helicopter group whose first unit is Client or Player and whose frequency its box
// rejects, in walk order (sides, countries, planes before helicopters).
std::vector<std::string> client_frequency_errors(const kestrix::Mission& mission);

// Rewrites the frequency (Hz, a real) of every SetFrequency action standing directly in a waypoint's task list
// of the group's route; answers how many were rewritten. Other entries of the action stay as they are.
std::int64_t rewrite_route_set_frequency(const kestrix::Group& group, double frequency_mhz);

// ---- a flying unit's radio block --------------------------------------------------------------------------

// Gives a unit without a radio block a copy of its type's default radios; a type without any leaves it so.
void _ensure_radio_initialized(kestrix::Table& unit);
// The warning that presets on an AI unit are stored but not used, or none for a Client or Player unit.
std::optional<std::string> _ai_warning(const kestrix::Table& unit);
// The warning that a frequency lies outside every band of that radio of the type's panel, or none (also when
// the panel data has no such type or radio, or cannot be read).
std::optional<std::string> _ed_band_warning(std::string_view unit_type, std::int64_t radio_id, double frequency_mhz);

// The plane or helicopter group holding the unit with that id, or none.
std::optional<kestrix::Group> _find_group_for_unit(const kestrix::Mission& mission, std::int64_t unit_id);
// The warning that DCS overwrites a preset in that channel with the group frequency (none: the group has none).
std::string _clobber_warning(const kestrix::Table& unit, std::int64_t radio_id, std::int64_t channel,
                             std::optional<double> group_freq);
// The clobber warning for a preset just written on a Client or Player unit, or none when no warning is due.
std::optional<std::string> _maybe_clobber_warning(const kestrix::Mission& mission, const kestrix::Table& unit,
                                                  std::int64_t radio_id, std::int64_t channel);

}  // namespace wendral::group_frequency
