// The map drawing tools and the vocabulary they share.
#include "wendral/tools/drawings/drawing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <utility>

#include "kestrix/value_json.h"
#include "wendral/boundary/models.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/boundary/tool_kinds.h"
#include "wendral/gamedata/ed_draw_icons_data.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/text/log.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/terrain/geometry.h"
#include "wendral/tools/registration.h"

namespace wendral::tools::drawing {

namespace {

using kestrix::Drawing;
using kestrix::Layer;
using kestrix::MapXY;
using kestrix::Rgba;
namespace icons = ed_draw_icons_data;

// Takes the list by value, so the shared tables keep their own order. Its sorted copies go only
// into the texts of refusals.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A number as the tool received it: an integer's digits, a real in its shortest form.
std::string plain(const json& v) {
  // An integer is dumped from its own digits, since reading it as a double would round one beyond
  // 2^53. Anything that is no number, such as a string given as a colour channel, falls through to
  // the last line.
  if (v.is_number_integer()) return v.dump();
  if (v.is_number()) return pyfmt::repr(v.get<double>());
  return pyfmt::repr(v);
}

// Null, {} and "" all count as not given. A colour of {} beside a color_name therefore raises no
// warning about two values, and with no name either the fallback colour is used.
bool absent(const json& v) { return v.is_null() || (v.is_object() && v.empty()) || (v.is_string() && v.get<std::string>().empty()); }

// The icon tables derived from the editor's panel once.
struct IconTables {
  // Keys are case-folded with pystr::casefold, so every lookup here has to fold its argument the
  // same way. The value keeps the name as the editor spells it.
  std::map<std::string, std::pair<std::string, std::string>> by_name;  // folded name -> (file, name)
  std::map<std::string, std::string> hint_of;                          // file -> editor's name
  // Keys are kept as written, unlike those of by_name, so an old name is found only when its case
  // matches exactly.
  std::map<std::string, std::string> old_names;                        // old name -> file
  // Holds the old names that, once folded, are also the editor's present name for a different
  // file. Each key here is therefore a key of by_name too, which _resolve_icon and icon_doc rely
  // on when they call at().
  std::map<std::string, std::pair<std::string, std::string>> two_meanings;  // folded -> (old name, file)
  // The last check in _resolve_icon: it takes what the maps above did not settle, file names among
  // them.
  param_kinds::Kind list_kind;
};

// Built on the first call and shared from then on. The initialisation of a local static runs once
// even when several threads arrive together, and the tables are const afterwards, so callers may
// hold references into them.
const IconTables& icon_tables() {
  static const IconTables tables = [] {
    IconTables t;
    for (const auto& [file, name] : icons::ICONS()) {
      // emplace keeps the first entry, so if two icons had names that fold alike, the earlier one
      // in ICONS() would answer to the name.
      t.by_name.emplace(pystr::casefold(name), std::make_pair(file, name));
      t.hint_of.emplace(file, name);
    }
    // This loop needs by_name complete, because it tells a clash by looking each old name up among
    // the editor's names. It must stay after the loop over ICONS().
    for (const auto& [old, file] : icons::OLD_ICON_NAMES()) {
      t.old_names.emplace(old, file);
      auto hit = t.by_name.find(pystr::casefold(old));
      // An old name that is also the editor's name for the same file is no clash, as both readings
      // give one icon. Only a differing file makes the name ambiguous.
      if (hit != t.by_name.end() && hit->second.first != file)
        t.two_meanings.emplace(pystr::casefold(old), std::make_pair(old, file));
    }
    t.list_kind = param_kinds::make_kind(param_kinds::LIST);
    t.list_kind.ed = "the Mission Editor drawing panel's icon list (MissionEditor/data/NewMap/images/draw/icons.lua)";
    // Names with two meanings are left out of the choices, from the editor's names and the old
    // ones alike, so that the list never offers what _resolve_icon refuses. File names are added
    // without that test, as they are the way round a clash.
    for (const auto& [file, name] : icons::ICONS())
      if (!t.two_meanings.count(pystr::casefold(name))) t.list_kind.choices.emplace_back(name);
    for (const auto& [old, file] : icons::OLD_ICON_NAMES())
      if (!t.two_meanings.count(pystr::casefold(old))) t.list_kind.choices.emplace_back(old);
    for (const auto& [file, name] : icons::ICONS()) t.list_kind.choices.emplace_back(file);
    return t;
  }();
  return tables;
}

// A template for param_kinds::fill. Placeholders ending in !r receive a quoted form and the others
// the bare text, so name and old_hint are handed over twice in _resolve_icon. A placeholder added
// here needs its entry there.
const char* const TWO_ICONS =
    "icon {value!r} names two icons: {old}, which this tool's {name!r} has meant (the Mission Editor's "
    "{old_hint}), and {new}, the Mission Editor's {name}. Give the file name, or {old_hint!r} for {old}. {end}";

// ---- results

json _anchor_dict(kestrix::Mission& mission, const Drawing& d) {
  // A drawing without a position and one whose position has no latitude and longitude both answer
  // null, so a single odd drawing does not make the whole listing fail. Only Refusal is caught;
  // any other exception passes on.
  auto at = d.position();
  if (!at) return nullptr;
  try {
    kestrix::LatLng ll = coords::latlng_of(mission_map(mission).point(at->x, at->y));
    return json{{"lat", ll.lat}, {"lon", ll.lng}};
  } catch (const Refusal&) {
    return nullptr;  // a stored anchor with no place on the globe
  }
}

json _rgba_dict(const Rgba& c) {
  // The channels are doubles and the cast drops the fraction without rounding, so a channel given
  // as 127.9 is reported as 127.
  auto whole = [](double v) { return static_cast<std::int64_t>(v); };
  return json{{"r", whole(c.r)}, {"g", whole(c.g)}, {"b", whole(c.b)}, {"a", whole(c.a)}};
}

json _drawing_entry(kestrix::Mission& mission, std::size_t i, const Drawing& d) {
  return json{{"index", i},
              {"primitive_type", kestrix::as_json(d.primitive_type())},
              {"name", kestrix::as_json(d.name())},
              {"anchor_position", _anchor_dict(mission, d)}};
}

json _add_result(kestrix::Mission& mission, const Drawing& d, const std::string& layer_name, std::size_t index,
                const Rgba& color, const json& extra, json warnings) {
  // The fixed keys come first, then the shape's own, then the warnings. A key in extra equal to a
  // fixed one would replace it, so a new shape value must not be called layer, color or the like;
  // warnings is written last and cannot be replaced by extra.
  json r = {{"drawing_index", index},
            {"layer", layer_name},
            {"primitive_type", kestrix::as_json(d.primitive_type())},
            {"anchor_position", _anchor_dict(mission, d)},
            {"color", _rgba_dict(color)}};
  for (const auto& [k, v] : extra.items()) r[k] = v;
  r["warnings"] = std::move(warnings);
  return r;
}

MapXY _to_point(kestrix::Mission& mission, const json& position) {
  kestrix::Point p = geometry::to_point(mission, position);
  return {p.x, p.y};
}

// Vertices are handed to the layer as offsets from the anchor, not as map points. With the anchor
// at (1000, 500), a point at (1300, 450) becomes (300, -50).
MapXY _to_rel_point(MapXY anchor, MapXY p) { return {p.x - anchor.x, p.y - anchor.y}; }

// Refuses a drawing whose outline, worked out from what was given, would leave the globe: `reach` are the map
// points that hold its outline, each with the words that name it ("point 3", "corner 1", "eastmost point").
void refuse_outline_off_globe(kestrix::Mission& mission, const char* drawing,
                              const std::vector<std::pair<std::string, MapXY>>& reach) {
  // The text says that nothing was changed, which holds only because the tools call this before
  // they add the drawing to the layer. Keep that order when adding a shape.
  const kestrix::Terrain& map = mission_map(mission);
  for (const auto& [what, at] : reach)
    coords::require_on_globe(map, at.x, at.y, std::string("The ") + drawing + " would put its " + what,
                             "Nothing was changed.");
}

// Refuses a drawing whose points would leave the globe: `vertices` are where they lie on the map, in their order,
// each named by `word` and its number.
void refuse_vertices_off_globe(kestrix::Mission& mission, const char* drawing, const std::vector<MapXY>& vertices,
                               const std::string& word = "point") {
  std::vector<std::pair<std::string, MapXY>> reach;
  // Numbers start at 1 in the words a caller reads, so the vertex at index 0 is "point 1" or
  // "corner 1".
  for (std::size_t i = 0; i < vertices.size(); ++i) reach.emplace_back(word + " " + std::to_string(i + 1), vertices[i]);
  refuse_outline_off_globe(mission, drawing, reach);
}

// A direction on the map for a heading in degrees clockwise from north, as (north, east) parts. Exact at the right
// angles, so that a shape turned by one (or none) reaches across by its own size and by no rounding of its length.
MapXY along(double heading_deg) {
  // fmod keeps the sign of its first argument, so -90 stays -90 and needs the full turn added to
  // become 270 and meet the exact case below. Likewise 270 + 90 comes back to 0.
  double turn = std::fmod(heading_deg, 360.0);
  if (turn < 0) turn += 360.0;
  if (turn == 0) return {1, 0};
  if (turn == 90) return {0, 1};
  if (turn == 180) return {-1, 0};
  if (turn == 270) return {0, -1};
  // The cosine is the north part and the sine the east part, since x runs north and y east: 45
  // gives about (0.707, 0.707). At 90 the cosine would be a tiny number instead of 0, which is why
  // the right angles are answered above.
  const double a = heading_deg * std::numbers::pi / 180;
  return {std::cos(a), std::sin(a)};
}

// Refuses an oval (a circle when both radii are one) whose outline would leave the globe: `a` is the radius along
// `heading_deg`, `b` the one across it. The map's globe is bounded along the map's x and its y, so the outline
// stays on it when its points farthest north, east, south and west do.
void refuse_oval_off_globe(kestrix::Mission& mission, const char* drawing, MapXY center, double a, double b,
                           double heading_deg) {
  // u points along the heading and v a quarter turn clockwise from it, both of length 1. With both
  // radii more than 0, as the callers have checked, u and v cannot both lack a part on the same
  // axis, so the length h below is never 0.
  const MapXY u = along(heading_deg), v = along(heading_deg + 90);
  // The outline's points are center + a cos t u + b sin t v. Along an axis on which u and v have the parts ux and
  // vx, the outline reaches farthest where (cos t, sin t) runs with (a ux, b vx).
  const auto farthest = [&](double aux, double bvx) {
    // With a = 300, b = 100 and heading 90, u is (0, 1) and v is (-1, 0). For the northmost point
    // the arguments are 0 and -100, so h = 100, c = 0, s = -1 and the point lies 100 north of the
    // centre. For the eastmost they are 300 and 0, which gives 300 east.
    const double h = std::hypot(aux, bvx), c = aux / h, s = bvx / h;
    return MapXY{center.x + a * c * u.x + b * s * v.x, center.y + a * c * u.y + b * s * v.y};
  };
  // South and west use the negated arguments of north and east, which turns c and s round and so
  // gives the opposite point of the outline.
  refuse_outline_off_globe(mission, drawing,
                           {{"northmost point", farthest(a * u.x, b * v.x)},
                            {"eastmost point", farthest(a * u.y, b * v.y)},
                            {"southmost point", farthest(-a * u.x, -b * v.x)},
                            {"westmost point", farthest(-a * u.y, -b * v.y)}});
}

void refuse_not_positive(const char* name, const json& value) {
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // as well as 0 and negative numbers.
  if (!(value.get<double>() > 0)) throw DrawingRefusal(std::string(name) + " must be > 0, got " + plain(value));
}

// What every add tool resolves after its own checks, in the order they are resolved.
struct Common {
  // Borrowed from the session manager, as is the mission below, which the session owns. Common is
  // meant to live no longer than the tool call that made it.
  Session* session;
  kestrix::Mission* mission;
  // Kept beside the layer taken from it, because finish has to attach these drawings once the
  // layer has received its new one.
  kestrix::Drawings drawings;
  Layer layer;
  // Starts as an empty array, not null, so the result carries a list even when there is nothing to
  // warn of.
  json warnings = json::array();
  Rgba color;
  // Empty only for Fill::none. The shapes that dereference it without a test all ask
  // resolve_common for a transparent or a solid fill.
  std::optional<Rgba> fill;
  // Stays empty when the tool is not styled. The icon and the text box have no line_style argument
  // and do not use it.
  std::string style;
};

// Says whether a shape has an inside and which colour that takes when the caller gives none:
// transparent takes DEFAULT_FILL, solid takes DEFAULT_OUTLINE, as the arrow does.
enum class Fill { none, transparent, solid };

// Changes nothing in the mission: it looks up the session and layer and checks name, colours and
// style. A tool runs its own argument checks, then this, then turns its positions into map points
// and checks the outline, then adds to the layer, and ends in finish. Every refusal has to come
// before the add. The order of the steps here also decides which refusal a call with several bad
// arguments receives.
Common resolve_common(SessionManager& pool, json& p, Fill fill, bool styled) {
  naming::refuse_control_in_name(p.at("name").get<std::string>());
  Session& s = pool.get(p.at("session_id").get<std::string>());
  kestrix::Drawings drawings = model_rules::drawings_of(*s.mission);
  Layer layer = _resolve_layer(drawings, p.at("layer").get<std::string>());
  // The initialisers follow the order in which the members are declared, so a member put among the
  // first four has to be added here too. The layer is resolved before drawings is moved from.
  Common c{&s, s.mission.get(), std::move(drawings), std::move(layer)};
  c.color = _resolve_color(p.at("color"), p.at("color_name"), DEFAULT_OUTLINE, c.warnings);
  // Outline and fill add to the same warnings, so a call that gives both forms for each receives
  // the warning twice.
  if (fill != Fill::none)
    c.fill = _resolve_color(p.at("fill"), p.at("fill_name"), fill == Fill::solid ? DEFAULT_OUTLINE : DEFAULT_FILL,
                           c.warnings);
  if (styled) c.style = _resolve_line_style(p.at("line_style").get<std::string>());
  return c;
}

// The commit of an add: the drawing named, the session marked unsaved, the result built.
json finish(Common& c, Drawing d, json& p, const json& extra) {
  // The layer may be one the mission's file lacked: the drawings read with defaults join the tree now.
  c.drawings.attach();
  // The layer's add calls take no name, so the drawing is named after it was added.
  d.set_name(p.at("name").get<std::string>());
  c.session->dirty = true;
  // Lying off the map is only a warning, unlike leaving the globe, and is told after the drawing
  // is in place.
  if (std::optional<std::string> said = map_area::drawing_off_map(map_area::of(*c.mission), d))
    c.warnings.push_back(std::move(*said));
  // The drawing is already in the layer, at its end, so its index is the size less one: a layer
  // that held 3 now holds 4 and the answer is 3. The warnings are moved out, so c is spent after
  // this call.
  return _add_result(*c.mission, d, p.at("layer").get<std::string>(), c.layer.size() - 1, c.color, extra,
                    std::move(c.warnings));
}

std::int64_t thickness(const json& p) { return p.at("line_thickness").get<std::int64_t>(); }

// ---- the tools

json list_drawings(SessionManager& pool, json& p) {
  Session& s = pool.get(p.at("session_id").get<std::string>());
  const json& layer = p.at("layer");
  // A copy, because it is narrowed to one name when the caller asks for a single layer. Null keeps
  // them all.
  std::vector<std::string> names = valid_layers();
  if (!layer.is_null()) {
    const std::string wanted = layer.get<std::string>();
    if (std::find(names.begin(), names.end(), wanted) == names.end())
      throw DrawingRefusal("Unknown layer " + pyfmt::excerpt("'" + wanted + "'") + ". Valid: " + pyfmt::quoted_list(valid_layers()));
    names = {wanted};
  }
  // These drawings are only read, so they are not attached and the session is not marked unsaved.
  kestrix::Drawings drawings = model_rules::drawings_of(*s.mission);
  json layers = json::object();
  std::size_t total = 0;
  for (const std::string& name : names) {
    json entries = json::array();
    // A layer that this mission lacks is listed with no drawings. The tools that change a layer
    // refuse in that case, through _resolve_layer.
    if (auto l = drawings.get_layer_by_name(name)) {
      std::vector<Drawing> objects = l->objects();
      for (std::size_t i = 0; i < objects.size(); ++i) entries.push_back(_drawing_entry(*s.mission, i, objects[i]));
    }
    // Has to come before the next line, which moves the entries away.
    total += entries.size();
    layers[name] = std::move(entries);
  }
  return json{{"layers", std::move(layers)}, {"total_drawing_count", total}};
}

json remove_drawing(SessionManager& pool, json& p) {
  const std::string id = p.at("session_id").get<std::string>();
  const std::string layer_name = p.at("layer").get<std::string>();
  const json& index_arg = p.at("drawing_index");
  // Logged before the session and index are checked, so refused calls leave a trace too. The index
  // is dumped as received.
  log::info("wendral", "remove_drawing: session={} layer={} index={}", id, pyfmt::repr(layer_name), index_arg.dump());
  Session& s = pool.get(id);
  kestrix::Drawings drawings = model_rules::drawings_of(*s.mission);
  Layer layer = _resolve_layer(drawings, layer_name);
  const std::int64_t index = index_arg.get<std::int64_t>();
  const std::size_t count = layer.size();
  // A negative index is refused and does not count from the end. The sign is tested before the
  // cast, which would turn -1 into a huge unsigned number.
  if (index < 0 || static_cast<std::size_t>(index) >= count) {
    // count is unsigned, so count - 1 would wrap round for an empty layer; that case has its own
    // words.
    std::string valid = count ? "valid indices: 0-" + std::to_string(count - 1)
                              : "the layer has no drawings, so no index is valid";
    throw DrawingRefusal("drawing_index " + index_arg.dump() + " is out of range for layer '" + layer_name +
                         "' which has " + std::to_string(count) + " drawing(s) (" + valid + ").");
  }
  drawings.attach();
  // The removed drawing is held on to because its primitive type is still needed for the answer.
  Drawing gone = layer.remove(static_cast<std::size_t>(index));
  s.dirty = true;
  // Counted after the removal, which makes the test for renumbered work. Removing index 2 of 5
  // leaves 4, and 2 < 4 means that later drawings moved down; removing index 4 also leaves 4, and
  // 4 < 4 is false, as nothing followed it.
  const std::size_t remaining = layer.size();
  return json{{"removed_layer", layer_name},
              {"removed_index", index},
              {"removed_primitive_type", kestrix::as_json(gone.primitive_type())},
              {"remaining_in_layer", remaining},
              {"renumbered", static_cast<std::size_t>(index) < remaining}};
}

json clear_layer(SessionManager& pool, json& p) {
  const std::string id = p.at("session_id").get<std::string>();
  const std::string layer_name = p.at("layer").get<std::string>();
  log::info("wendral", "clear_layer: session={} layer={}", id, pyfmt::repr(layer_name));
  Session& s = pool.get(id);
  kestrix::Drawings drawings = model_rules::drawings_of(*s.mission);
  Layer layer = _resolve_layer(drawings, layer_name);
  // Counted before clearing, since the answer tells how many were removed.
  std::size_t removed = layer.size();
  // Clearing an empty layer leaves the mission as it was: nothing is attached and the session is
  // not marked unsaved.
  if (removed > 0) {
    drawings.attach();
    layer.clear();
    s.dirty = true;
  }
  return json{{"cleared_layer", layer_name}, {"drawings_removed", removed}};
}

json add_line_segment(SessionManager& pool, json& p) {
  Common c = resolve_common(pool, p, Fill::none, true);
  const MapXY start = _to_point(*c.mission, p.at("start"));
  const MapXY end = _to_point(*c.mission, p.at("end"));
  // The add is an argument of finish, so it has run by the time finish reads the layer's size for
  // the index. The start is the anchor and the end is passed as an offset from it.
  return finish(c, c.layer.add_line_segment(start, _to_rel_point(start, end), c.color, thickness(p), c.style), p,
                json::object());
}

json add_line(SessionManager& pool, json& p, bool freeform) {
  const json& points = p.at("points");
  // Checked before resolve_common, so an empty list is refused before the session is even looked
  // up. freeform picks the wording here and the layer call below; the rest is common to both
  // tools.
  if (points.empty())
    throw DrawingRefusal(freeform ? "points must contain at least 1 vertex (the curve needs >= 2 control points "
                                    "total including anchor). Nothing was changed."
                                  : "points must contain at least 1 vertex (the polyline needs >= 2 vertices total "
                                    "including anchor). For a single segment use add_drawing_line_segment. Nothing "
                                    "was changed.");
  Common c = resolve_common(pool, p, Fill::none, true);
  const MapXY anchor = _to_point(*c.mission, p.at("anchor"));
  // The anchor is itself the first vertex, at offset (0, 0). One given point therefore makes two
  // vertices, and point_count in the answer is the number of points plus one.
  std::vector<MapXY> offsets = {{0, 0}};
  for (const json& pt : points) offsets.push_back(_to_rel_point(anchor, _to_point(*c.mission, pt)));
  const bool closed = p.at("closed").get<bool>();
  Drawing d = freeform ? c.layer.add_line_freeform(anchor, offsets, c.color, thickness(p), c.style, closed)
                       : c.layer.add_line_segments(anchor, offsets, c.color, thickness(p), c.style, closed);
  return finish(c, d, p, json{{"point_count", points.size() + 1}});
}

json add_line_segments(SessionManager& pool, json& p) { return add_line(pool, p, false); }
json add_line_freeform(SessionManager& pool, json& p) { return add_line(pool, p, true); }

json add_circle(SessionManager& pool, json& p) {
  refuse_not_positive("radius_m", p.at("radius_m"));
  Common c = resolve_common(pool, p, Fill::transparent, true);
  const MapXY center = _to_point(*c.mission, p.at("center"));
  const double radius = p.at("radius_m").get<double>();
  // A circle is checked as an oval with equal radii. The heading makes no difference then, and 0
  // takes the exact branch of along.
  refuse_oval_off_globe(*c.mission, "circle", center, radius, radius, 0);
  Drawing d = c.layer.add_circle(center, radius, c.color, *c.fill, thickness(p), c.style);
  // The radius is echoed as the caller sent it, not from the double, so an integer stays an
  // integer in the answer.
  return finish(c, d, p, json{{"radius_m", p.at("radius_m")}});
}

// An oval or a rectangle: two sizes more than 0, then the shape turned by angle_deg about its centre.
json add_two_sized(SessionManager& pool, json& p, const char* first, const char* second, bool oval) {
  refuse_not_positive(first, p.at(first));
  refuse_not_positive(second, p.at(second));
  Common c = resolve_common(pool, p, Fill::transparent, true);
  const MapXY center = _to_point(*c.mission, p.at("center"));
  // a and b mean different things for the two shapes. For the oval a is the radius along the angle
  // and b the one across it; for the rectangle a is the full width, across the angle, and b the
  // full height, along it.
  const double a = p.at(first).get<double>(), b = p.at(second).get<double>(), angle = p.at("angle_deg").get<double>();
  if (oval) {
    refuse_oval_off_globe(*c.mission, "oval", center, a, b, angle);
  } else {
    // The height runs along the angle (north-south at 0), the width across it; the corners go round clockwise
    // from the one ahead on the left (the north-west one at 0).
    const MapXY u = along(angle), v = along(angle + 90);
    // across and up are -1 or 1 and choose the side. With width 400, height 200 and angle 0,
    // corner(-1, 1) is 100 north and 200 west of the centre.
    const auto corner = [&](double across, double up) {
      return MapXY{center.x + up * b / 2 * u.x + across * a / 2 * v.x,
                   center.y + up * b / 2 * u.y + across * a / 2 * v.y};
    };
    refuse_vertices_off_globe(*c.mission, "rectangle", {corner(-1, 1), corner(1, 1), corner(1, -1), corner(-1, -1)},
                              "corner");
  }
  // The layer is given the centre, the sizes and the angle. The corners worked out above serve
  // only the check.
  Drawing d = oval ? c.layer.add_oval(center, a, b, c.color, *c.fill, thickness(p), c.style, angle)
                   : c.layer.add_rectangle(center, a, b, c.color, *c.fill, thickness(p), c.style, angle);
  return finish(c, d, p, json{{first, p.at(first)}, {second, p.at(second)}, {"angle_deg", p.at("angle_deg")}});
}

// The two names are used both to read the arguments and as keys of the answer, so they must match
// the fields registered for the tool. The same goes for the rectangle below.
json add_oval(SessionManager& pool, json& p) { return add_two_sized(pool, p, "radius_a_m", "radius_b_m", true); }
json add_rectangle(SessionManager& pool, json& p) { return add_two_sized(pool, p, "width_m", "height_m", false); }

json add_freeform_polygon(SessionManager& pool, json& p) {
  const json& points = p.at("points");
  // The anchor counts as a vertex, so two points are enough for a triangle. The message adds one
  // for it: a call with a single point is told it gave 2 in total.
  if (points.size() < 2)
    throw DrawingRefusal("freeform_polygon requires >= 3 vertices total (anchor + at least 2 points). Got " +
                         std::to_string(points.size() + 1) + " total.");
  Common c = resolve_common(pool, p, Fill::transparent, true);
  const MapXY anchor = _to_point(*c.mission, p.at("anchor"));
  std::vector<MapXY> offsets = {{0, 0}};
  for (const json& pt : points) offsets.push_back(_to_rel_point(anchor, _to_point(*c.mission, pt)));
  Drawing d = c.layer.add_freeform_polygon(anchor, offsets, c.color, *c.fill, thickness(p), c.style);
  return finish(c, d, p, json{{"point_count", points.size() + 1}});
}

json add_arrow(SessionManager& pool, json& p) {
  refuse_not_positive("length_m", p.at("length_m"));
  // The only shape that asks for a solid fill, so an arrow without fill or fill_name is filled
  // with the default outline colour, even when color is something else.
  Common c = resolve_common(pool, p, Fill::solid, true);
  const MapXY tail = _to_point(*c.mission, p.at("tail"));
  const double length = p.at("length_m").get<double>();
  const double heading = p.at("angle_deg").get<double>();
  const std::vector<MapXY> outline = editor_arrow_points(length);
  // The outline runs along the arrow (its y) from the tail, and across it (its x), the arrow pointing on heading.
  const MapXY dir = along(heading);
  // Only for the globe check; the layer gets the unturned outline together with the angle. At
  // heading 90, dir is (0, 1), so the tip (0, length) lands length metres east of the tail, and an
  // outline point with positive x lands south, to the right of the arrow.
  std::vector<MapXY> on_map;
  for (const MapXY& o : outline)
    on_map.push_back({tail.x + o.y * dir.x - o.x * dir.y, tail.y + o.y * dir.y + o.x * dir.x});
  refuse_vertices_off_globe(*c.mission, "arrow", on_map);
  Drawing d = c.layer.add_arrow(tail, editor_arrow_angle(heading), length, outline, c.color, *c.fill, thickness(p),
                                c.style);
  return finish(c, d, p, json{{"angle_deg", p.at("angle_deg")}, {"length_m", p.at("length_m")}});
}

json add_oblong(SessionManager& pool, json& p) {
  refuse_not_positive("radius_m", p.at("radius_m"));
  const json& resolution = p.at("resolution");
  // Only the lower bound is tested here. The upper one is set on the parameter's type in
  // register_, from the table of tool arguments.
  if (resolution.get<std::int64_t>() < 3) throw DrawingRefusal("resolution must be >= 3, got " + plain(resolution));
  Common c = resolve_common(pool, p, Fill::transparent, true);
  const MapXY p1 = _to_point(*c.mission, p.at("p1"));
  const MapXY p2 = _to_point(*c.mission, p.at("p2"));
  // The outline is worked out from the same ends, radius and resolution that the layer is given
  // below. Change the arguments of both together, or the check would cover another shape than the
  // one drawn.
  refuse_vertices_off_globe(
      *c.mission, "oblong",
      kestrix::oblong_outline(p1, p2, p.at("radius_m").get<double>(), resolution.get<std::int64_t>()));
  Drawing d = c.layer.add_oblong(p1, p2, p.at("radius_m").get<double>(), c.color, *c.fill, thickness(p), c.style,
                                 resolution.get<std::int64_t>());
  return finish(c, d, p, json{{"radius_m", p.at("radius_m")}, {"resolution", resolution}});
}

json add_icon(SessionManager& pool, json& p) {
  refuse_not_positive("scale", p.at("scale"));
  // Resolved before the session is looked up, so an unknown icon is refused first. The answer
  // gives this file name, whichever name the caller used.
  const std::string file = _resolve_icon(p.at("icon").get<std::string>());
  Common c = resolve_common(pool, p, Fill::none, false);
  const MapXY at = _to_point(*c.mission, p.at("position"));
  Drawing d = c.layer.add_icon(at, file, p.at("scale").get<double>(), c.color);
  return finish(c, d, p, json{{"icon_file", file}, {"scale", p.at("scale")}});
}

json add_text_box(SessionManager& pool, json& p) {
  const std::string text = p.at("text").get<std::string>();
  if (text.empty()) throw DrawingRefusal("text must not be empty. Nothing was changed.");
  const json& font_size = p.at("font_size");
  if (font_size.get<std::int64_t>() <= 0) throw DrawingRefusal("font_size must be > 0, got " + plain(font_size));
  const std::string font = _check_font(p.at("font").get<std::string>());
  // Has a fill but no line style: the width of the box comes from border_thickness, not from
  // line_thickness.
  Common c = resolve_common(pool, p, Fill::transparent, false);
  const MapXY at = _to_point(*c.mission, p.at("position"));
  Drawing d = c.layer.add_text_box(at, text, c.color, *c.fill, font_size.get<std::int64_t>(), font,
                                   p.at("border_thickness").get<std::int64_t>(), p.at("angle_deg").get<double>());
  return finish(c, d, p,
                json{{"text", text}, {"font_size", font_size}, {"font", font}, {"angle_deg", p.at("angle_deg")}});
}

}  // namespace

// ---- the vocabulary

const std::vector<std::string>& valid_layers() {
  // The names are read from the drawings that a new mission gets, not written out here, so they
  // follow model_rules. The blank mission serves only this and is dropped; the list is built once
  // and shared.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    kestrix::Mission blank;
    blank.mission->set("drawings", model_rules::new_mission_drawings());
    for (const Layer& l : kestrix::Drawings(blank, nullptr).layers()) out.push_back(l.name().value_or(""));
    return out;
  }();
  return names;
}

Layer _resolve_layer(const kestrix::Drawings& drawings, const std::string& layer_name) {
  const auto& names = valid_layers();
  // Two different failures are told apart: a name that is no layer at all, refused here with the
  // valid ones, and a valid layer that this mission's drawings lack, refused below. Names are
  // compared exactly, so "red" is refused.
  if (std::find(names.begin(), names.end(), layer_name) == names.end())
    throw DrawingRefusal("Unknown layer " + pyfmt::excerpt("'" + layer_name + "'") + ". Valid layers: " +
                         pyfmt::quoted_list(names) + ". Nothing was changed.");
  if (auto layer = drawings.get_layer_by_name(layer_name)) return *layer;
  throw DrawingRefusal("Layer '" + layer_name +
                       "' not found in this mission's drawings structure. The mission may have been created with a "
                       "non-standard drawing layout. Nothing was changed.");
}

Rgba _resolve_color(const json& color_dict, const json& color_name, const Rgba& fallback, json& warnings) {
  const bool has_dict = !absent(color_dict), has_name = !absent(color_name);
  // Both given is no error: the object wins and the name is not even looked up, so an unknown name
  // beside an object goes unrefused.
  if (has_dict && has_name)
    warnings.push_back("Both 'color'/'fill' and 'color_name'/'fill_name' supplied; using the object value.");
  if (has_dict) {
    static const std::set<std::string> channels = {"r", "g", "b", "a"};
    // Unknown keys are collected first, so that one refusal names them all. Without this, {"red":
    // 255} would pass as an object with no known channel and draw in opaque black.
    std::vector<std::string> stray;
    for (const auto& [k, v] : color_dict.items())
      if (!channels.count(k)) stray.push_back(k);
    if (!stray.empty())
      throw DrawingRefusal("A colour takes r, g, b and a (each 0-255); [" + pyfmt::quoted_list(sorted(stray)) + "]" +
                           (stray.size() == 1 ? " is" : " are") +
                           " not one of them and would have been ignored. Or pass color_name / fill_name.");
    double v[4];
    const char* letters[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i) {
      // A missing r, g or b counts as 0 and a missing a as 255, so {"r": 255} is opaque red.
      // Leaving a out therefore never makes a colour transparent.
      const json& c = color_dict.contains(letters[i]) ? color_dict.at(letters[i]) : json(i == 3 ? 255 : 0);
      // The test for a number comes first, because reading a string as a double would throw an
      // error of the JSON library in place of this refusal. The negated range also catches NaN.
      if (!param_kinds::is_number(c) || !(c.get<double>() >= 0 && c.get<double>() <= 255))
        throw DrawingRefusal(std::string("Color channel '") + letters[i] + "' must be 0-255, got " + plain(c));
      v[i] = c.get<double>();
    }
    return Rgba{v[0], v[1], v[2], v[3]};
  }
  if (has_name) {
    const std::string raw = color_name.get<std::string>();
    const std::string name = pystr::lower(raw);
    // Filled while searching, so it is complete only when no name matched, which is the only case
    // that reads it.
    std::vector<std::string> known;
    for (const auto& [n, rgba] : icons::NAMED_COLORS()) {
      if (n == name) return Rgba{double(rgba[0]), double(rgba[1]), double(rgba[2]), double(rgba[3])};
      known.push_back(n);
    }
    throw DrawingRefusal("Unknown color name " + pyfmt::excerpt("'" + raw + "'") + ". Known: " + pyfmt::quoted_list(sorted(known)));
  }
  return fallback;
}

std::string _resolve_line_style(const std::string& s) {
  // Only the caller's text is lowered, so a style in the table has to be in lower case to be
  // found. The table's own spelling is what is returned.
  const std::string want = pystr::lower(s);
  for (const std::string& style : icons::LINE_STYLES())
    if (style == want) return style;
  throw DrawingRefusal("Unknown line_style " + pyfmt::excerpt("'" + s + "'") + ". Valid values: " + pyfmt::quoted_list(sorted(icons::LINE_STYLES())));
}

std::string _resolve_icon(const std::string& icon) {
  const IconTables& t = icon_tables();
  // The folded, stripped key serves the clashes and the editor's names. The old names and the
  // final list are tried with the text exactly as given, so surrounding spaces are forgiven only
  // for the first two.
  const std::string key = pystr::casefold(pystr::strip(icon));
  // Has to come first. An ambiguous name is also in old_names or by_name, and either lookup would
  // quietly settle on one of its two icons.
  if (auto two = t.two_meanings.find(key); two != t.two_meanings.end()) {
    const auto& [old, old_file] = two->second;
    const std::string& hint = t.hint_of.at(old_file);
    const std::string& new_file = t.by_name.at(key).first;
    throw param_kinds::WrongKind(param_kinds::fill(TWO_ICONS, {{"value!r", pyfmt::repr(icon)},
                                                               {"name!r", pyfmt::repr(old)},
                                                               {"name", old},
                                                               {"old", old_file},
                                                               {"old_hint", hint},
                                                               {"old_hint!r", pyfmt::repr(hint)},
                                                               {"new", new_file},
                                                               {"end", param_kinds::nothing_was()}}),
                                 "icon", json(icon), std::nullopt);
  }
  // An old name in another case is not found here and goes on to the editor's names and then to
  // the list.
  if (auto old = t.old_names.find(icon); old != t.old_names.end()) return old->second;
  if (auto name = t.by_name.find(key); name != t.by_name.end()) return name->second.first;
  return t.list_kind.check("icon", json(icon)).get<std::string>();
}

std::string _check_font(const std::string& font) {
  // A list with one entry, so any other font is refused by the same kind of check as an unknown
  // icon, naming the font that is taken.
  static const param_kinds::Kind kind = [] {
    param_kinds::Kind k = param_kinds::make_kind(param_kinds::LIST);
    k.choices = {json(ED_TEXT_BOX_FONT)};
    k.ed = "the Mission Editor's text-box font, the one its drawing panel writes";
    return k;
  }();
  return kind.check("font", json(font)).get<std::string>();
}

// Turns a heading, clockwise from north, into an angle clockwise from east, kept above -180 and up
// to 180. Heading 90 gives 0, 180 gives 90, 0 gives -90, 270 gives 180, and 300 gives 210, which
// becomes -150.
double editor_arrow_angle(double heading_deg) {
  double a = std::fmod(heading_deg - 90.0, 360.0);
  if (a < 0) a += 360.0;
  if (a > 180) a -= 360.0;
  return a;
}

// The outline in the arrow's own frame: the tail at (0, 0), y along the arrow and x across it. For
// a length of 2400 the shaft is 600 wide and 1600 long, and the head is 800 long and 1600 wide
// with its tip at (0, 2400). The tip is included in the length. The eighth point repeats the first
// and closes the outline.
std::vector<MapXY> editor_arrow_points(double length) {
  const double half_leg = length / 8, head = length / 3, leg = length - head, half_head = length / 3;
  return {{half_leg, 0},   {half_leg, leg},   {half_head, leg}, {0, length},
          {-half_head, leg}, {-half_leg, leg}, {-half_leg, 0},   {half_leg, 0}};
}

// ---- registration

namespace {

namespace t = mcp::types;

constexpr const char* kLayers = "\"Red\", \"Blue\", \"Neutral\", \"Common\" or \"Author\" (exactly so written)";

// The names are written out by hand, while _resolve_color looks them up in icons::NAMED_COLORS().
// A colour added to that table has to be added here for callers to learn of it.
constexpr const char* kColours =
    "color: {r, g, b, a}, each a whole number 0-255 (a 255 opaque, 0 transparent). color_name: one of red, blue, "
    "green, yellow, orange, white, black, magenta, cyan; when both are given, color wins (with a warning).";

constexpr const char* kPositions =
    "Positions take any of four forms: {lat_lon: {lat, lon}}, {xy: {x, y}}, flat {lat, lon} or flat {x, y} "
    "(map metres, x north, y east).";

// Written out by hand as well; what is accepted is decided by icons::LINE_STYLES() in
// _resolve_line_style.
constexpr const char* kStyles =
    "line_style: solid (default), dot, dash, cross, square, triangle, wirefence, dot2, solid2, dotdash, strongpoint, "
    "boundry1 to boundry5 (spelt as the game spells them), any case.";

// The most segments a rounded end of an oblong takes: the top of its row in the table of tool arguments.
json most_segments() {
  // The limit is taken from the table so that the registered type cannot drift from it. The
  // description of the oblong tool, though, states the range in its own words and has to be
  // changed by hand. If the row is gone, registration stops with the error below.
  for (const auto& [path, arg] : *tool_kinds::tool_rows("add_drawing_oblong"))
    if (path == "resolution") return *arg.kind.hi;
  throw std::logic_error("the table of tool arguments has no row for add_drawing_oblong's resolution");
}

// Puts the common part of the descriptions after a tool's own text. styled and filled should match
// what the tool passes to resolve_common, so that no argument is described that it does not take.
// The icon and text box tools build their texts themselves.
std::string with_vocabulary(std::string head, bool styled, bool filled) {
  head += "\n\nlayer: " + std::string(kLayers) + ".\n" + kPositions + "\n" + kColours;
  if (filled) head += " fill and fill_name colour the inside the same way.";
  if (styled) head += "\nline_thickness: the outline's width in pixels, 0-100.\n" + std::string(kStyles);
  head += "\nname: the label in the Mission Editor's drawing list.\n\nReturns drawing_index (the new drawing's "
          "place in its layer), layer, primitive_type, anchor_position {lat, lon}, color, the shape's own values "
          "and warnings.";
  return head;
}

const char* const kListDrawings =
    "List the map drawings of a mission's F10 drawing layers.\n\n"
    "layer: \"Red\", \"Blue\", \"Neutral\", \"Common\" or \"Author\", exactly so written; none (the default) "
    "returns all five layers.\n\n"
    "Returns layers, mapping each layer name to drawing summaries with index, primitive_type, name and "
    "anchor_position {lat, lon}; the index is what remove_drawing takes. total_drawing_count counts the drawings "
    "of all returned layers combined.";

const char* const kRemoveDrawing =
    "Remove one drawing from a layer by 0-based index.\n\n"
    "Drawings at higher indices then shift down by one, so call list_drawings to confirm the current indices "
    "before removing.\n\n"
    "Returns removed_layer, removed_index, removed_primitive_type, remaining_in_layer and renumbered: true when "
    "drawings followed the removed one and each moved down by one, false when the last drawing was removed.";

const char* const kClearLayer =
    "Remove all drawings of one layer; the other layers are unaffected.\n\n"
    "layer: \"Red\", \"Blue\", \"Neutral\", \"Common\" or \"Author\".\n\n"
    "Returns cleared_layer and drawings_removed, which is 0 when the layer was already empty (no error).";

std::string icon_doc() {
  std::string s =
      "Place a NATO unit-symbol icon on the F10 map.\n\nicon: one of the icons of the Mission Editor's drawing "
      "panel, by file name (each followed by the editor's name for it):\n";
  // Both lists come from the same tables that _resolve_icon searches, so the description follows
  // them when an icon is added.
  for (const auto& [file, name] : icons::ICONS()) s += "- " + file + " (" + name + ")\n";
  s += "The editor's name is taken too, in any case. These older names are taken as well, exactly so written: ";
  const IconTables& t = icon_tables();
  bool first = true;
  for (const auto& [old, file] : icons::OLD_ICON_NAMES()) {
    // Names with two meanings are passed over here, since the loop below tells that they are
    // refused and what to give in their place.
    if (t.two_meanings.count(pystr::casefold(old))) continue;
    s += (first ? "" : ", ") + old + " (" + file + ")";
    // Cleared only once a name has been written, so skipped names at the start leave no stray
    // comma.
    first = false;
  }
  s += ".\n";
  for (const auto& [key, meaning] : t.two_meanings) {
    const auto& [old, file] = meaning;
    s += "\"" + old + "\" is refused: it meant the editor's " + t.hint_of.at(file) + " file (" + file +
         ") here, while the editor's " + old + " is " + t.by_name.at(key).first + "; give the file name, or \"" +
         t.hint_of.at(file) + "\".\n";
  }
  s += "Any other icon is refused.\n\nscale: a size multiplier, more than 0 and at most 100 (the Mission Editor's "
       "files give no range and its saved missions hold only 1, so this server chooses 100); 1.0 is the default "
       "size. color: the "
       "tint, default solid red; " +
       std::string(kColours) + "\n" + kPositions +
       "\nname: the label in the Mission Editor's drawing list.\n\nReturns drawing_index, layer, primitive_type, "
       "anchor_position, color, icon_file, scale and warnings.";
  return s;
}

}  // namespace

void register_(mcp::Server& server, SessionManager& sessions) {
  // The handlers read their arguments with p.at, which throws for a missing key, so each key a
  // handler reads must be among the fields given here. The exception is session_id, which every
  // handler reads though none of these lists holds it.
  auto add = [&](const char* name, std::string description, std::vector<mcp::Field> params, PoolTool fn) {
    add_pool_tool(server, sessions, name, std::move(description), std::move(params), fn);
  };
  const auto position = [](const char* name) { return mcp::required(name, models::PositionType()); };
  const auto layer = mcp::required("layer", t::text());
  // The default is null, which absent() takes as not given. The default colours are therefore
  // chosen in _resolve_color and not by the parameter.
  const auto opt_colour = [](const char* name) { return mcp::with_default(name, t::optional(t::dict()), nullptr); };
  const auto opt_text = [](const char* name) { return mcp::with_default(name, t::optional(t::text()), nullptr); };
  const auto outline = [&](int thick, bool styled) {
    std::vector<mcp::Field> f = {opt_colour("color"), opt_text("color_name")};
    f.push_back(mcp::with_default("line_thickness", t::integer(), thick));
    if (styled) f.push_back(mcp::with_default("line_style", t::text(), "solid"));
    return f;
  };
  // The colour parameters of a filled shape: the area tools take each colour with its name, the arrow and the
  // oblong both objects first.
  const auto colours = [&](bool objects_first) {
    if (objects_first)
      return std::vector<mcp::Field>{opt_colour("color"), opt_colour("fill"), opt_text("color_name"),
                                     opt_text("fill_name")};
    return std::vector<mcp::Field>{opt_colour("color"), opt_text("color_name"), opt_colour("fill"),
                                   opt_text("fill_name")};
  };
  const auto area = [&](int thick, bool objects_first = false) {
    std::vector<mcp::Field> f = colours(objects_first);
    f.push_back(mcp::with_default("line_thickness", t::integer(), thick));
    f.push_back(mcp::with_default("line_style", t::text(), "solid"));
    return f;
  };
  // Takes both lists by value and keeps their order, so the fields of a tool stand in the order in
  // which its lists are joined.
  const auto join = [](std::vector<mcp::Field> a, std::vector<mcp::Field> b) {
    for (auto& f : b) a.push_back(std::move(f));
    return a;
  };
  const auto named = [](const char* d) { return mcp::with_default("name", models::NameType(), d); };
  // The editor's files hold drawings of a few dozen points; a drawing of this many is drawn and saved in well
  // under a second.
  constexpr std::size_t kMostPoints = 5000;
  const auto points = [] {
    return mcp::required("points", list_at_most(models::PositionType(), kMostPoints, "points", "points",
                                                "Nothing was changed."),
                         at_most(kMostPoints, "points"));
  };

  add("list_drawings", kListDrawings, {mcp::with_default("layer", t::optional(t::text()), nullptr)}, list_drawings);
  add("remove_drawing", kRemoveDrawing, {layer, mcp::required("drawing_index", t::integer())}, remove_drawing);
  add("clear_layer", kClearLayer, {layer}, clear_layer);

  add("add_drawing_line_segment",
      with_vocabulary("Draw a straight line between two points on the F10 map.\n\nstart is the first endpoint and "
                      "the drawing's anchor; end the second. Default colour solid red, line_thickness 8. Uses: "
                      "range fans, boundary lines, route legs.",
                      true, false),
      join({layer, position("start"), position("end")}, join(outline(8, true), {named("Line")})), add_line_segment);
  // A lambda and not a single list, because the fields are moved into the server on registration
  // and two tools need them. Both tools thus keep the same parameters, as their shared handler
  // add_line expects.
  const auto line_params = [&] {
    return join({layer, position("anchor"), points()},
                join(outline(8, true), {mcp::with_default("closed", t::boolean(), false), named("Line")}));
  };
  add("add_drawing_line_segments",
      with_vocabulary("Draw a polyline of straight segments on the F10 map.\n\nanchor is the first vertex and also "
                      "the drawing's map anchor; points are the remaining vertices in order and must have at least "
                      "one entry, so that the polyline has at least two vertices. closed connects the last vertex "
                      "back to the anchor, making a closed outline with no fill; for a filled closed shape use "
                      "add_drawing_freeform_polygon. Uses: multi-leg route overlays, range boundary outlines, "
                      "perimeters. The result adds point_count (the vertices, anchor included).",
                      true, false),
      line_params(), add_line_segments);
  add("add_drawing_line_freeform",
      with_vocabulary("Draw a freehand line on the F10 map, which the game renders as a Bezier-like smoothed curve "
                      "rather than hard straight segments: it looks like the polyline for up to three points and "
                      "smoother for longer paths.\n\nanchor is the first control point and the drawing's anchor; "
                      "points are the remaining control points, at least one. closed loops the curve back to the "
                      "anchor. Uses: river outlines, coastlines, natural-looking route curves, engagement-zone "
                      "boundaries that should not look rigid. The result adds point_count.",
                      true, false),
      line_params(), add_line_freeform);

  add("add_drawing_circle",
      with_vocabulary("Draw a filled circle on the F10 map.\n\ncenter: the centre. radius_m: the radius in metres, "
                      "more than 0. The outline defaults to solid red and the fill to transparent red (alpha 60); a "
                      "fill with all four channels 0 gives an outline-only circle. Uses: engagement rings, zone "
                      "pictures, no-fly radii.",
                      true, true),
      join({layer, position("center"), mcp::required("radius_m", t::number())}, join(area(8), {named("Circle")})),
      add_circle);
  add("add_drawing_oval",
      with_vocabulary("Draw a filled oval (ellipse) on the F10 map.\n\nradius_a_m is the semi-major and radius_b_m "
                      "the semi-minor axis in metres, both more than 0. angle_deg turns the major axis clockwise "
                      "from north (0 points it north, 90 east). Outline solid red and fill transparent red by "
                      "default.",
                      true, true),
      join({layer, position("center"), mcp::required("radius_a_m", t::number()),
            mcp::required("radius_b_m", t::number()), mcp::with_default("angle_deg", t::number(), 0)},
           join(area(8), {named("Oval")})),
      add_oval);
  add("add_drawing_rectangle",
      with_vocabulary("Draw a filled rectangle on the F10 map.\n\ncenter: the centre. width_m and height_m in "
                      "metres, more than 0. angle_deg turns it clockwise from north (0 gives sides running "
                      "north-south and east-west, 45 a diamond). Outline solid red and fill transparent red by "
                      "default.",
                      true, true),
      join({layer, position("center"), mcp::required("width_m", t::number()), mcp::required("height_m", t::number()),
            mcp::with_default("angle_deg", t::number(), 0)},
           join(area(8), {named("Rectangle")})),
      add_rectangle);
  add("add_drawing_freeform_polygon",
      with_vocabulary("Draw a filled arbitrary polygon on the F10 map.\n\nanchor is the first vertex and the "
                      "drawing's anchor; points are the remaining vertices in order, at least 2, so that the "
                      "polygon has at least 3 vertices. The polygon closes by itself from the last vertex back to "
                      "the anchor. The result adds point_count.",
                      true, true),
      join({layer, position("anchor"), points()},
           join(area(8), {named("Polygon")})),
      add_freeform_polygon);

  add("add_drawing_arrow",
      with_vocabulary("Draw an arrow on the F10 map.\n\ntail is the arrow's anchor: its tail end, not its tip. "
                      "angle_deg is the direction it points, clockwise from north (0 north, 90 east, 180 south, 270 "
                      "west). length_m is the shaft length in metres, more than 0. The fill colours the arrowhead "
                      "and defaults to solid red like the outline. Note: the default fill is solid, not "
                      "transparent. Uses: ingress arrows, attack and threat axes.",
                      true, true),
      join({layer, position("tail"), mcp::required("angle_deg", t::number()), mcp::required("length_m", t::number())},
           join(area(8, true), {named("Arrow")})),
      add_arrow);
  add("add_drawing_oblong",
      with_vocabulary("Draw a capsule (oblong) shape -- a corridor with two rounded ends.\n\np1 and p2 are the ends "
                      "of the centre line; the corridor runs from p1 to p2. radius_m is the radius of the round "
                      "ends and half the corridor's width, more than 0. resolution is the number of segments of "
                      "each round end, default 20, from 3 to 500; higher is smoother. anchor_position in the answer is "
                      "the computed first outline vertex, not p1, as the file stores the shape.",
                      true, true),
      join({layer, position("p1"), position("p2"), mcp::required("radius_m", t::number())},
           join(area(4, true), {mcp::with_default("resolution", t::at_most(t::integer(), most_segments()), 20),
                                 named("Oblong")})),
      add_oblong);
  // No fill, line_thickness or line_style, in step with add_icon, which asks resolve_common for no
  // fill and no style.
  add("add_drawing_icon", icon_doc(),
      {layer, position("position"), mcp::required("icon", t::text()), mcp::with_default("scale", t::number(), 1.0),
       opt_colour("color"), opt_text("color_name"), named("Icon")},
      add_icon);
  add("add_drawing_text_box",
      "Place a text label with optional background box on the F10 map.\n\ntext must not be empty. color is the "
      "text colour (default solid red) and fill the box background (default transparent red, alpha 60; all four "
      "channels 0 for no background); " +
          std::string(kColours) +
          " fill_name names the background the same way.\nfont_size: in points, more than 0, default 20. font must be "
          "\"DejaVuLGCSansCondensed.ttf\", the font the editor writes on every text box and the only one it offers. "
          "border_thickness: the border width in pixels, default 2. angle_deg: the text's rotation clockwise from "
          "north, default 0.\nlayer: " +
          std::string(kLayers) + ".\n" + kPositions +
          "\nExamples: \"FEBA\", \"CAP STATION ALPHA\", \"SAM THREAT\".\n\nReturns drawing_index, layer, "
          "primitive_type, anchor_position, color, text, font_size, font, angle_deg and warnings.",
      join(join({layer, position("position"), mcp::required("text", t::text())}, colours(true)),
           {mcp::with_default("font_size", t::integer(), 20), mcp::with_default("font", t::text(), ED_TEXT_BOX_FONT),
            mcp::with_default("border_thickness", t::integer(), 2), mcp::with_default("angle_deg", t::number(), 0),
            named("TextBox")}),
      add_text_box);
}

}  // namespace wendral::tools::drawing
