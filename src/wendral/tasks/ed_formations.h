// The formation option's packed value: formation index, side and variant in one number, the 40 formation
// names the task tools accept, and the value the editor's load gives a stored option.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::ed_formations {

// The option id of the formation option.
inline constexpr std::int64_t FORMATION_OPTION = 5;

struct Formation {
  std::string name;
  std::string category;  // "plane" or "helicopter"
  std::int64_t formation_index;
  std::int64_t side;
  std::int64_t variant;
};

// The 40 names, in table order.
const std::vector<Formation>& FORMATIONS();
// Category to formation index to its ascending variants (empty for a formation without variants).
const std::map<std::string, std::map<std::int64_t, std::vector<std::int64_t>>>& KNOWN();

std::int64_t pack(std::int64_t formation_index, std::int64_t side = 0, std::int64_t variant = 0);
std::tuple<std::int64_t, std::int64_t, std::int64_t> unpack(std::int64_t value);
// The packed value of one of the 40 names exactly; std::out_of_range for any other name.
std::int64_t value_of(std::string_view name);
// The name of an integer packed value, or nothing (also for a real, a truth value or text).
std::optional<std::string> name_of(const nlohmann::ordered_json& value);
// What the editor's load makes of an option's formationIndex and variantIndex, or nothing.
std::optional<std::int64_t> loaded_value(std::string_view category, const nlohmann::ordered_json& params);
bool _int(const nlohmann::ordered_json& v);

}  // namespace wendral::ed_formations
