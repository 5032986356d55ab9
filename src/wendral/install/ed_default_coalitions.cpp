// The new mission's roster, computed as the Mission Editor loads and merges its default coalitions.
#include "wendral/install/ed_default_coalitions.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "kestrix/lua_table.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/ed_countries.h"
#include "wendral/gamedata/ed_default_coalitions_data.h"
#include "wendral/text/pystr.h"

namespace wendral::ed_default_coalitions {

namespace fs = std::filesystem;

namespace {

bool regular_file(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::optional<SideLists> read_lists(const std::string& path) {
  try {
    return parse(pystr::decode_utf8_replace(pystr::read_file(path)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

const std::vector<std::int64_t>& side_of(const SideLists& lists, std::string_view side) {
  static const std::vector<std::int64_t> none;
  auto it = lists.find(side);
  return it == lists.end() ? none : it->second;
}

}  // namespace

nlohmann::ordered_json Roster::to_json() const {
  return {{"blue", blue}, {"red", red}, {"neutrals", neutrals}, {"ed", ed},
          {"user", user ? nlohmann::ordered_json(*user) : nlohmann::ordered_json(nullptr)}};
}

SideLists parse(std::string_view text) {
  kestrix::TableRef vars = kestrix::loads(text);
  const kestrix::Value* coalitions = vars->find("coalitions");
  if (!coalitions || !coalitions->is_table()) throw NoCoalitionsTable();
  const kestrix::Table& table = *coalitions->table();
  SideLists out;
  for (std::string_view side : SIDES) {
    std::vector<std::int64_t>& ids = out[std::string(side)];
    const kestrix::Value* entry = table.find(std::string(side));
    if (!entry || !entry->is_table()) continue;  // absent, or a shape no editor writes: empty
    for (const kestrix::Entry& e : *entry->table()) {
      const kestrix::Value& value = e.value;
      if (auto i = value.if_integer()) ids.push_back(*i);
      else if (auto r = value.if_real(); r && std::isfinite(*r)) ids.push_back(static_cast<std::int64_t>(std::trunc(*r)));
    }
  }
  return out;
}

SideLists merge(const SideLists& defaults, const std::optional<SideLists>& user, const std::set<std::int64_t>& known) {
  SideLists base;
  std::set<std::int64_t> placed;
  std::map<std::int64_t, std::string> base_side;
  for (std::string_view side : SIDES) {
    auto& list = base[std::string(side)];
    for (std::int64_t id : side_of(defaults, side)) {
      if (!known.count(id) || placed.count(id)) continue;
      list.push_back(id);
      placed.insert(id);
      base_side[id] = side;
    }
  }
  for (std::int64_t id : known)
    if (!placed.count(id)) base["neutrals"].push_back(id);

  std::map<std::int64_t, std::string> where;
  if (user)
    for (std::string_view side : SIDES)
      for (std::int64_t id : side_of(*user, side)) where.emplace(id, std::string(side));

  SideLists out;
  for (std::string_view side : SIDES) out[std::string(side)];
  for (std::string_view side : SIDES)
    for (std::int64_t id : base[std::string(side)]) {
      auto w = where.find(id);
      out[w == where.end() ? std::string(side) : w->second].push_back(id);
    }
  return out;
}

SideLists shipped() {
  return {{"blue", ed_default_coalitions_data::BLUE()},
          {"red", ed_default_coalitions_data::RED()},
          {"neutrals", ed_default_coalitions_data::NEUTRALS()}};
}

std::optional<std::string> user_file() {
  if (const char* env = std::getenv(std::string(USER_ENV).c_str())) {
    std::string value = env;
    if (!value.empty() && regular_file(value)) return value;
    return std::nullopt;
  }
  std::optional<std::string> profile;
  try {
    profile = dcs_paths::find_saved_games_dir();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!profile) return std::nullopt;
  std::string path = (fs::path(*profile) / fs::path(std::string(USER_PATH))).string();
  if (regular_file(path)) return path;
  return std::nullopt;
}

Roster roster(const std::optional<std::string>& install) {
  std::optional<std::string> root = install;
  if (!root) {
    try {
      root = dcs_paths::find_install_dir();
    } catch (const dcs_paths::InstallEnvInvalid&) {
      root = std::nullopt;
    }
  }
  std::optional<SideLists> defaults;
  std::string ed = "shipped";
  if (root && !root->empty()) {
    std::string path = (fs::path(*root) / fs::path(std::string(ED_PATH))).string();
    if (regular_file(path)) defaults = read_lists(path);
    if (defaults) ed = "install";
  }
  if (!defaults) defaults = shipped();

  std::optional<SideLists> user;
  std::optional<std::string> user_path = user_file();
  if (user_path) {
    user = read_lists(*user_path);
    if (!user) user_path.reset();
  }

  SideLists merged = merge(*defaults, user, ed_countries::ids(root));
  return {merged["blue"], merged["red"], merged["neutrals"], ed, user_path};
}

}  // namespace wendral::ed_default_coalitions
