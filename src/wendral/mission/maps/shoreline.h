// Each theatre's shipped shoreline (data/shorelines/<theatre>.bin, from the GSHHG shorelines): closed rings in the
// map's metres, and the land-or-water answer and the distance to the nearest shore at a point of the map. The
// map pictures draw these rings and the land and water checks read them where no terrain pack is installed,
// so that both agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendral::shoreline {

// A point of the map: x north, y east, in metres.
struct Point {
  double x = 0;
  double y = 0;
};

// One closed ring (its last point is its first). Level: 1 land, 2 lake, 3 island in a lake, 4 pond in such an
// island; a ring closed along the covered area's edge outlines land and is level 1. Land is inside an odd number
// of rings (fill them even-odd). A ring closed along the area's edge may join a sea's shore and a lake's cut by
// the edge: the runs give the level of the edges that are not of the ring's (edge k runs from point k to k + 1).
struct Run {
  std::size_t first = 0, count = 0;
  int level = 1;
};
struct Ring {
  int level = 1;
  std::vector<Point> points;
  std::vector<Run> runs = {};
};

// The nearest shore within the band asked for its kind: its distance and whether it is an inland sea's, a lake's
// shore cut by the area's edge (a run of level 2 and up; the Caspian's) or the shore of an island in such a lake,
// rather than a sea's or a lake the area holds whole (and its islands').
struct Shore {
  double distance_m = 0;
  bool lake = false;
};

// The index's bands of x (for the side of a point) and square cells (for the distance to the shore), in metres.
inline constexpr double BAND_M = 1000.0;
inline constexpr double CELL_M = 5000.0;

class Shoreline {
 public:
  Shoreline(std::string theatre, std::string source, double x_min, double x_max, double y_min, double y_max,
            std::vector<Ring> rings);

  const std::string& theatre() const { return theatre_; }
  // Where the rings come from (the GSHHG, GMT and PROJ versions).
  const std::string& source() const { return source_; }
  const std::vector<Ring>& rings() const { return rings_; }
  // The area the rings cover: the theatre's map area widened by the off-map margin.
  double x_min() const { return x_min_; }
  double x_max() const { return x_max_; }
  double y_min() const { return y_min_; }
  double y_max() const { return y_max_; }
  bool covers(double x, double y) const;

  // Water (sea, a lake, a pond) or land at a covered point; a point outside the area reads as nothing.
  std::optional<bool> is_water(double x, double y) const;
  // The distance to the nearest shoreline when it is at most within_m, else nothing. The covered area's edge,
  // along which the rings are closed, is no shoreline.
  std::optional<double> distance_to_shore(double x, double y, double within_m) const;
  // The nearest shore within sea_m of a sea's shore (or a lake's the area holds whole) or lake_m of an inland
  // sea's, else nothing.
  std::optional<Shore> shore_within(double x, double y, double sea_m, double lake_m) const;

 private:
  struct Edge {
    double ax, ay, bx, by;
    bool lake;
  };

  // Whether the water round a point of an island in a lake is an inland sea's, by the ring levels of the edges.
  bool lake_round(const Point& p, const std::vector<int>& ring_level) const;

  std::string theatre_, source_;
  double x_min_, x_max_, y_min_, y_max_;
  std::vector<Ring> rings_;
  // Edge ids grouped by slot in one flat list: slot k's ids run from starts[k] to starts[k + 1].
  struct Slots {
    std::vector<std::uint32_t> starts, ids;
    struct Span {
      const std::uint32_t *first, *last;
      const std::uint32_t* begin() const { return first; }
      const std::uint32_t* end() const { return last; }
    };
    Span operator[](std::size_t k) const { return {ids.data() + starts[k], ids.data() + starts[k + 1]}; }
  };
  // The cells of one row, by column.
  const Slots& row(std::size_t r) const;

  std::vector<Edge> edges_;
  // Edges by band of x (every edge whose x span meets the band), for the crossing count of an eastward ray.
  std::size_t band_count_ = 0;
  Slots bands_;
  // Shore edges by square cell (row by x, column by y), for the distance: a row is listed on its first question,
  // from the bands its x span meets.
  std::size_t rows_ = 0, cols_ = 0;
  mutable std::vector<Slots> rows_listed_;
  mutable std::unique_ptr<std::once_flag[]> row_once_;
};

// The shipped shoreline of the map a name names (any of the names the mission's theatre goes by), or null when
// none is shipped for it. Read on first use and kept for the process; a damaged file is logged and reads as none.
const Shoreline* of(std::string_view map);

// The shoreline made from a shipped file's bytes; throws std::runtime_error for bytes that do not decode.
Shoreline decode(std::string_view bytes);

}  // namespace wendral::shoreline
