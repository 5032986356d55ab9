// Heliport radio identity over the whole loaded mission.
#include "wendral/placement/heliport_radio.h"

#include <cmath>
#include <cstdlib>

#include "kestrix/table_text.h"
#include "wendral/mission/groups/group_frequency.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"

namespace wendral::heliport_radio {

namespace {

// A real in its shortest form with at least one digit after the point (127.5, 127.0).
std::string real_text(double v) { return pyfmt::repr(v); }

// A decimal number written as text, blanks around allowed; none for anything else.
std::optional<double> decimal_text(const std::string& text) {
  // If the first search finds nothing but blanks, the second did too, so testing one of them is
  // enough before the substring is taken.
  std::size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
  if (a == std::string::npos) return std::nullopt;
  const std::string t = text.substr(a, b - a + 1);
  bool digits = false, point = false;
  // The whole text must match before strtod sees it: an optional sign in first place, digits and
  // at most one point. So "127,5", "1e3" and "127.5.0" give none instead of the leading part that
  // strtod would read.
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') digits = true;
    else if (c == '.' && !point) point = true;
    else if (!(i == 0 && (c == '+' || c == '-'))) return std::nullopt;
  }
  // Text such as "+" or "." passes the loop but holds no digit.
  if (!digits) return std::nullopt;
  return std::strtod(t.c_str(), nullptr);
}

// One record per static unit that carries a callsign or a frequency. The kHz value serves
// comparisons between heliports, the MHz value the band test and messages.
struct Pair {
  std::optional<std::int64_t> callsign;
  std::optional<std::int64_t> khz;
  std::optional<double> mhz;  // the frequency as the file holds it
  std::string name;           // the heliport's unit name
};

std::vector<Pair> _heliport_radios(const kestrix::Mission& m) {
  std::vector<Pair> out;
  for (const naming::GroupRecord& rec : naming::all_groups(m)) {
    if (rec.category != "static") continue;
    for (const kestrix::Unit& u : rec.group.units()) {
      const kestrix::Value* c = u.node()->find("heliport_callsign_id");
      const kestrix::Value* f = u.node()->find("heliport_frequency");
      // One of the two fields is enough to keep the unit; it is skipped when both are absent or
      // nil.
      if ((!c || c->is_nil()) && (!f || f->is_nil())) continue;
      Pair p;
      // A callsign stored as something other than an integer leaves this empty, but the unit's
      // frequency is still recorded.
      if (c && c->if_integer()) p.callsign = *c->if_integer();
      if (f && f->is_number()) p.mhz = f->if_integer() ? double(*f->if_integer()) : *f->if_real();
      // The editor saves a FARP's frequency as text ("127.5"); it is that number, and the file keeps its text.
      if (f && f->if_text()) p.mhz = decimal_text(*f->if_text());
      if (p.mhz) p.khz = _khz(*p.mhz);
      p.name = kestrix::text_field(*u.node(), "name").value_or("");
      out.push_back(p);
    }
  }
  return out;
}

}  // namespace

// Frequencies are compared in whole kHz because MHz values are inexact in binary. A product a hair
// below 127550 still becomes 127550, where plain truncation would give 127549.
std::int64_t _khz(double mhz) { return static_cast<std::int64_t>(std::nearbyint(mhz * 1000.0)); }
// The way back from _khz, rounded to three decimals: 127550 gives 127.55.
double _mhz(std::int64_t khz) { return pyfmt::round(static_cast<double>(khz) / 1000.0, 3); }

std::set<std::int64_t> used_callsign_ids(const kestrix::Mission& m) {
  std::set<std::int64_t> out;
  // An id of 0 counts as none and so does not make a callsign taken. Heliports sharing an id leave
  // one entry in the set.
  for (const Pair& p : _heliport_radios(m))
    if (p.callsign && *p.callsign != 0) out.insert(*p.callsign);
  return out;
}

std::set<std::int64_t> used_frequencies_khz(const kestrix::Mission& m) {
  std::set<std::int64_t> out;
  for (const Pair& p : _heliport_radios(m))
    if (p.khz && *p.khz != 0) out.insert(*p.khz);
  return out;
}

// Starts from the heliports' frequencies and adds those of ships and flights, so statics need no
// branch in the loop below.
std::set<std::int64_t> every_radio_khz(const kestrix::Mission& m) {
  std::set<std::int64_t> out = used_frequencies_khz(m);
  // per_mhz is how many of the stored unit make one MHz. A ship's 251000000 Hz divided by 1e6 is
  // 251 MHz and enters as 251000 kHz; a flight's value is already in MHz and is divided by 1.
  auto add = [&out](const kestrix::Value* v, double per_mhz) {
    // The finite test must come before _khz, whose cast to an integer has no defined result for
    // infinity or NaN.
    if (const std::optional<double> f = kestrix::as_number(v); f && std::isfinite(*f) && *f != 0)
      out.insert(_khz(*f / per_mhz));
  };
  for (const naming::GroupRecord& rec : naming::all_groups(m)) {
    if (rec.category == "ship")
      for (const kestrix::Unit& u : rec.group.units()) add(u.node()->find("frequency"), 1e6);
    if (rec.category == "plane" || rec.category == "helicopter") add(rec.group.node()->find("frequency"), 1.0);
  }
  return out;
}

// Returns the sentence instead of throwing it; assign_radio wraps it in a RadioRefusal.
std::optional<std::string> unheard_frequency_refusal(double frequency_mhz) {
  if (group_frequency::some_radio_tunes(frequency_mhz)) return std::nullopt;
  return "frequency_mhz must lie in a band some aircraft's radio tunes (" +
         group_frequency::bands_any_radio_tunes_text() +
         ", the bands of every flyable aircraft's radios in the game's unit database), not " +
         pyfmt::format_g(frequency_mhz) + ". Nothing was changed.";
}

std::vector<std::string> unheard_frequencies(const kestrix::Mission& m) {
  std::vector<std::string> out;
  // A heliport with no readable frequency, or with 0, is passed over, since it has no band to
  // test.
  for (const Pair& p : _heliport_radios(m))
    if (p.mhz && *p.mhz != 0 && !group_frequency::some_radio_tunes(*p.mhz))
      out.push_back("Heliport " + pyfmt::repr(p.name) + " holds heliport_frequency " + pyfmt::format_g(*p.mhz) +
                    " MHz, in a band no aircraft's radio tunes (they tune " +
                    group_frequency::bands_any_radio_tunes_text() + "): create_farp would not write it.");
  return out;
}

// The frequency is settled before the callsign, so when both are bad the refusal speaks of the
// frequency. The mission is const here: the result is a proposal, and the caller has to write it.
Radio assign_radio(const kestrix::Mission& m, std::optional<double> frequency_mhz, std::optional<double> callsign_id,
                   bool takes_callsign_id) {
  Radio r;
  if (frequency_mhz)
    if (auto refusal = unheard_frequency_refusal(*frequency_mhz)) throw RadioRefusal(*refusal);
  const std::set<std::int64_t> freqs = used_frequencies_khz(m);
  // An automatic frequency keeps clear of every_radio_khz, while a pinned one is compared with the
  // heliports alone and, if taken, brings a warning and not a refusal.
  if (!frequency_mhz) {
    const std::set<std::int64_t> radios = every_radio_khz(m);
    // Walks up the grid to the first free step: with 127500 and 127550 taken, the result is
    // 127600, or 127.6 MHz. Only an exact kHz match blocks a step, so a radio on 127525 blocks
    // none. The loop ends because the set is finite.
    std::int64_t k = _BASE_KHZ;
    while (radios.count(k)) k += FREQUENCY_STEP_KHZ;
    r.frequency_mhz = _mhz(k);
    r.assigned.push_back("frequency_mhz");
  } else {
    r.frequency_mhz = *frequency_mhz;
    if (freqs.count(_khz(*frequency_mhz)))
      r.warnings.push_back("frequency " + real_text(r.frequency_mhz) +
                           " MHz is already used by another FARP in this mission. Allowed -- the Mission Editor "
                           "gives every FARP the same one -- but they will share a channel.");
  }
  const std::set<std::int64_t> calls = used_callsign_ids(m);
  if (!callsign_id) {
    // Takes the lowest free id: with 1, 2 and 4 in use it stops at 3.
    std::optional<std::int64_t> free;
    for (std::int64_t c = MIN_CALLSIGN_ID; c <= MAX_CALLSIGN_ID && !free; ++c)
      if (!calls.count(c)) free = c;
    if (free) {
      r.callsign_id = *free;
      r.assigned.push_back("callsign_id");
    } else {
      // The shared callsign is not added to assigned, so the note below, which calls its values
      // unique, leaves it out.
      r.callsign_id = MIN_CALLSIGN_ID;
      std::string w = "All " + std::to_string(MAX_CALLSIGN_ID) +
                      " DCS heliport callsigns are in use in this mission, so this FARP shares callsign " +
                      std::to_string(MIN_CALLSIGN_ID) +
                      ". Its FREQUENCY is still unique -- frequencies do not run out, only callsigns do.";
      if (takes_callsign_id) w += " Pass callsign_id explicitly to choose which one it duplicates.";
      r.warnings.push_back(w);
    }
  } else {
    // A fraction is cut off before the range test: 10.9 is accepted as 10, while 0.9 becomes 0 and
    // is refused.
    const auto c = static_cast<std::int64_t>(std::trunc(*callsign_id));
    if (c < MIN_CALLSIGN_ID || c > MAX_CALLSIGN_ID) {
      const double v = *callsign_id;
      // The refusal shows the value as given, not the cut one. A whole number below 1e15 in size
      // is printed without a point, so 11.0 reads "11" and 0.9 stays "0.9".
      const std::string shown = v == std::trunc(v) && std::fabs(v) < 1e15 ? std::to_string(static_cast<std::int64_t>(v))
                                                                          : real_text(v);
      throw RadioRefusal("callsign_id must be " + std::to_string(MIN_CALLSIGN_ID) + "-" +
                         std::to_string(MAX_CALLSIGN_ID) + "; got " + shown +
                         ". DCS offers exactly ten heliport callsigns.");
    }
    r.callsign_id = c;
    if (calls.count(c))
      r.warnings.push_back("callsign_id " + std::to_string(c) +
                           " is already used by another FARP in this mission. Allowed -- the Mission Editor gives "
                           "every FARP the same one -- but the two will be indistinguishable on the radio.");
  }
  std::vector<std::string> parts;
  // Only values chosen here reach the note, in the order they were settled, for example "frequency
  // 127.6 MHz AM and callsign 3". With both values pinned there are no parts and the note stays
  // empty.
  for (const std::string& a : r.assigned) {
    if (a == "frequency_mhz") parts.push_back("frequency " + real_text(r.frequency_mhz) + " MHz AM");
    if (a == "callsign_id") parts.push_back("callsign " + std::to_string(r.callsign_id));
  }
  if (!parts.empty()) {
    std::string n = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) n += " and " + parts[i];
    r.note = n + " assigned automatically, unique in this mission -- tell me if you want specific values.";
  }
  return r;
}

}  // namespace wendral::heliport_radio
