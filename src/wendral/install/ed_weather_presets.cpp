// Reads the weather preset folders flat, applies the editor's load-time fixes, and keeps the catalogue.
#include "wendral/install/ed_weather_presets.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "kestrix/lua_table.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/text/pystr.h"
#include "wendral/text/value_text.h"

namespace wendral::ed_weather_presets {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

std::optional<Catalogue>& cache() {
  static std::optional<Catalogue> c;
  return c;
}

// The folders the cached catalogue was read from: a new installation or profile is read afresh.
std::string& cache_key() {
  static std::string key;
  return key;
}

std::string folders_key() {
  std::string key;
  try {
    key = dcs_paths::find_install_dir().value_or("");
  } catch (const std::exception& e) {
    key = std::string("!") + e.what();
  }
  try {
    key += "\n" + dcs_paths::find_saved_games_dir().value_or("");
  } catch (const std::exception&) {
  }
  return key;
}

std::vector<std::string>& problems() {
  static std::vector<std::string> p;
  return p;
}

// Lua-like truth as the editor's scripts test it: nil, false, zero and an empty text or table are empty.
bool filled(const Value* v) {
  if (!v || v->is_nil()) return false;
  if (auto b = v->if_boolean()) return *b;
  if (auto i = v->if_integer()) return *i != 0;
  if (auto d = v->if_real()) return *d != 0;
  if (auto s = v->if_text()) return !s->empty();
  return !v->table()->empty();
}

Value number_or_zero(const Table* fog, const char* key) {
  const Value* v = fog ? fog->find(key) : nullptr;
  return filled(v) ? *v : Value(0);
}

std::string name_text(const Value& v) { return value_text::printed(v).value_or(""); }

}  // namespace

Table& _fix(Table& preset) {
  if (const Value* t = preset.find("turbulence"); t && t->table() && t->table()->contains("atGround")) {
    preset.set("groundTurbulence", *t->table()->find("atGround"));
    preset.erase("turbulence");
  }
  const Value* fog2 = preset.find("fog2");
  if (!fog2 || !fog2->table() || !fog2->table()->contains("mode")) {
    TableRef made = Table::make();
    const Value* on = preset.find("enable_fog");
    if (on && on->if_boolean() && *on->if_boolean()) {
      const Value* fog = preset.find("fog");
      const Table* old = fog ? fog->table() : nullptr;
      TableRef frame = Table::make();
      frame->set("time", Value(0));
      frame->set("visibility", number_or_zero(old, "visibility"));
      frame->set("thickness", number_or_zero(old, "thickness"));
      TableRef manual = Table::make();
      manual->set(1, Value(frame));
      made->set("mode", Value(4));
      made->set("manual", Value(manual));
    } else {
      made->set("mode", Value(1));
    }
    preset.set("fog2", Value(made));
  }
  if (Value* fog = preset.find("fog"); fog && fog->table()) fog->table()->erase("density");
  const Value* mode = preset.find("fog2")->table()->find("mode");
  const bool no_fog = mode && ((mode->if_integer() && *mode->if_integer() == 1) || (mode->if_real() && *mode->if_real() == 1));
  if (!no_fog) preset.set("enable_dust", Value(false));
  if (!preset.contains("halo")) {
    TableRef halo = Table::make();
    halo->set("preset", Value("off"));
    preset.set("halo", Value(halo));
  }
  return preset;
}

Table& _deep_merge(Table& target, const Table& source) {
  for (const kestrix::Entry& e : source) {
    if (const Table* from = e.value.table()) {
      Value* into = target.find(e.key);
      if (!into || !into->table()) {
        target.set(e.key, Value(Table::make()));
        into = target.find(e.key);
      }
      _deep_merge(*into->table(), *from);
    } else {
      target.set(e.key, e.value);
    }
  }
  return target;
}

Catalogue _read_dir(const std::string& folder, bool game, std::vector<std::string>& found_problems) {
  Catalogue out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::error_code e2;
    if (!entry.is_regular_file(e2)) continue;
    if (pystr::lower(entry.path().extension().string()) != ".lua") continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return pystr::lower(a.string()) < pystr::lower(b.string());
  });
  for (const fs::path& file : files) {
    TableRef vars;
    try {
      vars = kestrix::loads(pystr::decode_utf8_replace(pystr::read_file(file.string())));
    } catch (const std::exception& e) {
      found_problems.push_back(file.filename().string() + ": " + e.what());
      continue;
    }
    const Value* vdata = vars->find("vdata");
    if (!vdata || !vdata->table()) continue;
    Value name;
    if (game && file.filename().string() == "default.lua") name = Value(DEFAULT_WEATHER);
    else if (const Value* n = vdata->table()->find("name")) name = *n;
    if (!filled(&name)) continue;
    TableRef preset = vdata->table()->clone();
    _fix(*preset);
    const Value* dtime = vars->find("dtime");
    if (dtime && dtime->table()) {
      if (const Value* date = dtime->table()->find("date"); date && date->table() && !date->table()->empty())
        preset->set("date", date->clone());
      if (const Value* start = dtime->table()->find("start_time"); start && !start->is_nil())
        preset->set("start_time", *start);
    }
    out[name_text(name)] = preset;
  }
  return out;
}

const Catalogue& load(bool force) {
  static const bool registered = (dcs_paths::on_install_change(reset_cache), true);
  (void)registered;
  std::string key = folders_key();
  if (cache() && !force && key == cache_key()) return *cache();
  cache_key() = std::move(key);
  problems().clear();
  Catalogue catalogue;
  try {
    if (auto root = dcs_paths::find_install_dir()) {
      for (auto& [name, preset] : _read_dir((fs::path(*root) / ED_REL).string(), true, problems()))
        catalogue[name] = preset;
    } else {
      problems().push_back("no DCS install found");
    }
    if (auto profile = dcs_paths::find_saved_games_dir())
      for (auto& [name, preset] : _read_dir((fs::path(*profile) / USER_REL).string(), false, problems()))
        catalogue[name] = preset;
  } catch (const std::exception& e) {
    problems().push_back(e.what());
  }
  cache() = std::move(catalogue);
  return *cache();
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  bool has_default = false;
  for (const auto& [name, _] : load()) {
    if (name == DEFAULT_WEATHER) has_default = true;
    else out.push_back(name);
  }
  if (has_default) out.insert(out.begin(), DEFAULT_WEATHER);
  return out;
}

nlohmann::ordered_json status() {
  const Catalogue& c = load();
  nlohmann::ordered_json out;
  out["presets"] = static_cast<std::int64_t>(c.size());
  out["problems"] = problems();
  return out;
}

void reset_cache() { cache().reset(); }

}  // namespace wendral::ed_weather_presets
