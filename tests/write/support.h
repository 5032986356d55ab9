// Shared helpers of the writing-tool tests: a built server, fixture missions opened into its pool, tool calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "kestrix/lua_table.h"
#include "kestrix/mission.h"
#include "kestrix/terrain.h"
#include "mcp/json.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/server/server.h"
#include "wendral/mission/open/sessions.h"

namespace write_test {

namespace fs = std::filesystem;
using mcp::json;

inline fs::path fixture(const std::string& name) { return fs::path(WENDRAL_SHARED_FIXTURES) / "miz" / name; }

#define SKIP_WITHOUT_FIXTURE(name)                                                   \
  if (!std::filesystem::exists(write_test::fixture(name))) GTEST_SKIP() << "no shared fixture " << (name)

// A server with the writing set, and the answer of one tool call: the reply object, or the refusal text.
struct Call {
  bool refused = false;
  std::string text;
  json reply;
};

class Server {
 public:
  Server() : app_(wendral::build_server(false)) {}

  wendral::SessionManager& pool() { return *app_.pool; }
  mcp::Server& server() { return *app_.server; }

  // Opens a shared fixture mission into the pool; answers its session id.
  std::string open(const std::string& name) { return pool().open(fixture(name).string()).session_id; }

  std::string add(std::shared_ptr<kestrix::Mission> mission) {
    wendral::Session s;
    s.session_id = pool().new_id();
    s.mission = std::move(mission);
    return pool().add(std::move(s)).session_id;
  }

  wendral::Session& session(const std::string& id) { return pool().get(id); }

  Call call(const std::string& tool, json arguments) {
    json request = {{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "tools/call"},
                    {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
    json reply = server().handle(request);
    Call out;
    const json& result = reply["result"];
    out.text = result["content"].empty() ? "" : result["content"][0]["text"].get<std::string>();
    out.refused = result.value("isError", false);
    const std::string prefix = "Error executing tool " + tool + ": ";
    if (out.refused && out.text.rfind(prefix, 0) == 0) out.text = out.text.substr(prefix.size());
    if (!out.refused) out.reply = json::parse(out.text);
    return out;
  }

  // Saves the session's mission to a temporary file and opens that file again into a new session.
  std::string save_and_reopen(const std::string& id) {
    fs::path path = fs::temp_directory_path() / ("wendral-write-" + std::to_string(::getpid()) + "-" + id + ".miz");
    pool().save(id, path.string());
    std::string again = pool().open(path.string()).session_id;
    fs::remove(path);
    return again;
  }

 private:
  wendral::App app_;
};

// Everything a save of the session would write, with the session's unsaved mark, the start-time flag and
// the map's airbase owners: two equal answers mean the mission did not change.
inline std::string saved_state(wendral::Session& session) {
  const kestrix::Mission& m = *session.mission;
  std::string out = kestrix::dumps(kestrix::Value(wendral::model_rules::mission_table(m)), "mission", 1);
  out += kestrix::dumps(kestrix::Value(m.options), "options", 1);
  out += kestrix::dumps(kestrix::Value(m.warehouses), "warehouses", 1);
  for (const auto& [language, table] : m.archive.dictionaries)
    out += kestrix::dumps(kestrix::Value(table), "dictionary_" + language, 1);
  if (m.terrain)
    for (const auto& a : m.terrain->airport_list()) out += std::to_string(a->id) + "=" + a->coalition + "\n";
  out += "dirty=" + std::to_string(session.dirty) + "\n";
  out += "modified_time=" + std::string(m.bookkeeping.modified_time ? (*m.bookkeeping.modified_time ? "1" : "0") : "-");
  return out;
}

// A value under a path of text keys and integer indexes in a tree, or null.
inline const kestrix::Value* at(const kestrix::TableRef& root, std::initializer_list<kestrix::Key> path) {
  const kestrix::Value* v = nullptr;
  const kestrix::Table* t = root.get();
  for (const kestrix::Key& k : path) {
    if (!t) return nullptr;
    v = t->find(k);
    if (!v) return nullptr;
    t = v->table();
  }
  return v;
}

}  // namespace write_test
