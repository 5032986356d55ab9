// The Mission Editor's temperature range by map and date, read from the editor defaults table.
#include "wendral/mission/settings/editor_temperature.h"

#include <chrono>
#include <cmath>

#include "mcp/json.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/gamedata/theater_names.h"

namespace wendral::editor_temperature {
namespace {

// Parsed once and kept. A missing data file gives an empty object and a missing member gives a
// null value; `contains` is false on both, so _range_for answers nothing in either case.
const mcp::json& steps_table() {
  static const mcp::json t = [] {
    auto bytes = embedded::find("ed_editor_defaults_data.json");
    if (!bytes) return mcp::json::object();
    // The steps alone: the rest of the table (the default ammunition above all) is not parsed for them.
    const auto steps = snapshot::member_text(*bytes, "TEMPERATURE_STEPS");
    return steps ? mcp::json::parse(*steps) : mcp::json();
  }();
  return t;
}

// With the default rounding mode a tie goes to the even digit, so 0.25 gives 0.2, while as_typed
// rounds the same number up to 0.3.
double round1(double x) { return std::nearbyint(x * 10.0) / 10.0; }

std::optional<double> number(const kestrix::Value& v) {
  if (auto i = v.if_integer()) return static_cast<double>(*i);
  if (auto r = v.if_real()) return *r;
  return std::nullopt;
}

std::optional<std::int64_t> integer_of(const kestrix::Table* t, const char* key) {
  if (!t) return std::nullopt;
  const kestrix::Value* v = t->find(key);
  if (!v) return std::nullopt;
  if (auto i = v->if_integer()) return *i;
  if (auto r = v->if_real()) return static_cast<std::int64_t>(*r);
  return std::nullopt;
}

kestrix::Table* season(const kestrix::Mission& mission) {
  const kestrix::Value* w = mission.mission->find("weather");
  if (!w || !w->table()) return nullptr;
  const kestrix::Value* s = w->table()->find("season");
  return s ? s->table() : nullptr;
}

}  // namespace

std::optional<Range> _range_for(const std::string& theatre, int month, int day) {
  const std::string name = theater_names::catalog_name(theatre);
  const mcp::json& table = steps_table();
  // The key is tested first because reading a missing key of a const JSON object is undefined.
  if (!table.contains(name) || table[name].empty()) return std::nullopt;
  const mcp::json& steps = table[name];
  std::optional<Range> current;
  for (const auto& s : steps) {
    int m = s[0].get<int>(), d = s[1].get<int>();
    // Each step starting on or before the date overwrites the one before it, so the steps must
    // stand in ascending date order.
    if (std::make_pair(m, d) <= std::make_pair(month, day)) current = Range{s[2].get<double>(), s[3].get<double>()};
  }
  // A date before the year's first step belongs to the last step of the year before. With steps at
  // 1 March and 1 December, 15 January takes the December range.
  if (!current) current = Range{steps.back()[2].get<double>(), steps.back()[3].get<double>()};
  return Range{round1(current->first), round1(current->second)};
}

std::optional<std::pair<int, int>> start_month_day(const kestrix::Mission& mission) {
  const kestrix::Value* d = mission.mission->find("date");
  const kestrix::Table* date = d ? d->table() : nullptr;
  auto y = integer_of(date, "Year"), m = integer_of(date, "Month"), dd = integer_of(date, "Day");
  if (!y || !m || !dd) return std::nullopt;
  std::int64_t seconds = integer_of(mission.mission.get(), "start_time").value_or(0);
  using namespace std::chrono;
  sys_days day = sys_days(year(static_cast<int>(*y)) / month(static_cast<unsigned>(*m)) / static_cast<unsigned>(*dd));
  // Rounds down to whole days, also below zero: 90000 seconds moves the date one day on, and -1
  // moves it one day back, where plain division would give 0 and keep the date.
  day += days(seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400));
  year_month_day ymd(day);
  return std::make_pair(static_cast<int>(static_cast<unsigned>(ymd.month())),
                        static_cast<int>(static_cast<unsigned>(ymd.day())));
}

std::optional<Range> editor_range(const kestrix::Mission& mission) {
  auto md = start_month_day(mission);
  if (!md) return std::nullopt;
  return _range_for(mission.terrain ? mission.terrain->name() : std::string(), md->first, md->second);
}

// Rounds to one decimal before clamping, so 12.34 becomes 12.3. The limits have one decimal too,
// so the result keeps that form. Without a range the value is only rounded.
std::pair<double, std::optional<Range>> as_typed(const kestrix::Mission& mission, double value) {
  double v = std::floor(value * 10.0 + 0.5) / 10.0;
  auto range = editor_range(mission);
  if (range) {
    if (v < range->first) v = range->first;
    if (v > range->second) v = range->second;
  }
  return {v, range};
}

// Nothing comes back when the range or the temperature cannot be found, and also when the value
// already lies inside. Unlike as_typed this does not round, so 12.34 inside the range stays 12.34.
std::optional<Moved> reclamp(kestrix::Mission& mission) {
  auto range = editor_range(mission);
  if (!range) return std::nullopt;
  kestrix::Table* s = season(mission);
  if (!s) return std::nullopt;
  kestrix::Value* t = s->find("temperature");
  if (!t) return std::nullopt;
  auto old = number(*t);
  if (!old) return std::nullopt;
  double v = *old;
  if (v < range->first) v = range->first;
  if (v > range->second) v = range->second;
  if (v == *old) return std::nullopt;
  // The old value is taken before the set, because `t` points at the value being replaced.
  Moved moved{*t, v, *range};
  s->set("temperature", v);
  return moved;
}

}  // namespace wendral::editor_temperature
