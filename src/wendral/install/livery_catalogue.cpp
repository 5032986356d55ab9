// The livery catalogue: Liveries folders of the install and the profile, each livery's description.lua read
// with the Lua data reader; what cannot be read is left out and listed.
#include "wendral/install/livery_catalogue.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "kestrix/errors.h"
#include "kestrix/lua_table.h"
#include "kestrix/zip_archive.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/parallel_read.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::livery_catalogue {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::Value;
using ordered_json = nlohmann::ordered_json;

namespace {

std::optional<Catalogue>& held() {
  static std::optional<Catalogue> c;
  return c;
}

ordered_json& failures() {
  static ordered_json list = ordered_json::array();
  return list;
}

// The last component of a path written with either separator.
std::string last_component(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  const auto at = path.rfind('\\');
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string without_zip(std::string s) {
  for (auto at = s.find(".zip"); at != std::string::npos; at = s.find(".zip")) s.erase(at, 4);
  return s;
}

// A failure of the reading of one description, with the kind name the entry shows.
struct ReadFailure {
  std::string kind, message;
};

std::int64_t order_of(const Value* v) {
  if (!v || v->is_nil()) return 0;
  if (auto i = v->if_integer()) return *i;
  if (auto b = v->if_boolean()) return *b ? 1 : 0;
  if (auto d = v->if_real()) {
    if (!std::isfinite(*d)) throw ReadFailure{"ValueError", "order is not a finite number"};
    return static_cast<std::int64_t>(std::trunc(*d));
  }
  if (auto s = v->if_text()) {
    const std::string t = pystr::strip(*s);
    static const Regex whole("[+-]?[0-9]+");
    if (!t.empty() && t.size() < 19 && whole.full_match(t)) return std::stoll(t);
    return 0;
  }
  throw ReadFailure{"TypeError", "order is a table, not a number"};
}

Livery record_of(const Table& vars, const std::string& path) {
  const std::string folder = without_zip(last_component(path));
  Livery l;
  l.id = pystr::lower(folder);
  const Value* name = vars.find("name");
  if (!name || name->is_nil()) l.name = folder;
  else if (auto s = name->if_text()) l.name = *s;
  else throw ReadFailure{"TypeError", "name is not a text"};
  if (const Value* countries = vars.find("countries"); countries && !countries->is_nil()) {
    const Table* t = countries->table();
    if (!t) throw ReadFailure{"TypeError", "countries is not a table"};
    std::set<std::string> set;
    for (const auto& e : *t) {
      if (auto s = e.value.if_text()) set.insert(*s);
      else throw ReadFailure{"TypeError", "countries holds a value that is not a text"};
    }
    l.countries = std::move(set);
  }
  const std::int64_t order = order_of(vars.find("order"));
  if (folder != "default") l.order = order;
  return l;
}

kestrix::TableRef read_lua(const std::string& code) {
  return kestrix::loads(code, nullptr, [](const std::string&) { return Value(""); });
}

// The description text of a livery folder or zipped livery, or nothing when it has none.
std::optional<std::string> description_of(const fs::path& livery) {
  std::error_code ec;
  if (fs::is_directory(livery, ec)) {
    const fs::path file = livery / "description.lua";
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return pystr::decode_utf8_or_ansi(pystr::read_file(file.string()));
  }
  kestrix::ZipReader zip(livery.string());
  if (!zip.has("description.lua")) return std::nullopt;
  return pystr::decode_utf8_or_ansi(zip.read(std::string("description.lua")));
}

std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// What reading one livery gave: the livery, or the failure to list, or neither (no description, a placeholder);
// or an error that ends the scan where the livery was found.
struct Read {
  std::optional<Livery> livery;
  std::optional<std::pair<std::string, std::string>> failure;  // path, error
  std::exception_ptr error;
};

// One found livery folder or archive under a unit's folder, in the order the scan found it.
struct Found {
  std::string unit;  // the unit's folder name, lower-cased
  fs::path entry;
};

Read read_description(const std::string& code, const std::string& path) {
  if (without_zip(last_component(path)) == "placeholder") return {};
  kestrix::TableRef vars;
  try {
    vars = read_lua(code);
  } catch (const kestrix::LuaSyntaxError& e) {
    if (_missing_separator(code)) return {};
    return {std::nullopt, std::make_pair(path, std::string("LuaSyntaxError: ") + e.what())};
  }
  try {
    return {record_of(*vars, path), std::nullopt};
  } catch (const ReadFailure& f) {
    return {std::nullopt, std::make_pair(path, f.kind + ": " + f.message)};
  }
}

// One unit folder's entry: a livery folder, a zipped livery, or something else (passed over).
Read read_entry(const fs::path& entry) {
  std::error_code ec;
  const bool zipped = pystr::lower(entry.extension().string()) == ".zip" && fs::is_regular_file(entry, ec);
  if (!zipped && !fs::is_directory(entry, ec)) return {};
  std::optional<std::string> code;
  try {
    code = description_of(entry);
  } catch (const std::exception& e) {
    return {std::nullopt, std::make_pair(entry.string(), std::string(zipped ? "ArchiveError" : "OSError") + ": " + e.what())};
  }
  if (!code) return {};
  return read_description(*code, entry.string());
}

// One Liveries folder: each unit folder's entries.
void scan_liveries(const fs::path& folder, std::vector<Found>& into) {
  std::error_code ec;
  for (const fs::path& unit : entries_of(folder)) {
    if (!fs::is_directory(unit, ec)) continue;
    const std::string id = pystr::lower(unit.filename().string());
    for (const fs::path& entry : entries_of(unit)) into.push_back({id, entry});
  }
}

// Every module folder's Liveries folder.
void scan_modules(const fs::path& folder, std::vector<Found>& into) {
  std::error_code ec;
  for (const fs::path& module : entries_of(folder))
    if (fs::is_directory(module, ec)) scan_liveries(module / "Liveries", into);
}

}  // namespace

bool _missing_separator(std::string_view code) {
  static const Regex block("--\\[\\[.*?\\]\\]", Regex::Options{false, false, true});
  static const Regex line("--[^\\n]*");
  static const Regex strings("\"(?:\\\\.|[^\"\\\\])*\"|'(?:\\\\.|[^'\\\\])*'", Regex::Options{false, false, true});
  static const Regex adjacent("\\}\\s*\\{");
  std::string text = block.replace_all(code, " ");
  text = line.replace_all(text, " ");
  text = strings.replace_all(text, "\"\"");
  return adjacent.search(text);
}

std::optional<Livery> from_lua(const std::string& code, const std::string& path) {
  Read read = read_description(code, path);
  if (read.failure) record_failure(read.failure->first, read.failure->second);
  return std::move(read.livery);
}

Catalogue build(const std::string& install, const std::string& profile, std::size_t threads) {
  std::vector<Found> found;
  if (!install.empty()) {
    const fs::path root(install);
    scan_modules(root / "CoreMods" / "aircraft", found);
    scan_modules(root / "CoreMods" / "WWII Units", found);
    scan_liveries(root / "Bazar" / "Liveries", found);
    scan_modules(root / "Mods" / "campaigns", found);
    scan_modules(root / "CoreMods" / "tech", found);
    scan_liveries(root / "Mods" / "tech" / "WWII Units" / "Liveries", found);
  }
  if (!profile.empty()) {
    const fs::path root(profile);
    scan_liveries(root / "Liveries", found);
    scan_modules(root / "Mods" / "aircraft", found);
  }
  // The descriptions are read side by side, then taken in the order found: the failures are listed and a
  // livery id found again is passed over exactly as one read after the other.
  auto read = [](const Found& f) {
    try {
      return read_entry(f.entry);
    } catch (...) {
      return Read{std::nullopt, std::nullopt, std::current_exception()};
    }
  };
  std::vector<Read> reads = parallel_read::map(found, read, threads);
  Catalogue c;
  for (std::size_t i = 0; i < found.size(); ++i) {
    Read& r = reads[i];
    if (r.error) std::rethrow_exception(r.error);
    if (r.failure) record_failure(r.failure->first, r.failure->second);
    if (!r.livery) continue;
    std::vector<Livery>& list = c[found[i].unit];
    if (std::none_of(list.begin(), list.end(), [&](const Livery& have) { return have.id == r.livery->id; }))
      list.push_back(std::move(*r.livery));
  }
  return c;
}

const Catalogue& cache() {
  static const bool registered = (dcs_paths::on_install_change(forget), true);
  (void)registered;
  if (!held()) {
    // Without an install only the profile is scanned; without a profile only the install.
    const dcs_paths::GameFolders folders = dcs_paths::find_game_folders();
    held() = build(folders.install, folders.profile);
  }
  return *held();
}

const std::vector<Livery>& liveries_for(std::string_view livery_id) {
  static const std::vector<Livery> none;
  const Catalogue& c = cache();
  auto it = c.find(pystr::lower(livery_id));
  return it == c.end() ? none : it->second;
}

void forget() { held().reset(); }

void record_failure(const std::string& path, const std::string& error) {
  ordered_json entry = ordered_json::object();
  entry["path"] = path;
  entry["error"] = error;
  failures().push_back(std::move(entry));
}

ordered_json collect_livery_failures() {
  ordered_json out = ordered_json::array();
  std::set<std::string> seen;
  for (const auto& e : failures())
    if (seen.insert(e["path"].get<std::string>()).second) out.push_back(e);
  return out;
}

void reset_livery_failures() { failures() = ordered_json::array(); }

}  // namespace wendral::livery_catalogue
