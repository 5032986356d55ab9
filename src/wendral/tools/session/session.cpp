// The six session tools and the mission summary: open, create, save, close, list and describe missions.
#include "wendral/tools/session/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_version.h"
#include "wendral/install/ed_countries.h"
#include "wendral/install/platform.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/net/http_client.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/tools/resources/page_truth.h"

namespace fs = std::filesystem;

namespace wendral::tools::session {
namespace {

using mcp::json;
using kestrix::Table;
using kestrix::Value;

// Each word is used twice: as the key looked up in a country's table and as the key written to
// group_count_by_category. Changing an entry therefore changes both what is read from the mission
// and what clients receive.
const char* const CATEGORIES[] = {"plane", "helicopter", "vehicle", "ship", "static"};
// Pairs the name used in answers with the key used in the mission table. They differ only for the
// third side, answered as "neutral" but stored as "neutrals", so the first member must stay one of
// the literals mission_info_type lists.
const std::pair<const char*, const char*> SIDES[] = {{"blue", "blue"}, {"red", "red"}, {"neutral", "neutrals"}};

// Why a relative path has no folder to go in.
std::string saved_games_sentence() {
  // A sentence about choosing between folders wins over the two below. After it, an unset variable
  // and one set to nothing are treated alike, as a folder that could not be found; a variable with
  // a value leads to the sentence about a missing folder.
  if (auto choose = dcs_paths::saved_games_choice_sentence()) return *choose;
  if (platform::env(dcs_paths::SAVED_ENV).value_or("").empty())
    return "The DCS Saved Games folder could not be found on this machine. Pass an absolute path, or set the "
           "DCS_SAVED_GAMES environment variable to your Saved Games\\DCS folder.";
  return dcs_paths::saved_games_missing_sentence();
}


// The inner lookup's result goes straight into the outer one, so this relies on child_table
// accepting a null table. Callers must test the result for null, since a mission need not hold
// every side.
const Table* side_table(const kestrix::Mission& m, const char* side) { return kestrix::child_table(kestrix::child_table(m.mission.get(), "coalition"), side); }

// Reads the path country, category, "group" and counts the entries of that last table, so a
// country whose "plane" table holds a "group" table of three entries gives 3. A missing step on
// the path counts as 0, not as an error.
std::int64_t group_count(const Table* country, const char* category) {
  const Table* groups = kestrix::child_table(kestrix::child_table(country, category), "group");
  return groups ? static_cast<std::int64_t>(groups->size()) : 0;
}

// One group in one category is enough. A country that is merely listed on a side, with no groups,
// gives false, and _summarize uses this to decide which sides count as present.
bool country_has_units(const Table* country) {
  for (const char* c : CATEGORIES)
    if (group_count(country, c) > 0) return true;
  return false;
}

// A briefing text that is empty and one that cannot be read both become null, so a damaged
// briefing costs the summary its title and nothing else.
json title_of(const kestrix::Mission& m) {
  try {
    std::string text = m.archive.briefing_text("descriptionText");
    return text.empty() ? json(nullptr) : json(text);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Seconds since midnight of the mission's start: its hour, minute and whole second.
std::int64_t start_seconds(const kestrix::Mission& m) {
  // The parsed reading is preferred and its fraction of a second is cut off: 06:30:15.9 gives 6 *
  // 3600 + 30 * 60 + 15 = 23415. The result must be whole because mission_info_type declares
  // start_time as an integer.
  if (auto reading = m.start_time(); reading.time)
    return reading.time->hour * 3600 + reading.time->minute * 60 + static_cast<std::int64_t>(reading.time->second);
  // Without a parsed time the raw key is used, whether the table holds it as an integer or a real.
  // A missing key or a value of another kind leaves 0, which reads as midnight; a real such as
  // 28800.7 is cut to 28800.
  const Value* v = m.mission->find("start_time");
  double s = 0;
  if (v && v->if_integer()) s = static_cast<double>(*v->if_integer());
  else if (v && v->if_real()) s = *v->if_real();
  return static_cast<std::int64_t>(s);
}

// A lookup that throws is turned into "no folder", so callers have a single case to handle and an
// absolute path can still be used when the lookup fails.
std::optional<std::string> missions_dir() {
  try {
    return dcs_paths::find_missions_dir();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The keys of this object are merged into the top level of save_miz's answer, so they share one
// namespace with saved_to, warnings and the rest.
json provenance(const std::string& given, const std::string& resolved) {
  return dcs_paths::describe_resolution(given, resolved).to_json();
}

// --- Wire record types ---

mcp::Type terrain_status_type() {
  return mcp::types::record("TerrainDataStatus",
                            {mcp::required("theater", mcp::types::text()), mcp::required("installed", mcp::types::boolean()),
                             mcp::required("supported", mcp::types::boolean()),
                             mcp::with_default("message", mcp::types::optional(mcp::types::text()), nullptr)});
}

// This must agree with the "mission" object _summarize builds. country_roster is a free dictionary
// of string lists because it carries "assignable" next to the side names; coalitions is limited to
// the three side names.
mcp::Type mission_info_type() {
  return mcp::types::record(
      "MissionInfo",
      {mcp::required("theater", mcp::types::text()),
       mcp::with_default("terrain_data", mcp::types::optional(terrain_status_type()), nullptr),
       mcp::required("start_time", mcp::types::integer()),
       mcp::required("coalitions", mcp::types::list(mcp::types::literal({"blue", "red", "neutral"}))),
       mcp::with_default("country_roster", mcp::types::dict(mcp::types::list(mcp::types::text())), json::object()),
       mcp::required("group_count_by_category", mcp::types::dict(mcp::types::integer())),
       mcp::with_default("title", mcp::types::optional(mcp::types::text()), nullptr)});
}

// Shared by open_miz, new_miz, get_mission_info and the items of list_sessions. The fields with
// defaults are those an answer may leave out: _summarize omits editor_open_failures when there are
// none, and dcs_version_note is added only when a mission is opened or created.
mcp::Type session_info_type() {
  return mcp::types::record(
      "SessionInfo",
      {mcp::required("session_id", mcp::types::text()),
       mcp::required("source_path", mcp::types::optional(mcp::types::text())),
       mcp::required("dirty", mcp::types::boolean()), mcp::required("mission", mission_info_type()),
       mcp::with_default("skipped_content", mcp::types::list(mcp::types::dict()), json::array()),
       mcp::with_default("unknown_types", mcp::types::list(mcp::types::dict()), json::array()),
       mcp::with_default("repaired", mcp::types::list(mcp::types::dict()), json::array()),
       mcp::with_default("unmodelled_keys", mcp::types::dict(), json::object()),
       mcp::with_default("editor_open_changes", mcp::types::list(mcp::types::dict()), json::array()),
       mcp::with_default("editor_open_failures", mcp::types::list(mcp::types::dict()), json::array()),
       mcp::with_default("dcs_version_note", mcp::types::optional(mcp::types::text()), nullptr)});
}

// --- Tool descriptions ---

constexpr const char* kOpenDoc =
    "Open an existing .miz file and return a session handle.\n\n"
    "The session_id it returns is required by every other tool of this server. Sessions live in memory until "
    "close_miz is called or the server exits; save_miz does NOT close the session.\n\n"
    "path: an absolute path, or a bare filename (e.g. strike.miz), which is looked up in the user's DCS Missions "
    "folder. %USERPROFILE% and other environment variables are expanded. Do not guess a path: when you do not "
    "know where the mission is, pass the bare filename, and the error names the folder and lists what is "
    "actually in it.\n\n"
    "As the Mission Editor's load does, the open keeps the triggers and goals as the file has them, including a "
    "condition, action or goal rule naming a trigger zone, group or unit not in the mission; validate names each "
    "one. repaired in this answer lists what the open filled in or mended.";

constexpr const char* kNewDoc =
    "Create a new blank mission on the given terrain.\n\n"
    "What goes in is the user's: what the user did not ask for stays at the Mission Editor's default (a flight "
    "AI, unarmed, with waypoint 0 only; no briefing, goals or triggers). Offer the rest in your reply, or ask "
    "when the choice would change what the user gets; mission_authoring_guide lists the questions to check.\n\n"
    "terrain is case-insensitive: Caucasus, PersianGulf, Syria, MarianaIslands, MarianaIslandsWWII, Nevada, "
    "Normandy, TheChannel, Sinai, Kola, Afghanistan, GermanyCW, Iraq, Falklands.";

// The answer keys named in this text, such as kept_changed_file and removed_temporary_files, are
// set by the save_miz handler below, so a rename has to be made in both places.
constexpr const char* kSaveDoc =
    "Save the session to disk. Atomic write (temp file + rename).\n\n"
    "Without path it saves back to the path the mission was opened from; path is required for a mission made "
    "by new_miz (it has no source path). path is an absolute path, or a bare filename, which is written to the "
    "user's DCS Missions folder so that it appears in the Mission Editor's open dialog. %USERPROFILE% and other "
    "environment variables are expanded. The response reports the folder actually written to and the Missions "
    "folder: use those rather than ask the user where their missions live. A file another program changed on disk "
    "is never replaced; one changed in the last moment of the save is kept beside it, and kept_changed_file names "
    "where. Temporary files that saves ended without cleaning up (a killed process, a power cut) left in the folder "
    "are removed, and removed_temporary_files names them. warnings names, among others, each flight's kneeboard page made "
    "here that the file keeps printing what the mission no longer holds.";

}  // namespace

// --- Paths and messages ---

std::optional<std::string> _missions_dir() { return missions_dir(); }

// The checks run in this order so that a path is refused before anything touches the disk. The
// caller supplies the closing words because opening and saving share this function and each has to
// say what did not happen.
std::string _resolve_mission_path(const std::string& path, const char* nothing_done) {
  // System calls take the path as a C string and would stop at the NUL, so the name acted on would
  // be shorter than the name given.
  if (path.find('\0') != std::string::npos)
    throw BadValue("path must not hold a NUL character, which no file name can. " + std::string(nothing_done));
  auto folder = missions_dir();
  // Variables are expanded before the test, so a path that begins with %USERPROFILE% counts as
  // absolute if its value is. A missing Missions folder matters only to relative paths; absolute
  // ones go through without it.
  if (!folder && !dcs_paths::is_absolute(dcs_paths::expand(path)))
    throw BadValue("path " + pyfmt::quoted_given(path) + " is relative, and a relative path is taken inside the DCS Missions "
                   "folder. " + saved_games_sentence() + " " + nothing_done);
  return dcs_paths::resolve_user_path(path, folder);
}

// Collects whole sentences and joins them with single spaces at the end, so each branch can add or
// skip one without minding the punctuation around it. The aim is that the caller can correct the
// path from the message alone.
std::string _not_found_message(const std::string& given, const std::string& resolved) {
  std::vector<std::string> parts;
  parts.push_back("No .miz at " + pyfmt::excerpt(resolved) + ".");
  // The path as given is repeated only when resolving changed it; for an absolute path that stayed
  // the same it would say the same thing twice.
  if (resolved != given) parts.push_back("(You passed " + pyfmt::quoted_given(given) + ".)");
  auto folder = missions_dir();
  if (!folder) {
    parts.push_back(saved_games_sentence());
  } else {
    parts.push_back("The DCS Missions folder is " + *folder + ".");
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads keep a folder that does not exist from throwing in the middle of
    // building an error message. The loop then has nothing to visit, and the branches below pick
    // the sentence.
    for (fs::directory_iterator it(platform::fs_path(*folder), ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = platform::utf8_text(it->path().filename());
      // "*.miz" as the game's platform matches it: letter case aside, names beginning with a dot left out.
      if (name.size() >= 4 && name[0] != '.' && pystr::lower(name.substr(name.size() - 4)) == ".miz")
        names.push_back(name);
    }
    if (ec) names.clear();
    // Directory order is unspecified, so sorting makes the message repeatable and decides which
    // names fall within the first 25.
    std::sort(names.begin(), names.end());
    if (!names.empty()) {
      std::string list;
      // At most 25 names are written out, and the remainder is given as a number: 30 files give 25
      // names followed by "(+5 more)". With exactly 25 nothing is added.
      for (size_t i = 0; i < names.size() && i < 25; ++i) list += (i ? ", " : "") + names[i];
      if (names.size() > 25) list += " (+" + std::to_string(names.size() - 25) + " more)";
      parts.push_back("It contains: " + list + ". Ask the user which one, or pass one of these by name.");
    } else if (platform::is_dir(*folder)) {
      parts.push_back("It contains no .miz files. Ask the user for the path.");
    } else {
      parts.push_back("It does not exist yet. Ask the user for the path.");
    }
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
  return out;
}

// Used both when the folder cannot be made and when the save itself fails. The error number only
// selects the advice; the reason text is passed through for the reader.
std::string _not_written(const std::string& target, const std::string& reason, int error_number) {
  // The sentence below adds its own full stop, so those at the end of the system's text are
  // removed first: "Disk full." would otherwise end in two.
  std::string r = reason;
  while (!r.empty() && r.back() == '.') r.pop_back();
  // A file size limit and a full disk get advice of their own, because another folder on the same
  // disk would not help there. Every other number, including the default 0 for an unknown cause,
  // gets the advice about the path.
  std::string advice;
  if (error_number == EFBIG)
    // The limit is the process's (or the file system's), so another folder of the same disk does not lift it.
    advice = "The file is larger than the system lets this server write (the file size limit it was started with, "
             "as ulimit -f sets it, or the largest file its file system holds): start the server with that limit "
             "raised, or save on a disk whose file system holds larger files.";
  else if (error_number == ENOSPC || error_number == EDQUOT)
    advice = "The disk, or the user's share of it, is full: free some space there, or save on another disk.";
  else
    advice = "Pass a .miz path in a folder that exists and can be written, or a bare filename for the DCS Missions "
             "folder.";
  return "path " + target + " could not be written: " + r + ". Nothing was saved. " + advice;
}

// --- The summary ---

json _terrain_status(const std::string& theatre) {
  json t = json::object();
  t["theater"] = theatre;
  t["installed"] = terrain_data::is_pack_installed(theatre);
  t["supported"] = terrain_data::is_supported(theatre);
  // The second argument is true when a service base address is configured. No message is written
  // as an explicit null, so the key is present either way.
  auto msg = terrain_data::terrain_data_message(theatre, !http_client::service_base_address().empty());
  t["message"] = msg ? json(*msg) : json(nullptr);
  return t;
}

// Reads the session and changes nothing in it. The mission pointer is dereferenced without a test,
// so a session must hold a mission before it comes here. The walk over the tables is repeated on
// each call, so the answer follows edits made since the last one.
json _summarize(Session& session) {
  const kestrix::Mission& m = *session.mission;
  json coalitions = json::array();
  for (const auto& [wire, key] : SIDES) {
    const Table* side = side_table(m, key);
    // A side missing from the mission table is skipped, and one whose countries have no groups is
    // also left out of coalitions. Such a side can still appear in country_roster, which is about
    // countries and not units.
    if (!side) continue;
    bool units = false;
    if (const Table* countries = kestrix::child_table(side, "country"))
      for (const auto& e : *countries) units = units || country_has_units(e.value.table());
    if (units) coalitions.push_back(wire);
  }
  // A side's countries are those its table holds and those the mission's lists of ids put on it.
  json roster = json::object();
  // Sides the mission does not have get no key at all, which differs from a side with an empty
  // list. The lookup uses the mission's key while the answer uses the wire name, so "neutrals" is
  // read and "neutral" is written.
  for (const auto& [wire, key] : SIDES) {
    if (!coalitions::has_side(*m.mission, key)) continue;
    std::vector<coalitions::RosterCountry> on_side = coalitions::side_roster(*m.mission, key);
    // The set drops repeated names and sorts the rest: France, Belgium, France comes out as
    // Belgium, France.
    std::set<std::string> names;
    for (const auto& c : on_side) names.insert(c.name);
    roster[wire] = std::vector<std::string>(names.begin(), names.end());
  }
  // This sits beside the sides in the same dictionary, so code that walks country_roster must not
  // take each key for a side.
  roster["assignable"] = coalitions::unassigned_countries(*m.mission);

  json counts = json::object();
  for (const char* category : CATEGORIES) {
    // The sum runs over every entry of the coalition table, not just the three in SIDES. Two blue
    // countries with 3 and 1 plane groups and a red one with 2 give plane = 6. A category without
    // groups is still written, as 0.
    std::int64_t n = 0;
    if (const Table* coalition = kestrix::child_table(m.mission.get(), "coalition"))
      for (const auto& side : *coalition)
        if (const Table* countries = kestrix::child_table(side.value.table(), "country"))
          for (const auto& c : *countries) n += group_count(c.value.table(), category);
    counts[category] = n;
  }

  json mission = json::object();
  // A mission without a terrain object yields an empty name instead of failing, and the same name
  // is then used for the terrain status, so the two always agree.
  const std::string theater = m.terrain ? m.terrain->name() : std::string();
  mission["theater"] = theater;
  mission["terrain_data"] = _terrain_status(theater);
  mission["start_time"] = start_seconds(m);
  mission["coalitions"] = coalitions;
  mission["country_roster"] = roster;
  mission["group_count_by_category"] = counts;
  mission["title"] = title_of(m);

  json info = json::object();
  info["session_id"] = session.session_id;
  // A session with no source path answers null here; for such a session save_miz needs an explicit
  // path.
  info["source_path"] = session.source_path ? json(*session.source_path) : json(nullptr);
  info["dirty"] = session.dirty;
  info["mission"] = mission;
  info["skipped_content"] = session.skipped_content;
  info["unknown_types"] = session.unknown_types;
  info["repaired"] = session.repaired;
  info["unmodelled_keys"] = session.unmodelled_keys;
  info["editor_open_changes"] = session.opening_changes;
  // Written only when something failed; the default in session_info_type stands for the empty
  // case. The neighbouring lists are written even when empty.
  if (!session.opening_failures.empty()) info["editor_open_failures"] = session.opening_failures;
  return info;
}

// Takes the answer by value and hands it back with at most one key more. A version lookup that
// throws is swallowed, because by now the mission is already open in the pool and an error would
// hide its session_id from the caller.
json _with_dcs_note(json info) {
  try {
    auto note = dcs_version::block().note;
    if (note) info["dcs_version_note"] = *note;
  } catch (const std::exception&) {
  }
  return info;
}

// Gives back either an empty object or one with the single key "preservation", so save_miz can
// merge it without testing. It runs after the file is written, so a failure here is dropped and
// does not make a finished save look failed.
json _preservation(SessionManager& pool, const std::string& session_id) {
  try {
    Session& s = pool.get(session_id);
    const json& report = s.mission->bookkeeping.preserved;
    // No report, or an empty one, means there is nothing to tell, and the whole block is left out
    // instead of being filled with zeros.
    if (report.is_null() || report.empty()) return json::object();
    json block = json::object();
    // The defaults cover a report that lacks some of its keys: counts fall to 0 and the paths to
    // an empty list, so the block keeps the same shape.
    block["restored_values"] = report.value("restored", 0);
    block["not_restored_values"] = report.value("refused", 0);
    block["not_restored_paths"] = report.contains("refused_paths") ? report["refused_paths"] : json::array();
    block["note"] = report.value("note", std::string()) +
                    " COUNTS: not_restored_values counts whole values (a deleted group is one value, named by its "
                    "path); surveyed_on_load_occurrences counts the occurrences the open found under keys no tool of "
                    "this server reads, which are written back as the file held them. They are different units and "
                    "do not subtract.";
    // The survey is optional, so this count can be missing even though the note above it explains
    // the name.
    if (s.mission->bookkeeping.source_survey) block["surveyed_on_load_occurrences"] = *s.mission->bookkeeping.source_survey;
    return json{{"preservation", block}};
  } catch (const std::exception&) {
    return json::object();
  }
}

// Returns a mergeable object as _preservation does, but lets exceptions through. A null field is
// read as an empty list, and empty lists are left out, so the caller can tell from the presence of
// "warnings" whether there are any.
json _repaired_on_save(SessionManager& pool, const std::string& session_id) {
  Session& s = pool.get(session_id);
  json out = json::object();
  const json repaired = s.repaired_on_save.is_null() ? json::array() : s.repaired_on_save;
  const json warnings = s.warnings_on_save.is_null() ? json::array() : s.warnings_on_save;
  if (!repaired.empty()) out["repaired"] = repaired;
  if (!warnings.empty()) out["warnings"] = warnings;
  return out;
}

// --- Registration ---

void register_tools(mcp::Server& server, SessionManager& pool) {
  server.add_tool("open_miz", kOpenDoc, {mcp::required("path", mcp::types::text())}, session_info_type(),
                  [&pool](json& params) -> json {
                    const std::string given = params["path"].get<std::string>();
                    // Existence is checked on the resolved path before the pool is asked to open
                    // it, so a wrong name is answered with the folder's contents and no session is
                    // made.
                    const std::string resolved = _resolve_mission_path(given, "Nothing was opened.");
                    if (!platform::exists(resolved)) {
                      // Something there that cannot be examined is no missing file.
                      struct stat st;
                      // The existence test gives only yes or no, so stat is called for its errno,
                      // which means something only after a failed call; hence the order of the two
                      // conditions. EACCES arises when a folder on the way may not be searched.
                      // Other causes, such as ENOENT, go on to the not-found message.
                      if (::stat(resolved.c_str(), &st) != 0 && errno == EACCES)
                        throw FileUnreadable("The file " + resolved + " cannot be read: " + std::strerror(EACCES) +
                                             ". Ask the user to make it readable, or pass another path.");
                      throw FileNotFound(_not_found_message(given, resolved));
                    }
                    Session& s = pool.open(resolved);
                    return _with_dcs_note(_summarize(s));
                  });
  server.add_tool("new_miz", kNewDoc, {mcp::required("terrain", mcp::types::text())}, session_info_type(),
                  [&pool](json& params) -> json {
                    Session& s = pool.new_mission(params["terrain"].get<std::string>());
                    return _with_dcs_note(_summarize(s));
                  });
  server.add_tool(
      "save_miz", kSaveDoc,
      {mcp::required("session_id", mcp::types::text()),
       mcp::with_default("path", mcp::types::optional(mcp::types::text()), nullptr)},
      mcp::types::dict(), [&pool](json& params) -> json {
        const std::string id = params["session_id"].get<std::string>();
        std::string given, resolved, written;
        // Null is the default for an omitted path and means saving to where the mission came from.
        // That branch skips the suffix check and the making of folders, which concern only a path
        // the caller names.
        if (params["path"].is_null()) {
          // The session is fetched before the save because the failure message below needs its
          // source path.
          Session& s = pool.get(id);
          try {
            written = pool.save(id);
          } catch (const OsFailure& e) {
            throw BadValue(_not_written(s.source_path.value_or(""), e.reason, e.error_number));
          }
          // There was no path from the caller to explain, so all three names are set to the file
          // written, and the provenance below describes that file.
          given = resolved = written;
        } else {
          given = params["path"].get<std::string>();
          resolved = _resolve_mission_path(given, "Nothing was saved.");
          // Called for its effect alone: an id the pool refuses ends the call here, before any
          // folder is created on disk for it.
          pool.get(id);
          std::string name = fs::path(resolved).filename().string();
          size_t dot = name.rfind('.');
          // Only the part from the last dot counts, so "raid.v2.miz" gives ".miz". A name whose
          // only dot comes first, such as ".miz", has no suffix and is refused. Lower-casing next
          // lets "RAID.MIZ" through.
          std::string suffix = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
          std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
          if (suffix != ".miz")
            throw BadValue("path must end in .miz, the file a mission is saved as, not " + pyfmt::quoted_given(resolved) +
                           ". Nothing was saved.");
          std::error_code ec;
          // Makes the missing parent folders, which lets a bare filename be saved before the
          // Missions folder exists. Folders already there are no error. This comes after the
          // suffix check so that a refused name leaves no folders behind.
          fs::create_directories(fs::path(resolved).parent_path(), ec);
          if (ec) {
            std::string reason = ec.message();
            throw BadValue(_not_written(resolved, reason, ec.value()));
          }
          try {
            // Only OsFailure is reworded, since it alone carries the reason and error number
            // _not_written needs; other exceptions reach the caller unchanged.
            written = pool.save(id, resolved);
          } catch (const OsFailure& e) {
            throw BadValue(_not_written(resolved, e.reason, e.error_number));
          }
        }
        json answer = json::object();
        answer["saved_to"] = written;
        json prov = provenance(given, resolved);
        // Assigning by key means a later merge replaces an earlier entry of the same name, so the
        // order of the blocks from here on matters whenever two of them share a key.
        for (auto it = prov.begin(); it != prov.end(); ++it) answer[it.key()] = it.value();
        json pres = _preservation(pool, id);
        for (auto it = pres.begin(); it != pres.end(); ++it) answer[it.key()] = it.value();
        // A file this session never read, replaced as the caller named it: say what it was.
        if (const json& replaced = pool.get(id).replaced_on_save; !replaced.is_null()) answer["replaced_existing_file"] = replaced;
        // A file changed on disk in the last moment before the replacement: where its bytes are kept.
        if (const json& kept = pool.get(id).kept_on_save; !kept.is_null()) answer["kept_changed_file"] = kept;
        // What saves ended by SIGKILL or a power cut had left in the folder, removed by this one.
        if (const json& cleared = pool.get(id).cleared_on_save; !cleared.empty()) answer["removed_temporary_files"] = cleared;
        // What the Mission Editor's save steps changed in the written table, step by step.
        if (const json& changes = pool.get(id).mission->bookkeeping.save_changes; changes.is_array() && !changes.empty())
          answer["editor_save_changes"] = changes;
        // This merge has to come before the page warnings below. It assigns "warnings" as a whole,
        // so running it afterwards would wipe out those appended there.
        json rep = _repaired_on_save(pool, id);
        for (auto it = rep.begin(); it != rep.end(); ++it) answer[it.key()] = it.value();
        // The kneeboard pages written that print what the mission no longer holds, as validate names them.
        for (std::string& w : resources::page_truth::warnings(*pool.get(id).mission)) {
          // The list exists already if the save itself left warnings, and the page warnings then
          // follow them. Otherwise it is created on the first one, so an answer without warnings
          // has no such key.
          if (!answer.contains("warnings")) answer["warnings"] = json::array();
          answer["warnings"].push_back(std::move(w));
        }
        return answer;
      });
  server.add_tool("close_miz",
                  "Drop the session from memory. Unsaved changes are lost. An id no open mission has is no error: "
                  "the answer says nothing was closed (closed is null, with a note).",
                  {mcp::required("session_id", mcp::types::text())}, mcp::types::dict(),
                  [&pool](json& params) -> json {
                    const std::string id = params["session_id"].get<std::string>();
                    // The pool's result tells whether a session was dropped; both outcomes carry
                    // the key "closed", holding the id or null, so a client can test that one key.
                    if (pool.close(id)) return json{{"closed", id}};
                    // Not an error, so that closing twice stays harmless; but the mission the caller meant may
                    // still be open under another id.
                    return json{{"closed", nullptr},
                                {"note", "No open mission has the id " + pyfmt::repr(id) +
                                             ", so nothing was closed. list_sessions lists the missions open."}};
                  });
  server.add_tool("list_sessions", "List all currently open sessions.", {}, mcp::types::list(session_info_type()),
                  [&pool](json&) -> json {
                    json out = json::array();
                    // The summaries are built afresh from the live sessions and carry no
                    // game-version note, as with get_mission_info.
                    for (Session* s : pool.list()) out.push_back(_summarize(*s));
                    return out;
                  });
  server.add_tool("get_mission_info", "Get summary info about a session (theater, time, group counts).",
                  {mcp::required("session_id", mcp::types::text())}, session_info_type(),
                  [&pool](json& params) -> json { return _summarize(pool.get(params["session_id"].get<std::string>())); });
}

}  // namespace wendral::tools::session
