// The deck kind table, read from its data file on first use.
#include "wendral/gamedata/ed_deck_kinds_data.h"

namespace wendral::ed_deck_kinds_data {

namespace {

// Takes a null pointer or a value that is no array as an empty list, so plane() and ship() can
// pass a lookup's result straight in.
std::vector<std::string> names(const nlohmann::ordered_json* list) {
  std::vector<std::string> out;
  if (list && list->is_array())
    for (const auto& name : *list) out.push_back(name.get<std::string>());
  return out;
}

}  // namespace

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

// Nothing means the table has no row for the type; a row that lacks one of the two members still
// gives a result, with that list empty.
std::optional<PlaneKinds> plane(std::string_view type_id) {
  const nlohmann::ordered_json* row = snapshot::literal_member(MODULE, "PLANES", type_id);
  if (!row) return std::nullopt;
  // Asks contains() first, because operator[] on a const JSON object must not be given a missing
  // key.
  auto member = [&](const char* key) { return row->contains(key) ? &(*row)[key] : nullptr; };
  return PlaneKinds{names(member("take_off")), names(member("land"))};
}

std::vector<std::string> ship(std::string_view type_id) {
  return names(snapshot::literal_member(MODULE, "SHIPS", type_id));
}

}  // namespace wendral::ed_deck_kinds_data
