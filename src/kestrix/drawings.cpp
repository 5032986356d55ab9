// The drawings view and the editor's drawing objects.
#include "kestrix/drawings.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace kestrix {

namespace {

// kind_name indexes this array with the numeric value of a DrawingKind, so the order here has to
// follow the enum's values; a kind added or moved there needs the same change here.
constexpr std::string_view KIND_NAMES[] = {"LineDrawing",     "Circle", "Oval", "Rectangle",
                                           "FreeFormPolygon", "Arrow",  "Icon", "TextBox"};

// Accepts both number forms because editor_number stores whole values as integers and the rest as
// reals. A missing key or a value of another type gives nullopt, so a number written as text is
// not converted.
std::optional<double> number_at(const Table& t, std::string_view key) {
  const Value* v = t.find(key);
  if (!v) return std::nullopt;
  if (const auto* i = v->if_integer()) return static_cast<double>(*i);
  if (const auto* d = v->if_real()) return *d;
  return std::nullopt;
}

// The pointer refers to the text inside the table, so it should be used before that entry is
// changed or removed. Null stands for both a missing key and a value that is no text.
const std::string* text_at(const Table& t, std::string_view key) {
  const Value* v = t.find(key);
  return v ? v->if_text() : nullptr;
}

// Builds a list of {x, y} tables in the order given; Drawing::points reads the same shape back. An
// empty vector gives an empty table rather than no table.
TableRef points_table(const std::vector<MapXY>& points) {
  TableRef list = Table::make();
  for (const MapXY& p : points) {
    TableRef entry = Table::make();
    entry->set("x", editor_number(p.x));
    entry->set("y", editor_number(p.y));
    list->push_back(entry);
  }
  return list;
}

// The keys every drawing object starts with.
TableRef object(std::string_view primitive, MapXY at, std::string_view layer, std::string_view placeholder,
                const Rgba& color) {
  TableRef o = Table::make();
  o->set("visible", true);
  o->set("primitiveType", primitive);
  o->set("mapX", editor_number(at.x));
  o->set("mapY", editor_number(at.y));
  o->set("name", placeholder);
  // The layer's name is copied into the object when it is built; nothing in this function ties it
  // to later changes of that name.
  o->set("layerName", layer);
  o->set("colorString", color.text());
  return o;
}

// The mode is the word Drawing::kind later tells polygons apart by, so a new mode needs a branch
// there too, or its objects read back with no kind.
TableRef polygon(std::string_view mode, MapXY at, std::string_view layer, std::string_view placeholder,
                 const Rgba& color, const Rgba& fill, std::int64_t thickness, const std::string& style) {
  TableRef o = object("Polygon", at, layer, placeholder, color);
  o->set("polygonMode", mode);
  o->set("fillColorString", fill.text());
  o->set("thickness", thickness);
  o->set("style", style);
  return o;
}

// The mode is stored but does not affect Drawing::kind, which reports segment, segments and free
// alike as LineDrawing.
TableRef line(std::string_view mode, MapXY at, std::string_view layer, const std::vector<MapXY>& offsets,
              const Rgba& color, std::int64_t thickness, const std::string& style, bool closed) {
  TableRef o = object("Line", at, layer, "Line", color);
  o->set("lineMode", mode);
  o->set("closed", closed);
  o->set("thickness", thickness);
  o->set("style", style);
  o->set("points", points_table(offsets));
  return o;
}

// A shape of two sizes turned by an angle (the oval, the rectangle).
TableRef turned(TableRef o, const char* first, double a, const char* second, double b, double angle) {
  o->set(first, editor_number(a));
  o->set(second, editor_number(b));
  o->set("angle", editor_number(angle));
  return o;
}

// The heading is measured from the x axis towards the y axis: from (0, 0) with distance 10,
// heading 0 gives (10, 0) and heading 90 gives (0, 10), up to rounding.
MapXY step(MapXY from, double heading_deg, double distance) {
  const double a = heading_deg * std::numbers::pi / 180;
  return {from.x + distance * std::cos(a), from.y + distance * std::sin(a)};
}

}  // namespace

std::string_view kind_name(DrawingKind kind) { return KIND_NAMES[static_cast<int>(kind)]; }

// Writes the channels in the order r, g, b, a as two hex digits each, dropping any fraction first:
// 255, 128, 0, 255 becomes "0xff8000ff". That is ten characters and the terminator, which fits the
// buffer.
std::string Rgba::text() const {
  auto byte = [](double c) { return static_cast<unsigned>(static_cast<std::int64_t>(c)) & 0xffu; };
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02x%02x%02x%02x", byte(r), byte(g), byte(b), byte(a));
  return buf;
}

// Whole numbers become integers and everything else stays real: 3.0 is stored as 3, 2.5 as 2.5.
// The limit is 2^53, below which a double holds every whole number exactly, so the cast neither
// overflows nor changes the value. NaN and the infinities stay real.
Value editor_number(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9007199254740992.0)
    return Value(static_cast<std::int64_t>(v));
  return Value(v);
}

// ---- Drawing

std::optional<DrawingKind> Drawing::kind() const {
  // The primitive type settles lines, icons and text boxes by itself; a polygon needs its mode as
  // well. An unknown or missing word in either place gives nullopt instead of a nearest guess.
  const std::string* type = text_at(*node_, "primitiveType");
  if (!type) return std::nullopt;
  if (*type == "Line") return DrawingKind::LineDrawing;
  if (*type == "Icon") return DrawingKind::Icon;
  if (*type == "TextBox") return DrawingKind::TextBox;
  if (*type != "Polygon") return std::nullopt;
  const std::string* mode = text_at(*node_, "polygonMode");
  if (!mode) return std::nullopt;
  if (*mode == "circle") return DrawingKind::Circle;
  if (*mode == "oval") return DrawingKind::Oval;
  if (*mode == "rect") return DrawingKind::Rectangle;
  if (*mode == "free") return DrawingKind::FreeFormPolygon;
  if (*mode == "arrow") return DrawingKind::Arrow;
  return std::nullopt;
}

Value Drawing::primitive_type() const {
  // A recognised object answers with its kind's name, so a Polygon with mode "circle" gives
  // "Circle". Otherwise the stored value comes back as it is, a Polygon of unknown mode giving
  // "Polygon", and a missing one gives a default Value.
  if (auto k = kind()) return Value(kind_name(*k));
  const Value* stored = node_->find("primitiveType");
  return stored ? *stored : Value();
}

std::optional<MapXY> Drawing::position() const {
  auto x = number_at(*node_, "mapX"), y = number_at(*node_, "mapY");
  // One coordinate without the other is no position, so half a pair is not filled up with zero.
  if (!x || !y) return std::nullopt;
  return MapXY{*x, *y};
}

Value Drawing::name() const {
  const Value* v = node_->find("name");
  return v ? *v : Value();
}

void Drawing::set_name(const std::string& name) { node_->set("name", name); }

std::vector<MapXY> Drawing::points() const {
  std::vector<MapXY> out;
  for (const Value& p : _lua_list(node_->find("points"))) {
    const Table* t = p.table();
    // Entries that are no table, or lack a numeric x or y, are skipped. An index into the result
    // may therefore differ from the stored one, and passing the result to set_points drops the
    // skipped entries.
    if (!t) continue;
    auto x = number_at(*t, "x"), y = number_at(*t, "y");
    if (x && y) out.push_back({*x, *y});
  }
  return out;
}

void Drawing::set_points(const std::vector<MapXY>& points) { node_->set("points", points_table(points)); }

// ---- Layer

std::optional<std::string> Layer::name() const {
  const std::string* n = text_at(*node_, "name");
  return n ? std::optional<std::string>(*n) : std::nullopt;
}

std::vector<Drawing> Layer::objects() const {
  std::vector<Drawing> out;
  for (const Value& v : _lua_list(node_->find("objects")))
    if (const TableRef* t = v.if_table()) out.emplace_back(*t);
  return out;
}

// Makes the object list hold exactly these drawings, renumbered without gaps. Integer-keyed
// entries that are no tables are not carried over, since objects() leaves them out and only the
// other keys are saved below.
void Layer::rewrite(const std::vector<Drawing>& drawings) {
  Value* stored = node_->find("objects");
  if (!stored || !stored->is_table()) {
    node_->set("objects", Table::make());
    // Looked up again because the earlier pointer was null or referred to the value just replaced.
    stored = node_->find("objects");
  }
  Table& list = *stored->table();
  // Entries under other keys than integers are no drawings; they stay after the list.
  std::vector<Entry> others;
  // The entries are copied out before the clear, which would otherwise destroy them; that also
  // lets the last loop move from them.
  for (const Entry& e : list)
    if (!e.key.is_integer()) others.push_back(e);
  list.clear();
  for (const Drawing& d : drawings) list.push_back(d.node());
  for (Entry& e : others) list.set(std::move(e.key), std::move(e.value));
}

Drawing Layer::remove(std::size_t index) {
  std::vector<Drawing> drawings = objects();
  // The index counts the drawings as objects() returns them, not the raw table keys. A bad index
  // makes at() throw std::out_of_range here, before the list has been touched.
  Drawing gone = drawings.at(index);
  drawings.erase(drawings.begin() + static_cast<std::ptrdiff_t>(index));
  rewrite(drawings);
  return gone;
}

std::size_t Layer::clear() {
  // Taken first, because the rewrite leaves nothing to count.
  const std::size_t n = size();
  rewrite({});
  return n;
}

Drawing Layer::append(TableRef object) {
  // A list already in the form a rewrite leaves (drawings under 1..n and nothing else) takes the new drawing at
  // its end as the rewrite would, without one: a layer of n drawings is not rebuilt for each one added.
  Value* stored = node_->find("objects");
  if (Table* list = stored ? stored->table() : nullptr) {
    // An empty list passes, as the loop finds nothing against it. A list with keys 1 and 3 fails
    // at the second entry and goes through rewrite, which leaves keys 1, 2 and the new drawing at
    // 3.
    bool plain = true;
    for (std::size_t i = 0; plain && i < list->size(); ++i) {
      const Entry& e = list->entry_at(i);
      const std::int64_t* key = e.key.if_integer();
      plain = key && *key == static_cast<std::int64_t>(i + 1) && e.value.is_table();
    }
    if (plain) {
      list->push_back(Value(object));
      // The reference is moved from only here, after the list has received its own.
      return Drawing(std::move(object));
    }
  }
  std::vector<Drawing> drawings = objects();
  drawings.emplace_back(object);
  rewrite(drawings);
  return Drawing(std::move(object));
}

Drawing Layer::add_line_segment(MapXY start, MapXY end_offset, const Rgba& color, std::int64_t thickness,
                                const std::string& style) {
  // The points are offsets from the start, which is stored as the object's position; hence the
  // first point is (0, 0). A layer without a text name passes an empty layer name.
  return append(line("segment", start, name().value_or(""), {{0, 0}, end_offset}, color, thickness, style, false));
}

Drawing Layer::add_line_segments(MapXY anchor, const std::vector<MapXY>& offsets, const Rgba& color,
                                 std::int64_t thickness, const std::string& style, bool closed) {
  return append(line("segments", anchor, name().value_or(""), offsets, color, thickness, style, closed));
}

Drawing Layer::add_line_freeform(MapXY anchor, const std::vector<MapXY>& offsets, const Rgba& color,
                                 std::int64_t thickness, const std::string& style, bool closed) {
  return append(line("free", anchor, name().value_or(""), offsets, color, thickness, style, closed));
}

Drawing Layer::add_circle(MapXY center, double radius, const Rgba& color, const Rgba& fill, std::int64_t thickness,
                          const std::string& style) {
  TableRef o = polygon("circle", center, name().value_or(""), "Circle", color, fill, thickness, style);
  o->set("radius", editor_number(radius));
  return append(o);
}

Drawing Layer::add_oval(MapXY center, double radius1, double radius2, const Rgba& color, const Rgba& fill,
                        std::int64_t thickness, const std::string& style, double angle) {
  return append(turned(polygon("oval", center, name().value_or(""), "Oval", color, fill, thickness, style), "r1",
                       radius1, "r2", radius2, angle));
}

Drawing Layer::add_rectangle(MapXY center, double width, double height, const Rgba& color, const Rgba& fill,
                             std::int64_t thickness, const std::string& style, double angle) {
  return append(turned(polygon("rect", center, name().value_or(""), "Rectangle", color, fill, thickness, style),
                       "width", width, "height", height, angle));
}

Drawing Layer::add_freeform_polygon(MapXY anchor, const std::vector<MapXY>& offsets, const Rgba& color,
                                    const Rgba& fill, std::int64_t thickness, const std::string& style) {
  TableRef o = polygon("free", anchor, name().value_or(""), "Polygon", color, fill, thickness, style);
  o->set("points", points_table(offsets));
  return append(o);
}

Drawing Layer::add_arrow(MapXY tail, double angle, double length, const std::vector<MapXY>& outline,
                         const Rgba& color, const Rgba& fill, std::int64_t thickness, const std::string& style) {
  // The outline is stored as the caller gives it and is not worked out from angle and length, so
  // the caller has to keep the three in agreement.
  TableRef o = polygon("arrow", tail, name().value_or(""), "Arrow", color, fill, thickness, style);
  o->set("angle", editor_number(angle));
  o->set("length", editor_number(length));
  o->set("points", points_table(outline));
  return append(o);
}

// Traces a half circle around p2, then one around p1, and repeats the first point to close the
// ring; the straight sides are the gaps between the halves. With p1 (0, 0), p2 (100, 0), radius 10
// and resolution 2 the points are (100, -10), (110, 0), (100, 10), (0, 10), (-10, 0), (0, -10) and
// (100, -10) again: 2 * 2 + 3 = 7. Equal centres give a full circle. The resolution divides the
// half turn, so it has to be at least 1.
std::vector<MapXY> oblong_outline(MapXY p1, MapXY p2, double radius, std::int64_t resolution) {
  double h = std::atan2(p2.y - p1.y, p2.x - p1.x) * 180 / std::numbers::pi;
  if (h < 0) h += 360;
  const double turn = 180.0 / static_cast<double>(resolution);
  std::vector<MapXY> out;
  out.reserve(static_cast<std::size_t>(2 * resolution + 3));
  for (std::int64_t i = 0; i <= resolution; ++i) out.push_back(step(p2, h - 90 + static_cast<double>(i) * turn, radius));
  for (std::int64_t i = 0; i <= resolution; ++i) out.push_back(step(p1, h + 90 + static_cast<double>(i) * turn, radius));
  out.push_back(out.front());
  return out;
}

Drawing Layer::add_oblong(MapXY p1, MapXY p2, double radius, const Rgba& color, const Rgba& fill,
                          std::int64_t thickness, const std::string& style, std::int64_t resolution) {
  const std::vector<MapXY> outline = oblong_outline(p1, p2, radius, resolution);
  const MapXY first = outline.front();
  std::vector<MapXY> offsets;
  // The first outline point becomes the anchor, so the offsets begin and end at (0, 0). The result
  // is stored as an ordinary free polygon and reads back as FreeFormPolygon; the two centres and
  // the radius are not kept.
  for (const MapXY& p : outline) offsets.push_back({p.x - first.x, p.y - first.y});
  return add_freeform_polygon(first, offsets, color, fill, thickness, style);
}

Drawing Layer::add_icon(MapXY position, const std::string& file, double scale, const Rgba& color) {
  TableRef o = object("Icon", position, name().value_or(""), "Icon", color);
  o->set("file", file);
  o->set("scale", editor_number(scale));
  o->set("angle", editor_number(0));
  return append(o);
}

Drawing Layer::add_text_box(MapXY position, const std::string& text, const Rgba& color, const Rgba& fill,
                            std::int64_t font_size, const std::string& font, std::int64_t border_thickness,
                            double angle) {
  TableRef o = object("TextBox", position, name().value_or(""), "TextBox", color);
  o->set("fillColorString", fill.text());
  o->set("text", text);
  o->set("fontSize", font_size);
  o->set("font", font);
  o->set("borderThickness", border_thickness);
  o->set("angle", editor_number(angle));
  return append(o);
}

// ---- Drawings

Drawings::Drawings(Mission& mission, TableRef defaults) : mission_(&mission) {
  const Value* stored = mission.mission->find("drawings");
  if (stored && stored->is_table()) {
    table_ = *stored->if_table();
    table_held_ = true;
  } else {
    table_ = Table::make();
  }
  auto part = [&](std::string_view key, TableRef& into, bool& held) {
    const Value* v = table_->find(key);
    if (v && v->is_table()) {
      into = *v->if_table();
      held = true;
      return;
    }
    const Value* d = defaults ? defaults->find(key) : nullptr;
    // The defaults are cloned so that edits made through this view do not reach the caller's
    // table. Without a usable default the part starts empty.
    into = d && d->is_table() ? d->table()->clone() : Table::make();
  };
  // Both calls look into table_, so it has to be set before them.
  part("options", options_, options_held_);
  part("layers", layers_, layers_held_);
}

std::vector<Layer> Drawings::layers() const {
  std::vector<Layer> out;
  const Value list(layers_);
  for (const Value& v : _lua_list(&list))
    if (const TableRef* t = v.if_table()) out.emplace_back(*t);
  return out;
}

std::optional<Layer> Drawings::get_layer_by_name(std::string_view name) const {
  // Layers sharing a name resolve to the first. A layer without a text name matches nothing, not
  // even an empty name.
  for (const Layer& layer : layers())
    if (layer.name() == name) return layer;
  return std::nullopt;
}

// Links the parts that are not yet in the mission table, so changes to a default or newly made
// part show up there only once this has run. Parts already held are left alone, and a second call
// does nothing. A stored value that was no table is replaced.
void Drawings::attach() {
  if (!table_held_) {
    mission_->mission->set("drawings", table_);
    table_held_ = true;
  }
  if (!options_held_) {
    table_->set("options", options_);
    options_held_ = true;
  }
  if (!layers_held_) {
    table_->set("layers", layers_);
    layers_held_ = true;
  }
}

}  // namespace kestrix
