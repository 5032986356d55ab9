// The formation table and its arithmetic; nothing here reads the installation.
#include "wendral/tasks/ed_formations.h"

#include <algorithm>
#include <stdexcept>

namespace wendral::ed_formations {

using json = nlohmann::ordered_json;

namespace {

// Rounds the quotient down, where plain C++ division truncates toward zero: -1 by 65536 gives -1
// here, not 0. The correction applies only when there is a remainder and the signs differ. b must
// not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

const std::vector<Formation>& FORMATIONS() {
  // Built once on the first call; later calls return a reference to the same rows.
  static const std::vector<Formation> rows = [] {
    std::vector<Formation> r;
    const std::vector<std::pair<std::string, std::int64_t>> stems = {
        {"LineAbreast", 1}, {"Trail", 2},      {"Wedge", 3},     {"EchelonRight", 4},
        {"EchelonLeft", 5}, {"FingerFour", 6}, {"SpreadFour", 7}};
    const std::vector<std::pair<std::string, std::int64_t>> variants = {{"Close", 1}, {"Open", 2}, {"GroupClose", 3}};
    // The stem is the outer loop, so a stem's three variants stay adjacent in table order.
    // FingerFour with Open becomes FingerFourOpen with index 6, side 0, variant 2.
    for (const auto& [stem, index] : stems)
      for (const auto& [word, v] : variants) r.push_back({stem + word, "plane", index, 0, v});
    const std::vector<Formation> more = {
        {"WW2_BomberElementClose", "plane", 12, 0, 1},
        {"WW2_BomberElementOpen", "plane", 12, 0, 2},
        {"WW2_BomberElementHeightSeperation", "plane", 13, 0, 0},
        {"WW2_FighterVicClose", "plane", 14, 0, 1},
        {"WW2_FighterVicOpen", "plane", 14, 0, 2},
        {"ModernBomberFormationClose", "plane", 17, 0, 1},
        {"ModernBomberFormationOpen", "plane", 17, 0, 2},
        {"RotaryWedge", "helicopter", 8, 0, 0},
        {"RotaryEchelonRightSmall", "helicopter", 9, 0, 1},
        {"RotaryEchelonRightMedium", "helicopter", 9, 0, 2},
        {"RotaryEchelonRightLarge", "helicopter", 9, 0, 3},
        {"RotaryEchelonLeftSmall", "helicopter", 9, 1, 1},
        {"RotaryEchelonLeftMedium", "helicopter", 9, 1, 2},
        {"RotaryEchelonLeftLarge", "helicopter", 9, 1, 3},
        {"RotaryFrontRightSmall", "helicopter", 10, 0, 1},
        {"RotaryFrontRightMedium", "helicopter", 10, 0, 2},
        {"RotaryFrontLeftSmall", "helicopter", 10, 1, 1},
        {"RotaryFrontLeftMedium", "helicopter", 10, 1, 2},
        {"RotaryColumn", "helicopter", 11, 0, 0},
    };
    r.insert(r.end(), more.begin(), more.end());
    return r;
  }();
  return rows;
}

const std::map<std::string, std::map<std::int64_t, std::vector<std::int64_t>>>& KNOWN() {
  static const auto known = [] {
    std::map<std::string, std::map<std::int64_t, std::vector<std::int64_t>>> k;
    for (const Formation& f : FORMATIONS()) {
      // Indexing creates the entry even when the variant is 0, so a formation without variants,
      // such as index 13, is known with an empty list. loaded_value relies on telling that apart
      // from an absent index.
      auto& variants = k[f.category][f.formation_index];
      // Left and right rows share an index and variants, so index 9 would list 1, 2, 3 twice
      // without the duplicate check.
      if (f.variant != 0 && std::find(variants.begin(), variants.end(), f.variant) == variants.end()) {
        variants.push_back(f.variant);
        std::sort(variants.begin(), variants.end());
      }
    }
    return k;
  }();
  return known;
}

// Nothing is range-checked: side and variant must each lie in 0 to 255 for unpack to return the
// same three parts. Index 9, side 1, variant 2 gives 589824 + 256 + 2 = 590082.
std::int64_t pack(std::int64_t formation_index, std::int64_t side, std::int64_t variant) {
  return formation_index * 65536 + side * 256 + variant;
}

std::tuple<std::int64_t, std::int64_t, std::int64_t> unpack(std::int64_t value) {
  // Flooring keeps side and variant within 0 to 255 even for a negative value: -1 unpacks to -1,
  // 255, 255, which packs back to -1.
  const std::int64_t index = floor_div(value, 65536);
  const std::int64_t side = floor_div(value - index * 65536, 256);
  return {index, side, value - index * 65536 - side * 256};
}

std::int64_t value_of(std::string_view name) {
  for (const Formation& f : FORMATIONS())
    if (f.name == name) return pack(f.formation_index, f.side, f.variant);
  throw std::out_of_range("no formation " + std::string(name));
}

bool _int(const json& v) { return v.is_number_integer(); }

std::optional<std::string> name_of(const json& value) {
  // A real is refused even when it is whole, so 65537.0 has no name while 65537 gives
  // LineAbreastClose.
  if (!_int(value)) return std::nullopt;
  const std::int64_t v = value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                                    : value.get<std::int64_t>();
  for (const Formation& f : FORMATIONS())
    if (pack(f.formation_index, f.side, f.variant) == v) return f.name;
  return std::nullopt;
}

std::optional<std::int64_t> loaded_value(std::string_view category, const json& params) {
  // The contains test must come before the lookup, because operator[] on a const json object
  // requires the key to exist.
  if (!params.is_object() || !params.contains("formationIndex") || !_int(params["formationIndex"])) return std::nullopt;
  const std::int64_t index = params["formationIndex"].get<std::int64_t>();
  auto cat = KNOWN().find(std::string(category));
  if (cat == KNOWN().end()) return std::nullopt;
  auto f = cat->second.find(index);
  if (f == cat->second.end()) return std::nullopt;
  const bool has_variant = params.contains("variantIndex");
  const std::vector<std::int64_t>& variants = f->second;
  if (variants.empty()) {
    // For a formation without variants the mere presence of variantIndex, whatever its value,
    // yields nothing.
    if (has_variant) return std::nullopt;
    return index * 65536;
  }
  if (!has_variant || !_int(params["variantIndex"])) return std::nullopt;
  const std::int64_t variant = params["variantIndex"].get<std::int64_t>();
  if (std::find(variants.begin(), variants.end(), variant) == variants.end()) return std::nullopt;
  // Side is never read from params and stays 0, so helicopter index 9 with variant 2 gives 589826,
  // the value of RotaryEchelonRightMedium.
  return index * 65536 + variant;
}

}  // namespace wendral::ed_formations
