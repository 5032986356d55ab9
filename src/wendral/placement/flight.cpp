// Aircraft type, airfield and position resolution, the human-led test and the readers of a flight.
#include "wendral/placement/flight.h"

#include <functional>
#include <utility>

#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/gamedata/theater_names.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/text/pyfmt.h"

namespace wendral::flight_common {

namespace {

// Both tables are keyed by type id but their values differ in shape: SUPERSEDED holds an array of
// successor id and reason, UNFIELDED a plain string that ends the sentence "Choose another ...".
const json& refusal_table(const char* name) { return snapshot::literal("flight_type_refusals", name); }

// A function-local static is built on first use, so a hint can be installed even while other
// static objects are still being initialised.
std::function<std::string()>& unknown_type_hint() {
  static std::function<std::string()> hint;
  return hint;
}

}  // namespace

void set_unknown_type_hint(std::function<std::string()> hint) { unknown_type_hint() = std::move(hint); }

// A hint that is not installed and one that throws a std::exception both give empty text, so a
// failing hint cannot replace the refusal sentence it was to be added to.
std::string unknown_type_hint_text() {
  if (!unknown_type_hint()) return "";
  try {
    return unknown_type_hint()();
  } catch (const std::exception&) {
    return "";
  }
}

bool is_refused_aircraft_type(std::string_view type_name) {
  const std::string id(type_name);
  return refusal_table("SUPERSEDED").contains(id) || refusal_table("UNFIELDED").contains(id);
}

// The two refusal tables are tested before the catalogues, so an id listed in either is refused
// even when a catalogue holds it. An id that passes both tables is looked up among planes, then
// helicopters, and the last throw is reached when neither has it.
kestrix::FlyingTypeRef _resolve_aircraft_type(std::string_view type_name) {
  const std::string id(type_name);
  const json& superseded = refusal_table("SUPERSEDED");
  if (auto it = superseded.find(id); it != superseded.end())
    throw PlacementRefusal("Aircraft type " + pyfmt::quoted_given(id) + " is not placed: no country in DCS fields it, and " +
                           (*it)[1].get<std::string>() + ". Use aircraft_type=" +
                           pyfmt::repr((*it)[0].get<std::string>()) + ".");
  const json& unfielded = refusal_table("UNFIELDED");
  if (auto it = unfielded.find(id); it != unfielded.end())
    throw PlacementRefusal("Aircraft type " + pyfmt::quoted_given(id) +
                           " is not placed: no country in DCS fields it, so the Mission Editor offers it for none, "
                           "and it has no fielded successor. Choose another " +
                           it->get<std::string>() + ".");
  // The refresh runs after the table refusals, so a refused id does not cause one, and before both
  // lookups, so these read the catalogues as the refresh leaves them.
  mod_support::refresh();
  if (auto t = kestrix::known_type(kestrix::plane_map(), id)) return t;
  if (auto t = kestrix::known_type(kestrix::helicopter_map(), id)) return t;
  const std::string hint = unknown_type_hint_text();
  throw PlacementRefusal("Aircraft type " + pyfmt::quoted_given(id) +
                         " is in neither the plane nor the helicopter catalogue of the mission model. "
                         "Use list_unit_types(category='plane') or list_unit_types(category='helicopter') to find "
                         "valid type strings." +
                         hint);
}

// A missing id returns null before the mission's map is asked for. An id of 0 is a given id,
// looked up like another number and refused if the map has no such airfield.
kestrix::Airport* _resolve_airport(kestrix::Mission& mission, std::optional<std::int64_t> airdrome_id) {
  if (!airdrome_id) return nullptr;
  kestrix::Terrain& map = mission_map(mission);
  if (kestrix::Airport* a = airport_of(mission, *airdrome_id)) return a;
  throw PlacementRefusal("airdrome_id " + std::to_string(*airdrome_id) + " is not an airfield on " +
                         theater_names::catalog_name(map.type().class_name) + ". Use list_airfields to find valid ids.");
}

// Validation comes first, so the field reads below work on the checked record and not on the raw
// argument. Both forms are handed on as optionals, and coords::position_to_xy settles which one
// counts.
kestrix::Point _point_from_position(kestrix::Mission& mission, const json& position) {
  const json record = mcp::validate(*models::PositionType(), position);
  std::optional<coords::LatLon> lat_lon;
  std::optional<coords::XY> xy;
  // The is_object test leaves the form empty when its key is there but holds null.
  if (auto it = record.find("lat_lon"); it != record.end() && it->is_object())
    lat_lon = coords::LatLon{(*it)["lat"].get<double>(), (*it)["lon"].get<double>()};
  if (auto it = record.find("xy"); it != record.end() && it->is_object())
    xy = coords::XY{(*it)["x"].get<double>(), (*it)["y"].get<double>()};
  kestrix::Terrain& map = mission_map(mission);
  const coords::XY p = coords::position_to_xy(map, lat_lon, xy);
  return map.point(p.x, p.y);
}

// The lead alone decides: a flight whose second unit is "Client" behind a lead of another skill
// gives false, and so does a flight without units.
bool human_led(const kestrix::Group& flight) {
  const std::vector<kestrix::Unit> units = flight.units();
  if (units.empty()) return false;
  const std::string skill = units.front().skill().value_or("");
  return skill == "Client" || skill == "Player";
}

// None covers two cases, a flight without units and a lead without a text type field. An empty
// type string is passed on as it is.
std::optional<std::string> flight_type_id(const kestrix::Group& flight) {
  const std::vector<kestrix::Unit> units = flight.units();
  if (units.empty()) return std::nullopt;
  return text_field(*units.front().node(), "type");
}

// An empty type id is treated like a missing one, so that a message does not end up with a blank
// where the airframe belongs.
std::string airframe_word(const kestrix::Group& flight) {
  auto id = flight_type_id(flight);
  return id && !id->empty() ? *id : "airframe";
}

// Unlike _resolve_aircraft_type this neither refuses nor refreshes: a superseded or unfielded id
// is looked up like the others, and an unknown one gives null.
kestrix::FlyingTypeRef flight_type(const kestrix::Group& flight) {
  auto id = flight_type_id(flight);
  if (!id) return nullptr;
  if (auto t = kestrix::plane_map().find(*id)) return t;
  return kestrix::helicopter_map().find(*id);
}

// A real is tried first, then an integer, which is widened to double. A number stored as text
// gives none, so a caller that must accept text has to parse it itself.
std::optional<double> number_field(const kestrix::Table& t, std::string_view key) {
  const kestrix::Value* v = t.find(kestrix::Key(key));
  if (!v) return std::nullopt;
  if (const double* d = v->if_real()) return *d;
  if (const std::int64_t* i = v->if_integer()) return static_cast<double>(*i);
  return std::nullopt;
}

}  // namespace wendral::flight_common
