// The aircraft radio tools: preset channels of a flying unit and a flight's intra-flight frequency.
#include "wendral/tools/payload/radio.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/mission/groups/flight_skill.h"
#include "wendral/mission/groups/group_frequency.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/value_text.h"
#include "wendral/tools/groups/write_units.h"

namespace wendral::tools::radio {

namespace gf = group_frequency;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Falls back to empty text for a unit or group without a name, so results and refusals can be
// built without a check for a missing name.
std::string shown(const Table& node) { return kestrix::shown_name(node).value_or(""); }

// Null both when the unit has no Radio entry and when that entry is not a table, so callers test
// one pointer. The table returned is the unit's own, not a copy: a write through it changes the
// mission.
Table* radio_block(const Table& unit) {
  const Value* block = unit.find("Radio");
  return block ? block->table() : nullptr;
}

// The whole-number keys of a table, ascending.
std::vector<std::int64_t> whole_keys(const Table* table) {
  // A null table gives an empty list, which lets callers pass the result of radio_block or
  // channels_of straight in. Keys that are not integers are skipped: a table keyed 2, "name", 1
  // gives 1, 2.
  std::vector<std::int64_t> out;
  if (table)
    for (const kestrix::Entry& e : *table)
      if (const std::int64_t* k = e.key.if_integer()) out.push_back(*k);
  std::sort(out.begin(), out.end());
  return out;
}

// Writes the ids a refusal offers as valid: 1 and 2 become "[1, 2]", and an empty list becomes
// "[]".
std::string list_text(const std::vector<std::int64_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]";
}

// Null when the radio record has no channels entry or holds something other than a table there.
// Like radio_block it hands back the stored table, through which the setting tools write.
Table* channels_of(const Table& radio) {
  const Value* c = radio.find("channels");
  return c ? c->table() : nullptr;
}

// A channel's frequency as held: a number stays the number it is.
json held(const Value* v) { return v ? kestrix::as_json(*v) : json(nullptr); }

// The channels of a radio record as decimal-text keys in ascending numeric order.
json channel_map(const Table& radio) {
  json out = json::object();
  const Table* channels = channels_of(radio);
  // channels may be null here, but whole_keys then returns nothing and the loop body that
  // dereferences it does not run. Since the keys come from the table itself, the lookup finds an
  // entry for each of them.
  for (std::int64_t c : whole_keys(channels)) out[std::to_string(c)] = held(channels->find(c));
  return out;
}

// Written as a negated comparison so that NaN is refused along with zero and negatives: NaN > 0 is
// false, whereas a test for f <= 0 would let NaN through.
void refuse_non_positive(double f) {
  if (!(f > 0)) throw RadioRefusal("frequency_mhz must be > 0, got " + pyfmt::repr(f));
}

// The warning checks return an empty optional when they have nothing to say, so callers pass each
// result in without testing it. The prefix is used by set_radio_presets to name the channel a
// warning belongs to.
void add(json& warnings, const std::optional<std::string>& w, const std::string& prefix = "") {
  if (w) warnings.push_back(prefix + *w);
}

// The default radio block a write puts on a unit that has none, taken off again when the write is refused.
struct DefaultRadioGuard {
  Table& unit;
  // Recorded at construction, so the guard has to be created before _ensure_radio_initialized
  // runs; created after it, the guard would take the new default block for one the unit already
  // had and leave it behind on a refusal.
  const bool had;
  // Set by the tool once its last check has passed. Until then, leaving the scope by an exception
  // undoes the default block.
  bool done = false;
  explicit DefaultRadioGuard(Table& u) : unit(u), had(u.find("Radio") != nullptr) {}
  // Not copyable: a copy would carry its own done flag and could erase the block after the
  // original had been marked done.
  DefaultRadioGuard(const DefaultRadioGuard&) = delete;
  DefaultRadioGuard& operator=(const DefaultRadioGuard&) = delete;
  ~DefaultRadioGuard() {
    // Runs during unwinding when a check throws. A block that was there beforehand is left alone,
    // even if it is not a table, because had looks only at whether the entry exists.
    if (!done && !had) unit.erase("Radio");
  }
};

// The channel write both one-channel tools share, after the frequency check.
json set_one_channel(SessionManager& pool, const json& p, std::int64_t radio_id, std::int64_t channel) {
  // The radio and channel come in as arguments, not from p, so that set_default_preset_channel can
  // fix both at 1 while its callers send neither. The frequency is checked first, before the
  // session is looked up.
  const double f = p.at("frequency_mhz").get<double>();
  refuse_non_positive(f);
  Session& session = pool.get(p.at("session_id").get<std::string>());
  const std::int64_t unit_id = p.at("unit_id").get<std::int64_t>();
  kestrix::Unit unit = _resolve_flying_unit(*session.mission, unit_id);
  Table& node = *unit.node();
  // Comes before the guard and the default block, so a frequency refused here has nothing to undo.
  gf::refuse_out_of_reach(kestrix::text_field(node, "type").value_or(""), f);
  DefaultRadioGuard guard(node);
  // Must precede the two checks below: a unit with no block yet is then judged by the default
  // radios it is given, not refused for lacking them.
  gf::_ensure_radio_initialized(node);
  _check_has_radio(node);
  Table& radio = _validate_radio_id(node, radio_id);
  _validate_channel(radio, channel, radio_id, shown(node));
  // The last refusal is behind us, so a default block added above now stays. Any new check that
  // can refuse belongs before this line, or its refusal would leave the block on the unit.
  guard.done = true;
  // The dereference relies on _validate_channel, which throws when the radio has no channels
  // table.
  Table& channels = *channels_of(radio);
  // Has to be read before the write below, or the result would report the new frequency as the
  // previous one.
  const json previous = held(channels.find(channel));
  // Replaces the value of an existing key: the channel was checked to be in the table, so this
  // write does not add channels to a radio.
  channels.set(channel, Value(f));
  session.dirty = true;
  json warnings = json::array();
  // The warnings are gathered after the write and do not stop it; a frequency or unit that must be
  // turned down has to be refused above.
  add(warnings, gf::_ai_warning(node));
  add(warnings, gf::_ed_band_warning(kestrix::text_field(node, "type").value_or(""), radio_id, f));
  add(warnings, gf::_maybe_clobber_warning(*session.mission, node, radio_id, channel));
  json out = json::object();
  out["unit_id"] = unit_id;
  out["unit_name"] = shown(node);
  out["radio_id"] = radio_id;
  out["channel"] = channel;
  out["frequency_mhz"] = f;
  out["previous_frequency_mhz"] = previous;
  out["warnings"] = warnings;
  return out;
}

// Shared opening of the refusals for a bad key and a bad value in presets; the specific cause is
// appended after the colon.
const std::string kPresetsParse =
    "presets keys must be integer channel numbers and values must be numeric frequencies (MHz). Parsing error: ";

// A presets key as a channel number: decimal digits with an optional sign, blanks around them allowed.
std::int64_t read_channel_key(const std::string& key) {
  // Blanks are stripped for reading, but the refusal below quotes the key as the caller sent it.
  const std::string t = pystr::strip(key);
  std::int64_t value = 0;
  // std::from_chars takes a leading minus but not a plus, so the plus is stepped over by hand. For
  // "+5" parsing begins at the 5; the empty test keeps t[0] from being read on an empty text.
  const char* begin = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
  const char* end = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text must be used up: "12a" stops at the a and "1.5" at the point, so both are
  // refused. A lone "+" leaves begin equal to end, and a number beyond 64 bits sets ec.
  if (t.empty() || begin == end || ec != std::errc() || ptr != end)
    throw RadioRefusal(kPresetsParse + "the channel " + pyfmt::repr(key) + " is not a whole number");
  return value;
}

// A presets value as a frequency: a number, or a text holding one. True, false and non-finite values are no
// frequencies.
double read_frequency_value(const json& v) {
  if (v.is_boolean()) throw RadioRefusal(kPresetsParse + "a boolean is not a frequency: " + pyfmt::repr(v));
  double f = 0;
  if (v.is_number()) {
    f = v.get<double>();
  } else if (v.is_string()) {
    const std::string t = pystr::strip(v.get<std::string>());
    char* end = nullptr;
    // strtod reports through end where it stopped reading. For empty text it is not called and end
    // stays null, which is why the next test checks for empty first.
    f = t.empty() ? 0 : std::strtod(t.c_str(), &end);
    // A partly numeric text is refused: "251.0 MHz" stops after 251.0, short of the end. Blanks
    // around the number were stripped already, so " 251.0 " is accepted.
    if (t.empty() || end != t.c_str() + t.size())
      throw RadioRefusal(kPresetsParse + "could not convert string to a number: " + pyfmt::repr(v.get<std::string>()));
  } else {
    throw RadioRefusal(kPresetsParse + value_text::with_article(value_text::kind_of(v)) + " is not a frequency: " + pyfmt::repr(v));
  }
  // Needed for texts too, since strtod accepts "inf" and "nan" and turns an overflowing "1e999"
  // into infinity. Zero and negative values pass here; set_radio_presets refuses them later, where
  // it can name the channel.
  if (!std::isfinite(f)) throw RadioRefusal(kPresetsParse + "the frequency " + pyfmt::repr(v) + " is not a finite number");
  return f;
}

// These texts are handed to add_tool as the tools' descriptions. They name argument and result
// keys, so a key renamed in a tool's code must be renamed here as well.
constexpr const char* kListRadiosDoc =
    "Return the radio configuration of one aircraft unit: which radios it has (by radio_id), how many preset "
    "channels each has and the frequency (MHz) each channel holds.\n\n"
    "Returns unit_id, unit_name, aircraft_type, has_panel_radio, is_client_or_player, radios (each radio_id, "
    "channel_count, channels) and warnings. has_panel_radio is true when the airframe supports configurable preset "
    "channels; when false, radios is empty and a warning explains. is_client_or_player is true when the presets "
    "take effect in the game; an AI unit's presets are stored in the mission but ignored when it runs.\n\n"
    "Call it before set_radio_presets to confirm the valid radio ids and channel numbers of the airframe. A unit "
    "that has no radio block yet is given its type's default radios.";

// The warning and result keys described here are produced by set_one_channel, which
// set_default_preset_channel also runs.
constexpr const char* kSetChannelDoc =
    "Set one preset channel of one radio of one aircraft unit.\n\n"
    "radio_id is typically 1 or 2 on modern jets (list_radios confirms the valid ones); channel is the preset knob "
    "position (1 to 20 on the F/A-18C, for example; list_radios or num_radio_channels shows the valid ones); "
    "frequency_mhz must be above 0. previous_frequency_mhz reports what was set before.\n\n"
    "The game overwrites, with the group's intra-flight frequency, the channel the aircraft's radio panel connects "
    "to it (channel 1 on most aircraft, channel 2 on the Bf 109 and the FW-190s) on a radio that takes that "
    "frequency; a write to that channel is warned of, so call set_intra_flight_frequency first and set the other "
    "channels after it. A frequency outside the radio's bands is written with a warning. An AI unit gets a "
    "warning, not a refusal: the preset is stored, but the game does not apply it.";

// The promise that nothing is written when one entry is invalid rests on set_radio_presets
// finishing its checking loop before its writing loop.
constexpr const char* kSetPresetsDoc =
    "Set several preset channels of one radio of one aircraft unit at once.\n\n"
    "presets is an object mapping channel numbers to frequencies in MHz; keys may be text or whole numbers (the "
    "wire sends text), as in {\"1\": 251.0, \"2\": 252.0, \"5\": 254.5}. All channels and frequencies are checked "
    "before any is written: if one is invalid, the call is refused and no preset is written. An empty presets "
    "writes nothing and returns the radio's current channels.\n\n"
    "Returns unit_id, unit_name, radio_id, presets_applied (the channels written), previous_presets (every channel "
    "of the radio before the call) and warnings. The game overwrites the channel connected to the group's "
    "intra-flight frequency at mission load; each preset written there is warned of, so call "
    "set_intra_flight_frequency first. AI units' presets are stored but not applied by the game.";

// The stated equivalence holds because both tools call set_one_channel, here with 1 and 1.
constexpr const char* kSetDefaultDoc =
    "Set channel 1 of radio 1 of one aircraft unit, the common case of setting the primary channel: the same as "
    "set_radio_channel_preset with radio_id 1 and channel 1.\n\n"
    "set_intra_flight_frequency, if called on the flight later, overwrites the channel the group frequency is "
    "written to, which is channel 1 of radio 1 on many aircraft; so call it first and this tool after it.";

constexpr const char* kResetDoc =
    "Restore an aircraft unit's default radio configuration: every preset channel goes back to the airframe's "
    "default, undoing earlier preset changes.\n\n"
    "Returns unit_id, unit_name, radios_reset (the number of radios) and warnings. Refused when the airframe has "
    "no configurable radios, as the setting tools are.";

// Much of what is described here happens in set_group_frequency and rewrite_route_set_frequency,
// so a change to either may need a change to this text.
constexpr const char* kIntraFlightDoc =
    "Set the intra-flight comms frequency of a flying group as the Mission Editor sets it when the frequency is "
    "typed into the group's frequency box.\n\n"
    "- The group's modulation is set as the editor sets it: the modulation of the band of the type's radio that "
    "the frequency falls in (an F-16 at 40 MHz becomes FM), else AM. modulation and previous_modulation say what "
    "it is and was (0 AM, 1 FM, 2 AM and FM), and a change is also said in warnings.\n"
    "- Each Client/Player unit's radio channels take the frequency where the editor writes it: every channel the "
    "type's radio panel marks as connected to the group frequency, on each radio that takes the frequency at that "
    "modulation (an F-16 at 124 MHz: the VHF radio's channel 1, not the UHF's). A radio of one plain band takes it "
    "even where it cannot tune it, as the editor writes it: its channel then holds the band's edge (an A-10C at "
    "124 MHz: the ARC-164's channel 1 holds 225), which warnings says. channels_written lists each {unit, radio, "
    "channel, frequency_mhz, previous_mhz}; a channel whose value changed is also in warnings. AI units' channels "
    "are not written, as the editor does not keep them.\n"
    "- radio_id is an override: given, channel 1 of that radio is written instead, on every Client/Player unit, "
    "and radio_choice says \"override\" (else \"editor\"). A radio_id a Client/Player unit lacks is refused, and "
    "nothing is changed.\n"
    "- Recommended authoring order: first set_intra_flight_frequency (it writes the connected channels), then "
    "set_radio_presets for the other channels.\n"
    "- Waypoint SetFrequency actions: a SetFrequency action on a route waypoint wins over the group frequency when "
    "the mission runs, so the call also rewrites every SetFrequency action on the route to the new frequency; "
    "waypoint_tasks_updated says how many (0 for plain flights). SetFrequency actions triggered on the group are "
    "not touched.\n"
    "- client_units_affected: how many Client/Player units had a channel written; ai_units_in_group is "
    "informational, AI units' presets are not modified.\n"
    "- The frequency is checked as the editor checks a group's frequency box, against the bands of the type's own "
    "radio as the game's data gives them: a frequency outside them is written as asked, with a warning that the "
    "editor shows it as invalid; on a Client or Player group (one whose first aircraft is Client or Player) it is "
    "refused instead and nothing is changed, because the editor will not save a mission with it. Where the editor "
    "does not let the box be edited for a type, nothing is said. With radio_id given, channel 1 of that radio is "
    "checked against the radio's band, as a preset channel is.";

// The count of 0 covers missing radios; an unknown unit id or a unit that is not a plane or
// helicopter is still refused.
constexpr const char* kNumChannelsDoc =
    "Return the number of preset channels of one radio of an aircraft unit: unit_id, radio_id and channel_count. "
    "The count is 0 when the unit has no configurable radios or the radio id is not one of its radios, without a "
    "refusal (it is a query); list_radios gives the full channel map.";

}  // namespace

// ---- lookups and checks ------------------------------------------------------------------------------------

kestrix::Unit _resolve_flying_unit(const kestrix::Mission& mission, std::int64_t unit_id) {
  // The search is not limited to aircraft, so that a wrong kind of unit gets a refusal naming its
  // kind, while an id that matches nothing gets NotInMission.
  std::optional<write::FoundUnit> found = write::find_any_unit(mission, unit_id);
  if (!found)
    throw NotInMission("Unit id " + std::to_string(unit_id) +
                       " not found in mission. Use list_groups + get_group to locate unit IDs.");
  // A reference into found, which stays alive until the function returns.
  const std::string& category = found->record.category;
  if (category != "plane" && category != "helicopter")
    throw RadioRefusal("Unit " + std::to_string(unit_id) + " (" + pyfmt::repr(shown(*found->unit.node())) + ") is a " +
                       write::unit_kind(category) +
                       ", not a flying unit. Radio preset tools require a plane or helicopter unit.");
  return found->unit;
}

kestrix::Group _resolve_flying_group(const kestrix::Mission& mission, std::int64_t group_id) {
  // Walks the groups of every kind and stops at the first with the id. The kind is tested only
  // after the id matches, so a ground group's id is answered with its kind and not with "not
  // found".
  for (const naming::GroupRecord& r : naming::all_groups(mission)) {
    if (r.group.id() != group_id) continue;
    if (r.category != "plane" && r.category != "helicopter")
      throw RadioRefusal("Group " + std::to_string(group_id) + " (" + pyfmt::repr(shown(*r.group.node())) + ") is a " +
                         write::group_kind(r.category) +
                         ", not a flying group. Radio tools require a plane or helicopter group.");
    return r.group;
  }
  throw NotInMission("Group id " + std::to_string(group_id) + " not found in mission.");
}

// The setting tools call this after _ensure_radio_initialized, so a refusal here means that the
// unit had no radio table and was not given one either.
void _check_has_radio(const Table& unit) {
  if (radio_block(unit)) return;
  throw RadioRefusal("Aircraft type " + pyfmt::repr(kestrix::text_field(unit, "type").value_or("")) +
                     " has no configurable preset radios. Old or unsupported airframes do not expose preset channels. "
                     "Use list_radios(session_id, unit_id) to confirm support before setting presets.");
}

// The unit is taken as const, yet the record returned can be written to: it is the table stored in
// the unit, and the setting tools change channels through it. It must not be used after the unit's
// Radio block is erased or replaced.
Table& _validate_radio_id(const Table& unit, std::int64_t radio_id) {
  Table* block = radio_block(unit);
  // A null block, a missing id and an entry that is not a table all end in the same refusal; with
  // a null block the list of valid ids reads "[]".
  const Value* radio = block ? block->find(radio_id) : nullptr;
  if (!radio || !radio->table())
    throw RadioRefusal("Radio id " + std::to_string(radio_id) + " not found on unit " + pyfmt::repr(shown(unit)) +
                       " (type " + pyfmt::repr(kestrix::text_field(unit, "type").value_or("")) + "). Valid radio ids: " +
                       list_text(whole_keys(block)));
  return *radio->table();
}

// Passing also proves that the radio has a channels table, which callers rely on when they
// dereference channels_of without a test. The unit's name is passed in because the radio record
// alone does not give it.
void _validate_channel(const Table& radio, std::int64_t channel, std::int64_t radio_id, const std::string& unit_name) {
  const Table* channels = channels_of(radio);
  if (channels && channels->contains(channel)) return;
  throw RadioRefusal("Channel " + std::to_string(channel) + " not found on radio " + std::to_string(radio_id) +
                     " of unit " + pyfmt::repr(unit_name) + ". Valid channels: " + list_text(whole_keys(channels)));
}

json _radio_snapshot(const Table& unit) {
  json out = json::array();
  const Table* block = radio_block(unit);
  // A unit without a radio block gives no ids and so an empty array.
  for (std::int64_t id : whole_keys(block)) {
    // The id was just read from this block, so find succeeds, but its value may not be a table;
    // such a radio is still listed, with a channel_count of 0.
    const Table* radio = block->find(id)->table();
    json channels = radio ? channel_map(*radio) : json::object();
    json r = json::object();
    r["radio_id"] = id;
    // Must be read before channels is moved into the record on the next line.
    r["channel_count"] = channels.size();
    r["channels"] = std::move(channels);
    out.push_back(std::move(r));
  }
  return out;
}

// ---- the tools ---------------------------------------------------------------------------------------------

json list_radios(SessionManager& pool, const json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  const std::int64_t unit_id = p.at("unit_id").get<std::int64_t>();
  kestrix::Unit unit = _resolve_flying_unit(*session.mission, unit_id);
  // A listing writes nothing: the defaults a radio tool would write are shown on a copy of the unit.
  TableRef copy = unit.node()->clone();
  Table& node = *copy;
  gf::_ensure_radio_initialized(node);
  // Asked after the defaults were put on the copy, so a unit that has no block yet but gets
  // default radios counts as having them.
  const bool has = radio_block(node) != nullptr;
  json warnings = json::array();
  // A type without radios is an answer here, not a refusal: the setting tools throw in this case,
  // while the listing returns an empty radios array and this warning.
  if (!has)
    warnings.push_back("Aircraft type " + pyfmt::repr(kestrix::text_field(node, "type").value_or("")) +
                       " has no configurable preset radios.");
  add(warnings, gf::_ai_warning(node));
  json out = json::object();
  out["unit_id"] = unit_id;
  out["unit_name"] = shown(node);
  out["aircraft_type"] = kestrix::text_field(node, "type").value_or("");
  out["has_panel_radio"] = has;
  out["is_client_or_player"] = gf::is_client(node);
  out["radios"] = has ? _radio_snapshot(node) : json::array();
  out["warnings"] = warnings;
  return out;
}

json set_radio_channel_preset(SessionManager& pool, const json& p) {
  // Both ids are read before the shared write begins, so a missing one fails before the mission is
  // touched.
  return set_one_channel(pool, p, p.at("radio_id").get<std::int64_t>(), p.at("channel").get<std::int64_t>());
}

// Radio 1 and channel 1 go through the same checks as ids sent by a caller, so a unit lacking
// either is refused and not given a new entry.
json set_default_preset_channel(SessionManager& pool, const json& p) { return set_one_channel(pool, p, 1, 1); }

json set_radio_presets(SessionManager& pool, const json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  const std::int64_t unit_id = p.at("unit_id").get<std::int64_t>();
  const std::int64_t radio_id = p.at("radio_id").get<std::int64_t>();
  kestrix::Unit unit = _resolve_flying_unit(*session.mission, unit_id);
  Table& node = *unit.node();
  // Created before the defaults are written; it also covers the parsing of presets below, so a
  // malformed key or value takes a newly added block off again.
  DefaultRadioGuard guard(node);
  gf::_ensure_radio_initialized(node);
  _check_has_radio(node);
  Table& radio = _validate_radio_id(node, radio_id);

  const json& presets = p.at("presets");
  // Parsing fills this list and leaves the mission's channels alone. A malformed entry is
  // therefore refused before the channel checks start, even if an earlier entry names a channel
  // the radio lacks.
  std::vector<std::pair<std::int64_t, double>> pairs;
  for (auto it = presets.begin(); it != presets.end(); ++it) {
    const std::int64_t channel = read_channel_key(it.key());
    const double f = read_frequency_value(it.value());
    // Different key texts can name one channel: "1", "+1" and "01" all read as 1. The entry read
    // last replaces the frequency of the earlier one, so each channel appears once in pairs.
    auto same = std::find_if(pairs.begin(), pairs.end(), [&](const auto& e) { return e.first == channel; });
    if (same != pairs.end()) same->second = f;
    else pairs.emplace_back(channel, f);
  }
  const std::string unit_name = shown(node);
  // Checks the full list before the first write. With {"1": 251.0, "99": 252.0} on a radio that
  // has no channel 99, the second entry throws and channel 1 keeps its old frequency.
  for (const auto& [channel, f] : pairs) {
    _validate_channel(radio, channel, radio_id, unit_name);
    if (!(f > 0))
      throw RadioRefusal("frequency_mhz must be > 0 for channel " + std::to_string(channel) + ", got " + pyfmt::repr(f));
    gf::refuse_out_of_reach(kestrix::text_field(node, "type").value_or(""), f);
  }
  guard.done = true;

  // Taken before the writing loop, and for the whole radio, not just the channels in presets, so
  // the result shows its complete earlier state.
  json previous = channel_map(radio);
  Table& channels = *channels_of(radio);
  for (const auto& [channel, f] : pairs) channels.set(channel, Value(f));
  if (!pairs.empty()) session.dirty = true;

  // Sorted by number so that warnings and presets_applied go by ascending channel whatever order
  // the request came in. Channels are unique in pairs, so the frequency does not affect the order.
  std::vector<std::pair<std::int64_t, double>> sorted = pairs;
  std::sort(sorted.begin(), sorted.end());
  json warnings = json::array();
  add(warnings, gf::_ai_warning(node));
  const std::string type = kestrix::text_field(node, "type").value_or("");
  // Two passes keep the warnings grouped: first the band warnings for the written channels, then
  // those about channels the group frequency overwrites.
  for (const auto& [channel, f] : sorted)
    add(warnings, gf::_ed_band_warning(type, radio_id, f), "Channel " + std::to_string(channel) + ": ");
  for (const auto& [channel, f] : sorted)
    add(warnings, gf::_maybe_clobber_warning(*session.mission, node, radio_id, channel));
  json applied = json::object();
  for (const auto& [channel, f] : sorted) applied[std::to_string(channel)] = f;

  json out = json::object();
  out["unit_id"] = unit_id;
  out["unit_name"] = unit_name;
  out["radio_id"] = radio_id;
  out["presets_applied"] = applied;
  out["previous_presets"] = previous;
  out["warnings"] = warnings;
  return out;
}

json reset_radio_presets(SessionManager& pool, const json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  const std::int64_t unit_id = p.at("unit_id").get<std::int64_t>();
  kestrix::Unit unit = _resolve_flying_unit(*session.mission, unit_id);
  Table& node = *unit.node();
  const std::string type_id = kestrix::text_field(node, "type").value_or("");
  // The reset goes by the unit's type and not by the block it holds, so a unit with a Radio table
  // is still refused when its type is unknown or lists no panel radios.
  kestrix::FlyingTypeRef type = flight_skill::flying_type(type_id);
  // Tested before set_radio_preset is called, so a refusal leaves the unit's present radios as
  // they are.
  if (!type || !type->panel_radio || type->panel_radio->empty())
    throw RadioRefusal("Aircraft type " + pyfmt::repr(type_id) + " has no configurable preset radios and cannot be reset.");
  flight_skill::set_radio_preset(node, type.get());
  session.dirty = true;
  json warnings = json::array();
  add(warnings, gf::_ai_warning(node));
  json out = json::object();
  out["unit_id"] = unit_id;
  out["unit_name"] = shown(node);
  // Counted on the block as it stands after the reset, so radios that the reset removed or added
  // are reflected in the number.
  out["radios_reset"] = radio_block(node)->size();
  out["warnings"] = warnings;
  return out;
}

json set_intra_flight_frequency(SessionManager& pool, const json& p) {
  const double f = p.at("frequency_mhz").get<double>();
  refuse_non_positive(f);
  Session& session = pool.get(p.at("session_id").get<std::string>());
  const std::int64_t group_id = p.at("group_id").get<std::int64_t>();
  kestrix::Group group = _resolve_flying_group(*session.mission, group_id);
  // Must come before set_group_frequency, so that a refused frequency leaves the group unchanged.
  gf::refuse_client_group_frequency(group, f);
  std::optional<std::int64_t> radio_id;
  // A radio_id left out and one sent as null mean the same: no override, and the channels are
  // chosen by set_group_frequency.
  if (auto it = p.find("radio_id"); it != p.end() && !it->is_null()) radio_id = it->get<std::int64_t>();
  json set = gf::set_group_frequency(group, f, std::nullopt, radio_id);
  // Set between the two changes: if set_group_frequency throws, the session is not marked, and
  // once it has returned the mark is in place before the route is touched.
  session.dirty = true;
  const std::int64_t rewritten = gf::rewrite_route_set_frequency(group, f);
  json out = json::object();
  out["group_id"] = group_id;
  out["group_name"] = shown(*group.node());
  // Keys returned by set_group_frequency become keys of this tool's result unchanged. Its warnings
  // are held back and added last, after waypoint_tasks_updated.
  for (auto it = set.begin(); it != set.end(); ++it)
    if (it.key() != "warnings") out[it.key()] = it.value();
  out["waypoint_tasks_updated"] = rewritten;
  out["warnings"] = set["warnings"];
  return out;
}

json num_radio_channels(SessionManager& pool, const json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  const std::int64_t unit_id = p.at("unit_id").get<std::int64_t>();
  const std::int64_t radio_id = p.at("radio_id").get<std::int64_t>();
  kestrix::Unit unit = _resolve_flying_unit(*session.mission, unit_id);
  Table& node = *unit.node();
  gf::_ensure_radio_initialized(node);
  // Stays 0 when the unit has no block, the radio id is missing, its record is not a table or it
  // has no channels table, which makes this a query where _validate_radio_id would refuse.
  std::size_t count = 0;
  if (const Table* block = radio_block(node))
    if (const Value* radio = block->find(radio_id); radio && radio->table())
      if (const Table* channels = channels_of(*radio->table())) count = channels->size();
  json out = json::object();
  out["unit_id"] = unit_id;
  out["radio_id"] = radio_id;
  out["channel_count"] = count;
  return out;
}

// ---- registration ------------------------------------------------------------------------------------------

void register_(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  using Tool = json (*)(SessionManager&, const json&);
  const auto add_tool = [&](const char* name, const char* doc, std::vector<mcp::Field> params, Tool tool) {
    // The stored handler keeps a reference to pool, so the pool must outlive the server's use of
    // these tools. The function pointer is captured by value, as tool is gone once add_tool
    // returns.
    server.add_tool(name, doc, std::move(params), dict(), [&pool, tool](json& args) -> json { return tool(pool, args); });
  };
  // Argument descriptions shared by several tools; changing one here changes it for each tool that
  // lists it below.
  const auto session = mcp::required("session_id", text());
  const auto unit = mcp::required("unit_id", integer());
  const auto radio = mcp::required("radio_id", integer());
  const auto freq = mcp::required("frequency_mhz", number());
  add_tool("list_radios", kListRadiosDoc, {session, unit}, &list_radios);
  add_tool("set_radio_channel_preset", kSetChannelDoc,
           {session, unit, radio, mcp::required("channel", integer()), freq}, &set_radio_channel_preset);
  add_tool("set_radio_presets", kSetPresetsDoc, {session, unit, radio, mcp::required("presets", dict())},
           &set_radio_presets);
  add_tool("set_default_preset_channel", kSetDefaultDoc, {session, unit, freq}, &set_default_preset_channel);
  add_tool("reset_radio_presets", kResetDoc, {session, unit}, &reset_radio_presets);
  // radio_id defaults to null when the caller leaves it out, which the tool's null test reads as
  // no override.
  add_tool("set_intra_flight_frequency", kIntraFlightDoc,
           {session, mcp::required("group_id", integer()), freq,
            mcp::with_default("radio_id", optional(integer()), nullptr)},
           &set_intra_flight_frequency);
  add_tool("num_radio_channels", kNumChannelsDoc, {session, unit, radio}, &num_radio_channels);
}

}  // namespace wendral::tools::radio
