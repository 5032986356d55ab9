// The one HTTP client over libcurl.
#include "wendral/net/http_client.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace wendral::http_client {
namespace {

// Threads that arrive while the first call is still setting up wait in call_once until it has
// finished.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A release check still running when the process ends is abandoned; OpenSSL's exit-time clean-up
    // would pull its state from under that thread, so it is not registered.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // This comes second because OpenSSL takes the no-exit-handler option only at its first
    // initialisation, which libcurl's own set-up may trigger.
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

// Rounds up and never gives 0, which libcurl reads as its default or as no limit: 0.0004 s becomes
// 1 ms, 2.5 s becomes 2500 ms, and zero or less becomes 1 ms.
long whole_ms(double seconds) { return seconds > 0 ? static_cast<long>(std::ceil(seconds * 1000)) : 1; }

// The state one `get` shares with its libcurl callbacks. The pointers borrow that call's
// arguments, so it must not outlive the call; the flags keep the reason for an abort, which
// libcurl's result code does not tell.
struct Transfer {
  const OnStart* on_start;
  const OnData* on_data;
  const ShouldStop* should_stop;
  CURL* handle;
  std::size_t max_body;
  std::size_t received = 0;
  bool started = false;
  bool stopped = false;
  bool too_long = false;
};

// Reached from the first piece of a successful body, and again from the end of `get` for a reply
// without one; `started` keeps the caller's callback to one call.
void start(Transfer& t) {
  if (t.started) return;
  t.started = true;
  if (!*t.on_start) return;
  curl_off_t length = -1;
  curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  (*t.on_start)(length > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
}

// Returning anything but `n` makes libcurl abort the transfer, so 0 is the way to stop for a piece
// that is not empty.
size_t write_piece(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // The status is known once the body begins; an error page's body is not the caller's data.
  long status = 0;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
  // The error page is swallowed as if taken, so the transfer ends normally and `get` can report
  // the HTTP status instead of a write error.
  if (status < 200 || status > 299) return n;
  start(t);
  t.received += n;
  // Counted before the piece is handed on: with a limit of 100 and 80 bytes received, a piece of
  // 30 makes 110 and is refused whole, so the caller has seen only 80.
  if (t.max_body != 0 && t.received > t.max_body) {
    t.too_long = true;
    return 0;
  }
  if (*t.on_data && !(*t.on_data)(std::string_view(data, n))) {
    t.stopped = true;
    return 0;
  }
  return n;
}

// libcurl calls this also while no data arrives, so a stalled transfer can be stopped too; a
// non-zero result aborts it.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (*t.should_stop && (*t.should_stop)()) {
    t.stopped = true;
    return 1;
  }
  return 0;
}

}  // namespace

void prepare() { init_curl_once(); }

std::string service_base_address() {
  const char* v = std::getenv(SERVICE_URL_ENV);
  return v != nullptr ? std::string(v) : std::string();
}

std::string without_credentials(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const auto host_start = scheme + 3;
  // The authority ends at the first of these characters, so an @ in the path or query is not
  // mistaken for the end of a password.
  const auto host_end = url.find_first_of("/?#", host_start);
  const std::string_view authority = url.substr(host_start, host_end - host_start);
  // The last @ counts, so a password holding one goes whole: "u:p@q@host" leaves "host".
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, host_start)) + std::string(authority.substr(at + 1)) +
         std::string(host_end == std::string_view::npos ? "" : url.substr(host_end));
}

std::string percent_encode(std::string_view text, std::string_view safe) {
  std::string out;
  // Bytes are taken unsigned so that those above 127 format as two digits: "é" in UTF-8 becomes
  // %C3%A9.
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       safe.find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) out += static_cast<char>(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

void get(const std::string& url, const Options& options, const OnStart& on_start, const OnData& on_data,
         const ShouldStop& should_stop) {
  init_curl_once();
  // Frees the handle on every way out, the throws below included.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw NetworkError("the HTTP client could not be started");
  CURL* h = curl.get();
  Transfer t{&on_start, &on_data, &should_stop, h, options.max_body_bytes};
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its time-outs, which is unsuitable in a process with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, whole_ms(options.connect_timeout_s));
  // A read time-out: the transfer fails when fewer than one byte a second arrives for that long.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // The option takes whole seconds and 0 would turn the check off, so 0.3 becomes 1 and 2.5
  // becomes 3.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(options.read_timeout_s))));
  if (options.total_timeout_s) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, whole_ms(*options.total_timeout_s));
  if (options.follow_redirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_piece);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  // Without this libcurl leaves its progress callback uncalled, and `should_stop` would never be
  // polled.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  const CURLcode code = curl_easy_perform(h);
  // The flags are read before the result code, since a transfer ended by a callback also comes
  // back as a libcurl error and would otherwise be reported with its general text.
  if (t.stopped) throw Stopped("the transfer was stopped");
  if (t.too_long) throw NetworkError(fmt::format("the reply is longer than {} bytes", options.max_body_bytes));
  if (code != CURLE_OK) {
    std::string text = error_text[0] ? error_text : curl_easy_strerror(code);
    // libcurl's texts name hosts, never the address's user name or password; the address itself is
    // never added to them.
    throw NetworkError(text);
  }
  // libcurl counts a completed 404 as a success, so the status needs its own check.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) throw NetworkError(fmt::format("HTTP status {}", status));
  start(t);  // an empty body
}

std::string get_text(const std::string& url, const Options& options) {
  std::string body;
  get(url, options, {}, [&](std::string_view piece) {
    body.append(piece);
    return true;
  });
  return body;
}

}  // namespace wendral::http_client
