// The save's listed transformations of a mission table, and the paths where two tables differ that none explains.
#pragma once

#include <cmath>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/archive_store.h"
#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "kestrix/value_json.h"
#include "wendral/gamedata/ed_launcher_settings.h"
#include "wendral/gamedata/ed_required_modules_data.h"

namespace save_transformations {

using kestrix::Table;
using kestrix::Value;

// Where a listed transformation may change a value: the file's and the saved value there, and the
// file's whole table for the facts a transformation depends on.
struct Change {
  const Value& file;
  const Value& saved;
  const Value& file_root;
};

inline const Value* at(const Value& root, std::initializer_list<const char*> keys) {
  const Value* v = &root;
  for (const char* k : keys) {
    if (!v->table()) return nullptr;
    v = v->table()->find(k);
    if (!v) return nullptr;
  }
  return v;
}

// The counter the store takes from the file: the whole part of a number, 0 for absent, nil, false and "".
inline bool counter_taken(const Change& c) {
  std::int64_t expected = 0;
  if (auto i = c.file.if_integer()) expected = *i;
  else if (auto d = c.file.if_real()) expected = static_cast<std::int64_t>(std::trunc(*d));
  else if (!(c.file.is_nil() || (c.file.if_boolean() && !*c.file.if_boolean()) ||
             (c.file.if_text() && c.file.if_text()->empty())))
    return false;
  return c.saved == Value(expected);
}

// A picture list written as a table keyed 1, 2, ... holding the file's entries in key order.
inline bool pictures_listed(const Change& c) {
  const Table* t = c.saved.table();
  if (!t) return false;
  std::vector<std::string> expected = kestrix::_ordered(&c.file);
  std::vector<Value> saved = kestrix::_lua_list(&c.saved);
  if (saved.size() != t->size() || saved.size() != expected.size()) return false;
  for (std::size_t i = 0; i < saved.size(); ++i)
    if (!t->find(static_cast<std::int64_t>(i + 1)) || !(saved[i] == Value(expected[i]))) return false;
  return true;
}

// Removed unless the file's optionsView is "optview_extended".
inline bool extended_view_dropped(const Change& c) {
  const Value* view = at(c.file_root, {"forcedOptions", "optionsView"});
  bool extended = view && view->if_text() && *view->if_text() == "optview_extended";
  return !extended && c.saved.is_nil();
}

// A side without a bullseye (absent, nil, false or an empty table) gets x 100, y 100.
inline bool bullseye_supplied(const Change& c) {
  bool missing = c.file.is_nil() || (c.file.if_boolean() && !*c.file.if_boolean()) ||
                 (c.file.table() && c.file.table()->empty());
  const Table* t = c.saved.table();
  return missing && t && t->size() == 2 && t->find("x") && *t->find("x") == Value(100) && t->find("y") &&
         *t->find("y") == Value(100);
}

// The start-time flag: a file without one is saved with true, as the editor saves it.
inline bool start_time_flag_set(const Change& c) {
  return c.file.is_nil() && c.saved.if_boolean() && *c.saved.if_boolean();
}

// The editor's load drops the old fog table's density.
inline bool fog_density_dropped(const Change& c) { return c.saved.is_nil(); }

// A file without an old fog table is saved with visibility 0 and thickness 0, as the editor's load makes it.
inline bool fog_table_made(const Change& c) {
  const Table* t = c.saved.table();
  return !c.file.table() && t && t->size() == 2 && t->find("visibility") && *t->find("visibility") == Value(0) &&
         t->find("thickness") && *t->find("thickness") == Value(0);
}

// An opened file's groundControl gets a passwords table holding the four roles; a role table it had is kept.
inline bool passwords_completed(const Change& c) {
  const Table* saved = c.saved.table();
  if (!saved || saved->size() < 4) return false;
  for (const char* role : {"artillery_commander", "forward_observer", "instructor", "observer"})
    if (!saved->find(role) || !saved->find(role)->table()) return false;
  if (const Table* file = c.file.table())
    for (const auto& e : *file)
      if (e.value.table() && !(saved->find(e.key) && *saved->find(e.key) == e.value)) return false;
  return true;
}

inline bool any_change(const Change&) { return true; }

inline std::vector<std::string> path_parts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = path.find('.', start)) != std::string::npos; start = dot + 1)
    parts.push_back(path.substr(start, dot - start));
  parts.push_back(path.substr(start));
  return parts;
}

// An aircraft pylon's settings: coalition.S.country.N.(plane|helicopter).group.N.units.N.payload.pylons.P.settings.
inline bool is_pylon_settings(const std::vector<std::string>& p) {
  return p.size() == 13 && p[0] == "coalition" && p[2] == "country" && (p[4] == "plane" || p[4] == "helicopter") &&
         p[5] == "group" && p[7] == "units" && p[9] == "payload" && p[10] == "pylons" && p[12] == "settings";
}

// A pylon without settings is saved with its store's default settings table.
inline bool default_settings_written(const std::string& path, const Change& c) {
  if (!c.file.is_nil()) return false;
  const Value* v = &c.file_root;
  std::vector<std::string> parts = path_parts(path);
  for (std::size_t i = 0; i + 1 < parts.size() && v; ++i) {
    const Table* t = v->table();
    if (!t) return false;
    const Value* next = t->find(parts[i]);
    if (!next && !parts[i].empty() && std::isdigit(static_cast<unsigned char>(parts[i][0])))
      next = t->find(static_cast<std::int64_t>(std::stoll(parts[i])));
    v = next;
  }
  const Value* clsid = v && v->table() ? v->table()->find("CLSID") : nullptr;
  auto defaults = wendral::ed_launcher_settings::default_settings(clsid && clsid->is_text() ? *clsid->if_text() : "");
  return defaults && c.saved == kestrix::value_of_json(*defaults);
}

// The save writes every airfield warehouse whole and gives a ship or heliport without a warehouse its default:
// only keys the file lacked are added, a whole entry is one of a warehouse's twenty keys, and nothing the file
// held changes.
inline bool warehouse_completed(const std::vector<std::string>& p, const Change& c) {
  if (!c.file.is_nil() || p.empty()) return false;
  if (p.size() == 2 && (p[0] == "airports" || p[0] == "warehouses")) {
    const Table* t = c.saved.table();
    return t && t->size() == 20 && t->find("coalition") && t->find("jet_fuel");
  }
  return p[0] == "airports" && (p.size() == 3 || (p.size() == 4 && p[3] == "InitFuel"));
}

// requiredModules rebuilt from the units: always a map; an entry kept as the file had it or written as
// {id = id}; an entry that goes is one of the game's own plugins.
inline bool required_modules_rebuilt(const Change& c) {
  const Table* saved = c.saved.table();
  if (!saved) return false;
  const Table* file = c.file.table();
  for (const auto& e : *saved) {
    const Value* before = file ? file->find(e.key) : nullptr;
    if (!(before && *before == e.value) && !(e.key.if_text() && e.value == Value(*e.key.if_text()))) return false;
  }
  if (file)
    for (const auto& e : *file)
      if (!saved->find(e.key) &&
          !(e.key.if_text() && wendral::ed_required_modules_data::ED_PLUGINS().count(*e.key.if_text())))
        return false;
  return true;
}

struct Transformation {
  std::string path;
  std::string why;
  std::function<bool(const Change&)> explains;
};

// The mission-table paths that the save's listed transformations may change, and how.
inline const std::vector<Transformation> kSaveTransformations = {
    {"maxDictId", "store keys: the counter the store took from the file, a whole number (0 when it had none)",
     counter_taken},
    {"pictureFileNameB", "store keys: the picture list as a table keyed 1, 2, ... (always written)", pictures_listed},
    {"pictureFileNameR", "store keys", pictures_listed},
    {"pictureFileNameN", "store keys", pictures_listed},
    {"pictureFileNameServer", "store keys", pictures_listed},
    {"coalitions", "coalition lists: unknown ids dropped, countries on a side left out of the neutrals", any_change},
    {"forcedOptions.optionsViewExtended", "removed unless optionsView is optview_extended", extended_view_dropped},
    {"coalition.blue.bullseye", "bullseye repair: x 100, y 100 for a side without one", bullseye_supplied},
    {"coalition.red.bullseye", "bullseye repair", bullseye_supplied},
    {"coalition.neutrals.bullseye", "bullseye repair", bullseye_supplied},
    {"weather.modifiedTime", "start-time flag: true for a file without one", start_time_flag_set},
    {"weather.fog.density", "fog: the old fog table's density dropped", fog_density_dropped},
    {"weather.fog", "fog: visibility 0 and thickness 0 for a file without an old fog table", fog_table_made},
    {"requiredModules", "required modules: rebuilt from the units (a map, also for a file without one)",
     required_modules_rebuilt},
    {"groundControl.passwords", "ground control: a password table for each of the four roles, the file's kept",
     passwords_completed},
};

inline std::string listed() {
  std::string s = "listed save transformations:\n";
  for (const auto& t : kSaveTransformations) s += "  " + t.path + ": " + t.why + "\n";
  s += "  coalition.*.country.*.(plane|helicopter).group.*.units.*.payload.pylons.*.settings: a pylon without "
       "settings gets its store's default settings table\n";
  s += "  airports.* and warehouses.*: every airfield warehouse written whole, a ship or heliport without a "
       "warehouse given its default; only keys the file lacked are added\n";
  return s;
}

inline const Transformation* listed_at(const std::string& path) {
  for (const auto& t : kSaveTransformations)
    if (path == t.path) return &t;
  return nullptr;
}

inline void unexplained_under(const Value& a, const Value& b, const std::string& path, const Value& root,
                              std::vector<std::string>& out) {
  if (a == b) return;
  if (const Transformation* t = listed_at(path); t && t->explains(Change{a, b, root})) return;
  if (is_pylon_settings(path_parts(path)) && default_settings_written(path, Change{a, b, root})) return;
  if (warehouse_completed(path_parts(path), Change{a, b, root})) return;
  const Table* ta = a.table();
  const Table* tb = b.table();
  if (!ta || !tb) {
    out.push_back(path.empty() ? "<root>" : path);
    return;
  }
  std::set<std::string> seen;
  auto sub = [&](const std::string& k) { return path.empty() ? k : path + "." + k; };
  for (const auto& e : *ta) {
    seen.insert(e.key.text_form());
    const Value* other = tb->find(e.key);
    unexplained_under(e.value, other ? *other : Value(), sub(e.key.text_form()), root, out);
  }
  for (const auto& e : *tb)
    if (!seen.count(e.key.text_form())) unexplained_under(Value(), e.value, sub(e.key.text_form()), root, out);
}

// Every path where two values differ that no listed transformation explains.
inline void unexplained(const Value& a, const Value& b, const std::string& path, std::vector<std::string>& out) {
  unexplained_under(a, b, path, a, out);
}

// The named opening changes and save steps that may change a path of an opened mission's table (the first one
// listed is the usual one); empty when none may.
inline std::vector<std::string> editor_steps_at(const std::string& path) {
  struct Source {
    std::regex path;
    std::vector<std::string> steps;
  };
  static const std::string unit = R"(^coalition\.\w+\.country\.\d+\.(plane|helicopter)\.group\.\d+\.units\.\d+\.)";
  static const std::vector<Source> sources = {
      {std::regex(unit + R"(Radio(\..*)?$)"), {"radios"}},
      {std::regex(unit + R"(AddPropAircraft(\..*)?$)"), {"property_defaults", "datalinks"}},
      {std::regex(unit + R"(datalinks(\..*)?$)"), {"datalinks"}},
      {std::regex(R"(^needModules(\..*)?$)"), {"need_modules"}},
      {std::regex(R"(\.tasks\.(\d+|#)\.params\.action\.params\.(value|formationIndex|variantIndex)$)"), {"formation_values"}},
      {std::regex(R"(^trigrules\.\d+\.actions\.\d+\.(text|KeyDict_text)$)"), {"radio_texts"}},
      {std::regex(R"(^descriptionNeutralsTask$)"), {"neutrals_task"}},
      {std::regex(R"(^maxDictId$)"), {"radio_texts", "neutrals_task"}},
  };
  for (const Source& s : sources)
    if (std::regex_search(path, s.path)) return s.steps;
  return {};
}

}  // namespace save_transformations
