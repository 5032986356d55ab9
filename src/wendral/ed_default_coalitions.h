// The default coalition roster of a new mission, as the Mission Editor computes it.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wendral::ed_default_coalitions {

using SideLists = std::map<std::string, std::vector<int>>;  // "blue", "red", "neutrals"

struct Roster {
  std::vector<int> blue, red, neutrals;
  std::string ed;                   // "install" or "shipped"
  std::optional<std::string> user;  // the user's file, when one was applied
};

// The side lists of a default_coalitions.lua text; throws std::runtime_error without a `coalitions` table.
SideLists parse(const std::string& text);
SideLists merge(const SideLists& defaults, const std::optional<SideLists>& user, const std::set<int>& country_ids);
Roster roster();

}  // namespace wendral::ed_default_coalitions
