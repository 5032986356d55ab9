// The loadout library: payload folders, the file-to-airframe index and each airframe's loadouts.
#include "wendral/mission/loadout_library.h"
#include "wendral/text/bounded_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include "kestrix/lua_table.h"
#include "kestrix/tasks.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/text/log.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::loadout_library {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using ordered_json = nlohmann::ordered_json;

namespace {

// What has been read so far, shared by every function here without a lock. An unset dirs means the
// folders have not been looked up, which differs from a lookup that found none.
struct State {
  std::optional<std::vector<std::string>> dirs;
  std::map<std::string, std::string> index;  // payload file to airframe id
  std::map<std::string, Library, std::less<>> libraries;
  ordered_json failures = ordered_json::array();
};

// The second static registers forget as an install-change callback once, on first use; the comma
// expression only gives the call a value to initialise with.
State& state() {
  static State s;
  static const bool registered = (dcs_paths::on_install_change(forget), true);
  (void)registered;
  return s;
}

// Full paths of the folder's direct children, either subfolders or regular files. Directory
// iteration has no fixed order, so the sort is what makes the choice between equally named
// loadouts repeatable. A missing folder gives an empty list, and an error ends the walk with what
// was gathered.
std::vector<std::string> sorted_entries(const fs::path& folder, bool folders) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (folders ? it->is_directory(ec) : it->is_regular_file(ec)) out.push_back(it->path().string());
  std::sort(out.begin(), out.end());
  return out;
}

const std::vector<std::string>& dirs() {
  State& s = state();
  if (!s.dirs) {
    const dcs_paths::GameFolders folders = dcs_paths::find_game_folders();
    s.dirs = payload_dirs(folders.install, folders.profile);
  }
  return *s.dirs;
}

std::vector<std::string> payload_files(const std::string& folder) {
  std::vector<std::string> out;
  // The length test keeps size() - 4 from wrapping below zero. The suffix is matched in lower case
  // only.
  for (const std::string& f : sorted_entries(folder, false))
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".lua") == 0) out.push_back(f);
  return out;
}

void build_index() {
  State& s = state();
  // A non-empty index counts as complete until forget clears it. If no file could be indexed, the
  // next call scans the folders again.
  if (!s.index.empty()) return;
  for (const std::string& folder : dirs())
    for (const std::string& file : payload_files(folder)) {
      if (s.index.count(file)) continue;
      if (auto airframe = indexed_airframe(file)) s.index[file] = *airframe;
    }
}

// The main-task names a payload file may use as values.
const Table& main_task_names() {
  static const TableRef names = [] {
    TableRef t = Table::make();
    for (const kestrix::MainTask& task : kestrix::main_tasks()) t->set(task.class_name, Value(std::int64_t{task.id}));
    return t;
  }();
  return *names;
}

// Thrown while one file is read and caught in load_payloads, which records it and goes on, so a
// broken file does not cost the airframe its other loadouts.
struct BadFile {
  std::string error;
};

const Table& table_or_missing(const Table& t, const char* key) {
  const Value* v = t.find(key);
  if (!v || !v->table()) throw BadFile{std::string("KeyError: '") + key + "'"};
  return *v->table();
}

// Adds the loadouts of one file to the library.
void read_file(const std::string& path, const std::string& airframe, Library& library) {
  TableRef vars;
  try {
    // Bare task names in the file resolve to their integer ids through main_task_names, which is
    // why default_loadout can compare numbers. The callback answers a name with its own text.
    vars = kestrix::loads(pystr::decode_utf8_or_ansi(pystr::read_file(path)), &main_task_names(),
                          [](const std::string& name) { return Value(name); });
  } catch (const kestrix::LuaSyntaxError& e) {
    log::error("wendral.loadouts", "Error parsing lua file '{}'", path);
    throw BadFile{std::string("LuaSyntaxError: ") + e.what()};
  } catch (const std::runtime_error& e) {
    throw BadFile{std::string("OSError: ") + e.what()};
  }
  const Table& payloads = table_or_missing(*vars, "unitPayloads");
  const Value* type = payloads.find("unitType");
  if (!type) throw BadFile{"KeyError: 'unitType'"};
  const Table& list = table_or_missing(payloads, "payloads");
  // The index took the first line that looked like a unitType, while this is the parsed value. If
  // the two disagree, the file is passed over without being recorded as a failure.
  if (!type->if_text() || *type->if_text() != airframe) return;
  std::vector<std::pair<std::string, TableRef>> found;
  for (const auto& e : list) {
    const Table* loadout = e.value.table();
    const Value* name = loadout ? loadout->find("name") : nullptr;
    if (!name) throw BadFile{"KeyError: 'name'"};
    // Loadouts are collected here first, so an entry without a name can still abort the file
    // before the library is touched. A name that is not text is kept as an empty one.
    found.emplace_back(name->if_text() ? *name->if_text() : std::string(), *e.value.if_table());
  }
  // A file that fails adds nothing; one that reads adds the loadouts whose names are not taken.
  for (auto& [name, loadout] : found)
    if (std::none_of(library.begin(), library.end(), [&](const auto& have) { return have.first == name; }))
      library.emplace_back(name, loadout);
}

}  // namespace

// The order is a precedence, because read_file keeps the first loadout of each name: the profile's
// own payloads beat the install's, and the profile's aircraft mods come last. The install adds
// nothing, not even its MissionEditor folder, unless CoreMods/aircraft exists.
std::vector<std::string> payload_dirs(const std::string& install, const std::string& profile) {
  std::vector<std::string> out;
  if (!profile.empty()) out.push_back((fs::path(profile) / "MissionEditor" / "UnitPayloads").string());
  std::error_code ec;
  if (!install.empty()) {
    const fs::path modules = fs::path(install) / "CoreMods" / "aircraft";
    if (fs::is_directory(modules, ec)) {
      out.push_back((fs::path(install) / "MissionEditor" / "data" / "scripts" / "UnitPayloads").string());
      for (const std::string& m : sorted_entries(modules, true))
        if (fs::is_directory(fs::path(m) / "UnitPayloads", ec)) out.push_back((fs::path(m) / "UnitPayloads").string());
    }
  }
  if (!profile.empty()) {
    const fs::path mods = fs::path(profile) / "Mods" / "Aircraft";
    for (const std::string& m : sorted_entries(mods, true))
      if (fs::is_directory(fs::path(m) / "UnitPayloads", ec)) out.push_back((fs::path(m) / "UnitPayloads").string());
  }
  return out;
}

std::optional<std::string> indexed_airframe(const std::string& path) {
  static const Regex line("\\[\"unitType\"]\\s*=\\s*\"([^\"]*)");
  // A payload file that is no regular file, or past the limit, is no loadout file (it is not opened).
  if (!bounded_file::refusal(path, bounded_file::kMaxLuaTableBytes, "the game's Lua tables").empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string text;
  // Reading stops at the first matching line, so a large file is rarely read whole. For example,
  // ["unitType"] = "F-16C_50" gives F-16C_50, the text up to the closing quote.
  while (std::getline(in, text))
    if (auto m = line.match(text)) return (*m)[1].value_or("");
  return std::nullopt;
}

// The library is cached even when it ends up empty, so an unknown airframe is not searched for
// twice. Later loads leave the returned reference valid, since std::map nodes do not move, but
// forget destroys what it refers to.
const Library& load_payloads(const std::string& airframe) {
  State& s = state();
  build_index();
  if (auto it = s.libraries.find(airframe); it != s.libraries.end()) return it->second;
  Library& library = s.libraries[airframe];
  std::error_code ec;
  for (const std::string& folder : dirs())
    for (const std::string& file : payload_files(folder)) {
      auto at = s.index.find(file);
      // Skips files that gave no airframe, belong to another one, or were deleted after the index
      // was built.
      if (at == s.index.end() || at->second != airframe || !fs::exists(file, ec)) continue;
      try {
        read_file(file, airframe, library);
      } catch (const BadFile& bad) {
        ordered_json entry = ordered_json::object();
        entry["path"] = file;
        entry["error"] = bad.error;
        s.failures.push_back(std::move(entry));
      }
    }
  return library;
}

TableRef loadout_named(const std::string& airframe, std::string_view name) {
  for (const auto& [n, loadout] : load_payloads(airframe))
    if (n == name) return loadout;
  return nullptr;
}

// Library order decides: the first loadout listing the task wins. With tasks {10, 31}, a task_id
// of 31 matches the second entry, and so would a stored 31.0. Loadouts without a tasks table are
// passed over, and null means none matched.
TableRef default_loadout(const std::string& airframe, std::int64_t task_id) {
  for (const auto& [n, loadout] : load_payloads(airframe)) {
    const Value* tasks = loadout->find("tasks");
    if (!tasks || !tasks->table()) continue;
    for (const auto& e : *tasks->table()) {
      const bool match = (e.value.if_integer() && *e.value.if_integer() == task_id) ||
                         (e.value.if_real() && *e.value.if_real() == static_cast<double>(task_id));
      if (match) return loadout;
    }
  }
  return nullptr;
}

const ordered_json& payload_failures() { return state().failures; }

// Clears the three caches together because each is derived from the one before; the next
// load_payloads looks up the folders again.
void forget() {
  State& s = state();
  s.dirs.reset();
  s.index.clear();
  s.libraries.clear();
}

}  // namespace wendral::loadout_library
