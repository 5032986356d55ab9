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

}  // namespace

PngBlock compress_rows(const unsigned char* data, int width, int rows, int stride, bool last) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3 + 1;
  std::vector<unsigned char> raw(row_bytes * static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const unsigned char* src = data + static_cast<std::ptrdiff_t>(r) * stride;
    unsigned char* row = raw.data() + row_bytes * r;
    row[0] = 0;
    for (int c = 0; c < width; ++c) {
      std::uint32_t px;
      std::memcpy(&px, src + 4 * c, 4);
      row[1 + 3 * c] = static_cast<unsigned char>(px >> 16);
      row[2 + 3 * c] = static_cast<unsigned char>(px >> 8);
      row[3 + 3 * c] = static_cast<unsigned char>(px);
    }
  }
  PngBlock b;
  b.length = raw.size();
  b.adler = adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size()));
  z_stream z{};
  if (deflateInit2(&z, LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("the PNG could not be written: zlib could not start");
  b.bytes.resize(deflateBound(&z, static_cast<uLong>(raw.size())) + 16);
  z.next_in = raw.data();
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(b.bytes.data());
  z.avail_out = static_cast<uInt>(b.bytes.size());
  const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool whole = status == (last ? Z_STREAM_END : Z_OK) && z.avail_in == 0;
  b.bytes.resize(b.bytes.size() - z.avail_out);
  deflateEnd(&z);
  if (!whole) throw std::runtime_error("the PNG could not be written: zlib could not compress the rows");
  return b;
}

namespace {

// The image data's zlib stream: zlib's header, the blocks one after the other, and the checksum of all the rows,
// combined from the blocks'.
std::string image_stream(const std::vector<PngBlock>& blocks) {
  // zlib's header for its fastest level (CMF 0x78: Deflate, a 32 KiB window; FLG 0x01: the fastest, its check).
  std::string stream("\x78\x01", 2);
  uLong adler = adler32(0, nullptr, 0);
  for (const PngBlock& b : blocks) {
    stream += b.bytes;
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

std::string png_of_blocks(int width, int height, const std::vector<PngBlock>& blocks) {
  std::string out;
  Sink sink{&out, {}};
  if (!encode(width, height, image_stream(blocks), &sink))
    throw std::runtime_error(std::string("the PNG could not be written: ") + sink.error);
  return out;
}

std::string write_png(cairo_surface_t* surface) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(cairo_status_to_string(cairo_surface_status(surface)));
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24)
    throw std::runtime_error("only an RGB24 picture is written as a PNG");
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The rows in blocks side by side on the picture room's threads.
  const std::size_t n =
      std::clamp<std::size_t>(static_cast<std::size_t>(height) / PNG_BLOCK_ROWS, 1, workers::width());
  std::vector<PngBlock> blocks(n);
  workers::run_each(n, [&](std::size_t k) {
    const int r0 = static_cast<int>(static_cast<long>(height) * k / n);
    const int r1 = static_cast<int>(static_cast<long>(height) * (k + 1) / n);
    blocks[k] = compress_rows(data + static_cast<std::ptrdiff_t>(r0) * stride, width, r1 - r0, stride, k + 1 == n);
  });
  return png_of_blocks(width, height, blocks);
}

}  // namespace wendral::picture
