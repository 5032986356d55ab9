// The loadout library: payload folders, the file-to-airframe index and each airframe's loadouts.
#include "wendral/install/loadout_library.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "kestrix/lua_table.h"
#include "kestrix/tasks.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/unit_payloads.h"
#include "wendral/text/log.h"
#include "wendral/text/pystr.h"

namespace wendral::loadout_library {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using ordered_json = nlohmann::ordered_json;

namespace {

// What is kept for the process. `folders` stays empty until dirs() needs it, and `libraries` owns
// what load_payloads() returns references to. forget() drops those two but leaves `failures`, so
// the failure list outlives a change of install.
struct State {
  std::optional<dcs_paths::GameFolders> folders;
  std::map<std::string, Library, std::less<>> libraries;
  ordered_json failures = ordered_json::array();
};

State& state() {
  static State s;
  static const bool registered = (dcs_paths::on_install_change(forget), true);
  (void)registered;
  return s;
}

std::vector<std::string> dirs() {
  State& s = state();
  if (!s.folders) s.folders = dcs_paths::find_game_folders();
  return payload_dirs(s.folders->install, s.folders->profile);
}

// The main-task names a payload file may use as values.
const Table& main_task_names() {
  // Each main task's class name stands for its integer id, so a tasks entry written as such a name
  // reads as the number default_loadout() compares with.
  static const TableRef names = [] {
    TableRef t = Table::make();
    for (const kestrix::MainTask& task : kestrix::main_tasks()) t->set(task.class_name, Value(std::int64_t{task.id}));
    return t;
  }();
  return *names;
}

// One payload file as this library reads it: why it fails, or its unitType and its loadouts.
struct PayloadFile {
  std::string error;                     // the whole file fails
  std::optional<std::string> unit_type;  // its unitType when that is a text
  struct Row {
    bool named = false;
    std::string name;
    TableRef loadout;
  };
  std::vector<Row> rows;  // every loadout entry in the reader's order
};

struct BadFile {
  std::string error;
};

const Table& table_or_missing(const Table& t, const char* key) {
  const Value* v = t.find(key);
  if (!v || !v->table()) throw BadFile{std::string("KeyError: '") + key + "'"};
  return *v->table();
}

// Failures inside are thrown as BadFile but come back as text in `error`, so files() can keep a
// failed result like a good one and read_file() raises it again.
PayloadFile parse(const std::string& path, const unit_payloads::Bytes& file) {
  PayloadFile out;
  try {
    if (!file.bytes) throw BadFile{"OSError: " + file.refused};
    TableRef vars;
    try {
      vars = kestrix::loads(pystr::decode_utf8_or_ansi(*file.bytes), &main_task_names(),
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
    // A unitType that is not a text leaves unit_type empty, which equals no airframe: read_file()
    // then passes the file over without listing a failure.
    if (type->if_text()) out.unit_type = *type->if_text();
    for (const auto& e : list) {
      const Table* loadout = e.value.table();
      const Value* name = loadout ? loadout->find("name") : nullptr;
      PayloadFile::Row row;
      // An entry that is not a table has no name either, so a named row has its loadout set;
      // default_loadout() counts on that when it follows the pointer. A name that is no text still
      // counts as present.
      row.named = name != nullptr;
      if (name && name->if_text()) row.name = *name->if_text();
      if (const TableRef* t = e.value.if_table()) row.loadout = *t;
      out.rows.push_back(std::move(row));
    }
  } catch (const BadFile& bad) {
    out = PayloadFile{};
    out.error = bad.error;
  }
  return out;
}

unit_payloads::StampedCache<unit_payloads::Bytes, PayloadFile>& files() {
  static unit_payloads::StampedCache<unit_payloads::Bytes, PayloadFile> cache;
  return cache;
}

// Adds the loadouts of one file to the library: a file that fails adds nothing; one that reads adds the
// loadouts whose names are not taken.
void read_file(const std::string& path, const std::string& airframe, Library& library) {
  std::shared_ptr<const PayloadFile> file;
  try {
    file = files().get(path, unit_payloads::read_bytes,
                       [&path](const unit_payloads::Bytes& bytes) { return parse(path, bytes); });
  } catch (const std::runtime_error& e) {
    throw BadFile{std::string("OSError: ") + e.what()};
  }
  if (!file->error.empty()) throw BadFile{file->error};
  // The index goes by the first unitType line in the text, this test by the value the reader got.
  // Where they differ, the file adds nothing and is no failure.
  if (file->unit_type != airframe) return;
  // The names are checked over the whole file before the first loadout is added: with a nameless
  // third entry, the first two must not end up in the library.
  for (const PayloadFile::Row& row : file->rows)
    if (!row.named) throw BadFile{"KeyError: 'name'"};
  for (const PayloadFile::Row& row : file->rows)
    if (std::none_of(library.begin(), library.end(), [&](const auto& have) { return have.first == row.name; }))
      library.emplace_back(row.name, row.loadout);
}

// load_payloads() meets the same bad file again on each call, so a pair of path and error already
// listed is not added twice. One path can have two entries when its error changes.
void fail(const std::string& path, const std::string& error) {
  ordered_json& failures = state().failures;
  for (const auto& f : failures)
    if (f["path"] == path && f["error"] == error) return;
  ordered_json entry = ordered_json::object();
  entry["path"] = path;
  entry["error"] = error;
  failures.push_back(std::move(entry));
}

}  // namespace

// The order matters: load_payloads() keeps the first loadout of a name, so the profile's own
// folder overrides the editor's, then come the modules and last the profile's mods. An empty
// install or profile leaves out its folders.
std::vector<std::string> payload_dirs(const std::string& install, const std::string& profile) {
  std::vector<std::string> out;
  auto first_or = [](const std::vector<std::string>& found, const fs::path& otherwise) {
    return found.empty() ? otherwise.string() : found.front();
  };
  auto add = [&out](const std::vector<std::string>& found) { out.insert(out.end(), found.begin(), found.end()); };
  if (!profile.empty())
    out.push_back(first_or(unit_payloads::folders_matching(profile, {"MissionEditor", "UnitPayloads"}),
                           fs::path(profile) / "MissionEditor" / "UnitPayloads"));
  if (!install.empty()) {
    const std::vector<std::string> modules = unit_payloads::folders_matching(install, {"CoreMods", "aircraft"});
    if (!modules.empty()) {
      out.push_back(first_or(unit_payloads::folders_matching(install, {"MissionEditor", "data", "scripts", "UnitPayloads"}),
                             fs::path(install) / "MissionEditor" / "data" / "scripts" / "UnitPayloads"));
      for (const std::string& m : modules) add(unit_payloads::folders_matching(m, {"*", "UnitPayloads"}));
    }
  }
  if (!profile.empty()) add(unit_payloads::folders_matching(profile, {"Mods", "Aircraft", "*", "UnitPayloads"}));
  return out;
}

std::optional<std::string> indexed_airframe(const std::string& path) { return unit_payloads::indexed_airframe(path); }

// The library is merged anew on every call, which is how changed files are noticed; files() spares
// the parsing of unchanged ones. A bad file is listed and the loop goes on with the next.
const Library& load_payloads(const std::string& airframe) {
  State& s = state();
  Library library;
  for (const std::string& folder : dirs())
    for (const std::string& file : unit_payloads::lua_files(folder)) {
      if (indexed_airframe(file) != airframe) continue;
      try {
        read_file(file, airframe, library);
      } catch (const BadFile& bad) {
        fail(file, bad.error);
      }
    }
  // The library read before is kept while it holds the same loadouts, so what a caller holds stays valid.
  Library& kept = s.libraries[airframe];
  // Assigning into the map's own element keeps its address, and std::map does not move elements
  // when other airframes are added. A caller holding the reference sees the new contents.
  if (kept != library) kept = std::move(library);
  return kept;
}

TableRef loadout_named(const std::string& airframe, std::string_view name) {
  for (const auto& [n, loadout] : load_payloads(airframe))
    if (n == name) return loadout;
  return nullptr;
}

TableRef default_loadout(const std::string& airframe, std::int64_t task_id) {
  for (const auto& [n, loadout] : load_payloads(airframe)) {
    const Value* tasks = loadout->find("tasks");
    if (!tasks || !tasks->table()) continue;
    for (const auto& e : *tasks->table()) {
      // The reader can give a number as an integer or a real, so 11 and 11.0 both match task_id
      // 11; a task held as text does not match.
      const bool match = (e.value.if_integer() && *e.value.if_integer() == task_id) ||
                         (e.value.if_real() && *e.value.if_real() == static_cast<double>(task_id));
      if (match) return loadout;
    }
  }
  return nullptr;
}

const ordered_json& payload_failures() { return state().failures; }

// References returned by load_payloads() end here, as the map's elements are destroyed. The next
// load resolves the folders again.
void forget() {
  State& s = state();
  s.folders.reset();
  s.libraries.clear();
  files().clear();
  unit_payloads::forget();
}

}  // namespace wendral::loadout_library
