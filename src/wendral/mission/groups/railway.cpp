// The railway-car vocabulary and the train checks that the ground, unit, template, route and catalogue tools run.
#include "wendral/mission/groups/railway.h"

#include <algorithm>
#include <map>

#include "kestrix/mission.h"
#include "wendral/gamedata/ed_vehicles_data.h"
#include "wendral/text/pyfmt.h"
#include "wendral/gamedata/snapshot.h"

namespace wendral::railway {
namespace {

// The mission library's railway cars: type id to display name, from its two railway categories.
const std::map<std::string, std::string>& catalogue() {
  // Built on the first call and kept for the life of the program, so the type set, the display
  // names and the refusals all draw on one table. Rows without a text id are skipped, and emplace
  // keeps the first name when an id comes twice, which favours the Locomotive row.
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> t;
    for (const char* category : {"Locomotive", "Carriage"})
      for (const auto& row : snapshot::literal("railway_cars", category))
        if (row.contains("id") && row["id"].is_string())
          t.emplace(row["id"].get<std::string>(), row.value("name", std::string()));
    return t;
  }();
  return table;
}

std::string quoted_list(const std::vector<std::string>& ids) { return "[" + pyfmt::quoted_list(ids) + "]"; }

std::string display_name(const std::string& id) {
  // An id that is not in the catalogue, or whose name there is empty, is shown as itself, so a
  // message never has a blank name.
  auto it = catalogue().find(id);
  return it == catalogue().end() || it->second.empty() ? id : it->second;
}

}  // namespace

const std::set<std::string>& NO_RAIL_NET() {
  static const std::set<std::string> maps = {"Afghanistan", "MarianaIslands", "MarianaIslandsWWII"};
  return maps;
}

const std::set<std::string>& RAILWAY_CAR_TYPES() {
  static const std::set<std::string> ids = [] {
    // Taken from the catalogue's keys, so every id accepted here is also one that display_name can
    // look up.
    std::set<std::string> s;
    for (const auto& [id, name] : catalogue()) s.insert(id);
    return s;
  }();
  return ids;
}

std::optional<std::string> car_kind(std::string_view type_id) {
  // The kind comes from the vehicle facts and not from the catalogue that decides what a railway
  // car is. A car in the catalogue may therefore have no kind, and callers must allow for none.
  const auto& vehicles = ed_vehicles_data::VEHICLES();
  auto it = vehicles.find(std::string(type_id));
  if (it == vehicles.end() || !it->second.category) return std::nullopt;
  if (*it->second.category == "Locomotive") return "locomotive";
  if (*it->second.category == "Carriage") return "wagon";
  return std::nullopt;
}

std::vector<Car> cars() {
  std::vector<Car> out;
  for (const auto& id : RAILWAY_CAR_TYPES()) out.push_back({id, display_name(id), car_kind(id)});
  std::stable_sort(out.begin(), out.end(), [](const Car& a, const Car& b) {
    // An absent kind compares unequal to "locomotive", so wagons and cars of no kind form one
    // later part, mixed by id. A locomotive "z", a wagon "b" and a car "a" of no kind come out as
    // z, a, b.
    const bool a_later = a.kind != "locomotive", b_later = b.kind != "locomotive";
    if (a_later != b_later) return !a_later;
    return a.id < b.id;  // bytes of UTF-8 order as code points do
  });
  return out;
}

std::string the_cars() {
  std::vector<std::string> locomotives, wagons;
  for (const auto& car : cars()) {
    if (car.kind == "locomotive") locomotives.push_back(pyfmt::repr(car.id));
    else if (car.kind == "wagon") wagons.push_back(pyfmt::repr(car.id));
  }
  auto join = [](const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out;
  };
  return "Locomotives: " + join(locomotives) + ". Wagons: " + join(wagons) + ".";
}

std::string too_many_wagons(std::size_t given) {
  // This only words the refusal. Neither check_wagons nor build compares a length with
  // MOST_WAGONS, so that comparison belongs to the caller.
  return "A train may have at most " + std::to_string(MOST_WAGONS) + " cars in wagons, and " + std::to_string(given) +
         " were given. Nothing was built.";
}

std::vector<std::string> check_wagons(const std::optional<std::vector<std::string>>& wagons) {
  if (!wagons || wagons->empty()) {
    throw RailwayRefusal(
        "A train is its cars: give `wagons`, the cars in order from the front -- a locomotive first, as every train "
        "in DCS's own missions has. " +
        the_cars() + " Nothing was built.");
  }
  // All unknown ids are gathered before the refusal, so that one reply names every one, in the
  // order given and repeated if given twice. The order of the cars is not checked, nor whether a
  // locomotive leads.
  std::vector<std::string> unknown;
  for (const auto& id : *wagons)
    if (!RAILWAY_CAR_TYPES().count(id)) unknown.push_back(id);
  if (!unknown.empty()) {
    throw RailwayRefusal(quoted_list(unknown) + " " + (unknown.size() == 1 ? "is" : "are") + " not a railway car. " +
                         the_cars() + " Nothing was built.");
  }
  return std::vector<std::string>(wagons->begin(), wagons->end());
}

void refuse_railway_car(std::string_view type_id, std::string_view nothing) {
  const std::string id(type_id);
  // Any other type passes without effect, so this can run ahead of every ordinary vehicle request.
  if (!RAILWAY_CAR_TYPES().count(id)) return;
  throw RailwayRefusal(pyfmt::repr(id) + " is a railway car (" + display_name(id) +
                       "). A railway car does not move on its own: it is one of a train's wagons -- "
                       "add_vehicle_group(vehicle_type='Train', wagons=[...]) -- or stands as a static object, which "
                       "add_static places. " +
                       std::string(nothing));
}

bool is_train(const kestrix::Table* group) {
  // A missing group, a group without a units table, an empty list and a first unit that is not a
  // table all answer false instead of failing. Units after the first are not looked at.
  if (!group) return false;
  const kestrix::Value* units = group->find("units");
  if (!units || !units->table()) return false;
  const std::vector<kestrix::Value> list = kestrix::_lua_list(units);
  if (list.empty() || !list.front().table()) return false;
  const kestrix::Value* type = list.front().table()->find("type");
  return type && type->if_text() && *type->if_text() == TRAIN_TYPE;
}

bool is_on_railroads(const std::optional<std::string>& wp_type) {
  if (!wp_type) return false;
  std::string key;
  for (char c : *wp_type) {
    // "ON_RAIL ROADS" becomes "onrailroads" and matches, as does the singular form. Other marks
    // are kept, so "On-Railroads" does not match. Only the letters A to Z are lowered, whatever
    // the locale.
    if (c == ' ' || c == '_') continue;
    key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return key == "onrailroads" || key == "onrailroad";
}

RailwayRefusal on_railroads_refusal() {
  return RailwayRefusal(
      "'On Railroads' is the action of a train's waypoints, and this group is not a train. Nothing was changed.");
}

std::optional<std::string> waypoint_type_for(const kestrix::Table* group, const std::optional<std::string>& asked) {
  // For a train, no type or any accepted spelling gives the exact ON_RAILROADS text, so
  // "on_railroads" comes back as "On Railroads"; another type is refused.
  if (is_train(group)) {
    if (!asked || is_on_railroads(asked)) return std::string(ON_RAILROADS);
    throw RailwayRefusal("A train's waypoints are all 'On Railroads'; " + pyfmt::repr(*asked) +
                         " is not a train's. Nothing was changed.");
  }
  if (is_on_railroads(asked)) throw on_railroads_refusal();
  // A group that is no train gets back what was asked, unchanged, with none still meaning that the
  // route tool picks its default.
  return asked;
}

}  // namespace wendral::railway

#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/groups/naming.h"

namespace wendral::railway {

kestrix::TableRef build(kestrix::Mission& mission, const std::string& name, double x, double y, double heading_deg,
                        const std::vector<std::string>& cars, const std::string& skill, double alt) {
  using kestrix::Table;
  using kestrix::Value;
  // The cars are taken as given, with no check here, so check_wagons has to run before this.
  kestrix::TableRef group = ground_groups::vehicle_group_shape(naming::next_group_id(mission), name, x, y);
  kestrix::TableRef unit = ground_groups::vehicle_unit_shape(naming::next_unit_id(mission),
                                                              naming::unit_name(naming::unit_names(mission), name),
                                                              std::string(TRAIN_TYPE), x, y, heading_deg, skill,
                                                              false);
  // The whole train is one unit: twelve cars make a list of twelve ids on that unit, in order from
  // the front, and not twelve units.
  kestrix::TableRef wagons = Table::make();
  for (const std::string& car : cars) wagons->push_back(Value(car));
  unit->set("wagons", Value(wagons));
  ground_groups::units_of(*group).push_back(Value(unit));
  // The division by 3.6 turns km/h into metres per second, so 20 km/h is passed as about 5.56.
  kestrix::TableRef wp = ground_groups::waypoint_shape(x, y, alt, std::string(ON_RAILROADS),
                                                       TRAIN_SPEED_KMH / 3.6);
  // Written outright after the shape is made, so the waypoint's type is exactly this text whatever
  // the shape put there.
  wp->set("type", Value(std::string(ON_RAILROADS)));
  ground_groups::points_of(*group).push_back(Value(wp));
  return group;
}

}  // namespace wendral::railway
