// The tool families in the order they register.
#include "wendral/tools/families.h"

#include <memory>
#include <mutex>
#include <optional>

#include "wendral/tools/catalog/catalog.h"
#include "wendral/tools/drawings/drawing.h"
#include "wendral/tools/flights/packages.h"
#include "wendral/tools/flights/task_tools.h"
#include "wendral/tools/maps/maps.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/payload/loadouts.h"
#include "wendral/tools/payload/radio.h"
#include "wendral/tools/raw/raw.h"
#include "wendral/tools/read/read.h"
#include "wendral/tools/report/diag_build.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/resources/page_truth.h"
#include "wendral/tools/resources/resources.h"
#include "wendral/tools/routes/route.h"
#include "wendral/tools/session/guide.h"
#include "wendral/tools/session/install.h"
#include "wendral/tools/session/session.h"
#include "wendral/tools/session/version.h"
#include "wendral/tools/settings/mission_options.h"
#include "wendral/tools/sites/templates.h"
#include "wendral/tools/terrain/geometry.h"
#include "wendral/tools/terrain/terrain.h"
#include "wendral/tools/triggers/attrition.h"
#include "wendral/tools/triggers/goals.h"
#include "wendral/tools/triggers/trigger.h"
#include "wendral/tools/warehouses/warehouses.h"

namespace wendral::tools {

namespace {

// Each row: the family's folder, whether it belongs to the writing set, and what registers it. Within a family
// its own module keeps the order of its tools.
constexpr Family kFamilies[] = {
    // The reading set, in every mode.
    {"session", false, [](mcp::Server& s, SessionManager& p, bool) { session::register_tools(s, p); }},
    {"read", false, [](mcp::Server& s, SessionManager& p, bool) { read::register_tools(s, p); }},
    {"catalog", false, [](mcp::Server& s, SessionManager& p, bool) { catalog::register_(s, p); }},
    // get_raw_lua in every mode; set_raw_lua only when not read-only.
    {"raw", false, [](mcp::Server& s, SessionManager& p, bool ro) { raw::register_tools(s, p, ro); }},
    {"terrain", false, [](mcp::Server& s, SessionManager& p, bool) { terrain::register_(s, p); }},
    {"terrain", false, [](mcp::Server& s, SessionManager& p, bool) { geometry::register_(s, p); }},
    // The report tool, the guide and version tools; the diagnostic build after them, before the install tools.
    {"report", false, [](mcp::Server& s, SessionManager& p, bool) { report::register_(s, p); }},
    {"session", false, [](mcp::Server& s, SessionManager& p, bool) { guide::register_(s, p); }},
    {"session", false, [](mcp::Server& s, SessionManager& p, bool) { version::register_(s, p); }},
    {"report", false, [](mcp::Server& s, SessionManager& p, bool) { diag_build::register_(s, p); }},
    {"session", false, [](mcp::Server& s, SessionManager& p, bool) { install::register_(s, p); }},
    {"settings", false, [](mcp::Server& s, SessionManager& p, bool) { mission_options::register_read(s, p); }},
    {"maps", false, [](mcp::Server& s, SessionManager& p, bool ro) { maps::register_read(s, p, ro); }},
    // The writing set.
    {"groups", true, [](mcp::Server& s, SessionManager& p, bool) { write::register_tools(s, p); }},
    {"settings", true, [](mcp::Server& s, SessionManager& p, bool) { mission_options::register_write(s, p); }},
    {"routes", true, [](mcp::Server& s, SessionManager& p, bool) { route::register_tools(s, p); }},
    {"triggers", true, [](mcp::Server& s, SessionManager& p, bool) { trigger::register_(s, p); }},
    // The template tools, then the package tools: the troop lift first, then the sixteen flight tools.
    {"sites", true, [](mcp::Server& s, SessionManager& p, bool) { templates::register_(s, p); }},
    {"flights", true, [](mcp::Server& s, SessionManager& p, bool) { packages::register_(s, p); }},
    {"flights", true, [](mcp::Server& s, SessionManager& p, bool) { task_tools::register_flight_tools(s, p); }},
    {"payload", true, [](mcp::Server& s, SessionManager& p, bool) { radio::register_(s, p); }},
    {"drawings", true, [](mcp::Server& s, SessionManager& p, bool) { drawing::register_(s, p); }},
    // The goal tools, then the resource tools, then the warehouse tools, the loadout tools and the attrition tool.
    {"triggers", true, [](mcp::Server& s, SessionManager& p, bool) { goals::register_(s, p); }},
    {"resources", true, [](mcp::Server& s, SessionManager& p, bool) { resources::register_tools(s, p); }},
    {"warehouses", true, [](mcp::Server& s, SessionManager& p, bool) { warehouses::register_(s, p); }},
    {"payload", true, [](mcp::Server& s, SessionManager& p, bool) { loadouts::register_(s, p); }},
    {"triggers", true, [](mcp::Server& s, SessionManager& p, bool) { attrition::register_(s, p); }},
    // The map picture made into a side's briefing picture.
    {"maps", true, [](mcp::Server& s, SessionManager& p, bool) { maps::register_write(s, p); }},
};

}  // namespace

std::span<const Family> families() { return kFamilies; }

std::set<std::string> register_families(mcp::Server& server, SessionManager& pool, bool read_only) {
  std::set<std::string> writing;
  for (const Family& family : kFamilies) {
    if (family.writing && read_only) continue;
    const std::size_t before = server.registered_tools().size();
    family.register_(server, pool, read_only);
    // A reading family's tools that only the full server registers (set_raw_lua beside get_raw_lua) write too.
    std::set<std::string> read_too;
    if (!family.writing) {
      mcp::Server reading("reading");
      family.register_(reading, pool, true);
      for (const auto& tool : reading.registered_tools()) read_too.insert(tool->name);
    }
    const auto& tools = server.registered_tools();
    for (std::size_t i = before; i < tools.size(); ++i) {
      const std::string& name = tools[i]->name;
      if (!family.writing && read_too.count(name)) continue;
      if (name.rfind("list_", 0) != 0 && name.rfind("get_", 0) != 0 && name.rfind("num_", 0) != 0) {
        writing.insert(name);
        // Every writing call gives the file's kneeboard pages to their flights before it and names the pages it
        // made untrue after it.
        // (A reply whose published schema holds no other key, set_raw_lua's, is not given the key, whether or not
        // the table was published yet: the schema is read from the tool's result type at its first call.)
        mcp::Tool& tool = *tools[i];
        struct Closed {
          std::once_flag read;
          bool closed = false;
        };
        tool.fn = [inner = std::move(tool.fn), &pool, of = &tool, reply = std::make_shared<Closed>()](mcp::json& p) {
          std::call_once(reply->read, [&] {
            const std::optional<mcp::json> schema = mcp::Server::output_schema_of(*of);
            reply->closed = schema && schema->value("additionalProperties", true) == false;
          });
          return resources::page_truth::watched(pool, p, inner, !reply->closed);
        };
      }
    }
  }
  return writing;
}

}  // namespace wendral::tools
