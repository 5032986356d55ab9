// The archive store: every member of a mission file besides its four container members, and the dictionary keys.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kestrix/ordered_map.h"
#include "kestrix/value.h"
#include "kestrix/zip_archive.h"

namespace kestrix {


// The archive members that are not the store's.
inline constexpr std::array<std::string_view, 4> CONTAINER_MEMBERS = {"mission", "options", "warehouses", "theatre"};
// The five briefing texts of the mission table, in their order.
inline constexpr std::array<std::string_view, 5> BRIEFING_KEYS = {
    "descriptionText", "descriptionRedTask", "descriptionBlueTask", "descriptionNeutralsTask", "sortie"};
// Side name -> mission-table key of that side's briefing-picture list, in order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> PICTURE_KEYS = {{
    {"blue", "pictureFileNameB"},
    {"red", "pictureFileNameR"},
    {"neutral", "pictureFileNameN"},
    {"server", "pictureFileNameServer"},
}};
inline constexpr std::string_view KNEEBOARD_PREFIX = "KNEEBOARD/";
inline constexpr std::string_view DEFAULT_LANGUAGE = "DEFAULT";

// The member path of a language's file or table: "l10n/<language>/<name>".
std::string _table_path(std::string_view language, std::string_view name);

// A value in its text form, as the picture lists, resource tables and briefing texts hold it.
std::string text_form(const Value& v);

// The entries of a picture list as the mission table holds it (a table, or the editor's old one-text form).
std::vector<std::string> _ordered(const Value* value);

// A member's content: bytes a tool gave it, or the opened file's Deflate stream of it, inflated each time it
// is read, so that an opened member is held once and in its stored form.
class MemberBytes {
 public:
  MemberBytes() = default;
  MemberBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  // The content an opened file's stream holds (checked against its checksum when the file was opened).
  static MemberBytes opened(std::shared_ptr<const ZipReader::Deflated> stream);

  // The bytes themselves; an opened member's are inflated on each call.
  std::string bytes() const;
  std::uint64_t size() const { return stream_ ? stream_->size : bytes_.size(); }
  // The opened file's stream, for a member that still holds the content it was opened with.
  const ZipReader::Deflated* stream() const { return stream_.get(); }

  friend bool operator==(const MemberBytes& a, const MemberBytes& b);
  friend bool operator==(const MemberBytes& a, const std::string& b);

 private:
  std::string bytes_;
  std::shared_ptr<const ZipReader::Deflated> stream_;
};

// The check an opening makes of the members a store holds as their Deflate streams: each stream inflated
// to its checksum and size on threads of their own, without keeping the bytes, while the opening goes on
// (parsing the `mission` member, say). The streams are read from the archive here, in its order.
class MemberCheck {
 public:
  explicit MemberCheck(const ZipReader& archive);
  ~MemberCheck();
  MemberCheck(const MemberCheck&) = delete;
  MemberCheck& operator=(const MemberCheck&) = delete;

  // The stream of the entry when it inflated cleanly; null otherwise (not stored with Deflate, unreadable
  // or damaged), and the entry is then read as a member always was, which names its fault.
  std::shared_ptr<const ZipReader::Deflated> checked(std::uint64_t index);

 private:
  struct Item {
    std::uint64_t index = 0;
    std::shared_ptr<const ZipReader::Deflated> stream;
    bool clean = false;
  };
  void join();

  std::vector<Item> items_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> workers_;
};

// The number a text or resource key ends in ("DictKey_<label>_<n>", "ResKey_<label>_<n>"), if it ends in a
// whole number the counter can hold.
std::optional<std::int64_t> key_number(const std::string& key);

struct ArchiveStore {
  // language -> the language's `dictionary` table (text key -> text, values as read).
  OrderedMap<TableRef> dictionaries;
  // language -> the language's `mapResource` table (resource key -> file name).
  OrderedMap<TableRef> resources;
  // member path -> content, for every other member that is no folder entry.
  OrderedMap<MemberBytes> members;
  // briefing name -> the value the mission table holds under it (normally a text key).
  OrderedMap<Value> briefing;
  // picture-list key -> resource keys in display order; always the four keys of PICTURE_KEYS.
  OrderedMap<std::vector<std::string>> pictures;
  std::int64_t max_dict_id = 0;
  // folder entries, each name ending in "/".
  std::vector<std::string> folders;
  // The opened file's Deflate streams of its members, by path (the ones `members` holds as opened, and
  // those since replaced or removed): a save writes a member's stream again while the member holds exactly
  // the bytes it was opened with, instead of compressing them anew.
  std::unordered_map<std::string, std::shared_ptr<const ZipReader::Deflated>> deflated;

  // A store at its defaults: empty "DEFAULT" tables, four empty picture lists, counter 0.
  ArchiveStore();

  // A new mission's store: the five briefing texts, empty, under the keys 1 to 5.
  static ArchiveStore new_store();
  // The store of an opened archive, given the parsed mission table. Throws ArchiveError for a damaged
  // entry and LuaSyntaxError for a language table that is no Lua data.
  // A check started on the same archive (MemberCheck) gives the members it found clean.
  static ArchiveStore from_archive(const ZipReader& archive, const Table& mission, MemberCheck* check = nullptr);

  // The counter raised by one. Throws CounterExhausted, the counter unchanged, when it stands at the largest
  // whole number.
  std::int64_t next_id();
  // The numbers the text and resource keys of every language's tables end in.
  std::set<std::int64_t> held_key_numbers() const;
  // The text of a key in the language, else in "DEFAULT", else the key itself.
  Value text(const Value& key, std::string_view language = DEFAULT_LANGUAGE) const;
  void set_text(const std::string& key, const Value& text);
  std::string new_text(std::string_view label, const std::string& text);
  std::string briefing_text(std::string_view name) const;
  // Throws ValueError for a name outside BRIEFING_KEYS.
  std::string set_briefing_text(std::string_view name, const std::string& text);

  // Throws ValueError when another file is held under the same member path.
  std::string add_file(std::string_view label, const std::string& filename, std::string data,
                       std::string_view language = DEFAULT_LANGUAGE);
  std::string alias_resource(const std::string& key, std::string_view label);
  std::vector<std::string> resource_keys(std::string_view language = DEFAULT_LANGUAGE) const;
  std::optional<std::string> resource_filename(const std::string& key,
                                               std::string_view language = DEFAULT_LANGUAGE) const;
  std::set<std::string> named_files() const;
  std::vector<std::string> remove_resource(const std::string& key);

  // Throws ValueError for a path already held.
  void add_member(const std::string& path, std::string data);
  bool remove_member(const std::string& path);
  std::vector<std::string> kneeboard_pages() const;

  void add_folders(const std::vector<std::string>& names);
  void drop_empty_folders(std::string_view prefix);

  // mission-table key -> value: maxDictId, the briefing keys held, the four picture lists.
  OrderedMap<Value> mission_keys() const;

  // Appends the language tables, the folder entries and the members, in that order.
  void write(ZipWriter& archive) const;

 private:
  std::string mint(std::string_view prefix, std::string_view label);
};

}  // namespace kestrix
