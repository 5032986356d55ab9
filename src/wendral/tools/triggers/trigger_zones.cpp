// The trigger zone tools: list, add (circle or four points), change and delete zones, with the scan of every
// trigger, goal and cargo task that names a zone guarding renames and deletions.
#include "wendral/tools/triggers/trigger_zones.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/placement/flight.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/registration.h"
#include "wendral/triggers/rule_refs.h"
#include "wendral/triggers/tree_clear.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/ed_errors.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_rules.h"
#include "wendral/triggers/trigger_section.h"
#include "wendral/triggers/zones.h"

namespace wendral::tools::trigger {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using zones::ZoneRefusal;

namespace {

// The text goes to the client as the tool's description, so it is part of the contract: the fields
// it promises are the ones _zone_to_dict puts in each entry, and the two have to change together.
constexpr const char* kListZones =
    "List all trigger zones in the mission, with full details. Each zone gives its id, name, position "
    "({lat, lon}; a polygon's stored centre) and hidden flag; type (0 a circle, 2 a polygon) and shape (\"circle\" "
    "or \"polygon\"); radius as the file holds it, a polygon's too (3000 as the Mission Editor writes one); color "
    "as the RGBA map {1: r, 2: g, 3: b, 4: a} with values 0.0-1.0; properties as a map of user metadata ({} when "
    "none); and, for polygons, vertices as {x, y, lat, lon} points.";

// The 3000 metre default is written out here, while the registration takes it from
// zones::EDITOR_ZONE_RADIUS_M; a change to the constant has to be carried into this text by hand.
constexpr const char* kAddZone =
    "Add a circular trigger zone to the mission. position takes exactly one of four forms, as the replies give "
    "positions: {lat_lon: {lat, lon}}, {xy: {x, y}}, flat {lat, lon} or flat {x, y}. radius_m is in metres and "
    "defaults to 3000, as the Mission Editor starts a zone. hidden says whether the zone is hidden in the Mission "
    "Editor (default false). color is an optional RGBA map {1: r, 2: g, 3: b, 4: a} with values 0.0-1.0, "
    "defaulting to white at 15% opacity. A name that another zone has is refused, since the Mission Editor renames "
    "a second zone of one name when it opens the file. Returns the new zone's id, name, radius, position and "
    "hidden flag, and warnings: a zone that lies off the map, more than 100 km beyond the Mission Editor's area, "
    "is taken and named there as validate names it.";

// Two places enforce these limits: corners_of holds the vertex count and the reading of each
// position, zones::_refuse_quad judges the shape of the four points.
constexpr const char* kAddPolygonZone =
    "Add a polygon (quad) trigger zone to the mission. The game's polygon zones are exactly four-point quads, "
    "concave or convex: a self-crossing (bow-tie) quad is refused as malformed, and so is a quad that encloses no "
    "area (its points on one spot or one line), which no unit could ever be inside; a name another zone has is "
    "refused, because the Mission Editor renames a second zone of one name when it opens the file.\n"
    "vertices: a list of exactly 4 positions, each in one of the four forms ({lat_lon: {lat, lon}}, {xy: {x, y}}, "
    "flat {lat, lon} or flat {x, y}); the order is kept and the centroid computed. The reply gives every vertex "
    "and the centroid both ways (lat, lon, x and y): pass one form of them back, not the whole entry.\n"
    "hidden: whether the zone is hidden in the Mission Editor (default false). color: optional map from 1, 2, 3, "
    "4 to red, green, blue and alpha, each 0.0-1.0 (default white at 15% opacity). properties: optional map of "
    "user metadata (default empty); keys and values must be plain scalars (an object or a list as a value is "
    "refused), each value written as text: a number as its shortest exact digits without exponent, true and false "
    "as words, null as empty text.\n"
    "Returns id, name, shape, type, vertices and centroid (each with lat, lon, x and y), color, properties and "
    "warnings (a zone off the map named as validate names it). "
    "Refused: a vertex count other than 4, an unreadable vertex, a self-intersecting quad, a quad enclosing less "
    "than 1 square metre, or a name another zone has.";

// The promise that a refusal changes nothing rests on the order of steps in modify_zone, where the
// zone is first written to after the last check.
constexpr const char* kModifyZone =
    "Modify an existing trigger zone's mutable attributes. The zone is named by its stable zone_id. Its shape "
    "cannot change: radius on a polygon zone or vertices on a circle is an error (delete and re-create to change "
    "shape). Every parameter is optional and only those given are applied.\n"
    "name: a rename first scans for references that hold the current name as text (files written by older "
    "tools) and is refused, naming them, if any exist; references by integer id are unaffected. A name another "
    "zone has is refused, because the Mission Editor renames a second zone of one name when it opens the file.\n"
    "color: replaces the colour whole ({1: r, 2: g, 3: b, 4: a}, 0.0-1.0). properties: replaces the whole "
    "property set (to remove one, leave it out; to merge, read the zone with list_zones, change the set and pass "
    "it back whole), stored as the editor's 1-based key/value table with each value written as text. radius "
    "(metres): circles only. vertices: exactly four positions, polygons only, with the same geometry checks as "
    "add_polygon_zone (concave accepted); the centre is recomputed.\n"
    "A refusal changes nothing. Returns the changed zone in the shape list_zones gives, with warnings (a zone off "
    "the map named as validate names it).";

// The reply keys named at the end are those delete_zone builds; references_orphaned is an empty
// list when nothing referred to the zone or when the tree-clearing action went with it.
constexpr const char* kDeleteZone =
    "Delete a trigger zone by zone_id. Every trigger condition, trigger action, goal condition and "
    "CargoTransportation task is scanned for references both by integer id (how the game stores every zone "
    "reference) and by name (found only in files written by older tools), keyed on the stored value's kind. An "
    "unreferenced zone is deleted cleanly. With references and force false the deletion is refused with a list of "
    "every referring construct; with force true it proceeds and every reference it leaves orphaned is returned, "
    "so the damage is visible. An automatic tree-clearing zone (treeclear_...) whose only references are its "
    "clearing actions in one trigger is deleted with its clearing action. Zone ids are allocated monotonically and "
    "stay stable across deletions: no other zone is renumbered and a later zone never takes a deleted zone's id. "
    "Returns deleted (the zone's summary), tree_clear_trigger_removed (null, or trigger_index, trigger_removed and "
    "renumbered of the clearing action taken out) and references_orphaned.";

// A point the map cannot place makes this throw. The add tools let that stop them, and corners_of
// adds the vertex number to it; stored_latlon turns it into null for zones already in the file.
json latlon_json(kestrix::Mission& m, double x, double y) {
  const coords::LatLon ll = coords::xy_to_latlon(mission_map(m), x, y);
  return json{{"lat", ll.lat}, {"lon", ll.lon}};
}

// A stored point's latitude and longitude; null for one the map cannot place (a file's zone far off the globe).
json stored_latlon(kestrix::Mission& m, double x, double y) {
  // Only Refusal is turned into null, so one stray zone cannot stop a whole listing, while an
  // exception of another type still reaches the caller.
  try {
    return latlon_json(m, x, y);
  } catch (const Refusal&) {
    return nullptr;
  }
}


// An absent key and a missing value look the same to the client: both come out as null.
json raw_of(const Table& t, const char* key) {
  const Value* v = t.find(Key(key));
  return v ? kestrix::as_json(*v) : json(nullptr);
}

// The four points of a vertex list, each converted there and back; the reply's lat/lon of each.
struct Corners {
  // quad[i] and latlon[i] describe the same corner. corners_of fills both in one pass, so a
  // returned Corners has four entries in each.
  zones::Quad quad;
  std::vector<json> latlon;
};

// Shared by the vertices type at registration and by corners_of, so a list that is too long and
// one that is too short are refused in the same words.
std::string not_four_vertices(std::size_t given) {
  return "Polygon zones must have exactly 4 vertices; got " + std::to_string(given) + ".";
}

// Turns the client's four positions into map metres and works out the latitude and longitude for
// the reply at the same time. Since that happens before any table is built, a corner the map
// cannot place stops the call while the mission is still untouched.
Corners corners_of(kestrix::Mission& m, const json& vertices) {
  // Anything but an array is reported as zero vertices, because size() of a null or a number would
  // mislead; three positions give "got 3".
  if (!vertices.is_array() || vertices.size() != 4) throw ZoneRefusal(not_four_vertices(vertices.is_array() ? vertices.size() : 0));
  Corners c;
  for (std::size_t i = 0; i < 4; ++i) {
    // Both conversions sit in the try, so a failure of either is reported with its corner. The
    // number counts from zero, like the index field in the add_polygon_zone reply: a bad second
    // position reads "Vertex 1".
    try {
      const coords::XY p = position_xy_of(m, vertices[i]);
      c.quad[i] = {p.x, p.y};
      c.latlon.push_back(latlon_json(m, p.x, p.y));
    } catch (const std::exception& e) {
      throw ZoneRefusal("Vertex " + std::to_string(i) + ": invalid position - " + e.what());
    }
  }
  return c;
}

// Builds the table stored under "verticies". That spelling is the key _zone_to_dict reads back, so
// it must stay the same in every place that writes or reads it.
TableRef verticies_table(const zones::Quad& q) {
  TableRef t = Table::make();
  std::int64_t i = 0;
  for (const auto& [x, y] : q) {
    TableRef pt = Table::make();
    pt->set(Key("x"), Value(x));
    pt->set(Key("y"), Value(y));
    // The increment comes before the use, so the corners get the keys 1 to 4 in the order given:
    // quad[0] is stored under 1 and quad[3] under 4.
    t->set(Key(++i), Value(pt));
  }
  return t;
}

// Callers may dereference the result without a test, because an unknown id throws here. The
// message lists the ids that do exist, so the client can correct the call.
TableRef zone_or_refuse(const kestrix::Mission& m, std::int64_t zone_id) {
  TableRef z = trigger_section::zone(m, zone_id);
  if (!z)
    throw ZoneRefusal("No zone with id " + std::to_string(zone_id) +
                      " in this mission. Available zone ids: " + zones::zone_ids_text(m) + ".");
  return z;
}

// A stored value judged by its kind: "id", "name" or nothing.
std::optional<std::string> judge(const Value* v, std::int64_t id, const std::optional<std::string>& name,
                                 bool name_only) {
  if (!v) return std::nullopt;
  // The kind of the stored value decides, not its printed form. For zone 7 named "LZ", a stored
  // integer 7 gives "id" and the text "LZ" gives "name", while the text "7" gives nothing. With
  // name_only set, the integer 7 gives nothing either.
  if (v->if_integer() && *v->if_integer() == id && !name_only) return "id";
  // A zone without a text name arrives here with an empty optional and can therefore match by id
  // only.
  if (v->if_text() && name && *v->if_text() == *name) return "name";
  return std::nullopt;
}

// Text is quoted through pyfmt::repr; other values are printed as JSON, so 3 stays 3 and a missing
// value reads null.
std::string quoted_value(const json& v) { return v.is_string() ? pyfmt::repr(v.get<std::string>()) : v.dump(); }

// Writes a whole reference record on one indented line, in the order the object holds its members.
// rename_line uses it for the kinds that have no short form of their own.
std::string map_literal(const json& rec) {
  std::string s = "  {";
  bool first = true;
  for (auto it = rec.begin(); it != rec.end(); ++it) {
    s += (first ? "" : ", ") + pyfmt::repr(it.key()) + ": " + quoted_value(*it);
    first = false;
  }
  return s + "}";
}

// Formats one record from _find_zone_references for the refusal in delete_zone. The keys read in
// each branch are the ones the scan sets for that kind; a const json does not create a missing key
// on access, so a key dropped from the scan has to be dropped here as well.
std::string deletion_line(const json& r) {
  const std::string kind = r["kind"];
  const auto n = [&](const char* k) { return r[k].dump(); };
  if (kind == "trigger_condition")
    return "  trigger_index=" + n("trigger_index") + " condition_index=" + n("condition_index") + " (" +
           r["construct"].get<std::string>() + ", ref_form=" + r["ref_form"].get<std::string>() + ")";
  if (kind == "trigger_action")
    return "  trigger_index=" + n("trigger_index") + " action_index=" + n("action_index") + " (" +
           r["construct"].get<std::string>() + ", ref_form=" + r["ref_form"].get<std::string>() + ")";
  if (kind == "goal_condition")
    return "  goal_side=" + r["goal_side"].get<std::string>() + " goal_index=" + n("goal_index") +
           " condition_index=" + n("condition_index") + " (" + r["construct"].get<std::string>() + ")";
  // Reached for whatever the three tests above let through, which today is the cargo task alone. A
  // new kind of record needs its own branch before this line. A group without an id prints
  // group_id=null.
  return "  group_id=" + n("group_id") + " waypoint_index=" + n("waypoint_index") + " task_index=" +
         n("task_index") + " (CargoTransportation)";
}

// Formats a record for the refusal in modify_zone. That scan runs with name_only, so the records
// are trigger conditions, trigger actions and goal conditions; cargo tasks do not occur.
std::string rename_line(const json& r) {
  if (r["kind"] == "trigger_action")
    return "  trigger_index=" + r["trigger_index"].dump() + " action_index=" + r["action_index"].dump() + " (" +
           r["construct"].get<std::string>() + ")";
  return map_literal(r);
}

}  // namespace

// A validated Position to map metres.
coords::XY position_xy_of(kestrix::Mission& m, const json& position) {
  // A position that cannot be read is reported by an exception and not by a special value, which
  // is what lets corners_of catch it and name the vertex.
  const kestrix::Point p = flight_common::_point_from_position(m, position);
  return {p.x, p.y};
}

// ---- the zone as the tools return it ----

json _zone_to_dict(kestrix::Mission& m, const Table& z) {
  // Id, name and radius are passed on as stored, without a check of their kind, so a listing shows
  // what the file holds; an absent one becomes null.
  const auto raw = [&](const char* key) -> json {
    const Value* v = z.find(Key(key));
    return v ? kestrix::as_json(*v) : json(nullptr);
  };
  const std::int64_t type = zones::zone_type(z);
  // Only the quad type counts as a polygon. Every other type number is shown as a circle, the same
  // test modify_zone uses to decide which edits fit.
  const bool polygon = type == zones::_QUAD_ZONE_TYPE;
  // Nine members go into every zone and vertices can be the tenth, which is what the reservation
  // below counts. Another member here should raise that figure. modify_zone appends warnings
  // afterwards as one more.
  json out = json::object();
  // Growing member by member would copy the members before each growth (a listing makes thousands).
  out.get_ref<json::object_t&>().reserve(10);
  out["id"] = raw("zoneId");
  out["name"] = raw("name");
  out["radius"] = raw("radius");
  const auto xy = zones::numeric_xy(z);
  // The position is null in two cases: x or y is not a number, or the map cannot place the point.
  out["position"] = xy ? stored_latlon(m, xy->first, xy->second) : json(nullptr);
  const Value* hidden = z.find(Key("hidden"));
  // A missing or nil flag is shown as false, so the client finds a value here whether or not the
  // file has one.
  out["hidden"] = hidden && !hidden->is_nil() ? kestrix::as_json(*hidden) : json(false);
  out["type"] = type;
  out["shape"] = polygon ? "polygon" : "circle";
  const Value* color = z.find(Key("color"));
  // A zone without a colour is shown with the default one. That is for the reply only; the table
  // is const here and stays without it.
  out["color"] = color && !color->is_nil() ? kestrix::as_json(*color) : kestrix::as_json(Value(zones::default_color()));
  out["properties"] = zones::_properties_from_indexed_table(z.find(Key("properties")));
  if (polygon) {
    const std::vector<Value> pts = ed_triggers::_ordered(z.find(Key("verticies")));
    // A polygon whose point table is missing or empty gets no vertices member at all, rather than
    // an empty list.
    if (!pts.empty()) {
      json vs = json::array();
      for (const Value& p : pts) {
        const Table* t = p.table();
        // A stored point may be something other than a table or may lack numbers. It is still
        // listed, with its raw x and y and null for lat and lon, so the remaining points keep
        // their places in the list.
        const auto pxy = t ? zones::numeric_xy(*t) : std::nullopt;
        if (!pxy) {
          vs.push_back(json{{"x", t ? raw_of(*t, "x") : json(nullptr)}, {"y", t ? raw_of(*t, "y") : json(nullptr)},
                            {"lat", nullptr}, {"lon", nullptr}});
          continue;
        }
        const json ll = stored_latlon(m, pxy->first, pxy->second);
        // A point with good numbers that lies where the map cannot place it keeps its x and y;
        // just lat and lon become null.
        vs.push_back(json{{"x", pxy->first}, {"y", pxy->second}, {"lat", ll.is_null() ? ll : ll["lat"]},
                          {"lon", ll.is_null() ? ll : ll["lon"]}});
      }
      out["vertices"] = std::move(vs);
    }
  }
  return out;
}

// ---- the reference scan ----

json _find_zone_references(const kestrix::Mission& m, std::int64_t zone_id, const std::optional<std::string>& zone_name,
                           bool name_only) {
  // Walks the triggers, then the goals of each side, then the waypoint tasks, and returns one
  // record per hit. The indexes are zero-based positions in the ordered lists, not the keys of the
  // stored tables. They hold only until the mission is next edited, so callers use them at once.
  json out = json::array();
  const std::vector<TableRef> triggers = trigger_section::triggers(m);
  for (std::size_t ti = 0; ti < triggers.size(); ++ti) {
    const Table& t = *triggers[ti];
    // Conditions and actions go through the same loop. The flag picks the list to read, the name
    // of the index member and, negated, the argument that tells reads_field it is looking at an
    // action.
    for (const bool condition : {true, false}) {
      const std::vector<Value> list = ed_triggers::_ordered(t.find(Key(condition ? "rules" : "actions")));
      for (std::size_t i = 0; i < list.size(); ++i) {
        const Table* e = list[i].table();
        // An entry for which reads_field says no is passed over even if its zone field holds a
        // matching value; such a value does not count as a reference.
        if (!e || !rule_refs::reads_field(*e, !condition, "zone")) continue;
        const auto form = judge(e->find(Key("zone")), zone_id, zone_name, name_only);
        if (!form) continue;
        json r = json::object();
        r["kind"] = condition ? "trigger_condition" : "trigger_action";
        r["ref_form"] = *form;
        r["construct"] = trigger_rules::construct(*e);
        r["trigger_index"] = static_cast<std::int64_t>(ti);
        r[condition ? "condition_index" : "action_index"] = static_cast<std::int64_t>(i);
        r["comment"] = kestrix::text_field(t, "comment").value_or("");
        out.push_back(std::move(r));
      }
    }
  }
  // Goals are scanned through their rules alone, with the same test as trigger conditions.
  // goal_index counts within one side, so goal_side is needed beside it to find the goal.
  for (const char* side : trigger_section::GOAL_SIDES) {
    const std::vector<TableRef> goals = trigger_section::side_goals(m, side);
    for (std::size_t gi = 0; gi < goals.size(); ++gi) {
      const std::vector<Value> list = ed_triggers::_ordered(goals[gi]->find(Key("rules")));
      for (std::size_t i = 0; i < list.size(); ++i) {
        const Table* e = list[i].table();
        if (!e || !rule_refs::reads_field(*e, false, "zone")) continue;
        const auto form = judge(e->find(Key("zone")), zone_id, zone_name, name_only);
        if (!form) continue;
        json r = json::object();
        r["kind"] = "goal_condition";
        r["ref_form"] = *form;
        r["construct"] = trigger_rules::construct(*e);
        r["goal_side"] = side;
        r["goal_index"] = static_cast<std::int64_t>(gi);
        r["condition_index"] = static_cast<std::int64_t>(i);
        r["comment"] = kestrix::text_field(*goals[gi], "comment").value_or("");
        out.push_back(std::move(r));
      }
    }
  }
  // Cargo tasks are matched by integer id below, so a scan for names has nothing to look for there
  // and can skip the walk over all groups.
  if (name_only) return out;
  for (const naming::GroupRecord& rec : naming::all_groups(m)) {
    const Table& g = *rec.group.node();
    const std::vector<TableRef> points = route_points::of(g);
    for (std::size_t wi = 0; wi < points.size(); ++wi) {
      const std::vector<TableRef> tasks = waypoint_refs::waypoint_tasks(*points[wi]);
      for (std::size_t ki = 0; ki < tasks.size(); ++ki) {
        if (kestrix::text_field(*tasks[ki], "id").value_or("") != "CargoTransportation") continue;
        const Table* params = kestrix::child_table(tasks[ki].get(), "params");
        const Value* zid = params ? params->find(Key("zoneId")) : nullptr;
        // A zoneId that is absent or stored as anything but an integer is no match. The test for
        // an integer must come before the comparison, which dereferences the result.
        if (!zid || !zid->if_integer() || *zid->if_integer() != zone_id) continue;
        json r = json::object();
        r["kind"] = "cargo_transportation_task";
        r["ref_form"] = "id";
        r["construct"] = "CargoTransportation";
        const auto gid = rec.group.id();
        // A group without an id still gets a record, with null here; group_name and the waypoint
        // and task indexes then remain to locate it.
        r["group_id"] = gid ? json(*gid) : json(nullptr);
        r["group_name"] = rec.group.name().value_or("");
        r["waypoint_index"] = static_cast<std::int64_t>(wi);
        r["task_index"] = static_cast<std::int64_t>(ki);
        out.push_back(std::move(r));
      }
    }
  }
  return out;
}

namespace {

// ---- the tools ----

json list_zones(SessionManager& pool, json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  json out = json::array();
  for (const TableRef& z : trigger_section::zones(m)) out.push_back(_zone_to_dict(m, *z));
  return out;
}

// What a zone tool says of the zone it placed: that it lies off the map, as validate says it.
json zone_warnings(const kestrix::Mission& m, const Table& zone) {
  json out = json::array();
  // Holds one text or none. Being off the map is a warning and not a refusal: the zone is already
  // in the mission when the tools ask for this.
  if (std::optional<std::string> said = map_area::zone_off_map(map_area::of(m), zone)) out.push_back(std::move(*said));
  return out;
}

json add_zone(SessionManager& pool, json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  const std::string name = p.at("name").get<std::string>();
  // The name is checked first, and everything else that can refuse follows before append_zone.
  // Until that call the new zone is a loose table, so an exception on the way leaves the zone list
  // as it was.
  zones::_refuse_taken_zone_name(m, name);
  const coords::XY xy = position_xy_of(m, p.at("position"));
  TableRef color = zones::_normalize_color(p.at("color"));
  // Worked out before the zone exists although only the reply uses it: a point without latitude
  // and longitude throws here, while nothing has been added yet.
  const json position = latlon_json(m, xy.x, xy.y);
  const double radius = p.at("radius_m").get<double>();
  const bool hidden = p.at("hidden").get<bool>();
  TableRef z = zones::circle_zone(m, name, xy.x, xy.y, radius, hidden, color);
  // The null stands where modify_zone passes the zone it edits, since a new zone replaces none.
  // The census is taken before the append, so it does not count the zone under test.
  zones::refuse_zone_rules(m, *z, nullptr, zones::ZoneCensus(m), "");
  // Called only after the rules have passed, so a refused zone does not use up an id. The return
  // value is not needed, because the table already carries its id.
  trigger_section::new_zone_id(m);
  zones::append_zone(m, z);
  session.dirty = true;
  return json{{"id", *z->find(Key("zoneId"))->if_integer()},
              {"name", name},
              {"radius", radius},
              {"position", position},
              {"hidden", hidden},
              {"warnings", zone_warnings(m, *z)}};
}

json add_polygon_zone(SessionManager& pool, json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  const std::string name = p.at("name").get<std::string>();
  zones::_refuse_taken_zone_name(m, name);
  const Corners c = corners_of(m, p.at("vertices"));
  // Has to precede the centroid: a quad that crosses itself or encloses no area is turned away
  // before a centre is computed from it.
  zones::_refuse_quad(c.quad);
  const zones::Point centre = zones::_quad_centroid(c.quad);
  TableRef color = zones::_normalize_color(p.at("color"));
  // A colour left out arrives as null and gives no table, so the default is put in here and the
  // stored zone has a colour of its own.
  if (!color) color = zones::default_color();
  const json props = p.at("properties").is_null() ? json::object() : p.at("properties");
  // Objects and lists as values are refused before the conversion, which writes each value as
  // text.
  zones::_refuse_nested_properties(props);
  TableRef properties = zones::_properties_to_indexed_table(props);
  const json centre_ll = latlon_json(m, centre.first, centre.second);
  const bool hidden = p.at("hidden").get<bool>();

  TableRef z = Table::make();
  z->set(Key("name"), Value(name));
  z->set(Key("hidden"), Value(hidden));
  z->set(Key("x"), Value(centre.first));
  z->set(Key("y"), Value(centre.second));
  // next_zone_id supplies the number for the table while it is built; new_zone_id is called
  // further down, once the rules have accepted the zone. No other zone may be added between the
  // two calls, or both would carry the same id.
  z->set(Key("zoneId"), Value(trigger_section::next_zone_id(m)));
  // The client has no say in this: a quad is bounded by its vertices, yet the file format keeps a
  // radius on it too, so the editor's constant is stored.
  z->set(Key("radius"), Value(zones::EDITOR_ZONE_RADIUS_M));
  z->set(Key("color"), Value(color));
  z->set(Key("properties"), Value(properties));
  z->set(Key("heading"), Value(0));
  z->set(Key("type"), Value(zones::_QUAD_ZONE_TYPE));
  z->set(Key("verticies"), Value(verticies_table(c.quad)));
  z->meta().origin = kestrix::Origin::tool;
  zones::refuse_zone_rules(m, *z, nullptr, zones::ZoneCensus(m), "");
  trigger_section::new_zone_id(m);
  zones::append_zone(m, z);
  session.dirty = true;

  json vs = json::array();
  // The coordinates are those corners_of worked out, in the order the client gave them, so entry 0
  // answers the first position passed in.
  for (std::size_t i = 0; i < 4; ++i)
    vs.push_back(json{{"index", static_cast<std::int64_t>(i)},
                      {"x", c.quad[i].first},
                      {"y", c.quad[i].second},
                      {"lat", c.latlon[i]["lat"]},
                      {"lon", c.latlon[i]["lon"]}});
  json out = json::object();
  out["id"] = *z->find(Key("zoneId"))->if_integer();
  out["name"] = name;
  out["shape"] = "polygon";
  out["type"] = zones::_QUAD_ZONE_TYPE;
  out["vertices"] = std::move(vs);
  out["centroid"] = json{{"x", centre.first}, {"y", centre.second}, {"lat", centre_ll["lat"]}, {"lon", centre_ll["lon"]}};
  out["hidden"] = hidden;
  out["color"] = kestrix::as_json(Value(color));
  // Read back from the stored table instead of echoing the input, so the client sees the values in
  // the text form they were given; a number passed in comes back as text.
  out["properties"] = zones::_properties_from_indexed_table(z->find(Key("properties")));
  out["warnings"] = zone_warnings(m, *z);
  return out;
}

// Collects every reason to refuse first, then tries the edit on a copy, and only then edits the
// zone. An option the client leaves out is null, which means leave alone; false, 0 or an empty map
// are real values and are applied.
json modify_zone(SessionManager& pool, json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  const std::int64_t zone_id = p.at("zone_id").get<std::int64_t>();
  TableRef z = zone_or_refuse(m, zone_id);
  const bool polygon = zones::zone_type(*z) == zones::_QUAD_ZONE_TYPE;
  const json& name = p.at("name");
  const json& color = p.at("color");
  const json& props = p.at("properties");
  const json& radius = p.at("radius");
  const json& vertices = p.at("vertices");
  const json& hidden = p.at("hidden");
  // The shape follows from the stored type and decides which edit is allowed: radius for a circle,
  // vertices for a polygon. The wrong one is refused outright, even if the other options in the
  // call would be fine.
  if ((!radius.is_null() && polygon) || (!vertices.is_null() && !polygon))
    throw ZoneRefusal(zones::shape_is_immutable(zone_id, polygon));
  zones::_refuse_nested_properties(props);
  // The zone is passed along so that its own present name is not taken for a clash with another
  // zone.
  if (!name.is_null()) zones::_refuse_taken_zone_name(m, name.get<std::string>(), z.get());
  TableRef new_color = color.is_null() ? nullptr : zones::_normalize_color(color);
  std::optional<Corners> corners;
  if (!vertices.is_null()) {
    corners = corners_of(m, vertices);
    zones::_refuse_quad(corners->quad);
  }
  const Value* current_v = z->find(Key("name"));
  const std::optional<std::string> current =
      current_v && current_v->if_text() ? std::optional<std::string>(*current_v->if_text()) : std::nullopt;
  // Passing the name the zone already has is no rename, so "LZ" to "LZ" skips the scan and
  // succeeds even where references by name exist. A zone without a text name counts as renamed,
  // but the scan then has no name to match.
  const bool renamed = !name.is_null() && (!current || *current != name.get<std::string>());
  if (renamed) {
    // The scan looks for the old name, since that is the text a rename would leave pointing at
    // nothing. References by integer id keep working and are left out through name_only.
    const json refs = _find_zone_references(m, zone_id, current, true);
    if (!refs.empty()) {
      std::string s = "Cannot rename zone " + std::to_string(zone_id) + " (" + pyfmt::repr(current.value_or("")) +
                      " -> " + pyfmt::repr(name.get<std::string>()) + "): the current name is referenced by " +
                      std::to_string(refs.size()) +
                      " string-name construct(s), which a rename would orphan. DCS references a zone by its integer "
                      "id; a NAME stored as a string comes from a file written by an older tool. References:";
      for (const json& r : refs) s += "\n" + rename_line(r);
      s += "\n(References by integer zoneId are unaffected by a rename.)";
      throw ZoneRefusal(s);
    }
  }
  // One function makes the edit on the copy and on the zone, so what was checked is what gets
  // stored. A new option belongs in here; written to the zone anywhere else, it would escape the
  // check.
  const auto change = [&](Table& zone) {
    if (renamed) zone.set(Key("name"), Value(name.get<std::string>()));
    if (!hidden.is_null()) zone.set(Key("hidden"), Value(hidden.get<bool>()));
    if (new_color) zone.set(Key("color"), Value(new_color));
    if (!props.is_null()) zone.set(Key("properties"), Value(zones::_properties_to_indexed_table(props)));
    if (!radius.is_null()) zone.set(Key("radius"), Value(radius.get<double>()));
    if (corners) {
      // Centre and vertices are written together. If the vertices alone were replaced, x and y
      // would still give the centre of the old quad.
      const zones::Point c = zones::_quad_centroid(corners->quad);
      zone.set(Key("x"), Value(c.first));
      zone.set(Key("y"), Value(c.second));
      zone.set(Key("verticies"), Value(verticies_table(corners->quad)));
    }
  };
  // The zone as it would be, held to the one zone rule before the zone itself changes.
  TableRef changed = z->clone();
  // The conversion of the properties runs inside change, so a failure there also shows on the copy
  // first and leaves the zone alone.
  change(*changed);
  // The original is still in the mission during this check, so it is handed over beside the copy
  // as the zone being edited.
  zones::refuse_zone_rules(m, *changed, z.get(), zones::ZoneCensus(m), "");
  change(*z);
  session.dirty = true;
  json out = _zone_to_dict(m, *z);
  out["warnings"] = zone_warnings(m, *z);
  return out;
}

json delete_zone(SessionManager& pool, json& p) {
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  const std::int64_t zone_id = p.at("zone_id").get<std::int64_t>();
  TableRef z = zone_or_refuse(m, zone_id);
  const Value* nv = z->find(Key("name"));
  const std::optional<std::string> name =
      nv && nv->if_text() ? std::optional<std::string>(*nv->if_text()) : std::nullopt;
  // Searches by id and by name, and takes in the cargo tasks, unlike the scan before a rename.
  json refs = _find_zone_references(m, zone_id, name, false);
  json removed = nullptr;
  // The shortcut needs the name prefix and at least one reference, and every reference must be an
  // action of one and the same trigger. Two actions in trigger 4 qualify; one in trigger 4 and one
  // in trigger 5 do not, nor does any condition, goal or cargo task. The test for empty has to
  // come first, because the lambda reads refs[0].
  if (name.value_or("").rfind(tree_clear::TREE_CLEAR_ZONE_PREFIX, 0) == 0 && !refs.empty() &&
      std::all_of(refs.begin(), refs.end(),
                  [&](const json& r) {
                    return r["kind"] == "trigger_action" && r["trigger_index"] == refs[0]["trigger_index"];
                  })) {
    removed = tree_clear::remove_clear_action(m, zone_id);
    // Once the clearing action is gone its records no longer describe anything, so they are
    // dropped and the deletion goes on without force. If nothing was removed they stay, and the
    // ordinary rule below decides.
    if (!removed.is_null()) refs = json::array();
  }
  if (!refs.empty() && !p.at("force").get<bool>()) {
    std::string s = "Cannot delete zone " + std::to_string(zone_id) + " (" + pyfmt::repr(name.value_or("")) +
                    "): " + std::to_string(refs.size()) +
                    " reference(s) would be orphaned. Pass force=true to delete anyway (orphaned references will be "
                    "reported in the result):";
    for (const json& r : refs) s += "\n" + deletion_line(r);
    throw ZoneRefusal(s);
  }
  // The summary is taken while the zone is still in the mission; after remove_zone there would be
  // nothing left to look up for the reply.
  json summary = _zone_to_dict(m, *z);
  zones::remove_zone(m, z.get());
  session.dirty = true;
  // With force, the records found by the scan are returned as they are, so the client can repair
  // each place that still names the zone.
  return json{{"deleted", std::move(summary)}, {"tree_clear_trigger_removed", removed}, {"references_orphaned", refs}};
}

// The mask words and their numbers are repeated here from the code in tree_clear that applies
// them, so a change there has to be made in this text as well.
constexpr const char* kClearScene =
    "Remove trees and/or static scenery objects inside a trigger zone at mission start. Creates a trigger that "
    "fires once, without conditions, at mission start and carries a RemoveSceneObjects action for the zone. The "
    "game applies the removal by terrain tiles of roughly 100 m: objects near the zone's edge may be removed "
    "although they lie slightly outside the circle, and objects just inside the edge in a neighbouring tile may be "
    "missed; for a precise clearance add about 100 m to the radius.\n"
    "zone_id: the integer id of an existing zone, as list_zones or add_zone return it (the tool resolves the "
    "name itself). objects_mask: 'trees_only' (vegetation only, no structural damage; the default), "
    "'objects_only' (man-made objects only: buildings, statics) or 'all' (trees and man-made objects). comment: "
    "the optional label of the trigger in the Mission Editor's trigger list, by default 'clear_' followed by the "
    "mask, '_' and the zone's name.\n"
    "Returns trigger_index (the new trigger's index), trigger_type ('triggerStart'), comment (as stored), "
    "zone_id, zone_name, objects_mask (the mask key) and objects_mask_value (the game's number: 0 all, 1 trees "
    "only, 2 objects only).";

json clear_scene_objects_in_zone(SessionManager& pool, json& p) {
  // The comment is tested before the session is even looked up, so the reply "Nothing was added."
  // is true whenever this refuses.
  naming::refuse_control_in_name(p.at("comment").get<std::string>(), "Nothing was added.", "comment");
  Session& session = pool.get(p.at("session_id").get<std::string>());
  kestrix::Mission& m = *session.mission;
  json out = tree_clear::_wire_remove_scene_objects_core(m, p.at("zone_id").get<std::int64_t>(),
                                                         p.at("objects_mask").get<std::string>(),
                                                         p.at("comment").get<std::string>());
  // Reached only if the call above returned; a refusal thrown there leaves the session's flag as
  // it was.
  session.dirty = true;
  return out;
}

}  // namespace

// Registered apart from the zone tools, so the caller chooses where the tool appears among the
// others.
void register_scene_clear_tool(mcp::Server& server, SessionManager& sessions) {
  namespace t = mcp::types;
  add_pool_tool(server, sessions, "clear_scene_objects_in_zone", kClearScene,
                {mcp::required("zone_id", t::integer()), mcp::with_default("objects_mask", t::text(), "trees_only"),
                 mcp::with_default("comment", models::KeptText("A comment"), "")},
                clear_scene_objects_in_zone);
}

void register_zone_tools(mcp::Server& server, SessionManager& sessions) {
  namespace t = mcp::types;
  // An option made this way defaults to null, so its key is present when the handler calls p.at,
  // and null can be read as not given.
  const auto opt = [](const char* name, mcp::Type type) { return mcp::with_default(name, t::optional(type), nullptr); };
  SessionManager* pool = &sessions;
  // Added directly, so it declares session_id itself and wraps the handler in a lambda. The lambda
  // keeps a pointer to the session manager, which must therefore outlive the server's use of the
  // tool.
  server.add_tool("list_zones", kListZones, {mcp::required("session_id", t::text())}, t::list(t::dict()),
                  [pool](json& p) -> json { return list_zones(*pool, p); });
  add_pool_tool(server, sessions, "add_zone", kAddZone,
                {mcp::required("name", models::NameType()), mcp::required("position", models::PositionType()),
                 mcp::with_default("radius_m", t::number(), zones::EDITOR_ZONE_RADIUS_M),
                 mcp::with_default("hidden", t::boolean(), false), opt("color", t::dict())},
                add_zone);
  // A vertex list longer than four is refused by its length before any vertex is read.
  const mcp::Type vertices = t::list(models::PositionType(), 4, not_four_vertices);
  add_pool_tool(server, sessions, "add_polygon_zone", kAddPolygonZone,
                {mcp::required("name", models::NameType()), mcp::required("vertices", vertices),
                 mcp::with_default("hidden", t::boolean(), false), opt("color", t::dict()),
                 opt("properties", t::dict())},
                add_polygon_zone);
  // The vertices type is the one add_polygon_zone takes, made optional, so both tools refuse a
  // list that is too long in the same way; corners_of catches the short ones.
  add_pool_tool(server, sessions, "modify_zone", kModifyZone,
                {mcp::required("zone_id", t::integer()), opt("name", models::NameType()), opt("hidden", t::boolean()),
                 opt("color", t::dict()), opt("properties", t::dict()), opt("radius", t::number()),
                 opt("vertices", vertices)},
                modify_zone);
  add_pool_tool(server, sessions, "delete_zone", kDeleteZone,
                {mcp::required("zone_id", t::integer()), mcp::with_default("force", t::boolean(), false)},
                delete_zone);
}

}  // namespace wendral::tools::trigger
