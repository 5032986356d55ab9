// A new Caucasus mission in a server of its own, with an empty install, whose blue side holds the countries of a
// Lua list, as the file stores them.
#pragma once

#include <string>

#include "../dcs/dcs_env.h"
#include "../write/support.h"
#include "kestrix/lua_table.h"

namespace groups_test {

struct BlueMission {
  dcs_test::ScopedEnv env;
  dcs_test::TempDir dir;
  write_test::Server s;
  std::string id;
  explicit BlueMission(const std::string& countries) {
    env.set("DCS_INSTALL_PATH", dir.str());
    wendral::Session& session = s.pool().new_mission("Caucasus");
    id = session.session_id;
    kestrix::TableRef t = kestrix::loads("c = " + countries);
    session.mission->mission->find("coalition")->table()->find("blue")->table()->set("country", *t->find("c"));
    session.dirty = false;
  }
  write_test::Call call(const std::string& tool, mcp::json args) {
    args["mission_id"] = id;
    return s.call(tool, args);
  }
};

}  // namespace groups_test
