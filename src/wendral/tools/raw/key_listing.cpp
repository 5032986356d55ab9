// How a raw path's refusal lists what it repeats of the call and the keys a table holds, bounded for any size.
#include "wendral/tools/raw/key_listing.h"

#include <algorithm>
#include <cmath>

#include "wendral/boundary/strict_arguments.h"
#include "wendral/text/pyfmt.h"

namespace wendral::tools::raw {

using kestrix::Key;
using kestrix::Table;

namespace {

// How many keys a refusal lists before it names only their count and the few nearest the one asked for.
constexpr std::size_t MOST_KEYS_LISTED = 20;
constexpr std::size_t NEAREST_KEYS = 5;

std::string number_list(const std::vector<std::int64_t>& ns) {
  std::string out = "[";
  for (std::size_t i = 0; i < ns.size(); ++i) out += (i ? ", " : "") + std::to_string(ns[i]);
  return out + "]";
}

}  // namespace

std::string said(const std::string& text) { return pyfmt::excerpt(pyfmt::repr(text)); }

std::string key_shown(const Key& k) {
  if (auto i = k.if_integer()) return std::to_string(*i);
  if (auto s = k.if_text()) return pyfmt::repr(*s);
  if (auto b = k.if_boolean()) return pyfmt::repr(*b);
  return pyfmt::repr_none();
}

std::string text_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + pyfmt::repr(texts[i]);
  return out + "]";
}

std::string integer_keys_listed(const std::vector<std::int64_t>& keys, std::optional<std::int64_t> to) {
  if (keys.size() <= MOST_KEYS_LISTED) return number_list(keys);
  const long double target = static_cast<long double>(to.value_or(keys.back()));
  std::vector<std::int64_t> near = keys;
  std::stable_sort(near.begin(), near.end(), [&](std::int64_t a, std::int64_t b) {
    return std::fabs(static_cast<long double>(a) - target) < std::fabs(static_cast<long double>(b) - target);
  });
  near.resize(NEAREST_KEYS);
  std::sort(near.begin(), near.end());
  return std::to_string(keys.size()) + " keys, the nearest of them " + number_list(near);
}

std::string keys_listed(const Table& t, const std::string& asked) {
  std::vector<std::pair<std::string, std::string>> keys;  // shown, text
  for (const auto& e : t) keys.emplace_back(key_shown(e.key), e.key.text_form());
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> listed;
  if (keys.size() <= MOST_KEYS_LISTED) {
    for (auto& k : keys) listed.push_back(std::move(k.first));
    return text_list(listed);
  }
  // Likeness is judged on the start of what was asked: a path of megabytes names no key the better for its length.
  const std::string start = asked.substr(0, 256);
  std::vector<std::pair<double, std::size_t>> near;
  for (std::size_t i = 0; i < keys.size(); ++i)
    near.emplace_back(-strict_arguments::similarity_ratio(start, keys[i].second), i);
  std::stable_sort(near.begin(), near.end());
  near.resize(NEAREST_KEYS);
  for (const auto& [_, i] : near) listed.push_back(keys[i].first);
  return std::to_string(keys.size()) + " keys, the nearest of them " + text_list(listed);
}

}  // namespace wendral::tools::raw
