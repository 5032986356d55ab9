// Each trigger condition, action and rule of a mission as one line of text, with the group, unit, zone and
// dictionary references it stores named from the report's indices.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/report/report_internal.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/text/value_text.h"

namespace wendral::tools::report {

using kestrix::Table;
using kestrix::Value;

namespace {

// Text keys are the only ones that quote affects; integers, booleans and the remaining key types
// come out the same either way.
std::string key_text(const kestrix::Key& k, bool quote) {
  if (const auto* s = k.if_text()) return quote ? pyfmt::repr(*s) : *s;
  if (const auto* i = k.if_integer()) return std::to_string(*i);
  if (const auto* b = k.if_boolean()) return pyfmt::repr(*b);
  return k.text_form();
}

}  // namespace

// Nested tables recurse through quoted() and plain() back to here, so depth follows the stored
// nesting. Text is quoted at every level, both as key and as value. An empty table never enters
// the loop and gives "{}".
std::string table_repr(const Table& t) {
  std::string out = "{";
  bool first = true;
  for (const auto& e : t) {
    if (!first) out += ", ";
    first = false;
    out += key_text(e.key, true) + ": " + quoted(&e.value);
  }
  return out + "}";
}

// Null and nil share one output, so a missing entry and a stored nil cannot be told apart in the
// result. The table form is tried only after value_text::printed has declined, and a value that
// neither handles also falls back to the none text.
std::string plain(const Value* v) {
  if (!v || v->is_nil()) return pyfmt::repr_none();
  if (std::optional<std::string> printed = value_text::printed(*v)) return *printed;
  if (const Table* t = v->table()) return table_repr(*t);
  return pyfmt::repr_none();
}

// This differs from plain() only when the value itself is text. Text inside a table is quoted by
// either function, because table_repr calls this one for every entry.
std::string quoted(const Value* v) {
  if (v && v->if_text()) return pyfmt::repr(*v->if_text());
  return plain(v);
}

// The empty string counts as blank too.
bool is_blank(const std::string& s) { return pystr::strip_ascii(s).empty(); }


namespace {

// Python's int() of a stored value, or its error.
std::int64_t to_int(const Value* v) {
  // Callers rule out absent references first, so an exception here means something is stored but
  // cannot be read as a number. Nothing in this file catches it: one such reference ends the
  // decoding of the whole rule.
  if (auto n = read_id(v)) return *n;
  if (v && v->if_text()) throw std::runtime_error("invalid literal for int() with base 10: " + quoted(v));
  if (v && v->is_real()) throw std::runtime_error("cannot convert float " + plain(v) + " to integer");
  // Reached by whatever is neither readable as an id, nor text, nor a real, a table included.
  throw std::runtime_error("int() argument must be a string, a bytes-like object or a real number, not 'dict'");
}

// The word brings its own trailing space. With id 12 indexed as Alpha the result is group 12
// "Alpha"; with no entry it is group 12 (MISSING).
std::string found_or_missing(const char* word, std::int64_t id,
                             const std::unordered_map<std::int64_t, std::string>& index) {
  auto it = index.find(id);
  // An id that is indexed under an empty name is reported as missing as well, so the index has to
  // hold non-empty names for ids that exist.
  if (it != index.end() && !it->second.empty()) return std::string(word) + std::to_string(id) + " \"" + it->second + "\"";
  return std::string(word) + std::to_string(id) + " (MISSING)";
}

}  // namespace

// The limit n includes the three dots. With n = 5, "abcdefg" has 7 code points, so 2 are kept and
// the result is "ab...", while "abcde" comes back unchanged.
std::string _trunc(const std::string& s, std::size_t n) {
  // Code points are counted as the bytes that do not continue a sequence.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= n) return s;
  // Below 3 the subtraction would wrap round, as n is unsigned, so nothing is kept and the result
  // is the dots alone.
  const std::size_t keep = n >= 3 ? n - 3 : 0;
  // starts[keep] exists because more than n code points were found and keep never exceeds n.
  // Cutting at the start of a code point means no UTF-8 sequence is split.
  return s.substr(0, starts[keep]) + "...";
}

// Text that begins with DictKey_ is replaced by its entry in the DEFAULT dictionary; any other
// value is printed as it stands. Both results are shortened by _trunc with its default limit.
std::string _resolve_text(const kestrix::Mission& m, const Value* key) {
  if (!key || key->is_nil()) return "";
  // rfind with position 0 can match only at the beginning, which makes it a prefix test that does
  // not search the rest of the text.
  if (const auto* s = key->if_text(); s && s->rfind("DictKey_", 0) == 0) {
    const kestrix::TableRef* t = m.archive.dictionaries.find(std::string("DEFAULT"));
    // A key that cannot be resolved, because the dictionary or the entry is missing or the entry
    // is empty, gives an empty text and not the key itself.
    if (!t || !*t) return "";
    const Value* v = (*t)->find(*s);
    if (kestrix::empty_or_false(v)) return "";
    return _trunc(plain(v));
  }
  return _trunc(plain(key));
}

// The result has either no elements, when there is no table, or exactly two, taken from integer
// keys 1 and 2. A missing slot becomes a default Value so that the other keeps its position.
// Callers need to test only for empty before they take the first element.
std::vector<Value> _ai_pair(const Value* ai) {
  if (!ai) return {};
  const Table* t = ai->table();
  if (!t) return {};
  const Value* a = t->find(std::int64_t{1});
  const Value* b = t->find(std::int64_t{2});
  return {a ? *a : Value(), b ? *b : Value()};
}

// Unlike _ru_id and _rz_id this has no branch for a stored name, so text that read_id cannot turn
// into a number makes to_int throw.
std::string _rg(const Indices& idx, const Value* gid) {
  if (absent_ref(gid)) return "group(" + pyfmt::repr_none() + ")";
  return found_or_missing("group ", to_int(gid), idx.gidx);
}

std::string _ru_id(const Indices& idx, const Value* uid) {
  if (absent_ref(uid)) return "unit(" + pyfmt::repr_none() + ")";
  // This test has to come before to_int, which would throw for a name. It also guards the
  // dereference of if_text().
  if (stored_as_name(uid)) return "unit \"" + *uid->if_text() + "\" (a NAME -- DCS reads a unit id here)";
  return found_or_missing("unit ", to_int(uid), idx.uidx_id);
}

// Follows the same order as _ru_id: absent, then name, then number looked up in the index. Only
// the last step can throw.
std::string _rz_id(const Indices& idx, const Value* zid) {
  if (absent_ref(zid)) return "zone(" + pyfmt::repr_none() + ")";
  if (stored_as_name(zid)) return "zone \"" + *zid->if_text() + "\" (a NAME -- DCS reads a zone id here)";
  return found_or_missing("zone ", to_int(zid), idx.zidx_id);
}

// The comma belongs to the result because the seconds are optional. The picture forms put this
// place directly after the file, so with 10 seconds the text reads file=a.png, 10s) and without
// them file=a.png) with no stray comma.
std::string _pic_secs(const Table& act) {
  const Value* s = act.find("seconds");
  if (!s) return "";
  return ", " + plain(s) + "s";
}

// ---- the rows ----

namespace {

// Each kind selects one case in place_value. A new kind needs its case there, or it prints as a
// question mark.
enum class P { Key, Else, Or, GroupRef, UnitRef, ZoneRef, Text, Script, TaskGroup, PicSecs, TxZone };

// One argument of a row: how to obtain it and from which key of the record. The reference kinds,
// PicSecs and TxZone leave key null, because their cases read fixed keys such as "group" or
// "seconds".
struct Place {
  P kind;
  const char* key = nullptr;
  const char* key2 = nullptr;  // Else: the second key
  std::int64_t dflt = 0;       // Or: the number standing in for a missing key
};

// The form uses {} for a value printed by plain() and {!r} for one printed by quoted(). Places are
// used up from left to right, so their order and number must match the placeholders.
struct Row {
  const char* form;
  std::vector<Place> places;
};

Place K(const char* k) { return {P::Key, k}; }
Place E(const char* a, const char* b) { return {P::Else, a, b}; }
// The nullptr fills key2 so that d lands in dflt; the members are initialized in the order they
// are declared.
Place O(const char* k, std::int64_t d) { return {P::Or, k, nullptr, d}; }
// The default key suits the message actions; the radio item actions pass "radiotext" instead.
Place T(const char* k = "text") { return {P::Text, k}; }
const Place G{P::GroupRef}, U{P::UnitRef}, Z{P::ZoneRef}, PIC{P::PicSecs};

// Looked up by the predicate stored in a condition. Several predicates may share a form, as the
// higher and more altitude rows do. A predicate that has no row is still reported, by its bare
// name. For group 7 named Tanks with no percent stored, c_group_life_less gives group 7 "Tanks"
// life < ?%.
const std::unordered_map<std::string, Row>& condition_rows() {
  // Built once, on the first call, and shared by all later ones. Callers get a const reference,
  // and the rows keep pointers to string literals, which live as long as the program.
  static const std::unordered_map<std::string, Row> rows = {
      {"c_time_after", {"time >= {}s", {K("seconds")}}},
      {"c_time_before", {"time < {}s", {K("seconds")}}},
      {"c_time_since_flag", {"time_since_flag({}) >= {}s", {K("flag"), K("seconds")}}},
      {"c_flag_is_true", {"flag({}) is true", {K("flag")}}},
      {"c_flag_is_false", {"flag({}) is false", {K("flag")}}},
      {"c_flag_equals", {"flag({}) == {}", {K("flag"), K("value")}}},
      {"c_flag_less", {"flag({}) < {}", {K("flag"), K("value")}}},
      {"c_flag_more", {"flag({}) > {}", {K("flag"), K("value")}}},
      {"c_flag_equals_flag", {"flag({}) == flag({})", {K("flag"), K("flag2")}}},
      {"c_flag_less_flag", {"flag({}) < flag({})", {K("flag"), K("flag2")}}},
      {"c_group_dead", {"{} dead", {G}}},
      {"c_group_alive", {"{} alive", {G}}},
      {"c_group_life_less", {"{} life < {}%", {G, K("percent")}}},
      {"c_unit_alive", {"{} alive", {U}}},
      {"c_unit_dead", {"{} dead", {U}}},
      {"c_unit_damaged", {"{} damaged", {U}}},
      {"c_unit_life_less", {"{} life < {}%", {U, K("percent")}}},
      {"c_part_of_group_in_zone", {"part of {} in {}", {G, Z}}},
      {"c_all_of_group_in_zone", {"all of {} in {}", {G, Z}}},
      {"c_part_of_group_out_zone", {"part of {} outside {}", {G, Z}}},
      {"c_all_of_group_out_zone", {"all of {} outside {}", {G, Z}}},
      {"c_unit_in_zone", {"{} in {}", {U, Z}}},
      {"c_unit_out_zone", {"{} outside {}", {U, Z}}},
      {"c_unit_in_zone_unit", {"{} in moving zone of unit {}", {U, K("zoneunit")}}},
      {"c_unit_out_zone_unit", {"{} outside moving zone of unit {}", {U, K("zoneunit")}}},
      {"c_all_of_coalition_in_zone", {"all of coalition {} in {}", {K("coalitionlist"), Z}}},
      {"c_all_of_coalition_out_zone", {"all of coalition {} outside {}", {K("coalitionlist"), Z}}},
      {"c_part_of_coalition_in_zone", {"part of coalition {} in {}", {K("coalitionlist"), Z}}},
      {"c_part_of_coalition_out_zone", {"part of coalition {} outside {}", {K("coalitionlist"), Z}}},
      {"c_unit_altitude_higher", {"{} altitude > {}m", {U, K("altitude")}}},
      {"c_unit_altitude_more", {"{} altitude > {}m", {U, K("altitude")}}},
      {"c_unit_altitude_lower", {"{} altitude < {}m", {U, K("altitude")}}},
      {"c_unit_altitude_less", {"{} altitude < {}m", {U, K("altitude")}}},
      {"c_unit_altitude_higher_AGL", {"{} AGL altitude > {}m", {U, K("altitude")}}},
      {"c_unit_altitude_lower_AGL", {"{} AGL altitude < {}m", {U, K("altitude")}}},
      {"c_unit_speed_higher", {"{} speed > {}m/s", {U, K("speedU")}}},
      {"c_unit_speed_lower", {"{} speed < {}m/s", {U, K("speedU")}}},
      {"c_unit_vertical_speed",
       {"{} vert_speed in [{}, {}]", {U, K("min_unit_vertical_speed"), K("max_unit_vertical_speed")}}},
      {"c_unit_bank", {"{} bank in [{}, {}]", {U, K("min_unit_bank"), K("max_unit_bank")}}},
      {"c_unit_pitch", {"{} pitch in [{}, {}]", {U, K("min_unit_pitch"), K("max_unit_pitch")}}},
      {"c_unit_heading", {"{} heading in [{}, {}]", {U, K("min_unit_heading"), K("max_unit_heading")}}},
      {"c_bomb_in_zone", {"bomb in {}", {Z}}},
      {"c_missile_in_zone", {"missile in {}", {Z}}},
      {"c_signal_flare_in_zone", {"signal_flare in {}", {Z}}},
      {"c_cargo_unhooked_in_zone", {"cargo {} unhooked in {}", {K("cargo"), Z}}},
      {"c_dead_zone", {"dead in {}", {Z}}},
      {"c_map_obj_is_dead", {"map_object dead in {}", {Z}}},
      {"c_coalition_has_airdrome", {"coalition {} has airdrome {}", {K("coalitionlist"), E("airdromelist", "airdromeId")}}},
      {"c_coalition_has_helipad", {"coalition {} has helipad {}", {K("coalitionlist"), E("helipadlist", "helipadId")}}},
      {"c_mission_score_higher", {"mission score {} > {}", {K("coalitionlist"), K("score")}}},
      {"c_mission_score_lower", {"mission score {} < {}", {K("coalitionlist"), K("score")}}},
      {"c_player_score_less", {"player score < {}", {E("scores", "score")}}},
      {"c_player_score_more", {"player score > {}", {E("scores", "score")}}},
      {"c_random_less", {"random({}%)", {E("percent", "chance")}}},
      {"or", {"OR", {}}},
      {"c_argument_in_range", {"argument {} in [{}, {}]", {K("argument"), K("_min"), K("_max")}}},
      {"c_cockpit_highlight_visible", {"cockpit highlight {} visible", {K("highlight_id")}}},
      {"c_cockpit_param_equal_to", {"cockpit param {} == {}", {K("cockpit_param"), K("value_text")}}},
      {"c_cockpit_param_is_equal_to_another",
       {"cockpit param {} == param {}", {K("cockpit_param"), K("cockpit_param2")}}},
      {"c_cockpit_param_in_range", {"cockpit param {} in range", {K("cockpit_param")}}},
      {"c_indication_txt_equal_to", {"cockpit indicator {} == {!r}", {K("indicator_id"), K("element_value")}}},
  };
  return rows;
}

// Works like condition_rows, for actions. O places supply a number where the key is missing:
// a_inc_flag without a value shows +1, and a_set_flag_random without bounds shows [0-100]. A K
// place under {!r} shows a missing key as a quoted question mark, as in EndMission(winner='?').
const std::unordered_map<std::string, Row>& action_rows() {
  static const std::unordered_map<std::string, Row> rows = {
      {"a_out_text_delay", {"MessageToAll: {!r}", {T()}}},
      {"a_out_text_delay_s", {"MessageToCoalition({}): {!r}", {K("coalitionlist"), T()}}},
      {"a_out_text_delay_c", {"MessageToCountry({}): {!r}", {K("countrylist"), T()}}},
      {"a_out_text_delay_u", {"MessageToUnit({}): {!r}", {U, T()}}},
      {"a_out_text_delay_g", {"MessageToGroup({}): {!r}", {G, T()}}},
      {"a_set_flag", {"SetFlag({})", {K("flag")}}},
      {"a_clear_flag", {"ClearFlag({})", {K("flag")}}},
      {"a_inc_flag", {"IncreaseFlag({}, +{})", {K("flag"), O("value", 1)}}},
      {"a_dec_flag", {"DecreaseFlag({}, -{})", {K("flag"), O("value", 1)}}},
      {"a_set_flag_value", {"SetFlagValue({} = {})", {K("flag"), O("value", 0)}}},
      {"a_set_flag_random", {"SetFlagRandom({}, [{}-{}])", {K("flag"), O("min_value", 0), O("max_value", 100)}}},
      {"a_do_script", {"DoScript: {!r}", {{P::Script, "text"}}}},
      {"a_do_script_file", {"DoScriptFile({})", {K("file")}}},
      {"a_end_mission", {"EndMission(winner={!r})", {K("winner")}}},
      {"a_load_mission", {"LoadMission({})", {K("file")}}},
      {"a_set_mission_result", {"SetMissionResult(score={}, side={!r})", {K("score"), K("side")}}},
      {"a_activate_group", {"ActivateGroup({})", {G}}},
      {"a_deactivate_group", {"DeactivateGroup({})", {G}}},
      {"a_group_off", {"GroupAIOff({})", {G}}},
      {"a_group_on", {"GroupAIOn({})", {G}}},
      {"a_group_stop", {"GroupStop({})", {G}}},
      {"a_group_resume", {"GroupResume({})", {G}}},
      {"a_unit_off", {"UnitAIOff({})", {U}}},
      {"a_unit_on", {"UnitAIOn({})", {U}}},
      {"a_unit_emission_off", {"UnitEmissionOff({})", {U}}},
      {"a_unit_emission_on", {"UnitEmissionOn({})", {U}}},
      {"a_ai_task", {"AITaskPush({})", {{P::TaskGroup, "ai_task"}}}},
      {"a_set_ai_task", {"AITaskSet({})", {{P::TaskGroup, "set_ai_task"}}}},
      {"a_fall_in_template", {"FallInTemplate({}, tpl={!r})", {G, K("template")}}},
      {"a_set_internal_cargo", {"SetInternalCargo({}kg)", {K("cargo_mass")}}},
      {"a_explosion", {"Explosion(zone={}, vol={})", {Z, K("volume")}}},
      {"a_explosion_marker", {"ExplodeWPMarker(zone={})", {Z}}},
      {"a_explosion_unit", {"ExplodeUnit({})", {U}}},
      {"a_explosion_marker_unit", {"ExplodeWPMarkerOnUnit({})", {U}}},
      {"a_illumination_bomb", {"IlluminatingBomb(zone={})", {Z}}},
      {"a_signal_flare", {"SignalFlare(zone={}, color={})", {Z, O("color", 0)}}},
      {"a_signal_flare_unit", {"SignalFlareOnUnit({}, color={})", {U, O("color", 0)}}},
      {"a_scenery_destruction_zone", {"SceneryDestructionZone(zone={})", {Z}}},
      {"a_zone_increment_resize", {"ZoneIncrementResize(zone={}, +{}m)", {Z, K("meters")}}},
      {"a_remove_scene_objects", {"RemoveSceneObjects(zone={})", {Z}}},
      {"a_mark_to_all", {"MarkToAll(zone={}, text={!r})", {Z, T()}}},
      {"a_mark_to_coalition", {"MarkToCoalition({}, zone={})", {K("coalitionlist"), Z}}},
      {"a_mark_to_group", {"MarkToGroup({}, zone={})", {G, Z}}},
      {"a_add_radio_item", {"AddRadioItem({!r}, flag={})", {T("radiotext"), O("flag", 1)}}},
      {"a_add_radio_item_for_coalition",
       {"AddRadioItemForCoalition({}, {!r})", {K("coalitionlist"), T("radiotext")}}},
      {"a_add_radio_item_for_group", {"AddRadioItemForGroup({}, {!r})", {G, T("radiotext")}}},
      {"a_remove_radio_item", {"RemoveRadioItem({!r})", {T("radiotext")}}},
      {"a_remove_radio_item_for_coalition", {"RemoveRadioItemForCoalition({})", {K("coalitionlist")}}},
      {"a_remove_radio_item_for_group", {"RemoveRadioItemForGroup({})", {G}}},
      {"a_out_sound", {"SoundToAll(file={})", {K("file")}}},
      {"a_out_sound_s", {"SoundToCoalition({}, file={})", {K("coalitionlist"), K("file")}}},
      {"a_out_sound_c", {"SoundToCountry({}, file={})", {K("countrylist"), K("file")}}},
      {"a_out_sound_g", {"SoundToGroup({}, file={})", {G, K("file")}}},
      {"a_out_sound_u", {"SoundToUnit({}, file={})", {U, K("file")}}},
      {"a_out_picture", {"PictureToAll(file={}{})", {K("file"), PIC}}},
      {"a_out_picture_s", {"PictureToCoalition({}, file={}{})", {K("coalitionlist"), K("file"), PIC}}},
      {"a_out_picture_c", {"PictureToCountry({}, file={}{})", {K("countrylist"), K("file"), PIC}}},
      {"a_out_picture_g", {"PictureToGroup({}, file={}{})", {G, K("file"), PIC}}},
      {"a_out_picture_u", {"PictureToUnit({}, file={}{})", {U, K("file"), PIC}}},
      {"a_radio_transmission", {"RadioTransmission(file={}, zone={})", {K("file"), {P::TxZone}}}},
  };
  return rows;
}

// Stands for a key the record does not have, so that a gap in the mission data stays visible in
// the line.
const Value QMARK = Value("?");

// The value one place fills in: a stored value, or a text made for it.
Value place_value(const Place& p, const Table& rec, const kestrix::Mission& m, const Indices& idx) {
  switch (p.kind) {
    case P::Key: {
      const Value* v = rec.find(p.key);
      // Only a missing key gives the question mark; whatever is stored is handed on unchanged,
      // even if it is false or an empty text.
      return v ? *v : QMARK;
    }
    case P::Else: {
      // Presence decides, not content: an empty or false value under the first key still wins over
      // the second key.
      if (const Value* v = rec.find(p.key)) return *v;
      if (const Value* v = rec.find(p.key2)) return *v;
      return QMARK;
    }
    case P::Or: {
      const Value* v = rec.find(p.key);
      // The default applies only when the key is missing, so a stored 0 is shown as 0 and not as
      // the default.
      return v ? *v : Value(p.dflt);
    }
    case P::GroupRef:
      return Value(_rg(idx, rec.find("group")));
    case P::UnitRef:
      return Value(_ru_id(idx, rec.find("unit")));
    case P::ZoneRef:
      return Value(_rz_id(idx, rec.find("zone")));
    case P::Text: {
      const Value* v = rec.find(p.key);
      // Checked here as well as in _resolve_text, because that function would print a stored false
      // as a word. Under {!r} the empty text shows as a pair of quotes.
      if (kestrix::empty_or_false(v)) return Value("");
      return Value(_resolve_text(m, v));
    }
    case P::Script: {
      const Value* v = rec.find(p.key);
      // Scripts are not looked up in the dictionary, so a DictKey_ text would show as the key.
      // With the limit of 40, a script of 41 or more code points keeps its first 37 and the dots.
      return Value(_trunc(v ? plain(v) : "", 40));
    }
    case P::TaskGroup: {
      // The first slot of the pair is read as the group id; the second is not used here. The
      // vector needs a name because _rg receives a pointer into it.
      std::vector<Value> pair = _ai_pair(rec.find(p.key));
      return Value(_rg(idx, pair.empty() ? nullptr : &pair.front()));
    }
    case P::PicSecs:
      return Value(_pic_secs(rec));
    case P::TxZone: {
      const Value* z = rec.find("zone");
      // A transmission without a zone gets its own wording in place of the usual absent zone text,
      // so this test must come before _rz_id.
      if (kestrix::empty_or_false(z)) return Value("(none -- not heard)");
      return Value(_rz_id(idx, z));
    }
  }
  // Every case above returns, so this is reached only by a kind that has none. Leaving out a
  // default label lets compilers warn about a forgotten enumerator.
  return QMARK;
}

// All values are made first, then the form is scanned once. Filled-in text is never scanned again,
// so a message or table that itself contains {} cannot use up a later place.
std::string fill(const Row& row, const Table& rec, const kestrix::Mission& m, const Indices& idx) {
  std::vector<Value> values;
  values.reserve(row.places.size());
  for (const Place& p : row.places) values.push_back(place_value(p, rec, m, idx));
  std::string out;
  std::size_t next = 0;
  const std::string form = row.form;
  for (std::size_t i = 0; i < form.size();) {
    // compare() clamps its length at the end of the form, so these tests are valid on the last
    // characters too; a shorter remainder just does not match.
    if (form.compare(i, 2, "{}") == 0) {
      // A placeholder with no place left prints nothing, and surplus places are ignored. A
      // mismatch between form and places therefore shows up only in the text, not as an error.
      out += next < values.size() ? plain(&values[next++]) : "";
      i += 2;
    } else if (form.compare(i, 4, "{!r}") == 0) {
      out += next < values.size() ? quoted(&values[next++]) : "";
      i += 4;
    } else {
      out += form[i++];
    }
  }
  return out;
}

// Shared by conditions and actions, which differ only in the row table and the word used in the
// error. The result falls back in steps: the filled form, then the bare predicate when no row
// matches, then the whole table when the predicate is missing or empty.
std::string decode(const Value& record, const std::unordered_map<std::string, Row>& rows,
                   const kestrix::Mission& m, const Indices& idx, const char* what) {
  const Table* rec = record.table();
  if (!rec) throw std::runtime_error(std::string(what) + " is not a table: " + quoted(&record));
  const Value* pv = rec->find("predicate");
  // A predicate that is not text is printed first, so it can still be looked up or shown.
  const std::string pred = pv && pv->if_text() ? *pv->if_text() : (pv ? plain(pv) : "");
  auto it = rows.find(pred);
  if (it != rows.end()) return fill(it->second, *rec, m, idx);
  if (!pred.empty()) return pred;
  return table_repr(*rec);
}

}  // namespace

// Throws when the condition is not a table or holds a reference that to_int refuses.
std::string _decode_condition(const Value& cond, const kestrix::Mission& m, const Indices& idx) {
  return decode(cond, condition_rows(), m, idx, "condition");
}

std::string _decode_action(const Value& act, const kestrix::Mission& m, const Indices& idx) {
  return decode(act, action_rows(), m, idx, "action");
}

// A rule commented Start, with predicate triggerOnce, one c_flag_is_true condition on flag 3 and
// no actions gives [Start] ONCE: WHEN flag(3) is true THEN (no actions).
std::string _decode_rule(const Value& rule, const kestrix::Mission& m, const Indices& idx) {
  const Table* r = rule.table();
  if (!r) throw std::runtime_error("rule is not a table: " + quoted(&rule));
  // The keys must match the stored predicates letter for letter, including the spelling of
  // triggerContinious; a changed key would no longer be found and the full predicate would print.
  static const std::unordered_map<std::string, std::string> labels = {
      {"triggerOnce", "ONCE"}, {"triggerContinious", "CONT"}, {"triggerStart", "START"}};
  const Value* pv = r->find("predicate");
  std::string kind = pv ? plain(pv) : "?";
  // Kinds without a label keep their stored name, and a rule without a predicate shows a question
  // mark.
  if (auto it = labels.find(kind); it != labels.end()) kind = it->second;
  const Value* comment = r->find("comment");
  std::vector<std::string> conds, acts;
  // Conditions and actions are listed in the order _ordered returns them, and a condition that
  // throws stops the rule before its actions are decoded.
  for (const Value& c : ed_triggers::_ordered(r->find("rules"))) conds.push_back(_decode_condition(c, m, idx));
  for (const Value& a : ed_triggers::_ordered(r->find("actions"))) acts.push_back(_decode_action(a, m, idx));
  auto join = [](const std::vector<std::string>& parts, const char* sep, const char* none) {
    // An empty list gives the caller's wording, so a rule without conditions reads WHEN (always)
    // and the line keeps both halves.
    if (parts.empty()) return std::string(none);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
    return out;
  };
  // An empty or false comment drops the brackets too, so the line then starts with the kind.
  const std::string prefix = kestrix::empty_or_false(comment) ? "" : "[" + plain(comment) + "] ";
  return prefix + kind + ": WHEN " + join(conds, " AND ", "(always)") + " THEN " + join(acts, ", ", "(no actions)");
}

}  // namespace wendral::tools::report
