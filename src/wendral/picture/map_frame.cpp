/*
 * Turns a map box into a frame of whole pixels with one scale for both axes, map x running up the
 * picture and y across it.
 */
#include "wendral/picture/map_frame.h"

#include <algorithm>
#include <cmath>

#include "wendral/picture/map_render.h"

namespace wendral::picture::paint {

Frame fit(const MapBox& b, int width, std::optional<int> page_height) {
  Frame f;
  const double dx = std::max(b.x_max - b.x_min, 1.0), dy = std::max(b.y_max - b.y_min, 1.0);
  f.width = width;
  if (page_height) {
    f.height = *page_height;
    f.mpp = std::max(dy / width, dx / *page_height);
  } else {
    f.mpp = std::max(dy / width, dx / MAX_HEIGHT_PX);
    // The 1e-9 keeps rounding noise from adding a row: 500.0000000001 gives 500, while 500.2 gives
    // 501.
    const double rows = std::ceil(dx / f.mpp - 1e-9);
    f.height = std::isfinite(rows) ? static_cast<int>(std::clamp(rows, 1.0, double(MAX_HEIGHT_PX))) : 1;
  }
  const double cx = (b.x_min + b.x_max) / 2, cy = (b.y_min + b.y_max) / 2;
  f.y_min = cy - f.width * f.mpp / 2;
  f.y_max = cy + f.width * f.mpp / 2;
  f.x_min = cx - f.height * f.mpp / 2;
  f.x_max = cx + f.height * f.mpp / 2;
  return f;
}

}  // namespace wendral::picture::paint
