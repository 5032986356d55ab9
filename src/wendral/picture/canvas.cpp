/*
 * Creates and frees a Cairo image surface with its context; a failed creation is not checked in
 * the constructors, since Cairo then returns objects carrying the error, which the status call
 * reports.
 */
#include "wendral/picture/canvas.h"

namespace wendral::picture {

Canvas::Canvas(cairo_format_t format, int width, int height)
    : surface(cairo_image_surface_create(format, width, height)), cr(cairo_create(surface)) {}

Canvas::Canvas(unsigned char* data, cairo_format_t format, int width, int height, int stride)
    : surface(cairo_image_surface_create_for_data(data, format, width, height, stride)), cr(cairo_create(surface)) {}

Canvas::~Canvas() {
  // The context goes first, as it draws on the surface.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

cairo_status_t Canvas::status() const {
  const cairo_status_t drawn = cairo_status(cr);
  return drawn != CAIRO_STATUS_SUCCESS ? drawn : cairo_surface_status(surface);
}

}  // namespace wendral::picture
