// Writes a Cairo picture as a PNG file at a fast compression level and filter (Cairo's own writer takes no level
// and compresses at zlib's default, most of a picture's time), through libpng, the rows compressed in blocks on
// the picture room's threads.
#pragma once

#include <cairo.h>

#include <string>

namespace wendral::picture {

// The RGB24 surface as the bytes of an 8-bit RGB PNG file; throws std::runtime_error where libpng fails or the
// surface is of another format.
std::string write_png(cairo_surface_t* surface);

}  // namespace wendral::picture
