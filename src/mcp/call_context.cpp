// The scoped context of the request a thread works for: its cancel flag and its progress reports.
#include "mcp/call_context.h"

#include <algorithm>
#include <utility>

namespace mcp {
namespace {

thread_local CallContext* t_current = nullptr;

}  // namespace

CallContext::CallContext(bool stoppable, std::optional<json> progress_token, Send send,
                         std::chrono::milliseconds spacing)
    : stoppable_(stoppable),
      token_(std::move(progress_token)),
      send_(std::move(send)),
      spacing_(spacing),
      next_(std::chrono::steady_clock::now()) {}

void CallContext::progress(double done, std::optional<double> total, std::string_view message) {
  // A cancelled request's client listens for its progress no more.
  if (!token_ || !send_ || cancelled()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  step_ = done;
  total_ = total;
  message_ = message;
  send_locked(done);
}

void CallContext::progress_within(double part) {
  if (!token_ || !send_ || cancelled()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  send_locked(step_ + std::clamp(part, 0.0, 0.99));
}

void CallContext::finish() {
  if (!token_ || !send_ || cancelled()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (total_ && !(last_ && *last_ >= *total_)) send_locked(*total_);
}

void CallContext::send_locked(double done) {
  const auto now = std::chrono::steady_clock::now();
  // The report of the call's end goes whenever it comes: the client hears that the call got there.
  const bool end = total_ && done >= *total_;
  if ((now < next_ && !end) || (last_ && done <= *last_)) return;
  next_ = now + spacing_;
  last_ = done;
  json params = {{"progressToken", *token_}, {"progress", done}};
  if (total_) params["total"] = *total_;
  params["message"] = message_;
  // Sent under the lock, so that reports from the call's threads leave in the order of their values.
  send_({{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", std::move(params)}});
}

CallContext* current_call() { return t_current; }

CallScope::CallScope(CallContext* context) : outer_(t_current) { t_current = context; }

CallScope::~CallScope() { t_current = outer_; }

}  // namespace mcp
