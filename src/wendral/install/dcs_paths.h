// DCS install discovery: the install and Saved Games profile with their provenance, the stored
// install path, the install-change resets, and the install capabilities with their one refusal.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/text/errors.h"
#include "wendral/install/user_paths.h"

namespace wendral::dcs_paths {

// ---- The resolution record -------------------------------------------------------------------

struct Candidate {
  std::string source;
  std::string path;
};

struct Resolution {
  std::optional<std::string> path;    // the folder, or nothing (not found or ambiguous)
  std::optional<std::string> source;  // the label of the source that answered
  std::vector<Candidate> candidates;  // every distinct folder found, in source order
  bool ambiguous = false;
  std::optional<std::string> reason;  // what to tell the user when there is no answer
  nlohmann::ordered_json to_json() const;
};

// ---- Install resolution ----------------------------------------------------------------------

inline constexpr std::string_view INSTALL_ENV = "DCS_INSTALL_PATH";
inline constexpr std::string_view SOURCE_STORED = "stored path";
inline constexpr std::string_view SOURCE_HKCU = "registry HKCU";
inline constexpr std::string_view SOURCE_HKLM = "registry HKLM uninstall";
inline constexpr std::string_view SOURCE_DEFAULT = "default path";
inline constexpr std::string_view STORE_NAME = "dcs-install-path.txt";

// DCS_INSTALL_PATH names a folder that is not an install.
struct InstallEnvInvalid : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "InstallEnvInvalid"; }
};

// The folder given to store_install_path is not an install.
struct NotAnInstall : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "NotAnInstall"; }
};

// The install root with its source and ambiguity; throws InstallEnvInvalid (see above).
Resolution resolve_install();

// The install root, or nothing when not found or ambiguous; throws as resolve_install.
std::optional<std::string> find_install_dir();

// The stored install root when the stored file names an install, else nothing.
std::optional<std::string> stored_install_path();

struct StoreResult {
  std::string stored;
  std::string file;
  nlohmann::ordered_json to_json() const;
};

// Remembers an install folder; throws NotAnInstall, or the operating system's error.
StoreResult store_install_path(std::string_view path);

// The stored-path file is there but cannot be deleted.
struct StoredPathUndeletable : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "StoredPathUndeletable"; }
};

// Forgets the stored folder: true when a stored file was removed, false when none was there; throws
// StoredPathUndeletable, naming the file and the error, when the file stays.
bool forget_install_path();

// Registers a cache reset run whenever the install path is stored or forgotten; returns fn.
using Reset = std::function<void()>;
Reset on_install_change(Reset fn);

// Raises the install generation and runs every registered reset, in registration order.
void install_changed();

// How many times the install path has been stored or forgotten in this process.
std::uint64_t install_generation();

// Internals, open for tests.
std::vector<std::pair<std::string, std::string>> install_sources();
std::optional<std::string> read_registry(std::string_view hive_name, std::string_view key, std::string_view value);
bool install_has_aircraft(const std::string& p);
std::string env_source(std::string_view var);
std::string app_dir();

// ---- Saved Games profile ---------------------------------------------------------------------

inline constexpr std::string_view SAVED_ENV = "DCS_SAVED_GAMES";

Resolution resolve_saved_games();
std::optional<std::string> find_saved_games_dir();
std::optional<std::string> find_missions_dir();
// Why no Missions folder is known, and what to do: the folder DCS_SAVED_GAMES names when it is set, otherwise
// that the profile was not found.
std::string saved_games_missing_sentence();
// When several profiles were found and none is chosen: the question that names them, and the variable that
// chooses one; nothing otherwise.
std::optional<std::string> saved_games_choice_sentence();
// The user's saved-loadouts folder (or nothing) and a note saying which profile's folder was read.
std::pair<std::optional<std::string>, std::optional<std::string>> user_payloads_dir();
std::optional<std::string> find_user_payloads_dir();
std::vector<std::string> saved_games_candidates();

// The install root and the profile folder for scanning both, each empty when it cannot be found or its
// resolution fails.
struct GameFolders {
  std::string install;
  std::string profile;
};
GameFolders find_game_folders();

// The provenance block every path-taking tool answers with.
struct Provenance {
  std::string path_as_given;
  std::string resolved_path;
  std::string resolved_folder;
  std::optional<std::string> missions_folder;
  std::optional<std::string> missions_folder_note;
  nlohmann::ordered_json to_json() const;
};
Provenance describe_resolution(std::string_view path_as_given, std::string_view resolved);

// ---- Install capabilities ----------------------------------------------------------------------

inline constexpr std::string_view SETTER_TOOL = "set_dcs_install_path";
inline constexpr std::string_view REPORT_TOOL = "dcs_install_report";

struct Capability {
  bool in_profile = false;  // lives in the Saved Games profile ("root": "saved_games")
  std::string name;
  std::string path;  // relative, with the platform's separator
  std::string affects;
  std::string when_absent;  // "refuse", "fallback" or "unknown"
};

// The fixed table of the 13 capabilities, in order.
const std::vector<Capability>& capabilities();

struct CapabilityEntry {
  const Capability* row;
  std::string path;  // full path when the root is known, else the relative path
  std::optional<bool> present;
};

struct CapabilityReport {
  Resolution install;
  std::vector<CapabilityEntry> capabilities;
  std::optional<std::vector<std::string>> degraded;
  nlohmann::ordered_json to_json() const;
};

// What this machine's install can and cannot answer; refuses nothing (InstallEnvInvalid passes).
CapabilityReport describe_capabilities();

// The one refusal for a missing part of the installation.
struct CapabilityUnavailable : Refusal {
  CapabilityUnavailable(const std::string& message, std::string capability, std::string affects,
                        std::optional<Resolution> install = std::nullopt, std::exception_ptr cause = nullptr)
      : Refusal(message),
        capability(std::move(capability)),
        affects(std::move(affects)),
        install(std::move(install)),
        cause(std::move(cause)) {}
  std::string_view kind() const noexcept override { return "CapabilityUnavailable"; }
  std::string capability;
  std::string affects;
  std::optional<Resolution> install;
  std::exception_ptr cause;
};

// The install root when it holds the capability's part; throws CapabilityUnavailable, or
// std::invalid_argument for an unknown name or a row not declared "refuse".
std::string require_capability(std::string_view capability);

// Internals, open for tests.
const Capability& capability_row(std::string_view name);
std::string cap_phrase(const Capability& row);
std::string remedy(std::string_view kind);
std::string refusal(const Capability& row, std::string_view reason, std::string_view kind);

}  // namespace wendral::dcs_paths
