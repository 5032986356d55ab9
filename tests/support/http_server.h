// A loopback HTTP server for tests: one connection at a time on 127.0.0.1, each request answered by a handler.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct HttpReply {
  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers;
  // Without a Content-Length the body ends when the connection closes.
  bool content_length = true;
  // Holds the connection open without answering until the server stops.
  bool hold = false;
  // Sends the body again and again until the client goes or the server stops (no Content-Length).
  bool endless = false;
  // Sends the body a byte at a time, this many milliseconds apart (no Content-Length).
  int trickle_ms = 0;
};

class HttpServer {
 public:
  // The handler gets the request target (path and query) and gives the reply.
  using Handler = std::function<HttpReply(const std::string& target)>;

  explicit HttpServer(Handler handler) : handler_(std::move(handler)) { start(); }
  // Answers every request with the same raw bytes, or holds every connection when there are none.
  explicit HttpServer(std::optional<std::string> raw) : raw_(std::move(raw)), raw_mode_(true) { start(); }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer() { stop(); }

  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  void start() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }

 public:
  // The raw request texts, in the order they came.
  std::vector<std::string> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }
  bool wait_for_request(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (!requests().empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static std::string raw_reply(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  static bool send_all(int c, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(c, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  void hold_open() {
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  void answer(int c, const std::string& request) {
    if (raw_mode_) {
      if (raw_) send_all(c, *raw_);
      else hold_open();
      return;
    }
    const auto sp1 = request.find(' ');
    const auto sp2 = request.find(' ', sp1 + 1);
    const std::string target = sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
    const HttpReply reply = handler_(target);
    if (reply.hold) return hold_open();
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nConnection: close\r\n";
    for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
    if (reply.content_length && !reply.endless && !reply.trickle_ms)
      head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (reply.endless) {
      if (!send_all(c, head + "\r\n")) return;
      while (!stop_ && send_all(c, reply.body)) {
      }
      return;
    }
    if (reply.trickle_ms) {
      if (!send_all(c, head + "\r\n")) return;
      for (char b : reply.body) {
        if (stop_ || !send_all(c, std::string(1, b))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickle_ms));
      }
      return;
    }
    send_all(c, head + "\r\n" + reply.body);
  }

  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 50) <= 0) continue;
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard lock(mu_);
        requests_.push_back(request);
      }
      answer(c, request);
      ::close(c);
    }
  }

  Handler handler_;
  std::optional<std::string> raw_;
  bool raw_mode_ = false;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> requests_;
};

}  // namespace test_support
