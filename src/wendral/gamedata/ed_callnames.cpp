// Callsign list lookup over the shipped callsign table.
#include "wendral/gamedata/ed_callnames.h"

#include <string>

namespace wendral::ed_callnames {

std::optional<ed_callnames_data::List> callnames(std::int64_t country_id, std::string_view type_id) {
  const auto& countries = ed_callnames_data::COUNTRIES();
  auto c = countries.find(country_id);
  if (c == countries.end()) return std::nullopt;
  auto t = c->second.find(std::string(type_id));
  if (t == c->second.end()) return std::nullopt;
  const auto& lists = ed_callnames_data::LISTS();
  if (t->second >= lists.size()) return std::nullopt;
  return lists[t->second];
}

}  // namespace wendral::ed_callnames
