// The action index generated from the installed editor's action table, and the builds, checks, panel
// fields and reference fields that rest on it.
#include "wendral/tasks/ed_actions.h"

#include <algorithm>
#include <map>
#include <memory>

#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/tasks/ed_action_panels.h"
#include "wendral/tasks/ed_weapon_defaults.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/value_text.h"

namespace wendral::ed_actions {

namespace pk = param_kinds;
namespace dtf = dcs_task_filter;

// ---- Tables of the system's own ----

const std::vector<std::pair<std::string, std::string>>& ALIASES() {
  // The rows are read both ways: build_index leads an alias to its id, and canonical_name turns an
  // id back into its first alias. A new row therefore also changes the name that messages and
  // supported_names show.
  static const std::vector<std::pair<std::string, std::string>> rows = {
      {"EscortTaskAction", "ESCORT"},
      {"WWIIFollowBigFormation", "WW2_BIG_FORMATION"},
      {"SmokeCommand", "SMOKE_ON_OFF"},
      {"SetUnlimitedFuelCommand", "UNLIMITED_FUEL"},
      {"SetFrequencyForUnitCommand", "SET_FREQUENCYFORUNIT"},
      {"StartCommand", "START"},
      {"RunScriptFile", "SCRIPT_FILE"},
      {"RunScript", "SCRIPT"},
      {"OptRTBOnBingoFuel", "RTB_ON_BINGO"},
      {"OptRTBOnOutOfAmmo", "RTB_ON_OUT_OF_AMMO"},
      {"OptRadarUsing", "RADAR_USING"},
      {"OptECMUsing", "ECM_USING"},
      {"OptRestrictAirToAirAttack", "PROHIBIT_AA"},
      {"OptRestrictAirToGround", "PROHIBIT_AG"},
      {"OptRestrictAfterburner", "PROHIBIT_AB"},
      {"OptRestrictJettison", "PROHIBIT_JETT"},
      {"OptJettisonEmptyTanks", "JETT_TANKS_IF_EMPTY"},
      {"OptRestrictTargets", "RESTRICT_TARGET"},
      {"OptChaffFlareUsing", "FLARE_USING"},
      {"OptDisparseUnderFire", "DISPERSE_ON_ATTACK"},
      {"OptRadioSilence", "SILENCE"},
      {"OptNoReportWaypointPass", "PROHIBIT_WP_PASS_REPORT"},
      {"OptEngageAirWeapons", "ENGAGE_AIR_WEAPONS"},
      {"OptAAMissileAttackRange", "MISSILE_ATTACK"},
      {"OptInterceptionRange", "AIRCRAFT_INTERCEPT_RANGE"},
      {"OptRadioUsageContact", "RADIO_USAGE_CONTACT"},
      {"OptRadioUsageEngage", "RADIO_USAGE_ENGAGE"},
      {"OptRadioUsageKill", "RADIO_USAGE_KILL"},
      {"OptFormation", "FORMATION"},
  };
  return rows;
}

const std::vector<std::string>& NOT_IN_EDS_TABLE() {
  // The condition wrapper the editor puts around an action; the editor never lists it.
  static const std::vector<std::string> names = {"ControlledTask"};
  return names;
}

// Keeps an explanation for names that are no longer accepted. Both spellings share one text, and
// retired_message compares them in normal form.
const std::vector<std::pair<std::string, std::string>>& RETIRED() {
  static const std::string text =
      "DisembarkFromTransport is not a Mission Editor action, and nothing attests it: no occurrence in any readable "
      "DCS file, no action in ED's table, and none in ED's 789 shipped missions. A troop lift does not use it -- the "
      "ground group gets EmbarkToTransport, and the TRANSPORT carries Embarking to load and Disembarking to unload. "
      "Use \"Disembarking\" on the transport's waypoint.";
  static const std::vector<std::pair<std::string, std::string>> rows = {{"DisembarkFromTransport", text},
                                                                         {"disembark", text}};
  return rows;
}

namespace {

// These options count as buildable without a look at their declared values; _refined_options adds
// each option that has an alias.
const std::vector<std::string>& refined_options_by_name() {
  static const std::vector<std::string> names = {"ROE", "REACTION_ON_THREAT", "ALARM_STATE"};
  return names;
}

const std::vector<std::string>& no_value_declared() {
  // option_buildable turns these ids down before it reads any declared values.
  static const std::vector<std::string> names = {"NO_OPTION"};
  return names;
}

constexpr std::array<std::string_view, 4> UNIT_CATEGORIES = {"plane", "helicopter", "vehicle", "ship"};

// Null and empty text count as unset, while 0 and false count as set.
bool is_set(const json& v) { return !v.is_null() && !(v.is_string() && v.get<std::string>().empty()); }

template <typename C>
bool has(const C& c, std::string_view x) {
  return std::find(c.begin(), c.end(), x) != c.end();
}

json spec_json(const dtf::ActionSpec& s) {
  json out = json::object();
  // An absent kind becomes null, so the field is always there and build can compare it directly.
  out["kind"] = s.kind ? json(*s.kind) : json(nullptr);
  out["task_id"] = s.task_id;
  out["key"] = s.key;
  out["params"] = s.params;
  return out;
}

// The index: normal form to action id. Built on first use, forgotten on clear_cache.
std::unique_ptr<std::map<std::string, std::string>>& cache() {
  static std::unique_ptr<std::map<std::string, std::string>> c;
  return c;
}

std::map<std::string, std::string> build_index() {
  std::map<std::string, std::string> index;
  const dtf::Database& db = dtf::db();
  // Without a readable action table the index stays empty, aliases included. That empty index is
  // cached like any other and lasts until clear_cache.
  if (!db.available) return index;
  for (const std::string& id : db.specs.names) {
    // emplace does not overwrite, so when two entries come to the same normal form, the one met
    // first keeps it.
    index.emplace(_norm(id), id);
    const dtf::ActionSpec* s = db.specs.find(id);
    if (!s || !s->task_id.is_string()) continue;
    const std::string task_id = s->task_id.get<std::string>();
    // The task id "Option" is shared by the options and so cannot lead to one of them; they are
    // found by action id or alias.
    if (task_id.empty() || task_id == "Option") continue;
    // An action with a key is entered under its task id and key joined together, and not under the
    // bare task id.
    if (is_set(s->key)) index.emplace(_norm(task_id) + _norm(value_text::of_json(s->key)), id);
    else index.emplace(_norm(task_id), id);
  }
  // Assignment, unlike the emplace above, lets an alias replace an entry derived from the table,
  // so this loop has to come last.
  for (const auto& [alias, id] : ALIASES()) index[_norm(alias)] = id;
  return index;
}

const std::map<std::string, std::string>& table() {
  // The static registers clear_cache once, at the first lookup, so that a change of installation
  // drops an index built from the previous one.
  static const bool registered = (dcs_paths::on_install_change(clear_cache), true);
  (void)registered;
  auto& c = cache();
  if (!c) c = std::make_unique<std::map<std::string, std::string>>(build_index());
  return *c;
}

}  // namespace

std::string _norm(std::string_view s) { return task_kinds::_norm(s); }
std::string _snake(std::string_view key) { return task_kinds::_snake(key); }

// Returns nullopt both for an unreadable table and for an unknown id; available tells the two
// cases apart.
std::optional<json> spec(std::string_view action_id) {
  const dtf::Database& db = dtf::db();
  if (!db.available) return std::nullopt;
  const dtf::ActionSpec* s = db.specs.find(action_id);
  if (!s) return std::nullopt;
  return spec_json(*s);
}

std::optional<std::string> resolve(std::string_view name) {
  const auto& index = table();
  // The index keys were made with _norm as well, so any change to that function applies to both
  // sides of this lookup.
  auto it = index.find(_norm(name));
  if (it == index.end()) return std::nullopt;
  return it->second;
}

bool is_ours(std::string_view name) {
  const std::string n = _norm(name);
  return std::any_of(NOT_IN_EDS_TABLE().begin(), NOT_IN_EDS_TABLE().end(),
                     [&](const std::string& o) { return _norm(o) == n; });
}

// Tries the alias, then the key, then the task id, and last the action id. "Option" is passed over
// because it would name each option alike.
std::string canonical_name(std::string_view action_id) {
  for (const auto& [alias, id] : ALIASES())
    if (id == action_id) return alias;
  if (std::optional<json> s = spec(action_id)) {
    if (is_set((*s)["key"])) return value_text::of_json((*s)["key"]);
    if (is_set((*s)["task_id"]) && (*s)["task_id"] != "Option") return value_text::of_json((*s)["task_id"]);
  }
  return std::string(action_id);
}

std::vector<std::string> supported_names() {
  // Several index entries can lead to one id, and the set reduces them to one.
  std::set<std::string> ids;
  for (const auto& [n, id] : table()) ids.insert(id);
  std::vector<std::string> names;
  auto add = [&](const std::string& n) {
    if (!has(names, n)) names.push_back(n);
  };
  for (const std::string& id : ids)
    if (buildable(id)) add(canonical_name(id));
  for (const std::string& n : NOT_IN_EDS_TABLE()) add(n);
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  // The comparison ignores ASCII case; names that differ only in case keep the order they had.
  std::stable_sort(names.begin(), names.end(),
                   [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  return names;
}

bool available() { return dtf::db().available; }

std::string unknown_action_message(std::string_view name) {
  const std::string q = pyfmt::quoted_given(name);
  // An unreadable table is reported as such, because otherwise each name would look unknown and
  // the list of supported ones would be nearly empty.
  if (!available())
    return "Cannot check task type " + q +
           ": ED's action table (MissionEditor/modules/me_action_db.lua) could not be read from this DCS installation.";
  std::string listing;
  for (const std::string& n : supported_names()) listing += (listing.empty() ? "" : ", ") + n;
  return "Unknown task type " + q + ". Supported: " + listing + ".";
}

// Pairs each name a caller may use with the key that is stored. Every key is accepted both as it
// stands and in its _snake form.
std::vector<std::pair<std::string, std::string>> accepted_params(std::string_view action_id) {
  std::vector<std::pair<std::string, std::string>> out;
  std::optional<json> s = spec(action_id);
  // An option takes a single parameter, whatever its seed or panel may hold.
  if (s && (*s)["task_id"] == "Option") return {{"value", "value"}};
  auto put = [&](const std::string& name, const std::string& key) {
    // A name that is already present keeps its place and takes the newer key, so each accepted
    // name occurs once and leads to one key.
    for (auto& [n, k] : out)
      if (n == name) {
        k = key;
        return;
      }
    out.emplace_back(name, key);
  };
  for (const std::string& key : _seed_and_panel(action_id)) {
    put(key, key);
    put(_snake(key), key);
  }
  return out;
}

// The result depends on the action table: while it cannot be read, no alias resolves to a spec and
// just the fixed names remain.
std::set<std::string> _refined_options() {
  std::set<std::string> out(refined_options_by_name().begin(), refined_options_by_name().end());
  for (const auto& [alias, id] : ALIASES()) {
    std::optional<json> s = spec(id);
    if (s && (*s)["task_id"] == "Option") out.insert(id);
  }
  return out;
}

// True when the option's values are split by group category, as in {"plane": {...}, "ship":
// {...}}. One such object is enough.
bool _is_category_keyed(std::string_view action_id) {
  const dtf::Database& db = dtf::db();
  if (!db.available || !db.option_values.is_object()) return false;
  auto it = db.option_values.find(std::string(action_id));
  if (it == db.option_values.end() || !it->is_object()) return false;
  for (std::string_view c : UNIT_CATEGORIES) {
    auto sub = it->find(std::string(c));
    if (sub != it->end() && sub->is_object()) return true;
  }
  return false;
}

namespace {

// Whether an option (an action whose task id is "Option") is built.
bool option_buildable(std::string_view action_id, const std::set<std::string>& refined_options) {
  // The order matters: a refined option is accepted before the list of valueless ones is
  // consulted.
  if (refined_options.count(std::string(action_id))) return true;
  if (has(no_value_declared(), action_id)) return false;
  json declared = dtf::option_values(action_id);
  // A lookup without a category can come back empty for an option whose values are split by
  // category, so that layout is tested separately.
  return (declared.is_object() && !declared.empty()) || _is_category_keyed(action_id);
}

}  // namespace

// Only options can be turned down here. An id without a spec counts as buildable too, so a caller
// has to resolve the name first.
bool buildable(std::string_view action_id) {
  std::optional<json> s = spec(action_id);
  if (!s || (*s)["task_id"] != "Option") return true;
  return option_buildable(action_id, _refined_options());
}

// Takes the refined set from the caller, so that a loop over many actions need not rebuild it,
// with a spec lookup per alias, at each step.
bool buildable(std::string_view action_id, const std::set<std::string>& refined_options) {
  std::optional<json> s = spec(action_id);
  if (!s || (*s)["task_id"] != "Option") return true;
  return option_buildable(action_id, refined_options);
}

std::optional<std::string> retired_message(std::string_view name) {
  const std::string n = _norm(name);
  for (const auto& [r, text] : RETIRED())
    if (_norm(r) == n) return text;
  return std::nullopt;
}

void clear_cache() {
  // Both caches go together: the index is derived from the database, and clearing one alone would
  // pair names with another state of the table.
  cache().reset();
  dtf::clear_cache();
}

// ---- Builds ----

namespace {

std::string printed_list(const std::vector<std::string>& names) {
  json list = json::array();
  for (const auto& n : names) list.push_back(n);
  return pyfmt::repr(list);
}

// Trims, turns ASCII letters to upper case and joins words with underscores, so " weapon-free "
// becomes "WEAPON_FREE". Text of blanks alone becomes empty.
std::string upper_underscored(std::string s) {
  auto b = s.find_first_not_of(" \t\r\n\f\v");
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == ' ' || c == '-') c = '_';
  }
  return s;
}

int compare_numbers(const json& a, const json& b) {
  long double x = a.is_number_float() ? a.get<double>() : a.is_number_unsigned() ? a.get<std::uint64_t>()
                                                                                : a.get<std::int64_t>();
  long double y = b.is_number_float() ? b.get<double>() : b.is_number_unsigned() ? b.get<std::uint64_t>()
                                                                                : b.get<std::int64_t>();
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

// Builds the wrapped Option action: its name field holds the option's number, and its value comes
// from params or else from the declared default. Failed checks throw, so the caller gets either a
// complete action or none.
json _build_option(std::string_view action_id, const json& params, std::optional<std::string> category) {
  const std::string N = canonical_name(action_id);
  const std::string Q = pyfmt::repr(action_id);
  dtf::require_db();
  const json ids = dtf::option_ids();
  auto num = ids.find(std::string(action_id));
  if (num == ids.end() || num->is_null()) throw UnknownAction(Q + " has no OptionName number.");
  const json declared = dtf::option_values(action_id, category ? std::optional<std::string_view>(*category)
                                                               : std::optional<std::string_view>());
  const bool empty_decl = !declared.is_object() || declared.empty();
  // Without this test an option split by category would pass for one that declares nothing, and
  // there would be no declared list to hold its value against.
  if (empty_decl && _is_category_keyed(action_id))
    throw BuildRefusal(N +
                       " offers different values depending on the group's category, and none was supplied. ED "
                       "declares one set for a plane or helicopter and another for a vehicle or ship.");
  const task_kinds::KindRef own = task_kinds::option_value_kind(action_id);
  const bool own_list = own && own->kind == pk::LIST;
  // Gives null for a missing key and also when nothing is declared, so the tests below need no
  // check of their own.
  auto get = [&](const char* k) -> const json* {
    if (!declared.is_object()) return nullptr;
    auto it = declared.find(k);
    return it == declared.end() ? nullptr : &*it;
  };
  const bool given = params.is_object() && params.contains("value");
  json value;
  if (given) {
    value = params["value"];
    if (value.is_string()) {
      // Text is matched against the declared names after folding, so "weapon free" finds
      // WEAPON_FREE and becomes the value declared under it. Text without a match stays text and
      // goes on to the checks.
      const std::string folded = upper_underscored(value.get<std::string>());
      if (const json* names = get("names"); names && names->is_object() && names->contains(folded))
        value = (*names)[folded];
    }
    // The whole-number check comes before the comparison with the offered values and may itself
    // change the value, hence the assignment.
    if (own_list) value = pk::check("value", value, pk::make_kind(pk::WHOLE));
    if (const json* k = get("kind"); k && *k == "flag") value = pk::check("value", value, pk::make_kind(pk::BOOLEAN));
    else if (get("min") || get("max")) value = pk::check("value", value, pk::make_kind(pk::NUMBER));
  } else if (const json* d = get("default"); d && !d->is_null()) {
    // A default the reader could not resolve is no default: writing it would store an option without a value.
    value = *d;
  } else {
    throw BuildRefusal(N + " needs a 'value': ED declares no default for it.");
  }
  json offered = json::array();
  if (const json* l = get("list"); l && l->is_array()) offered = *l;
  // The option's own choices step in only where the declaration has no list or an empty one.
  if (offered.empty() && own_list)
    for (const json& c : own->choices) offered.push_back(c);
  // The declared default is held to this list as well, not just a value the caller gave. An empty
  // list means no restriction here.
  if (!offered.empty() &&
      std::none_of(offered.begin(), offered.end(), [&](const json& item) { return pk::same(value, item); })) {
    std::string text = N + " does not offer value=" + pyfmt::repr(value) + ". DCS offers " + pyfmt::repr(offered) +
                       (category ? " for a " + *category + "." : std::string(".")) + " " + pk::nothing_was();
    throw pk::WrongKind(text, "value", value, std::nullopt);
  }
  std::optional<json> lo, hi;
  if (const json* m = get("min"); m && !m->is_null()) lo = *m;
  if (const json* m = get("max"); m && !m->is_null()) hi = *m;
  // An own bound on either side sets both declared bounds aside: with only a lower one of its own,
  // the declared upper one is dropped too. The own bounds are applied by the last pk::check.
  if (own && (own->lo || own->hi)) lo = hi = std::nullopt;
  if (value.is_number()) {
    if (lo && lo->is_number() && compare_numbers(value, *lo) < 0)
      throw pk::WrongKind(N + " takes a value of " + pyfmt::repr(*lo) + " or more, not " + pyfmt::repr(value) + ". " +
                              pk::nothing_was(),
                          "value", value, std::nullopt);
    if (hi && hi->is_number() && compare_numbers(value, *hi) > 0)
      throw pk::WrongKind(N + " takes a value of " + pyfmt::repr(*hi) + " or less, not " + pyfmt::repr(value) + ". " +
                              pk::nothing_was(),
                          "value", value, std::nullopt);
  }
  // Runs for a given value only; a default is taken as declared. Own lists are left out because
  // the offered values have already been compared.
  if (own && !own_list && given) value = pk::check("value", value, *own);
  json inner = json::object();
  inner["name"] = *num;
  inner["value"] = value;
  return json{{"id", "WrappedAction"}, {"params", {{"action", {{"id", "Option"}, {"params", inner}}}}}};
}

// Checks the parameter names first, then lays the values over the table's seed and picks the
// stored shape by task id, kind and key. Value kinds are not checked here, except for options;
// check_kinds does that for the rest.
json build(std::string_view action_id, const json& params, std::optional<std::string> category) {
  std::optional<json> s = spec(action_id);
  if (!s) throw UnknownAction(pyfmt::repr(action_id) + " is not in ED's action table.");
  // Params that are not an object count as none given, so the action is built from its seed alone.
  const json given = params.is_object() ? params : json::object();
  const auto accepted = accepted_params(action_id);
  auto key_of = [&](const std::string& name) -> const std::string* {
    for (const auto& [n, k] : accepted)
      if (n == name) return &k;
    return nullptr;
  };
  std::vector<std::string> unsupported;
  // All unknown names are collected before throwing, so that one message reports the lot.
  for (const auto& [name, v] : given.items())
    if (!key_of(name)) unsupported.push_back(name);
  if (!unsupported.empty()) {
    std::sort(unsupported.begin(), unsupported.end());
    std::vector<std::string> names;
    for (const auto& [n, k] : accepted) names.push_back(n);
    std::sort(names.begin(), names.end());
    const std::string N = canonical_name(action_id);
    throw BuildRefusal(N + " does not support " + printed_list(unsupported) + ". Supported params: " +
                       printed_list(names) + "." + editor_has_no(N, unsupported));
  }
  // Starting from the seed keeps the table's value for every key the caller leaves out.
  json merged = (*s)["params"].is_object() ? (*s)["params"] : json::object();
  // The accepted name is turned into the stored key. If a caller gives both spellings of one key,
  // the later one in params wins. key_of cannot be null here, because unknown names have already
  // thrown.
  for (const auto& [name, v] : given.items()) merged[*key_of(name)] = v;
  const json& task_id = (*s)["task_id"];
  // Options get the caller's params and not the merged ones, so a seed value cannot pass for a
  // given one.
  if (task_id == "Option") return _build_option(action_id, given, category);
  // A command is stored inside a WrappedAction, whereas a task stands by itself and carries its
  // key beside params when it has one.
  if ((*s)["kind"] == "COMMAND")
    return json{{"id", "WrappedAction"}, {"params", {{"action", {{"id", task_id}, {"params", merged}}}}}};
  if (is_set((*s)["key"])) return json{{"id", task_id}, {"key", (*s)["key"]}, {"params", merged}};
  return json{{"id", task_id}, {"params", merged}};
}

// ---- Kind checks ----

json check_kinds(std::string_view action_id, const json& params, const task_kinds::KindMap* kinds) {
  // Declared outside the if because kinds points into it until the function ends.
  std::optional<task_kinds::KindMap> own;
  if (!kinds) {
    own = task_kinds::for_action(std::string(action_id));
    kinds = own ? &*own : nullptr;
  }
  json result = params.is_object() ? params : json::object();
  if (!kinds || kinds->empty()) return result;
  const auto accepted = accepted_params(action_id);
  for (const auto& [name, value] : result.items()) {
    // Null passes unchecked and stays in the result.
    if (value.is_null()) continue;
    std::string key = name;
    for (const auto& [n, k] : accepted)
      if (n == name) key = k;
    const pk::Kind* kind = kinds->find(key);
    // Kinds are looked up by stored key first and by the caller's spelling second; a parameter
    // found under neither passes unchanged.
    if (!kind) kind = kinds->find(name);
    if (!kind) continue;
    try {
      json checked = pk::check(_snake(key), value, *kind);
      // The weapon value is converted after the check, so the conversion sees a value of the right
      // kind.
      if (key == "weaponType") checked = ed_weapon_defaults::_ed_weapon_value(checked);
      value = checked;
    } catch (pk::WrongKind& e) {
      // pk::check was given the _snake form of the key, so the error is relabelled with the name
      // the caller really used before it goes on.
      e.given = name;
      throw;
    }
  }
  return result;
}

// A hand-kept entry replaces the derived one as a whole; the two are not merged.
task_kinds::KindMap _table_entry(std::string_view action_id) {
  if (const task_kinds::KindMap* e = task_kinds::task_entry(action_id)) return *e;
  return task_kinds::derived(action_id);
}

namespace {

bool number_kind(const pk::Kind& k) {
  if (k.kind == pk::NUMBER || k.kind == pk::WHOLE || k.kind == pk::ID) return true;
  if (k.kind != pk::LIST || k.choices.empty()) return false;
  // A list counts as numeric only if each of its choices is a number; a list without choices was
  // already turned down above.
  return std::all_of(k.choices.begin(), k.choices.end(), [](const json& c) { return c.is_number(); });
}

std::set<std::string> fields(std::string_view action_id, bool numbers) {
  std::optional<json> s = spec(action_id);
  if (s && (*s)["task_id"] == "Option") return {};
  const std::vector<std::string> writable = _seed_and_panel(action_id);
  std::set<std::string> out;
  // Kinds may exist for keys that neither the seed nor the panel writes, and those are left out.
  for (const auto& [key, kind] : _table_entry(action_id).items)
    if (has(writable, key) && (numbers ? number_kind(*kind) : kind->kind == pk::BOOLEAN)) out.insert(key);
  return out;
}

// Narrows params to the names whose stored key is in the set and runs check_kinds on them for its
// exception alone. The converted values are discarded, so the caller's params stay as they were.
void refuse_fields(std::string_view action_id, const json& params, const std::set<std::string>& keys) {
  const auto accepted = accepted_params(action_id);
  json picked = json::object();
  if (params.is_object())
    for (const auto& [name, v] : params.items())
      for (const auto& [n, k] : accepted)
        if (n == name && keys.count(k)) picked[name] = v;
  check_kinds(action_id, picked);
}

}  // namespace

std::set<std::string> number_fields(std::string_view action_id) { return fields(action_id, true); }
std::set<std::string> boolean_fields(std::string_view action_id) { return fields(action_id, false); }
void refuse_text_for_numbers(std::string_view action_id, const json& params) {
  refuse_fields(action_id, params, number_fields(action_id));
}
void refuse_non_booleans(std::string_view action_id, const json& params) {
  refuse_fields(action_id, params, boolean_fields(action_id));
}

// ---- Panel fields ----

const std::vector<std::string>& _UNIT_SUFFIXES() {
  static const std::vector<std::string> s = {"_m", "_s", "_kmh", "_mhz", "_hz", "_deg"};
  return s;
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& MAKE_PARAMS_KEYS() {
  // Further keys for these actions, which _seed_and_panel appends after those of the seed and the
  // panel.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> t = {
      {"SET_CALLSIGN", {"callnameFlag", "callname", "number", "callsign"}},
      {"ACTIVATE_RSBN", {"channel", "callsign"}},
      {"ACTIVATE_GCI", {"channel", "radius", "unitId", "x", "y"}},
  };
  return t;
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& _STORED_KEY_ALIASES() {
  // editor_has_no uses these spellings to recognise a setting the editor does have.
  // accepted_params does not read them, so a row here does not make build accept the name.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> t = {
      {"modeChannel", {"band"}},
      {"file", {"resource_key"}},
      {"duration", {"duration_s", "duration"}},
      {"zoneRadius", {"radius_m", "zone_radius"}},
      {"expendQty", {"rounds"}},
      {"runwayId", {"airport_id"}},
      {"onStartMission", {"on_start"}},
      {"command", {"script"}},
      {"nWaypointIndx", {"to_index"}},
      {"fromWaypointIndex", {"from_index", "from_waypoint"}},
      {"goToWaypointIndex", {"to_waypoint"}},
      {"lastWptIndex", {"last_waypoint"}},
      {"maxDist", {"max_distance_m"}},
  };
  return t;
}

std::vector<std::string> _panel_fields(std::string_view action_id) {
  // A missing row and an empty one both become an empty list, which editor_has_no takes as a
  // reason to say nothing.
  return ed_action_panels::PANEL_FIELDS(action_id).value_or(std::vector<std::string>{});
}

// Seed keys come first, then panel fields, then the extra keys, each once at its first place.
// accepted_params and reference_fields inherit this order.
std::vector<std::string> _seed_and_panel(std::string_view action_id) {
  std::vector<std::string> out;
  auto add = [&](const std::string& k) {
    if (!has(out, k)) out.push_back(k);
  };
  if (std::optional<json> s = spec(action_id); s && (*s)["params"].is_object())
    for (const auto& [k, v] : (*s)["params"].items()) add(k);
  for (const std::string& k : _panel_fields(action_id)) add(k);
  for (const auto& [id, keys] : MAKE_PARAMS_KEYS())
    if (id == action_id)
      for (const std::string& k : keys) add(k);
  return out;
}

// Returns an addition to a refusal, hence the leading space. It is empty when the action, the
// table or the panel row is not found, and when the editor knows all the names, so the message
// claims a lack only against a known panel.
std::string editor_has_no(std::string_view action_name, const std::vector<std::string>& names) {
  std::optional<std::string> id = resolve(action_name);
  if (!id || !available()) return "";
  const std::vector<std::string> panel = _panel_fields(*id);
  if (panel.empty()) return "";
  std::set<std::string> known;
  std::set<std::string> snakes;
  for (const std::string& f : panel) {
    known.insert(f);
    known.insert(_snake(f));
    // Kept apart from known, which also holds stored keys and aliases: this set is what the
    // message lists, in alphabetical order.
    snakes.insert(_snake(f));
    for (const auto& [key, aliases] : _STORED_KEY_ALIASES())
      if (key == f) known.insert(aliases.begin(), aliases.end());
  }
  auto has_it = [&](const std::string& n) {
    if (known.count(n)) return true;
    for (const std::string& suffix : _UNIT_SUFFIXES())
      if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          known.count(n.substr(0, n.size() - suffix.size())))
        return true;
    return false;
  };
  std::vector<std::string> lacking;
  for (const std::string& n : names)
    if (!has_it(n)) lacking.push_back(n);
  if (lacking.empty()) return "";
  std::string out = " The Mission Editor has no ";
  for (std::size_t i = 0; i < lacking.size(); ++i) out += (i ? " or " : "") + lacking[i];
  out += " setting on " + canonical_name(*id) + " either; its settings there are: ";
  bool first = true;
  for (const std::string& s : snakes) {
    out += (first ? "" : ", ") + s;
    first = false;
  }
  return out + ".";
}

// ---- Reference fields ----

std::optional<std::string> _ref_kind(std::string_view key) {
  if (key == "groupId") return std::string("group");
  if (key == "zoneId") return std::string("zone");
  // Tests the beginning only, so a key such as "unitId2" counts as a unit reference as well.
  if (key.substr(0, 6) == "unitId") return std::string("unit");
  return std::nullopt;
}

const std::set<std::string>* not_a_reference(std::string_view action_id) {
  // Lists keys that look like references but are not treated as such for the action. The static
  // lifetime keeps the returned pointer valid.
  static const std::map<std::string, std::set<std::string>, std::less<>> rows = {{"EPLRS", {"groupId"}}};
  auto it = rows.find(action_id);
  return it == rows.end() ? nullptr : &it->second;
}

const std::set<std::string>& NO_TARGET_NEEDED() {
  // For these actions target_fields answers with an empty list before it looks at any key.
  static const std::set<std::string> ids = {
      "ATTACK_GROUP",     "ATTACK_UNIT",      "CARGO_TRANSPORTATION", "CARGO_TRANSPORTATION_PLANE",
      "CARGO_UNLOAD_PLANE", "ENGAGE_GROUP",   "ENGAGE_UNIT",          "ESCORT",
      "FAC_ATTACK_GROUP", "FAC_ENGAGE_GROUP", "FOLLOW",               "GROUND_ESCORT",
      "LOADING_SHIP",     "RECOVERY_TANKER",  "SET_FREQUENCYFORUNIT", "WW2_BIG_FORMATION"};
  return ids;
}

std::vector<std::pair<std::string, std::string>> reference_fields(std::string_view action_id) {
  const std::set<std::string>* skip = not_a_reference(action_id);
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& k : _seed_and_panel(action_id))
    if (std::optional<std::string> r = _ref_kind(k); r && !(skip && skip->count(k))) out.emplace_back(k, *r);
  return out;
}

// Lists the reference keys of which a caller has to supply a target; empty means that no target is
// demanded.
std::vector<std::string> target_fields(std::string_view action_id) {
  if (NO_TARGET_NEEDED().count(std::string(action_id))) return {};
  std::optional<json> s = spec(action_id);
  const json seed = s && (*s)["params"].is_object() ? (*s)["params"] : json::object();
  const auto refs = reference_fields(action_id);
  if (refs.empty()) return {};
  for (const auto& [k, kind] : refs)
    if (seed.contains(k) && !seed[k].is_null()) return {};
  std::vector<std::string> out;
  for (const auto& [k, kind] : refs) out.push_back(k);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace wendral::ed_actions
