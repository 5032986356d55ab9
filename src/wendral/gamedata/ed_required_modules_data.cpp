// The shipped required-modules tables, decoded on first use.
#include "wendral/gamedata/ed_required_modules_data.h"

namespace wendral::ed_required_modules_data {

// Serves two tables, each decoded through snapshot::literal on its first call and then kept in a
// static, so the returned references stay valid for the rest of the run.
snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

const std::map<std::string, std::string>& REQUIRED() {
  static const auto table = snapshot::literal(MODULE, "REQUIRED").get<std::map<std::string, std::string>>();
  return table;
}

const std::set<std::string>& ED_PLUGINS() {
  static const auto table = snapshot::literal(MODULE, "ED_PLUGINS").get<std::set<std::string>>();
  return table;
}

}  // namespace wendral::ed_required_modules_data
