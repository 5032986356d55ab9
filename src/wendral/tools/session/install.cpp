// The install tools.
#include "wendral/tools/session/install.h"

#include <string>

#include "wendral/install/dcs_version.h"
#include "wendral/install/ed_countries.h"
#include "wendral/mission/mods/mod_export_script.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/text/pystr.h"

namespace wendral::tools::install {
namespace {

using json = nlohmann::ordered_json;
namespace t = mcp::types;

// Registers the tools that report which DCS installation is in use, set or forget a stored path,
// and manage the community-mod export. The reports are put together in shape, which joins the
// capability report with the version, country, mod and terrain-pack states. The two tools that
// change the stored path run in a fixed order: check the environment variable, make the change,
// then take a new report and append it to the change's own fields. InstallRefusal carries the
// refusals raised here.
struct InstallRefusal : Refusal {
  using Refusal::Refusal;
  // The view points to a string literal, which lives as long as the program, so it stays valid
  // after the exception is gone.
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Its closing sentence is true only while the throw comes before store_install_path.
constexpr const char* kEmptyPath =
    "path is empty. Give the DCS World folder -- the one that CONTAINS CoreMods, usually named 'DCS World'. "
    "Nothing was stored.";

// A DCS_INSTALL_PATH naming no install stops every report; a change made before the report failed would be
// a change behind a refusal, so the variable is checked before anything is stored or deleted.
void require_usable_env(const char* tool, const char* nothing) {
  // The resolved install is discarded, as only the exception matters here. Just InstallEnvInvalid
  // is reworded; anything else thrown passes through unchanged.
  try {
    (void)dcs_paths::resolve_install();
  } catch (const dcs_paths::InstallEnvInvalid& e) {
    // `tool` and `nothing` come from the caller, so the refusal names the tool that was called and
    // the action it did not take: "Nothing was stored." for one, "Nothing was deleted." for the
    // other.
    throw InstallRefusal(std::string(e.what()) + " That variable outranks a stored path, so " + tool +
                         " would not take effect while it is set: correct it or clear it first. " + nothing);
  }
}

// Describes the installation anew on each call, so a path stored or forgotten just before is taken
// into account.
json report() { return shape(dcs_paths::describe_capabilities()); }

// The keys of `head`, then those of the install report taken now.
json with_report(json head) {
  // The report's keys are added to `head` itself, not nested under one key, and follow its own:
  // had_stored_path, then install, capabilities and so on. A key present in both would take the
  // report's value, so a change's own fields need names that shape does not use.
  json tail = report();
  for (auto& [key, value] : tail.items()) head[key] = std::move(value);
  return head;
}

// Explains the keys that shape sets, one entry for each, so a key added or renamed there needs its
// entry here changed as well.
constexpr const char* kReportDoc =
    "Which DCS World installation wendral is using, and what it can and cannot answer.\n\n"
    "Call it whenever a tool says it cannot find part of DCS, and before asking the user anything about their "
    "install.\n\n"
    "- install: path (null: no install is in use), source (which signal answered: the DCS_INSTALL_PATH "
    "environment variable, a stored path, the registry or a default folder), candidates (every install found; a "
    "stored path is used even when others are found), ambiguous and reason. With install.ambiguous true several "
    "installs were found: ask the user which one to use and call set_dcs_install_path with the answer.\n"
    "- capabilities: one entry per part of the game wendral reads (name, path, affects, when_absent, present). "
    "present is null when several installs were found and one of them has it. when_absent is \"refuse\", "
    "\"fallback\" or \"unknown\"; only \"refuse\" stops a tool working. An absent capability is not a broken "
    "install: DCS editions ship different parts.\n"
    "- degraded: the capabilities missing from the install in use (null when none is in use).\n"
    "- dcs_version: installed (the game's version) and data (the DCS version wendral's data was taken from), with "
    "a note to pass on when they differ.\n"
    "- countries: source \"install\" or \"shipped\", with the reason (\"no_install\", \"file_missing\" or "
    "\"file_unreadable\") and a note to pass on.\n"
    "- mods: the community-mod export's state (\"none\", \"current\", \"stale\" or \"unreadable\"), each mod with "
    "its version, the types wendral can place from them, export_dcs_version, and when stale the mod folders "
    "added, removed or changed or the DCS update since the export.\n"
    "- terrain_packs: each installed terrain pack with its state (\"current\", \"older_than_catalogue\" or "
    "\"unknown\"), older, not_recorded and a note to pass on. checked false means the published list could not "
    "be reached (why), which is not \"all current\".";

// Backslashes are doubled because this is an ordinary C++ literal; the reader of the description
// sees Scripts\Hooks with one.
constexpr const char* kInstallModDoc =
    "Set up the export through which DCS describes the user's community mods to wendral.\n\n"
    "Community mods under the profile's Mods folder can only be read by the game, so this writes a small script "
    "into the profile's Scripts\\Hooks folder. The next time the game reaches its main menu the script writes what "
    "the game knows about the mods to Saved Games\\DCS\\wendral\\mod-export.json and deletes itself; nothing else "
    "in the game, its settings or its install changes. The user starts the game once and waits for the main menu; "
    "the export is picked up on the next call, with no restart. Run it again after a mod is added, removed or "
    "updated, or the game is updated.\n\n"
    "Returns installed (the script's path), export (where the export will be written), next (what the user does "
    "now) and mods (the export's status, as dcs_install_report gives it).";

// The default of delete_export is stated here, in the parameter's declaration and in the handler's
// fallback; the three must agree.
constexpr const char* kRemoveModDoc =
    "Remove the mod-export script from the profile: for a script the game has not run yet, or to stop using "
    "mods.\n\n"
    "delete_export (default false) also deletes the export file, after which the mods are no longer known until "
    "the export is made again.\n\n"
    "Returns script_removed (whether a script was there to remove), export_deleted (whether the export file was "
    "deleted) and mods (the export's status now).";

// The promise of report fields "at the top level" rests on with_report merging its keys flat;
// nesting the report would make this text wrong.
constexpr const char* kSetDoc =
    "Name the DCS World installation wendral should use, and remember it.\n\n"
    "path is the DCS World folder, the one that contains CoreMods; not the bin folder, not Saved Games and not "
    "the executable. It is validated before it is stored, because a wrong stored path would be read back by every "
    "later run and fail the same way. The stored path is kept per user, read on every later run, and used over "
    "any other install found (those stay in install.candidates); the DCS_INSTALL_PATH environment variable still "
    "outranks it, and then install.source names the variable rather than the stored path.\n\n"
    "Returns stored (the path now stored) and file (where it was written), followed at the top level by every "
    "field of dcs_install_report taken after the change, so the result can be read without a second call.";

// install.ambiguous can be true in this very reply, because the report is taken after the stored
// path is gone.
constexpr const char* kForgetDoc =
    "Forget the DCS World installation stored with set_dcs_install_path.\n\n"
    "For after moving or reinstalling the game, or when the stored path names the wrong one of several installs: "
    "detection (the registry, then the default folders) takes over at once, and if it finds several installs "
    "install.ambiguous is true again.\n\n"
    "Returns had_stored_path (true when a stored path was deleted), followed at the top level by every field of "
    "dcs_install_report taken after the change. A stored file that cannot be deleted is refused, naming the file "
    "and the error: the stored path then stays in force.";

}  // namespace

// Defined outside the unnamed namespace, so a caller can pass a capability report of its own. Only
// install, capabilities and degraded come from `caps`; the other sections are read at the moment
// of the call.
json shape(const dcs_paths::CapabilityReport& caps) {
  json base = caps.to_json();
  json inst = base["install"];  // a copy; the path is text or null already
  json out = json::object();
  out["install"] = inst;
  out["capabilities"] = base["capabilities"];
  out["degraded"] = base["degraded"];
  // Stays empty when no install is in use, since the path is then null and get<std::string>() on a
  // null would throw. The version block is still asked for, with no root.
  std::optional<std::string> root;
  if (inst["path"].is_string()) root = inst["path"].get<std::string>();
  out["dcs_version"] = dcs_version::block(root).to_json();
  out["countries"] = ed_countries::source().to_json();
  out["mods"] = mod_support::status();
  // Called for every report, so the replies of the set and forget tools include this survey as
  // well.
  out["terrain_packs"] = terrain_packs::survey();
  return out;
}

// The handlers capture nothing and the session manager is unnamed: these tools work on the
// installation and the user's profile, with no mission open.
void register_(mcp::Server& server, SessionManager&) {
  server.add_tool("dcs_install_report", kReportDoc, {}, t::dict(), [](json&) -> json { return report(); });
  server.add_tool("install_mod_export", kInstallModDoc, {}, t::dict(),
                  [](json&) -> json { return mod_export_script::install_script(); });
  server.add_tool("remove_mod_export", kRemoveModDoc, {mcp::with_default("delete_export", t::boolean(), false)},
                  t::dict(), [](json& p) -> json {
                    // The fallback gives false when the key is absent, so the export file is
                    // deleted only on an explicit true.
                    return mod_export_script::remove_script(p.value("delete_export", false));
                  });
  server.add_tool("set_dcs_install_path", kSetDoc, {mcp::required("path", t::text())}, t::dict(),
                  [](json& p) -> json {
                    const std::string path = p["path"].get<std::string>();
                    // The test works on a stripped copy, so a path of blanks alone is refused like
                    // an empty one; store_install_path receives the text as it was given.
                    if (pystr::strip(path).empty()) throw InstallRefusal(kEmptyPath);
                    require_usable_env("set_dcs_install_path", "Nothing was stored.");
                    // The argument is evaluated before with_report's body runs, so the path is
                    // stored first and the report already reflects it.
                    return with_report(dcs_paths::store_install_path(path).to_json());
                  });
  server.add_tool("forget_dcs_install_path", kForgetDoc, {}, t::dict(), [](json&) -> json {
    require_usable_env("forget_dcs_install_path", "Nothing was deleted.");
    json head = json::object();
    // A statement of its own ahead of with_report: the deletion must be done before the report is
    // taken, or the reply would still describe the old path as the one in use.
    head["had_stored_path"] = dcs_paths::forget_install_path();
    return with_report(std::move(head));
  });
}

}  // namespace wendral::tools::install
