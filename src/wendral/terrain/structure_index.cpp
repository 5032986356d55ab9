// The structures file reader and the structure proximity queries.
#include "wendral/terrain/structure_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <system_error>

#include "wendral/terrain/scenery_grid.h"
#include "wendral/terrain/store_caches.h"
#include "wendral/text/pystr.h"

namespace wendral::terrain_data {

namespace {

// Reads a map's structures file, checks it against the terrain grid and answers which structures
// lie near a point. The constructor validates the head, then read_tables copies the types and the
// large list into memory, while bucket offsets and point records stay in the mapping and are
// decoded during each query. Both queries walk the buckets through visit_window and choose from
// the records it hands them. get_structure_index keeps the results in a process-wide cache by map
// name and reads a file again when a lookup finds it changed.
constexpr std::string_view MAGIC = "DCSSTRUCTS";
constexpr std::size_t HEAD = _HEADER_SIZE + 32;
constexpr std::size_t LARGE_RECORD = 18, POINT_RECORD = 6;

std::map<std::string, std::shared_ptr<const StructureIndex>>& indexes() {
  static std::map<std::string, std::shared_ptr<const StructureIndex>> cache;
  return cache;
}

// The first bucket index at or after lo and the last at or before hi, held to 0..n-1 (lo > hi when empty).
std::pair<std::int64_t, std::int64_t> bucket_range(double lo, double hi, std::uint32_t n) {
  // The limits are applied to doubles before the casts, so an infinite bound is fine: with n = 4,
  // lo = -0.5 and hi = 9.7 give 0 to 3. With lo = 4.2, first is 4 and last is 3, which is empty,
  // as is the range when n is 0.
  const double first = std::max(std::floor(lo), 0.0);
  const double last = std::min(std::floor(hi), static_cast<double>(n) - 1);
  if (!(first <= last)) return {1, 0};
  return {static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

}  // namespace

namespace detail {
// Callers that hold an index keep it alive; the next lookup goes to the store again, also for maps
// remembered as having no file.
void clear_structure_indexes() { indexes().clear(); }
}  // namespace detail

StructureIndex::StructureIndex(const std::string& name, const TerrainGrid& terrain) {
  // The name must already have passed store_file's check, since the result is dereferenced
  // untested; get_structure_index does that first.
  path_ = *store_file(name, "_structures.dat");
  file_ = MappedFile::open(path_);
  const std::string head_bytes = file_->bytes(0, HEAD);
  const std::string_view head = head_bytes;
  if (head.size() < HEAD || head.substr(0, 10) != MAGIC)
    throw TerrainValueError("Bad structures file " + path_.string() + ": magic " + bytes_literal(head.substr(0, 10)));
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  const std::string_view header_name = head.substr(14, std::min<std::size_t>(le_u16(p + 12), HEAD - 14));
  for (unsigned char c : header_name)
    if (c > 127) throw TerrainValueError("The theater name in the header of " + path_.string() + " is not ASCII.");
  // This comes before the version test, so a file that fails both is reported as not
  // co-registered.
  auto entries = co_registration(std::string(header_name), le_u32(p + 46), le_u32(p + 50), le_i32(p + 54),
                                 le_i32(p + 58), le_u16(p + 62), terrain);
  const std::string file_name = path_.filename().string();
  if (!entries.empty())
    throw SceneryMismatchError("Structures file " + file_name + " is not co-registered with the " + name +
                               " terrain .dat: " + mismatch_text(entries, "structures") +
                               ". Re-generate it from a harvest against this terrain .dat.");
  const std::uint16_t version = le_u16(p + 10);
  if (version != 2)
    throw TerrainValueError("Structures file " + file_name + " is format version " + std::to_string(version) +
                            "; this reads version 2. Re-generate it.");
  bucket_m = le_u32(p + 64);
  nbx = le_u32(p + 68);
  nby = le_u32(p + 72);
  const std::uint32_t n_types = le_u32(p + 76);
  n_objects = le_u32(p + 80);
  origin_x = le_i32(p + 84);
  origin_y = le_i32(p + 88);
  large_reach_m = le_u32(p + 92);
  file_->guarded([&] { read_tables(n_types); });
}

// Walks the variable-length part in file order: type table, large list, bucket offsets, point
// records. Each part's position depends on the sizes of those before it, so the steps cannot be
// reordered.
void StructureIndex::read_tables(std::uint32_t n_types) {
  const std::string damaged = "Structures file " + path_.string() + " is damaged: ";
  if (bucket_m == 0) throw TerrainValueError(damaged + "its bucket size is 0 m.");
  const std::size_t size = file_->size();
  const unsigned char* data = file_->data();
  std::size_t at = HEAD;
  auto need = [&](std::size_t n, const char* what) {
    // Comparing with the bytes left, rather than adding n to at, cannot wrap around. It relies on
    // at staying within size, which holds because each advance follows a need for the same bytes.
    if (size - at < n) throw TerrainValueError(damaged + "it ends inside its " + std::string(what) + ".");
  };
  for (std::uint32_t j = 0; j < n_types; ++j) {
    need(6, "type table");
    const float r = le_f32(data + at);
    const std::uint16_t len = le_u16(data + at + 4);
    at += 6;
    need(len, "type table");
    types.push_back(pystr::decode_utf8_replace(std::string_view(reinterpret_cast<const char*>(data + at), len)));
    // A NaN in the file marks a type that was not measured. types and reach grow together, so one
    // type number indexes both.
    reach.push_back(std::isnan(r) ? std::nullopt : std::optional<double>(static_cast<double>(r)));
    at += len;
  }
  need(4, "large list");
  const std::uint32_t n_large = le_u32(data + at);
  at += 4;
  need(static_cast<std::size_t>(n_large) * LARGE_RECORD, "large list");
  for (std::uint32_t i = 0; i < n_large; ++i, at += LARGE_RECORD)
    large_.push_back({le_f64(data + at), le_f64(data + at + 8), le_u16(data + at + 16)});
  // One entry more than there are buckets, so that entry k + 1 ends bucket k even for the last
  // one: 2 by 3 buckets have 7 entries, or 28 bytes.
  const std::uint64_t entries_count = static_cast<std::uint64_t>(nbx) * nby + 1;
  // A count too large for the file is refused here, before the multiplication by 4 below could
  // overflow; asking for the largest size_t makes need throw.
  if (entries_count > size / 4) need(std::numeric_limits<std::size_t>::max(), "bucket offset table");
  need(static_cast<std::size_t>(entries_count) * 4, "bucket offset table");
  offsets_ = data + at;
  at += static_cast<std::size_t>(entries_count) * 4;
  need(static_cast<std::size_t>(n_objects) * POINT_RECORD, "structure records");
  points_ = data + at;
}

// Unmeasured types become NaN so that a plain "distance <= reach" is false for them.
const std::vector<double>& StructureIndex::_reach_array() const {
  if (!reach_np_) {
    reach_np_.emplace();
    for (const auto& r : reach) reach_np_->push_back(r ? *r : std::numeric_limits<double>::quiet_NaN());
  }
  return *reach_np_;
}

// Must run before a type number read from the file indexes types or the reach array.
void StructureIndex::check_type(std::uint16_t t) const {
  if (t >= types.size())
    throw TerrainValueError("Structures file " + path_.string() + " is damaged: a structure has type number " +
                            std::to_string(t) + ", beyond its " + std::to_string(types.size()) + " types.");
}

StructureHit StructureIndex::hit(std::uint16_t t, double d, double px, double py) const {
  return {d, types[t], reach[t], px, py};
}

// Calls visit(t, d, px, py, bucket_end) for every record of the buckets the square of half-side r round (x, y)
// meets; bucket_end is true after a bucket's last record.
template <typename Visit>
void StructureIndex::visit_window(double x, double y, double r, Visit visit) const {
  // An infinite radius passes and covers all buckets; NaN is refused.
  if (!std::isfinite(x) || !std::isfinite(y) || std::isnan(r))
    throw TerrainValueError("A structure query needs a finite map position and radius.");
  const double b = bucket_m;
  auto [bx0, bx1] = bucket_range((x - r - origin_x) / b, (x + r - origin_x) / b, nbx);
  auto [by0, by1] = bucket_range((y - r - origin_y) / b, (y + r - origin_y) / b, nby);
  for (std::int64_t bx = bx0; bx <= bx1; ++bx) {
    for (std::int64_t by = by0; by <= by1; ++by) {
      // Buckets are numbered with y running fastest: with nby = 3, bucket (1, 2) is number 5, and
      // its records lie between offset entries 5 and 6.
      const std::size_t k = static_cast<std::size_t>(bx) * nby + static_cast<std::size_t>(by);
      const std::uint32_t lo = file_->guarded([&] { return le_u32(offsets_ + 4 * k); });
      // The cap keeps a damaged offset from leading past the records whose length read_tables
      // checked.
      const std::uint32_t hi = std::min(file_->guarded([&] { return le_u32(offsets_ + 4 * (k + 1)); }), n_objects);
      if (lo >= hi) continue;
      const double south = static_cast<double>(origin_x + bx * static_cast<std::int64_t>(bucket_m));
      const double west = static_cast<double>(origin_y + by * static_cast<std::int64_t>(bucket_m));
      for (std::uint32_t i = lo; i < hi; ++i) {
        const unsigned char* rec = points_ + static_cast<std::size_t>(i) * POINT_RECORD;
        const auto [qx, qy, t] = file_->guarded([rec] {
          return std::array<std::uint16_t, 3>{le_u16(rec), le_u16(rec + 2), le_u16(rec + 4)};
        });
        check_type(t);
        // The two stored numbers are fractions of the bucket's side in steps of 1/65535: with 1000
        // m buckets, a south edge at 2000 and qx = 13107, px is 2000 + 0.2 * 1000 = 2200.
        const double px = south + (qx / 65535.0) * b;
        const double py = west + (qy / 65535.0) * b;
        visit(t, std::hypot(px - x, py - y), px, py);
      }
      // A real distance is not negative, so visitors recognise the marker by d < 0 and must test
      // that before using the other arguments.
      visit(std::uint16_t{0}, -1.0, 0.0, 0.0);  // end of a bucket
    }
  }
}

std::vector<StructureHit> StructureIndex::near(double x, double y, double radius_m) const {
  std::vector<StructureHit> out;
  visit_window(x, y, radius_m, [&](std::uint16_t t, double d, double px, double py) {
    // The window is a square of whole buckets, so it also yields points beyond the radius; d >= 0
    // drops the end markers.
    if (d >= 0 && d <= radius_m) out.push_back(hit(t, d, px, py));
  });
  std::stable_sort(out.begin(), out.end(),
                   [](const StructureHit& a, const StructureHit& b) { return a.distance_m < b.distance_m; });
  return out;
}

std::optional<StructureHit> StructureIndex::nearest_flagging(double x, double y, double allowance_m,
                                                             double unmeasured_m) const {
  const std::vector<double>& r = _reach_array();
  // The window covers bucketed types with a reach up to large_reach_m; a structure of longer reach
  // is found beyond it through large_, which is searched in full. A large_reach_m of 50 with
  // allowance 5 and unmeasured distance 20 gives 55.
  const double window = std::max(large_reach_m + allowance_m, unmeasured_m);
  std::optional<StructureHit> best;
  for (const Large& l : large_) {
    check_type(l.t);
    const double d = std::hypot(l.x - x, l.y - y);
    // An unmeasured type in this list does not match, as its NaN limit fails the comparison.
    if (d <= r[l.t] + allowance_m && (!best || d < best->distance_m)) best = hit(l.t, d, l.x, l.y);
  }
  std::optional<StructureHit> in_bucket;
  visit_window(x, y, window, [&](std::uint16_t t, double d, double px, double py) {
    if (d < 0) {  // the bucket's nearest hit against the best so far
      // The strict comparison settles ties: a large-list hit stays ahead of an equally distant
      // bucket record, and an earlier bucket ahead of a later one.
      if (in_bucket && (!best || in_bucket->distance_m < best->distance_m)) best = in_bucket;
      in_bucket.reset();
      return;
    }
    // A measured reach of 12 with allowance 5 flags up to 17 m; a type without a finite reach uses
    // unmeasured_m alone.
    const double limit = std::isfinite(r[t]) ? r[t] + allowance_m : unmeasured_m;
    if (d <= limit && (!in_bucket || d < in_bucket->distance_m)) in_bucket = hit(t, d, px, py);
  });
  return best;
}

std::shared_ptr<const StructureIndex> get_structure_index(const std::string& theater_name) {
  auto& cache = indexes();
  auto it = cache.find(theater_name);
  if (it != cache.end()) {
    // A null entry is returned without looking at the disk, so a file added later goes unnoticed
    // until the cache is cleared.
    if (!it->second || it->second->current()) return it->second;
    cache.erase(it);  // changed on disk since it was read
  }
  auto path = store_file(theater_name, "_structures.dat");
  std::error_code ec;
  if (!path || !std::filesystem::exists(*path, ec)) {
    cache.emplace(theater_name, nullptr);
    return nullptr;
  }
  auto terrain = get_grid(theater_name);
  // If the constructor throws, nothing has been stored and the next call tries again.
  auto index = std::make_shared<const StructureIndex>(theater_name, *terrain);
  cache.emplace(theater_name, index);
  return index;
}

}  // namespace wendral::terrain_data
