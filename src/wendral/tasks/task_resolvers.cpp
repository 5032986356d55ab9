#include "wendral/tasks/task_resolvers.h"

#include <algorithm>
#include <map>

#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/mission/mission_map.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/text/pyfmt.h"

namespace wendral::task_resolvers {

namespace pk = param_kinds;
namespace tl = task_lookups;

namespace {

// A validation category to the kind word whose sentence reports it.
const std::map<std::string, std::string>& POSITION_KIND_ERRORS() {
  static const std::map<std::string, std::string> table = {
      {"float_type", "number"}, {"float_parsing", "number"}, {"bool_type", "boolean"}};
  return table;
}

std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

std::string sentence_of(const mcp::ErrorEntry& e, const json& value, std::string_view name) {
  std::vector<std::string> loc;
  for (const json& l : e.loc) loc.push_back(l.is_string() ? l.get<std::string>() : l.dump());
  if (!loc.empty() && (loc[0] == "lat_lon" || loc[0] == "xy") && value.is_object() && !value.contains(loc[0]))
    loc.erase(loc.begin());
  std::string path(name);
  for (const std::string& l : loc) path += "." + l;
  if (auto it = POSITION_KIND_ERRORS().find(e.type); it != POSITION_KIND_ERRORS().end())
    return rstrip(pk::fill(pk::sentences().at(it->second), {{"name", path}, {"value!r", pyfmt::repr(e.input)}, {"end", ""}}));
  if (e.type == "missing") return path + " is required.";
  if (e.type == "model_type" || e.type == "dict_type") {
    if (!loc.empty() && loc.back() == "lat_lon")
      return path + " must be {\"lat\": ..., \"lon\": ...}, not " + pyfmt::repr(e.input) + ".";
    if (!loc.empty() && loc.back() == "xy")
      return path + " must be {\"x\": ..., \"y\": ...}, not " + pyfmt::repr(e.input) + ".";
    return path + " must be a position -- " + std::string(models::POSITION_FORMS) + " -- not " +
           pyfmt::repr(e.input) + ".";
  }
  if (e.type == "value_error") return path + ": " + (e.error ? std::string(e.error->what()) : e.msg);
  return path + " is not a position this tool takes: " + std::string(models::POSITION_FORMS) + ".";
}

}  // namespace

json _strict_task_position(const json& value, std::string_view name) {
  try {
    return mcp::validate(*models::PositionType(), value);
  } catch (const mcp::ValidationError& err) {
    std::vector<std::string> seen;
    for (const mcp::ErrorEntry& e : err.errors) {
      std::string s = sentence_of(e, value, name);
      if (std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s);
    }
    std::string text;
    for (const std::string& s : seen) text += (text.empty() ? "" : " ") + s;
    throw pk::WrongKind(text + " " + pk::nothing_was(), std::string(name), value, std::nullopt);
  }
}

coords::XY _task_position_vec2(kestrix::Mission& mission, ParamReads& params, std::string_view task_name) {
  if (!params.contains("position"))
    throw tl::TaskRefusal(std::string(task_name) +
                          " requires a 'position' target param ({lat_lon: {lat, lon}}, {xy: {x, y}}, or flat {lat, "
                          "lon} or {x, y}).");
  const json record = _strict_task_position(params.at("position"), "position");
  std::optional<coords::LatLon> lat_lon;
  std::optional<coords::XY> xy;
  if (auto it = record.find("lat_lon"); it != record.end() && it->is_object())
    lat_lon = coords::LatLon{(*it)["lat"].get<double>(), (*it)["lon"].get<double>()};
  if (auto it = record.find("xy"); it != record.end() && it->is_object())
    xy = coords::XY{(*it)["x"].get<double>(), (*it)["y"].get<double>()};
  if (xy && !lat_lon) return *xy;
  return coords::position_to_xy(mission_map(mission), lat_lon, xy);
}

}  // namespace wendral::task_resolvers
