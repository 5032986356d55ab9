// set_weather: the mission's weather fields held to the editor's ranges, its fog and dust rules, and presets.
#include <cmath>
#include <stdexcept>

#include "wendral/boundary/tool_kinds.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/ed_weather_presets.h"
#include "wendral/mission/settings/weather_fields.h"
#include "wendral/mission/settings/weather_fog.h"
#include "wendral/mission/settings/weather_load.h"
#include "wendral/mission/settings/editor_temperature.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/groups/write.h"

namespace wendral::tools::write {

using mcp::json;
using kestrix::Table;
using kestrix::Value;

namespace {

// Gives the table under key, putting an empty one there when the key is missing or holds something
// else. Such a value is replaced, so this belongs on write paths; reading goes through find below.
// The second lookup is needed to get at the value now stored in t.
Table& sub(Table& t, std::string_view key) {
  Value* v = t.find(key);
  if (!v || !v->table()) {
    t.set(key, Value(Table::make()));
    v = t.find(key);
  }
  return *v->table();
}

// Follows the keys down without creating anything. The result is null when a key is missing or
// when a value on the way is not a table; the last value may be of any kind.
const Value* find(const Table* t, std::initializer_list<std::string_view> path) {
  const Value* v = nullptr;
  for (std::string_view k : path) {
    if (!t) return nullptr;
    v = t->find(k);
    if (!v) return nullptr;
    t = v->table();
  }
  return v;
}

// Missing values, nil and tables all become JSON null, so a reply field can be filled without
// checking first.
json as_json(const Value* v) {
  if (!v) return nullptr;
  if (auto b = v->if_boolean()) return *b;
  if (auto i = v->if_integer()) return *i;
  if (auto d = v->if_real()) return *d;
  if (auto s = v->if_text()) return *s;
  return nullptr;
}

// Lua's rule of truth: nil and false are false, everything else is true, the number 0 included.
bool truth(const Value* v) {
  if (!v || v->is_nil()) return false;
  if (auto b = v->if_boolean()) return *b;
  return true;
}

// Keeps the caller's kind of number: 5 is stored as an integer, 5.5 as a real.
Value num(const json& j) {
  if (j.is_number_integer()) return Value(j.get<std::int64_t>());
  return Value(j.get<double>());
}

Table& weather_of(kestrix::Mission& m) { return sub(*m.mission, "weather"); }

// Writes the value of one of set_weather's fields at its path in the weather table, making the tables above it.
void write_field(Table& w, std::string_view arg, Value value) {
  const weather_fields::Field& f = weather_fields::field(arg);
  Table* t = &w;
  // Stops one key short of the end: a path of three keys opens two tables, and the last key is set
  // in the second.
  for (std::size_t i = 0; i + 1 < f.path.size(); ++i) t = &sub(*t, f.path[i]);
  t->set(f.path.back(), std::move(value));
}

bool named(const json& p, const char* k) { return p.contains(k) && !p[k].is_null(); }

// The lowest and highest whole values of one of set_weather's arguments, as the tool's rows of the range table hold
// them (the call is checked against the same rows).
std::pair<std::int64_t, std::int64_t> whole_range(std::string_view arg) {
  for (const auto& [path, row] : *tool_kinds::tool_rows("set_weather"))
    if (path == arg) return {row.kind.lo->get<std::int64_t>(), row.kind.hi->get<std::int64_t>()};
  throw std::logic_error("set_weather's rows of the range table hold no " + std::string(arg));
}

// The installation's presets must be there; a name that is not one of them is refused with the list.
void check_preset(const std::string& preset) {
  // The capability is required before the lookup, so a missing catalogue is not reported as a
  // wrong name.
  dcs_paths::require_capability("weather_preset_catalogue");
  if (ed_weather_presets::load().count(preset)) return;
  // The lookup above is by exact name. Lower case serves only the hint about retired names, so
  // "Rain" is refused with the same hint as "rain".
  std::string lowered = pystr::lower(preset), retired;
  for (const char* old : {"clear", "overcast", "fog", "rain", "thunderstorm"})
    if (lowered == old) retired = " -- it was one of this tool's own until 0.9.14, retired so the presets are the Mission Editor's";
  std::string listed;
  for (const std::string& name : ed_weather_presets::names()) listed += (listed.empty() ? "" : ", ") + pyfmt::repr(name);
  if (listed.empty()) listed = "none could be read from the DCS install";
  throw WriteRefusal(pyfmt::quoted_given(preset) + " is not one of DCS's weather presets" + retired +
                     ". Nothing was changed. The presets are: " + listed +
                     ". Or set the fields themselves (visibility_m, the winds, temperature_c, fog, dust).");
}

std::string g(double x) { return pyfmt::format_g(x, 6); }

}  // namespace

json set_weather(Session& session, const json& p) {
  kestrix::Mission& m = *session.mission;

  // Every refusal first: nothing below changes the mission until the request has passed, not even
  // by giving a mission without a weather table an empty one.
  const bool fog_to_be = named(p, "fog") ? p["fog"].get<bool>() : weather_fog::read_by_the_game(m);
  if (named(p, "dust") && p["dust"].get<bool>() && fog_to_be)
    throw WriteRefusal(
        "Dust cannot be switched on while the mission has fog -- the Mission Editor does not allow both. Nothing was "
        "changed. Pass fog=false with dust=true to replace the fog with dust.");
  if (named(p, "preset")) check_preset(p["preset"].get<std::string>());

  if (named(p, "preset") || named(p, "fog") || named(p, "fog_visibility_m")) weather_fog::adopt(m);
  json preset_applied;
  // The preset goes in first so that fields named in the same call are written over it. The
  // weather table is fetched afterwards, so that w refers to the table the preset leaves behind.
  if (named(p, "preset")) preset_applied = weather_load::apply(m, p["preset"].get<std::string>());
  Table& w = weather_of(m);
  json notes = json::array();

  if (named(p, "visibility_m")) {
    const auto [lo, hi] = whole_range("visibility_m");
    // A value outside the row's limits is brought to the nearer one.
    write_field(w, "visibility_m", Value(std::clamp<std::int64_t>(p["visibility_m"].get<std::int64_t>(), lo, hi)));
  }
  for (const char* level : {"ground", "2000", "8000"}) {
    const std::string speed = std::string("wind_") + level + "_speed_ms", dir = std::string("wind_") + level + "_dir";
    if (named(p, speed.c_str())) write_field(w, speed, p[speed].get<double>() < 0 ? Value(0) : num(p[speed]));
    // C++ keeps the sign of the dividend in %, so 360 is added and the remainder taken again: -90
    // gives 270, 450 gives 90 and 360 gives 0.
    if (named(p, dir.c_str())) write_field(w, dir, Value(((p[dir].get<std::int64_t>() % 360) + 360) % 360));
  }
  if (named(p, "temperature_c")) {
    const double given = p["temperature_c"].get<double>();
    auto [stored, range] = editor_temperature::as_typed(m, given);
    sub(w, "season").set("temperature", Value(stored));
    // The note compares the value as given, not as stored, so rounding within the range is not
    // reported. Without a known range there is no note.
    if (range && (given < range->first || given > range->second))
      notes.push_back("temperature_c " + g(given) + " is outside the Mission Editor's range for this map on the "
                      "mission's date, " + g(range->first) + " to " + g(range->second) + " C, so it was set to " +
                      g(stored) + " C, as the editor's control allows. The range follows the date: set_start_time "
                      "first for another season.");
  }
  if (named(p, "fog")) {
    const bool on = p["fog"].get<bool>();
    // The manual fog values are filled in only when fog goes from off to on; fog already on keeps
    // its visibility and thickness. The old flag has to be read before it is overwritten below.
    if (on && !truth(w.find("enable_fog"))) {
      sub(w, "fog").set("visibility", Value(EDITOR_MANUAL_FOG.first));
      sub(w, "fog").set("thickness", Value(EDITOR_MANUAL_FOG.second));
    }
    w.set("enable_fog", Value(on));
  }
  // Comes after the fog switch, so a visibility named in the call replaces the manual default.
  if (named(p, "fog_visibility_m"))
    write_field(w, "fog_visibility_m", Value(p["fog_visibility_m"].get<std::int64_t>()));
  if (named(p, "dust")) {
    const bool on = p["dust"].get<bool>();
    w.set("enable_dust", Value(on));
    if (on && !named(p, "dust_density")) {
      // A missing density counts as 0. Dust switched on without a density is raised to the
      // editor's minimum, and a higher density already stored stays.
      if (kestrix::as_number(w.find("dust_density")).value_or(0) < EDITOR_MIN_DUST) w.set("dust_density", Value(EDITOR_MIN_DUST));
    } else if (!on) {
      w.set("dust_density", Value(0));
    }
  }
  if (named(p, "dust_density")) write_field(w, "dust_density", Value(p["dust_density"].get<std::int64_t>()));

  if (named(p, "preset")) editor_temperature::reclamp(m);
  // Settles what the refusal at the top lets through: fog=true, or a preset with fog, on a mission
  // whose dust is already on. Fog wins and the dust goes.
  if (weather_fog::shown(m).on && truth(w.find("enable_dust"))) {
    w.set("enable_dust", Value(false));
    w.set("dust_density", Value(0));
    notes.push_back("The dust was switched off because the mission now has fog -- the Mission Editor does not allow both.");
  }
  session.dirty = true;

  // Read again after the last write, since the reply reports the mission as it now stands, not the
  // request.
  const weather_fog::Shown fog = weather_fog::shown(m);
  json out = json::object();
  if (!notes.empty()) out["notes"] = notes;
  // Without a preset this is still JSON null, and the key is left out.
  if (preset_applied.is_object() && !preset_applied.empty()) out["preset_applied"] = preset_applied;
  out["visibility_m"] = as_json(find(&w, {"visibility", "distance"}));
  out["wind_ground_ms"] = as_json(find(&w, {"wind", "atGround", "speed"}));
  out["wind_ground_dir"] = as_json(find(&w, {"wind", "atGround", "dir"}));
  out["wind_2000_ms"] = as_json(find(&w, {"wind", "at2000", "speed"}));
  out["wind_8000_ms"] = as_json(find(&w, {"wind", "at8000", "speed"}));
  out["temperature_c"] = as_json(find(&w, {"season", "temperature"}));
  out["clouds_density"] = as_json(find(&w, {"clouds", "density"}));
  out["clouds_base_m"] = as_json(find(&w, {"clouds", "base"}));
  out["fog"] = fog.on;
  out["fog_visibility_m"] = fog.on && fog.visibility ? as_json(&*fog.visibility) : json(nullptr);
  out["dust"] = truth(w.find("enable_dust"));
  return out;
}

}  // namespace wendral::tools::write
