// A small map from texts to values that keeps first-insertion order (a key set again keeps its place).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kestrix {

template <typename V>
class OrderedMap {
 public:
  using Item = std::pair<std::string, V>;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }

  const V* find(const std::string& key) const {
    for (const auto& it : items_)
      if (it.first == key) return &it.second;
    return nullptr;
  }
  V* find(const std::string& key) {
    for (auto& it : items_)
      if (it.first == key) return &it.second;
    return nullptr;
  }
  bool contains(const std::string& key) const { return find(key) != nullptr; }

  // Sets the value: a held key keeps its place, a new key goes last.
  V& set(const std::string& key, V value) {
    if (V* v = find(key)) {
      *v = std::move(value);
      return *v;
    }
    items_.emplace_back(key, std::move(value));
    return items_.back().second;
  }
  // The value under the key, a default one put in last when the key is new.
  V& operator[](const std::string& key) {
    if (V* v = find(key)) return *v;
    items_.emplace_back(key, V{});
    return items_.back().second;
  }
  bool erase(const std::string& key) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->first == key) {
        items_.erase(it);
        return true;
      }
    return false;
  }
  void clear() { items_.clear(); }
  // Appends a key known to be new (no lookup).
  V& append_new(std::string key, V value) {
    items_.emplace_back(std::move(key), std::move(value));
    return items_.back().second;
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.items_ == b.items_; }

 private:
  std::vector<Item> items_;
};

}  // namespace kestrix
