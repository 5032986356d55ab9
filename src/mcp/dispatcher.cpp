// The requests in flight: the channel read beside the one worker that answers them, their cancels and progress.
#include "mcp/dispatcher.h"

#include <array>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "mcp/json_writer.h"
#include "mcp/limits.h"
#include "mcp/server.h"

namespace mcp {
namespace {

constexpr std::array<std::string_view, 8> kLogLevels = {"debug",    "info",     "notice", "warning",
                                                         "error",    "critical", "alert",  "emergency"};

// The text a request's id is followed by, or empty for a message that is no request with an id a reply carries.
std::string request_key(const json& message) {
  if (!message.contains("id") || !message.contains("method")) return "";
  const json& id = message["id"];
  if (!(id.is_string() && id.get_ref<const std::string&>().size() <= kMaxIdBytes) && !id.is_number_integer()) return "";
  return json_text(id);
}

// The method a message names, or empty.
std::string method_of(const json& message) {
  const auto it = message.find("method");
  return it != message.end() && it->is_string() ? it->get<std::string>() : "";
}

// The member `key` of the message's params, or null.
const json* param(const json& message, const char* key) {
  const auto params = message.find("params");
  if (params == message.end() || !params->is_object()) return nullptr;
  const auto it = params->find(key);
  return it == params->end() ? nullptr : &*it;
}

// The progress token a request gave in its params' _meta: a text or any number (41, -7, 1.5, 1e3), kept as read so
// that every report carries it back. A number past a double's range (1e999) reads as infinite and would be written
// back as null, which names no token: it is none.
std::optional<json> progress_token(const json& message) {
  const json* meta = param(message, "_meta");
  if (!meta || !meta->is_object()) return std::nullopt;
  const auto token = meta->find("progressToken");
  if (token == meta->end() || !(token->is_string() || token->is_number())) return std::nullopt;
  if (token->is_number_float() && !std::isfinite(token->get<double>())) return std::nullopt;
  return *token;
}

// The answer to a message its answering failed on (what the server's own answering does not catch: no memory).
json internal_error(const std::exception& e) {
  return {{"jsonrpc", "2.0"},
          {"id", nullptr},
          {"error", {{"code", -32603}, {"message", std::string("Internal error: ") + e.what()}}}};
}

// Whether a tool call's reply says the call was carried out: a result that is no error.
bool carried_out(const json& reply) {
  if (!reply.is_object()) return false;
  const auto result = reply.find("result");
  return result != reply.end() && result->is_object() && !result->value("isError", false);
}

}  // namespace

std::optional<int> log_level_rank(std::string_view level) {
  for (std::size_t i = 0; i < kLogLevels.size(); ++i)
    if (kLogLevels[i] == level) return static_cast<int>(i);
  return std::nullopt;
}

Dispatcher::Dispatcher(Server& server, Transport& transport) : server_(server), transport_(transport) {}

void Dispatcher::run() {
  std::thread worker;
  // Set before the worker starts, which reads it: a worker that found it unset would end at once.
  worker_ = true;
  try {
    worker = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread to be had: each message is answered as it is read, as the worker would.
    worker_ = false;
  }
  // However the reading ends, the worker answers what was read before it, and is joined.
  struct Ending {
    Dispatcher& d;
    std::thread& worker;
    ~Ending() {
      {
        std::lock_guard<std::mutex> lock(d.mutex_);
        d.ended_ = true;
      }
      d.ready_.notify_all();
      if (worker.joinable()) worker.join();
    }
  } ending{*this, worker};
  while (auto line = transport_.read()) {
    if (const auto& dropped = transport_.dropped()) {
      send(server_.dropped_line_text(*dropped));
      continue;
    }
    if (line->find_first_not_of(" \t\r\n") == std::string::npos) continue;
    take(read_message(*line));
    if (!worker_) work();
  }
}

void Dispatcher::take(ReadMessage read) {
  Waiting waiting;
  if (read.parsed && !read.refusal && read.message.is_object()) {
    const json& message = read.message;
    const std::string method = method_of(message);
    if (method == "ping" && message.contains("id")) {
      // Answered here, at once: a ping touches nothing the worker holds.
      json reply;
      try {
        reply = server_.handle(std::move(read.message));
      } catch (const std::exception& e) {
        reply = internal_error(e);
      }
      send(json_text(reply));
      return;
    }
    if (method == "notifications/cancelled" && !message.contains("id")) {
      if (const json* id = param(message, "requestId")) cancel(*id);
      return;
    }
    waiting.key = request_key(message);
    if (!waiting.key.empty()) {
      if (method == "tools/call")
        if (const json* name = param(message, "name"); name && name->is_string()) waiting.tool = name->get<std::string>();
      const bool stoppable = !waiting.tool.empty() && server_.stops_when_cancelled(waiting.tool);
      waiting.context = std::make_shared<CallContext>(stoppable, progress_token(message),
                                                      [this](const json& notification) { send(json_text(notification)); });
    }
  }
  waiting.read = std::move(read);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting.context) in_flight_[waiting.key] = waiting.context;
    queue_.push_back(std::move(waiting));
  }
  ready_.notify_one();
}

void Dispatcher::cancel(const json& request_id) {
  if (!request_id.is_string() && !request_id.is_number_integer()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // A request unknown or already answered: nothing to cancel.
  if (const auto it = in_flight_.find(json_text(request_id)); it != in_flight_.end()) it->second->cancel();
}

void Dispatcher::work() {
  for (;;) {
    Waiting waiting;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return !queue_.empty() || ended_ || !worker_; });
      if (queue_.empty()) return;
      waiting = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      answer(waiting);
    } catch (const std::exception&) {
      // No memory left to answer it with (answer() answers every other failure): the next one may have.
    }
  }
}

void Dispatcher::answer(Waiting& waiting) {
  // Whether the request was cancelled, deciding it once: a request no longer in flight is cancelled no more.
  auto cancelled_and_done = [this, &waiting] {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = in_flight_.find(waiting.key); it != in_flight_.end() && it->second == waiting.context)
      in_flight_.erase(it);
    return waiting.context->cancelled();
  };
  // A request cancelled while it waited is never carried out, nor answered.
  if (waiting.context && waiting.context->cancelled() && cancelled_and_done()) return;
  json reply;
  std::string text;
  {
    const CallScope scope(waiting.context.get());
    try {
      text = server_.answer(waiting.read, reply);
      if (waiting.context && carried_out(reply)) waiting.context->finish();
    } catch (const std::exception& e) {
      reply = internal_error(e);
      text = json_text(reply);
    }
  }
  if (!waiting.context || !cancelled_and_done()) {
    if (!text.empty()) send(text);
    return;
  }
  // Cancelled while it ran: no answer. A call that may not stop ran to its end, and the client tells its user it
  // was cancelled whatever it did: one that was carried out says so in the log.
  if (waiting.tool.empty() || waiting.context->stoppable() || !carried_out(reply)) return;
  const std::optional<int> warning = log_level_rank("warning");
  if (!server_.logs_at(*warning)) return;
  json params = {{"level", "warning"},
                 {"logger", server_.name()},
                 {"data", "The call of " + waiting.tool + " (request " + waiting.key +
                              ") was cancelled while it ran, but a call that changes a mission, a file or a setting "
                              "runs to its end once begun: it was carried out, and what it changed stands."}};
  send(json_text(json{{"jsonrpc", "2.0"}, {"method", "notifications/message"}, {"params", std::move(params)}}));
}

void Dispatcher::send(const std::string& text) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  transport_.write(text);
}

}  // namespace mcp
