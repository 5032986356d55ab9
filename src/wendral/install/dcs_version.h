// The installed game's version, the built-in game data's version, their comparison and its note.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::dcs_version {

// The 24 built-in game-data tables whose DCS_VERSION stamps give the data's version; each is
// read from data/<name>.json.
extern const std::array<std::string_view, 25> SNAPSHOT_MODULES;

// A version cut to its usable form: first blank-separated word, at most four parts when every
// part is numeric; nothing for an empty text, "unknown", "?" or "None".
std::optional<std::string> normalise(const std::optional<std::string>& version);
// The same for a JSON value, taken as its text (numbers and booleans as Python writes them).
std::optional<std::string> normalise(const nlohmann::ordered_json& version);

// An executable's file version "a.b.c.d", or nothing.
std::optional<std::string> exe_version(const std::string& exe);

struct Installed {
  std::optional<std::string> version;
  std::optional<std::string> source;
  bool install_found = false;
  nlohmann::ordered_json to_json() const;
};

// The installed version of the given install root (the install in use when none is given).
Installed installed(const std::optional<std::string>& install = std::nullopt);

// The snapshot tables that carry one data version: the tables are generated from more than one export
// of the game (the unit database of one version, the airfield catalogue and the tables kept as documented
// of another), so the data's version is told per group of tables.
struct DataGroup {
  std::optional<std::string> version;  // normalised; nothing for tables without a usable stamp
  std::vector<std::string> tables;     // in SNAPSHOT_MODULES order
};

// The groups of the built-in tables by their DCS_VERSION stamps, the group of most tables first (equal
// sizes: in order of their first table).
std::vector<DataGroup> data_groups();
// The same grouping over given stamps, one per table of SNAPSHOT_MODULES.
std::vector<DataGroup> data_groups_of(const std::vector<std::optional<std::string>>& stamps);

// The built-in data's version: the version most snapshot tables carry (the first group), else nothing.
std::optional<std::string> data();
// The same reduction over given stamps.
std::optional<std::string> data_of(const std::vector<std::optional<std::string>>& stamps);

// A version as a tuple of integers of any size, each written in decimal without leading zeros (a
// non-numeric part counts as 0).
std::vector<std::string> key(std::string_view v);

// "same", "newer" (the installed game is newer), "older", or nothing when either is missing.
std::optional<std::string> compare(const std::optional<std::string>& installed_version,
                                   const std::optional<std::string>& data_version);

struct Block {
  std::optional<std::string> installed;
  std::optional<std::string> installed_source;
  std::optional<std::string> data;
  std::optional<std::string> compared;
  std::optional<std::string> note;
  // Every group of tables with its version and the installed game compared with it.
  struct Group {
    DataGroup group;
    std::optional<std::string> compared;
  };
  std::vector<Group> groups;
  nlohmann::ordered_json to_json() const;  // {installed, installed_source, data, compared, note, data_groups}
};

// The version block of the install report.
Block block(const std::optional<std::string>& install = std::nullopt);

}  // namespace wendral::dcs_version
