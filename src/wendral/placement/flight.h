// A flight's words resolved before anything is built: aircraft type, airfield, position; and the one
// test of a human-led flight. Also the readers of a flight's lead type and route.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/aircraft_types.h"
#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "kestrix/terrain.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/text/errors.h"

namespace wendral::flight_common {

using json = nlohmann::ordered_json;

// A placement request the system refuses (an argument error); its text is the sentence.
struct PlacementRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The type class of an aircraft type id (planes first, then helicopters); refuses a superseded, an
// unfielded or an unknown id.
kestrix::FlyingTypeRef _resolve_aircraft_type(std::string_view type_name);
// True for a type id that is refused as superseded or unfielded whatever the catalogue holds (a type
// listing leaves these out, so that the system never offers a type it would refuse).
bool is_refused_aircraft_type(std::string_view type_name);
// The text appended to an unknown-type refusal; community-mod support installs its hint here.
void set_unknown_type_hint(std::function<std::string()> hint);
// That text now (empty, or beginning with a blank), for every tool's unknown-type refusal.
std::string unknown_type_hint_text();

// The map's airfield of that id, or null for an air start (no id); refuses an id the map lacks.
kestrix::Airport* _resolve_airport(kestrix::Mission& mission, std::optional<std::int64_t> airdrome_id);

// The map point of a position in any of its wire forms (the Position record's checks apply).
kestrix::Point _point_from_position(kestrix::Mission& mission, const json& position);

// True exactly when the flight's first unit has the skill "Client" or "Player".
bool human_led(const kestrix::Group& flight);

// ---- Readers of a flight --------------------------------------------------------------------

// The flight's aircraft type id: its lead's `type`, or none.
std::optional<std::string> flight_type_id(const kestrix::Group& flight);
// The airframe's id as messages name it: the type id, or the word "airframe".
std::string airframe_word(const kestrix::Group& flight);
// The flight's aircraft type from the catalogue (plane map first), or null.
kestrix::FlyingTypeRef flight_type(const kestrix::Group& flight);
// A number field of a table (integer or real), or none.
std::optional<double> number_field(const kestrix::Table& t, std::string_view key);
// A text field of a table, or none (the mission library's one reader).
using kestrix::text_field;

}  // namespace wendral::flight_common
