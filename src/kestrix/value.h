// The Lua value tree: nil, boolean, integer, real, text and insertion-ordered tables held by handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrix {

class Table;
using TableRef = std::shared_ptr<Table>;

// A table key: an integer or a text; booleans and nil occur only as bracketed keys read from a file.
class Key {
 public:
  enum class Kind { nil, boolean, integer, text };

  Key() = default;
  Key(std::nullptr_t) {}
  template <typename T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
  Key(T b) : v_(b) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Key(T i) : v_(static_cast<std::int64_t>(i)) {}
  Key(std::string s) : v_(std::move(s)) {}
  Key(std::string_view s) : v_(std::string(s)) {}
  Key(const char* s) : v_(std::string(s)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_integer() const { return v_.index() == 2; }
  bool is_text() const { return v_.index() == 3; }
  const std::int64_t* if_integer() const { return std::get_if<std::int64_t>(&v_); }
  const std::string* if_text() const { return std::get_if<std::string>(&v_); }
  const bool* if_boolean() const { return std::get_if<bool>(&v_); }

  // The key as the writer orders it: an integer's decimal digits, a text as itself, "true", "false", "nil".
  std::string text_form() const;
  std::size_t hash() const;

  friend bool operator==(const Key& a, const Key& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, bool, std::int64_t, std::string> v_;
};

// One value of the tree. Integers and reals stay distinct kinds; a table is shared by handle.
class Value {
 public:
  enum class Kind { nil, boolean, integer, real, text, table };

  Value() = default;
  Value(std::nullptr_t) {}
  template <typename T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
  Value(T b) : v_(b) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Value(T i) : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(TableRef t) : v_(std::move(t)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_nil() const { return v_.index() == 0; }
  bool is_boolean() const { return v_.index() == 1; }
  bool is_integer() const { return v_.index() == 2; }
  bool is_real() const { return v_.index() == 3; }
  bool is_number() const { return is_integer() || is_real(); }
  bool is_text() const { return v_.index() == 4; }
  bool is_table() const { return v_.index() == 5; }

  // Typed access that answers "not this kind" with a null pointer.
  const bool* if_boolean() const { return std::get_if<bool>(&v_); }
  const std::int64_t* if_integer() const { return std::get_if<std::int64_t>(&v_); }
  const double* if_real() const { return std::get_if<double>(&v_); }
  const std::string* if_text() const { return std::get_if<std::string>(&v_); }
  // The table node, or null when the value is no table.
  Table* table() const {
    auto p = std::get_if<TableRef>(&v_);
    return p ? p->get() : nullptr;
  }
  const TableRef* if_table() const { return std::get_if<TableRef>(&v_); }

  // Deep copy: tables are copied node by node (metadata included); other kinds as they are.
  Value clone() const;

  // Deep equality: same kinds (1 and 1.0 differ); tables equal when they hold the same keys with
  // equal values, whatever their order.
  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class Table;
  std::variant<std::monostate, bool, std::int64_t, double, std::string, TableRef> v_;
};

// The table `key` holds in `t`; null when `t` is null or the key holds no table.
Table* child_table(const Table* t, std::string_view key);

// Absent, nil, false, zero, the empty text or the empty table: the values a Python reader of the tree
// takes for "nothing".
bool empty_or_false(const Value* v);

struct Entry {
  Key key;
  Value value;
};

// Where a table node came from; never written to the file.
enum class Origin { unknown, file, tool };

struct Metadata {
  Origin origin = Origin::unknown;
  // Anything else a layer keeps about the node (for example the group it was cloned from).
  nlohmann::ordered_json data;
};

// Hints that the memory of [p, p + bytes) is about to be read; changes nothing.
void prefetch_lines(const void* p, std::size_t bytes);

// An ordered map from keys to values that keeps first-insertion order, with a hash index for lookup.
class Table {
 public:
  Table() = default;
  Table(const Table& other);
  Table& operator=(const Table& other);
  // Frees the tables it alone holds one by one, not by recursion, however deep they nest.
  ~Table();
  Table(Table&&) noexcept = default;
  Table& operator=(Table&&) noexcept = default;

  static TableRef make() { return std::make_shared<Table>(); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // The value under a key, or null when the key is absent.
  const Value* find(const Key& key) const;
  Value* find(const Key& key);
  bool contains(const Key& key) const { return find(key) != nullptr; }
  // Index of the key among the entries, or npos.
  std::size_t index_of(const Key& key) const;
  // Hints that `key` is about to be looked up, in two steps taken a while apart so that the memory of many
  // tables is read at once: the first brings in the index slot where the key would be (for a table too small to
  // be indexed, its first entries), the second, once that slot is in, the entry it names. Neither changes
  // anything or reads past the table's own memory.
  void prefetch_slot(const Key& key) const;
  void prefetch_entry(const Key& key) const;
  // Hints that the first few entries are about to be read.
  void prefetch_first_entries() const;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Puts a value in: a present key keeps its place and takes the new value; a new key goes last.
  void set(Key key, Value value);
  // The value under a key, putting nil in at the end when the key is absent.
  Value& operator[](const Key& key);
  // Appends under the key size() + 1 (positional entry).
  void push_back(Value value);
  // Removes a key; the other entries keep their order. Returns whether it was present.
  bool erase(const Key& key);
  // Removes every entry whose key `drop` takes, in one pass; the others keep their order. Returns how many.
  template <typename Pred>
  std::size_t erase_if(Pred drop) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (!drop(static_cast<const Key&>(entries_[i].key))) {
        if (kept != i) entries_[kept] = std::move(entries_[i]);
        ++kept;
      }
    const std::size_t removed = entries_.size() - kept;
    if (removed) {
      entries_.resize(kept);
      rebuild_index();
    }
    return removed;
  }
  void clear();

  // Entry access by position (the key cannot be changed through it).
  Value& value_at(std::size_t i) { return entries_[i].value; }
  const Entry& entry_at(std::size_t i) const { return entries_[i]; }

  // True when the table has entries and every key is an integer (booleans are no integers).
  bool all_integer_keys() const;
  // Reorders the entries by ascending integer key; only for a table whose keys are all integers.
  void sort_integer_keys();

  Metadata& meta() { return meta_; }
  const Metadata& meta() const { return meta_; }

  // Deep copy of the node and everything under it, metadata included (by a walk, not by recursion).
  TableRef clone() const;
  // Runs `each(i)` for every i below `count`, side by side on whatever threads the caller has to lend (one
  // after the other, on none).
  using Spread = std::function<void(std::size_t count, const std::function<void(std::size_t)>& each)>;
  // The same copy; a large table's is shared out over the calls `spread` runs, each copying whole nested tables
  // and handing one still to copy to a call left without work.
  TableRef clone(const Spread& spread) const;

  friend bool operator==(const Table& a, const Table& b);

  // For the reader: appends a key known to be absent.
  void append_new(Key key, Value value);

 private:
  void rebuild_index();
  // The steps of a copy: one node without its nested tables, and the nested tables of the node on top of a
  // stack of nodes copied (source, copy).
  static TableRef copy_node(const Table& from);
  static void copy_nested(std::vector<std::pair<const Table*, Table*>>& pending);
  void index_insert(std::uint32_t entry);
  std::size_t slot_of(const Key& key) const;

  std::vector<Entry> entries_;
  // Open-addressing slots holding entry index + 1 (0 = empty); built once the table grows past a few
  // entries, where a scan of the entries is faster than hashing.
  std::vector<std::uint32_t> slots_;
  Metadata meta_;
};

}  // namespace kestrix
