// A text a PNG file carries in a chunk of its own.
#include "wendral/picture/png_text.h"

#include <zlib.h>

#include <cstdint>

namespace wendral::picture {
namespace {

constexpr std::string_view SIGNATURE{"\x89PNG\r\n\x1a\n", 8};
// The signature, then the header chunk: 4 bytes of length, 4 of type, 13 of data and 4 of checksum.
constexpr std::size_t AFTER_HEADER = 8 + 4 + 4 + 13 + 4;

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::uint32_t read_be32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The text of a text chunk's data under `keyword`: tEXt's keyword, NUL, text; iTXt's keyword, NUL, compression flag
// (0) and method, language tag, NUL, translated keyword, NUL, text.
std::optional<std::string> text_in(std::string_view type, std::string_view data, std::string_view keyword) {
  if (data.size() <= keyword.size() || data.substr(0, keyword.size()) != keyword || data[keyword.size()] != '\0')
    return std::nullopt;
  std::string_view rest = data.substr(keyword.size() + 1);
  if (type == "tEXt") return std::string(rest);
  if (rest.size() < 2 || rest[0] != '\0') return std::nullopt;
  rest.remove_prefix(2);
  for (int field = 0; field < 2; ++field) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end + 1);
  }
  return std::string(rest);
}

}  // namespace

std::string with_text(std::string png, std::string_view keyword, std::string_view text) {
  if (png.size() < AFTER_HEADER || std::string_view(png).substr(0, 8) != SIGNATURE) return png;
  // A text the file held under the keyword goes: the file carries one.
  for (std::size_t at = AFTER_HEADER; at + 12 <= png.size();) {
    const std::string_view file = png;
    const std::uint32_t length = read_be32(file, at);
    const std::string_view type = file.substr(at + 4, 4);
    if (length > png.size() - at - 12 || type == "IDAT" || type == "IEND") break;
    if ((type == "tEXt" || type == "iTXt") && text_in(type, file.substr(at + 8, length), keyword))
      png.erase(at, 12 + length);
    else
      at += 12 + length;
  }
  std::string body = "iTXt";
  body.append(keyword);
  body.append(std::string_view("\0\0\0\0\0", 5));  // the keyword's end, uncompressed, no language, no translation
  body.append(text);
  png.insert(AFTER_HEADER, be32(static_cast<std::uint32_t>(body.size() - 4)) + body + be32(crc_of(body)));
  return png;
}

std::optional<std::string> text_of(std::string_view png, std::string_view keyword) {
  if (png.substr(0, 8) != SIGNATURE) return std::nullopt;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = read_be32(png, at);
    if (length > png.size() - at - 12) return std::nullopt;
    const std::string_view type = png.substr(at + 4, 4);
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    if (type == "tEXt" || type == "iTXt") {
      const std::string_view body = png.substr(at + 4, 4 + length);
      if (auto text = text_in(type, body.substr(4), keyword); text && crc_of(body) == read_be32(png, at + 8 + length))
        return text;
    }
    at += 12 + length;
  }
  return std::nullopt;
}

}  // namespace wendral::picture
