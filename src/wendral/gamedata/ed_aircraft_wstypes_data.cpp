// The warehouse wsType table, read from its data file on first use.
#include "wendral/gamedata/ed_aircraft_wstypes_data.h"

namespace wendral::ed_aircraft_wstypes_data {

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

const nlohmann::ordered_json& WSTYPES() { return snapshot::literal(MODULE, "WSTYPES"); }

std::optional<WsType> wstype(std::string_view type_id) {
  const auto& table = WSTYPES();
  auto it = table.find(std::string(type_id));
  if (it == table.end()) return std::nullopt;
  WsType out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = it->at(i).get<std::int64_t>();
  return out;
}

}  // namespace wendral::ed_aircraft_wstypes_data
