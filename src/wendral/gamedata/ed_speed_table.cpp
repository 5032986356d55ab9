// The shipped speed table and the sentence for a type it lacks.
#include "wendral/gamedata/ed_speed_table.h"

#include "wendral/text/pyfmt.h"

namespace wendral::ed_speed_table {

namespace {
// Builds the speed table once from the document's SPEEDS object and hands out the same mutable map
// each time, so a row changed by one caller is seen by the others. A null or other non-number
// becomes an empty speed. missing_note() builds its sentence from the stamps without looking at
// the table.
std::optional<double> number_or_none(const nlohmann::ordered_json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}
}  // namespace

std::map<std::string, Speeds, std::less<>>& SPEEDS() {
  static std::map<std::string, Speeds, std::less<>> table = [] {
    std::map<std::string, Speeds, std::less<>> t;
    const auto& doc = snapshot::document(MODULE);
    auto it = doc.find("SPEEDS");
    if (it == doc.end() || !it->is_object()) return t;
    for (auto& [id, row] : it->items()) {
      // Takes only rows of exactly three entries, since the columns are known by position alone:
      // [200, null, 250] gives v_opt 200, no v_max_h and v_max 250.
      if (!row.is_array() || row.size() != 3) continue;
      t.emplace(id, Speeds{number_or_none(row[0]), number_or_none(row[1]), number_or_none(row[2])});
    }
    return t;
  }();
  return table;
}

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }
std::string BUILT() { return stamps().built; }
std::string DCS_VERSION() { return stamps().dcs_version; }

std::string missing_note(std::string_view type_id) {
  return pyfmt::repr(type_id) + " is not in the shipped speed table, which was built " + BUILT() + " from DCS " +
         DCS_VERSION() + ". That means the build machine did not have it installed, or ED added it since -- NOT that " +
         "ED has no value for it.";
}

}  // namespace wendral::ed_speed_table
