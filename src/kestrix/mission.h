// The mission held as its Lua value trees, with its archive store, and thin typed views over the tree.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include <nlohmann/json.hpp>

#include "kestrix/archive_store.h"
#include "kestrix/terrain.h"
#include "kestrix/value.h"

namespace kestrix {

// The three sides of the mission table's `coalition`, in the order the editor loads them.
inline constexpr std::array<std::string_view, 3> SIDES = {"blue", "red", "neutrals"};

// The five group categories of a country, each the key of its group list, in the order groups are walked.
inline constexpr std::array<std::string_view, 5> GROUP_CATEGORIES = {"plane", "helicopter", "vehicle", "ship",
                                                                      "static"};

// A number stored as an integer or a real, as a double; none for anything else.
std::optional<double> as_number(const Value* v);

// A whole number stored as an integer or as a real without a fraction; none for anything else.
std::optional<std::int64_t> whole_number(const Value* v);

// The metadata key under which the load keeps the text of a name stored as a dictionary key:
// {"key": the stored key, "text": the dictionary's text}.
inline constexpr const char* DICTIONARY_NAME = "dictionary_name";

// The name of a group or unit node as the editor shows it: the dictionary's text while the node still
// stores the key it was read with, else the stored name; none when the name is no text.
std::optional<std::string> shown_name(const Table& node);

// A unit of a group: the table under <group>.units[n].
class Unit {
 public:
  explicit Unit(TableRef node) : node_(std::move(node)) {}
  const TableRef& node() const { return node_; }
  std::optional<std::int64_t> id() const { return whole_number(node_->find("unitId")); }
  std::optional<std::string> name() const;
  std::optional<std::string> skill() const;
  // The map position, when both x and y are numbers.
  std::optional<std::pair<double, double>> position() const;

 private:
  TableRef node_;
};

// A group of a country: the table under <country>.<category>.group[n].
class Group {
 public:
  explicit Group(TableRef node) : node_(std::move(node)) {}
  const TableRef& node() const { return node_; }
  std::optional<std::int64_t> id() const { return whole_number(node_->find("groupId")); }
  std::optional<std::string> name() const;
  // The units of the group's `units` table, in table order (entries that are no tables skipped).
  std::vector<Unit> units() const;
  // The editor's "Hidden On Map" (`hidden`) and late activation (`lateActivation`), each set only by a stored true.
  bool hidden() const;
  bool late_activation() const;

 private:
  TableRef node_;
};

// A country of a side: the table under coalition.<side>.country[n].
class Country {
 public:
  explicit Country(TableRef node) : node_(std::move(node)) {}
  const TableRef& node() const { return node_; }
  std::optional<std::int64_t> id() const;
  std::optional<std::string> name() const;
  // The groups of one category's `group` list, in table order (entries that are no tables skipped).
  std::vector<Group> groups(std::string_view category) const;

 private:
  TableRef node_;
};

// A side of the mission: the table under coalition.<side>.
class Coalition {
 public:
  Coalition(std::string side, TableRef node) : side_(std::move(side)), node_(std::move(node)) {}
  const std::string& side() const { return side_; }
  const TableRef& node() const { return node_; }
  // The stored bullseye, or null when the side has none.
  const Value* bullseye() const { return node_->find("bullseye"); }
  // The countries of the side's `country` table, in table order (entries that are no tables skipped).
  std::vector<Country> countries() const;

 private:
  std::string side_;
  TableRef node_;
};

// The mission's start as a date and time: a local time of the mission's date for files of version 12
// and later, a UTC instant counted from 1 June 2011 for older ones.
struct StartTime {
  int year = 2011, month = 6, day = 1, hour = 0, minute = 0;
  double second = 0;
  bool utc = false;
  friend bool operator==(const StartTime&, const StartTime&) = default;
};

// The start time, or the reason the stored values make none.
struct StartTimeReading {
  std::optional<StartTime> time;
  std::string error;
};

// The values of an integer-keyed table in ascending key order; empty for anything that is no table.
std::vector<Value> _lua_list(const Value* value);
// The same values as they stand in the table, for a walk that only reads them.
std::vector<const Value*> _lua_items(const Value* value);

class Mission {
 public:
  // A blank mission: empty trees and a new mission's archive store.
  Mission();

  // The `mission`, `options` and `warehouses` members' tables.
  TableRef mission;
  TableRef options;
  TableRef warehouses;
  // The text a save writes as the `theatre` member.
  std::string theatre;
  // The path the mission was opened from or last saved to.
  std::string filename;
  // Whether the mission was read from a file (as opposed to built from scratch).
  bool opened = false;
  // Everything of the archive besides the container members.
  ArchiveStore archive;
  // The map the mission lies on (every position goes through its projection), or null while none is resolved.
  std::shared_ptr<Terrain> terrain;

  // What the system keeps on a mission between calls and for the save; never written to the file.
  // A missing value counts as null everywhere.
  struct Bookkeeping {
    TableRef source_mission;                    // the file's own `mission` table as opening read it
    std::optional<std::int64_t> source_survey;  // the open-time survey's count of occurrences not carried
    std::optional<bool> modified_time;          // the editor's start-time flag
    nlohmann::ordered_json preserved;           // the last save's preservation report, or null
    nlohmann::ordered_json save_changes;        // what the last save's steps changed: [{step, changes}]
    std::int64_t last_group_id = 0;             // the highest group id handed out on this mission
    std::int64_t last_unit_id = 0;              // the highest unit id handed out on this mission
    nlohmann::ordered_json added_units = nlohmann::ordered_json::array();  // aircraft added to file flights
    nlohmann::ordered_json clones = nlohmann::ordered_json::array();  // pasted groups: source, clone, ids
    std::set<std::int64_t> removed_unit_ids;    // every unit deleted from this mission so far
    std::set<std::int64_t> unlinked_statics;    // static groups unlinked from a deleted ship
  };
  Bookkeeping bookkeeping;

  // The mission table's `version`, when it is a number.
  std::optional<double> version() const;
  // The side, when the mission table's `coalition` holds a table under its name.
  std::optional<Coalition> coalition(std::string_view side) const;
  // The ids the mission table's `coalitions` lists for a side, in list order.
  std::vector<Value> country_list(std::string_view side) const;
  StartTimeReading start_time() const;
};

}  // namespace kestrix
