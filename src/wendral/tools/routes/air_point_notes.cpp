/*
 * Asks the mission for its sentences on shared starting points that concern one group and puts
 * them in a tool's reply, either as records with a code or as plain text.
 */
#include "wendral/tools/routes/air_point_notes.h"

#include <string>

#include "wendral/mission/open/validate.h"

namespace wendral::tools::route {

void warn_shared_air_points(const kestrix::Mission& mission, const kestrix::Table& group, mcp::json& warnings) {
  for (std::string& said : shared_air_point_sentences(mission, &group))
    warnings.push_back({{"code", "shared_air_point"}, {"message", std::move(said)}});
}

void tell_shared_air_points(const kestrix::Mission& mission, const kestrix::Table& group, mcp::json& reply) {
  for (std::string& said : shared_air_point_sentences(mission, &group)) {
    // The list is made inside the loop, so a reply with nothing to tell gets no empty warnings
    // key.
    if (!reply.contains("warnings")) reply["warnings"] = mcp::json::array();
    reply["warnings"].push_back(std::move(said));
  }
}

void warn_shared_ship_points(const kestrix::Mission& mission, const kestrix::Table& group, mcp::json& warnings) {
  for (std::string& said : shared_ship_point_sentences(mission, &group))
    warnings.push_back({{"code", "shared_ship_point"}, {"message", std::move(said)}});
}

}  // namespace wendral::tools::route
