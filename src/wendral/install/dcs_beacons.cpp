// A map's own TACAN beacons from the installed game's Beacons.lua, and the channel check against them.
#include "wendral/install/dcs_beacons.h"
#include "wendral/install/ed_radio_beacons.h"
#include "wendral/text/bounded_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "wendral/gamedata/theater_names.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::dcs_beacons {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr const char* kNoInstall =
    "The DCS installation could not be found, so this theater's pre-placed beacons are unknown. Set DCS_INSTALL_PATH "
    "to your DCS World install root to enable the check.";
constexpr const char* kNoBeacons = "This theater has no pre-placed TACAN beacons.";
constexpr const char* kModeUnknown =
    "DCS does not record this beacon's X/Y mode, so it may or may not share yours. Treat as a possible conflict.";

Regex field(const char* text) {
  Regex::Options o;
  o.strict = true;
  return Regex(text, o);
}
const Regex& CHANNEL() {
  static const Regex re = field(R"(channel\s*=\s*(\d+))");
  return re;
}
const Regex& CALLSIGN() {
  // An empty pair of quotes still matches and gives an empty callsign, which differs from a record
  // without the field.
  static const Regex re = field(R"(callsign\s*=\s*'([^']*)')");
  return re;
}
const Regex& DISPLAY_NAME() {
  // Takes the name both bare and wrapped: 'Alpha' and _('Alpha') each give Alpha.
  static const Regex re = field(R"(display_name\s*=\s*_?\(?'([^']*)')");
  return re;
}
const Regex& FREQUENCY() {
  // Digits and points in any order match, so the text may not be a number; the callers check that
  // the whole of it parses.
  static const Regex re = field(R"(frequency\s*=\s*([0-9.]+))");
  return re;
}

json opt(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// Sort rank within one channel: no mode first, then X, then Y. check_tacan therefore meets a
// beacon of unknown mode before the others on its channel.
int mode_rank(const std::optional<std::string>& mode) {
  if (!mode) return 0;
  return *mode == "X" ? 1 : 2;
}

}  // namespace

bool is_tacan_channel(std::int64_t channel) { return channel >= TACAN_CHANNEL_MIN && channel <= TACAN_CHANNEL_MAX; }

// X on channels up to 63 and Y above them count from 961 MHz, the other two cases from 1087. So
// 63X is 1024 MHz, 64X is 1151, 63Y is 1150 and 64Y is 1025. The mode must be a capital letter,
// and the channel's range is not checked here.
std::optional<std::int64_t> tacan_frequency_hz(std::int64_t channel, std::string_view mode) {
  if (mode != "X" && mode != "Y") return std::nullopt;
  const bool low = channel <= 63;
  const std::int64_t base = (mode == "X") == low ? 961 : 1087;
  return (base + channel) * 1000000;
}

std::optional<std::string> unusable_channel_note(std::int64_t channel) {
  if (is_tacan_channel(channel)) return std::nullopt;
  const std::string ch = std::to_string(channel);
  return "DCS's own beacon file gives this TACAN channel " + ch + ". TACAN channels run 1-126 (X or Y), so " + ch +
         " cannot be tuned: do not brief it or plan on it as a navigation aid. Shown as DCS has it.";
}

// An install search that throws looks the same here as one that finds nothing; beacon_file_text
// repeats the search to tell the two apart.
std::optional<std::string> terrain_dir(std::string_view theatre) {
  std::optional<std::string> root;
  try {
    root = dcs_paths::find_install_dir();
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  if (!root) return std::nullopt;
  const std::string folder = theater_names::terrain_folder(theatre);
  const fs::path terrains = fs::path(*root) / "Mods" / "terrains";
  std::error_code ec;
  // The exact name is tried first. The scan below ignores case, which matters on a file system
  // that tells Mods/terrains/Abc from abc. The calls taking an error code report a failure there
  // instead of throwing.
  if (fs::is_directory(terrains / folder, ec)) return (terrains / folder).string();
  if (!fs::is_directory(terrains, ec)) return std::nullopt;
  const std::string wanted = pystr::lower(folder);
  fs::directory_iterator it(terrains, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    // A separate code per entry, so an entry whose kind cannot be read is passed over without
    // ending the scan.
    std::error_code kind_ec;
    if (pystr::lower(it->path().filename().string()) == wanted && it->is_directory(kind_ec))
      return it->path().string();
  }
  return std::nullopt;
}

// Cuts the first table after the word "beacons" into its direct child tables by counting braces.
// The views point into the given text, which must outlive them. For beacons = { {a, {1}}, {b} }
// the result is {a, {1}} and {b}. With no such table the list is empty.
std::vector<std::string_view> records(std::string_view text) {
  std::vector<std::string_view> out;
  const std::size_t word = text.find("beacons");
  if (word == std::string_view::npos) return out;
  const std::size_t brace = text.find('{', word);
  if (brace == std::string_view::npos) return out;
  int depth = 0;
  // Where the open record began; npos while none is open.
  std::size_t start = std::string_view::npos;
  char quote = 0;
  for (std::size_t i = brace; i < text.size(); ++i) {
    const char c = text[i];
    // Inside a quoted string braces do not count, so a name holding one cannot shift the depth. A
    // quote right after a backslash leaves the string open.
    if (quote) {
      if (c == quote && text[i - 1] != '\\') quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '{') {
      // Depth 1 is the table itself and depth 2 a record; deeper tables, such as a position, stay
      // part of their record.
      if (++depth == 2) start = i;
    } else if (c == '}') {
      if (depth == 2 && start != std::string_view::npos) {
        out.push_back(text.substr(start, i - start + 1));
        start = std::string_view::npos;
      }
      // The table's own closing brace ends the walk, so whatever follows it in the file is not
      // read as records.
      if (--depth == 0) break;
    }
  }
  return out;
}

// Tries both modes and keeps the one whose computed frequency equals the recorded one, with any
// fraction of a hertz dropped. The two differ by 126 MHz on a channel, so at most one can match.
// For channel 64, an in-band 1151000000 gives X, while a frequency matching neither gives no mode.
std::optional<std::string> mode_for(std::int64_t channel, double frequency_hz) {
  // The range check comes before the cast, because converting a double too large for the integer
  // type is undefined.
  if (!(frequency_hz >= TACAN_BAND_LOW_HZ && frequency_hz <= TACAN_BAND_HIGH_HZ)) return std::nullopt;
  const auto whole_hz = static_cast<std::int64_t>(std::trunc(frequency_hz));
  for (const char* mode : {"X", "Y"})
    if (tacan_frequency_hz(channel, mode) == whole_hz) return std::string(mode);
  return std::nullopt;
}

// Just the type marker and a readable channel are required. Callsign, name and mode stay empty
// when the record does not give them, and the record is still listed.
std::optional<Beacon> beacon_of(std::string_view record) {
  if (record.find("BEACON_TYPE_TACAN") == std::string_view::npos) return std::nullopt;
  auto channel = CHANNEL().find(record);
  if (!channel) return std::nullopt;
  Beacon b;
  const std::string_view digits = *channel->group(record, 1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), b.channel);
  // A channel too long for a whole number (or written in other digits) is no channel this reader can give.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (auto cs = CALLSIGN().find(record)) b.callsign = std::string(*cs->group(record, 1));
  if (auto dn = DISPLAY_NAME().find(record)) b.name = std::string(*dn->group(record, 1));
  if (auto fq = FREQUENCY().find(record)) {
    const std::string_view text = *fq->group(record, 1);
    double hz = 0;
    auto [fend, fec] = std::from_chars(text.data(), text.data() + text.size(), hz);
    // A frequency that is no number (two points, say) tells no mode.
    if (fec == std::errc() && fend == text.data() + text.size()) b.mode = mode_for(b.channel, hz);
  }
  // A channel outside the tunable range is kept and carries a note; it is not dropped.
  b.note = unusable_channel_note(b.channel);
  return b;
}

json Beacon::to_json() const {
  json out;
  out["channel"] = channel;
  out["mode"] = opt(mode);
  out["callsign"] = opt(callsign);
  out["name"] = opt(name);
  // The note key appears just when there is a note, while the other optional fields are written as
  // null.
  if (note) out["note"] = *note;
  return out;
}

json Listing::to_json() const {
  json out;
  out["available"] = available;
  out["theater"] = theater;
  out["beacons"] = json::array();
  for (const Beacon& b : beacons) out["beacons"].push_back(b.to_json());
  out["reason"] = opt(reason);
  return out;
}

namespace {

// The text of the map's Beacons.lua in the install in use, or nothing with the reason it cannot be read.
std::optional<std::string> beacon_file_text(std::string_view theatre, std::string& reason, std::string& path) {
  const std::optional<std::string> folder = terrain_dir(theatre);
  if (!folder) {
    // The second search picks the message: an install without this map's folder, no install at
    // all, or the text of the error the search threw.
    try {
      const std::optional<std::string> root = dcs_paths::find_install_dir();
      reason = root ? "DCS is installed at " + *root + ", but it has no terrain folder for " + pyfmt::repr(theatre) +
                          ". Either the theater is not installed, or the name is not one wendral knows -- see "
                          "list_theaters."
                    : std::string(kNoInstall);
    } catch (const std::runtime_error& e) {
      reason = e.what();
    }
    return std::nullopt;
  }
  // Set before the file is opened, so that the callers can name the file in their own error
  // messages.
  path = (fs::path(*folder) / "Beacons.lua").string();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    // Something that is no regular file (a FIFO, a device) is named as such, never opened.
    const std::string refused = bounded_file::refusal(path, bounded_file::kMaxLuaTableBytes, "the game's Lua tables");
    // An empty refusal is taken to mean that there is no file at this path.
    reason = !refused.empty() ? refused : path + " does not exist; this theater ships no beacon table.";
    return std::nullopt;
  }
  try {
    std::string text = pystr::decode_utf8_replace(pystr::read_file(path));
    // A file cut short is turned down whole. Its readable part would make a listing that lacks
    // beacons, and check_tacan could then call a taken channel clear.
    if (auto why = ed_radio_beacons::unfinished(text)) {
      reason = "Could not read " + path + ": the file does not read to its end (" + *why + ").";
      return std::nullopt;
    }
    return text;
  } catch (const std::system_error& e) {
    reason = "Could not read " + path + ": " + e.code().message();
  } catch (const bounded_file::Refused& e) {
    reason = e.what();
  }
  return std::nullopt;
}

const Regex& POSITION() {
  // Captures the first and third numbers and skips the middle one: position = { 10.5, 20, -30 }
  // gives 10.5 and -30. The leading \b keeps a longer word that ends in "position" from matching.
  static const Regex re = field(R"(\bposition\s*=\s*\{\s*([-0-9.eE+]+)\s*,\s*[-0-9.eE+]+\s*,\s*([-0-9.eE+]+))");
  return re;
}
const Regex& DIRECTION() {
  static const Regex re = field(R"(direction\s*=\s*([-0-9.eE+]+))");
  return re;
}

// The whole captured text must parse. The patterns also let through text such as 1-2, where
// parsing stops early, and that gives nothing instead of 1.
std::optional<double> number_in(const Regex& re, std::string_view record, int group = 1) {
  auto m = re.find(record);
  if (!m) return std::nullopt;
  const std::string_view text = *m->group(record, group);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// Every way out before the end leaves a reason and no beacons; available is set to true just after
// all records have been read.
Listing tacan_beacons(std::string_view theatre) {
  Listing out;
  out.theater = std::string(theatre);
  std::string reason, path;
  const std::optional<std::string> text = beacon_file_text(theatre, reason, path);
  if (!text) {
    out.reason = reason;
    return out;
  }
  std::vector<Beacon> found;
  try {
    for (std::string_view record : records(*text))
      if (auto b = beacon_of(record)) found.push_back(std::move(*b));
  } catch (const RegexError& e) {
    out.reason = "Could not read " + path + ": " + e.what();
    return out;
  }
  // Orders by channel, then by mode rank, and ties keep the file's order: 31Y, 31 without a mode,
  // 12X becomes 12X, 31 without a mode, 31Y.
  std::stable_sort(found.begin(), found.end(), [](const Beacon& a, const Beacon& b) {
    if (a.channel != b.channel) return a.channel < b.channel;
    return mode_rank(a.mode) < mode_rank(b.mode);
  });
  out.available = true;
  out.beacons = std::move(found);
  // A reason does not by itself mean failure: a map read well but without TACAN beacons is
  // available and has one too.
  if (out.beacons.empty()) out.reason = kNoBeacons;
  return out;
}

// Frequency, direction and both coordinates must all be readable or the record is skipped. The
// callsign may be missing.
std::optional<Localizer> localizer_of(std::string_view record) {
  if (record.find("BEACON_TYPE_ILS_LOCALIZER") == std::string_view::npos) return std::nullopt;
  const std::optional<double> hz = number_in(FREQUENCY(), record), direction = number_in(DIRECTION(), record);
  const std::optional<double> x = number_in(POSITION(), record, 1), y = number_in(POSITION(), record, 2);
  if (!hz || !direction || !x || !y) return std::nullopt;
  Localizer l;
  if (auto cs = CALLSIGN().find(record)) l.callsign = std::string(*cs->group(record, 1));
  l.frequency_hz = *hz;
  l.x = *x;
  l.y = *y;
  l.direction_deg = *direction;
  return l;
}

// Nothing means that the file could not be read; an empty list means that it was read and holds no
// usable localizer.
std::optional<std::vector<Localizer>> ils_localizers(std::string_view theatre) {
  std::string reason, path;
  const std::optional<std::string> text = beacon_file_text(theatre, reason, path);
  if (!text) return std::nullopt;
  std::vector<Localizer> out;
  try {
    for (std::string_view record : records(*text))
      if (auto l = localizer_of(record)) out.push_back(std::move(*l));
  } catch (const RegexError&) {
    return std::nullopt;
  }
  return out;
}

TacanCheck::TacanCheck(std::string status, std::optional<Beacon> beacon, bool certain,
                       std::optional<std::string> reason)
    : status_(std::move(status)), beacon_(std::move(beacon)), certain_(certain), reason_(std::move(reason)) {
  // Tests the member, since the parameter has already been moved from.
  if (status_ != "clear" && status_ != "conflict" && status_ != "unknown")
    throw std::logic_error("TacanCheck status must be 'clear', 'conflict' or 'unknown', not " + pyfmt::repr(status_));
}

json TacanCheck::to_json() const {
  json out;
  out["status"] = status_;
  out["beacon"] = beacon_ ? beacon_->to_json() : json(nullptr);
  out["certain"] = certain_;
  out["reason"] = opt(reason_);
  return out;
}

std::string TacanCheck::text() const {
  return "TacanCheck(" + pyfmt::repr(status_) + ", certain=" + (certain_ ? "True" : "False") + ")";
}

// Compares against the sorted listing, with the mode in upper case so that "x" finds X. A map that
// cannot be read gives "unknown" with the listing's reason, never "clear".
TacanCheck check_tacan(std::string_view theatre, std::int64_t channel, std::string_view mode) {
  Listing list = tacan_beacons(theatre);
  if (!list.available) return TacanCheck("unknown", std::nullopt, true, list.reason);
  const std::string wanted = pystr::upper(mode);
  for (const Beacon& b : list.beacons) {
    if (b.channel != channel) continue;
    // Without a recorded mode the clash can be neither shown nor ruled out, so it is reported as a
    // conflict that is not certain.
    if (!b.mode) return TacanCheck("conflict", b, false, std::string(kModeUnknown));
    // The other mode on the same channel is no conflict: asking for 31X passes over a 31Y beacon
    // and the loop goes on.
    if (*b.mode == wanted) return TacanCheck("conflict", b, true);
  }
  return TacanCheck("clear");
}

}  // namespace wendral::dcs_beacons
