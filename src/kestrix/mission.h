// The mission held as its Lua value tree: the three Lua members, the theatre text and every other member of the archive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace kestrix {

// A fault while reading or writing a mission archive; `step` says where it arose.
struct ArchiveError : std::runtime_error {
  ArchiveError(const std::string& text, std::string step) : std::runtime_error(text), step(std::move(step)) {}
  std::string step;
};

// One archive member kept as the file had it.
struct StoredMember {
  std::string name;
  std::string bytes;
};

class Mission {
 public:
  // A blank mission: the members a new mission holds, on no map yet.
  Mission();

  // Reads a .miz into this mission, replacing everything it held. Throws ArchiveError,
  // LuaSyntaxError or another ordinary fault on content it cannot read.
  void load_file(const std::string& path);

  // Writes the whole archive as a deflate-compressed zip at `path`: options, warehouses, mission,
  // theatre, then every stored member in the file's order. Throws ArchiveError on a write fault.
  // `final_writes` runs on the deep copy of the mission table just before it is written.
  void save(const std::string& path, const std::function<void(Table&)>& final_writes = {}) const;

  // The Lua members' values (each the value of the variable of the member's name).
  TableRef mission;
  TableRef options;
  TableRef warehouses;
  // The `theatre` member's text, and the map's catalogue name the system resolved it to.
  std::string theatre;
  std::string terrain_name;
  // Every other member, in the order the file held them.
  std::vector<StoredMember> members;

  // Bookkeeping, never written to the file.
  TableRef source_mission;                     // the file's own `mission` table, or null
  std::optional<std::int64_t> source_survey;   // the open-time survey's count, or none
  std::optional<bool> modified_time;           // the editor's start-time flag, or none
  nlohmann::ordered_json preserved;            // the last save's preservation report, or null
};

}  // namespace kestrix
