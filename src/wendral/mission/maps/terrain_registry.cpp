// Map types built from airfield records: finding and accepting data files, building types and instances.
#include "wendral/mission/maps/terrain_registry.h"
#include "mcp/json_reader.h"
#include "mcp/limits.h"
#include "wendral/text/bounded_file.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/text/log.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"

namespace wendral::terrain_registry {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// An unset variable and one set to the empty text look the same to the caller.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The comparison itself is exact; it ignores case only because the caller passes text already
// lowered, and the suffix must be in lower case too.
bool ends_with_ci(const std::string& lowered, std::string_view suffix) {
  return lowered.size() >= suffix.size() && lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// --- reading one record's values, with a sentence for the first fault -------------------------------

struct Where {
  // Both members are references, so the strings must outlive the Where. That is why its users
  // first keep the label in a local variable instead of passing a temporary.
  const std::string& map;
  const std::string& source;

  // Every check below ends here, so the user sees one sentence for the first fault, with a path
  // such as "airports[3].slots[0].len is missing". Being noreturn, it lets the value-returning
  // methods end without a return after it.
  [[noreturn]] void fail(const std::string& path, const std::string& problem) const {
    throw TerrainDataRefusal("The airfield data of " + map + " (" + source + ") cannot be used: " + path + " " +
                             problem + ".");
  }
  // A key that is present with a null value is returned, not refused; whether null is acceptable
  // is for the caller to decide, as for a runway's "id". The reference points into the record and
  // lives only as long as it does.
  const json& member(const json& obj, const std::string& path, const char* key) const {
    if (!obj.is_object()) fail(path, "is not an object");
    auto it = obj.find(key);
    if (it == obj.end()) fail(path + "." + key, "is missing");
    return *it;
  }
  double number(const json& v, const std::string& path) const {
    if (!v.is_number() || !std::isfinite(v.get<double>())) fail(path, "is not a number");
    return v.get<double>();
  }
  // Takes 12 and 12.0 but not 12.5. The limit for floats lies just under 2^53, about 9.007e15, up
  // to which a double still holds every whole number exactly, so the conversion loses nothing.
  std::int64_t whole(const json& v, const std::string& path) const {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
      double d = v.get<double>();
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return std::int64_t(d);
    }
    fail(path, "is not a whole number");
  }
  bool boolean(const json& v, const std::string& path) const {
    if (!v.is_boolean()) fail(path, "is not true or false");
    return v.get<bool>();
  }
  std::string text(const json& v, const std::string& path) const {
    if (!v.is_string()) fail(path, "is not a text");
    return v.get<std::string>();
  }
  const json& array(const json& v, const std::string& path) const {
    if (!v.is_array()) fail(path, "is not a list");
    return v;
  }
  // Absent and null both mean "no value", but a value of the wrong kind is still refused. The
  // object itself must already have been checked by the caller.
  std::optional<std::int64_t> optional_whole(const json& obj, const char* key, const std::string& path) const {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    return whole(*it, path + "." + key);
  }
};

// Counts from 0, like the JSON list itself.
std::string indexed(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// The record gives only the designator; the heading is worked out from it. "09L" keeps its full
// name and gets heading 90.
kestrix::RunwayApproach approach(const Where& w, const json& rec, const std::string& path, const char* key) {
  kestrix::RunwayApproach a;
  a.name = w.text(w.member(rec, path, key), path + "." + key);
  auto heading = designator_heading(a.name);
  if (!heading) w.fail(path + "." + key, "(" + pyfmt::repr(a.name) + ") is not a runway designator");
  a.heading = *heading;
  return a;
}

// The airfields of airport records, read for the instance's map; throws TerrainDataRefusal on a bad record.
std::vector<kestrix::Airport> read_airports(const kestrix::Terrain& terrain, const json& airports, bool radio_trusted,
                                           const std::string& source_text) {
  const std::string label = terrain.type().class_name;
  Where w{label, source_text};
  // Checked before the size is read below, since an object also has a size and would otherwise
  // pass as a list.
  w.array(airports, "airports");
  std::vector<kestrix::Airport> built;
  built.reserve(airports.size());
  for (std::size_t k = 0; k < airports.size(); ++k) {
    const json& rec = airports[k];
    std::string path = indexed("airports", k);
    if (!rec.is_object()) w.fail(path, "is not an object");
    // Adds the airfield's name to the path so that a fault can be found without counting entries.
    // A missing or wrong name is passed over here and refused below, where the field is read.
    if (auto n = rec.find("name"); n != rec.end() && n->is_string()) path += " (" + pyfmt::repr(n->get<std::string>()) + ")";
    // field and at take the same key, so the value read and the path named in a fault always
    // belong together.
    auto field = [&](const char* key) -> const json& { return w.member(rec, path, key); };
    auto at = [&](const char* key) { return path + "." + key; };
    kestrix::Airport a;
    // The record's x and y become a point of this terrain, which is why a terrain must exist
    // before its airfields can be read.
    a.position = terrain.point(w.number(field("x"), at("x")), w.number(field("y"), at("y")));
    a.id = w.whole(field("id"), at("id"));
    a.name = w.text(field("name"), at("name"));
    a.civilian = w.boolean(field("civilian"), at("civilian"));
    // Without this flag the radio fields are neither filled nor checked, so a malformed "tacan" or
    // "atc" does not refuse the record.
    if (radio_trusted) {
      auto t = rec.find("tacan");
      // A "tacan" that is not an object counts as none, whereas an "atc" of the wrong kind is
      // refused below.
      if (t != rec.end() && t->is_object()) {
        a.tacan = w.optional_whole(*t, "channel", at("tacan"));
        auto cs = t->find("callsign");
        if (cs != t->end() && !cs->is_null()) a.tacan_callsign = w.text(*cs, at("tacan") + ".callsign");
      }
      auto atc = rec.find("atc");
      if (atc != rec.end() && !atc->is_null()) {
        if (!atc->is_object()) w.fail(at("atc"), "is not an object");
        // An empty object leaves the radio unset, which differs from a radio that is present
        // without frequencies. Any entry in the object creates the radio, and frequencies not
        // given stay empty.
        if (!atc->empty()) {
          kestrix::AtcRadio radio;
          radio.hf_hz = w.optional_whole(*atc, "hf", at("atc"));
          radio.vhf_low_hz = w.optional_whole(*atc, "vhf_low", at("atc"));
          radio.vhf_high_hz = w.optional_whole(*atc, "vhf_high", at("atc"));
          radio.uhf_hz = w.optional_whole(*atc, "uhf", at("atc"));
          a.atc_radio = radio;
        }
      }
      auto none = rec.find("atc_none_in_dcs");
      // Only a literal true sets this; a missing key or any other value gives false.
      a.atc_none_in_dcs = none != rec.end() && none->is_boolean() && none->get<bool>();
    }
    a.slot_version = 2;
    const json& runways = w.array(field("runways"), at("runways"));
    for (std::size_t r = 0; r < runways.size(); ++r) {
      const std::string rp = indexed(at("runways"), r);
      const json& rw = runways[r];
      kestrix::Runway runway;
      const json& id = w.member(rw, rp, "id");
      // The key must be there, but null is allowed and leaves the id at its default.
      if (!id.is_null()) runway.id = w.whole(id, rp + ".id");
      runway.name = w.text(w.member(rw, rp, "name"), rp + ".name");
      runway.main = approach(w, rw, rp, "start");
      runway.opposite = approach(w, rw, rp, "end");
      a.runways.push_back(std::move(runway));
    }
    const json& slots = w.array(field("slots"), at("slots"));
    a.parking_slots.reserve(slots.size());
    for (std::size_t s = 0; s < slots.size(); ++s) {
      const std::string sp = indexed(at("slots"), s);
      const json& st = slots[s];
      auto sf = [&](const char* key) -> const json& { return w.member(st, sp, key); };
      auto sat = [&](const char* key) { return sp + "." + key; };
      kestrix::ParkingSlot slot;
      slot.crossroad_idx = w.whole(sf("i"), sat("i"));
      slot.position = terrain.point(w.number(sf("x"), sat("x")), w.number(sf("y"), sat("y")));
      slot.large = w.boolean(sf("large"), sat("large"));
      slot.helicopter = w.boolean(sf("heli"), sat("heli"));
      slot.airplanes = w.boolean(sf("air"), sat("air"));
      slot.slot_name = w.text(sf("n"), sat("n"));
      slot.length = w.number(sf("len"), sat("len"));
      slot.width = w.number(sf("wid"), sat("wid"));
      const json& hgt = sf("hgt");
      // As with the runway id, a null height is a valid "not known", while a missing key is
      // refused.
      if (!hgt.is_null()) slot.height = w.number(hgt, sat("hgt"));
      slot.shelter = w.boolean(sf("shelter"), sat("shelter"));
      a.parking_slots.push_back(std::move(slot));
    }
    built.push_back(std::move(a));
  }
  return built;
}

// The parts of a type that the record fixes once for all its instances.
struct Frame {
  // May be a pointer that owns nothing, as for the records in ed_airfield_data; the record must
  // then outlive the type.
  std::shared_ptr<const json> record;
  std::string source_text;
  bool radio_trusted = false;
  std::shared_ptr<const kestrix::Projection> projection;  // null when the values are not usable numbers
  // Kept until an instance is asked for, so that a type can exist and be described although its
  // projection is unusable. When the projection is set, this text is not read.
  std::string projection_fault;
  // The airfields as the first instance read them, copied into every later one (GermanyCW's 6,773 stands took
  // a mission's open to 2.4 times Syria's when each instance read the record again).
  std::optional<std::vector<kestrix::Airport>> airports;
};

// Builds one map from the frame that all instances of the type share. The frame is not const
// because the first call stores the airfields in it. Faults in values surface here as
// TerrainDataRefusal, not when the type was made.
std::shared_ptr<kestrix::Terrain> make_instance(Frame& f, const std::shared_ptr<const kestrix::TerrainType>& type) {
  const json& rec = *f.record;
  const std::string label = type->class_name;
  Where w{label, f.source_text};
  // make_type accepts a record that names only "miz_theatre", so "theatre" can still be missing at
  // this point and is checked on its own.
  const std::string name = w.text(w.member(rec, "record", "theatre"), "theatre");
  if (!f.projection) w.fail("projection", f.projection_fault);
  // make_type has already proved that "bounds" holds 4 items and "utc_offset" 2, so the indexing
  // needs no check here; only the values can still be wrong.
  const json& b = rec.at("bounds");
  kestrix::Rectangle bounds{w.number(b[0], "bounds[0]"), w.number(b[1], "bounds[1]"), w.number(b[2], "bounds[2]"),
                            w.number(b[3], "bounds[3]")};
  const json& u = rec.at("utc_offset");
  // Hours and minutes each carry their own sign: [5, 30] gives 19800 seconds, while half past
  // three behind UTC must be written [-3, -30], giving -12600, since [-3, 30] gives -9000.
  const double seconds = w.number(u[0], "utc_offset[0]") * 3600 + w.number(u[1], "utc_offset[1]") * 60;
  // Written as a negated "less than" so that a NaN from overflowing values is refused too;
  // "greater or equal" would let it through.
  if (!(std::fabs(seconds) < 86400)) w.fail("utc_offset", "is a day or more");
  auto terrain = std::make_shared<kestrix::Terrain>(type, name, f.projection, bounds,
                                                    std::chrono::seconds(std::llround(seconds)));
  // If reading throws, the frame stays empty, so the next instance tries again and reports the
  // same fault instead of returning a map without airfields.
  if (!f.airports) f.airports = read_airports(*terrain, rec.at("airports"), f.radio_trusted, f.source_text);
  for (const kestrix::Airport& a : *f.airports) terrain->add_airport(a);
  return terrain;
}

// Splits the checks in two. A record of the wrong shape throws std::runtime_error here, which
// terrain_class turns into a fallback; bad values inside a well-shaped record are left for
// make_instance, so the type exists but refuses to give an instance.
std::shared_ptr<const kestrix::TerrainType> make_type(const std::string& name, std::shared_ptr<const json> record,
                                                      const std::string& source_text, bool data_driven,
                                                      bool radio_from_format) {
  const json& rec = *record;
  auto need = [&](const char* key) -> const json& {
    auto it = rec.find(key);
    if (it == rec.end()) throw std::runtime_error(std::string("the record lacks \"") + key + "\"");
    return *it;
  };
  if (!rec.is_object()) throw std::runtime_error("the record is not a JSON object");
  const json& proj = need("projection");
  if (!proj.is_object()) throw std::runtime_error("\"projection\" is not an object");
  kestrix::TransverseMercator tm;
  std::string projection_fault;
  bool numeric = true;
  // The two arrays run in parallel, so a key and its field must keep the same position in both.
  double* fields[] = {&tm.central_meridian, &tm.false_easting, &tm.false_northing, &tm.scale_factor};
  const char* keys[] = {"central_meridian", "false_easting", "false_northing", "scale_factor"};
  for (int i = 0; i < 4; ++i) {
    auto it = proj.find(keys[i]);
    if (it == proj.end()) throw std::runtime_error(std::string("\"projection\" lacks \"") + keys[i] + "\"");
    if (it->is_number() && std::isfinite(it->get<double>())) {
      *fields[i] = it->get<double>();
    } else if (numeric) {
      // Only the first bad value is described, but the loop goes on, because a key missing further
      // along must still throw.
      numeric = false;
      projection_fault = std::string("value \"") + keys[i] + "\" is not a number";
    }
  }
  const json& bounds = need("bounds");
  // This size check is what allows make_instance to index the four items directly.
  if (!bounds.is_array() || bounds.size() != 4) throw std::runtime_error("\"bounds\" does not hold exactly 4 items");
  const json& utc = need("utc_offset");
  if (!utc.is_array() || utc.size() != 2) throw std::runtime_error("\"utc_offset\" does not hold exactly 2 items");
  // Only its presence is required here. A value that is not a list is refused later, when the
  // first instance reads the airfields.
  need("airports");
  const json& format = need("format");
  // The type test must come first, since get<int> throws on a text. With radio_from_format false,
  // the format number has no influence.
  const bool trusted = radio_from_format && format.is_number_integer() &&
                       FORMATS_WITH_TRUSTWORTHY_RADIO.count(format.get<int>()) > 0;
  // Absent, null and empty all count as not given, so each optional name has a single test for
  // "use the next choice". A value of another type is an error, not a reason to fall back.
  auto nonempty_text = [&](const char* key) -> std::optional<std::string> {
    auto it = rec.find(key);
    if (it == rec.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    if (it->get_ref<const std::string&>().empty()) return std::nullopt;
    return it->get<std::string>();
  };
  auto miz = nonempty_text("miz_theatre");
  if (!miz) miz = nonempty_text("theatre");
  if (!miz) throw std::runtime_error("the record names no theatre");
  auto cls = nonempty_text("kestrix_class");
  auto proj_source = nonempty_text("projection_source");

  // Shared by way of the factory below, so the record and the airfields read from it live as long
  // as the type can make instances.
  auto frame = std::make_shared<Frame>();
  frame->record = record;
  frame->source_text = source_text;
  frame->radio_trusted = trusted;
  frame->projection_fault = projection_fault;
  if (numeric) {
    try {
      frame->projection = std::make_shared<const kestrix::Projection>(tm);
    } catch (const std::invalid_argument& e) {
      // The constructor's objection is stored instead of passed on, so unusable numbers are
      // treated like non-numeric ones: the type is made and each instance is refused with this
      // text.
      frame->projection_fault = std::string("is not a usable projection (") + e.what() + ")";
    }
  }
  auto type = std::make_shared<kestrix::TerrainType>();
  type->class_name = cls ? *cls : name;
  type->description = name + ", built at runtime from " + (proj_source ? *proj_source : source_text) + ".";
  type->miz_theatre_name = *miz;
  type->data_driven = data_driven;
  // The type comes in as an argument and is not captured; a type holding a factory that owns the
  // type would never be freed.
  type->factory = [frame](const std::shared_ptr<const kestrix::TerrainType>& t) { return make_instance(*frame, t); };
  return type;
}

// --- the cache ---------------------------------------------------------------------------------------

std::map<std::string, std::shared_ptr<const kestrix::TerrainType>>& classes() {
  static std::map<std::string, std::shared_ptr<const kestrix::TerrainType>> c;
  return c;
}

// Returns null when there is no such record, and throws when there is one that cannot be built;
// terrain_class goes on to the data file in both cases, but logs only the second.
std::shared_ptr<const kestrix::TerrainType> ed_airfields_class(std::string_view theatre) {
  const json* rec = ed_airfield_data::theatre_data(theatre);
  if (!rec) return nullptr;
  // The aliasing constructor with an empty owner gives a shared_ptr that never deletes what it
  // points at.
  std::shared_ptr<const json> shared(std::shared_ptr<const json>(), rec);  // the catalogue owns the record
  const json& t = rec->at("theatre");
  const std::string name = t.is_string() ? t.get<std::string>() : t.dump();
  auto built = build_class(name, shared, data_path(name).string());
  // Casting const away is allowed because make_type creates the object as non-const, and no other
  // code has received it yet.
  auto type = std::const_pointer_cast<kestrix::TerrainType>(built);
  type->ed_airfields = true;
  return type;
}

// Puts the exception's own text on a second line of the log entry, below the sentence that says
// what was being done.
std::string with_trace(const std::string& message, const std::exception& e) {
  return message + "\nCaused by: " + e.what();
}

}  // namespace

fs::path data_dir() { return terrain_data::_resolve_data_dir(); }

// Guards names that are joined to the store folder, here and in files_match for names from the
// catalogue. Refuses "..", "a/b", "C:x" and a name with a zero byte, which would cut the path
// short; "..a" passes, as it is an ordinary name.
bool is_plain_file_name(std::string_view theatre) {
  if (theatre.empty() || theatre == "." || theatre == "..") return false;
  return theatre.find_first_of("/\\:") == std::string_view::npos && theatre.find('\0') == std::string_view::npos;
}

// Finds the file whatever the case of its name, so "syria" reaches "Syria.dat" on a file system
// that tells them apart. Without a match, or when the folder cannot be listed, it returns the path
// the file would have, so the caller must check that it exists.
fs::path data_path(std::string_view theatre) {
  const fs::path dir = data_dir();
  const std::string wanted = pystr::lower(std::string(theatre) + std::string(SUFFIX));
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    const std::string lowered = pystr::lower(entry);
    if (ends_with_ci(lowered, SUFFIX) && lowered == wanted) return it->path();
  }
  return dir / (std::string(theatre) + std::string(SUFFIX));
}

// Tells only that a file is there, not that it can be used; describe_source relies on this
// difference.
bool has_data(std::string_view theatre) {
  if (!is_plain_file_name(theatre)) return false;
  std::error_code ec;
  return fs::is_regular_file(data_path(theatre), ec);
}

// Strips trailing L, C and R, then takes ten times the number: "13L" gives 130 and "36" gives 360.
// "13X" and "L13" give none, while "L" or an empty text gives 0.
std::optional<int> designator_heading(std::string_view designator) {
  std::string_view rest = designator;
  while (!rest.empty() && (rest.back() == 'L' || rest.back() == 'C' || rest.back() == 'R')) rest.remove_suffix(1);
  if (rest.empty()) return 0;
  // Six digits at most keep the result within int: 999999 gives 9999990.
  if (rest.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n * 10;
}

// Reads the records anew at each call, unlike a type's factory, which reuses the airfields from
// its first instance.
void add_airports(kestrix::Terrain& terrain, const json& airports, bool radio_trusted, const std::string& source_text) {
  // Entered only once every record has been read, so a bad record leaves no half-filled map.
  for (auto& a : read_airports(terrain, airports, radio_trusted, source_text)) terrain.add_airport(std::move(a));
}

// The route for types that use the record's own data: the format number decides whether its radio
// values are read, in contrast to install_library_maps.
std::shared_ptr<const kestrix::TerrainType> build_class(const std::string& name, std::shared_ptr<const json> record,
                                                        const std::string& source_text) {
  return make_type(name, std::move(record), source_text, /*data_driven=*/true, /*radio_from_format=*/true);
}

// Tries the cache, then ed_airfield_data, then a file in the store, and returns null when none of
// them gives a type. Failures are logged, not thrown, from either source. The answer is kept even
// when it is null, so a file added later is seen only after clear_cache.
std::shared_ptr<const kestrix::TerrainType> terrain_class(std::string_view theatre) {
  const std::string key = pystr::lower(theatre);
  auto& cache = classes();
  // Tests for the key and not for a non-null value, so that a remembered failure is not tried and
  // logged again at each call.
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  std::shared_ptr<const kestrix::TerrainType> answer;
  try {
    answer = ed_airfields_class(theatre);
  } catch (const std::exception& e) {
    log::write(log::Level::Error, LOGGER,
               with_trace(fmt::format("ED airfield data for {} could not be built; falling back", theatre), e));
    answer = nullptr;
  }
  if (answer) {
    cache.emplace(key, answer);
    return answer;
  }

  // Declared outside the try block because the outer handler names it; it is still empty there if
  // data_path itself threw.
  fs::path path;
  try {
    path = data_path(theatre);
    std::error_code ec;
    // A name that is not plain is treated as having no file, without a log entry, and the null
    // answer is cached below.
    if (is_plain_file_name(theatre) && fs::is_regular_file(path, ec)) {
      try {
        const std::string text =
            bounded_file::read(path.string(), bounded_file::kMaxJsonFileBytes, "terrain data records");
        // The JSON reader would skip a byte-order mark; such a file counts as unreadable.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) throw std::runtime_error("the file starts with a byte-order mark");
        if (!mcp::within_nesting_limit(text))
          throw std::runtime_error("the file nests deeper than " + std::to_string(mcp::kMaxJsonNesting) + " levels");
        auto record = std::make_shared<json>(json::parse(text));  // rejects text that is not UTF-8
        if (!record->is_object()) throw std::runtime_error("the file does not hold a JSON object");
        // These point into the record, which is not changed while they are in use. Testing with
        // contains first matters because the [] operator would add a missing key.
        const json* format = record->contains("format") ? &(*record)["format"] : nullptr;
        // Must match the name looked up, ignoring case, so that a renamed or misplaced file does
        // not supply another map's data.
        const json* declared = record->contains("theatre") ? &(*record)["theatre"] : nullptr;
        // The range is tested in 64 bits before the value is narrowed to int; otherwise
        // 4294967297, which is 2^32 + 1, could be taken for format 1.
        const bool readable = format && format->is_number_integer() && format->get<std::int64_t>() >= 1 &&
                              format->get<std::int64_t>() <= 3 && READABLE_FORMATS.count(format->get<int>());
        if (!readable) {
          log::warning(LOGGER, "terrain data {} is format {}, this build reads {} -- ignoring it and falling back",
                       path.string(), format ? pyfmt::repr(*format) : pyfmt::repr_none(), "[1, 2, 3]");
        } else if (!declared || !declared->is_string() ||
                   pystr::lower(declared->get_ref<const std::string&>()) != key) {
          log::warning(LOGGER, "terrain data {} declares theatre {} but was looked up as {} -- ignoring it",
                       path.string(), declared ? pyfmt::repr(*declared) : pyfmt::repr_none(),
                       pyfmt::repr(std::string(theatre)));
        } else {
          // The spelling declared in the file is used from here on, not the caller's, so the
          // type's name does not depend on who asked first.
          const std::string name = declared->get<std::string>();
          auto built = build_class(name, record, path.string());
          // build_class does not check that "airports" is a list, so the count falls back to 0
          // here; such a type is refused at its first instance.
          log::info(LOGGER, "terrain {}: using shipped data ({} airports) from {}", name,
                    (*record)["airports"].is_array() ? (*record)["airports"].size() : std::size_t(0), path.string());
          answer = built;
        }
      } catch (const std::exception& e) {
        // Covers reading, parsing and building, where the path is already known. The outer handler
        // covers the steps before that, such as finding the file.
        log::write(log::Level::Error, LOGGER,
                   with_trace(fmt::format("terrain data {} could not be loaded; falling back to the kestrix class "
                                          "if there is one",
                                          path.string()),
                              e));
        answer = nullptr;
      }
    }
  } catch (const std::exception& e) {
    log::write(log::Level::Error, LOGGER,
               with_trace(fmt::format("terrain data {} could not be loaded; falling back to the kestrix class if "
                                      "there is one",
                                      path.string()),
                          e));
    answer = nullptr;
  }
  cache.emplace(key, answer);
  return answer;
}

// Answers in the order in which sources are preferred, and may load and cache the type as a side
// effect. Any non-empty value of the variable counts, "0" included.
std::string describe_source(std::string_view theatre) {
  if (!env("WENDRAL_NO_TERRAIN_DATA").empty()) return "kestrix (data-driven path disabled by env)";
  auto type = terrain_class(theatre);
  if (type && type->ed_airfields) return "ED's airfields shipped in the client (ed_airfield_data)";
  if (type) return "shipped data (" + data_path(theatre).filename().string() + ")";
  // Reached only when no type could be built, so a file that is present must have been ignored or
  // failed to load, and the reason was logged at that time.
  if (has_data(theatre)) return "kestrix (shipped data present but unusable -- see the log)";
  return "kestrix (no shipped data for this theatre)";
}

// Types already handed out stay valid through their shared pointers. The next lookup builds a new
// type with a new frame, so its airfields are read again as well.
void clear_cache() { classes().clear(); }

// Registers a function that builds the entries when the library calls it. The once_flag lets this
// be called explicitly as well as from the initialiser at the end of the file, with a single
// registration.
void install_library_maps() {
  static std::once_flag once;
  std::call_once(once, [] { kestrix::set_map_package_source([] {
    std::vector<kestrix::MapTypeEntry> entries;
    for (const auto& theatre : ed_airfield_data::THEATRES()) {
      const json& rec = ed_airfield_data::unpacked(theatre);
      auto cls = rec.find("kestrix_class");
      // Without a class name there is nothing to register the map under, so the record is passed
      // over.
      if (cls == rec.end() || !cls->is_string() || cls->get_ref<const std::string&>().empty()) continue;
      const std::string name = cls->get<std::string>();
      // As in ed_airfields_class, the pointer owns nothing, so the unpacked record must outlive
      // every type made from it.
      std::shared_ptr<const json> shared(std::shared_ptr<const json>(), &rec);
      // These types do not enter the cache of terrain_class. With both flags false they are not
      // marked as data-driven, and their radio fields stay unset whatever format the record
      // states.
      auto type = make_type(name, shared, "the mission library's own map of " + name, /*data_driven=*/false,
                            /*radio_from_format=*/false);
      auto t = std::const_pointer_cast<kestrix::TerrainType>(type);
      // Replaces the text from make_type, which would say that the map was built at runtime.
      t->description = name + ", the mission library's own map description.";
      entries.push_back({name, type});
    }
    return entries;
  }); });
}

namespace {
// The library's map package is there whenever the registry is part of the program.
const bool kLibraryMapsInstalled = (install_library_maps(), true);
}  // namespace

}  // namespace wendral::terrain_registry
