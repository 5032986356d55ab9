/*
 * Reads an airframe's row of the exported pylon table and uses it in two ways: as a map of the
 * stores each pylon takes, against which requests are checked, and as a set of rules by which a
 * store on one pylon changes others. Malformed records are skipped and bad requests become JSON
 * findings, so callers get data back instead of exceptions for them. Store labels come from a
 * process-wide table, and an atomic flag switches single look-ups to it once it has been read
 * whole. Settings checks are separate from the pylon row and rely on the launcher settings module.
 */
#include "wendral/gamedata/pylon_rules.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>

#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/ed_launcher_settings.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/text/pyfmt.h"

namespace wendral::pylon_rules {
namespace {

// The airframe's row of the exported pylon table, or null (no row, an empty row, no table).
const json* pylon_row(std::string_view type_id) {
  try {
    // Only the airframe's own row is read until something needs the whole table.
    const json* row = snapshot::packed_member(ed_export_data::MODULE, "PYLONS", type_id);
    if (!row || !row->is_array() || row->empty()) return nullptr;
    return row;
  } catch (const std::exception&) {
    // A table that cannot be read looks the same to callers as a missing row, so
    // _aircraft_pylon_map falls back to the type's own pylon numbers and _editor_pylon_rules runs
    // without rules.
    return nullptr;
  }
}

// Accepts an integer or text that is an integer to its last character: "12" gives 12, while "12a"
// stops after two of three characters and gives nothing. Empty or overflowing text makes stoll
// throw, which also ends as nothing; a floating-point number is not accepted.
std::optional<std::int64_t> whole(const json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    try {
      std::size_t used = 0;
      long long n = std::stoll(s, &used);
      if (used == s.size()) return n;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

std::string list_form(const std::vector<std::int64_t>& numbers) {
  std::string out = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) out += (i ? ", " : "") + std::to_string(numbers[i]);
  return out + "]";
}

// A condition on another pylon. An empty loadout names no store: as a required rule it is passed
// over, as a forbidden rule it matches whatever the station holds.
struct Rule {
  std::int64_t station;
  std::vector<std::string> loadout;
};
struct RuleLists {
  std::vector<Rule> required, forbidden;
};

// Keeps the loadout in the data's order, because a required rule places its first entry. Empty
// strings are kept too, since an empty first entry means the station has to be cleared. A rule
// without a usable station is dropped.
std::vector<Rule> read_rules(const json& launcher, const char* key) {
  std::vector<Rule> out;
  auto it = launcher.find(key);
  if (it == launcher.end() || !it->is_array()) return out;
  for (const json& r : *it) {
    std::optional<std::int64_t> station = r.contains("station") ? whole(r["station"]) : std::nullopt;
    if (!station) continue;
    Rule rule{*station, {}};
    if (r.contains("loadout") && r["loadout"].is_array())
      for (const json& c : r["loadout"])
        if (c.is_string()) rule.loadout.push_back(c.get<std::string>());
    out.push_back(std::move(rule));
  }
  return out;
}

}  // namespace

namespace {

// Set inside the table's initialiser after the rows are in. A thread that sees it true and then
// asks for the table still waits for the static's initialisation to finish.
std::atomic<bool> all_labels_read{false};

// Without a name the CLSID itself is shown, and without a weight the value is JSON null.
StoreLabel label_of(const std::string& clsid, const json& label) {
  return StoreLabel{label.value("name", clsid), label.value("weight", json())};
}

// One store's label: from the whole table once it is read (rows a mod added included), else from its own entry,
// so that the first payload call of a process reads only the labels of the airframe's stores.
std::optional<StoreLabel> one_label(const std::string& clsid) {
  if (all_labels_read) {
    const auto& labels = _library_weapon_names();
    auto it = labels.find(clsid);
    if (it == labels.end()) return std::nullopt;
    return it->second;
  }
  const json* label = snapshot::literal_member(ed_launcher_settings::MODULE, "STORE_LABELS", clsid);
  if (!label) return std::nullopt;
  return label_of(clsid, *label);
}

}  // namespace

std::map<std::string, StoreLabel, std::less<>>& _library_weapon_names() {
  // The stores' names and weights as the game's store definitions give them, read on the first call.
  static std::map<std::string, StoreLabel, std::less<>> table = [] {
    std::map<std::string, StoreLabel, std::less<>> out;
    for (const auto& [clsid, label] : snapshot::literal(ed_launcher_settings::MODULE, "STORE_LABELS").items())
      out.emplace(clsid, label_of(clsid, label));
    all_labels_read = true;
    return out;
  }();
  // The reference is to the one shared table, so rows added through it are found by later
  // one_label calls.
  return table;
}

// The type's own pylon numbers are used only when there is no row at all; a row whose records are
// all unusable gives an empty map. A null cls gives an empty map too.
PylonMap _aircraft_pylon_map(const kestrix::FlyingType* cls) {
  PylonMap out;
  const json* row = cls ? pylon_row(cls->id) : nullptr;
  if (row) {
    for (const json& record : *row) {
      std::optional<std::int64_t> number = record.contains("number") ? whole(record["number"]) : std::nullopt;
      if (!number) continue;
      StoreMap stores;
      if (record.contains("launchers") && record["launchers"].is_array())
        for (const json& launcher : record["launchers"]) {
          if (!launcher.contains("clsid") || !launcher["clsid"].is_string()) continue;
          const std::string clsid = launcher["clsid"].get<std::string>();
          if (clsid.empty()) continue;
          // A store listed twice on a pylon keeps its first place, so validation lists that pylon
          // once for it.
          if (std::any_of(stores.begin(), stores.end(), [&](const auto& s) { return s.first == clsid; })) continue;
          std::optional<StoreLabel> label = one_label(clsid);
          stores.emplace_back(clsid, label ? std::move(*label) : StoreLabel{clsid, nullptr});
        }
      auto same = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == *number; });
      // A repeated pylon number takes the later record's stores but keeps its first position:
      // records 3, 1, 3 give the order 3, 1 with the last record's stores on 3.
      if (same != out.end()) same->second = std::move(stores);
      else out.emplace_back(*number, std::move(stores));
    }
    return out;
  }
  if (cls)
    for (std::int64_t n : cls->pylons) out.emplace_back(n, StoreMap{});
  return out;
}

// Gives each request at most one finding, testing from general to specific: the pylon exists, the
// airframe takes the store somewhere, this pylon takes it. Requests are judged independently,
// without regard to what the others place.
std::pair<json, PylonMap> _validate_pylon_assignments(const kestrix::FlyingType* cls, const Assignments& requested) {
  PylonMap map = _aircraft_pylon_map(cls);
  std::vector<std::int64_t> valid;
  std::map<std::string, std::vector<std::int64_t>> where;
  for (const auto& [pylon, stores] : map) {
    valid.push_back(pylon);
    for (const auto& [clsid, label] : stores) where[clsid].push_back(pylon);
  }
  // Sorted for the binary search below and for the list of valid pylons in the message.
  std::sort(valid.begin(), valid.end());
  valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
  const std::string airframe = cls && !cls->id.empty() ? cls->id : "?";
  json errors = json::array();
  for (const auto& request : requested) {
    const auto& pylon = request.first;
    const auto& clsid = request.second;
    // An empty CLSID is passed over before the pylon number is looked at.
    if (clsid.empty()) continue;
    auto finding = [&](const char* failure, std::string message) {
      errors.push_back(json{{"pylon", pylon}, {"clsid", clsid}, {"failure", failure}, {"message", std::move(message)}});
    };
    if (!std::binary_search(valid.begin(), valid.end(), pylon)) {
      finding("invalid_pylon", "Pylon " + std::to_string(pylon) + " does not exist on " + airframe +
                                   " (valid pylons: " + list_form(valid) + ").");
      continue;
    }
    auto w = where.find(clsid);
    if (w == where.end()) {
      finding("clsid_unknown_for_airframe",
              "CLSID " + pyfmt::repr(clsid) + " is not a known weapon for " + airframe + " on any pylon.");
      continue;
    }
    if (std::find(w->second.begin(), w->second.end(), pylon) == w->second.end()) {
      std::vector<std::int64_t> on = w->second;
      std::sort(on.begin(), on.end());
      finding("clsid_not_on_this_pylon", "CLSID " + pyfmt::repr(clsid) + " is not valid on pylon " +
                                             std::to_string(pylon) + " of " + airframe + " (valid on pylons " +
                                             list_form(on) + ").");
    }
  }
  return {errors, std::move(map)};
}

std::pair<json, json> _settings_findings(const Assignments& clsids, const Settings& settings) {
  std::vector<const std::pair<std::int64_t, json>*> order;
  for (const auto& s : settings) order.push_back(&s);
  // Orders by decimal text, so pylon 10 comes before pylon 2; the stable sort keeps repeated
  // pylons in the caller's order.
  std::stable_sort(order.begin(), order.end(),
                   [](auto* a, auto* b) { return std::to_string(a->first) < std::to_string(b->first); });
  json errors = json::array();
  json not_checked = json::object();
  for (const auto* s : order) {
    const std::int64_t pylon = s->first;
    json clsid_value = nullptr;
    // There is no early exit, so the last assignment for the pylon counts. With none, the finding
    // carries a null CLSID and the check gets an empty string.
    for (const auto& [p, c] : clsids)
      if (p == pylon) clsid_value = c;
    const std::string clsid = clsid_value.is_string() ? clsid_value.get<std::string>() : "";
    auto [found, reason] = ed_launcher_settings::problems(clsid, s->second);
    if (reason) not_checked[std::to_string(pylon)] = *reason;
    for (const std::string& problem : found)
      errors.push_back(json{{"pylon", pylon},
                            {"clsid", clsid_value},
                            {"check", "store_settings"},
                            {"message", "pylon " + std::to_string(pylon) + " (" + clsid + "): " + problem +
                                            ". list_weapon_settings shows what this store takes."}});
  }
  return {errors, not_checked};
}

// No table gives nullopt, whereas an empty table gives an empty list.
std::optional<std::vector<std::string>> _default_settings_keys(std::string_view clsid) {
  std::optional<json> table = ed_launcher_settings::default_settings(clsid);
  if (!table) return std::nullopt;
  std::vector<std::string> keys;
  for (const auto& [k, v] : table->items()) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::pair<Stores, json> _editor_pylon_rules(std::string_view type_id, const Stores& current,
                                            const Assignments& requested) {
  std::map<std::pair<std::int64_t, std::string>, RuleLists> rules;
  if (const json* row = pylon_row(type_id))
    for (const json& record : *row) {
      std::optional<std::int64_t> number = record.contains("number") ? whole(record["number"]) : std::nullopt;
      if (!number || !record.contains("launchers") || !record["launchers"].is_array()) continue;
      for (const json& launcher : record["launchers"]) {
        if (!launcher.contains("clsid") || !launcher["clsid"].is_string()) continue;
        std::vector<Rule> req = read_rules(launcher, "required"), forb = read_rules(launcher, "forbidden");
        if (req.empty() && forb.empty()) continue;
        // Rules gather under pylon and store together, so the same store listed again on that
        // pylon adds to its rules.
        RuleLists& lists = rules[{*number, launcher["clsid"].get<std::string>()}];
        lists.required.insert(lists.required.end(), req.begin(), req.end());
        lists.forbidden.insert(lists.forbidden.end(), forb.begin(), forb.end());
      }
    }

  Stores work;
  // Empty entries are left out, so a pylon present in work holds a store; the look-ups below
  // depend on that.
  for (const auto& [pylon, clsid] : current)
    if (!clsid.empty()) work[pylon] = clsid;
  json changes = json::array();
  auto cause = [](std::int64_t pylon, const std::string& store, const char* rule) {
    return json{{"pylon", pylon}, {"store", store}, {"rule", rule}};
  };
  // Records a change only if the station held something. The removed store's own rules are not
  // unwound.
  auto remove = [&](std::int64_t station, json why) {
    auto it = work.find(station);
    if (it == work.end()) return;
    changes.push_back(json{{"pylon", station}, {"removed", it->second}, {"because_of", std::move(why)}});
    work.erase(it);
  };
  auto apply_rules = [&](const std::string& store, std::int64_t pylon) {
    auto it = rules.find({pylon, store});
    if (it == rules.end()) return;
    for (const Rule& r : it->second.required) {
      auto held = work.find(r.station);
      // With the loadout A, B, a station holding B is left alone, one holding C gets A with C
      // noted as replaced, and an empty one gets A.
      if (r.loadout.empty() ||
          (held != work.end() && std::find(r.loadout.begin(), r.loadout.end(), held->second) != r.loadout.end()))
        continue;
      const std::string& first = r.loadout.front();
      if (first.empty()) {
        remove(r.station, cause(pylon, store, "required"));
        continue;
      }
      json record = {{"pylon", r.station}, {"added", first}, {"because_of", cause(pylon, store, "required")}};
      // Must come before the assignment below, which overwrites the store that held points to.
      if (held != work.end()) record["replaced"] = held->second;
      work[r.station] = first;
      changes.push_back(std::move(record));
    }
    // Runs after the required rules, so it also sees the stores they have just placed.
    for (const Rule& r : it->second.forbidden) {
      auto held = work.find(r.station);
      if (held == work.end()) continue;
      if (r.loadout.empty() || std::find(r.loadout.begin(), r.loadout.end(), held->second) != r.loadout.end())
        remove(r.station, cause(pylon, store, "forbidden"));
    }
  };

  for (const auto& [pylon, clsid] : requested) {
    if (clsid.empty()) {
      auto held = work.find(pylon);
      if (held != work.end()) {
        const std::string old = held->second;
        auto it = rules.find({pylon, old});
        // Emptying a pylon also clears the stations its store's required rules name, whatever they
        // hold now. The requested removal itself is not listed in changes.
        if (it != rules.end())
          for (const Rule& r : it->second.required)
            if (r.station != pylon) remove(r.station, cause(pylon, old, "required"));
        work.erase(pylon);
      }
      continue;
    }
    // The requested store goes in without a change entry; only the effects of rules are recorded.
    work[pylon] = clsid;
    apply_rules(clsid, pylon);
    // The pylon numbers are copied first because apply_rules adds and erases entries in work. The
    // stores already loaded then get one pass in ascending order, in which one of them may take
    // the new store off again.
    std::vector<std::int64_t> loaded;
    for (const auto& [p, s] : work) loaded.push_back(p);
    for (std::int64_t p : loaded) {
      if (p == pylon) continue;
      auto held = work.find(p);
      if (held == work.end()) continue;
      // A copy is needed because apply_rules takes the name by reference and may overwrite or
      // erase this very entry.
      const std::string store = held->second;
      apply_rules(store, p);
    }
  }
  return {work, changes};
}

}  // namespace wendral::pylon_rules
