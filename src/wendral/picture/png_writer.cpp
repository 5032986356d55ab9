#include "wendral/picture/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace wendral::picture {

namespace {

// zlib's fastest level, no filter: the pictures are flat colours and lines, which it packs well as they stand (the
// Sub filter took as long and made the whole-mission map a fifth larger).
constexpr int LEVEL = Z_BEST_SPEED;
constexpr int FILTER = PNG_FILTER_NONE;

struct Sink {
  std::string* out;
  char error[200];
};

void append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<Sink*>(png_get_io_ptr(png))->out->append(reinterpret_cast<const char*>(data), length);
}

void fail(png_structp png, png_const_charp message) {
  Sink* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::snprintf(sink->error, sizeof sink->error, "%s", message);
  png_longjmp(png, 1);
}

void no_warning(png_structp, png_const_charp) {}

// libpng returns its errors by longjmp: nothing here holds a destructor it could skip. Each row of Cairo's
// native-endian 0x00RRGGBB words goes to libpng as R, G, B bytes.
bool encode(const unsigned char* data, int width, int height, int stride, unsigned char* row, Sink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, fail, no_warning);
  if (!png) {
    std::snprintf(sink->error, sizeof sink->error, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, append, nullptr);
  png_set_compression_level(png, LEVEL);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, FILTER);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int r = 0; r < height; ++r) {
    const unsigned char* src = data + static_cast<std::ptrdiff_t>(r) * stride;
    for (int c = 0; c < width; ++c) {
      std::uint32_t px;
      std::memcpy(&px, src + 4 * c, 4);
      row[3 * c] = static_cast<unsigned char>(px >> 16);
      row[3 * c + 1] = static_cast<unsigned char>(px >> 8);
      row[3 * c + 2] = static_cast<unsigned char>(px);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string write_png(cairo_surface_t* surface) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(cairo_status_to_string(cairo_surface_status(surface)));
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24)
    throw std::runtime_error("only an RGB24 picture is written as a PNG");
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  std::string out;
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3 + 1);
  Sink sink{&out, {}};
  if (!encode(cairo_image_surface_get_data(surface), width, height, cairo_image_surface_get_stride(surface), row.data(),
              &sink))
    throw std::runtime_error(std::string("the PNG could not be written: ") + sink.error);
  return out;
}

}  // namespace wendral::picture
