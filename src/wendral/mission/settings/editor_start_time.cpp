// The Mission Editor's start-time flag and its default start time by month.
#include "wendral/mission/settings/editor_start_time.h"

#include <chrono>
#include <cmath>

namespace wendral::editor_start_time {
namespace {

// The `modifiedTime` value of a mission table's weather, or null when missing.
const kestrix::Value* file_flag(const kestrix::Table* m) {
  // A null table gives null here, and so does a weather that is missing, empty or not a table.
  // Both callers read null as true.
  if (!m) return nullptr;
  const kestrix::Value* w = m->find("weather");
  if (!w || !w->table() || w->table()->empty()) return nullptr;
  return w->table()->find("modifiedTime");
}

// Whole seconds are stored as an integer, so 28800.0 becomes 28800 while 28800.5 stays real. The
// 9e15 bound keeps the cast inside the range where a double holds every whole number exactly, and
// it sends infinity to the real form.
kestrix::Value seconds_value(double s) {
  if (s == std::floor(s) && std::fabs(s) < 9e15) return kestrix::Value(static_cast<std::int64_t>(s));
  return kestrix::Value(s);
}

}  // namespace

int days_in_month(int year, int month) {
  using namespace std::chrono;
  return static_cast<int>(static_cast<unsigned>(
      year_month_day_last{std::chrono::year{year}, month_day_last{std::chrono::month{static_cast<unsigned>(month)}}}
          .day()));
}

void set_start(kestrix::Mission& mission, int year, int month, int day, double of_day, bool utc) {
  if (utc) {
    using namespace std::chrono;
    // 2 June 2011 at 3600 seconds gives one day, 86400, plus 3600, so 90000. Earlier dates come
    // out negative. The mission's `date` table is left as it is in this form.
    const auto since = sys_days{std::chrono::year{year} / month / day} - sys_days{std::chrono::year{2011} / 6 / 1};
    mission.mission->set("start_time", seconds_value(duration_cast<seconds>(since).count() + of_day));
    return;
  }
  kestrix::Value* date = mission.mission->find("date");
  if (!date || !date->table()) {
    mission.mission->set("date", kestrix::Value(kestrix::Table::make()));
    // Looked up again because the earlier pointer was null or pointed at a value that was not a
    // table.
    date = mission.mission->find("date");
  }
  date->table()->set("Day", kestrix::Value(day));
  date->table()->set("Year", kestrix::Value(year));
  date->table()->set("Month", kestrix::Value(month));
  mission.mission->set("start_time", seconds_value(of_day));
}

const std::map<int, int>& DEFAULT_TIME_BY_MONTH() {
  static const std::map<int, int> t = {{1, 36000}, {2, 36000}, {3, 36000}, {4, 36000},  {5, 28800},  {6, 28800},
                                       {7, 28800}, {8, 28800}, {9, 28800}, {10, 36000}, {11, 36000}, {12, 36000}};
  return t;
}

bool truth(const kestrix::Value& v) {
  switch (v.kind()) {
    case kestrix::Value::Kind::nil: return false;
    case kestrix::Value::Kind::boolean: return *v.if_boolean();
    case kestrix::Value::Kind::integer: return *v.if_integer() != 0;
    case kestrix::Value::Kind::real: return *v.if_real() != 0.0;
    case kestrix::Value::Kind::text: return !v.if_text()->empty();
    case kestrix::Value::Kind::table: return !v.table()->empty();
  }
  return false;
}

bool modified_time(const kestrix::Mission& mission) {
  if (mission.bookkeeping.modified_time) return *mission.bookkeeping.modified_time;
  const kestrix::Value* v = file_flag(mission.bookkeeping.source_mission.get());
  // An explicit nil counts as a missing key and gives true, so it must be tested before truth,
  // which would answer false for it.
  return !v || v->is_nil() ? true : truth(*v);
}

// Once this has run the flag is recorded, so modified_time stops consulting the source file and
// write starts to act.
void remember_file_flag(kestrix::Mission& mission, const kestrix::Table* imp_mission) {
  const kestrix::Value* v = file_flag(imp_mission);
  mission.bookkeeping.modified_time = !v || v->is_nil() ? true : truth(*v);
}

void set_modified_time(kestrix::Mission& mission, bool value) { mission.bookkeeping.modified_time = value; }

// Without a recorded flag the table is left untouched, and a missing weather table is not created
// for it.
void write(const kestrix::Mission& mission, kestrix::Table& m) {
  if (!mission.bookkeeping.modified_time) return;
  kestrix::Value* w = m.find("weather");
  if (!w || !w->table()) return;
  w->table()->set("modifiedTime", *mission.bookkeeping.modified_time);
}

}  // namespace wendral::editor_start_time
