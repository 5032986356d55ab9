// The one HTTP client: GET requests over libcurl for the release check, the terrain catalogue and pack downloads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wendral::http_client {

// No connection, a name that does not resolve, a time-out, a status other than success, or a transfer
// stopped by the caller. The text describes the failure and never carries the address's credentials.
struct NetworkError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The caller's data callback asked to stop (for example on an interrupt).
struct Stopped : NetworkError {
  using NetworkError::NetworkError;
};

struct Options {
  // Seconds allowed to connect, and seconds the transfer may stall (no byte arriving) before it fails.
  double connect_timeout_s = 10;
  double read_timeout_s = 10;
  // Seconds allowed for the whole transfer; none leaves the transfer unbounded while bytes keep coming.
  std::optional<double> total_timeout_s;
  bool follow_redirects = true;
  // A body longer than this fails the request (0: no limit).
  std::size_t max_body_bytes = 0;
};

// Called once before the first body byte with the reply's Content-Length (none when absent, empty or 0).
using OnStart = std::function<void(std::optional<std::uint64_t> content_length)>;
// Called with each piece of the body as it arrives; returning false stops the transfer (Stopped).
using OnData = std::function<bool(std::string_view piece)>;
// Polled while the transfer runs; returning true stops it (Stopped).
using ShouldStop = std::function<bool()>;

// The maker's web service's base address: the setting WENDRAL_SERVICE_URL; empty when it is not set, so that no
// request is made. It may carry credentials, so it is never logged or printed.
inline constexpr const char* SERVICE_URL_ENV = "WENDRAL_SERVICE_URL";
std::string service_base_address();

// Sets libcurl up once for the process; call on the main thread before starting a thread that uses the client.
void prepare();

// One GET of `url`. Throws NetworkError on every failure; a status outside 200-299 is one.
void get(const std::string& url, const Options& options, const OnStart& on_start, const OnData& on_data,
         const ShouldStop& should_stop = {});

// One GET whose whole body is returned.
std::string get_text(const std::string& url, const Options& options);

// The text with every byte outside ASCII letters, digits and `safe` as %XX (upper-case hexadecimal).
std::string percent_encode(std::string_view text, std::string_view safe = "_.-~/");

// The address with any user name and password taken out, for messages.
std::string without_credentials(std::string_view url);

}  // namespace wendral::http_client
