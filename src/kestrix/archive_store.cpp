// The archive store: dictionary and resource tables, embedded members, briefing keys, reading and writing.
#include "kestrix/archive_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_map>

#include <libdeflate.h>
#include <zlib.h>

#include "kestrix/errors.h"
#include "kestrix/key_counter.h"
#include "kestrix/lua_table.h"
#include "kestrix/pyreal.h"
#include "kestrix/utf8.h"
#include "kestrix/zip_archive.h"

namespace kestrix {

// Splits a mission archive into text and resource tables for each language, embedded members,
// folders and briefing keys, lets callers edit them, and writes them to an archive again.
// from_archive fills the store; new_text, add_file and alias_resource get their keys from mint,
// which numbers them all from the one counter max_dict_id. mission_keys gives back the fields that
// belong in the mission table, and write puts out the rest. Members that came in as Deflate
// streams are held and written as those streams. A MemberCheck can test the streams on worker
// threads beforehand, and from_archive then uses its verdicts.
std::string text_form(const Value& v) {
  if (auto s = v.if_text()) return *s;
  if (auto i = v.if_integer()) return std::to_string(*i);
  if (auto d = v.if_real()) return python_real_repr(*d);
  if (auto b = v.if_boolean()) return *b ? "True" : "False";
  if (v.is_nil()) return "None";
  return "<table>";
}

namespace {

std::string in_quotes(std::string_view s) { return "'" + std::string(s) + "'"; }

// The key under which a value can be looked up in a table, or nothing for a value no key can be.
std::optional<Key> as_key(const Value& v) {
  if (auto s = v.if_text()) return Key(*s);
  if (auto i = v.if_integer()) return Key(*i);
  if (auto b = v.if_boolean()) return Key(*b);
  // A whole real finds the entry of the integer it equals: 3.0 looks up key 3, while 2.5, infinity
  // and NaN give no key. The bound lies just under 2^63, so the cast cannot overflow.
  if (auto d = v.if_real())
    if (std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 9.2e18) return Key(static_cast<std::int64_t>(*d));
  return std::nullopt;
}

bool is_container_member(const std::string& name) {
  return std::find(CONTAINER_MEMBERS.begin(), CONTAINER_MEMBERS.end(), name) != CONTAINER_MEMBERS.end();
}

// The counter as the mission table's maxDictId gives it.
std::int64_t counter_of(const Value* v) {
  // A missing counter, nil, false and empty text all count as 0. True, other text, a table and a
  // real out of range fall through to the throw at the end.
  if (!v || v->is_nil()) return 0;
  if (auto b = v->if_boolean()) {
    if (!*b) return 0;
  } else if (auto i = v->if_integer()) {
    return *i;
  } else if (auto d = v->if_real()) {
    // The fraction is cut towards zero: 7.9 gives 7 and -7.9 gives -7.
    if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return static_cast<std::int64_t>(std::trunc(*d));
  } else if (auto s = v->if_text()) {
    if (s->empty()) return 0;
  }
  throw ValueError("the mission's maxDictId is not a number");
}

// "l10n/<language>/dictionary" or ".../mapResource": the language and the table name.
std::optional<std::pair<std::string, std::string>> language_table(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Exactly three parts are needed: "l10n/EN/dictionary" gives ("EN", "dictionary"), while
  // "l10n/EN/sub/dictionary" has four parts and is treated as an ordinary member.
  if (parts.size() != 3 || parts[0] != "l10n") return std::nullopt;
  if (parts[2] != "dictionary" && parts[2] != "mapResource") return std::nullopt;
  return std::make_pair(parts[1], parts[2]);
}

// Members up to this size are checked whole in a buffer of their size (libdeflate: a few times zlib's speed).
constexpr std::uint64_t kCheckedWhole = std::uint64_t{64} << 20;

// Whether a Deflate stream inflates, through all of its bytes, to exactly its size and checksum; the bytes
// are not kept. `buffer` is the room a member is inflated into whole, kept from one member to the next; a
// member found other than clean that way, or larger, passes through zlib and a small window for the verdict.
bool inflates_clean(const ZipReader::Deflated& d, libdeflate_decompressor* whole, std::string& buffer) {
  if (whole && d.size <= kCheckedWhole) {
    // The buffer only grows, so it may be longer than this member; the checksum below therefore
    // covers d.size bytes and not the whole buffer.
    if (buffer.size() < d.size) buffer.resize(static_cast<std::size_t>(d.size));
    std::size_t consumed = 0;
    // With no place given for the output length, libdeflate succeeds only if the output is exactly
    // d.size bytes long. The consumed count is compared as well, because bytes left after the end
    // of the stream are not an error to the decompressor.
    if (libdeflate_deflate_decompress_ex(whole, d.stream.data(), d.stream.size(), buffer.data(),
                                         static_cast<std::size_t>(d.size), &consumed, nullptr) == LIBDEFLATE_SUCCESS &&
        consumed == d.stream.size() && libdeflate_crc32(0, buffer.data(), static_cast<std::size_t>(d.size)) == d.crc)
      return true;
  }
  z_stream zs{};
  // Negative window bits select a raw Deflate stream, which is how zip members are stored, with no
  // zlib header or trailer.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
  unsigned char window[1 << 16];
  uLong crc = crc32(0L, Z_NULL, 0);
  std::size_t in_left = d.stream.size();
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.stream.data()));
  int rc = Z_OK;
  while (rc == Z_OK) {
    // avail_in is narrower than size_t, so a long stream is offered in steps of at most 1 GiB.
    // next_in is moved on by zlib itself, and in_left drops only by what was really consumed.
    const uInt in_step = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
    zs.avail_in = in_step;
    zs.next_out = window;
    zs.avail_out = sizeof window;
    rc = ::inflate(&zs, Z_NO_FLUSH);
    in_left -= in_step - zs.avail_in;
    const uInt produced = static_cast<uInt>(sizeof window - zs.avail_out);
    crc = crc32_z(crc, window, produced);
    // A stream that stops before its end marker runs out of input; this ends the loop once a round
    // neither reads nor writes.
    if (rc == Z_OK && produced == 0 && in_step == zs.avail_in) rc = Z_BUF_ERROR;  // no progress
    // Output past the stated size already settles the verdict, so a small stream that expands
    // enormously is dropped at most one window beyond its limit.
    if (zs.total_out > d.size) rc = Z_DATA_ERROR;
  }
  // The end marker must have been reached with no input left over; bytes that follow it make the
  // member fail even if size and checksum agree.
  const bool clean = rc == Z_STREAM_END && in_left == 0 && zs.avail_in == 0 && zs.total_out == d.size &&
                     static_cast<std::uint32_t>(crc) == d.crc;
  inflateEnd(&zs);
  return clean;
}

// Adds the member's name to the reader's error, so that the message tells which part of the
// archive is damaged.
std::string read_member(const ZipReader& archive, const ZipReader::Entry& entry) {
  try {
    return archive.read(entry.index);
  } catch (const ArchiveError& e) {
    throw ArchiveError("the member " + in_quotes(entry.name) + " is damaged (" + e.what() + ")");
  }
}

}  // namespace

std::string _table_path(std::string_view language, std::string_view name) {
  std::string p = "l10n/";
  p += language;
  p += '/';
  p += name;
  return p;
}

// Flattens a field that may be a single text or a table into a list of texts. Empty text, a null
// pointer and a value that is neither text nor table give an empty list. In a table the integer
// keys come first in ascending order, then the text keys in byte order, then the others as they
// stand: values under "b", 2, "a", 1 come out in the order 1, 2, "a", "b".
std::vector<std::string> _ordered(const Value* value) {
  std::vector<std::string> out;
  if (!value) return out;
  if (auto s = value->if_text()) {
    if (!s->empty()) out.push_back(*s);
    return out;
  }
  const Table* t = value->table();
  if (!t) return out;
  std::vector<const Entry*> ints, texts, others;
  for (const Entry& e : *t) {
    if (e.key.is_integer()) ints.push_back(&e);
    else if (e.key.is_text()) texts.push_back(&e);
    else others.push_back(&e);
  }
  std::stable_sort(ints.begin(), ints.end(),
                   [](const Entry* a, const Entry* b) { return *a->key.if_integer() < *b->key.if_integer(); });
  std::stable_sort(texts.begin(), texts.end(),
                   [](const Entry* a, const Entry* b) { return *a->key.if_text() < *b->key.if_text(); });
  for (auto* group : {&ints, &texts, &others})
    for (const Entry* e : *group) out.push_back(text_form(e->value));
  return out;
}

// Only the stream is kept and bytes_ stays empty; bytes() inflates it anew on each call, so
// callers that need the content more than once should hold on to the result.
MemberBytes MemberBytes::opened(std::shared_ptr<const ZipReader::Deflated> stream) {
  MemberBytes m;
  m.stream_ = std::move(stream);
  return m;
}

std::string MemberBytes::bytes() const { return stream_ ? ZipReader::inflate(*stream_) : bytes_; }

bool operator==(const MemberBytes& a, const std::string& b) {
  // Sizes are compared first, so that members of different length are told apart without inflating
  // anything.
  if (a.size() != b.size()) return false;
  return a.stream_ ? a.bytes() == b : a.bytes_ == b;
}

bool operator==(const MemberBytes& a, const MemberBytes& b) {
  // Two members that share one stream object are equal without being inflated, as happens after a
  // store is copied.
  if (a.stream_ && a.stream_ == b.stream_) return true;
  if (a.size() != b.size()) return false;
  return b.stream_ ? a == b.bytes() : a == b.bytes_;
}

// Starts with empty tables for the default language and an empty list under each picture key, so
// that code which looks these up finds something to work on.
ArchiveStore::ArchiveStore() {
  dictionaries.set(std::string(DEFAULT_LANGUAGE), Table::make());
  resources.set(std::string(DEFAULT_LANGUAGE), Table::make());
  for (const auto& [side, key] : PICTURE_KEYS) pictures.set(std::string(key), {});
}

ArchiveStore ArchiveStore::new_store() {
  ArchiveStore s;
  // Each briefing text gets its own key with empty content, numbered in the order of
  // BRIEFING_KEYS.
  for (std::string_view name : BRIEFING_KEYS) s.briefing.set(std::string(name), s.new_text(name, ""));
  return s;
}

// Collects the Deflate members and starts inflating them while the caller goes on with other work.
// The workers hold a pointer to this object, so it has to stay where it is until join() has
// returned.
MemberCheck::MemberCheck(const ZipReader& archive) {
  for (const ZipReader::Entry& entry : archive.entries()) {
    const std::string& name = entry.name;
    // The language tables are left out because from_archive reads and parses them itself.
    if (is_container_member(name) || (!name.empty() && name.back() == '/') || language_table(name)) continue;
    Item item;
    item.index = entry.index;
    try {
      if (auto d = archive.read_deflated(entry.index)) item.stream = std::make_shared<const ZipReader::Deflated>(std::move(*d));
    } catch (const std::exception&) {
      // read as a member always was, which names the fault
    }
    // A member whose stream could not be taken is not listed; checked() then answers null for it
    // and from_archive reads it directly.
    if (item.stream) items_.push_back(std::move(item));
  }
  if (items_.empty()) return;
  // Each thread takes the next member not yet taken.
  auto work = [this] {
    // A libdeflate decompressor must not be used by two threads at once, so each worker has its
    // own, together with its own buffer. If none can be allocated, inflates_clean takes the zlib
    // way.
    struct Decompressor {
      libdeflate_decompressor* d = libdeflate_alloc_decompressor();
      ~Decompressor() {
        if (d) libdeflate_free_decompressor(d);
      }
    } whole;
    std::string buffer;
    // fetch_add hands each index to one thread only, so each verdict has a single writer and needs
    // no lock. items_ must not change once the workers have started.
    for (std::size_t k; (k = next_.fetch_add(1)) < items_.size();)
      items_[k].clean = inflates_clean(*items_[k].stream, whole.d, buffer);
  };
  // Two threads when there is much to inflate.
  std::uint64_t unpacked = 0;
  for (const Item& item : items_) unpacked += item.stream->size;
  // The limit is 1 MiB of unpacked data: two members of 600,000 bytes each use two threads, while
  // one member of any size uses one.
  const int threads = unpacked >= (std::uint64_t{1} << 20) && items_.size() > 1 ? 2 : 1;
  for (int k = 0; k < threads; ++k) {
    try {
      workers_.emplace_back(work);
    } catch (const std::system_error&) {
      // A thread that does start takes all the members by itself, so failing to start the second
      // one costs only time.
      break;
    }
  }
  // No thread could be started, so the work is done here before the constructor returns.
  if (workers_.empty()) work();
}

// Waits for the workers, since they use this object's items and since destroying a running
// std::thread ends the process.
MemberCheck::~MemberCheck() { join(); }

void MemberCheck::join() {
  // A joined thread is no longer joinable, so calling this again, from checked() or the
  // destructor, does nothing.
  for (std::thread& w : workers_)
    if (w.joinable()) w.join();
}

// Waits until all members are done, not just the one asked for. Null covers both a member that
// failed and one that was not checked; in either case the caller has to read it itself, which
// brings up the proper error.
std::shared_ptr<const ZipReader::Deflated> MemberCheck::checked(std::uint64_t index) {
  join();
  for (const Item& item : items_)
    if (item.index == index) return item.clean ? item.stream : nullptr;
  return nullptr;
}

ArchiveStore ArchiveStore::from_archive(const ZipReader& archive, const Table& mission, MemberCheck* check) {
  ArchiveStore s;
  s.max_dict_id = counter_of(mission.find("maxDictId"));
  // The constructor's default tables are removed so that the languages stand in the archive's
  // order; they are put back near the end if the archive had none.
  s.dictionaries.clear();
  s.resources.clear();
  // Where each member name stands in `members`: a repeated name takes the last content at the first place.
  std::unordered_map<std::string, std::size_t> seen;
  std::vector<std::pair<std::string, MemberBytes>> members;
  for (const ZipReader::Entry& entry : archive.entries()) {
    const std::string& name = entry.name;
    if (is_container_member(name)) continue;
    if (!name.empty() && name.back() == '/') {
      // A repeated folder entry is one entry, at the place of the first.
      if (std::find(s.folders.begin(), s.folders.end(), name) == s.folders.end()) s.folders.push_back(name);
      continue;
    }
    if (auto lt = language_table(name)) {
      // Bytes that are not valid UTF-8 are replaced here instead of making the whole mission
      // unreadable.
      std::string text = utf8_with_replacements(read_member(archive, entry));
      TableRef vars;
      try {
        vars = loads(text);
      } catch (const LuaSyntaxError& e) {
        throw ValueError("the member " + in_quotes(name) + " is not valid Lua data: " + e.what());
      }
      // A file that does not assign the expected name, or assigns nil, counts as an empty table;
      // any other value that is not a table, such as "dictionary = 5", is refused.
      const Value* v = vars->find(lt->second);
      TableRef table;
      if (!v || v->is_nil()) table = Table::make();
      else if (const TableRef* t = v->if_table()) table = *t;  // the parse's own table: nothing else holds it
      else throw ValueError("the member " + in_quotes(name) + " does not assign a table to " + in_quotes(lt->second));
      (lt->second == "dictionary" ? s.dictionaries : s.resources).set(lt->first, table);
      continue;
    }
    // Every member is inflated once at open, so that a damaged one is found when the file is opened; one
    // stored with Deflate is then held as its stream alone. A member the check found clean is not read again.
    MemberBytes data;
    // Without a check object, or without a clean verdict, the member goes through read_member
    // below, which throws if it is damaged.
    std::shared_ptr<const ZipReader::Deflated> stream = check ? check->checked(entry.index) : nullptr;
    if (!stream) {
      data = read_member(archive, entry);
      if (auto d = archive.read_deflated(entry.index)) stream = std::make_shared<const ZipReader::Deflated>(std::move(*d));
    }
    if (stream) {
      // Remembered by path apart from the member itself, so that write() can still use the stream
      // after the member was removed and added again.
      s.deflated[name] = stream;
      data = MemberBytes::opened(std::move(stream));
    } else {
      // When a name is repeated and its last entry is not a Deflate stream, the stream of the
      // earlier entry must not stay behind under that name.
      s.deflated.erase(name);
    }
    auto [it, fresh] = seen.emplace(name, members.size());
    if (fresh) members.emplace_back(name, std::move(data));
    else members[it->second].second = std::move(data);
  }
  for (auto& [name, data] : members) s.members.append_new(std::move(name), std::move(data));
  if (!s.dictionaries.contains(std::string(DEFAULT_LANGUAGE)))
    s.dictionaries.set(std::string(DEFAULT_LANGUAGE), Table::make());
  if (!s.resources.contains(std::string(DEFAULT_LANGUAGE)))
    s.resources.set(std::string(DEFAULT_LANGUAGE), Table::make());
  // A briefing field the mission lacks stays unset here, and mission_keys then leaves it out as
  // well. Picture fields differ: each one is set, with an empty list if it is missing.
  for (std::string_view name : BRIEFING_KEYS)
    if (const Value* v = mission.find(name)) s.briefing.set(std::string(name), *v);
  for (const auto& [side, key] : PICTURE_KEYS) s.pictures.set(std::string(key), _ordered(mission.find(key)));
  return s;
}

// Moves the counter on and returns its new value: at 41 it gives 42 and stays at 42. It does not
// look at the keys already held; mint does that.
std::int64_t ArchiveStore::next_id() {
  // The counter never wraps: a key numbered past the largest whole number would be negative or repeated.
  if (max_dict_id == std::numeric_limits<std::int64_t>::max())
    throw CounterExhausted("The mission's key counter maxDictId is " + std::to_string(max_dict_id) +
                           ", the largest number it can hold, so no new key can be numbered.");
  return ++max_dict_id;
}

// Throws unless `wanted` more keys can still be numbered. Numbers above the counter that held keys
// use are subtracted, since mint passes over them. With the counter 5 below the top and 2 of the
// numbers above it in use, 3 are left, so a request for 3 passes and one for 4 is refused.
void refuse_past_top(const ArchiveStore& store, std::int64_t wanted, const std::set<std::int64_t>& used) {
  const std::int64_t max_dict_id = store.max_dict_id;
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  if (wanted <= 0) return;
  // A counter below zero leaves more numbers than any change can want.
  if (max_dict_id < 0) return;
  std::int64_t left = top - max_dict_id;
  for (auto it = used.upper_bound(max_dict_id); it != used.end(); ++it) --left;
  if (left >= wanted) return;
  const std::string counter = "The mission's key counter maxDictId is " + std::to_string(max_dict_id);
  // At the top itself the plain message is enough; a counter below the top whose remaining numbers
  // are all in use gets the longer one, with "0 more keys".
  if (left <= 0 && max_dict_id == top)
    throw CounterExhausted(counter + ", the largest number it can hold, so no new key can be numbered.");
  throw CounterExhausted(counter + ": " + std::to_string(left) + (left == 1 ? " more key" : " more keys") +
                         " can be numbered before the largest number it can hold (" + std::to_string(top) +
                         "), and this needs " + std::to_string(wanted) + ".");
}

// Reads the number after the last underscore: "DictKey_x_12" gives 12. "DictKey_x",
// "DictKey_x_12a" and a number too large for 64 bits give nothing, so such keys do not hold a
// number back from mint.
std::optional<std::int64_t> key_number(const std::string& key) {
  if (key.rfind("DictKey_", 0) != 0 && key.rfind("ResKey_", 0) != 0) return std::nullopt;
  const auto cut = key.rfind('_');
  // The first character must be a digit because from_chars would otherwise accept a minus sign.
  if (cut + 1 >= key.size() || key[cut + 1] < '0' || key[cut + 1] > '9') return std::nullopt;
  std::int64_t n = 0;
  const char* end = key.data() + key.size();
  auto [stop, error] = std::from_chars(key.data() + cut + 1, end, n);
  if (error != std::errc() || stop != end) return std::nullopt;
  return n;
}

// Text keys and resource keys of all languages go into one set, because both kinds draw on the
// same counter. It walks through all the tables on each call, and mint calls it for each new key.
std::set<std::int64_t> ArchiveStore::held_key_numbers() const {
  std::set<std::int64_t> held;
  for (const OrderedMap<TableRef>* tables : {&dictionaries, &resources})
    for (const auto& [language, table] : *tables)
      if (table)
        for (const Entry& e : *table)
          if (const std::string* k = e.key.if_text())
            if (auto n = key_number(*k)) held.insert(*n);
  return held;
}

std::string ArchiveStore::mint(std::string_view prefix, std::string_view label) {
  // A file whose counter stands below a key it already holds must not be given that number again: the key
  // would be pointed at another text or file. Numbers held keys use are passed over; the counter read at
  // open is otherwise kept.
  const std::set<std::int64_t> used = held_key_numbers();
  // Refused before the counter moves, so that a refusal names it as it stands and leaves it there.
  refuse_past_top(*this, 1, used);
  // With the counter at 10 and keys 11 and 12 held, the result is 13 and the counter stays at 13.
  // The check above has made sure that a free number exists, so the loop ends before next_id can
  // throw. The new key is not entered in any table here; that is up to the caller.
  std::int64_t n = next_id();
  while (used.count(n)) n = next_id();
  std::string key(prefix);
  key += label;
  key += '_';
  key += std::to_string(n);
  return key;
}

// Looks in the language asked for, then in the default language, and at last gives the key itself
// back, so literal text stored in place of a key is shown as it is. An entry that holds empty text
// counts as found and does not fall back to the default.
Value ArchiveStore::text(const Value& key, std::string_view language) const {
  auto k = as_key(key);
  if (!k) return key;
  if (const TableRef* t = dictionaries.find(std::string(language)))
    if (const Value* v = (*t)->find(*k)) return *v;
  if (const TableRef* t = dictionaries.find(std::string(DEFAULT_LANGUAGE)))
    if (const Value* v = (*t)->find(*k)) return *v;
  return key;
}

void ArchiveStore::set_text(const std::string& key, const Value& text) {
  for (auto& [language, table] : dictionaries) {
    Value* v = table->find(key);
    // Only empty entries take the new text; a translation that already has content is kept. The
    // default language is overwritten below in any case.
    if (v && v->if_text() && v->if_text()->empty()) *v = text;
  }
  TableRef& def = dictionaries[std::string(DEFAULT_LANGUAGE)];
  if (!def) def = Table::make();
  def->set(key, text);
}

std::string ArchiveStore::new_text(std::string_view label, const std::string& text) {
  std::string key = mint("DictKey_", label);
  // The empty entries are placeholders that set_text fills at once, so a new text reads the same
  // in each language until someone translates it.
  for (auto& [language, table] : dictionaries) table->set(key, Value(std::string()));
  set_text(key, Value(text));
  return key;
}

// An unset briefing field gives empty text.
std::string ArchiveStore::briefing_text(std::string_view name) const {
  const Value* held = briefing.find(std::string(name));
  if (!held) return {};
  return text_form(text(*held));
}

// True only when the field holds text that is a key of the default dictionary. Literal text
// written straight into the mission gives false, so set_briefing_text makes a new key for it
// instead of using the old words as a key.
bool briefing_key_held(const ArchiveStore& store, std::string_view name) {
  const Value* held = store.briefing.find(std::string(name));
  if (!held || !held->if_text()) return false;
  const TableRef* def = store.dictionaries.find(std::string(DEFAULT_LANGUAGE));
  return def && (*def)->contains(*held->if_text());
}

std::string ArchiveStore::set_briefing_text(std::string_view name, const std::string& value) {
  if (std::find(BRIEFING_KEYS.begin(), BRIEFING_KEYS.end(), name) == BRIEFING_KEYS.end()) {
    std::string names;
    for (std::string_view n : BRIEFING_KEYS) names += (names.empty() ? "" : ", ") + in_quotes(n);
    throw ValueError(in_quotes(name) + " is not one of the mission's briefing texts (" + names + ")");
  }
  if (briefing_key_held(*this, name)) {
    // The existing key is kept and only its text changes, so anything else that refers to the key
    // sees the new text too.
    std::string key = *briefing.find(std::string(name))->if_text();
    set_text(key, Value(value));
    return key;
  }
  std::string key = new_text(name, value);
  briefing.set(std::string(name), Value(key));
  return key;
}

std::string ArchiveStore::add_file(std::string_view label, const std::string& filename, std::string data,
                                   std::string_view language) {
  std::string path = _table_path(language, filename);
  // The same name with the same bytes is allowed: the file gets a second key and the member is not
  // stored twice.
  if (const MemberBytes* held = members.find(path)) {
    if (!(*held == data))
      throw ValueError("A different file is already embedded under the name " + in_quotes(filename) +
                       ". DCS stores resources by filename, so two files with the same name would collide. "
                       "Rename one before adding it.");
  }
  // The key is numbered first: a counter that can number no more leaves the members as they were.
  std::string key = mint("ResKey_", label);
  if (!members.find(path)) members.append_new(path, std::move(data));
  // The subscript creates an empty reference for a language that has no resources yet, and the
  // next line gives it a table.
  TableRef& table = resources[std::string(language)];
  if (!table) table = Table::make();
  table->set(key, Value(filename));
  return key;
}

// Gives a file of the default language a second key. As remove_resource keeps a member while
// another key names it, either key can then be removed without taking the file from the other.
std::string ArchiveStore::alias_resource(const std::string& key, std::string_view label) {
  std::string fresh = mint("ResKey_", label);
  if (TableRef* def = resources.find(std::string(DEFAULT_LANGUAGE)))
    if (const Value* file = (*def)->find(key)) (*def)->set(fresh, *file);
  return fresh;
}

std::vector<std::string> ArchiveStore::resource_keys(std::string_view language) const {
  std::vector<std::string> out;
  if (const TableRef* t = resources.find(std::string(language)))
    for (const Entry& e : **t) out.push_back(e.key.text_form());
  return out;
}

std::optional<std::string> ArchiveStore::resource_filename(const std::string& key, std::string_view language) const {
  const TableRef* t = resources.find(std::string(language));
  if (!t) return std::nullopt;
  const Value* v = (*t)->find(key);
  if (!v) return std::nullopt;
  return text_form(*v);
}

// A file belongs to the folder of the language whose table names it, so one filename listed under
// two languages gives two paths.
std::set<std::string> ArchiveStore::named_files() const {
  std::set<std::string> out;
  for (const auto& [language, table] : resources)
    for (const Entry& e : *table)
      if (auto s = e.value.if_text()) out.insert(_table_path(language, *s));
  return out;
}

// Takes the key out of each language's table and drops the file once no other key in that table
// names it. If two keys name "x.png" under EN, removing the first returns an empty list and
// removing the second returns "l10n/EN/x.png".
std::vector<std::string> ArchiveStore::remove_resource(const std::string& key) {
  std::vector<std::string> removed;
  for (auto& [language, table] : resources) {
    const Value* v = table->find(key);
    if (!v) continue;
    // Copied before the erase, because v points into the table that is about to change.
    Value file = *v;
    table->erase(key);
    bool still_named = false;
    for (const Entry& e : *table)
      if (e.value == file) still_named = true;
    if (still_named) continue;
    std::string path = _table_path(language, text_form(file));
    if (members.erase(path)) removed.push_back(path);
  }
  return removed;
}

// Stricter than add_file: a path already in use is refused even when the bytes are the same.
void ArchiveStore::add_member(const std::string& path, std::string data) {
  if (members.contains(path)) throw ValueError(in_quotes(path) + " is already in the mission.");
  members.append_new(path, std::move(data));
}

// The opened stream stays in `deflated`, which lets write() reuse it if the same bytes are added
// again.
bool ArchiveStore::remove_member(const std::string& path) { return members.erase(path); }

std::vector<std::string> ArchiveStore::kneeboard_pages() const {
  std::vector<std::string> out;
  for (const auto& [path, data] : members)
    if (path.rfind(KNEEBOARD_PREFIX, 0) == 0) out.push_back(path);
  return out;
}

void ArchiveStore::add_folders(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (std::find(folders.begin(), folders.end(), n) == folders.end()) folders.push_back(n);
}

// Drops folders under the prefix that hold no member at any depth. Only members count, so a folder
// that contains nothing but empty folders goes as well; folders outside the prefix are left alone.
void ArchiveStore::drop_empty_folders(std::string_view prefix) {
  std::vector<std::string> kept;
  for (const std::string& f : folders) {
    if (f.rfind(prefix, 0) != 0) {
      kept.push_back(f);
      continue;
    }
    bool used = false;
    for (const auto& [path, data] : members)
      if (path.rfind(f, 0) == 0) used = true;
    if (used) kept.push_back(f);
  }
  folders = std::move(kept);
}

// Gives the counter as it stands now, so it should be called after the last key has been made;
// otherwise the saved counter would lie below keys already given out. Pictures come out as plain
// lists in the order _ordered gave them, without their former keys.
OrderedMap<Value> ArchiveStore::mission_keys() const {
  OrderedMap<Value> out;
  out.set("maxDictId", Value(max_dict_id));
  for (std::string_view name : BRIEFING_KEYS)
    if (const Value* v = briefing.find(std::string(name))) out.set(std::string(name), *v);
  for (const auto& [key, list] : pictures) {
    TableRef t = Table::make();
    for (const std::string& entry : list) t->push_back(Value(entry));
    out.set(key, Value(t));
  }
  return out;
}

void ArchiveStore::write(ZipWriter& archive) const {
  std::vector<std::string> languages;
  for (const auto& [l, t] : dictionaries) languages.push_back(l);
  // Adds the languages that have resources but no dictionary, so that their table is written too
  // and no language is listed twice.
  for (const auto& [l, t] : resources)
    if (!dictionaries.contains(l)) languages.push_back(l);
  std::stable_sort(languages.begin(), languages.end(), [](const std::string& a, const std::string& b) {
    bool da = a == DEFAULT_LANGUAGE, db = b == DEFAULT_LANGUAGE;
    // The default language comes first and the others follow in byte order, so the order of these
    // entries does not depend on the order of edits.
    if (da != db) return da;
    return a < b;
  });
  for (const std::string& l : languages) {
    if (const TableRef* t = dictionaries.find(l))
      archive.add_file(_table_path(l, "dictionary"), dumps(Value(*t), "dictionary", 1));
    if (const TableRef* t = resources.find(l))
      archive.add_file(_table_path(l, "mapResource"), dumps(Value(*t), "mapResource", 1));
  }
  // Two held names that differ only in their trailing "/" characters are written as one entry.
  std::set<std::string> written;
  for (const std::string& f : folders) {
    std::string bare = f;
    while (!bare.empty() && bare.back() == '/') bare.pop_back();
    if (written.insert(bare).second) archive.add_folder(f);
  }
  for (const auto& [path, data] : members) {
    // The stream goes into the new archive as it was read, without being inflated and compressed
    // again.
    if (const ZipReader::Deflated* opened = data.stream()) {
      archive.add_deflated(path, *opened);
      continue;
    }
    // Bytes a tool gave that are the very bytes the file held under the path (a member removed and added
    // again) reuse the opened stream too; equal checksums and sizes alone do not make equal bytes.
    auto d = deflated.find(path);
    // The sizes are compared before the bytes, since the full comparison has to inflate the
    // stream.
    if (d != deflated.end() && d->second->size == data.size() &&
        MemberBytes::opened(d->second) == data.bytes())
      archive.add_deflated(path, *d->second);
    else
      archive.add_file(path, data.bytes());
  }
}

}  // namespace kestrix
