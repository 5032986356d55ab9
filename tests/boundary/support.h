// Shared helpers of the boundary tests: a captured call log and JSON-RPC request builders.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mcp/json.h"
#include "wendral/log.h"

namespace boundary_test {

using mcp::json;

// Sends the process log to a temporary file for the life of the object.
class LogCapture {
 public:
  LogCapture() : file_(std::tmpfile()) { wendral::log::redirect_for_tests(fileno(file_)); }
  ~LogCapture() {
    wendral::log::redirect_for_tests(-1);
    std::fclose(file_);
  }
  // Every line written so far, whole (time stamp, level, logger, message).
  std::vector<std::string> lines() const {
    struct stat st {};
    fstat(fileno(file_), &st);
    std::string text(static_cast<size_t>(st.st_size), '\0');
    if (!text.empty()) pread(fileno(file_), text.data(), text.size(), 0);
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The messages of the lines written under "wendral" at INFO, without their time stamps.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    const std::string marker = " INFO wendral: ";
    for (const auto& line : lines()) {
      auto at = line.find(marker);
      if (at != std::string::npos) out.push_back(line.substr(at + marker.size()));
    }
    return out;
  }

 private:
  std::FILE* file_;
};

inline json call_request(const std::string& tool, const json& arguments, int id = 1) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}};
}

inline json request(const std::string& method, const json& params = json::object(), json id = 1) {
  return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", method}, {"params", params}};
}

}  // namespace boundary_test
