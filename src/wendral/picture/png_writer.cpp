#include "wendral/picture/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "wendral/picture/workers.h"

namespace wendral::picture {

namespace {

// zlib's fastest level, no filter: the pictures are flat colours and lines, which it packs well as they stand (the
// Sub filter took as long and made the whole-mission map a fifth larger).
constexpr int LEVEL = Z_BEST_SPEED;
// A picture's rows are compressed in blocks side by side, a block at least this many rows.
constexpr int BLOCK_ROWS = 128;

// The image data's zlib stream, its rows (each a filter byte, none, then R, G, B from Cairo's native-endian
// 0x00RRGGBB words) compressed in blocks on the picture room's threads: each block a raw Deflate stream of its own
// window, ending byte-aligned (a sync flush; the last block's ends the stream), the blocks one after the other
// between zlib's header and the checksum of all the rows, combined from the blocks'.
std::string image_stream(const unsigned char* data, int width, int height, int stride) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3 + 1;
  const int blocks = static_cast<int>(
      std::clamp<std::size_t>(static_cast<std::size_t>(height) / BLOCK_ROWS, 1, workers::width()));
  struct Block {
    std::string out;
    uLong adler = 0;
    uLong length = 0;
    const char* error = nullptr;
  };
  std::vector<Block> done(blocks);
  workers::run_each(blocks, [&](std::size_t k) {
    const int r0 = static_cast<int>(static_cast<long>(height) * k / blocks);
    const int r1 = static_cast<int>(static_cast<long>(height) * (k + 1) / blocks);
    std::vector<unsigned char> rows(row_bytes * (r1 - r0));
    for (int r = r0; r < r1; ++r) {
      const unsigned char* src = data + static_cast<std::ptrdiff_t>(r) * stride;
      unsigned char* row = rows.data() + row_bytes * (r - r0);
      row[0] = 0;
      for (int c = 0; c < width; ++c) {
        std::uint32_t px;
        std::memcpy(&px, src + 4 * c, 4);
        row[1 + 3 * c] = static_cast<unsigned char>(px >> 16);
        row[2 + 3 * c] = static_cast<unsigned char>(px >> 8);
        row[3 + 3 * c] = static_cast<unsigned char>(px);
      }
    }
    Block& b = done[k];
    b.length = static_cast<uLong>(rows.size());
    b.adler = adler32(adler32(0, nullptr, 0), rows.data(), static_cast<uInt>(rows.size()));
    z_stream z{};
    if (deflateInit2(&z, LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      b.error = "zlib could not start";
      return;
    }
    b.out.resize(deflateBound(&z, static_cast<uLong>(rows.size())) + 16);
    z.next_in = rows.data();
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = reinterpret_cast<Bytef*>(b.out.data());
    z.avail_out = static_cast<uInt>(b.out.size());
    const bool last = static_cast<int>(k) == blocks - 1;
    const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (status != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) b.error = "zlib could not compress the rows";
    b.out.resize(b.out.size() - z.avail_out);
    deflateEnd(&z);
  });
  // zlib's header for its fastest level (CMF 0x78: Deflate, a 32 KiB window; FLG 0x01: the fastest, its check).
  std::string stream("\x78\x01", 2);
  uLong adler = adler32(0, nullptr, 0);
  for (const Block& b : done) {
    if (b.error) throw std::runtime_error(std::string("the PNG could not be written: ") + b.error);
    stream += b.out;
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
  }
  for (int shift = 24; shift >= 0; shift -= 8) stream += static_cast<char>((adler >> shift) & 0xff);
  return stream;
}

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

// libpng returns its errors by longjmp: nothing here holds a destructor it could skip. libpng writes the file's
// chunks: its header, the image data's stream in IDAT chunks, and its end.
bool encode(int width, int height, const std::string& stream, Sink* sink) {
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  constexpr std::size_t CHUNK = 1 << 20;
  for (std::size_t at = 0; at < stream.size(); at += CHUNK)
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"),
                    reinterpret_cast<png_const_bytep>(stream.data() + at), std::min(CHUNK, stream.size() - at));
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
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
  const std::string stream =
      image_stream(cairo_image_surface_get_data(surface), width, height, cairo_image_surface_get_stride(surface));
  std::string out;
  Sink sink{&out, {}};
  if (!encode(width, height, stream, &sink))
    throw std::runtime_error(std::string("the PNG could not be written: ") + sink.error);
  return out;
}

}  // namespace wendral::picture
