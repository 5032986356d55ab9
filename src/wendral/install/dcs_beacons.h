// The TACAN beacons a map itself places (read live from the installed game's Beacons.lua), the check of a chosen
// channel against them, the map's folder in the installation, and the ground TACAN frequency of a channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::dcs_beacons {

inline constexpr std::int64_t TACAN_CHANNEL_MIN = 1;
inline constexpr std::int64_t TACAN_CHANNEL_MAX = 126;
inline constexpr double TACAN_BAND_LOW_HZ = 960000000.0;
inline constexpr double TACAN_BAND_HIGH_HZ = 1215000000.0;

// Whether a channel is one of the 126 tunable TACAN channels.
bool is_tacan_channel(std::int64_t channel);

// A ground beacon's TACAN frequency in hertz for a channel in mode "X" or "Y" (upper case):
// X is 961+ch MHz for 1-63 and 1087+ch for 64 on, Y the other way round. Nothing for any other mode.
std::optional<std::int64_t> tacan_frequency_hz(std::int64_t channel, std::string_view mode);

// The note for a channel outside 1-126, else nothing.
std::optional<std::string> unusable_channel_note(std::int64_t channel);

// The map's folder under Mods/terrains of the install in use: the exact folder name, else the first entry that
// equals it in lower case and is a folder. Nothing without an install (or with an invalid DCS_INSTALL_PATH),
// or when Mods/terrains cannot be listed.
std::optional<std::string> terrain_dir(std::string_view theatre);

struct Beacon {
  std::int64_t channel = 0;
  std::optional<std::string> mode;  // "X", "Y" or nothing: the file does not tell
  std::optional<std::string> callsign;
  std::optional<std::string> name;
  std::optional<std::string> note;
  nlohmann::ordered_json to_json() const;
};

struct Listing {
  bool available = false;
  std::string theater;
  std::vector<Beacon> beacons;
  std::optional<std::string> reason;
  nlohmann::ordered_json to_json() const;
};

// Every TACAN beacon the map places, sorted by channel then mode (none, X, Y); never throws for the game's files.
Listing tacan_beacons(std::string_view theatre);

// Internal steps of tacan_beacons, open for tests: the records of the beacons table in file order, and the mode
// whose frequency for the channel equals the beacon's in whole hertz.
std::vector<std::string_view> records(std::string_view text);
std::optional<std::string> mode_for(std::int64_t channel, double frequency_hz);
// The beacon of one record's text, or nothing when it is not a TACAN record with a channel.
std::optional<Beacon> beacon_of(std::string_view record);

// An ILS localizer the map places: its callsign, frequency, map position and the direction (degrees) the file
// gives it.
struct Localizer {
  std::string callsign;
  double frequency_hz = 0;
  double x = 0, y = 0;
  double direction_deg = 0;
};
// Every ILS localizer of the installed game's Beacons.lua for the map, in file order; none (not known) without an
// install, the file, or a readable one.
std::optional<std::vector<Localizer>> ils_localizers(std::string_view theatre);
// The localizer of one record's text, or nothing when it is not a localizer record with all four values.
std::optional<Localizer> localizer_of(std::string_view record);

// A channel check's answer: "clear", "conflict" or "unknown". It has no truth value: ask is_clear, is_conflict
// or is_unknown, since "unknown" is not "clear".
class TacanCheck {
 public:
  // Throws std::logic_error for any other status: a defect of its maker.
  explicit TacanCheck(std::string status, std::optional<Beacon> beacon = std::nullopt, bool certain = true,
                      std::optional<std::string> reason = std::nullopt);
  explicit operator bool() const = delete;

  const std::string& status() const { return status_; }
  const std::optional<Beacon>& beacon() const { return beacon_; }
  bool certain() const { return certain_; }
  const std::optional<std::string>& reason() const { return reason_; }
  bool is_clear() const { return status_ == "clear"; }
  bool is_conflict() const { return status_ == "conflict"; }
  bool is_unknown() const { return status_ == "unknown"; }
  nlohmann::ordered_json to_json() const;
  // TacanCheck('clear', certain=True)
  std::string text() const;

 private:
  std::string status_;
  std::optional<Beacon> beacon_;
  bool certain_;
  std::optional<std::string> reason_;
};

// Whether the channel in that mode (any case) is free of the map's own beacons.
TacanCheck check_tacan(std::string_view theatre, std::int64_t channel, std::string_view mode = "X");

}  // namespace wendral::dcs_beacons
