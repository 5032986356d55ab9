// Applies a weather preset as the editor's Load button does: a deep merge over the mission's weather,
// the fog from the preset's fog2, the cloud base on the slider, and the preset's date and start time.
#include "wendral/mission/settings/weather_load.h"

#include <cmath>

#include "kestrix/value_json.h"
#include "wendral/install/ed_cloud_presets.h"
#include "wendral/install/ed_weather_presets.h"
#include "kestrix/errors.h"
#include "wendral/mission/settings/editor_start_time.h"
#include "wendral/mission/settings/section_kinds.h"
#include "wendral/mission/settings/weather_fog.h"
#include "wendral/text/pyfmt.h"

namespace wendral::weather_load {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace presets = ed_weather_presets;


namespace {

// An empty table counts as absent, so a preset with an empty date does not set the date.
bool filled(const Value* v) { return v && v->table() && !v->table()->empty(); }

// The mission's start as the preset leaves it: its date, and its time of day in seconds.
struct Start {
  int year, month, day;
  double of_day;
  bool utc;
  std::int64_t start_seconds = 0;  // the preset's start time, truncated to whole seconds
};

// The closing sentence is true only while every throw comes before apply writes to the mission.
std::string refused(const std::string& name, const std::string& what) {
  return "The weather preset " + pyfmt::repr(name) + " " + what + ", so it cannot be applied. Nothing was changed.";
}

// Starts from the mission's current start and overlays what the preset carries, so a preset with
// only a date keeps the time of day and one with only a start time keeps the date.
Start start_after(const kestrix::Mission& mission, const std::string& name, const Value* date, const Value* start) {
  kestrix::StartTimeReading now = mission.start_time();
  if (!now.time) throw PresetRefused(refused(name, "sets the date or start time of a mission whose start cannot be read (" + now.error + ")"));
  const kestrix::StartTime& cur = *now.time;
  Start s{cur.year, cur.month, cur.day, cur.hour * 3600.0 + cur.minute * 60.0 + cur.second, cur.utc};
  if (filled(date)) {
    auto part = [&](const char* key, int held) {
      const Value* v = date->table()->find(key);
      // A missing part keeps the mission's own: a date with only Month = 6 changes the month and
      // leaves the year and day.
      if (!v) return held;
      auto n = kestrix::as_number(v);
      // The bound keeps the cast to int below in range; a cast of an out-of-range double is
      // undefined.
      if (!n || !std::isfinite(*n) || std::fabs(*n) > 1e6)
        throw PresetRefused(refused(name, std::string("carries a date whose ") + key + " is not a number"));
      return static_cast<int>(std::trunc(*n));
    };
    s.year = part("Year", s.year);
    s.month = part("Month", s.month);
    s.day = part("Day", s.day);
    // The month is tested before days_in_month is called with it. The parts are judged after
    // merging, so a preset's day 31 over a mission's June is refused.
    if (s.month < 1 || s.month > 12 || s.day < 1 || s.day > editor_start_time::days_in_month(s.year, s.month) || s.year < 1)
      throw PresetRefused(refused(name, "carries a date that does not exist"));
  }
  if (start && !start->is_nil()) {
    auto n = kestrix::as_number(start);
    // The limit lies under 2^53, so whole seconds are held exactly in a double and the cast to 64
    // bits cannot overflow.
    if (!n || !std::isfinite(*n) || std::fabs(*n) > 9e15)
      throw PresetRefused(refused(name, "carries a start time that is not a number"));
    const std::int64_t seconds = static_cast<std::int64_t>(std::trunc(*n));
    s.start_seconds = seconds;
    // The remainder takes the sign of the dividend in C++, hence the second step: -3600 gives
    // -3600, then 82800 (23:00), and 90000 gives 3600 (01:00). start_seconds keeps the unwrapped
    // number for the result.
    s.of_day = static_cast<double>(((seconds % 86400) + 86400) % 86400);
  }
  return s;
}

// Whole numbers become integers, so 25.0 is stored as 25; a fraction or a very large number stays
// real.
Value number_value(double v) {
  if (v == std::floor(v) && std::fabs(v) < 9e15) return Value(static_cast<std::int64_t>(v));
  return Value(v);
}

}  // namespace

void _base_as_the_slider_holds_it(Table& clouds) {
  auto base = kestrix::as_number(clouds.find("base"));
  if (!base) return;
  const double step = presets::CLOUD_BASE_STEP_M;
  // In the default rounding mode a half goes to the even neighbour: with a step of 100, a base of
  // 250 becomes 200 and one of 350 becomes 400.
  double snapped = std::nearbyint(*base / step) * step;
  const Value* preset = clouds.find("preset");
  if (preset && preset->if_text() && !preset->if_text()->empty())
    if (auto record = ed_cloud_presets::get(*preset->if_text())) {
      // Rounding moves the base by at most half a step, so one step back is enough for a base that
      // was within the limit. With a maximum of 2560, a base of 2560 rounds to 2600 and comes back
      // to 2500.
      if (record->alt_max_m && snapped > *record->alt_max_m) snapped -= step;
      if (record->alt_min_m && snapped < *record->alt_min_m) snapped += step;
    }
  clouds.set("base", Value(static_cast<std::int64_t>(snapped)));
}

nlohmann::ordered_json apply(kestrix::Mission& mission, const std::string& name) {
  const presets::Catalogue& catalogue = presets::load();
  auto found = catalogue.find(name);
  if (found == catalogue.end()) throw UnknownPreset(name);
  const TableRef preset = found->second->clone();
  // The preset's values are held to the kinds the weather section takes, so that a damaged preset file
  // (a number where a table belongs, a number past the range of a real) is never written into a mission.
  {
    TableRef weather = preset->clone();
    for (const char* key : {"date", "start_time"}) weather->erase(key);
    try {
      // Called only for its exception; the value it returns is not used. The date and start time
      // were taken out of the clone first, since they belong to the mission's start and
      // start_after checks them.
      section_kinds::kept("weather", Value(weather), nullptr);
    } catch (const kestrix::ValueError& e) {
      throw PresetRefused(refused(name, std::string("holds a value of a kind the weather section does not take (") +
                                            e.what() + ")"));
    }
  }
  const Value* date = preset->find("date");
  const Value* start = preset->find("start_time");
  const bool sets_date = filled(date), sets_start = start && !start->is_nil();
  std::optional<Start> after;
  // Worked out here but applied only at the end, so that a bad date or start time is refused while
  // the mission is still untouched.
  if (sets_date || sets_start) after = start_after(mission, name, sets_date ? date : nullptr, start);

  const Value* held = mission.mission->find("weather");
  // This points into the mission's live weather, which is read again further down, so those reads
  // must stay ahead of the set that replaces it.
  const Table* old = held ? held->table() : nullptr;
  TableRef merged = old ? old->clone() : Table::make();
  merged->meta() = kestrix::Metadata{};
  // These three are dropped before the merge, so that where the preset lacks one the mission's old
  // value does not show through.
  for (const char* key : {"enable_fog", "fog", "halo"}) merged->erase(key);
  presets::_deep_merge(*merged, *preset);
  merged->erase("date");
  merged->erase("start_time");
  merged->erase("fileName");
  if (!merged->contains("enable_fog")) merged->set("enable_fog", Value(false));
  if (Value* clouds = merged->find("clouds"); filled(clouds)) _base_as_the_slider_holds_it(*clouds->table());

  // The fog: on exactly when the preset's fog2 has a mode other than 1, with its first keyframe's values
  // over the old fog fields. The mission keeps its own fog2 and fog keys; the save writes fog2 from the fields.
  const Value* fog2 = merged->find("fog2");
  const Value* mode = fog2 && fog2->table() ? fog2->table()->find("mode") : nullptr;
  auto mode_number = kestrix::as_number(mode);
  // A mode that is present but not a number also counts as on; an absent or nil mode is off.
  const bool on = mode && !mode->is_nil() && !(mode_number && *mode_number == 1);
  // The mission's own fog was erased before the merge, so what is found here came from the preset.
  // Without it the values are 25 for visibility and 0 for thickness.
  const Value* preset_fog = merged->find("fog");
  auto fog_value = [&](const char* key, double fallback) {
    const Value* v = preset_fog && preset_fog->table() ? preset_fog->table()->find(key) : nullptr;
    return v && v->is_number() ? *v : number_value(fallback);
  };
  Value visibility = fog_value("visibility", 25), thickness = fog_value("thickness", 0);
  if (on) {
    const Value* manual = fog2->table()->find("manual");
    const Value* frame = manual && manual->table() ? manual->table()->find(1) : nullptr;
    // Without a keyframe under key 1, or where it lacks one of the two values, the value from the
    // old fog fields stands.
    if (frame && frame->table()) {
      if (const Value* v = frame->table()->find("visibility")) visibility = *v;
      if (const Value* t = frame->table()->find("thickness")) thickness = *t;
    }
  }
  const Value* old_fog = old ? old->find("fog") : nullptr;
  // Built on the mission's own fog table, so its other keys survive; density goes, as it does when
  // an opened mission is saved.
  TableRef fog = old_fog && old_fog->table() ? old_fog->table()->clone() : Table::make();
  fog->erase("density");
  fog->set("thickness", thickness);
  fog->set("visibility", visibility);
  merged->set("fog", Value(fog));
  merged->set("enable_fog", Value(on));
  // The merged fog2 has served its purpose and gives way to the mission's own, or to none if it
  // had none.
  if (const Value* own = old ? old->find("fog2") : nullptr) merged->set("fog2", own->clone());
  else merged->erase("fog2");
  // Without the mark, an opened mission from version 23 would save its own old fog2 in place of
  // the preset's fog.
  weather_fog::mark(*merged);

  nlohmann::ordered_json out;
  out["preset"] = name;
  const Value* clouds = merged->find("clouds");
  const Value* cloud_preset = clouds && clouds->table() ? clouds->table()->find("preset") : nullptr;
  out["clouds_preset"] = cloud_preset && !cloud_preset->is_nil() ? kestrix::as_json(*cloud_preset) : nullptr;
  const Value* precipitation = clouds && clouds->table() ? clouds->table()->find("iprecptns") : nullptr;
  out["precipitation"] = precipitation && !precipitation->is_nil() ? kestrix::as_json(*precipitation) : nlohmann::ordered_json(0);
  // The first change to the mission. Any check that can refuse the preset has to stay above this
  // line.
  mission.mission->set("weather", Value(merged));
  if (after) editor_start_time::set_start(mission, after->year, after->month, after->day, after->of_day, after->utc);
  if (sets_date) out["date"] = kestrix::as_json(*date);
  // A preset with a start time has always filled `after`, so the access is valid. The number is
  // the preset's own, not wrapped to a day: 90000 is reported as 90000.
  if (sets_start) out["start_time"] = after->start_seconds;
  return out;
}

}  // namespace wendral::weather_load
