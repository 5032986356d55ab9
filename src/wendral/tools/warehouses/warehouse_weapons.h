// A warehouse's weapons list as the Mission Editor writes it: a weapon is its number (four whole numbers);
// callers may give it by the name the editor's warehouse dialog shows, by its dotted number, or by its
// position with its number.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::tools::warehouse_weapons {

using WsType = std::array<std::int64_t, 4>;

std::string dotted(const WsType& ws);

// The number and the fields to write ({initialAmount}) of one caller's entry; refuses anything the game
// would not stock.
std::pair<WsType, kestrix::TableRef> resolve(const std::string& key, const nlohmann::ordered_json& entry);

struct Built {
  kestrix::TableRef table;
  std::vector<std::string> notes;
  std::vector<std::string> warnings;
};
// The weapons table to write for the caller's entries over the warehouse's current table. Refuses listing
// the weapons not named above 0: only some of the game's weapons are shipped here, so that would stock those
// and leave the rest out. `remedy` ends that refusal.
Built build(const kestrix::Table* current, const nlohmann::ordered_json& weapons, std::optional<std::int64_t> others_amount,
            const std::string& remedy = "Give others_amount=0 and name every weapon the warehouse should hold, by name "
                                        "or by number as 'a.b.c.d'.");

}  // namespace wendral::tools::warehouse_weapons
