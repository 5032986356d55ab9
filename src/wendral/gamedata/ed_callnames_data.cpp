// The shipped callsign lists, decoded on first use.
#include "wendral/gamedata/ed_callnames_data.h"

namespace wendral::ed_callnames_data {

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

namespace {

// Each row is a [number, name] array, kept in the table's order; at() throws on a row with fewer
// than two members.
List list_of(const nlohmann::ordered_json& list) {
  List l;
  for (auto& pair : list) l.emplace_back(pair.at(0).get<std::int64_t>(), pair.at(1).get<std::string>());
  return l;
}

}  // namespace

// Decodes the whole table, where list_at() reads one list. The order must stay as shipped, since
// the numbers in COUNTRIES are positions in this vector.
const std::vector<List>& LISTS() {
  static const std::vector<List> lists = [] {
    std::vector<List> out;
    for (auto& list : snapshot::literal(MODULE, "LISTS")) out.push_back(list_of(list));
    return out;
  }();
  return lists;
}

const std::map<std::int64_t, std::map<std::string, std::size_t>>& COUNTRIES() {
  static const std::map<std::int64_t, std::map<std::string, std::size_t>> table = [] {
    std::map<std::int64_t, std::map<std::string, std::size_t>> out;
    // JSON object keys are texts, so the country id is parsed back into a number here.
    for (auto& [id, types] : snapshot::literal(MODULE, "COUNTRIES").items())
      out.emplace(std::stoll(id), types.get<std::map<std::string, std::size_t>>());
    return out;
  }();
  return table;
}

// The id goes the other way here, from the number 2 to the key "2". A missing country and a
// missing type both give nothing.
std::optional<std::size_t> list_index(std::int64_t country_id, std::string_view type_id) {
  const nlohmann::ordered_json* types = snapshot::literal_member(MODULE, "COUNTRIES", std::to_string(country_id));
  if (!types) return std::nullopt;
  auto t = types->find(std::string(type_id));
  if (t == types->end()) return std::nullopt;
  return t->get<std::size_t>();
}

std::optional<List> list_at(std::size_t position) {
  const nlohmann::ordered_json* list = snapshot::literal_element(MODULE, "LISTS", position);
  if (!list) return std::nullopt;
  return list_of(*list);
}

}  // namespace wendral::ed_callnames_data
