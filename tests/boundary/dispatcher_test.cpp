// The requests in flight, driven through a fake transport: a ping answered while a call runs, a call cancelled
// before its turn never run, a reading call cancelled while it runs stopped and unanswered, a writing one run to its
// end and named in the log, progress sent only for a request that gave a token, and no two messages written at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mcp/call_context.h"
#include "mcp/server.h"
#include "mcp/transport.h"
#include "mcp/types.h"
#include "support.h"

namespace {

using boundary_test::call_request;
using boundary_test::request;
using mcp::json;
using namespace std::chrono_literals;

// Lines fed by the test, messages written kept in order; a write that begins while another is under way is counted.
class FakeTransport : public mcp::Transport {
 public:
  void feed(const json& message) { feed_line(message.dump()); }
  // A line as a client wrote it, where its numbers are spelled as they would not be dumped (1e3).
  void feed_line(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  void end() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  std::optional<std::string> read() override {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !lines_.empty() || ended_; });
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }
  void write(const std::string& message) override {
    if (writing_++ > 0) ++overlapping_;
    std::this_thread::sleep_for(200us);  // a slow pipe: a second writer would find this one under way
    --writing_;
    std::lock_guard<std::mutex> lock(mutex_);
    written_.push_back(json::parse(message));
    written_at_.push_back(std::chrono::steady_clock::now());
    changed_.notify_all();
  }
  // The first message written that `match` takes, waiting at most `within`.
  std::optional<json> wait_for(const std::function<bool(const json&)>& match, std::chrono::milliseconds within = 5s) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<json> found;
    changed_.wait_for(lock, within, [&] {
      for (const json& m : written_)
        if (match(m)) return (found = m).has_value();
      return false;
    });
    return found;
  }
  std::vector<json> written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {written_.begin(), written_.end()};
  }
  // When each message of written() was written.
  std::vector<std::chrono::steady_clock::time_point> written_at() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {written_at_.begin(), written_at_.end()};
  }
  int overlapping() const { return overlapping_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  std::deque<json> written_;
  std::deque<std::chrono::steady_clock::time_point> written_at_;
  bool ended_ = false;
  std::atomic<int> writing_{0}, overlapping_{0};
};

auto reply_to(json id) {
  return [id](const json& m) { return m.contains("id") && m["id"] == id; };
}
auto method_is(std::string method) {
  return [method](const json& m) { return m.value("method", "") == method; };
}

json cancel(json id) {
  return {{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", id}, {"reason", "test"}}}};
}

// A gate a tool waits at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened_cv;
  bool opened = false;
  std::atomic<bool> reached{false};
  void wait() {
    reached = true;
    std::unique_lock<std::mutex> lock(mutex);
    opened_cv.wait(lock, [this] { return opened; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex);
    opened = true;
    opened_cv.notify_all();
  }
  void until_reached() {
    while (!reached) std::this_thread::sleep_for(1ms);
  }
};

// A server whose tools: "held" (a writing tool) waits at the gate, then counts a change; "count" counts a change;
// "scan" (a reading tool) reads at checkpoints until cancelled or a minute has passed, and says whether it ran to
// that end; "report" reports progress from several threads for 0.6 s, then its end.
struct Served {
  mcp::Server server{"wendral", "1.0.1"};
  FakeTransport transport;
  Gate gate;
  std::atomic<int> changes{0};
  std::atomic<bool> scan_started{false}, scan_stopped{false}, scan_ended{false};
  std::thread serving;

  Served() {
    server.add_tool("held", "", {}, mcp::types::integer(), [this](json&) {
      gate.wait();
      return json(++changes);
    });
    server.add_tool("count", "", {}, mcp::types::integer(), [this](json&) { return json(++changes); });
    server.add_tool("scan", "", {}, mcp::types::integer(), [this](json&) {
      const auto until = std::chrono::steady_clock::now() + 60s;
      scan_started = true;
      try {
        while (std::chrono::steady_clock::now() < until) {
          mcp::checkpoint();
          std::this_thread::sleep_for(1ms);
        }
      } catch (const mcp::Cancelled&) {
        scan_stopped = true;
        throw;
      }
      scan_ended = true;
      return json(0);
    });
    server.add_tool("report", "", {}, mcp::types::integer(), [](json&) {
      // Threads of the call's own, each in its context, as on_threads lends them (the kept threads of on_threads
      // would outlive the test in this process, which a later test forks).
      const auto from = std::chrono::steady_clock::now();
      mcp::CallContext* context = mcp::current_call();
      std::vector<std::thread> threads;
      for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
          const mcp::CallScope scope(context);
          while (std::chrono::steady_clock::now() - from < 600ms) {
            const double done = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            mcp::report_progress(done, 0.6, "reporting");
            std::this_thread::sleep_for(1ms);
          }
        });
      for (std::thread& t : threads) t.join();
      mcp::report_progress(0.6, 0.6, "reported");
      return json(0);
    });
    // "built" reports its two steps, the second its reply's building, then answers: the call's end is reported by
    // no one in it.
    // "built_failing" alike but fails.
    for (const bool fail : {false, true})
      server.add_tool(fail ? "built_failing" : "built", "", {}, mcp::types::integer(), [fail](json&) {
        mcp::report_progress(0, 2, "checking");
        mcp::report_progress(1, 2, "building the reply");
        if (fail) throw std::runtime_error("it failed");
        return json(0);
      });
    server.set_stops_when_cancelled([](const std::string& tool) { return tool == "scan"; });
    serving = std::thread([this] { server.serve(transport); });
  }
  ~Served() {
    gate.open();
    transport.end();
    serving.join();
  }
};

TEST(Dispatcher, PingIsAnsweredWhileACallRuns) {
  Served s;
  s.transport.feed(call_request("held", json::object(), 1));
  s.gate.until_reached();
  // The call cannot end before the gate opens: the pong comes first.
  s.transport.feed(request("ping", json::object(), 2));
  const std::optional<json> pong = s.transport.wait_for(reply_to(2));
  ASSERT_TRUE(pong);
  EXPECT_EQ((*pong)["result"], json::object());
  EXPECT_FALSE(s.transport.wait_for(reply_to(1), 50ms)) << "the call was answered before it ended";
  s.gate.open();
  ASSERT_TRUE(s.transport.wait_for(reply_to(1)));
  EXPECT_EQ(s.changes, 1);
}

TEST(Dispatcher, TheFirstRequestOfEveryServingIsAnswered) {
  // The worker starts as serving begins, beside the reading: however their starts fall, it takes the first request.
  for (int round = 0; round < 200; ++round) {
    Served s;
    s.transport.feed(call_request("count", json::object(), 1));
    ASSERT_TRUE(s.transport.wait_for(reply_to(1))) << "round " << round;
  }
}

TEST(Dispatcher, CallsRunOneAtATimeInTheirOrder) {
  Served s;
  s.transport.feed(call_request("held", json::object(), 1));
  s.transport.feed(call_request("count", json::object(), 2));
  s.gate.until_reached();
  EXPECT_FALSE(s.transport.wait_for(reply_to(2), 100ms)) << "the later call ran beside the first";
  s.gate.open();
  const std::optional<json> second = s.transport.wait_for(reply_to(2));
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)["result"]["structuredContent"]["result"], 2);
}

TEST(Dispatcher, ACallCancelledBeforeItsTurnIsNeverRun) {
  Served s;
  s.transport.feed(call_request("held", json::object(), 1));
  s.transport.feed(call_request("count", json::object(), 2));
  s.gate.until_reached();
  s.transport.feed(cancel(2));
  s.transport.feed(request("ping", json::object(), 3));
  ASSERT_TRUE(s.transport.wait_for(reply_to(3)));
  s.gate.open();
  ASSERT_TRUE(s.transport.wait_for(reply_to(1)));
  // A request after it, answered: the cancelled one had its turn before it.
  s.transport.feed(call_request("count", json::object(), 4));
  const std::optional<json> after = s.transport.wait_for(reply_to(4));
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["result"]["structuredContent"]["result"], 2) << "the cancelled call was run";
  EXPECT_FALSE(s.transport.wait_for(reply_to(2), 0ms));
}

TEST(Dispatcher, AReadingCallCancelledWhileItRunsStopsUnanswered) {
  Served s;
  s.transport.feed(call_request("scan", json::object(), 1));
  while (!s.scan_started) std::this_thread::sleep_for(1ms);
  s.transport.feed(cancel(1));
  s.transport.feed(call_request("count", json::object(), 2));
  // The calls run one at a time: the next one answered, the scan stopped before the end it would have reached.
  ASSERT_TRUE(s.transport.wait_for(reply_to(2), 50s)) << "the next call waited for the cancelled one";
  EXPECT_TRUE(s.scan_stopped);
  EXPECT_FALSE(s.scan_ended);
  EXPECT_FALSE(s.transport.wait_for(reply_to(1), 0ms)) << "the cancelled call was answered";
  EXPECT_FALSE(s.transport.wait_for(method_is("notifications/message"), 0ms));
}

TEST(Dispatcher, AWritingCallCancelledWhileItRunsEndsAndIsNamedInTheLog) {
  Served s;
  s.transport.feed(call_request("held", json::object(), 7));
  s.gate.until_reached();
  s.transport.feed(cancel(7));
  s.transport.feed(request("ping", json::object(), 8));
  ASSERT_TRUE(s.transport.wait_for(reply_to(8)));
  s.gate.open();
  const std::optional<json> logged = s.transport.wait_for(method_is("notifications/message"));
  ASSERT_TRUE(logged);
  EXPECT_EQ((*logged)["params"]["level"], "warning");
  EXPECT_EQ((*logged)["params"]["logger"], "wendral");
  const std::string data = (*logged)["params"]["data"].get<std::string>();
  EXPECT_NE(data.find("held"), std::string::npos) << data;
  EXPECT_NE(data.find("carried out"), std::string::npos) << data;
  EXPECT_EQ(s.changes, 1);
  EXPECT_FALSE(s.transport.wait_for(reply_to(7), 0ms)) << "the cancelled call was answered";
}

TEST(Dispatcher, TheLogHoldsToTheLevelTheClientSet) {
  Served s;
  s.transport.feed(request("initialize", {{"protocolVersion", "2025-11-25"}}, 1));
  const std::optional<json> init = s.transport.wait_for(reply_to(1));
  ASSERT_TRUE(init);
  EXPECT_EQ((*init)["result"]["capabilities"]["logging"], json::object());
  s.transport.feed(request("logging/setLevel", {{"level", "loud"}}, 2));
  const std::optional<json> refused = s.transport.wait_for(reply_to(2));
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["error"]["code"], -32602);
  s.transport.feed(request("logging/setLevel", {{"level", "error"}}, 3));
  ASSERT_TRUE(s.transport.wait_for(reply_to(3)));
  s.transport.feed(call_request("held", json::object(), 4));
  s.gate.until_reached();
  s.transport.feed(cancel(4));
  s.transport.feed(call_request("count", json::object(), 5));
  s.gate.open();
  ASSERT_TRUE(s.transport.wait_for(reply_to(5)));
  EXPECT_FALSE(s.transport.wait_for(method_is("notifications/message"), 0ms)) << "a warning was sent below the level";
}

TEST(Dispatcher, ProgressIsSentOnlyForARequestWithAToken) {
  Served s;
  json with = call_request("report", json::object(), 1);
  with["params"]["_meta"] = {{"progressToken", "tok"}};
  s.transport.feed(with);
  ASSERT_TRUE(s.transport.wait_for(reply_to(1)));
  s.transport.feed(call_request("report", json::object(), 2));
  ASSERT_TRUE(s.transport.wait_for(reply_to(2)));
  std::vector<json> reports;
  for (const json& m : s.transport.written())
    if (m.value("method", "") == "notifications/progress") reports.push_back(m["params"]);
  ASSERT_GE(reports.size(), 3u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i]["progressToken"], "tok");
    EXPECT_EQ(reports[i]["total"], 0.6);
    EXPECT_EQ(reports[i]["message"], std::string(i + 1 < reports.size() ? "reporting" : "reported"));
    if (i) EXPECT_GT(reports[i]["progress"].get<double>(), reports[i - 1]["progress"].get<double>());
  }
  // The last report is the end, however soon after the one before it; the others are spaced (a busy machine
  // spaces them more, never less).
  EXPECT_EQ(reports.back()["progress"], 0.6);
  std::vector<std::chrono::steady_clock::time_point> at;
  const std::vector<json> sent = s.transport.written();
  const std::vector<std::chrono::steady_clock::time_point> sent_at = s.transport.written_at();
  for (std::size_t i = 0; i < sent.size(); ++i)
    if (sent[i].value("method", "") == "notifications/progress") at.push_back(sent_at[i]);
  for (std::size_t i = 1; i + 1 < at.size(); ++i)
    EXPECT_GE(at[i] - at[i - 1], 200ms) << "reports " << i - 1 << " and " << i;
  // Every report came before the reply it belongs to, none after: the second call gave no token.
  const std::vector<json> all = s.transport.written();
  std::size_t last_report = 0, first_reply = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].value("method", "") == "notifications/progress") last_report = i;
    if (all[i].contains("id") && all[i]["id"] == 1) first_reply = i;
  }
  EXPECT_LT(last_report, first_reply);
}

TEST(Dispatcher, ProgressIsSentForATokenOfAnyTextOrNumber) {
  // A token is any text or any JSON number, and every report carries it back as the client gave it.
  Served s;
  const std::vector<std::string> tokens = {R"("a")", "41", "0", "-7", "1.5", "1e3", "-0.5"};
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    s.transport.feed_line(R"({"jsonrpc":"2.0","id":)" + std::to_string(i + 1) +
                          R"(,"method":"tools/call","params":{"name":"built","arguments":{},"_meta":{"progressToken":)" +
                          tokens[i] + "}}}");
    ASSERT_TRUE(s.transport.wait_for(reply_to(i + 1))) << tokens[i];
  }
  const std::vector<json> all = s.transport.written();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    SCOPED_TRACE(tokens[i]);
    const json token = json::parse(tokens[i]);
    std::vector<std::size_t> reports;
    std::size_t reply = all.size();
    for (std::size_t m = 0; m < all.size(); ++m) {
      if (all[m].value("method", "") == "notifications/progress" && all[m]["params"]["progressToken"] == token)
        reports.push_back(m);
      if (all[m].contains("id") && all[m]["id"] == i + 1) reply = m;
    }
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(all[reports.front()]["params"]["progress"], 0);
    EXPECT_EQ(all[reports.back()]["params"]["progress"], 2);
    EXPECT_EQ(reports.back() + 1, reply);
    for (std::size_t m : reports) EXPECT_EQ(all[m]["params"]["progressToken"].type(), token.type());
  }
}

TEST(Dispatcher, ACallCarriedOutReportsItsEndLastBeforeItsReply) {
  // Unspaced reports would not be seen here (the three come within a quarter of a second): the first and the end
  // are sent whenever they come.
  Served s;
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    json with = call_request(fail ? "built_failing" : "built", json::object(), fail ? 2 : 1);
    with["params"]["_meta"] = {{"progressToken", fail ? "failing" : "tok"}};
    s.transport.feed(with);
    ASSERT_TRUE(s.transport.wait_for(reply_to(fail ? 2 : 1)));
  }
  std::map<std::string, std::vector<json>> reports;
  const std::vector<json> all = s.transport.written();
  std::optional<std::size_t> end;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].value("method", "") != "notifications/progress") continue;
    reports[all[i]["params"]["progressToken"]].push_back(all[i]["params"]);
    if (all[i]["params"]["progress"] == 2) end = i;
  }
  ASSERT_EQ(reports["tok"].size(), 2u);
  EXPECT_EQ(reports["tok"][0]["progress"], 0);
  EXPECT_EQ(reports["tok"][1]["progress"], 2);
  EXPECT_EQ(reports["tok"][1]["total"], 2);
  // The end is the message right before the reply; a call that failed reports no end.
  ASSERT_TRUE(end);
  ASSERT_LT(*end + 1, all.size());
  EXPECT_EQ(all[*end + 1].value("id", 0), 1) << all[*end + 1].dump();
  ASSERT_EQ(reports["failing"].size(), 1u);
  EXPECT_EQ(reports["failing"][0]["progress"], 0);
}

TEST(Dispatcher, MessagesAreWrittenOneAtATime) {
  // The worker's replies and the reader's pongs, each written slowly: written at once, they would meet.
  Served s;
  for (int i = 0; i < 200; ++i) {
    s.transport.feed(call_request("count", json::object(), 1000 + i));
    s.transport.feed(request("ping", json::object(), 100 + i));
  }
  ASSERT_TRUE(s.transport.wait_for(reply_to(1199)));
  ASSERT_TRUE(s.transport.wait_for(reply_to(299)));
  EXPECT_EQ(s.transport.written().size(), 400u);
  EXPECT_EQ(s.transport.overlapping(), 0);
}

}  // namespace
