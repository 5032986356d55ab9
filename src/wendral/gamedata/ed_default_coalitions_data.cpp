// The shipped default coalitions, decoded on first use.
#include "wendral/gamedata/ed_default_coalitions_data.h"

namespace wendral::ed_default_coalitions_data {

namespace {
// Returns a fresh vector; a member that is not a number makes get() throw, and the caller's static
// is then tried again on its next call.
std::vector<std::int64_t> list(const char* name) {
  return snapshot::literal(MODULE, name).get<std::vector<std::int64_t>>();
}
}  // namespace

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

// The three tables are decoded separately, each on its own first call, and the reference stays
// good until the process ends.
const std::vector<std::int64_t>& BLUE() {
  static const auto v = list("BLUE");
  return v;
}
const std::vector<std::int64_t>& RED() {
  static const auto v = list("RED");
  return v;
}
const std::vector<std::int64_t>& NEUTRALS() {
  static const auto v = list("NEUTRALS");
  return v;
}

}  // namespace wendral::ed_default_coalitions_data
