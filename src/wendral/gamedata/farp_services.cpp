// Reads the shipped FARP service table once, on first use, and applies the service range rule to plain records.
#include "wendral/gamedata/farp_services.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "wendral/gamedata/embedded_data.h"
#include "wendral/text/pyfmt.h"

namespace wendral::farp_services {
namespace {

using json = nlohmann::ordered_json;

// Parses the embedded service table once and answers lookups from it, ending in
// findings_from_records, which reports services a pad lacks although units that could provide them
// stand nearby. The lookups by side keep blue and red statics and give an empty one for other
// text. Findings come in three stages: units are filtered, each is attributed to at most one pad,
// then each pad's services are compared with what stands in range. The ordered JSON type keeps
// services in file order, which sets the order of a pad's findings.
const json& table() {
  static const json t = [] {
    auto bytes = embedded::find("farp_services.json");
    if (!bytes) throw std::runtime_error("the FARP service table farp_services.json was not shipped");
    return json::parse(*bytes);
  }();
  return t;
}

// Flattens services, alternatives and types into one set, so a type named by several services
// appears once. find() lets an unlisted side give an empty set, where at() would throw.
std::set<std::string> types_of(std::string_view side) {
  std::set<std::string> out;
  const json& sides = table().at("service_table");
  auto it = sides.find(std::string(side));
  if (it == sides.end()) return out;
  for (const auto& [service, alternatives] : it->items())
    for (const json& alternative : alternatives)
      for (const json& type : alternative) out.insert(type.get<std::string>());
  return out;
}

std::map<std::string, std::string, std::less<>> text_map(const char* key) {
  std::map<std::string, std::string, std::less<>> out;
  for (const auto& [k, v] : table().at(key).items()) out[k] = v.get<std::string>();
  return out;
}

std::vector<SupportRow> roster_of(const char* side) {
  std::vector<SupportRow> out;
  for (const json& row : table().at("farp_support").at(side))
    out.push_back({row.at(0).get<std::string>(), row.at(1).get<std::string>(),
                   row.at(2).get<std::vector<std::string>>()});
  return out;
}

// Whether any alternative of the service names the type.
bool names(const json& alternatives, const std::string& type) {
  // Any position in any alternative counts, so for [[A, B], [C]] each of A, B and C alone gives
  // true.
  for (const json& alternative : alternatives)
    for (const json& t : alternative)
      if (t.get<std::string>() == type) return true;
  return false;
}

std::string metres(double d) { return pyfmt::repr(static_cast<std::int64_t>(pyfmt::round(d))); }

}  // namespace

double SERVICE_RADIUS_M() { return table().at("service_radius_m").get<double>(); }
double BELONG_RADIUS_M() { return table().at("belong_radius_m").get<double>(); }

const std::set<std::string>& _service_types(std::string_view side) {
  static const std::set<std::string> blue = types_of("blue"), red = types_of("red"), none;
  if (side == "blue") return blue;
  if (side == "red") return red;
  return none;
}

const std::map<std::string, std::string, std::less<>>& pad_types() {
  static const std::map<std::string, std::string, std::less<>> t = [] {
    std::map<std::string, std::string, std::less<>> out;
    for (const auto& [kind, type] : table().at("farp_kinds").items()) {
      // Both spellings become keys, so a lookup works from the kind name or from the unit type.
      // Plain assignment means a later row wins if two kinds share a type.
      out[kind] = kind;
      out[type.get<std::string>()] = kind;
    }
    return out;
  }();
  return t;
}

std::optional<std::int64_t> pad_count(std::string_view type) {
  const json& counts = table().at("pad_count");
  auto it = counts.find(std::string(type));
  if (it == counts.end()) return std::nullopt;
  return it->get<std::int64_t>();
}

const std::map<std::string, std::string, std::less<>>& LIBRARY_HELIPORTS() {
  static const auto t = text_map("library_heliports");
  return t;
}

const std::map<std::string, std::string, std::less<>>& farp_kinds() {
  static const auto t = text_map("farp_kinds");
  return t;
}

const std::vector<SupportRow>& _FARP_SUPPORT(std::string_view side) {
  static const std::vector<SupportRow> blue = roster_of("blue"), red = roster_of("red"), none;
  if (side == "blue") return blue;
  if (side == "red") return red;
  return none;
}

json findings_from_records(const std::vector<Pad>& pads_in, const std::vector<Unit>& units_in) {
  const json& services = table().at("service_table");
  const double serve = SERVICE_RADIUS_M(), belong = BELONG_RADIUS_M();
  // These are pointers into the caller's vectors, used only during this call; the findings hold
  // copied text.
  std::vector<const Pad*> pads;
  for (const Pad& p : pads_in)
    if (services.contains(p.coalition)) pads.push_back(&p);
  // Units whose type the side's table does not name are dropped here, so later steps handle only
  // possible providers.
  std::vector<const Unit*> units;
  for (const Unit& u : units_in)
    if (services.contains(u.coalition) && _service_types(u.coalition).count(u.type)) units.push_back(&u);
  auto distance = [](const Pad& p, const Unit& u) { return std::hypot(u.x - p.x, u.y - p.y); };
  // Each unit belongs to the nearest pad of its side within reach, the first one on a tie.
  std::vector<std::vector<std::pair<const Unit*, double>>> attributed(pads.size());
  for (const Unit* u : units) {
    std::optional<std::size_t> best;
    double best_d = 0;
    for (std::size_t i = 0; i < pads.size(); ++i) {
      if (pads[i]->coalition != u->coalition) continue;
      const double d = distance(*pads[i], *u);
      if (d <= belong && (!best || d < best_d)) best = i, best_d = d;
    }
    if (best) attributed[*best].push_back({u, best_d});
  }
  json out = json::array();
  for (std::size_t i = 0; i < pads.size(); ++i) {
    // A pad with no unit attributed is passed over, so a bare FARP yields no finding, however few
    // services it has.
    if (attributed[i].empty()) continue;
    const Pad& pad = *pads[i];
    // Taken from all kept units of the side, not only those attributed to this pad: a unit nearer
    // to another pad still serves this one when it stands within the radius.
    std::set<std::string> in_range;
    for (const Unit* u : units)
      if (u->coalition == pad.coalition && distance(pad, *u) < serve) in_range.insert(u->type);
    for (const auto& [service, alternatives] : services.at(pad.coalition).items()) {
      bool provided = false;
      for (const std::string& t : in_range) provided = provided || names(alternatives, t);
      if (provided) continue;
      // The two tests meet without a gap: in_range needs d < serve, stranded needs d >= serve.
      // Were serve 100 and belong 300, a unit at 99.9 m would serve, one at 100 m would be
      // stranded, and one at 301 m would not belong to this pad and go unmentioned.
      std::vector<std::pair<const Unit*, double>> stranded;
      for (const auto& [u, d] : attributed[i])
        if (d >= serve && names(alternatives, u->type)) stranded.push_back({u, d});
      if (stranded.empty()) continue;
      // Nearest first; the stable sort keeps units at equal distance in input order.
      std::stable_sort(stranded.begin(), stranded.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
      json listed = json::array();
      std::string text;
      for (const auto& [u, d] : stranded) {
        listed.push_back({{"name", u->name}, {"type", u->type}, {"distance_m", static_cast<std::int64_t>(pyfmt::round(d))}});
        // Distances are rounded for display only: 100.3 m against a 100 m radius prints as 100 m
        // yet counts as outside.
        text += (text.empty() ? "" : ", ") + u->type + " " + pyfmt::repr(u->name) + " at " + metres(d) + " m";
      }
      const std::string r = metres(serve);
      json f = json::object();
      f["check"] = CODE;
      f["severity"] = "warning";
      f["farp"] = pad.name;
      f["coalition"] = pad.coalition;
      f["service"] = service;
      f["units"] = listed;
      f["message"] = "FARP " + pyfmt::repr(pad.name) + " (" + pad.coalition + ") does not provide " + service +
                     " within reach: " + text + " from the pad, outside the " + r +
                     " m radius DCS serves from. If that is meant to serve this FARP, move it inside " + r +
                     " m; if not, a FARP without " + service + " is a valid choice and nothing needs doing.";
      out.push_back(std::move(f));
    }
  }
  return out;
}

}  // namespace wendral::farp_services
