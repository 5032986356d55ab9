// set_start_time: the mission's start date and local time of day, as the Mission Editor's date panel sets them.
#include <chrono>
#include <cmath>

#include "wendral/mission/maps/coords.h"
#include "wendral/mission/settings/editor_start_time.h"
#include "wendral/mission/settings/editor_temperature.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/text/pyfmt.h"
#include "wendral/boundary/tool_kinds.h"
#include "wendral/tools/groups/write.h"

namespace wendral::tools::write {

using mcp::json;
using kestrix::Value;

namespace {

// The ranges the argument table leaves to this tool, held with the table's own sentence.
void hold_ranges(const json& params) {
  const tool_kinds::ToolRows* rows = tool_kinds::tool_rows("set_start_time");
  // Without rows for the tool there are no ranges to hold, and the call goes on.
  if (!rows) return;
  for (const auto& [path, arg] : *rows)
    if (params.contains(path) && !params[path].is_null())
      param_kinds::check(path, params[path], arg.kind, std::string(tool_kinds::NOTHING_CHANGED));
}

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// An integer is widened to double, and a value that is no number reads as 0.
double number_of(const Value& v) {
  if (auto i = v.if_integer()) return static_cast<double>(*i);
  if (auto d = v.if_real()) return *d;
  return 0;
}

}  // namespace

// Fills in what the call leaves out from the current start and settles the day before the first
// write, so both refusals thrown here come while the mission is unchanged.
json set_start_time(Session& session, const json& params) {
  kestrix::Mission& m = *session.mission;
  hold_ranges(params);
  kestrix::StartTimeReading now = m.start_time();
  if (!now.time)
    throw WriteRefusal("The mission's start cannot be read (" + now.error +
                       "), so it cannot be changed here. Nothing was changed.");
  const kestrix::StartTime cur = *now.time;
  // A missing argument and a null one are the same: not given.
  auto given = [&](const char* k) -> std::optional<int> {
    if (!params.contains(k) || params[k].is_null()) return std::nullopt;
    return params[k].get<int>();
  };
  const auto hour = given("hour"), minute = given("minute"), second = given("second");
  const auto year = given("year"), month = given("month"), day = given("day");

  int h = hour.value_or(cur.hour);
  // An hour given alone starts that hour: with 09:30:15 stored, hour=14 gives 14:00:00, while
  // minute=45 alone gives 09:45:15.
  int mi = minute ? *minute : hour ? 0 : cur.minute;
  double s = second ? *second : hour ? 0.0 : cur.second;
  const int y = year.value_or(cur.year), mo = month.value_or(cur.month);
  int d = day.value_or(cur.day);
  const bool time_asked = hour || minute || second;

  bool first_note = false;
  // The month's default time applies when the month really changes, the call names no part of the
  // time, and the mission does not mark its time as set. Naming the current month again moves
  // nothing.
  if (month && *month != cur.month && !time_asked && !editor_start_time::modified_time(m)) {
    // The table holds seconds after midnight: 28800 / 3600 is hour 8, with 0 left for minutes and
    // seconds.
    const int t = editor_start_time::DEFAULT_TIME_BY_MONTH().at(*month);
    h = t / 3600;
    mi = (t % 3600) / 60;
    s = t % 60;
    first_note = true;
  }
  std::optional<int> clamped_from;
  // A day carried over from the mission is pulled back to the month's end: the 31st with month=4
  // becomes the 30th. A day the caller named is left for the check below.
  if (!day && d > editor_start_time::days_in_month(y, mo)) {
    clamped_from = d;
    d = editor_start_time::days_in_month(y, mo);
  }
  // The carried-over day fits by now, so this can refuse a day given in the call and no other.
  if (d > editor_start_time::days_in_month(y, mo))
    throw WriteRefusal("day " + std::to_string(d) + " is out of range for the month: month " + std::to_string(mo) +
                       " of " + std::to_string(y) + " has " + std::to_string(editor_start_time::days_in_month(y, mo)) +
                       " days. Nothing was changed.");

  // Marks the time as set, so a later call that changes the month alone keeps it.
  if (time_asked) editor_start_time::set_modified_time(m, true);
  // The start goes in as seconds after midnight: 14:30:00 is 52200. The utc of the reading is
  // passed on as it was.
  editor_start_time::set_start(m, y, mo, d, h * 3600.0 + mi * 60.0 + s, cur.utc);
  session.dirty = true;

  json notes = json::array();
  if (first_note)
    notes.push_back("The start time moved to " + two(h) + ":" + two(mi) +
                    " because the month changed and the time had not been set -- as the Mission Editor does (10:00 "
                    "October-April, 08:00 May-September). Pass hour to set another.");
  if (clamped_from) {
    // Months count from 1 and this array from 0, hence mo - 1 below.
    static const char* const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    notes.push_back("The day moved from " + std::to_string(*clamped_from) + " to " + std::to_string(d) + " " +
                    MONTHS[mo - 1] + " " + std::to_string(y) + ", the last day of that month, because " +
                    MONTHS[mo - 1] + " " + std::to_string(y) + " has no day " + std::to_string(*clamped_from) +
                    ". Pass day to set another.");
  }
  // Must follow set_start, since the allowed temperature range depends on the date just written.
  if (auto moved = editor_temperature::reclamp(m))
    notes.push_back("The temperature was " + pyfmt::format_g(number_of(moved->old_value), 6) +
                    " C, outside the Mission Editor's range for this map on the new date (" +
                    pyfmt::format_g(moved->range.first, 6) + " to " + pyfmt::format_g(moved->range.second, 6) +
                    " C), so it was set to " + pyfmt::format_g(moved->new_value, 6) +
                    " C, as the editor does when the date changes.");

  coords::DateTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  // The fraction goes to microseconds: 12.25 gives second 12 and microsecond 250000.
  t.second = static_cast<int>(std::floor(s));
  t.microsecond = static_cast<int>(std::lround((s - std::floor(s)) * 1e6));
  if (t.microsecond >= 1000000) t.microsecond = 999999;  // a fraction that rounds up stays in its second
  json out = json::object();
  out["start_time"] = coords::mission_time_iso(t);
  if (!notes.empty()) out["notes"] = notes;
  return out;
}

}  // namespace wendral::tools::write
