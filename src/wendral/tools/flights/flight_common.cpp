// The own-side pad check by group id, and the flight response with its loadout and fuel reports.
#include "wendral/tools/flights/flight_common.h"

#include <algorithm>
#include <string>

#include "wendral/gamedata/snapshot.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/placement/flight.h"
#include "wendral/placement/rounding.h"
#include "wendral/placement/route_speed.h"
#include "wendral/placement/speed_advisories.h"
#include "wendral/text/pyfmt.h"
#include "wendral/placement/airbase_claim.h"
#include "wendral/tools/read/read.h"
#include "wendral/tools/groups/write.h"

namespace wendral::flight_common {

namespace {

// Goes into the reply as the claim's `note`, and only when _flight_summary is handed a claim
// record; without one the reply holds a plain null.
constexpr std::string_view CLAIM_NOTE =
    "A neutral airfield becomes the side of the first flight based there, as in the Mission Editor. A flight may "
    "also be based at the other side's airfield, which is left as it is.";

// Present and not empty: not null, not an empty record, list or text, not false.
bool present(const json* v) {
  // A null pointer counts as absent, so the result of member() can be passed straight in without a
  // check at the call.
  if (!v || v->is_null()) return false;
  if (v->is_object() || v->is_array()) return !v->empty();
  if (v->is_string()) return !v->get<std::string>().empty();
  if (v->is_boolean()) return v->get<bool>();
  // What is left here is chiefly numbers, and a number counts as present even when it is 0.
  return true;
}

// Answers a pointer into `record` itself, not a copy. Ordered json keeps an object's entries in a
// vector, so adding or erasing a key in that record can leave the pointer dangling; use it before
// the record grows. A record that is not an object gives null instead of throwing.
const json* member(const json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(std::string(key));
  return it == record.end() ? nullptr : &*it;
}

// The row of a type id in the shipped fuel table, or null.
const json* fuel_row(std::string_view type_id) {
  // A snapshot that cannot be read is treated like a type the table does not list, so _fuel_report
  // still answers and the flight's reply is not lost over a missing table.
  try {
    const json* table = member(snapshot::document("ed_fuel_data"), "FUEL");
    if (!table) return nullptr;
    const json* row = member(*table, type_id);
    return row && row->is_object() ? row : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A pylon key's sort number: a key of digits only by its number, any other key as 0.
long long pylon_order(const kestrix::Key& key) {
  if (const std::int64_t* i = key.if_integer()) return *i;
  // Text keys are compared by value so that "10" sorts after "2". Fewer than 18 digits fit a long
  // long, so std::stoll cannot overflow here; a longer key falls through to 0.
  if (const std::string* s = key.if_text())
    if (!s->empty() && std::all_of(s->begin(), s->end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        s->size() < 18)
      return std::stoll(*s);
  return 0;
}

}  // namespace

// Looks the pad group up by its id, then hands its side and name to the overload that takes them
// as text, which does the comparing. A pad group without a name is passed on with an empty one.
void refuse_other_sides_pad(const kestrix::Mission& mission, std::int64_t pad_group_id,
                            std::string_view flight_coalition, std::string_view verb, std::string_view nothing) {
  const tools::write::GroupRecord pad = tools::write::_find_group(mission, pad_group_id);
  refuse_other_sides_pad(pad.coalition, pad.group.name().value_or(""), pad_group_id, flight_coalition, verb, nothing);
}

// Two sources meet here: kg_each is what the lead unit holds in the mission, while internal_kg and
// share come from the shipped fuel table. share is not worked out from kg_each, so the two need
// not agree once the fuel has been set by hand.
json _fuel_report(const kestrix::Group& fg) {
  const std::vector<kestrix::Unit> units = fg.units();
  json out;
  std::optional<std::string> type_id;
  if (!units.empty()) type_id = text_field(*units.front().node(), "type");
  // Set first so the key is in the reply even when the group has no units or the fuel is missing
  // or not a number.
  out["kg_each"] = nullptr;
  // A mission file holds the fuel in the unit's payload; a unit without one may hold it on itself.
  const kestrix::Value* fuel = nullptr;
  if (!units.empty()) {
    const kestrix::Value* payload = units.front().node()->find("payload");
    if (payload && payload->is_table()) fuel = payload->table()->find("fuel");
    // The payload's figure wins; the unit's own is read only when the payload is missing, is not a
    // table or holds no fuel.
    if (!fuel) fuel = units.front().node()->find("fuel");
  }
  if (fuel) {
    // As the mission holds it: a whole number stays whole.
    if (const std::int64_t* i = fuel->if_integer()) out["kg_each"] = *i;
    else if (const double* d = fuel->if_real()) out["kg_each"] = *d;
  }
  const json* row = type_id ? fuel_row(*type_id) : nullptr;
  const json* max = row ? member(*row, "max") : nullptr;
  // A type without a row and a row without a numeric max end the same way: the reply then has no
  // internal_kg and no share.
  if (!max || !max->is_number()) {
    out["why"] = "a full tank: this type is not in DCS's data (a community mod's, say). modify_unit's fuel changes it.";
    return out;
  }
  // A row without a ratio counts as a full tank, 1.0, and the percentage below is left out. A
  // ratio of 0.5 gives share 0.5 and "50% of a full tank".
  const json* ratio_v = member(*row, "ratio");
  const double ratio = ratio_v && ratio_v->is_number() ? ratio_v->get<double>() : 1.0;
  out["internal_kg"] = *max;
  out["share"] = ratio;
  std::string why = "the Mission Editor's starting fuel for this type";
  if (ratio < 1) why += ": " + whole_text(ratio * 100) + "% of a full tank, as the editor gives it";
  out["why"] = why + ". modify_unit's fuel changes it.";
  return out;
}

json _loadout_report(const kestrix::Group& fg, bool deliberately_unarmed) {
  const std::vector<kestrix::Unit> units = fg.units();
  json out;
  // A group without units gets a shorter reply, with no airframe or group_task and no warning,
  // although its pylon count is 0.
  if (units.empty()) {
    out["pylons"] = 0;
    out["weapons"] = json::array();
    out["warnings"] = json::array();
    return out;
  }
  std::vector<std::pair<long long, const kestrix::Table*>> entries;
  std::size_t pylon_count = 0;
  if (const kestrix::Value* payload = units.front().node()->find("payload"); payload && payload->is_table())
    if (const kestrix::Value* pylons = payload->table()->find("pylons"); pylons && pylons->is_table()) {
      // Counts each pylon entry, also one that is not a table or has no CLSID. Those are skipped
      // in the weapons list, so weapons can be shorter than pylons.
      pylon_count = pylons->table()->size();
      for (const kestrix::Entry& e : *pylons->table()) entries.emplace_back(pylon_order(e.key), e.value.table());
    }
  // The sort is stable, so keys that share a number, such as the non-numeric ones at 0, keep the
  // order the mission lists them in.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // No store catalogue ships in this build, so every store is named by its CLSID.
  json weapons = json::array();
  for (const auto& [order, entry] : entries) {
    if (!entry) continue;
    if (auto clsid = text_field(*entry, "CLSID"); clsid && !clsid->empty()) weapons.push_back(*clsid);
  }
  const std::optional<std::string> type_id = flight_type_id(fg);
  const std::optional<std::string> task = text_field(*fg.node(), "task");
  out["pylons"] = pylon_count;
  out["weapons"] = weapons;
  out["airframe"] = type_id ? json(*type_id) : json(nullptr);
  out["group_task"] = task ? json(*task) : json(nullptr);
  out["warnings"] = json::array();
  // Goes by the pylon count, not the weapons list: a single entry without a CLSID is enough to
  // hold the warning back.
  if (pylon_count == 0 && !deliberately_unarmed) {
    json w;
    w["code"] = "flight_has_no_loadout";
    w["message"] = "This " + task.value_or("flight") + " flight of " + type_id.value_or("aircraft") +
                   " is carrying NOTHING -- every pylon is empty. DCS accepted the request and the mission is valid; "
                   "there is simply no default loadout for this airframe in this role, so nothing was fitted. Use "
                   "set_payload or apply_loadout_from_library to arm it.";
    w["airframe"] = out["airframe"];
    w["group_task"] = out["group_task"];
    out["warnings"].push_back(w);
  }
  return out;
}

// The order of the steps matters: the standard keys are set first, `extra` is laid over them, the
// cruise record is then reconciled, and the loadout and its warnings come last.
json _flight_summary(const kestrix::Group& fg, std::string_view start_mode, kestrix::Mission& m,
                     const std::optional<std::vector<std::int64_t>>& triggers_added, const std::optional<json>& extra,
                     const std::optional<json>& airbase_claimed) {
  const std::vector<kestrix::TableRef> points = route_points::of(fg);
  json unit_ids = json::array();
  json unit_names = json::array();
  for (const kestrix::Unit& u : fg.units()) {
    // A unit without an id or name still adds a null, so unit_ids and unit_names stay matched by
    // index.
    unit_ids.push_back(u.id() ? json(*u.id()) : json(nullptr));
    unit_names.push_back(u.name() ? json(*u.name()) : json(nullptr));
  }
  json spawn = nullptr;
  // The spawn is the first route point turned into latitude and longitude; a flight without a
  // route answers null.
  if (!points.empty()) {
    const coords::LatLon ll = coords::xy_to_latlon(mission_map(m), number_field(*points.front(), "x").value_or(0),
                                                   number_field(*points.front(), "y").value_or(0));
    spawn = json{{"lat", ll.lat}, {"lon", ll.lon}};
  }
  json r;
  r["group_id"] = fg.id() ? json(*fg.id()) : json(nullptr);
  r["name"] = fg.name() ? json(*fg.name()) : json(nullptr);
  r["speed_advisories"] = _speeds_above_airframe_maximum(fg);
  r["unit_ids"] = unit_ids;
  r["unit_names"] = unit_names;
  r["start_mode"] = start_mode;
  r["waypoints_added"] = points.size();
  r["spawn_position"] = spawn;
  r["triggers_added"] = triggers_added ? json(*triggers_added) : json::array();
  if (airbase_claimed) {
    json claim = *airbase_claimed;
    claim["note"] = CLAIM_NOTE;
    r["airbase_claimed"] = claim;
  } else {
    r["airbase_claimed"] = nullptr;
  }
  r["crewing"] = tools::read::crewing_report(fg);
  r["fuel"] = _fuel_report(fg);
  r["warnings"] = json::array();
  // A key in `extra` replaces the standard one of the same name, warnings included. The loadout is
  // the exception, since it is assigned further down.
  if (extra && extra->is_object())
    for (auto& [k, v] : extra->items()) r[k] = v;
  // `cruise` points into r. The assignment below replaces the value of a key that already exists,
  // so r does not grow while the pointers are in use.
  if (const json* cruise = member(r, "cruise"); present(cruise)) {
    const json* corrections = member(r, "speed_corrections");
    r["cruise"] = *_reconcile_cruise_provenance(*cruise, corrections ? std::optional<json>(*corrections) : std::nullopt);
  }
  // Any non-empty armament record in `extra` marks the empty pylons as intended and silences the
  // no-loadout warning.
  const bool unarmed = extra && present(member(*extra, "armament"));
  json loadout = _loadout_report(fg, unarmed);
  // Copied before the erase, because the loadout's warnings move up into the reply's own list and
  // should not appear twice.
  const json warnings = loadout["warnings"];
  loadout.erase("warnings");
  r["loadout"] = loadout;
  // `extra` may have put a single record here; it is wrapped in a list because push_back on an
  // object throws.
  if (!r["warnings"].is_array()) r["warnings"] = json::array({r["warnings"]});
  for (const json& w : warnings) r["warnings"].push_back(w);
  return r;
}

}  // namespace wendral::flight_common
