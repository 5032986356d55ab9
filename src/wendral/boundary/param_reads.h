// Free-form parameters that record every read and hold each value read to its parameter table.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/boundary/param_kinds.h"

namespace wendral {

// One build's parameters. The counting operations (at, get, contains, pop, setdefault, items, copy)
// record the keys asked for; with a table attached each value read is checked. The plain operations
// (plain, size, empty, set, erase) neither record nor check.
class ParamReads {
 public:
  using json = nlohmann::ordered_json;

  explicit ParamReads(const json& src = json::object());

  // The value under k (checked); std::out_of_range when the map does not hold k, nothing checked.
  json at(std::string_view k);
  // The checked value under k; without k, the default as given (absent unless given), unchecked.
  std::optional<json> get(std::string_view k, std::optional<json> dflt = std::nullopt);
  // Whether the map holds k; records k, checks nothing.
  bool contains(std::string_view k);
  // Takes k out of the map and returns its checked value; without k, the default, or std::out_of_range.
  json pop(std::string_view k, std::optional<json> dflt = std::nullopt);
  // The checked value under k; without k, stores the default under k and returns it unchecked.
  json setdefault(std::string_view k, json dflt = nullptr);
  // Every key and value as held; from then on no key counts as unread.
  const json& items();
  // A plain map of every key and value as held, unchecked; from then on no key counts as unread.
  json copy();
  // The keys the map holds that nobody read, sorted by their text; empty once all were handed out.
  std::vector<std::string> unread() const;

  // Plain operations: look and change without counting as a reader.
  const json& plain() const { return data_; }
  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  void set(const std::string& k, json v) { data_[k] = std::move(v); }
  void erase(std::string_view k) { data_.erase(std::string(k)); }

  std::set<std::string> read;
  bool read_all = false;
  bool speculative = false;
  std::optional<std::set<std::string>> supported;
  const param_kinds::ParamTable* kinds = nullptr;
  std::string kinds_owner;
  std::string kinds_label;
  std::optional<std::string> kinds_end;
  std::optional<json> ed_names;  // attached by the task builder during a probe; never read here

 private:
  json checked(std::string_view k, const json& v) const;
  void listed(std::string_view k) const;
  json data_;
};

}  // namespace wendral
