// The mission's trees and the typed views over them.
#include "kestrix/mission.h"
#include "kestrix/table_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kestrix {

std::optional<double> as_number(const Value* v) {
  if (!v) return std::nullopt;
  // Integers beyond 2^53 can lose their last digits here, so ids are read through whole_number
  // instead.
  if (auto i = v->if_integer()) return static_cast<double>(*i);
  if (auto d = v->if_real()) return *d;
  return std::nullopt;
}

namespace {

// The tables among a table's values, in entry order.
template <typename View>
std::vector<View> tables_in(const Value* list) {
  std::vector<View> out;
  if (!list || !list->is_table()) return out;
  // Entries that hold no table leave no gap, so an index in the result need not match the key the
  // entry is stored under.
  for (const Entry& e : *list->table())
    if (auto t = e.value.if_table()) out.emplace_back(*t);
  return out;
}

}  // namespace

std::optional<std::int64_t> whole_number(const Value* v) {
  if (!v) return std::nullopt;
  if (auto i = v->if_integer()) return *i;
  // The bound stays just below 2^63, about 9.223e18, because casting a larger real to int64 is
  // undefined. NaN fails the comparison with its own truncation, while infinity passes it and is
  // stopped by the bound. So 12.0 gives 12, and 12.5 gives none.
  if (auto d = v->if_real())
    if (*d == std::trunc(*d) && std::fabs(*d) < 9.2e18) return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

std::optional<std::string> shown_name(const Table& node) {
  auto stored = text_field(node, "name");
  const auto& data = node.meta().data;
  if (stored && data.is_object() && data.contains(DICTIONARY_NAME)) {
    const auto& known = data[DICTIONARY_NAME];
    // The dictionary's text counts only while the recorded key still equals the stored name. Once
    // a tool stores another name the two differ, so the stale metadata is ignored and the new name
    // is returned.
    if (known.value("key", "") == *stored && known.contains("text") && known["text"].is_string())
      return known["text"].get<std::string>();
  }
  return stored;
}

std::optional<std::string> Unit::name() const { return shown_name(*node_); }
std::optional<std::string> Unit::skill() const { return text_field(*node_, "skill"); }

std::optional<std::pair<double, double>> Unit::position() const {
  auto x = as_number(node_->find("x"));
  auto y = as_number(node_->find("y"));
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

std::optional<std::string> Group::name() const { return shown_name(*node_); }
std::vector<Unit> Group::units() const { return tables_in<Unit>(node_->find("units")); }

namespace {
bool stored_true(const Table& t, const char* key) {
  const Value* v = t.find(key);
  // Only a boolean counts: the number 1 or the text "true" reads as not set.
  return v && v->if_boolean() && *v->if_boolean();
}
}  // namespace

bool Group::hidden() const { return stored_true(*node_, "hidden"); }
bool Group::late_activation() const { return stored_true(*node_, "lateActivation"); }

std::optional<std::int64_t> Country::id() const { return whole_number(node_->find("id")); }
std::optional<std::string> Country::name() const { return text_field(*node_, "name"); }

std::vector<Group> Country::groups(std::string_view category) const {
  const Value* c = node_->find(category);
  if (!c || !c->is_table()) return {};
  // A category without a `group` entry passes null on, which tables_in answers with an empty list.
  return tables_in<Group>(c->table()->find("group"));
}

std::vector<Country> Coalition::countries() const {
  std::vector<Country> out;
  const Value* c = node_->find("country");
  if (!c || !c->is_table()) return out;
  for (const Entry& e : *c->table())
    if (auto t = e.value.if_table()) out.emplace_back(*t);
  return out;
}

// The pointers lead into the table's own entries, so they must not be used after the table is
// changed or released. Text keys are dropped and gaps close up: keys 3, 1, "n", 7 give the values
// of 1, 3, 7.
std::vector<const Value*> _lua_items(const Value* value) {
  std::vector<const Value*> out;
  if (!value || !value->is_table()) return out;
  std::vector<const Entry*> entries;
  entries.reserve(value->table()->size());
  for (const Entry& e : *value->table())
    if (e.key.is_integer()) entries.push_back(&e);
  // A list read from a file is mostly in key order already (a route may hold 100,000 points).
  const auto by_key = [](const Entry* a, const Entry* b) { return *a->key.if_integer() < *b->key.if_integer(); };
  // The comparison dereferences the integer of each key without a check, which holds because the
  // loop above kept integer keys only. The sorted check costs one pass and spares the usual list
  // the sort.
  if (!std::is_sorted(entries.begin(), entries.end(), by_key)) std::stable_sort(entries.begin(), entries.end(), by_key);
  out.reserve(entries.size());
  for (const Entry* e : entries) out.push_back(&e->value);
  return out;
}

// Copies the Value objects, so unlike the pointers of _lua_items the result stays usable when the
// table's entries change.
std::vector<Value> _lua_list(const Value* value) {
  const std::vector<const Value*> items = _lua_items(value);
  std::vector<Value> out;
  out.reserve(items.size());
  for (const Value* v : items) out.push_back(*v);
  return out;
}

// Each tree starts as an empty table, not a null reference, because the readers below call find on
// `mission` without checking it.
Mission::Mission()
    : mission(Table::make()), options(Table::make()), warehouses(Table::make()), archive(ArchiveStore::new_store()) {}

std::optional<double> Mission::version() const { return as_number(mission->find("version")); }

std::optional<Coalition> Mission::coalition(std::string_view side) const {
  const Value* c = mission->find("coalition");
  if (!c || !c->is_table()) return std::nullopt;
  const Value* s = c->table()->find(side);
  if (!s || !s->is_table()) return std::nullopt;
  return Coalition(std::string(side), *s->if_table());
}

std::vector<Value> Mission::country_list(std::string_view side) const {
  // This key is `coalitions`, the plain list of ids per side; `coalition`, read above, holds the
  // sides' full trees.
  const Value* c = mission->find("coalitions");
  if (!c || !c->is_table()) return {};
  return _lua_list(c->table()->find(side));
}

// Fills either `time` or `error`: each failure returns early with `time` still empty. The stored
// version picks between two meanings of start_time, a time of day beside a separate date, or
// seconds counted from a fixed instant.
StartTimeReading Mission::start_time() const {
  using namespace std::chrono;
  StartTimeReading r;
  auto s = as_number(mission->find("start_time"));
  if (!s) {
    r.error = "the mission has no start_time";
    return r;
  }
  auto v = version();
  StartTime t;
  // A missing version, or one that is no number, takes the older reading in the else branch.
  if (v && *v > 11) {
    const Value* date = mission->find("date");
    if (date && !date->is_table()) {
      r.error = "the mission's date is not a table";
      return r;
    }
    // Without a date the defaults of StartTime stand, 1 June 2011. A date that is present must
    // supply all three parts.
    if (date) {
      // The two arrays run in step: names[i] is the key whose number goes to parts[i]. A fraction
      // is cut off, so a month of 6.9 becomes 6.
      int* parts[] = {&t.year, &t.month, &t.day};
      const char* names[] = {"Year", "Month", "Day"};
      for (int i = 0; i < 3; ++i) {
        auto n = as_number(date->table()->find(names[i]));
        if (!n) {
          r.error = std::string("the mission's date has no ") + names[i];
          return r;
        }
        // A part no int holds is no calendar date (and converting it would be undefined).
        if (!std::isfinite(*n) || std::fabs(*n) > 1e9) {
          r.error = "the mission's date is no calendar date";
          return r;
        }
        *parts[i] = static_cast<int>(*n);
      }
    }
    // A day has 86400 seconds: past them in either direction the hour is out of 0..23 (and the
    // conversions below would overflow).
    if (!std::isfinite(*s) || std::fabs(*s) >= 86400.0) {
      // When both the date and the time are wrong, the date is the one reported, the same
      // precedence as in the checks further down. ymd.ok() turns down days past the end of the
      // month, such as 31 April.
      year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
      r.error = t.month < 1 || t.month > 12 || t.day < 1 || !ymd.ok()
                    ? "the mission's date is no calendar date"
                    : "the mission's start_time is not a time of day (hour must be in 0..23)";
      return r;
    }
    // For 45296.5 the hour is 12, the minute is 754 - 720 = 34 and the second is 45296.5 - 45240 =
    // 56.5. Only the second keeps the fraction.
    t.hour = static_cast<int>(std::trunc(*s / 3600));
    t.minute = static_cast<int>(std::trunc(*s / 60)) - 60 * t.hour;
    t.second = *s - 60 * std::floor(*s / 60);
    year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
    if (t.month < 1 || t.month > 12 || t.day < 1 || !ymd.ok()) {
      r.error = "the mission's date is no calendar date";
      return r;
    }
    if (t.hour < 0 || t.hour > 23 || t.minute < 0) {
      r.error = "the mission's start_time is not a time of day (hour must be in 0..23)";
      return r;
    }
  } else {
    // The constant is 1 June 2011, 00:00 UTC, in seconds since the Unix epoch, which is what
    // sys_seconds below counts from.
    double total = 1306886400.0 + *s;
    // Seconds from 1 June 2011 that land between the years 1 and 9999; anything else is no date.
    if (!std::isfinite(total) || total < -62135596800.0 || total > 253402300799.0) {
      r.error = "the mission's start_time is no date and time (it counts seconds from 1 June 2011)";
      return r;
    }
    // Rounding down rather than toward zero keeps the fraction `total - whole` from going negative
    // for instants before 1970. A start_time of 90061.5 is one day and 3661.5 seconds, so it gives
    // 2 June 2011, 01:01:01.5.
    double whole = std::floor(total);
    sys_seconds at{seconds{static_cast<long long>(whole)}};
    // floor also rounds down to the day's midnight before 1970, so `at - d` is a time within that
    // day.
    auto d = floor<days>(at);
    year_month_day ymd{d};
    hh_mm_ss<seconds> hms{at - d};
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<int>(hms.hours().count());
    t.minute = static_cast<int>(hms.minutes().count());
    t.second = static_cast<double>(hms.seconds().count()) + (total - whole);
    t.utc = true;
  }
  r.time = t;
  return r;
}

}  // namespace kestrix
