// The shipped unit catalogue and its missing-type sentence.
#include "wendral/gamedata/ed_unit_types.h"

#include "wendral/text/pyfmt.h"

namespace wendral::ed_unit_types {

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

std::map<std::string, std::string>& TYPES() {
  static std::map<std::string, std::string> table =
      snapshot::literal(MODULE, "TYPES").get<std::map<std::string, std::string>>();
  return table;
}

std::string missing_note(std::string_view type_id) {
  snapshot::Stamps s = stamps();
  return pyfmt::repr(type_id) + " is not in the shipped unit catalogue, which was built " + s.built + " from DCS " +
         s.dcs_version +
         ". That means the build machine did not have it installed -- a separately installed module or a "
         "community mod, which this catalogue leaves out -- or ED added it since. NOT that the type does not exist.";
}

}  // namespace wendral::ed_unit_types
