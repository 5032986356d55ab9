// The task kind table: read once on first use from data/task_kinds.json, never changed; the accessors ask the
// installed editor's action table (through ed_actions) only when they run.
#include "wendral/tasks/task_kinds.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "wendral/gamedata/embedded_data.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/tasks/ed_actions.h"

namespace wendral::task_kinds {

namespace pk = param_kinds;

// ---- KindMap ----

const Kind* KindMap::find(std::string_view name) const {
  // A linear search over the insertion order. The pointer is null for an unknown name and
  // otherwise lasts only while some KindRef still holds the kind.
  for (const auto& [n, k] : items)
    if (n == name) return k.get();
  return nullptr;
}

// As find, but the result shares ownership, so it may outlive the map.
KindRef KindMap::ref(std::string_view name) const {
  for (const auto& [n, k] : items)
    if (n == name) return k;
  return nullptr;
}

// Keeps each name once: putting a, b and then a again leaves the order a, b, with the new kind
// under a. names() and the merging of entries rely on this.
void KindMap::put(const std::string& name, KindRef kind) {
  for (auto& [n, k] : items)
    if (n == name) {
      k = std::move(kind);
      return;
    }
  items.emplace_back(name, std::move(kind));
}

std::vector<std::string> KindMap::names() const {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.first);
  return out;
}

// Copies each kind out of its shared pointer, so the table stands apart from the map; a null
// KindRef must never have been put.
pk::ParamTable KindMap::table() const {
  pk::ParamTable t;
  for (const auto& [n, k] : items) t.emplace(n, *k);
  return t;
}

// ---- Builders ----

namespace {

// The word and bounds make the base kind, then the extras are laid over it. whose is replaced only
// when given, so make_kind's own default survives. The result is const because many rows may point
// at the same kind.
KindRef made(std::string_view word, std::optional<json> lo, std::optional<json> hi, const More& more) {
  Kind k = pk::make_kind(word, std::move(lo), std::move(hi));
  k.unit = more.unit;
  if (more.whose) k.whose = *more.whose;
  k.sentence = more.sentence;
  k.alias_of = more.alias_of;
  return std::make_shared<const Kind>(std::move(k));
}

}  // namespace

KindRef _num(std::optional<json> lo, std::optional<json> hi, More more) { return made(pk::NUMBER, lo, hi, more); }
KindRef _whole(std::optional<json> lo, std::optional<json> hi, More more) { return made(pk::WHOLE, lo, hi, more); }
KindRef _yes_no() { return made(pk::BOOLEAN, std::nullopt, std::nullopt, {}); }
KindRef _text(More more) { return made(pk::TEXT, std::nullopt, std::nullopt, more); }
// made returns a const kind, so it is copied to set ref and then wrapped anew.
KindRef _ident(std::string ref, More more) {
  Kind k = *made(pk::ID, std::nullopt, std::nullopt, more);
  k.ref = std::move(ref);
  return std::make_shared<const Kind>(std::move(k));
}
// Takes no extras: only the choices, fold and by_builder differ from what make_kind gives for a
// list.
KindRef _one_of(std::vector<json> choices, bool fold, std::string by_builder) {
  Kind k = pk::make_kind(pk::LIST);
  k.choices = std::move(choices);
  k.fold = fold;
  k.by_builder = std::move(by_builder);
  return std::make_shared<const Kind>(std::move(k));
}
// Carries no bounds or choices, only the text naming who deals with the value.
KindRef _shaped(std::string by_builder) {
  Kind k = pk::make_kind(pk::SHAPED);
  k.by_builder = std::move(by_builder);
  return std::make_shared<const Kind>(std::move(k));
}

// ---- Shared kinds ----

const std::vector<std::string>& _EXPEND() {
  // Serves both the shared EXPEND kind and the data file's rows whose choices are the word
  // "_EXPEND", so a change here reaches both.
  static const std::vector<std::string> names = {"Auto", "One", "Two", "Four", "Quarter", "Half", "All"};
  return names;
}

// Held in 64 bits because 4294967296 is one more than an unsigned 32-bit number can hold.
const std::vector<std::int64_t>& AMMO_MASKS() {
  static const std::vector<std::int64_t> masks = {
      0,         4294967295, 805339120, 805306368, 30720,   2048,    16384,     2032,      240,
      768,       1024,       4294967296, 268402702, 14,     268402688, 4161536, 131072,    1835008,
      32768,     65536,      2097152,   264241152, 4194304, 8388608,  16777216};
  return masks;
}

namespace {

std::vector<json> as_choices(const std::vector<std::string>& names) {
  return std::vector<json>(names.begin(), names.end());
}

}  // namespace

// Built once and never changed. Rows that name one of these kinds hold the same object, so an edit
// here alters every such row.
const Shared& shared() {
  static const Shared s = [] {
    Shared k;
    k.POSITION = _shaped("the task builders' position reader");
    k.WEAPON = _whole();
    k.EXPEND = _one_of(as_choices(_EXPEND()), false, "the task builders' expend resolver");
    // The upper bound is 359, so a full 360 falls outside.
    k.DIRECTION = _num(0, 359, {.unit = " degrees"});
    k.ALTITUDE = _num(0);
    k.ATTACK_QTY = _whole(1, std::nullopt,
                          {.sentence = "{name} must be 1 or more -- the Mission Editor's attack quantity starts at 1 -- "
                                       "not {value!r}. {end}"});
    k.OFFSET = _num(-400000, 40000, {.unit = " m"});
    k.LAST_WAYPOINT = _whole(1);
    k.GROUP = _ident("group");
    k.UNIT = _ident("unit");
    k.ZONE = _ident("zone");
    k.MODULATION = _one_of({"AM", "FM"}, true);
    // Has no bounds, only the unit for messages.
    k.FREQUENCY_MHZ = _num(std::nullopt, std::nullopt, {.unit = " MHz"});
    k.POWER = _num(0.1, 10000, {.unit = " W"});
    k._FAC.put("callsign", _shaped("the task builders' ground-unit callsign resolver"));
    k._FAC.put("number", _whole(1, 9));
    k._FAC.put("designation", _one_of({"No", "Auto", "WP", "IR-Pointer", "Laser", "WP+Laser"}, false,
                                      "the task builders' designation resolver"));
    // put copies the pointer as it is now, so FREQUENCY_MHZ and MODULATION must be assigned above;
    // moved below, these entries would hold null.
    k._FAC.put("frequency_mhz", k.FREQUENCY_MHZ);
    k._FAC.put("modulation", k.MODULATION);
    k._TARGETS_BY_BUILDER = _shaped("the task builders' target-type resolver");
    k._PANEL_NUMERIC_OPTION = _num(0, 250000);
    k.OPTION_VALUE = _shaped("the option builder's check against the editor's declaration");
    return k;
  }();
  return s;
}

// Apart from the task rows and read through option_value_kind. The first three options share one
// kind, 0 to 250000.
const std::vector<std::pair<std::string, KindRef>>& OPTION_VALUES() {
  static const std::vector<std::pair<std::string, KindRef>> table = [] {
    const Shared& s = shared();
    std::vector<json> masks(AMMO_MASKS().begin(), AMMO_MASKS().end());
    return std::vector<std::pair<std::string, KindRef>>{
        {"DISPERSE_ON_ATTACK", s._PANEL_NUMERIC_OPTION},
        {"ALT_RESTRICTION_MIN", s._PANEL_NUMERIC_OPTION},
        {"ALT_RESTRICTION_MAX", s._PANEL_NUMERIC_OPTION},
        {"DISENGAGE_AND_RTB", _whole()},
        {"AIRCRAFT_INTERCEPT_RANGE", _whole()},
        {"OPTION_SET_COLUMN_INTERVAL", _whole()},
        {"RTB_ON_OUT_OF_AMMO", _one_of(masks)},
    };
  }();
  return table;
}

// ---- TASKS ----

namespace {

// Whole numbers as the table's C++ literals gave them, signed: JSON reads a whole number of no sign as unsigned.
json signed_numbers(json v) {
  // Gives bounds and choices from the file the same signed type as those written in code. It goes
  // down through arrays and objects and leaves negatives, fractions, text and booleans alone. A
  // whole number must fit a signed 64-bit integer.
  if (v.is_number_unsigned()) return json(static_cast<std::int64_t>(v.get<std::uint64_t>()));
  if (v.is_structured())
    for (json& item : v) item = signed_numbers(std::move(item));
  return v;
}

// A shared kind by its name in the data file.
KindRef shared_kind(const std::string& name) {
  // The list points into the static shared set, so the caller gets the very same kind and not a
  // copy. Only the names listed here can be used in a row; another name throws, which keeps a
  // misspelling in the data from becoming a null kind.
  const Shared& s = shared();
  const std::pair<const char*, const KindRef*> named[] = {
      {"POSITION", &s.POSITION},   {"WEAPON", &s.WEAPON},     {"EXPEND", &s.EXPEND},
      {"DIRECTION", &s.DIRECTION}, {"ALTITUDE", &s.ALTITUDE}, {"ATTACK_QTY", &s.ATTACK_QTY},
      {"OFFSET", &s.OFFSET},       {"LAST_WAYPOINT", &s.LAST_WAYPOINT}, {"GROUP", &s.GROUP},
      {"UNIT", &s.UNIT},           {"ZONE", &s.ZONE},         {"MODULATION", &s.MODULATION},
      {"FREQUENCY_MHZ", &s.FREQUENCY_MHZ}, {"POWER", &s.POWER}, {"_TARGETS_BY_BUILDER", &s._TARGETS_BY_BUILDER}};
  for (const auto& [n, k] : named)
    if (name == n) return *k;
  throw std::runtime_error("task_kinds.json: no shared kind " + name);
}

// A row's kind: a shared kind by name, or a kind record of its own (its choices "_EXPEND": the expend names).
KindRef row_kind(const json& spec) {
  if (spec.is_string()) return shared_kind(spec.get<std::string>());
  json own = signed_numbers(spec);
  // contains is asked first because [] on a changeable object would add a null "choices" to rows
  // that have none.
  if (own.contains("choices") && own["choices"] == "_EXPEND") own["choices"] = as_choices(_EXPEND());
  return std::make_shared<const Kind>(pk::kind_from_json(own));
}

// An entry: an object of name to row kind, or a list of parts, each a shared parameter set by name ("_FAC")
// or such an object, put in turn.
KindMap entry_from_json(const json& spec) {
  // A lone object is wrapped in a list so that one loop serves both forms. Later parts win:
  // ["_FAC", {"number": ...}] keeps number in second place but with the row's own kind.
  KindMap m;
  const json parts = spec.is_array() ? spec : json::array({spec});
  for (const json& part : parts) {
    if (part.is_string()) {
      if (part != "_FAC") throw std::runtime_error("task_kinds.json: no shared parameter set " + part.dump());
      for (const auto& [n, k] : shared()._FAC.items) m.put(n, k);
      continue;
    }
    for (auto it = part.begin(); it != part.end(); ++it) m.put(it.key(), row_kind(it.value()));
  }
  return m;
}

// The task table, from data/task_kinds.json: every row's kind record its own but for the shared kinds it names.
std::vector<std::pair<std::string, KindMap>> build_tasks() {
  // Missing data throws, as does a file without "tasks", so the table is either complete or not
  // there at all.
  const std::optional<std::string_view> bytes = embedded::find("task_kinds.json");
  if (!bytes) throw std::runtime_error("task_kinds.json is not among the embedded data");
  const json tasks = snapshot::parse(*bytes).at("tasks");
  std::vector<std::pair<std::string, KindMap>> t;
  for (auto it = tasks.begin(); it != tasks.end(); ++it) t.emplace_back(it.key(), entry_from_json(it.value()));
  return t;
}

}  // namespace

const std::vector<std::pair<std::string, KindMap>>& TASKS() {
  // If building throws, the static stays unset and the next call tries again, as C++ does for
  // local statics.
  static const std::vector<std::pair<std::string, KindMap>> table = build_tasks();
  return table;
}

const KindMap* task_entry(std::string_view key) {
  // Compares the key exactly, without folding: "ControlledTask" matches and "controlledtask" does
  // not. The pointer stays valid for the life of the program.
  for (const auto& [k, m] : TASKS())
    if (k == key) return &m;
  return nullptr;
}

// A missing row and a missing parameter end in the same NotInTable, so callers need no null check.
// The reference points into the static table.
const Kind& _kind(std::string_view action_id, std::string_view name) {
  const KindMap* m = task_entry(action_id);
  const Kind* k = m ? m->find(name) : nullptr;
  if (!k) throw pk::NotInTable(std::string(action_id), std::string(name));
  return *k;
}

// The left side must already be folded, since it is compared as it stands with _norm's result:
// "Set Freq" becomes "setfreq" and finds SET_FREQUENCY, but a key written "set_freq" could never
// match. On a duplicate the first row wins.
const std::vector<std::pair<std::string, std::string>>& SPELLINGS() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"attackgrp", "ATTACK_GROUP"},
      {"engagegrp", "ENGAGE_GROUP"},
      {"engagetargetsinzn", "ENGAGE_TARGETS_IN_ZONE"},
      {"wwiifollow", "WW2_BIG_FORMATION"},
      {"facengage", "FAC_ENGAGE_GROUP"},
      {"facattack", "FAC_ATTACK_GROUP"},
      {"attackmapobj", "ATTACK_MAP_OBJECT"},
      {"fireat", "FIRE_AT_POINT"},
      {"carpetbomb", "CARPET_BOMBING"},
      {"bombrunway", "BOMBING_RUNWAY"},
      {"embark", "EMBARK_TO_TRANSPORT"},
      {"cargotransport", "CARGO_TRANSPORTATION"},
      {"gotowp", "GO_TO_WAYPOINT"},
      {"frequency", "SET_FREQUENCY"},
      {"setfreq", "SET_FREQUENCY"},
      {"lua", "SCRIPT"},
      {"smoke", "SMOKE_ON_OFF"},
      {"setfreqforunit", "SET_FREQUENCYFORUNIT"},
      {"switchwp", "SWITCH_WAYPOINT"},
      {"stoptransmit", "STOP_TRANSMISSION"},
      {"transmit", "TRANSMIT_MESSAGE"},
      {"optroe", "ROE"},
      {"reaction", "REACTION_ON_THREAT"},
      {"optreact", "REACTION_ON_THREAT"},
      {"optalarm", "ALARM_STATE"},
      {"rtbonbingofuel", "RTB_ON_BINGO"},
      {"rtbbingo", "RTB_ON_BINGO"},
      {"rtboutofammo", "RTB_ON_OUT_OF_AMMO"},
      {"aamissileattackrange", "MISSILE_ATTACK"},
      {"aamissilerange", "MISSILE_ATTACK"},
      {"restricttargets", "RESTRICT_TARGET"},
      {"chaffflareusing", "FLARE_USING"},
      {"chaffflare", "FLARE_USING"},
      {"restrictairtoair", "PROHIBIT_AA"},
      {"restrictaa", "PROHIBIT_AA"},
      {"restrictairtoground", "PROHIBIT_AG"},
      {"restrictag", "PROHIBIT_AG"},
      {"restrictafterburner", "PROHIBIT_AB"},
      {"noafterburner", "PROHIBIT_AB"},
      {"jettisonemptytanks", "JETT_TANKS_IF_EMPTY"},
      {"disparseunderfire", "DISPERSE_ON_ATTACK"},
      {"disperseunderfire", "DISPERSE_ON_ATTACK"},
      {"radiosilence", "SILENCE"},
      {"restrictjettison", "PROHIBIT_JETT"},
      {"noreportwaypointpass", "PROHIBIT_WP_PASS_REPORT"},
      {"noreportwppass", "PROHIBIT_WP_PASS_REPORT"},
      {"interceptionrange", "AIRCRAFT_INTERCEPT_RANGE"},
      {"tacan", "ACTIVATE_TACAN"},
      {"beacon", "ACTIVATE_TACAN"},
      {"icls", "ACTIVATE_ICLS"},
      {"link4", "ACTIVATE_LINK4"},
      {"acls", "ACTIVATE_ACLS"},
      {"deactivatetacan", "DEACTIVATE_BEACON"},
  };
  return table;
}

// ---- Accessors ----

std::string _norm(std::string_view s) {
  // Plain ASCII tests, independent of the locale. Other bytes are dropped: "Link-4" gives "link4",
  // and a name of punctuation alone gives an empty string.
  std::string out;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

// An underscore goes in only where a capital follows a small letter or a digit, so a run of
// capitals stays together: "targetTypes" gives "target_types" and "altitudeMSL" gives
// "altitude_msl".
std::string _snake(std::string_view key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c >= 'A' && c <= 'Z' && i > 0) {
      char p = key[i - 1];
      if ((p >= 'a' && p <= 'z') || (p >= '0' && p <= '9')) out.push_back('_');
    }
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

namespace {

bool has_capital(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// substr stops at the end of s, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

// Works out kinds for an action without a row from the values its template is seeded with. A
// missing spec, or params that are not an object, gives an empty seed.
KindMap derived(std::string_view action_id) {
  std::optional<json> sp = ed_actions::spec(action_id);
  json seed = sp && (*sp)["params"].is_object() ? (*sp)["params"] : json::object();
  const std::set<std::string>* skip = ed_actions::not_a_reference(action_id);
  KindMap out;
  for (const std::string& k : ed_actions::_seed_and_panel(action_id)) {
    // Null for a name that comes from the panel alone and has no seed value.
    const json* v = seed.contains(k) ? &seed[k] : nullptr;
    std::optional<std::string> ref = ed_actions::_ref_kind(k);
    // References are tested first, because an id seeded with a number would otherwise be taken for
    // a plain number. After that the seed's type decides: 2000 gives a number, false a yes or no.
    // x and y count as numbers even without a seed, and what is left is taken as given.
    if (ref && !(skip && skip->count(k))) out.put(k, _ident(*ref));
    else if (v && v->is_boolean()) out.put(k, _yes_no());
    else if ((v && v->is_number()) || k == "x" || k == "y") out.put(k, _num());
    else if (v && v->is_string()) out.put(k, _text());
    else out.put(k, _shaped("written as given"));
  }
  return out;
}

// The table's row comes first and needs no spec; without a row the action must have one, or there
// is no map. An option without a row is not derived: it starts empty and gets its value kind
// below.
std::optional<KindMap> for_action(const std::optional<std::string>& action_id) {
  if (!action_id) return std::nullopt;
  const std::string& id = *action_id;
  KindMap base;
  std::optional<json> sp;
  bool option = false;
  if (const KindMap* e = task_entry(id)) {
    base = *e;
    sp = ed_actions::spec(id);
  } else {
    sp = ed_actions::spec(id);
    if (!sp) return std::nullopt;
    if ((*sp)["task_id"] != "Option") base = derived(id);
  }
  option = sp && (*sp)["task_id"] == "Option";
  KindMap out = base;
  // Fills in value only where the row has none, so a row's own kind is kept. FORMATION is left as
  // its row has it, and the radio options are served next.
  if (option && !out.contains("value") && id != "FORMATION" && !starts_with(id, "RADIO_USAGE_"))
    out.put("value", shared().OPTION_VALUE);
  if (starts_with(id, "RADIO_USAGE_")) {
    KindRef radio = _shaped("the task builders' radio-usage resolver");
    // Replaces a value kind the row may have had; both spellings of the target list share one
    // kind.
    for (const char* n : {"value", "target_types", "targetTypes"}) out.put(n, radio);
  }
  // Walks base and not out, because put may grow out and invalidate its iterators. A row with
  // targetTypes also gets target_types with the same kind, unless that name is already there.
  for (const auto& [name, kind] : base.items)
    if (has_capital(name)) {
      std::string snake = _snake(name);
      if (!out.contains(snake)) out.put(snake, kind);
    }
  return out;
}

namespace {

// The builders' own task names whose folded form is not their action id's and that no other row names.
const std::vector<std::pair<std::string, std::string>>& BUILDER_NAMES() {
  static const std::vector<std::pair<std::string, std::string>> rows = {
      {"followbigformation", "WW2_BIG_FORMATION"},
      {"activatebeacon", "ACTIVATE_TACAN"},
      {"runscriptfile", "SCRIPT_FILE"},
  };
  return rows;
}

// The table's own entry a task type names, found without the installed editor's action table.
std::optional<std::string> shipped_action_of(std::string_view task_type) {
  // The first match wins: spellings, the editor aliases, the builder names, then the table's own
  // keys. A spelling or alias whose action has no row is passed over, so a later list can still
  // answer.
  const std::string n = _norm(task_type);
  if (n == "controlledtask") return std::string("ControlledTask");
  for (const auto& [spelling, id] : SPELLINGS())
    if (spelling == n && task_entry(id)) return id;
  for (const auto& [alias, id] : ed_actions::ALIASES())
    if (_norm(alias) == n && task_entry(id)) return id;
  for (const auto& [name, id] : BUILDER_NAMES())
    if (name == n) return id;
  for (const auto& [key, kinds] : TASKS())
    if (_norm(key) == n) return key;
  return std::nullopt;
}

}  // namespace

// Unlike shipped_action_of, a spelling counts here even when its action has no row.
std::optional<std::string> action_of(std::string_view task_type) {
  std::string n = _norm(task_type);
  if (n == "controlledtask") return std::string("ControlledTask");
  for (const auto& [spelling, id] : SPELLINGS())
    if (spelling == n) return id;
  // A failure to resolve becomes no answer, so looking up kinds does not raise it. _construct_task
  // resolves the name itself on the template path and reports the refusal there.
  try {
    return ed_actions::resolve(task_type);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A type the table holds takes the table's row whether or not an install is readable or names it, so no
// range check depends on the installed editor.
std::optional<KindMap> for_task(std::string_view task_type) {
  // "Fire at" folds to "fireat", leads to FIRE_AT_POINT and, if that has a row, never reaches
  // action_of.
  std::optional<std::string> id = shipped_action_of(task_type);
  if (!id) id = action_of(task_type);
  if (!id) return std::nullopt;
  return for_action(id);
}

// Null means the option has no kind of its own in this table, so callers must test for it.
KindRef option_value_kind(std::string_view action_id) {
  for (const auto& [id, k] : OPTION_VALUES())
    if (id == action_id) return k;
  return nullptr;
}

}  // namespace wendral::task_kinds
