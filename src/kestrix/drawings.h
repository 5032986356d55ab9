// The map drawings of a mission: a view over the mission table's `drawings` (its options and its layers of
// drawing objects), and the operations that add drawings as the Mission Editor stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"

namespace kestrix {

// The eight kinds of drawing, from the stored `primitiveType` and, for polygons, `polygonMode`.
enum class DrawingKind { LineDrawing, Circle, Oval, Rectangle, FreeFormPolygon, Arrow, Icon, TextBox };

// The kind's name: "LineDrawing", "Circle", ... "TextBox".
std::string_view kind_name(DrawingKind kind);

// A colour: red, green, blue and opacity, each 0-255 (a fraction is cut off when written).
struct Rgba {
  double r = 0, g = 0, b = 0, a = 255;
  // "0x" and eight lower-case hexadecimal digits, two per channel in the order r, g, b, a.
  std::string text() const;
};

// How a line drawing joins its points.
enum class LineMode { Segment, Segments, Free };

// A point or an offset of one map, in metres: x north, y east.
struct MapXY {
  double x = 0;
  double y = 0;
};

// A number as the editor writes it: an integer when it is whole, else a real.
Value editor_number(double v);

// One drawing object: the table under a layer's `objects`.
class Drawing {
 public:
  explicit Drawing(TableRef node) : node_(std::move(node)) {}
  const TableRef& node() const { return node_; }
  // The kind, or none for a stored type (or polygon mode) that is none of the eight.
  std::optional<DrawingKind> kind() const;
  // The kind's name, else the stored `primitiveType` as it stands (nil when absent).
  Value primitive_type() const;
  // The anchor (`mapX`, `mapY`), when both are numbers.
  std::optional<MapXY> position() const;
  // The stored `name` (nil when absent).
  Value name() const;
  void set_name(const std::string& name);
  // The stored `points` in ascending key order (entries without numeric x and y skipped).
  std::vector<MapXY> points() const;
  void set_points(const std::vector<MapXY>& points);

 private:
  TableRef node_;
};

// One drawing layer: the table under the drawings' `layers`.
class Layer {
 public:
  explicit Layer(TableRef node) : node_(std::move(node)) {}
  const TableRef& node() const { return node_; }
  // The stored `name`, when it is text.
  std::optional<std::string> name() const;
  // The layer's drawings, by ascending integer key of `objects`.
  std::vector<Drawing> objects() const;
  std::size_t size() const { return objects().size(); }

  // Takes out the drawing at the 0-based place (which must exist); the list is rewritten 1..n.
  Drawing remove(std::size_t index);
  // Empties the list; answers how many drawings it held.
  std::size_t clear();

  // Each builds the drawing with exactly the editor's keys for its kind, appends it last and returns it.
  // Positions are absolute map points; point lists are offsets from the drawing's position.
  Drawing add_line_segment(MapXY start, MapXY end_offset, const Rgba& color, std::int64_t thickness,
                           const std::string& style);
  Drawing add_line_segments(MapXY anchor, const std::vector<MapXY>& offsets, const Rgba& color,
                            std::int64_t thickness, const std::string& style, bool closed);
  Drawing add_line_freeform(MapXY anchor, const std::vector<MapXY>& offsets, const Rgba& color,
                            std::int64_t thickness, const std::string& style, bool closed);
  Drawing add_circle(MapXY center, double radius, const Rgba& color, const Rgba& fill, std::int64_t thickness,
                     const std::string& style);
  Drawing add_oval(MapXY center, double radius1, double radius2, const Rgba& color, const Rgba& fill,
                   std::int64_t thickness, const std::string& style, double angle);
  Drawing add_rectangle(MapXY center, double width, double height, const Rgba& color, const Rgba& fill,
                        std::int64_t thickness, const std::string& style, double angle);
  Drawing add_freeform_polygon(MapXY anchor, const std::vector<MapXY>& offsets, const Rgba& color,
                               const Rgba& fill, std::int64_t thickness, const std::string& style);
  // An arrow at its tail with the stored angle and length; its outline is the caller's.
  Drawing add_arrow(MapXY tail, double angle, double length, const std::vector<MapXY>& outline,
                    const Rgba& color, const Rgba& fill, std::int64_t thickness, const std::string& style);
  // A corridor of radius r between p1 and p2 with round ends of `resolution` segments each, stored as a
  // free polygon at the outline's first vertex (see oblong_outline).
  Drawing add_oblong(MapXY p1, MapXY p2, double radius, const Rgba& color, const Rgba& fill,
                     std::int64_t thickness, const std::string& style, std::int64_t resolution);
  Drawing add_icon(MapXY position, const std::string& file, double scale, const Rgba& color);
  Drawing add_text_box(MapXY position, const std::string& text, const Rgba& color, const Rgba& fill,
                       std::int64_t font_size, const std::string& font, std::int64_t border_thickness, double angle);

 private:
  Drawing append(TableRef object);
  void rewrite(const std::vector<Drawing>& drawings);
  TableRef node_;
};

// The oblong's outline as absolute points: the far end round p2 from its left, the near end round p1
// from its right, and the first point again (2n + 3 points).
// The resolution must be 1 or more.
std::vector<MapXY> oblong_outline(MapXY p1, MapXY p2, double radius, std::int64_t resolution);

// The drawings of a mission. A mission table without `drawings`, or one lacking `options` or `layers`, is
// read with the defaults given (a new mission's drawings table) for what it lacks; the tree gains them
// only through attach(), which every change calls before it changes anything.
class Drawings {
 public:
  Drawings(Mission& mission, TableRef defaults);
  // The layers in ascending key order (entries that are no tables skipped).
  std::vector<Layer> layers() const;
  // The first layer whose name equals the text, or none.
  std::optional<Layer> get_layer_by_name(std::string_view name) const;
  // Puts what was read from the defaults into the mission's tree, so the layers handed out are its own.
  void attach();

 private:
  Mission* mission_;
  TableRef table_;        // the tree's drawings table, or a new one not yet in the tree
  TableRef options_;
  TableRef layers_;
  bool table_held_ = false, options_held_ = false, layers_held_ = false;
};

}  // namespace kestrix
