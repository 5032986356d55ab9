// Writes a Cairo picture as a PNG file at a fast compression level and filter (Cairo's own writer takes no level
// and compresses at zlib's default, most of a picture's time), through libpng, the rows compressed in blocks on
// the picture room's threads.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace wendral::picture {

// The RGB24 surface as the bytes of an 8-bit RGB PNG file; throws std::runtime_error where libpng fails or the
// surface is of another format.
std::string write_png(cairo_surface_t* surface);

// A picture's rows compressed as one block of its PNG's image data: a raw Deflate stream of its own window at zlib's
// fastest level, each row a filter byte (none) then R, G, B from Cairo's native-endian 0x00RRGGBB words, ending
// byte-aligned (a sync flush), or ending the stream for the picture's last rows; with the rows' checksum and length.
// write_png compresses a picture's rows in blocks side by side on the picture room's threads, a block of at least
// PNG_BLOCK_ROWS rows; a picture drawn in bands compresses each band's rows as its block once it is drawn.
struct PngBlock {
  std::string bytes;
  unsigned long adler = 0;
  unsigned long length = 0;
};
inline constexpr int PNG_BLOCK_ROWS = 128;
// Throws std::runtime_error where zlib fails.
PngBlock compress_rows(const unsigned char* data, int width, int rows, int stride, bool last);
// The PNG file of a width x height picture whose rows, top to bottom, were compressed as `blocks`: zlib's header,
// the blocks, and the checksum combined from theirs, in IDAT chunks between the file's header and its end.
std::string png_of_blocks(int width, int height, const std::vector<PngBlock>& blocks);

}  // namespace wendral::picture
