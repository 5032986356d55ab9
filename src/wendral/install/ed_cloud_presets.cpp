// Scans the cloud preset blocks of clouds.lua for their names, visibility in the editor and base limits.
#include "wendral/install/ed_cloud_presets.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "wendral/install/dcs_paths.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::ed_cloud_presets {

namespace fs = std::filesystem;

namespace {

// Finds clouds.lua through an environment variable or the install folder, cuts its text into one
// block per preset and picks a few fields out of each block with regular expressions. load is the
// way in: it asks _path for the file, hands the text to _scan and keeps the outcome, or the reason
// for having none, in a single cache slot. get and status both go through load. The slot is tied
// to _path's answer, so a different file or a different failure causes a new scan.
struct Cache {
  std::pair<std::optional<std::string>, std::optional<std::string>> found;  // what _path answered
  std::vector<CloudPreset> presets;
  std::optional<std::string> reason;
  std::optional<std::string> path;
};

std::optional<Cache>& cache() {
  static std::optional<Cache> c;
  return c;
}

// A header is a name behind exactly two tabs with its brace alone on the next line at the same
// depth; keys nested deeper have a third tab and do not match. The pattern spans two lines, so ^
// and $ must match at inner line breaks.
const Regex& preset_re() {
  static const Regex re("^\\t\\t(\\w+)\\s*=\\s*$\\n^\\t\\t\\{", Regex::Options{false, true, false});
  return re;
}

// A base limit: the matched number, none when absent, negative (no limit) or not a number.
std::optional<double> limit(const std::string& block, const Regex& re) {
  auto m = re.match(block);
  if (!m || !(*m)[1]) return std::nullopt;
  const std::string& text = *(*m)[1];
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The patterns also let "1.2.3" through, where strtod stops after 1.2; the unread rest makes it
  // no limit. Zero is kept as a real limit.
  if (end != text.c_str() + text.size() || v < 0) return std::nullopt;
  return v;
}

}  // namespace

// Exactly one half of the pair is set. A variable that names a missing file is reported and does
// not fall back to the install, while an empty variable counts as unset.
std::pair<std::optional<std::string>, std::optional<std::string>> _path() {
  if (const char* env = std::getenv(CLOUDS_ENV); env && *env) {
    std::error_code ec;
    if (fs::is_regular_file(env, ec)) return {fs::absolute(env, ec).string(), std::nullopt};
    return {std::nullopt, std::string(CLOUDS_ENV) + " is set to " + pyfmt::repr(std::string(env)) +
                              ", but no file exists there."};
  }
  std::optional<std::string> root;
  try {
    root = dcs_paths::find_install_dir();
  } catch (const std::exception& e) {
    return {std::nullopt, std::string(e.what())};
  }
  if (!root) return {std::nullopt, std::string("no DCS install was found, so ED's cloud presets cannot be read.")};
  const std::string file = (fs::path(*root) / "Config" / "Effects" / "clouds.lua").string();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {std::nullopt, file + " does not exist in this install."};
  return {file, std::nullopt};
}

std::vector<CloudPreset> _scan(const std::string& text) {
  static const Regex visible("visibleInGUI\\s*=\\s*(true|false)");
  static const Regex alt_min("presetAltMin\\s*=\\s*(-?[\\d.]+)");
  static const Regex alt_max("presetAltMax\\s*=\\s*(-?[\\d.]+)");
  static const Regex readable("readableNameShort\\s*=\\s*_?\\(?'([^']*)'");
  std::vector<RegexMatch> headers = preset_re().find_all(text);
  std::vector<CloudPreset> out;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    // A block runs to the next header, and the last one to the end of the text, so a field is
    // looked up within its own preset.
    const std::size_t end = i + 1 < headers.size() ? headers[i + 1].begin : text.size();
    const std::string block = text.substr(headers[i].begin, end - headers[i].begin);
    CloudPreset p;
    p.name = std::string(*headers[i].group(text, 1));
    auto v = visible.match(block);
    // A preset that does not state its visibility counts as hidden.
    p.visible_in_gui = v && (*v)[1] && *(*v)[1] == "true";
    p.alt_min_m = limit(block, alt_min);
    p.alt_max_m = limit(block, alt_max);
    if (auto r = readable.match(block); r && (*r)[1]) p.readable_name = *(*r)[1];
    // A repeated name overwrites the earlier entry in its place, as a later assignment to the same
    // key does in Lua: A, B, A gives the second A, then B.
    bool replaced = false;
    for (CloudPreset& earlier : out)
      if (earlier.name == p.name) {
        earlier = p;
        replaced = true;
      }
    if (!replaced) out.push_back(std::move(p));
  }
  return out;
}

// The reference points into the cache, so a rescan or reset_cache ends the use of what it gave;
// get returns a copy for that reason.
const std::vector<CloudPreset>& load(bool force) {
  // The static initialiser registers the reset a single time, on the first call.
  static const bool registered = (dcs_paths::on_install_change(reset_cache), true);
  (void)registered;
  auto found = _path();
  // The path is worked out afresh on each call, but a changed content under the same path is seen
  // only with force or after a reset.
  if (cache() && !force && cache()->found == found) return cache()->presets;
  Cache c;
  c.found = found;
  auto [file, reason] = found;
  if (!file) {
    c.reason = reason;
  } else {
    c.path = file;
    try {
      c.presets = _scan(pystr::decode_utf8_replace(pystr::read_file(*file)));
    } catch (const std::runtime_error& e) {
      // The failure is stored like a result, so the same path is not read again until force or a
      // reset.
      c.reason = "could not read " + *file + ": " + e.what();
    }
  }
  cache() = std::move(c);
  return cache()->presets;
}

std::optional<CloudPreset> get(const std::string& name) {
  for (const CloudPreset& p : load())
    if (p.name == name) return p;
  return std::nullopt;
}

nlohmann::ordered_json status() {
  // load has to run first: it leaves the cache filled, and the dereferences below depend on that.
  const std::vector<CloudPreset>& presets = load();
  std::int64_t selectable = 0;
  for (const CloudPreset& p : presets) selectable += p.visible_in_gui ? 1 : 0;
  nlohmann::ordered_json out;
  // Availability follows the presets and not the file, so a file that was found can still be
  // "unavailable" with its path given.
  out["available"] = !presets.empty();
  out["source"] = presets.empty() ? "unavailable" : "dcs_install";
  out["path"] = cache()->path ? nlohmann::ordered_json(*cache()->path) : nlohmann::ordered_json(nullptr);
  out["reason"] = cache()->reason ? nlohmann::ordered_json(*cache()->reason) : nlohmann::ordered_json(nullptr);
  out["preset_count"] = static_cast<std::int64_t>(presets.size());
  out["selectable_count"] = selectable;
  return out;
}

void reset_cache() { cache().reset(); }

}  // namespace wendral::ed_cloud_presets
