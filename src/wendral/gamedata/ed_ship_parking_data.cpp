// The ship parking table, read from its data file on first use.
#include "wendral/gamedata/ed_ship_parking_data.h"

namespace wendral::ed_ship_parking_data {

// Answers each question by looking the type id up in the decoded JSON of its own section, PARKING,
// CAPACITY or LENGTH; no section depends on another.
snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

std::int64_t parking(std::string_view type_id) {
  const auto& table = snapshot::literal(MODULE, "PARKING");
  auto it = table.find(std::string(type_id));
  return it == table.end() ? 0 : it->get<std::int64_t>();
}

std::optional<DeckCapacity> deck_capacity(std::string_view type_id) {
  const auto& table = snapshot::literal(MODULE, "CAPACITY");
  auto it = table.find(std::string(type_id));
  if (it == table.end()) return std::nullopt;
  // A count the entry leaves out becomes 0: {"plane_num": 4} gives 4 planes and 0 helicopters.
  return DeckCapacity{it->value("plane_num", std::int64_t{0}), it->value("helicopter_num", std::int64_t{0})};
}

std::optional<double> hull_length_m(std::string_view type_id) {
  const auto& table = snapshot::literal(MODULE, "LENGTH");
  auto it = table.find(std::string(type_id));
  // An entry that is not a number, such as null, counts as no length.
  if (it == table.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace wendral::ed_ship_parking_data
