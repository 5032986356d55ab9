// The session pool: every open mission, held in memory under a short session id.
#include "wendral/sessions.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "wendral/pyfmt.h"

namespace wendral {

// Searches from the front, so the first match wins. The reference stays valid until close removes
// that session.
Session& SessionManager::get(const std::string& session_id) {
  for (auto& s : sessions_)
    if (s->session_id == session_id) return *s;
  throw NotInMission("session_id " + pyfmt::repr(session_id) +
                     " is not an open mission: open_miz or new_miz opens one, and list_sessions lists those open.");
}

// Destroys the Session object too, so references and pointers to it from get, list or add dangle
// afterwards. The remaining sessions keep their order.
void SessionManager::close(const std::string& session_id) {
  sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                 [&](const auto& s) { return s->session_id == session_id; }),
                  sessions_.end());
}

std::vector<Session*> SessionManager::list() {
  std::vector<Session*> out;
  for (auto& s : sessions_) out.push_back(s.get());
  return out;
}

Session& SessionManager::add(Session session) {
  // Each Session is its own heap object, so its address holds when the vector grows. Its id must
  // already be unique, as new_id makes it.
  sessions_.push_back(std::make_unique<Session>(std::move(session)));
  return *sessions_.back();
}

std::string SessionManager::new_id() const {
  for (;;) {
    unsigned char bytes[4];
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the loop continues where the last read
    // stopped.
    while (got < sizeof bytes) {
      ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
      if (n < 0) throw std::runtime_error("the system's random source could not be read");
      got += static_cast<size_t>(n);
    }
    // Eight digits and the closing NUL: bytes 0a ff 00 1c give "0aff001c".
    char id[9];
    std::snprintf(id, sizeof id, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
    // This check does not reserve the id; it counts as taken only once add stores a session under
    // it.
    bool taken = std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& s) { return s->session_id == id; });
    if (!taken) return id;
  }
}

}  // namespace wendral
