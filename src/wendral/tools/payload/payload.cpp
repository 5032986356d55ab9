/*
 * Puts stores on an aircraft's pylons, replaces its whole payload or empties it, and registers
 * these three operations as tools. Each call finds the unit with _payload_unit and then edits the
 * unit's own pylon table in place. The two calls that take stores first pass the request through
 * check, which gathers findings that stop the write unless force is set. The refusals thrown here
 * come before the first edit, so a call they stop leaves the unit as it was. After the edits the
 * table is settled, the session is marked dirty and the reply is read back from the edited unit.
 */
#include "wendral/tools/payload/payload.h"

#include <algorithm>
#include <set>

#include "kestrix/value_json.h"
#include "wendral/mission/groups/unit_payload.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/value_text.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/registration.h"

namespace wendral::tools::payload {
namespace {

using mcp::json;
using write::WriteRefusal;
namespace pr = pylon_rules;

// Shared by the descriptions of set_payload and replace_payload, between each one's own opening
// and tail. The pieces are joined without a separator, so this one and both openings must keep
// their trailing blank line.
constexpr const char* kEntryForms =
    "pylons maps a pylon number to either a CLSID (text) or {\"CLSID\": \"...\", \"settings\": {...}}; an empty "
    "CLSID empties that pylon. list_weapons lists an airframe's pylon numbers and the CLSIDs each takes; "
    "list_weapon_settings lists a store's settings (every key, what it may hold and its default). Settings are "
    "checked against the store on that pylon and are given by their keys as a mission file holds them (for "
    "example NFP_fuze_type_tail, laser_code), not by the Mission Editor's labels; give a fuze together with its "
    "own delays. Settings given are written exactly as given, no key added; a store placed with no settings is "
    "saved with the store's default settings, and settings_written names those keys too. Settings already in "
    "the mission are never checked and stay as they are on every pylon the call places no store on. A store "
    "missing from the game data cannot be checked: its settings are written as given and its pylon is named "
    "under settings_not_checked (settings_validated is then false).\n\n"
    "Findings: invalid_pylon (the airframe has no such pylon), clsid_unknown_for_airframe (the store is on no "
    "pylon of the airframe), clsid_not_on_this_pylon (it goes on other pylons), and store_settings (a key or "
    "value the store does not take). Every finding of the call is reported at once and nothing is written; "
    "force=true writes anyway and returns them under validation_warnings.\n\n";

constexpr const char* kSetPayloadDoc =
    "Set stores on some pylons of one aircraft, as the Mission Editor's payload panel does when a store is "
    "picked for one pylon. Merges: only the pylons named change, every other pylon stays as it was, settings "
    "included. set_payload with an empty pylons object changes no pylon (clear_payload empties the aircraft; "
    "replace_payload sets the whole payload).\n\n"
    "The launchers' own loading rules apply as in the editor: a store that needs another store elsewhere puts it "
    "there (with a copy of the settings given with the first store), and a store that cannot be carried beside "
    "another takes that one off; each such change is listed under editor_rules with the pylon, the store added "
    "or removed (and replaced where one was displaced) and because_of {pylon, store, rule}.\n\n" ;

constexpr const char* kSetPayloadTail =
    "restricted (optional): {pylon number: [CLSID, ...]} replaces the unit's whole table of stores a player may "
    "not select (pylons it does not name lose their restrictions; {} clears them all); null leaves it alone. "
    "Fuel, chaff, flare, gun and gun ammunition type are left alone (modify_unit sets them).\n\n"
    "Returns unit_id, type, pylons (every pylon as the saved file will hold it), coverage (filled, empty and "
    "filled_invalid_pylons for stores on pylons the airframe lacks), settings_written (pylon to the setting keys "
    "the file gets), settings_validated, settings_not_checked (only when some store could not be checked), "
    "restricted, editor_rules and, when forced past findings, validation_warnings.";

constexpr const char* kReplacePayloadDoc =
    "Replace the whole payload of one aircraft: the unit is emptied and exactly the pylons passed are written, "
    "with no launcher rules applied, as picking a loadout row in the Mission Editor does. An empty pylons "
    "leaves the aircraft unarmed. Afterwards the pylons the airframe forces for its aircraft properties are "
    "written back over whatever stood there, as the editor does (only a Ka-50_3 set to its 2011 modification "
    "forces any: <CLEAN> on pylons 5 and 6).\n\n";

constexpr const char* kReplacePayloadTail =
    "On any finding without force the unit keeps its payload whole. Fuel, chaff, flare, gun, gun ammunition "
    "type and the restriction table are left alone.\n\n"
    "Returns unit_id, type, pylons (as the saved file will hold them), coverage, replaced (the pylons that "
    "carried a store before), forced_pylons (pylon to the CLSID written back), settings_written, "
    "settings_validated, settings_not_checked (only when some store could not be checked) and, when forced past "
    "findings, validation_warnings.";

constexpr const char* kClearPayloadDoc =
    "Take every store off one aircraft, as the Mission Editor's \"Empty\" loadout row does; the named way back "
    "to an unarmed aircraft. The pylons the airframe forces for its aircraft properties are written back (only "
    "a Ka-50_3 set to its 2011 modification forces any: <CLEAN> on pylons 5 and 6). Fuel, chaff, flare, gun, "
    "gun ammunition type and the restriction table are left alone.\n\n"
    "Returns unit_id, type, pylons (what remains: the forced pylons or nothing), coverage, cleared (the pylons "
    "that carried a store before) and forced_pylons.";

// Used in refusal messages only, so a missing type or an empty id becomes a question mark instead
// of failing.
std::string type_name(const kestrix::FlyingType* cls) { return cls && !cls->id.empty() ? cls->id : "?"; }

// Reads a pylon number strictly, negative numbers included. Different spellings can give the same
// number: "5" and "05" both become 5, so a caller can receive one pylon twice from a single
// object.
std::int64_t whole_key(const std::string& key, const char* what) {
  try {
    std::size_t used = 0;
    long long n = std::stoll(key, &used);
    // std::stoll stops quietly at the first character it cannot use, so `used` must cover the
    // whole key: "5a" uses 1 of 2 characters and is refused. It also accepts a leading plus or
    // space, which are turned away here. Empty text and numbers out of range throw, and the empty
    // handler lets them fall through to the same refusal.
    if (used == key.size() && !key.empty() && key[0] != '+' && key[0] != ' ') return n;
  } catch (const std::exception&) {
  }
  throw WriteRefusal(std::string(what) + " " + pyfmt::repr(key) +
                     " is not a pylon number: pylons are keyed by whole numbers. Nothing was written.");
}


// The pylons carrying a store (a table with a non-empty CLSID), ascending.
json loaded_pylons(const kestrix::Table* pylons) {
  // The set gives the ascending order and drops repeated numbers.
  std::set<std::int64_t> out;
  if (pylons)
    for (const kestrix::Entry& e : *pylons) {
      const kestrix::Table* t = e.value.table();
      const kestrix::Value* c = t ? t->find("CLSID") : nullptr;
      // Only an empty text CLSID counts as no store; a CLSID of another kind still marks the pylon
      // as loaded.
      if (!c || (c->is_text() && c->if_text()->empty())) continue;
      if (std::optional<std::int64_t> n = unit_payload::pylon_number(e.key)) out.insert(*n);
    }
  return json(std::vector<std::int64_t>(out.begin(), out.end()));
}

// Builds one pylon entry. A null `settings` leaves the settings key out altogether, while an empty
// object writes an empty settings table; callers rely on this difference between "none given" and
// "given as empty".
kestrix::Value entry_value(const std::string& clsid, const json* settings) {
  kestrix::TableRef entry = kestrix::Table::make();
  entry->set("CLSID", kestrix::Value(clsid));
  if (settings) {
    kestrix::Value s = kestrix::value_of_json(*settings);
    // An empty object is made into an empty table explicitly, so the result does not hang on how
    // the general conversion treats {}.
    if (settings->is_object() && settings->empty()) s = kestrix::Value(kestrix::Table::make());
    entry->set("settings", std::move(s));
  }
  return kestrix::Value(entry);
}

// Returns the settings given for a pylon, or null when there were none. If the pylon appears
// twice, the later pair wins, as it does for its CLSID. The pointer leads into `settings`, so that
// list must outlive it and stay unchanged meanwhile.
const json* settings_for(const pr::Settings& settings, std::int64_t pylon) {
  const json* out = nullptr;
  for (const auto& [p, s] : settings)
    if (p == pylon) out = &s;
  return out;
}

// Takes the names of the top level only, sorted so that the reply does not depend on the order in
// which the caller wrote them.
json sorted_keys(const json& settings) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : settings.items()) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  return json(keys);
}

// The settings-written map with its pylon numbers as text, in ascending numeric order.
json written_reply(const std::map<std::int64_t, json>& written) {
  json out = json::object();
  for (const auto& [p, keys] : written) out[std::to_string(p)] = keys;
  return out;
}

// A request after parsing and judging. Entries in findings block the write unless force is set;
// entries in not_checked never block it and only reach the reply.
struct Checked {
  pr::Assignments clsids;
  pr::Settings settings;
  json findings = json::array();
  json not_checked = json::object();
};

// Parses the request and judges it against the airframe and the stores without touching the unit.
// Both kinds of findings are gathered before anything is refused, so one call reports them
// together.
Checked check(const kestrix::FlyingType& cls, const json& pylons) {
  Checked c;
  // A malformed entry throws here, before the callers look at force, so force cannot push such a
  // request through.
  std::tie(c.clsids, c.settings) = _parse_pylon_entries(pylons);
  json assignment = pr::_validate_pylon_assignments(&cls, c.clsids).first;
  auto [settings_errors, not_checked] = pr::_settings_findings(c.clsids, c.settings);
  for (json& f : assignment) c.findings.push_back(std::move(f));
  for (json& f : settings_errors) c.findings.push_back(std::move(f));
  c.not_checked = std::move(not_checked);
  return c;
}

// Each finding must carry its text under "message", since reading it as a string throws otherwise.
// No line break follows the last line.
std::string refusal_lines(const json& findings) {
  std::string out;
  for (std::size_t i = 0; i < findings.size(); ++i)
    out += (i ? "\n" : "") + std::string("  - ") + findings[i]["message"].get<std::string>();
  return out;
}

// Notes which default keys belong to a store placed without settings, for the reply only; the unit
// is not changed here. A store for which no key list comes back gets no entry.
void note_default_keys(std::map<std::int64_t, json>& written, std::int64_t pylon, const std::string& clsid) {
  if (auto keys = pr::_default_settings_keys(clsid)) written[pylon] = json(*keys);
}

// unit_id, type, pylons and coverage: the opening keys of every payload reply.
json reply_head(std::int64_t unit_id, const kestrix::FlyingType& cls, const kestrix::Table& unit, json pylons) {
  // The coverage is worked out from the unit as it stands, so callers must have finished every
  // pylon edit, settling and forced pylons included.
  json out = json::object();
  out["unit_id"] = unit_id;
  out["type"] = cls.id;
  out["pylons"] = std::move(pylons);
  out["coverage"] = unit_payload::_coverage_report(unit, cls);
  return out;
}

// settings_written, settings_validated and, where some store could not be judged, settings_not_checked.
void settings_reply(json& out, const Checked& c, const std::map<std::int64_t, json>& written) {
  out["settings_written"] = written_reply(written);
  // A "check" key marks a finding about settings. A forced call whose findings all lack it, with
  // no store left unchecked, still reports settings_validated as true.
  bool settings_forced = std::any_of(c.findings.begin(), c.findings.end(), [](const json& f) { return f.contains("check"); });
  out["settings_validated"] = c.not_checked.empty() && !settings_forced;
  if (!c.not_checked.empty()) out["settings_not_checked"] = c.not_checked;
}

json forced_reply(const std::vector<std::pair<std::int64_t, std::string>>& forced) {
  json out = json::object();
  for (const auto& [p, clsid] : forced) out[std::to_string(p)] = clsid;
  return out;
}

// Reads the table back from the unit rather than echoing the request, so a call that left
// restrictions alone still shows those in force. A unit without such a table gives {}.
json restricted_reply(const kestrix::Table& unit) {
  json out = json::object();
  const kestrix::Value* payload = unit.find("payload");
  const kestrix::Value* r = payload && payload->is_table() ? payload->table()->find("restricted") : nullptr;
  if (r && r->is_table())
    for (const kestrix::Entry& e : *r->table()) out[e.key.text_form()] = kestrix::as_json(e.value);
  return out;
}

}  // namespace

// Finds a unit by id and pairs it with its airframe's type, refusing when either is missing.
// `cannot` completes the refusal for an unknown type by naming the work that had to stop.
std::pair<kestrix::Unit, kestrix::FlyingTypeRef> _payload_unit(const kestrix::Mission& mission, std::int64_t unit_id,
                                                               std::string_view cannot) {
  const std::string id = std::to_string(unit_id);
  for (const write::GroupRecord& g : write::all_groups(mission)) {
    // Static groups are passed over, so the id of a static object ends in the "not found" refusal.
    if (g.category == "static") continue;
    for (const kestrix::Unit& unit : g.group.units()) {
      if (unit.id() != unit_id) continue;
      const kestrix::Value* type = unit.node()->find("type");
      const std::string type_text = type && type->is_text() ? *type->if_text() : "";
      // The category is tested before the type lookup, because the choice below knows two maps
      // only and would search the helicopters for anything that is not a plane.
      if (g.category != "plane" && g.category != "helicopter")
        throw WriteRefusal("Unit " + id + " (" + (type_text.empty() ? "?" : type_text) +
                           ") does not support pylons (not an aircraft?).");
      kestrix::FlyingTypeRef cls = (g.category == "plane" ? kestrix::plane_map() : kestrix::helicopter_map()).find(type_text);
      if (!cls)
        throw WriteRefusal("Unit " + id + " has no unit_type attribute; cannot " + std::string(cannot));
      return {unit, cls};
    }
  }
  throw WriteRefusal("Unit " + id + " not found in the mission.");
}

// Splits the request into a list of CLSIDs and a list of settings. Every accepted entry adds to
// the first, and to the second only if it carries a settings object. An empty CLSID is passed on
// as it is, being the request to empty that pylon. Whether a store fits the airframe is judged
// later, in check.
std::pair<pr::Assignments, pr::Settings> _parse_pylon_entries(const json& pylons) {
  pr::Assignments clsids;
  pr::Settings settings;
  if (pylons.is_null() || pylons.empty()) return {clsids, settings};
  if (!pylons.is_object()) throw WriteRefusal("pylons must be {pylon_number: CLSID or {CLSID, settings}}. Nothing was written.");
  for (const auto& [key, entry] : pylons.items()) {
    const std::int64_t pylon = whole_key(key, "pylons key");
    const std::string p = std::to_string(pylon);
    if (entry.is_string()) {
      clsids.emplace_back(pylon, entry.get<std::string>());
      continue;
    }
    if (!entry.is_object())
      throw WriteRefusal("pylon " + p + " must be a CLSID string or {\"CLSID\": \"...\", \"settings\": {...}}, not " +
                         value_text::kind_of(entry) + ". Nothing was written.");
    // Unknown keys are refused before the CLSID is looked for, so a misspelt key is named.
    // {"clsid": "..."} is reported as the stray key clsid, not as an object without a CLSID.
    std::vector<std::string> stray;
    for (const auto& [k, v] : entry.items())
      if (k != "CLSID" && k != "settings") stray.push_back(k);
    std::sort(stray.begin(), stray.end());
    if (!stray.empty())
      throw WriteRefusal("pylon " + p + ": an entry takes CLSID and settings; " + pyfmt::repr(json(stray)) + " " +
                         (stray.size() == 1 ? "is" : "are") +
                         " not one of them and would have been ignored. Nothing was written. Per-store values go "
                         "inside settings.");
    auto c = entry.find("CLSID");
    if (c == entry.end() || c->is_null())
      throw WriteRefusal("pylon " + p +
                         " was given an object with no CLSID. Nothing was written. Pass either a CLSID string, or "
                         "{\"CLSID\": \"...\", \"settings\": {...}}.");
    if (!c->is_string())
      throw WriteRefusal("pylon " + p + " CLSID must be text, not " + value_text::kind_of(*c) + ". Nothing was written.");
    clsids.emplace_back(pylon, c->get<std::string>());
    auto s = entry.find("settings");
    // Null settings count as not given, so the store's defaults apply. {} goes on to be recorded
    // as settings given: the entry then gets an empty table and no default keys are noted.
    if (s == entry.end() || s->is_null()) continue;
    if (!s->is_object())
      throw WriteRefusal("pylon " + p + " settings must be an object of per-store values; got " + value_text::kind_of(*s) + ".");
    settings.emplace_back(pylon, *s);
  }
  return {clsids, settings};
}

// Merges the request into the present payload. The launcher rules turn the current stores and the
// requested ones into a final set, and the loop then rewrites only the pylons that were requested
// or whose store differs, which is how the others keep their settings.
json set_payload(Session& session, const json& params) {
  const kestrix::Mission& mission = *session.mission;
  const std::int64_t unit_id = params["unit_id"].get<std::int64_t>();
  auto [unit, cls] = _payload_unit(mission, unit_id, "validate payload.");
  Checked c = check(*cls, params.value("pylons", json()));
  const bool force = params.value("force", false);
  if (!c.findings.empty() && !force)
    throw WriteRefusal("set_payload validation failed for unit " + std::to_string(unit_id) + " (" + type_name(cls.get()) +
                       ") -- " + std::to_string(c.findings.size()) +
                       " invalid assignment(s). Pass force=true to write anyway:\n" + refusal_lines(c.findings));
  const json restricted = params.value("restricted", json());
  // Stays unset when restricted is null, which leaves the unit's table alone. An empty object
  // makes an empty table instead, and that clears every restriction. It is built in full before
  // the unit is touched, so a bad key or value halfway through changes nothing.
  kestrix::TableRef new_restricted;
  if (!restricted.is_null()) {
    if (!restricted.is_object()) throw WriteRefusal("restricted must be {pylon_number: [CLSID, ...]}. Nothing was written.");
    new_restricted = kestrix::Table::make();
    for (const auto& [key, value] : restricted.items()) {
      const std::int64_t pylon = whole_key(key, "restricted key");
      if (!value.is_array())
        throw WriteRefusal("restricted[" + std::to_string(pylon) + "] must be an array of CLSIDs, not " + value_text::kind_of(value) +
                           ". Nothing was written.");
      kestrix::TableRef list = kestrix::Table::make();
      for (const json& item : value) list->push_back(kestrix::Value(item.is_string() ? item.get<std::string>() : item.dump()));
      new_restricted->set(kestrix::Key(pylon), kestrix::Value(list));
    }
  }

  // This function's own refusals all lie above; from here on the unit's table is edited in place.
  kestrix::Table& node = *unit.node();
  kestrix::Table* pylons = unit_payload::pylons_of(node, true);
  pr::Stores current;
  std::map<std::int64_t, kestrix::Key> keys;  // the unit's own key of each pylon
  for (const kestrix::Entry& e : *pylons) {
    std::optional<std::int64_t> n = unit_payload::pylon_number(e.key);
    // Entries whose key is not a pylon number stay out of `current`, so the loop below neither
    // rewrites nor erases them.
    if (!n) continue;
    keys.emplace(*n, e.key);
    const kestrix::Table* t = e.value.table();
    // An entry that is not a table is itself read as the CLSID; anything without a text CLSID
    // counts as an empty store.
    const kestrix::Value* clsid = t ? t->find("CLSID") : &e.value;
    current[*n] = clsid && clsid->is_text() ? *clsid->if_text() : "";
  }
  // `final_stores` is the state to reach, and `changes` lists what the rules added or removed on
  // their own account, each with the pylon that caused it.
  auto [final_stores, changes] = pr::_editor_pylon_rules(cls->id, current, c.clsids);

  // Both sets are walked because each can hold pylons the other lacks. With stores A on 1 and B on
  // 2 before, and A on 1 and C on 3 after, the walk is 1, 2, 3: pylon 1 is left alone if not
  // requested, 2 is erased and 3 is written.
  std::set<std::int64_t> walk;
  for (const auto& [p, s] : current) walk.insert(p);
  for (const auto& [p, s] : final_stores) walk.insert(p);
  std::map<std::int64_t, json> written;
  for (std::int64_t p : walk) {
    // The unit's own key is reused so that the edit meets the existing entry; a plain number is
    // used only for a pylon that had none.
    const kestrix::Key key = keys.count(p) ? keys.at(p) : kestrix::Key(p);
    auto fin = final_stores.find(p);
    if (fin == final_stores.end()) {
      pylons->erase(key);
      continue;
    }
    const std::string& store = fin->second;
    // True only when the rules left the requested store in place. If they put another one there,
    // the pylon is handled below as a change made by the rules.
    bool requested = false;
    for (const auto& [rp, rc] : c.clsids)
      if (rp == p) requested = rc == store;
    // A requested store is always written afresh, even when the same store already hangs there, so
    // its earlier settings are dropped unless given again.
    if (requested) {
      const json* s = settings_for(c.settings, p);
      pylons->set(key, entry_value(store, s));
      if (s) written[p] = sorted_keys(*s);
      else note_default_keys(written, p, store);
      continue;
    }
    auto cur = current.find(p);
    // A pylon whose store is unchanged is skipped here, which keeps its entry and settings as they
    // were.
    if (cur == current.end() || cur->second != store) {
      // A store added by the rules takes a copy of the settings of the pylon that called for it.
      // If a store given with settings on pylon 3 brings one onto pylon 7, the change for 7 names
      // 3 under because_of, so 7 gets the settings of 3 and the reply lists their keys for both.
      std::optional<std::int64_t> source;
      for (const json& ch : changes)
        if (ch["pylon"] == p && ch.contains("added")) {
          source = ch["because_of"]["pylon"].get<std::int64_t>();
          break;
        }
      const json* s = source ? settings_for(c.settings, *source) : nullptr;
      pylons->set(key, entry_value(store, s));
      if (s) written[p] = sorted_keys(*s);
      else note_default_keys(written, p, store);
    }
  }
  // Must follow the last pylon edit and precede the reply, which is read from this table.
  unit_payload::settle_pylons(*pylons);
  // Replaces the whole restriction table, so pylons missing from the new one lose theirs. It needs
  // the unit's payload table and therefore stays behind the pylons_of call.
  if (new_restricted) {
    kestrix::Value* payload = node.find("payload");
    payload->table()->set("restricted", kestrix::Value(new_restricted));
  }
  // Set even when the request named no pylon.
  session.dirty = true;

  json out = reply_head(unit_id, *cls, node, unit_payload::_pylons_as_saved(node));
  settings_reply(out, c, written);
  out["restricted"] = restricted_reply(node);
  out["editor_rules"] = changes;
  if (force && !c.findings.empty()) out["validation_warnings"] = c.findings;
  return out;
}

// Empties the pylon table and writes just the requested stores. Unlike set_payload it applies no
// launcher rules and compares nothing with the earlier stores; those are kept only as a list of
// pylon numbers for the reply.
json replace_payload(Session& session, const json& params) {
  const kestrix::Mission& mission = *session.mission;
  const std::int64_t unit_id = params["unit_id"].get<std::int64_t>();
  auto [unit, cls] = _payload_unit(mission, unit_id);
  Checked c = check(*cls, params.value("pylons", json()));
  const bool force = params.value("force", false);
  if (!c.findings.empty() && !force)
    throw WriteRefusal("replace_payload validation failed for unit " + std::to_string(unit_id) + " (" +
                       type_name(cls.get()) + ") -- " + std::to_string(c.findings.size()) +
                       " invalid assignment(s). Nothing was written; the unit keeps its payload. Pass force=true to "
                       "write anyway:\n" +
                       refusal_lines(c.findings));
  kestrix::Table& node = *unit.node();
  unit_payload::forced_for(node, *cls);  // reads the installed game: its refusal comes before any change
  kestrix::Table* pylons = unit_payload::pylons_of(node, true);
  // Must be read before the table is cleared, or the reply would show that nothing had been
  // replaced.
  json replaced = loaded_pylons(pylons);
  pylons->clear();
  std::map<std::int64_t, json> written;
  for (const auto& [p, clsid] : c.clsids) {
    // The table is already empty, so an empty CLSID needs no entry; skipping it leaves the pylon
    // bare.
    if (clsid.empty()) continue;
    const json* s = settings_for(c.settings, p);
    pylons->set(kestrix::Key(p), entry_value(clsid, s));
    if (s) written[p] = sorted_keys(*s);
    else note_default_keys(written, p, clsid);
  }
  unit_payload::settle_pylons(*pylons);
  // Comes after the requested stores so that a forced pylon prevails: a store asked for on a
  // forced pylon gives way to the forced one.
  auto forced = unit_payload::_apply_forced_pylons(node, *cls);
  session.dirty = true;

  json out = reply_head(unit_id, *cls, node, unit_payload::_pylons_as_saved(node));
  out["replaced"] = replaced;
  out["forced_pylons"] = forced_reply(forced);
  settings_reply(out, c, written);
  if (force && !c.findings.empty()) out["validation_warnings"] = c.findings;
  return out;
}

// Follows the same order as replace_payload, but takes no stores, so there are no findings and
// nothing to force.
json clear_payload(Session& session, const json& params) {
  const kestrix::Mission& mission = *session.mission;
  const std::int64_t unit_id = params["unit_id"].get<std::int64_t>();
  auto [unit, cls] = _payload_unit(mission, unit_id);
  kestrix::Table& node = *unit.node();
  unit_payload::forced_for(node, *cls);  // reads the installed game: its refusal comes before any change
  kestrix::Table* pylons = unit_payload::pylons_of(node, true);
  json cleared = loaded_pylons(pylons);
  pylons->clear();
  unit_payload::settle_pylons(*pylons);
  auto forced = unit_payload::_apply_forced_pylons(node, *cls);
  session.dirty = true;

  // Built after the forced pylons are back, from the table itself and not through
  // _pylons_as_saved, so it holds just those entries, or {} when the airframe forces none.
  json plain = json::object();
  for (const kestrix::Entry& e : *pylons) plain[e.key.text_form()] = kestrix::as_json(e.value);
  json out = reply_head(unit_id, *cls, node, std::move(plain));
  out["cleared"] = cleared;
  out["forced_pylons"] = forced_reply(forced);
  return out;
}

void register_tools(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  // Wraps a tool function so that its session is looked up from session_id first; the function
  // itself receives an open session and the full parameters.
  auto add = [&](const char* name, std::string doc, std::vector<mcp::Field> fields, json (*tool)(Session&, const json&)) {
    // The handler runs after this function has returned, so it copies the function pointer, while
    // the pool is held by reference and must outlive the server's use of the tools.
    server.add_tool(name, doc, std::move(fields), dict(), [&pool, tool](json& p) -> json {
      Session& session = pool.get(p["session_id"].get<std::string>());
      return tool(session, p);
    });
  };
  // The schema only says that a pylon's value is text or an object. What the object may hold is
  // left to _parse_pylon_entries, whose refusals name the pylon at fault.
  auto pylons_type = [] { return dict(union_of({text(), dict()})); };
  // A pylon offers the game's stores by the hundred at most.
  constexpr std::size_t kMostRestricted = 1000;
  // The default for restricted is null, not {}, because an empty object would wipe the unit's
  // restrictions on every call that leaves the parameter out.
  add("set_payload", std::string(kSetPayloadDoc) + kEntryForms + kSetPayloadTail,
      {mcp::required("session_id", text()), mcp::required("unit_id", integer()), mcp::required("pylons", pylons_type()),
       mcp::with_default("force", boolean(), false),
       mcp::with_default("restricted",
                         optional(dict(list_at_most(text(), kMostRestricted, "A pylon's restricted list", "CLSIDs",
                                                    "Nothing was written."))),
                         nullptr, "At most " + std::to_string(kMostRestricted) + " CLSIDs a pylon.")},
      &set_payload);
  add("replace_payload", std::string(kReplacePayloadDoc) + kEntryForms + kReplacePayloadTail,
      {mcp::required("session_id", text()), mcp::required("unit_id", integer()), mcp::required("pylons", pylons_type()),
       mcp::with_default("force", boolean(), false)},
      &replace_payload);
  add("clear_payload", kClearPayloadDoc, {mcp::required("session_id", text()), mcp::required("unit_id", integer())},
      &clear_payload);
}

}  // namespace wendral::tools::payload
