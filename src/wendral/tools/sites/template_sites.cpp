// The SAM and early-warning radar site builders: one build path for every site (the layout choice between the
// Mission Editor's template and the builder's own layout, the slope check over the footprint, the fielding
// check, one vehicle group, the tree clearing, the reply), and the eleven tools, each a role map and a layout.
#include <algorithm>
#include <cctype>
#include <tuple>
#include <cmath>
#include <functional>

#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/boundary/models.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/maps/terrain_checks.h"
#include "wendral/text/errors.h"
#include "wendral/text/pystr.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/sites/templates.h"

namespace wendral::tools::templates {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace tpl = me_templates;

namespace {

// A refusal whose kind is reported as "ValueError"; the message comes through the inherited
// constructors.
struct SiteRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Starts with a space because it is appended to a finished sentence.
constexpr const char* NOTHING_BUILT = " Nothing was built.";
// Starts with a semicolon because it closes a reason already begun.
constexpr const char* OWN_COMPOSITION = "; using wendral's own composition.";

// A mission without a terrain gives an empty name.
std::string map_name(const kestrix::Mission& m) { return m.terrain ? m.terrain->name() : std::string(); }

// Reads a coordinate stored as a real or an integer; a missing value or one of another kind counts
// as 0.
double number_at(const Value* v) {
  if (!v) return 0;
  if (const double* d = v->if_real()) return *d;
  if (const std::int64_t* i = v->if_integer()) return static_cast<double>(*i);
  return 0;
}

// Entries of the units list that are not tables are skipped; the others keep their order.
std::vector<TableRef> units_of(const Table& group) {
  std::vector<TableRef> out;
  for (const Value& u : kestrix::_lua_list(group.find("units")))
    if (const TableRef* t = u.if_table()) out.push_back(*t);
  return out;
}

// One row of a built-in layout: a unit `distance` metres out along the site heading plus `bearing`.
struct Row {
  const char* type;
  const char* label;
  // Degrees relative to the heading: 0 is ahead, 90 to the right, 180 behind, and negative values
  // to the left.
  double bearing;
  // Metres from the centre before the spacing factor is applied.
  double distance;
};

// Turns rows into map positions. With heading 90 and a spacing factor of 0.5, a row at bearing 180
// and 200 m stands 100 m from the centre in direction 270. Units face the site heading, whatever
// their bearing.
std::vector<Placement> laid_out(double cx, double cy, double h, double sf, const std::vector<Row>& rows) {
  std::vector<Placement> out;
  for (const Row& r : rows) {
    const auto [x, y] = _offset_xy(cx, cy, h + r.bearing, r.distance * sf);
    out.push_back(_place(r.type, x, y, h, std::string(r.label)));
  }
  return out;
}

// Launchers on an arc ahead of the centre, from minus half the arc to plus it; a single one straight ahead.
void arc(std::vector<Placement>& out, double cx, double cy, double h, double sf, const char* type, int n, double arc_deg,
         double distance) {
  for (int i = 0; i < n; ++i) {
    // The ends of the arc are both occupied, so n launchers have n - 1 gaps: four over 80 degrees
    // stand at -40, -13.3, 13.3 and 40. A single launcher is handled apart because n - 1 would be
    // 0.
    const double b = n == 1 ? 0.0 : -arc_deg / 2.0 + i * (arc_deg / (n - 1));
    const auto [x, y] = _offset_xy(cx, cy, h + b, distance * sf);
    out.push_back(_place(type, x, y, h, std::string("LN")));
  }
}

std::string whole_number_text(std::int64_t v) { return std::to_string(v); }

}  // namespace

// ---- The build path --------------------------------------------------------------------------------------

std::pair<std::vector<Placement>, json> _site_places(const std::string& tool_name, const std::vector<Placement>& builtin,
                                                     double cx, double cy, double heading, double sf,
                                                     const std::optional<std::string>& force_builtin_reason,
                                                     const std::optional<std::string>& template_name,
                                                     std::optional<std::int64_t> country_id) {
  // Wraps the built-in layout with the composition that explains it. The reason is always set here
  // and chosen_by never is, which is how a caller tells this result from a template's.
  auto own = [&](const std::string& reason) {
    return std::pair{builtin, json{{"source", "builtin"},
                                   {"template", nullptr},
                                   {"unit_count", builtin.size()},
                                   {"reason", reason}}};
  };
  // A forced reason is answered before any template lookup, so a template name in the same call is
  // not even looked up. This is how a launcher count or a supply truck gets a layout that can
  // honour it.
  if (force_builtin_reason) return own(*force_builtin_reason);
  const tpl::SiteTemplate* chosen = nullptr;
  std::string by;
  // An empty name counts as none, and the choice then goes by country. A name that is not loaded
  // is refused rather than replaced by the built-in layout, since the caller asked for that one
  // template.
  if (template_name && !template_name->empty()) {
    chosen = tpl::get(*template_name);
    if (!chosen) {
      const json st = tpl::status();
      // The status may lack a count or hold something other than a number; the message then says
      // 0.
      auto count = [&](const char* key) { return st.contains(key) && st[key].is_number() ? st[key].dump() : "0"; };
      throw SiteRefusal("No Mission Editor template named " + pyfmt::quoted_given(*template_name) + ". " +
                        count("template_count") + " are loaded (" + count("system_count") + " shipped, " +
                        count("user_count") +
                        " your own). A template you saved in the editor under a SHIPPED name, and different from "
                        "DCS's, loads as '<name>-copy' -- that is what the editor's own picker shows.");
    }
    // A template that states no kind is let through; one that states a kind must say "vehicle",
    // because the site is spawned as a vehicle group.
    if (chosen->kind && *chosen->kind != "vehicle")
      throw SiteRefusal(pyfmt::repr(chosen->name) + " is a template of a " + *chosen->kind +
                        " group, and a site is built from a template of ground vehicles. Nothing was built." +
                        (*chosen->kind == "ship" ? " add_template_group places a ship template." : ""));
    by = tpl::BY_NAME;
  } else {
    // The lookup returns the template, possibly null, together with the word reported as
    // chosen_by.
    std::tie(chosen, by) = tpl::for_country(tool_name, country_id);
  }
  // A template without units is treated like a missing one and falls through to the reasons below.
  if (chosen && !chosen->units.empty()) {
    std::vector<Placement> places;
    const auto& labels = _ME_LABELS();
    for (const auto& [type, x, y, h] : tpl::placements(*chosen, cx, cy, heading, sf)) {
      // A type without a label of its own is labelled with its type name.
      auto it = labels.find(type);
      places.push_back(_place(type, x, y, h, it != labels.end() ? it->second : type));
    }
    json composition = {{"source", "dcs_mission_editor"},
                        {"template", chosen->name},
                        {"chosen_by", by},
                        {"unit_count", places.size()}};
    return {places, composition};
  }
  // From here on the built-in layout is certain and only the reason is open. The order matters: a
  // system that has no template is explained first, then an unavailable library, then an empty
  // template, then one not loaded. Put later, the first case would be reported as a missing
  // template.
  if (tpl::BUILDERS_WITHOUT_TEMPLATE().count(tool_name))
    return own("DCS ships no Mission Editor template for this system; using wendral's own composition.");
  const json st = tpl::status();
  if (st.contains("reason") && st["reason"].is_string())
    return own("Mission Editor template library unavailable (" + st["reason"].get<std::string>() + ")" +
               OWN_COMPOSITION);
  // Any template still held here has no units, since one with units has already returned.
  if (chosen)
    return own("The Mission Editor template " + pyfmt::repr(chosen->name) + " holds no units" + OWN_COMPOSITION);
  std::string usual;
  // Finds the template name usual for this tool, used only to name it in the reason.
  for (const auto& [tool, name] : tpl::BUILDER_TEMPLATE())
    if (tool == tool_name) usual = name;
  const std::string loaded = st.contains("template_count") && st["template_count"].is_number()
                                 ? st["template_count"].dump()
                                 : std::string("0");
  return own("The Mission Editor template " + pyfmt::repr(usual) + " is not among the " + loaded +
             " templates loaded" + OWN_COMPOSITION);
}

json _do_terrain_check(kestrix::Mission& m, double cx, double cy, double footprint_m, double slope_threshold_deg) {
  return terrain_checks::placement_terrain_block(map_name(m), cx, cy, footprint_m, slope_threshold_deg, false, true);
}

namespace {

// Refuses a unit name of the site that a unit of the mission already holds, naming that unit's group.
void refuse_taken_unit_names(const kestrix::Mission& m, const std::vector<std::string>& names) {
  // Compares the names the site would use with each unit of each group, and stops at the first
  // clash. It only reads, so it can run before anything is placed. A group without an id is shown
  // as none in the message.
  for (const std::string& n : names)
    for (const naming::GroupRecord& r : naming::all_groups(m))
      for (const kestrix::Unit& u : r.group.units())
        if (u.name() == n) {
          const auto gid = r.group.id();
          throw SiteRefusal("This site would name a unit " + pyfmt::repr(n) +
                            ", which a unit of the group " + pyfmt::repr(r.group.name().value_or("")) + " (id " +
                            (gid ? std::to_string(*gid) : pyfmt::repr_none()) +
                            ") already holds, and unit names are unique in a mission. Use a different site name." +
                            NOTHING_BUILT);
        }
}

}  // namespace

// Builds one site from a request. The checks come first and the lasting changes come together in
// one step near the end, so a refusal costs nothing to take back but the roster entry made while
// resolving the country. Keep new checks ahead of that step. The numbered comments give the order,
// and later steps use results of earlier ones: the layout needs the centre, and the footprint,
// names and fielding check need the layout.
json _emit_site(SessionManager& sessions, const SiteRequest& rq) {
  // 1. Session.
  Session& session = sessions.get(rq.session_id);
  kestrix::Mission& m = *session.mission;
  // Remembered so that a failed build leaves the session marked as it was, whether it had unsaved
  // changes or not.
  const bool was_dirty = session.dirty;
  // Resolving a country the side lists only by id gives it its table: a refusal takes that back too.
  const RosterPoint roster = _roster_point(m);
  try {
    // 2. Skill.
    const std::string skill = _resolve_skill(rq.skill);
    // 3. Country.
    const TableRef chosen = _resolve_country_obj(m, rq.coalition, rq.country);
    // 4. Centre.
    double cx = 0, cy = 0;  // plain variables, not a binding: lambdas below capture them
    std::tie(cx, cy) = _resolve_center(m, rq.position);
    // 5-6. Spacing and the built-in layout.
    const double sf = std::max(0.1, rq.spacing_factor);
    // Worked out even when a template ends up being used, because _site_places needs it ready to
    // fall back on.
    const std::vector<Placement> builtin = rq.builtin_places(cx, cy, rq.heading, sf);
    // 7. Layout choice, for the country the caller named.
    const std::optional<std::int64_t> country_id = kestrix::whole_number(chosen->find("id"));
    std::vector<Placement> layout;
    json composition;
    std::tie(layout, composition) =
        _site_places(rq.tool_name, builtin, cx, cy, rq.heading, sf, rq.force_builtin_reason, rq.template_name, country_id);
    // Checks the real placements rather than the centre, because a site centred on the map can
    // still have units beyond its edge.
    _refuse_unplaceable(m, rq.name, layout,
                        "Place the site on the map, with a spacing_factor (or a template) that keeps its layout there.");
    // 8. Footprint over the placements.
    double sx = cx, sy = cy, far = 0;
    if (!layout.empty()) {
      sx = sy = 0;
      for (const Placement& p : layout) {
        sx += p.x;
        sy += p.y;
      }
      sx /= static_cast<double>(layout.size());
      sy /= static_cast<double>(layout.size());
      for (const Placement& p : layout) far = std::max(far, std::hypot(p.x - sx, p.y - sy));
    }
    // Twice the distance to the farthest unit, and at least 30 m: a farthest unit at 200 m gives
    // 400, while a lone radar, at distance 0 from its own average, gives 30.
    const double footprint = std::max(30.0, 2.0 * far);
    // 9. Slope and surface, centred on the layout.
    json terrain = nullptr;
    if (rq.terrain_check) terrain = _do_terrain_check(m, sx, sy, footprint, rq.slope_threshold_deg);
    // 10. Names: the group's, then every unit's.
    _check_name_free(m, rq.name);
    // Uses _unit_names on the chosen layout, so a template's units are checked as well as the
    // built-in ones.
    refuse_taken_unit_names(m, _unit_names(rq.name, layout));
    // 11. Tree clearing must be possible.
    std::vector<std::string> types;
    // One entry per placement, so a type repeats as often as it is placed. Both the tree clearing
    // and the fielding check take this list.
    for (const Placement& p : layout) types.push_back(p.type);
    _tree_clear_precondition(types, rq.clear_trees);
    // 12-13. Fielding, decided without writing.
    const FieldingDecision fielding = _fielding_check(m, chosen, rq.coalition, types, "every unit of this site",
                                                      "build the site for a country that fields every unit");
    // Null when the named country fields every unit. Otherwise it explains, in the reply, why the
    // site stands under another country.
    json note = nullptr;
    if (fielding.found) {
      const Fielded& f = *fielding.found;
      std::string unfielded;
      for (const std::string& t : f.unfielded) unfielded += (unfielded.empty() ? "" : ", ") + t;
      std::string why = f.chosen + " does not field " + unfielded +
                        " in DCS. A site is one group and a group has one country, so the whole site was placed "
                        "under " +
                        f.cjtf + ", which fields every type. Every unit of the layout was built; none was dropped "
                        "or swapped.";
      if (f.moved_from_neutral)
        why += " " + f.cjtf + " was on the neutral side and was moved to " + coalitions::to_api(rq.coalition) +
               ", where the Mission Editor puts it in a new mission.";
      note = {{"site_country", f.cjtf},
              {"chosen_country", f.chosen},
              {"why", why},
              {"cjtf_added_to_coalition", f.added},
              {"cjtf_moved_from_neutral", f.moved_from_neutral}};
    }
    // Taken from the composition, so a template that fell back to the built-in layout does not
    // count as one. It decides below whether waypoint 0 is given the template speed.
    const bool templated = composition["source"] == "dcs_mission_editor";

    // 14-19. The roster change, the group and its tree clear, as one step.
    json reply = _undone_on_failure(m, [&]() {
      // The country returned here is the one the group is built under, so the code below uses it
      // and not the one first resolved.
      const TableRef country = _apply_fielding(session, fielding, rq.coalition);
      // Waypoint 0 stands where the lead stands, as the editor places every vehicle group: a built-in layout's
      // lead (a search radar) can stand hundreds of metres from the site's centre.
      const TableRef group =
          _spawn_group(m, *country, rq.name, layout, skill, "vehicle", std::nullopt,
                       layout.empty() ? std::pair{cx, cy} : std::pair{layout.front().x, layout.front().y},
                       templated ? std::optional<double>(TEMPLATE_WAYPOINT0_MS) : std::nullopt);
      // Runs after the spawn because it works on the finished group, and inside the same step, so
      // a failure here takes the group back too.
      const json tree = _wire_tree_clear(session, {group}, rq.name, rq.clear_trees);
      // Names, ids and positions are read back from the group as it stands in the mission, not
      // from the layout, so the reply reports what was written.
      const std::vector<TableRef> units = units_of(*group);
      std::vector<terrain_data::PlacedUnit> placed;
      json ids = json::array();
      for (const TableRef& u : units) {
        placed.emplace_back(kestrix::text_field(*u, "name").value_or(""), number_at(u->find("x")), number_at(u->find("y")));
        ids.push_back(kestrix::whole_number(u->find("unitId")).value_or(0));
      }
      // Must run before the terrain block is copied into the reply, or what it adds to the block
      // would be missing there.
      terrain_checks::add_unit_structures(terrain, map_name(m), placed);
      json components = _components_by_type(*group, layout, rq.roles);
      // An early-warning site may have no support units, and its reply then leaves the key out;
      // the other tools keep the list even when it is empty.
      if (rq.tool_name == "create_ewr" && components["support"].empty()) components.erase("support");
      const std::int64_t gid = kestrix::whole_number(group->find("groupId")).value_or(0);
      // The group id appears alone and as a list of one, since a site is always a single group.
      // The footprint is rounded to a tenth of a metre for the reply only; the terrain check used
      // the full value.
      json out = {{"site_name", rq.name},
                  {"group_id", gid},
                  {"group_ids", json::array({gid})},
                  {"unit_count", units.size()},
                  {"unit_ids", ids},
                  {"components", components},
                  {"composition", composition},
                  {"footprint_m", pyfmt::round(footprint, 1)}};
      out.update(_echo_position(m, cx, cy));
      // The country actually used, which differs from the one asked for when the note below is not
      // null.
      out["site_country"] = kestrix::text_field(*country, "name").value_or("");
      out["site_country_note"] = note;
      if (!terrain.is_null()) out["terrain"] = terrain;
      out["tree_clear"] = tree;
      return out;
    });
    // Set only once the whole step has succeeded.
    session.dirty = true;
    return reply;
  } catch (...) {
    // Any failure after the session was found ends here, refusals included. _undone_on_failure
    // covers the build step; this restores the roster from before the country was resolved, and
    // the unsaved-changes mark. The exception is thrown on so that the caller still gets its
    // message.
    _restore_roster(m, roster);
    session.dirty = was_dirty;
    throw;
  }
}

// ---- The tools -------------------------------------------------------------------------------------------

namespace {

// Closing text for each tool described by site_doc; create_ewr has its own wording. It makes
// promises about the reply, such as reason being present only with source "builtin", that are kept
// in _site_places and _emit_site. A change to the reply there has to be made here and in
// create_ewr's description too.
const char* const kClosing =
    "\n\ncomposition says whose layout you got, and is a fact about the mission rather than bookkeeping: where the "
    "game ships a Mission Editor template for the system the site is built from the game's own template, else from "
    "wendral's simplified composition. The two are not interchangeable (unit count and footprint can differ "
    "substantially, in either direction); this call's numbers are in unit_count and footprint_m beside it. It is "
    "{source, template, chosen_by, unit_count}, plus {reason} when the layout is wendral's own; source is "
    "\"dcs_mission_editor\" or \"builtin\"; template names the Mission Editor template or is null; reason is present "
    "if and only if source is \"builtin\", so its presence alone says whether the game's layout was built.\n\n"
    "chosen_by says which of the game's templates was built: \"country\" (the game ships its own template of the "
    "system for the country named, and that one was built: its units may differ from the list above, and "
    "unit_count and components say what was built; where the game ships more than one for that country the "
    "system's usual one is built, also \"country\", and the others are reached by name); \"default\" (the game ships "
    "none for that country, so the system's usual template was built); \"name\" (the one asked for in template). "
    "It is absent when the layout is wendral's own.\n\n"
    "site_country is the country the site was built under: when the country asked for does not field every unit "
    "of the layout, the whole site (one group) is built under CJTF of that side, which fields every type, nothing "
    "being dropped or swapped, and site_country_note says which units and why; it is null otherwise.\n\n"
    "Side effect: this tool adds a zone to the mission and an action to its \"Tree clearing\" trigger. An "
    "air-defence site set down in a forest is hidden by it, so one trigger zone is placed over the site, and the "
    "mission's one \"Tree clearing\" trigger (a TriggerStart made by the first site that needs it) gets an "
    "a_remove_scene_objects action on it; a caller that counts zones or reads triggers finds objects it did not "
    "create, and tree_clear accounts for them: {zone_id, zone_name, radius, trigger_index}. radius is three "
    "quarters of the site radius and not footprint_m: the zone is a seed, not a boundary, because the game removes "
    "every scenery tile the zone touches, entirely, so the ground cleared is several times the zone. trigger_index "
    "is that trigger's, the same for every site, and 0-based, while the saved mission numbers its trigrules from 1. "
    "The key is always present: the tool always clears the site's trees, because the terrain data has no tree "
    "layer, so a wooded site cannot be detected, only cleared, and trees block a site's radars and launchers. There "
    "is no parameter to turn it off; to keep the trees, delete the tree_clear zone afterwards with delete_zone, "
    "which takes its action out of the trigger, and the trigger with its last action.\n\n"
    "template builds a different Mission Editor template by name, including one you saved. When it is omitted the "
    "game's template of the system for the country named is built where the game ships one, else the system's "
    "usual one, and composition.chosen_by says which. A template saved in the editor under a shipped name, and "
    "different from the shipped one, is loaded as '<name>-copy', the editor's own precedence and what the editor's "
    "picker shows. An unknown name is refused with a sentence saying how many templates are loaded from which file.";

// Shared by site_doc and create_ewr. It opens with a line break because it continues a parameter
// list, and its defaults repeat those in common and in the parameter lists.
const char* const kTerrainLines =
    "\n- terrain_check: validate slope over the site footprint (default true).\n"
    "- slope_threshold_deg: slope limit in degrees (default 10).";

// Assembles a site tool's description. The count and the units are plain text about the template
// and steer nothing. own_lines is set between the spacing and terrain lines, so it has to open
// with its own line break, or be empty. components lists the reply's role names, to which the
// support list is added here.
std::string site_doc(const std::string& title, const std::string& count, const std::string& units,
                     const std::string& own_lines, const std::string& components) {
  return title + "\n\nThe composition is the Mission Editor's template of the system (" + count +
         " units), read from your DCS installation at run time, so that is what you get WHEN DCS IS INSTALLED; "
         "without it you get wendral's own simplified layout with a different unit count, and the reply's "
         "composition.source says which one was built. The template holds " +
         units + ". All in ONE group, which makes the site work as one integrated system in the game.\n\n"
         "- heading: degrees the site faces (threat direction). 0=north.\n"
         "- spacing_factor: scales all inter-unit distances (default 1.0): 0.5 compresses the site, 2.0 spreads it."
         " A Mission Editor template is scaled the same way." +
         own_lines + kTerrainLines +
         "\n\nReturns: site_name, group_id, group_ids, unit_count, unit_ids, components {" + components +
         ", support: [...]}, composition, footprint_m, site_country, site_country_note, lat, lon, plus terrain (when "
         "terrain_check=true) and tree_clear." +
         kClosing;
}

// top is only printed here. The limit itself is enforced where the site is built, so the number
// has to match: 6 for SA-2, SA-3 and SA-5, and 4 for Rapier.
std::string launcher_line(int top) {
  return "\n- launcher_count: leave unset for the full Mission Editor composition. Setting it (1 to " +
         std::to_string(top) +
         ") forces wendral's own simplified layout with that many launchers, because the Mission Editor template "
         "has a fixed unit list.";
}

// A role made with one has a single type and a false flag; a role made with many can have several
// types and a true one. The descriptions show the first kind as a single entry and the second as a
// list.
Role one(const char* name, const char* type) { return Role{name, {type}, false}; }
Role many(const char* name, std::vector<std::string> types) { return Role{name, std::move(types), true}; }

// The common arguments of every site tool into a build request.
SiteRequest common(const json& p, const char* tool) {
  // The required arguments are read directly, the others with a fallback. The fallbacks repeat the
  // defaults declared in params, so the two have to be changed together. builtin_places and the
  // roles are left for the caller to fill in before the request is emitted.
  SiteRequest rq;
  rq.session_id = p["session_id"].get<std::string>();
  rq.tool_name = tool;
  rq.coalition = p["coalition"].get<std::string>();
  rq.country = p["country"].get<std::string>();
  rq.name = p["name"].get<std::string>();
  rq.position = p["position"];
  rq.heading = p.value("heading", 0.0);
  rq.spacing_factor = p.value("spacing_factor", 1.0);
  rq.terrain_check = p.value("terrain_check", true);
  rq.slope_threshold_deg = p.value("slope_threshold_deg", 10.0);
  // Not an argument: every site clears its trees, as the descriptions state.
  rq.clear_trees = true;
  // Taken over only when it is a string, so a null or missing value leaves the request's own
  // default in place. For template that means the choice goes by country.
  if (auto it = p.find("skill"); it != p.end() && it->is_string()) rq.skill = it->get<std::string>();
  if (auto it = p.find("template"); it != p.end() && it->is_string()) rq.template_name = it->get<std::string>();
  return rq;
}

std::optional<std::int64_t> launcher_count(const json& p) {
  auto it = p.find("launcher_count");
  // Null, the declared default, means the count was not asked for, which is different from asking
  // for the default number: any count given forces the built-in layout.
  if (it == p.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  // A count that arrives as a real is rounded down, so 3.7 asks for 3 launchers.
  return static_cast<std::int64_t>(std::floor(it->get<double>()));
}

// Becomes the composition's reason in the reply, so it tells the caller which argument ruled the
// template out.
std::string launcher_reason(std::int64_t asked) {
  return "launcher_count=" + whole_number_text(asked) +
         " was requested; the Mission Editor template has a fixed unit list, so wendral's own layout was used to "
         "honour it.";
}

// The shared parameters after the common ones, with a launcher count or supply flag in the middle.
std::vector<mcp::Field> params(const std::string& skill_default, std::optional<mcp::Field> extra, bool with_template) {
  using namespace mcp::types;
  // Builds the parameter list shared by every site tool except create_ewr. The argument special to
  // one tool goes between the spacing factor and the terrain settings.
  std::vector<mcp::Field> out = {mcp::required("session_id", text()), mcp::required("coalition", text()),
                                 mcp::required("country", text()), mcp::required("name", models::NameType()),
                                 mcp::required("position", models::PositionType()),
                                 mcp::with_default("heading", number(), 0.0),
                                 mcp::with_default("skill", text(), skill_default),
                                 mcp::with_default("spacing_factor", number(), 1.0)};
  if (extra) out.push_back(*extra);
  out.push_back(mcp::with_default("terrain_check", boolean(), true));
  out.push_back(mcp::with_default("slope_threshold_deg", number(), 10.0));
  if (with_template) out.push_back(mcp::with_default("template", optional(text()), nullptr));
  return out;
}

// The early-warning radars create_ewr offers, each with the note its description gives it.
const std::vector<std::pair<std::string, std::string>>& ewr_radars() {
  // The type comes first and the note second. The description, the check of radar_type and the
  // refusal's hints all read this list, so a radar added here is offered in all three. The notes
  // are searched for names, so their wording decides which hints are found.
  static const std::vector<std::pair<std::string, std::string>> radars = {
      {"55G6 EWR", "Soviet Tall King -- default"},
      {"1L13 EWR", "Soviet Box Spring"},
      {"Dog Ear radar", "Soviet; short range, often used with SA-6"},
      {"p-19 s-125 sr", "Soviet P-19 Flat Face"},
      {"P14_SR", "Tall King -- SA-5 search radar; standalone EWR-capable"},
      {"FPS-117", "AN/FPS-117 long-range EWR -- NATO"},
      {"FPS-117 Dome", "AN/FPS-117 in a radome -- NATO long-range EWR"}};
  return radars;
}

const std::vector<std::string>& radar_types() {
  // Built once, on the first call, and kept in the order of the list above.
  static const std::vector<std::string> types = [] {
    std::vector<std::string> out;
    for (const auto& [type, note] : ewr_radars()) out.push_back(type);
    return out;
  }();
  return types;
}

// The refusal of a radar_type create_ewr does not offer; a name the notes give a radar (its reporting name, in any
// letter case) is answered with the types they give it.
[[noreturn]] void refuse_radar_type(const std::string& radar) {
  // The given words stand whole in the note: no letter or digit runs on either side.
  auto holds = [&](const std::string& note, const std::string& given) {
    // The cast is needed because isalnum is undefined for a negative char.
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // A match inside a longer word is passed over and the search goes on one character further.
    // "king" is found in "soviet tall king", but "kin" is not, because a letter follows it.
    for (std::size_t at = note.find(given); at != std::string::npos; at = note.find(given, at + 1))
      if ((at == 0 || !word(note[at - 1])) && (at + given.size() == note.size() || !word(note[at + given.size()])))
        return true;
    return false;
  };
  std::vector<std::string> named;
  // Empty and one-character input gets no hint: an empty text would be found in every note, and a
  // single character says too little. "Tall King" gives two types, 55G6 EWR and P14_SR, since both
  // notes contain it.
  if (const std::string given = pystr::lower(radar); given.size() > 1)
    for (const auto& [type, note] : ewr_radars())
      if (holds(pystr::lower(note), given)) named.push_back(pyfmt::repr(type));
  // Sorted in a copy, so the shared list keeps its own order.
  std::vector<std::string> sorted = radar_types();
  std::sort(sorted.begin(), sorted.end());
  // Without a hint the first sentence simply ends; otherwise the matching types are named before
  // the full list.
  const std::string why = named.empty() ? "."
                                        : ": that is the name the list gives " + pyfmt::and_list(named) +
                                              ", and radar_type takes the type.";
  throw SiteRefusal("Unknown radar_type " + pyfmt::quoted_given(radar) + why +
                    " Must be one of: " + pyfmt::quoted_list(sorted) + ".");
}

// How a site builder builds: from its request's arguments and the pool, the reply.
using SiteBuild = std::function<json(SessionManager&, json&)>;

// One site builder: its tool's name, description and parameters, and how it builds.
struct SiteRow {
  std::string tool;
  std::string doc;
  std::vector<mcp::Field> params;
  // Called once per tool call, long after the row was made, so it has to own everything it uses.
  SiteBuild build;
};

// The null default is what lets launcher_count tell an omitted count from a given one.
mcp::Field launchers_field() {
  return mcp::with_default("launcher_count", mcp::types::optional(mcp::types::integer()), nullptr);
}

// A site of fixed rows: the units laid out as listed.
SiteRow fixed_site(std::string tool, std::string doc, std::vector<Row> rows, std::vector<Role> roles) {
  // The rows and roles are moved into the function, which keeps them for as long as the tool is
  // registered. The name is copied, because the returned row needs it as well.
  SiteBuild build = [tool, rows = std::move(rows), roles = std::move(roles)](SessionManager& pool, json& p) -> json {
    SiteRequest rq = common(p, tool.c_str());
    rq.tool_name = tool;
    // Takes a copy of the rows, since the request carries this function on its own. It is run
    // inside _emit_site, once the centre is known.
    rq.builtin_places = [rows](double cx, double cy, double h, double sf) { return laid_out(cx, cy, h, sf, rows); };
    rq.roles = roles;
    return _emit_site(pool, rq);
  };
  return {tool, std::move(doc), params("high", std::nullopt, true), std::move(build)};
}

// SA-3, SA-5 and Rapier: their radars as listed, and launchers on an arc ahead.
struct Arc {
  const char* tool;
  std::string doc;
  std::vector<Row> radars;
  const char* launcher;
  // Degrees covered by the whole arc, half to each side of the heading, and metres from the centre
  // before the spacing factor.
  double arc_deg, distance;
  // The launchers built when none were asked for and no template is found, and the most that may
  // be asked for. The description prints its own copy of the top number.
  int default_n, top;
  // How a count outside 1 to top is treated: true brings it to the nearest limit, false refuses
  // it.
  bool clamps;
  std::vector<Role> roles;
};

SiteRow arc_site(Arc spec) {
  // The count is settled before the request is made, so a refusal here comes before the session is
  // touched. With a top of 6, a count of 9 becomes 6 for SA-3, which clamps, and is refused for
  // SA-5, which does not.
  SiteBuild build = [spec](SessionManager& pool, json& p) -> json {
    const auto asked = launcher_count(p);
    int n = spec.default_n;
    if (asked) {
      if (spec.clamps) n = static_cast<int>(std::clamp<std::int64_t>(*asked, 1, spec.top));
      else if (*asked < 1 || *asked > spec.top)
        throw SiteRefusal("launcher_count must be between 1 and " + std::to_string(spec.top) + " (got " +
                          whole_number_text(*asked) + ")." + NOTHING_BUILT);
      else n = static_cast<int>(*asked);
    }
    SiteRequest rq = common(p, spec.tool);
    // Any count given forces the built-in layout, even one equal to the default, because a
    // template's unit list cannot be changed.
    if (asked) rq.force_builtin_reason = launcher_reason(*asked);
    rq.builtin_places = [spec, n](double cx, double cy, double h, double sf) {
      // The radars are placed before the launchers, so the first radar listed becomes the lead of
      // the group, where waypoint 0 stands.
      std::vector<Placement> out = laid_out(cx, cy, h, sf, spec.radars);
      arc(out, cx, cy, h, sf, spec.launcher, n, spec.arc_deg, spec.distance);
      return out;
    };
    rq.roles = spec.roles;
    return _emit_site(pool, rq);
  };
  return {spec.tool, spec.doc, params("high", launchers_field(), true), std::move(build)};
}

// SA-2: a ring of launchers round the Fan Song.
SiteRow sa2_site() {
  SiteBuild build = [](SessionManager& pool, json& p) -> json {
    SiteRequest rq = common(p, "create_sa2_site");
    const auto asked = launcher_count(p);
    // Out-of-range counts are brought into 1 to 6: 0 gives 1 and 10 gives 6. Without a count the
    // six launchers serve the built-in layout alone, which is used only if no template is found.
    const int n = asked ? static_cast<int>(std::clamp<std::int64_t>(*asked, 1, 6)) : 6;
    if (asked) rq.force_builtin_reason = launcher_reason(*asked);
    rq.builtin_places = [n](double cx, double cy, double h, double sf) {
      // The radar stands at the centre and comes first, which makes it the lead and puts waypoint
      // 0 on the site's centre.
      std::vector<Placement> out = {_place("SNR_75V", cx, cy, h, std::string("Fan Song"))};
      for (int i = 0; i < n; ++i) {
        // A full circle has as many gaps as launchers, so it is divided by n and not n - 1 as on
        // an arc; otherwise the first and last would share a spot. Six stand 60 degrees apart,
        // four 90. Each launcher faces outward, along its own bearing.
        const double b = (360.0 / n) * i;
        const auto [x, y] = _offset_xy(cx, cy, h + b, 110 * sf);
        out.push_back(_place("S_75M_Volhov", x, y, h + b, std::string("LN")));
      }
      for (Placement& p : laid_out(cx, cy, h, sf, {{"p-19 s-125 sr", "Flat Face", 180, 170},
                                                   {"Ural-4320 APA-5D", "Power", 150, 150}}))
        out.push_back(std::move(p));
      return out;
    };
    rq.roles = {one("radar", "SNR_75V"), one("early_warning", "p-19 s-125 sr"), many("launchers", {"S_75M_Volhov"})};
    return _emit_site(pool, rq);
  };
  return {"create_sa2_site",
          site_doc("Spawn an SA-2 S-75 Dvina (NATO: Guideline) SAM site.", "15",
                   "1 x SNR_75V (Fan Song fire-control radar, centre), 6 x S_75M_Volhov (launchers ringing the radar), "
                   "1 x p-19 s-125 sr (Flat Face early-warning radar), 2 x ZIL-131 KUNG (guidance and support vans), "
                   "1 x Ural-4320 APA-5D (ground power), 2 x ATMZ-5 (fuel), 2 x Ural-4320T (transport)",
                   launcher_line(6), "radar, early_warning, launchers: [...]"),
          params("high", launchers_field(), true), std::move(build)};
}

// SA-6, with a supply truck on request.
SiteRow sa6_site() {
  SiteBuild build = [](SessionManager& pool, json& p) -> json {
    SiteRequest rq = common(p, "create_sa6_site");
    const bool supply = p.value("with_supply", false);
    // The truck exists only in the built-in layout, so asking for it rules the template out.
    if (supply)
      rq.force_builtin_reason =
          "with_supply=true was requested; the Mission Editor template has a fixed unit list, so wendral's own "
          "layout was used to honour it.";
    rq.builtin_places = [supply](double cx, double cy, double h, double sf) {
      std::vector<Row> rows = {{"Kub 1S91 str", "SURN", 180, 60},
                               {"Kub 2P25 ln", "LN", -40, 120},
                               {"Kub 2P25 ln", "LN", 0, 130},
                               {"Kub 2P25 ln", "LN", 40, 120}};
      // Appended after the launchers, 160 m behind the centre, so the radar stays the lead.
      if (supply) rows.push_back({"Ural-375", "Supply", 180, 160});
      return laid_out(cx, cy, h, sf, rows);
    };
    rq.roles = {one("radar", "Kub 1S91 str"), many("launchers", {"Kub 2P25 ln"})};
    return _emit_site(pool, rq);
  };
  return {"create_sa6_site",
          site_doc("Spawn an SA-6 Kub (NATO: Gainful) SAM site.", "11",
                   "1 x Kub 1S91 str SURN radar, 4 x Kub 2P25 ln TELARs, plus fuel, power and transport",
                   "\n- with_supply: force wendral's own simplified layout plus a Ural-375; the Mission Editor "
                   "composition already includes support vehicles, so this is only needed to reproduce the older "
                   "built-in site.",
                   "radar, launchers: [...]"),
          params("high", mcp::with_default("with_supply", mcp::types::boolean(), false), true), std::move(build)};
}

// The early-warning radar, with a guard on request.
SiteRow ewr_site() {
  using namespace mcp::types;
  std::string radar_list;
  // Written from the same list that checks the argument, so the description cannot offer a radar
  // that is then refused.
  for (const auto& [type, note] : ewr_radars()) radar_list += "\n  - \"" + type + "\": " + note;
  // Written out in full rather than through site_doc, whose text about templates and launcher
  // layouts does not fit a lone radar.
  const std::string ewr_doc =
      "Spawn a standalone Early Warning Radar (EWR) site.\n\n"
      "- radar_type: one of:" + radar_list +
      "\n  \"FPS-117 ECS\" is the equipment control shelter, not a standalone radar: its detection range in the "
      "catalogue is 0, so it is not offered; \"Patriot ECS\" is no early-warning radar for the same reason. "
      "add_vehicle_group places the shelter directly if it is ever needed.\n"
      "- with_guard: add a ZSU-23-4 Shilka 60 m to the right of the heading, a point-defence vehicle in the same "
      "group as the radar, so that the position reads as one object in triggers, as with every other site builder.\n"
      "- heading: degrees the site faces. 0=north.\n"
      "- spacing_factor: scales the guard's distance (default 1.0)." +
      std::string(kTerrainLines) +
      "\n\nFor a single radar without a guard, add_vehicle_group with the radar's type is the simpler path; this "
      "tool adds the guard and the role-keyed reply. For the game's GCI station (KRU), the one unit that carries "
      "ActivateGCI, use add_vehicle_group with the type \"GCI_station_MiG29\".\n\n"
      "The game ships no Mission Editor template for a standalone early-warning radar, so this tool uses wendral's "
      "own composition and layout. composition says whose layout you got: {source, template, unit_count}, plus "
      "reason exactly when source is \"builtin\" (the other value is \"dcs_mission_editor\"); a template layout and "
      "the built-in one are not interchangeable: unit count and footprint can differ in either direction.\n\n"
      "Returns: site_name, group_id, group_ids, unit_count, unit_ids, components {radar, guard when present}, "
      "composition, footprint_m, site_country, site_country_note, lat, lon, terrain (when terrain_check=true) and "
      "tree_clear, always.\n\n"
      "site_country is the country the site was built under: CJTF of the side when the country asked for does not "
      "field every unit, nothing dropped or swapped, with site_country_note saying which units and why; the note is "
      "null otherwise.\n\n"
      "Side effect: this tool adds a zone to the mission and an action to its \"Tree clearing\" trigger. One "
      "trigger zone is placed over the site, and the mission's one \"Tree clearing\" trigger, a mission-start "
      "trigger made by the first site that needs it, gets an a_remove_scene_objects action on it. tree_clear = "
      "{zone_id, zone_name, radius, trigger_index}: radius is 100 m for the radar alone and three quarters of the "
      "site radius with the guard; it is not footprint_m. The zone is a seed, not a boundary: the game removes every "
      "scenery tile the zone touches, so the cleared ground is several times the zone. trigger_index is that "
      "trigger's, the same for every site, and 0-based, while the saved mission numbers trigger rules from 1. The "
      "tool always clears the site's trees: terrain data has no tree layer, so a wooded site cannot be detected, "
      "only cleared, and trees block a site's radars and launchers. There is no parameter to turn clearing off; to "
      "keep the trees, delete the tree-clear zone afterwards with delete_zone, which takes its action out of the "
      "trigger, and the trigger with its last action.";
  SiteBuild build = [](SessionManager& pool, json& p) -> json {
    const std::string radar = p.value("radar_type", std::string("55G6 EWR"));
    const auto& valid = radar_types();
    // refuse_radar_type does not return, so from here on the type is one of the list. It runs
    // before the session is looked up.
    if (std::find(valid.begin(), valid.end(), radar) == valid.end()) refuse_radar_type(radar);
    SiteRequest rq = common(p, "create_ewr");
    // Replaces what common read, because this tool's default skill is "average" where the other
    // site tools declare "high".
    rq.skill = p.value("skill", std::string("average"));
    const bool guard = p.value("with_guard", false);
    rq.builtin_places = [radar, guard](double cx, double cy, double h, double sf) {
      std::vector<Placement> out = {_place(radar, cx, cy, h, std::string("EWR"))};
      if (guard) {
        // The guard stands to the right of the heading: with heading 0 and a spacing factor of 2,
        // it is 120 m away in direction 90. The radar is at the centre and does not move with the
        // factor.
        const auto [x, y] = _offset_xy(cx, cy, h + 90, 60 * sf);
        out.push_back(_place("ZSU-23-4 Shilka", x, y, h, std::string("Guard")));
      }
      return out;
    };
    rq.roles = {one("radar", radar.c_str()), one("guard", "ZSU-23-4 Shilka")};
    rq.roles[0].types = {radar};
    return _emit_site(pool, rq);
  };
  // This tool lists its own parameters: it adds radar_type and with_guard and declares no
  // template. Defaults shared with params are repeated here and have to be kept in step.
  return {"create_ewr", ewr_doc,
          {mcp::required("session_id", text()), mcp::required("coalition", text()), mcp::required("country", text()),
           mcp::required("name", models::NameType()), mcp::required("position", models::PositionType()),
           mcp::with_default("radar_type", text(), "55G6 EWR"), mcp::with_default("heading", number(), 0.0),
           mcp::with_default("skill", text(), "average"), mcp::with_default("spacing_factor", number(), 1.0),
           mcp::with_default("with_guard", boolean(), false), mcp::with_default("terrain_check", boolean(), true),
           mcp::with_default("slope_threshold_deg", number(), 10.0)},
          std::move(build)};
}

// The site builders, in the order they are registered.
std::vector<SiteRow> site_rows() {
  // The rows given here are the fallback layouts; the counts and unit lists in the texts describe
  // the templates, so the two need not agree. In the fixed layouts the launchers spread ahead,
  // within 50 degrees of the heading, and radars and command vehicles stand behind, at bearings
  // from 160 to 195. The first row leads the group and decides where waypoint 0 stands.
  return {
      sa2_site(),
      sa6_site(),
      fixed_site("create_sa11_site",
                 site_doc("Spawn an SA-11 Buk (NATO: Gadfly) SAM site.", "12",
                          "a Snow Drift search radar, a 9S470M1 command post and TELARs, plus support", "",
                          "search_radar, command, launchers: [...]"),
                 {{"SA-11 Buk SR 9S18M1", "SR", 180, 250},
                  {"SA-11 Buk CC 9S470M1", "CC", 180, 100},
                  {"SA-11 Buk LN 9A310M1", "LN", -45, 140},
                  {"SA-11 Buk LN 9A310M1", "LN", -15, 160},
                  {"SA-11 Buk LN 9A310M1", "LN", 15, 160},
                  {"SA-11 Buk LN 9A310M1", "LN", 45, 140}},
                 {one("search_radar", "SA-11 Buk SR 9S18M1"), one("command", "SA-11 Buk CC 9S470M1"),
                  many("launchers", {"SA-11 Buk LN 9A310M1"})}),
      fixed_site("create_sa10_site",
                 site_doc("Spawn an SA-10 S-300PS (NATO: Grumble) SAM site.", "18",
                          "a Big Bird search radar, a 40B6M tracking radar, a 54K6 command post, launch vehicles and trailers, "
                          "plus support",
                          "", "search_radar: [...], tracking_radar, command_post, launchers: [...]"),
                 {{"S-300PS 64H6E sr", "SR", 180, 400},
                  {"S-300PS 40B6M tr", "TR", 180, 150},
                  {"S-300PS 54K6 cp", "CP", 170, 100},
                  {"S-300PS 5P85C ln", "LN", -50, 190},
                  {"S-300PS 5P85C ln", "LN", -20, 210},
                  {"S-300PS 5P85D ln", "LN", 20, 210},
                  {"S-300PS 5P85D ln", "LN", 50, 190}},
                 {many("search_radar", {"S-300PS 64H6E sr", "S-300PS 40B6MD sr"}), one("tracking_radar", "S-300PS 40B6M tr"),
                  one("command_post", "S-300PS 54K6 cp"), many("launchers", {"S-300PS 5P85C ln", "S-300PS 5P85D ln"})}),
      arc_site(Arc{"create_sa3_site",
               site_doc("Spawn an SA-3 S-125 Neva (NATO: Goa) SAM site.", "12",
                        "a Low Blow tracking radar, a Flat Face search radar and 4 x 5p73 launchers, plus power and transport",
                        launcher_line(6), "search_radar, tracking_radar, launchers: [...]"),
               {{"p-19 s-125 sr", "SR", 180, 200}, {"snr s-125 tr", "TR", 180, 100}},
               "5p73 s-125 ln", 80.0, 150, 4, 6, true,
               {one("search_radar", "p-19 s-125 sr"), one("tracking_radar", "snr s-125 tr"),
                many("launchers", {"5p73 s-125 ln"})}}),
      arc_site(Arc{"create_sa5_site",
               site_doc("Spawn an SA-5 S-200 (NATO: Gammon) long-range SAM site.", "12",
                        "a Square Pair tracking radar, a search radar and S-200 launchers, plus support", launcher_line(6),
                        "search_radar, tracking_radar, launchers: [...]"),
               {{"RLS_19J6", "SR", 180, 500}, {"RPC_5N62V", "TR", 180, 250}},
               "S-200_Launcher", 100.0, 250, 4, 6, false,
               {one("search_radar", "RLS_19J6"), one("tracking_radar", "RPC_5N62V"), many("launchers", {"S-200_Launcher"})}}),
      arc_site(Arc{"create_rapier_site",
               site_doc("Spawn a Rapier SAM site (UK SHORAD).", "11",
                        "a Blindfire radar, an optical tracker and launchers, plus support", launcher_line(4),
                        "blindfire_radar, optical_tracker, launchers: [...]"),
               {{"rapier_fsa_blindfire_radar", "Blindfire", 180, 120}, {"rapier_fsa_optical_tracker_unit", "Tracker", 165, 120}},
               "rapier_fsa_launcher", 80.0, 100, 2, 4, false,
               {one("blindfire_radar", "rapier_fsa_blindfire_radar"), one("optical_tracker", "rapier_fsa_optical_tracker_unit"),
                many("launchers", {"rapier_fsa_launcher"})}}),
      fixed_site("create_hawk_site",
                 site_doc("Spawn a MIM-23 Hawk SAM site.", "11",
                          "a search radar, a CWAR, a tracking radar, a platoon command post and launchers", "",
                          "search_radar, cwar, tracking_radar, pcp, launchers: [...]"),
                 {{"Hawk sr", "SR", 180, 200},
                  {"Hawk cwar", "CWAR", 165, 180},
                  {"Hawk tr", "TR", 180, 110},
                  {"Hawk pcp", "PCP", 195, 100},
                  {"Hawk ln", "LN", -50, 150},
                  {"Hawk ln", "LN", 0, 160},
                  {"Hawk ln", "LN", 50, 150}},
                 {one("search_radar", "Hawk sr"), one("cwar", "Hawk cwar"), one("tracking_radar", "Hawk tr"),
                  one("pcp", "Hawk pcp"), many("launchers", {"Hawk ln"})}),
      fixed_site("create_patriot_site",
                 site_doc("Spawn a MIM-104 Patriot SAM site.", "20",
                          "an STR radar, an ECS, an AMG, an EPP, a command post and launchers, plus support", "",
                          "radar, ecs, amg, epp, command_post, launchers: [...]"),
                 {{"Patriot str", "Radar", 180, 250},
                  {"Patriot ECS", "ECS", 170, 150},
                  {"Patriot AMG", "AMG", 185, 130},
                  {"Patriot EPP", "EPP", 160, 120},
                  {"Patriot cp", "CP", 195, 140},
                  {"Patriot ln", "LN", -50, 200},
                  {"Patriot ln", "LN", -17, 220},
                  {"Patriot ln", "LN", 17, 220},
                  {"Patriot ln", "LN", 50, 200}},
                 {one("radar", "Patriot str"), one("ecs", "Patriot ECS"), one("amg", "Patriot AMG"), one("epp", "Patriot EPP"),
                  one("command_post", "Patriot cp"), many("launchers", {"Patriot ln"})}),
      fixed_site("create_nasams_site",
                 site_doc("Spawn a NASAMS SAM site.", "7",
                          "the MPQ64F1 Sentinel radar, a command post and launchers, plus support", "",
                          "radar, command_post, launchers: [...]"),
                 {{"NASAMS_Radar_MPQ64F1", "Radar", 180, 150},
                  {"NASAMS_Command_Post", "CP", 170, 100},
                  {"NASAMS_LN_B", "LN", -40, 130},
                  {"NASAMS_LN_B", "LN", 0, 150},
                  {"NASAMS_LN_C", "LN", 40, 130}},
                 {one("radar", "NASAMS_Radar_MPQ64F1"), one("command_post", "NASAMS_Command_Post"),
                  many("launchers", {"NASAMS_LN_B", "NASAMS_LN_C"})}),
      ewr_site(),
  };
}

}  // namespace

void register_sites(mcp::Server& server, SessionManager& sessions) {
  // The registered functions keep this pointer, so the session manager has to outlive the server's
  // use of the tools.
  SessionManager* pool = &sessions;
  // The rows are taken by non-const reference so that each one's parameters and build function can
  // be moved into the server. The list is made for this loop alone and is gone after it.
  for (SiteRow& row : site_rows())
    server.add_tool(row.tool, row.doc, std::move(row.params), mcp::types::dict(),
                    [pool, build = std::move(row.build)](json& p) -> json { return build(*pool, p); });
}

}  // namespace wendral::tools::templates
