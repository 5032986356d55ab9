// The session pool: every open mission, held in memory under a short session id.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mcp/json.h"
#include "wendral/errors.h"

namespace kestrix {
class Mission;
}

namespace wendral {

using mcp::json;

// The refusal for a session id that is not open, or an object the mission does not hold.
struct NotInMission : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "NotInMission"; }
};

struct Session {
  std::string session_id;
  std::shared_ptr<kestrix::Mission> mission;
  std::optional<std::string> source_path;
  bool dirty = false;
  json skipped_content = json::array();
  json unknown_types = json::array();
  json repaired = json::array();
  json repaired_on_save = json::array();
  json warnings_on_save = json::array();
  json unmodelled_keys = json::object();
};

class SessionManager {
 public:
  SessionManager() = default;
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // The session under exactly this id; NotInMission when none is open.
  Session& get(const std::string& session_id);
  // Removes the session; an id that is not open is no error.
  void close(const std::string& session_id);
  // Every open session, in the order they were registered.
  std::vector<Session*> list();
  // Registers a complete session under its id (the last step of opening or creating one).
  Session& add(Session session);
  // An id no open session has: eight lower-case hexadecimal characters from the system's secure source.
  std::string new_id() const;

 private:
  std::vector<std::unique_ptr<Session>> sessions_;
};

}  // namespace wendral
