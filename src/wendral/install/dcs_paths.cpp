// DCS install discovery: the install and the Saved Games profile with their provenance, the stored
// install path and the install-change resets.
#include "wendral/install/dcs_paths.h"
#include "wendral/text/bounded_file.h"

#include <mutex>
#include <unicode/utf8.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#include "wendral/text/log.h"
#include "wendral/install/platform.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"

namespace wendral::dcs_paths {
namespace {

constexpr std::string_view kHkcuKey = "SOFTWARE\\Eagle Dynamics\\DCS World";
constexpr std::string_view kHkcuValue = "Path";
constexpr std::string_view kHklmUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DCS World_is1";
constexpr std::string_view kHklmValue = "InstallLocation";
constexpr std::string_view kInstallCandidates[] = {
    "C:\\Program Files\\Eagle Dynamics\\DCS World",
    "C:\\Program Files\\Eagle Dynamics\\DCS World OpenBeta",
    "C:\\Program Files\\Eagle Dynamics\\DCS World Server",
};
// The order counts: it is the order of the candidates, and user_payloads_dir takes the first match
// in it.
constexpr std::string_view kSavedVariants[] = {"DCS", "DCS.openbeta", "DCS.release", "DCS World"};
// One of these as a subfolder is enough for has_marker to count a folder as a profile.
constexpr std::string_view kProfileMarkers[] = {"Missions", "MissionEditor", "Config", "Logs"};
// The file holding the install folder the user named: one path, a few hundred bytes; a megabyte is past any path.
constexpr std::uint64_t kMaxStoredPathBytes = std::uint64_t{1} << 20;

constexpr std::string_view kNotFound =
    "No DCS World install was found. I checked the registry (both keys DCS writes) and the default "
    "install folders on C:. If DCS is installed somewhere else, tell me the path to the folder "
    "containing CoreMods\\aircraft.";
constexpr std::string_view kNoProfile =
    "I could not find your DCS Saved Games profile -- the folder holding Missions, Config and Logs, "
    "usually Saved Games\\DCS. Tell me where it is.";
constexpr std::string_view kMissionsNote =
    "The DCS Saved Games folder was not found on this machine. Pass absolute paths, or set the "
    "DCS_SAVED_GAMES environment variable to your Saved Games\\DCS folder.";

// A local static exists as soon as it is first asked for, so a reset can be registered even while
// other files' globals are still being initialized. Hold reset_list_lock around every use.
std::vector<Reset>& reset_list() {
  static std::vector<Reset> list;
  return list;
}

// A module's cache registers its reset on first use, which may be on one of the threads the tool listing's
// descriptions are made on.
std::mutex& reset_list_lock() {
  static std::mutex lock;
  return lock;
}

std::uint64_t g_generation = 0;

nlohmann::ordered_json opt_json(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  // The narrowing to 32 bits relies on the caller's size limit; stored_install_path reads at most
  // one megabyte.
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // U8_NEXT moves i past the sequence and sets c negative when it is malformed.
    if (c < 0) return false;
  }
  return true;
}

// Throws std::runtime_error, from app_dir, when there is no folder to keep the file in; the
// callers that only read or delete take that as nothing stored.
std::string store_file() { return join(app_dir(), STORE_NAME); }

// The folder as a path: expanded, in normal form.
std::string as_path(std::string_view text) { return normal_form(expand(text)); }

bool has_marker(const std::string& folder) {
  for (auto m : kProfileMarkers) {
    if (platform::is_dir(join(folder, m))) return true;
  }
  return false;
}

// Both bases can name the same folder. resolve_saved_games drops such duplicates by path_key,
// while saved_games_candidates keeps them.
std::vector<std::string> saved_games_bases() {
  std::vector<std::string> bases;
  bases.push_back(join(normal_form(expand("~")), "Saved Games"));
  auto profile = platform::env("USERPROFILE");
  if (profile && !profile->empty()) bases.push_back(join(as_path(*profile), "Saved Games"));
  return bases;
}

}  // namespace

// ---- Records ----------------------------------------------------------------------------------

nlohmann::ordered_json Resolution::to_json() const {
  // Made an array explicitly, so that no candidates gives [] and not null.
  nlohmann::ordered_json cands = nlohmann::ordered_json::array();
  for (const auto& c : candidates) cands.push_back({{"source", c.source}, {"path", c.path}});
  return {{"path", opt_json(path)},   {"source", opt_json(source)}, {"candidates", cands},
          {"ambiguous", ambiguous}, {"reason", opt_json(reason)}};
}

nlohmann::ordered_json StoreResult::to_json() const { return {{"stored", stored}, {"file", file}}; }

nlohmann::ordered_json Provenance::to_json() const {
  return {{"path_as_given", path_as_given},
          {"resolved_path", resolved_path},
          {"resolved_folder", resolved_folder},
          {"missions_folder", opt_json(missions_folder)},
          {"missions_folder_note", opt_json(missions_folder_note)}};
}

// ---- Install resolution -------------------------------------------------------------------------

std::string env_source(std::string_view var) { return std::string(var) + " environment variable"; }

// The one test of what counts as an install. The variable, the stored path, the registry, the
// default folders and a newly given folder all have to pass it.
bool install_has_aircraft(const std::string& p) { return platform::is_dir(join(join(p, "CoreMods"), "aircraft")); }

// An empty LOCALAPPDATA counts as unset. The fallback builds the usual place from the home folder,
// so a home of C:\Users\me gives C:\Users\me\AppData\Local\wendral.
std::string app_dir() {
  auto local = platform::env("LOCALAPPDATA");
  if (local && !local->empty()) return join(*local, "wendral");
  auto home = home_folder();
  if (!home) throw std::runtime_error("Could not determine home directory.");
  return join(join(join(*home, "AppData"), "Local"), "wendral");
}

// A value that is missing, empty or only whitespace gives nothing, so callers never see an empty
// path.
std::optional<std::string> read_registry(std::string_view hive_name, std::string_view key, std::string_view value) {
  auto raw = platform::registry_value(hive_name, key, value);
  if (!raw) return std::nullopt;
  std::string text(pystr::strip_ascii(*raw));
  if (text.empty()) return std::nullopt;
  return text;
}

// Lists places to look, not installs: nothing here is checked on disk, and one folder may appear
// under several labels. The order decides which label survives when resolve_install drops
// duplicates.
std::vector<std::pair<std::string, std::string>> install_sources() {
  std::vector<std::pair<std::string, std::string>> out;
  if (auto v = read_registry("HKCU", kHkcuKey, kHkcuValue)) out.emplace_back(SOURCE_HKCU, as_path(*v));
  if (auto v = read_registry("HKLM", kHklmUninstall, kHklmValue)) {
    std::string s = *v;
    while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    out.emplace_back(SOURCE_HKLM, as_path(s));
  }
  for (auto d : kInstallCandidates) out.emplace_back(SOURCE_DEFAULT, normal_form(d));
  return out;
}

// Read and checked again on each call, with no cache. If the stored folder has since lost its
// CoreMods\aircraft, the answer is nothing and resolve_install goes on to the other sources, while
// the file stays as it is.
std::optional<std::string> stored_install_path() {
  std::string file;
  try {
    file = store_file();
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  std::string bytes;
  try {
    bytes = bounded_file::read(file, kMaxStoredPathBytes, "the stored install folder");
  } catch (const bounded_file::Refused& e) {
    log::warning("wendral.dcs_paths", "Ignoring {}: {}", file, e.what());
    return std::nullopt;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  if (!valid_utf8(bytes)) {
    log::warning("wendral.dcs_paths", "Ignoring {}: it is not UTF-8 text.", file);
    return std::nullopt;
  }
  // Surrounding whitespace is dropped, so a file edited by hand that ends in a line break still
  // works.
  std::string text(pystr::strip_ascii(bytes));
  if (text.empty()) return std::nullopt;
  std::string p = as_path(text);
  if (!install_has_aircraft(p)) return std::nullopt;
  return p;
}

// The variable comes first, then the stored path, then the registry and default folders. The last
// two groups answer only when they leave exactly one distinct install.
Resolution resolve_install() {
  auto raw = platform::env(INSTALL_ENV);
  if (raw && !raw->empty()) {
    std::string p = as_path(*raw);
    if (install_has_aircraft(p)) {
      std::string label = env_source(INSTALL_ENV);
      return Resolution{p, label, {{label, p}}, false, std::nullopt};
    }
    // A set variable never falls through to the other sources; otherwise a mistyped path would
    // quietly select a different install.
    throw InstallEnvInvalid(std::string(INSTALL_ENV) + " is set to " + pyfmt::repr(std::string_view(*raw)) +
                            ", but no CoreMods/aircraft directory exists there. Point it at the DCS "
                            "World install root.");
  }
  auto stored = stored_install_path();
  std::vector<Candidate> candidates;
  // Holds path_key values, so the same folder found twice is listed once, under its first source.
  // The stored path is entered first and thus keeps its own label.
  std::set<std::string> keys;
  if (stored) {
    candidates.push_back({std::string(SOURCE_STORED), *stored});
    keys.insert(path_key(*stored));
  }
  for (auto& [label, p] : install_sources()) {
    // Filtered before the duplicate test, so folders that are no install neither reach the list
    // nor make the result ambiguous.
    if (!install_has_aircraft(p)) continue;
    if (!keys.insert(path_key(p)).second) continue;
    candidates.push_back({label, p});
  }
  Resolution r;
  // A stored path wins however many others were found, and it is at the front because it was added
  // first. With D:\DCS stored and C:\DCS in the registry, the answer is D:\DCS, not ambiguous,
  // with both listed as candidates.
  if (stored || candidates.size() == 1) {
    r.path = candidates.front().path;
    r.source = candidates.front().source;
    // Moved only after path and source are copied from the front element.
    r.candidates = std::move(candidates);
  } else if (candidates.empty()) {
    r.reason = std::string(kNotFound);
  } else {
    std::string list;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (i) list += "; ";
      list += candidates[i].path + " (via " + candidates[i].source + ")";
    }
    // The path stays empty here, so callers that look only at path treat several installs like
    // none; ambiguous and reason tell the two apart.
    r.reason = "More than one DCS World install was found and I cannot tell which you want: " + list +
               ". Tell me which one to use.";
    r.ambiguous = true;
    r.candidates = std::move(candidates);
  }
  return r;
}

std::optional<std::string> find_install_dir() { return resolve_install().path; }

// The folder is checked before anything is written, so a refused one leaves the earlier choice in
// place.
StoreResult store_install_path(std::string_view path) {
  std::string p = as_path(path);
  if (!install_has_aircraft(p)) {
    throw NotAnInstall(pyfmt::quoted_given(p) +
                       " does not look like a DCS World install: no CoreMods\\aircraft directory inside "
                       "it. Point me at the folder that CONTAINS CoreMods -- usually named 'DCS World'.");
  }
  std::string dir = app_dir();
  std::filesystem::create_directories(platform::fs_path(dir));
  std::string file = join(dir, STORE_NAME);
  platform::replace_file(file, p);
  // Comes after the file is replaced, because a cache that resolves the install again during its
  // reset must read the new path. If an earlier step throws, no reset runs.
  install_changed();
  return StoreResult{p, file};
}

bool forget_install_path() {
  std::string file;
  // Without an application folder no path can have been stored, so there is nothing to forget.
  try {
    file = store_file();
  } catch (const std::runtime_error&) {
    return false;
  }
  std::error_code ec;
  if (!platform::remove_file(file, ec)) {
    // No file there, or a folder, which never holds a stored path: nothing was stored.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory || platform::is_dir(file))
      return false;
    // The file stays, and with it the stored path: saying it was forgotten would be untrue.
    throw StoredPathUndeletable("The stored install path could not be forgotten: " + file + " cannot be deleted (" +
                                ec.message() + "). Nothing was changed.");
  }
  // Reached only when a file was really removed; otherwise the generation and the caches stay
  // untouched.
  install_changed();
  return true;
}

// There is no way to unregister, and registering the same function twice runs it twice. Whatever
// fn captures must live as long as the process may change its install.
Reset on_install_change(Reset fn) {
  std::lock_guard<std::mutex> hold(reset_list_lock());
  reset_list().push_back(fn);
  return fn;
}

void install_changed() {
  // Raised before the resets run, so a reset that asks for install_generation sees the new number.
  ++g_generation;
  // The resets run from a copy, with the lock released. A reset may itself register another one,
  // which would deadlock on this non-recursive mutex if it were still held; the new one first runs
  // at the next change.
  std::vector<Reset> copy;
  {
    std::lock_guard<std::mutex> hold(reset_list_lock());
    copy = reset_list();
  }
  for (const auto& fn : copy) fn();
}

// Starts at 0 and only rises, so a cache can keep the number it was filled under and compare it
// later.
std::uint64_t install_generation() { return g_generation; }

// ---- Saved Games profile -------------------------------------------------------------------------

Resolution resolve_saved_games() {
  auto raw = platform::env(SAVED_ENV);
  // Unlike resolve_install, a set variable that names no folder does not throw: the result has a
  // reason and no path. The usual places are not searched in that case either.
  if (raw && !raw->empty()) {
    std::string folder = as_path(*raw);
    // The folder the variable names is the profile, whatever it holds yet: the first save makes its Missions.
    if (platform::is_dir(folder)) {
      std::string label = env_source(SAVED_ENV);
      return Resolution{folder, label, {{label, folder}}, false, std::nullopt};
    }
    Resolution r;
    r.reason = std::string(SAVED_ENV) + " is set to " + pyfmt::repr(std::string_view(*raw)) +
               ", but there is no folder at " + pyfmt::repr(std::string_view(folder)) + ".";
    return r;
  }
  std::vector<Candidate> candidates;
  std::set<std::string> keys;
  for (const auto& base : saved_games_bases()) {
    for (auto variant : kSavedVariants) {
      std::string folder = join(base, variant);
      // Folders found by guessing need a marker, while the one the variable names only has to
      // exist.
      if (!has_marker(folder)) continue;
      if (!keys.insert(path_key(folder)).second) continue;
      // The label names the variant, for example "Saved Games/DCS.openbeta", and not the base it
      // was found under.
      candidates.push_back({"Saved Games/" + std::string(variant), folder});
    }
  }
  Resolution r;
  // No profile is stored anywhere, so two found profiles stay ambiguous until DCS_SAVED_GAMES
  // picks one.
  if (candidates.size() == 1) {
    r.path = candidates.front().path;
    r.source = candidates.front().source;
    r.candidates = std::move(candidates);
  } else if (candidates.empty()) {
    r.reason = std::string(kNoProfile);
  } else {
    std::string list;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (i) list += "; ";
      list += candidates[i].path;
    }
    r.reason = "More than one DCS profile was found and I cannot tell which you use: " + list +
               ". Tell me which one to use.";
    r.ambiguous = true;
    r.candidates = std::move(candidates);
  }
  return r;
}

std::optional<std::string> find_saved_games_dir() { return resolve_saved_games().path; }

std::string saved_games_missing_sentence() {
  auto raw = platform::env(SAVED_ENV);
  // The same test as in resolve_saved_games, so the variable is blamed only when it is the reason
  // that no profile was found.
  if (raw && !raw->empty() && !platform::is_dir(as_path(*raw)))
    return "The DCS Saved Games folder was looked for where " + std::string(SAVED_ENV) + " points, " +
           pyfmt::repr(std::string_view(as_path(*raw))) +
           ", and no folder is there. Pass an absolute path, or point " + std::string(SAVED_ENV) +
           " at your Saved Games\\DCS folder.";
  return std::string(kMissionsNote);
}

std::optional<std::string> saved_games_choice_sentence() {
  Resolution r = resolve_saved_games();
  // A variable that names no folder also gives a reason, but without ambiguous; it is left to
  // saved_games_missing_sentence.
  if (!r.ambiguous || !r.reason) return std::nullopt;
  return *r.reason + " To choose one, set the " + std::string(SAVED_ENV) +
         " environment variable to its folder, or pass an absolute path.";
}

// The two lookups fail separately: a bad DCS_INSTALL_PATH makes resolve_install throw and empties
// install, yet the profile is still looked up.
GameFolders find_game_folders() {
  GameFolders out;
  try {
    out.install = find_install_dir().value_or("");
  } catch (const std::exception&) {
    out.install.clear();
  }
  try {
    out.profile = find_saved_games_dir().value_or("");
  } catch (const std::exception&) {
    out.profile.clear();
  }
  return out;
}

// The path is built, not checked: Missions may not exist yet in a new profile.
std::optional<std::string> find_missions_dir() {
  auto profile = find_saved_games_dir();
  if (!profile) return std::nullopt;
  return join(*profile, "Missions");
}

// Every place a profile could be, without checking that any exists: the variable's folder first,
// then four variants for each base. With the variable set and two bases that makes nine entries.
std::vector<std::string> saved_games_candidates() {
  std::vector<std::string> out;
  auto raw = platform::env(SAVED_ENV);
  if (raw && !raw->empty()) out.push_back(as_path(*raw));
  for (const auto& base : saved_games_bases()) {
    for (auto variant : kSavedVariants) out.push_back(join(base, variant));
  }
  return out;
}

std::pair<std::optional<std::string>, std::optional<std::string>> user_payloads_dir() {
  Resolution r = resolve_saved_games();
  auto payloads_of = [](const std::string& profile) { return join(join(profile, "MissionEditor"), "UnitPayloads"); };
  // A resolved profile is the only one asked. If it has no UnitPayloads the answer is nothing,
  // rather than loadouts from another profile.
  if (r.path) {
    std::string folder = payloads_of(*r.path);
    if (platform::is_dir(folder)) return {folder, std::nullopt};
    return {std::nullopt, std::nullopt};
  }
  // With no profile chosen, the first candidate that has the folder is used, and the note tells
  // the user which one was read and why the profile was in doubt.
  for (const auto& candidate : saved_games_candidates()) {
    std::string folder = payloads_of(candidate);
    if (!platform::is_dir(folder)) continue;
    std::string note = "Your own saved loadouts were read from " + folder + ".";
    if (r.reason) note += " " + *r.reason;
    return {folder, note};
  }
  return {std::nullopt, std::nullopt};
}

std::optional<std::string> find_user_payloads_dir() { return user_payloads_dir().first; }

Provenance describe_resolution(std::string_view path_as_given, std::string_view resolved) {
  Provenance p;
  p.path_as_given = std::string(path_as_given);
  p.resolved_path = normal_form(resolved);
  p.resolved_folder = parent(resolved);
  p.missions_folder = find_missions_dir();
  // Exactly one of folder and note is filled, so the answer holds either the folder or an
  // explanation.
  if (!p.missions_folder) p.missions_folder_note = saved_games_missing_sentence();
  return p;
}

}  // namespace wendral::dcs_paths
