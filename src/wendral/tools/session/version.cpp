// The server-version tool.
#include "wendral/tools/session/version.h"


#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_version.h"
#include "wendral/install/platform.h"
#include "wendral/install/user_paths.h"
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/text/file_digest.h"

#ifndef WENDRAL_SOURCE_ROOT
// Used when the build does not define the root. The dot is resolved when the program runs, so
// source_root then shows the working directory of the process.
#define WENDRAL_SOURCE_ROOT "."
#endif

namespace wendral::tools::version {
namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char* kCheckoutNote =
    "running from a source checkout, so there is no compiled artifact to fingerprint. This will never match a "
    "staged build's hash, and that is expected rather than a mismatch.";

// Read only when the fingerprint is computed, so setting it after the first running_image call has
// no effect on the cached answer.
bool g_compiled = false;
// When set, it replaces everything running_source would find out, including the compiled flag.
std::optional<ImageSource> g_source;
// Null until the first request. It holds only what describes the executable; the installation
// details are looked up anew on each call.
std::unique_ptr<json> g_fingerprint;

ImageSource running_source() {
  ImageSource s;
  // The field is left unset, not set to false, when the flag is off: unset means "not declared",
  // and compute_image then goes by the executable's name.
  if (g_compiled) s.compiled = true;
  const platform::RunningExecutable exe = platform::running_executable();
  s.executable = exe.path;
  s.read_from = exe.read_from;
  return s;
}

// The SHA-256 of the file in lower-case hexadecimal, read in fixed chunks; nothing with the error's text
// when the file cannot be opened or read.
std::optional<std::string> hash_file(const std::string& path, std::string& error) {
  const file_digest::Digest digest = file_digest::of_file(platform::fs_path(path));
  if (!digest) {
    error = digest.error;
    return std::nullopt;
  }
  return digest.hex();
}

// Tests the file name alone, ignoring letter case and folders: "/opt/Wendral-server" matches,
// "/opt/wendral/python" does not. The cast to unsigned char matters because tolower is undefined
// for negative values.
bool starts_with_wendral(const std::string& executable) {
  std::string name = dcs_paths::last_component(executable);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.rfind("wendral", 0) == 0;
}

json compute_image(const ImageSource& source) {
  // Either sign is enough. An explicit false therefore does not overrule a file name that begins
  // with "wendral".
  const bool compiled = source.compiled.value_or(false) || starts_with_wendral(source.executable);
  json out = json::object();
  out["version"] = WENDRAL_VERSION;
  out["running_from"] = compiled ? "compiled binary" : "source checkout";
  if (compiled) {
    std::string error;
    // The bytes come from read_from, while the error text and the "executable" key use the path in
    // executable. The two are kept apart because the place to read the image from may differ from
    // the path to show.
    std::optional<std::string> sha = hash_file(source.read_from, error);
    if (sha) {
      out["build_sha256"] = *sha;
    } else {
      // The key stays present as null, so a client can test it in each case and look to the
      // neighbouring key for the reason.
      out["build_sha256"] = nullptr;
      out["build_sha256_error"] = "could not read " + dcs_paths::last_component(source.executable) + ": " + error;
    }
    out["executable"] = source.executable;
  } else {
    out["build_sha256"] = nullptr;
    out["build_sha256_note"] = kCheckoutNote;
    std::error_code ec;
    // The weakly canonical form accepts a path whose last parts do not exist. If it still fails,
    // the configured text is given as it stands.
    fs::path root = fs::weakly_canonical(fs::path(WENDRAL_SOURCE_ROOT), ec);
    out["source_root"] = ec ? std::string(WENDRAL_SOURCE_ROOT) : root.string();
  }
  return out;
}

std::string runtime_text() {
  std::string compiler;
#if defined(__clang__)
  // Clang is tested first because it also defines __GNUC__ and would otherwise be reported as GCC.
  compiler = std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
  compiler = std::string("GCC ") + __VERSION__;
#elif defined(_MSC_VER)
  compiler = "MSVC " + std::to_string(_MSC_VER);
#endif
  std::string text = "C++ " + std::to_string(__cplusplus);
  // With __cplusplus at 201703 and GCC this gives "C++ 201703 (GCC ...)"; an unrecognised compiler
  // leaves the brackets out.
  if (!compiler.empty()) text += " (" + compiler + ")";
  return text;
}

constexpr const char* kDoc =
    "Which build of wendral is answering, with its fingerprint and the environment it runs in.\n\n"
    "Call this first when reporting or investigating a defect, and whenever a fix is supposed to have landed: it "
    "is the only way to tell a current build from a stale one, because the version number is typed by hand and "
    "stays the same while the build changes. build_sha256 is the compiled executable's own SHA-256; a hash that "
    "does not match the one quoted when the build was handed over means a different executable is under test, and "
    "a defect found may already be fixed.\n\n"
    "Returns:\n"
    "- version: the release number.\n"
    "- running_from: \"compiled binary\" or \"source checkout\".\n"
    "- build_sha256: the executable's SHA-256 (64 hexadecimal digits); null from a source checkout (then "
    "build_sha256_note and source_root) or when the executable could not be read (then build_sha256_error).\n"
    "- executable: the running executable's path (compiled binary only).\n"
    "- dcs_install: the DCS World install in use, or null (none found, or several and none chosen); "
    "dcs_install_error when finding it failed.\n"
    "- dcs_version: the installed game's version against the version wendral's data was taken from, as "
    "dcs_install_report gives it; dcs_version_error when that failed.\n"
    "- terrain_packs and terrain_packs_installed: how many maps have their terrain pack installed, and which; "
    "terrain_packs_error when they could not be listed.\n"
    "- runtime and platform: what the server runs on.\n\n"
    "After the call, when the user is reporting a defect, quote version and the first 12 characters of "
    "build_sha256 back to them, since that is what makes a report reproducible.";

}  // namespace

// Must be called before the first running_image, since it does not clear a fingerprint already
// computed.
void mark_compiled_binary() { g_compiled = true; }

// Dropping the cache makes the next request use the new source; passing no value goes back to the
// running executable. References obtained earlier from running_image become invalid.
void set_image_source_for_tests(std::optional<ImageSource> source) {
  g_source = std::move(source);
  g_fingerprint.reset();
}

// The file is hashed at most once per process unless the source is replaced, so a later change to
// it on disk does not show in the answer.
const json& running_image() {
  if (!g_fingerprint) g_fingerprint = std::make_unique<json>(compute_image(g_source ? *g_source : running_source()));
  return *g_fingerprint;
}

json server_version() {
  // This is a copy, so the keys added below do not end up in the cached fingerprint. Each lookup
  // has its own try block, and one that fails costs only its own part of the answer.
  json out = running_image();
  try {
    auto dir = dcs_paths::find_install_dir();
    // Null without dcs_install_error means that no single installation was settled on; null with
    // it means the search itself failed.
    out["dcs_install"] = dir ? json(*dir) : json(nullptr);
  } catch (const std::exception& e) {
    out["dcs_install"] = nullptr;
    out["dcs_install_error"] = e.what();
  }
  try {
    out["dcs_version"] = dcs_version::block().to_json();
  } catch (const std::exception& e) {
    out["dcs_version"] = nullptr;
    out["dcs_version_error"] = e.what();
  }
  try {
    std::vector<std::string> names = terrain_packs::installed_theaters();
    out["terrain_packs"] = names.size();
    out["terrain_packs_installed"] = names;
  } catch (const std::exception& e) {
    // On failure only the count is set to null; terrain_packs_installed is left out.
    out["terrain_packs"] = nullptr;
    out["terrain_packs_error"] = e.what();
  }
  out["runtime"] = runtime_text();
  out["platform"] = platform::os_name_and_release();
  return out;
}

// The session manager is unnamed because the tool needs no open mission; the parameter only keeps
// the signature.
void register_(mcp::Server& server, SessionManager&) {
  server.add_tool("get_server_version", kDoc, {}, mcp::types::dict(), [](json&) -> json { return server_version(); });
}

}  // namespace wendral::tools::version
