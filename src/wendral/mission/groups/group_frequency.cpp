// The group frequency box of the Mission Editor.
#include "wendral/mission/groups/group_frequency.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/mission/groups/flight_skill.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"
#include "kestrix/table_text.h"

namespace wendral::group_frequency {

namespace {

// Two tables of this module drive the code below. HUMAN_RADIO gives the bands and modulations
// allowed for the group frequency of a unit type, and CONNECTED lists the radios and channels of
// that type that follow it. Checks read HUMAN_RADIO before a frequency is accepted; the setters
// then choose a modulation, write the group's fields and copy the value into the Radio block of
// Client and Player units. Other units count for band warnings but get no channel writes.
constexpr const char* kModule = "ed_human_radio_data";

// Null when the type has no entry. Callers turn that into their own default: no band complaint, AM
// as the modulation, or no connected channels to write.
const json* row(const char* table, std::string_view unit_type) {
  const json& t = snapshot::literal(kModule, table);
  auto it = t.find(std::string(unit_type));
  return it == t.end() ? nullptr : &*it;
}

std::string short_form(double x) { return pyfmt::format_g(x, 6); }

// Reads one end of a band. None covers a pair that is not an array, is too short or holds a
// non-number such as null; callers decide whether that means an open end or a band to skip.
std::optional<double> number_at(const json& pair, std::size_t i) {
  if (!pair.is_array() || pair.size() <= i || !pair[i].is_number()) return std::nullopt;
  return pair[i].get<double>();
}

// A missing end is worded as open: 30 and 88 give "30-88 MHz", a missing low end gives "up to 88
// MHz", and a missing high end gives "30 MHz or more".
std::string band_text(const json& band) {
  auto lo = number_at(band, 0), hi = number_at(band, 1);
  if (!lo && hi) return "up to " + short_form(*hi) + " MHz";
  if (lo && !hi) return short_form(*lo) + " MHz or more";
  if (!lo && !hi) return "any MHz";
  return short_form(*lo) + "-" + short_form(*hi) + " MHz";
}

std::string type_of(const kestrix::Table& unit) {
  return kestrix::text_field(unit, "type").value_or("");
}

std::string quoted_name(const kestrix::Table& node) { return pyfmt::repr(kestrix::shown_name(node).value_or("")); }

std::string shown_group_name(const kestrix::Group& group) { return pyfmt::repr(group.name().value_or("")); }

// Keeps the order of group.units(). That order matters, because callers take the front entry as
// the group's first aircraft when they choose the modulation or judge the frequency.
std::vector<kestrix::TableRef> unit_nodes(const kestrix::Group& group) {
  std::vector<kestrix::TableRef> out;
  for (const kestrix::Unit& u : group.units()) out.push_back(u.node());
  return out;
}

std::optional<double> held_number(const kestrix::Table& node, const char* key) { return kestrix::as_number(node.find(key)); }

// A connected radio's answer for a frequency: a modulation code, or none when the radio does not take it.
std::optional<std::int64_t> _modulation_of_range(const json& radio, double f, std::int64_t group_mod) {
  // A radio without a band list puts up no limit here and follows the group's modulation whatever
  // f is. Its range is applied later by _spin_box_value, which moves f to the nearest edge.
  if (!radio.value("list", false)) return group_mod;
  for (const json& band : radio["bands"]) {
    // A band with no modulation code of its own ends the search with the group's modulation,
    // before its limits are compared with f.
    if (band.size() < 3 || band[2].is_null()) return group_mod;
    auto lo = number_at(band, 0), hi = number_at(band, 1);
    if (lo && hi && *lo <= f && f <= *hi) return band[2].get<std::int64_t>();
  }
  return std::nullopt;
}

// Lowest low and highest high over the bands that have both ends, so gaps between bands are
// ignored: 100-150 and 225-400 give 100 and 400. The result is 0 and 0 when no band has both ends.
std::pair<double, double> span_of(const json& radio) {
  double lo = 0, hi = 0;
  bool first = true;
  for (const json& band : radio["bands"]) {
    auto l = number_at(band, 0), h = number_at(band, 1);
    if (!l || !h) continue;
    if (first || *l < lo) lo = *l;
    if (first || *h > hi) hi = *h;
    first = false;
  }
  return {lo, hi};
}

// The value a channel receives for f. With bands 100-150 and 225-400, 90 becomes 100 and 410
// becomes 400, while 200 lies in the gap and stays 200, because only the outer edges of the whole
// span limit it.
double _spin_box_value(const json& radio, double f) {
  for (const json& band : radio["bands"]) {
    auto lo = number_at(band, 0), hi = number_at(band, 1);
    if (lo && hi && *lo <= f && f <= *hi) return f;
  }
  auto [lo, hi] = span_of(radio);
  if (f < lo) return lo;
  if (f > hi) return hi;
  return f;
}

// The units whose channels the setters write. The difference between this list and the full unit
// list is what set_group_frequency reports as AI units.
std::vector<kestrix::TableRef> client_units(const kestrix::Group& group) {
  std::vector<kestrix::TableRef> out;
  for (const kestrix::TableRef& u : unit_nodes(group))
    if (is_client(*u)) out.push_back(u);
  return out;
}

constexpr const char* kEditorReason = "the Mission Editor writes the group frequency there";
constexpr const char* kOverrideReason = "DCS-mandated clobber from intra-flight frequency";

// Turns the records of _write_channels into warnings, one per channel whose earlier number was
// really replaced. A channel that held no number has a null previous value and gets no sentence.
void overwrite_sentences(const json& channels_written, const char* reason, std::vector<std::string>& warnings) {
  for (const json& e : channels_written) {
    if (e["previous_mhz"].is_null() || e["previous_mhz"] == e["frequency_mhz"]) continue;
    // Compared as doubles so that a stored integer 251 replaced by 251.0 does not count as an
    // overwrite.
    if (e["previous_mhz"].is_number() && e["previous_mhz"].get<double>() == e["frequency_mhz"].get<double>()) continue;
    warnings.push_back("Channel " + std::to_string(e["channel"].get<std::int64_t>()) + " of radio " +
                       std::to_string(e["radio"].get<std::int64_t>()) + " for unit " +
                       pyfmt::repr(e["unit"].get<std::string>()) + " was " + pyfmt::repr(e["previous_mhz"]) +
                       " MHz; overwritten to " + pyfmt::repr(e["frequency_mhz"]) + " MHz (" + reason + ").");
  }
}

bool has_radio_block(const kestrix::Table& unit) {
  const kestrix::Value* block = unit.find("Radio");
  return block && block->table();
}

}  // namespace

std::string modulation_label(std::int64_t code) {
  if (code == AM) return "AM";
  if (code == FM) return "FM";
  return std::to_string(code);
}

// A unit without a readable skill is not a client. The match is exact, so any other spelling or
// case counts as AI.
bool is_client(const kestrix::Table& unit) {
  auto s = flight_skill::skill_name(unit);
  return s && (*s == "Client" || *s == "Player");
}

// None means no objection: the type has no row, its group frequency is not editable, or some band
// holds f. Limits are inclusive and a missing end is open, so a band with only a high end of 88
// accepts everything up to 88. Otherwise the sentence lists every band.
std::optional<std::string> _outside_group_bands(std::string_view unit_type, double f) {
  const json* r = row("HUMAN_RADIO", unit_type);
  if (!r || !r->value("editable", false)) return std::nullopt;
  const json& bands = (*r)["bands"];
  for (const json& band : bands) {
    auto lo = number_at(band, 0), hi = number_at(band, 1);
    if ((!lo || f >= *lo) && (!hi || f <= *hi)) return std::nullopt;
  }
  std::string list;
  for (const json& band : bands) list += (list.empty() ? "" : ", ") + band_text(band);
  return short_form(f) + " MHz is outside the bands the Mission Editor allows for the group frequency on " +
         std::string(unit_type) + ": " + list + ".";
}

// For values that are written despite being outside the bands. The refusing functions use the bare
// sentence of _outside_group_bands and add their own ending instead.
std::optional<std::string> group_band_warning(std::string_view unit_type, double f) {
  auto s = _outside_group_bands(unit_type, f);
  if (!s) return std::nullopt;
  return *s + " It was written as asked; the editor shows it as an invalid frequency.";
}

namespace {

// The bands (low, high in MHz) every radio of the airframe tunes, from the radio panels and the group box.
std::vector<std::pair<double, double>> radio_bands(std::string_view unit_type) {
  // Collects from both sources without merging, so bands may overlap or repeat. That is enough for
  // refuse_out_of_reach, which only needs the highest end and a membership test.
  std::vector<std::pair<double, double>> out;
  try {
    const json& table = ed_export_data::radios();
    if (auto it = table.find(std::string(unit_type)); it != table.end() && it->is_array())
      for (const json& radio : *it) {
        if (!radio.is_object()) continue;
        auto range = radio.find("range");
        if (range == radio.end() || range->is_null()) continue;
        // A radio's range may be a single band object or an array of them; wrapping the single one
        // lets the same loop read both.
        const json bands = range->is_array() ? *range : json::array({*range});
        for (const json& band : bands)
          if (band.is_object() && band.contains("min") && band.contains("max") && band["min"].is_number() &&
              band["max"].is_number())
            out.emplace_back(band["min"].get<double>(), band["max"].get<double>());
      }
  } catch (const std::exception&) {
  }
  // Runs even when the panel data could not be read, since the exception above is swallowed. Bands
  // collected before a failure are kept, and these are added to them.
  if (const json* r = row("HUMAN_RADIO", unit_type))
    for (const json& band : (*r)["bands"])
      if (auto lo = number_at(band, 0), hi = number_at(band, 1); lo && hi) out.emplace_back(*lo, *hi);
  return out;
}

}  // namespace

// Joined once, on the first call, and kept for the life of the process. The result is sorted and
// its bands neither overlap nor touch, which some_radio_tunes and the text version rely on for a
// short list.
const std::vector<std::pair<double, double>>& bands_any_radio_tunes() {
  static const std::vector<std::pair<double, double>> joined = [] {
    std::vector<std::pair<double, double>> bands;
    for (const json& radio : snapshot::literal(kModule, "HUMAN_RADIO"))
      for (const json& band : radio["bands"])
        if (auto lo = number_at(band, 0), hi = number_at(band, 1); lo && hi) bands.emplace_back(*lo, *hi);
    std::sort(bands.begin(), bands.end());
    std::vector<std::pair<double, double>> out;
    for (const auto& [lo, hi] : bands) {
      // After sorting by low end only the last joined band can reach the next one. 30-88, 100-150
      // and 108-174 become 30-88 and 100-174. The max matters for a nested band: 110-150 after
      // 100-400 must not shorten it to 150.
      if (!out.empty() && lo <= out.back().second) out.back().second = std::max(out.back().second, hi);
      else out.emplace_back(lo, hi);
    }
    return out;
  }();
  return joined;
}

bool some_radio_tunes(double f) {
  for (const auto& [lo, hi] : bands_any_radio_tunes())
    if (f >= lo && f <= hi) return true;
  return false;
}

// The first band gets no separator, the last gets " or " and those between get a comma, as in
// "30-88, 100-174 or 225-400 MHz". Testing the first position before the last keeps a single band
// free of " or ".
std::string bands_any_radio_tunes_text() {
  const auto& bands = bands_any_radio_tunes();
  std::string out;
  for (std::size_t i = 0; i < bands.size(); ++i)
    out += std::string(i == 0 ? "" : i + 1 == bands.size() ? " or " : ", ") + short_form(bands[i].first) + "-" +
           short_form(bands[i].second);
  return out + " MHz";
}

// Catches a frequency given in the wrong unit, not one slightly out of band. It throws only from
// 100 times the highest band end upward: with a top of 400 MHz that is 40000, so 500 passes here
// and is left to the band checks. The text proposes a value in MHz when dividing by a million or a
// thousand lands in a band.
void refuse_out_of_reach(std::string_view unit_type, double f, const char* nothing_done) {
  // The figure as given: a whole number without an exponent.
  auto figure = [](double x) {
    // The 1e15 bound keeps the cast within 64 bits. Larger or fractional values use the general
    // number format.
    return x == std::floor(x) && std::fabs(x) < 1e15 ? std::to_string(static_cast<std::int64_t>(x)) : pyfmt::repr(x);
  };
  const std::vector<std::pair<double, double>> bands = radio_bands(unit_type);
  double top = 0;
  for (const auto& [lo, hi] : bands) top = std::max(top, hi);
  const bool known = top > 0;
  // With no known band the threshold is a flat 100000. The negated comparison also lets a NaN
  // return here without a refusal.
  if (!(f >= (known ? 100.0 * top : 100000.0))) return;
  // Decides whether a converted value is plausible. Without bands anything from 1 to 1000 MHz will
  // do; with bands the small margin absorbs rounding left by the division at a band's edge.
  auto tunes = [&](double mhz) {
    if (!known) return mhz >= 1.0 && mhz <= 1000.0;
    for (const auto& [lo, hi] : bands)
      if (mhz >= lo - 1e-6 && mhz <= hi + 1e-6) return true;
    return false;
  };
  std::string text = "frequency_mhz " + figure(f) + " is far above every band the radios of " +
                     std::string(unit_type) + " tune";
  text += known ? " (the highest ends at " + short_form(top) + " MHz)." : ".";
  // Hertz is tried before kilohertz. For bands 225-400, 251000000 matches as Hz and suggests 251,
  // while 251000 gives 0.251 as Hz, which fits nothing, and then 251 as kHz.
  if (tunes(f / 1e6))
    text += " It looks like a frequency in Hz: " + figure(f) + " Hz is " + short_form(f / 1e6) + " MHz, so pass " +
            short_form(f / 1e6) + ".";
  else if (tunes(f / 1e3))
    text += " It looks like a frequency in kHz: " + figure(f) + " kHz is " + short_form(f / 1e3) +
            " MHz, so pass " + short_form(f / 1e3) + ".";
  else
    text += " Give the frequency in MHz.";
  throw FrequencyRefused(text + " " + nothing_done);
}

// Rounds to the nearest hertz first, so 251.5 MHz gives 251500000 and 0.0000004 MHz rounds to 0
// and is rejected.
std::optional<std::int64_t> whole_hertz(double mhz) {
  const double hz = pyfmt::round(mhz * 1e6);
  // The upper limit is 2 to the power 63, the first double too large for a signed 64-bit integer;
  // casting it or anything above would be undefined. Writing the test as a negation rejects NaN as
  // well.
  if (!(hz >= 1.0 && hz < 9223372036854775808.0)) return std::nullopt;
  return static_cast<std::int64_t>(hz);
}

// The caller supplies whose radio it is and how the value is stored, so one check serves several
// kinds of radio with a fitting sentence.
void refuse_unheld_hertz(double f, std::string_view whose, std::string_view stored) {
  if (whole_hertz(f)) return;
  throw FrequencyRefused("frequency " + pyfmt::repr(f) + " MHz cannot be " + std::string(whose) + " radio: " +
                         std::string(stored) +
                         " a whole number of hertz, from 1 Hz to 9223372036854 MHz. Nothing was changed.");
}

// Checks to run before set_group_frequency, which does not repeat them. The unit and hertz checks
// hold for AI groups too, but the editor's bands refuse only when the first unit is Client or
// Player; elsewhere an out-of-band value ends as a warning. Nothing is modified here.
void refuse_client_group_frequency(const kestrix::Group& group, double f) {
  auto units = unit_nodes(group);
  {
    // Each unit type is tested once, in unit order, so the refusal names the first type whose
    // radios are far below the figure.
    std::set<std::string> types;
    for (const kestrix::TableRef& u : units)
      if (types.insert(type_of(*u)).second) refuse_out_of_reach(type_of(*u), f);
  }
  refuse_unheld_hertz(f, "a flight's", "DCS tunes it as");
  if (units.empty() || !is_client(*units.front())) return;
  auto s = _outside_group_bands(type_of(*units.front()), f);
  if (!s) return;
  throw FrequencyRefused(*s + " The Mission Editor will not save a mission with that on a Client or Player group, and " +
                         shown_group_name(group) + " is one. Nothing was changed.");
}

// Judges the frequency already stored on the group, by the type of the first unit. None also
// covers an empty group and a group with no numeric frequency.
std::optional<std::string> _invalid_group_frequency(const kestrix::Group& group) {
  auto units = unit_nodes(group);
  auto f = held_number(*group.node(), "frequency");
  if (units.empty() || !f) return std::nullopt;
  return _outside_group_bands(type_of(*units.front()), *f);
}

// Guards a skill change that would turn an AI lead into a client while the group holds a frequency
// outside the editor's bands. It must run before the new skill is written, because a unit that is
// already a client passes.
void refuse_client_lead_on_invalid_frequency(const kestrix::Group& group, const kestrix::Table& unit,
                                             std::string_view new_skill) {
  if (new_skill != "Client" && new_skill != "Player") return;
  auto units = unit_nodes(group);
  // The lead is recognised by address, so the caller must pass the group's own unit table, not a
  // copy of it.
  if (units.empty() || units.front().get() != &unit || is_client(unit)) return;
  auto s = _invalid_group_frequency(group);
  if (!s) return;
  throw FrequencyRefused(*s + " That is the frequency of " + shown_group_name(group) + ", and " + quoted_name(unit) +
                         " is its first aircraft: made Client, the group is one the Mission Editor verifies, and it "
                         "will not save a mission with that frequency. Set a frequency inside those bands first "
                         "(set_intra_flight_frequency or modify_group). Nothing was changed.");
}

// The modulation for f on the lead's type. Entries of modulations pair with bands by index, and
// the loop stops at the shorter list. AM is the answer when the type, the pairing or a matching
// band is absent.
std::int64_t editor_group_modulation(std::string_view unit_type, double f, std::int64_t current) {
  const json* r = row("HUMAN_RADIO", unit_type);
  if (!r || !(*r)["modulations"].is_array()) return AM;
  const json& bands = (*r)["bands"];
  const json& mods = (*r)["modulations"];
  const json* counts = nullptr;
  for (std::size_t i = 0; i < bands.size() && i < mods.size(); ++i) {
    if (!mods[i].is_array() || mods[i].empty() || mods[i][0].is_null()) continue;
    auto lo = number_at(bands[i], 0), hi = number_at(bands[i], 1);
    // There is no break, so when bands overlap the last one holding f decides.
    if (lo && hi && *lo <= f && f <= *hi) counts = &mods[i];
  }
  if (!counts) return AM;
  std::int64_t m = (*counts)[0].get<std::int64_t>();
  // A plain code is final. AM_AND_FM means either is possible, so the entry's second element
  // decides if it is an integer; without one the group keeps its current modulation.
  if (m != AM_AND_FM) return m;
  if (counts->size() > 1 && (*counts)[1].is_number_integer()) return (*counts)[1].get<std::int64_t>();
  return current;
}

// Works out the writes without touching a unit. Each carries the value to store, whether the
// channel's modulation is stored too, and the radio's span for the clamping message.
std::vector<ChannelWrite> editor_channel_writes(std::string_view unit_type, double f, std::int64_t group_mod) {
  std::vector<ChannelWrite> out;
  const json* records = row("CONNECTED", unit_type);
  if (!records) return out;
  for (const json& radio : *records) {
    auto answer = _modulation_of_range(radio, f, group_mod);
    // A radio follows the group only if it can take the modulation: for an FM group, a radio
    // answering FM or AM_AND_FM is kept and one answering AM is skipped. No answer means that no
    // listed band holds f.
    if (!answer || (*answer != group_mod && *answer != AM_AND_FM)) continue;
    const double value = _spin_box_value(radio, f);
    auto [lo, hi] = span_of(radio);
    for (const json& ch : radio["channels"])
      out.push_back({radio["radio"].get<std::int64_t>(), ch.get<std::int64_t>(), value, radio.value("list", false), lo, hi});
  }
  return out;
}

// Stores the frequency in the units' existing channels and records each write. It never creates a
// radio or a channel: a unit without a Radio table, or a missing slot, is passed over. Called
// twice on the same lists, it updates the earlier records instead of adding to them.
void _write_channels(const std::vector<kestrix::TableRef>& units, double f, std::int64_t mod, bool override,
                     std::int64_t radio_id, json& channels_written, std::vector<std::string>& clamped) {
  for (const kestrix::TableRef& unit : units) {
    kestrix::Value* block = unit->find("Radio");
    if (!block || !block->table()) continue;
    const std::string name = kestrix::shown_name(*unit).value_or("");
    // With an explicit radio the plan is a single write to channel 1 with f as given. Both span
    // ends equal f and the modulation flag is off, so it is neither clamped nor given a
    // modulation.
    const std::vector<ChannelWrite> writes =
        override ? std::vector<ChannelWrite>{{radio_id, 1, f, false, f, f}} : editor_channel_writes(type_of(*unit), f, mod);
    for (const ChannelWrite& w : writes) {
      kestrix::Value* radio = block->table()->find(w.radio);
      if (!radio || !radio->table()) continue;
      kestrix::Value* channels = radio->table()->find("channels");
      if (!channels || !channels->table() || !channels->table()->contains(w.channel)) continue;
      kestrix::Value* slot = channels->table()->find(w.channel);
      // Read before the slot is overwritten. A slot holding something other than a number is
      // recorded as null.
      json previous = nullptr;
      if (slot->is_integer()) previous = *slot->if_integer();
      else if (slot->is_real()) previous = *slot->if_real();
      *slot = kestrix::Value(w.value);
      if (w.modulation_written)
        if (kestrix::Value* mods = radio->table()->find("modulations"); mods && mods->table())
          mods->table()->set(w.channel, kestrix::Value(mod));
      // A repeated write changes only the new frequency. previous_mhz stays from the first pass,
      // so the report compares with what the mission held before the call, not with the value the
      // first pass put there.
      auto same = std::find_if(channels_written.begin(), channels_written.end(), [&](const json& e) {
        return e["unit"] == name && e["radio"] == w.radio && e["channel"] == w.channel;
      });
      if (same != channels_written.end()) {
        (*same)["frequency_mhz"] = w.value;
        continue;
      }
      json entry = json::object();
      entry["unit"] = name;
      entry["radio"] = w.radio;
      entry["channel"] = w.channel;
      entry["frequency_mhz"] = w.value;
      entry["previous_mhz"] = previous;
      channels_written.push_back(std::move(entry));
      if (w.value != f)
        clamped.push_back("Channel " + std::to_string(w.channel) + " of radio " + std::to_string(w.radio) + " on " +
                          pyfmt::repr(name) + " holds " + short_form(w.value) + " MHz, the edge of that radio's band (" +
                          short_form(w.low) + "-" + short_form(w.high) +
                          " MHz), as the Mission Editor writes it: the radio cannot tune " + short_form(f) + " MHz.");
    }
  }
}

// Writes the frequency to the group and its client units and answers a report. A radio_id replaces
// the editor's choice of channels with channel 1 of that radio. Range refusals belong to
// refuse_client_group_frequency; here out-of-band values produce warnings.
json set_group_frequency(const kestrix::Group& group, double f, std::optional<std::int64_t> modulation,
                         std::optional<std::int64_t> radio_id) {
  kestrix::Table& node = *group.node();
  const bool override = radio_id.has_value();
  // Both old values must be read before the group's fields are set, as the report and the
  // modulation warning need them.
  const std::optional<double> previous_frequency = held_number(node, "frequency");
  const std::optional<std::int64_t> previous_modulation = kestrix::whole_number(node.find("modulation"));
  auto units = unit_nodes(group);
  auto clients = client_units(group);
  // Presets come first, because _write_channels only fills channels that already exist.
  for (const kestrix::TableRef& u : clients) _ensure_radio_initialized(*u);
  if (override) {
    // Collects every client whose Radio table lacks the radio, so one refusal names them all. It
    // is thrown before the group's frequency and modulation are set.
    std::string lacking;
    for (const kestrix::TableRef& u : clients)
      if (has_radio_block(*u) && !u->find("Radio")->table()->contains(*radio_id))
        lacking += (lacking.empty() ? "" : ", ") + quoted_name(*u);
    if (!lacking.empty())
      throw FrequencyRefused("radio_id " + std::to_string(*radio_id) + " is not a radio of " + lacking +
                             ". Leave radio_id out to write the frequency where the Mission Editor writes it. Nothing "
                             "was changed.");
  }
  const std::string lead = units.empty() ? std::string() : type_of(*units.front());
  const std::int64_t new_mod = editor_group_modulation(lead, f, previous_modulation.value_or(AM));
  node.set("frequency", kestrix::Value(f));
  node.set("radioSet", kestrix::Value(true));
  node.set("modulation", kestrix::Value(new_mod));
  json channels = json::array();
  std::vector<std::string> clamped;
  _write_channels(clients, f, new_mod, override, radio_id.value_or(0), channels, clamped);
  std::int64_t final_mod = new_mod;
  // The editor's modulation is applied first and the caller's after it. The second pass adds the
  // radios that follow the requested modulation; channels written by the first pass keep the new
  // frequency. With a chosen radio only the group's field changes.
  if (modulation && *modulation != new_mod) {
    node.set("modulation", kestrix::Value(*modulation));
    final_mod = *modulation;
    if (!override) _write_channels(clients, f, *modulation, false, 0, channels, clamped);
  }
  std::vector<std::string> warnings;
  // A set gives one warning per unit type, however many aircraft share it, AI units included.
  std::set<std::string> types;
  for (const kestrix::TableRef& u : units) types.insert(type_of(*u));
  for (const std::string& t : types)
    if (auto w = group_band_warning(t, f)) warnings.push_back(*w);
  if (override) {
    std::set<std::string> client_types;
    for (const kestrix::TableRef& u : clients)
      if (has_radio_block(*u)) client_types.insert(type_of(*u));
    for (const std::string& t : client_types)
      if (auto w = _ed_band_warning(t, *radio_id, f)) warnings.push_back("Channel 1: " + *w);
  }
  warnings.insert(warnings.end(), clamped.begin(), clamped.end());
  // Said only when the caller did not name a modulation and an earlier one was stored, since
  // otherwise the change was asked for or there is nothing to compare.
  if (!modulation && previous_modulation && new_mod != *previous_modulation)
    warnings.push_back("The group's modulation is now " + modulation_label(new_mod) + " (was " +
                       modulation_label(*previous_modulation) + "), as the Mission Editor sets it for " +
                       short_form(f) + " MHz on " + lead + ".");
  overwrite_sentences(channels, override ? kOverrideReason : kEditorReason, warnings);
  // One unit can have several channel records, so distinct names are counted rather than records.
  std::set<std::string> names;
  for (const json& e : channels) names.insert(e["unit"].get<std::string>());
  json out = json::object();
  out["frequency_mhz"] = f;
  out["radio_id"] = radio_id ? json(*radio_id) : json(nullptr);
  out["radio_choice"] = override ? "override" : "editor";
  out["modulation"] = final_mod;
  out["previous_modulation"] = previous_modulation ? json(*previous_modulation) : json(nullptr);
  out["previous_frequency_mhz"] = previous_frequency ? json(*previous_frequency) : json(nullptr);
  out["channels_written"] = channels;
  out["client_units_affected"] = static_cast<std::int64_t>(names.size());
  out["ai_units_in_group"] = static_cast<std::int64_t>(units.size() - clients.size());
  out["warnings"] = warnings;
  return out;
}

// Keeps the stored frequency and sends it again to the radios that follow the new modulation. When
// the group has no numeric frequency only its modulation field changes, and no Radio block is
// created.
json set_group_modulation(const kestrix::Group& group, std::int64_t modulation) {
  kestrix::Table& node = *group.node();
  node.set("modulation", kestrix::Value(modulation));
  json channels = json::array();
  std::vector<std::string> clamped;
  if (auto f = held_number(node, "frequency")) {
    auto clients = client_units(group);
    for (const kestrix::TableRef& u : clients) _ensure_radio_initialized(*u);
    _write_channels(clients, *f, modulation, false, 0, channels, clamped);
  }
  std::vector<std::string> warnings(clamped.begin(), clamped.end());
  overwrite_sentences(channels, kEditorReason, warnings);
  json out = json::object();
  out["channels_written"] = channels;
  out["warnings"] = warnings;
  return out;
}

// Reports the same condition that refuse_client_group_frequency refuses, but for what is already
// stored, across the mission's planes and helicopters. Groups that are empty or led by an AI unit
// are skipped.
std::vector<std::string> client_frequency_errors(const kestrix::Mission& mission) {
  std::vector<std::string> out;
  for (const naming::GroupRecord& r : naming::all_groups(mission)) {
    if (r.category != "plane" && r.category != "helicopter") continue;
    auto units = unit_nodes(r.group);
    if (units.empty() || !is_client(*units.front())) continue;
    if (auto s = _invalid_group_frequency(r.group))
      out.push_back("Group " + shown_group_name(r.group) + ": " + *s +
                    " The Mission Editor will not save a mission with that on a Client or Player group "
                    "(\"Invalid frequency\").");
  }
  return out;
}

// Walks the tasks of every route point and gives each SetFrequency action the new value; the
// answer is how many were changed. Any level that is absent or not a table is treated as having no
// tasks.
std::int64_t rewrite_route_set_frequency(const kestrix::Group& group, double frequency_mhz) {
  std::int64_t count = 0;
  const kestrix::Value* route = group.node()->find("route");
  const kestrix::Value* points = route && route->table() ? route->table()->find("points") : nullptr;
  for (const kestrix::Value& point : kestrix::_lua_list(points)) {
    const kestrix::Value* task = point.table() ? point.table()->find("task") : nullptr;
    const kestrix::Value* params = task && task->table() ? task->table()->find("params") : nullptr;
    const kestrix::Value* tasks = params && params->table() ? params->table()->find("tasks") : nullptr;
    for (const kestrix::Value& entry : kestrix::_lua_list(tasks)) {
      kestrix::Value* p = entry.table() ? entry.table()->find("params") : nullptr;
      kestrix::Value* action = p && p->table() ? p->table()->find("action") : nullptr;
      if (!action || !action->table()) continue;
      const kestrix::Value* id = action->table()->find("id");
      if (!id || !id->is_text() || *id->if_text() != "SetFrequency") continue;
      kestrix::Value* action_params = action->table()->find("params");
      // An action without a params table gets an empty one, then looks it up again so that the
      // write lands in the table now held by the action.
      if (!action_params || !action_params->table()) {
        action->table()->set("params", kestrix::Value(kestrix::Table::make()));
        action_params = action->table()->find("params");
      }
      // This field is in hertz, unlike the group's frequency in MHz: 251 is stored as 251000000.
      action_params->table()->set("frequency", kestrix::Value(frequency_mhz * 1000000.0));
      ++count;
    }
  }
  return count;
}

// Fills in the type's preset only when Radio is absent or nil. Any other value is left alone, so
// channels already set by hand survive.
void _ensure_radio_initialized(kestrix::Table& unit) {
  const kestrix::Value* r = unit.find("Radio");
  if (r && !r->is_nil()) return;
  kestrix::FlyingTypeRef type = flight_skill::flying_type(type_of(unit));
  flight_skill::set_radio_preset(unit, type.get());
}

std::optional<std::string> _ai_warning(const kestrix::Table& unit) {
  if (is_client(unit)) return std::nullopt;
  auto skill = flight_skill::skill_name(unit);
  return "Unit " + quoted_name(unit) + " has skill " + (skill ? pyfmt::repr(*skill) : pyfmt::repr_none()) +
         " (AI). Preset will be persisted to the .miz but DCS does not apply preset channels to AI units.";
}

// Compares f with ED's panel data for one numbered radio. Silence means either that a band holds f
// or that the data cannot tell: unknown type, no such radio, no range, or a band lacking an end,
// where the exception is swallowed so a warning never blocks the write.
std::optional<std::string> _ed_band_warning(std::string_view unit_type, std::int64_t radio_id, double f) {
  constexpr double kTolerance = 1e-06;
  try {
    const json& table = ed_export_data::radios();
    auto it = table.find(std::string(unit_type));
    if (it == table.end() || !it->is_array()) return std::nullopt;
    const json* radio = nullptr;
    // A radio without an index reads as -1, so it does not match an ordinary radio number.
    for (const json& r : *it)
      if (r.is_object() && r.value("index", std::int64_t{-1}) == radio_id) {
        radio = &r;
        break;
      }
    if (!radio) return std::nullopt;
    auto range = radio->find("range");
    if (range == radio->end() || range->is_null() || range->empty()) return std::nullopt;
    const json bands = range->is_array() ? *range : json::array({*range});
    std::string list;
    for (const json& band : bands) {
      const double lo = band.at("min").get<double>(), hi = band.at("max").get<double>();
      // The tolerance accepts values a rounding error beyond an edge, such as 400.0000005 on a
      // band ending at 400.
      if (lo - kTolerance <= f && f <= hi + kTolerance) return std::nullopt;
      list += (list.empty() ? "" : ", ") + short_form(lo) + "-" + short_form(hi) + " MHz";
    }
    const std::string name = radio->contains("name") && (*radio)["name"].is_string() ? (*radio)["name"].get<std::string>() : "";
    return short_form(f) + " MHz is outside every band of radio " + std::to_string(radio_id) + " (" + name + ") on " +
           std::string(unit_type) + ": " + list + " (ED's radio panel). It was written as asked; that radio cannot tune it in DCS.";
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Scans planes and helicopters group by group and answers the first that contains the id, or none.
std::optional<kestrix::Group> _find_group_for_unit(const kestrix::Mission& mission, std::int64_t unit_id) {
  for (const naming::GroupRecord& r : naming::all_groups(mission)) {
    if (r.category != "plane" && r.category != "helicopter") continue;
    for (const kestrix::Unit& u : r.group.units())
      if (u.id() == unit_id) return r.group;
  }
  return std::nullopt;
}

// Without a stored group frequency the sentence cannot name a figure, so it says that DCS assigns
// one at load. The advice depends on the channel: for channel 1 it suggests 2 or higher, for
// another it suggests a different one.
std::string _clobber_warning(const kestrix::Table& unit, std::int64_t radio_id, std::int64_t channel,
                             std::optional<double> group_freq) {
  const std::string group_part =
      group_freq ? "the group's intra-flight frequency (" + pyfmt::repr(*group_freq) + " MHz)"
                 : "the group's intra-flight frequency, which DCS assigns at load because no explicit one was set";
  return "Channel " + std::to_string(channel) + " of radio " + std::to_string(radio_id) + " on unit " +
         quoted_name(unit) + " (" + type_of(unit) + ") is the intra-flight radio's primary channel; DCS will overwrite "
         "this value with " + group_part + " at mission load. To set a preset that survives, " +
         (channel == 1 ? "use channel 2 or higher" : "use a channel other than this one") +
         ". To change the intra-flight frequency itself, use set_intra_flight_frequency.";
}

// Warns when a preset is aimed at a channel that the group frequency takes over. Each lookup that
// fails (not a client, no unit id, no group, no record for the radio, channel not among the
// connected ones) ends without a warning.
std::optional<std::string> _maybe_clobber_warning(const kestrix::Mission& mission, const kestrix::Table& unit,
                                                  std::int64_t radio_id, std::int64_t channel) {
  if (!is_client(unit)) return std::nullopt;
  auto unit_id = kestrix::whole_number(unit.find("unitId"));
  if (!unit_id) return std::nullopt;
  auto group = _find_group_for_unit(mission, *unit_id);
  if (!group) return std::nullopt;
  const json* records = row("CONNECTED", type_of(unit));
  if (!records) return std::nullopt;
  const json* record = nullptr;
  for (const json& r : *records)
    if (r.value("radio", std::int64_t{0}) == radio_id) {
      record = &r;
      break;
    }
  if (!record) return std::nullopt;
  const json& channels = (*record)["channels"];
  if (std::find(channels.begin(), channels.end(), json(channel)) == channels.end()) return std::nullopt;
  const std::optional<double> f = held_number(*group->node(), "frequency");
  // Uses the same modulation test as editor_channel_writes, so a radio that would not follow the
  // group's frequency gives no warning. With no stored frequency the test cannot be made and the
  // warning is given.
  if (f) {
    const std::int64_t mod = kestrix::whole_number(group->node()->find("modulation")).value_or(AM);
    auto answer = _modulation_of_range(*record, *f, mod);
    if (!answer || (*answer != mod && *answer != AM_AND_FM)) return std::nullopt;
  }
  return _clobber_warning(unit, radio_id, channel, f);
}

}  // namespace wendral::group_frequency
