// Map descriptions: PROJ's transverse Mercator, map points, airfields and the library's map package.
#include "kestrix/terrain.h"

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "kestrix/pyreal.h"

namespace kestrix {

namespace {
constexpr double kDeg = M_PI / 180.0;
}

struct Projection::Impl {
  PJ_CONTEXT* ctx = nullptr;
  PJ* pj = nullptr;
  bool quiet = false;
  ~Impl() {
    if (pj) proj_destroy(pj);
    if (ctx) proj_context_destroy(ctx);
  }
};

namespace {
// proj_create hands an operation made from a PROJ string to its object layer, which opens proj.db on the
// context's first use even though a bare operation like ours never reads it (the open costs more than the rest
// of the map's set-up together). Naming an SQLite file system that is never registered makes that open fail at
// once, and PROJ builds the same operation from the same string without the database.
constexpr const char* kNoDatabase = "wendral-no-proj-database";

// Writes PROJ's messages as its own logger does, except while `quiet` (the failed open above is logged).
void log_to_stderr(void* quiet, int /*level*/, const char* message) {
  if (!*static_cast<bool*>(quiet)) std::fprintf(stderr, "%s\n", message);
}
}  // namespace

Projection::Projection(const TransverseMercator& params) : params_(params), impl_(std::make_unique<Impl>()) {
  for (double v : {params.central_meridian, params.false_easting, params.false_northing, params.scale_factor}) {
    if (!std::isfinite(v)) throw std::invalid_argument("a transverse Mercator parameter is not a finite number");
  }
  impl_->ctx = proj_context_create();
  // No database is needed: a bare operation on the WGS84 ellipsoid.
  proj_context_use_proj4_init_rules(impl_->ctx, 0);
  const std::string def = fmt::format("+proj=tmerc +lat_0=0 +lon_0={} +k={} +x_0={} +y_0={} +ellps=WGS84",
                                      python_real_repr(params.central_meridian), python_real_repr(params.scale_factor),
                                      python_real_repr(params.false_easting), python_real_repr(params.false_northing));
  proj_context_set_sqlite3_vfs_name(impl_->ctx, kNoDatabase);
  proj_log_func(impl_->ctx, &impl_->quiet, log_to_stderr);
  impl_->quiet = true;
  impl_->pj = proj_create(impl_->ctx, def.c_str());
  impl_->quiet = false;
  if (!impl_->pj) {
    // A refused projection is made again on an ordinary context, so that PROJ logs and reports it as it always has.
    proj_context_destroy(impl_->ctx);
    impl_->ctx = proj_context_create();
    proj_context_use_proj4_init_rules(impl_->ctx, 0);
    impl_->pj = proj_create(impl_->ctx, def.c_str());
  }
  if (!impl_->pj) {
    throw std::invalid_argument(fmt::format("PROJ does not accept the projection {}: {}", def,
                                            proj_context_errno_string(impl_->ctx, proj_context_errno(impl_->ctx))));
  }
}

Projection::~Projection() = default;

std::pair<double, double> Projection::to_xy(LatLng ll) const {
  if (!std::isfinite(ll.lat) || !std::isfinite(ll.lng) || ll.lat < -90 || ll.lat > 90) {
    throw ProjectionError(fmt::format("latitude {}, longitude {} is not a position on the globe",
                                      python_real_repr(ll.lat), python_real_repr(ll.lng)));
  }
  proj_errno_reset(impl_->pj);
  PJ_COORD out = proj_trans(impl_->pj, PJ_FWD, proj_coord(ll.lng * kDeg, ll.lat * kDeg, 0, 0));
  const double e = out.xy.x, n = out.xy.y;
  if (!std::isfinite(e) || !std::isfinite(n)) {
    throw ProjectionError(fmt::format("latitude {}, longitude {} lies too far from the map's central meridian ({}) "
                                      "to be projected onto the map",
                                      python_real_repr(ll.lat), python_real_repr(ll.lng),
                                      python_real_repr(params_.central_meridian)));
  }
  return {n, e};
}

LatLng Projection::to_latlng(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    throw ProjectionError(fmt::format("map x {}, y {} is not a position on the map", python_real_repr(x),
                                      python_real_repr(y)));
  }
  proj_errno_reset(impl_->pj);
  PJ_COORD out = proj_trans(impl_->pj, PJ_INV, proj_coord(y, x, 0, 0));
  const double lam = out.lp.lam, phi = out.lp.phi;
  if (!std::isfinite(lam) || !std::isfinite(phi)) {
    throw ProjectionError(fmt::format("map x {}, y {} lies off the globe on this map's projection",
                                      python_real_repr(x), python_real_repr(y)));
  }
  return {phi / kDeg, lam / kDeg};
}

Point Point::from_latlng(LatLng ll, std::shared_ptr<const Projection> p) {
  auto [x, y] = p->to_xy(ll);
  return Point(x, y, std::move(p));
}

LatLng Point::latlng() const {
  if (!projection) throw ProjectionError("the point belongs to no map");
  return projection->to_latlng(x, y);
}

bool Airport::set_coalition(std::string_view side) {
  std::string up;
  for (char c : side) up += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  if (up != "BLUE" && up != "RED" && up != "NEUTRAL") return false;
  coalition = up;
  return true;
}

Terrain::Terrain(std::shared_ptr<const TerrainType> type, std::string name, std::shared_ptr<const Projection> projection,
                 Rectangle bounds, std::chrono::seconds utc_offset)
    : type_(std::move(type)), name_(std::move(name)), projection_(std::move(projection)), bounds_(bounds),
      utc_offset_(utc_offset) {
  bullseye_blue = point(0, 0);
  bullseye_red = point(0, 0);
  map_view_.center = point((bounds.top + bounds.bottom) / 2, (bounds.left + bounds.right) / 2);
  map_view_.zoom = 1000000;
}

Airport& Terrain::add_airport(Airport airport) {
  for (auto& a : airports_) {
    if (a->name == airport.name) {
      *a = std::move(airport);
      return *a;
    }
  }
  airports_.push_back(std::make_unique<Airport>(std::move(airport)));
  return *airports_.back();
}

Airport* Terrain::airport_by_id(std::int64_t id) const {
  for (auto& a : airports_) {
    if (a->id == id) return a.get();
  }
  return nullptr;
}

Airport* Terrain::airport(std::string_view name) const {
  for (auto& a : airports_) {
    if (a->name == name) return a.get();
  }
  return nullptr;
}

std::shared_ptr<Terrain> make_terrain(const std::shared_ptr<const TerrainType>& type) {
  if (!type || !type->factory) throw std::logic_error("a map type without a way to make its instances");
  return type->factory(type);
}

namespace {
struct Package {
  std::mutex mutex;
  std::function<std::vector<MapTypeEntry>()> source;
  std::optional<std::vector<MapTypeEntry>> entries;
};
// Made on first use, so a source installed while the program starts finds it ready.
Package& package() {
  static Package p;
  return p;
}
const std::vector<MapTypeEntry> kNoPackage;
}  // namespace

void set_map_package_source(std::function<std::vector<MapTypeEntry>()> source) {
  Package& p = package();
  std::lock_guard lock(p.mutex);
  p.source = std::move(source);
  p.entries.reset();
}

const std::vector<MapTypeEntry>& map_package() {
  Package& p = package();
  std::lock_guard lock(p.mutex);
  if (!p.entries) {
    if (!p.source) return kNoPackage;
    std::vector<MapTypeEntry> entries = p.source();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    p.entries = std::move(entries);
  }
  return *p.entries;
}

std::shared_ptr<const TerrainType> map_type(std::string_view name) {
  for (const auto& e : map_package()) {
    if (e.name == name) return e.type;
  }
  return nullptr;
}

}  // namespace kestrix
