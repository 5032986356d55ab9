// The map picture's frame: the map metres it shows and their pixels, grid north up.
#pragma once

#include <optional>

#include "wendral/picture/map_scene.h"

namespace wendral::picture::paint {

struct Frame {
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0, mpp = 1;
  int width = 0, height = 0;
  double col(double y) const { return (y - y_min) / mpp; }
  double row(double x) const { return (x_max - x) / mpp; }
  bool holds_px(double c, double r, double margin = 0) const {
    return c >= -margin && r >= -margin && c <= width + margin && r <= height + margin;
  }
  bool holds(double x, double y, double margin_m = 0) const {
    return x >= x_min - margin_m && x <= x_max + margin_m && y >= y_min - margin_m && y <= y_max + margin_m;
  }
  bool meets(const MapBox& b) const {
    return !b.empty && b.x_max >= x_min && b.x_min <= x_max && b.y_max >= y_min && b.y_min <= y_max;
  }
};

// The box fitted into the picture: the width as asked and the height following the box's shape (at most
// MAX_HEIGHT_PX), or a fixed page; the box grown about its centre to fill the pixels exactly.
Frame fit(const MapBox& b, int width, std::optional<int> page_height);

}  // namespace wendral::picture::paint
