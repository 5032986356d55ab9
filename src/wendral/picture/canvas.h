// A picture's surface and the Cairo context drawing on it, held together: both freed however the drawing ends (a
// painter that throws among them), and what Cairo says of the drawing read once it is done.
#pragma once

#include <cairo.h>

namespace wendral::picture {

struct Canvas {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // A surface of its own, of `format` and size.
  Canvas(cairo_format_t format, int width, int height);
  // A surface over the caller's pixels (`stride` bytes a row), which outlive it.
  Canvas(unsigned char* data, cairo_format_t format, int width, int height, int stride);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  // Whether the drawing went wrong: the context's status, else the surface's (CAIRO_STATUS_SUCCESS while all went
  // well).
  cairo_status_t status() const;
};

}  // namespace wendral::picture
