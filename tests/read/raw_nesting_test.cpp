// set_raw_lua writes nothing the mission reader would refuse when the file is opened again.
#include <gtest/gtest.h>

#include <unistd.h>

#include "support.h"
#include "wendral/mission/open/model_rules.h"

namespace {

using namespace read_test;

json nested(int depth) {
  json v = 1;
  for (int k = 0; k < depth; ++k) v = json::array({v});
  return v;
}

TEST(SetRawLuaNesting, AValueTheReaderWouldRefuseIsNotWrittenOneItReadsSavesAndReopens) {
  Server server;
  std::string id = server.add(small_mission());
  struct Case {
    int depth;
    bool written;
  } cases[] = {{300, false}, {255, false}, {254, true}, {200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    json args = {{"session_id", id}, {"path", "weather.cyclones"}, {"value", nested(c.depth)}};
    if (!c.written) {
      // weather and the mission table are two levels above the value.
      EXPECT_EQ(server.refusal("set_raw_lua", args),
                "set_raw_lua did not write 'weather.cyclones': the value would put tables " +
                    std::to_string(c.depth + 2) + " levels deep in the mission file, and a mission file holds tables "
                    "at most 256 levels deep (open_miz and the game refuse a deeper one). Nothing was changed.");
      continue;
    }
    server.call("set_raw_lua", args);
    fs::path out = fs::temp_directory_path() / ("raw_nesting_" + std::to_string(::getpid()) + ".miz");
    wendral::model_rules::save(*server.session(id).mission, out.string());
    std::string again = server.open(out);
    json back = server.call("get_raw_lua", {{"session_id", again}, {"path", "weather.cyclones"}});
    // The reader gives the lists back as tables keyed 1: what matters is that every level is there.
    int depth = 0;
    for (const json* v = &back; v->is_structured(); v = &v->begin().value()) ++depth;
    EXPECT_EQ(depth, c.depth);
    fs::remove(out);
  }
}

}  // namespace
