// The trigger vocabulary reader: the editor's two files evaluated into three kind maps, cached per path.
#include "wendral/triggers/ed_definitions.h"
#include "wendral/text/bounded_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>

#include "kestrix/utf8.h"
#include "wendral/install/dcs_paths.h"

namespace wendral::ed_triggers {

namespace {

// Evaluated in this order into one environment, so a constant that mentions another gets its value
// just when the other stands earlier. A name not yet there evaluates to a function value that
// carries the name.
constexpr const char* PREDICATE_CONSTANTS[] = {"UNIT_SELECTOR",   "VEHICLE_SELECTOR",         "AIRCARRIER_SELECTOR",
                                               "DRAW_SELECTOR",   "TIME_IN_SECONDS",          "ABSOLUTE_TIME_IN_SECONDS",
                                               "COCKPIT_ADDITIONAL_PLUGIN"};
// COCKPIT_ADDITIONAL_PLUGIN is in both lists but not in PASSED_ON, so actions and triggers see
// what me_trigrules.lua assigns to it, not the value from me_predicates.lua.
constexpr const char* TRIGRULES_CONSTANTS[] = {"ON_OFF_FIELD", "START_DELAY", "FILE_SELECT",
                                               "AM_FM_FIELD",  "FLAG_VALUE",  "RADIO_TEXT",
                                               "RADIO_NAME",   "ZONE_SELECTOR", "COCKPIT_ADDITIONAL_PLUGIN"};
constexpr const char* PASSED_ON[] = {"UNIT_SELECTOR", "VEHICLE_SELECTOR", "AIRCARRIER_SELECTOR", "DRAW_SELECTOR",
                                     "SPINBOX_MAX_VALUE"};
constexpr std::size_t CACHE_SIZE = 4;

struct Cache {
  // Most recently used first.
  std::list<std::pair<std::string, DefinitionsRef>> entries;
  // Counts outlive eviction: a path read, pushed out of the list and read again stands at 2.
  std::map<std::string, std::size_t, std::less<>> reads;
};

Cache& cache() {
  static Cache c;
  return c;
}

// Turns CRLF and a lone CR into LF, so "a\r\nb\rc" becomes "a\nb\nc"; _find_assignment takes a
// line to start after '\n' alone. Both kinds of read failure caught here leave as
// DefinitionsUnavailable naming the modules folder.
std::string read_text(const std::filesystem::path& file, const std::string& modules) {
  std::string bytes;
  try {
    bytes = bounded_file::read(file.string(), bounded_file::kMaxLuaTableBytes, "the game's Lua tables");
  } catch (const std::system_error& e) {
    throw DefinitionsUnavailable("ED's trigger definitions are not readable under " + modules + ": " +
                                 file.filename().string() + ": " + std::strerror(e.code().value()));
  } catch (const bounded_file::Refused& e) {
    throw DefinitionsUnavailable("ED's trigger definitions are not readable under " + modules + ": " + e.what());
  }
  const std::string decoded = kestrix::utf8_with_replacements(bytes);
  std::string out;
  out.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (decoded[i] == '\r') {
      out += '\n';
      if (i + 1 < decoded.size() && decoded[i + 1] == '\n') ++i;
    } else {
      out += decoded[i];
    }
  }
  return out;
}

// Evaluates the named assignment into the environment, when the text has one.
void add_constant(Env& env, std::string_view text, const char* name, const Calls& calls) {
  // Without an assignment the name stays out of the environment; that is no error here, and a
  // later mention evaluates to a function value with that name.
  if (auto at = _find_assignment(text, name)) env[name] = _eval_at(text, *at, env, calls);
}

KindMap kind_map_of(std::string_view text, const char* name, const Env& env, const Calls& calls) {
  // A missing table gives an empty map, which _definitions_for later turns into a refusal.
  if (auto at = _find_assignment(text, name)) return _predicates(_eval_at(text, *at, env, calls));
  return {};
}

// A name the evaluator could not resolve comes back as itself, a function written in place as
// "<inline>", and an unknown call as "name()". A text, number or table under the key counts as no
// function.
std::optional<std::string> fn_name(const ETable& t, std::string_view key) {
  const EValue* v = t.find(key);
  if (!v) return std::nullopt;
  if (auto f = v->if_fn()) return f->name;
  return std::nullopt;
}

// An explicit nil reads like an absent key, since tables keep entries whose value is nil. A number
// becomes its text, so 5 reads as "5"; functions, tables and booleans give nothing.
std::optional<std::string> text_field(const ETable& t, std::string_view key) {
  const EValue* v = t.find(key);
  if (!v || v->is_nil()) return std::nullopt;
  if (auto s = v->if_text()) return *s;
  if (v->is_number()) return number_text(*v);
  return std::nullopt;
}

}  // namespace

// The pointer leads into defs_, so a later put may leave it dangling when the vector grows.
const PredicateDefinition* KindMap::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &defs_[it->second];
}

void KindMap::put(PredicateDefinition def) {
  if (auto it = index_.find(def.name); it != index_.end()) {
    defs_[it->second] = std::move(def);
    return;
  }
  // The index takes its copy of the name and the coming position before def is moved from; after
  // the push both would be wrong.
  index_.emplace(def.name, defs_.size());
  defs_.push_back(std::move(def));
}

// Rebuilds the path from its parts: "C:\Games\.\DCS\" becomes "C:/Games/DCS", and an empty path
// becomes ".". Segments of ".." and letter case stay as given, so such spellings keep separate
// cache entries.
std::string normal_path(std::string_view path) {
  std::string unified(path);
  for (char& c : unified)
    if (c == '\\') c = '/';
  std::string out;
  std::size_t i = 0;
  const bool absolute = !unified.empty() && unified[0] == '/';
  while (i <= unified.size()) {
    std::size_t slash = unified.find('/', i);
    if (slash == std::string::npos) slash = unified.size();
    const std::string part = unified.substr(i, slash - i);
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    i = slash + 1;
  }
  if (absolute) out = "/" + out;
  return out.empty() ? (absolute ? "/" : ".") : out;
}

FieldDefinition _field(const ETable& t) {
  FieldDefinition f;
  f.id = text_field(t, "id");
  f.type = text_field(t, "type");
  if (const EValue* d = t.find("default")) f.default_value = *d;
  f.serialize = fn_name(t, "serializeFunc");
  f.serialize_tbl = fn_name(t, "serializeTblFunc");
  f.display = fn_name(t, "displayFunc");
  f.exists = fn_name(t, "existsFunc");
  return f;
}

KindMap _predicates(const EValue& table) {
  KindMap out;
  const ETable* t = table.table();
  if (!t) return out;
  for (const auto& [key, descriptor] : t->entries) {
    const ETable* d = descriptor.table();
    if (!d) continue;
    const EValue* name = d->find("name");
    if (!name) continue;
    PredicateDefinition def;
    def.name = name->if_text() ? *name->if_text() : number_text(*name);
    const EValue* pseudo = d->find("pseudo");
    // Uses the evaluator's notion of empty, so pseudo = 0 or "" counts as false, unlike in Lua.
    def.pseudo = pseudo && !pseudo->empty();
    const EValue* fields = d->find("fields");
    if (fields && !fields->empty() && fields->table()) {
      // Fields in ascending key order: numbers first, then texts.
      std::vector<std::pair<EValue, EValue>> entries = fields->table()->entries;
      // Sorts a copy, leaving the evaluated table as it was. Keys 2, "b", 1, "a" come out as 1, 2,
      // "a", "b"; integer and real keys compare as doubles, so 1.5 falls between 1 and 2.
      std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const bool an = a.first.is_number(), bn = b.first.is_number();
        if (an != bn) return an;
        if (an) {
          const double x = a.first.if_integer() ? static_cast<double>(*a.first.if_integer()) : *a.first.if_real();
          const double y = b.first.if_integer() ? static_cast<double>(*b.first.if_integer()) : *b.first.if_real();
          return x < y;
        }
        const std::string* x = a.first.if_text();
        const std::string* y = b.first.if_text();
        return x && y ? *x < *y : false;
      });
      // An entry that is not a table, such as a constant that stayed an unresolved name, drops out
      // of the field list without an error.
      for (const auto& [fk, fv] : entries)
        if (const ETable* ft = fv.table()) def.fields.push_back(_field(*ft));
    }
    out.put(std::move(def));
  }
  return out;
}

// Expects a path already through normal_path, since the cache compares keys byte for byte.
DefinitionsRef _definitions_for(const std::string& install) {
  Cache& c = cache();
  for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
    if (it->first == install) {
      c.entries.splice(c.entries.begin(), c.entries, it);
      return c.entries.front().second;
    }
  // Counted before the files are opened, so a failed attempt counts too. Failures are not cached,
  // and the next call reads again.
  ++c.reads[install];
  const std::filesystem::path modules_path = std::filesystem::path(install) / "MissionEditor" / "modules";
  const std::string modules = modules_path.string();
  const std::string predicates = read_text(modules_path / "me_predicates.lua", modules);
  const std::string trigrules = read_text(modules_path / "me_trigrules.lua", modules);

  Calls calls{{"flag_with_id", _flag_with_id}};
  Env penv{{"FLAG_FIELD", _flag_with_id({EValue("flag")})}};
  add_constant(penv, predicates, "SPINBOX_MAX_VALUE", calls);
  add_constant(penv, predicates, "SPINBOX_MAX_NEGATIVE_VALUE", calls);
  for (const char* name : PREDICATE_CONSTANTS) add_constant(penv, predicates, name, calls);
  auto defs = std::make_shared<TriggerDefinitions>();
  {
    const Env copy = penv;
    defs->conditions = kind_map_of(predicates, "rulesDescr", copy, calls);
  }
  Env tenv;
  for (const char* name : PASSED_ON)
    if (auto it = penv.find(name); it != penv.end()) tenv[name] = it->second;
  tenv["FLAG_FIELD"] = _flag_with_id({EValue("flag")});
  for (const char* name : TRIGRULES_CONSTANTS) add_constant(tenv, trigrules, name, calls);
  Calls tcalls = calls;
  try {
    // The helper's own body is evaluated with the plain calls; just the two tables below can call
    // out_picture_fields. Its invalid_argument is turned into the refusal that callers of
    // definitions expect.
    tcalls["out_picture_fields"] = _out_picture_fields_from(trigrules, tenv, calls);
  } catch (const std::invalid_argument& e) {
    throw DefinitionsUnavailable(std::string(e.what()) + " under " + modules);
  }
  defs->actions = kind_map_of(trigrules, "actionsDescr", tenv, tcalls);
  defs->triggers = kind_map_of(trigrules, "triggersDescr", tenv, tcalls);
  // One empty map refuses the whole vocabulary, and does so before the cache is touched, so a
  // partial result is not kept.
  if (defs->actions.empty() || defs->conditions.empty() || defs->triggers.empty())
    throw DefinitionsUnavailable("ED's trigger definitions under " + modules + " yielded nothing");

  c.entries.emplace_front(install, defs);
  // A fifth path pushes out the one used longest ago; callers still holding its DefinitionsRef
  // keep it alive.
  if (c.entries.size() > CACHE_SIZE) c.entries.pop_back();
  return defs;
}

DefinitionsRef definitions(const std::optional<std::string>& install) {
  std::string root;
  if (install) {
    root = *install;
  } else {
    try {
      root = dcs_paths::require_capability("trigger_definitions");
    } catch (const dcs_paths::CapabilityUnavailable& e) {
      throw DefinitionsUnavailable(e.what());
    }
  }
  // Normalised before the lookup, so two spellings of one folder share an entry and a read count.
  return _definitions_for(normal_path(root));
}

std::size_t reads_of(const std::string& install) {
  auto it = cache().reads.find(normal_path(install));
  return it == cache().reads.end() ? 0 : it->second;
}

}  // namespace wendral::ed_triggers
