// The Mission Editor's TACAN beacon rules (its fill_TACAN and calcTACANFrequencyMHz).
#include "wendral/mission/groups/tacan_beacons.h"

#include "kestrix/value_json.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/text/pyfmt.h"

namespace wendral::tacan_beacons {

// The result is in MHz, and both formulas change at channel 64. A ground X beacon gets 962 on
// channel 1, 1024 on 63 and 1151 on 64; an air-to-air beacon, or one of another band, gets 1088,
// 1150 and 1025.
std::int64_t _calc_tacan_frequency_mhz(bool aa, std::string_view mode, std::int64_t channel) {
  if (!aa && mode == "X") return channel < 64 ? 962 + channel - 1 : 1151 + channel - 64;
  return channel < 64 ? 1088 + channel - 1 : 1025 + channel - 64;
}

namespace {

// The beacon's band as text, "X" where none is stored.
std::string mode_of(const json& r) {
  return r.contains("modeChannel") && r["modeChannel"].is_string() ? r["modeChannel"].get<std::string>()
                                                                    : std::string("X");
}

// The beacon's channel as a whole number, 1 where none is stored.
std::int64_t channel_of(const json& r) {
  if (!r.contains("channel")) return 1;
  if (r["channel"].is_number_integer()) return r["channel"].get<std::int64_t>();
  // A fractional channel is cut toward zero, so 12.7 is read as 12; only a value that is no number
  // is refused.
  if (r["channel"].is_number()) return static_cast<std::int64_t>(r["channel"].get<double>());
  throw BeaconRefusal("The beacon's channel " + r["channel"].dump() + " is not a whole number.");
}

}  // namespace

json _tacan_beacon_params(const json& templ, std::string_view category, const std::optional<std::string>& unit_type) {
  // A template that is no object starts empty, which gives band X and channel 1.
  json r = templ.is_object() ? templ : json::object();
  const std::string mode = mode_of(r);
  const bool y = mode == "Y";
  // Without a unit type these values stand, so the beacon counts as full TACAN on no tanker.
  bool tanker = false, full = true;
  if (unit_type) {
    // An answer of none counts as no for both questions, so a type whose TACAN flag is not known
    // takes the branch for types without a full TACAN.
    tanker = ed_unit_gates::has_attribute(*unit_type, "Tankers") == std::optional<bool>(true);
    full = ed_unit_gates::has_flag(*unit_type, "TACAN") == std::optional<bool>(true);
  }
  if (full) {
    const bool air = category == "plane" || category == "helicopter";
    r["AA"] = air ? !tanker : false;
    // An aircraft that is no tanker matches no case here and keeps whatever system the template
    // holds.
    if (category == "ship") r["system"] = 3;
    else if (category == "vehicle") r["system"] = y ? 19 : 18;
    else if (tanker) r["system"] = y ? 5 : 4;
  } else {
    r["system"] = y ? 14 : 13;
    if (!r.contains("AA"))
      throw BeaconRefusal("The game's beacon template has no air-to-air entry (AA), which a beacon on " +
                          pyfmt::repr(*unit_type) +
                          ", a type without a full TACAN, takes from it. Nothing was built.");
  }
  // This runs after AA is settled, since the flag selects the formula; an AA that is no boolean
  // counts as false.
  const bool aa = r["AA"].is_boolean() ? r["AA"].get<bool>() : false;
  r["frequency"] = _calc_tacan_frequency_mhz(aa, mode, channel_of(r)) * 1000000;
  return r;
}

std::int64_t stored_frequency_hz(const json& params) {
  // A missing flag means air-to-air here, but one stored as anything other than true does not.
  const bool aa = !params.contains("AA") || params["AA"] == json(true);
  return _calc_tacan_frequency_mhz(aa, mode_of(params), channel_of(params)) * 1000000;
}

kestrix::TableRef stored_beacon_params(const kestrix::Table& params, std::string_view category,
                                       const std::optional<std::string>& unit_type) {
  const json filled = _tacan_beacon_params(kestrix::as_json(kestrix::Value(params.clone())), category, unit_type);
  return kestrix::value_of_json(filled).table()->clone();
}

}  // namespace wendral::tacan_beacons
