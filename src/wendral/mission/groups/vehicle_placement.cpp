// The ground formations and the editor's land search.
#include "wendral/mission/groups/vehicle_placement.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "wendral/gamedata/ed_ship_parking_data.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"

namespace wendral::vehicle_placement {

namespace {

double radians(double deg) { return deg * std::numbers::pi / 180.0; }

// Square rings of eight points surround the first unit, ring r reaching r times `d` along each
// axis. A count of 10 gives the centre, the eight points of ring 1 and one corner of ring 2. The
// heading plays no part.
std::vector<XY> star(double x, double y, std::int64_t count, double d) {
  std::vector<XY> out{{x, y}};
  for (std::int64_t r = 1; static_cast<std::int64_t>(out.size()) < count; ++r) {
    const double s = static_cast<double>(r) * d;
    for (double dx : {-s, 0.0, s})
      for (double dy : {-s, 0.0, s}) {
        if (dx == 0 && dy == 0) continue;
        if (static_cast<std::int64_t>(out.size()) == count) return out;
        out.emplace_back(x + dx, y + dy);
      }
  }
  return out;
}

std::vector<XY> rectangle(double x, double y, std::int64_t count, double d) {
  // The row length is the root of the count rounded up, so 5 units stand as a row of 3 and a row
  // of 2. Rows step toward lower x and fill toward higher y.
  const auto size = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(count))));
  std::vector<XY> out;
  for (std::int64_t n = 0; n < count; ++n)
    out.emplace_back(x - d * static_cast<double>(n / size), y + d * static_cast<double>(n % size));
  return out;
}

std::vector<XY> scattered(double x, double y, std::int64_t count, const Draw& draw) {
  // The radius starts at 15 or more, which keeps the range of the distance draw below valid; for 2
  // units it is drawn from 15 to 39.
  std::int64_t radius = count > 1 ? draw(15, 20 * count - 1) : 15;
  std::vector<XY> out{{x, y}};
  while (static_cast<std::int64_t>(out.size()) < count) {
    int misses = 0;
    for (;;) {
      const std::int64_t bearing = draw(0, 359);
      const std::int64_t distance = draw(14, radius - 1);
      const XY c = _from_heading(x, y, static_cast<double>(bearing), static_cast<double>(distance));
      const bool clear = std::all_of(out.begin(), out.end(), [&](const XY& p) {
        // Two places are clear of each other when they differ by more than 7 on at least one axis,
        // so this is a square test and not a true distance.
        return std::max(std::abs(c.first - p.first), std::abs(c.second - p.second)) > 7.0;
      });
      if (clear) {
        out.push_back(c);
        break;
      }
      if (++misses == _SCATTER_TRIES) {
        // A crowded circle might have no clear place left, so it widens after a run of misses. The
        // wider radius stays for the units that follow.
        radius += 7;
        misses = 0;
      }
    }
  }
  return out;
}

std::vector<XY> vee(double x, double y, double heading, std::int64_t count, double d) {
  std::vector<XY> out{{x, y}};
  for (std::int64_t s = 1; static_cast<std::int64_t>(out.size()) < count; ++s) {
    // Turning 225 degrees either way points behind the leader, first to the left and then to the
    // right. A count of 4 gives the leader, one on each side and a second on the left.
    out.push_back(_from_heading(x, y, heading + 225, d * static_cast<double>(s)));
    if (static_cast<std::int64_t>(out.size()) == count) break;
    out.push_back(_from_heading(x, y, heading - 225, d * static_cast<double>(s)));
  }
  return out;
}

std::string sorted_names() {
  std::vector<std::string> names(FORMATIONS.begin(), FORMATIONS.end());
  std::sort(names.begin(), names.end());
  return pyfmt::quoted_list(names);
}

}  // namespace

bool is_formation(std::string_view word) {
  return std::find(FORMATIONS.begin(), FORMATIONS.end(), word) != FORMATIONS.end();
}

XY _from_heading(double x, double y, double heading_deg, double distance) {
  const double h = radians(heading_deg);
  // x takes the cosine and y the sine, so heading 0 moves along x and heading 90 along y.
  return {x + distance * std::cos(h), y + distance * std::sin(h)};
}

std::vector<XY> rectangle_on_heading(double x, double y, double heading_deg, std::int64_t count, double spacing) {
  const double h = radians(heading_deg);
  const double fx = std::cos(h), fy = std::sin(h);  // ahead
  const double rx = -std::sin(h), ry = std::cos(h);  // to the right
  std::vector<XY> out;
  // The block is laid out about the origin and then turned, so its first place stays at (x, y). On
  // heading 90, a unit 20 back and 0 to the right lands at (x, y - 20).
  for (const XY& p : rectangle(0, 0, count, spacing)) {
    const double back = -p.first, right = p.second;
    out.emplace_back(x - back * fx + right * rx, y - back * fy + right * ry);
  }
  return out;
}

double ship_step_m(std::string_view previous, std::string_view next) {
  // A hull of unknown length counts as 0. Hulls of 100 and 60 are set 50 + 30 plus the formation
  // spacing apart, centre to centre.
  const double a = ed_ship_parking_data::hull_length_m(previous).value_or(0.0);
  const double b = ed_ship_parking_data::hull_length_m(next).value_or(0.0);
  return a / 2 + FORMATION_SPACING_M + b / 2;
}

std::vector<XY> ed_column(double x, double y, double heading_deg, std::int64_t count) {
  const double h = radians(heading_deg);
  std::vector<XY> out;
  for (std::int64_t i = 0; i < count; ++i) {
    const double back = ED_COLUMN_SPACING_M * static_cast<double>(i);
    out.emplace_back(x - back * std::cos(h), y - back * std::sin(h));
  }
  if (!out.empty()) out.front() = {x, y};
  return out;
}

std::vector<XY> positions(std::string_view formation, double x, double y, double heading_deg, std::int64_t count,
                          const Draw* rng) {
  // The count is checked first because star, scattered and vee place the first unit without
  // looking at it.
  if (count < 1) throw PlacementRefusal("count must be at least 1, got " + std::to_string(count) + ".");
  const std::string name = pystr::lower(formation);
  if (!is_formation(name))
    throw PlacementRefusal("Unknown formation " + pyfmt::quoted_given(formation) + ". Must be one of: " + sorted_names() +
                           ".");
  if (name == "line") return ed_column(x, y, heading_deg, count);
  if (name == "star") return star(x, y, count, FORMATION_SPACING_M);
  if (name == "rectangle") return rectangle(x, y, count, FORMATION_SPACING_M);
  if (name == "vee") return vee(x, y, heading_deg, count, FORMATION_SPACING_M);
  // A caller's own draw decides the scatter, so the same draws give the same places; without one,
  // a randomly seeded engine is used.
  if (rng) return scattered(x, y, count, *rng);
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  Draw draw = [engine](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(*engine);
  };
  return scattered(x, y, count, draw);
}

std::optional<XY> ed_valid_point(const std::function<bool(double, double)>& is_land, double x, double y,
                                 double offset) {
  if (is_land(x, y)) return XY{x, y};
  for (int i = 1; i <= 200; ++i) {
    const int n = 8 * i;
    // Ring i has 8i points at offset times i squared: with an offset of 10, there are 8 points at
    // 10, 16 at 40 and 24 at 90. The gaps widen with distance, so the result is the first land
    // met, not always the nearest. A search that finds none calls is_land 160,801 times.
    const double radius = offset * i * i;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n;
      const double px = x + radius * std::sin(a), py = y + radius * std::cos(a);
      if (is_land(px, py)) return XY{px, py};
    }
  }
  return std::nullopt;
}

}  // namespace wendral::vehicle_placement
