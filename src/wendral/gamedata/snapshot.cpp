// Snapshot tables: decoding of the shipped documents and of their packed constants.
#include "wendral/gamedata/snapshot.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <openssl/evp.h>
#include <zlib.h>

#include "wendral/gamedata/embedded_data.h"

namespace wendral::snapshot {

namespace {

using json = nlohmann::ordered_json;

std::map<std::string, json, std::less<>>& documents() {
  static std::map<std::string, json, std::less<>> cache;
  return cache;
}

std::map<std::string, json, std::less<>>& unpacked() {
  static std::map<std::string, json, std::less<>> cache;
  return cache;
}

// The two tables above are read and grown under this lock, as the listing's descriptions are made on several
// threads (a value stays where it is once in, so a reference to it is kept without the lock). What is parsed
// whole is parsed outside it: of two threads parsing the same text, the first to put its value in keeps it.
std::mutex& caches_lock() {
  static std::mutex lock;
  return lock;
}

json* cached(std::map<std::string, json, std::less<>>& cache, std::string_view key) {
  std::lock_guard<std::mutex> hold(caches_lock());
  auto it = cache.find(key);
  return it == cache.end() ? nullptr : &it->second;
}

json& cache_in(std::map<std::string, json, std::less<>>& cache, std::string key, json value) {
  std::lock_guard<std::mutex> hold(caches_lock());
  return cache.emplace(std::move(key), std::move(value)).first->second;
}

std::string base64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') clean += c;
  if (clean.size() % 4 != 0) throw std::runtime_error("packed table: Base64 text has a bad length");
  std::string out(clean.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) throw std::runtime_error("packed table: text is not Base64");
  std::size_t pad = 0;
  if (!clean.empty() && clean.back() == '=') ++pad;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string inflate_zlib(std::string_view data) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::runtime_error("packed table: zlib could not start");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[65536];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END)
      throw std::runtime_error(std::string("packed table: zlib data is damaged: ") + (zs.msg ? zs.msg : "inflate failed"));
    out.append(buf, sizeof buf - zs.avail_out);
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) throw std::runtime_error("packed table: zlib data is truncated");
  }
  return out;
}

std::string deflate_zlib(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("packed table: zlib could not compress");
  out.resize(size);
  return out;
}

// The value with every object's keys in sorted order (ordered_json keeps insertion order).
json sorted(const json& v) {
  if (v.is_object()) {
    std::map<std::string, const json*> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.emplace(it.key(), &it.value());
    json out = json::object();
    for (auto& [k, p] : keys) out[k] = sorted(*p);
    return out;
  }
  if (v.is_array()) {
    json out = json::array();
    for (auto& e : v) out.push_back(sorted(e));
    return out;
  }
  return v;
}

std::optional<std::string> text_stamp(const json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

namespace {

// The text of one shipped object or array and where each member's value lies in it, members parsed on first use.
struct MemberIndex {
  std::string_view text;  // what the spans point into
  std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> spans;  // key to (offset, length)
  std::map<std::string, json, std::less<>> parsed;
};

// Past the JSON string starting at `at` (its opening quote); npos when it does not end.
std::size_t skip_string(std::string_view t, std::size_t at) {
  const char* const text = t.data();
  const char* const content = text + at + 1;
  const char* const end = text + t.size();
  for (const char* p = content; p < end;) {
    const char* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (!quote) return std::string_view::npos;
    std::size_t slashes = 0;
    while (quote - slashes > content && quote[-1 - static_cast<std::ptrdiff_t>(slashes)] == '\\') ++slashes;
    if (slashes % 2 == 0) return static_cast<std::size_t>(quote + 1 - text);
    p = quote + 1;
  }
  return std::string_view::npos;
}

// Past the JSON value starting at `at`; npos when it does not end.
std::size_t skip_value(std::string_view t, std::size_t at) {
  if (at >= t.size()) return std::string_view::npos;
  if (t[at] == '"') return skip_string(t, at);
  if (t[at] != '{' && t[at] != '[') {
    std::size_t i = at;
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    return i;
  }
  // The bytes that open or close a string or a container; the rest is stepped over in one loop.
  static const auto structural = [] {
    std::array<bool, 256> marks{};
    for (unsigned char c : {'"', '{', '[', '}', ']'}) marks[c] = true;
    return marks;
  }();
  int depth = 0;
  const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(t.data());
  for (std::size_t i = at; i < t.size(); ++i) {
    while (i < t.size() && !structural[bytes[i]]) ++i;
    if (i >= t.size()) break;
    switch (t[i]) {
      case '"':
        i = skip_string(t, i);
        if (i == std::string_view::npos) return i;
        --i;
        break;
      case '{':
      case '[':
        ++depth;
        break;
      case '}':
      case ']':
        if (--depth == 0) return i + 1;
        break;
      default:
        break;
    }
  }
  return std::string_view::npos;
}

std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

// A member's key from its quoted JSON text: a key of printable ASCII without escapes as it stands, any other
// through the JSON parser (which rejects what is not a JSON string).
bool is_plain(std::string_view inner) {
  return std::all_of(inner.begin(), inner.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; });
}

std::string plain_key(std::string_view quoted) {
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  return is_plain(inner) ? std::string(inner) : json::parse(quoted).get<std::string>();
}

// A value's JSON text parsed; a text of printable ASCII without escapes (such as a packed table's Base64) is taken
// as it stands rather than read character by character.
json parsed(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    const std::string_view inner = text.substr(1, text.size() - 2);
    if (is_plain(inner) && inner.find('"') == std::string_view::npos) return json(std::string(inner));
  }
  return json::parse(text);
}

// Calls `member(key, begin, end)` for each member of the object text in order (a repeated key once each
// time), `begin` and `end` bounding its value's text; throws when the text is not one object.
template <typename Member>
void walk_members(std::string_view t, Member member) {
  const auto bad = [] { throw std::runtime_error("packed table: not an object"); };
  std::size_t i = skip_space(t, 0);
  if (i >= t.size() || t[i] != '{') bad();
  i = skip_space(t, i + 1);
  if (i < t.size() && t[i] == '}') return;
  for (;;) {
    if (i >= t.size() || t[i] != '"') bad();
    const std::size_t key_end = skip_string(t, i);
    if (key_end == std::string::npos) bad();
    const std::string_view quoted = t.substr(i, key_end - i);
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    std::string escaped;
    if (!is_plain(inner)) escaped = plain_key(quoted);
    const std::string_view key = is_plain(inner) ? inner : std::string_view(escaped);
    i = skip_space(t, key_end);
    if (i >= t.size() || t[i] != ':') bad();
    i = skip_space(t, i + 1);
    const std::size_t end = skip_value(t, i);
    if (end == std::string::npos) bad();
    member(key, i, end);
    i = skip_space(t, end);
    if (i < t.size() && t[i] == ',') {
      i = skip_space(t, i + 1);
      continue;
    }
    if (i < t.size() && t[i] == '}' && skip_space(t, i + 1) == t.size()) return;
    bad();
  }
}

// The members of the object text; throws when the text is not one object of "key": value members (then the
// caller falls back to the whole parse, which reports the fault as before).
MemberIndex index_members(std::string_view view) {
  MemberIndex index;
  index.text = view;
  walk_members(index.text, [&](std::string_view key, std::size_t begin, std::size_t end) {
    index.spans.insert_or_assign(std::string(key), std::make_pair(begin, end - begin));
  });
  return index;
}

// The elements of the array text, keyed by position ("0", "1", ...); throws when the text is not one array.
MemberIndex index_elements(std::string_view view) {
  MemberIndex index;
  index.text = view;
  const std::string_view t = index.text;
  const auto bad = [] { throw std::runtime_error("shipped constant: not an array"); };
  std::size_t i = skip_space(t, 0);
  if (i >= t.size() || t[i] != '[') bad();
  i = skip_space(t, i + 1);
  if (i < t.size() && t[i] == ']') return index;
  for (std::size_t n = 0;; ++n) {
    const std::size_t end = skip_value(t, i);
    if (end == std::string::npos || end == i) bad();
    index.spans.emplace(std::to_string(n), std::make_pair(i, end - i));
    i = skip_space(t, end);
    if (i < t.size() && t[i] == ',') {
      i = skip_space(t, i + 1);
      continue;
    }
    if (i < t.size() && t[i] == ']' && skip_space(t, i + 1) == t.size()) return index;
    bad();
  }
}

}  // namespace

const json& document(std::string_view module) {
  if (const json* done = cached(documents(), module)) return *done;
  std::string file = std::string(module) + ".json";
  auto bytes = embedded::find(file);
  if (!bytes) throw std::runtime_error("snapshot table " + std::string(module) + " was not shipped");
  json doc = json::parse(*bytes);
  if (!doc.is_object()) throw std::runtime_error("snapshot table " + std::string(module) + " is not a JSON object");
  return cache_in(documents(), std::string(module), std::move(doc));
}

Stamps stamps(std::string_view module) {
  const json& doc = document(module);
  return {text_stamp(doc, "BUILT").value_or(""), text_stamp(doc, "DCS_VERSION").value_or(""),
          text_stamp(doc, "EXPORT_DCS_VERSION"), text_stamp(doc, "SOURCE")};
}

namespace {

// The members of a shipped document, parsed one by one as they are asked for; none when the document's text is
// not one the index reads (then the whole parse answers, with its own faults).
std::optional<MemberIndex>& document_members(std::string_view module) {
  static std::map<std::string, std::optional<MemberIndex>, std::less<>> indexes;
  auto at = indexes.find(module);
  if (at != indexes.end()) return at->second;
  std::optional<MemberIndex> index;
  if (auto bytes = embedded::find(std::string(module) + ".json")) {
    try {
      index = index_members(std::string_view(bytes->data(), bytes->size()));
    } catch (const std::exception&) {
      index.reset();
    }
  }
  return indexes.emplace(std::string(module), std::move(index)).first->second;
}

std::mutex& members_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

const json& literal(std::string_view module, std::string_view name) {
  // A constant is read without parsing the rest of its document, unless the whole document is already parsed.
  if (!cached(documents(), module)) {
    std::lock_guard<std::mutex> hold(members_lock());
    if (std::optional<MemberIndex>& index = document_members(module)) {
      if (auto done = index->parsed.find(name); done != index->parsed.end()) return done->second;
      auto span = index->spans.find(name);
      if (span == index->spans.end())
        throw std::runtime_error("snapshot table " + std::string(module) + " has no " + std::string(name));
      json value = parsed(index->text.substr(span->second.first, span->second.second));
      return index->parsed.emplace(std::string(name), std::move(value)).first->second;
    }
  }
  const json& doc = document(module);
  auto it = doc.find(std::string(name));
  if (it == doc.end())
    throw std::runtime_error("snapshot table " + std::string(module) + " has no " + std::string(name));
  return *it;
}

namespace {

// The text of the constant `name` of `module` while neither the document nor the constant has been parsed
// whole (nothing once either has); throws when the document has no such constant. Called holding members_lock().
std::optional<std::string_view> unparsed_constant(std::string_view module, std::string_view name) {
  if (cached(documents(), module)) return std::nullopt;
  std::optional<MemberIndex>& index = document_members(module);
  if (!index || index->parsed.find(name) != index->parsed.end()) return std::nullopt;
  auto span = index->spans.find(name);
  if (span == index->spans.end())
    throw std::runtime_error("snapshot table " + std::string(module) + " has no " + std::string(name));
  return index->text.substr(span->second.first, span->second.second);
}

// The part `key` of the constant `name` of `module`, read alone while the document has not been parsed whole;
// `split` indexes the constant's text into its parts (an object's members, an array's elements). No answer
// (nullopt) when the document or the constant is already parsed, or the constant does not split that way:
// the whole constant answers then. Each kind of split keeps its own table of split constants.
template <typename Split>
std::optional<const json*> constant_part(std::string_view module, std::string_view name, const std::string& key,
                                         Split split) {
  std::lock_guard<std::mutex> hold(members_lock());
  const std::optional<std::string_view> text = unparsed_constant(module, name);
  if (!text) return std::nullopt;
  static std::map<std::string, std::optional<MemberIndex>, std::less<>> constants;
  const std::string table = std::string(module) + "." + std::string(name);
  auto at = constants.find(table);
  if (at == constants.end()) {
    std::optional<MemberIndex> parts;
    try {
      parts = split(*text);
    } catch (const std::exception&) {
      parts.reset();  // not of that shape: the whole constant answers
    }
    at = constants.emplace(table, std::move(parts)).first;
  }
  if (!at->second) return std::nullopt;
  MemberIndex& parts = *at->second;
  if (auto done = parts.parsed.find(key); done != parts.parsed.end()) return &done->second;
  auto part = parts.spans.find(key);
  if (part == parts.spans.end()) return static_cast<const json*>(nullptr);
  json value = json::parse(parts.text.substr(part->second.first, part->second.second));
  return &parts.parsed.emplace(key, std::move(value)).first->second;
}

}  // namespace

namespace {

// An object constant's members indexed only as far as its look-ups have needed: a look-up walks the members
// from where the last one stopped up to its key's member (the generators write these tables from maps, so no
// key is repeated). A text that turns out not to be one object is marked broken; the whole constant answers
// from then on, as it would have from the start.
class MemberWalk {
 public:
  explicit MemberWalk(std::string_view text) : text_(text) {}

  // The member's value, or null when the object has none; nothing once the text is broken.
  std::optional<const json*> find(const std::string& key) {
    if (auto done = parsed_.find(key); done != parsed_.end()) return &done->second;
    try {
      for (;;) {
        if (broken_) return std::nullopt;
        if (auto span = spans_.find(key); span != spans_.end()) {
          json value = json::parse(text_.substr(span->second.first, span->second.second));
          return &parsed_.emplace(key, std::move(value)).first->second;
        }
        if (walked_) return static_cast<const json*>(nullptr);
        step();
      }
    } catch (const std::exception&) {
      broken_ = true;
      return std::nullopt;
    }
  }

 private:
  [[noreturn]] static void bad() { throw std::runtime_error("shipped constant: not an object"); }

  // Indexes the next member, or notes the closing brace (after which nothing may follow).
  void step() {
    const std::string_view t = text_;
    std::size_t i = skip_space(t, pos_);
    if (!opened_) {
      if (i >= t.size() || t[i] != '{') bad();
      opened_ = true;
      i = skip_space(t, i + 1);
      if (i < t.size() && t[i] == '}') return close(i);
    }
    if (i >= t.size() || t[i] != '"') bad();
    const std::size_t key_end = skip_string(t, i);
    if (key_end == std::string::npos) bad();
    std::string member = plain_key(t.substr(i, key_end - i));
    std::size_t v = skip_space(t, key_end);
    if (v >= t.size() || t[v] != ':') bad();
    v = skip_space(t, v + 1);
    const std::size_t end = skip_value(t, v);
    if (end == std::string::npos) bad();
    spans_.emplace(std::move(member), std::make_pair(v, end - v));
    const std::size_t after = skip_space(t, end);
    if (after < t.size() && t[after] == ',') {
      pos_ = after + 1;
      return;
    }
    if (after < t.size() && t[after] == '}') return close(after);
    bad();
  }

  void close(std::size_t brace) {
    if (skip_space(text_, brace + 1) != text_.size()) bad();
    walked_ = true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool opened_ = false;
  bool walked_ = false;
  bool broken_ = false;
  std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> spans_;
  std::map<std::string, json, std::less<>> parsed_;
};

// The member `key` of the object constant `name` of `module`, read alone while the document and the constant
// have not been parsed whole; no answer (nullopt) when they have, or when the constant is no object.
std::optional<const json*> constant_member(std::string_view module, std::string_view name, std::string_view key) {
  std::lock_guard<std::mutex> hold(members_lock());
  const std::optional<std::string_view> text = unparsed_constant(module, name);
  if (!text) return std::nullopt;
  static std::map<std::string, std::unique_ptr<MemberWalk>, std::less<>> constants;
  const std::string table = std::string(module) + "." + std::string(name);
  auto at = constants.find(table);
  if (at == constants.end()) at = constants.emplace(table, std::make_unique<MemberWalk>(*text)).first;
  return at->second->find(std::string(key));
}

}  // namespace

const json* literal_member(std::string_view module, std::string_view name, std::string_view key) {
  if (auto part = constant_member(module, name, key)) return *part;
  const json& constant = literal(module, name);
  auto it = constant.find(std::string(key));
  return it == constant.end() ? nullptr : &*it;
}

const json* literal_element(std::string_view module, std::string_view name, std::size_t position) {
  if (auto part = constant_part(module, name, std::to_string(position),
                                [](auto text) { return index_elements(text); }))
    return *part;
  const json& constant = literal(module, name);
  if (!constant.is_array() || position >= constant.size()) return nullptr;
  return &constant[position];
}

json& packed(std::string_view module, std::string_view name) {
  std::string key = std::string(module) + "." + std::string(name);
  if (json* done = cached(unpacked(), key)) return *done;
  const json& text = literal(module, "_" + std::string(name));
  if (!text.is_string())
    throw std::runtime_error("snapshot table " + std::string(module) + ": _" + std::string(name) + " is not text");
  json value = unpack(text.get_ref<const std::string&>());
  return cache_in(unpacked(), std::move(key), std::move(value));
}

namespace {

// A packed object table inflated and indexed only as far as its rows are asked for: the top-level members are
// walked as the text is inflated, and a look-up stops at its key's member (the generators write these tables
// from maps, so no key is repeated). Throws as index_members does when the text is not one object, or when the
// zlib data does not inflate.
class PartialIndex {
 public:
  explicit PartialIndex(std::string zlib_data) : data_(std::move(zlib_data)) {
    if (inflateInit(&zs_) != Z_OK) throw std::runtime_error("packed table: zlib could not start");
    zs_.next_in = reinterpret_cast<Bytef*>(data_.data());
    zs_.avail_in = static_cast<uInt>(data_.size());
  }
  ~PartialIndex() { inflateEnd(&zs_); }
  PartialIndex(const PartialIndex&) = delete;
  PartialIndex& operator=(const PartialIndex&) = delete;

  // The member's JSON text, or nothing when the whole object has no such member.
  std::optional<std::string_view> find(std::string_view key) {
    for (;;) {
      if (auto it = spans_.find(key); it != spans_.end())
        return std::string_view(text_).substr(it->second.first, it->second.second);
      if (walked_) return std::nullopt;
      if (!walk() && !inflate_more()) bad();
    }
  }

 private:
  [[noreturn]] static void bad() { throw std::runtime_error("packed table: not an object"); }

  // Indexes the members that the text inflated so far holds whole; false when it needs more text to go on.
  bool walk() {
    const std::string_view t = text_;
    bool progressed = false;
    for (;;) {
      std::size_t i = skip_space(t, pos_);
      if (i >= t.size()) return progressed;
      if (!opened_) {
        if (t[i] != '{') bad();
        opened_ = true;
        pos_ = i + 1;
        const std::size_t next = skip_space(t, pos_);
        if (next >= t.size()) return true;
        if (t[next] == '}') return close(next);
        continue;
      }
      // One member and the byte after it, or nothing until all of it has arrived.
      if (t[i] != '"') bad();
      const std::size_t key_end = skip_string(t, i);
      if (key_end == std::string::npos) return progressed;
      std::size_t v = skip_space(t, key_end);
      if (v >= t.size()) return progressed;
      if (t[v] != ':') bad();
      v = skip_space(t, v + 1);
      if (v >= t.size()) return progressed;
      const std::size_t end = skip_value(t, v);
      if (end == std::string::npos) return progressed;
      const std::size_t after = skip_space(t, end);
      if (after >= t.size()) return progressed;
      spans_.insert_or_assign(plain_key(t.substr(i, key_end - i)), std::make_pair(v, end - v));
      progressed = true;
      if (t[after] == ',') {
        pos_ = after + 1;
        continue;
      }
      if (t[after] == '}') return close(after);
      bad();
    }
  }

  // The walk past the closing brace: nothing may follow it.
  bool close(std::size_t brace) {
    while (inflate_more()) {
    }
    if (skip_space(text_, brace + 1) != text_.size()) bad();
    walked_ = true;
    return true;
  }

  // Appends the next inflated piece of the text; false once the zlib data has ended.
  bool inflate_more() {
    if (ended_) return false;
    char buf[65536];
    zs_.next_out = reinterpret_cast<Bytef*>(buf);
    zs_.avail_out = sizeof buf;
    const int rc = inflate(&zs_, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END)
      throw std::runtime_error(std::string("packed table: zlib data is damaged: ") + (zs_.msg ? zs_.msg : "inflate failed"));
    text_.append(buf, sizeof buf - zs_.avail_out);
    if (rc == Z_STREAM_END) ended_ = true;
    else if (zs_.avail_in == 0 && zs_.avail_out != 0) throw std::runtime_error("packed table: zlib data is truncated");
    return true;
  }

  std::string data_;
  z_stream zs_{};
  bool ended_ = false;
  std::string text_;
  std::size_t pos_ = 0;
  bool opened_ = false;
  bool walked_ = false;
  std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> spans_;
};

struct PackedRows {
  std::unique_ptr<PartialIndex> index;  // null when the table's text is not one the index reads
  std::map<std::string, json, std::less<>> parsed;
};

}  // namespace

const json* packed_member(std::string_view module, std::string_view name, std::string_view key) {
  const std::string table = std::string(module) + "." + std::string(name);
  if (const json* whole = cached(unpacked(), table)) {
    auto member = whole->find(std::string(key));
    return member == whole->end() ? nullptr : &*member;
  }
  static std::mutex lock;
  static std::map<std::string, PackedRows, std::less<>> indexes;
  std::lock_guard<std::mutex> hold(lock);
  auto at = indexes.find(table);
  if (at == indexes.end()) {
    PackedRows rows;
    const json& text = literal(module, "_" + std::string(name));
    if (text.is_string()) {
      try {
        rows.index = std::make_unique<PartialIndex>(base64_decode(text.get_ref<const std::string&>()));
      } catch (const std::exception&) {
        rows.index.reset();
      }
    }
    at = indexes.emplace(table, std::move(rows)).first;
  }
  PackedRows& rows = at->second;
  if (auto done = rows.parsed.find(key); done != rows.parsed.end()) return &done->second;
  std::optional<std::string_view> span;
  if (rows.index) {
    try {
      span = rows.index->find(key);
    } catch (const std::exception&) {
      rows.index.reset();
    }
  }
  if (!rows.index) {
    // Not an object the index can read: the whole value, with the whole parse's own faults.
    const json& value = packed(module, name);
    auto member = value.find(std::string(key));
    return member == value.end() ? nullptr : &*member;
  }
  if (!span) return nullptr;
  return &rows.parsed.emplace(std::string(key), json::parse(*span)).first->second;
}

const std::vector<std::string_view>* packed_elements(std::string_view module, std::string_view name) {
  const std::string table = std::string(module) + "." + std::string(name);
  if (cached(unpacked(), table)) return nullptr;
  struct Elements {
    std::string text;  // the inflated table
    std::vector<std::string_view> parts;
  };
  static std::mutex lock;
  static std::map<std::string, std::optional<Elements>, std::less<>> tables;
  std::lock_guard<std::mutex> hold(lock);
  auto at = tables.find(table);
  if (at == tables.end()) {
    const json& text = literal(module, "_" + std::string(name));
    at = tables.emplace(table, std::nullopt).first;
    if (text.is_string()) {
      try {
        Elements& e = at->second.emplace();
        e.text = inflate_zlib(base64_decode(text.get_ref<const std::string&>()));
        MemberIndex index = index_elements(e.text);
        e.parts.resize(index.spans.size());
        for (const auto& [position, span] : index.spans)
          e.parts.at(std::stoul(position)) = std::string_view(e.text).substr(span.first, span.second);
      } catch (const std::exception&) {
        at->second.reset();
      }
    }
  }
  return at->second ? &at->second->parts : nullptr;
}

std::optional<std::string_view> member_text(std::string_view object_text, std::string_view key) {
  return member_texts(object_text, {key}).front();
}

std::vector<std::optional<std::string_view>> member_texts(std::string_view object_text,
                                                          std::initializer_list<std::string_view> keys) {
  // The members are walked as index_members walks them (a later member of the same key wins), without keeping them.
  std::vector<std::optional<std::string_view>> found(keys.size());
  walk_members(object_text, [&](std::string_view key, std::size_t begin, std::size_t end) {
    std::size_t n = 0;
    for (std::string_view wanted : keys) {
      if (wanted == key) found[n] = object_text.substr(begin, end - begin);
      ++n;
    }
  });
  return found;
}

namespace {

// Builds a value from the parser's events as json::parse builds it, but stores each object's members once the
// object is complete: json::parse grows an object member by member, and as a member pair's key is const, every
// growth copies the members already read, nested tables and all.
class Builder : public nlohmann::json_sax<json> {
 public:
  json result;
  bool null() override { return put(json(nullptr)); }
  bool boolean(bool v) override { return put(json(v)); }
  bool number_integer(number_integer_t v) override { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
  bool string(string_t& v) override { return put(json(std::move(v))); }
  bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t) override {
    frames_.push_back({true, {}, {}, {}});
    return true;
  }
  bool key(string_t& k) override {
    frames_.back().key = std::move(k);
    return true;
  }
  bool end_object() override {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    json object(json::value_t::object);
    auto& members = object.get_ref<json::object_t&>();
    members.reserve(f.members.size());
    // Keys in ascending order hold no repeat; otherwise each is stored as json::parse stores it (the first
    // place, the last value).
    bool ascending = true;
    for (std::size_t i = 1; ascending && i < f.members.size(); ++i) ascending = f.members[i - 1].first < f.members[i].first;
    for (auto& [k, v] : f.members) {
      if (ascending)
        members.emplace_back(std::move(k), std::move(v));
      else
        object[std::move(k)] = std::move(v);
    }
    return put(std::move(object));
  }
  bool start_array(std::size_t) override {
    frames_.push_back({false, {}, {}, {}});
    return true;
  }
  bool end_array() override {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    json array(json::value_t::array);
    array.get_ref<json::array_t&>() = std::move(f.elements);
    return put(std::move(array));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Frame {
    bool object;
    std::string key;
    std::vector<std::pair<std::string, json>> members;
    std::vector<json> elements;
  };
  std::vector<Frame> frames_;

  bool put(json&& v) {
    if (frames_.empty()) {
      result = std::move(v);
      return true;
    }
    Frame& f = frames_.back();
    if (f.object)
      f.members.emplace_back(std::move(f.key), std::move(v));
    else
      f.elements.push_back(std::move(v));
    return true;
  }
};

}  // namespace

json parse(std::string_view text) {
  // Text that does not parse is parsed again by json::parse, for its own error.
  Builder built;
  if (json::sax_parse(text, &built)) return std::move(built.result);
  return json::parse(text);
}

json unpack(std::string_view text) {
  // nlohmann rejects text that is not valid UTF-8, which covers the decoding step.
  return parse(inflate_zlib(base64_decode(text)));
}

std::string pack(const json& value) {
  std::string text = sorted(value).dump(-1, ' ', true);
  return base64_encode(deflate_zlib(text));
}

}  // namespace wendral::snapshot
