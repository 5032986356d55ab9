// What the handling of one request may ask of that request while it runs, however deep: whether it was cancelled,
// and where its progress goes. The context is a scoped value of the thread that works for the request (and of the
// threads on_threads lends it), installed by a CallScope and read by checkpoint() and report_progress().
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mcp/json.h"

namespace mcp {

// Thrown by checkpoint() in a call that was cancelled and may stop: the call ends, and its request is not
// answered.
struct Cancelled : std::runtime_error {
  Cancelled() : std::runtime_error("the request was cancelled") {}
};

class CallContext {
 public:
  // Sends one notification's message (a whole JSON-RPC notification).
  using Send = std::function<void(const json& notification)>;
  // How long after the last report sent the next one may be sent.
  static constexpr std::chrono::milliseconds kProgressInterval{250};

  // `stoppable`: the call changes nothing, so that a cancel may end it where it stands; `progress_token`: the
  // token the request gave for its progress (none: no report is sent); `spacing`: the time between two reports
  // (kProgressInterval but in tests that watch every report a call makes).
  CallContext(bool stoppable, std::optional<json> progress_token, Send send,
              std::chrono::milliseconds spacing = kProgressInterval);
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

  // Marks the request cancelled (from any thread).
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  bool stoppable() const { return stoppable_; }
  // Whether the call should end now: it was cancelled and may stop.
  bool stopping() const { return stoppable_ && cancelled(); }
  // Reports that `done` of `total` (when known) is done, in the words of `message`: sent as a progress
  // notification when the request gave a token and is not cancelled, `done` is past the last report sent, and
  // the spacing has passed since the last report sent (the first is sent at once, and so is the end: `done`
  // at `total`).
  void progress(double done, std::optional<double> total, std::string_view message);
  // Reports that `part` (0 to 1) of the step after the last report is done: as progress() of that report's `done`
  // and `part`, with its total and its words. For a step that runs for long on its own.
  void progress_within(double part);
  // Reports the end of a call carried out, as the last thing before its reply: the last report made, at its total,
  // when it had one and the end was not reported yet (a call's reply may take long to build after its last step).
  void finish();

 private:
  std::atomic<bool> cancelled_{false};
  const bool stoppable_;
  const std::optional<json> token_;
  const Send send_;
  const std::chrono::milliseconds spacing_;
  std::mutex mutex_;  // the reports below, made from any of the call's threads
  std::chrono::steady_clock::time_point next_;
  std::optional<double> last_;  // the last report sent
  // The last report made, sent or not: the step progress_within() reports a part of.
  double step_ = 0;
  std::optional<double> total_;
  std::string message_;
  void send_locked(double done);
};

// The context of the request this thread works for; null outside one.
CallContext* current_call();

// Installs a context for the rest of the scope on this thread, restoring the one before it at its end.
class CallScope {
 public:
  explicit CallScope(CallContext* context);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  CallContext* outer_;
};

// Throws Cancelled when the request this thread works for was cancelled and its call may stop; otherwise nothing.
inline void checkpoint() {
  if (CallContext* c = current_call(); c && c->stopping()) throw Cancelled();
}

// The current request's progress (CallContext::progress, progress_within); nothing outside a request.
inline void report_progress(double done, std::optional<double> total, std::string_view message) {
  if (CallContext* c = current_call()) c->progress(done, total, message);
}
inline void report_progress_within(double part) {
  if (CallContext* c = current_call()) c->progress_within(part);
}

}  // namespace mcp
