// Airfield side claims and the own-side pad rule.
#include "wendral/placement/airbase_claim.h"

#include <stdexcept>
#include <string>

#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/placement/flight.h"
#include "wendral/text/pyfmt.h"

namespace wendral::flight_common {

// Decides a claim without writing it: only a neutral airfield can be claimed, and only for a side
// that is not neutral itself. A blue flight at a neutral field gets a plan from "neutral" to blue,
// while at a red or an already blue field it gets none.
std::optional<nlohmann::ordered_json> plan_airfield_claim(const kestrix::Mission& mission,
                                                          const kestrix::Airport* airport, std::string_view coalition) {
  if (!airport) return std::nullopt;
  // Converted outside the try, so an exception over the flight's own side reaches the caller,
  // unlike one over the airfield's.
  const std::string want = coalitions::to_api(coalition);
  std::string held;
  try {
    held = coalitions::to_api(warehouses::airfield_side(mission, *airport));
  } catch (const std::exception&) {
    return std::nullopt;  // a side no reader knows is not neutral
  }
  if (held == want || held != "neutral") return std::nullopt;
  nlohmann::ordered_json claim;
  claim["airdrome_id"] = airport->id;
  claim["name"] = airport->name;
  claim["previous_coalition"] = "neutral";
  claim["coalition"] = want;
  return claim;
}

std::optional<nlohmann::ordered_json> plan_airfield_claim(const kestrix::Mission& mission,
                                                          const kestrix::Airport* airport,
                                                          const naming::GroupRecord& flight) {
  // A group with no side has none to claim the field for.
  if (!flight.side) return std::nullopt;
  return plan_airfield_claim(mission, airport, *flight.side);
}

std::optional<nlohmann::ordered_json> write_airfield_claim(kestrix::Mission& mission,
                                                           const std::optional<nlohmann::ordered_json>& claim) {
  if (!claim) return std::nullopt;
  kestrix::Airport* airport = airport_of(mission, (*claim)["airdrome_id"].get<std::int64_t>());
  const std::string side = (*claim)["coalition"].get<std::string>();
  // Planned again on the mission as it stands now, since the field may have been taken after the
  // claim was made: of two claims planned for one neutral field, the first is written and the
  // second returns none. This also stops a null airport before it is dereferenced below.
  if (!plan_airfield_claim(mission, airport, side)) return std::nullopt;
  if (!warehouses::set_airfield_side(mission, *airport, side))
    throw std::logic_error("The mission model refused the airbase coalition " + pyfmt::repr(side) + " for " +
                           pyfmt::repr(airport->name) +
                           ". This is a bug in wendral: set_coalition() takes the singular form only.");
  // Read back through the same reader the plan uses, so that a claim is returned only once later
  // plans will see the field as held.
  if (coalitions::to_api(warehouses::airfield_side(mission, *airport)) != side)
    throw std::logic_error("Airbase " + pyfmt::repr(airport->name) + " did not change coalition: expected " +
                           pyfmt::repr(side) + ", it is " + pyfmt::repr(airport->coalition) + ".");
  return claim;
}

// Returns quietly when both sides have the same API form and throws otherwise. A neutral pad is
// refused to a blue flight too, as pads have no claim to turn them. The verb completes "cannot
// ...", and the last argument closes the message.
void refuse_other_sides_pad(std::string_view pad_side, std::string_view pad_name, std::int64_t pad_group_id,
                            std::string_view flight_coalition, std::string_view verb, std::string_view nothing) {
  const std::string want = coalitions::to_api(flight_coalition);
  const std::string held = coalitions::to_api(pad_side);
  if (want == held) return;
  throw PlacementRefusal(pyfmt::repr(pad_name) + " (group " + std::to_string(pad_group_id) + ") is on the " + held +
                         " side, and a " + want + " flight cannot " + std::string(verb) +
                         " the other side's ship or FARP -- the Mission Editor offers a flight only its own side's. " +
                         std::string(nothing));
}

}  // namespace wendral::flight_common
