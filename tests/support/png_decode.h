// A PNG the pictures' tests read back through Cairo, as a viewer reads it.
#pragma once

#include <cairo.h>

#include <cstring>
#include <string>

namespace test_support {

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
