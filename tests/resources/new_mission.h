// The resource tests' mission: a new Caucasus mission on a full server, and tool calls on it.
#pragma once

#include <string>

#include "../read/support.h"

namespace resources_test {

struct NewMission {
  read_test::Server server;
  std::string id;
  NewMission() {
    mcp::json info = server.call("new_miz", {{"terrain", "Caucasus"}});
    id = (info.contains("mission_id") ? info["mission_id"] : info["session_id"]).get<std::string>();
  }
  kestrix::Mission& mission() { return *server.session(id).mission; }
  mcp::json call(const std::string& tool, mcp::json args) {
    args["session_id"] = id;
    return server.call(tool, std::move(args));
  }
  std::string refuse(const std::string& tool, mcp::json args) {
    args["session_id"] = id;
    return server.refusal(tool, std::move(args));
  }
};

}  // namespace resources_test
