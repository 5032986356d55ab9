// set_weather: the mission's weather fields held to the editor's ranges, its fog and dust rules, and presets.
#include <cmath>

#include "wendral/install/dcs_paths.h"
#include "wendral/mission/editor_temperature.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/write.h"

namespace wendral::tools::write {

using mcp::json;
using kestrix::Table;
using kestrix::Value;

namespace {

// This key lives in the weather table's metadata, not among its fields. adopt sets it, and without
// it write_fog2 leaves the mission's fog2 record alone.
constexpr const char* kFogSet = "_wendral_fog_set";

// Returns the child table for writing. A missing child is created, and a value that is not a table
// is replaced by an empty one, so call this only once the request may change the mission.
Table& sub(Table& t, std::string_view key) {
  Value* v = t.find(key);
  if (!v || !v->table()) {
    t.set(key, Value(Table::make()));
    v = t.find(key);
  }
  return *v->table();
}

// Follows the keys down without creating anything. A missing key, or a step through something that
// is not a table, gives null; the last value may be of any type.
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

// Nil, tables and a null pointer all become JSON null, so a field the mission lacks is still
// reported.
json as_json(const Value* v) {
  if (!v) return nullptr;
  if (auto b = v->if_boolean()) return *b;
  if (auto i = v->if_integer()) return *i;
  if (auto d = v->if_real()) return *d;
  if (auto s = v->if_text()) return *s;
  return nullptr;
}

// Text is not converted, even when it holds digits; an empty result keeps "no number" distinct
// from a stored 0.
std::optional<double> number(const Value* v) {
  if (!v) return std::nullopt;
  if (auto i = v->if_integer()) return static_cast<double>(*i);
  if (auto d = v->if_real()) return *d;
  return std::nullopt;
}

// Truth as Lua has it: only nil and false are false, so a stored 0 or empty text counts as true.
bool truth(const Value* v) {
  if (!v || v->is_nil()) return false;
  if (auto b = v->if_boolean()) return *b;
  return true;
}

// Keeps a whole number an integer, so a wind speed of 5 is not stored as a real.
Value num(const json& j) {
  if (j.is_number_integer()) return Value(j.get<std::int64_t>());
  return Value(j.get<double>());
}

Table& weather_of(kestrix::Mission& m) { return sub(*m.mission, "weather"); }

bool fog_marked(const Table& w) { return w.meta().data.is_object() && w.meta().data.value(kFogSet, false); }

// The fog the Mission Editor shows: its fog2 record when that has a mode; else no fog from version
// 23 on for an opened file; else the old switch with the old fog table's values.
struct Shown {
  bool on = false;
  // Empty when the record in use holds no number for the field.
  std::optional<Value> visibility, thickness;
};

std::optional<Value> held(const Value* v) {
  if (!v || !v->is_number()) return std::nullopt;
  return *v;
}

Shown shown(const kestrix::Mission& m, const Table& w) {
  const Value* fog2 = w.find("fog2");
  if (fog2 && fog2->table()) {
    const Value* mode = fog2->table()->find("mode");
    if (mode && !mode->is_nil()) {
      // Mode 1 means no fog. Any other non-nil mode counts as fog, even one that is not a number.
      if (number(mode) == 1.0) return {};
      const Value* keys = fog2->table()->find("manual");
      const Table* first = nullptr;
      if (keys && keys->table() && !keys->table()->empty()) {
        // The values come from the keyframe under key 1, or from the table's first entry when that
        // key is missing.
        const Value* one = keys->table()->find(1);
        first = one ? one->table() : keys->table()->entry_at(0).value.table();
      }
      Shown s{true, std::nullopt, std::nullopt};
      if (first) {
        s.visibility = held(first->find("visibility"));
        s.thickness = held(first->find("thickness"));
      }
      return s;
    }
  }
  // A mission without a version counts as 0 and so follows the old fields.
  const double version = m.version().value_or(0);
  // From version 23 on, the old switch still counts for a mission that was not opened from a file:
  // with enable_fog true it falls through to the old fog table.
  if (version >= 23 && (m.opened || !truth(w.find("enable_fog")))) return {};
  if (!truth(w.find("enable_fog"))) return {};
  return {true, held(find(&w, {"fog", "visibility"})), held(find(&w, {"fog", "thickness"}))};
}

// Brings the old fog fields to the fog the editor shows, and marks the fog as set by a tool.
void adopt(const kestrix::Mission& m, Table& w) {
  // Once marked, the old fields already carry the tool's fog, so copying the shown fog over them
  // again is skipped.
  if (!fog_marked(w)) {
    Shown s = shown(m, w);
    w.set("enable_fog", Value(s.on));
    if (s.on) {
      if (s.visibility) sub(w, "fog").set("visibility", Value(*s.visibility));
      if (s.thickness) sub(w, "fog").set("thickness", Value(*s.thickness));
    }
  }
  if (!w.meta().data.is_object()) w.meta().data = json::object();
  w.meta().data[kFogSet] = true;
}

// From version 23 the editor reads the fog from fog2 alone: a tool's fog is written there as the
// editor's manual fog, and a fog switched off leaves no fog2.
void write_fog2(const kestrix::Mission& m, Table& w) {
  // The mark keeps a call that only changes, say, the wind from rewriting a fog record no tool has
  // touched.
  if (m.version().value_or(0) < 23 || !fog_marked(w)) return;
  if (!truth(w.find("enable_fog"))) {
    w.erase("fog2");
    return;
  }
  auto keyframe = Table::make();
  keyframe->set("time", Value(0));
  auto vis = number(find(&w, {"fog", "visibility"})), thick = number(find(&w, {"fog", "thickness"}));
  // A missing, non-numeric or zero value is written as integer 0; otherwise the stored value is
  // copied with its own number type.
  keyframe->set("visibility", vis && *vis ? *find(&w, {"fog", "visibility"}) : Value(0));
  keyframe->set("thickness", thick && *thick ? *find(&w, {"fog", "thickness"}) : Value(0));
  auto manual = Table::make();
  // One keyframe at time 0 under key 1, which is where shown looks first when it reads the fog
  // back.
  manual->set(1, Value(keyframe));
  auto fog2 = Table::make();
  fog2->set("mode", Value(4));
  fog2->set("manual", Value(manual));
  w.set("fog2", Value(fog2));
}

// An argument passed as JSON null counts as not given.
bool named(const json& p, const char* k) { return p.contains(k) && !p[k].is_null(); }

[[noreturn]] void refuse_preset(const std::string& preset) {
  // The installation's presets must be there first; its own refusal names the folder.
  std::string root = dcs_paths::require_capability("weather_preset_catalogue");
  const dcs_paths::Capability& row = dcs_paths::capability_row("weather_preset_catalogue");
  throw dcs_paths::CapabilityUnavailable(
      "I cannot apply the weather preset " + pyfmt::repr(preset) + ": this build of wendral does not yet have the "
      "reader of the Mission Editor's weather presets, so the presets in " + root + "/" + row.path +
      " cannot be read or applied. Nothing was changed. Set the fields themselves (visibility_m, the winds, "
      "temperature_c, fog, dust).",
      row.name, row.affects);
}

std::string g(double x) { return pyfmt::format_g(x, 6); }

}  // namespace

json set_weather(Session& session, const json& p) {
  kestrix::Mission& m = *session.mission;

  // Every refusal first: nothing below changes the mission until the request has passed, not even
  // by giving a mission without a weather table an empty one.
  const Value* held_weather = m.mission->find("weather");
  const Table no_weather;
  const Table& current = held_weather && held_weather->table() ? *held_weather->table() : no_weather;
  // The request's fog outranks the mission's, so fog=false with dust=true passes even when fog is
  // on now.
  const bool fog_to_be = named(p, "fog") ? p["fog"].get<bool>() : shown(m, current).on;
  if (named(p, "dust") && p["dust"].get<bool>() && fog_to_be)
    throw WriteRefusal(
        "Dust cannot be switched on while the mission has fog -- the Mission Editor does not allow both. Nothing was "
        "changed. Pass fog=false with dust=true to replace the fog with dust.");
  if (named(p, "preset")) refuse_preset(p["preset"].get<std::string>());

  Table& w = weather_of(m);
  // This must precede the fog edits below, which rely on enable_fog matching the shown fog. In an
  // opened version 23 mission with enable_fog true but no fog2, adopt sets it to false, so
  // fog=true then gets the default values.
  if (named(p, "preset") || named(p, "fog") || named(p, "fog_visibility_m")) adopt(m, w);
  json notes = json::array();

  if (named(p, "visibility_m")) {
    // Out-of-range values are clamped without a note: 50 becomes 80, and 100000 becomes 80000.
    std::int64_t v = std::clamp<std::int64_t>(p["visibility_m"].get<std::int64_t>(), 80, 80000);
    sub(w, "visibility").set("distance", Value(v));
  }
  static constexpr std::pair<const char*, const char*> levels[] = {
      {"ground", "atGround"}, {"2000", "at2000"}, {"8000", "at8000"}};
  for (const auto& [name, key] : levels) {
    const std::string speed = std::string("wind_") + name + "_speed_ms", dir = std::string("wind_") + name + "_dir";
    if (named(p, speed.c_str())) {
      const json& v = p[speed];
      // A negative speed becomes 0.
      sub(sub(w, "wind"), key).set("speed", v.get<double>() < 0 ? Value(0) : num(v));
    }
    if (named(p, dir.c_str())) {
      // The remainder keeps the sign in C++, hence the added turn: -90 stays -90, becomes 270 and
      // is stored as 270, while 360 becomes 0.
      std::int64_t d = ((p[dir].get<std::int64_t>() % 360) + 360) % 360;
      sub(sub(w, "wind"), key).set("dir", Value(d));
    }
  }
  if (named(p, "temperature_c")) {
    const double given = p["temperature_c"].get<double>();
    auto [stored, range] = editor_temperature::as_typed(m, given);
    sub(w, "season").set("temperature", Value(stored));
    // The limits themselves are in range, and without a known range no note is given.
    if (range && (given < range->first || given > range->second))
      notes.push_back("temperature_c " + g(given) + " is outside the Mission Editor's range for this map on the "
                      "mission's date, " + g(range->first) + " to " + g(range->second) + " C, so it was set to " +
                      g(stored) + " C, as the editor's control allows. The range follows the date: set_start_time "
                      "first for another season.");
  }
  if (named(p, "fog")) {
    const bool on = p["fog"].get<bool>();
    // The defaults apply only when fog goes from off to on; fog already on keeps its values.
    if (on && !truth(w.find("enable_fog"))) {
      sub(w, "fog").set("visibility", Value(EDITOR_MANUAL_FOG.first));
      sub(w, "fog").set("thickness", Value(EDITOR_MANUAL_FOG.second));
    }
    w.set("enable_fog", Value(on));
  }
  // Comes after the switch so that a given visibility replaces the default. It does not turn fog
  // on by itself.
  if (named(p, "fog_visibility_m")) sub(w, "fog").set("visibility", Value(p["fog_visibility_m"].get<std::int64_t>()));
  if (named(p, "dust")) {
    const bool on = p["dust"].get<bool>();
    w.set("enable_dust", Value(on));
    if (on && !named(p, "dust_density")) {
      // Raises a missing or too low density to the minimum and keeps a higher one.
      if (number(w.find("dust_density")).value_or(0) < EDITOR_MIN_DUST) w.set("dust_density", Value(EDITOR_MIN_DUST));
    } else if (!on) {
      w.set("dust_density", Value(0));
    }
  }
  if (named(p, "dust_density")) w.set("dust_density", Value(p["dust_density"].get<std::int64_t>()));

  // Must follow every fog edit and precede the check below, because shown prefers fog2 over the
  // old fields.
  write_fog2(m, w);
  // Fog wins here: fog=true on a mission with dust is not refused above but ends the dust. A
  // mission that already held both is caught too, even if the call named neither.
  if (shown(m, w).on && truth(w.find("enable_dust"))) {
    w.set("enable_dust", Value(false));
    w.set("dust_density", Value(0));
    notes.push_back("The dust was switched off because the mission now has fog -- the Mission Editor does not allow both.");
  }
  session.dirty = true;

  const Shown fog = shown(m, w);
  json out = json::object();
  if (!notes.empty()) out["notes"] = notes;
  // The report is read back from the mission, so it shows stored values: a requested visibility of
  // 50 appears as 80.
  out["visibility_m"] = as_json(find(&w, {"visibility", "distance"}));
  out["wind_ground_ms"] = as_json(find(&w, {"wind", "atGround", "speed"}));
  out["wind_ground_dir"] = as_json(find(&w, {"wind", "atGround", "dir"}));
  out["wind_2000_ms"] = as_json(find(&w, {"wind", "at2000", "speed"}));
  out["wind_8000_ms"] = as_json(find(&w, {"wind", "at8000", "speed"}));
  out["temperature_c"] = as_json(find(&w, {"season", "temperature"}));
  out["clouds_density"] = as_json(find(&w, {"clouds", "density"}));
  out["clouds_base_m"] = as_json(find(&w, {"clouds", "base"}));
  out["fog"] = fog.on;
  // Null while fog is off, even if the old fog table still holds a visibility.
  out["fog_visibility_m"] = fog.on && fog.visibility ? as_json(&*fog.visibility) : json(nullptr);
  out["dust"] = truth(w.find("enable_dust"));
  return out;
}

}  // namespace wendral::tools::write
