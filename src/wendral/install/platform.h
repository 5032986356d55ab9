// The small layer over the operating system: environment, registry, version resource, files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace wendral::platform {

// A variable of the process environment, exactly as named; nothing when unset.
std::optional<std::string> env(std::string_view name);

// A variable looked up without regard to the case of its name (the exact name first).
std::optional<std::string> env_any_case(std::string_view name);

// A filesystem path from UTF-8 text, and back.
std::filesystem::path fs_path(const std::string& utf8);
std::string utf8_text(const std::filesystem::path& p);

// Existence tests that count a folder that cannot be examined, or a path holding a NUL, as absent.
bool is_dir(const std::string& path);
bool is_file(const std::string& path);
bool exists(const std::string& path);  // a folder or a file

// The process's working folder as UTF-8 text.
std::string current_dir();

// Deletes one file (never a folder); false on any operating-system error or a path holding a NUL.
bool remove_file(const std::string& path);
// The same, with the operating system's error in ec when it fails.
bool remove_file(const std::string& path, std::error_code& ec);

// Replaces a file's content in one step: the bytes go to a new temporary file in the same folder,
// which is then renamed over the file's name. A failure leaves the file as it was and no temporary
// file behind; a link standing at the name is replaced, never written through. Throws
// std::filesystem::filesystem_error.
void replace_file(const std::string& path, std::string_view bytes);

// The running executable: its full path, and the name under which its bytes can be read (on Linux the
// process's own image, which stays readable when the file is replaced meanwhile).
struct RunningExecutable {
  std::string path;
  std::string read_from;
};
RunningExecutable running_executable();

// The operating system's name and release, joined by one blank.
std::string os_name_and_release();

// One registry value as text, read only, in the registry view of the process ("HKCU" or "HKLM").
// Nothing when the platform has no registry or on any error.
std::optional<std::string> registry_value(std::string_view hive, std::string_view key,
                                          std::string_view value);

// Tests only: answers registry reads from the given function until reset with an empty one.
using RegistryReader = std::function<std::optional<std::string>(
    std::string_view hive, std::string_view key, std::string_view value)>;
void set_registry_for_tests(RegistryReader reader);

// The 13 words of an executable's fixed file version information, or nothing.
struct FixedFileInfo {
  std::uint32_t words[13];
  std::uint32_t file_version_ms() const { return words[2]; }
  std::uint32_t file_version_ls() const { return words[3]; }
};
std::optional<FixedFileInfo> file_version_info(const std::string& path);

}  // namespace wendral::platform
