#include "wendral/install/ed_properties.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "kestrix/utf8.h"
#include "wendral/gamedata/ed_aircraft_types.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/parallel_read.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::ed_properties {
namespace {

namespace fs = std::filesystem;
using Declared = std::vector<std::pair<std::string, kestrix::Value>>;

std::unique_ptr<std::vector<LuaFile>> files_cache;
std::unique_ptr<std::vector<LuaFile>> any_files_cache;
std::map<std::string, Declared, std::less<>> declared_cache;
std::map<std::string, json, std::less<>> ammo_cache;
std::map<std::string, ForcedRules, std::less<>> forced_cache;

[[maybe_unused]] const dcs_paths::Reset registered = dcs_paths::on_install_change(clear_cache);

std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The byte offset `chars` characters after byte offset `from`, or the text's end.
std::size_t advance_chars(std::string_view s, std::size_t from, std::size_t chars) {
  std::size_t i = from;
  while (i < s.size() && chars > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --chars;
  }
  return i;
}

std::string normalise_line_ends(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0;;) {
    const std::size_t r = s.find('\r', i);
    if (r == std::string_view::npos) {
      out.append(s.substr(i));
      return out;
    }
    out.append(s.substr(i, r - i));
    out += '\n';
    i = r + 1;
    if (i < s.size() && s[i] == '\n') ++i;
  }
}

bool is_lua_path(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".lua";
}

// The Lua files below `dir`, subfolders included, as one listing finds them (a link to a folder is not followed,
// a folder that may not be read is passed over); false when the listing stopped on an error, with what it found.
bool lua_paths_below(const fs::path& dir, std::vector<fs::path>& out) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (it->is_regular_file(fe) && is_lua_path(it->path())) out.push_back(it->path());
  }
  return !ec;
}

// The same files in no set order: the two top levels listed here, each folder below them on its own thread. A
// listing that stops on an error anywhere is made again in one piece, so that it stops where one listing stops.
std::vector<fs::path> lua_paths_in(const fs::path& core) {
  std::vector<fs::path> paths, folders{core};
  bool ok = true;
  for (int level = 0; level < 2 && ok; ++level) {
    std::vector<fs::path> deeper;
    for (const fs::path& dir : folders) {
      std::error_code ec;
      for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
           !ec && it != end; it.increment(ec)) {
        std::error_code te;
        const fs::file_status own = it->symlink_status(te);
        if (te) ec = te;
        else if (fs::is_directory(own)) deeper.push_back(it->path());
        else if (std::error_code fe; it->is_regular_file(fe) && is_lua_path(it->path())) paths.push_back(it->path());
      }
      if (ec) ok = false;
    }
    folders = std::move(deeper);
  }
  if (ok) {
    auto below = [](const fs::path& dir) {
      std::vector<fs::path> found;
      const bool whole = lua_paths_below(dir, found);
      return std::make_pair(whole, std::move(found));
    };
    for (auto& [whole, found] : parallel_read::map(folders, below)) {
      ok = ok && whole;
      paths.insert(paths.end(), found.begin(), found.end());
    }
  }
  if (!ok) {
    paths.clear();
    lua_paths_below(core, paths);
  }
  return paths;
}

std::vector<LuaFile> walk(bool declaring_only) {
  std::vector<LuaFile> out;
  std::optional<std::string> root = dcs_paths::find_install_dir();  // an invalid setting passes to the caller
  if (!root) return out;
  std::error_code ec;
  fs::path core = fs::path(*root) / "CoreMods";
  if (!fs::is_directory(core, ec)) return out;
  std::vector<fs::path> paths = lua_paths_in(core);
  _sort_paths(paths);
  // The files are read side by side and kept in the order of their paths.
  auto read = [declaring_only](const fs::path& p) -> std::optional<LuaFile> {
    std::string bytes;
    try {
      bytes = pystr::read_file(p.string());
    } catch (const std::exception&) {
      return std::nullopt;  // an unreadable file is passed over
    }
    // The decoding replaces only bytes that are no UTF-8 and the line ends only line ends, so a file whose bytes
    // lack the word lacks it after: most files are passed over before they are decoded.
    if (declaring_only && bytes.find("AddPropAircraft") == std::string::npos) return std::nullopt;
    std::string text = normalise_line_ends(kestrix::utf8_with_replacements(bytes));
    if (declaring_only && text.find("AddPropAircraft") == std::string::npos) return std::nullopt;
    LuaFile f{p.string(), std::move(text), 0};
    f.chars = count_chars(f.text);
    return f;
  };
  for (std::optional<LuaFile>& f : parallel_read::map(paths, read))
    if (f) out.push_back(std::move(*f));
  return out;
}

bool number_like(const kestrix::Value& v) { return v.is_number() || v.is_boolean(); }
double as_number(const kestrix::Value& v) {
  if (const bool* b = v.if_boolean()) return *b ? 1 : 0;
  if (const std::int64_t* i = v.if_integer()) return static_cast<double>(*i);
  return *v.if_real();
}

bool same_default(const kestrix::Value& a, const kestrix::Value& b) {
  if (number_like(a) && number_like(b)) return as_number(a) == as_number(b);
  if (a.is_text() && b.is_text()) return *a.if_text() == *b.if_text();
  if (a.is_nil() && b.is_nil()) return true;
  return false;
}

// The text of an airframe's own AddPropAircraft declarations in its file. A file may declare several
// airframes, each in its own table, so the first AddPropAircraft of the file can belong to another one:
// the declaration taken is the first `AddPropAircraft = {` whose enclosing table names the airframe, else
// the file's first such table; the block is that table, braces included. A file whose AddPropAircraft is
// no table written in place (a call or a variable) gives the fixed window after its first occurrence.
std::string_view own_block(std::string_view text, std::string_view type_id) {
  static const Regex opening(R"re(AddPropAircraft\s*=\s*\{)re");
  const std::string needle = "\"" + std::string(type_id) + "\"";
  std::optional<std::pair<std::size_t, std::size_t>> first_table;
  for (std::size_t at = text.find("AddPropAircraft"); at != std::string_view::npos;
       at = text.find("AddPropAircraft", at + 1)) {
    std::optional<RegexMatch> m = opening.match_at(text, at);
    if (!m) continue;
    const std::size_t open = m->end - 1;
    long close = _closing_brace(text, static_cast<long>(open));
    std::size_t end = close < 0 ? advance_chars(text, at, _BLOCK_SPAN) : static_cast<std::size_t>(close);
    if (!first_table) first_table.emplace(open, end);
    long owner = _enclosing_brace(text, static_cast<long>(at));
    if (owner < 0) continue;
    long owner_end = _closing_brace(text, owner);
    if (owner_end < 0) continue;
    if (text.substr(owner, owner_end - owner).find(needle) != std::string_view::npos) return text.substr(open, end - open);
  }
  if (first_table) return text.substr(first_table->first, first_table->second - first_table->first);
  std::size_t at = text.find("AddPropAircraft");
  if (at == std::string_view::npos) return {};
  return text.substr(at, advance_chars(text, at, _BLOCK_SPAN) - at);
}

// Sets a key of an ordered list of pairs: a present key keeps its place.
template <typename Pairs, typename K, typename V>
void put(Pairs& pairs, const K& key, V value) {
  for (auto& [k, v] : pairs)
    if (k == key) {
      v = std::move(value);
      return;
    }
  pairs.emplace_back(key, std::move(value));
}

ForcedRules read_forced(std::string_view text) {
  static const Regex forced(R"re(\bforcedPylons\s*=\s*\{)re");
  static const Regex prop_id(R"re(\bid\s*=\s*(["'])([^"']+)\1)re");
  static const Regex forced_value(R"re(\[\s*(["'])([^"']+)\1\s*\]\s*=\s*\{([^{}]*)\})re");
  static const Regex forced_pylon(R"re(\[\s*(\d+)\s*\]\s*=\s*(["'])([^"']*)\2)re");
  ForcedRules rules;
  for (const RegexMatch& m : forced.find_all(text)) {
    const long open = static_cast<long>(m.end) - 1;
    const long table_end = _closing_brace(text, open);
    const long entry = _enclosing_brace(text, static_cast<long>(m.begin));
    if (table_end < 0 || entry < 0) continue;
    std::string_view head = text.substr(entry, m.begin - entry);
    std::optional<RegexMatch> id = prop_id.find(head);
    if (!id) continue;
    const std::string property(*id->group(head, 2));
    std::string_view body = text.substr(open, table_end - open);
    for (const RegexMatch& v : forced_value.find_all(body)) {
      std::string_view pylons_text = *v.group(body, 3);
      Pylons pylons;
      for (const RegexMatch& p : forced_pylon.find_all(pylons_text)) {
        errno = 0;
        long long n = std::strtoll(std::string(*p.group(pylons_text, 1)).c_str(), nullptr, 10);
        if (errno == ERANGE) continue;
        put(pylons, static_cast<std::int64_t>(n), std::string(*p.group(pylons_text, 3)));
      }
      if (pylons.empty()) continue;
      auto it = std::find_if(rules.begin(), rules.end(), [&](const auto& r) { return r.first == property; });
      if (it == rules.end()) {
        rules.emplace_back(property, std::vector<std::pair<std::string, Pylons>>{});
        it = rules.end() - 1;
      }
      put(it->second, std::string(*v.group(body, 2)), std::move(pylons));
    }
  }
  return rules;
}

}  // namespace

// The order of std::filesystem::path (part by part) on the text of two paths listed below one folder, which
// hold no doubled or trailing separator: at the first difference, a separator comes before any character.
bool _path_less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

void _sort_paths(std::vector<fs::path>& paths) {
  // Each path's text with its separators as the lowest byte (a path holds no NUL) compares as _path_less
  // compares the paths, and as whole texts, a block of bytes at a time; the paths are then put in that order.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string key = paths[i].native();
    std::replace(key.begin(), key.end(), '/', '\0');
    keys.emplace_back(std::move(key), i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<fs::path> sorted;
  sorted.reserve(paths.size());
  for (const auto& [key, i] : keys) sorted.push_back(std::move(paths[i]));
  paths = std::move(sorted);
}

const std::vector<LuaFile>& _lua_files() {
  if (!files_cache) files_cache = std::make_unique<std::vector<LuaFile>>(walk(true));
  return *files_cache;
}

const std::vector<LuaFile>& _lua_files_any() {
  if (!any_files_cache) any_files_cache = std::make_unique<std::vector<LuaFile>>(walk(false));
  return *any_files_cache;
}

const LuaFile* airframe_file(std::string_view type_id, const std::vector<LuaFile>& files, std::string_view marker) {
  if (type_id.empty()) return nullptr;
  const std::string needle = "\"" + std::string(type_id) + "\"";
  const LuaFile* best = nullptr;
  for (const LuaFile& f : files) {
    if (f.text.find(needle) == std::string::npos) continue;
    if (!marker.empty() && f.text.find(marker) == std::string::npos) continue;
    if (!best || f.chars > best->chars) best = &f;
  }
  return best;
}

long _closing_brace(std::string_view text, long i) {
  long depth = 0;
  for (long k = std::max(i, 0L); k < static_cast<long>(text.size()); ++k) {
    if (text[k] == '{') ++depth;
    else if (text[k] == '}' && --depth == 0) return k + 1;
  }
  return -1;
}

long _enclosing_brace(std::string_view text, long i) {
  long depth = 0;
  for (long k = std::min(i, static_cast<long>(text.size())) - 1; k >= 0; --k) {
    if (text[k] == '}') ++depth;
    else if (text[k] == '{') {
      if (depth == 0) return k;
      --depth;
    }
  }
  return -1;
}

void clear_cache() {
  files_cache.reset();
  declared_cache.clear();
  ammo_cache.clear();
  any_files_cache.reset();
  forced_cache.clear();
}

std::pair<bool, kestrix::Value> _literal(std::string_view text) {
  static const Regex funcall(R"re(^[A-Za-z_][\w.]*\s*\()re");
  static const Regex integer(R"re(-?\d+)re");
  static const Regex decimal(R"re(-?\d+\.\d+)re");
  std::string t = pystr::strip(text);
  while (!t.empty() && t.back() == ',') t.pop_back();
  t = pystr::strip(t);
  if (funcall.search(t)) return {false, {}};
  if (t == "true") return {true, kestrix::Value(true)};
  if (t == "false") return {true, kestrix::Value(false)};
  if (t == "\"\"" || t == "''") return {true, kestrix::Value(std::string())};
  if (integer.full_match(t)) {
    errno = 0;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE) return {false, {}};
    return {true, kestrix::Value(static_cast<std::int64_t>(v))};
  }
  if (decimal.full_match(t)) return {true, kestrix::Value(std::strtod(t.c_str(), nullptr))};
  return {false, {}};
}

std::vector<std::pair<std::string, kestrix::Value>> _parse_block(std::string_view block) {
  static const Regex entry(R"re(\{\s*id\s*=\s*"([^"]+)"(.*?)(?=\{\s*id\s*=\s*"|\Z))re", Regex::Options{false, false, true});
  static const Regex getdefault(R"re(\bgetDefault\s*=)re");
  static const Regex ctrl(R"re(\bcontrol\s*=\s*'([^']+)')re");
  static const Regex defv(R"re(\bdefValue\s*=\s*([^,\n}]+))re");
  static const Regex combo(R"re(addComboList\(\s*"([^"]+)"\s*,.*?\{[^}]*\}\s*(?:,\s*([0-9]+)\s*)?\))re",
                           Regex::Options{false, false, true});
  Declared out;
  for (const RegexMatch& m : entry.find_all(block)) {
    const std::string id(*m.group(block, 1));
    std::string_view body = *m.group(block, 2);
    if (getdefault.search(body)) continue;
    if (std::optional<RegexMatch> c = ctrl.find(body); c && *c->group(body, 1) == "label") continue;
    std::optional<RegexMatch> d = defv.find(body);
    if (!d) continue;
    auto [readable, value] = _literal(*d->group(body, 1));
    if (readable) put(out, id, std::move(value));
  }
  for (const RegexMatch& m : combo.find_all(block)) {
    std::optional<std::string_view> n = m.group(block, 2);
    std::int64_t v = 0;
    if (n && !n->empty()) {
      errno = 0;
      long long parsed = std::strtoll(std::string(*n).c_str(), nullptr, 10);
      if (errno == ERANGE) continue;
      v = parsed;
    }
    put(out, std::string(*m.group(block, 1)), kestrix::Value(v));
  }
  return out;
}

const Declared& declared_defaults(std::string_view type_id) {
  static const Declared empty;
  if (type_id.empty()) return empty;
  auto hit = declared_cache.find(type_id);
  if (hit != declared_cache.end()) return hit->second;
  const LuaFile* f = airframe_file(type_id, _lua_files(), "");
  Declared answer = f ? _parse_block(own_block(f->text, type_id)) : Declared{};
  return declared_cache.emplace(std::string(type_id), std::move(answer)).first->second;
}

std::vector<std::pair<std::string, std::pair<kestrix::Value, kestrix::Value>>> corrections_for(
    const kestrix::FlyingType& type) {
  std::vector<std::pair<std::string, std::pair<kestrix::Value, kestrix::Value>>> out;
  if (type.property_defaults.empty() || type.id.empty()) return out;
  const Declared& declared = declared_defaults(type.id);
  for (const auto& [id, own] : type.property_defaults)
    for (const auto& [did, game] : declared)
      if (did == id && !same_default(own, game)) out.emplace_back(id, std::make_pair(own, game));
  return out;
}

const json& ammo_types(std::string_view type_id) {
  static const json empty = json::object();
  static const Regex list(R"re(\bammo_type\s*=\s*\{(.*?)\})re", Regex::Options{false, false, true});
  static const Regex name(R"re(_\(\s*"([^"]*)"\s*\))re");
  static const Regex default_index(R"re(\bammo_type_default\s*=\s*([0-9]+))re");
  if (type_id.empty()) return empty;
  auto hit = ammo_cache.find(type_id);
  if (hit != ammo_cache.end()) return hit->second;
  json answer = json::object();
  if (const LuaFile* f = airframe_file(type_id, _lua_files_any(), "ammo_type")) {
    if (std::optional<RegexMatch> m = list.find(f->text)) {
      std::string_view body = *m->group(f->text, 1);
      json names = json::array();
      for (const RegexMatch& n : name.find_all(body)) names.push_back(std::string(*n.group(body, 1)));
      if (!names.empty()) {
        answer["names"] = std::move(names);
        answer["default"] = nullptr;
        if (std::optional<RegexMatch> d = default_index.find(f->text)) {
          errno = 0;
          long long v = std::strtoll(std::string(*d->group(f->text, 1)).c_str(), nullptr, 10);
          if (errno != ERANGE) answer["default"] = v;
        }
      }
    }
  }
  return ammo_cache.emplace(std::string(type_id), std::move(answer)).first->second;
}

const ForcedRules& forced_pylon_rules(std::string_view type_id) {
  static const ForcedRules empty;
  if (type_id.empty()) return empty;
  auto hit = forced_cache.find(type_id);
  if (hit != forced_cache.end()) return hit->second;
  const LuaFile* f = airframe_file(type_id, _lua_files(), "forcedPylons");
  ForcedRules answer = f ? read_forced(f->text) : ForcedRules{};
  return forced_cache.emplace(std::string(type_id), std::move(answer)).first->second;
}

Pylons forced_pylons(std::string_view type_id, const kestrix::Table* addprops) {
  Pylons out;
  for (const auto& [property, values] : forced_pylon_rules(type_id)) {
    const kestrix::Value* v = addprops ? addprops->find(property) : nullptr;
    if (!v || v->is_nil()) continue;
    std::string text;
    if (const std::string* s = v->if_text()) text = *s;
    else if (const std::int64_t* i = v->if_integer()) text = std::to_string(*i);
    else continue;
    for (const auto& [value, pylons] : values)
      if (value == text)
        for (const auto& forced : pylons) {
          const auto& [n, clsid] = forced;
          auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == forced.first; });
          if (it == out.end()) out.emplace_back(n, clsid);
          else it->second = clsid;
        }
  }
  return out;
}

GunBelts gun_belts(std::string_view type_id) {
  GunBelts out;
  const json& ammo = snapshot::literal("ed_gun_ammo_data", "AMMO");
  auto row = ammo.find(std::string(type_id));
  if (row != ammo.end()) {
    for (const json& n : (*row)["names"]) out.names.push_back(n.get<std::string>());
    if (row->contains("default") && (*row)["default"].is_number_integer()) out.default_index = (*row)["default"].get<std::int64_t>();
    return out;
  }
  if (ed_aircraft_types::find(type_id)) return out;
  const json& declared = ammo_types(type_id);
  if (declared.contains("names"))
    for (const json& n : declared["names"]) out.names.push_back(n.get<std::string>());
  return out;
}

}  // namespace wendral::ed_properties
