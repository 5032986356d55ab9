// Writes and removes wendral's entry in Claude Desktop's configuration files and tells whether Claude Desktop is installed.
#pragma once

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::mcp_registrar {

inline constexpr std::string_view SERVER_NAME = "wendral";
inline constexpr int CLAUDE_NOT_FOUND = 3;
inline constexpr std::string_view START_MENU_CONNECT = "Connect wendral to Claude";
inline constexpr std::string_view NOT_FOUND_NOTE =
    "Claude Desktop was not found on this PC. Install Claude Desktop and open it once, then run "
    "'Connect wendral to Claude' from the Start menu.";

// Per-user folders. APPDATA and LOCALAPPDATA decide when set; otherwise AppData\Roaming and
// AppData\Local under USERPROFILE; without either (a Linux desktop), the XDG folders:
// $XDG_CONFIG_HOME or ~/.config for the roaming one, $XDG_DATA_HOME or ~/.local/share for the local one.
std::filesystem::path roaming_appdata();
std::filesystem::path localappdata();

// Claude\claude_desktop_config.json under the roaming folder.
std::filesystem::path classic_config_path();
// LocalCache/Roaming/Claude/claude_desktop_config.json of every Packages/Claude_* folder that has that folder.
std::vector<std::filesystem::path> packaged_config_paths();
// claude_desktop_config.json inside every folder under Claude-Data in the local folder.
std::vector<std::filesystem::path> relocated_config_paths();
// Classic, then packaged, then relocated.
std::vector<std::filesystem::path> all_config_paths();

// A configuration file as read from disk.
struct ConfigFile {
  enum class State {
    Missing,      // no file: counts as new
    Unreadable,   // exists, but the operating system will not read it
    Unparseable,  // read, but not JSON, not an object, or not kept exactly by a rewrite
    Object,
  };
  State state = State::Missing;
  std::string text;                 // the bytes as read (Unparseable, Object)
  nlohmann::ordered_json object;    // the parsed object (Object)
  std::string reason;               // why it is Unreadable
};
ConfigFile read_config(const std::filesystem::path& path);

// The file's object; an empty object when the file cannot be read; nothing when it is not a JSON object.
std::optional<nlohmann::ordered_json> load(const std::filesystem::path& path);

// Sets wendral's entry in one file, backing up an existing file first; true when the file was written.
// A file that exists but was not read and parsed as an object is never overwritten.
bool write_entry(const std::filesystem::path& path, const std::string& executable,
                 std::ostream& out = std::cout, std::ostream& err = std::cerr);

// The console sub-commands. Each returns the process exit status. (`register` is a C++ keyword, hence `register_`.)
// `executable`: the path to register; nothing or empty registers the running program.
int register_(const std::optional<std::string>& executable = std::nullopt,
              std::ostream& out = std::cout, std::ostream& err = std::cerr);
int unregister(std::ostream& out = std::cout, std::ostream& err = std::cerr);
bool claude_found();
int claude_found_exit(std::ostream& out = std::cout);
int connect(const std::optional<std::string>& executable = std::nullopt,
            std::ostream& out = std::cout, std::ostream& err = std::cerr);

}  // namespace wendral::mcp_registrar
