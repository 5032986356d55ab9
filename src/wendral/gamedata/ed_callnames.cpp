// Callsign list lookup over the shipped callsign table.
#include "wendral/gamedata/ed_callnames.h"

#include <string>

namespace wendral::ed_callnames {

std::optional<ed_callnames_data::List> callnames(std::int64_t country_id, std::string_view type_id) {
  const std::optional<std::size_t> at = ed_callnames_data::list_index(country_id, type_id);
  if (!at) return std::nullopt;
  return ed_callnames_data::list_at(*at);
}

}  // namespace wendral::ed_callnames
