// A new mission's roster: the game's default coalitions with the user's saved defaults applied over them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::ed_default_coalitions {

inline constexpr std::array<std::string_view, 3> SIDES = {"blue", "red", "neutrals"};
inline constexpr std::string_view ED_PATH = "MissionEditor/data/scripts/default_coalitions.lua";
inline constexpr std::string_view USER_PATH = "MissionEditor/default_coalitions.lua";
inline constexpr std::string_view USER_ENV = "DCS_USER_DEFAULT_COALITIONS_FILE";

// Side name to its list of country ids; always all three sides.
using SideLists = std::map<std::string, std::vector<std::int64_t>, std::less<>>;

struct Roster {
  std::vector<std::int64_t> blue, red, neutrals;
  std::string ed;                   // "install" or "shipped"
  std::optional<std::string> user;  // the user's file, when one was read and applied
  nlohmann::ordered_json to_json() const;
};

// A default_coalitions.lua text without a usable coalitions table.
struct NoCoalitionsTable : std::runtime_error {
  NoCoalitionsTable() : std::runtime_error("no `coalitions` table") {}
};

// The side lists of one default_coalitions.lua text; throws NoCoalitionsTable or kestrix::LuaSyntaxError.
SideLists parse(std::string_view text);
// The game's defaults with the user's over them, over the game's country ids.
SideLists merge(const SideLists& defaults, const std::optional<SideLists>& user, const std::set<std::int64_t>& country_ids);
// Fresh copies of the shipped lists.
SideLists shipped();
// The user's defaults file, or nothing.
std::optional<std::string> user_file();
// The roster of a new mission; never fails on a missing or bad file.
Roster roster(const std::optional<std::string>& install = std::nullopt);

}  // namespace wendral::ed_default_coalitions
