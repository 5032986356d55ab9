// Reading and writing a mission archive: the Lua members into the value tree, every other member kept as the file had it.
#include "kestrix/mission.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "kestrix/lua_table.h"

namespace kestrix {
namespace {

TableRef table() { return Table::make(); }

TableRef side_table(const char* name) {
  auto side = table();
  auto bulls = table();
  bulls->set("x", 0);
  bulls->set("y", 0);
  side->set("bullseye", bulls);
  side->set("nav_points", table());
  side->set("name", name);
  side->set("country", table());
  return side;
}

TableRef result_side() {
  auto t = table();
  t->set("conditions", table());
  t->set("actions", table());
  t->set("func", table());
  return t;
}

TableRef wind_layer() {
  auto t = table();
  t->set("speed", 0);
  t->set("dir", 0);
  return t;
}

TableRef blank_mission_table() {
  auto m = table();
  m->set("requiredModules", table());
  auto date = table();
  date->set("Year", 2016);
  date->set("Day", 21);
  date->set("Month", 6);
  m->set("date", date);
  auto result = table();
  result->set("offline", result_side());
  result->set("total", 0);
  result->set("blue", result_side());
  result->set("red", result_side());
  m->set("result", result);
  m->set("maxDictId", 0);
  auto trig = table();
  for (const char* k : {"actions", "events", "custom", "func", "flag", "conditions", "customStartup", "funcStartup"})
    trig->set(k, table());
  m->set("trig", trig);
  m->set("pictureFileNameN", table());
  m->set("groundControl", table());
  m->set("descriptionBlueTask", "DictKey_descriptionBlueTask_3");
  auto weather = table();
  weather->set("atmosphere_type", 0);
  auto wind = table();
  wind->set("at8000", wind_layer());
  wind->set("at2000", wind_layer());
  wind->set("atGround", wind_layer());
  weather->set("wind", wind);
  weather->set("enable_fog", false);
  auto visibility = table();
  visibility->set("distance", 80000);
  weather->set("visibility", visibility);
  auto fog = table();
  fog->set("thickness", 0);
  fog->set("visibility", 0);
  weather->set("fog", fog);
  auto season = table();
  season->set("temperature", 20);
  weather->set("season", season);
  weather->set("type_weather", 0);
  weather->set("qnh", 760);
  weather->set("cyclones", table());
  weather->set("dust_density", 0);
  weather->set("groundTurbulence", 0);
  weather->set("enable_dust", false);
  auto clouds = table();
  clouds->set("density", 0);
  clouds->set("thickness", 200);
  clouds->set("base", 300);
  clouds->set("iprecptns", 0);
  weather->set("clouds", clouds);
  m->set("weather", weather);
  m->set("theatre", "");
  auto triggers = table();
  triggers->set("zones", table());
  m->set("triggers", triggers);
  auto map = table();
  map->set("centerY", 0);
  map->set("zoom", 1000000);
  map->set("centerX", 0);
  m->set("map", map);
  auto coalitions = table();
  coalitions->set("blue", table());
  coalitions->set("red", table());
  coalitions->set("neutrals", table());
  m->set("coalitions", coalitions);
  m->set("descriptionText", "DictKey_descriptionText_1");
  m->set("pictureFileNameR", table());
  m->set("goals", table());
  m->set("descriptionNeutralsTask", "DictKey_descriptionNeutralsTask_4");
  m->set("descriptionRedTask", "DictKey_descriptionRedTask_2");
  m->set("pictureFileNameB", table());
  auto coalition = table();
  coalition->set("blue", side_table("blue"));
  coalition->set("red", side_table("red"));
  m->set("coalition", coalition);
  m->set("sortie", "DictKey_sortie_5");
  m->set("version", 22);
  m->set("trigrules", table());
  m->set("currentKey", 0);
  m->set("failures", table());
  m->set("forcedOptions", table());
  m->set("start_time", 28800);
  return m;
}

// The five briefing texts of a new mission, empty, under their text keys.
std::string blank_dictionary() {
  auto d = table();
  d->set("DictKey_descriptionText_1", "");
  d->set("DictKey_descriptionRedTask_2", "");
  d->set("DictKey_descriptionBlueTask_3", "");
  d->set("DictKey_descriptionNeutralsTask_4", "");
  d->set("DictKey_sortie_5", "");
  return dumps(Value(d), "dictionary", 1);
}

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};

std::string read_member(zip_t* z, zip_uint64_t index, const std::string& name) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, index, 0, &st) != 0)
    throw ArchiveError(std::string("cannot stat member: ") + zip_strerror(z), "reading member '" + name + "'");
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (!f) throw ArchiveError(std::string("cannot open member: ") + zip_strerror(z), "reading member '" + name + "'");
  std::string bytes(static_cast<size_t>(st.size), '\0');
  zip_int64_t got = st.size ? zip_fread(f, bytes.data(), st.size) : 0;
  zip_fclose(f);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
    throw ArchiveError("cannot read member", "reading member '" + name + "'");
  return bytes;
}

TableRef lua_variable(const std::string& text, const std::string& name) {
  TableRef vars = loads(text);
  const Value* v = vars->find(name);
  if (!v || !v->is_table()) throw ArchiveError("member '" + name + "' assigns no table '" + name + "'", "reading member '" + name + "'");
  return *v->if_table();
}

}  // namespace

Mission::Mission()
    : mission(blank_mission_table()), options(Table::make()), warehouses(Table::make()) {
  auto wh = warehouses;
  wh->set("airports", Table::make());
  wh->set("warehouses", Table::make());
  members.push_back({"l10n/DEFAULT/dictionary", blank_dictionary()});
  members.push_back({"l10n/DEFAULT/mapResource", dumps(Value(Table::make()), "mapResource", 1)});
}

void Mission::load_file(const std::string& path) {
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw ArchiveError("cannot open the archive: " + text, "opening the archive");
  }
  TableRef new_mission, new_options, new_warehouses;
  std::string new_theatre;
  std::vector<StoredMember> new_members;
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* raw = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
    if (!raw) continue;
    std::string name = raw;
    std::string bytes = read_member(z.get(), static_cast<zip_uint64_t>(i), name);
    if (name == "mission") new_mission = lua_variable(bytes, "mission");
    else if (name == "options") new_options = lua_variable(bytes, "options");
    else if (name == "warehouses") new_warehouses = lua_variable(bytes, "warehouses");
    else if (name == "theatre") new_theatre = bytes;
    else new_members.push_back({name, std::move(bytes)});
  }
  if (!new_mission) throw ArchiveError("the archive has no 'mission' member", "reading member 'mission'");
  mission = new_mission;
  options = new_options ? new_options : Table::make();
  warehouses = new_warehouses ? new_warehouses : Table::make();
  if (new_theatre.empty()) {
    if (const Value* t = mission->find("theatre"); t && t->if_text()) new_theatre = *t->if_text();
  }
  theatre = new_theatre;
  members = std::move(new_members);
}

void Mission::save(const std::string& path, const std::function<void(Table&)>& final_writes) const {
  TableRef copy = mission->clone();
  if (final_writes) final_writes(*copy);
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("options", dumps(Value(options), "options", 1));
  out.emplace_back("warehouses", dumps(Value(warehouses), "warehouses", 1));
  out.emplace_back("mission", dumps(Value(copy), "mission", 1));
  out.emplace_back("theatre", theatre);
  for (const auto& m : members) out.emplace_back(m.name, m.bytes);

  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw ArchiveError("cannot create the archive", "writing the archive");
  for (const auto& [name, bytes] : out) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (!src) {
      zip_discard(z);
      throw ArchiveError("cannot buffer member '" + name + "'", "writing the archive");
    }
    zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      zip_source_free(src);
      std::string text = zip_strerror(z);
      zip_discard(z);
      throw ArchiveError("cannot add member '" + name + "': " + text, "writing the archive");
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(z) != 0) {
    std::string text = zip_strerror(z);
    zip_discard(z);
    throw ArchiveError("cannot write the archive: " + text, "writing the archive");
  }
}

}  // namespace kestrix
