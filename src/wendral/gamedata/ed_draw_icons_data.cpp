// The shipped drawing-panel tables, decoded on first use.
#include "wendral/gamedata/ed_draw_icons_data.h"

namespace wendral::ed_draw_icons_data {

namespace {
// Reads rows of two texts, [first, second], in table order. A row with fewer than two members or
// with a member that is not a text throws.
std::vector<std::pair<std::string, std::string>> pairs(const char* name) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& row : snapshot::literal(MODULE, name)) out.emplace_back(row.at(0), row.at(1));
  return out;
}
}  // namespace

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

const std::vector<std::pair<std::string, std::string>>& ICONS() {
  static const auto table = pairs("ICONS");
  return table;
}

// A vector of pairs and not a map, so the table's order survives; finding a name therefore means a
// walk through it.
const std::vector<std::pair<std::string, std::array<int, 4>>>& NAMED_COLORS() {
  static const auto table = [] {
    std::vector<std::pair<std::string, std::array<int, 4>>> out;
    // The JSON type keeps its keys in file order, which the loop passes on. A colour with fewer
    // than four channels throws.
    for (const auto& [name, rgba] : snapshot::literal(MODULE, "NAMED_COLORS").items())
      out.emplace_back(name, rgba.get<std::array<int, 4>>());
    return out;
  }();
  return table;
}

const std::vector<std::string>& LINE_STYLES() {
  static const auto table = snapshot::literal(MODULE, "LINE_STYLES").get<std::vector<std::string>>();
  return table;
}

const std::vector<std::pair<std::string, std::string>>& OLD_ICON_NAMES() {
  static const auto table = pairs("OLD_ICON_NAMES");
  return table;
}

}  // namespace wendral::ed_draw_icons_data
