// The server-version tool: the release number, the build's fingerprint (the running executable's SHA-256,
// hashed once per process at the first call) and the environment a support conversation opens with.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::version {

// The executable is read this many bytes at a time, never whole.
inline constexpr std::size_t CHUNK_BYTES = 1048576;

// Marks this process as the compiled server executable (the executable's own entry calls it).
void mark_compiled_binary();

// Where the image record comes from: whether the build marked itself compiled, the running executable's path
// and the file whose bytes are hashed.
struct ImageSource {
  std::optional<bool> compiled;  // nothing: the executable's file name decides
  std::string executable;
  std::string read_from;
};
// Tests only: answers from the given source (none: the running process) and forgets the fingerprint.
void set_image_source_for_tests(std::optional<ImageSource> source);

// {version, running_from, build_sha256, ...}: computed at the first call, the same record afterwards.
const nlohmann::ordered_json& running_image();

// The reply of get_server_version: the image record, then the install, version, terrain and platform facts.
nlohmann::ordered_json server_version();

// Registers get_server_version.
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::version
