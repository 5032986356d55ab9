// The save's listed transformations of a mission table, and the paths where two tables differ that none explains.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/value.h"

namespace save_transformations {

using kestrix::Table;
using kestrix::Value;

// The mission-table paths that the save's listed transformations may change, and why.
inline const std::vector<std::pair<std::string, std::string>> kSaveTransformations = {
    {"maxDictId", "store keys: the counter the store holds (0 when the file had none)"},
    {"pictureFileNameB", "store keys: picture lists written as tables, all four always"},
    {"pictureFileNameR", "store keys"},
    {"pictureFileNameN", "store keys"},
    {"pictureFileNameServer", "store keys"},
    {"coalitions", "coalition lists: unknown ids dropped, countries on a side left out of the neutrals"},
    {"forcedOptions.optionsViewExtended", "removed unless optionsView is optview_extended"},
    {"coalition.blue.bullseye", "bullseye repair"},
    {"coalition.red.bullseye", "bullseye repair"},
    {"coalition.neutrals.bullseye", "bullseye repair"},
};

inline std::string listed() {
  std::string s = "listed save transformations:\n";
  for (const auto& [path, why] : kSaveTransformations) s += "  " + path + ": " + why + "\n";
  return s;
}

inline bool is_listed(const std::string& path) {
  for (const auto& [p, why] : kSaveTransformations)
    if (path == p || path.rfind(p + ".", 0) == 0) return true;
  return false;
}

// Every path where two values differ that no listed transformation explains.
inline void unexplained(const Value& a, const Value& b, const std::string& path, std::vector<std::string>& out) {
  if (a == b) return;
  if (is_listed(path)) return;
  // The start-time flag: a file without one is saved with true, as the editor saves it; nothing else changes it.
  if (path == "weather.modifiedTime" && a.is_nil() && b.if_boolean() && *b.if_boolean()) return;
  const Table* ta = a.table();
  const Table* tb = b.table();
  if (!ta || !tb) {
    out.push_back(path.empty() ? "<root>" : path);
    return;
  }
  std::set<std::string> seen;
  auto sub = [&](const std::string& k) { return path.empty() ? k : path + "." + k; };
  for (const auto& e : *ta) {
    seen.insert(e.key.text_form());
    const Value* other = tb->find(e.key);
    unexplained(e.value, other ? *other : Value(), sub(e.key.text_form()), out);
  }
  for (const auto& e : *tb)
    if (!seen.count(e.key.text_form())) unexplained(Value(), e.value, sub(e.key.text_form()), out);
}

}  // namespace save_transformations
