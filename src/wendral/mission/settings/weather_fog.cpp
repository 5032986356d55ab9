// The fog rule shared by set_weather, summarize_mission and the save.
#include "wendral/mission/settings/weather_fog.h"


namespace wendral::weather_fog {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

const Table* weather_of(const kestrix::Mission& mission) {
  const Value* w = mission.mission->find("weather");
  return w ? w->table() : nullptr;
}

// Lua's notion of truth: absent, nil and false read as off, while any other value, even the number
// 0, reads as on.
bool truth(const Value* v) {
  if (!v || v->is_nil()) return false;
  if (auto b = v->if_boolean()) return *b;
  return true;
}

// A mission whose version cannot be read counts as version 0 and so takes the branches for
// missions below 23.
double version_of(const kestrix::Mission& mission) { return mission.version().value_or(0); }

// The old fog value the weather holds, or the mission model's default for it.
Value old_fog_value(const Table* weather, const char* key, double fallback) {
  const Value* fog = weather ? weather->find("fog") : nullptr;
  const Value* v = fog && fog->table() ? fog->table()->find(key) : nullptr;
  if (v && v->is_number()) return *v;
  // A whole fallback becomes an integer value, so the default 25 is not turned into a real.
  return fallback == static_cast<std::int64_t>(fallback) ? Value(static_cast<std::int64_t>(fallback)) : Value(fallback);
}

bool zero(const Value& v) {
  if (auto i = v.if_integer()) return *i == 0;
  if (auto d = v.if_real()) return *d == 0;
  return true;
}

// The editor's manual fog from the old fields: one keyframe, or nothing while the fog is off.
std::optional<Value> derived(const Table* weather) {
  // Nothing here makes the save erase fog2, which is how switched-off fog reaches the saved
  // mission.
  if (!weather || !truth(weather->find("enable_fog"))) return std::nullopt;
  TableRef frame = Table::make();
  frame->set("time", Value(0));
  Value vis = old_fog_value(weather, "visibility", 25), thick = old_fog_value(weather, "thickness", 0);
  // Any zero, including a real 0.0, is written as the integer 0. Other values keep the type they
  // were read with.
  frame->set("visibility", zero(vis) ? Value(0) : vis);
  frame->set("thickness", zero(thick) ? Value(0) : thick);
  TableRef manual = Table::make();
  manual->set(1, Value(frame));
  TableRef fog2 = Table::make();
  fog2->set("mode", Value(4));
  fog2->set("manual", Value(manual));
  return Value(fog2);
}

// Turns a lookup into an optional in which an absent key and a nil value are the same "nothing".
std::optional<Value> held(const Value* v) {
  if (!v || v->is_nil()) return std::nullopt;
  return *v;
}

}  // namespace

bool marked(const Table& weather) {
  const auto& data = weather.meta().data;
  // The object test must come first, because value() throws on JSON that is not an object.
  return data.is_object() && data.value(FOG_SET, false);
}

void mark(Table& weather) {
  if (!weather.meta().data.is_object()) weather.meta().data = nlohmann::ordered_json::object();
  weather.meta().data[FOG_SET] = true;
}

std::optional<Value> fog2_for(const kestrix::Mission& mission) {
  const Table* w = weather_of(mission);
  // From version 23 the old fields decide for a new mission and for an opened one whose weather is
  // marked. An opened, unmarked mission keeps the fog2 it came with, so a save does not alter fog
  // that no tool touched.
  if (version_of(mission) >= 23 && (!mission.opened || (w && marked(*w)))) return derived(w);
  if (!mission.opened) return std::nullopt;
  return held(w ? w->find("fog2") : nullptr);
}

Shown shown(const kestrix::Mission& mission) {
  // A fog2 without a mode decides nothing here, and control falls through to the version and the
  // old switch.
  if (auto f = fog2_for(mission); f && f->table())
    if (const Value* mode = f->table()->find("mode"); mode && !mode->is_nil()) {
      auto m = kestrix::whole_number(mode);
      if (m && *m == 1) return {};
      // Any mode other than 1 is fog on. The values stay absent when there is no keyframe to read
      // them from, and adopt then leaves the matching old fields as they are.
      Shown s{true, std::nullopt, std::nullopt};
      const Value* manual = f->table()->find("manual");
      const Table* frames = manual ? manual->table() : nullptr;
      if (frames && !frames->empty()) {
        const Value* one = frames->find(1);
        // The keyframe under key 1 is preferred; a table with other keys gives its first entry
        // instead.
        const Table* first = one ? one->table() : frames->entry_at(0).value.table();
        if (first) {
          s.visibility = held(first->find("visibility"));
          s.thickness = held(first->find("thickness"));
        }
      }
      return s;
    }
  if (version_of(mission) >= 23) return {};
  const Table* w = weather_of(mission);
  if (!w || !truth(w->find("enable_fog"))) return {};
  return {true, old_fog_value(w, "visibility", 25), old_fog_value(w, "thickness", 0)};
}

// Parts from shown only when fog2 has no mode. For example, an opened, unmarked version 23 mission
// with enable_fog true and no fog2 shows no fog in the editor, yet the answer here is true.
bool read_by_the_game(const kestrix::Mission& mission) {
  if (auto f = fog2_for(mission); f && f->table())
    if (const Value* mode = f->table()->find("mode"); mode && !mode->is_nil()) return shown(mission).on;
  const Table* w = weather_of(mission);
  return truth(w ? w->find("enable_fog") : nullptr);
}

void adopt(kestrix::Mission& mission) {
  Value* held_weather = mission.mission->find("weather");
  if (!held_weather || !held_weather->table()) {
    mission.mission->set("weather", Value(Table::make()));
    held_weather = mission.mission->find("weather");
  }
  Table& w = *held_weather->table();
  // Weather that is already marked keeps its old fields, so a second tool call does not overwrite
  // what the first one set.
  if (!marked(w)) {
    // This must be read before the mark is set: from version 23 the mark makes fog2_for build its
    // answer from the very fields filled in below.
    const Shown s = shown(mission);
    // A switch the file lacked stays absent while it reads as off.
    if (s.on || w.contains("enable_fog")) w.set("enable_fog", Value(s.on));
    if (s.on && (s.visibility || s.thickness)) {
      Value* fog = w.find("fog");
      if (!fog || !fog->table()) {
        w.set("fog", Value(Table::make()));
        fog = w.find("fog");
      }
      if (s.visibility) fog->table()->set("visibility", *s.visibility);
      if (s.thickness) fog->table()->set("thickness", *s.thickness);
    }
  }
  mark(w);
}

void write(const kestrix::Mission& mission, Table& m) {
  Value* weather = m.find("weather");
  if (!weather || !weather->table()) return;
  Table& w = *weather->table();
  // Only an opened mission has its old fog table reshaped; a new one keeps the table it was built
  // with.
  if (mission.opened) {
    // The editor's load drops the fog's density and makes a fog table for a file without one.
    Value* fog = w.find("fog");
    if (fog && fog->table()) {
      fog->table()->erase("density");
    } else {
      TableRef made = Table::make();
      made->set("visibility", Value(0));
      made->set("thickness", Value(0));
      w.set("fog", Value(made));
    }
  }
  const Value* v = m.find("version");
  // The version is taken from the serialised table and may be an integer or a real; anything else
  // counts as 0.
  const double version = v && v->is_number() ? (v->if_integer() ? static_cast<double>(*v->if_integer()) : *v->if_real()) : 0;
  if (version < 23 && !mission.opened) return;
  // The clone keeps the serialised table from sharing its fog2 with the live mission. With no fog2
  // to carry, an old one is removed so that it cannot bring back fog that was switched off.
  if (auto f = fog2_for(mission)) w.set("fog2", f->clone());
  else w.erase("fog2");
}

}  // namespace wendral::weather_fog
