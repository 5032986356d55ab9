// Start-up update notice: asks the maker's web service for the latest release and logs one warning when it is newer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/net/http_client.h"

namespace wendral::updates {

// Network time-out of the release request, in seconds.
inline constexpr double CHECK_TIMEOUT_S = 4;

inline constexpr std::string_view LOGGER = "wendral.updates";

inline constexpr const char* SERVICE_URL_ENV = http_client::SERVICE_URL_ENV;
// Settings: each is an environment variable with a built-in default. The base address is shared with
// the terrain pack manager. It may carry credentials, so it is never logged.
inline constexpr const char* DOWNLOAD_URL_ENV = "WENDRAL_DOWNLOAD_URL";
inline constexpr const char* CHANGELOG_URL_ENV = "WENDRAL_CHANGELOG_URL";
// No release service is known to this build: without the setting (the shared service address of
// http_client), no request is made, and the download and changelog addresses default to nothing.
inline constexpr std::string_view DEFAULT_DOWNLOAD_URL = "";
inline constexpr std::string_view DEFAULT_CHANGELOG_URL = "";

std::string service_base_address();
std::string default_download_address();
std::string default_changelog_address();

// The release request's address: the base address less every trailing "/", then "/v1/version".
std::string version_address();

// One GET of the release manifest. Returns the JSON object when it holds "version"; any failure
// (network, time-out, HTTP status, body) gives nothing and is never reported.
std::optional<nlohmann::ordered_json> fetch_latest(double timeout = CHECK_TIMEOUT_S);

// A version text as its whole numbers: "0.9.1-beta.2" reads as 0, 9, 1; nothing when unreadable.
std::optional<std::vector<std::uint64_t>> numeric(std::string_view version);

// True when `latest` is a newer release than `current`.
bool is_outdated(std::string_view current, std::string_view latest);

// Fetches the manifest and logs the notice under "wendral.updates" when a newer release is out.
// Returns the manifest or nothing; never throws.
std::optional<nlohmann::ordered_json> notify_if_outdated();

// Runs notify_if_outdated on a detached background thread and returns at once; the process never
// waits for it, and a check still in flight when the process ends is abandoned.
void start_notice_thread();

}  // namespace wendral::updates
