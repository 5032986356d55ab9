// An airfield's ATC and TACAN with their statuses.
#include "wendral/install/airfield_radio.h"

#include <optional>
#include <stdexcept>

#include "wendral/install/dcs_beacons.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/text/log.h"

namespace wendral::airfield_radio {

using json = nlohmann::ordered_json;

namespace {

std::map<std::string, Source>& cache() {
  static std::map<std::string, Source> c;
  return c;
}

// A source the files could not give this call (a file found but not readable): "unknown", not kept.
const Source& unread() {
  static const Source none;
  return none;
}

[[maybe_unused]] const dcs_paths::Reset kRegistered = dcs_paths::on_install_change(clear_cache);

}  // namespace

const std::vector<std::string>& BANDS() {
  static const std::vector<std::string> bands = {"hf", "vhf_low", "vhf_high", "uhf"};
  return bands;
}

// The game gives every tower band AM: each record of a map's Radio.lua, and each ATC frequency of the editor's
// airfield tables, the low VHF band's too.
const char* band_modulation(std::string_view) { return "AM"; }

void clear_cache() { cache().clear(); }

const Source& source(std::string_view theatre) {
  const std::string key(theatre);
  auto hit = cache().find(key);
  if (hit != cache().end()) return hit->second;
  Source s;
  if (const std::optional<std::string> folder = dcs_beacons::terrain_dir(theatre)) {
    try {
      s.atc = ed_radio_beacons::read_atc(*folder);
      s.tacan = ed_radio_beacons::read_tacan(*folder);
      s.available = true;
    } catch (const ed_radio_beacons::LayoutChanged& e) {
      // One file the reader cannot vouch for makes the map's ATC and TACAN both unknown.
      log::warning("wendral", "airfield radio for {} unread: {}", key, e.what());
      s = Source{};
    } catch (const std::exception& e) {
      // Found but not readable: unknown for this call, and tried again on the next.
      log::warning("wendral", "airfield radio for {} not read: {}", key, e.what());
      return unread();
    }
  }
  return cache().emplace(key, std::move(s)).first->second;
}

json atc_from_airport(const kestrix::Airport& airport) {
  if (!airport.atc_radio) return nullptr;
  const kestrix::AtcRadio& r = *airport.atc_radio;
  const std::optional<std::int64_t> values[] = {r.hf_hz, r.vhf_low_hz, r.vhf_high_hz, r.uhf_hz};
  json bands = json::object();
  for (std::size_t i = 0; i < BANDS().size(); ++i)
    if (values[i] && *values[i] != 0) bands[BANDS()[i]] = *values[i];
  if (bands.empty()) return nullptr;
  return bands;
}

json for_airport(std::string_view theatre, const kestrix::Airport& airport) {
  const Source& src = source(theatre);
  const std::int64_t id = airport.id;
  json atc = atc_from_airport(airport);
  std::string atc_status;
  if (!atc.is_null()) {
    atc_status = AVAILABLE;
  } else if (airport.atc_none_in_dcs) {
    atc_status = NONE_IN_DCS;
  } else if (src.available && src.atc.count(id)) {
    atc = src.atc.at(id);
    atc_status = atc.is_null() ? NONE_IN_DCS : AVAILABLE;
  } else {
    atc_status = UNKNOWN;
  }
  json tacan = nullptr;
  std::string tacan_status;
  if (airport.tacan) {
    tacan = {{"channel", *airport.tacan},
             {"callsign", airport.tacan_callsign ? json(*airport.tacan_callsign) : json(nullptr)}};
    tacan_status = AVAILABLE;
  } else if (!src.available) {
    tacan_status = UNKNOWN;
  } else if (auto rec = src.tacan.find(id); rec != src.tacan.end()) {
    tacan = {{"channel", rec->second.channel},
             {"callsign", rec->second.callsign ? json(*rec->second.callsign) : json(nullptr)}};
    tacan_status = AVAILABLE;
  } else {
    tacan_status = NONE_IN_DCS;
  }
  if (!tacan.is_null())
    if (auto note = dcs_beacons::unusable_channel_note(tacan["channel"].get<std::int64_t>())) tacan["note"] = *note;
  json out;
  out["atc"] = std::move(atc);
  out["atc_status"] = atc_status;
  out["tacan"] = std::move(tacan);
  out["tacan_status"] = tacan_status;
  return out;
}

json summary(std::string_view theatre, const std::vector<const kestrix::Airport*>& airports) {
  json atc = json::object(), tacan = json::object();
  for (const kestrix::Airport* a : airports) {
    json r = for_airport(theatre, *a);
    const std::string as = r["atc_status"], ts = r["tacan_status"];
    atc[as] = atc.value(as, 0) + 1;
    tacan[ts] = tacan.value(ts, 0) + 1;
  }
  return {{"atc", atc}, {"tacan", tacan}};
}

}  // namespace wendral::airfield_radio
