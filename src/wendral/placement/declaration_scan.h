// The installed game's aircraft declarations: which airframes name a readable V_opt, which name none,
// and which module folder each airframe belongs to. Read as text only, never run.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wendral::ed_cruise_speed {

// One module folder's entry: the folder's name as listed, its folded airframe ids, the V_opt of each
// folded file stem that declared exactly one, and whether its root holds one aircraft family per folder.
struct ModuleEntry {
  std::string name;
  std::set<std::string> members;
  std::map<std::string, double> vopt;
  bool family = true;
};

struct ScanResult {
  std::map<std::string, double> by_name;       // folded airframe id -> V_opt (m/s)
  std::set<std::string> named_no_vopt;         // folded ids named by a file without a readable V_opt
  std::vector<std::pair<std::string, ModuleEntry>> modules;  // folded folder name -> entry, in scan order
  const ModuleEntry* module(std::string_view folded) const;
};

// The five modification times (whole nanoseconds) of autoupdate.cfg and the four roots; none where a
// path cannot be examined.
using Stamp = std::array<std::optional<std::int64_t>, 5>;

// The scan roots below the installation folder, in scan order.
inline constexpr std::array<std::string_view, 4> MODULE_ROOTS = {"CoreMods/aircraft", "Mods/aircraft",
                                                                 "CoreMods/WWII Units", "CoreMods/tech"};

// One declared value: a plain decimal number or a quotient of two, before any Lua comment; else none.
std::optional<double> _number(std::string_view value_text);
// Lower case with everything but a-z and 0-9 removed.
std::string _norm(std::string_view text);

// The child of `dir` called `name`, matched as the game's file system on Windows matches it (ignoring
// ASCII case); a path of several parts is matched part by part. None when no such entry exists.
std::optional<std::filesystem::path> child_ignoring_case(const std::filesystem::path& dir, std::string_view name);

ScanResult _scan_modules(const std::string& install_dir);
Stamp _scan_stamp(const std::string& install_dir);
// The cached scan of the installation, made again when its stamp changed.
const ScanResult& _modules(const std::string& install_dir);
// Empties the scan cache; runs on every install change.
void _forget_scans();

}  // namespace wendral::ed_cruise_speed
