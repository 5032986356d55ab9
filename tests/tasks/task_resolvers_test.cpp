// The task position resolver: the four forms, each fault named by the caller's own path.
#include <gtest/gtest.h>

#include "door_env.h"
#include "wendral/boundary/models.h"
#include "wendral/tasks/task_resolvers.h"

namespace {

using namespace tasks_test;
namespace tr = wendral::task_resolvers;
namespace pk = wendral::param_kinds;

TEST(TaskPositions, FaultsAreNamedByTheCallersPath) {
  pk::RefusedWasScope verb("added");
  const std::string forms(wendral::models::POSITION_FORMS);
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"lat", "42.3"}, {"lon", 41.0}}, "position.lat must be a number, not '42.3'. Nothing was added."},
      {{{"lat_lon", {{"lat", "42.3"}, {"lon", 41.0}}}},
       "position.lat_lon.lat must be a number, not '42.3'. Nothing was added."},
      {{{"xy", {{"x", true}, {"y", 1}}}}, "position.xy.x must be a number, not True. Nothing was added."},
      {{{"lat_lon", 5}}, "position.lat_lon must be {\"lat\": ..., \"lon\": ...}, not 5. Nothing was added."},
      {"Batumi", "position must be a position -- " + forms + " -- not 'Batumi'. Nothing was added."},
      {{{"lat_lon", {{"lat", 42.0}}}}, "position.lat_lon.lon is required. Nothing was added."},
  };
  for (const auto& [value, want] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(refusal([&] { tr::_strict_task_position(value, "position"); }), want);
  }
  // Integer coordinates are accepted in every form; a latitude off the globe is the record's own refusal.
  EXPECT_EQ(refusal([] { tr::_strict_task_position(json{{"x", 1}, {"y", 2}}, "position"); }), "");
  const std::string far = refusal([] { tr::_strict_task_position(json{{"lat", 95}, {"lon", 2}}, "position"); });
  EXPECT_EQ(far.rfind("position: ", 0), 0u) << far;
}

TEST(TaskPositions, TheMapPointOfATask) {
  auto m = door_test::mission();
  wendral::ParamReads given(json{{"position", {{"x", 10}, {"y", -20.5}}}});
  auto xy = tr::_task_position_vec2(*m, given, "Land");
  EXPECT_EQ(xy.x, 10);
  EXPECT_EQ(xy.y, -20.5);
  EXPECT_TRUE(given.unread().empty());
  wendral::ParamReads none(json::object());
  EXPECT_EQ(refusal([&] { tr::_task_position_vec2(*m, none, "Land"); }),
            "Land requires a 'position' target param ({lat_lon: {lat, lon}}, {xy: {x, y}}, or flat {lat, lon} or "
            "{x, y}).");
  EXPECT_EQ(none.read, (std::set<std::string>{"position"}));
}

}  // namespace
