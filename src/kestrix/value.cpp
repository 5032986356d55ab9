// The Lua value tree: keys, values and the ordered, indexed table node.
#include "kestrix/value.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kestrix {

namespace {

// Below this many entries a lookup scans the entries; from it on the hash index answers.
constexpr std::size_t kIndexThreshold = 8;

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

}  // namespace

std::string Key::text_form() const {
  switch (kind()) {
    case Kind::nil: return "nil";
    case Kind::boolean: return std::get<bool>(v_) ? "true" : "false";
    case Kind::integer: return std::to_string(std::get<std::int64_t>(v_));
    case Kind::text: return std::get<std::string>(v_);
  }
  return {};
}

std::size_t Key::hash() const {
  switch (kind()) {
    case Kind::nil: return 0x9e3779b97f4a7c15ULL;
    case Kind::boolean: return std::get<bool>(v_) ? 0x51ed27ULL : 0x3c6ef3ULL;
    case Kind::integer: return mix(static_cast<std::uint64_t>(std::get<std::int64_t>(v_)));
    case Kind::text: return std::hash<std::string_view>{}(std::get<std::string>(v_));
  }
  return 0;
}

Value Value::clone() const {
  if (auto t = std::get_if<TableRef>(&v_)) return Value((*t) ? (*t)->clone() : TableRef());
  return *this;
}

bool operator==(const Value& a, const Value& b) {
  if (a.v_.index() != b.v_.index()) return false;
  if (auto ta = std::get_if<TableRef>(&a.v_)) {
    const TableRef& tb = std::get<TableRef>(b.v_);
    if (*ta == tb) return true;
    if (!*ta || !tb) return false;
    return **ta == *tb;
  }
  return a.v_ == b.v_;
}

Table::~Table() {
  // Tables held by no one else are moved out and freed here, level by level: a chain of nested tables
  // would otherwise free itself by one nested call per level.
  std::vector<TableRef> pending;
  auto take_unique = [&pending](std::vector<Entry>& entries) {
    for (Entry& e : entries)
      if (auto* r = std::get_if<TableRef>(&e.value.v_); r && *r && r->use_count() == 1) pending.push_back(std::move(*r));
  };
  take_unique(entries_);
  while (!pending.empty()) {
    TableRef t = std::move(pending.back());
    pending.pop_back();
    take_unique(t->entries_);
  }
}

Table::Table(const Table& other)
    : entries_(other.entries_), slots_(other.slots_), meta_(other.meta_) {}

Table& Table::operator=(const Table& other) {
  if (this != &other) {
    entries_ = other.entries_;
    slots_ = other.slots_;
    meta_ = other.meta_;
  }
  return *this;
}

std::size_t Table::slot_of(const Key& key) const {
  // Returns the slot holding the key, or the empty slot where it would go.
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = key.hash() & mask;
  while (true) {
    std::uint32_t e = slots_[s];
    if (e == 0 || entries_[e - 1].key == key) return s;
    s = (s + 1) & mask;
  }
}

std::size_t Table::index_of(const Key& key) const {
  if (slots_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].key == key) return i;
    return npos;
  }
  std::uint32_t e = slots_[slot_of(key)];
  return e == 0 ? npos : e - 1;
}

void prefetch_lines(const void* p, std::size_t bytes) {
  constexpr std::size_t kLine = 64;
  const char* at = static_cast<const char*>(p);
  for (std::size_t i = 0; i < bytes; i += kLine) __builtin_prefetch(at + i);
  if (bytes) __builtin_prefetch(at + bytes - 1);
}

void Table::prefetch_first_entries() const {
  prefetch_lines(entries_.data(), std::min<std::size_t>(entries_.size(), 4) * sizeof(Entry));
}

void Table::prefetch_slot(const Key& key) const {
  if (slots_.empty()) {
    prefetch_first_entries();
    return;
  }
  __builtin_prefetch(&slots_[key.hash() & (slots_.size() - 1)]);
}

void Table::prefetch_entry(const Key& key) const {
  if (slots_.empty()) return;
  // The entries of the first two slots the key's probe reads: the second where the first holds another key.
  const std::size_t mask = slots_.size() - 1, home = key.hash() & mask;
  for (std::size_t s : {home, (home + 1) & mask}) {
    const std::uint32_t e = slots_[s];
    if (e == 0 || e > entries_.size()) return;
    prefetch_lines(&entries_[e - 1], sizeof(Entry));
  }
}

const Value* Table::find(const Key& key) const {
  std::size_t i = index_of(key);
  return i == npos ? nullptr : &entries_[i].value;
}

Value* Table::find(const Key& key) {
  std::size_t i = index_of(key);
  return i == npos ? nullptr : &entries_[i].value;
}

void Table::rebuild_index() {
  slots_.clear();
  if (entries_.size() < kIndexThreshold) return;
  std::size_t n = 16;
  while (n < entries_.size() * 2) n <<= 1;
  slots_.assign(n, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) slots_[slot_of(entries_[i].key)] = static_cast<std::uint32_t>(i + 1);
}

void Table::index_insert(std::uint32_t entry) {
  // Called after entries_ gained the entry at index `entry`.
  if (slots_.empty()) {
    if (entries_.size() >= kIndexThreshold) rebuild_index();
    return;
  }
  if (entries_.size() * 2 > slots_.size()) {
    rebuild_index();
    return;
  }
  slots_[slot_of(entries_[entry].key)] = entry + 1;
}

void Table::append_new(Key key, Value value) {
  entries_.push_back(Entry{std::move(key), std::move(value)});
  index_insert(static_cast<std::uint32_t>(entries_.size() - 1));
}

void Table::set(Key key, Value value) {
  if (Value* v = find(key)) {
    *v = std::move(value);
    return;
  }
  append_new(std::move(key), std::move(value));
}

Value& Table::operator[](const Key& key) {
  if (Value* v = find(key)) return *v;
  append_new(key, Value());
  return entries_.back().value;
}

void Table::push_back(Value value) { set(Key(static_cast<std::int64_t>(entries_.size() + 1)), std::move(value)); }

bool Table::erase(const Key& key) {
  std::size_t i = index_of(key);
  if (i == npos) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  rebuild_index();
  return true;
}

void Table::clear() {
  entries_.clear();
  slots_.clear();
}

bool Table::all_integer_keys() const {
  if (entries_.empty()) return false;
  for (const Entry& e : entries_)
    if (!e.key.is_integer()) return false;
  return true;
}

void Table::sort_integer_keys() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return *a.key.if_integer() < *b.key.if_integer();
  });
  rebuild_index();
}

namespace {

// A node copied whose nested tables are still to be copied.
using Copying = std::pair<const Table*, Table*>;

// The tables a large copy has handed out, and the calls waiting for one.
struct CopyPool {
  std::mutex mutex;
  std::condition_variable handed;
  std::vector<Copying> items;
  std::size_t busy = 0;              // calls copying items of their own
  std::atomic<std::size_t> idle{0};  // calls waiting for an item
};

// Nodes copied alone before a copy is shared out: a smaller table is copied on the caller's thread.
constexpr std::size_t kCopiedAlone = 256;
// The calls a large copy is shared out over.
constexpr std::size_t kCopiers = 4;

}  // namespace

// One node's plain values, its index and meta; its nested tables are left empty, to be copied in turn.
TableRef Table::copy_node(const Table& from) {
  auto t = std::make_shared<Table>();
  t->entries_.reserve(from.entries_.size());
  for (const Entry& e : from.entries_) t->entries_.push_back(Entry{e.key, e.value.is_table() ? Value() : e.value});
  t->slots_ = from.slots_;
  t->meta_ = from.meta_;
  return t;
}

// Copies the nested tables of the node on top of `pending`, putting the copies' own nodes on it.
void Table::copy_nested(std::vector<Copying>& pending) {
  auto [from, to] = pending.back();
  pending.pop_back();
  for (std::size_t i = 0; i < from->entries_.size(); ++i) {
    const TableRef* inner = from->entries_[i].value.if_table();
    if (!inner) continue;
    if (!*inner) {
      to->entries_[i].value = Value(TableRef());
      continue;
    }
    TableRef c = copy_node(**inner);
    pending.emplace_back(inner->get(), c.get());
    to->entries_[i].value = Value(std::move(c));
  }
}

TableRef Table::clone() const {
  TableRef root = copy_node(*this);
  std::vector<Copying> pending{{this, root.get()}};
  while (!pending.empty()) copy_nested(pending);
  return root;
}

TableRef Table::clone(const Spread& spread) const {
  TableRef root = copy_node(*this);
  std::vector<Copying> pending{{this, root.get()}};
  for (std::size_t copied = 0; !pending.empty() && copied < kCopiedAlone; ++copied) copy_nested(pending);
  if (pending.empty()) return root;
  // Each call copies whole nested tables from a stack of its own; while another waits, the node at the bottom of
  // its stack (the one nearest the root, likely to hold the most below it) is handed over.
  CopyPool pool;
  pool.items = std::move(pending);
  spread(kCopiers, [&pool](std::size_t) {
    std::vector<Copying> mine;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(pool.mutex);
        ++pool.idle;
        pool.handed.wait(lock, [&] { return !pool.items.empty() || pool.busy == 0; });
        --pool.idle;
        if (pool.items.empty()) {
          pool.handed.notify_all();
          return;
        }
        mine.push_back(pool.items.back());
        pool.items.pop_back();
        ++pool.busy;
      }
      struct Done {
        CopyPool& pool;
        ~Done() {
          std::lock_guard<std::mutex> lock(pool.mutex);
          if (--pool.busy == 0) pool.handed.notify_all();
        }
      } done{pool};
      while (!mine.empty()) {
        copy_nested(mine);
        if (mine.size() > 1 && pool.idle.load(std::memory_order_relaxed) > 0) {
          std::lock_guard<std::mutex> lock(pool.mutex);
          pool.items.push_back(mine.front());
          mine.erase(mine.begin());
          pool.handed.notify_one();
        }
      }
    }
  });
  return root;
}

bool operator==(const Table& a, const Table& b) {
  // The pairs of nested tables still to compare, walked rather than followed by recursion.
  std::vector<std::pair<const Table*, const Table*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x == y) continue;
    if (x->entries_.size() != y->entries_.size()) return false;
    for (std::size_t i = 0; i < x->entries_.size(); ++i) {
      const Entry& e = x->entries_[i];
      // The same key at the same place is the common case; otherwise look it up.
      const Value* other = y->entries_[i].key == e.key ? &y->entries_[i].value : y->find(e.key);
      if (!other) return false;
      const TableRef* tx = e.value.if_table();
      const TableRef* ty = other->if_table();
      if (tx && ty && *tx && *ty) {
        if (*tx != *ty) pending.emplace_back(tx->get(), ty->get());
      } else if (!(e.value == *other)) {
        return false;
      }
    }
  }
  return true;
}

Table* child_table(const Table* t, std::string_view key) {
  if (!t) return nullptr;
  const Value* v = t->find(key);
  return v ? v->table() : nullptr;
}

bool empty_or_false(const Value* v) {
  if (!v || v->is_nil()) return true;
  if (auto b = v->if_boolean()) return !*b;
  if (auto i = v->if_integer()) return *i == 0;
  if (auto d = v->if_real()) return *d == 0;
  if (auto s = v->if_text()) return s->empty();
  return v->table()->empty();
}

}  // namespace kestrix
