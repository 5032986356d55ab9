// The FARP service table shipped in data/ and the rule over it: the service radius, each side's service types,
// the pad kinds and pad counts, each side's support roster, and which services a FARP no longer provides
// because the units that could provide them stand out of reach of its pad.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::farp_services {

// The distance in metres from its pad within which a FARP service unit serves.
double SERVICE_RADIUS_M();
// The greatest distance in metres, inclusive, at which a service unit belongs to a pad.
double BELONG_RADIUS_M();
inline constexpr const char* CODE = "farp_service_out_of_range";

// Every unit type, vehicle and static, that the side's service table names for any service; empty
// for a side other than "blue" and "red".
const std::set<std::string>& _service_types(std::string_view side);

// Unit type text of a pad to its FARP kind: every kind name to itself, and the unit type a mission
// file holds for the kind to the kind.
const std::map<std::string, std::string, std::less<>>& pad_types();

// The pads of a counted heliport static type; none for any other type.
std::optional<std::int64_t> pad_count(std::string_view type);
// The heliport types built through a FARP kind, type id to kind name.
const std::map<std::string, std::string, std::less<>>& LIBRARY_HELIPORTS();
// The FARP kind names and the pad unit type each places ("FARP", "InvisibleFARP", "SingleHeliPad", sorted).
const std::map<std::string, std::string, std::less<>>& farp_kinds();

// One row of a side's FARP support roster: what the vehicle provides (its label), its type, its role statics.
struct SupportRow {
  std::string services;
  std::string vehicle;
  std::vector<std::string> statics;
};
// The side's roster in placement order; empty for a side without one (only "blue" and "red" have one).
const std::vector<SupportRow>& _FARP_SUPPORT(std::string_view side);

// A landing pad and a candidate service unit, as the rule reads them.
struct Pad {
  std::string name, coalition;
  double x = 0, y = 0;
};
struct Unit {
  std::string name, coalition, type;
  double x = 0, y = 0;
};

// The findings of the rule, pads in their order and each pad's services in table order:
// {check, severity, farp, coalition, service, units [{name, type, distance_m}], message}.
nlohmann::ordered_json findings_from_records(const std::vector<Pad>& pads, const std::vector<Unit>& units);

}  // namespace wendral::farp_services
