// How JSON-RPC messages come in and go out: one interface, with the standard input and output form.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "mcp/limits.h"

namespace mcp {

class Transport {
 public:
  virtual ~Transport() = default;
  // The next message's text, or nothing when the input has ended.
  virtual std::optional<std::string> read() = 0;
  // Sends one message's text.
  virtual void write(const std::string& message) = 0;
  // Set when the line read() answered last was past the transport's bound on a line: that line was dropped as it
  // came in, read() answered an empty text for it, and this holds what the line was (its length, and the id its
  // ends show, when they show one).
  struct Dropped {
    std::size_t bytes = 0;
    std::string head;  // the line's first bytes
    std::string tail;  // and its last
  };
  virtual const std::optional<Dropped>& dropped() const {
    static const std::optional<Dropped> none;
    return none;
  }
};

// Newline-delimited JSON messages on file descriptors (standard input and output by default). A line longer than
// `max_line` bytes (kMaxRequestBytes unless given) is dropped as it comes in (dropped() then says so).
class StdioTransport : public Transport {
 public:
  StdioTransport(int in_fd = 0, int out_fd = 1, std::size_t max_line = kMaxRequestBytes);
  std::optional<std::string> read() override;
  void write(const std::string& message) override;
  const std::optional<Dropped>& dropped() const override { return dropped_; }

 private:
  int in_fd_;
  int out_fd_;
  std::size_t max_line_;
  std::string buffer_;
  bool eof_ = false;
  std::optional<Dropped> dropped_;
};

}  // namespace mcp
