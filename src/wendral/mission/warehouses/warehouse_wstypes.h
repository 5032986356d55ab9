// A warehouse's aircraft entries as the Mission Editor writes them: the entry of one type, the whole list a
// limited warehouse carries, and the wsType numbers filled in when a mission is opened.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"

namespace wendral::warehouse_wstypes {

using WsType = std::array<std::int64_t, 4>;

// The two categories with the second wsType number of the aircraft each holds.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 2> CATEGORIES = {{{"planes", 1}, {"helicopters", 2}}};
inline constexpr std::int64_t EDITOR_DEFAULT_AMOUNT = 100;

std::optional<std::int64_t> category_number(std::string_view category);
// The category a type of the wsType table goes under; none for a type the table lacks.
std::optional<std::string> category_of(std::string_view type);

// A wsType in list form or as a table keyed 1 to 4 (whole numbers or their texts), each number a whole
// number >= 0; none for anything else.
std::optional<WsType> parse_wstype(const nlohmann::ordered_json& value);
std::optional<WsType> parse_wstype(const kestrix::Value& value);
kestrix::Value list_value(const WsType& ws);

// The entry to write for the caller's fields of a type: the editor's four fields, the current entry's over
// them, the caller's over those. Refuses anything the game would not load.
kestrix::TableRef editor_entry(const std::string& category, const std::string& type, const nlohmann::ordered_json& fields,
                               const kestrix::Table* current);

// Named entries by category, in the caller's order.
using Named = std::vector<std::pair<std::string, std::vector<std::pair<std::string, kestrix::TableRef>>>>;
// The aircraft table a limited warehouse carries: every type of both categories, the named ones as given and
// the others kept or listed by the editor's rule; with the note saying what was listed.
std::pair<kestrix::TableRef, std::vector<std::string>> with_the_rest(const Named& named, const kestrix::Table* current,
                                                                     std::optional<std::int64_t> others_amount);

// One warehouse with aircraft entries: its name and its address, and its aircraft table.
struct Located {
  std::string warehouse;
  std::optional<std::int64_t> airdrome_id, unit_id;
  kestrix::Table* aircrafts;
};
std::vector<Located> warehouses_with_aircraft(const kestrix::Mission& m);

// Fills the wsType of every entry lacking one whose type the table lists under that category; one record
// per repaired warehouse.
nlohmann::ordered_json repair_missing(kestrix::Mission& m);
// One warning per entry lacking a wsType that cannot be filled.
std::vector<std::string> unrepairable(const kestrix::Mission& m);

}  // namespace wendral::warehouse_wstypes
