// The shipped unit catalogue and its missing-type sentence.
#include "wendral/gamedata/ed_unit_types.h"

#include <algorithm>

#include "wendral/gamedata/ed_static_objects_data.h"
#include "wendral/text/pyfmt.h"

namespace wendral::ed_unit_types {

// Serves the shipped unit catalogue and checks type ids against a length bound drawn from it and
// from the static object catalogue. type_id_fault judges only emptiness and length; whether the
// catalogue holds a type is a separate question, and missing_note words the answer for an absent
// one from the build stamps.
snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

std::map<std::string, std::string>& TYPES() {
  // Mutable and handed out by reference, so rows a caller adds are seen by later callers.
  static std::map<std::string, std::string> table =
      snapshot::literal(MODULE, "TYPES").get<std::map<std::string, std::string>>();
  return table;
}

std::size_t MAX_TYPE_ID_LENGTH() {
  static const std::size_t bound = [] {
    std::size_t longest = 0;
    // The shipped rows only: the table TYPES() answers gains a mod's rows when its export is read.
    for (const auto& [id, kind] : snapshot::literal(MODULE, "TYPES").items()) longest = std::max(longest, id.size());
    for (const auto& [id, entry] : ed_static_objects_data::STATIC_OBJECTS()) longest = std::max(longest, id.size());
    // Computed once: with a longest shipped id of 31 the bound is 124.
    return 4 * longest;
  }();
  return bound;
}

std::optional<std::string> type_id_fault(std::string_view what, std::string_view type) {
  if (type.empty()) return std::string(what) + " is empty";
  // size() counts bytes, so a non-ASCII id reaches the bound with fewer visible characters. With a
  // bound of 124, a text of 124 passes and one of 125 is refused.
  if (type.size() > MAX_TYPE_ID_LENGTH())
    return std::string(what) + " is " + std::to_string(type.size()) +
           " characters long, longer than any DCS type id (at most " + std::to_string(MAX_TYPE_ID_LENGTH()) + ")";
  return std::nullopt;
}

std::string missing_note(std::string_view type_id) {
  snapshot::Stamps s = stamps();
  return pyfmt::repr(type_id) + " is not in the shipped unit catalogue, which was built " + s.built + " from DCS " +
         s.dcs_version +
         ". That means the build machine did not have it installed -- a separately installed module or a "
         "community mod, which this catalogue leaves out -- or ED added it since. NOT that the type does not exist.";
}

}  // namespace wendral::ed_unit_types
