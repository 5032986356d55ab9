// The map's layers painted, each over the one before, and the units' symbols by kind.
#include <GeographicLib/Geodesic.hpp>

#include <array>
#include <functional>

#include "wendral/mission/maps/coarse_water.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/picture/canvas.h"
#include "wendral/picture/map_furniture.h"
#include "wendral/picture/map_painters.h"
#include "wendral/picture/map_text.h"
#include "wendral/text/pyfmt.h"

namespace wendral::picture::paint {

using kestrix::Table;

void Painter::late_ring(double c, double r, double s, const Colour& side) {
  const double width = std::max(1.5, s / 3.5);
  stamps.lay(cr, "late_ring", side, s, c, r, s * 2 + width, [&](cairo_t* m) {
    cairo_arc(m, 0, 0, s * 2, 0, 2 * M_PI);
    set_colour(m, side);
    cairo_set_line_width(m, width);
    const double dash[] = {s * 0.8, s * 0.55};
    cairo_set_dash(m, dash, 2, 0);
    cairo_stroke(m);
  });
}

// ---- the layers ---------------------------------------------------------------------------------------

namespace {

// The band's rows of ground painted from one answer per pixel, a row at a time: `row` answers water (true), land
// (false) or nothing, which leaves the pixel as it was, for picture row r at map x and each of `ys`.
void paint_ground(cairo_t* cr, const Frame& f, int band_top, int band_bottom,
                  const std::function<std::vector<std::optional<bool>>(int, double, const std::vector<double>&)>& row) {
  const int top = std::max(0, band_top), bottom = std::min(f.height, band_bottom);
  if (top >= bottom) return;
  const Canvas img(CAIRO_FORMAT_ARGB32, f.width, bottom - top);
  cairo_surface_flush(img.surface);
  unsigned char* data = cairo_image_surface_get_data(img.surface);
  const int stride = cairo_image_surface_get_stride(img.surface);
  auto argb = [](const Colour& c) {
    return 0xff000000u | static_cast<std::uint32_t>(std::lround(c.r * 255)) << 16 |
           static_cast<std::uint32_t>(std::lround(c.g * 255)) << 8 | static_cast<std::uint32_t>(std::lround(c.b * 255));
  };
  const std::uint32_t land = argb(LAND), sea = argb(WATER);
  std::vector<double> ys(static_cast<std::size_t>(f.width));
  for (int c = 0; c < f.width; ++c) ys[c] = f.y_min + (c + 0.5) * f.mpp;
  for (int r = top; r < bottom; ++r) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(r - top) * stride);
    const std::vector<std::optional<bool>> wet = row(r, f.x_max - (r + 0.5) * f.mpp, ys);
    for (int c = 0; c < f.width; ++c) pixels[c] = !wet[c] ? 0u : *wet[c] ? sea : land;
  }
  cairo_surface_mark_dirty(img.surface);
  cairo_set_source_surface(cr, img.surface, 0, top);
  cairo_paint(cr);
}

}  // namespace

void Painter::terrain() {
  shoreline_ground(shore);
  if (water.has_pack()) pack_ground(water);
}

void Painter::pack_ground(const terrain_checks::MapWater& water) {
  // The band's rows alone: the pack's reading is most of this layer's time.
  paint_ground(cr, f, band_top, band_bottom,
               [&water](int, double x, const std::vector<double>& ys) { return water.pack_row(x, ys); });
}

namespace {

// The land mask's part of the coarse answer at a picture's pixel centres, read block by block: the projection is
// asked at a lattice of pixels every STEP rows and columns, a pixel's latitude/longitude between them taken by
// linear interpolation (within a tenth of a pixel of the projection's at every scale a picture is drawn at), and a
// block whose four corners fall in one cell of the mask takes that cell's answer whole, so that a picture past the
// shoreline's area reads the mask about once a block where its cells are larger than a block. A block a corner of
// which is off the globe asks the projection pixel by pixel; a pixel past the globe has no answer.
class CoarseGround {
 public:
  static constexpr int STEP = 32;

  CoarseGround(const Frame& f, const kestrix::Projection& projection) : f_(f), projection_(projection) {}

  // The answers along picture row r at the columns `wanted` marks (the others left as they are in `out`).
  void row(int r, const std::vector<char>& wanted, std::vector<std::optional<bool>>& out) {
    const int r0 = r / STEP * STEP;
    if (r0 != row0_) start_row(r0);
    const double v = double(r - r0) / STEP;
    lat_.clear(), lng_.clear(), cols_.clear();
    const int width = static_cast<int>(wanted.size());
    for (int c0 = 0; c0 < width; c0 += STEP) {
      const int c1 = std::min(width, c0 + STEP);
      const std::size_t k = static_cast<std::size_t>(c0 / STEP);
      const Corners q = corners(k);
      for (int c = c0; c < c1; ++c) {
        if (!wanted[c]) continue;
        if (whole_[k]) {
          out[c] = *whole_[k];
        } else if (!q[0] || !q[1] || !q[2] || !q[3]) {
          if (const std::optional<kestrix::LatLng> ll = project(r, c)) add(c, ll->lat, ll->lng);
        } else {
          // Longitudes taken on the first corner's side of the antimeridian before they are weighed.
          auto near = [&](double lng) { return lng - q[0]->lng > 180 ? lng - 360 : lng - q[0]->lng < -180 ? lng + 360 : lng; };
          const double u = double(c - c0) / STEP;
          const double lat_l = q[0]->lat * (1 - v) + q[2]->lat * v, lat_r = q[1]->lat * (1 - v) + q[3]->lat * v;
          const double lng_l = q[0]->lng * (1 - v) + near(q[2]->lng) * v,
                       lng_r = near(q[1]->lng) * (1 - v) + near(q[3]->lng) * v;
          add(c, lat_l + (lat_r - lat_l) * u, lng_l + (lng_r - lng_l) * u);
        }
      }
    }
    water_.resize(cols_.size());
    coarse_water::mask_water_n(lat_.data(), lng_.data(), cols_.size(), water_.data());
    for (std::size_t i = 0; i < cols_.size(); ++i) out[cols_[i]] = water_[i] != 0;
  }

 private:
  using Corners = std::array<std::optional<kestrix::LatLng>, 4>;

  std::optional<kestrix::LatLng> project(int r, int c) const {
    try {
      const kestrix::LatLng ll = projection_.to_latlng(f_.x_max - (r + 0.5) * f_.mpp, f_.y_min + (c + 0.5) * f_.mpp);
      return kestrix::LatLng{ll.lat, coords::wrap_longitude(ll.lng)};
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  std::vector<std::optional<kestrix::LatLng>> lattice_row(int r) const {
    std::vector<std::optional<kestrix::LatLng>> row(static_cast<std::size_t>(f_.width / STEP + 2));
    for (std::size_t k = 0; k < row.size(); ++k) row[k] = project(r, static_cast<int>(k) * STEP);
    return row;
  }
  Corners corners(std::size_t k) const { return {top_[k], top_[k + 1], bottom_[k], bottom_[k + 1]}; }

  // The lattice rows above and below the blocks from row r0, and each block's answer where one reading gives it.
  void start_row(int r0) {
    row0_ = r0;
    top_ = lattice_row(r0);
    bottom_ = lattice_row(r0 + STEP);
    whole_.assign(top_.size() - 1, std::nullopt);
    for (std::size_t k = 0; k < whole_.size(); ++k) {
      const Corners q = corners(k);
      if (!q[0] || !q[1] || !q[2] || !q[3]) continue;
      double lat0 = 90, lat1 = -90, lon0 = 180, lon1 = -180;
      for (const auto& ll : q)
        lat0 = std::min(lat0, ll->lat), lat1 = std::max(lat1, ll->lat), lon0 = std::min(lon0, ll->lng),
        lon1 = std::max(lon1, ll->lng);
      // A block across the antimeridian is read pixel by pixel.
      if (lon1 - lon0 <= 180) whole_[k] = coarse_water::mask_water_over(lat0, lat1, lon0, lon1);
    }
  }

  void add(int c, double lat, double lng) {
    cols_.push_back(c);
    lat_.push_back(lat);
    lng_.push_back(lng < -180 || lng > 180 ? coords::wrap_longitude(lng) : lng);
  }

  const Frame& f_;
  const kestrix::Projection& projection_;
  int row0_ = -1;
  std::vector<std::optional<kestrix::LatLng>> top_, bottom_;
  std::vector<std::optional<bool>> whole_;
  // The row's pixels read through the mask: their columns and latitudes/longitudes, and the answers.
  std::vector<int> cols_;
  std::vector<double> lat_, lng_;
  std::vector<unsigned char> water_;
};

}  // namespace

void Painter::beyond_shoreline_ground() {
  // Past the shoreline's area the land-and-water answer is the coarse path's, at the pixel's latitude/longitude.
  if (!shore || !map) return;
  if (f.x_min >= shore->x_min() && f.x_max <= shore->x_max() && f.y_min >= shore->y_min() && f.y_max <= shore->y_max())
    return;
  CoarseGround ground(f, *map->projection());
  paint_ground(cr, f, band_top, band_bottom, [&](int r, double x, const std::vector<double>& ys) {
    // A pixel the area's edge crosses takes the answer beyond it too, so that the edge blends in; a pixel past the
    // globe has no side: it keeps the land colour.
    const double d = f.mpp;
    const bool row_inside = x > shore->x_min() + d && x < shore->x_max() - d;
    std::vector<char> wanted(ys.size());
    for (std::size_t k = 0; k < ys.size(); ++k)
      wanted[k] = !(row_inside && ys[k] > shore->y_min() + d && ys[k] < shore->y_max() - d);
    std::vector<std::optional<bool>> out(ys.size());
    ground.row(r, wanted, out);
    return out;
  });
}

void Painter::shoreline_ground(const shoreline::Shoreline* shore) {
  set_colour(cr, LAND);
  cairo_paint(cr);
  if (!shore) return;
  // Below the shoreline's area, so that its edge blends into the ground beyond it.
  beyond_shoreline_ground();
  cairo_save(cr);
  cairo_new_path(cr);
  const double c0 = f.col(shore->y_min()), c1 = f.col(shore->y_max());
  const double r0 = f.row(shore->x_max()), r1 = f.row(shore->x_min());
  cairo_rectangle(cr, c0, r0, c1 - c0, r1 - r0);
  cairo_clip(cr);
  set_colour(cr, WATER);
  cairo_paint(cr);
  cairo_new_path(cr);
  for (const shoreline::Ring& ring : shore->rings()) {
    // A ring wholly beside the picture changes none of its pixels' sides: left out of the path. A ring round
    // the picture (land holding it all) stays.
    MapBox b;
    for (const shoreline::Point& p : ring.points) b.add(p.x, p.y);
    if (b.x_max < f.x_min || b.x_min > f.x_max || b.y_max < f.y_min || b.y_min > f.y_max) continue;
    // Points closer than half a pixel to the last one drawn add nothing to the picture.
    bool first = true;
    double last_c = 0, last_r = 0;
    for (const shoreline::Point& p : ring.points) {
      const double c = f.col(p.y), r = f.row(p.x);
      if (!first && std::fabs(c - last_c) + std::fabs(r - last_r) < 0.5) continue;
      first ? cairo_move_to(cr, c, r) : cairo_line_to(cr, c, r);
      first = false;
      last_c = c, last_r = r;
    }
    cairo_close_path(cr);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  set_colour(cr, LAND);
  cairo_fill_preserve(cr);
  set_colour(cr, SHORE);
  cairo_set_line_width(cr, line_w(0.8));
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Painter::grid() {
  if (!map) return;
  // The latitudes and longitudes the picture spans, from its edges.
  double lat0 = 90, lat1 = -90, lon0 = 180, lon1 = -180;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j) {
      const double x = f.x_min + (f.x_max - f.x_min) * i / 8, y = f.y_min + (f.y_max - f.y_min) * j / 8;
      try {
        auto ll = coords::xy_to_latlon(*map, x, y);
        lat0 = std::min(lat0, ll.lat), lat1 = std::max(lat1, ll.lat);
        lon0 = std::min(lon0, ll.lon), lon1 = std::max(lon1, ll.lon);
      } catch (const std::exception&) {
      }
    }
  if (lat0 > lat1 || lon0 > lon1) return;
  // A step in minutes that gives three to eight lines across the narrower span.
  static const double steps[] = {1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600};
  const double span = std::max(lat1 - lat0, lon1 - lon0) * 60;
  double step = steps[std::size(steps) - 1];
  for (double s : steps)
    if (span / s <= 7) {
      step = s;
      break;
    }
  Text text(cr, grid_font(scale));
  auto name = [step](double deg, bool lat) {
    const double a = std::fabs(deg);
    int d = static_cast<int>(std::floor(a + 1e-9));
    int m = static_cast<int>(std::lround((a - d) * 60));
    if (m == 60) ++d, m = 0;
    char buf[32];
    if (step >= 60 && m == 0)
      std::snprintf(buf, sizeof buf, "%d°%s", d, lat ? (deg < 0 ? "S" : "N") : (deg < 0 ? "W" : "E"));
    else
      std::snprintf(buf, sizeof buf, "%d°%02d′%s", d, m, lat ? (deg < 0 ? "S" : "N") : (deg < 0 ? "W" : "E"));
    return std::string(buf);
  };
  const auto& proj = *map->projection();
  auto line = [&](bool lat, double value) {
    const double from = lat ? lon0 : lat0, to = lat ? lon1 : lat1;
    cairo_new_path(cr);
    bool started = false;
    double first_r = 0;
    for (int k = 0; k <= 32; ++k) {
      const double t = from + (to - from) * k / 32;
      try {
        auto [x, y] = proj.to_xy(lat ? kestrix::LatLng{value, t} : kestrix::LatLng{t, value});
        const double c = f.col(y), r = f.row(x);
        if (!started) first_r = r;
        started ? cairo_line_to(cr, c, r) : cairo_move_to(cr, c, r);
        started = true;
      } catch (const std::exception&) {
      }
    }
    if (!started) return;
    use_line(cr, GRID_LINE, scale);
    cairo_stroke(cr);
    count("grid_lines");
    // The line's name at the picture's left edge (a latitude) or top edge (a longitude).
    const std::string label = name(value, lat);
    auto [tw, th] = text.size(label);
    if (lat) {
      const double r = first_r - th - 1;
      if (r > 0 && r < f.height - th) labels.fixed.push_back({label, 3, r, GRID});
    } else {
      // Where the meridian crosses the top edge.
      try {
        auto [x0, y0] = proj.to_xy(kestrix::LatLng{lat1, value});
        auto [x1, y1] = proj.to_xy(kestrix::LatLng{lat0, value});
        const double c0 = f.col(y0), r0 = f.row(x0), c1 = f.col(y1), r1 = f.row(x1);
        const double t = r1 != r0 ? (0 - r0) / (r1 - r0) : 0;
        const double c = c0 + (c1 - c0) * t + 3;
        if (c > 0 && c < f.width - tw) labels.fixed.push_back({label, c, 2, GRID});
      } catch (const std::exception&) {
      }
    }
  };
  const double d = step / 60;
  for (double v = std::ceil(lat0 / d) * d; v <= lat1; v += d) line(true, v);
  for (double v = std::ceil(lon0 / d) * d; v <= lon1; v += d) line(false, v);
}

void Painter::airfields() {
  const double s = sym();
  for (const kestrix::Airport* a : scene.airfields) {
    const double c = f.col(a->position.y), r = f.row(a->position.x);
    if (!f.holds_px(c, r, s)) continue;
    // Each runway heading once, as a bar through the reference point.
    std::set<int> headings;
    for (const kestrix::Runway& rw : a->runways) headings.insert(((rw.heading() % 180) + 180) % 180);
    const double half = std::max(3.0 * s, 1200.0 / f.mpp);
    cairo_new_path(cr);
    cairo_arc(cr, c, r, s * 1.3, 0, 2 * M_PI);
    use_line(cr, AIRFIELD_RING, scale);
    cairo_stroke(cr);
    for (int h : headings) {
      const double t = h * M_PI / 180;
      cairo_move_to(cr, c - std::sin(t) * half, r + std::cos(t) * half);
      cairo_line_to(cr, c + std::sin(t) * half, r - std::cos(t) * half);
      use_line(cr, RUNWAY_BAR, scale);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      cairo_stroke(cr);
    }
    mark("airfields", around(c, r, s * 1.3));
    if (!a->runways.empty()) mark("runways", around(c, r, s * 1.3), static_cast<std::int64_t>(headings.size()));
    kinds_drawn.insert("airfield");
    labels.reserve(c, r, s * 1.3);
    if (on("labels")) labels.wish({2, a->name, c, r, s * 1.6, AIRFIELD, false});
  }
}

void Painter::zones() {
  for (const SceneZone& z : scene.zones) {
    const bool on_map = z.quad ? std::all_of(z.vertices.begin(), z.vertices.end(),
                                             [&](const auto& v) { return scene.on_map(v.first, v.second); })
                               : scene.on_map(z.x - z.radius, z.y - z.radius) &&
                                     scene.on_map(z.x + z.radius, z.y + z.radius);
    if (!on_map) {
      ++left_out["zones_outside_area"];
      continue;
    }
    cairo_new_path(cr);
    double c = f.col(z.y), r = f.row(z.x);
    if (z.quad) {
      double xs = 0, ys = 0;
      for (std::size_t i = 0; i < z.vertices.size(); ++i) {
        const auto& [x, y] = z.vertices[i];
        i ? cairo_line_to(cr, f.col(y), f.row(x)) : cairo_move_to(cr, f.col(y), f.row(x));
        xs += x, ys += y;
      }
      cairo_close_path(cr);
      c = f.col(ys / z.vertices.size()), r = f.row(xs / z.vertices.size());
      MapBox b;
      for (const auto& [x, y] : z.vertices) b.add(x, y);
      if (!f.meets(b)) {
        cairo_new_path(cr);
        ++left_out["zones_outside_area"];
        continue;
      }
    } else {
      if (!f.holds(z.x, z.y, z.radius)) {
        ++left_out["zones_outside_area"];
        continue;
      }
      cairo_arc(cr, c, r, std::max(z.radius / f.mpp, 2.0), 0, 2 * M_PI);
    }
    // In the zone's own colour. A fill, at its stored opacity, only for a zone small beside the picture, so that
    // zones larger than the area do not tint it; a dark edge under the line, so that a light zone shows on land.
    const Colour colour{z.colour[0], z.colour[1], z.colour[2]};
    double extent = z.radius;
    for (const auto& [x, y] : z.vertices) extent = std::max(extent, std::hypot(x - z.x, y - z.y));
    if (extent / f.mpp <= std::max(f.width, f.height) / 4.0) {
      set_colour(cr, colour, z.colour[3]);
      cairo_fill_preserve(cr);
    }
    use_line(cr, ZONE_UNDERLINE, scale);
    cairo_stroke_preserve(cr);
    use_line(cr, ZONE_LINE, scale, &colour);
    double x0, y0, x1, y1;
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    cairo_stroke(cr);
    mark("zones", {x0, y0, x1, y1});
    kinds_drawn.insert("zone");
    // Its name in its colour, or in ink where that colour is too light to read on the land.
    const bool light = 0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b > 0.6;
    if (on("labels") && !z.name.empty()) labels.wish({3, z.name, c, r, 2, light ? INK : colour, false});
  }
}

void Painter::threat_rings() {
  for (const SceneGroup& g : scene.groups) {
    if (g.threat_range_m <= 0 || g.kind != "sam") continue;
    if (!f.holds(g.threat_x, g.threat_y, g.threat_range_m)) continue;
    // A ring round the whole picture has no edge in it: its tint would only change the ground's colour.
    bool around = true;
    for (double x : {f.x_min, f.x_max})
      for (double y : {f.y_min, f.y_max})
        around = around && std::hypot(x - g.threat_x, y - g.threat_y) < g.threat_range_m;
    if (around) {
      ++left_out["threat_rings_around_area"];
      continue;
    }
    cairo_new_path(cr);
    bool geodesic = false;
    if (map) {
      // The ring as the ground distance it is: points a geodesic's length from the unit, every 5 degrees.
      try {
        const auto centre = coords::xy_to_latlon(*map, g.threat_x, g.threat_y);
        const auto& geod = GeographicLib::Geodesic::WGS84();
        for (int a = 0; a <= 360; a += 5) {
          double lat = 0, lon = 0;
          geod.Direct(centre.lat, centre.lon, a, g.threat_range_m, lat, lon);
          auto [x, y] = map->projection()->to_xy({lat, lon});
          a ? cairo_line_to(cr, f.col(y), f.row(x)) : cairo_move_to(cr, f.col(y), f.row(x));
        }
        cairo_close_path(cr);
        geodesic = true;
      } catch (const std::exception&) {
        cairo_new_path(cr);
      }
    }
    if (!geodesic)
      cairo_arc(cr, f.col(g.threat_y), f.row(g.threat_x), g.threat_range_m / f.mpp, 0, 2 * M_PI);
    const Colour& side = side_colour(g.side);
    use_fill(cr, THREAT_RING_FILL, &side);
    cairo_fill_preserve(cr);
    use_line(cr, THREAT_RING_LINE, scale, &side);
    double x0, y0, x1, y1;
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    mark("threat_rings", {x0, y0, x1, y1});
    kinds_drawn.insert("threat_ring");
  }
}

void Painter::waypoint_mark(const std::string& kind, double c, double r, double s, const Colour& side) {
  if (kind == "orbit") {
    const double a = s * 1.6, width = line_w(1.2);
    stamps.lay(cr, kind, side, s, c, r, a * 1.1 + width, [&](cairo_t* m) {
      cairo_arc(m, -a * 0.5, 0, a * 0.6, M_PI / 2, 3 * M_PI / 2);
      cairo_arc(m, a * 0.5, 0, a * 0.6, 3 * M_PI / 2, M_PI / 2);
      cairo_close_path(m);
      set_colour(m, side);
      cairo_set_line_width(m, width);
      cairo_stroke(m);
    });
    return;
  }
  const double width = line_w(1.5);
  stamps.lay(cr, kind, side, s, c, r, s * 1.6 + width, [&](cairo_t* m) {
    if (kind == "take_off") {
      cairo_move_to(m, 0, -s * 1.3);
      cairo_line_to(m, s * 1.1, s * 0.7);
      cairo_line_to(m, -s * 1.1, s * 0.7);
      cairo_close_path(m);
    } else if (kind == "landing") {
      cairo_rectangle(m, -s, -s, 2 * s, 2 * s);
    } else {
      cairo_arc(m, 0, 0, s * 0.55, 0, 2 * M_PI);
    }
    set_colour(m, WHITE);
    cairo_fill_preserve(m);
    set_colour(m, side);
    cairo_set_line_width(m, width);
    cairo_stroke(m);
  });
}

void Painter::routes() {
  const double s = sym();
  for (const SceneGroup& g : scene.groups) {
    if (g.route.empty()) continue;  // a static has none
    if (focused() && g.id != req.area.group_id) continue;
    const Colour& side = side_colour(g.side);
    bool any = false;
    int points = 0;
    cairo_new_path(cr);
    for (const SceneWaypoint& w : g.route) {
      if (!scene.on_map(w.x, w.y)) continue;
      const double c = f.col(w.y), r = f.row(w.x);
      cairo_line_to(cr, c, r);
      ++points;
      if (f.holds_px(c, r)) any = true;
    }
    if (!any) {
      MapBox b = group_box(g);
      any = !(b.x_max < f.x_min || b.x_min > f.x_max || b.y_max < f.y_min || b.y_min > f.y_max);
    }
    if (!any) {
      cairo_new_path(cr);
      continue;
    }
    if (points > 1) {
      use_line(cr, ROUTE_LINE, scale, &side);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      double x0, y0, x1, y1;
      cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
      cairo_stroke(cr);
      mark("routes", {x0, y0, x1, y1});
      sides_drawn.insert(g.side);
    }
    cairo_new_path(cr);
    for (std::size_t i = 0; i < g.route.size(); ++i) {
      const SceneWaypoint& w = g.route[i];
      if (!scene.on_map(w.x, w.y)) {
        ++left_out["waypoints_off_map"];
        continue;
      }
      const double c = f.col(w.y), r = f.row(w.x);
      if (!f.holds_px(c, r)) continue;
      const char* kind = w.take_off ? "take_off" : w.landing ? "landing" : "waypoint";
      waypoint_mark(kind, c, r, s, side);
      if (w.take_off || w.landing) kinds_drawn.insert(kind);
      if (w.orbit) {
        waypoint_mark("orbit", c, r, s, side);
        kinds_drawn.insert("orbit");
      }
      mark("waypoints", around(c, r, 0));
      int number = static_cast<int>(i);
      if (numbered_group(g)) {
        auto it = req.waypoint_numbers.find(static_cast<int>(i));
        if (it != req.waypoint_numbers.end()) number = it->second;
      }
      // Clear of the unit or airfield symbol a waypoint often stands on (reserved to s * 1.3 about it).
      labels.wish({0, std::to_string(number), c, r, s * 1.5, side, true});
    }
  }
}

void Painter::groups() {
  const double s = sym();
  for (std::size_t i = 0; i < scene.groups.size(); ++i) {
    const SceneGroup& g = scene.groups[i];
    const Colour& side = side_colour(g.side);
    bool any = false;
    for (const SceneUnit& u : g.units) {
      const double c = f.col(u.y), r = f.row(u.x);
      if (!f.holds_px(c, r, s)) continue;
      if (g.late_activation) late_ring(c, r, s, side);
      draw_symbol(cr, u.kind, c, r, s, u.heading, side);
      kinds_drawn.insert(u.kind);
      labels.reserve(c, r, s * (g.late_activation ? 2.2 : 1.2));
      mark("units", around(c, r, 0), 1, static_cast<std::int64_t>(i));
      any = true;
    }
    if (!any) {
      if (!g.units.empty()) ++left_out["groups_outside_area"];
      continue;
    }
    if (g.late_activation) count("late_activation_groups");
    if (g.late_activation) kinds_drawn.insert("late_activation");
    sides_drawn.insert(g.side);
    const SceneUnit& lead = g.units.front();
    if (on("labels") && !g.name.empty())
      labels.wish({1, g.name, f.col(lead.y), f.row(lead.x), s * (g.late_activation ? 2.4 : 1.5), side, true});
  }
}

void Painter::bullseyes() {
  const double s = sym();
  std::vector<std::pair<std::vector<std::string>, std::pair<double, double>>> points;  // sides, pixel
  for (const auto& [side, xy] : scene.bullseyes) {
    const double c = f.col(xy.second), r = f.row(xy.first);
    // A side's whole-mission picture points to its own bullseye where the frame leaves it out.
    const bool own = req.area.kind == Area::Kind::Mission && req.coalition != "all";
    const Rect clear = clear_strip();
    if (own && scene.on_map(xy.first, xy.second) && !(c >= clear.x0 && c <= clear.x1 && r >= clear.y0 && r <= clear.y1)) {
      bullseye_at_edge(side, c, r);
      continue;
    }
    if (!f.holds_px(c, r)) {
      ++left_out["bullseyes_outside_area"];
      continue;
    }
    auto same = std::find_if(points.begin(), points.end(), [&](const auto& p) {
      return std::hypot(p.second.first - c, p.second.second - r) < s * 0.6;
    });
    if (same == points.end())
      points.push_back({{side}, {c, r}});
    else
      same->first.push_back(side);
  }
  for (const auto& [sides, px] : points) {
    const auto [c, r] = px;
    const double rings[] = {2.2, 1.4, 0.6};
    for (std::size_t i = 0; i < std::size(rings); ++i) {
      cairo_new_path(cr);
      cairo_arc(cr, c, r, s * rings[i], 0, 2 * M_PI);
      set_colour(cr, side_colour(sides[i % sides.size()]));
      cairo_set_line_width(cr, line_w(1.5));
      cairo_stroke(cr);
    }
    cairo_move_to(cr, c - s * 2.8, r);
    cairo_line_to(cr, c + s * 2.8, r);
    cairo_move_to(cr, c, r - s * 2.8);
    cairo_line_to(cr, c, r + s * 2.8);
    set_colour(cr, side_colour(sides.front()));
    cairo_set_line_width(cr, line_w(1));
    cairo_stroke(cr);
    labels.reserve(c, r, s * 2.2);
    mark("bullseyes", around(c, r, 0), static_cast<std::int64_t>(sides.size()));
    kinds_drawn.insert("bullseye");
    if (on("labels"))
      labels.wish({1, bullseye_label(sides), c, r, s * 2.4, sides.size() == 1 ? side_colour(sides[0]) : INK,
                   false});
  }
}

Rect Painter::clear_strip() const {
  const BoxSizes sizes(cr, scale);
  const double room = 1.5 * sym();
  return {room, sizes.top_band() + room, f.width - room, f.height - sizes.bottom_band(legend_rows_ahead(scene, layers).size()) - room};
}

void Painter::bullseye_at_edge(const std::string& side, double c, double r) {
  // Where the line from the picture's middle to the bullseye leaves the strip the boxes leave clear, the arrowhead's
  // length in from its edges so that the whole marker shows.
  const double s = sym(), reach = 3.4 * s;
  Rect strip = clear_strip();
  strip = {strip.x0 + reach, strip.y0 + reach, strip.x1 - reach, strip.y1 - reach};
  const double mc = (strip.x0 + strip.x1) / 2, mr = (strip.y0 + strip.y1) / 2, dc = c - mc, dr = r - mr;
  double t = 1;
  if (dc != 0) t = std::min(t, ((dc > 0 ? strip.x1 : strip.x0) - mc) / dc);
  if (dr != 0) t = std::min(t, ((dr > 0 ? strip.y1 : strip.y0) - mr) / dr);
  const double ec = mc + dc * t, er = mr + dr * t, x = f.x_max - er * f.mpp, y = f.y_min + ec * f.mpp;
  const double bx = f.x_max - r * f.mpp, by = f.y_min + c * f.mpp;
  // Its bearing and distance from the marker: true, over the ground, where the map's projection gives them.
  double bearing = std::atan2(by - y, bx - x) * 180 / M_PI, metres = std::hypot(bx - x, by - y);
  if (map) {
    try {
      const auto from = coords::xy_to_latlon(*map, x, y), to = coords::xy_to_latlon(*map, bx, by);
      double back = 0;
      GeographicLib::Geodesic::WGS84().Inverse(from.lat, from.lon, to.lat, to.lon, metres, bearing, back);
    } catch (const std::exception&) {
    }
  }
  const long degrees = (std::lround(bearing) % 360 + 360) % 360;
  // An arrowhead at the strip's edge pointing to the bullseye, behind it the bullseye's rings at half size.
  const double turn = std::atan2(dr, dc);
  const Colour& colour = side_colour(side);
  for (const double ring : {1.2, 0.55}) {
    cairo_new_path(cr);
    cairo_arc(cr, ec, er, s * ring, 0, 2 * M_PI);
    set_colour(cr, colour);
    cairo_set_line_width(cr, line_w(1.5));
    cairo_stroke(cr);
  }
  cairo_save(cr);
  cairo_translate(cr, ec, er);
  cairo_rotate(cr, turn);
  cairo_new_path(cr);
  cairo_move_to(cr, reach, 0);
  cairo_line_to(cr, s * 1.5, -s * 1.1);
  cairo_line_to(cr, s * 1.5, s * 1.1);
  cairo_close_path(cr);
  set_colour(cr, colour);
  cairo_fill_preserve(cr);
  cairo_restore(cr);
  outline(cr, line_w(1));
  labels.reserve(ec, er, reach);
  mark("bullseyes", around(ec, er, 0));
  kinds_drawn.insert("bullseye");
  char distance[64];
  std::snprintf(distance, sizeof distance, "%.0f km (%.0f nm)", metres / 1000, metres / 1852);
  char bearing_text[8];
  std::snprintf(bearing_text, sizeof bearing_text, "%03ld", degrees);
  const std::string text = bullseye_label({side}) + " " + bearing_text + "\u00b0, " + distance;
  // Its label before any other: it says where the bullseye is.
  labels.wish({-1, text, ec, er, reach + s * 0.4, colour, false});
  json m = json::object();
  m["side"] = side;
  m["col"] = pyfmt::round(ec, 1);
  m["row"] = pyfmt::round(er, 1);
  m["true_bearing_deg"] = degrees;
  m["distance_m"] = std::lround(metres);
  m["label"] = text;
  bullseye_markers.push_back(std::move(m));
}

std::string Painter::bullseye_label(const std::vector<std::string>& sides) {
  std::string out = pyfmt::and_list(sides);
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out + (sides.size() == 1 ? " bullseye" : " bullseyes");
}

// ---- the mission's drawings ---------------------------------------------------------------------------

namespace {

// A drawing's colour as the file stores it: "0xrrggbbaa".
std::optional<std::array<double, 4>> drawing_colour(const Table& d, const char* key) {
  const kestrix::Value* v = d.find(key);
  if (!v || !v->is_text()) return std::nullopt;
  std::string s = *v->if_text();
  if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) s = s.substr(2);
  if (s.size() != 8 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
  std::array<double, 4> out{};
  for (int i = 0; i < 4; ++i) out[i] = std::stoi(s.substr(i * 2, 2), nullptr, 16) / 255.0;
  return out;
}

// A drawing's line as its file gives it: its colour and opacity, its thickness at the picture's scale and its
// style's dash.
LineStyle drawing_line(const std::array<double, 4>& colour, double thickness, const std::string& style, double scale) {
  const DrawingDash* d = &DRAWING_OTHER_DASH;
  for (const DrawingDash& row : DRAWING_DASHES)
    if (row.style == style) d = &row;
  return {Colour{colour[0], colour[1], colour[2]}, colour[3], std::clamp(thickness / 2.5, 1.0, 8.0) * scale, true, 0,
          d->dash, d->dashes};
}

}  // namespace

void Painter::drawings() {
  for (const SceneDrawing& sd : scene.drawings) {
    const Table& d = *sd.node;
    auto num = [&](const char* k) { return kestrix::as_number(d.find(k)); };
    auto txt = [&](const char* k) {
      const kestrix::Value* v = d.find(k);
      return v && v->is_text() ? *v->if_text() : std::string();
    };
    auto mx = num("mapX"), my = num("mapY");
    if (!mx || !my) continue;
    const std::string type = txt("primitiveType"), mode = txt("polygonMode");
    const auto colour = drawing_colour(d, "colorString").value_or(std::array<double, 4>{0, 0, 0, 1});
    const auto fill = drawing_colour(d, "fillColorString");
    const std::vector<std::pair<double, double>> pts = drawing_points(d);
    // The drawing's extent on the map: its point, its points and the round its shape turns within.
    MapBox extent;
    extent.add(*mx, *my);
    for (const auto& [x, y] : pts) extent.add(x, y);
    const double round = std::max({num("radius").value_or(0), num("r1").value_or(0), num("r2").value_or(0),
                                   std::hypot(num("width").value_or(0), num("height").value_or(0)) / 2});
    if (round > 0) extent.add_circle(*mx, *my, round);
    // On the map: its point and the round about it (a point or radius a file holds as infinite is not), and each
    // of its points.
    const bool on_map =
        scene.on_map(*mx - round, *my - round) && scene.on_map(*mx + round, *my + round) &&
        std::all_of(pts.begin(), pts.end(), [&](const auto& p) { return scene.on_map(p.first, p.second); });
    // Whether the extent, grown by `px` pixels (a text's or a symbol's own size), reaches into the picture.
    auto seen = [&](double px) {
      return on_map && f.col(extent.y_max) >= -px && f.col(extent.y_min) <= f.width + px &&
             f.row(extent.x_min) >= -px && f.row(extent.x_max) <= f.height + px;
    };
    auto outside = [&] {
      ++left_out["drawings_outside_area"];
    };
    if (!seen(std::max(sym(), 4.0 * scale))) {
      outside();
      continue;
    }
    const double c = f.col(*my), r = f.row(*mx);
    const double angle = num("angle").value_or(0) * M_PI / 180;
    cairo_save(cr);
    cairo_new_path(cr);
    bool closed = true;
    if (type == "TextBox") {
      const std::string body = txt("text");
      Text t(cr, text_box_font(num("fontSize").value_or(16), scale));
      auto [tw, th] = t.size(body);
      const double diagonal = std::hypot(tw + 6, th + 4);
      if (!seen(diagonal)) {
        cairo_restore(cr);
        outside();
        continue;
      }
      cairo_translate(cr, c, r);
      cairo_rotate(cr, angle);
      if (fill && (*fill)[3] > 0) {
        cairo_rectangle(cr, -3, -2, tw + 6, th + 4);
        cairo_set_source_rgba(cr, (*fill)[0], (*fill)[1], (*fill)[2], (*fill)[3]);
        cairo_fill(cr);
      }
      t.draw(cr, body, 0, 0, Colour{colour[0], colour[1], colour[2]}, false);
      cairo_restore(cr);
      mark("drawings", around(c, r, diagonal));
      continue;
    }
    if (type == "Icon") {
      const double s = sym();
      cairo_arc(cr, c, r, s, 0, 2 * M_PI);
      cairo_set_source_rgba(cr, colour[0], colour[1], colour[2], std::max(colour[3], 0.6));
      cairo_fill_preserve(cr);
      outline(cr, 1);
      cairo_move_to(cr, c - s * 0.5, r);
      cairo_line_to(cr, c + s * 0.5, r);
      cairo_move_to(cr, c, r - s * 0.5);
      cairo_line_to(cr, c, r + s * 0.5);
      set_colour(cr, WHITE);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
      cairo_restore(cr);
      labels.reserve(c, r, s);
      const std::string name = txt("name");
      if (on("labels") && !name.empty()) labels.wish({4, name, c, r, s * 1.4, INK, false});
      mark("drawings", around(c, r, s));
      continue;
    }
    if (type == "Polygon" && mode == "circle") {
      cairo_arc(cr, c, r, num("radius").value_or(0) / f.mpp, 0, 2 * M_PI);
    } else if (type == "Polygon" && (mode == "oval" || mode == "rect")) {
      cairo_translate(cr, c, r);
      cairo_rotate(cr, angle);
      if (mode == "oval") {
        const double a = num("r2").value_or(0) / f.mpp, b = num("r1").value_or(0) / f.mpp;
        if (a > 0 && b > 0) {
          cairo_scale(cr, a, b);
          cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
          cairo_identity_matrix(cr);
        }
      } else {
        const double w = num("width").value_or(0) / f.mpp, h = num("height").value_or(0) / f.mpp;
        cairo_rectangle(cr, -w / 2, -h / 2, w, h);
        cairo_identity_matrix(cr);
      }
    } else {
      for (std::size_t i = 0; i < pts.size(); ++i)
        i ? cairo_line_to(cr, f.col(pts[i].second), f.row(pts[i].first))
          : cairo_move_to(cr, f.col(pts[i].second), f.row(pts[i].first));
      closed = type == "Polygon" || (type == "Line" && d.find("closed") && d.find("closed")->if_boolean() &&
                                     *d.find("closed")->if_boolean());
      if (closed) cairo_close_path(cr);
    }
    if (closed && fill && (*fill)[3] > 0) {
      use_fill(cr, FillStyle{Colour{(*fill)[0], (*fill)[1], (*fill)[2]}, (*fill)[3]});
      cairo_fill_preserve(cr);
    }
    use_line(cr, drawing_line(colour, num("thickness").value_or(4), txt("style"), scale), scale);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    double x0, y0, x1, y1;
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    cairo_stroke(cr);
    cairo_restore(cr);
    mark("drawings", {x0, y0, x1, y1});
  }
}

}  // namespace wendral::picture::paint
