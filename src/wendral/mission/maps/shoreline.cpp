// The shipped shorelines and their point queries; see shoreline.h.
#include "wendral/mission/maps/shoreline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <libdeflate.h>

#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/text/log.h"

namespace wendral::shoreline {
namespace {

// Clamped index of a coordinate in a run of slices of a size from lo.
std::size_t slice(double v, double lo, double size, std::size_t count) {
  const double k = (v - lo) / size;
  if (!(k >= 1)) return 0;
  if (k >= static_cast<double>(count - 1)) return count - 1;
  return static_cast<std::size_t>(k);
}

// Counts per slot (at k + 1) made into the first place of each slot, and room for the ids.
void lay_out(std::vector<std::uint32_t>& starts, std::vector<std::uint32_t>& ids) {
  for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
  ids.resize(starts.back());
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The inflated body's varints.
struct Reader {
  const unsigned char* at;
  const unsigned char* end;
  std::uint64_t next() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at == end) throw std::runtime_error("the rings end inside a number");
      const unsigned char b = *at++;
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    throw std::runtime_error("a number longer than 64 bits");
  }
  std::int64_t signed_next() {
    const std::uint64_t z = next();
    return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
  }
};

// The body's bytes; the packed varints shrink little, so a room of twice the packed size is nearly always enough.
std::string inflate(std::string_view packed) {
  const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!d) throw std::runtime_error("the inflater would not start");
  std::string out;
  for (std::size_t room = 2 * packed.size() + 4096;; room *= 2) {
    out.resize(room);
    std::size_t size = 0;
    const libdeflate_result rc =
        libdeflate_zlib_decompress(d.get(), packed.data(), packed.size(), out.data(), out.size(), &size);
    if (rc == LIBDEFLATE_SUCCESS) {
      out.resize(size);
      return out;
    }
    if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || room > (std::size_t{1} << 30))
      throw std::runtime_error("the rings do not inflate");
  }
}

}  // namespace

Shoreline::Shoreline(std::string theatre, std::string source, double x_min, double x_max, double y_min,
                     double y_max, std::vector<Ring> rings)
    : theatre_(std::move(theatre)), source_(std::move(source)), x_min_(x_min), x_max_(x_max), y_min_(y_min),
      y_max_(y_max), rings_(std::move(rings)) {
  band_count_ = static_cast<std::size_t>(std::ceil((x_max_ - x_min_) / BAND_M)) + 1;
  rows_ = static_cast<std::size_t>(std::ceil((x_max_ - x_min_) / CELL_M)) + 1;
  cols_ = static_cast<std::size_t>(std::ceil((y_max_ - y_min_) / CELL_M)) + 1;
  rows_listed_.resize(rows_);
  row_once_ = std::make_unique<std::once_flag[]>(rows_);
  // The first edge of each ring, and the level of the ring each edge is of.
  std::vector<std::size_t> first_edge;
  std::vector<int> ring_level;
  std::size_t points = 0;
  for (const Ring& ring : rings_) points += ring.points.size();
  edges_.reserve(points);
  ring_level.reserve(points);
  std::vector<int> levels;
  for (const Ring& ring : rings_) {
    first_edge.push_back(edges_.size());
    // Only a run marks an inland sea's shore: a lake the area holds whole is read as the sea's shore is.
    levels.assign(ring.points.size(), 1);
    for (const Run& run : ring.runs)
      for (std::size_t k = run.first; k < run.first + run.count && k < levels.size(); ++k) levels[k] = run.level;
    for (std::size_t k = 1; k < ring.points.size(); ++k) {
      const Point& a = ring.points[k - 1];
      const Point& b = ring.points[k];
      edges_.push_back({a.x, a.y, b.x, b.y, levels[k - 1] >= 2});
      ring_level.push_back(ring.level);
    }
  }
  // Each edge in the bands its x span meets, counted first, then listed in edge order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  spans.reserve(edges_.size());
  bands_.starts.assign(band_count_ + 1, 0);
  for (const Edge& e : edges_) {
    const auto b0 = static_cast<std::uint32_t>(slice(std::min(e.ax, e.bx), x_min_, BAND_M, band_count_));
    const auto b1 = static_cast<std::uint32_t>(slice(std::max(e.ax, e.bx), x_min_, BAND_M, band_count_));
    spans.emplace_back(b0, b1);
    for (std::uint32_t r = b0; r <= b1; ++r) ++bands_.starts[r + 1];
  }
  lay_out(bands_.starts, bands_.ids);
  std::vector<std::uint32_t> next(bands_.starts.begin(), bands_.starts.end() - 1);
  for (std::uint32_t id = 0; id < spans.size(); ++id)
    for (std::uint32_t r = spans[id].first; r <= spans[id].second; ++r) bands_.ids[next[r]++] = id;
  // An island in a lake has the shore of the water round it: an inland sea's where that lake is one.
  for (std::size_t i = 0; i < rings_.size(); ++i) {
    if (rings_[i].level != 3 || rings_[i].points.empty()) continue;
    const std::size_t end = i + 1 < rings_.size() ? first_edge[i + 1] : edges_.size();
    if (lake_round(rings_[i].points.front(), ring_level))
      for (std::size_t id = first_edge[i]; id < end; ++id) edges_[id].lake = true;
  }
}

bool Shoreline::lake_round(const Point& p, const std::vector<int>& ring_level) const {
  // The nearest shore a ray from the point crosses east or west, past every island and pond and along no edge
  // of the area, is the lake's own.
  const bool* nearest = nullptr;
  double best = 0;
  for (std::uint32_t id : bands_[slice(p.x, x_min_, BAND_M, band_count_)]) {
    const Edge& e = edges_[id];
    if (ring_level[id] >= 3 || (e.ax > p.x) == (e.bx > p.x)) continue;
    if ((e.ay == e.by && (e.ay == y_min_ || e.ay == y_max_)) || (e.ax == e.bx && (e.ax == x_min_ || e.ax == x_max_)))
      continue;
    const double d = std::fabs(e.ay + (p.x - e.ax) * (e.by - e.ay) / (e.bx - e.ax) - p.y);
    if (!nearest || d < best) {
      nearest = &e.lake;
      best = d;
    }
  }
  return nearest && *nearest;
}

const Shoreline::Slots& Shoreline::row(std::size_t r) const {
  std::call_once(row_once_[r], [&] {
    // The edges of the bands the row's x span meets, each once in edge order, kept where its box meets the row:
    // every shore edge, not along the area's edge, in the cells of its box (a shore edge is short, the simplified
    // shoreline: listing it in its box's cells is enough).
    const double lo = x_min_ + CELL_M * static_cast<double>(r);
    std::vector<std::uint32_t> near;
    for (std::size_t b = slice(lo - BAND_M, x_min_, BAND_M, band_count_);
         b <= slice(lo + CELL_M + BAND_M, x_min_, BAND_M, band_count_); ++b)
      for (std::uint32_t id : bands_[b]) near.push_back(id);
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    struct Kept {
      std::uint32_t id;
      std::size_t c0, c1;
    };
    std::vector<Kept> kept;
    for (std::uint32_t id : near) {
      const Edge& e = edges_[id];
      if ((e.ax == e.bx && (e.ax == x_min_ || e.ax == x_max_)) || (e.ay == e.by && (e.ay == y_min_ || e.ay == y_max_)))
        continue;
      if (slice(std::min(e.ax, e.bx), x_min_, CELL_M, rows_) > r || slice(std::max(e.ax, e.bx), x_min_, CELL_M, rows_) < r)
        continue;
      kept.push_back({id, slice(std::min(e.ay, e.by), y_min_, CELL_M, cols_), slice(std::max(e.ay, e.by), y_min_, CELL_M, cols_)});
    }
    Slots& cells = rows_listed_[r];
    cells.starts.assign(cols_ + 1, 0);
    for (const Kept& k : kept)
      for (std::size_t c = k.c0; c <= k.c1; ++c) ++cells.starts[c + 1];
    lay_out(cells.starts, cells.ids);
    std::vector<std::uint32_t> next(cells.starts.begin(), cells.starts.end() - 1);
    for (const Kept& k : kept)
      for (std::size_t c = k.c0; c <= k.c1; ++c) cells.ids[next[c]++] = k.id;
  });
  return rows_listed_[r];
}

bool Shoreline::covers(double x, double y) const {
  return x >= x_min_ && x <= x_max_ && y >= y_min_ && y <= y_max_;
}

std::optional<bool> Shoreline::is_water(double x, double y) const {
  if (!covers(x, y)) return std::nullopt;
  // A point on the area's north or east edge is read just inside it: the ray would run along the edge's rings.
  x = std::min(x, x_max_ - 0.5);
  y = std::min(y, y_max_ - 0.5);
  // The rings crossed by the ray from the point eastwards: land is inside an odd number of them.
  bool land = false;
  for (std::uint32_t id : bands_[slice(x, x_min_, BAND_M, band_count_)]) {
    const Edge& e = edges_[id];
    if ((e.ax > x) != (e.bx > x) && e.ay + (x - e.ax) * (e.by - e.ay) / (e.bx - e.ax) > y) land = !land;
  }
  return !land;
}

std::optional<double> Shoreline::distance_to_shore(double x, double y, double within_m) const {
  const auto shore = shore_within(x, y, within_m, within_m);
  if (!shore) return std::nullopt;
  return shore->distance_m;
}

std::optional<Shore> Shoreline::shore_within(double x, double y, double sea_m, double lake_m) const {
  const double within_m = std::max(sea_m, lake_m);
  if (!covers(x, y) || !(sea_m >= 0) || !(lake_m >= 0)) return std::nullopt;
  const std::size_t r0 = slice(x - within_m, x_min_, CELL_M, rows_), r1 = slice(x + within_m, x_min_, CELL_M, rows_);
  const std::size_t c0 = slice(y - within_m, y_min_, CELL_M, cols_), c1 = slice(y + within_m, y_min_, CELL_M, cols_);
  // The nearest shore of either kind within its own band.
  std::optional<Shore> best;
  for (std::size_t r = r0; r <= r1; ++r)
    for (std::size_t c = c0; c <= c1; ++c)
      for (std::uint32_t id : row(r)[c]) {
        const Edge& e = edges_[id];
        const double d = segment_distance(x, y, e.ax, e.ay, e.bx, e.by);
        if (d <= (e.lake ? lake_m : sea_m) && (!best || d < best->distance_m)) best = Shore{d, e.lake};
      }
  return best;
}

Shoreline decode(std::string_view bytes) {
  const auto nl = bytes.find('\n');
  if (nl == std::string_view::npos) throw std::runtime_error("no header line");
  const auto header = nlohmann::json::parse(bytes.substr(0, nl), nullptr, false);
  if (!header.is_object() || !header.contains("AREA") || !header["AREA"].is_object() ||
      !header.value("THEATRE", nlohmann::json()).is_string())
    throw std::runtime_error("a header without THEATRE and AREA");
  const auto& area = header["AREA"];
  for (const char* k : {"x_min", "x_max", "y_min", "y_max"})
    if (!area.value(k, nlohmann::json()).is_number()) throw std::runtime_error("an AREA without its four sides");
  const double x_min = area["x_min"].get<double>(), x_max = area["x_max"].get<double>(),
               y_min = area["y_min"].get<double>(), y_max = area["y_max"].get<double>();
  if (!(x_min < x_max && y_min < y_max) || x_max - x_min > 1e7 || y_max - y_min > 1e7)
    throw std::runtime_error("an AREA that is no rectangle of the map");
  const std::string body = inflate(bytes.substr(nl + 1));
  Reader in{reinterpret_cast<const unsigned char*>(body.data()),
            reinterpret_cast<const unsigned char*>(body.data()) + body.size()};
  std::vector<Ring> rings;
  while (in.at != in.end) {
    Ring ring;
    ring.level = static_cast<int>(in.next());
    const std::uint64_t count = in.next();
    if (count < 4 || count > body.size()) throw std::runtime_error("a ring of " + std::to_string(count) + " points");
    ring.points.reserve(count);
    std::int64_t x = 0, y = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
      x += in.signed_next();
      y += in.signed_next();
      ring.points.push_back({static_cast<double>(x), static_cast<double>(y)});
    }
    if (ring.points.front().x != ring.points.back().x || ring.points.front().y != ring.points.back().y)
      throw std::runtime_error("a ring that is not closed");
    const std::uint64_t runs = in.next();
    if (runs > count) throw std::runtime_error("a ring of " + std::to_string(runs) + " runs");
    for (std::uint64_t k = 0; k < runs; ++k) {
      Run run;
      run.first = static_cast<std::size_t>(in.next());
      run.count = static_cast<std::size_t>(in.next());
      run.level = static_cast<int>(in.next());
      if (run.first + run.count >= count) throw std::runtime_error("a run past its ring's last edge");
      ring.runs.push_back(run);
    }
    rings.push_back(std::move(ring));
  }
  return Shoreline(header["THEATRE"].get<std::string>(), header.value("SOURCE", std::string()), x_min, x_max, y_min,
                   y_max, std::move(rings));
}

const Shoreline* of(std::string_view map) {
  std::optional<std::string> key;
  try {
    key = ed_airfield_data::key(map);
    if (!key) {
      // The name a mission file gives its theatre, where it differs from the catalogue's.
      for (const std::string& name : ed_airfield_data::THEATRES()) {
        const auto& record = ed_airfield_data::unpacked(name);
        if (record.value("miz_theatre", nlohmann::json()) == std::string(map)) key = name;
      }
    }
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!key) return nullptr;
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<Shoreline>> loaded;
  const std::lock_guard<std::mutex> lock(guard);
  auto it = loaded.find(*key);
  if (it == loaded.end()) {
    std::unique_ptr<Shoreline> line;
    if (auto bytes = embedded::find("shorelines/" + *key + ".bin")) {
      try {
        line = std::make_unique<Shoreline>(decode(*bytes));
      } catch (const std::exception& e) {
        log::warning("wendral.shoreline", "The shoreline of {} could not be read ({}); it reads as none.", *key,
                     e.what());
      }
    }
    it = loaded.emplace(*key, std::move(line)).first;
  }
  return it->second.get();
}

}  // namespace wendral::shoreline
