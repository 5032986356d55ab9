// The Mission Editor's start-time flag (weather modifiedTime) and its default start time by month.
#pragma once

#include <map>

#include "kestrix/mission.h"

namespace wendral::editor_start_time {

// Seconds after midnight by month number 1 to 12.
const std::map<int, int>& DEFAULT_TIME_BY_MONTH();

// The editor's modifiedTime for this mission.
bool modified_time(const kestrix::Mission& mission);
// Sets the flag from the file's own `mission` table (true when its weather lacks the key).
void remember_file_flag(kestrix::Mission& mission, const kestrix::Table* imp_mission);
void set_modified_time(kestrix::Mission& mission, bool value);
// Writes the flag into the serialised `mission` table's weather, when a flag is recorded.
void write(const kestrix::Mission& mission, kestrix::Table& m);

// The number of days of a month.
int days_in_month(int year, int month);
// Writes the mission's start as that date at that many seconds into the day: as the date and the time of
// day for the local form, as seconds since 1 June 2011 for the old UTC form.
void set_start(kestrix::Mission& mission, int year, int month, int day, double of_day, bool utc);

// The truth of a stored Lua value: nil, false, zero, empty text and an empty table are false.
bool truth(const kestrix::Value& v);

}  // namespace wendral::editor_start_time
