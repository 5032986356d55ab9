// The files a mission carries: resources under keys, briefing pictures, kneeboard pages, and the clean-up
// of files nothing names any more.
#include "wendral/tools/resources/resources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "kestrix/aircraft_types.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/user_paths.h"
#include "kestrix/limits.h"
#include "wendral/text/bounded_file.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/registration.h"

namespace wendral::tools::resources {
namespace fs = std::filesystem;
using mcp::json;
using kestrix::ArchiveStore;
using kestrix::Table;
using kestrix::Value;

namespace {

// Puts quoted items in square brackets for error texts: no items gives "[]", and two give one
// bracket with ", " between them.
std::string list_text(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + pyfmt::repr(items[i]);
  return out + "]";
}

// The separator goes before each item except the first, so an empty list gives an empty text and
// one item stands alone.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? std::string(separator) : "") + items[i];
  return out;
}

// No categories means all of them, which is how _validate_file asks for the full list. The result
// is sorted as text rather than kept in table order: for "image" it is .bmp, .jpeg, .jpg, .png.
std::vector<std::string> extensions_of(const std::vector<std::string>& categories) {
  std::vector<std::string> out;
  for (const Category& c : _VALID_EXTENSIONS())
    if (categories.empty() || std::find(categories.begin(), categories.end(), c.name) != categories.end())
      for (std::string_view e : c.extensions) out.emplace_back(e);
  std::sort(out.begin(), out.end());
  return out;
}

// The cast to unsigned char has to stay: std::tolower is undefined for negative values, and a byte
// of 0x80 or more is negative where char is signed.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Cuts at whichever of "/" and "\" comes last, so "C:\maps\page.png" and "maps/page.png" both give
// "page.png". A path with neither comes back whole, and one ending in a separator gives an empty
// name.
std::string last_component(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Built once and handed out by reference, so pool lookups do not make a new string each time.
const std::string& default_language() {
  static const std::string name(kestrix::DEFAULT_LANGUAGE);
  return name;
}

// The DEFAULT resource table: resource key -> file name.
const Table* pool_of(const ArchiveStore& store) {
  // Null when the store has no table for that language. in_pool then answers false and
  // list_resources lists no resources, so neither treats a missing table as an error.
  const kestrix::TableRef* t = store.resources.find(default_language());
  return t ? t->get() : nullptr;
}

// Looks at the DEFAULT table alone. A key that stands just in another language's table counts as
// absent here, and so for the collection of unused files and for remove_resource.
bool in_pool(const ArchiveStore& store, const std::string& key) {
  const Table* pool = pool_of(store);
  return pool && pool->contains(key);
}

// The tab must be one of the lower-case names in _BRIEFING_TABS. Callers get it by looping over
// that list or through _normalize_tab, so the fall-through at the end is not reached by a user's
// misspelling.
std::string picture_key(std::string_view tab) {
  for (const auto& [side, key] : kestrix::PICTURE_KEYS)
    if (side == tab) return std::string(key);
  return {};
}

// Every key and value of a stored entry, at every depth, with texts verbatim.
void render(const Value& v, std::string& out, int depth = 0) {
  if (const Table* t = v.table()) {
    // Bounds the recursion on deeply nested tables. The entry itself is depth 0, and a table more
    // than 512 levels down adds nothing to the text.
    if (depth > 512) return;
    for (const kestrix::Entry& e : *t) {
      out += e.key.text_form();
      out += '=';
      render(e.value, out, depth + 1);
      // The line break matters to names_key, which looks at the character after a match. Without
      // it the value ResKey_Action_1 followed by an entry with key 2 would read as
      // ResKey_Action_12, and the reference would be missed.
      out += '\n';
    }
    return;
  }
  out += kestrix::text_form(v);
}

// Tests the ten ASCII digits without std::isdigit, so a negative char needs no cast.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An entry names a key where the key's text stands in its rendering with no further digit after it, so
// that a trigger naming ResKey_Action_12 does not keep ResKey_Action_1 alive.
bool names_key(const Value& entry, const std::string& key) {
  // Searches the whole rendering, keys as well as values, so a key inside a longer text such as a
  // line of script counts as a reference too. The character before the match is not tested, which
  // leans towards keeping a file.
  std::string text;
  render(entry, text);
  // A match followed by a digit does not end the search. In "ResKey_Action_12 ResKey_Action_1" the
  // first hit for ResKey_Action_1 is rejected for the "2" after it, and the second, at the end of
  // the text, is accepted.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const std::size_t after = at + key.size();
    if (after >= text.size() || !is_digit(text[after])) return true;
  }
  return false;
}

// Takes a null table and passes the null on, so that lookups can be chained, as in route then
// points, with one test at the end.
const Value* child(const Table* t, const char* key) { return t ? t->find(key) : nullptr; }
const Table* child_table(const Table* t, const char* key) {
  const Value* v = child(t, key);
  return v ? v->table() : nullptr;
}

// Empty parts are kept, so positions stay true: "a//b" gives "a", "" and "b". A path without the
// separator gives itself as the one part.
std::vector<std::string> split(const std::string& path, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto cut = path.find(sep, start);
    // When no separator is left, cut is npos and the count is larger than what remains, so substr
    // takes the rest of the path.
    parts.push_back(path.substr(start, cut - start));
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  return parts;
}

}  // namespace

// Sorts the store's kneeboard pages into generic and per-airframe by their paths alone. The
// listing, adding and removing tools all work from this result, so a path that fits neither form
// is not a page to them.
std::vector<Kneeboard> kneeboard_entries(const ArchiveStore& store) {
  std::vector<Kneeboard> out;
  for (const std::string& path : store.kneeboard_pages()) {
    const std::string file = last_component(path);
    // The generic folder is tested first. "KNEEBOARD/IMAGES/page.png" has three parts and would
    // fail the per-airframe test below.
    if (path.rfind(_GENERIC_KNEEBOARD_DIR, 0) == 0) {
      out.push_back({"generic", std::nullopt, path, file});
      continue;
    }
    const std::vector<std::string> parts = split(path, '/');
    // "KNEEBOARD/A-10C_2/IMAGES/page.png" splits into four parts, with the airframe folder at
    // index 1 and IMAGES at index 2. The size test comes first so that parts[2] exists when it is
    // read.
    if (parts.size() >= 4 && parts[2] == "IMAGES") out.push_back({"per_airframe", parts[1], path, file});
  }
  return out;
}

// A generic page carries an explicit null aircraft_id instead of leaving the key out, so entries
// of both scopes have the same four keys.
json entry_json(const Kneeboard& k) {
  json e = json::object();
  e["scope"] = k.scope;
  e["aircraft_id"] = k.aircraft_id ? json(*k.aircraft_id) : json(nullptr);
  e["zip_path"] = k.zip_path;
  e["filename"] = k.filename;
  return e;
}

// The counterpart of kneeboard_entries: a path built here must be recognised there, so the two
// have to change together. With aircraft id "A-10C_2" and "page.png" it gives
// "KNEEBOARD/A-10C_2/IMAGES/page.png".
std::string kneeboard_zip_path(const std::string& filename, const std::optional<std::string>& aircraft_id) {
  if (!aircraft_id) return std::string(_GENERIC_KNEEBOARD_DIR) + filename;
  return "KNEEBOARD/" + *aircraft_id + "/IMAGES/" + filename;
}

// Turns the type a caller gave into the id that names its kneeboard folder. Planes are looked up
// first, then helicopters, and a type in neither catalogue throws. What is returned is the
// catalogue's id, not the caller's text.
std::string aircraft_id(const std::string& aircraft_type) {
  kestrix::FlyingTypeRef type = kestrix::known_type(kestrix::plane_map(), aircraft_type);
  if (!type) type = kestrix::known_type(kestrix::helicopter_map(), aircraft_type);
  if (!type) {
    throw BadValue("Aircraft type " + pyfmt::quoted_given(aircraft_type) +
                   " is not in the mission model's plane and helicopter catalogue. "
                   "Use list_unit_types(category='plane') or list_unit_types(category='helicopter') to find valid "
                   "type strings.");
  }
  // The type id names a folder inside the archive: a "/" in it would put the page where no listing finds it.
  if (type->id.find('/') != std::string::npos) {
    // With an id "X/Y" the page would stand at "KNEEBOARD/X/Y/IMAGES/page.png". There the third
    // part is "Y" instead of IMAGES, so kneeboard_entries would skip it.
    throw BadValue("Aircraft type " + pyfmt::repr(type->id) +
                   " holds a '/', so it cannot name a kneeboard folder in the mission archive; the game keeps no "
                   "kneeboard pages for it. Use list_unit_types(category='plane') or "
                   "list_unit_types(category='helicopter') to find valid type strings.");
  }
  return type->id;
}

// Refuses an occupied path instead of replacing the page, and does so before the store is touched.
// The size limit is not tested here: the tools in this file pass bytes that _read_bytes has
// already checked against the store.
void add_kneeboard_page(ArchiveStore& store, const std::string& zip_path, const std::string& bytes) {
  for (const Kneeboard& k : kneeboard_entries(store))
    if (k.zip_path == zip_path)
      throw BadValue("A kneeboard page already occupies " + pyfmt::repr(zip_path) +
                     ". Remove it first (remove_kneeboard) or rename the new file.");
  store.add_member(zip_path, bytes);
  // A generic page also brings the entries of its two folders, the outer one first.
  // remove_kneeboard drops folders left empty.
  if (zip_path.rfind(_GENERIC_KNEEBOARD_DIR, 0) == 0) store.add_folders({"KNEEBOARD/", std::string(_GENERIC_KNEEBOARD_DIR)});
}


// ---- Media intake ----------------------------------------------------------------------------------------

const std::vector<Category>& _VALID_EXTENSIONS() {
  // Extensions are written in lower case with their dot, because _classify_ext lowers what it is
  // given and compares it as it stands. The category names are also what tools report as
  // resource_type and what callers pass as `allowed`.
  static const std::vector<Category> table = {
      {"image", {".png", ".jpg", ".jpeg", ".bmp"}},
      {"sound", {".ogg", ".wav"}},
      {"script", {".lua"}},
  };
  return table;
}

// Expands the path before asking whether it is absolute, so one that becomes absolute only by
// expansion is accepted even without a Missions folder. The tools call this before they change the
// session, which is what lets the refusal say that nothing was changed.
std::string _resolve_media(std::string_view filepath) {
  const std::optional<std::string> missions = dcs_paths::find_missions_dir();
  // A relative path goes in the Missions folder, as every other path does; without one it has no folder to go
  // in, and the server's own working folder is never taken for the user's.
  if (!missions && !dcs_paths::is_absolute(dcs_paths::expand(filepath)))
    throw BadValue("filepath " + pyfmt::quoted_given(filepath) +
                   " is relative, and a relative path is taken inside the DCS Missions folder. " +
                   dcs_paths::saved_games_choice_sentence().value_or(dcs_paths::saved_games_missing_sentence()) +
                   " Nothing was changed.");
  return dcs_paths::resolve_user_path(filepath, missions);
}

// Takes the extension with its dot and in any case: ".PNG" is "image". An empty or unknown
// extension gives no category, and the caller decides whether that is an error (_validate_file) or
// just "unknown" (list_resources).
std::optional<std::string> _classify_ext(std::string_view ext) {
  if (ext.empty()) return std::nullopt;
  const std::string lower = lower_ascii(ext);
  for (const Category& c : _VALID_EXTENSIONS())
    for (std::string_view e : c.extensions)
      if (e == lower) return std::string(c.name);
  return std::nullopt;
}

// Gives the last extension with its dot: "a.tar.png" gives ".png". Leading dots do not start one,
// so ".png" and "..png" have none.
std::string _extension(std::string_view path) {
  const std::string name = last_component(path);
  const auto dot = name.rfind('.');
  // For ".png" the last dot is at 0 and the first other character at 1, past the dot, so there is
  // no extension. A name made of dots alone finds no other character, and npos is also greater
  // than the dot's place.
  if (dot == std::string::npos || name.find_first_not_of('.') > dot) return "";
  return name.substr(dot);
}

// Tests in turn that the path exists, is a regular file, can be read, has a known extension and is
// of an allowed category, so the message names the first thing wrong. An empty `allowed` accepts
// every category. The contents are not judged here; _check_image_magic does that for images.
std::string _validate_file(const std::string& path, const std::vector<std::string>& allowed) {
  std::error_code ec;
  // No file name holds a NUL: such a path names nothing (the system call would read a shorter one).
  const bool has_nul = path.find('\0') != std::string::npos;
  // The NUL test comes first and short-circuits, so such a path does not reach the file system.
  // With `ec` given, a failed lookup does not throw but counts as a file not found.
  if (has_nul || !fs::exists(fs::path(path), ec))
    throw FileNotFound("File not found: " + pyfmt::quoted_given(path) + ".");
  if (!fs::is_regular_file(fs::path(path), ec)) throw BadValue(pyfmt::quoted_given(path) + " is not a regular file.");
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw BadValue("Cannot read " + pyfmt::quoted_given(path) + ": " + std::strerror(errno));
    // Reads one byte because opening a file does not prove that it can be read. An empty file
    // reaches its end without setting the error flag, so it passes this test.
    std::fgetc(f);
    const bool failed = std::ferror(f) != 0;
    // Taken before fclose, which may set errno itself and hide the reason for the failed read.
    const int err = errno;
    std::fclose(f);
    if (failed) throw BadValue("Cannot read " + pyfmt::quoted_given(path) + ": " + std::strerror(err));
  }
  // The category comes from the name alone, and an extension missing altogether is refused like an
  // unknown one.
  const std::string ext = _extension(path);
  const std::optional<std::string> category = _classify_ext(ext);
  if (!category) {
    throw BadValue("Unsupported file extension " + pyfmt::quoted_given(ext) + " for " + pyfmt::quoted_given(path) +
                   ". Accepted extensions: " + joined(extensions_of({}), ", ") + ".");
  }
  // Reached for a known extension of the wrong kind, such as a .lua given to an image tool. The
  // message then lists the extensions of the allowed categories instead of the full list.
  if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), *category) == allowed.end()) {
    throw BadValue("File " + pyfmt::quoted_given(path) + " has type " + pyfmt::repr(*category) +
                   " but this tool requires one of: " + pyfmt::quoted_list(allowed) +
                   ". Accepted extensions: " + joined(extensions_of(allowed), ", ") + ".");
  }
  return *category;
}

// Names the image format by the file's first bytes and throws when none of the three signatures
// fits. _validate_image_file uses it as a yes-or-no test and drops the name, so the format found
// is not compared with the extension.
std::string _check_image_magic(const std::string& abs_path) {
  std::ifstream in(abs_path, std::ios::binary);
  if (!in) throw BadValue("Cannot read " + pyfmt::quoted_given(abs_path) + ": " + std::strerror(errno));
  char head[8] = {0};
  in.read(head, sizeof head);
  // Keeps just the bytes really read, since a file may be shorter than the eight asked for. The
  // unread zeros of the buffer then stay out of the comparison and of the message.
  const std::string got(head, static_cast<std::size_t>(in.gcount()));
  static const std::pair<std::string, std::string> magic[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8), "png"}, {"\xFF\xD8\xFF", "jpg"}, {"BM", "bmp"}};
  // rfind with position 0 matches at the start alone. A file shorter than a signature cannot match
  // it, so an empty file falls through to the error.
  for (const auto& [lead, format] : magic)
    if (got.rfind(lead, 0) == 0) return format;
  std::string hex;
  // Shows at most four bytes, two digits to a byte: a file beginning with "GIF8" is reported as
  // 47494638, and an empty one as <empty>.
  for (std::size_t i = 0; i < got.size() && i < 4; ++i) {
    static const char* digits = "0123456789abcdef";
    hex += digits[(static_cast<unsigned char>(got[i]) >> 4) & 0xF];
    hex += digits[static_cast<unsigned char>(got[i]) & 0xF];
  }
  throw BadValue(pyfmt::quoted_given(abs_path) +
                 " does not look like a valid image: no PNG/JPG/BMP magic bytes at the start of the file (got " +
                 (hex.empty() ? std::string("<empty>") : hex) +
                 "). The file extension is accepted but the contents are not a recognised image -- check the file is "
                 "not renamed, truncated, or corrupt.");
}

// Runs the path, file and signature tests in that order and returns the absolute path. No bytes
// are kept: the caller reads the file again with _read_bytes.
std::string _validate_image_file(std::string_view filepath) {
  const std::string abs = _resolve_media(filepath);
  _validate_file(abs, {"image"});
  _check_image_magic(abs);
  return abs;
}

// Reads a whole file under two limits: the file by itself while it is read, then, when a store is
// given, the file together with what the store holds. A null store skips the second test. Callers
// read before they add, so a refusal leaves the mission as it was.
std::string _read_bytes(const std::string& abs_path, const kestrix::ArchiveStore* store) {
  // A member past what the mission reader unpacks would make every later save fail, so it is refused here.
  std::string bytes;
  try {
    bytes = bounded_file::read(abs_path, kestrix::kMaxUnpackedBytes, "a member of a mission file");
  } catch (const bounded_file::Refused& e) {
    throw BadValue(std::string(e.what()) + " Nothing was changed.");
  } catch (const std::system_error& e) {
    throw BadValue("Cannot read " + pyfmt::quoted_given(abs_path) + ": " + std::strerror(e.code().value()));
  }
  if (store) _refuse_past_unpack_limit(*store, pyfmt::quoted_given(abs_path), bytes.size());
  return bytes;
}

// Adds the new size to that of every member held. Reaching the limit exactly is allowed: with a
// limit of 1000 and 900 held, 100 bytes pass and 101 are refused.
void _refuse_past_unpack_limit(const kestrix::ArchiveStore& store, const std::string& what, std::uint64_t size) {
  std::uint64_t total = size;
  for (const auto& [path, held] : store.members) total += held.size();
  if (total > kestrix::kMaxUnpackedBytes)
    throw BadValue("Adding " + what + " (" + std::to_string(size) + " bytes) would bring the mission file's members to " +
                   std::to_string(total) + " bytes, past the limit of " + std::to_string(kestrix::kMaxUnpackedBytes) +
                   " bytes the mission reader unpacks, so the mission could not be saved. Nothing was changed.");
}

// ---- Pool and tabs -------------------------------------------------------------------------------------

std::string _normalize_tab(std::string_view coalition) {
  // Trims and lowers the name first, so " White " becomes "white" and then "neutral". The result
  // is the form that picture_key looks up and that replies show.
  std::string tab = pystr::lower(pystr::strip(coalition));
  if (tab == "white") tab = "neutral";
  for (std::string_view t : _BRIEFING_TABS)
    if (t == tab) return tab;
  throw BadValue("coalition must be one of 'blue', 'red', 'neutral', 'server'; got " +
                 pyfmt::quoted_given(coalition) + ".");
}

// Hands out the tab's list inside the store, not a copy, so what a caller erases or appends takes
// effect at once. An unknown tab throws before the store is touched.
std::vector<std::string>& _brief_pic_list(ArchiveStore& store, std::string_view tab) {
  const std::string key = picture_key(_normalize_tab(tab));
  return store.pictures[key];
}

// The label becomes the middle of the key: "Action" leads to ResKey_Action_N and "ImageBriefing"
// to ResKey_ImageBriefing_N. Just the file's name goes into the archive, without the folders it
// was read from.
std::string _embed_and_register(ArchiveStore& store, const std::string& abs_path, std::string_view label,
                                const std::string& bytes) {
  return store.add_file(label, last_component(abs_path), bytes);
}

// Expects `tab` already normalised, as it goes into the reply unchanged, and `bytes` already
// tested against the unpack limit, as this does not test them.
json store_briefing_picture(Session& session, const std::string& tab, const std::string& filename,
                            const std::string& bytes) {
  ArchiveStore& store = session.mission->archive;
  // The file goes in before its key is put on the tab. If adding it throws, the list holds no key
  // without a file and the session is not marked changed.
  const std::string key = store.add_file("ImageBriefing", filename, bytes);
  std::vector<std::string>& list = _brief_pic_list(store, tab);
  list.push_back(key);
  session.dirty = true;
  json out = json::object();
  out["resource_key"] = key;
  out["coalition"] = tab;
  out["filename"] = filename;
  // Counted after the append, so the first picture on a tab reports 1.
  out["tab_count"] = list.size();
  return out;
}

// ---- References ----------------------------------------------------------------------------------------

std::vector<std::string> _group_task_referrers(const kestrix::Mission& mission, const std::string& key) {
  // Looks for the key in the tasks of each waypoint and in the group's triggered actions, and
  // gives one label for each place that names it. Static objects are passed over.
  std::vector<std::string> labels;
  for (const write::GroupRecord& record : write::all_groups(mission)) {
    if (record.category == "static") continue;
    const Table* group = record.group.node().get();
    const std::string name = record.group.name().value_or("");
    if (const Table* points = child_table(child_table(group, "route"), "points")) {
      // Waypoints are numbered from 0 by their place in the table, whatever their own keys are. A
      // point without tasks still moves the number on, so that later labels stay right.
      std::size_t index = 0;
      for (const kestrix::Entry& point : *points) {
        const Value* tasks = child(point.value.table(), "task");
        if (tasks && names_key(*tasks, key)) labels.push_back("group:" + name + " waypoint " + std::to_string(index));
        ++index;
      }
    }
    if (const Value* triggered = child(group, "tasks"); triggered && names_key(*triggered, key))
      labels.push_back("group:" + name + " triggered actions");
  }
  return labels;
}

// Lists everything that still names the key, as labels beginning "briefing:", "trigger:" or
// "group:"; an empty list means that the file can go. remove_resource tells the labels apart by
// these beginnings. The store is passed apart from the mission so that set_briefing_pictures can
// ask about its working copy.
std::vector<std::string> _reskey_referrers(const kestrix::Mission& mission, const ArchiveStore& store,
                                           const std::string& key) {
  std::vector<std::string> labels;
  for (std::string_view tab : _BRIEFING_TABS) {
    const std::vector<std::string>* list = store.pictures.find(picture_key(tab));
    if (!list) continue;
    // Tabs hold bare keys, so they are compared whole, unlike the text search used for rules and
    // tasks. A key standing twice on a tab gives two labels.
    for (const std::string& entry : *list)
      if (entry == key) labels.push_back("briefing:" + std::string(tab));
  }
  if (const Table* rules = child_table(mission.mission.get(), "trigrules")) {
    // Counts from 0 in table order, so the first rule is "trigger:0" whatever key it has in the
    // table.
    std::size_t index = 0;
    for (const kestrix::Entry& rule : *rules) {
      if (names_key(rule.value, key)) labels.push_back("trigger:" + std::to_string(index));
      ++index;
    }
  }
  for (std::string& label : _group_task_referrers(mission, key)) labels.push_back(std::move(label));
  return labels;
}

// Deletes a resource nothing names any more and returns true only if it did. The caller must drop
// its own reference first, or that reference keeps the file. A key that is not in the DEFAULT pool
// returns false and nothing is removed.
bool _gc_resource_if_unreferenced(const kestrix::Mission& mission, ArchiveStore& store, const std::string& key) {
  if (!_reskey_referrers(mission, store, key).empty()) return false;
  if (!in_pool(store, key)) return false;
  store.remove_resource(key);
  return true;
}

namespace {

// Gathers the `file` parameter of every task action listed in _TASK_FILE_ACTIONS, at whatever
// depth it stands. Keys keep the order in which they were first met.
void collect_files(const Value& v, std::vector<std::string>& keys, int depth = 0) {
  const Table* t = v.table();
  if (!t || depth > 512) return;
  const Value* id = t->find("id");
  if (id && id->if_text() &&
      std::find(std::begin(_TASK_FILE_ACTIONS), std::end(_TASK_FILE_ACTIONS), *id->if_text()) != std::end(_TASK_FILE_ACTIONS)) {
    if (const Table* params = child_table(t, "params")) {
      if (const Value* file = params->find("file"); file && !file->is_nil()) {
        const std::string text = kestrix::text_form(*file);
        // A key is taken once even if several removed tasks name it. Otherwise
        // drop_files_of_removed_tasks would report a kept file once for each of them.
        if (!text.empty() && std::find(keys.begin(), keys.end(), text) == keys.end()) keys.push_back(text);
      }
    }
  }
  // Goes on into a matched action's own entries too, so actions nested inside other tasks are
  // found.
  for (const kestrix::Entry& e : *t) collect_files(e.value, keys, depth + 1);
}

}  // namespace

// To be called once the tasks are out of the mission: a task still in place would be found as a
// referrer and keep its file. The removed forms serve only to learn which keys to judge. Keys that
// are not in the pool are left out of the record, and the rest are reported as removed or kept.
RemovalRecord drop_files_of_removed_tasks(kestrix::Mission& mission, const std::vector<Value>& removed) {
  std::vector<std::string> keys;
  for (const Value& form : removed) collect_files(form, keys);
  RemovalRecord record;
  for (const std::string& key : keys) {
    if (!in_pool(mission.archive, key)) continue;
    if (_gc_resource_if_unreferenced(mission, mission.archive, key)) record.files_removed.push_back(key);
    else record.files_kept.push_back(key);
  }
  return record;
}

// ---- The tools -----------------------------------------------------------------------------------------

namespace {

// The text registered with the tool as its description. The extensions it names repeat those of
// _VALID_EXTENSIONS and have to be kept in step with that table by hand.
constexpr const char* kAddResourceDoc =
    "Embed a file into the mission resource pool and return its resource key.\n\n"
    "The returned key (of the form ResKey_Action_N) is what trigger actions such as RadioTransmission take to "
    "name a file. The file's contents are read now, at the call. Accepted extensions: images .png .jpg .jpeg "
    ".bmp, sounds .ogg .wav, scripts .lua. A bare file name is looked for in the DCS Missions folder.\n\n"
    "Returns resource_key (the new key), filepath (the absolute path the file was read from), filename (the name "
    "it is embedded under) and resource_type (\"image\", \"sound\" or \"script\").";

constexpr const char* kListResourcesDoc =
    "List every file the mission archive carries, in four sections.\n\n"
    "resources: the named resources with resource keys usable in trigger actions (images, sounds, scripts), as "
    "listed in mapResource; the only ones remove_resource can target. briefing_pictures: the per-tab lists of "
    "briefing picture keys for blue, red, neutral and server. kneeboards: the kneeboard pages grouped by airframe "
    "folder (aircraft_type null for generic pages), each page by its zip path, whether added in this session or "
    "read from the file; pages have no resource key. binary_files: every other file the archive carries, written "
    "back unchanged on save: files no mapResource names and anything outside l10n/ and KNEEBOARD/.";

constexpr const char* kAddBriefingPictureDoc =
    "Embed an image into the resource pool and append it to one briefing tab's picture list; the game's briefing "
    "screen shows it on that tab. A tab can hold several images: call again.\n\n"
    "coalition: \"blue\", \"red\", \"neutral\" or \"server\" (the multiplayer server's tab); \"white\" is "
    "accepted for \"neutral\". filepath: a .png, .jpg, .jpeg or .bmp image, tested by its signature bytes and read "
    "at once.\n\n"
    "Returns resource_key (the \"ResKey_ImageBriefing_N\" key that list_resources also lists), coalition, "
    "filename and tab_count (the number of pictures on the tab now).";

constexpr const char* kRemoveBriefingPictureDoc =
    "Remove one picture from one briefing tab.\n\n"
    "The reference is dropped from the named tab first; the resource (its mapResource entry and embedded file) is "
    "deleted only when no other tab or trigger still refers to it, so a picture shared with another tab keeps its "
    "file. resource_key comes from add_briefing_picture or list_resources.\n\n"
    "Returns coalition, resource_key, references_removed, resource_deleted and remaining_referrers (what still "
    "names the key).";

// The editor's missions show a side a few pictures; each one is a file copied into the mission.
constexpr std::size_t kMostBriefingPictures = 100;

// The order told here (clear, collect, embed) is the order in which set_briefing_pictures works on
// its copy.
constexpr const char* kSetBriefingPicturesDoc =
    "Replace a briefing tab's whole picture list.\n\n"
    "The tab is cleared, previous images no longer referenced anywhere are collected, then each file is embedded "
    "and appended in order; an empty list clears the tab. Every file is tested before any change "
    "(all-or-nothing).\n\n"
    "Returns coalition, resource_keys (the new keys, in order), previous_count and resources_deleted.";

constexpr const char* kAddAircraftKneeboardDoc =
    "Attach a kneeboard page for a specific airframe type.\n\n"
    "Pages are stored at KNEEBOARD/<aircraft_id>/IMAGES/<filename> inside the .miz, have no resource key, cannot "
    "be named in trigger actions, and are shown to all pilots of that airframe type regardless of coalition or "
    "group; the game does not support flight-specific kneeboards. aircraft_type: the aircraft's type id (for "
    "example \"FA-18C_hornet\", \"AH-64D_BLK_II\"); list_unit_types(category=\"plane\") or "
    "list_unit_types(category=\"helicopter\") lists them. filepath: an image file (.png .jpg .jpeg .bmp), read at "
    "once; a page already at the same member path is refused.\n\n"
    "Returns aircraft_type (the type string), aircraft_id (the unit type id, the folder name in the .miz), "
    "filename and page_index (the 0-based index of this page for this aircraft type).";

constexpr const char* kAddKneeboardImageDoc =
    "Add a kneeboard page, generic (all airframes) or per-airframe.\n\n"
    "Pages live in a KNEEBOARD/ folder of the archive, have no resource key and are not referenced from the "
    "mission table: the game shows them by folder. A null aircraft_type (the default) gives a generic page at "
    "KNEEBOARD/IMAGES/<file>, shown in every airframe (the proven path, verified in the game). A type string (for "
    "example \"A-10C_2\", \"FA-18C_hornet\") gives a per-airframe page at KNEEBOARD/<TYPE>/IMAGES/<file>, shown "
    "only in that airframe, the folder name being the unit type id. filepath: an image (.png .jpg .jpeg .bmp) "
    "validated by its leading signature bytes and read at once.\n\n"
    "Returns scope, zip_path, filename, aircraft_id (null for a generic page) and needs_in_sim_confirmation (true "
    "for a per-airframe page: the folder name is the best answer available without the game, and only the game "
    "rendering the page in that airframe proves it).";

constexpr const char* kListKneeboardsDoc =
    "List every kneeboard page in the mission, generic and per-airframe.\n\n"
    "Pages added since the mission was opened and pages read from the .miz are listed alike; each entry's "
    "zip_path is the handle remove_kneeboard takes. Returns kneeboard_count (all pages), generic (the pages under "
    "KNEEBOARD/IMAGES/, shown in all airframes) and per_airframe (the pages under KNEEBOARD/<TYPE>/IMAGES/, with "
    "their aircraft_id).";

constexpr const char* kRemoveKneeboardDoc =
    "Remove a kneeboard page by its in-.miz zip_path.\n\n"
    "The page is no longer embedded on save. Pages carry no resource key, so removing one leaves nothing "
    "orphaned: after an add and a remove the archive's tree is as it was. zip_path: the exact path as "
    "list_kneeboards or add_kneeboard_image report it (for example \"KNEEBOARD/IMAGES/page.png\" or "
    "\"KNEEBOARD/A-10C_2/IMAGES/page.png\").\n\n"
    "Returns the removed zip_path and its scope, \"generic\" or \"per_airframe\".";

constexpr const char* kRemoveResourceDoc =
    "Purge a named resource from the mission.\n\n"
    "The resource leaves the pool in every language, and a file that no entry names any more stops being "
    "embedded; the key is stripped from all four briefing tabs (remove_briefing_picture takes an image off one tab "
    "while it stays on the others). Trigger actions that name the key (a TransmitMessage sound, for one) cannot "
    "be edited safely: they are left as they are and reported as warnings, while the resource is still removed; "
    "waypoint tasks that name it are reported likewise. resource_key: the key add_resource, add_briefing_picture "
    "or list_resources gave.\n\n"
    "Returns resource_key, filename, tabs_dereferenced (the tabs the key was taken off) and warnings (trigger "
    "references that may now point at nothing, and group tasks left naming a file the mission no longer has).";

// Shared by the tools registered below, so that the field has one name and one type throughout.
mcp::Field session_param() { return mcp::required("session_id", mcp::types::text()); }

// For fields that are present and hold a text, which the declarations in register_tools ask for.
// An optional field must be tested for absence and null first, as add_kneeboard_image does.
std::string text_param(const json& p, const char* name) { return p[name].get<std::string>(); }

// Everything that can refuse the file comes before the store is changed, and the session is marked
// changed last. The type reported comes from the file's extension.
json add_resource(SessionManager& pool, const json& p) {
  const std::string abs = _resolve_media(text_param(p, "filepath"));
  const std::string type = _validate_file(abs);
  Session& session = pool.get(text_param(p, "session_id"));
  const std::string bytes = _read_bytes(abs, &session.mission->archive);
  const std::string key = _embed_and_register(session.mission->archive, abs, "Action", bytes);
  session.dirty = true;
  json out = json::object();
  out["resource_key"] = key;
  out["filepath"] = abs;
  out["filename"] = last_component(abs);
  out["resource_type"] = type;
  return out;
}

json list_resources(SessionManager& pool, const json& p) {
  Session& session = pool.get(text_param(p, "session_id"));
  const ArchiveStore& store = session.mission->archive;
  json resources = json::array();
  if (const Table* table = pool_of(store)) {
    for (const kestrix::Entry& e : *table) {
      const std::string name = kestrix::text_form(e.value);
      json r = json::object();
      r["resource_key"] = e.key.text_form();
      r["filename"] = name;
      // A mission read from disk may carry files of types that add_resource does not accept; these
      // are listed as "unknown" instead of failing the call.
      r["resource_type"] = _classify_ext(_extension(name)).value_or("unknown");
      resources.push_back(r);
    }
  }
  json pictures = json::object();
  for (std::string_view tab : _BRIEFING_TABS) {
    json list = json::array();
    if (const std::vector<std::string>* entries = store.pictures.find(picture_key(tab))) {
      for (const std::string& key : *entries) {
        json r = json::object();
        r["resource_key"] = key;
        // A picture key without a file name in the store is shown as its own name, so the broken
        // entry stays visible and can be taken off the tab.
        r["filename"] = store.resource_filename(key).value_or(key);
        list.push_back(r);
      }
    }
    pictures[std::string(tab)] = list;
  }
  json kneeboards = json::array();
  std::size_t pages = 0;
  for (const Kneeboard& k : kneeboard_entries(store)) {
    const json id = k.aircraft_id ? json(*k.aircraft_id) : json(nullptr);
    // Groups stand in the order their first page is met. Generic pages have a null id, and null
    // equals null, so they gather in one group of their own.
    auto group = std::find_if(kneeboards.begin(), kneeboards.end(), [&](const json& g) { return g["aircraft_type"] == id; });
    if (group == kneeboards.end()) {
      json g = json::object();
      g["aircraft_type"] = id;
      g["page_count"] = 0;
      g["pages"] = json::array();
      kneeboards.push_back(g);
      // push_back may move the array's elements and make iterators invalid, so the new group is
      // found again from the end.
      group = kneeboards.end() - 1;
    }
    (*group)["page_count"] = (*group)["page_count"].get<std::int64_t>() + 1;
    (*group)["pages"].push_back(k.zip_path);
    ++pages;
  }
  const std::set<std::string> named = store.named_files();
  json binary = json::array();
  for (const auto& [path, bytes] : store.members) {
    // Leaves out what the other sections cover: members under the kneeboard folder and files that
    // a resource entry names.
    if (path.rfind(kestrix::KNEEBOARD_PREFIX, 0) == 0 || named.count(path)) continue;
    json b = json::object();
    b["zip_path"] = path;
    b["filename"] = path.find('/') == std::string::npos ? path : path.substr(path.rfind('/') + 1);
    binary.push_back(b);
  }
  json out = json::object();
  out["resource_count"] = resources.size();
  out["resources"] = resources;
  out["briefing_pictures"] = pictures;
  out["kneeboard_count"] = pages;
  out["kneeboards"] = kneeboards;
  out["binary_file_count"] = binary.size();
  out["binary_files"] = binary;
  return out;
}

// The tab and the image are tested before the session is asked for, and the normalised tab is
// passed on as store_briefing_picture expects.
json add_briefing_picture(SessionManager& pool, const json& p) {
  const std::string tab = _normalize_tab(text_param(p, "coalition"));
  const std::string abs = _validate_image_file(text_param(p, "filepath"));
  Session& session = pool.get(text_param(p, "session_id"));
  const std::string bytes = _read_bytes(abs, &session.mission->archive);
  return store_briefing_picture(session, tab, last_component(abs), bytes);
}

json remove_briefing_picture(SessionManager& pool, const json& p) {
  const std::string tab = _normalize_tab(text_param(p, "coalition"));
  Session& session = pool.get(text_param(p, "session_id"));
  kestrix::Mission& mission = *session.mission;
  const std::string key = text_param(p, "resource_key");
  std::vector<std::string>& list = _brief_pic_list(mission.archive, tab);
  // Counted because a picture may stand on a tab more than once. Removing A from a tab holding A,
  // B, A takes off both, leaves B and reports references_removed as 2. Zero means the key is not
  // there, and that is refused.
  const auto held = static_cast<std::int64_t>(std::count(list.begin(), list.end(), key));
  if (held == 0) {
    throw BadValue("Resource key " + pyfmt::quoted_given(key) + " is not on the " + pyfmt::repr(tab) +
                   " briefing tab. Keys currently on this tab: " + list_text(list) +
                   ". Use list_resources to see briefing pictures per tab.");
  }
  list.erase(std::remove(list.begin(), list.end(), key), list.end());
  // Must follow the erase: while the key is still on this tab, the tab itself counts as a referrer
  // and the file would stay.
  const bool deleted = _gc_resource_if_unreferenced(mission, mission.archive, key);
  session.dirty = true;
  json out = json::object();
  out["coalition"] = tab;
  out["resource_key"] = key;
  out["references_removed"] = held;
  out["resource_deleted"] = deleted;
  // Asked again after the collection. The list is empty when the resource was deleted; otherwise
  // it tells what keeps it, unless the key had no entry in the pool to delete.
  out["remaining_referrers"] = _reskey_referrers(mission, mission.archive, key);
  return out;
}

// The tab is rebuilt on a copy of the archive store (language tables copied, members copied) and the copy
// becomes the mission's store only when every step held, so a name collision found late changes nothing.
json set_briefing_pictures(SessionManager& pool, const json& p) {
  const std::string tab = _normalize_tab(text_param(p, "coalition"));
  const json& paths = p["filepaths"];
  if (!paths.is_array()) throw BadValue("filepaths must be a list of file paths.");
  std::vector<std::string> files;
  for (const json& path : paths) {
    if (!path.is_string()) throw BadValue("filepaths must be a list of file paths, not " + pyfmt::repr(path) + ".");
    // Tests all the files in one pass before the session is looked up, so a bad path at the end of
    // the list is refused before anything is embedded.
    files.push_back(_validate_image_file(path.get<std::string>()));
  }
  Session& session = pool.get(text_param(p, "session_id"));
  kestrix::Mission& mission = *session.mission;
  std::vector<std::string> bytes;
  for (const std::string& f : files) bytes.push_back(_read_bytes(f, &mission.archive));
  ArchiveStore scratch = mission.archive;
  // Copying the store copies references to the tables, not the tables. Without these clones,
  // adding or removing a key on the working copy would reach the mission before the swap below.
  for (auto& [language, table] : scratch.resources) table = table->clone();
  for (auto& [language, table] : scratch.dictionaries) table = table->clone();
  std::vector<std::string>& list = _brief_pic_list(scratch, tab);
  // A real copy, taken because `list` refers into the working store and is emptied on the next
  // line.
  const std::vector<std::string> old = list;
  list.clear();
  json deleted = json::array();
  // Runs after the tab is cleared, so the old pictures are no longer held by it; other tabs, rules
  // and tasks can still keep one. A key that stood twice is deleted the first time and no longer
  // in the pool the second, so it is reported once.
  for (const std::string& key : old)
    if (_gc_resource_if_unreferenced(mission, scratch, key)) deleted.push_back(key);
  json keys = json::array();
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The old pictures are collected before this, so a file replaced under its own name has
    // already left the copy, unless something else still refers to it.
    const std::string key = _embed_and_register(scratch, files[i], "ImageBriefing", bytes[i]);
    _brief_pic_list(scratch, tab).push_back(key);
    keys.push_back(key);
  }
  // The one step that changes the mission. A throw anywhere above discards the copy and leaves the
  // session's changed mark as it was.
  mission.archive = std::move(scratch);
  session.dirty = true;
  json out = json::object();
  out["coalition"] = tab;
  out["resource_keys"] = keys;
  // Counts list places, not different pictures: a tab that held one picture twice gives 2.
  out["previous_count"] = old.size();
  out["resources_deleted"] = deleted;
  return out;
}

json add_aircraft_kneeboard(SessionManager& pool, const json& p) {
  const std::string abs = _resolve_media(text_param(p, "filepath"));
  _validate_file(abs, {"image"});
  const std::string type = text_param(p, "aircraft_type");
  // An unknown type is refused here, before the session is looked up or the file's bytes are read.
  const std::string id = aircraft_id(type);
  Session& session = pool.get(text_param(p, "session_id"));
  ArchiveStore& store = session.mission->archive;
  const std::string filename = last_component(abs);
  add_kneeboard_page(store, kneeboard_zip_path(filename, id), _read_bytes(abs, &store));
  session.dirty = true;
  // Counts the airframe's pages with the new one already in, and the index is that count less one.
  // An airframe that had two pages now counts 3, so the index is 2.
  std::int64_t same = 0;
  for (const Kneeboard& k : kneeboard_entries(store))
    if (k.aircraft_id == id) ++same;
  json out = json::object();
  out["aircraft_type"] = type;
  out["aircraft_id"] = id;
  out["filename"] = filename;
  out["page_index"] = same - 1;
  return out;
}

json add_kneeboard_image(SessionManager& pool, const json& p) {
  const std::string abs = _validate_image_file(text_param(p, "filepath"));
  const std::string filename = last_component(abs);
  Session& session = pool.get(text_param(p, "session_id"));
  std::optional<std::string> id;
  // Both a missing field and an explicit null leave the id empty, which gives a generic page. An
  // empty text is neither, so it is looked up as a type.
  if (p.contains("aircraft_type") && !p["aircraft_type"].is_null()) id = aircraft_id(text_param(p, "aircraft_type"));
  ArchiveStore& store = session.mission->archive;
  const std::string zip_path = kneeboard_zip_path(filename, id);
  const std::string bytes = _read_bytes(abs, &store);
  add_kneeboard_page(store, zip_path, bytes);
  session.dirty = true;
  json out = json::object();
  out["scope"] = id ? "per_airframe" : "generic";
  out["zip_path"] = zip_path;
  out["filename"] = filename;
  out["aircraft_id"] = id ? json(*id) : json(nullptr);
  // True exactly for per-airframe pages, where the id names the folder.
  out["needs_in_sim_confirmation"] = id.has_value();
  return out;
}

json list_kneeboards(SessionManager& pool, const json& p) {
  Session& session = pool.get(text_param(p, "session_id"));
  const std::vector<Kneeboard> entries = kneeboard_entries(session.mission->archive);
  json generic = json::array(), per_airframe = json::array();
  // kneeboard_entries gives two scopes, so whatever is not generic is per-airframe, and the two
  // lists together add up to kneeboard_count.
  for (const Kneeboard& k : entries) (k.scope == "generic" ? generic : per_airframe).push_back(entry_json(k));
  json out = json::object();
  out["kneeboard_count"] = entries.size();
  out["generic"] = generic;
  out["per_airframe"] = per_airframe;
  return out;
}

// Removes only what kneeboard_entries lists. A path to another member of the archive is refused,
// so this tool cannot take out the mission's other files.
json remove_kneeboard(SessionManager& pool, const json& p) {
  Session& session = pool.get(text_param(p, "session_id"));
  ArchiveStore& store = session.mission->archive;
  const std::string zip_path = text_param(p, "zip_path");
  const std::vector<Kneeboard> entries = kneeboard_entries(store);
  for (const Kneeboard& k : entries) {
    if (k.zip_path != zip_path) continue;
    // The loop runs over entries copied out of the store, so the scope can still be read after the
    // member is gone.
    store.remove_member(zip_path);
    // Has to follow the removal, as a folder becomes empty only once its last page is out.
    store.drop_empty_folders(kestrix::KNEEBOARD_PREFIX);
    session.dirty = true;
    json out = json::object();
    out["zip_path"] = zip_path;
    out["scope"] = k.scope;
    return out;
  }
  std::vector<std::string> paths;
  for (const Kneeboard& k : entries) paths.push_back(k.zip_path);
  throw BadValue("No kneeboard page at " + pyfmt::quoted_given(zip_path) + ". Current kneeboard paths: " + list_text(paths) +
                 ". Use list_kneeboards to see them.");
}

json remove_resource(SessionManager& pool, const json& p) {
  Session& session = pool.get(text_param(p, "session_id"));
  kestrix::Mission& mission = *session.mission;
  ArchiveStore& store = mission.archive;
  const std::string key = text_param(p, "resource_key");
  // The pool is tested before any tab is touched, so an unknown key changes nothing. The message
  // lists the known keys in sorted order.
  if (!in_pool(store, key)) {
    std::vector<std::string> keys = store.resource_keys();
    std::sort(keys.begin(), keys.end());
    throw BadValue("Resource key " + pyfmt::quoted_given(key) + " not found in the mission resource pool. Available keys: " +
                   list_text(keys) + ". Use list_resources to see all registered resources.");
  }
  // Read before the removal, while the entry that gives the file name is still there.
  const std::string filename = store.resource_filename(key).value_or("");
  json tabs = json::array();
  for (std::string_view tab : _BRIEFING_TABS) {
    std::vector<std::string>& list = store.pictures[picture_key(tab)];
    if (std::find(list.begin(), list.end(), key) == list.end()) continue;
    // Tabs are cleared before the referrers are asked for, so the labels that come back name just
    // rules and groups. Every copy of the key on the tab goes, and the tab is named once.
    list.erase(std::remove(list.begin(), list.end(), key), list.end());
    tabs.push_back(std::string(tab));
  }
  std::vector<std::string> trigger_warnings, task_warnings;
  for (const std::string& label : _reskey_referrers(mission, store, key)) {
    if (label.rfind("trigger:", 0) == 0) {
      trigger_warnings.push_back("Resource key " + pyfmt::repr(key) + " may still be referenced by " + label +
                                 "; verify that trigger before saving.");
    } else if (label.rfind("group:", 0) == 0) {
      // The 6 is the length of "group:": the label "group:Viper 1 waypoint 0" is shown as "Viper 1
      // waypoint 0".
      task_warnings.push_back("Resource key " + pyfmt::repr(key) + " is named by a task of " + label.substr(6) +
                              ", which now names a file the mission no longer has. Remove or change that task "
                              "(remove_task, modify_task).");
    }
  }
  // Done whether or not there are warnings, in contrast to _gc_resource_if_unreferenced, which
  // keeps a file still named. The labels are gathered above, but the rules and tasks themselves
  // are not edited.
  store.remove_resource(key);
  session.dirty = true;
  json warnings = json::array();
  for (auto& w : trigger_warnings) warnings.push_back(w);
  for (auto& w : task_warnings) warnings.push_back(w);
  json out = json::object();
  out["resource_key"] = key;
  out["filename"] = filename;
  out["tabs_dereferenced"] = tabs;
  out["warnings"] = warnings;
  return out;
}

using Handler = json (*)(SessionManager&, const json&);

// Fits a handler to the server's callback form. The pool is captured by reference, so it must
// outlive the server's tools; the handler is a plain function pointer and is copied.
void add(mcp::Server& server, SessionManager& pool, const char* name, const char* doc, std::vector<mcp::Field> params,
         Handler tool) {
  server.add_tool(name, doc, std::move(params), mcp::types::dict(), [&pool, tool](json& p) -> json { return tool(pool, p); });
}

}  // namespace

// Ties each tool name to its description, fields and handler. The field names must match those the
// handlers read through text_param, as nothing checks the two against each other at build time.
void register_tools(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  auto req = [](const char* name) { return mcp::required(name, text()); };
  add(server, pool, "add_resource", kAddResourceDoc, {session_param(), req("filepath")}, &add_resource);
  add(server, pool, "list_resources", kListResourcesDoc, {session_param()}, &list_resources);
  add(server, pool, "add_briefing_picture", kAddBriefingPictureDoc, {session_param(), req("coalition"), req("filepath")},
      &add_briefing_picture);
  add(server, pool, "remove_briefing_picture", kRemoveBriefingPictureDoc,
      {session_param(), req("coalition"), req("resource_key")}, &remove_briefing_picture);
  // The limit is given twice, in the list's type and in the field's own constraint, both from
  // kMostBriefingPictures, so the two cannot drift apart.
  add(server, pool, "set_briefing_pictures", kSetBriefingPicturesDoc,
      {session_param(), req("coalition"),
       mcp::required("filepaths",
                     list_at_most(text(), kMostBriefingPictures, "filepaths", "paths", "Nothing was changed."),
                     at_most(kMostBriefingPictures, "paths"))},
      &set_briefing_pictures);
  add(server, pool, "add_aircraft_kneeboard", kAddAircraftKneeboardDoc,
      {session_param(), req("aircraft_type"), req("filepath")}, &add_aircraft_kneeboard);
  // The default of null is what add_kneeboard_image reads as a generic page for all airframes.
  add(server, pool, "add_kneeboard_image", kAddKneeboardImageDoc,
      {session_param(), req("filepath"), mcp::with_default("aircraft_type", optional(text()), nullptr)},
      &add_kneeboard_image);
  add(server, pool, "list_kneeboards", kListKneeboardsDoc, {session_param()}, &list_kneeboards);
  add(server, pool, "remove_kneeboard", kRemoveKneeboardDoc, {session_param(), req("zip_path")}, &remove_kneeboard);
  add(server, pool, "remove_resource", kRemoveResourceDoc, {session_param(), req("resource_key")}, &remove_resource);
  register_flight_kneeboard(server, pool);
}

}  // namespace wendral::tools::resources
