// The install tools: the report of the DCS installation in use and what it can answer, naming or forgetting
// the install folder, and installing or removing the community-mod export's hook script.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/server.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::install {

// The install report of a capabilities report: {install, capabilities, degraded, dcs_version, countries,
// mods, terrain_packs}.
nlohmann::ordered_json shape(const dcs_paths::CapabilityReport& report);

// Registers dcs_install_report, install_mod_export, remove_mod_export, set_dcs_install_path and
// forget_dcs_install_path, in this order.
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::install
