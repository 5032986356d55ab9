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

struct Table {
  std::vector<std::string> theatres;
  std::array<int, 3> editor_default_date{};
  std::string dcs_version, export_dcs_version, built, source;
  std::map<std::string, std::string> packed;
};

const Table& table() {
  static const Table t = [] {
    auto bytes = embedded::find("ed_airfield_data.json");
    if (!bytes) throw std::logic_error("the airfield catalogue ed_airfield_data.json was not built in");
    json doc = json::parse(*bytes);
    Table t;
    t.theatres = doc.at("THEATRES").get<std::vector<std::string>>();
    auto d = doc.at("EDITOR_DEFAULT_DATE");
    t.editor_default_date = {d.at(0).get<int>(), d.at(1).get<int>(), d.at(2).get<int>()};
    t.dcs_version = doc.at("DCS_VERSION").get<std::string>();
    t.export_dcs_version = doc.at("EXPORT_DCS_VERSION").get<std::string>();
    t.built = doc.at("BUILT").get<std::string>();
    t.source = doc.at("SOURCE").get<std::string>();
    for (auto& [k, v] : doc.at("packed").items()) t.packed.emplace(k, v.get<std::string>());
    return t;
  }();
  return t;
}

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

json decode_packed(std::string_view base64_text) {
  try {
    return snapshot::unpack(base64_text);
  } catch (const json::parse_error& e) {
    throw std::runtime_error(std::string("packed airfield data is not JSON: ") + e.what());
  }
}

const json& unpacked(const std::string& catalogue_name) {
  auto& c = cache();
  if (auto it = c.find(catalogue_name); it != c.end()) return *it->second;
  const auto& packed = table().packed;
  auto p = packed.find(catalogue_name);
  if (p == packed.end()) throw std::runtime_error("no packed airfield record for " + catalogue_name);
  auto record = std::make_unique<const json>(decode_packed(p->second));
  if (!record->is_object()) throw std::runtime_error("the packed airfield record of " + catalogue_name + " is not an object");
  return *c.emplace(catalogue_name, std::move(record)).first->second;
}

std::optional<std::string> key(std::string_view name) {
  const std::string wanted = pystr::lower(name);
  for (const auto& t : THEATRES()) {
    if (pystr::lower(t) == wanted) return t;
  }
  for (const auto& t : THEATRES()) {
    const json& rec = unpacked(t);
    auto it = rec.find("kestrix_class");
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
