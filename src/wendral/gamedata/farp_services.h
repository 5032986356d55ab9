// The FARP service table shipped in data/: the service radius, each side's service types and the pad kinds.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace wendral::farp_services {

// The distance in metres from its pad within which a FARP service unit serves.
double SERVICE_RADIUS_M();

// Every unit type, vehicle and static, that the side's service table names for any service; empty
// for a side other than "blue" and "red".
const std::set<std::string>& _service_types(std::string_view side);

// Unit type text of a pad to its FARP kind: every kind name to itself, and the unit type a mission
// file holds for the kind to the kind.
const std::map<std::string, std::string, std::less<>>& pad_types();

}  // namespace wendral::farp_services
