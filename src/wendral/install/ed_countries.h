// The game's country list: read from the installed game's db_countries.lua, else the shipped export.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::ed_countries {

// Where db_countries.lua lies below the install root.
inline constexpr std::string_view DB_PATH = "Scripts/Database/db_countries.lua";

// One country of the game: display is what the editor shows, name what mission files store.
struct Country {
  std::int64_t id = 0;
  std::optional<std::string> key;
  std::string display;
  std::string name;
  std::optional<std::string> short_name;
  nlohmann::ordered_json to_json() const;  // {id, key, display, name, short}
};

using Install = std::optional<std::string>;

// What the install report shows under "countries": {source, reason, count, note}.
struct Source {
  std::string source;                 // "install" or "shipped"
  std::optional<std::string> reason;  // "no_install", "file_missing", "file_unreadable"
  std::size_t count = 0;
  std::optional<std::string> note;
  nlohmann::ordered_json to_json() const;
};

// The international names that differ from the display names, by id.
std::optional<std::string> international_fallback(std::int64_t id);

// The Lua text with its comments removed (strings and line breaks kept).
std::string strip_comments(std::string_view text);
// The country records of a db_countries.lua text, in id order.
std::vector<Country> parse(std::string_view text);

// The game's country list of the given install (the discovered one when none is given).
std::vector<Country> countries(const Install& install = std::nullopt);
Source source(const Install& install = std::nullopt);
// The first record whose display or name equals the trimmed name, case ignored.
std::optional<Country> by_name(std::string_view name, const Install& install = std::nullopt);
std::optional<Country> by_name(const std::string& name, const Install& install = std::nullopt);
std::optional<Country> by_name(const char* name, const Install& install = std::nullopt);
// The same for any JSON value: nothing when it is not text.
std::optional<Country> by_name(const nlohmann::ordered_json& name, const Install& install = std::nullopt);
// The record with the id; the id may be a whole number or a decimal numeral in text.
std::optional<Country> by_id(std::int64_t id, const Install& install = std::nullopt);
std::optional<Country> by_id(const nlohmann::ordered_json& id, const Install& install = std::nullopt);
// The name a mission stores for a country named either way, else the given name unchanged.
std::string dcs_name(std::string_view name);
// The editor's display name for a country named either way, else the given name unchanged.
std::string display_name(std::string_view name);
std::set<std::int64_t> ids(const Install& install = std::nullopt);

// The shipped list, from the export's country table.
const std::vector<Country>& shipped();

}  // namespace wendral::ed_countries
