// libFuzzer target: a mission's text, whatever numbers it holds, goes through the picture's scene and renderer for
// three areas (the whole mission, its first group, a point on its first unit) and gives a picture of the width
// asked with a finite scale, never undefined behaviour.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestrix/lua_table.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/picture/map_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrix::TableRef vars;
  try {
    vars = kestrix::loads(text);
  } catch (const kestrix::LuaSyntaxError&) {
    return 0;
  }
  const kestrix::Value* table = vars->find("mission");
  if (!table || !table->if_table()) return 0;
  auto mission = wendral::model_rules::new_mission();
  mission->theatre = "Caucasus";
  mission->mission = *table->if_table();
  mission->mission->set("theatre", "Caucasus");

  wendral::picture::MapRequest request;
  request.layers = wendral::picture::default_layers();
  request.layers.push_back("threat_rings");
  request.width_px = 256;
  std::vector<wendral::picture::Area> areas(1);
  for (const wendral::naming::GroupRecord& g : wendral::naming::all_groups(*mission)) {
    wendral::picture::Area group;
    group.kind = wendral::picture::Area::Kind::Group;
    group.group_id = g.group.id().value_or(0);
    areas.push_back(group);
    for (const kestrix::Unit& u : g.group.units())
      if (auto pos = u.position(); pos && std::isfinite(pos->first) && std::isfinite(pos->second)) {
        wendral::picture::Area point;
        point.kind = wendral::picture::Area::Kind::Point;
        point.x = pos->first;
        point.y = pos->second;
        point.radius_m = 5000;
        areas.push_back(point);
        break;
      }
    break;
  }
  for (const wendral::picture::Area& area : areas) {
    request.area = area;
    const wendral::picture::MapPicture picture = wendral::picture::draw_map(*mission, request);
    if (picture.width_px != 256 || picture.png.empty()) __builtin_trap();
    if (!picture.record["metres_per_px"].is_number() || !std::isfinite(picture.record["metres_per_px"].get<double>()))
      __builtin_trap();
  }
  return 0;
}
