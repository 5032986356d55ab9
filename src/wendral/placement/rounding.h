// The roundings of the placement replies: to nearest, ties to the even neighbour, on the exact double.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace wendral::flight_common {

// The number to one decimal.
double one_decimal(double x);
// The number to a whole value as a JSON integer; null for a number that is not finite.
nlohmann::ordered_json whole(double x);
// The number to a whole value as text ("305", "-27"); Python's form for a number that is not finite.
std::string whole_text(double x);

}  // namespace wendral::flight_common
