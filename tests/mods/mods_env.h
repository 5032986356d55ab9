// Test helpers: a machine with a temporary Saved Games profile and game install, and hand-written mod exports.
#pragma once

#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "../support/test_env.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/install/platform.h"
#include "wendral/mission/mods/mod_support.h"

namespace mods_test {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// A profile (with Config, so discovery recognises it) and an install whose autoupdate.cfg says 2.9.30.28536.
class ModMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static is initialised once per process, so the types are registered on the
    // first test's SetUp and later tests skip the call. The comma operator drops its result and
    // yields true.
    static bool registered = (wendral::aircraft_registry::register_types(), true);
    (void)registered;
    env.set("WENDRAL_MOD_EXPORT", std::nullopt);
    env.set("LOCALAPPDATA", tmp.dir("localappdata"));
    env.set("USERPROFILE", tmp.dir("home"));
    env.set("HOMEPATH", std::nullopt);
    env.set("HOMEDRIVE", std::nullopt);
    profile = tmp.dir("profile/DCS");
    tmp.dir("profile/DCS/Config");
    // The same string is the base of export_file() and the writedir that tests pass to
    // export_of().
    env.set("DCS_SAVED_GAMES", profile);
    install = tmp.install("game");
    // This is the same version that export_of() writes as dcs_version, so change the two together.
    tmp.file("game/autoupdate.cfg", R"({"version": "2.9.30.28536"})");
    env.set("DCS_INSTALL_PATH", install);
    // The stub answers std::nullopt to each lookup, so no result depends on the registry of the
    // machine running the tests.
    wendral::platform::set_registry_for_tests(
        [](std::string_view, std::string_view, std::string_view) -> std::optional<std::string> { return std::nullopt; });
    // Comes last, once the variables name the temporary folders, and again in TearDown, so that
    // nothing mod_support holds in the process passes from one test to the next.
    wendral::mod_support::_reset();
  }
  // gtest runs this before the fixture's members are destroyed, so the temporary folders and the
  // variables are still there during the reset.
  void TearDown() override {
    wendral::mod_support::_reset();
    wendral::platform::set_registry_for_tests({});
  }

  // Only builds the path. write_text() names the same file relative to tmp, so both spellings must
  // change together.
  std::string export_file() const { return (fs::path(profile) / "wendral" / "mod-export.json").string(); }
  // Writes the export at the profile's place with the given modification time (seconds since the epoch).
  std::string write_export(const json& data, double mtime = 1.7e9) {
    return write_text(data.dump(2), mtime);
  }
  // Takes raw text, so a test can also write an export that is not valid JSON. Returns the path of
  // the file.
  std::string write_text(const std::string& text, double mtime = 1.7e9) {
    fs::create_directories(fs::path(export_file()).parent_path());
    tmp.file("profile/DCS/wendral/mod-export.json", text);
    // Must follow the write, which would otherwise leave the current time on the file.
    set_mtime(export_file(), mtime);
    return export_file();
  }
  static void set_mtime(const std::string& path, double t) {
    // Sets access and modification time alike. The cast drops fractions: 1.7e9 + 0.5 becomes
    // 1700000000.
    struct utimbuf times {static_cast<time_t>(t), static_cast<time_t>(t)};
    ::utime(path.c_str(), &times);
  }
  // A plugin folder Mods/<kind>/<name> holding entry.lua, with the given time on both.
  std::string mod_folder(const std::string& kind, const std::string& name, double mtime = 1.6e9) {
    // With kind "aircraft" and name "MyJet" this is Mods/aircraft/MyJet/entry.lua under the
    // profile. The default time, 1.6e9, is older than the export's 1.7e9.
    std::string entry = tmp.file("profile/DCS/Mods/" + kind + "/" + name + "/entry.lua", "-- entry");
    set_mtime(entry, mtime);
    std::string dir = fs::path(entry).parent_path().string();
    // The folder's time is set after the entry is created, because adding a file to a folder
    // updates the folder's own time.
    set_mtime(dir, mtime);
    return dir;
  }

  test_support::ScopedEnv env;
  test_support::TempDir tmp;
  std::string profile, install;
};

// One plugin row of the export.
inline json plugin(const std::string& id, const std::string& dir, const json& version = "1.0",
                   const json& display = nullptr) {
  // The id stands both as the row's key and inside fields. Version and display are JSON values, so
  // a test can pass null or a number as well as text.
  return json{{"key", id},
              {"fields", {{"id", id}, {"version", version}, {"type", "aircraft"}, {"displayName", display},
                          {"dirName", dir}, {"developerName", nullptr}, {"state", "installed"}, {"applied", true}}},
              {"table_fields", json::array()}};
}

// A plane's aircraft row with one pylon carrying the given store.
inline json plane_row(const std::string& type, const std::string& origin, const std::string& clsid = "{MOD-TANK}") {
  // The values differ in type on purpose of the row's readers: max_velocity is null, V_max_h a
  // fraction and V_max the text "fast". In pylons, launchers and panelRadio the extra pair of
  // braces makes an array holding one object.
  return json{{"type", type},
              {"category", "plane"},
              {"origin", origin},
              {"MaxSpeed", 900},
              {"max_velocity", nullptr},
              {"V_max_h", 250.5},
              {"TACAN", false},
              {"TACAN_AA", false},
              {"tanker", false},
              {"livery_entry", nullptr},
              {"default_task", "CAP"},
              {"task_ids", json::array()},
              {"tasks", json::array()},
              {"pylons",
               {{{"index", 1},
                 {"number", 1},
                 {"launchers", {{{"CLSID", clsid}, {"required", false}, {"forbidden", true}}}}}}},
              {"panelRadio", {{{"index", 1}, {"name", "UHF"}, {"range", nullptr}, {"channels", 20}}}},
              {"definition", {{"wing_span", 10.0}, {"length", 15.0}, {"V_opt", 220}, {"V_max", "fast"}}}};
}

inline json unit_row(const std::string& type, const std::string& category, const std::string& origin,
                     json gates = json::object()) {
  // The display name is derived from the type, so "ModTank" shows as "ModTank (mod)".
  return json{{"type", type},          {"display", type + " (mod)"}, {"category", category},
              {"ed_category", nullptr}, {"origin", origin},          {"TACAN", false},
              {"gates", std::move(gates)}};
}

// The rows are taken by value and moved into the result. Countries default to an empty array but
// weapons to an empty object, since the two have different JSON shapes.
inline json export_of(const std::string& writedir, json plugins, json aircraft, json units,
                      json countries = json::array(), json weapons = json::object()) {
  return json{{"format", 1},          {"script_rev", 6},           {"dcs_version", "2.9.30.28536"},
              {"written_utc", "2026-12-19T08:00:00Z"},             {"writedir", writedir},
              {"plugins", std::move(plugins)}, {"aircraft", std::move(aircraft)}, {"units", std::move(units)},
              {"countries", std::move(countries)}, {"weapons", std::move(weapons)}};
}

}  // namespace mods_test
