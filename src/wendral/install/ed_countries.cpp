// The game's country list: reading db_countries.lua's country calls, with the shipped export as fallback.
#include "wendral/install/ed_countries.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "wendral/install/dcs_paths.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::ed_countries {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Builds the list of countries from the install's db_countries.lua and falls back to the shipped
// export when that gives none. The lookups, ids, countries and source go through resolved, which
// picks the list and records where it came from and why. For an install file the text passes
// through strip_comments and then parse, which numbers the countries by counting calls. Lists
// parsed from files are kept by path and the shipped one is built once, and both are handed around
// as shared pointers.
json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// The first alternative captures four strings and the second none, which is how parse tells an
// added country from a skipped number.
const Regex& call() {
  // A country call beginning at the match position.
  static const Regex re(
      R"re(country:add\(\s*'([^']+)'\s*,\s*_\(\s*"([^"]*)"\s*\)\s*,\s*"([^"]*)"\s*,\s*"([^"]*)"|country:next\(\))re");
  return re;
}

// The end of the long comment "--[" "="* "[" ... "]" "="* "]" (as many "=" on both sides) opening at i, or
// npos where none opens there or it is never closed.
std::size_t long_comment_end(std::string_view text, std::size_t i) {
  std::size_t open = i + 2;
  if (open >= text.size() || text[open] != '[') return std::string_view::npos;
  std::size_t level = open + 1;
  while (level < text.size() && text[level] == '=') ++level;
  if (level >= text.size() || text[level] != '[') return std::string_view::npos;
  const std::string close = "]" + std::string(level - open - 1, '=') + "]";
  // The search starts behind the opening bracket. For "--[=[a]=]" at 0, level is 4, the closing
  // text is "]=]", found at 6, and the result is 9.
  std::size_t at = text.find(close, level + 1);
  return at == std::string_view::npos ? at : at + close.size();
}

using List = std::shared_ptr<const std::vector<Country>>;

std::map<std::string, List>& file_cache() {
  static std::map<std::string, List> cache;
  return cache;
}

// A list is stored only after reading and parsing succeed, so a file that failed to read is tried
// again on the next call. The cache also stays an owner of the list, which the loops of by_name,
// by_id and ids need.
List from_file(const std::string& path) {
  auto& cache = file_cache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::string text = pystr::decode_utf8_replace(pystr::read_file(path));
  auto list = std::make_shared<const std::vector<Country>>(parse(text));
  cache.emplace(path, list);
  return list;
}

struct Resolved {
  List list;
  std::string source;
  std::optional<std::string> reason;
  std::optional<std::string> path;
};

List shipped_list() {
  static const List list = std::make_shared<const std::vector<Country>>(shipped());
  return list;
}

// The list in the result is not null on any path. An invalid install variable counts as no
// install, while other errors from the search reach the caller.
Resolved resolved(const Install& install) {
  Install root = install;
  if (!root) {
    try {
      root = dcs_paths::find_install_dir();
    } catch (const dcs_paths::InstallEnvInvalid&) {
      root = std::nullopt;
    }
  }
  if (!root || root->empty()) return {shipped_list(), "shipped", "no_install", std::nullopt};
  std::string path = (fs::path(*root) / fs::path(std::string(DB_PATH))).string();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {shipped_list(), "shipped", "file_missing", path};
  List list;
  try {
    list = from_file(path);
  } catch (const std::runtime_error&) {
    list = nullptr;
  }
  // An empty parse is treated like a failed read, so a file without recognisable calls does not
  // leave the program with no countries.
  if (list && !list->empty()) return {list, "install", std::nullopt, path};
  return {shipped_list(), "shipped", "file_unreadable", path};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

json Country::to_json() const {
  return {{"id", id}, {"key", opt(key)}, {"display", display}, {"name", name}, {"short", opt(short_name)}};
}

json Source::to_json() const {
  return {{"source", source}, {"reason", opt(reason)}, {"count", count}, {"note", opt(note)}};
}

// These three ids get a fixed internal name in the shipped list, while the display text stays as
// exported; other ids use the display text for both.
std::optional<std::string> international_fallback(std::int64_t id) {
  switch (id) {
    case 80: return "CJTF Blue";
    case 81: return "CJTF Red";
    case 82: return "UN";
    default: return std::nullopt;
  }
}

// Copies the text in stretches between comments. Quoted strings are stepped over first, so "--"
// inside a country's name does not start a comment.
std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  std::size_t kept = 0;  // the start of the text not yet copied
  std::size_t i = 0;
  for (;;) {
    while (i < n && text[i] != '"' && text[i] != '\'' && text[i] != '-') ++i;
    if (i >= n) break;
    char c = text[i];
    if (c != '-') {
      // A string is kept whole, to its closing quote or the end; a backslash escapes the next byte.
      std::size_t j = i + 1;
      while (j < n && text[j] != c) j += text[j] == '\\' ? 2 : 1;
      // The escape step can carry j past the end, as with a backslash in last place, so the
      // position is held to n.
      i = std::min(j + 1, n);
    } else if (i + 1 < n && text[i + 1] == '-') {
      out.append(text.substr(kept, i - kept));
      std::size_t end = long_comment_end(text, i);
      // A line comment (or a long one never closed) ends before its line break.
      if (end == std::string_view::npos) end = std::min(text.find('\n', i), n);
      // Text is copied again from the comment's end. After a line comment that is the line break
      // itself, which keeps neighbouring lines apart.
      i = kept = end;
    } else {
      ++i;
    }
  }
  out.append(text.substr(kept));
  return out;
}

// A country's id is its place in the sequence of calls, not a number written in the file. Comments
// go first because a call that was commented out would otherwise shift the ids after it.
std::vector<Country> parse(std::string_view text) {
  std::string clean = strip_comments(text);
  std::vector<Country> records;
  std::int64_t index = 0;
  for (std::size_t pos = clean.find("country:"); pos != std::string::npos; pos = clean.find("country:", pos)) {
    auto m = call().match_at(clean, pos);
    if (!m) {
      // Some other use of the prefix: the search moves on and no id is used up.
      ++pos;
      continue;
    }
    if (m->groups.size() > 1 && m->groups[1]) {
      auto group = [&](std::size_t k) { return std::string(m->group(clean, k).value_or("")); };
      records.push_back({index, group(1), group(2), group(3), group(4)});
    }
    // country:next() takes a number without adding a record, so add, next, add gives the ids 0 and
    // 2.
    ++index;
    pos = m->end;
  }
  return records;
}

const std::vector<Country>& shipped() {
  static const std::vector<Country> list = [] {
    std::vector<Country> out;
    for (auto& [key, row] : ed_export_data::countries().items()) {
      std::int64_t id = std::stoll(key);
      std::string display = row.at("name").get<std::string>();
      out.push_back({id, std::nullopt, display, international_fallback(id).value_or(display), std::nullopt});
    }
    // Sorted as numbers, since the export's keys are texts and their order is not relied on.
    std::sort(out.begin(), out.end(), [](const Country& a, const Country& b) { return a.id < b.id; });
    return out;
  }();
  return list;
}

std::vector<Country> countries(const Install& install) { return *resolved(install).list; }

Source source(const Install& install) {
  Resolved r = resolved(install);
  Source s{r.source, r.reason, r.list->size(), std::nullopt};
  // A path is set whenever this reason is, so it can be dereferenced. The other fallbacks carry
  // their reason without a note.
  if (r.reason == "file_unreadable")
    s.note = "DCS's own country list was found at " + *r.path +
             " but could not be read, so wendral is using the list it ships with, taken from DCS " +
             ed_export_data::stamps().dcs_version +
             ". A country a later DCS update added will be missing until wendral is updated.";
  return s;
}

// Ignores case and outer blanks and compares with the display text and the internal name, but not
// with key or short_name; the first match in list order wins.
std::optional<Country> by_name(std::string_view name, const Install& install) {
  std::string wanted = pystr::lower(pystr::strip(name));
  // Before C++23 the temporary Resolved is gone once the loop starts. The list lives on because
  // file_cache or shipped_list still owns it, so neither may drop a list during a lookup.
  for (const Country& c : *resolved(install).list)
    if (pystr::lower(c.display) == wanted || pystr::lower(c.name) == wanted) return c;
  return std::nullopt;
}

// Strings need their own overload, as they convert equally well to a string_view and to JSON. The
// explicit string_view keeps the call from choosing this overload again.
std::optional<Country> by_name(const std::string& name, const Install& install) {
  return by_name(std::string_view(name), install);
}

std::optional<Country> by_name(const char* name, const Install& install) {
  return by_name(std::string_view(name), install);
}

std::optional<Country> by_name(const json& name, const Install& install) {
  if (!name.is_string()) return std::nullopt;
  return by_name(std::string_view(name.get_ref<const std::string&>()), install);
}

std::optional<Country> by_id(std::int64_t id, const Install& install) {
  for (const Country& c : *resolved(install).list)
    if (c.id == id) return c;
  return std::nullopt;
}

std::optional<Country> by_id(const json& id, const Install& install) {
  if (id.is_number_integer()) return by_id(id.get<std::int64_t>(), install);
  if (id.is_boolean()) return by_id(static_cast<std::int64_t>(id.get<bool>()), install);
  if (id.is_number_float()) {
    double d = id.get<double>();
    // Written as a negated range so that NaN fails as well; the bounds keep the cast within 64
    // bits. Fractions are cut towards zero, so 2.9 looks up 2.
    if (!(d > -9.2e18 && d < 9.2e18)) return std::nullopt;
    return by_id(static_cast<std::int64_t>(d), install);
  }
  if (!id.is_string()) return std::nullopt;
  const std::string& s = id.get_ref<const std::string&>();
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  std::string digits = s.substr(b, e - b);
  std::size_t k = (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) ? 1 : 0;
  // Rejects an empty text and a lone sign. Eighteen digits fit in 64 bits, so stoll cannot
  // overflow; " +7 " is looked up as 7.
  if (k == digits.size() || digits.size() - k > 18) return std::nullopt;
  for (std::size_t i = k; i < digits.size(); ++i)
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
  return by_id(std::stoll(digits), install);
}

// A name that matches no country comes back unchanged, so the result is not proof that the country
// exists.
std::string dcs_name(std::string_view name) {
  if (auto c = by_name(name)) return c->name;
  return std::string(name);
}

std::string display_name(std::string_view name) {
  if (auto c = by_name(name)) return c->display;
  return std::string(name);
}

std::set<std::int64_t> ids(const Install& install) {
  std::set<std::int64_t> out;
  for (const Country& c : *resolved(install).list) out.insert(c.id);
  return out;
}

}  // namespace wendral::ed_countries
