// The task kind table: built once on first use, never changed; the accessors ask the installed editor's
// action table (through ed_actions) only when they run.
#include "wendral/tasks/task_kinds.h"

#include <algorithm>

#include "wendral/tasks/ed_actions.h"

namespace wendral::task_kinds {

namespace pk = param_kinds;

// ---- KindMap ----

const Kind* KindMap::find(std::string_view name) const {
  for (const auto& [n, k] : items)
    if (n == name) return k.get();
  return nullptr;
}

KindRef KindMap::ref(std::string_view name) const {
  for (const auto& [n, k] : items)
    if (n == name) return k;
  return nullptr;
}

void KindMap::put(const std::string& name, KindRef kind) {
  for (auto& [n, k] : items)
    if (n == name) {
      k = std::move(kind);
      return;
    }
  items.emplace_back(name, std::move(kind));
}

std::vector<std::string> KindMap::names() const {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.first);
  return out;
}

pk::ParamTable KindMap::table() const {
  pk::ParamTable t;
  for (const auto& [n, k] : items) t.emplace(n, *k);
  return t;
}

// ---- Builders ----

namespace {

KindRef made(std::string_view word, std::optional<json> lo, std::optional<json> hi, const More& more) {
  Kind k = pk::make_kind(word, std::move(lo), std::move(hi));
  k.unit = more.unit;
  if (more.whose) k.whose = *more.whose;
  k.sentence = more.sentence;
  k.alias_of = more.alias_of;
  return std::make_shared<const Kind>(std::move(k));
}

KindRef flag_whole() {
  Kind k = pk::make_kind(pk::FLAG);
  k.whole = true;
  return std::make_shared<const Kind>(std::move(k));
}

KindRef target_types() { return std::make_shared<const Kind>(pk::make_kind(pk::TARGET_TYPES)); }

}  // namespace

KindRef _num(std::optional<json> lo, std::optional<json> hi, More more) { return made(pk::NUMBER, lo, hi, more); }
KindRef _whole(std::optional<json> lo, std::optional<json> hi, More more) { return made(pk::WHOLE, lo, hi, more); }
KindRef _yes_no() { return made(pk::BOOLEAN, std::nullopt, std::nullopt, {}); }
KindRef _text(More more) { return made(pk::TEXT, std::nullopt, std::nullopt, more); }
KindRef _ident(std::string ref, More more) {
  Kind k = *made(pk::ID, std::nullopt, std::nullopt, more);
  k.ref = std::move(ref);
  return std::make_shared<const Kind>(std::move(k));
}
KindRef _one_of(std::vector<json> choices, bool fold, std::string by_builder) {
  Kind k = pk::make_kind(pk::LIST);
  k.choices = std::move(choices);
  k.fold = fold;
  k.by_builder = std::move(by_builder);
  return std::make_shared<const Kind>(std::move(k));
}
KindRef _shaped(std::string by_builder) {
  Kind k = pk::make_kind(pk::SHAPED);
  k.by_builder = std::move(by_builder);
  return std::make_shared<const Kind>(std::move(k));
}

// ---- Shared kinds ----

const std::vector<std::string>& _EXPEND() {
  static const std::vector<std::string> names = {"Auto", "One", "Two", "Four", "Quarter", "Half", "All"};
  return names;
}

const std::vector<std::int64_t>& AMMO_MASKS() {
  static const std::vector<std::int64_t> masks = {
      0,         4294967295, 805339120, 805306368, 30720,   2048,    16384,     2032,      240,
      768,       1024,       4294967296, 268402702, 14,     268402688, 4161536, 131072,    1835008,
      32768,     65536,      2097152,   264241152, 4194304, 8388608,  16777216};
  return masks;
}

namespace {

std::vector<json> as_choices(const std::vector<std::string>& names) {
  return std::vector<json>(names.begin(), names.end());
}

}  // namespace

const Shared& shared() {
  static const Shared s = [] {
    Shared k;
    k.POSITION = _shaped("the task builders' position reader");
    k.WEAPON = _whole();
    k.EXPEND = _one_of(as_choices(_EXPEND()), false, "the task builders' expend resolver");
    k.DIRECTION = _num(0, 359, {.unit = " degrees"});
    k.ALTITUDE = _num(0);
    k.ATTACK_QTY = _whole(1, std::nullopt,
                          {.sentence = "{name} must be 1 or more -- the Mission Editor's attack quantity starts at 1 -- "
                                       "not {value!r}. {end}"});
    k.OFFSET = _num(-400000, 40000, {.unit = " m"});
    k.LAST_WAYPOINT = _whole(1);
    k.GROUP = _ident("group");
    k.UNIT = _ident("unit");
    k.ZONE = _ident("zone");
    k.MODULATION = _one_of({"AM", "FM"}, true);
    k.FREQUENCY_MHZ = _num(std::nullopt, std::nullopt, {.unit = " MHz"});
    k.POWER = _num(0.1, 10000, {.unit = " W"});
    k._FAC.put("callsign", _shaped("the task builders' ground-unit callsign resolver"));
    k._FAC.put("number", _whole(1, 9));
    k._FAC.put("designation", _one_of({"No", "Auto", "WP", "IR-Pointer", "Laser", "WP+Laser"}, false,
                                      "the task builders' designation resolver"));
    k._FAC.put("frequency_mhz", k.FREQUENCY_MHZ);
    k._FAC.put("modulation", k.MODULATION);
    k._TARGETS_BY_BUILDER = _shaped("the task builders' target-type resolver");
    k._PANEL_NUMERIC_OPTION = _num(0, 250000);
    k.OPTION_VALUE = _shaped("the option builder's check against the editor's declaration");
    return k;
  }();
  return s;
}

const std::vector<std::pair<std::string, KindRef>>& OPTION_VALUES() {
  static const std::vector<std::pair<std::string, KindRef>> table = [] {
    const Shared& s = shared();
    std::vector<json> masks(AMMO_MASKS().begin(), AMMO_MASKS().end());
    return std::vector<std::pair<std::string, KindRef>>{
        {"DISPERSE_ON_ATTACK", s._PANEL_NUMERIC_OPTION},
        {"ALT_RESTRICTION_MIN", s._PANEL_NUMERIC_OPTION},
        {"ALT_RESTRICTION_MAX", s._PANEL_NUMERIC_OPTION},
        {"DISENGAGE_AND_RTB", _whole()},
        {"AIRCRAFT_INTERCEPT_RANGE", _whole()},
        {"OPTION_SET_COLUMN_INTERVAL", _whole()},
        {"RTB_ON_OUT_OF_AMMO", _one_of(masks)},
    };
  }();
  return table;
}

// ---- TASKS ----

namespace {

using Rows = std::vector<std::pair<std::string, KindRef>>;

KindMap entry(Rows rows) {
  KindMap m;
  for (auto& [n, k] : rows) m.put(n, std::move(k));
  return m;
}

KindMap with_fac(Rows rest) {
  KindMap m = shared()._FAC;
  for (auto& [n, k] : rest) m.put(n, std::move(k));
  return m;
}

std::vector<std::pair<std::string, KindMap>> build_tasks() {
  const Shared& s = shared();
  std::vector<std::pair<std::string, KindMap>> t;
  auto add = [&](std::string key, KindMap m) { t.emplace_back(std::move(key), std::move(m)); };
  const More m_unit{.unit = " m"};
  const More s_unit{.unit = " s"};
  const More deg{.unit = " degrees"};

  // Tasks and en-route tasks.
  add("ControlledTask", entry({{"inner_task_type", _text()},
                               {"inner_params", _shaped("the wrapped task's own build")},
                               {"start_after_s", _whole()},
                               {"start_if_flag", flag_whole()},
                               {"start_flag_value", _yes_no()},
                               {"start_probability", _whole(0, 100)},
                               {"start_if_lua", _text()},
                               {"stop_after_s", _whole()},
                               {"stop_after_duration_s", _whole()},
                               {"stop_if_flag", flag_whole()},
                               {"stop_flag_value", _yes_no()},
                               {"stop_if_lua", _text()}}));
  add("ORBIT", entry({{"altitude_m", _num(0)},
                      {"speed_kmh", _num()},
                      {"pattern", _one_of({"Race-Track", "Circle", "Anchored"}, false, "_ORBIT_PATTERNS")}}));
  add("ATTACK_GROUP", entry({{"group_id", s.GROUP},
                             {"group_attack", _yes_no()},
                             {"weapon_type", s.WEAPON},
                             {"altitude_m", s.ALTITUDE}}));
  add("ENGAGE_GROUP", entry({{"group_id", s.GROUP}, {"visible", _yes_no()}}));
  add("ENGAGE_TARGETS",
      entry({{"max_distance_m", _num(0, 500000, m_unit)},
             {"priority", _whole(0, 255, {.sentence = "{name} must be 0 to 255, as the Mission Editor's priority box "
                                                      "takes it -- not {value!r}. {end}"})},
             {"target_types", s._TARGETS_BY_BUILDER}}));
  add("ENGAGE_UNIT", entry({{"unit_id", s.UNIT}, {"visible", _yes_no()}}));
  add("ENGAGE_TARGETS_IN_ZONE", entry({{"position", s.POSITION},
                                       {"radius_m", _num(0, 500000, m_unit)},
                                       {"target_types", s._TARGETS_BY_BUILDER}}));
  add("FOLLOW", entry({{"group_id", s.GROUP},
                       {"ahead_m", s.OFFSET},
                       {"up_m", s.OFFSET},
                       {"right_m", s.OFFSET},
                       {"last_waypoint", s.LAST_WAYPOINT}}));
  add("ESCORT", entry({{"group_id", s.GROUP},
                       {"ahead_m", s.OFFSET},
                       {"up_m", s.OFFSET},
                       {"right_m", s.OFFSET},
                       {"last_waypoint", s.LAST_WAYPOINT},
                       {"max_engage_distance_m", _whole(0, 250000, m_unit)},
                       {"target_types", s._TARGETS_BY_BUILDER}}));
  add("RECOVERY_TANKER", entry({{"group_id", s.GROUP},
                                {"speed_kmh", _num()},
                                {"altitude_m", _num(0)},
                                {"last_waypoint", s.LAST_WAYPOINT}}));
  add("WW2_BIG_FORMATION",
      entry({{"group_id", s.GROUP},
             {"ahead_m", s.OFFSET},
             {"up_m", s.OFFSET},
             {"right_m", s.OFFSET},
             {"last_waypoint", s.LAST_WAYPOINT},
             {"formation_type", _shaped("the big formation's formation types of the mission library")},
             {"pos_in_box", _whole()},
             {"pos_in_group", _whole()},
             {"pos_in_wing", _whole()}}));
  add("FAC", shared()._FAC);
  add("FAC_ENGAGE_GROUP", with_fac({{"group_id", s.GROUP},
                                    {"weapon_type", s.WEAPON},
                                    {"visible", _yes_no()},
                                    {"priority", _whole(0, 255)}}));
  add("FAC_ATTACK_GROUP", with_fac({{"group_id", s.GROUP},
                                    {"weapon_type", s.WEAPON},
                                    {"position", s.POSITION},
                                    {"datalink", _yes_no()}}));
  add("BOMBING", entry({{"position", s.POSITION},
                        {"weapon_type", s.WEAPON},
                        {"expend", s.EXPEND},
                        {"direction", s.DIRECTION},
                        {"altitude_m", s.ALTITUDE},
                        {"group_attack", _yes_no()},
                        {"attack_qty", s.ATTACK_QTY}}));
  add("ATTACK_UNIT", entry({{"unit_id", s.UNIT},
                            {"weapon_type", s.WEAPON},
                            {"expend", s.EXPEND},
                            {"direction", s.DIRECTION},
                            {"altitude_m", s.ALTITUDE},
                            {"group_attack", _yes_no()},
                            {"attack_qty", s.ATTACK_QTY}}));
  add("ATTACK_MAP_OBJECT", entry({{"position", s.POSITION},
                                  {"weapon_type", s.WEAPON},
                                  {"group_attack", _yes_no()},
                                  {"attack_qty", s.ATTACK_QTY}}));
  add("FIRE_AT_POINT", entry({{"position", s.POSITION},
                              {"weapon_type", s.WEAPON},
                              {"rounds", _whole(1, 100)},
                              {"radius_m", _num(0, 1000, m_unit)}}));
  add("STRAFING",
      entry({{"position", s.POSITION},
             {"weapon_type", _one_of({805337088, 805306368, 30720, 4096, 2048, 8192, 16384})},
             {"expend", s.EXPEND},
             {"direction", s.DIRECTION},
             {"group_attack", _yes_no()},
             {"attack_qty", s.ATTACK_QTY},
             {"length_m", _whole(0, 200, m_unit)}}));
  add("CARPET_BOMBING", entry({{"position", s.POSITION},
                               {"weapon_type", s.WEAPON},
                               {"expend", s.EXPEND},
                               {"altitude_m", _num(0)},
                               {"carpet_length_m", _num(0, 3000, m_unit)}}));
  add("BOMBING_RUNWAY", entry({{"airport_id", _ident("airfield")},
                               {"weapon_type", s.WEAPON},
                               {"expend", s.EXPEND},
                               {"direction", s.DIRECTION},
                               {"altitude_m", s.ALTITUDE},
                               {"group_attack", _yes_no()},
                               {"attack_qty", s.ATTACK_QTY}}));
  add("EMBARKING", entry({{"position", s.POSITION},
                          {"group_ids", _shaped("_embarking_group_ids")},
                          {"distribution", _shaped("_validate_distribution")},
                          {"duration", _whole(0, 86403660, s_unit)},
                          {"on_start", _yes_no()}}));
  add("DISEMBARKING", entry({{"position", s.POSITION}, {"group_ids", _shaped("_embarking_group_ids")}}));
  add("EMBARK_TO_TRANSPORT", entry({{"position", s.POSITION},
                                    {"zone_radius", _num(0.001, 2000, m_unit)},
                                    {"unit_id", _ident("unit")},
                                    {"selected_type", _text()}}));
  add("LAND", entry({{"position", s.POSITION},
                     {"duration", _whole(0, 86403660, s_unit)},
                     {"direction", _num(0, 359, deg)}}));
  add("CARGO_TRANSPORTATION", entry({{"cargo_id", _ident("unit")}, {"zone_id", s.ZONE}}));
  add("HOLD", entry({{"template_id", _shaped("_hold_template")}}));

  // Commands.
  add("GO_TO_WAYPOINT", entry({{"from_index", _whole()},
                               {"to_index", _whole(1)},
                               {"waypoint_index", _whole(1, std::nullopt, {.alias_of = "to_index"})}}));
  add("EPLRS", entry({{"group_id", _whole(0, 99)}}));
  add("SET_FREQUENCY", entry({{"frequency_mhz", s.FREQUENCY_MHZ}, {"modulation", s.MODULATION}, {"power", s.POWER}}));
  add("SCRIPT", entry({{"script", _text()},
                       {"lua", _text({.alias_of = "script"})},
                       {"code", _text({.alias_of = "script"})},
                       {"text", _text({.alias_of = "script"})}}));
  for (const char* sw : {"SMOKE_ON_OFF", "UNLIMITED_FUEL", "INVISIBLE", "IMMORTAL"}) add(sw, entry({{"value", _yes_no()}}));
  add("SET_FREQUENCYFORUNIT", entry({{"frequency_mhz", s.FREQUENCY_MHZ},
                                     {"modulation", s.MODULATION},
                                     {"power", s.POWER},
                                     {"unit_id", _ident("unit")}}));
  add("SWITCH_WAYPOINT", entry({{"from_waypoint", _whole()}, {"to_waypoint", _whole(1)}}));
  add("START", KindMap{});
  add("STOP_TRANSMISSION", KindMap{});
  add("TRANSMIT_MESSAGE", entry({{"resource_key", _text()},
                                 {"subtitle", _text()},
                                 {"loop", _yes_no()},
                                 {"duration_s", _whole(1, 3600, s_unit)}}));
  add("SCRIPT_FILE", entry({{"resource_key", _text()}}));

  // Beacons, options and radio commands.
  add("ACTIVATE_TACAN",
      entry({{"tacan_channel", _shaped("the beacon builder's channel reader")},
             {"channel", _whole(1, 126, {.alias_of = "tacan_channel"})},
             {"band", _one_of({"X", "Y"})},
             {"tacan_callsign", _text()},
             {"callsign", _text({.alias_of = "tacan_callsign"})},
             {"bearing", _yes_no()},
             {"unit_id", _ident("unit")},
             {"aa", _yes_no()}}));
  add("ACTIVATE_ICLS", entry({{"channel", _whole(1, 20)}, {"unit_id", _ident("unit")}, {"name", _text()}}));
  const std::string link4 = "the range of the Mission Editor's Link 4 box";
  add("ACTIVATE_LINK4", entry({{"frequency_mhz", _num(225.0, 399.9, {.unit = " MHz", .whose = link4})},
                               {"frequency", _num(225.0, 399.9, {.unit = " MHz", .whose = link4,
                                                                 .alias_of = "frequency_mhz"})},
                               {"unit_id", _ident("unit")},
                               {"name", _text()}}));
  add("ACTIVATE_ACLS", entry({{"unit_id", _ident("unit")}, {"name", _text()}}));
  add("DEACTIVATE_BEACON", KindMap{});
  add("DEACTIVATE_LINK4", KindMap{});
  add("DEACTIVATE_ACLS", KindMap{});
  add("FORMATION", entry({{"formation", _shaped("the route tools' formation resolver")}}));
  add("RADIO_USAGE_CONTACT", KindMap{});
  add("RADIO_USAGE_ENGAGE", KindMap{});
  add("RADIO_USAGE_KILL", KindMap{});
  add("ACTIVATE_GCI", entry({{"channel", _num()},
                             {"radius", _num()},
                             {"unitId", _ident("unit")},
                             {"x", _num()},
                             {"y", _num()}}));
  add("ACTIVATE_JAMMER", entry({{"gpsSpoofing", _one_of({0, 1, 2})},
                                {"glonassSpoofing", _one_of({0, 1, 2})},
                                {"radioJamming", _one_of({0, 1, 2})},
                                {"jammingStart", _num(0, 12000)},
                                {"jammingEnd", _num(0, 12000)},
                                {"x", _num()},
                                {"y", _num()}}));
  add("ACTIVATE_RSBN", entry({{"channel", _whole(1, 40)}, {"callsign", _text()}}));
  add("AEROBATICS", entry({{"maneuversSequency", _shaped("written as given")}}));
  for (const char* empty : {"AWACS", "TANKER", "REFUELING", "NO_ACTION", "NO_TASK", "NO_ENROUTE_TASK",
                            "SHIP_HOLD_POINT", "DEACTIVATE_GCI", "DEACTIVATE_ICLS", "DEACTIVATE_JAMMER",
                            "DEACTIVATE_RSBN"})
    add(empty, KindMap{});
  add("ATTACH_TRAILER", entry({{"onStartMission", _yes_no()},
                               {"unitIdTractor", _ident("unit")},
                               {"unitIdTrailer", _ident("unit")}}));
  add("DETACH_TRAILER", entry({{"unitIdTractor", _ident("unit")}, {"x", _num()}, {"y", _num()}}));

  // Actions typed from the editor's seeds.
  add("BARCAP", entry({{"altitude", _num(0)},
                       {"speed", _num()},
                       {"pattern", _one_of({"Circle", "Race-Track"})},
                       {"altitudeEdited", _yes_no()},
                       {"speedEdited", _yes_no()}}));
  add("CARGO_TRANSPORTATION_PLANE", entry({{"groupId", _ident("group")},
                                           {"unitId", _ident("unit")},
                                           {"unitIdTransport", _ident("unit")},
                                           {"x", _num()},
                                           {"y", _num()}}));
  add("CARGO_UNLOAD_PLANE", entry({{"groupId", _ident("group")}, {"unitId", _ident("unit")}}));
  add("EWR", entry({{"callname", _whole()}, {"callsign", _whole()}, {"number", _whole(1, 9)}}));
  add("EXTERNAL_CARGO_LOAD", entry({{"groupId", _ident("group")},
                                    {"unitId", _ident("unit")},
                                    {"unitIdTransport", _ident("unit")}}));
  add("EXTERNAL_CARGO_UNLOAD", entry({{"groupId", _ident("group")},
                                      {"unitIdTransport", _ident("unit")},
                                      {"zoneId", _ident("zone")}}));
  add("GROUND_ESCORT", entry({{"groupId", _ident("group")},
                              {"unitId", _ident("unit")},
                              {"engagementDistMax", _num(500, 2500, m_unit)},
                              {"lastWptIndex", _whole(1)},
                              {"lastWptIndexFlag", _yes_no()},
                              {"lastWptIndexFlagChangedManually", _yes_no()},
                              {"targetTypes", target_types()}}));
  add("LOADING_SHIP", entry({{"cargo", _num(0, 100)}, {"unitId", _ident("unit")}}));
  add("PARATROOPERS_DROP", entry({{"altitude", _num(0)},
                                  {"altitudeEdited", _yes_no()},
                                  {"altitudeEnabled", _yes_no()},
                                  {"attackQty", _whole(1)},
                                  {"attackQtyLimit", _yes_no()},
                                  {"groupAttack", _yes_no()},
                                  {"carpetLength", _num()},
                                  {"attackType", _text()},
                                  {"scriptFileName", _text()},
                                  {"groupsOnBoard", _shaped("written as given")},
                                  {"x", _num()},
                                  {"y", _num()}}));
  add("SET_CALLSIGN", entry({{"callname", _whole()},
                             {"callsign", _whole()},
                             {"number", _whole(1, 9)},
                             {"callnameFlag", _yes_no()}}));
  add("SWITCH_ITEM", entry({{"actionIndex", _whole(1)}}));
  add("TOSS_ATTACK", entry({{"altitude", _num(0)},
                            {"altitudeEnabled", _yes_no()},
                            {"desiredAngle", _num(15, 75, deg)},
                            {"direction", _num(0, 359, deg)},
                            {"directionEnabled", _yes_no()},
                            {"expend", _one_of(as_choices(_EXPEND()), true)},
                            {"groupAttack", _yes_no()},
                            {"speed", _num()},
                            {"speedEdited", _yes_no()},
                            {"timing", _num(0, 1000, {.unit = " ms"})},
                            {"weaponType", s.WEAPON},
                            {"x", _num()},
                            {"y", _num()},
                            {"attackQty", _whole(1)},
                            {"attackType", _one_of({"Toss"})}}));

  // The five en-route target tasks, each with kind records of its own.
  for (const char* id : {"ANTI_SHIP", "CAP", "CAS", "FIGHTER_SWEEP", "SEAD"})
    add(id, entry({{"priority", _whole()}, {"targetTypes", target_types()}}));
  return t;
}

}  // namespace

const std::vector<std::pair<std::string, KindMap>>& TASKS() {
  static const std::vector<std::pair<std::string, KindMap>> table = build_tasks();
  return table;
}

const KindMap* task_entry(std::string_view key) {
  for (const auto& [k, m] : TASKS())
    if (k == key) return &m;
  return nullptr;
}

const Kind& _kind(std::string_view action_id, std::string_view name) {
  const KindMap* m = task_entry(action_id);
  const Kind* k = m ? m->find(name) : nullptr;
  if (!k) throw pk::NotInTable(std::string(action_id), std::string(name));
  return *k;
}

const std::vector<std::pair<std::string, std::string>>& SPELLINGS() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"attackgrp", "ATTACK_GROUP"},
      {"engagegrp", "ENGAGE_GROUP"},
      {"engagetargetsinzn", "ENGAGE_TARGETS_IN_ZONE"},
      {"wwiifollow", "WW2_BIG_FORMATION"},
      {"facengage", "FAC_ENGAGE_GROUP"},
      {"facattack", "FAC_ATTACK_GROUP"},
      {"attackmapobj", "ATTACK_MAP_OBJECT"},
      {"fireat", "FIRE_AT_POINT"},
      {"carpetbomb", "CARPET_BOMBING"},
      {"bombrunway", "BOMBING_RUNWAY"},
      {"embark", "EMBARK_TO_TRANSPORT"},
      {"cargotransport", "CARGO_TRANSPORTATION"},
      {"gotowp", "GO_TO_WAYPOINT"},
      {"frequency", "SET_FREQUENCY"},
      {"setfreq", "SET_FREQUENCY"},
      {"lua", "SCRIPT"},
      {"smoke", "SMOKE_ON_OFF"},
      {"setfreqforunit", "SET_FREQUENCYFORUNIT"},
      {"switchwp", "SWITCH_WAYPOINT"},
      {"stoptransmit", "STOP_TRANSMISSION"},
      {"transmit", "TRANSMIT_MESSAGE"},
      {"optroe", "ROE"},
      {"reaction", "REACTION_ON_THREAT"},
      {"optreact", "REACTION_ON_THREAT"},
      {"optalarm", "ALARM_STATE"},
      {"rtbonbingofuel", "RTB_ON_BINGO"},
      {"rtbbingo", "RTB_ON_BINGO"},
      {"rtboutofammo", "RTB_ON_OUT_OF_AMMO"},
      {"aamissileattackrange", "MISSILE_ATTACK"},
      {"aamissilerange", "MISSILE_ATTACK"},
      {"restricttargets", "RESTRICT_TARGET"},
      {"chaffflareusing", "FLARE_USING"},
      {"chaffflare", "FLARE_USING"},
      {"restrictairtoair", "PROHIBIT_AA"},
      {"restrictaa", "PROHIBIT_AA"},
      {"restrictairtoground", "PROHIBIT_AG"},
      {"restrictag", "PROHIBIT_AG"},
      {"restrictafterburner", "PROHIBIT_AB"},
      {"noafterburner", "PROHIBIT_AB"},
      {"jettisonemptytanks", "JETT_TANKS_IF_EMPTY"},
      {"disparseunderfire", "DISPERSE_ON_ATTACK"},
      {"disperseunderfire", "DISPERSE_ON_ATTACK"},
      {"radiosilence", "SILENCE"},
      {"restrictjettison", "PROHIBIT_JETT"},
      {"noreportwaypointpass", "PROHIBIT_WP_PASS_REPORT"},
      {"noreportwppass", "PROHIBIT_WP_PASS_REPORT"},
      {"interceptionrange", "AIRCRAFT_INTERCEPT_RANGE"},
      {"tacan", "ACTIVATE_TACAN"},
      {"beacon", "ACTIVATE_TACAN"},
      {"icls", "ACTIVATE_ICLS"},
      {"link4", "ACTIVATE_LINK4"},
      {"acls", "ACTIVATE_ACLS"},
      {"deactivatetacan", "DEACTIVATE_BEACON"},
  };
  return table;
}

// ---- Accessors ----

std::string _norm(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

std::string _snake(std::string_view key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c >= 'A' && c <= 'Z' && i > 0) {
      char p = key[i - 1];
      if ((p >= 'a' && p <= 'z') || (p >= '0' && p <= '9')) out.push_back('_');
    }
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

namespace {

bool has_capital(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

KindMap derived(std::string_view action_id) {
  std::optional<json> sp = ed_actions::spec(action_id);
  json seed = sp && (*sp)["params"].is_object() ? (*sp)["params"] : json::object();
  const std::set<std::string>* skip = ed_actions::not_a_reference(action_id);
  KindMap out;
  for (const std::string& k : ed_actions::_seed_and_panel(action_id)) {
    const json* v = seed.contains(k) ? &seed[k] : nullptr;
    std::optional<std::string> ref = ed_actions::_ref_kind(k);
    if (ref && !(skip && skip->count(k))) out.put(k, _ident(*ref));
    else if (v && v->is_boolean()) out.put(k, _yes_no());
    else if ((v && v->is_number()) || k == "x" || k == "y") out.put(k, _num());
    else if (v && v->is_string()) out.put(k, _text());
    else out.put(k, _shaped("written as given"));
  }
  return out;
}

std::optional<KindMap> for_action(const std::optional<std::string>& action_id) {
  if (!action_id) return std::nullopt;
  const std::string& id = *action_id;
  KindMap base;
  std::optional<json> sp;
  bool option = false;
  if (const KindMap* e = task_entry(id)) {
    base = *e;
    sp = ed_actions::spec(id);
  } else {
    sp = ed_actions::spec(id);
    if (!sp) return std::nullopt;
    if ((*sp)["task_id"] != "Option") base = derived(id);
  }
  option = sp && (*sp)["task_id"] == "Option";
  KindMap out = base;
  if (option && !out.contains("value") && id != "FORMATION" && !starts_with(id, "RADIO_USAGE_"))
    out.put("value", shared().OPTION_VALUE);
  if (starts_with(id, "RADIO_USAGE_")) {
    KindRef radio = _shaped("the task builders' radio-usage resolver");
    for (const char* n : {"value", "target_types", "targetTypes"}) out.put(n, radio);
  }
  for (const auto& [name, kind] : base.items)
    if (has_capital(name)) {
      std::string snake = _snake(name);
      if (!out.contains(snake)) out.put(snake, kind);
    }
  return out;
}

namespace {

// The builders' own task names whose folded form is not their action id's and that no other row names.
const std::vector<std::pair<std::string, std::string>>& BUILDER_NAMES() {
  static const std::vector<std::pair<std::string, std::string>> rows = {
      {"followbigformation", "WW2_BIG_FORMATION"},
      {"activatebeacon", "ACTIVATE_TACAN"},
      {"runscriptfile", "SCRIPT_FILE"},
  };
  return rows;
}

// The table's own entry a task type names, found without the installed editor's action table.
std::optional<std::string> shipped_action_of(std::string_view task_type) {
  const std::string n = _norm(task_type);
  if (n == "controlledtask") return std::string("ControlledTask");
  for (const auto& [spelling, id] : SPELLINGS())
    if (spelling == n && task_entry(id)) return id;
  for (const auto& [alias, id] : ed_actions::ALIASES())
    if (_norm(alias) == n && task_entry(id)) return id;
  for (const auto& [name, id] : BUILDER_NAMES())
    if (name == n) return id;
  for (const auto& [key, kinds] : TASKS())
    if (_norm(key) == n) return key;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> action_of(std::string_view task_type) {
  std::string n = _norm(task_type);
  if (n == "controlledtask") return std::string("ControlledTask");
  for (const auto& [spelling, id] : SPELLINGS())
    if (spelling == n) return id;
  try {
    return ed_actions::resolve(task_type);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A type the table holds takes the table's row whether or not an install is readable or names it, so no
// range check depends on the installed editor.
std::optional<KindMap> for_task(std::string_view task_type) {
  std::optional<std::string> id = shipped_action_of(task_type);
  if (!id) id = action_of(task_type);
  if (!id) return std::nullopt;
  return for_action(id);
}

KindRef option_value_kind(std::string_view action_id) {
  for (const auto& [id, k] : OPTION_VALUES())
    if (id == action_id) return k;
  return nullptr;
}

}  // namespace wendral::task_kinds
