// Scans the aircraft declarations under the installation's module roots, once per installation and stamp.
#include "wendral/placement/declaration_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "wendral/install/dcs_paths.h"
#include "wendral/install/parallel_read.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::ed_cruise_speed {

namespace fs = std::filesystem;

namespace {

const Regex& LITERAL() {
  static const Regex re("^[0-9]+(?:\\.[0-9]+)?$");
  return re;
}
const Regex& QUOTIENT() {
  static const Regex re("^([0-9]+(?:\\.[0-9]+)?)\\s*/\\s*([0-9]+(?:\\.[0-9]+)?)$");
  return re;
}
const Regex& DECL() {
  static const Regex re("^[ \\t]*(V_opt|V_max_h|V_max)[ \\t]*=[ \\t]*([^,\\n]+)", Regex::Options{.multiline = true});
  return re;
}
const Regex& NAME() {
  static const Regex re("^[ \\t]*Name[ \\t]*=[ \\t]*[\"']([^\"']+)[\"']", Regex::Options{.multiline = true});
  return re;
}
const Regex& NAME_VAR() {
  static const Regex re("^[ \\t]*Name[ \\t]*=[ \\t]*([A-Za-z_]\\w*)[ \\t]*,", Regex::Options{.multiline = true});
  return re;
}
const Regex& LOCAL_STR() {
  static const Regex re("^[ \\t]*local[ \\t]+([A-Za-z_]\\w*)[ \\t]*=[ \\t]*[\"']([^\"']+)[\"']",
                        Regex::Options{.multiline = true});
  return re;
}

// Folders whose Lua files are never read (compared ignoring case, as on Windows).
constexpr std::array<std::string_view, 4> SKIP = {"liveries", "cockpit", "missions", "unitpayloads"};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_skipped(const std::string& folder_name) {
  const std::string low = ascii_lower(folder_name);
  return std::find(SKIP.begin(), SKIP.end(), low) != SKIP.end();
}

// "*.lua" as a Windows file system matches it: the extension in any case.
bool is_lua_file(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_regular_file(ec) && ascii_lower(e.path().extension().string()) == ".lua";
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// A folder's entries sorted by name, so that a scan does not depend on the file system's listing order.
// A folder that cannot be listed is an error of the file system and reaches the caller.
std::vector<fs::directory_entry> sorted_entries(const fs::path& dir) {
  std::vector<fs::directory_entry> out{fs::directory_iterator(dir), fs::directory_iterator()};
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return out;
}

// Every Lua file below `dir`, subfolders included, leaving out those under a skipped folder. A link to a
// folder is not followed, so a link back up the tree cannot loop.
void lua_files_below(const fs::path& dir, std::vector<fs::path>& out) {
  for (const fs::directory_entry& e : sorted_entries(dir)) {
    std::error_code ec;
    if (e.is_directory(ec) && !e.is_symlink(ec)) {
      if (!is_skipped(e.path().filename().string())) lua_files_below(e.path(), out);
    } else if (is_lua_file(e)) {
      out.push_back(e.path());
    }
  }
}

std::string text(std::string_view bytes, const RegexMatch& m, std::size_t group) {
  return std::string(*m.group(bytes, group));
}

struct FileFacts {
  std::set<double> got;
  std::set<std::string> names;
};

FileFacts read_declarations(std::string_view content) {
  FileFacts f;
  // Each pattern needs its word in the text: a file without it is not searched (most files hold neither).
  if (content.find("V_opt") != std::string_view::npos)
    for (const RegexMatch& m : DECL().find_all(content)) {
      if (text(content, m, 1) != "V_opt") continue;
      if (auto v = _number(text(content, m, 2))) f.got.insert(*v);
    }
  if (content.find("Name") == std::string_view::npos) return f;
  for (const RegexMatch& m : NAME().find_all(content)) f.names.insert(_norm(text(content, m, 1)));
  if (f.names.empty()) {
    std::map<std::string, std::string> locals;
    for (const RegexMatch& m : LOCAL_STR().find_all(content)) locals[text(content, m, 1)] = text(content, m, 2);
    for (const RegexMatch& m : NAME_VAR().find_all(content)) {
      auto it = locals.find(text(content, m, 1));
      if (it != locals.end()) f.names.insert(_norm(it->second));
    }
  }
  return f;
}

std::optional<std::int64_t> mtime_ns(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::map<std::string, std::pair<Stamp, ScanResult>>& scan_cache() {
  static std::map<std::string, std::pair<Stamp, ScanResult>> cache;
  return cache;
}

[[maybe_unused]] const dcs_paths::Reset registered = dcs_paths::on_install_change(_forget_scans);

}  // namespace

const ModuleEntry* ScanResult::module(std::string_view folded) const {
  for (const auto& [key, entry] : modules)
    if (key == folded) return &entry;
  return nullptr;
}

std::optional<double> _number(std::string_view value_text) {
  std::string_view t = value_text;
  if (auto cut = t.find("--"); cut != std::string_view::npos) t = t.substr(0, cut);
  std::string s = pystr::strip(t);
  while (!s.empty() && s.back() == ',') s.pop_back();
  s = pystr::strip(s);
  // A number too large for a double is no speed: it is not read (rather than overflowing).
  auto read = [](const std::string& digits) -> std::optional<double> {
    const double v = std::strtod(digits.c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  };
  if (LITERAL().full_match(s)) return read(s);
  if (auto m = QUOTIENT().match(s)) {
    const std::optional<double> a = read(*(*m)[1]);
    const std::optional<double> b = read(*(*m)[2]);
    if (!a || !b || *b == 0) return std::nullopt;
    const double q = *a / *b;
    if (!std::isfinite(q)) return std::nullopt;
    return q;
  }
  return std::nullopt;
}

std::string _norm(std::string_view text) {
  std::string out;
  for (char c : pystr::lower(text))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
  return out;
}

std::optional<fs::path> child_ignoring_case(const fs::path& dir, std::string_view name) {
  fs::path at = dir;
  for (const fs::path& part : fs::path(std::string(name))) {
    const fs::path exact = at / part;
    std::error_code ec;
    if (fs::exists(exact, ec)) {
      at = exact;
      continue;
    }
    if (!is_folder(at)) return std::nullopt;
    const std::string want = ascii_lower(part.string());
    std::optional<fs::path> found;
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec))
      if (ascii_lower(it->path().filename().string()) == want) {
        found = it->path();
        break;
      }
    if (!found) return std::nullopt;
    at = *found;
  }
  return at;
}

ScanResult _scan_modules(const std::string& install_dir) {
  // One module folder as listed: its name, whether its root holds families, the airframes its loadout files
  // declare (none without a UnitPayloads folder) and its Lua files.
  struct Listed {
    fs::path dir;
    bool family;
    std::optional<std::set<std::string>> declared;
    std::vector<fs::path> files;
  };
  std::vector<std::pair<fs::path, bool>> module_dirs;  // each with whether its root holds families
  for (std::string_view root_name : MODULE_ROOTS) {
    const bool family = ascii_lower(fs::path(std::string(root_name)).filename().string()) != "tech";
    auto root = child_ignoring_case(install_dir, root_name);
    if (!root || !is_folder(*root)) continue;
    for (const fs::directory_entry& module_dir : sorted_entries(*root)) {
      std::error_code ec;
      if (module_dir.is_directory(ec)) module_dirs.emplace_back(module_dir.path(), family);
    }
  }
  // The module folders are listed side by side, then their files read side by side.
  auto list = [](const std::pair<fs::path, bool>& module) {
    Listed m{module.first, module.second, std::nullopt, {}};
    if (auto payloads = child_ignoring_case(m.dir, "UnitPayloads"); payloads && is_folder(*payloads)) {
      m.declared.emplace();
      for (const fs::directory_entry& e : sorted_entries(*payloads))
        if (is_lua_file(e)) m.declared->insert(_norm(e.path().stem().string()));
    }
    lua_files_below(m.dir, m.files);
    return m;
  };
  const std::vector<Listed> listed = parallel_read::map(module_dirs, list);
  std::vector<fs::path> all_files;
  for (const Listed& m : listed) all_files.insert(all_files.end(), m.files.begin(), m.files.end());
  // Their facts are taken module by module, file by file, in scan order.
  auto read = [](const fs::path& file) -> std::optional<FileFacts> {
    std::string content;
    try {
      content = pystr::decode_utf8_replace(pystr::read_file(file.string()));
    } catch (const std::runtime_error&) {
      return std::nullopt;
    }
    return read_declarations(content);
  };
  const std::vector<std::optional<FileFacts>> all_facts = parallel_read::map(all_files, read);
  ScanResult result;
  std::size_t next = 0;
  for (const Listed& m : listed) {
    std::set<std::string> members;
    std::map<std::string, double> vopt;
    if (m.declared) members.insert(m.declared->begin(), m.declared->end());
    for (const fs::path& file : m.files) {
      const std::optional<FileFacts>& facts = all_facts[next++];
      const std::string stem = _norm(file.stem().string());
      if (!m.declared) members.insert(stem);
      if (!facts) continue;
      members.insert(facts->names.begin(), facts->names.end());
      if (facts->got.size() == 1) {
        vopt[stem] = *facts->got.begin();
        for (const std::string& n : facts->names) result.by_name[n] = *facts->got.begin();
      } else if (facts->got.empty()) {
        result.named_no_vopt.insert(facts->names.begin(), facts->names.end());
      }
    }
    if (members.empty() && vopt.empty()) continue;
    const std::string key = _norm(m.dir.filename().string());
    ModuleEntry* entry = const_cast<ModuleEntry*>(result.module(key));
    if (!entry) {
      result.modules.emplace_back(key, ModuleEntry{m.dir.filename().string(), {}, {}, m.family});
      entry = &result.modules.back().second;
    }
    entry->members.insert(members.begin(), members.end());
    for (auto& [stem, v] : vopt) entry->vopt[stem] = v;
  }
  for (const auto& [id, v] : result.by_name) result.named_no_vopt.erase(id);
  return result;
}

Stamp _scan_stamp(const std::string& install_dir) {
  Stamp stamp;
  stamp[0] = mtime_ns(fs::path(install_dir) / "autoupdate.cfg");
  for (std::size_t i = 0; i < MODULE_ROOTS.size(); ++i)
    if (auto root = child_ignoring_case(install_dir, MODULE_ROOTS[i])) stamp[i + 1] = mtime_ns(*root);
  return stamp;
}

const ScanResult& _modules(const std::string& install_dir) {
  Stamp stamp = _scan_stamp(install_dir);
  auto& cache = scan_cache();
  auto it = cache.find(install_dir);
  if (it == cache.end() || it->second.first != stamp) {
    ScanResult scan = _scan_modules(install_dir);
    it = cache.insert_or_assign(install_dir, std::make_pair(stamp, std::move(scan))).first;
  }
  return it->second.second;
}

void _forget_scans() { scan_cache().clear(); }

}  // namespace wendral::ed_cruise_speed
