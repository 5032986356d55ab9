// The default coalition roster: the game's defaults (installed or shipped), the user's defaults over them.
#include "wendral/ed_default_coalitions.h"

#include <unicode/unistr.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "kestrix/lua_table.h"
#include "mcp/json.h"
#include "wendral/dcs_paths.h"
#include "wendral/ed_countries.h"
#include "wendral/embedded_data.h"
#include "wendral/platform.h"

namespace wendral::ed_default_coalitions {
namespace {

// Builds the coalition roster by laying the user's side lists over the game's defaults, limited to
// the countries that ed_countries knows. roster() picks the sources, read_lists turns a file that
// cannot be read or parsed into nothing, and merge places each known country on exactly one side.
// The order of SIDES settles an id listed twice: blue comes before red, and red before neutrals.
const char* const SIDES[] = {"blue", "red", "neutrals"};

std::optional<std::string> read_text(const std::string& path) {
  if (!platform::is_file(path)) return std::nullopt;
  std::ifstream in(platform::fs_path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text;
  icu::UnicodeString::fromUTF8(ss.str()).toUTF8String(text);
  return text;
}

// Without the embedded data the three lists are empty, and merge then puts every known country in
// neutrals.
SideLists shipped() {
  SideLists out;
  auto bytes = embedded::find("ed_default_coalitions_data.json");
  mcp::json t = bytes ? mcp::json::parse(*bytes) : mcp::json::object();
  out["blue"] = t.value("BLUE", std::vector<int>{});
  out["red"] = t.value("RED", std::vector<int>{});
  out["neutrals"] = t.value("NEUTRALS", std::vector<int>{});
  return out;
}

std::optional<std::string> user_file() {
  // Once this variable has a value, it alone decides: if it is empty or names no file, the profile
  // folder is not tried and there is no user file.
  if (auto v = platform::env("DCS_USER_DEFAULT_COALITIONS_FILE")) {
    if (!v->empty() && platform::is_file(*v)) return *v;
    return std::nullopt;
  }
  try {
    auto profile = dcs_paths::find_saved_games_dir();
    if (!profile) return std::nullopt;
    std::string p = *profile + "/MissionEditor/default_coalitions.lua";
    if (platform::is_file(p)) return p;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<SideLists> read_lists(const std::string& path) {
  try {
    // A missing file and one without a `coalitions` table end the same way, so roster() moves on
    // to its next source instead of failing.
    auto text = read_text(path);
    if (!text) return std::nullopt;
    return parse(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

SideLists parse(const std::string& text) {
  kestrix::TableRef vars = kestrix::loads(text);
  const kestrix::Value* c = vars->find("coalitions");
  if (!c || !c->table()) throw std::runtime_error("no `coalitions` table");
  SideLists out;
  for (const char* side : SIDES) {
    // Creates the entry even if the side is absent from the file, so a parsed result has all three
    // sides.
    std::vector<int>& list = out[side];
    const kestrix::Value* s = c->table()->find(side);
    if (!s || !s->table()) continue;
    for (const auto& e : *s->table()) {
      if (auto i = e.value.if_integer()) list.push_back(static_cast<int>(*i));
      else if (auto r = e.value.if_real()) list.push_back(static_cast<int>(std::trunc(*r)));
    }
  }
  return out;
}

SideLists merge(const SideLists& defaults, const std::optional<SideLists>& user, const std::set<int>& known) {
  std::map<std::string, std::vector<int>> base;
  std::map<int, std::string> base_side;
  for (const char* side : SIDES) {
    base[side];
    auto it = defaults.find(side);
    if (it == defaults.end()) continue;
    for (int id : it->second)
      if (known.count(id) && !base_side.count(id)) {
        base[side].push_back(id);
        base_side[id] = side;
      }
  }
  // Known countries without a default side go to neutrals, in ascending order because `known` is a
  // sorted set.
  for (int id : known)
    if (!base_side.count(id)) {
      base["neutrals"].push_back(id);
      base_side[id] = "neutrals";
    }
  std::map<int, std::string> where;
  if (user)
    for (const char* side : SIDES) {
      auto it = user->find(side);
      if (it == user->end()) continue;
      // emplace keeps the first entry, so an id the user lists under both blue and red stays blue.
      for (int id : it->second) where.emplace(id, side);
    }
  SideLists out;
  for (const char* side : SIDES) out[side];
  for (const char* side : SIDES)
    for (int id : base[side]) {
      auto w = where.find(id);
      // Walks the defaults, not the user's lists, so the user's file moves countries but cannot
      // add unknown ones or set their order. With defaults blue {2} and red {0}, known {0, 2, 5}
      // and user red {2}, blue ends empty, red is {2, 0} and neutrals {5}.
      out[w == where.end() ? std::string(side) : w->second].push_back(id);
    }
  return out;
}

Roster roster() {
  std::optional<std::string> install;
  try {
    install = dcs_paths::find_install_dir();
  } catch (const std::runtime_error&) {
  }
  Roster r;
  std::optional<SideLists> defaults;
  if (install) defaults = read_lists(*install + "/MissionEditor/data/scripts/default_coalitions.lua");
  // Depends on whether the installed file was read, not on whether an installation was found.
  r.ed = defaults ? "install" : "shipped";
  if (!defaults) defaults = shipped();
  std::optional<SideLists> user;
  if (auto path = user_file()) {
    user = read_lists(*path);
    // The path is recorded only when its lists were read, so a file that fails to parse is not
    // named as a source.
    if (user) r.user = *path;
  }
  std::set<int> ids;
  for (const auto& c : ed_countries::countries()) ids.insert(c.id);
  SideLists merged = merge(*defaults, user, ids);
  r.blue = merged["blue"];
  r.red = merged["red"];
  r.neutrals = merged["neutrals"];
  return r;
}

}  // namespace wendral::ed_default_coalitions
