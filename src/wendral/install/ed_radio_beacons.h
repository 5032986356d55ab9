// Readers of a map's Radio.lua (airfield ATC) and Beacons.lua (airfield TACANs) in the installed game, each of
// which reads its whole file as it expects or fails saying the file's layout changed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::ed_radio_beacons {

// A file whose layout is not the one the reader knows; its text begins with the file's path.
// (A file found but not readable throws std::system_error instead.)
struct LayoutChanged : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The file's band names to band keys, in the file's spelling: HF, VHF_LOW, VHF_HI, UHF.
const std::vector<std::pair<std::string, std::string>>& BANDS();

// Airport id to its band map (band key to hertz, only non-zero bands, in the record's order), or null when the
// game's record has an empty frequency table.
using AtcMap = std::map<std::int64_t, nlohmann::ordered_json>;

struct TacanRecord {
  std::int64_t channel = 0;  // as the file gives it, 0 and above 126 included
  std::optional<std::string> callsign;
  double lat = 0;
  double lon = 0;
};
using TacanMap = std::map<std::int64_t, TacanRecord>;

// The first file of that name below the folder: the folder's own entries before its subfolders; nothing for a
// missing folder or no such file. Unreadable subfolders are skipped.
std::optional<std::string> find(const std::string& terrain_dir, const std::string& file_name);

// Why a Lua text does not read to its end (a table left open, a string or a long comment not closed, a
// closing brace with nothing open), or nothing when it does. A file cut short reads as unreadable, never
// as the records before the cut.
std::optional<std::string> unfinished(std::string_view text);

// The airfields' ATC of Radio.lua (empty without the file). Throws LayoutChanged or std::system_error.
AtcMap read_atc(const std::string& terrain_dir);
// The airfields' TACANs of Beacons.lua (empty without the file). Throws LayoutChanged or std::system_error.
TacanMap read_tacan(const std::string& terrain_dir);

// The join of the TACAN records to airports by distance.
struct JoinAirport {
  double x = 0, y = 0;
  std::optional<std::string> name;
};
struct Offender {
  std::int64_t airport_id;
  std::optional<double> distance_m;
  std::optional<std::string> name;
};
struct JoinReport {
  int checked = 0;
  int within = 0;
  std::optional<double> worst_m;
  std::vector<Offender> offenders;
  nlohmann::ordered_json to_json() const;
};
using Projector = std::function<std::pair<double, double>(double lat, double lon)>;
JoinReport verify_join(const std::string& terrain_dir, const std::map<std::int64_t, JoinAirport>& airports_by_id,
                       const Projector& project, double tolerance_m = 6000.0);

}  // namespace wendral::ed_radio_beacons
