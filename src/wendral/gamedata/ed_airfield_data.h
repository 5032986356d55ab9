// The airfield catalogue: each map's shipped record (frame, new-mission defaults, airfields), packed at build time.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::ed_airfield_data {

// The layout version of the records held.
inline constexpr int FORMAT = 3;

// The 14 catalogue names in their fixed order.
const std::vector<std::string>& THEATRES();
// Year, month and day of the Mission Editor's default mission date: 2016, 6, 21.
std::array<int, 3> EDITOR_DEFAULT_DATE();
// The stamps of the generated table.
const std::string& DCS_VERSION();
const std::string& EXPORT_DCS_VERSION();
const std::string& BUILT();
const std::string& SOURCE();

// The shared, decoded record of the map a name names (its catalogue name, else its mission-library type
// name in "kestrix_class", either in any letter case and nothing else), or null. Every call for one map
// gives the same object; callers only read it. A record that does not decode throws std::runtime_error.
const nlohmann::ordered_json* theatre_data(std::string_view name);

// The catalogue name a name resolves to, or nothing.
std::optional<std::string> key(std::string_view name);
// The decoded record of a catalogue name (decoded on first use, then kept); throws std::runtime_error
// for a name without a packed entry or an entry that does not decode.
const nlohmann::ordered_json& unpacked(const std::string& catalogue_name);

// The decoding chain of a packed entry (snapshot::unpack: standard base64, zlib, JSON). Throws std::runtime_error.
nlohmann::ordered_json decode_packed(std::string_view base64_text);

}  // namespace wendral::ed_airfield_data
