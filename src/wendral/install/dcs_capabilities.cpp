// The install capabilities: which parts of the installation each feature needs, the report of what
// this machine can answer, and the one refusal for a missing part.
#include <stdexcept>

#include "wendral/install/dcs_paths.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/install/platform.h"
#include "wendral/text/pyfmt.h"

namespace wendral::dcs_paths {
namespace {

// Every field but "root" is read with at(), so a row that lacks one, or holds a non-string there,
// throws instead of yielding a half-filled capability. Rows keep the table's order, which the
// report and the list of known names follow.
std::vector<Capability> load_capabilities() {
  auto bytes = embedded::find("dcs_capabilities.json");
  if (!bytes) throw std::logic_error("the capability table dcs_capabilities.json is not embedded");
  auto rows = nlohmann::ordered_json::parse(*bytes);
  std::vector<Capability> out;
  for (const auto& row : rows) {
    Capability c;
    // The mere presence of "root" marks a profile row; its value is not looked at.
    c.in_profile = row.contains("root");
    c.name = row.at("name").get<std::string>();
    c.path = normal_form(row.at("path").get<std::string>());
    c.affects = row.at("affects").get<std::string>();
    c.when_absent = row.at("when_absent").get<std::string>();
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

// Loaded on the first call and kept for the rest of the process. References and pointers to its
// rows therefore stay valid, which CapabilityEntry::row relies on. If loading throws, the next
// call tries again.
const std::vector<Capability>& capabilities() {
  static const std::vector<Capability> table = load_capabilities();
  return table;
}

// Exact, case-sensitive match. The returned reference points into the static table, so it may be
// kept.
const Capability& capability_row(std::string_view name) {
  for (const auto& row : capabilities()) {
    if (row.name == name) return row;
  }
  std::string known;
  for (const auto& row : capabilities()) {
    if (!known.empty()) known += ", ";
    known += row.name;
  }
  throw std::invalid_argument("No DCS capability named " + pyfmt::repr(name) + ". Known: " + known);
}

std::string cap_phrase(const Capability& row) {
  std::string name = row.name;
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return "DCS's " + name + " (" + row.path + ")";
}

// Any kind other than the three tested here, "not_found" included, gets the closing text that asks
// for the DCS World folder.
std::string remedy(std::string_view kind) {
  const std::string setter(SETTER_TOOL), report(REPORT_TOOL);
  if (kind == "env_bad") {
    return "Correct that variable or clear it. It outranks everything else, so calling " + setter +
           " will not take effect while it is set. " + report + " shows what I resolved and from where.";
  }
  if (kind == "ambiguous") {
    return "Once you know which one is wanted, call " + setter + " with it and I will remember the choice. " +
           report + " lists them again.";
  }
  if (kind == "partial") {
    return "If there is another DCS World install that does have it, call " + setter + " with that folder. " +
           report + " lists what this install can and cannot answer.";
  }
  return "Call " + setter +
         " with the DCS World folder -- the one that contains CoreMods, usually named 'DCS World'. I will "
         "remember it, so this only has to be answered once. " +
         report + " shows every place I looked.";
}

// The reason is placed between two sentences with only spaces added, so it has to bring its own
// full stop.
std::string refusal(const Capability& row, std::string_view reason, std::string_view kind) {
  return "I need " + cap_phrase(row) + " for this. " + std::string(reason) + " " + remedy(kind) + " This affects " +
         row.affects + "; nothing else is impaired.";
}

nlohmann::ordered_json CapabilityReport::to_json() const {
  nlohmann::ordered_json caps = nlohmann::ordered_json::array();
  for (const auto& e : capabilities) {
    nlohmann::ordered_json j;
    if (e.row->in_profile) j["root"] = "saved_games";
    j["name"] = e.row->name;
    j["path"] = e.path;
    j["affects"] = e.row->affects;
    j["when_absent"] = e.row->when_absent;
    // Three answers reach the JSON: true, false, and null for "cannot be told".
    j["present"] = e.present ? nlohmann::ordered_json(*e.present) : nlohmann::ordered_json(nullptr);
    caps.push_back(std::move(j));
  }
  nlohmann::ordered_json deg = nullptr;
  if (degraded) deg = *degraded;
  return {{"install", install.to_json()}, {"capabilities", caps}, {"degraded", deg}};
}

CapabilityReport describe_capabilities() {
  CapabilityReport report;
  report.install = resolve_install();
  const auto& root = report.install.path;
  std::vector<std::string> choices;
  // The candidates matter only while no root is chosen; with a root, choices stays empty and every
  // entry below is a plain true or false.
  if (!root && report.install.ambiguous) {
    for (const auto& c : report.install.candidates) choices.push_back(c.path);
  }
  for (const auto& row : capabilities()) {
    std::optional<std::string> target;
    if (row.in_profile) {
      if (auto profile = find_saved_games_dir()) target = join(*profile, row.path);
    } else if (root) {
      target = join(*root, row.path);
    }
    // Without a target, as when no profile was found, this is false rather than unknown.
    std::optional<bool> present = target && platform::exists(*target);
    if (!row.in_profile && !choices.empty()) {
      for (const auto& choice : choices) {
        // With several installs and none chosen, one that holds the part makes the answer depend
        // on the choice, so it becomes unknown. Of two installs, one with the part gives null,
        // while neither having it leaves false.
        if (platform::exists(join(choice, row.path))) present = std::nullopt;
      }
    }
    report.capabilities.push_back({&row, target ? *target : row.path, present});
  }
  // An empty list means an install that lacks nothing, while no value at all means there was no
  // single install to judge. Missing profile parts are not counted.
  if (root) {
    std::vector<std::string> names;
    for (const auto& e : report.capabilities) {
      if (!e.row->in_profile && e.present == false) names.push_back(e.row->name);
    }
    report.degraded = std::move(names);
  }
  return report;
}

std::string require_capability(std::string_view capability) {
  const Capability& row = capability_row(capability);
  // Tested before the install is looked up, so a wrong call fails the same way on every machine,
  // whether or not DCS is present.
  if (row.when_absent != "refuse") {
    throw std::invalid_argument(pyfmt::repr(capability) + " is declared when_absent=" + pyfmt::repr(std::string_view(row.when_absent)) +
                                ", not 'refuse'. require_capability() would turn its designed degradation into "
                                "a refusal. Handle the absence where it is felt.");
  }
  Resolution inst;
  try {
    inst = resolve_install();
  } catch (const InstallEnvInvalid& e) {
    // resolve_install threw, so there is no Resolution to hand on; the original exception travels
    // as the cause.
    throw CapabilityUnavailable(refusal(row, e.what(), "env_bad"), row.name, row.affects, std::nullopt,
                                std::current_exception());
  }
  if (!inst.path) {
    std::string kind = inst.ambiguous ? "ambiguous" : "not_found";
    std::string reason = inst.reason.value_or("");
    // The resolution goes along, so for an ambiguous result the catcher can still read the
    // candidates.
    throw CapabilityUnavailable(refusal(row, reason, kind), row.name, row.affects, inst);
  }
  std::string root = *inst.path;
  if (platform::exists(join(root, row.path))) return root;
  std::string reason = "Your DCS World install at " + root + " does not have " + row.path +
                       " -- DCS editions differ in what they ship, so this is a difference rather than damage.";
  throw CapabilityUnavailable(refusal(row, reason, "partial"), row.name, row.affects, inst);
}

}  // namespace wendral::dcs_paths
