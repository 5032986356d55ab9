// The process entry, console commands, the assembly of the MCP server, the call wrapper and the wire names.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "mcp/json.h"
#include "mcp/server.h"

namespace wendral {

using mcp::json;

// Runs the process: a console command or the MCP server; returns the exit status.
int main(int argc, char** argv);
// What main() puts in place before any command: the mission model's rules, the type tables' fillers and the
// hooks between rooms.
void install_process_rules();

class SessionManager;

// The configured server and the one session pool its tools share.
struct App {
  std::unique_ptr<SessionManager> pool;
  std::unique_ptr<mcp::Server> server;
  App();
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();
};

// Builds the configured server; the reading set always, the writing set unless read-only.
App build_server(bool read_only = false);

// The session parameter's name on the wire.
inline constexpr const char* WIRE_SESSION_KEY = "mission_id";

// "session_id" as a whole word becomes "mission_id"; "Session Id" becomes "Mission Id".
std::string wire_text(const std::string& text);
// Keys and text values rewritten throughout (schemas).
json to_wire(const json& obj);
// Mapping keys rewritten throughout, text values untouched (results).
json keys_to_wire(const json& obj);
// Content blocks whose JSON text has a session_id key rewritten and re-indented.
json content_to_wire(const json& blocks);
// A call result rewritten for the wire.
mcp::CallResult result_to_wire(const mcp::CallResult& result);
// The same, taking the result over: what holds no session_id key is passed on as it is, without a copy.
mcp::CallResult result_to_wire(mcp::CallResult&& result);
// Rewrites every registered tool's schemas and description to the wire name.
void publish_wire_session_key(mcp::Server& server);
// Its two halves: one tool's schemas, and every tool's description.
void wire_schemas(mcp::Tool& tool);
void wire_descriptions(mcp::Server& server);

// Installs the call wrapper in front of the server's tool-call operation. A refusal by one of the `writing`
// tools that holds no closing sentence ("Nothing was changed.", or its verb's) ends with "Nothing was changed.",
// but the tools whose refusals are their own sentences (the drawing, resource, briefing picture and kneeboard
// tools, and set_mission_options).
void log_tool_calls(mcp::Server& server, std::set<std::string> writing = {});

// Whether a call of `tool` changes nothing (no mission, file nor setting), so that a cancel may stop it where it
// stands: a tool outside the writing set and none of the read-only server's tools that still change something.
bool changes_nothing(const std::set<std::string>& writing, const std::string& tool);

// The refusal `text` of the tool `tool` as the caller reads it: closed as log_tool_calls closes it.
std::string closed_refusal(const std::set<std::string>& writing, const std::string& tool, std::string text);

// The name of an internal fault's kind when `cause` is one ("missing key", ...), else nothing.
struct FaultKind {
  std::string name;
  std::string text;
};
std::optional<FaultKind> internal_fault_kind(std::exception_ptr cause);

// The defect sentence for a fault inside a tool.
std::string internal_error(const std::string& tool, const FaultKind& fault);

}  // namespace wendral
