// The editor's action tables as the rest of the system asks for them: the cached action database,
// the three task layers, the offer check, options, per-unit actions and default target types.
#include "wendral/install/dcs_task_filter.h"
#include "wendral/text/bounded_file.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "kestrix/aircraft_types.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/install/platform.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"
#include "wendral/install/user_paths.h"

namespace wendral::dcs_task_filter {
namespace {

// Null means not read yet. An unavailable record fills the pointer too, so a failed read is not
// repeated on each query. References handed out by db() and tt_db() point into these objects and
// last only until clear_cache.
std::unique_ptr<Database> cache;
std::unique_ptr<TargetTypes> tt_cache;

// Registering during static initialisation means a change of install path empties both caches
// without any caller asking for it. Nothing reads the object itself, hence the attribute.
[[maybe_unused]] const dcs_paths::Reset registered = dcs_paths::on_install_change(clear_cache);

// The install root, or nothing (an invalid DCS_INSTALL_PATH counts as no install).
std::optional<std::string> install_root() {
  try {
    return dcs_paths::find_install_dir();
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// The whole file, or the operating system's error text.
std::optional<std::string> read_bytes(const std::string& path, std::string& error) {
  // The error text is written only when nothing is returned. Exceptions other than these two kinds
  // pass through to the caller.
  try {
    return bounded_file::read(path, bounded_file::kMaxLuaTableBytes, "the game's Lua tables");
  } catch (const std::system_error& e) {
    error = std::strerror(e.code().value());
  } catch (const bounded_file::Refused& e) {
    error = e.what();
  }
  return std::nullopt;
}

// A null pointer gives an empty array, so callers can pass on the result of a failed map lookup
// without a branch of their own.
Json sorted_list(const std::set<std::string>* s) {
  Json out = Json::array();
  if (s) {
    for (const auto& x : *s) out.push_back(x);  // std::set of UTF-8 text: code point order
  }
  return out;
}

// The shape shared by the failed layer and target-type answers: available is false, and reason is
// the text or null. Callers test available before they read any other key.
Json not_available(const std::optional<std::string>& reason) {
  Json out = Json::object();
  out["available"] = false;
  out["reason"] = reason ? Json(*reason) : Json(nullptr);
  return out;
}

// Turns a section such as "ENROUTE_TASK" into the answer key "enroute_task", which check later
// reads by that spelling. The cast to unsigned char is needed because std::tolower is undefined
// for negative char values.
std::string lower_section(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A function-local static is built on first use, so a lookup can be set from another file's static
// initialiser whatever the order. It stays empty until then, which tasks_for_airframe reports as a
// missing catalogue.
AirframeLookup& airframe_lookup() {
  static AirframeLookup fn;
  return fn;
}

// The airframe's entry of one of the export's tables keyed by type id (read alone, until something reads the
// table whole), or null when the table or the entry is missing.
const Json* export_entry(const char* table, std::string_view type_id) {
  // Tested first so that a build without the embedded export gives null here, which callers treat
  // like a missing row.
  if (!embedded::find("ed_export_data.json")) return nullptr;
  try {
    return snapshot::literal_member(ed_export_data::MODULE, table, type_id);
  } catch (const std::runtime_error&) {
    return nullptr;  // no such table
  }
}

// A field with no entry stays unset, which is not the same as an empty list: tasks_for_airframe
// falls back to the mission model only for an unset one. An entry of the wrong JSON type throws,
// and that caller catches it.
ExportTaskRow shipped_export_row(std::string_view type_id) {
  ExportTaskRow row;
  if (const Json* tasks = export_entry("TASKS", type_id)) row.tasks = tasks->get<std::vector<std::string>>();
  if (const Json* task = export_entry("DEFAULT_TASK", type_id)) row.default_task = task->get<std::string>();
  return row;
}

ExportTaskLookup& export_lookup() {
  static ExportTaskLookup fn = shipped_export_row;
  return fn;
}

// The block of a table keyed by (block, ...): the category when some key has it, else "all".
template <typename Map, typename First>
std::string choose_block(const Map& table, const std::string& category, First first) {
  // The choice is made for the table as a whole, not per group task: once a single key has the
  // category, "all" is not used. With keys only under "all", asking for "ship" returns "all". That
  // block is not checked for existence, so callers must still handle a failed find.
  for (const auto& entry : table) {
    if (first(entry.first) == category) return category;
  }
  return "all";
}

}  // namespace

// ---- Vocabulary ------------------------------------------------------------------------------

const std::vector<std::pair<std::string, std::string>>& category_aliases() {
  static const std::vector<std::pair<std::string, std::string>> rows = {
      {"plane", "plane"},          {"planes", "plane"},       {"aircraft", "plane"}, {"fixedwing", "plane"},
      {"helicopter", "helicopter"}, {"helicopters", "helicopter"}, {"heli", "helicopter"},
      {"vehicle", "vehicle"},      {"vehicles", "vehicle"},   {"ground", "vehicle"},
      {"ship", "ship"},            {"ships", "ship"},         {"naval", "ship"}};
  return rows;
}

// Compares exactly, with no folding or trimming: "planes" gives "plane", but "Planes" gives
// nothing. Callers with free text go through canonical_category.
std::optional<std::string> category_alias(std::string_view word) {
  for (const auto& [w, c] : category_aliases()) {
    if (w == word) return c;
  }
  return std::nullopt;
}

std::string canonical_category(std::string_view category) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(category.data(), static_cast<int32_t>(category.size())));
  u.toLower(icu::Locale::getRoot());
  // Both bounds are UTF-16 code unit offsets, moved by whole code points so that a surrogate pair
  // is never cut in half.
  int32_t a = 0, b = u.length();
  while (a < b && u_isUWhiteSpace(u.char32At(a))) a = u.moveIndex32(a, 1);
  while (b > a && u_isUWhiteSpace(u.char32At(u.moveIndex32(b, -1)))) b = u.moveIndex32(b, -1);
  std::string folded;
  u.tempSubStringBetween(a, b).toUTF8String(folded);
  if (auto c = category_alias(folded)) return *c;
  // An unknown word is returned as it was given, not as folded: " Train " keeps its spaces and its
  // capital.
  return std::string(category);
}

const std::vector<ActionKey>& ed_deletes() {
  static const std::vector<ActionKey> keys = {{"plane", "TASK", "Airborne"}, {"helicopter", "TASK", "Airborne"}};
  return keys;
}

// Without this mapping, a task name taken from the unit data would miss its key in the offer
// table, and actions_for would quietly answer with the Default list.
std::string ed_task_file_name(std::string_view name) {
  if (name == "Anti-ship Strike") return "Antiship Strike";
  return std::string(name);
}

// ---- The action database ------------------------------------------------------------------------

std::optional<std::string> db_path() {
  auto root = install_root();
  if (!root) return std::nullopt;
  std::string path = dcs_paths::join(*root, ACTION_DB);
  if (!platform::is_file(path)) return std::nullopt;
  return path;
}

// Does not touch the cache; db() stores the result.
Database parse() {
  auto path = db_path();
  // No install and no file share one reason, and source stays empty in both cases. require_db
  // relies on that empty source to tell them from a file that exists but cannot be used.
  if (!path) {
    Database d;
    d.reason = std::string(NO_INSTALL);
    return d;
  }
  std::string error;
  auto bytes = read_bytes(*path, error);
  if (!bytes) {
    Database d;
    d.reason = "could not read " + *path + ": " + error;
    // The path is recorded even though the read failed, so that require_db words its refusal as an
    // unreadable file rather than a missing one.
    d.source = *path;
    return d;
  }
  // Comments go before parsing because the readers behind parse_text expect comment-free text and
  // could otherwise pick up entries that are commented out.
  std::string text = strip_lua_comments(utf8_replace(*bytes));
  return parse_text(text, *path);
}

const Database& db() {
  if (!cache) cache = std::make_unique<Database>(parse());
  return *cache;
}

// Meant for callers that cannot go on without the table; the query functions here use db() and
// return an unavailable answer instead.
const Database& require_db() {
  const Database& d = db();
  if (d.available) return d;
  const dcs_paths::Capability& row = dcs_paths::capability_row(ACTION_DB_CAPABILITY);
  if (!d.source) {
    // No install or no file: install discovery words the refusal (it throws when either is missing).
    dcs_paths::require_capability(ACTION_DB_CAPABILITY);
    // The game appeared after the record was cached; the cache holds until the install path changes.
    throw dcs_paths::CapabilityUnavailable(
        dcs_paths::refusal(row, "I looked for it before it was there, and I keep that answer until the install path is set again.",
                           "not_found"),
        row.name, row.affects);
  }
  // Both optionals are dereferenced, so an unavailable record that has a source must also carry a
  // reason.
  std::string reason = "Your DCS World install has " + *d.source + ", but I cannot read it: " + *d.reason + ".";
  throw dcs_paths::CapabilityUnavailable(dcs_paths::refusal(row, reason, "partial"), row.name, row.affects);
}

// Both records come from files of the same install, so they are dropped together; keeping one
// could mix answers from two installs. Any reference obtained earlier from db(), tt_db() or
// option_name_ids() into these records is invalid afterwards.
void clear_cache() {
  cache.reset();
  tt_cache.reset();
}

// ---- Layer 1 --------------------------------------------------------------------------------------

void set_airframe_lookup(AirframeLookup lookup) { airframe_lookup() = std::move(lookup); }

std::optional<Airframe> airframe_from_type_maps(std::string_view id) {
  // The types' outlines: what is read here, without building a type not yet built.
  bool helicopter = false;
  // Planes are asked first, so an id found in both maps counts as a plane.
  std::optional<kestrix::TypeOutline> type = kestrix::plane_map().outline(id);
  if (!type) {
    type = kestrix::helicopter_map().outline(id);
    helicopter = true;
  }
  if (!type) return std::nullopt;
  Airframe airframe{type->id, helicopter, std::vector<std::string>{}, std::nullopt};
  for (const kestrix::MainTask* task : type->tasks) airframe.tasks->push_back(task->name);
  // An empty list becomes no list, so tasks_for_airframe says that the type carries no task list
  // instead of returning an available answer with no tasks.
  if (airframe.tasks->empty()) airframe.tasks.reset();
  if (type->task_default) airframe.task_default = type->task_default->name;
  return airframe;
}

void set_export_task_lookup(ExportTaskLookup lookup) {
  // An empty function restores the shipped export, so the stored lookup can always be called.
  export_lookup() = lookup ? std::move(lookup) : ExportTaskLookup(shipped_export_row);
}

Json tasks_for_airframe(std::string_view aircraft_type) {
  std::optional<Airframe> found;
  try {
    // Thrown here only to reach the catch below, so a lookup that was never set and one that fails
    // give the same kind of answer. An unknown id is a separate case, signalled by an empty
    // result.
    if (!airframe_lookup()) throw std::runtime_error("the aircraft catalogue is not installed");
    found = airframe_lookup()(aircraft_type);
  } catch (const std::exception& e) {
    return not_available("the mission model's airframe tables cannot be loaded: " + std::string(e.what()));
  }
  if (!found) return not_available("no airframe named '" + std::string(aircraft_type) + "'");
  return tasks_for_airframe(*found);
}

Json tasks_for_airframe(const Airframe& airframe) {
  ExportTaskRow row;
  try {
    // A failing export lookup is not an error for the caller: the row is emptied and the
    // airframe's own lists are used.
    row = export_lookup()(airframe.id);
  } catch (const std::exception&) {
    row = {};
  }
  // The set removes duplicates and fixes the order of the answer, so the order of the source list
  // is lost.
  std::set<std::string> names;
  std::string source;
  // The two sources are alternatives and are not merged. An export list that is present but empty
  // still wins and gives an available answer with no tasks. Only export names are converted to the
  // editor files' spelling.
  if (row.tasks) {
    for (const auto& t : *row.tasks) names.insert(ed_task_file_name(t));
    source = "ED unit.Tasks via ed_export_data (the running Mission Editor)";
  } else if (airframe.tasks) {
    for (const auto& t : *airframe.tasks) names.insert(t);
    source = "the mission model class's task list (mirrors ED unit.Tasks; not part of the game's export)";
  } else {
    return not_available("'" + airframe.id + "' carries no task list");
  }
  // Resolved apart from the task list, so tasks may come from the export while the default comes
  // from the mission model. It is not checked against the list.
  Json default_task = nullptr;
  if (row.default_task) default_task = ed_task_file_name(*row.default_task);
  else if (airframe.task_default) default_task = *airframe.task_default;
  Json out = Json::object();
  out["available"] = true;
  out["reason"] = nullptr;
  out["aircraft_type"] = airframe.id;
  out["category"] = airframe.helicopter ? "helicopter" : "plane";
  out["tasks"] = sorted_list(&names);
  out["default_task"] = default_task;
  out["source"] = source;
  out["not_answered_here"] = LAYER1_NOT_ANSWERED;
  return out;
}

// ---- Layer 2 and the offer check -------------------------------------------------------------------------

Json actions_for(std::string_view category_arg, std::string_view group_task) {
  const Database& d = db();
  if (!d.available) return not_available(d.reason);
  std::string category = canonical_category(category_arg);
  std::string task(group_task);
  Json out = Json::object();
  out["available"] = true;
  out["reason"] = nullptr;
  out["category"] = category;
  out["group_task"] = task;
  out["not_answered_here"] = LAYER2_NOT_ANSWERED;
  Json ids = Json::object(), sources = Json::object();
  bool own_any = false;
  // Each section falls back to "Default" on its own. If a task has a TASK key but no COMMAND key,
  // "task" is marked "own", "command" is marked "default", and has_own_action_list is true.
  for (std::string_view section : SECTIONS) {
    ActionKey own{category, std::string(section), task};
    bool own_list = d.table.count(own) > 0;
    own_any = own_any || own_list;
    // The choice is made from the offer table, and the same key then reads action_ids, so the task
    // ids and the ActionId names describe the same list. If the Default key is missing as well,
    // the list is empty but still marked "default".
    ActionKey key = own_list ? own : ActionKey{category, std::string(section), "Default"};
    auto t = d.table.find(key);
    auto a = d.action_ids.find(key);
    std::string name = lower_section(section);
    out[name] = sorted_list(t != d.table.end() ? &t->second : nullptr);
    ids[name] = sorted_list(a != d.action_ids.end() ? &a->second : nullptr);
    sources[name] = own_list ? "own" : "default";
  }
  out["action_ids"] = std::move(ids);
  out["action_list_source"] = std::move(sources);
  out["has_own_action_list"] = own_any;
  // Must run after the loop, which fills out["option"]. Only names offered there get a number, so
  // option_ids never holds an option that this group task lacks.
  Json options = Json::object();
  const Json& names = option_name_ids();
  for (auto it = names.begin(); it != names.end(); ++it) {
    const Json& offered = out["option"];
    if (std::find(offered.begin(), offered.end(), Json(it.key())) != offered.end()) options[it.key()] = it.value();
  }
  out["option_ids"] = std::move(options);
  return out;
}

Json check(std::string_view category_arg, std::optional<std::string_view> group_task, std::string_view task_id) {
  // A missing group task is looked up as an empty name, which gets the Default lists unless the
  // table has a key with that empty name.
  Json layer2 = permitted(category_arg, group_task.value_or(""));
  Json out = Json::object();
  if (!layer2["available"].get<bool>()) {
    out["checked"] = false;
    out["unavailable"] = true;
    out["reason"] = layer2["reason"];
    return out;
  }
  // The comparison is exact, so a task id in other letter case counts as not offered.
  Json id(task_id);
  bool offered = false;
  for (const char* section : {"task", "enroute_task", "command", "option"}) {
    const Json& list = layer2[section];
    if (std::find(list.begin(), list.end(), id) != list.end()) offered = true;
  }
  out["checked"] = true;
  out["offered"] = offered;
  out["action_list_source"] = layer2["action_list_source"];
  if (offered) return out;
  std::string category = layer2["category"].get<std::string>();
  std::set<std::string> by_tasks;
  // Looks through every section of the canonical category. "Default" is a key like the others, so
  // it can appear among the group tasks named in the message.
  for (const auto& [key, ids] : db().table) {
    if (std::get<0>(key) == category && ids.count(std::string(task_id))) by_tasks.insert(std::get<2>(key));
  }
  std::string message = "DCS's Mission Editor does not offer '" + std::string(task_id) + "' on ";
  if (group_task && !group_task->empty()) {
    message += "a " + category + " group whose task is '" + std::string(*group_task) + "'";
  } else {
    message += "a " + category + " group, which has no group task of its own -- DCS's Default action list is what applies";
  }
  message += ". DCS IGNORES an action the editor does not offer -- no error on load, and an empty Advanced Waypoint "
             "Actions panel. ";
  if (!by_tasks.empty()) {
    message += "Group tasks that do offer it: ";
    bool first = true;
    for (const auto& g : by_tasks) {
      if (!first) message += ", ";
      message += g;
      first = false;
    }
    message += ". ";
  }
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
  out["message"] = message;
  out["offered_by_group_tasks"] = sorted_list(&by_tasks);
  return out;
}

// ---- Layer 3 and options ----------------------------------------------------------------------------------

Json auto_actions_for(std::string_view category_arg, std::string_view group_task) {
  const Database& d = db();
  if (!d.available) return not_available(d.reason);
  std::string category = canonical_category(category_arg);
  // Keys filed under no category (read before any category key) never answer.
  std::string block = choose_block(d.auto_actions, category, [](const AutoKey& k) { return k.first; });
  Json actions = Json::array();
  // The two passes add up rather than replace each other: the group task's own entries come first,
  // then the Default ones, and an action in both is listed twice. Asking for "Default" itself
  // makes one pass, so its entries are not repeated.
  std::vector<std::pair<std::string, std::string>> passes = {{"group_task", std::string(group_task)}};
  if (group_task != "Default") passes.emplace_back("default", "Default");
  for (const auto& [from, pass_key] : passes) {
    auto it = d.auto_actions.find(AutoKey{block, pass_key});
    if (it == d.auto_actions.end()) continue;
    for (const Json& entry : it->second) {
      // Entries are const here and reading a key does not create it, so each entry must have
      // action_id and via. The params and value keys are optional and are tested first.
      const Json& action_id = entry["action_id"];
      const ActionSpec* spec = action_id.is_string() ? d.specs.find(action_id.get_ref<const std::string&>()) : nullptr;
      Json rec = Json::object();
      rec["action_id"] = action_id;
      rec["kind"] = spec && spec->kind ? Json(*spec->kind) : Json(nullptr);
      // A wrapped action is stored as "Option" even when no specification is known for its name.
      // Otherwise the specification decides, and without one the id is null.
      rec["task_id"] = entry["via"] == "makeWrappedAction" ? Json("Option") : spec ? spec->task_id : Json(nullptr);
      rec["key"] = spec ? spec->key : Json(nullptr);
      // The entry's own parameters replace the specification's as a whole, with no merging key by
      // key. An empty map counts as none given and falls through to the specification.
      if (entry.contains("params") && entry["params"].is_object() && !entry["params"].empty()) {
        rec["params"] = entry["params"];
      } else if (spec && spec->params.is_object()) {
        rec["params"] = spec->params;
      } else {
        // Parameters that are no map (a list, a text, a number) give no map to start from.
        rec["params"] = Json::object();
      }
      rec["value"] = entry.contains("value") ? entry["value"] : Json(nullptr);
      rec["auto"] = true;
      rec["from"] = from;
      actions.push_back(std::move(rec));
    }
  }
  Json out = Json::object();
  out["available"] = true;
  out["reason"] = nullptr;
  out["category"] = category;
  out["group_task"] = std::string(group_task);
  out["table_used"] = block;
  out["actions"] = std::move(actions);
  out["not_answered_here"] = LAYER3_NOT_ANSWERED;
  return out;
}

// The reference points into the cached record when it is available, so it must not be kept across
// clear_cache; option_ids returns a copy for that use.
const Json& option_name_ids() {
  static const Json empty = Json::object();
  const Database& d = db();
  return d.available ? d.option_ids : empty;
}

Json option_ids() { return option_name_ids(); }

std::map<std::int64_t, std::string> option_id_to_name() {
  std::map<std::int64_t, std::string> out;
  const Json& ids = option_name_ids();
  // If two names share a number, the one later in the table's order replaces the earlier.
  for (auto it = ids.begin(); it != ids.end(); ++it) out[it.value().get<std::int64_t>()] = it.key();
  return out;
}

Json option_values(std::string_view option_name, std::optional<std::string_view> category) {
  const Database& d = db();
  if (!d.available) return Json::object();
  std::string name(option_name);
  if (!d.option_values.contains(name) || !d.option_values[name].is_object()) return Json::object();
  const Json& entry = d.option_values[name];
  bool per_category = false;
  // An entry counts as split by category once one key is an alias word holding an object, such as
  // "plane". An entry with no such key is returned whole, and the category argument is then
  // ignored.
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    if (category_alias(it.key()) && it.value().is_object()) per_category = true;
  }
  if (!per_category) return entry;
  // The values differ by category, so without one there is no single right answer and the result
  // is empty.
  if (!category) return Json::object();
  // Uses the exact alias, without the folding of canonical_category: "heli" finds the "helicopter"
  // values, while "Heli" is looked up as written.
  std::string canonical = category_alias(*category).value_or(std::string(*category));
  if (entry.contains(canonical) && entry[canonical].is_object()) return entry[canonical];
  return Json::object();
}

std::vector<std::string> for_unit_actions(std::string_view category) {
  const Database& d = db();
  if (!d.available) return {};
  // No alias is applied, so "planes" does not find a list filed under "plane".
  auto it = d.for_unit.find(category);
  return it == d.for_unit.end() ? std::vector<std::string>{} : it->second;
}

// ---- Default target types ----------------------------------------------------------------------------------

TargetTypes parse_default_target_types() {
  static const Regex opener(R"(local\s+defaultTypesByTask\s*=\s*\{)");
  // Takes a whole row on one line, such as ['CAS'] = {'Tanks', 'Ships'}. The inner part stops at
  // the first closing brace, so nested tables are not read. The next pattern takes a line that
  // only opens a category block.
  static const Regex row_re(R"(\['([^']+)'\]\s*=\s*\{([^}]*)\})");
  static const Regex block_re(R"(\['([^']+)'\]\s*=\s*\{\s*$)");
  static const Regex quoted(R"('([^']+)')");
  TargetTypes out;
  auto root = install_root();
  if (!root) {
    out.reason = std::string(NO_INSTALL);
    return out;
  }
  std::string path = dcs_paths::join(*root, PARAM_PANELS);
  if (!platform::is_file(path)) {
    out.reason = path + " not found";
    return out;
  }
  std::string error;
  auto bytes = read_bytes(path, error);
  if (!bytes) {
    // Not cached: the next query tries again.
    const dcs_paths::Capability& row = dcs_paths::capability_row(ACTION_DB_CAPABILITY);
    throw dcs_paths::CapabilityUnavailable(
        dcs_paths::refusal(row, "Your DCS World install has " + path + ", but I cannot read it: " + error + ".", "partial"),
        row.name, row.affects);
  }
  std::string text = utf8_replace(*bytes);
  auto m = opener.find(text);
  // Set before the layout checks, so that a failed parse still tells which file was read.
  out.source = path;
  if (!m) {
    out.reason = "defaultTypesByTask not found -- the ME data layout changed and this reader needs updating";
    return out;
  }
  // The matched text ends with its only brace, so this finds the brace that opens the table. The
  // block includes it, which is why rows inside a category sit at depth 2.
  std::size_t open = text.find('{', m->begin);
  std::string_view all(text);
  std::string_view block = all.substr(open, brace_span_end(all, open) - open);
  long depth = 0;
  std::optional<std::string> current;
  std::size_t start = 0;
  // Traced: the line "{" raises the depth from 0 to 1; "['plane'] = {" at depth 1 sets current and
  // gives 2; "['CAS'] = {'Tanks'}," at depth 2 is stored and leaves 2; "}," returns to 1. Start
  // may equal the size after a final line break, where substr is still valid and gives an empty
  // last line.
  while (start <= block.size()) {
    std::size_t nl = block.find_first_of("\r\n", start);
    std::string_view line = block.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string_view t = pystr::strip_ascii(line);
    auto row = row_re.match_at(t, 0);
    if (row && depth == 2 && current) {
      std::string_view inside = *row->group(t, 2);
      std::vector<std::string> types;
      for (const auto& q : quoted.find_all(inside)) types.emplace_back(*q.group(inside, 1));
      // A row without quoted names is not stored, so a later query answers null rather than an
      // empty list. A repeated key keeps the last row.
      if (!types.empty()) out.table[{*current, std::string(*row->group(t, 1))}] = std::move(types);
    } else {
      if (auto b = block_re.match_at(t, 0); b && depth == 1) current = std::string(*b->group(t, 1));
    }
    // Counted after the tests above, so a line is judged by the depth at which it starts. Counting
    // first would put a line that opens a category at depth 2, and no block would be recognised.
    depth += static_cast<long>(std::count(t.begin(), t.end(), '{')) - static_cast<long>(std::count(t.begin(), t.end(), '}'));
    if (nl == std::string_view::npos) break;
    // A carriage return followed by a line feed is skipped as one line end; either of them alone
    // also ends a line.
    start = nl + ((block[nl] == '\r' && nl + 1 < block.size() && block[nl + 1] == '\n') ? 2 : 1);
  }
  if (out.table.empty()) {
    out.reason = "defaultTypesByTask parsed to nothing -- layout changed";
    return out;
  }
  out.available = true;
  return out;
}

const TargetTypes& tt_db() {
  // When the parser throws for an unreadable file, nothing is assigned and the pointer stays null,
  // so the next call reads again. A record that is merely unavailable is kept until clear_cache.
  if (!tt_cache) tt_cache = std::make_unique<TargetTypes>(parse_default_target_types());
  return *tt_cache;
}

Json default_target_types_for(std::string_view category_arg, std::string_view group_task) {
  const TargetTypes& t = tt_db();
  if (!t.available) return not_available(t.reason);
  std::string category = canonical_category(category_arg);
  std::string block = choose_block(t.table, category, [](const auto& k) { return k.first; });
  Json out = Json::object();
  out["available"] = true;
  out["reason"] = nullptr;
  out["category"] = category;
  out["group_task"] = std::string(group_task);
  // The group task must match exactly, and there is no second try with "Default" or with the "all"
  // block. A task without a row gives null target types inside an answer that is still available.
  auto it = t.table.find({block, std::string(group_task)});
  out["target_types"] = it != t.table.end() ? Json(it->second) : Json(nullptr);
  out["resolved_from"] = block;
  out["not_answered_here"] = TARGET_TYPES_NOT_ANSWERED;
  return out;
}

}  // namespace wendral::dcs_task_filter
