// The mission model's rules put in place once: the load and save pipelines, the country and theatre seams, the save.
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/mission/groups/unit_payload.h"

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "kestrix/errors.h"
#include "kestrix/lua_table.h"
#include "kestrix/zip_archive.h"
#include "wendral/install/ed_countries.h"
#include "wendral/mission/groups/added_units.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/open/ed_load.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/settings/editor_start_time.h"
#include "wendral/mission/open/finite_values.h"
#include "wendral/mission/open/load_tolerance.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/mission/open/route_spans.h"
#include "wendral/mission/settings/weather_fog.h"
#include "wendral/mission/warehouses/warehouse_wstypes.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "mcp/call_context.h"
#include "mcp/on_threads.h"
#include "wendral/text/pyfmt.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::model_rules {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Held in a function-local static, so it exists as soon as anything asks for it, whatever the
// order of start-up. It begins as an empty function, which game_country_ids tests for before
// calling it.
CountryIdsSource& country_ids_source() {
  static CountryIdsSource source;
  return source;
}

TerrainResolver& terrain_resolver() {
  static TerrainResolver resolver;
  return resolver;
}

LoadPipeline& load_steps() {
  static LoadPipeline p;
  return p;
}

SavePipeline& save_steps() {
  static SavePipeline p;
  return p;
}

// Reads an id whether the table stores it as an integer or as a real: 7 and 7.0 both give 7, while
// 7.5 and values that are not numbers give nothing. The round trip through an integer is what
// shows that a real has no fraction.
std::optional<std::int64_t> integral_id(const Value& v) {
  if (auto i = v.if_integer()) return *i;
  if (auto d = v.if_real())
    if (*d == static_cast<double>(static_cast<std::int64_t>(*d))) return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

// Skips entries that are not whole numbers and keeps the rest in list order, duplicates included.
// Callers that need each id once have to test with holds; coalition_lists relies on the order to
// write a file's lists back as they stood.
std::vector<std::int64_t> ids_of(const Value* list) {
  std::vector<std::int64_t> out;
  for (const Value& v : kestrix::_lua_list(list))
    if (auto id = integral_id(v)) out.push_back(*id);
  return out;
}

bool holds(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TableRef lua_array(const std::vector<std::int64_t>& ids) {
  TableRef t = Table::make();
  for (std::int64_t id : ids) t->push_back(Value(id));
  return t;
}

}  // namespace

// The work sits in the initialiser of a static, so the language runs it once even when several
// threads arrive together. Inside it the raw accessors load_steps and save_steps are used:
// load_pipeline and save_pipeline call install again, and entering a static's initialiser
// recursively is undefined behaviour.
void install() {
  static bool done = [] {
    LoadPipeline& load = load_steps();
    load.add("old_format_warning", mission_loader::old_format_warning);
    load.add("required_keys", mission_loader::required_keys);
    load.add("start_time", mission_loader::start_time);
    load.add("start_time_flag", [](LoadContext& ctx) {
      editor_start_time::remember_file_flag(ctx.mission, ctx.mission.mission.get());
    });
    load.add("store_keys", mission_loader::store_keys);
    load.add("dictionary_names", mission_loader::dictionary_names);
    load.add("bullseye_repair", mission_loader::bullseye_repair);
    load.add("country_list_repair", mission_loader::country_list_repair);
    load.add("country_list_filter", mission_loader::country_list_filter);
    load.add("unknown_content", load_tolerance::report_unknown_content);
    load.add("warehouse_tolerance", [](LoadContext& ctx) { warehouses::tolerate_on_open(ctx.mission); });
    load.add("airfield_sides", [](LoadContext& ctx) { warehouses::airfield_sides_on_open(ctx.mission); });
    load.add("warehouse_wstypes", [](LoadContext& ctx) {
      for (auto& record : warehouse_wstypes::repair_missing(ctx.mission)) ctx.report.record_load_repair(record);
    });

    SavePipeline& save = save_steps();
    save.add("store_keys", store_keys);
    save.add("mission_version", mission_version);
    // Has to stand before coalition_lists, which puts the id of every country table on a side into
    // that side's list. A country table dropped here no longer brings its id in that way.
    save.add("unplaced_countries", unplaced_countries);
    save.add("coalition_lists", coalition_lists);
    save.add("options_view_extended", options_view_extended);
    save.add("required_modules", [](SaveContext& ctx) { mod_support::stamp_required_modules(ctx.table); });
    save.add("fog", [](SaveContext& ctx) { weather_fog::write(ctx.mission, ctx.table); });
    save.add("cloud_thickness", cloud_thickness);
    save.add("start_time_flag", [](SaveContext& ctx) { editor_start_time::write(ctx.mission, ctx.table); });
    save.add("pylon_settings", unit_payload::default_pylon_settings);
    save.add("flight_group_keys", editor_defaults::flight_group_keys);
    save.add("unit_start_values", editor_defaults::unit_start_values);
    save.add("datalinks", editor_defaults::datalinks);
    save.add("waypoint_properties", editor_defaults::waypoint_properties);
    save.add("waypoint_names", editor_defaults::waypoint_names);
    save.add("group_position", editor_defaults::group_position);
    save.add("unit_headings", editor_defaults::unit_headings);
    save.add("ground_control_passwords", editor_defaults::ground_control_passwords);
    save.add("route_spans", [](SaveContext& ctx) { route_spans::drop_stale(ctx.mission, ctx.table); });
    save.add("added_unit_datalinks", [](SaveContext& ctx) { added_units::give_datalinks(ctx.mission, ctx.table); });
    save.add("need_modules", ed_load::need_modules);

    // The installed game's list decides which ids the game knows. The shipped list holds only the countries
    // known without a game, so without an installation every id counts as known and none is dropped.
    set_game_country_ids([]() -> std::optional<std::set<std::int64_t>> {
      if (ed_countries::source().source != "install") return std::nullopt;
      return ed_countries::ids();
    });
    set_terrain_resolver([](const Value& theatre) -> std::shared_ptr<kestrix::Terrain> {
      auto name = theatre.if_text();
      if (!name) throw kestrix::ValueError("its mission table's theatre is not a text");
      return kestrix::make_terrain(_resolve_terrain(*name));
    });
    return true;
  }();
  (void)done;
}

// Installs first, so a module that adds its own step by name finds the built-in ones already
// there, whichever caller comes first.
LoadPipeline& load_pipeline() {
  install();
  return load_steps();
}

SavePipeline& save_pipeline() {
  install();
  return save_steps();
}

// Hands back the former source so a caller can restore it later. A source set before the first
// install() is replaced by the one install() sets, so call install() or fetch a pipeline before
// setting another.
CountryIdsSource set_game_country_ids(CountryIdsSource source) {
  return std::exchange(country_ids_source(), std::move(source));
}

// No source and a source that answers nothing mean the same to coalition_lists: every id counts as
// known. An empty set is a different answer, since then no id is known and listed countries
// without a table on their side are dropped.
std::optional<std::set<std::int64_t>> game_country_ids() {
  if (!country_ids_source()) return std::nullopt;
  return country_ids_source()();
}

TerrainResolver set_terrain_resolver(TerrainResolver resolver) {
  return std::exchange(terrain_resolver(), std::move(resolver));
}

// Null means only that there is no map to offer. A resolver that refuses the value throws, and the
// exception passes through to the caller.
std::shared_ptr<kestrix::Terrain> resolve_terrain(const Value& theatre) {
  if (!terrain_resolver()) return nullptr;
  return terrain_resolver()(theatre);
}

// Tries the map first, then the plain text. The resolver set by install already throws for a
// theatre that is not a text, so the throw at the end serves the case where no resolver, or one
// answering null, has let such a value through.
std::string resolve_theatre(const Value& theatre) {
  if (auto terrain = resolve_terrain(theatre)) return terrain->miz_theatre_name();
  if (auto s = theatre.if_text()) return *s;
  throw kestrix::ValueError("its mission table's theatre is not a text");
}

namespace {
// The blank mission's members as shipped, read once.
const TableRef& blank_members() {
  // If the lookup or the parse throws, the static stays uninitialised and the next call tries
  // again. Once read, the one tree is shared by all callers, so they clone what they hand out or
  // change.
  static const TableRef blank = [] {
    auto bytes = embedded::find("mission/new_mission.lua");
    if (!bytes) throw std::logic_error("the blank mission table mission/new_mission.lua is not shipped");
    return kestrix::loads(*bytes);
  }();
  return blank;
}
}  // namespace

TableRef new_mission_drawings() {
  // Cloned because the result goes into a mission that may edit it; without the copy one mission's
  // drawings would turn up in every later new mission.
  return blank_members()->find("mission")->table()->find("drawings")->if_table()->get()->clone();
}

kestrix::Drawings drawings_of(kestrix::Mission& mission) { return kestrix::Drawings(mission, new_mission_drawings()); }

std::shared_ptr<kestrix::Mission> new_mission() {
  install();
  const TableRef& blank = blank_members();
  auto m = std::make_shared<kestrix::Mission>();
  m->mission = blank->find("mission")->table()->clone();
  m->warehouses = blank->find("warehouses")->table()->clone();
  m->options = mission_loader::new_options();
  // Set after the clone, so the constant decides the version whatever the shipped table says.
  m->mission->set("version", Value(EDITOR_MISSION_VERSION));
  return m;
}

// The briefing keys, the picture lists and the key counter come from the store, their one home.
void store_keys(SaveContext& ctx) {
  // Erasing comes before setting, so a briefing key the store does not give disappears from the
  // written table and the tree's old value does not linger.
  for (std::string_view k : kestrix::BRIEFING_KEYS) ctx.table.erase(k);
  for (const auto& [key, value] : ctx.mission.archive.mission_keys()) ctx.table.set(key, value);
}

// Any number already there is kept, even one other than the editor's: 19 stays 19. A missing
// version or one held as text is replaced with 23.
void mission_version(SaveContext& ctx) {
  const Value* v = ctx.table.find("version");
  if (!v || !v->is_number()) ctx.table.set("version", Value(EDITOR_MISSION_VERSION));
}

// Needs both the mark in the table's meta and the absence of groups. An empty country without the
// mark is kept. One non-empty group list in one category is enough to keep a marked country. The
// is_object test comes first because reading a value by key from JSON that is not an object
// throws.
bool left_out_on_save(const Table& country) {
  const auto& data = country.meta().data;
  if (!data.is_object() || !data.value(coalitions::MADE_FOR_PLACING, false)) return false;
  for (std::string_view category : kestrix::GROUP_CATEGORIES)
    if (const Table* cat = country.find(category) ? country.find(category)->table() : nullptr)
      if (const Value* groups = cat->find("group"); groups && groups->table() && !groups->table()->empty())
        return false;
  return true;
}

void unplaced_countries(SaveContext& ctx) {
  const Value* sides = ctx.table.find("coalition");
  if (!sides || !sides->table()) return;
  for (const kestrix::Entry& side : *sides->table()) {
    const Value* list = side.value.table() ? side.value.table()->find("country") : nullptr;
    if (!list || !list->table()) continue;
    std::vector<Value> kept;
    bool dropped = false;
    for (const kestrix::Entry& e : *list->table()) {
      const Table* c = e.value.table();
      if (c && left_out_on_save(*c)) dropped = true;
      else kept.push_back(e.value);
    }
    // A list that loses nothing is left untouched, its keys included.
    if (!dropped) continue;
    // The list is rebuilt so that its keys run from 1 without a gap: dropping the second of three
    // countries leaves keys 1 and 2, not 1 and 3.
    list->table()->clear();
    for (Value& v : kept) list->table()->push_back(std::move(v));
  }
}

// Works out who is on blue and red now, builds the three lists from that, and replaces the whole
// coalitions table. An opened mission with such a table keeps its file's order; any other gets
// sorted sides. `lists` points into the table that the last line replaces, so everything that
// reads it has to come before that line.
void coalition_lists(SaveContext& ctx) {
  Table& t = ctx.table;
  const Value* stored = t.find("coalitions");
  const Table* lists = stored ? stored->table() : nullptr;
  auto known = game_country_ids();
  auto game_knows = [&](std::int64_t id) { return !known || known->count(id) > 0; };

  // The countries on a side now: the listed ones the game knows, and every one the side's table holds.
  auto on_side = [&](const char* side) {
    std::vector<std::int64_t> now;
    for (std::int64_t id : ids_of(lists ? lists->find(side) : nullptr))
      if (game_knows(id) && !holds(now, id)) now.push_back(id);
    const Value* coalition = t.find("coalition");
    const Value* copy = coalition && coalition->is_table() ? coalition->table()->find(side) : nullptr;
    if (copy && copy->is_table())
      for (const auto& country : kestrix::Coalition(side, *copy->if_table()).countries())
        if (auto id = country.id(); id && !holds(now, *id)) now.push_back(*id);
    return now;
  };
  std::vector<std::int64_t> blue_now = on_side("blue"), red_now = on_side("red");
  auto on_either = [&](std::int64_t id) { return holds(blue_now, id) || holds(red_now, id); };

  std::vector<std::int64_t> blue, red, neutrals;
  if (ctx.mission.opened && lists) {
    // Keeps the file's order and puts newcomers at the end, sorted. With a file list of 2, 5, 80,
    // a game that does not know 80, and tables on the side for 9 and 7, `now` is 2, 5, 9, 7. The
    // first loop keeps 2, 5; the added ids 9, 7 are sorted; the result is 2, 5, 7, 9.
    auto side_list = [&](const char* side, const std::vector<std::int64_t>& now) {
      std::vector<std::int64_t> out;
      for (std::int64_t id : ids_of(lists->find(side)))
        if (holds(now, id)) out.push_back(id);
      std::vector<std::int64_t> added;
      for (std::int64_t id : now)
        if (!holds(out, id)) added.push_back(id);
      std::sort(added.begin(), added.end());
      out.insert(out.end(), added.begin(), added.end());
      return out;
    };
    blue = side_list("blue", blue_now);
    red = side_list("red", red_now);
    // An id that has moved to blue or red since the file was read leaves the neutrals here, so it
    // is not listed twice.
    for (std::int64_t id : ids_of(lists->find("neutrals")))
      if (game_knows(id) && !on_either(id)) neutrals.push_back(id);
    std::vector<std::int64_t> freed;
    for (const char* side : {"blue", "red"})
      for (std::int64_t id : ids_of(lists->find(side)))
        if (game_knows(id) && !on_either(id) && !holds(neutrals, id) && !holds(freed, id)) freed.push_back(id);
    std::sort(freed.begin(), freed.end());
    neutrals.insert(neutrals.end(), freed.begin(), freed.end());
  } else {
    blue = blue_now;
    red = red_now;
    std::sort(blue.begin(), blue.end());
    std::sort(red.begin(), red.end());
    // With the game's list, everyone not on a side is neutral: known ids 1, 2, 3, 4 with 2 on blue
    // and 4 on red give neutrals 1 and 3. No sort is needed, since a std::set is walked in
    // ascending order.
    if (known) {
      for (std::int64_t id : *known)
        if (!on_either(id)) neutrals.push_back(id);
    } else {
      // Without the game's list the listed neutrals are all that is known of the rest.
      for (std::int64_t id : ids_of(lists ? lists->find("neutrals") : nullptr))
        if (!on_either(id) && !holds(neutrals, id)) neutrals.push_back(id);
    }
  }
  // An opened file that had side lists but no neutrals key is written without one while there is
  // nothing to put in it. In other cases the key is written even when its list is empty.
  bool file_had_neutrals = lists && lists->contains("neutrals");
  TableRef out = Table::make();
  if (!(ctx.mission.opened && lists && !file_had_neutrals && neutrals.empty())) out->set("neutrals", Value(lua_array(neutrals)));
  out->set("blue", Value(lua_array(blue)));
  out->set("red", Value(lua_array(red)));
  t.set("coalitions", Value(out));
}

// Touches opened missions only. The extended key survives only beside an optionsView of exactly
// "optview_extended"; a missing view or one that is not text counts as a different view, and the
// key is erased.
void options_view_extended(SaveContext& ctx) {
  if (!ctx.mission.opened) return;
  const Value* fo = ctx.table.find("forcedOptions");
  if (!fo || !fo->is_table()) return;
  const Value* view = fo->table()->find("optionsView");
  if (view && view->if_text() && *view->if_text() == "optview_extended") return;
  fo->table()->erase("optionsViewExtended");
}

// Acts only when a non-empty preset name stands beside a thickness that is absent or nil. A
// thickness that is present stays as it is, 0 included, and clouds without a preset are left
// alone.
void cloud_thickness(SaveContext& ctx) {
  const Value* weather = ctx.table.find("weather");
  Value* clouds = weather && weather->is_table() ? weather->table()->find("clouds") : nullptr;
  if (!clouds || !clouds->is_table()) return;
  const Value* preset = clouds->table()->find("preset");
  if (!preset || !preset->if_text() || preset->if_text()->empty()) return;
  const Value* thickness = clouds->table()->find("thickness");
  if (thickness && !thickness->is_nil()) return;
  clouds->table()->set("thickness", Value(static_cast<std::int64_t>(200)));
  // The name given here matches the one the step is registered under in install, so the report
  // names the step as the pipeline does.
  note_change(ctx, "cloud_thickness", "weather clouds: preset " + *preset->if_text() +
                                          " held no thickness; written with 200 m, the value its reading gives");
}

// Only the last entry is compared with the step's name. That suffices because steps run one after
// another, so one step's changes arrive together: two calls from the same step make one entry with
// two sentences. A step that noted again after another had done so would open a second entry.
void note_change(SaveContext& ctx, std::string_view step, std::string sentence) {
  if (!ctx.changes) return;
  ordered_json& list = *ctx.changes;
  if (!list.is_array()) list = ordered_json::array();
  if (list.empty() || list.back().value("step", std::string()) != step)
    list.push_back(ordered_json{{"step", std::string(step)}, {"changes", ordered_json::array()}});
  list.back()["changes"].push_back(std::move(sentence));
}

// Each entry must hold `step` and `changes`, as note_change writes them, since they are read
// without a test. A step with 120 changes comes out with count 120 and its first 50 sentences.
// Anything but an array gives an empty list.
ordered_json listed_changes(const ordered_json& steps) {
  ordered_json out = ordered_json::array();
  if (!steps.is_array()) return out;
  for (const ordered_json& step : steps) {
    const ordered_json& all = step["changes"];
    ordered_json shown = ordered_json::array();
    for (std::size_t i = 0; i < all.size() && i < CHANGES_LISTED; ++i) shown.push_back(all[i]);
    out.push_back({{"step", step["step"]}, {"count", all.size()}, {"changes", shown}});
  }
  return out;
}

namespace {

// The identity of a child table: the first of unitId, groupId and id holding a whole number (a task's text id
// names its kind, not the task).
std::optional<std::string> identity_step(const Value& child) {
  const Table* t = child.table();
  if (!t) return std::nullopt;
  // The order of the keys decides: a table with unitId 5 and id 9 is "unitId=5". A key whose value
  // is not stored as an integer is passed over and the next one tried.
  for (const char* key : {"unitId", "groupId", "id"}) {
    const Value* v = t->find(key);
    if (!v) continue;
    if (auto i = v->if_integer()) return std::string(key) + "=" + std::to_string(*i);
  }
  return std::nullopt;
}

// The children of a table by identity, when every child has one of its own; else nothing.
std::optional<std::vector<std::pair<std::string, const Value*>>> by_identity(const Table& t) {
  // All or nothing: one child without an identity, or two sharing one, makes matching ambiguous,
  // and the caller then falls back to keys. The pointers returned lead into `t` and are good only
  // while it lives unchanged.
  if (t.empty() || !t.all_integer_keys()) return std::nullopt;
  std::vector<std::pair<std::string, const Value*>> out;
  std::set<std::string> seen;
  for (const kestrix::Entry& e : t) {
    auto step = identity_step(e.value);
    if (!step || !seen.insert(*step).second) return std::nullopt;
    out.emplace_back(*step, &e.value);
  }
  return out;
}

// The paths the file held that the written table lacks: the first missing key of each branch, children of
// identified lists matched by their identity, others by key.
void dropped_paths(const Table& file, const Table& written, const std::string& path, std::vector<std::string>& out,
                   std::set<std::string>& seen) {
  auto join = [&](const std::string& step) { return path.empty() ? step : path + "." + step; };
  // The set keeps a path from being listed twice. Integer keys are all written as "#", so the same
  // key missing from the third and the fifth entry of a list gives one and the same path.
  auto note = [&](const std::string& p) {
    if (seen.insert(p).second) out.push_back(p);
  };
  // Identity matters because removing an entry shifts those behind it. If the file holds groupId
  // 4, 7, 9 and the written list 4, 9, this reports only "groupId=7". Matching by position would
  // compare 7 with 9 and call the third entry missing.
  if (auto file_children = by_identity(file)) {
    std::map<std::string, const Value*> written_children;
    // When the written list no longer has a distinct identity for every child, for instance after
    // an entry without an id was added, the children that have one are still matched. Of several
    // sharing an identity, emplace keeps the first.
    if (auto w = by_identity(written))
      for (auto& [step, v] : *w) written_children[step] = v;
    else
      for (const kestrix::Entry& e : written)
        if (auto step = identity_step(e.value)) written_children.emplace(*step, &e.value);
    for (auto& [step, v] : *file_children) {
      auto it = written_children.find(step);
      if (it == written_children.end()) note(join(step));
      else if (v->table() && it->second->table()) dropped_paths(*v->table(), *it->second->table(), join(step), out, seen);
    }
    // A list matched by identity is not compared by key as well, which would report shifted
    // entries as lost.
    return;
  }
  for (const kestrix::Entry& e : file) {
    const std::string step = e.key.is_integer() ? "#" : e.key.text_form();
    const Value* w = written.find(e.key);
    // Only an absent key is reported. A changed value, or a table replaced by a plain value, is
    // still present under its key and passes in silence.
    if (!w) note(join(step));
    else if (e.value.table() && w->table()) dropped_paths(*e.value.table(), *w->table(), join(step), out, seen);
  }
}

}  // namespace

nlohmann::ordered_json preservation_report(const Table& file, const Table& written) {
  std::vector<std::string> dropped;
  std::set<std::string> seen;
  dropped_paths(file, written, "", dropped, seen);
  nlohmann::ordered_json report = nlohmann::ordered_json::object();
  report["restored"] = 0;
  report["static_links_restored"] = 0;
  report["nav_points_restored"] = 0;
  report["route_spans_restored"] = 0;
  // The count covers every path found, while the list below stops at 50: 120 lost paths give 120
  // here and 50 names.
  report["refused"] = dropped.size();
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < dropped.size() && i < 50; ++i) paths.push_back(dropped[i]);
  report["refused_paths"] = paths;
  report["note"] = PRESERVATION_NOTE;
  return report;
}

TableRef copied(const Table& table) {
  return table.clone([](std::size_t count, const std::function<void(std::size_t)>& each) {
    mcp::on_threads(count, count, each);
  });
}

namespace {
// The save steps but the left-out ones, then the names a file of keyed names stores as keys: last, since the
// steps read the names as the tree holds them. Each step is a part of the call's step under way (the save's
// saving changes, the open's survey), after the copy the steps change.
void run_save_steps(SaveContext& ctx, const std::vector<std::string>& left_out) {
  // The two extra parts are the copy made beforehand, for which `done` starts at 1, and the
  // writing of the names at the end. With 21 steps there are 23 parts: the steps report 1/23 to
  // 21/23, and the names begin at 22/23.
  const double parts = static_cast<double>(save_pipeline().names().size() + 2);
  double done = 1;
  // A step left out still moves the progress on, so the fractions do not depend on `left_out`. A
  // name in `left_out` that matches no step is ignored without an error, so a misspelt one leaves
  // its step running.
  save_pipeline().run_wrapped(ctx, [&](const std::string& name, const std::function<void()>& run) {
    mcp::report_progress_within(done++ / parts);
    if (std::find(left_out.begin(), left_out.end(), name) == left_out.end()) run();
  });
  mcp::report_progress_within(done / parts);
  name_keys::write(ctx);
}
}  // namespace

TableRef mission_table(const kestrix::Mission& mission, const std::vector<std::string>& left_out,
                       ordered_json* changes) {
  // The steps change this copy alone, and the caller receives it as its own. name_keys::write runs
  // on it whatever steps are left out.
  TableRef copy = copied(*mission.mission);
  SaveContext ctx{mission, *copy, changes};
  run_save_steps(ctx, left_out);
  return copy;
}

bool saved_alone(std::string_view name) {
  return std::find(std::begin(SECTIONS_SAVED_ALONE), std::end(SECTIONS_SAVED_ALONE), name) != std::end(SECTIONS_SAVED_ALONE);
}

bool saved_as_held(std::string_view name) {
  return std::find(std::begin(SECTIONS_SAVED_AS_HELD), std::end(SECTIONS_SAVED_AS_HELD), name) !=
         std::end(SECTIONS_SAVED_AS_HELD);
}

namespace {
// A copy of a table's plain values and of its meta, with `child` under `key` in place of its tables.
TableRef holding(const Table& t, const kestrix::Key& key, Value child) {
  TableRef out = Table::make();
  // The meta has to come along because save steps read it: left_out_on_save finds its mark there.
  out->meta() = t.meta();
  // Entries keep their keys and order. If `t` has no entry under `key`, the child is placed
  // nowhere and the result holds plain values only.
  for (const kestrix::Entry& e : t)
    if (e.key == key) out->append_new(e.key, std::move(child));
    else if (!e.value.is_table()) out->append_new(e.key, e.value);
  return out;
}

// A copy of a list's meta holding `child` alone, as its first entry.
TableRef holding_first(const Table& list, Value child) {
  TableRef out = Table::make();
  out->meta() = list.meta();
  out->append_new(kestrix::Key(std::int64_t{1}), std::move(child));
  return out;
}
}  // namespace

// The save steps but the trigger section's run on a table holding one first-level section of the mission (a
// copy) and the mission table's plain values.
Value saved_section(const kestrix::Mission& mission, std::string_view name) {
  // A section that depends on other tables would come out differently here than from
  // mission_table, so asking for one is treated as a programming error.
  if (!saved_alone(name)) throw std::logic_error("the section " + std::string(name) + " is not saved alone");
  const Value* section = mission.mission->find(name);
  // For a section the mission lacks, nothing is placed in the table, yet a step may still create
  // it: a missing version comes back as the editor's number.
  TableRef alone = holding(*mission.mission, kestrix::Key(std::string(name)), section ? section->clone() : Value());
  SaveContext ctx{mission, *alone, nullptr};
  run_save_steps(ctx, {TRIGGER_SECTION_STEP});
  const Value* v = alone->find(name);
  return v ? *v : Value();
}

TableRef saved_group(const kestrix::Mission& mission, const Table& group) {
  const Table* root = mission.mission.get();
  const Table* sides = kestrix::child_table(root, "coalition");
  if (!sides) return nullptr;
  for (const kestrix::Entry& side : *sides) {
    const Table* countries = kestrix::child_table(side.value.table(), "country");
    if (!countries) continue;
    for (const kestrix::Entry& country : *countries)
      for (std::string_view category : kestrix::GROUP_CATEGORIES) {
        const Table* of_category = kestrix::child_table(country.value.table(), category);
        const Table* list = kestrix::child_table(of_category, "group");
        if (!list) continue;
        for (const kestrix::Entry& g : *list) {
          // The group is found by address, not by its id, so the caller has to pass the table held
          // in this mission's tree. A copy of it gives null.
          if (g.value.table() != &group) continue;
          // Built from the inside out: the group in its list, the list in its category, the
          // category in its country, then the side and the root. A group that was third in the
          // second country now sits under key 1 of the only country. As its list is not empty,
          // unplaced_countries keeps that country.
          Value one_country(holding(*country.value.table(), kestrix::Key(category),
                                    Value(holding(*of_category, kestrix::Key("group"),
                                                  Value(holding_first(*list, Value(group.clone())))))));
          Value one_side(holding(*side.value.table(), kestrix::Key("country"),
                                 Value(holding_first(*countries, std::move(one_country)))));
          TableRef alone = holding(*root, kestrix::Key("coalition"), Value(holding(*sides, side.key, std::move(one_side))));
          SaveContext ctx{mission, *alone, nullptr};
          run_save_steps(ctx, {TRIGGER_SECTION_STEP});
          // The group as the steps left it, where they left it.
          auto first = [](const Table* t) -> const Value* { return t ? t->find(kestrix::Key(std::int64_t{1})) : nullptr; };
          const Table* saved_sides = kestrix::child_table(alone.get(), "coalition");
          const Value* saved_side = saved_sides ? saved_sides->find(side.key) : nullptr;
          const Value* saved_country = first(kestrix::child_table(saved_side ? saved_side->table() : nullptr, "country"));
          const Value* saved = first(kestrix::child_table(
              kestrix::child_table(saved_country ? saved_country->table() : nullptr, category), "group"));
          const TableRef* out = saved ? saved->if_table() : nullptr;
          return out ? *out : nullptr;
        }
      }
  }
  return nullptr;
}

void save(kestrix::Mission& mission, const std::optional<std::string>& filename) {
  std::string path = filename && !filename->empty() ? *filename : mission.filename;
  if (path.empty()) throw MissionSaveError("No filename given.");
  // The call's progress: the saving changes, the mission text, the archive. The text's pieces are counted as
  // they are written, each a part of what is left of its step.
  double step = 0;
  auto progress = [&step](std::string_view message) { mcp::report_progress(step++, kSaveSteps, message); };
  progress("making the Mission Editor's saving changes");
  // New groups, units and waypoints of a file of keyed names take their keys now, kept for later saves.
  name_keys::hand_out(mission);
  std::string options = kestrix::dumps(Value(mission.options), "options", 1);
  std::string warehouses = kestrix::dumps(Value(warehouses::saved_member(mission)), "warehouses", 1);
  ordered_json changes = ordered_json::array();
  TableRef written = mission_table(mission, {}, &changes);
  kestrix::OrderedMap<TableRef> dictionaries = name_keys::saved_dictionaries(mission);
  // The report compares the written table with the file's. Neither changes until the save is done, so it is
  // made on a thread of its own while the mission text is written and the archive closed; the written table
  // goes with the last of the two to be done with it.
  std::future<ordered_json> preserved;
  if (mission.bookkeeping.source_mission)
    preserved = mcp::aside([file = mission.bookkeeping.source_mission, written]() mutable {
      // Moved out of the capture so that this thread's hold on the table ends when the function
      // returns, not when the task object is destroyed.
      const TableRef compared = std::move(written);
      return preservation_report(*file, *compared);
    });
  // get() leaves the future invalid, so a second call does nothing. That matters when commit
  // fails, since the inner and the outer handler both call it. It also does nothing for a mission
  // without a source table, where no comparison was started.
  auto report_preserved = [&] {
    if (preserved.valid()) mission.bookkeeping.preserved = preserved.get();
  };
  // The mission text is compressed on a thread of its own while it is written.
  auto table = std::make_shared<kestrix::DeflateStream>();
  progress("writing the mission text");
  try {
    double pieces = 0;
    kestrix::dumps(Value(written), "mission", 1, [&table, &pieces](std::string piece) {
      table->write(std::move(piece));
      // The number of pieces is not known beforehand, so the fraction nears 1 without reaching it:
      // 8 pieces give 0.5, 24 give 0.75.
      mcp::report_progress_within(1 - 1 / (++pieces / 8 + 1));
    });
  } catch (const std::invalid_argument&) {
    // A number that is not finite: name the unit or group that holds it, so the caller knows what to mend.
    const std::vector<finite_values::Place> found = finite_values::non_finite(*written);
    // The writer's exception can have other causes. When no such number is found in the table, the
    // original exception goes on unchanged.
    if (found.empty()) throw;
    throw NotFiniteNumber("The mission cannot be saved: " + found.front().described() +
                           ", a number that is not finite, which no mission file can hold (DCS would read it as a "
                           "name). Move or delete " + (found.front().unit ? "that unit" : "that group") +
                           " and save again. Nothing was saved.");
  }
  // Releases this function's hold on the table before the archive is written. It cannot come
  // sooner, since the handler above still searches the table.
  written.reset();
  mission.bookkeeping.save_changes = listed_changes(changes);
  // A container text that cannot be built leaves the remembered name as it was.
  mission.filename = path;
  progress("writing the archive");
  try {
    kestrix::ZipWriter zip(path);
    zip.add_file("options", std::move(options));
    zip.add_file("warehouses", std::move(warehouses));
    mcp::report_progress_within(0.1);
    {
      // The store writes the saved dictionaries, and holds its own again once they are written.
      std::swap(mission.archive.dictionaries, dictionaries);
      // Swaps back in a destructor, so the mission regains its own dictionaries even when the
      // write throws.
      struct Back {
        kestrix::OrderedMap<TableRef>& a;
        kestrix::OrderedMap<TableRef>& b;
        ~Back() { std::swap(a, b); }
      } back{mission.archive.dictionaries, dictionaries};
      mission.archive.write(zip);
    }
    mcp::report_progress_within(0.3);
    zip.add_stream("mission", std::move(table));
    zip.add_file("theatre", mission.theatre);
    mcp::report_progress_within(0.5);
    try {
      zip.commit();
    } catch (...) {
      // Taken here as well because an exception of a type that neither handler below catches would
      // otherwise leave without the report being stored.
      report_preserved();
      throw;
    }
    mcp::report_progress_within(0.8);
    report_preserved();
  } catch (const kestrix::ArchiveWriteError& e) {
    report_preserved();
    // FileNotWritten is itself a MissionSaveError, so a caller that catches the base type handles
    // both refusals, while one that needs the system's error number can catch this one first.
    throw FileNotWritten("Cannot write the mission file " + pyfmt::repr(path) + ": " + e.what() + ".", e.error_number);
  } catch (const kestrix::ArchiveError& e) {
    report_preserved();
    throw MissionSaveError("Cannot write the mission file " + pyfmt::repr(path) + ": " + e.what() + ".");
  }
}

}  // namespace wendral::model_rules
