// The shipped rate and shape tables, decoded on first use.
#include "wendral/gamedata/ed_unit_rates_data.h"

#include <stdexcept>

namespace wendral::ed_unit_rates_data {

// Builds each table from the module's snapshot literal inside a function-local static, so the
// first call decodes it and later calls return a reference to the same object. A build that throws
// leaves the static unset, and the next call decodes again.
snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

const std::map<std::string, kestrix::Value>& RATES() {
  static const std::map<std::string, kestrix::Value> table = [] {
    std::map<std::string, kestrix::Value> t;
    for (auto& [k, v] : snapshot::literal(MODULE, "RATES").items()) {
      // The integer test must precede is_number(), which is also true for integers: a stored 5
      // would otherwise become the real 5.0. Null, booleans, arrays and objects end in the throw.
      if (v.is_number_integer()) t.emplace(k, kestrix::Value(v.get<std::int64_t>()));
      else if (v.is_number()) t.emplace(k, kestrix::Value(v.get<double>()));
      else if (v.is_string()) t.emplace(k, kestrix::Value(v.get<std::string>()));
      else throw std::runtime_error("ed_unit_rates_data: RATES of " + k + " is neither a number nor text");
    }
    return t;
  }();
  return table;
}

const std::map<std::string, std::int64_t>& STATIC_OBJECT_RATES() {
  static const auto table = snapshot::literal(MODULE, "STATIC_OBJECT_RATES").get<std::map<std::string, std::int64_t>>();
  return table;
}

const std::map<std::string, std::string>& STATIC_OBJECT_SHAPES() {
  static const auto table = snapshot::literal(MODULE, "STATIC_OBJECT_SHAPES").get<std::map<std::string, std::string>>();
  return table;
}

}  // namespace wendral::ed_unit_rates_data
