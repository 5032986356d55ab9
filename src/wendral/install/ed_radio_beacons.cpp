// Reading Radio.lua and Beacons.lua whole by the layout the game writes them in.
#include "wendral/install/ed_radio_beacons.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::ed_radio_beacons {

namespace fs = std::filesystem;

namespace {

Regex pattern(const char* text, bool dotall = false) {
  Regex::Options o;
  o.dotall = dotall;
  o.strict = true;
  return Regex(text, o);
}

const Regex& RADIO_ENTRY() {
  static const Regex re =
      pattern(R"(\{\s*(?:--\s*([^\n]*)\n)?\s*radioId\s*=\s*'airfield(\d+)_\d+';(.*?)\n\t\};)", true);
  return re;
}
const Regex& FREQ() {
  static const Regex re = pattern(R"(\[(HF|UHF|VHF_HI|VHF_LOW)\]\s*=\s*\{[^,]+,\s*([0-9.]+)\})");
  return re;
}
const Regex& EMPTY_FREQ() {
  static const Regex re = pattern(R"(frequency\s*=\s*\{\s*\})");
  return re;
}
const Regex& RADIO_ANCHOR() {
  static const Regex re = pattern(R"(radioId\s*=\s*'airfield(\d+)_)");
  return re;
}
const Regex& TACAN_TOKEN() {
  static const Regex re = pattern(R"(\bBEACON_TYPE_TACAN\b)");
  return re;
}
const Regex& TACAN_AIRFIELD_HEAD() {
  static const Regex re = pattern(R"(beaconId\s*=\s*'airfield\d+_\d+';\s*type\s*=\s*BEACON_TYPE_TACAN;)");
  return re;
}
const Regex& TACAN_OTHER_HEAD() {
  static const Regex re = pattern(R"(beaconId\s*=\s*'(?!airfield\d+_\d+')[^']*';\s*type\s*=\s*BEACON_TYPE_TACAN;)");
  return re;
}
const Regex& TACAN_ENTRY() {
  static const Regex re = pattern(
      R"(beaconId\s*=\s*'airfield(\d+)_\d+';\s*type\s*=\s*BEACON_TYPE_TACAN;(.*?)positionGeo\s*=\s*\{\s*latitude\s*=\s*([-0-9.]+),\s*longitude\s*=\s*([-0-9.]+))",
      true);
  return re;
}
const Regex& CHANNEL() {
  static const Regex re = pattern(R"(channel\s*=\s*(\d+))");
  return re;
}
const Regex& CALLSIGN() {
  static const Regex re = pattern(R"(callsign\s*=\s*'([^']*)')");
  return re;
}

// The whole file as text; a pattern error is a layout the reader cannot vouch for.
// A text that does not read to its end (cut short) is a file this reader cannot vouch for.
std::string read_text(const std::string& path) {
  std::string text = pystr::decode_utf8_replace(pystr::read_file(path));
  if (auto why = unfinished(text))
    throw LayoutChanged(path + ": the file does not read to its end (" + *why + "), so it cannot be read whole.");
  return text;
}

double decimal(std::string_view text, const std::string& path, const char* what) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    throw LayoutChanged(path + ": the " + what + " '" + std::string(text) +
                        "' is not a number. The file's layout changed.");
  return v;
}

std::int64_t whole(std::string_view text, const std::string& path, const char* what) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size())
    throw LayoutChanged(path + ": the " + what + " '" + std::string(text) +
                        "' is not a whole number this reader can hold. The file's layout changed.");
  return v;
}

// Runs a scan whose pattern matcher may stop on its limits: such a stop fails the read, never shortens it.
template <typename F>
auto scanning(const std::string& path, F&& scan) -> decltype(scan()) {
  try {
    return scan();
  } catch (const RegexError& e) {
    throw LayoutChanged(path + ": " + e.what() + ", so the file cannot be read whole.");
  }
}

std::string band_key(std::string_view file_name) {
  for (const auto& [name, key] : BANDS())
    if (name == file_name) return key;
  return std::string(file_name);
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& BANDS() {
  static const std::vector<std::pair<std::string, std::string>> bands = {
      {"HF", "hf"}, {"VHF_LOW", "vhf_low"}, {"VHF_HI", "vhf_high"}, {"UHF", "uhf"}};
  return bands;
}

std::optional<std::string> unfinished(std::string_view text) {
  // The level of a long bracket at i ("[[", "[=[", ...), or -1 when none opens there.
  auto long_open = [&](std::size_t i) -> int {
    if (i >= text.size() || text[i] != '[') return -1;
    std::size_t j = i + 1;
    while (j < text.size() && text[j] == '=') ++j;
    return j < text.size() && text[j] == '[' ? static_cast<int>(j - i - 1) : -1;
  };
  auto long_close = [&](std::size_t from, int level) -> std::size_t {
    const std::string closing = "]" + std::string(static_cast<std::size_t>(level), '=') + "]";
    const std::size_t at = text.find(closing, from);
    return at == std::string_view::npos ? at : at + closing.size();
  };
  long depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      if (const int level = long_open(i + 2); level >= 0) {
        i = long_close(i + 4 + static_cast<std::size_t>(level), level);
        if (i == std::string_view::npos) return std::string("a long comment is not closed");
      } else {
        const std::size_t nl = text.find('\n', i);
        i = nl == std::string_view::npos ? text.size() : nl + 1;
      }
    } else if (const int level = long_open(i); level >= 0) {
      i = long_close(i + 2 + static_cast<std::size_t>(level), level);
      if (i == std::string_view::npos) return std::string("a long string is not closed");
    } else if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != c && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      if (j >= text.size() || text[j] != c) return std::string("a string is not closed");
      i = j + 1;
    } else {
      if (c == '{') ++depth;
      if (c == '}' && --depth < 0) return std::string("a table closes that was never opened");
      ++i;
    }
  }
  if (depth > 0) return std::to_string(depth) + (depth == 1 ? " table is" : " tables are") + " left open at the end";
  return std::nullopt;
}

namespace {

// The folders a search is inside, by device and inode: a link back to one of them is not followed again.
using FolderIds = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

std::optional<std::string> find_below(const std::string& terrain_dir, const std::string& file_name, FolderIds& path) {
  std::error_code ec;
  struct stat st {};
  if (::stat(terrain_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  const std::pair<std::uint64_t, std::uint64_t> id{static_cast<std::uint64_t>(st.st_dev),
                                                   static_cast<std::uint64_t>(st.st_ino)};
  if (std::find(path.begin(), path.end(), id) != path.end()) return std::nullopt;
  const fs::path own = fs::path(terrain_dir) / file_name;
  if (fs::is_regular_file(own, ec)) return own.string();
  fs::directory_iterator it(terrain_dir, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> subfolders;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) subfolders.push_back(it->path());
  }
  path.push_back(id);
  for (const fs::path& sub : subfolders)
    if (auto found = find_below(sub.string(), file_name, path)) return found;
  path.pop_back();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find(const std::string& terrain_dir, const std::string& file_name) {
  FolderIds path;
  return find_below(terrain_dir, file_name, path);
}

AtcMap read_atc(const std::string& terrain_dir) {
  const std::optional<std::string> path = find(terrain_dir, "Radio.lua");
  if (!path) return {};
  const std::string text = read_text(*path);
  return scanning(*path, [&] {
    AtcMap out;
    std::vector<std::int64_t> unread;
    for (const RegexMatch& m : RADIO_ENTRY().find_all(text)) {
      const std::int64_t id = whole(*m.group(text, 2), *path, "airfield id");
      const std::string_view body = m.group(text, 3).value_or("");
      nlohmann::ordered_json bands = nlohmann::ordered_json::object();
      for (const RegexMatch& f : FREQ().find_all(body)) {
        const double hz = decimal(*f.group(body, 2), *path, "frequency");
        if (std::fabs(hz) >= 9.2e18)
          throw LayoutChanged(*path + ": the frequency '" + std::string(*f.group(body, 2)) +
                              "' is too large for a frequency in hertz. The file's layout changed.");
        bands[band_key(*f.group(body, 1))] = static_cast<std::int64_t>(std::trunc(hz));
      }
      nlohmann::ordered_json kept = nlohmann::ordered_json::object();
      for (auto it = bands.begin(); it != bands.end(); ++it)
        if (it.value().get<std::int64_t>() != 0) kept[it.key()] = it.value();
      if (out.count(id)) continue;
      if (!kept.empty()) {
        out[id] = std::move(kept);
      } else {
        out[id] = nullptr;
        if (!EMPTY_FREQ().search(body)) unread.push_back(id);
      }
    }
    std::set<std::string> anchored;
    for (const RegexMatch& a : RADIO_ANCHOR().find_all(text)) anchored.insert(std::string(*a.group(text, 1)));
    if (anchored.size() > out.size())
      throw LayoutChanged(*path + ": found " + std::to_string(anchored.size()) + " airfield radio ids but parsed only " +
                          std::to_string(out.size()) + " entries. The file layout changed and the " +
                          std::to_string(anchored.size() - out.size()) +
                          " missing airfields would read as having no ATC rather than as unread.");
    if (!unread.empty()) {
      std::vector<std::int64_t> first = unread;
      std::sort(first.begin(), first.end());
      if (first.size() > 10) first.resize(10);
      std::string listed;
      for (std::size_t i = 0; i < first.size(); ++i) listed += (i ? ", " : "") + std::to_string(first[i]);
      throw LayoutChanged(*path + ": " + std::to_string(unread.size()) + " radio entries (airfield ids [" + listed +
                          "]) had neither frequencies nor an empty table. The file layout changed and this reader "
                          "would silently report those airfields as having no ATC.");
    }
    return out;
  });
}

TacanMap read_tacan(const std::string& terrain_dir) {
  const std::optional<std::string> path = find(terrain_dir, "Beacons.lua");
  if (!path) return {};
  const std::string text = read_text(*path);
  return scanning(*path, [&] {
    const std::size_t tokens = TACAN_TOKEN().find_all(text).size();
    const std::size_t airfield_heads = TACAN_AIRFIELD_HEAD().find_all(text).size();
    const std::size_t other_heads = TACAN_OTHER_HEAD().find_all(text).size();
    const std::vector<RegexMatch> entries = TACAN_ENTRY().find_all(text);
    if (tokens != airfield_heads + other_heads || entries.size() != airfield_heads)
      throw LayoutChanged(*path + ": " + std::to_string(tokens) + " TACAN beacons, of which " +
                          std::to_string(airfield_heads) + " are an airfield's and " + std::to_string(other_heads) +
                          " are not by the layout this reader knows, and " + std::to_string(entries.size()) +
                          " airfield entries read in full. The file's layout changed, and the airfields it could not "
                          "read would appear to have no TACAN rather than to be unread.");
    TacanMap out;
    for (const RegexMatch& e : entries) {
      const std::int64_t id = whole(*e.group(text, 1), *path, "airfield id");
      const std::string_view body = e.group(text, 2).value_or("");
      auto channel = CHANNEL().find(body);
      if (!channel)
        throw LayoutChanged(*path + ": the TACAN of airfield " + std::to_string(id) +
                            " has no channel this reader can find. The file's layout changed.");
      TacanRecord r;
      r.channel = whole(*channel->group(body, 1), *path, "TACAN channel");
      if (auto cs = CALLSIGN().find(body)) r.callsign = std::string(*cs->group(body, 1));
      r.lat = decimal(*e.group(text, 3), *path, "latitude");
      r.lon = decimal(*e.group(text, 4), *path, "longitude");
      out[id] = std::move(r);
    }
    return out;
  });
}

nlohmann::ordered_json JoinReport::to_json() const {
  nlohmann::ordered_json out;
  out["checked"] = checked;
  out["within"] = within;
  out["worst_m"] = worst_m ? nlohmann::ordered_json(*worst_m) : nlohmann::ordered_json(nullptr);
  out["offenders"] = nlohmann::ordered_json::array();
  for (const Offender& o : offenders)
    out["offenders"].push_back({o.airport_id, o.distance_m ? nlohmann::ordered_json(*o.distance_m) : nullptr,
                                o.name ? nlohmann::ordered_json(*o.name) : nullptr});
  return out;
}

JoinReport verify_join(const std::string& terrain_dir, const std::map<std::int64_t, JoinAirport>& airports_by_id,
                       const Projector& project, double tolerance_m) {
  JoinReport out;
  double worst = 0;
  for (const auto& [id, rec] : read_tacan(terrain_dir)) {
    auto ap = airports_by_id.find(id);
    if (ap == airports_by_id.end()) {
      out.offenders.push_back({id, std::nullopt, "no airport with that id"});
      ++out.checked;
      continue;
    }
    const auto [x, y] = project(rec.lat, rec.lon);
    const double d = std::hypot(x - ap->second.x, y - ap->second.y);
    ++out.checked;
    worst = std::max(worst, d);
    if (d <= tolerance_m) ++out.within;
    else out.offenders.push_back({id, d, ap->second.name});
  }
  if (out.checked) out.worst_m = worst;
  return out;
}

}  // namespace wendral::ed_radio_beacons
