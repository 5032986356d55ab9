// The global land-or-sea lookup over the shipped bit raster; see global_land_mask.h.
#include "wendral/gamedata/global_land_mask.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "wendral/gamedata/embedded_data.h"
#include "wendral/text/log.h"

namespace wendral::global_land_mask {
namespace {

// Looked up by exact name in the embedded data; an absent entry leaves the mask unloaded rather
// than raising an error.
constexpr std::string_view kFile = "global_land_mask.bin";

struct Mask {
  bool loaded = false;
  Stamp stamp;
  int rows = 0;
  int cols = 0;
  // One bit per cell, row after row from the north, with the westernmost cell of each byte in its
  // highest bit.
  std::vector<std::uint8_t> bits;
};

// The header line and the inflated raster, or an unloaded mask (every point land) with the reason logged.
Mask load() {
  Mask m;
  auto fail = [&](const std::string& why) {
    log::warning("wendral.global_land_mask", "The global land mask could not be loaded ({}); every point reads as land.",
                 why);
    // A fresh Mask drops whatever rows, cols or stamp were already filled in, so a failed load
    // never leaves a half-set mask behind.
    return Mask{};
  };
  auto bytes = embedded::find(kFile);
  if (!bytes) return fail("it was not shipped");
  const auto nl = bytes->find('\n');
  if (nl == std::string_view::npos) return fail("no header line");
  // With exceptions turned off, bad JSON gives a discarded value, which the is_object test below
  // turns into a failure.
  nlohmann::json header = nlohmann::json::parse(bytes->substr(0, nl), nullptr, false);
  if (!header.is_object() || !header.value("ROWS", nlohmann::json()).is_number_integer() ||
      !header.value("COLS", nlohmann::json()).is_number_integer())
    return fail("a header without ROWS and COLS");
  m.rows = header["ROWS"].get<int>();
  m.cols = header["COLS"].get<int>();
  // Columns in multiples of 8 make each row a whole number of bytes, so rows * cols / 8 is exact.
  // The upper limits cap the allocation and keep row and column numbers well within int.
  if (m.rows <= 0 || m.cols <= 0 || m.cols % 8 != 0 || m.rows > 180 * 120 || m.cols > 360 * 120)
    return fail("a raster of " + std::to_string(m.rows) + " by " + std::to_string(m.cols) + " cells");
  m.stamp.source = header.value("SOURCE", std::string());
  m.stamp.resolution_arc_minutes = header.value("RESOLUTION_ARC_MINUTES", 0);
  m.bits.resize(static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.cols) / 8);
  const std::string_view packed = bytes->substr(nl + 1);
  uLongf size = static_cast<uLongf>(m.bits.size());
  const int rc = uncompress(m.bits.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                            static_cast<uLong>(packed.size()));
  // On entry size is the buffer's capacity, on return the bytes written. Too much data fails in
  // uncompress, too little shows only in the size comparison.
  if (rc != Z_OK || size != m.bits.size()) return fail("the raster does not inflate to its size");
  m.loaded = true;
  return m;
}

const Mask& mask() {
  // The static is initialised once even with several threads asking, and a failed load is kept as
  // well, so its warning is not repeated per query.
  static const Mask m = load();
  return m;
}

void check_range(double lat, double lon) {
  // Written as a negated range so that NaN, for which both comparisons are false, is rejected too.
  if (!(lat >= -90.0 && lat <= 90.0)) throw OutOfRange("Latitude must be between -90 and 90, got " + std::to_string(lat));
  if (!(lon >= -180.0 && lon <= 180.0))
    throw OutOfRange("Longitude must be between -180 and 180, got " + std::to_string(lon));
}

// The cell whose area holds the point: cells run from the north pole and from 180 W; the south pole and 180 E fall
// in the last row and column.
std::size_t cell_of(const Mask& m, double lat, double lon) {
  // With 180 rows and 360 columns, the point 0, 0 gives row 90 and column 180, hence cell 90 * 360
  // + 180 = 32580.
  int row = static_cast<int>(std::floor((90.0 - lat) / 180.0 * m.rows));
  int col = static_cast<int>(std::floor((lon + 180.0) / 360.0 * m.cols));
  row = std::min(std::max(row, 0), m.rows - 1);
  col = std::min(std::max(col, 0), m.cols - 1);
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(m.cols) + static_cast<std::size_t>(col);
}

// Cell 32580 lies in byte 4072 at remainder 4, so the byte is shifted right by 3.
bool bit(const Mask& m, std::size_t cell) { return (m.bits[cell / 8] >> (7 - cell % 8)) & 1; }

}  // namespace

bool is_land(double lat, double lon) {
  check_range(lat, lon);
  const Mask& m = mask();
  if (!m.loaded) return true;
  return bit(m, cell_of(m, lat, lon));
}

void is_land_n(const double* lat, const double* lon, std::size_t n, unsigned char* land) {
  const Mask& m = mask();
  for (std::size_t i = 0; i < n; ++i) {
    // A bad point throws here with the entries before it already written.
    check_range(lat[i], lon[i]);
    land[i] = !m.loaded || bit(m, cell_of(m, lat[i], lon[i]));
  }
}

std::optional<bool> is_land_over(double lat0, double lat1, double lon0, double lon1) {
  check_range(lat0, lon0);
  check_range(lat1, lon1);
  const Mask& m = mask();
  if (!m.loaded) return true;
  const std::size_t cell = cell_of(m, lat0, lon0);
  // Row and column each change in one direction with latitude and longitude, so two opposite
  // corners in one cell put the whole box in it.
  if (cell_of(m, lat1, lon1) != cell) return std::nullopt;
  return bit(m, cell);
}

std::optional<Stamp> stamp() {
  const Mask& m = mask();
  if (!m.loaded) return std::nullopt;
  return m.stamp;
}

}  // namespace wendral::global_land_mask
