// A save's temporary file removed when SIGTERM or SIGINT ends the process mid-save, and a file size limit a refusal.
#include "wendral/mission/open/save_interrupt.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace wendral {
namespace {

constexpr std::array<int, 2> SIGNALS = {SIGTERM, SIGINT};
std::array<char, 4096> held{};
volatile std::sig_atomic_t armed = 0;
std::array<struct sigaction, 2> previous{};
std::array<bool, 2> installed{};
struct sigaction size_limit_before {};
bool size_limit_taken = false;

void on_signal(int sig) {
  if (armed) ::unlink(held.data());
  armed = 0;
  for (std::size_t i = 0; i < SIGNALS.size(); ++i)
    if (SIGNALS[i] == sig) ::sigaction(sig, &previous[i], nullptr);
  ::raise(sig);  // delivered as the handler returns, to the action the process had
}

}  // namespace

RemovedIfInterrupted::RemovedIfInterrupted(const std::string& path) {
  if (armed || path.size() >= held.size()) return;
  std::memcpy(held.data(), path.c_str(), path.size() + 1);
  mine_ = true;
  for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    installed[i] = ::sigaction(SIGNALS[i], nullptr, &previous[i]) == 0 && previous[i].sa_handler != SIG_IGN &&
                   ::sigaction(SIGNALS[i], &action, nullptr) == 0;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  size_limit_taken = ::sigaction(SIGXFSZ, &ignore, &size_limit_before) == 0;
  armed = 1;
}

void RemovedIfInterrupted::release() {
  if (!mine_) return;
  armed = 0;
  for (std::size_t i = 0; i < SIGNALS.size(); ++i)
    if (installed[i]) ::sigaction(SIGNALS[i], &previous[i], nullptr);
  if (size_limit_taken) ::sigaction(SIGXFSZ, &size_limit_before, nullptr);
  size_limit_taken = false;
  mine_ = false;
}

}  // namespace wendral
