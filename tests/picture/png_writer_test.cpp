// The pictures' PNG files: every pixel read back as drawn, whatever the picture's width and height (a tall one's
// rows compressed in blocks side by side), and each file compressed at zlib's fastest level, which its stream's
// header names.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>

#include "../read/support.h"
#include "../support/png_decode.h"
#include "wendral/picture/kneeboard_card.h"
#include "wendral/picture/map_render.h"
#include "wendral/picture/png_writer.h"

namespace {

using namespace read_test;

struct Surface {
  cairo_surface_t* s;
  Surface(cairo_format_t format, int w, int h) : s(cairo_image_surface_create(format, w, h)) {}
  ~Surface() { cairo_surface_destroy(s); }
};

// Cairo decodes the file, as a viewer reads it.
cairo_surface_t* decode(const std::string& bytes) { return test_support::decode_png(bytes); }

// The colour of each pixel, the unused top byte left out.
std::vector<std::uint32_t> pixels(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<std::uint32_t> out;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      std::uint32_t px;
      std::memcpy(&px, data + r * stride + c * 4, 4);
      out.push_back(px & 0xffffff);
    }
  return out;
}

// Sets each pixel's word straight, the top byte holding what it may.
void fill(cairo_surface_t* s, const std::function<std::uint32_t(int, int)>& colour) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const std::uint32_t px = colour(c, r);
      std::memcpy(data + r * stride + c * 4, &px, 4);
    }
  cairo_surface_mark_dirty(s);
}

TEST(PngWriter, EveryPixelReadsBackAsDrawn) {
  std::mt19937 noise(7);
  struct Case {
    const char* what;
    int w, h;
    std::function<std::uint32_t(int, int)> colour;
  } cases[] = {
      {"one pixel", 1, 1, [](int, int) { return 0x123456u; }},
      {"an odd width, each pixel its own colour", 3, 5, [](int c, int r) { return 0x010203u * (1 + c + 3 * r); }},
      {"every byte value in each channel", 256, 3,
       [](int c, int r) { return static_cast<std::uint32_t>(c) << (8 * r); }},
      {"noise, the top byte set", 97, 61, [&](int, int) { return static_cast<std::uint32_t>(noise()); }},
      // Rows compressed in blocks side by side: each block's rows, and the rows either side of each cut.
      {"a tall picture, rows of noise between flat runs", 301, 1403,
       [&](int c, int r) { return r % 97 < 40 ? 0xeee8d5u : r % 97 < 60 ? static_cast<std::uint32_t>(noise()) : 0x010000u * (c % 256) + r % 256; }},
      {"a picture a row taller than one block", 64, 129, [&](int c, int r) { return 0x030201u * ((c + r) % 80); }},
  };
  for (const Case& k : cases) {
    Surface drawn(CAIRO_FORMAT_RGB24, k.w, k.h);
    fill(drawn.s, k.colour);
    cairo_surface_t* read = decode(wendral::picture::write_png(drawn.s));
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS) << k.what;
    EXPECT_EQ(cairo_image_surface_get_width(read), k.w) << k.what;
    EXPECT_EQ(cairo_image_surface_get_height(read), k.h) << k.what;
    EXPECT_EQ(pixels(read), pixels(drawn.s)) << k.what;
    cairo_surface_destroy(read);
  }
}

TEST(PngWriter, RefusesASurfaceItCannotWrite) {
  Surface alpha(CAIRO_FORMAT_ARGB32, 4, 4);
  EXPECT_THROW(wendral::picture::write_png(alpha.s), std::runtime_error);
  Surface broken(CAIRO_FORMAT_RGB24, -1, 4);
  EXPECT_THROW(wendral::picture::write_png(broken.s), std::runtime_error);
}

// The level zlib names in the two bytes opening the first IDAT chunk's stream: 0 for its fastest.
int zlib_level(const std::string& png) {
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
    const std::uint32_t length = (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    if (std::memcmp(p + 4, "IDAT", 4) == 0 && length >= 2) return p[9] >> 6;
    at += 12 + length;
  }
  return -1;
}

TEST(PngWriter, ThePicturesAreCompressedAtTheFastestLevel) {
  auto mission = small_mission();
  wendral::picture::MapRequest request;
  request.layers = wendral::picture::default_layers();
  wendral::picture::CardSheet sheet{"Card", "a flight", {{"Route", {"WP", "Name"}, {{"1", "Start"}}}}};
  struct Case {
    const char* what;
    std::string png;
  } cases[] = {
      {"the map picture", wendral::picture::draw_map(*mission, request).png},
      {"a kneeboard card page", wendral::picture::draw_card_pages(sheet).png.front()},
  };
  for (const Case& k : cases) EXPECT_EQ(zlib_level(k.png), 0) << k.what;
}

}  // namespace
