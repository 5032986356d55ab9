// Reply roundings through the one Python-form rounding helper.
#include "wendral/placement/rounding.h"

#include <cmath>
#include <cstdint>

#include "wendral/text/pyfmt.h"

namespace wendral::flight_common {

// Rounds reply numbers through pyfmt::round; whole_text goes through whole, so text and JSON
// replies agree on the same value.
double one_decimal(double x) { return pyfmt::round(x, 1); }

nlohmann::ordered_json whole(double x) {
  const double r = pyfmt::round(x);
  // int64_t ends near 9.22e18, so this bound keeps the cast below in range; a finite 1e19 also
  // becomes null.
  if (!std::isfinite(r) || std::fabs(r) >= 9.2e18) return nullptr;
  return static_cast<std::int64_t>(r);
}

std::string whole_text(double x) {
  const nlohmann::ordered_json w = whole(x);
  if (w.is_null()) return pyfmt::repr(x);
  return std::to_string(w.get<std::int64_t>());
}

}  // namespace wendral::flight_common
