// The one-shot game hook that makes the game export what its unit database holds about the user's community
// mods, and its installation into and removal from the Saved Games profile. The hook is written, never run.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "wendral/text/errors.h"

namespace wendral::mod_export_script {

inline constexpr const char* INSTALL_NAME = "wendral_mod_export.lua";
inline constexpr int SCRIPT_REV = 6;
// The hook's Lua source.
extern const char* const SCRIPT;

// The refusal when no profile is found.
struct NoProfile : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The Saved Games profile folder, or the NoProfile refusal.
std::string _profile();
// <profile>/Scripts/Hooks/<INSTALL_NAME>.
std::string _hook_path(const std::string& sg);
// Writes the hook (whole or not at all): {installed, export, next, mods}.
nlohmann::ordered_json install_script();
// Removes the hook, and the profile's export when asked: {script_removed, export_deleted, mods}.
nlohmann::ordered_json remove_script(bool delete_export = false);

}  // namespace wendral::mod_export_script
