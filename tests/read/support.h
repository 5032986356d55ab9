// Shared helpers of the read and raw tool tests: a server with its pool, small missions built in the test, tool calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/server.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/server/server.h"
#include "wendral/mission/open/sessions.h"

namespace read_test {

namespace fs = std::filesystem;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using mcp::json;

struct UnitSpec {
  std::int64_t id;
  double x, y;
  std::string skill = "Average";
};

// A mission on Caucasus with blue and red sides (no neutral side) and no groups.
inline std::shared_ptr<kestrix::Mission> small_mission() {
  auto m = wendral::model_rules::new_mission();
  m->theatre = "Caucasus";
  m->mission->set("theatre", "Caucasus");
  return m;
}

// A side's table of the mission, made (with no country) where the mission has none.
inline Table& side_table(kestrix::Mission& m, const std::string& side) {
  if (!m.mission->find("coalition") || !m.mission->find("coalition")->is_table()) m.mission->set("coalition", Table::make());
  Table& coalition = *m.mission->find("coalition")->table();
  if (!coalition.contains(side)) {
    auto s = Table::make();
    s->set("name", side);
    s->set("country", Table::make());
    coalition.set(side, s);
  }
  return *coalition.find(side)->table();
}

// Adds a group to a side's country (made when absent), as the file stores one.
inline TableRef add_group(kestrix::Mission& m, const std::string& side, const std::string& country,
                          const std::string& category, std::int64_t group_id, const std::string& name,
                          const std::vector<UnitSpec>& units) {
  Table& countries = *side_table(m, side)["country"].table();
  TableRef c;
  for (const auto& e : countries)
    if (e.value.table()->find("name") && *e.value.table()->find("name")->if_text() == country) c = *e.value.if_table();
  if (!c) {
    c = Table::make();
    c->set("id", static_cast<std::int64_t>(countries.size() + 1));
    c->set("name", country);
    countries.push_back(c);
  }
  if (!c->contains(category)) {
    auto cat = Table::make();
    cat->set("group", Table::make());
    c->set(category, cat);
  }
  Table& groups = *(*c->find(category)->table())["group"].table();
  auto g = Table::make();
  g->set("groupId", group_id);
  g->set("name", name);
  auto us = Table::make();
  for (const UnitSpec& u : units) {
    auto t = Table::make();
    t->set("unitId", u.id);
    t->set("name", name + "-" + std::to_string(us->size() + 1));
    t->set("x", u.x);
    t->set("y", u.y);
    t->set("skill", u.skill);
    us->push_back(t);
  }
  g->set("units", us);
  groups.push_back(g);
  return g;
}

// Gives a group a route of turning points through (x, y) pairs, as the file stores one.
inline void set_route(const TableRef& group, const std::vector<std::pair<double, double>>& points) {
  auto pts = Table::make();
  for (const auto& [x, y] : points) {
    auto p = Table::make();
    p->set("x", x);
    p->set("y", y);
    p->set("type", "Turning Point");
    p->set("action", "Turning Point");
    pts->push_back(p);
  }
  auto route = Table::make();
  route->set("points", pts);
  group->set("route", route);
}

// The fixture missions' folder, or empty when the shared fixtures are absent.
inline fs::path fixture(const std::string& name) {
  fs::path p = fs::path(WENDRAL_SHARED_FIXTURES) / "miz" / name;
  return fs::exists(p) ? p : fs::path();
}

// A full server with its pool, and missions put into the pool.
struct Server {
  wendral::App app = wendral::build_server(false);

  std::string add(std::shared_ptr<kestrix::Mission> m) {
    wendral::Session s;
    s.session_id = app.pool->new_id();
    s.mission = std::move(m);
    return app.pool->add(std::move(s)).session_id;
  }
  // Opens a mission file through open_miz, as a client does.
  std::string open(const fs::path& file) {
    json info = call("open_miz", {{"path", file.string()}});
    return info.contains("mission_id") ? info["mission_id"].get<std::string>() : info["session_id"].get<std::string>();
  }
  wendral::Session& session(const std::string& id) { return app.pool->get(id); }

  // The tool's value; fails the test on a tool error.
  json call(const std::string& tool, json args) {
    try {
      mcp::CallResult r = app.server->call_tool()(tool, args);
      EXPECT_TRUE(r.structured.has_value());
      const mcp::Tool* t = app.server->find_tool(tool);
      json v = *r.structured;
      return t->wraps_result ? v["result"] : v;
    } catch (const mcp::ToolError& e) {
      ADD_FAILURE() << tool << " refused: " << e.what();
      return nullptr;
    }
  }
  // The refusal's text after "Error executing tool <tool>: "; empty when the call succeeded.
  std::string refusal(const std::string& tool, json args) {
    try {
      app.server->call_tool()(tool, args);
    } catch (const mcp::ToolError& e) {
      std::string text = e.what();
      const std::string prefix = "Error executing tool " + tool + ": ";
      return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
    }
    return {};
  }
};

}  // namespace read_test
