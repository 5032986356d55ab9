#include "wendral/text/value_text.h"

#include <cstdint>

#include "wendral/text/pyfmt.h"

namespace wendral::value_text {

std::string of_json(const nlohmann::ordered_json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

std::optional<std::string> printed(const kestrix::Value& v) {
  if (const std::string* s = v.if_text()) return *s;
  if (const std::int64_t* i = v.if_integer()) return std::to_string(*i);
  if (const double* d = v.if_real()) return pyfmt::repr(*d);
  if (const bool* b = v.if_boolean()) return pyfmt::repr(*b);
  return std::nullopt;
}

}  // namespace wendral::value_text
