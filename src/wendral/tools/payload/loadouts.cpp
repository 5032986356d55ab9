/*
 * Reads a library of named aircraft loadouts for two tools: one lists them by aircraft type and
 * role, the other replaces a unit's whole payload with one of them. Both resolve the role through
 * the task maps, gather the game's file and the user's file into one list with _gather_loadouts,
 * and filter that list on _task_ids. The loadout tables are shared between calls, so the code here
 * reads them and clones what goes into a mission. The apply path makes its refusals before the
 * first change to the unit, then clears, refills and settles the pylons table and marks the
 * session dirty.
 */
#include "wendral/tools/payload/loadouts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include "kestrix/aircraft_types.h"
#include "kestrix/lua_table.h"
#include "kestrix/tasks.h"
#include "kestrix/value_json.h"
#include "wendral/boundary/strict_arguments.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/pylon_rules.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/unit_payloads.h"
#include "wendral/mission/groups/unit_payload.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/value_text.h"
#include "wendral/tools/payload/payload.h"

namespace wendral::tools::loadouts {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using mcp::json;

namespace {

// A value refused (a role, a file of Lua code) and a thing not found (a type, a file, a loadout).
struct LoadoutValueError : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};
// Also thrown when the search finds too much or something unusable: several loadouts match, the
// chosen one has unreadable stores, or it names a pylon the airframe lacks.
struct LoadoutNotFound : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "NotFound"; }
};

constexpr const char* kArmInstead = "Arm the aircraft with set_payload -- list_weapons shows what each pylon takes.";

const std::string kSep(1, static_cast<char>(fs::path::preferred_separator));

// A relative folder written with the platform's separator: "MissionEditor/UnitPayloads" on this platform.
std::string native(std::string_view slashed) {
  std::string out(slashed);
  for (char& c : out)
    if (c == '/') c = fs::path::preferred_separator;
  return out;
}

// A whole number from a value as the library converts one; nothing when it does not convert.
std::optional<std::int64_t> whole(const Value& v) {
  // Integers pass through unchanged, so no precision is lost on a detour through double.
  if (const std::int64_t* i = v.if_integer()) return *i;
  if (const double* d = v.if_real()) {
    // Casting a double outside the range of int64_t is undefined behaviour in C++, so NaN,
    // infinities and magnitudes from 9.2e18 (just under 2^63) are turned away first. What remains
    // is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*d));
  }
  if (const bool* b = v.if_boolean()) return *b ? 1 : 0;
  if (const std::string* s = v.if_text()) {
    // Text must be one optional sign and then digits alone, once the surrounding blanks are off. "
    // 12 " gives 12, while "3.0", "4a" and a lone "-" give nothing. The check comes before stoll
    // because stoll would accept "4a" and return 4.
    const std::string t = pystr::strip(*s);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == t.size()) return std::nullopt;
    for (std::size_t j = i; j < t.size(); ++j)
      if (t[j] < '0' || t[j] > '9') return std::nullopt;
    try {
      // Digits alone can still overflow: a run of thirty nines passes the loop above, stoll throws
      // out_of_range, and the answer is again nothing.
      return std::stoll(t);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Turns a table key into a value so that whole() can read a pylon number from it when an entry has
// no num field. A key of another kind becomes nil, which whole() turns into no number.
Value key_value(const kestrix::Key& key) {
  if (const std::int64_t* i = key.if_integer()) return Value(*i);
  if (const std::string* s = key.if_text()) return Value(*s);
  if (const bool* b = key.if_boolean()) return Value(*b);
  return Value();
}

// A value as text, as the library shows one: a text itself, a number or truth value in its printed form.
std::string text_of(const Value* v) {
  // A missing field and a nil one both read as empty text, so callers can pass the result of
  // find() without checking it.
  if (!v || v->is_nil()) return "";
  if (std::optional<std::string> printed = value_text::printed(*v)) return *printed;
  return pyfmt::repr(kestrix::as_json(*v));
}

// Null means either that the field is missing or that it holds something other than a table;
// callers here treat both as nothing to read. _unreadable_stores does its own lookup because it
// has to report the problem.
const Table* table_at(const Table& t, const char* key) {
  const Value* v = t.find(key);
  return v ? v->table() : nullptr;
}

std::string lua_code_refusal(const fs::path& file) {
  return "ED's loadout file " + file.filename().string() + " (" + file.parent_path().string() +
         ") is Lua code this server cannot run, so its named loadouts are not available here (LuaSyntaxError). The "
         "editor runs it. " +
         kArmInstead;
}

}  // namespace

// ---- The library --------------------------------------------------------------------------------

// The file's loadouts are kept while it is unchanged (and shared: the tools never modify them).
std::vector<TableRef> _parse_payloads_file(const std::string& path) {
  const std::shared_ptr<const unit_payloads::EditorFile> file = unit_payloads::editor_file(path);
  // A file can be present and still yield no loadouts, for two different reasons. Both are raised
  // as errors, so a caller cannot mistake an unreadable library for an empty one.
  if (!file->refused.empty()) throw LoadoutValueError(file->refused + " Nothing was written.");
  if (file->lua_code) throw LoadoutValueError(lua_code_refusal(fs::path(path)));
  // The returned vector is a new list, but its elements refer to the same tables as the kept file.
  // Reordering or replacing elements is local; changing a table through them would show up in
  // later calls.
  return file->loadouts;
}

// Builds the one list both tools work from: the game's loadouts first, with the user's merged over
// them. Either file may be missing, but not both. source_files records what was read, in the same
// order.
Gathered _gather_loadouts(const std::string& aircraft_type) {
  const std::string install = dcs_paths::require_capability("payload_library");
  std::optional<std::string> profile;
  // A failed search for the Saved Games profile is not fatal. The profile stays empty, the library
  // roots are worked out without it, and the message below leaves out the mods folder.
  try {
    profile = dcs_paths::find_saved_games_dir();
  } catch (const std::exception&) {
    profile.reset();
  }
  const std::optional<std::string> user_dir = dcs_paths::find_user_payloads_dir();
  const unit_payloads::LibraryFiles files =
      unit_payloads::library_files(unit_payloads::library_roots(install, profile), user_dir, aircraft_type);
  const std::optional<std::string>& game_file = files.game_file;
  const std::optional<std::string>& user_file = files.user_file;
  // Having no file at all gets a long answer that names each place searched, so that the reader
  // can tell an airframe without a library from a wrong folder.
  if (!game_file && !user_file) {
    std::string text = "No UnitPayloads file found for aircraft type " + pyfmt::repr(aircraft_type) +
                       ". Searched the Mission Editor's own folder (" + install +
                       native("/MissionEditor/data/scripts/UnitPayloads") +
                       "), the UnitPayloads folder of every module under " + install + native("/CoreMods") + " and " +
                       install + native("/Mods") + ", ";
    if (profile) text += "of every mod under " + *profile + native("/Mods") + ", ";
    text += "and ";
    text += user_dir ? "your own (" + *user_dir + ")"
                     : "your own Saved Games " + native("MissionEditor/UnitPayloads") + " folder, which was not found";
    text += ". This is common and is not a failed read: ED ships no loadout library file for many airframes, core ED "
            "ones included, so there are no named loadouts for this type. Arm it with set_payload -- list_weapons "
            "shows what each pylon takes.";
    throw LoadoutNotFound(text);
  }
  Gathered out;
  if (game_file) {
    out.loadouts = _parse_payloads_file(*game_file);
    out.source_files.push_back(*game_file);
  }
  if (user_file) {
    std::vector<TableRef> mine = _parse_payloads_file(*user_file);
    out.source_files.push_back(*user_file);
    // The game's list goes in as the base and the user's entries as the overlay; swapping the
    // arguments would reverse which one wins on an equal name. With no game file the base is an
    // empty list.
    out.loadouts = unit_payloads::editor_loadouts_merged(std::move(out.loadouts), mine);
  }
  return out;
}

// Gives the loadout's task ids in ascending order without duplicates, dropping values that are not
// whole numbers: tasks of 31, 11, 31 come back as 11, 31. The order in the file is lost, which is
// why _primary_task looks up the first entry itself.
std::vector<std::int64_t> _task_ids(const Table& pl) {
  std::set<std::int64_t> ids;
  if (const Table* tasks = table_at(pl, "tasks"))
    for (const kestrix::Entry& e : *tasks)
      if (auto n = whole(e.value)) ids.insert(*n);
  return {ids.begin(), ids.end()};
}

// Maps pylon number to store id in the order of first appearance. It is lenient: entries that are
// not tables or have no usable number are skipped without a word, so a caller about to write the
// result must run _unreadable_stores first.
std::vector<std::pair<std::int64_t, std::string>> _pylon_dict(const Table& pl) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  const Table* pylons = table_at(pl, "pylons");
  if (!pylons) return out;
  for (const kestrix::Entry& e : *pylons) {
    const Table* entry = e.value.table();
    if (!entry) continue;
    const Value* num = entry->find("num");
    // The num field wins over the entry's position: [1] = {num = 4} is pylon 4. The key is used
    // when num is missing, but not when num is present and unreadable; that entry is dropped.
    std::optional<std::int64_t> n = whole(num ? *num : key_value(e.key));
    if (!n) continue;
    std::string store = text_of(entry->find("CLSID"));
    // One spelling of the clean marker is kept, since apply_loadout_from_library compares against
    // "<CLEAN>" exactly.
    if (pystr::upper(store) == "<CLEAN>") store = "<CLEAN>";
    auto at = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == *n; });
    // When two entries give the same number, the later store replaces the earlier one and keeps
    // its place: pylon 4 with "A" and then pylon 4 with "B" leaves one pair, 4 and "B".
    if (at != out.end()) at->second = store;
    else out.emplace_back(*n, store);
  }
  return out;
}

// Why a loadout's stores cannot be read (its pylons table missing, a pylon without a number, a store id that
// is not a text), or nothing when every pylon reads. Such a loadout is never applied as an empty payload.
std::optional<std::string> _unreadable_stores(const Table& pl) {
  // An empty pylons table passes, since it is a valid loadout that carries nothing. A missing one
  // is refused, because _pylon_dict would return the same empty list for both and the unit would
  // be stripped.
  const Value* pylons = pl.find("pylons");
  if (!pylons || !pylons->table()) return std::string("it has no table of pylons");
  for (const kestrix::Entry& e : *pylons->table()) {
    const Table* entry = e.value.table();
    const std::string place = "the pylon entry [" + e.key.text_form() + "]";
    if (!entry) return place + " is not a table";
    const Value* num = entry->find("num");
    // Uses the same rule for the number as _pylon_dict, so an entry that passes here is not
    // skipped there. Keep the two in step.
    if (!whole(num ? *num : key_value(e.key))) return place + " has no pylon number";
    const Value* clsid = entry->find("CLSID");
    // The text itself is not judged: an empty store id passes and stands for an empty pylon.
    if (!clsid || !clsid->if_text())
      return place + "'s store id (CLSID) is " + (clsid ? value_text::with_article(value_text::kind_of(*clsid)) : std::string("missing")) +
             ", not a text";
  }
  return std::nullopt;
}

// Returns an object, with or without the note, that both tools go on to fill as their result. An
// error in finding the folder is swallowed because the note is extra information and should not
// cost the caller the answer.
json _user_loadouts_note() {
  json out = json::object();
  try {
    auto [folder, note] = dcs_paths::user_payloads_dir();
    if (note && !note->empty()) out["user_loadouts_note"] = *note;
  } catch (const std::exception&) {
  }
  return out;
}

// ---- Roles ----------------------------------------------------------------------------------------

namespace {

// The two directions are not mirror images. An id has one canonical name, the class name, while
// several upper-case names can lead to the same id.
struct RoleMaps {
  std::map<std::int64_t, std::string> id_to_name;
  std::map<std::string, std::int64_t> name_to_id;
};

const RoleMaps& role_maps() {
  // Built on the first call and kept until the program ends, so the references handed out by the
  // accessors below stay valid. C++ guarantees that a local static is initialised once, even with
  // concurrent first calls.
  static const RoleMaps maps = [] {
    RoleMaps m;
    for (const kestrix::MainTask& task : kestrix::main_tasks()) {
      m.id_to_name[task.id] = task.class_name;
      m.name_to_id[pystr::upper(task.class_name)] = task.id;
      // The display name is entered after the class name, so if both tasks' names ever fell on the
      // same key, the later assignment would hold.
      m.name_to_id[pystr::upper(task.name)] = task.id;
    }
    return m;
  }();
  return maps;
}

}  // namespace

const std::map<std::int64_t, std::string>& _role_id_to_name() { return role_maps().id_to_name; }
const std::map<std::string, std::int64_t>& _role_name_to_id() { return role_maps().name_to_id; }

// Accepts a task id as a JSON integer or a name in any letter case, and returns the id with the
// canonical class name. A display alias therefore comes back under its class name, which is what
// the tools then report.
std::pair<std::int64_t, std::string> _resolve_role(const json& role) {
  const RoleMaps& maps = role_maps();
  // JSON booleans get their own refusal; otherwise true would be dumped as text and looked up as a
  // role name.
  if (role.is_boolean()) throw LoadoutValueError("role must be a task name or numeric id, not a boolean.");
  if (role.is_number_integer()) {
    const std::int64_t id = role.get<std::int64_t>();
    if (auto it = maps.id_to_name.find(id); it != maps.id_to_name.end()) return {id, it->second};
    std::string valid;
    for (const auto& [i, name] : maps.id_to_name) valid += (valid.empty() ? "" : ", ") + std::to_string(i) + "=" + name;
    throw LoadoutValueError("Unknown role task id " + std::to_string(id) + ". Valid task ids: " + valid + ".");
  }
  // Whatever is left and is not a string is searched by its JSON text. A real number such as 31.0
  // thus goes through the name lookup as "31.0" and not through the id branch above.
  const std::string given = role.is_string() ? role.get<std::string>() : role.dump();
  std::string key = given;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!key.empty() && blank(key.back())) key.pop_back();
  key.erase(0, std::find_if_not(key.begin(), key.end(), blank) - key.begin());
  // The map's keys were upper-cased with the same function, so the two sides compare alike. The
  // original spelling stays in given for the error message.
  key = pystr::upper(key);
  if (auto it = maps.name_to_id.find(key); it != maps.name_to_id.end())
    return {it->second, maps.id_to_name.at(it->second)};
  std::vector<std::string> keys;
  for (const auto& [k, id] : maps.name_to_id) keys.push_back(k);
  std::vector<std::string> suggested;
  for (const std::string& k : strict_arguments::suggest_field_names(key, keys)) {
    // Suggestions are found among the upper-case keys, then turned back into canonical names. A
    // task's class name and its display name may both be close to the input, so the result is
    // checked to list each role once.
    const std::string& name = maps.id_to_name.at(maps.name_to_id.at(k));
    if (std::find(suggested.begin(), suggested.end(), name) == suggested.end()) suggested.push_back(name);
  }
  // The set puts the names in alphabetical order and removes repeats; id_to_name is ordered by id.
  std::set<std::string> names;
  for (const auto& [id, name] : maps.id_to_name) names.insert(name);
  std::string text = "Unknown role " + pyfmt::quoted_given(given) + ".";
  if (!suggested.empty()) {
    text += " Did you mean: ";
    for (std::size_t i = 0; i < suggested.size(); ++i) text += (i ? ", " : "") + suggested[i];
    text += "?";
  }
  text += " Valid roles: ";
  bool first = true;
  for (const std::string& n : names) {
    text += (first ? "" : ", ") + n;
    first = false;
  }
  throw LoadoutValueError(text + ".");
}

// Picks the one task to show for a loadout, in three steps: the preferred id if the loadout has
// it, then entry 1 of its tasks table, then the lowest id. With tasks [1] = 31, [2] = 11, a
// preference for 11 gives 11 and no preference gives 31. A loadout without readable tasks gives
// nothing.
std::optional<std::int64_t> _primary_task(const Table& pl, std::optional<std::int64_t> prefer) {
  const std::vector<std::int64_t> ids = _task_ids(pl);
  if (prefer && std::find(ids.begin(), ids.end(), *prefer) != ids.end()) return prefer;
  if (const Table* tasks = table_at(pl, "tasks"))
    if (const Value* first = tasks->find(kestrix::Key(std::int64_t{1})))
      if (auto n = whole(*first)) return n;
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

// Planes and helicopters in one sorted list without duplicates. The sorted order is a promise:
// list_role_loadouts runs a binary search on it.
std::vector<std::string> _valid_aircraft_types() {
  std::set<std::string> ids;
  for (const kestrix::TypeMap* map : {&kestrix::plane_map(), &kestrix::helicopter_map()})
    for (const kestrix::FlyingTypeRef& t : kestrix::known_types(*map)) ids.insert(t->id);
  return {ids.begin(), ids.end()};
}

// ---- The tools --------------------------------------------------------------------------------------

std::string _label(const Table& pl) {
  std::string label = text_of(pl.find("displayName"));
  return label.empty() ? text_of(pl.find("name")) : label;
}

json _loadout_summary(const Table& pl, std::optional<std::int64_t> prefer_role) {
  json out = json::object();
  out["displayName"] = text_of(pl.find("displayName"));
  out["name"] = text_of(pl.find("name"));
  const std::optional<std::int64_t> primary = _primary_task(pl, prefer_role);
  const auto& names = _role_id_to_name();
  // The name lookup can fail while the id is known. In that case role is null but role_numeric
  // still carries the number from the file.
  const auto named = primary ? names.find(*primary) : names.end();
  out["role"] = named != names.end() ? json(named->second) : json();
  out["role_numeric"] = primary ? json(*primary) : json();
  out["task_ids"] = _task_ids(pl);
  json pylons = json::object();
  // JSON object keys are text, so pylon 4 is stored under "4". An empty store id is listed too, as
  // the file has it.
  for (const auto& [n, clsid] : _pylon_dict(pl)) pylons[std::to_string(n)] = clsid;
  out["pylons"] = std::move(pylons);
  return out;
}

json list_role_loadouts(const json& params) {
  const std::string type = params["aircraft_type"].get<std::string>();
  const std::vector<std::string> valid = _valid_aircraft_types();
  // The type id must match exactly, letter case included. Near misses are offered as suggestions
  // and not accepted. This and the role are settled before any library file is read.
  if (!std::binary_search(valid.begin(), valid.end(), type)) {
    std::string text = "Unknown aircraft_type " + pyfmt::quoted_given(type) + ".";
    const std::vector<std::string> close = strict_arguments::suggest_field_names(type, valid);
    if (!close.empty()) {
      text += " Did you mean: ";
      for (std::size_t i = 0; i < close.size(); ++i) text += (i ? ", " : "") + close[i];
      text += "?";
    }
    throw LoadoutNotFound(text + " Use list_unit_types(category='plane').");
  }
  std::optional<std::pair<std::int64_t, std::string>> role;
  // A role left out and a role given as null mean the same: no filter.
  const json given = params.value("role", json());
  if (!given.is_null()) role = _resolve_role(given);
  const Gathered library = _gather_loadouts(type);
  json loadouts = json::array();
  // Passing the filter role on makes each summary show the role that was asked for. Without it, a
  // loadout whose first task is another one would appear in a CAP list under that other role.
  const std::optional<std::int64_t> prefer = role ? std::optional<std::int64_t>(role->first) : std::nullopt;
  for (const TableRef& pl : library.loadouts) {
    if (role) {
      // A loadout qualifies through any of its task ids, not just its primary one, so the same
      // loadout can be listed under several roles.
      const std::vector<std::int64_t> ids = _task_ids(*pl);
      if (std::find(ids.begin(), ids.end(), role->first) == ids.end()) continue;
    }
    loadouts.push_back(_loadout_summary(*pl, prefer));
  }
  json out = _user_loadouts_note();
  out["aircraft_type"] = type;
  out["source_files"] = library.source_files;
  out["role_filter"] = role ? json(role->second) : json();
  out["loadouts"] = std::move(loadouts);
  return out;
}

namespace {

// Pylon number to {CLSID, settings?}: the loadout's pylon map, with the settings saved for a loaded store.
std::vector<std::pair<std::int64_t, TableRef>> pylon_entries(const Table& pl) {
  std::vector<std::pair<std::int64_t, TableRef>> out;
  for (const auto& [n, clsid] : _pylon_dict(pl)) {
    TableRef entry = Table::make();
    entry->set("CLSID", Value(clsid));
    out.emplace_back(n, entry);
  }
  if (const Table* pylons = table_at(pl, "pylons"))
    for (const kestrix::Entry& e : *pylons) {
      const Table* value = e.value.table();
      if (!value) continue;
      const Value* num = value->find("num");
      std::optional<std::int64_t> n = whole(num ? *num : key_value(e.key));
      if (!n) continue;
      auto at = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == *n; });
      const Value* settings = value->find("settings");
      // Settings are attached just where a store is loaded and the settings are a table. An empty
      // pylon must not end up with fuzing or laser settings that belong to nothing.
      if (at == out.end() || at->second->find("CLSID")->if_text()->empty() || !settings || !settings->is_table()) continue;
      // Cloned because the original belongs to the shared library; a later edit of the unit would
      // otherwise change the loadout for other calls.
      at->second->set("settings", Value(settings->table()->clone()));
    }
  return out;
}

// Reports which settings keys each loaded pylon ends up with: the ones saved in the loadout, or
// else the store's default keys. A store with neither gets no row, and neither does an empty
// pylon.
json settings_written(const std::vector<std::pair<std::int64_t, TableRef>>& entries) {
  std::vector<std::pair<std::int64_t, json>> rows;
  for (const auto& [n, entry] : entries) {
    const std::string& clsid = *entry->find("CLSID")->if_text();
    if (clsid.empty()) continue;
    if (const Value* s = entry->find("settings")) {
      std::vector<std::string> keys;
      for (const kestrix::Entry& e : *s->table()) keys.push_back(e.key.text_form());
      std::sort(keys.begin(), keys.end());
      rows.emplace_back(n, json(keys));
    } else if (auto keys = pylon_rules::_default_settings_keys(clsid)) {
      rows.emplace_back(n, json(*keys));
    }
  }
  // Sorted while the pylon numbers are still integers, so 2 is placed before 10; as text "10"
  // would come first.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json out = json::object();
  for (auto& [n, keys] : rows) out[std::to_string(n)] = std::move(keys);
  return out;
}

std::string folded_text(const Value* v) { return pystr::lower(text_of(v)); }

}  // namespace

// Runs in a fixed order: resolve role, session, unit and library, narrow the matches to one, check
// its stores and pylon numbers, then write. A refusal at any of those checks leaves the unit's
// pylons as they were, so new checks belong above the point where the pylons table is fetched.
json apply_loadout_from_library(SessionManager& pool, const json& params) {
  // role, session_id and unit_id are read with no default, which relies on register_ declaring
  // them as required arguments.
  const auto [role_id, role_name] = _resolve_role(params["role"]);
  Session& session = pool.get(params["session_id"].get<std::string>());
  const std::int64_t unit_id = params["unit_id"].get<std::int64_t>();
  auto [unit, cls] = payload::_payload_unit(*session.mission, unit_id, "apply a loadout.");
  const Value* unit_type = unit.node()->find("type");
  // The type comes from the unit's class when that has an id, and otherwise from the type field
  // saved in the mission.
  const std::string type = !cls->id.empty() ? cls->id : unit_type && unit_type->is_text() ? *unit_type->if_text() : "";
  const Gathered library = _gather_loadouts(type);

  const json given = params.value("loadout_name_contains", json());
  // An empty needle means no text filter. It results from a missing argument, a null or an empty
  // string.
  const std::string needle = given.is_string() ? pystr::lower(given.get<std::string>()) : "";
  std::vector<TableRef> matches;
  for (const TableRef& pl : library.loadouts) {
    const std::vector<std::int64_t> ids = _task_ids(*pl);
    if (std::find(ids.begin(), ids.end(), role_id) == ids.end()) continue;
    if (!needle.empty() && folded_text(pl->find("displayName")).find(needle) == std::string::npos &&
        folded_text(pl->find("name")).find(needle) == std::string::npos)
      continue;
    matches.push_back(pl);
  }
  // Counted before the exact-name step, so candidates_considered says how many loadouts fitted the
  // role and the text, even when an exact name then picked one of them.
  const std::size_t considered = matches.size();
  // An exact name beats a partial one. With loadouts "CAP" and "CAP heavy", the text "cap" matches
  // both, and this step keeps the first alone; without it "CAP" could not be selected by name. If
  // nothing matches exactly, the whole list stays and is refused below.
  if (!needle.empty() && matches.size() > 1) {
    std::vector<TableRef> exact;
    for (const TableRef& pl : matches)
      if (folded_text(pl->find("displayName")) == needle || folded_text(pl->find("name")) == needle) exact.push_back(pl);
    if (!exact.empty()) matches = std::move(exact);
  }
  // given is known to be a string here, since a non-empty needle can come from nothing else. The
  // message quotes it as typed, not in lower case.
  const std::string quoted_needle = needle.empty() ? "" : pyfmt::quoted_given(given.get<std::string>());
  if (matches.empty())
    throw LoadoutNotFound("No " + role_name + " loadout found for " + type +
                          (needle.empty() ? "" : " with displayName or name containing " + quoted_needle) +
                          ". Use list_role_loadouts(aircraft_type=" + pyfmt::repr(type) +
                          ", role=" + pyfmt::repr(role_name) + ") to see what is available.");
  if (matches.size() > 1) {
    std::string text = std::to_string(matches.size()) + " " + role_name + " loadouts for " + type + " match" +
                       (needle.empty() ? "" : " " + quoted_needle) + ": ";
    std::vector<std::string> labels;
    for (const TableRef& pl : matches) labels.push_back(_label(*pl));
    for (std::size_t i = 0; i < labels.size(); ++i) text += (i ? "; " : "") + pyfmt::repr(labels[i]);
    text += ". Nothing was written. Pass one of these names as loadout_name_contains -- an exact name selects it.";
    // The set drops repeated labels, so a smaller size proves that some are equal: two loadouts
    // both labelled "A" give a set of 1 against 2 labels. The advice to pass an exact name could
    // not help there.
    if (std::set<std::string>(labels.begin(), labels.end()).size() < labels.size())
      text += " Some of these are separate entries under ONE name in the library, which no name can tell apart; set "
              "those pylons with replace_payload instead.";
    throw LoadoutNotFound(text + " If the user named none, offer these or ask.");
  }
  // Refers to a table that matches and library both hold until the function returns.
  const Table& chosen = *matches.front();
  // Must come before pylon_entries, which skips entries it cannot read. A loadout with damaged
  // entries would otherwise be applied with those pylons silently emptied.
  if (auto why = _unreadable_stores(chosen))
    throw LoadoutNotFound("The " + role_name + " loadout " + pyfmt::repr(_label(chosen)) + " for " + type +
                          " cannot be read: " + *why + ", so it is not applied. Nothing was written. The game's payload "
                          "file is damaged; set the pylons with replace_payload instead.");
  const auto entries = pylon_entries(chosen);
  // A store on a pylon number the airframe lacks (a hand-edited or damaged file: -1, 0, 99) is never written onto
  // the unit. An empty entry writes nothing, whatever its number.
  if (!cls->pylons.empty())
    for (const auto& [n, entry] : entries)
      if (!entry->find("CLSID")->if_text()->empty() && !cls->pylons.count(n))
        throw LoadoutNotFound("The " + role_name + " loadout " + pyfmt::repr(_label(chosen)) + " for " + type +
                              " cannot be applied: pylon " + std::to_string(n) + " is not a pylon of " + type +
                              ". Nothing was written. Correct the loadout in the Mission Editor, or set the pylons "
                              "with replace_payload instead.");

  pylon_rules::Assignments assignments;
  for (const auto& [n, entry] : entries) {
    const std::string& clsid = *entry->find("CLSID")->if_text();
    // For the check, "<CLEAN>" counts as an empty pylon. The marker itself is still in entries and
    // is written to the unit below.
    assignments.emplace_back(n, clsid == "<CLEAN>" ? "" : clsid);
  }
  // The findings are reported to the caller and do not stop the loadout from being written.
  json not_offered = pylon_rules::_validate_pylon_assignments(cls.get(), assignments).first;

  kestrix::Table& node = *unit.node();
  kestrix::Table* pylons = unit_payload::pylons_of(node, true);
  // Collected before the table is cleared, as this is the last moment the old payload can be seen.
  // A pylon counts if it carried any store, even when the loadout puts the same one back.
  std::set<std::int64_t> replaced;
  for (const kestrix::Entry& e : *pylons) {
    const Table* t = e.value.table();
    const Value* c = t ? t->find("CLSID") : nullptr;
    if (!c || text_of(c).empty()) continue;
    if (auto n = unit_payload::pylon_number(e.key)) replaced.insert(*n);
  }
  // Removes every pylon, including those the loadout does not mention. Without this, old stores
  // would remain between the new ones.
  pylons->clear();
  // The unit gets its own clones. entries is still needed afterwards for settings_written and
  // stays independent of what settling does to the unit's table.
  for (const auto& [n, entry] : entries)
    if (!entry->find("CLSID")->if_text()->empty()) pylons->set(kestrix::Key(n), Value(entry->clone()));
  unit_payload::settle_pylons(*pylons);
  // Set once the pylons are in place, so a refused call does not mark the mission as changed.
  session.dirty = true;

  json out = _user_loadouts_note();
  out["unit_id"] = unit_id;
  out["aircraft_type"] = type;
  out["applied_loadout"] = _label(chosen);
  out["loadout_role"] = role_name;
  out["loadout_role_numeric"] = role_id;
  out["candidates_considered"] = considered;
  out["source_files"] = library.source_files;
  // Read back from the unit after settling, so it shows the resulting payload and not the loadout
  // as it stood in the library.
  out["pylons"] = unit_payload::_pylons_as_saved(node);
  out["replaced"] = std::vector<std::int64_t>(replaced.begin(), replaced.end());
  out["coverage"] = unit_payload::_coverage_report(node, *cls);
  // Computed from the loadout's entries and not from the unit, which lets it tell saved settings
  // from default ones.
  out["settings_written"] = settings_written(entries);
  out["settings_validated"] = false;
  out["not_offered"] = std::move(not_offered);
  return out;
}

// ---- Registration -------------------------------------------------------------------------------

namespace {

// This text is passed to add_tool as the tool's description. It names the fields that
// list_role_loadouts and _loadout_summary put in the result, so a change to those fields needs a
// change here.
constexpr const char* kListDoc =
    "List the named loadouts of the game's UnitPayloads library for one aircraft type, as the Mission Editor's "
    "loadout grid shows them. Needs no open mission.\n\n"
    "aircraft_type: the plane or helicopter type id (for example \"F-16C_50\", \"A-10C_2\", \"FA-18C_hornet\"); "
    "list_unit_types with the plane category discovers the values.\n"
    "role (optional): a canonical task name (\"CAS\", \"CAP\", \"SEAD\" and so on) in any letter case, a display "
    "alias (\"Antiship Strike\") or a numeric task id (31); without it every loadout is returned.\n\n"
    "It is one list, the game's and the user's alike: the game's files under the installation and the user's own, "
    "saved from the editor into the Saved Games profile's MissionEditor UnitPayloads folder, merged as the editor "
    "merges them (a user entry with the same name as one of the game's replaces it in place; any other is "
    "appended).\n\n"
    "Returns user_loadouts_note (only when the user's loadouts were read from one of several Saved Games "
    "profiles), aircraft_type, source_files (the library files read), role_filter (the resolved role's canonical "
    "name, or null) and loadouts: each {displayName, name, role, role_numeric, task_ids, pylons}. pylons gives "
    "each loadout's CLSIDs only (pylon number to CLSID); the per-store settings saved with a loadout are not "
    "listed, and apply_loadout_from_library fits them.\n\n"
    "Refused: an unknown aircraft_type or a role that matches no task type; the game's payload library not found "
    "(the message names what is missing; set_dcs_install_path with the DCS World folder is the way out); no "
    "UnitPayloads file for the type, which is common and not a failed read: ED ships no library file for many "
    "airframes, its own included, and such aircraft are armed with set_payload.";

// Describes the single-match rule, the full replacement and the result fields of
// apply_loadout_from_library. Callers act on these statements, so keep them in step with that
// function.
constexpr const char* kApplyDoc =
    "Apply one loadout of the game's UnitPayloads library (the game's and the user's alike) to an aircraft unit, as "
    "picking a row of the Mission Editor's loadout grid does.\n\n"
    "unit_id: the unit to arm; its aircraft type is read from the unit.\n"
    "role (required): a canonical task name, a display alias or a numeric task id.\n"
    "loadout_name_contains (optional): a text matched, letter case aside, against either the loadout's displayName "
    "or its name. Some airframes (\"F-5E-3\", \"A-10C\", \"FA-18C\") ship loadouts with no displayName and carry "
    "the descriptive text only in name, others (\"F-16C\") fill both alike, so both are searched. It narrows the "
    "pick when a role has several loadouts (for example \"AIM-120C\" to prefer a C-model CAP loadout).\n\n"
    "The tool looks up the unit's aircraft type, reads the library (the same list as list_role_loadouts), keeps "
    "the loadouts of the role and then those matching the text. Exactly one match is applied; more than one is "
    "refused, naming them, and nothing is written: pick one and pass its name. An exact name, letter case aside, "
    "selects that loadout even when it is part of another loadout's name.\n\n"
    "It replaces, as the editor's loadout row does: the unit's whole payload becomes the loadout, and a pylon the "
    "loadout does not name is emptied; the pylons that carried something before are named under replaced. To add "
    "stores without disturbing the rest, set_payload is the tool. The per-store settings saved with the loadout "
    "(fuzing, laser code, appearance) come with it and are named under settings_written; they are not validated "
    "for any weapon, because the game builds a weapon's list of valid settings when it runs and the installation "
    "does not declare it in a readable form, so settings_validated is false. A store the loadout carries without "
    "settings is saved with the store's default settings, as the editor saves it, and settings_written names "
    "those keys too. A loadout is written as saved, as the editor copies a loadout row: a store that the game's "
    "own pylon list does not offer on its pylon is written too and named under not_offered.\n\n"
    "Returns user_loadouts_note (only when read from one of several profiles), unit_id, aircraft_type, "
    "applied_loadout, loadout_role, loadout_role_numeric, candidates_considered, source_files, pylons (as the "
    "saved file will hold them), replaced, coverage (filled, empty, filled_invalid_pylons), settings_written, "
    "settings_validated and not_offered (each {pylon, clsid, failure, message}).\n\n"
    "Refused: the unit unknown or not an aircraft; the role unknown; no loadout, or more than one, matching the "
    "role and the text (the message names them); the game's payload library not found (the message names what is "
    "missing; set_dcs_install_path with the DCS World folder is the way out); no UnitPayloads file for the type, "
    "which is common and not a failed read: ED ships no library file for many airframes, its own included, and "
    "such aircraft are armed with set_payload.";

}  // namespace

// Adds both tools to the server. The apply tool's handler holds a reference to pool, so pool must
// outlive the server's use of it; the list tool works without a session. role may be null for
// listing, where it means no filter, but not for applying.
void register_(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  server.add_tool("list_role_loadouts", kListDoc,
                  {mcp::required("aircraft_type", text()),
                   mcp::with_default("role", union_of({text(), integer(), null()}), nullptr)},
                  dict(), [](json& p) -> json { return list_role_loadouts(p); });
  server.add_tool("apply_loadout_from_library", kApplyDoc,
                  {mcp::required("session_id", text()), mcp::required("unit_id", integer()),
                   mcp::required("role", union_of({text(), integer()})),
                   mcp::with_default("loadout_name_contains", optional(text()), nullptr)},
                  dict(), [&pool](json& p) -> json { return apply_loadout_from_library(pool, p); });
}

}  // namespace wendral::tools::loadouts
