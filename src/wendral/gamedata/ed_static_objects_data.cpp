// The shipped static object catalogue, decoded on first use.
#include "wendral/gamedata/ed_static_objects_data.h"

namespace wendral::ed_static_objects_data {

// Decodes the STATIC_OBJECTS section into a map on first use and serves it whole or, through
// find(), one entry at a time. Pointers from find() lead into that static map and stay valid as
// long as it does.
snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

const std::map<std::string, StaticObject, std::less<>>& STATIC_OBJECTS() {
  static const std::map<std::string, StaticObject, std::less<>> table = [] {
    std::map<std::string, StaticObject, std::less<>> t;
    for (auto& [k, v] : snapshot::literal(MODULE, "STATIC_OBJECTS").items()) {
      StaticObject o;
      // The one required key: at() throws when it is missing, and the table is then not built.
      o.catalogue = v.at("catalogue").get<std::string>();
      if (v.contains("category")) o.category = v["category"].get<std::string>();
      if (v.contains("shape_name")) o.shape_name = v["shape_name"].get<std::string>();
      // A rate that is not an integer, such as 2.5 or null, leaves the field unset.
      if (v.contains("rate") && v["rate"].is_number_integer()) o.rate = v["rate"].get<std::int64_t>();
      o.can_cargo = v.value("can_cargo", false);
      t.emplace(k, std::move(o));
    }
    return t;
  }();
  return table;
}

const StaticObject* find(std::string_view type_id) {
  const auto& t = STATIC_OBJECTS();
  auto it = t.find(type_id);
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace wendral::ed_static_objects_data
