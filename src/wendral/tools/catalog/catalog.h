// The catalogue tools: what a mission can use (theatres, unit types, weapons and their settings, templates,
// liveries) and of the map it is on (airfields with ATC and TACAN, the map's TACAN beacons, stands, runways,
// helipads). Every one only reads; all register in read-only mode.
#pragma once

#include <string_view>

#include "kestrix/aircraft_types.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/text/errors.h"

namespace wendral::tools::catalog {

// A catalogue tool's refusal of its own arguments (an airfield or type it does not know).
struct CatalogRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The plane or helicopter type of an exact type id (the plane when both hold it), or null.
kestrix::FlyingTypeRef lookup_flying_type(std::string_view unit_type);

// Registers the catalogue tools in their fixed order.
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::catalog
