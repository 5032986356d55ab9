// Start-up update notice: asks the maker's web service for the latest release and logs one warning when it is newer.
#include "wendral/server/updates.h"
#include "mcp/json_reader.h"

#include <cstdlib>
#include <memory>
#include <thread>

#include "wendral/net/http_client.h"
#include "wendral/text/log.h"
#include "wendral/text/pystr.h"

namespace wendral::updates {
namespace {

// A release manifest is a few hundred bytes; a larger answer is not one.
constexpr std::size_t MAX_BODY_BYTES = 1 << 20;

std::string setting(const char* name, std::string_view fallback) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? std::string(v) : std::string(fallback);
}

// A manifest value as the text the notice shows: texts as they are, anything else as its JSON.
std::string as_text(const nlohmann::ordered_json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// Texts from the network go into one log line: control characters are shown as escapes so that
// they cannot end the line or forge another record.
std::string one_line(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string url_or_default(const nlohmann::ordered_json& manifest, const char* key, std::string fallback) {
  auto it = manifest.find(key);
  if (it == manifest.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) {
    return fallback;
  }
  return as_text(*it);
}

}  // namespace

std::string service_base_address() { return http_client::service_base_address(); }
std::string default_download_address() { return setting(DOWNLOAD_URL_ENV, DEFAULT_DOWNLOAD_URL); }
std::string default_changelog_address() { return setting(CHANGELOG_URL_ENV, DEFAULT_CHANGELOG_URL); }

std::string version_address() {
  std::string base = service_base_address();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/v1/version";
}

std::optional<nlohmann::ordered_json> fetch_latest(double timeout) {
  try {
    if (service_base_address().empty()) return std::nullopt;
    http_client::Options options;
    options.connect_timeout_s = timeout;
    options.read_timeout_s = timeout;
    options.total_timeout_s = timeout;
    options.follow_redirects = false;
    options.max_body_bytes = MAX_BODY_BYTES;
    const std::string reply = http_client::get_text(version_address(), options);
    if (!mcp::within_nesting_limit(reply)) return std::nullopt;
    auto manifest = nlohmann::ordered_json::parse(reply, nullptr,
                                                  /*allow_exceptions=*/false);
    if (!manifest.is_object() || !manifest.contains("version")) return std::nullopt;
    return manifest;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::vector<std::uint64_t>> numeric(std::string_view version) {
  std::string_view s = pystr::strip_ascii(version);
  s = s.substr(0, s.find('-'));
  s = s.substr(0, s.find('+'));
  std::vector<std::uint64_t> numbers;
  while (true) {
    auto dot = s.find('.');
    std::string_view piece = s.substr(0, dot);
    if (piece.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      auto digit = static_cast<std::uint64_t>(c - '0');
      if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
      n = n * 10 + digit;
    }
    numbers.push_back(n);
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return numbers;
}

bool is_outdated(std::string_view current, std::string_view latest) {
  auto cur = numeric(current);
  auto lat = numeric(latest);
  if (cur && lat) return *cur < *lat;  // position by position; a proper prefix is the lesser
  return pystr::strip_ascii(current) != pystr::strip_ascii(latest);
}

std::optional<nlohmann::ordered_json> notify_if_outdated() {
  try {
    auto manifest = fetch_latest();
    if (!manifest) return std::nullopt;
    std::string latest = as_text((*manifest)["version"]);
    if (is_outdated(WENDRAL_VERSION, latest)) {
      log::warning(LOGGER, "A newer wendral release is available: {} (you have {}). Download: {}  Changelog: {}",
                   one_line(latest), WENDRAL_VERSION,
                   one_line(url_or_default(*manifest, "download_url", default_download_address())),
                   one_line(url_or_default(*manifest, "changelog_url", default_changelog_address())));
    }
    return manifest;
  } catch (...) {
    return std::nullopt;
  }
}

void start_notice_thread() {
  try {
    // libcurl's global set-up runs on the calling thread, before any other thread uses it.
    http_client::prepare();
    std::thread([] { notify_if_outdated(); }).detach();
  } catch (...) {
    // No thread, no notice: the check is only ever a courtesy.
  }
}

}  // namespace wendral::updates
