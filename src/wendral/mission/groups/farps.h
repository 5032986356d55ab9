// The FARPs of a mission as the FARP tools share them: the groups built with a FARP pad (kept on the mission's
// metadata, never in the file) and the FARP service findings of the whole mission.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"

namespace wendral::farps {

// The stored category of a static unit that is a FARP's pad.
inline constexpr const char* PAD_STATIC_CATEGORY = "Heliports";

// Records the groups built with the FARP pad group: each id once, ascending, the pad's own left out; replaces
// an earlier entry for the pad.
void record_farp_set(kestrix::Mission& m, std::int64_t farp_group_id, const std::vector<std::int64_t>& group_ids);
// The groups recorded with the pad group (a copy); empty when there is no entry.
std::vector<std::int64_t> farp_set(const kestrix::Mission& m, std::int64_t farp_group_id);
// Drops the pad group's entry, if it has one.
void forget_farp_set(kestrix::Mission& m, std::int64_t farp_group_id);

// A group that stands by a pad: its id and shown name.
struct GroupNamed {
  std::int64_t group_id = 0;
  std::string name;
};
// The vehicle and static groups of the side ("blue", "red") other than the pad's own that hold a unit of one of the
// side's FARP service types within the belong radius of (x, y): the groups that serve a pad standing there, in the
// mission's order. A group the file gave no id is passed over.
std::vector<GroupNamed> service_groups_by(const kestrix::Mission& m, std::string_view side, double x, double y,
                                          std::int64_t pad_group_id);

// Every FARP service a pad of the blue or red side no longer provides because its providers stand out of reach;
// reads the mission only.
nlohmann::ordered_json farp_service_findings(const kestrix::Mission& m);
// The side of a coalition key: "blue", "red" or empty.
std::string _side(std::string_view key);

}  // namespace wendral::farps
