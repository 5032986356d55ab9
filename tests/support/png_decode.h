// A picture reply's PNG the pictures' tests read back: its base64 decoded, then the PNG through Cairo, as a
// viewer reads it.
#pragma once

#include <cairo.h>
#include <glib.h>

#include <cstring>
#include <string>

namespace test_support {

// The bytes of an image block's base64 `data`.
inline std::string base64_decode(const std::string& text) {
  gsize n = 0;
  guchar* raw = g_base64_decode(text.c_str(), &n);
  std::string out(reinterpret_cast<char*>(raw), n);
  g_free(raw);
  return out;
}

// The picture decoded, or a surface whose status says why not; the caller destroys it.
inline cairo_surface_t* decode_png(const std::string& bytes) {
  struct Reader {
    const std::string* bytes;
    std::size_t at = 0;
  } reader{&bytes};
  return cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
}

}  // namespace test_support
