// How JSON-RPC messages come in and go out: one interface, with the standard input and output form.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace mcp {

class Transport {
 public:
  virtual ~Transport() = default;
  // The next message's text, or nothing when the input has ended.
  virtual std::optional<std::string> read() = 0;
  // Sends one message's text.
  virtual void write(const std::string& message) = 0;
};

// Newline-delimited JSON messages on file descriptors (standard input and output by default).
class StdioTransport : public Transport {
 public:
  StdioTransport(int in_fd = 0, int out_fd = 1);
  std::optional<std::string> read() override;
  void write(const std::string& message) override;

 private:
  int in_fd_;
  int out_fd_;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace mcp
