// The game's loadout files: folder and file lookup letter case aside, the kept listings and reads, the
// loadout tools' folders, file choice, reading and merge.
#include "wendral/install/unit_payloads.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kestrix/lua_table.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/text/bounded_file.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::unit_payloads {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Finds loadout files in folders whose letter case may differ from what is asked, reads them and
// merges the user's loadouts over the game's. Lookups go through cached folder listings, sorted by
// folded name, so the results come in a repeatable order. Three caches keyed by path hold the
// listings, the unit type named in a file and the parsed editor files; forget empties them
// together. A caller normally builds the roots, picks the files for one aircraft type, parses them
// with editor_file and then merges the loadouts.
std::string folded(const std::string& name) { return pystr::lower(name); }

// Expects a name that is already folded; an unfolded "X.LUA" would not match.
bool is_lua(const std::string& folded_name) {
  return folded_name.size() >= 4 && folded_name.compare(folded_name.size() - 4, 4, ".lua") == 0;
}

// Lists all or nothing: an error midway discards the entries gathered so far. The listed flag
// tells an empty folder from one that could not be read.
Listing list_folder(const std::string& folder) {
  Listing out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    Listing::Entry e;
    e.path = it->path().string();
    e.folded = folded(it->path().filename().string());
    // Uses its own error code, so one entry whose kind cannot be determined does not end the whole
    // walk. Such an entry stays in the listing as neither folder nor file.
    std::error_code kind;
    e.folder = it->is_directory(kind);
    e.file = !e.folder && it->is_regular_file(kind);
    out.entries.push_back(std::move(e));
  }
  if (ec) return Listing{};
  std::stable_sort(out.entries.begin(), out.entries.end(),
                   [](const Listing::Entry& a, const Listing::Entry& b) { return a.folded < b.folded; });
  out.listed = true;
  return out;
}

// In each cache the first type is what the load step produces and the second is what the lookup
// hands back, so an airframe lookup keeps one short string instead of the file's bytes.
struct Caches {
  StampedCache<Listing, Listing> listings;
  StampedCache<Bytes, std::optional<std::string>> airframes;
  StampedCache<Bytes, EditorFile> editor_files;
};

Caches& caches() {
  static Caches c;
  // The static initialiser runs once, so forget is registered with the first use of the caches and
  // not again on later calls.
  static const bool registered = (dcs_paths::on_install_change(forget), true);
  (void)registered;
  return c;
}

std::shared_ptr<const Listing> listing(const std::string& folder) {
  return caches().listings.get(folder, list_folder, [](const Listing& l) { return l; });
}

// Scans line by line and stops at the first match, which spares parsing the whole file as Lua just
// to learn its unit type.
std::optional<std::string> first_unit_type_line(const Bytes& file) {
  static const Regex line("\\[\"unitType\"]\\s*=\\s*\"([^\"]*)");
  if (!file.bytes) return std::nullopt;
  const std::string& text = *file.bytes;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // The last line may lack a newline; it then ends with the text.
    if (end == std::string::npos) end = text.size();
    if (auto m = line.match(std::string_view(text).substr(at, end - at))) return (*m)[1].value_or("");
    at = end + 1;
  }
  return std::nullopt;
}

EditorFile read_editor_file(const Bytes& file) {
  EditorFile out;
  if (!file.bytes) {
    out.refused = file.refused;
    return out;
  }
  TableRef vars;
  try {
    // Invalid UTF-8 is replaced instead of failing the file, and names in the text are resolved by
    // task_word. Text the parser rejects is reported through lua_code, separately from a file that
    // was refused for reading.
    vars = kestrix::loads(pystr::decode_utf8_replace(*file.bytes), nullptr,
                          [](const std::string& name) { return task_word(name); });
  } catch (const kestrix::LuaSyntaxError&) {
    out.lua_code = true;
    return out;
  }
  const Table* unit_payloads = kestrix::child_table(vars.get(), "unitPayloads");
  const Table* payloads = kestrix::child_table(unit_payloads, "payloads");
  // A file that parses but holds no payloads table gives no loadouts and sets neither flag.
  if (!payloads) return out;
  // The pointers lead into the table that vars owns, so vars must stay alive until the loop below
  // has run.
  std::vector<std::pair<std::int64_t, const Value*>> order;
  for (const kestrix::Entry& e : *payloads) {
    const std::int64_t* i = e.key.if_integer();
    // Entries are ordered by integer key, and other keys get 2 to the power of 30 so that they
    // normally come last in their own order. Keys 2, "x", 1 give 1, 2, "x".
    order.emplace_back(i ? *i : std::int64_t{1} << 30, &e.value);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [k, v] : order)
    if (const TableRef* t = v->if_table(); t && *t) out.loadouts.push_back(*t);
  return out;
}

}  // namespace

// ---- The caching rule ---------------------------------------------------------------------------------

std::optional<Stamp> stamp_of(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return std::nullopt;
  Stamp s;
  if (fs::is_regular_file(status)) {
    s.size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
  }
  const fs::file_time_type when = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  s.mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  return s;
}

// True once the last change is at least three seconds old. A file changed just now could change
// again without its time visibly moving; a time in the future also counts as unsettled.
bool settled(const Stamp& stamp) {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       fs::file_time_type::clock::now().time_since_epoch())
                       .count();
  return stamp.mtime_ns <= now - std::int64_t{3'000'000'000};
}

// Turns only a refusal into a value. Other exceptions, such as a file that cannot be opened, pass
// to the caller: indexed_airframe catches system errors, editor_file does not.
Bytes read_bytes(const std::string& path) {
  Bytes out;
  try {
    out.bytes = pystr::read_file(path);
  } catch (const bounded_file::Refused& e) {
    out.refused = e.what();
  }
  return out;
}

// ---- Folders and files ------------------------------------------------------------------------------

std::vector<std::string> folders_matching(const std::string& base, const std::vector<std::string>& levels) {
  // Each candidate carries the folded names chosen so far as its sort key. Every level replaces
  // the set with the matching subfolders, so one level without a match leaves nothing, and no
  // levels at all return the base itself.
  std::vector<std::pair<std::vector<std::string>, std::string>> found = {{{}, base}};
  for (const std::string& level : levels) {
    const std::string want = level == "*" ? level : folded(level);
    std::vector<std::pair<std::vector<std::string>, std::string>> next;
    for (const auto& [key, folder] : found)
      for (const Listing::Entry& sub : listing(folder)->entries) {
        if (!sub.folder) continue;
        const std::string name = fs::path(sub.path).filename().string();
        // A "*" accepts any subfolder except those starting with a dot; any other level must equal
        // the folded name. So "coremods" on disk satisfies "CoreMods".
        if (level == "*" ? name.empty() || name[0] == '.' : sub.folded != want) continue;
        std::vector<std::string> k = key;
        k.push_back(sub.folded);
        next.emplace_back(std::move(k), sub.path);
      }
    found = std::move(next);
  }
  // Compares level by level, not as joined text, so a separator character cannot affect the order.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& [k, p] : found) out.push_back(std::move(p));
  return out;
}

std::vector<std::string> lua_files(const std::string& folder) {
  std::vector<std::string> out;
  for (const Listing::Entry& e : listing(folder)->entries)
    if (e.file && is_lua(e.folded)) out.push_back(e.path);
  return out;
}

std::optional<std::string> indexed_airframe(const std::string& path) {
  try {
    return *caches().airframes.get(path, read_bytes, first_unit_type_line);
  } catch (const std::system_error&) {
    return std::nullopt;  // a file that cannot be opened names no airframe
  }
}

std::optional<std::string> file_for_type(const std::string& folder, const std::string& aircraft_type) {
  // Holding the shared pointer keeps this listing alive even if the cache is emptied during the
  // search.
  const std::shared_ptr<const Listing> files = listing(folder);
  // File names are tried first because that needs no reading. Only then is the unit type inside
  // each Lua file compared, and that comparison is case-sensitive.
  const std::string wanted = folded(aircraft_type + ".lua");
  for (const Listing::Entry& e : files->entries)
    if (e.file && e.folded == wanted) return e.path;
  for (const Listing::Entry& e : files->entries)
    if (e.file && is_lua(e.folded) && indexed_airframe(e.path) == aircraft_type) return e.path;
  return std::nullopt;
}

// ---- The loadout tools' library -------------------------------------------------------------------------

std::vector<std::string> library_roots(const std::string& install, const std::optional<std::string>& profile) {
  std::vector<std::string> out;
  const std::vector<std::string> own = folders_matching(install, {"MissionEditor", "data", "scripts", "UnitPayloads"});
  // If the editor's folder is not found, its expected path is still added, so the first root is
  // always the game's own library.
  out.push_back(own.empty() ? (fs::path(install) / "MissionEditor" / "data" / "scripts" / "UnitPayloads").string()
                            : own.front());
  auto add = [&out](const std::vector<std::string>& found) { out.insert(out.end(), found.begin(), found.end()); };
  // The order of the groups decides precedence, because library_files lets a later root win. The
  // profile's mods therefore come last.
  add(folders_matching(install, {"CoreMods", "*", "*", "UnitPayloads"}));
  add(folders_matching(install, {"CoreMods", "*", "UnitPayloads"}));
  add(folders_matching(install, {"Mods", "*", "*", "UnitPayloads"}));
  if (profile) add(folders_matching(*profile, {"Mods", "*", "*", "UnitPayloads"}));
  return out;
}

LibraryFiles library_files(const std::vector<std::string>& roots, const std::optional<std::string>& user_dir,
                           const std::string& aircraft_type) {
  LibraryFiles out;
  for (const std::string& root : roots)
    if (auto f = file_for_type(root, aircraft_type)) out.game_file = f;
  if (user_dir) out.user_file = file_for_type(*user_dir, aircraft_type);
  return out;
}

// A known task name becomes its integer id. An unknown name, or a table that throws when fetched,
// yields the name itself as text, so the loadout can still be read.
Value task_word(const std::string& name) {
  try {
    const auto& ids = ed_export_data::TASK_IDS();
    if (auto it = ids.find(name); it != ids.end()) return Value(std::int64_t{it->second});
  } catch (const std::exception&) {
  }
  return Value(name);
}

std::shared_ptr<const EditorFile> editor_file(const std::string& path) {
  return caches().editor_files.get(path, read_bytes, read_editor_file);
}

// A user loadout replaces each game row with an equal name, in place, and is appended if there is
// none. Game A, B with user B, C gives A, user B, C. Two loadouts without a name count as equal.
// The rows must not be null, since they are dereferenced unchecked.
std::vector<TableRef> editor_loadouts_merged(std::vector<TableRef> game, const std::vector<TableRef>& user) {
  for (const TableRef& loadout : user) {
    const Value* name = loadout->find("name");
    bool placed = false;
    for (TableRef& row : game) {
      const Value* other = row->find("name");
      const bool same = (!name && !other) || (name && other && *name == *other);
      if (same) {
        row = loadout;
        placed = true;
      }
    }
    if (!placed) game.push_back(loadout);
  }
  return game;
}

// Empties the three caches together, since airframes and editor files are reached through the
// listings and should not outlast them. It is also the callback registered for a change of
// install.
void forget() {
  Caches& c = caches();
  c.listings.clear();
  c.airframes.clear();
  c.editor_files.clear();
}

}  // namespace wendral::unit_payloads
