// The Mission Editor's group template library: reading both templates.lua files, the editor's merge, the cache.
#include "wendral/install/me_templates.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <system_error>

#include "kestrix/aircraft_types.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"
#include "wendral/text/value_text.h"

namespace wendral::me_templates {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using kestrix::Value;

namespace {

// Module-wide state behind the lookups below. load_library fills the three fields together and
// reset_cache empties them together, so a status record describes the library cached beside it.
struct State {
  std::optional<Library> cache;
  // The keys of the system file's table as read, including templates the merge then passed over. A
  // name in here is therefore no proof that the library holds it, which is why is_shipped checks
  // further.
  std::set<std::string, std::less<>> shipped;
  json status;
};

// The record as it stands before a read. status() loads first when nothing is cached, so its
// callers get the record of a read instead of this one.
json start_status() {
  json s;
  s["available"] = false;
  s["source"] = nullptr;
  s["path"] = nullptr;
  s["reason"] = "not loaded yet";
  s["template_count"] = 0;
  return s;
}

// Function-local statics put off both the state and the registration of reset_cache until first
// use. The comma expression gives the registration call a value to initialise the flag with, so it
// runs once per process.
State& state() {
  static State s{std::nullopt, {}, start_status()};
  static const bool registered = (dcs_paths::on_install_change(reset_cache), true);
  (void)registered;
  return s;
}

// Remainder with the sign of the divisor, where std::fmod takes the sign of the dividend. For -90
// and 360, fmod gives -90, the signs differ, and adding 360 gives 270.
double floored_mod(double a, double m) {
  double r = std::fmod(a, m);
  if (r != 0 && (r < 0) != (m < 0)) r += m;
  return r;
}

// Python's truth of a value read from Lua data: nil, false, zero, the empty text and the empty table are false.
bool falsy(const Value* v) {
  if (!v || v->is_nil()) return true;
  if (const bool* b = v->if_boolean()) return !*b;
  if (const std::int64_t* i = v->if_integer()) return *i == 0;
  if (const double* d = v->if_real()) return *d == 0;
  if (const std::string* s = v->if_text()) return s->empty();
  if (const kestrix::Table* t = v->table()) return t->empty();
  return false;
}

// float() of a value: numbers, booleans and text holding a number; none otherwise.
std::optional<double> number_of(const Value& v) {
  if (const std::int64_t* i = v.if_integer()) return static_cast<double>(*i);
  if (const double* d = v.if_real()) return *d;
  if (const bool* b = v.if_boolean()) return *b ? 1.0 : 0.0;
  if (const std::string* s = v.if_text()) {
    // Blanks around the number are allowed, but strtod must then consume the whole text: " 12.5 "
    // gives 12.5, while "12m" stops early and gives none. strtod also reads "inf" and "nan", so
    // callers that need a finite number must test for it.
    const std::string t = pystr::strip(*s);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (end == t.c_str() + t.size()) return d;
  }
  return std::nullopt;
}

// str() of a value read from Lua data.
std::string text_of(const Value& v) { return value_text::printed(v).value_or(""); }

// Gives a table key as the text used for template names and for sorting. The integer key 7 becomes
// "7", so it shares a library name with the text key "7".
std::string key_text(const kestrix::Key& k) {
  if (const std::string* s = k.if_text()) return *s;
  if (const std::int64_t* i = k.if_integer()) return std::to_string(*i);
  if (const bool* b = k.if_boolean()) return pyfmt::repr(*b);
  return "";
}

// Numbers compare by value across integer and real, so a country written 2 equals one written 2.0.
// Other kinds fall back to the Value comparison.
bool same_value(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return *number_of(a) == *number_of(b);
  return a == b;
}

bool is_file(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A variable that is set but empty counts as unset, so the caller goes on to its default location.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// A failed search for the profile becomes "no profile": the user's templates and mods are
// optional, and their absence must not stop the shipped file from loading.
std::optional<std::string> profile_dir() {
  try {
    return dcs_paths::find_saved_games_dir();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

bool operator==(const TemplateUnit& a, const TemplateUnit& b) {
  return a.type == b.type && a.dx == b.dx && a.dy == b.dy && a.heading_deg == b.heading_deg &&
         same_value(a.skill, b.skill);
}

bool operator==(const SiteTemplate& a, const SiteTemplate& b) {
  return same_value(a.country_id, b.country_id) && a.kind == b.kind && a.units == b.units;
}

// The two axes are measured independently, so the extremes may belong to different units. Units
// with dx of -10, 0 and 30 give a north extent of 40.
std::pair<double, double> SiteTemplate::extent_m() const {
  if (units.empty()) return {0.0, 0.0};
  auto [nmin, nmax] = std::minmax_element(units.begin(), units.end(),
                                          [](const TemplateUnit& x, const TemplateUnit& y) { return x.dx < y.dx; });
  auto [emin, emax] = std::minmax_element(units.begin(), units.end(),
                                          [](const TemplateUnit& x, const TemplateUnit& y) { return x.dy < y.dy; });
  return {nmax->dx - nmin->dx, emax->dy - emin->dy};
}

// The centroid is the mean of the unit positions, not the middle of the extent, so an uneven
// layout gives a larger figure. Units at dx 0, 0 and 90 with equal dy have their centroid at 30,
// the farthest unit is 60 away, and the result is 120.
double SiteTemplate::footprint_m() const {
  if (units.empty()) return 0.0;
  double sx = 0, sy = 0;
  for (const TemplateUnit& u : units) {
    sx += u.dx;
    sy += u.dy;
  }
  const double cx = sx / static_cast<double>(units.size()), cy = sy / static_cast<double>(units.size());
  double far = 0;
  for (const TemplateUnit& u : units) far = std::max(far, std::hypot(u.dx - cx, u.dy - cy));
  return 2.0 * far;
}

std::vector<std::tuple<std::string, double, double, double>> placements(const SiteTemplate& tpl, double cx, double cy,
                                                                        double heading_deg, double spacing_factor) {
  std::vector<std::tuple<std::string, double, double, double>> out;
  // The floor keeps a zero or negative factor from stacking the units on one point or mirroring
  // the formation.
  const double spacing = std::max(0.1, spacing_factor);
  // Reducing the heading to one turn before the conversion to radians makes 450 and 90 give the
  // same angle.
  const double angle = floored_mod(heading_deg, 360.0) * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  for (const TemplateUnit& u : tpl.units) {
    const double north = u.dx * spacing, east = u.dy * spacing;
    // A clockwise turn with x to the north and y to the east. At heading 90 the cosine is about 0
    // and the sine 1, so a unit 100 m north of the origin lands 100 m east of it. The unit's own
    // heading turns along: 300 plus 90 becomes 30.
    out.emplace_back(u.type, cx + north * c - east * s, cy + north * s + east * c,
                     floored_mod(u.heading_deg + heading_deg, 360.0));
  }
  return out;
}

// The pointer leads into by_name, so it is good only while this library and its entry live; a
// reload or reset of the cached library ends it.
const SiteTemplate* Library::find(std::string_view name) const {
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : &it->second;
}

// Exactly one half of the pair is filled: the path, or the reason there is none. load_library puts
// the reason in the status record when no user file is found either.
std::pair<std::optional<std::string>, std::optional<std::string>> _templates_path() {
  // A set variable settles the matter. If it names no file, the search ends with that reason
  // instead of falling back to the install, so a mistyped path shows up in the status.
  if (const char* raw = std::getenv(TEMPLATES_ENV); raw && *raw) {
    const std::string value(raw);
    if (is_file(value)) return {value, std::nullopt};
    return {std::nullopt, std::string(TEMPLATES_ENV) + " is set to " + pyfmt::repr(value) + ", but no file exists there."};
  }
  std::optional<std::string> root;
  try {
    root = dcs_paths::find_install_dir();
  } catch (const std::runtime_error& e) {
    return {std::nullopt, std::string(e.what())};
  }
  if (!root)
    return {std::nullopt,
            std::string("DCS install not found. Set DCS_INSTALL_PATH to your DCS World install root to use Mission "
                        "Editor site composition.")};
  const std::string path = (fs::path(*root) / "MissionEditor" / "data" / "scripts" / "templates.lua").string();
  if (is_file(path)) return {path, std::nullopt};
  return {std::nullopt, "DCS install found at " + *root + ", but " + REL_PATH + " is not present."};
}

// Follows the same order as _templates_path, the variable first and then the default place, but
// gives no reason on failure, since having no templates of one's own is an ordinary state.
std::optional<std::string> _user_templates_path() {
  if (std::optional<std::string> value = env(USER_TEMPLATES_ENV)) {
    if (is_file(*value)) return value;
    return std::nullopt;
  }
  const std::optional<std::string> profile = profile_dir();
  if (!profile) return std::nullopt;
  const std::string path = (fs::path(*profile) / "MissionEditor" / "templates.lua").string();
  if (is_file(path)) return path;
  return std::nullopt;
}

kestrix::TableRef _parse_templates(const std::string& path) {
  // Bytes that are not valid UTF-8 are replaced rather than refused, so one badly encoded name
  // does not cost the whole file.
  const std::string text = pystr::decode_utf8_replace(pystr::read_file(path));
  kestrix::TableRef globals = kestrix::loads(text);
  const Value* t = globals->find("templates");
  const kestrix::TableRef* ref = t ? t->if_table() : nullptr;
  if (!ref) return std::make_shared<kestrix::Table>();
  // The bound itself is still allowed: 10000 templates pass and 10001 throw.
  if ((*ref)->size() > MAX_TEMPLATES_PER_FILE)
    throw FileTooLarge("holds " + std::to_string((*ref)->size()) + " templates, more than the " +
                       std::to_string(MAX_TEMPLATES_PER_FILE) + " a template file may hold, so none of it was read");
  // The total is taken before a unit is converted. Six templates of 20,000 units each pass the
  // limit per template, but their 120,000 together exceed the 100,000 of a file and refuse it.
  std::size_t units = 0;
  for (const kestrix::Entry& e : **ref)
    if (const kestrix::Table* tpl = e.value.table())
      if (const Value* list = tpl->find("units"); list && list->is_table()) units += list->table()->size();
  if (units > MAX_UNITS_PER_FILE)
    throw FileTooLarge("holds " + std::to_string(units) + " template units, more than the " +
                       std::to_string(MAX_UNITS_PER_FILE) + " a template file may hold, so none of it was read");
  // The shared reference is copied out, so the templates table outlives the globals table it was
  // found in.
  return *ref;
}

std::optional<std::vector<TemplateUnit>> _coerce_units(const Value* units) {
  std::vector<TemplateUnit> out;
  // A missing or non-table list gives an empty vector, not none. The merge passes over both, but
  // none is kept for a template with an unusable position or heading.
  if (!units || !units->is_table()) return out;
  // Number keys ascending, then text keys in code-point order.
  std::vector<const kestrix::Entry*> numbered, named;
  // Equality of two templates compares their units in sequence, so the order must come from the
  // keys and not from how the file happens to be written. Keys 3, "b", 1, "a" are read as 1, 3,
  // "a", "b".
  for (const kestrix::Entry& e : *units->table()) (e.key.is_integer() ? numbered : named).push_back(&e);
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const kestrix::Entry* a, const kestrix::Entry* b) { return *a->key.if_integer() < *b->key.if_integer(); });
  std::stable_sort(named.begin(), named.end(),
                   [](const kestrix::Entry* a, const kestrix::Entry* b) { return key_text(a->key) < key_text(b->key); });
  numbered.insert(numbered.end(), named.begin(), named.end());
  for (const kestrix::Entry* e : numbered) {
    const kestrix::Table* unit = e->value.table();
    if (!unit) continue;
    const Value* name = unit->find("name");
    // An entry without a usable name is dropped alone; the template's other units stay.
    if (falsy(name)) continue;
    TemplateUnit u;
    u.type = text_of(*name);
    // An offset that is no number, or no finite one, has no place on the map: the template cannot be laid out.
    const auto offset = [&](const char* key) -> std::optional<double> {
      const Value* v = unit->find(key);
      // An absent offset, like an empty or false one, means the origin line and is no error.
      if (falsy(v)) return 0.0;
      std::optional<double> d = number_of(*v);
      if (!d || !std::isfinite(*d)) return std::nullopt;
      return d;
    };
    const std::optional<double> dx = offset("dx"), dy = offset("dy");
    // One unusable offset gives up the whole template, since a layout with a unit missing or
    // misplaced would not be the formation the file describes.
    if (!dx || !dy) return std::nullopt;
    u.dx = *dx;
    u.dy = *dy;
    const Value* heading = unit->find("heading");
    // The file holds radians. Unlike an offset, a heading that is no number falls back to 0,
    // because the unit can still be placed.
    const double radians = falsy(heading) ? 0.0 : number_of(*heading).value_or(0.0);
    // A heading so large that it has no finite value in degrees is no heading either.
    const double degrees = radians * 180.0 / std::numbers::pi;
    if (!std::isfinite(degrees)) return std::nullopt;
    // Headings are brought to one turn: pi/2 becomes 90 and -pi/2 becomes 270.
    u.heading_deg = floored_mod(degrees, 360.0);
    if (const Value* skill = unit->find("skill")) u.skill = *skill;
    // The values are kept as the file holds them, before the defaults and conversion above, so an
    // absent key stays nil here while its converted field reads 0.
    for (const char* k : {"dx", "dy", "heading"}) {
      const Value* v = unit->find(k);
      u.raw[k] = v ? *v : Value();
    }
    out.push_back(std::move(u));
  }
  return out;
}

// Gathers unit ids from the user's mods by searching their Lua files as text, without running
// them. The result only widens the set of known types, so a stray match does no more than let a
// template through.
std::set<std::string> _user_mod_declared_types() {
  std::set<std::string> out;
  const std::optional<std::string> profile = profile_dir();
  if (!profile) return out;
  const fs::path mods = fs::path(*profile) / "Mods";
  std::error_code ec;
  if (!fs::is_directory(mods, ec)) return out;
  // Only blanks may stand before Name on its line, so a line with Name = "My_Launcher" gives
  // My_Launcher while DisplayName = "Launcher" gives nothing. The pattern is compiled once and
  // reused.
  static const Regex declaration(R"(^[ \t]*Name[ \t]*=[ \t]*['"]([^'"\n]+)['"])", Regex::Options{.multiline = true});
  fs::recursive_directory_iterator it(mods, fs::directory_options::skip_permission_denied, ec);
  // A failing step of the walk ends it without an exception, and the names found so far are kept.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A separate error code for the entry's kind: a file that cannot be examined is skipped,
    // whereas writing to ec would end the whole walk.
    std::error_code kind_ec;
    if (!it->is_regular_file(kind_ec) || it->path().extension() != ".lua") continue;
    std::string text;
    try {
      text = pystr::decode_utf8_replace(pystr::read_file(it->path().string()));
    } catch (const std::exception&) {
      continue;
    }
    for (const RegexMatch& m : declaration.find_all(text))
      if (auto g = m.group(text, 1)) out.insert(std::string(*g));
  }
  return out;
}

// A catalogue counts as answering only when it gave at least one type, so an empty one is treated
// like one that threw. load_library relies on this count to decide whether the set is complete
// enough to filter by.
std::pair<std::set<std::string>, int> _known_unit_types() {
  std::set<std::string> known;
  int count = 0;
  try {
    const auto& types = ed_unit_types::TYPES();
    if (!types.empty()) {
      for (const auto& [id, kind] : types) known.insert(id);
      ++count;
    }
  } catch (const std::exception&) {
  }
  try {
    // The mission library holds aircraft type maps; its vehicles and ships are the unit catalogue's.
    std::set<std::string> library;
    for (const kestrix::TypeMap* map : {&kestrix::plane_map(), &kestrix::helicopter_map()})
      for (const kestrix::FlyingTypeRef& t : kestrix::known_types(*map)) library.insert(t->id);
    if (!library.empty()) {
      known.insert(library.begin(), library.end());
      ++count;
    }
  } catch (const std::exception&) {
  }
  // Mod types are added but not counted: they extend the two catalogues and cannot stand in for
  // either.
  const std::set<std::string> declared = _user_mod_declared_types();
  known.insert(declared.begin(), declared.end());
  return {known, count};
}

// Turns the raw tables into one library. Each template is checked for size, converted by
// _coerce_units, checked against the known types and then entered under its key, and a clash of
// names is settled by moving the earlier entry to a "-copy" name.
std::pair<Library, MergeCounts> _merge_like_ed(const std::map<std::string, kestrix::TableRef>& raw_by_source,
                                               const std::set<std::string>& known) {
  Library lib;
  MergeCounts counts;
  // Follows ownership by name while entries move and are replaced; it becomes both Library::yours
  // and the final user count.
  std::set<std::string> theirs;
  // Replacing an entry leaves its place in order alone, so order holds each name once and stays in
  // step with by_name.
  auto enter = [&lib](SiteTemplate t) {
    const std::string name = t.name;
    auto it = lib.by_name.find(name);
    if (it == lib.by_name.end()) {
      lib.order.push_back(name);
      lib.by_name.emplace(name, std::move(t));
    } else {
      it->second = std::move(t);
    }
  };
  // The order decides who keeps a name. The system file comes second, so a shipped template takes
  // the plain name and a differing user template of that name moves to "-copy".
  for (const char* source : {"user", "system"}) {
    auto found = raw_by_source.find(source);
    if (found == raw_by_source.end() || !found->second) continue;
    for (const kestrix::Entry& e : *found->second) {
      const kestrix::Table* tpl = e.value.table();
      if (!tpl) continue;
      // The size is tested before conversion, so an oversized list is never expanded into units.
      // Such a template is recorded with its count and is not part of counts.skipped.
      if (const Value* list = tpl->find("units"); list && list->is_table() && list->table()->size() > MAX_UNITS_PER_TEMPLATE) {
        lib.too_large[key_text(e.key)] = list->table()->size();
        continue;
      }
      std::optional<std::vector<TemplateUnit>> coerced = _coerce_units(tpl->find("units"));
      if (!coerced || coerced->empty()) continue;
      std::vector<TemplateUnit> units = std::move(*coerced);
      // A single unknown unit type rules out the whole template. An empty known set means there is
      // nothing reliable to check against, and then no template is left out on this ground.
      if (!known.empty() &&
          std::any_of(units.begin(), units.end(), [&](const TemplateUnit& u) { return !known.count(u.type); })) {
        ++counts.skipped;
        continue;
      }
      SiteTemplate incoming;
      incoming.name = key_text(e.key);
      if (const Value* kind = tpl->find("type"); kind && !kind->is_nil()) incoming.kind = text_of(*kind);
      if (const Value* country = tpl->find("country")) incoming.country_id = *country;
      incoming.units = std::move(units);
      const std::string name = incoming.name;
      // The comparison ignores the name, so an identical template under the same name is simply
      // replaced and leaves no copy.
      if (const SiteTemplate* existing = lib.find(name); existing && !(*existing == incoming)) {
        // The old entry must be saved before the incoming one is entered below, which overwrites
        // it. An entry already standing under the "-copy" name is replaced.
        SiteTemplate copy = *existing;
        copy.name = name + "-copy";
        enter(std::move(copy));
        // Ownership moves with the entry, so this has to be asked before the plain name is erased
        // from the set.
        if (theirs.count(name)) theirs.insert(name + "-copy");
      }
      theirs.erase(name);
      if (std::string_view(source) == "user") theirs.insert(name);
      enter(std::move(incoming));
      ++(std::string_view(source) == "user" ? counts.user : counts.system);
    }
  }
  // Replaces the running count with the names that still hold a user's template. If user and
  // system both have A, identical contents give user 0 and system 1; differing ones leave A-copy
  // to the user and give 1 and 1.
  counts.user = static_cast<std::int64_t>(theirs.size());
  lib.yours.insert(theirs.begin(), theirs.end());
  return {std::move(lib), counts};
}

std::string too_large_sentence(std::string_view name, std::size_t units) {
  return "The template " + pyfmt::repr(name) + " holds " + std::to_string(units) + " units, more than the " +
         std::to_string(MAX_UNITS_PER_TEMPLATE) + " a template may hold, so it was not loaded";
}

// The one place that reads the files: find the paths, parse, gather known types, merge, then store
// library and status. The reference returned is to the cached object, so a forced reload replaces
// what earlier callers still refer to.
const Library& load_library(bool force) {
  State& st = state();
  if (st.cache && !force) return *st.cache;
  const auto [system_path, system_reason] = _templates_path();
  const std::optional<std::string> user_path = _user_templates_path();
  // Finding no file is cached as well, as an empty library, so later calls do not search the disk
  // again until a reset or a forced read.
  if (!system_path && !user_path) {
    st.cache = Library{};
    st.shipped.clear();
    json s;
    s["available"] = false;
    s["source"] = "builtin";
    s["path"] = nullptr;
    s["reason"] = system_reason ? json(*system_reason) : json(nullptr);
    s["template_count"] = 0;
    s["system_path"] = nullptr;
    s["user_path"] = nullptr;
    s["system_count"] = 0;
    s["user_count"] = 0;
    st.status = std::move(s);
    return *st.cache;
  }
  std::map<std::string, kestrix::TableRef> raw;
  std::optional<std::string> user_failure, system_failure;
  json refused = json::array();
  // A file that fails leaves an empty table under its label and a sentence in failure, so the
  // other file's templates still load.
  auto parse = [&](const char* label, const std::string& path, std::optional<std::string>& failure) {
    try {
      raw[label] = _parse_templates(path);
    } catch (const std::exception& e) {
      raw[label] = std::make_shared<kestrix::Table>();
      std::string type = "OSError";
      std::string what = e.what();
      // This kind comes first because its message is already the rest of a sentence after the file
      // name; the "could not parse" wording would not fit it.
      if (dynamic_cast<const FileTooLarge*>(&e) != nullptr) {
        failure = fs::path(path).filename().string() + " (" + label + ") " + what;
        refused.push_back(*failure);
        return;
      }
      if (dynamic_cast<const kestrix::LuaSyntaxError*>(&e) != nullptr) {
        type = "LuaSyntaxError";
      } else if (const auto* sys = dynamic_cast<const std::system_error*>(&e)) {
        what = sys->code().message();
      }
      failure = "could not parse " + fs::path(path).filename().string() + " (" + label + "): " + type + ": " + what;
    }
  };
  if (user_path) parse("user", *user_path, user_failure);
  if (system_path) parse("system", *system_path, system_failure);
  auto [known, catalogues] = _known_unit_types();
  // With only one catalogue at hand, templates of ordinary units from the other would be dropped
  // as unknown. Clearing the set turns the check off instead.
  if (catalogues < 2) known.clear();
  auto [lib, counts] = _merge_like_ed(raw, known);
  // The keys must be copied before raw is cleared below. An absent system file leaves the set
  // empty.
  st.shipped.clear();
  if (auto it = raw.find("system"); it != raw.end())
    for (const kestrix::Entry& e : *it->second) st.shipped.insert(key_text(e.key));
  // The files' trees are done with: their memory goes back to the system, not kept for the life of the server.
  raw.clear();
  ::malloc_trim(0);
  // When both files failed, the system file's failure is the one reported.
  const std::optional<std::string> failure = system_failure ? system_failure : user_failure;
  json s;
  s["available"] = !lib.empty();
  s["source"] = lib.empty() ? "builtin" : "dcs_install";
  s["path"] = system_path ? json(*system_path) : json(nullptr);
  // A reason is given only when the library came out empty. If one file failed and the other gave
  // templates, the record counts as available and the reason is null.
  s["reason"] = !lib.empty() ? json(nullptr)
                : failure    ? json(*failure)
                             : json("files parsed but contained no usable templates");
  s["template_count"] = lib.size();
  s["system_path"] = s["path"];
  s["user_path"] = user_path ? json(*user_path) : json(nullptr);
  s["system_count"] = counts.system;
  s["user_count"] = counts.user;
  s["skipped_unknown_units"] = counts.skipped;
  for (const auto& [name, units] : lib.too_large) refused.push_back(too_large_sentence(name, units));
  if (!refused.empty()) s["refused"] = std::move(refused);
  // The library is moved last, since the record above still reads its size, its emptiness and its
  // oversized templates.
  st.cache = std::move(lib);
  st.status = std::move(s);
  return *st.cache;
}

json status() {
  State& st = state();
  if (!st.cache) load_library();
  return st.status;
}

const SiteTemplate* get(std::string_view name) { return load_library().find(name); }

bool is_shipped(std::string_view name) {
  // Loading has to come before the look at shipped, which is filled by the same read.
  const Library& lib = load_library();
  // Three conditions, because shipped holds raw keys. If a shipped template was left out for an
  // unknown unit while the user's one of that name loaded, the first two hold and only the check
  // of yours tells them apart.
  return state().shipped.count(name) > 0 && lib.find(name) != nullptr && lib.yours.count(name) == 0;
}

// Ends the life of the cached library, so template pointers handed out earlier must not be used
// afterwards. The next lookup reads the files again.
void reset_cache() {
  State& st = state();
  st.cache.reset();
  st.shipped.clear();
  st.status = start_status();
}

// The names are looked up exactly, through get, so they must match the template names letter for
// letter; a name the library lacks gives for_builder a null.
const std::vector<std::pair<std::string, std::string>>& BUILDER_TEMPLATE() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"create_sa2_site", "SA-2 SAM Battery"},       {"create_sa3_site", "SA-3 SAM Battery"},
      {"create_sa5_site", "SA-5 SAM Battery"},       {"create_sa6_site", "SA-6 SAM Battery"},
      {"create_sa10_site", "SA-10 SAM Battery"},     {"create_sa11_site", "SA-11 SAM Battery"},
      {"create_hawk_site", "Hawk SAM Battery"},      {"create_patriot_site", "Patriot site"},
      {"create_nasams_site", "NASAMS Bty USA"},      {"create_rapier_site", "Rapier SAM Battery UK"}};
  return table;
}

// These are leading words for family, not full names. The table differs from BUILDER_TEMPLATE only
// for NASAMS and Rapier, where the country at the end is left off so that the templates of other
// countries match too.
const std::vector<std::pair<std::string, std::string>>& BUILDER_FAMILY() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"create_sa2_site", "SA-2 SAM Battery"},   {"create_sa3_site", "SA-3 SAM Battery"},
      {"create_sa5_site", "SA-5 SAM Battery"},   {"create_sa6_site", "SA-6 SAM Battery"},
      {"create_sa10_site", "SA-10 SAM Battery"}, {"create_sa11_site", "SA-11 SAM Battery"},
      {"create_hawk_site", "Hawk SAM Battery"},  {"create_patriot_site", "Patriot site"},
      {"create_nasams_site", "NASAMS Bty"},      {"create_rapier_site", "Rapier SAM Battery"}};
  return table;
}

const std::set<std::string>& BUILDERS_WITHOUT_TEMPLATE() {
  static const std::set<std::string> set = {"create_ewr"};
  return set;
}

namespace {

const std::string* row(const std::vector<std::pair<std::string, std::string>>& table, std::string_view tool) {
  for (const auto& [name, value] : table)
    if (name == tool) return &value;
  return nullptr;
}

// Only stored numbers are compared: 2 and 2.0 both match id 2, while the text "2" does not,
// although number_of could read it.
bool country_is(const Value& stored, std::int64_t id) {
  const std::optional<double> d = stored.is_number() ? number_of(stored) : std::nullopt;
  return d && *d == static_cast<double>(id);
}

}  // namespace

const SiteTemplate* for_builder(std::string_view tool_name) {
  const std::string* name = row(BUILDER_TEMPLATE(), tool_name);
  return name ? get(*name) : nullptr;
}

std::vector<const SiteTemplate*> family(std::string_view tool_name) {
  std::vector<const SiteTemplate*> out;
  const std::string* word = row(BUILDER_FAMILY(), tool_name);
  if (!word) return out;
  const Library& lib = load_library();
  for (const std::string& name : lib.order) {
    // The "-copy" entries are kept out here and not by the word test below: "NASAMS Bty USA-copy"
    // also starts with the family's word and a space.
    if (!is_shipped(name)) continue;
    // The word must be the whole name or be followed by a space, so "NASAMS Bty USA" belongs to
    // "NASAMS Bty" while a longer word that merely starts the same does not.
    if (name == *word || (name.size() > word->size() && name.compare(0, word->size(), *word) == 0 &&
                          name[word->size()] == ' '))
      out.push_back(lib.find(name));
  }
  // Library order follows the files; sorting by name makes the result independent of it.
  std::sort(out.begin(), out.end(), [](const SiteTemplate* a, const SiteTemplate* b) { return a->name < b->name; });
  return out;
}

std::pair<const SiteTemplate*, std::string> for_country(std::string_view tool_name,
                                                        std::optional<std::int64_t> country_id) {
  const SiteTemplate* usual = for_builder(tool_name);
  if (!country_id) return {usual, BY_DEFAULT};
  std::vector<const SiteTemplate*> own;
  for (const SiteTemplate* t : family(tool_name))
    if (country_is(t->country_id, *country_id)) own.push_back(t);
  // Only a single match is clear enough to replace the usual template. With several, the usual one
  // stays.
  if (own.size() == 1) return {own.front(), BY_COUNTRY};
  const bool usual_is_own =
      usual && std::any_of(own.begin(), own.end(), [&](const SiteTemplate* t) { return t->name == usual->name; });
  // The label tells whether the usual template is itself one of the country's. With two of the
  // country's own, one of them the usual, the result is the usual one marked BY_COUNTRY; with no
  // match it is marked BY_DEFAULT. The pointer may be null in either return of usual.
  return {usual, usual_is_own ? BY_COUNTRY : BY_DEFAULT};
}

}  // namespace wendral::me_templates
