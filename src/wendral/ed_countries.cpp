// The game's country list, read from the installation or taken from the known countries.
#include "wendral/ed_countries.h"

#include <unicode/unistr.h>

#include <fstream>
#include <map>
#include <sstream>

#include "mcp/json.h"
#include "wendral/dcs_paths.h"
#include "wendral/embedded_data.h"
#include "wendral/platform.h"
#include "wendral/regex.h"

namespace wendral::ed_countries {
namespace {

// Produces the country list by scanning the installation's Lua script as text, without running it,
// and falls back to an embedded list. countries() finds the script, parse() strips its comments
// and then counts the add and next calls to number the countries, and by_id searches the result. A
// script that is missing or yields no country leads to the fallback.
std::string strip_comments(const std::string& t) {
  static const Regex long_comment("--\\[(=*)\\[[\\s\\S]*?\\]\\1\\]");
  std::string out;
  size_t i = 0, n = t.size();
  while (i < n) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      // Quoted text is copied whole, so a "--" inside it is not taken for a comment. A backslash
      // skips the next character, which keeps an escaped quote from ending the string; an unclosed
      // string runs to the end of the text.
      size_t j = i + 1;
      while (j < n && t[j] != c) j += t[j] == '\\' ? 2 : 1;
      out.append(t, i, std::min(j, n - 1) - i + 1);
      i = j + 1;
    } else if (t.compare(i, 2, "--") == 0) {
      auto m = long_comment.match(t, i);
      // The match may lie further on, so it counts only if its text stands at i. Otherwise this is
      // a line comment, and its newline is kept so that the lines around it stay apart.
      if (m && t.compare(i, (*m)[0]->size(), *(*m)[0]) == 0) {
        i += (*m)[0]->size();
      } else {
        size_t nl = t.find('\n', i);
        i = nl == std::string::npos ? n : nl;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::vector<Country> known() {
  std::vector<Country> out;
  auto bytes = embedded::find("ed_countries_known.json");
  if (!bytes) return out;
  const mcp::json table = mcp::json::parse(*bytes);
  for (const auto& row : table["COUNTRIES"])
    out.push_back({row["id"].get<int>(), row["display"].get<std::string>(), row["name"].get<std::string>()});
  return out;
}

}  // namespace

std::vector<Country> parse(const std::string& text) {
  static const Regex call(
      "country:add\\(\\s*'([^']+)'\\s*,\\s*_\\(\\s*\"([^\"]*)\"\\s*\\)\\s*,\\s*\"([^\"]*)\"\\s*,\\s*\"([^\"]*)\"|"
      "country:next\\(\\)");
  const std::string clean = strip_comments(text);
  std::vector<Country> out;
  int index = 0;
  size_t pos = 0;
  while (pos <= clean.size()) {
    auto m = call.match(clean, pos);
    if (!m) break;
    size_t at = clean.find(*(*m)[0], pos);
    // Only the add form fills group 1. Both forms raise the index, so add, next, add gives ids 0
    // and 2.
    if ((*m)[1]) out.push_back({index, *(*m)[2], *(*m)[3]});
    ++index;
    pos = at + (*m)[0]->size();
  }
  return out;
}

std::vector<Country> countries() {
  std::optional<std::string> install;
  try {
    install = dcs_paths::find_install_dir();
  } catch (const std::runtime_error&) {
  }
  if (install) {
    static std::map<std::string, std::vector<Country>> cache;
    const std::string path = *install + "/Scripts/Database/db_countries.lua";
    // A list once read is kept for its path, so later changes to the script are not seen. Empty
    // results are not stored, and the file is tried again on the next call.
    if (auto it = cache.find(path); it != cache.end() && !it->second.empty()) return it->second;
    if (platform::is_file(path)) {
      std::ifstream in(platform::fs_path(path), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      std::string text;
      // The round trip through ICU replaces malformed UTF-8 with U+FFFD, so the text passed on is
      // valid.
      icu::UnicodeString::fromUTF8(ss.str()).toUTF8String(text);
      auto list = parse(text);
      if (!list.empty()) return cache[path] = list;
    }
  }
  static const std::vector<Country> fallback = known();
  return fallback;
}

std::optional<Country> by_id(int id) {
  for (const auto& c : countries())
    if (c.id == id) return c;
  return std::nullopt;
}

}  // namespace wendral::ed_countries
