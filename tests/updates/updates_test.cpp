// Update notice: version comparison and the release check against a loopback HTTP server.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/http_server.h"
#include "../support/test_env.h"
#include "wendral/text/log.h"
#include "wendral/server/updates.h"

namespace up = wendral::updates;
using namespace std::chrono_literals;

namespace {

using test_support::EnvGuard;
using test_support::LogCapture;

using LoopbackServer = test_support::HttpServer;

class UpdateCheck : public ::testing::Test {
 protected:
  // The loopback server must be reached directly.
  EnvGuard p1{"http_proxy", nullptr}, p2{"HTTP_PROXY", nullptr}, p3{"all_proxy", nullptr}, p4{"ALL_PROXY", nullptr};
  EnvGuard dl{up::DOWNLOAD_URL_ENV, nullptr}, cl{up::CHANGELOG_URL_ENV, nullptr};
};

TEST(UpdateVersions, IsOutdated) {
  struct Case {
    const char* current;
    const char* latest;
    bool outdated;
  };
  const Case cases[] = {
      {"1.0.1", "1.0.1", false},       {"1.0.1", "  1.0.1\t", false},   {"1.0.9", "1.0.10", true},
      {"1.0.1", "1.0.1.0", true},      {"1.0.1", "1.0.0", false},       {"1.0.1", "1.0.1-beta.2", false},
      {"1.0.1", "1.0.1+build5", false}, {"1.0.1", "1.0.2-rc.1", true},   {"1.0.1", "v1.0.2", true},
      {"1.0.1", "", true},             {"1.0.1", "1..2", true},         {"1.0.1", "0.9", false},
      {"1.0.1", "2", true},            {"1.0.1", "1.0.1.", true},       {"2.0", "10.0", true},
      {"1.0.1", "99999999999999999999999.0", true},  // unreadable as numbers, so compared as text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(up::is_outdated(c.current, c.latest), c.outdated) << c.current << " vs '" << c.latest << "'";
  }
}

TEST(UpdateVersions, Numeric) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(up::numeric("0.9.1-beta.2"), V({0, 9, 1}));
  EXPECT_EQ(up::numeric(" 1.0 "), V({1, 0}));
  EXPECT_EQ(up::numeric("1.0.0+b.7"), V({1, 0, 0}));
  EXPECT_EQ(up::numeric("1.2-x+y"), V({1, 2}));
  for (const char* bad : {"", "  ", "1..2", ".1", "1.", "1.a", "1.-2", "one", "1. 2"}) {
    EXPECT_EQ(up::numeric(bad), std::nullopt) << "'" << bad << "'";
  }
}

TEST_F(UpdateCheck, OnlyAnObjectWithVersionFromASuccessIsAManifest) {
  struct Case {
    int status;
    std::string body;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {200, R"({"version": "9.0.0", "notes": "x"})", true},
      {200, R"({"version": 2})", true},
      {200, R"(["9.0.0"])", false},
      {200, R"({"latest": "9.0.0"})", false},
      {200, "<html>not json</html>", false},
      {200, "", false},
      {404, R"({"version": "9.0.0"})", false},
      {500, R"({"version": "9.0.0"})", false},
      {301, R"({"version": "9.0.0"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    LoopbackServer server(LoopbackServer::raw_reply(c.status, c.body));
    EnvGuard base(up::SERVICE_URL_ENV, server.base().c_str());
    LogCapture log;
    auto manifest = up::notify_if_outdated();
    EXPECT_EQ(manifest.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(*manifest, nlohmann::ordered_json::parse(c.body));
    } else {
      EXPECT_EQ(log.text(), "") << "failures are silent";
    }
  }
}

TEST_F(UpdateCheck, RequestAddressIgnoresTrailingSlashes) {
  for (std::string suffix : {"", "/", "///", "/api", "/api//"}) {
    LoopbackServer server(LoopbackServer::raw_reply(200, R"({"version": "1.0.1"})"));
    EnvGuard base(up::SERVICE_URL_ENV, (server.base() + suffix).c_str());
    ASSERT_TRUE(up::fetch_latest(2).has_value()) << suffix;
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    std::string path = suffix.starts_with("/api") ? "/api/v1/version" : "/v1/version";
    EXPECT_TRUE(requests[0].starts_with("GET " + path + " HTTP/1.1\r\n")) << requests[0];
    EXPECT_EQ(requests[0].find("User-Agent"), std::string::npos) << "no headers of our own";
  }
}

TEST_F(UpdateCheck, NoticeNamesBothVersionsAndTheAddresses) {
  struct Case {
    std::string body;
    std::string message;  // empty: no notice
  };
  const std::vector<Case> cases = {
      {R"({"version": "1.0.1"})", ""},
      {R"({"version": " 1.0.1 "})", ""},
      {R"({"version": "1.0.0"})", ""},
      {R"({"version": "1.0.2", "download_url": "https://d.example/get", "changelog_url": "https://c.example/log"})",
       "A newer wendral release is available: 1.0.2 (you have 1.0.1). Download: https://d.example/get  Changelog: "
       "https://c.example/log"},
      {R"({"version": "1.0.10"})",
       "A newer wendral release is available: 1.0.10 (you have 1.0.1). Download:   Changelog: "},
      {R"({"version": "next"})",
       "A newer wendral release is available: next (you have 1.0.1). Download:   Changelog: "},
      // A line break from the network cannot start a forged record.
      {R"({"version": "2\n2020-01-01 00:00:00,000 ERROR wendral: forged", "download_url": "d", "changelog_url": "c"})",
       "A newer wendral release is available: 2\\x0a2020-01-01 00:00:00,000 ERROR wendral: forged (you have 1.0.1). "
       "Download: d  Changelog: c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    LoopbackServer server(LoopbackServer::raw_reply(200, c.body));
    EnvGuard base(up::SERVICE_URL_ENV, server.base().c_str());
    LogCapture log;
    ASSERT_TRUE(up::notify_if_outdated().has_value());
    std::string text = log.text();
    if (c.message.empty()) {
      EXPECT_EQ(text, "");
      continue;
    }
    // "YYYY-MM-DD HH:MM:SS,mmm " then the record.
    ASSERT_GT(text.size(), 24u);
    EXPECT_EQ(text.substr(24), "WARNING wendral.updates: " + c.message + "\n");
  }
}

TEST_F(UpdateCheck, NoServiceSettingMakesNoRequest) {
  EnvGuard base(up::SERVICE_URL_ENV, nullptr);
  LogCapture log;
  EXPECT_FALSE(up::notify_if_outdated().has_value());
  EXPECT_EQ(log.text(), "");
}

TEST_F(UpdateCheck, DefaultAddressesAreSettings) {
  LoopbackServer server(LoopbackServer::raw_reply(200, R"({"version": "3"})"));
  EnvGuard base(up::SERVICE_URL_ENV, server.base().c_str());
  EnvGuard d(up::DOWNLOAD_URL_ENV, "https://mirror.example/dl"), c(up::CHANGELOG_URL_ENV, "https://mirror.example/cl");
  LogCapture log;
  up::notify_if_outdated();
  EXPECT_NE(log.text().find("Download: https://mirror.example/dl  Changelog: https://mirror.example/cl\n"),
            std::string::npos);
}

TEST_F(UpdateCheck, CredentialsInTheBaseAddressAreNeverLogged) {
  LoopbackServer server(LoopbackServer::raw_reply(200, R"({"version": "9.9.9"})"));
  std::string base = "http://pat:s3cret@127.0.0.1:" + server.base().substr(server.base().rfind(':') + 1);
  EnvGuard env(up::SERVICE_URL_ENV, base.c_str());
  LogCapture log;
  ASSERT_TRUE(up::notify_if_outdated().has_value());
  std::string text = log.text();
  EXPECT_NE(text.find("9.9.9"), std::string::npos);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("127.0.0.1"), std::string::npos);
}

TEST_F(UpdateCheck, SilentServerAndRefusedConnectionGiveUpQuietly) {
  EXPECT_EQ(up::CHECK_TIMEOUT_S, 4);
  {
    LoopbackServer server(std::nullopt);
    EnvGuard base(up::SERVICE_URL_ENV, server.base().c_str());
    LogCapture log;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(up::fetch_latest(0.5), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(log.text(), "");
  }
  std::string closed_base;
  { closed_base = LoopbackServer(std::nullopt).base(); }  // its port is closed again
  EnvGuard base(up::SERVICE_URL_ENV, closed_base.c_str());
  LogCapture log;
  EXPECT_EQ(up::notify_if_outdated(), std::nullopt);
  EXPECT_EQ(log.text(), "");
}

TEST_F(UpdateCheck, BackgroundThreadNeverDelaysTheCaller) {
  LoopbackServer server(std::nullopt);  // never answers
  EnvGuard base(up::SERVICE_URL_ENV, server.base().c_str());
  // A check made on the caller's thread would hold it for the whole timeout (CHECK_TIMEOUT_S) against this
  // silent server: half of it is a hang guard that no busy machine reaches in starting a thread.
  auto start = std::chrono::steady_clock::now();
  up::start_notice_thread();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::duration<double>(up::CHECK_TIMEOUT_S / 2));
  // The check has read its settings and is waiting on the network when the test moves on.
  EXPECT_TRUE(server.wait_for_request(3s));
}

}  // namespace
