// Terrain packs: the catalogue, the pack records and the judgement of installed packs.
#include "wendral/mission/maps/terrain_packs.h"
#include "mcp/json_reader.h"
#include "mcp/limits.h"
#include "wendral/text/bounded_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "kestrix/utf8.h"
#include "wendral/mission/maps/terrain_registry.h"
#include "wendral/net/http_client.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/text/file_digest.h"

namespace wendral::terrain_packs {
namespace fs = std::filesystem;
namespace {

// The override lives in a function-local static, built on first use, so set_clock can run during
// another file's static initialisation. An empty function means that no override is set.
std::function<double()>& clock_fn() {
  static std::function<double()> fn;
  return fn;
}

// The steady clock does not move when the system time is changed, so the catalogue's age in
// catalogue() cannot jump or turn negative. The value only has meaning as a difference between two
// calls.
double now_s() {
  if (clock_fn()) return clock_fn()();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "at" is the now_s() reading taken before the request was sent, so the time spent fetching counts
// toward the age of the entries.
struct Cache {
  double at = 0;
  Entries entries;
};
// Empty until the first successful fetch, and again after set_clock. A catalogue with no entries
// is still a cached answer, which is why this is an optional and not a test for an empty list.
std::optional<Cache>& cache() {
  static std::optional<Cache> c;
  return c;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A record's "sha256" is present and not empty: not null, false, 0, "", [] or {}.
bool truthy(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get<std::string>().empty();
  return !v.empty();
}

std::string lower_ascii(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for a negative char,
  // which a byte above 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string utc_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

// The text is written through a temporary file in the same folder and renamed over the target, so a
// reader sees the old record or the new one, and a link at the target's name is replaced, not followed.
void replace_file(const fs::path& target, const std::string& bytes) {
  // For "Syria.pack.json" the template is ".Syria.pack.json.XXXXXX". It must lie in the target's
  // own folder, since a rename cannot cross file systems, and as it does not end in ".dat",
  // installed_theaters never lists a leftover as a map.
  std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp fills in the X characters within tmpl itself, so tmpl names the real file from here
  // on. It creates the file readable by its owner alone, which is why the mode is widened before
  // the rename.
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw fs::filesystem_error("cannot write the pack record", target, std::error_code(errno, std::generic_category()));
  std::size_t done = 0;
  // One write call may take fewer bytes than asked for, so the loop continues from the first byte
  // not yet written.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // errno is saved first because close and unlink can overwrite it before the exception is
      // built.
      const int err = errno;
      ::close(fd);
      ::unlink(tmpl.c_str());
      throw fs::filesystem_error("cannot write the pack record", target, std::error_code(err, std::generic_category()));
    }
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, 0644);
  // A delayed write error may first show up at close, so a failed close counts as a failed write.
  // The short-circuit then skips the rename, and the target keeps its old content.
  if (::close(fd) != 0 || std::rename(tmpl.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    throw fs::filesystem_error("cannot write the pack record", target, std::error_code(err, std::generic_category()));
  }
}

namespace {

// Anything but an object becomes an empty one, so files_match can look up fields without a type
// check. The missing hash then reads as "", which no computed digest equals.
Json fingerprint_of(const Json& v) { return v.is_object() ? v : Json::object(); }

}  // namespace

fs::path data_dir() { return terrain_registry::data_dir(); }

// A ".dat" file counts as a map unless its name marks it as a sidecar: "Syria.dat" gives "Syria",
// while "Syria_scenery.dat" is left out. Nothing is thrown for an unreadable folder; if the
// listing fails midway, the names found so far are returned.
std::vector<std::string> installed_theaters() {
  std::vector<std::string> names;
  std::error_code ec;
  const fs::path dir = data_dir();
  if (!fs::is_directory(dir, ec)) return names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (!ends_with(file, ".dat")) continue;
    // A separate error code is used so that one entry whose type cannot be read is skipped without
    // ending the loop, which stops as soon as ec is set.
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = file.substr(0, file.size() - 4);
    bool sidecar = false;
    for (std::string_view suffix : SIDECAR_SUFFIXES) sidecar = sidecar || ends_with(name, suffix);
    if (!sidecar) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string catalogue_address() {
  std::string base = http_client::service_base_address();
  if (base.empty()) return "";
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/v1/terrains?client=" + http_client::percent_encode(WENDRAL_VERSION);
}

// Turns the reply into entries that are all objects with a text "name". A single malformed entry
// refuses the whole catalogue, so the callers never work from a partial list.
Entries decode_catalogue(std::string_view body) {
  // The depth is checked on the raw text, before any Json value is built from it.
  if (!mcp::within_nesting_limit(body))
    throw DecodingError("the catalogue reply nests deeper than " + std::to_string(mcp::kMaxJsonNesting) + " levels");
  // With exceptions off, a syntax error gives a discarded value, which is turned into this
  // module's own error type on the next line.
  Json reply = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (reply.is_discarded()) throw DecodingError("the catalogue reply is not JSON");
  if (!reply.is_object()) throw CatalogueShapeError("the catalogue reply is not a JSON object");
  auto it = reply.find("terrains");
  if (it == reply.end()) return {};
  if (!it->is_array()) throw CatalogueShapeError("the catalogue's \"terrains\" is not a list");
  Entries entries;
  for (const Json& entry : *it) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
      throw CatalogueShapeError("a catalogue entry is not an object with a text \"name\"");
    }
    entries.push_back(entry);
  }
  return entries;
}

Entries fetch_catalogue(double timeout_s) {
  const std::string address = catalogue_address();
  if (address.empty()) {
    throw http_client::NetworkError(std::string("no terrain service address is set (") + http_client::SERVICE_URL_ENV + ")");
  }
  http_client::Options options;
  // Connecting and each stall while reading get the same limit, and the total is a multiple of it:
  // with the default of 4 seconds the whole request may take 12.
  options.connect_timeout_s = timeout_s;
  options.read_timeout_s = timeout_s;
  options.total_timeout_s = timeout_s * CATALOGUE_DEADLINE_FACTOR;
  options.max_body_bytes = MAX_CATALOGUE_BYTES;
  return decode_catalogue(http_client::get_text(address, options));
}

Entries catalogue() {
  // The entries are served while their age is strictly below the limit: fetched at 100, they are
  // still used at 999, and at 1000 the age is 900 and a new request is made. If that request
  // throws, the cache is not touched, so the next call tries again.
  const double now = now_s();
  if (cache() && now - cache()->at < CATALOGUE_TTL_S) return cache()->entries;
  Entries entries = fetch_catalogue();
  cache() = Cache{now, entries};
  return entries;
}

void set_clock(std::function<double()> clock) {
  clock_fn() = std::move(clock);
  // Readings from two different clocks cannot be compared, so entries stamped by the old clock
  // must go.
  cache().reset();
}

std::string text_field(const Json& entry, std::string_view key) {
  if (!entry.is_object()) return "";
  auto it = entry.find(std::string(key));
  return (it != entry.end() && it->is_string()) ? it->get<std::string>() : "";
}

fs::path record_path(std::string_view name) { return data_dir() / (std::string(name) + std::string(RECORD_SUFFIX)); }

// Each kind of fault gives the same answer as a missing file, so status() treats a damaged record
// as a pack that was never recorded instead of failing.
std::optional<Json> read_record(std::string_view name) {
  std::string bytes;
  try {
    bytes = bounded_file::read(record_path(name).string(), bounded_file::kMaxJsonFileBytes, "terrain pack records");
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  // The JSON parser would skip a byte-order mark without complaint, so it has to be refused here.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return std::nullopt;
  if (kestrix::utf8_invalid_at(bytes)) return std::nullopt;
  if (!mcp::within_nesting_limit(bytes)) return std::nullopt;
  Json record = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  // The hash is what status() compares, so a record without one is useless. Only its presence is
  // tested here; a number, for instance, passes, and status() then finds that it is not a text and
  // reports the pack as older.
  auto sha = record.find("sha256");
  if (sha == record.end() || !truthy(*sha)) return std::nullopt;
  return record;
}

void write_record(std::string_view name, const Json& entry, std::string_view how) {
  Json record = Json::object();
  record["name"] = std::string(name);
  record["version"] = entry.is_object() && entry.contains("version") ? entry["version"] : Json(nullptr);
  // The hash is stored in lower case because status() lowers only the catalogue's side before
  // comparing.
  record["sha256"] = lower_ascii(text_field(entry, "sha256"));
  record["how"] = std::string(how);
  record["at"] = utc_now();
  record["client"] = WENDRAL_VERSION;
  // The text is complete before replace_file is called, so if dump throws on text that is not
  // valid UTF-8, the old record stays as it was.
  replace_file(record_path(name), record.dump(1, ' ', /*ensure_ascii=*/true) + "\n");
}

void write_generated_record(std::string_view name, const std::string& sha256, const Json& note) {
  Json record = Json::object();
  record["name"] = std::string(name);
  record["version"] = nullptr;
  record["sha256"] = lower_ascii(sha256);
  record["how"] = "generated";
  record["at"] = utc_now();
  record["client"] = WENDRAL_VERSION;
  // status() and unchecked() copy this note into their answers, so its presence is what marks a
  // pack as approximate there.
  record["approximate"] = note;
  replace_file(record_path(name), record.dump(1, ' ', /*ensure_ascii=*/true) + "\n");
}

void remove_record(std::string_view name) {
  std::error_code ec;
  // Errors are dropped on purpose of the error code, and removing a record that does not exist is
  // no error at all. Afterwards the map counts as unrecorded.
  fs::remove(record_path(name), ec);
}

std::string sha256_file(const fs::path& path) {
  // The refusal check comes before the file is hashed. All the failures here throw types derived
  // from std::runtime_error, filesystem_error included, so one handler can catch them.
  if (std::string refused = bounded_file::refusal(path.string(), UINT64_MAX, "terrain packs"); !refused.empty())
    throw std::runtime_error(refused);
  const file_digest::Digest digest = file_digest::of_file(path);
  if (!digest && digest.error_number != 0)
    throw fs::filesystem_error("cannot read", path, std::error_code(digest.error_number, std::generic_category()));
  if (!digest) throw std::runtime_error(digest.error);
  return digest.hex();
}

// The three answers mean different things to status(): true writes a record, false reports an
// older pack, and none leaves the question open. A file that is present but cannot be hashed
// throws instead of counting as a mismatch.
std::optional<bool> files_match(const Json& entry) {
  auto it = entry.is_object() ? entry.find("files") : entry.end();
  if (!entry.is_object() || it == entry.end() || !it->is_object() || it->empty()) return std::nullopt;
  const fs::path dir = data_dir();
  // Presence and sizes first: no file data is read while a cheaper answer is still possible.
  for (const auto& [file, value] : it->items()) {
    // The names come from the catalogue and are joined to the store folder, so a name such as
    // "../x" must be turned away before the path is used.
    if (!terrain_registry::is_plain_file_name(file)) return false;
    std::error_code ec;
    const fs::path path = dir / file;
    if (!fs::is_regular_file(path, ec)) return false;
    const Json print = fingerprint_of(value);
    auto size = print.find("size_bytes");
    // A missing or null size is not a mismatch; the hash alone then decides. Sizes are compared as
    // doubles so that 1024 and 1024.0 both match a file of 1024 bytes.
    if (size != print.end() && !size->is_null()) {
      const auto actual = fs::file_size(path, ec);
      if (ec || !size->is_number() || static_cast<double>(actual) != size->get<double>()) return false;
    }
  }
  for (const auto& [file, value] : it->items()) {
    if (sha256_file(dir / file) != lower_ascii(text_field(fingerprint_of(value), "sha256"))) return false;
  }
  return true;
}

// Decides in a fixed order: no catalogue entry gives unknown, a record is judged by its hash
// alone, and only an unrecorded pack may have its files read. With judge_unrecorded set, this call
// can therefore hash large files and write a record.
Json status(std::string_view name, const Json* entry, bool judge_unrecorded) {
  const std::optional<Json> record = read_record(name);
  Json out = Json::object();
  out["name"] = std::string(name);
  out["installed_version"] = record && record->contains("version") ? (*record)["version"] : Json(nullptr);
  if (record && record->contains("approximate")) out["approximate"] = (*record)["approximate"];
  if (entry == nullptr) {
    out["state"] = UNKNOWN;
    out["why"] = "not_in_catalogue";
    return out;
  }
  out["catalogue_version"] = entry->contains("version") ? (*entry)["version"] : Json(nullptr);
  const std::string wanted = lower_ascii(text_field(*entry, "sha256"));
  if (record) {
    const Json& stored = (*record)["sha256"];
    // Any difference in hash counts as older; the version texts are only reported, never compared.
    out["state"] = (stored.is_string() && stored.get<std::string>() == wanted) ? CURRENT : OLDER;
    return out;
  }
  if (judge_unrecorded) {
    const std::optional<bool> match = files_match(*entry);
    if (match && *match) {
      // Recording the match lets later calls answer from the record without hashing the files
      // again.
      write_record(name, *entry, "matched");
      out["installed_version"] = out["catalogue_version"];
      out["state"] = CURRENT;
      return out;
    }
    if (match) {
      out["state"] = OLDER;
      return out;
    }
  }
  out["state"] = UNKNOWN;
  out["why"] = "installed_before_packs_were_recorded";
  return out;
}

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  return out;
}

// Builds up to two paragraphs joined by a space, with singular or plural wording by the number of
// names. Both lists empty gives an empty text, and survey() then leaves out "note".
std::string survey_note(const std::vector<std::string>& older, const std::vector<std::string>& not_recorded) {
  std::vector<std::string> texts;
  if (!older.empty()) {
    const bool one = older.size() == 1;
    texts.push_back("The terrain data installed for " + joined(older) +
                    " is older than the pack wendral now publishes. Tell the user: open the wendral Terrain Manager "
                    "and install " + (one ? "it" : "each") +
                    " again -- installing replaces the old data; " + std::string(terrain_data::PACK_IN_USE) + ".");
  }
  if (!not_recorded.empty()) {
    const bool one = not_recorded.size() == 1;
    texts.push_back("wendral has no record of which pack is installed for " + joined(not_recorded) + ": " +
                    (one ? "it was" : "they were") + " installed before wendral kept one, so whether " +
                    (one ? "it is" : "they are") +
                    " up to date is not known. Opening the wendral Terrain Manager checks " + (one ? "it" : "them") +
                    ", once, and says if any is out of date. Nothing is wrong meanwhile; mention it if the user asks "
                    "about terrain data or reports terrain that looks wrong.");
  }
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? " " : "") + texts[i];
  return out;
}

// A survey whose catalogue could not be fetched: nothing is known about any pack.
Json unchecked(const std::vector<std::string>& names, const std::string& why) {
  Json out = Json::object();
  out["checked"] = false;
  out["why"] = why;
  out["packs"] = Json::array();
  for (const std::string& name : names) {
    const std::optional<Json> record = read_record(name);
    Json pack = Json::object();
    pack["name"] = name;
    pack["installed_version"] = record && record->contains("version") ? (*record)["version"] : Json(nullptr);
    if (record && record->contains("approximate")) pack["approximate"] = (*record)["approximate"];
    pack["state"] = UNKNOWN;
    pack["why"] = "catalogue_not_reached";
    out["packs"].push_back(pack);
  }
  out["older"] = Json::array();
  out["not_recorded"] = Json::array();
  return out;
}

}  // namespace

Json survey(const Entries* manifest, bool judge_unrecorded, const std::function<void(const std::string&)>& on_reading) {
  const std::vector<std::string> names = installed_theaters();
  // Declared outside the try block because manifest, and later the pointers in by_name, refer to
  // it until the survey ends.
  Entries fetched;
  if (manifest == nullptr) {
    try {
      fetched = catalogue();
    } catch (const http_client::NetworkError& e) {
      return unchecked(names, std::string("NetworkError: ") + e.what());
    } catch (const DecodingError& e) {
      return unchecked(names, std::string("DecodingError: ") + e.what());
    }
    manifest = &fetched;
  }
  // Holds pointers into the manifest, which must not change while the map is in use. Names match
  // exactly, case included, and if two entries share a name the later one wins.
  std::map<std::string, const Json*> by_name;
  for (const Json& entry : *manifest) {
    const std::string name = text_field(entry, "name");
    if (entry.is_object() && entry.contains("name") && entry["name"].is_string()) by_name[name] = &entry;
  }
  Json packs = Json::array();
  std::vector<std::string> older, not_recorded;
  for (const std::string& name : names) {
    auto found = by_name.find(name);
    const Json* entry = found == by_name.end() ? nullptr : found->second;
    // The callback runs just before status() reads the files of a map, so a caller can announce
    // slow work. The conditions mirror those under which files_match goes past its first check:
    // judging is on, files are listed and no record exists.
    if (judge_unrecorded && on_reading && entry != nullptr) {
      auto files = entry->find("files");
      const bool listed = files != entry->end() && files->is_object() && !files->empty();
      if (listed && !read_record(name)) on_reading(name);
    }
    Json pack = status(name, entry, judge_unrecorded);
    if (pack["state"] == OLDER) older.push_back(name);
    // A pack missing from the catalogue is also unknown, but for another reason, so the test is on
    // "why" and not on the state.
    if (pack.contains("why") && pack["why"] == "installed_before_packs_were_recorded") not_recorded.push_back(name);
    packs.push_back(std::move(pack));
  }
  Json out = Json::object();
  out["checked"] = true;
  out["packs"] = std::move(packs);
  out["older"] = older;
  out["not_recorded"] = not_recorded;
  const std::string note = survey_note(older, not_recorded);
  if (!note.empty()) out["note"] = note;
  return out;
}

}  // namespace wendral::terrain_packs
