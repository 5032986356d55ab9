// The editor's cruise speed rule: the install route over the declaration scan, the table route after it.
#include "wendral/placement/ed_cruise_speed.h"

#include <cmath>
#include <list>
#include <set>
#include <utility>

#include "wendral/gamedata/ed_export_data.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/placement/declaration_scan.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::ed_cruise_speed {

namespace {

// Remembers the answers for the last four distinct arguments, the least recently used dropped first.
template <typename Value>
class LastFour {
 public:
  // A hit moves its entry to the front, so the back is the one unused longest. `compute` runs
  // before anything is inserted, so if it throws, the entries stay as they were.
  template <typename Compute>
  Value get(const std::string& key, Compute compute) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->first == key) {
        // Splicing relinks the node within the list without copying the pair, and the answer is
        // then read from the front.
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().second;
      }
    Value v = compute();
    entries_.emplace_front(key, v);
    if (entries_.size() > 4) entries_.pop_back();
    return v;
  }
  void clear() { entries_.clear(); }

 private:
  std::list<std::pair<std::string, Value>> entries_;
};

LastFour<std::string>& units_cache() {
  static LastFour<std::string> cache;
  return cache;
}
LastFour<std::optional<double>>& max_cache() {
  static LastFour<std::optional<double>> cache;
  return cache;
}

// Built on first use, so it exists whenever set_mod_speeds or fallback asks for it. Until a source
// is set it holds an empty function, which tests false.
ModSpeeds& mod_speeds() {
  static ModSpeeds source;
  return source;
}

[[maybe_unused]] const dcs_paths::Reset registered = dcs_paths::on_install_change([] {
  units_cache().clear();
  max_cache().clear();
});

// Display units per m/s: 3.6 for "metric", about 1.946 for any other text.
double factor(std::string_view units) { return units == "metric" ? 3.6 : 3.6 / 1.85; }

// A stored maximum of 0 counts as no maximum; otherwise the hold would cut every speed to 0.
bool holds_max(const std::optional<double>& m) { return m && *m != 0; }

// The editor's maximum-speed hold on the install route, then the branch's keys.
json finish(json record, std::string_view type_id, double rounded, const json& branch_keys) {
  // The hold is applied after rounding and its result is not rounded again: 240 m/s under "metric"
  // rounds to 238.89, and a maximum of 800 km/h then gives 222.22. Unlike _from_speeds, this holds
  // helicopters too.
  const std::optional<double> m = _ed_max_kmh(type_id);
  if (holds_max(m) && rounded > *m / 3.6) {
    record["speed_ms"] = *m / 3.6;
    record["clamped_to_max_speed"] = true;
    record["unclamped_ms"] = rounded;
  } else {
    record["speed_ms"] = rounded;
  }
  for (auto& [k, v] : branch_keys.items()) record[k] = v;
  return record;
}

// Tries the mod export, then the shipped table. A hit in either returns a fresh record from
// _from_speeds, so keys the caller added, such as `module` or `would_be_ms`, survive only on a
// refusal, where `speed_ms` is still null.
json fallback(json record, std::string_view type_id, std::string_view units, double def_speed,
              std::string_view category, std::string_view reason) {
  // Calling an empty std::function throws, hence the test before the call.
  if (mod_speeds())
    if (auto speeds = mod_speeds()(type_id))
      return _from_speeds(type_id, *speeds, units, def_speed, category, "your mod export");
  const auto& table = ed_speed_table::SPEEDS();
  if (auto it = table.find(type_id); it != table.end())
    return _from_speeds(type_id, it->second, units, def_speed, category,
                        "shipped table, DCS " + ed_speed_table::DCS_VERSION());
  record["branch"] = reason;
  record["not_in_table"] = ed_speed_table::missing_note(type_id);
  return record;
}

}  // namespace

double _round_speed(double v_ms, std::string_view units) {
  const double f = factor(units);
  // For example, 240 m/s under "imperial" is 467.03, which rounds to 470 and comes back as 241.53
  // m/s.
  return pyfmt::round_half_up(v_ms * f / 10) * 10 / f;
}

std::string display_units(const std::optional<std::string>& saved_games_dir) {
  if (!saved_games_dir || saved_games_dir->empty()) return "imperial";
  // The key is the folder text alone, so a changed options.lua is seen only once the entry has
  // dropped out or an install change has cleared the cache.
  return units_cache().get(*saved_games_dir, [&] {
    static const Regex re("\\[\"units\"\\]\\s*=\\s*\"(metric|imperial)\"");
    std::string content;
    // Config/options.lua, its folder names matched as Windows matches them (ignoring case).
    if (auto file = child_ignoring_case(*saved_games_dir, "Config/options.lua")) {
      try {
        content = pystr::decode_utf8_replace(pystr::read_file(file->string()));
      } catch (const std::runtime_error&) {
        content.clear();
      }
    }
    if (auto m = re.match(content)) return std::string(*(*m)[1]);
    return std::string("imperial");
  });
}

std::optional<double> max_speed_row(std::string_view type_id) {
  try {
    const auto& table = ed_export_data::MAX_SPEED_KMH();
    auto it = table.find(std::string(type_id));
    if (it == table.end()) return std::nullopt;
    return it->second;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<double> _ed_max_kmh(std::string_view type_id) {
  // A missing row is remembered as well, since the cached value is itself an optional.
  return max_cache().get(std::string(type_id), [&] { return max_speed_row(type_id); });
}

json _from_speeds(std::string_view type_id, const ed_speed_table::Speeds& speeds, std::string_view units,
                  double def_speed, std::string_view category, std::string_view source) {
  double speed;
  std::string name;
  // Presence decides here, not size: V_opt comes first, then V_max_h before V_max. With only a
  // maximum of 300 m/s, 0.7 * 300 = 210 is below a default of 240 and is used; with 400 the
  // default wins over 280.
  if (speeds.v_opt) {
    speed = _round_speed(*speeds.v_opt, units);
    name = "V_opt";
  } else if (speeds.v_max_h || speeds.v_max) {
    const double v = speeds.v_max_h ? *speeds.v_max_h : *speeds.v_max;
    speed = _round_speed(std::min(def_speed, 0.7 * v), units);
    name = "0.7*V_max";
  } else {
    speed = _round_speed(def_speed, units);
    name = "defSpeed";
  }
  std::optional<double> unclamped;
  // The maximum comes from the separate km/h table, not from `speeds`, and helicopters are exempt
  // from it on this route.
  if (category != "helicopter") {
    const std::optional<double> m = _ed_max_kmh(type_id);
    if (holds_max(m) && speed > *m / 3.6) {
      unclamped = speed;
      speed = *m / 3.6;
    }
  }
  json record;
  record["speed_ms"] = speed;
  record["branch"] = name + "@runtime_table";
  record["units"] = units;
  record["category"] = category;
  record["default_speed_ms"] = def_speed;
  record["source"] = source;
  if (speeds.v_opt) record["v_opt_ms"] = *speeds.v_opt;
  if (unclamped) {
    record["clamped_to_max_speed"] = true;
    record["unclamped_ms"] = *unclamped;
  }
  return record;
}

json cruise_speed_ms(const std::optional<std::string>& install_dir, const kestrix::FlyingType& type,
                     std::string_view units) {
  const std::string category = type.helicopter ? "helicopter" : "plane";
  const double def_speed = type.helicopter ? DEF_SPEED_HELICOPTER_MS : DEF_SPEED_PLANE_MS;
  json record;
  // The nulls stand until a route finds an answer. As the JSON type keeps insertion order, setting
  // them first also fixes where these keys appear.
  record["speed_ms"] = nullptr;
  record["branch"] = nullptr;
  record["units"] = units;
  record["category"] = category;
  record["default_speed_ms"] = def_speed;
  if (type.id.empty()) {
    record["branch"] = "no_install";
    return record;
  }
  const std::string& id = type.id;
  if (!install_dir) return fallback(record, id, units, def_speed, category, "no_install");

  // This refers into the scan cache, as does `module` below, so neither may be kept past a rescan
  // or _forget_scans.
  const ScanResult& scan = _modules(*install_dir);
  // Folded the way the scan folds its ids, so "F-16C_50" is looked up as "f16c50".
  const std::string key = _norm(id);
  if (auto it = scan.by_name.find(key); it != scan.by_name.end())
    return finish(record, id, _round_speed(it->second, units),
                  json{{"branch", "V_opt"}, {"v_opt_ms", it->second}, {"source", "ED's own Name field"}});

  const bool named_without = scan.named_no_vopt.count(key) > 0;
  const ModuleEntry* module = nullptr;
  // If several modules list the airframe, the first in scan order wins.
  for (const auto& [folded, entry] : scan.modules)
    if (entry.members.count(key)) {
      module = &entry;
      break;
    }
  if (module) {
    record["module"] = module->name;
    // Distinct values count, not files: two files both giving 200 leave one value to inherit,
    // while 200 and 210 leave none.
    std::set<double> values;
    for (const auto& [stem, v] : module->vopt) values.insert(v);
    // Inheritance applies even when a file names the airframe without a readable V_opt. A root
    // that does not hold families never passes on its value, even a single one.
    if (values.size() == 1 && module->family) {
      const double v = *values.begin();
      return finish(record, id, _round_speed(v, units),
                    json{{"branch", "V_opt_inherited"}, {"v_opt_ms", v}, {"source", module->name}});
    }
    // Past this point either the module has no V_opt at all or a file names this airframe without
    // one.
    if (!values.empty() && !named_without)
      return fallback(record, id, units, def_speed, category, "ambiguous_module_v_opt");
  } else if (!named_without) {
    return fallback(record, id, units, def_speed, category, "not_a_module");
  }

  // The absence is established: the editor's branches for an entry without V_opt.
  const std::optional<double> m = _ed_max_kmh(id);
  if (!holds_max(m)) return finish(record, id, _round_speed(def_speed, units), json{{"branch", "defSpeed"}});
  // A maximum of 1300 km/h gives 252.8 m/s, above a plane's 240, so the default stands. With 1000
  // km/h it gives 194.4, and the plane goes to the fallback with that figure, rounded, only as
  // `would_be_ms`. Helicopters take the default either way.
  const double s = 0.7 * (*m / 3.6);
  if (s >= def_speed || type.helicopter)
    return finish(record, id, _round_speed(def_speed, units),
                  json{{"branch", "defSpeed_via_V_max"}, {"v_max_ms", *m / 3.6}});
  record["v_max_ms"] = *m / 3.6;
  record["would_be_ms"] = _round_speed(s, units);
  return fallback(record, id, units, def_speed, category, "v_max_clamp_unverified");
}

std::vector<std::string> types_without_speed_row() {
  // The set puts ids from both maps in one order and drops duplicates.
  std::set<std::string> ids;
  for (const kestrix::TypeMap* map : {&kestrix::plane_map(), &kestrix::helicopter_map()})
    for (const std::string& id : map->ids()) {
      if (ed_speed_table::SPEEDS().count(id)) continue;
      // A type still pending is a shipped row the registry builds from the ED data: it is not built to ask.
      if (map->pending(id)) {
        ids.insert(id);
      } else if (auto t = map->find(id); t && t->built_from_ed_data) {
        // A type already built counts only if it came from the ED data; others without a row are
        // left out.
        ids.insert(id);
      }
    }
  return {ids.begin(), ids.end()};
}

std::string air_start_speed_refusal_clause() {
  // Up to eight ids are listed by name; from nine on only their number is given, and with none the
  // clause mentions mods alone.
  constexpr std::size_t NAMED_UP_TO = 8;
  const std::vector<std::string> missing = types_without_speed_row();
  std::string which = "a community mod's";
  if (!missing.empty() && missing.size() <= NAMED_UP_TO) {
    std::string list;
    for (const std::string& id : missing) list += (list.empty() ? "" : ", ") + pyfmt::repr(id);
    which += ", or a catalogue type the shipped speed table has no row for: " + list;
  } else if (!missing.empty()) {
    which += ", or one of the " + std::to_string(missing.size()) +
             " catalogue types the shipped speed table has no row for";
  }
  return "only a type in neither (" + which + ") being refused and asked for `spawn_speed_kmh`";
}

// Replaces any earlier source, and an empty function switches mod speeds off. No cache needs
// clearing, because fallback asks the source afresh on each call.
void set_mod_speeds(ModSpeeds source) { mod_speeds() = std::move(source); }

}  // namespace wendral::ed_cruise_speed
