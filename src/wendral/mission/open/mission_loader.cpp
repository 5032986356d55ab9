// The mission loader: reads a .miz into a fresh mission, runs the load pipeline, and only then hands it over.
#include "wendral/mission/open/mission_loader.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <system_error>

#include "kestrix/errors.h"
#include "kestrix/lua_table.h"
#include "kestrix/utf8.h"
#include "kestrix/zip_archive.h"
#include "mcp/call_context.h"
#include "mcp/on_threads.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/install/ed_countries.h"
#include "wendral/text/log.h"
#include "wendral/text/pyfmt.h"

namespace wendral::mission_loader {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using kestrix::ValueError;
using model_rules::LoadContext;

namespace {

std::string q(std::string_view s) { return pyfmt::repr(s); }

// The table a member's Lua data assigns to the variable of the member's name, its parse told to `progress`.
TableRef loaddict(const kestrix::ZipReader& zip, const std::string& member, const kestrix::ReadProgress& progress = {}) {
  // A failure here is rethrown as a ValueError whose text starts with "its member", because the
  // callers place it after "Cannot open the mission file ...:" through file_error.
  std::string bytes;
  try {
    bytes = zip.read(member);
  } catch (const kestrix::ArchiveError& e) {
    throw ValueError("its member " + q(member) + " is damaged (" + e.what() + ")");
  }
  // Checked before the parse, so bad bytes are reported by their offset rather than as a Lua
  // syntax fault.
  if (auto at = kestrix::utf8_invalid_at(bytes))
    throw ValueError("its member " + q(member) + " is not UTF-8 text (invalid byte at offset " + std::to_string(*at) + ")");
  TableRef vars;
  try {
    vars = kestrix::loads(bytes, nullptr, {}, progress);
  } catch (const kestrix::LuaSyntaxError& e) {
    throw ValueError("its member " + q(member) + " is not valid Lua data: " + e.what());
  }
  // The parse yields a table of the variables the data assigns, so the member "mission" has to
  // contain an assignment to mission; data that parses but assigns another name, or a value that
  // is no table, is refused.
  const Value* v = vars->find(member);
  if (!v || !v->is_table()) throw ValueError("its member " + q(member) + " does not assign a table to " + q(member));
  return *v->if_table();
}

// Null when there is no coalition table or the side is absent from it. The value found may be of
// any type, so a caller that needs a table has to test for one.
const Value* side_table(const kestrix::Mission& m, std::string_view side) {
  const Value* c = m.mission->find("coalition");
  if (!c || !c->is_table()) return nullptr;
  return c->table()->find(side);
}

// Missing, nil, false and an empty table count as no bullseye. Anything else, even a table holding
// only x, counts as present and is left alone by bullseye_repair.
bool empty_bullseye(const Value* v) {
  if (!v || v->is_nil()) return true;
  if (auto b = v->if_boolean()) return !*b;
  if (auto t = v->table()) return t->empty();
  return false;
}

// Builds a new table on each call, so two repaired sides do not end up sharing one.
TableRef missing_bullseye() {
  TableRef t = Table::make();
  t->set("x", Value(100));
  t->set("y", Value(100));
  return t;
}

// Lua data may store an id as a real: 2.0 gives 2, while 2.5 and values that are not numbers give
// nothing.
std::optional<std::int64_t> integral_id(const Value& v) {
  if (auto i = v.if_integer()) return *i;
  if (auto d = v.if_real())
    if (*d == static_cast<double>(static_cast<std::int64_t>(*d))) return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

}  // namespace

TableRef new_options() {
  auto bytes = embedded::find("mission/new_options.lua");
  // A logic_error rather than a ValueError: load_file does not catch it, so a table absent from
  // the program is not reported as a fault of the user's file.
  if (!bytes) throw std::logic_error("the default options table mission/new_options.lua is not shipped");
  TableRef vars = kestrix::loads(*bytes);
  return vars->find("options")->table()->clone();
}

void old_format_warning(LoadContext& ctx) {
  auto v = ctx.mission.version();
  if (!v) throw ValueError("its mission table has no number under 'version'");
  // An old version only warns and the load goes on: 15 is noted on stderr and in the report, 16 is
  // not. A missing version ends the load above.
  if (*v < 16) {
    std::fputs(OLD_FORMAT_TEXT, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    ctx.report.status.push_back({OLD_FORMAT_TEXT, "MISSION_FORMAT_OLD", "WARN"});
  }
}

void required_keys(LoadContext& ctx) {
  const Table& t = *ctx.mission.mission;
  // Only the presence of each key is tested here; the type of its value is left to the code that
  // reads it.
  for (const char* key : {"theatre", "currentKey", "start_time", "failures", "forcedOptions", "map", "weather",
                          "coalition"})
    if (!t.contains(key)) throw ValueError("its mission table has no " + q(key));
  const Value* lists = t.find("coalitions");
  for (const char* side : {"blue", "red"}) {
    // A coalitions list is demanded only for a side that coalition holds, so a mission without a
    // red side needs no red list.
    if (!side_table(ctx.mission, side)) continue;
    if (!lists || !lists->is_table() || !lists->table()->contains(side))
      throw ValueError("its mission table's coalitions has no list for the side " + q(side));
  }
}

void start_time(LoadContext& ctx) {
  // The time itself is not kept: the step exists to refuse a file whose start time cannot be read,
  // with the reading's own error as the reason.
  kestrix::StartTimeReading r = ctx.mission.start_time();
  if (!r.time) throw ValueError(r.error);
}

// Must run after the archive store is built, since load_file hands that builder the mission table
// with these keys still in it. The copy given through file_table keeps them as well.
void store_keys(LoadContext& ctx) {
  Table& t = *ctx.mission.mission;
  t.erase("maxDictId");
  for (std::string_view k : kestrix::BRIEFING_KEYS) t.erase(k);
  for (const auto& [side, key] : kestrix::PICTURE_KEYS) t.erase(key);
}

void dictionary_names(LoadContext& ctx) {
  kestrix::Mission& m = ctx.mission;
  auto remember = [&](const kestrix::TableRef& node) {
    const Value* name = node->find("name");
    if (!name || !name->if_text()) return;
    const Value text = m.archive.text(*name);
    // Text equal to the stored name adds nothing to show, so the node gets no metadata.
    if (!text.if_text() || *text.if_text() == *name->if_text()) return;
    auto& data = node->meta().data;
    // Metadata already held as an object is kept and only gains one key; anything else is replaced
    // by an empty object first.
    if (!data.is_object()) data = nlohmann::ordered_json::object();
    data[kestrix::DICTIONARY_NAME] = {{"key", *name->if_text()}, {"text", *text.if_text()}};
  };
  // Files below version 19 store group and unit names as keys; waypoint names are keys in every version.
  const Value* version = m.mission->find("version");
  // A version that is missing, not a number or not whole is treated as old, as the fallback 0 is
  // below 19. So 18 looks up group and unit names and 19 does not.
  const bool keyed_names = !version || !version->is_number() || kestrix::whole_number(version).value_or(0) < 19;
  for (std::string_view side : kestrix::SIDES)
    if (auto coalition = m.coalition(std::string(side)))
      for (const kestrix::Country& country : coalition->countries())
        for (std::string_view category : kestrix::GROUP_CATEGORIES)
          for (const kestrix::Group& group : country.groups(category)) {
            if (keyed_names) {
              remember(group.node());
              for (const kestrix::Unit& unit : group.units()) remember(unit.node());
            }
            // The route is read from the raw tables, where any level may be absent or of another
            // type; such a group is passed over without an error.
            const Value* route = group.node()->find("route");
            const Value* points = route && route->table() ? route->table()->find("points") : nullptr;
            if (points && points->table())
              for (const kestrix::Entry& e : *points->table())
                if (const kestrix::TableRef* point = e.value.if_table()) remember(*point);
          }
}

void bullseye_repair(LoadContext& ctx) {
  for (std::string_view side : kestrix::SIDES) {
    const Value* s = side_table(ctx.mission, side);
    // A side that is absent or no table is skipped: the repair never creates a side.
    if (!s || !s->is_table()) continue;
    Table& st = *s->table();
    if (!empty_bullseye(st.find("bullseye"))) continue;
    st.set("bullseye", Value(missing_bullseye()));
    model_rules::ordered_json value = {{"x", 100}, {"y", 100}};
    ctx.report.record_load_repair({{"what", "bullseye"},
                                   {"side", std::string(side)},
                                   {"value", value},
                                   {"message", "The " + std::string(side) +
                                                   " side had no bullseye, which DCS and other tools expect. It was "
                                                   "given x=100, y=100, as the Mission Editor gives one, and is "
                                                   "written when the mission is saved."}});
  }
}

// Works in two passes: the first settles one owner for each whole-number id over all lists, the
// second rebuilds each list against those owners. Deciding while removing would not work, because
// the side that holds a country may come later than the one being read.
void country_list_repair(LoadContext& ctx) {
  kestrix::Mission& m = ctx.mission;
  Value* stored = m.mission->find("coalitions");
  Table* lists = stored ? stored->table() : nullptr;
  if (!lists) return;
  // The side whose table holds the country, when one does.
  auto holder = [&](std::int64_t id) -> std::optional<std::string> {
    for (std::string_view side : kestrix::SIDES)
      if (auto coalition = m.coalition(std::string(side)))
        for (const kestrix::Country& c : coalition->countries())
          if (c.id() == id) return std::string(side);
    return std::nullopt;
  };
  // Ids the game does not have are the filter's business, not this repair's.
  const auto known = model_rules::game_country_ids();
  std::map<std::int64_t, std::string> owner;
  for (std::string_view side : kestrix::SIDES) {
    const Value* list = lists->find(side);
    if (!list || !list->table()) continue;
    for (const kestrix::Entry& e : *list->table())
      if (auto id = integral_id(e.value); id && !owner.count(*id))
        owner[*id] = holder(*id).value_or(std::string(side));
  }
  for (std::string_view side : kestrix::SIDES) {
    Value* list = lists->find(side);
    if (!list || !list->table()) continue;
    std::vector<Value> kept;
    std::set<std::int64_t> seen;
    bool dropped = false;
    for (const kestrix::Entry& e : *list->table()) {
      auto id = integral_id(e.value);
      // Entries that are not whole ids, or that the game does not know, are kept untouched.
      // Otherwise an entry stays only on its owner's side and only the first time: if blue owns id
      // 2 and lists 2, 2, the first insert succeeds and the second fails, so one is dropped. The
      // owner lookup adds no blank entry, as the first pass covered the same lists.
      if (!id || (known && !known->count(*id)) || (owner[*id] == side && seen.insert(*id).second)) {
        kept.push_back(e.value);
        continue;
      }
      dropped = true;
      auto country = ed_countries::by_id(*id);
      // An id without a country name is shown as the bare "(id 5)".
      const std::string shown = (country ? country->name + " " : std::string()) + "(id " + std::to_string(*id) + ")";
      const std::string stays = owner[*id];
      ctx.report.record_load_repair(
          {{"what", "country_list"},
           {"side", std::string(side)},
           {"value", *id},
           {"message", stays == side
                           ? shown + " was listed twice on the " + std::string(side) + " side; it is listed once."
                           : shown + " was listed on the " + std::string(side) + " side as well as on the " + stays +
                                 " side" + (holder(*id) ? ", where its units are" : "") +
                                 "; a country stands on one side, so it stays on " + stays + " only."}});
    }
    // A list that lost nothing keeps its table exactly as stored. A changed one is emptied and
    // refilled only after the loop above has finished reading it; only values were saved, so the
    // entries take new positions.
    if (!dropped) continue;
    list->table()->clear();
    for (Value& v : kept) list->table()->push_back(std::move(v));
  }
}

// Only logs: it reads each side's country list and removes nothing. Without the game's list of ids
// there is nothing to compare with, so it returns at once.
void country_list_filter(LoadContext& ctx) {
  auto known = model_rules::game_country_ids();
  if (!known) return;
  for (std::string_view side : kestrix::SIDES) {
    if (!side_table(ctx.mission, side)) continue;
    std::vector<std::pair<std::int64_t, std::string>> unknown;
    for (const Value& v : ctx.mission.country_list(side)) {
      auto id = integral_id(v);
      if (id && known->count(*id)) continue;
      // The number is only a sort key, and an entry that is no whole id sorts as 0. Entries 300,
      // "x", 90 are therefore listed as "x", 90, 300, and the stable sort keeps equal keys in list
      // order.
      std::int64_t order = id ? *id : 0;
      unknown.emplace_back(order, v.if_real() ? pyfmt::repr(*v.if_real()) : v.if_integer() ? pyfmt::repr(*v.if_integer())
                                                                                            : kestrix::dumps(v));
    }
    if (unknown.empty()) continue;
    std::stable_sort(unknown.begin(), unknown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string list = "[";
    for (std::size_t i = 0; i < unknown.size(); ++i) list += (i ? ", " : "") + unknown[i].second;
    list += "]";
    log::warning("wendral",
                 "coalition {} lists country id(s) {} that this DCS does not have; skipped, as DCS's Mission Editor "
                 "does (fixCoalitions)",
                 pyfmt::repr(side), list);
  }
}

namespace {

// Adds the closing full stop itself, so reasons are written without one.
MissionFileError file_error(const std::string& filename, const std::string& reason) {
  return MissionFileError("Cannot open the mission file " + q(filename) + ": " + reason + ".");
}

// The archive at `filename` open for reading; ValueError with the reason when there is none or it is no zip
// archive (the path's own faults are the caller's to refuse first).
std::unique_ptr<kestrix::ZipReader> open_archive(const std::string& filename) {
  // Handlers are tried in order, so the limit error comes first and keeps its own words instead of
  // being described as an unreadable zip.
  try {
    return std::make_unique<kestrix::ZipReader>(filename);
  } catch (const kestrix::ArchiveLimitError& e) {
    throw ValueError(e.what());
  } catch (const kestrix::ArchiveError& e) {
    throw ValueError(std::string("it cannot be read as a zip archive (") + e.what() + ")");
  }
}

// Refuses a path that names no mission file at all.
void refuse_unusable_path(const std::string& filename) {
  // Comes before any file system call, because a system call taking a C string would stop at the
  // NUL and look at a different, shorter path.
  if (filename.find('\0') != std::string::npos) throw file_error(filename, "the path holds a NUL character");
  if (kestrix::utf8_invalid_at(filename)) throw file_error(filename, "the path is not valid UTF-8 text");
  // The error_code overload does not throw; a status that comes back as file_type::none fails the
  // exists test below and is refused like a missing file.
  std::error_code ec;
  auto status = std::filesystem::status(filename, ec);
  if (!std::filesystem::exists(status)) throw file_error(filename, "there is no file at that path");
  if (std::filesystem::is_directory(status)) throw file_error(filename, "it is a folder, not a mission file");
}

}  // namespace

TableRef read_mission_table(const std::string& filename) {
  // Stays outside the try block, since it already throws the finished MissionFileError. Unlike
  // load_file, this function does not ask for a warehouses member.
  refuse_unusable_path(filename);
  try {
    std::unique_ptr<kestrix::ZipReader> zip = open_archive(filename);
    if (!zip->has("mission")) throw ValueError("the archive has no 'mission' member");
    return loaddict(*zip, "mission");
  } catch (const ValueError& e) {
    throw file_error(filename, e.what());
  } catch (const kestrix::ArchiveError& e) {
    throw file_error(filename, e.what());
  }
}

namespace {

// The steps of reading the archive that load_file reports before the load pipeline's: the mission table, the other
// members.
constexpr std::size_t kReadSteps = 2;

}  // namespace

// Has to match the number of progress calls in load_file: two while reading plus one for each
// pipeline step, so nine pipeline steps would give 11.
std::size_t load_steps() { return kReadSteps + model_rules::load_pipeline().names().size(); }

model_rules::LoadReport load_file(kestrix::Mission& target, const std::string& filename, TableRef* file_table,
                                  std::size_t steps_after) {
  model_rules::install();
  const double total = static_cast<double>(load_steps() + steps_after);
  double step = 0;
  // The count is passed on before it is raised: the first message reports 0, the second 1, and the
  // first pipeline step 2.
  auto progress = [&](std::string_view message) { mcp::report_progress(step++, total, message); };
  auto fail = [&](const std::string& reason) { return file_error(filename, reason); };
  refuse_unusable_path(filename);

  kestrix::Mission m;
  model_rules::LoadReport report;
  std::future<TableRef> file_copy;
  try {
    // Declared before the member check that uses it, so the check is destroyed first, while the
    // archive is still there.
    std::unique_ptr<kestrix::ZipReader> zip = open_archive(filename);
    for (const char* member : {"mission", "warehouses"})
      if (!zip->has(member)) throw ValueError(std::string("the archive has no ") + q(member) + " member");
    // The other members are checked on a thread of their own while the tables are parsed.
    kestrix::MemberCheck check(*zip);
    progress("reading the mission table");
    // The parse of a large mission runs for long on its own: it reports its part of the step as it goes.
    kestrix::ReadProgress parse;
    parse.report = [](std::size_t done, std::size_t total) {
      // The parser's counts become a fraction of the current step, 5 of 20 giving 0.25; a total of
      // 0 is skipped to avoid dividing by it.
      if (total) mcp::report_progress_within(static_cast<double>(done) / static_cast<double>(total));
    };
    m.mission = loaddict(*zip, "mission", parse);
    // The copy is made from the one parse of the member (reading the member again would give the same
    // table), on a thread of its own while the other members are read; they leave the table as it is.
    if (file_table) file_copy = mcp::aside([table = m.mission] { return model_rules::copied(*table); });
    progress("reading the options, the warehouses and the archive's files");
    // Options are the one member with a shipped fallback; the mission and warehouses members were
    // demanded above.
    m.options = zip->has("options") ? loaddict(*zip, "options") : new_options();
    m.warehouses = loaddict(*zip, "warehouses");
    // Takes the mission table as the file has it, so this must stay ahead of the pipeline, whose
    // store_keys step erases keys from that table.
    m.archive = kestrix::ArchiveStore::from_archive(*zip, *m.mission, &check);
  } catch (const ValueError& e) {
    throw fail(e.what());
  } catch (const kestrix::ArchiveError& e) {
    throw fail(e.what());
  }
  m.filename = filename;
  m.opened = true;
  // required_keys tests this key too, but the terrain is resolved before the pipeline runs, so its
  // absence has to be caught here.
  const Value* theatre = m.mission->find("theatre");
  if (!theatre) throw fail("its mission table has no 'theatre'");
  model_rules::LoadContext ctx{m, report, filename};
  // The load pipeline changes the table: the copy is finished first.
  TableRef source = file_copy.valid() ? file_copy.get() : nullptr;
  try {
    m.terrain = model_rules::resolve_terrain(*theatre);
    // A null terrain does not end the load by itself; the theatre name then comes from
    // resolve_theatre.
    m.theatre = m.terrain ? m.terrain->miz_theatre_name() : model_rules::resolve_theatre(*theatre);
    // The wrapper announces each step and then has to call run, which does the step's work. A
    // ValueError from a step becomes the file's refusal below, while other exceptions pass through
    // unchanged.
    model_rules::load_pipeline().run_wrapped(ctx, [&](const std::string& name, const std::function<void()>& run) {
      progress("loading: " + name);
      run();
    });
  } catch (const ValueError& e) {
    throw fail(e.what());
  }
  // Everything that can refuse the file has run on the local mission by now, so the caller's
  // mission and its file_table are written only on success.
  target = std::move(m);
  if (file_table) *file_table = std::move(source);
  return report;
}

std::shared_ptr<kestrix::Mission> open(const std::string& filename, model_rules::LoadReport& report) {
  auto m = std::make_shared<kestrix::Mission>();
  // The report is assigned only when load_file returns; if it throws, the caller's report keeps
  // its old content.
  report = load_file(*m, filename);
  return m;
}

}  // namespace wendral::mission_loader
