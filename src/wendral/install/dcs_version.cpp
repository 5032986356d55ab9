// The installed game's version, the built-in game data's version, their comparison and its note.
#include "wendral/install/dcs_version.h"
#include "mcp/json_reader.h"
#include "wendral/text/bounded_file.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "kestrix/pyreal.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/install/platform.h"
#include "wendral/text/pystr.h"

namespace wendral::dcs_version {
namespace {

// Works out which game version is installed, which one the built-in tables were taken from, and
// how the two relate. block drives it: installed reads autoupdate.cfg and then the executables,
// data takes the version of the largest group of table stamps, and compare orders the two through
// key. Both sides pass through normalise first, so they meet in the same form. A version that is
// missing or unreadable travels as an empty optional and ends as null in the JSON. The grouping of
// the built-in stamps is computed once and kept.
nlohmann::ordered_json opt_json(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// An empty text is not a number here, so the middle part of "2..9" counts as non-numeric in both
// normalise and key.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Keeps empty parts and gives at least one part: "2.9." becomes "2", "9" and "", and an empty text
// becomes a single "".
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(sep, start);
    out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// The flag tells an empty file from one that could not be read, since both give back an empty
// text.
std::string read_utf8_replacing(const std::string& file, bool& ok) {
  std::string bytes;
  try {
    bytes = bounded_file::read(file, bounded_file::kMaxCatalogueBytes, "the game's version files");
    ok = true;
  } catch (const std::runtime_error&) {
    ok = false;
    return {};
  }
  std::string text;
  // The round trip through UTF-16 turns malformed bytes into U+FFFD, so a stray byte does not make
  // the JSON parser reject the whole file.
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toUTF8String(text);
  return text;
}

std::optional<std::string> autoupdate_version(const std::string& root) {
  bool ok = false;
  std::string text = read_utf8_replacing(dcs_paths::join(root, "autoupdate.cfg"), ok);
  if (!ok || !mcp::within_nesting_limit(text)) return std::nullopt;
  // With exceptions switched off, a syntax error yields a discarded value, which the next test
  // catches together with a top level that is not an object.
  auto cfg = nlohmann::ordered_json::parse(text, nullptr, false);
  if (cfg.is_discarded() || !cfg.is_object() || !cfg.contains("version")) return std::nullopt;
  return normalise(cfg["version"]);
}

}  // namespace

// Position ties a name to its stamp: shipped_stamps fills its list in this order, and
// data_groups_of names the i-th stamp after the i-th entry. The order also decides which of two
// equally large groups comes first.
const std::array<std::string_view, 25> SNAPSHOT_MODULES = {
    "ed_unit_types",          "ed_export_data",           "ed_speed_table",
    "ed_airfield_data",       "ed_aircraft_types",        "ed_aircraft_properties",
    "ed_gun_ammo_data",       "ed_fuel_data",             "ed_aircraft_wstypes_data",
    "ed_warehouse_weapons_data", "ed_required_modules_data", "ed_callnames_data",
    "ed_vehicles_data",       "ed_unit_gates_data",       "ed_tow_data",
    "ed_action_panels_data",  "ed_default_coalitions_data", "ed_weapon_defaults_data",
    "ed_editor_defaults_data", "ed_mission_options_data", "ed_unit_rates_data",
    "ed_launcher_settings_data", "ed_draw_icons_data",    "ed_human_radio_data",
    "ed_static_objects_data",
};

std::optional<std::string> normalise(const std::optional<std::string>& version) {
  if (!version) return std::nullopt;
  std::string_view s = pystr::strip_ascii(*version);
  if (s.empty()) return std::nullopt;
  std::string head(s.substr(0, s.find(' ')));
  if (head.empty() || head == "unknown" || head == "?" || head == "None") return std::nullopt;
  auto parts = split(head, '.');
  if (parts.size() > 4 && std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return all_digits(p); })) {
    return parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3];
  }
  return head;
}

std::optional<std::string> normalise(const nlohmann::ordered_json& version) {
  // The explicit optional selects the text overload; a bare std::string converts just as well to a
  // JSON value, and the call would be ambiguous.
  if (version.is_string()) return normalise(std::optional<std::string>(version.get<std::string>()));
  if (version.is_boolean()) return normalise(std::optional<std::string>(version.get<bool>() ? "True" : "False"));
  if (version.is_number_integer() || version.is_number_unsigned()) return normalise(std::optional<std::string>(version.dump()));
  if (version.is_number_float()) return normalise(std::optional<std::string>(kestrix::python_real_repr(version.get<double>())));
  return std::nullopt;  // null, or a list or object that names no version
}

std::optional<std::string> exe_version(const std::string& exe) {
  if (!platform::is_file(exe)) return std::nullopt;
  auto info = platform::file_version_info(exe);
  if (!info) return std::nullopt;
  std::uint32_t hi = info->file_version_ms(), lo = info->file_version_ls();
  return std::to_string(hi >> 16) + "." + std::to_string(hi & 0xffff) + "." + std::to_string(lo >> 16) + "." +
         std::to_string(lo & 0xffff);
}

nlohmann::ordered_json Installed::to_json() const {
  return {{"version", opt_json(version)}, {"source", opt_json(source)}, {"install_found", install_found}};
}

// Stops at the first source with a usable version. A root passed in is taken as it is, without a
// search.
Installed installed(const std::optional<std::string>& install) {
  std::optional<std::string> root = install;
  if (!root) {
    try {
      root = dcs_paths::find_install_dir();
    } catch (const std::exception&) {
      // A failed search counts as no install, so the caller still gets a result, with
      // install_found false.
      root.reset();
    }
  }
  if (!root) return Installed{};
  if (auto v = autoupdate_version(*root)) return Installed{v, "autoupdate.cfg", true};
  for (const char* folder : {"bin", "bin-mt"}) {
    if (auto v = normalise(exe_version(dcs_paths::join(dcs_paths::join(*root, folder), "DCS.exe")))) {
      return Installed{v, std::string(folder) + "\\DCS.exe", true};
    }
  }
  // An install without a version is a state of its own: block turns it into the "could not be
  // read" note.
  return Installed{std::nullopt, std::nullopt, true};
}

std::vector<DataGroup> data_groups_of(const std::vector<std::optional<std::string>>& stamps) {
  std::vector<DataGroup> groups;
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    // Normalising before the lookup lets stamps that differ just in trailing words share a group.
    // Tables without a usable stamp compare equal and form a group too.
    auto version = normalise(stamps[i]);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const DataGroup& g) { return g.version == version; });
    // insert may move the vector's storage, so the iterator is taken from its result.
    if (it == groups.end()) it = groups.insert(groups.end(), DataGroup{version, {}});
    it->tables.emplace_back(i < SNAPSHOT_MODULES.size() ? std::string(SNAPSHOT_MODULES[i]) : std::to_string(i));
  }
  // Stability keeps equal sizes in order of first appearance: stamps A, B, B, C give groups of 1,
  // 2 and 1, sorted to B, A, C.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DataGroup& a, const DataGroup& b) { return a.tables.size() > b.tables.size(); });
  return groups;
}

// Unstamped tables vote as well: two missing stamps against one "2.9" put the empty version in
// front, and the answer is nothing.
std::optional<std::string> data_of(const std::vector<std::optional<std::string>>& stamps) {
  auto groups = data_groups_of(stamps);
  if (groups.empty()) return std::nullopt;
  return groups.front().version;
}

namespace {

// The tables' stamps as the build read them beside the tables, so no table is parsed for its stamp.
std::vector<std::optional<std::string>> shipped_stamps() {
  std::vector<std::optional<std::string>> stamps;
  for (auto module : SNAPSHOT_MODULES) {
    std::optional<std::string> stamp;
    if (auto text = embedded::dcs_version_stamp(std::string(module) + ".json")) stamp = std::string(*text);
    // A missing stamp is pushed too, or the later stamps would slip onto the wrong table names.
    stamps.push_back(stamp);
  }
  return stamps;
}

}  // namespace

std::vector<DataGroup> data_groups() {
  // The stamps are built in, so one grouping serves the whole run; callers receive a copy.
  static const std::vector<DataGroup> groups = data_groups_of(shipped_stamps());
  return groups;
}

std::optional<std::string> data() {
  auto groups = data_groups();
  return groups.empty() ? std::nullopt : groups.front().version;
}

std::vector<std::string> key(std::string_view v) {
  std::vector<std::string> out;
  for (const auto& part : split(v, '.')) {
    if (!all_digits(part)) {
      out.emplace_back("0");
      continue;
    }
    // Dropping leading zeros gives equal numbers equal text, which compare relies on: "2.09.00"
    // becomes "2", "9", "0".
    std::size_t first = part.find_first_not_of('0');
    out.push_back(first == std::string::npos ? std::string("0") : part.substr(first));
  }
  return out;
}

std::optional<std::string> compare(const std::optional<std::string>& installed_version,
                                   const std::optional<std::string>& data_version) {
  if (!installed_version || !data_version || installed_version->empty() || data_version->empty()) {
    return std::nullopt;
  }
  auto a = key(*installed_version), b = key(*data_version);
  // Numbers without leading zeros: the longer is the larger, equal lengths compare digit by digit.
  auto less = [](const std::string& x, const std::string& y) {
    return x.size() != y.size() ? x.size() < y.size() : x < y;
  };
  if (a == b) return "same";
  // Asks whether the data sorts before the installed game. Installed "2.9.10" against data "2.9.9"
  // is "newer", as "10" has more digits than "9". A version that is a mere prefix sorts first, so
  // "2.9" against "2.9.0" is "older".
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less) ? "newer" : "older";
}

nlohmann::ordered_json Block::to_json() const {
  // Starting from an explicit array makes an empty list of groups come out as [] and not as null.
  nlohmann::ordered_json by_group = nlohmann::ordered_json::array();
  for (const auto& g : groups)
    by_group.push_back({{"version", opt_json(g.group.version)}, {"tables", g.group.tables},
                        {"compared", opt_json(g.compared)}});
  return {{"installed", opt_json(installed)}, {"installed_source", opt_json(installed_source)},
          {"data", opt_json(data)},           {"compared", opt_json(compared)},
          {"note", opt_json(note)},           {"data_groups", by_group}};
}

Block block(const std::optional<std::string>& install) {
  Installed inst = installed(install);
  Block b;
  b.installed = inst.version;
  b.installed_source = inst.source;
  b.data = data();
  b.compared = compare(b.installed, b.data);
  // The groups are compared one by one, so a smaller group can be "older" or "same" while the main
  // result says "newer".
  for (auto& g : data_groups()) b.groups.push_back({g, compare(b.installed, g.version)});
  // compare answers only when both versions are present, so the dereferences in this branch and
  // the next are valid. For "same" the note stays empty.
  if (b.compared == "newer") {
    b.note = "Your DCS (" + *b.installed + ") is newer than the DCS this wendral's data was taken from (" + *b.data +
             "). Missions build as before; anything the DCS update changed -- new units, weapons or defaults -- is "
             "not known to wendral until a wendral release catches up with it.";
  } else if (b.compared == "older") {
    b.note = "Your DCS (" + *b.installed + ") is older than the DCS this wendral's data was taken from (" + *b.data +
             "). wendral may offer units, weapons or defaults your DCS does not have yet; updating DCS brings them.";
  } else if (inst.install_found && !inst.version && b.data) {
    b.note = "Your DCS version could not be read. This wendral's data was taken from DCS " + *b.data + ".";
  }
  return b;
}

}  // namespace wendral::dcs_version
