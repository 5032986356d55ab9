// The airfield catalogue read from data/ed_airfield_data.json: base64 of zlib of compact JSON per map.
#include "wendral/gamedata/ed_airfield_data.h"

#include <map>
#include <memory>
#include <stdexcept>

#include "wendral/gamedata/embedded_data.h"
#include "wendral/text/pystr.h"
#include "wendral/gamedata/snapshot.h"

namespace wendral::ed_airfield_data {

namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view MODULE = "ed_airfield_data";

// Holds the small literals that table() copies out together on first use. The packed map records
// are not among them; unpacked() fetches those one at a time.
struct Table {
  std::vector<std::string> theatres;
  std::array<int, 3> editor_default_date{};
  std::string dcs_version, export_dcs_version, built, source;
};

// The catalogue's own members; each map's packed text is read alone when that map is first decoded.
const Table& table() {
  static const Table t = [] {
    // Tested before any literal is read, so a build without the file fails with an error that
    // names it. A throw here leaves the static unset, and the next call tries again.
    if (!embedded::find("ed_airfield_data.json"))
      throw std::logic_error("the airfield catalogue ed_airfield_data.json was not built in");
    auto text = [](const char* name) { return snapshot::literal(MODULE, name).get<std::string>(); };
    Table t;
    t.theatres = snapshot::literal(MODULE, "THEATRES").get<std::vector<std::string>>();
    const json& d = snapshot::literal(MODULE, "EDITOR_DEFAULT_DATE");
    t.editor_default_date = {d.at(0).get<int>(), d.at(1).get<int>(), d.at(2).get<int>()};
    t.dcs_version = text("DCS_VERSION");
    t.export_dcs_version = text("EXPORT_DCS_VERSION");
    t.built = text("BUILT");
    t.source = text("SOURCE");
    return t;
  }();
  return t;
}

// Filled by unpacked() alone, and nothing is ever erased, so a reference handed out once stays
// valid for the rest of the process.
std::map<std::string, std::unique_ptr<const json>>& cache() {
  static std::map<std::string, std::unique_ptr<const json>> c;
  return c;
}

}  // namespace

const std::vector<std::string>& THEATRES() { return table().theatres; }
std::array<int, 3> EDITOR_DEFAULT_DATE() { return table().editor_default_date; }
const std::string& DCS_VERSION() { return table().dcs_version; }
const std::string& EXPORT_DCS_VERSION() { return table().export_dcs_version; }
const std::string& BUILT() { return table().built; }
const std::string& SOURCE() { return table().source; }

// Rewraps a JSON syntax error as std::runtime_error, the type the header promises; any other
// exception from the unpacking passes through unchanged.
json decode_packed(std::string_view base64_text) {
  try {
    return snapshot::unpack(base64_text);
  } catch (const json::parse_error& e) {
    throw std::runtime_error(std::string("packed airfield data is not JSON: ") + e.what());
  }
}

// Matches the catalogue name exactly, letter case included; key() does the loose matching
// beforehand. The call to table() is there for its check that the file was built in.
const json& unpacked(const std::string& catalogue_name) {
  auto& c = cache();
  if (auto it = c.find(catalogue_name); it != c.end()) return *it->second;
  table();
  const json* packed = snapshot::literal_member(MODULE, "packed", catalogue_name);
  if (!packed) throw std::runtime_error("no packed airfield record for " + catalogue_name);
  auto record = std::make_unique<const json>(decode_packed(packed->get_ref<const std::string&>()));
  // Checked before the record enters the cache, so a bad entry is not kept and throws again on the
  // next call.
  if (!record->is_object()) throw std::runtime_error("the packed airfield record of " + catalogue_name + " is not an object");
  return *c.emplace(catalogue_name, std::move(record)).first->second;
}

// Catalogue names are compared first because that needs no decoding. The second pass decodes map
// after map until one matches, so an unknown name decodes the whole catalogue, and a broken record
// met on the way throws from here.
std::optional<std::string> key(std::string_view name) {
  const std::string wanted = pystr::lower(name);
  for (const auto& t : THEATRES()) {
    if (pystr::lower(t) == wanted) return t;
  }
  for (const auto& t : THEATRES()) {
    const json& rec = unpacked(t);
    auto it = rec.find("kestrix_class");
    // A record without a class name is passed over; an empty one would otherwise match an empty
    // name.
    if (it == rec.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) continue;
    if (pystr::lower(it->get_ref<const std::string&>()) == wanted) return t;
  }
  return std::nullopt;
}

const json* theatre_data(std::string_view name) {
  auto k = key(name);
  if (!k) return nullptr;
  return &unpacked(*k);
}

}  // namespace wendral::ed_airfield_data
