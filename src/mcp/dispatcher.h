// The requests in flight between the channel and the server: the channel is read on a thread of its own while one
// worker answers the requests one at a time, in the order they came. A ping is answered at once whatever runs, a
// cancel reaches its request when it arrives, and every message leaves whole, one at a time.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/call_context.h"
#include "mcp/json.h"
#include "mcp/json_reader.h"
#include "mcp/transport.h"

namespace mcp {

class Server;

// The rank of a log level of the protocol (debug 0 … emergency 7), or nothing for a word that is none.
std::optional<int> log_level_rank(std::string_view level);

class Dispatcher {
 public:
  Dispatcher(Server& server, Transport& transport);
  // Serves until the transport's input ends and every request read before it is answered.
  void run();

 private:
  // A message read and waiting for the worker.
  struct Waiting {
    ReadMessage read;
    std::string key;                       // its id's text, for a request the dispatcher follows
    std::shared_ptr<CallContext> context;  // for such a request
    std::string tool;                      // the tool a tools/call names
  };
  // Takes a message the channel brought: answers a ping, passes a cancel to its request, queues the rest.
  void take(ReadMessage read);
  void cancel(const json& request_id);
  // The worker: answers what waits, in turn, until the input has ended and nothing waits.
  void work();
  void answer(Waiting& waiting);
  // Sends one message's text whole.
  void send(const std::string& text);

  Server& server_;
  Transport& transport_;
  std::mutex mutex_;  // the queue, the requests in flight, the end of the input
  std::condition_variable ready_;
  std::deque<Waiting> queue_;
  std::map<std::string, std::shared_ptr<CallContext>> in_flight_;  // by id text: waiting or running
  bool ended_ = false;
  bool worker_ = false;  // the worker runs on a thread of its own (otherwise each message is answered as read)
  std::mutex write_mutex_;
};

}  // namespace mcp
