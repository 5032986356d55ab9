// A reader of GNU gettext MO catalogues: both byte orders, strings decoded from the header's charset.
#include "wendral/install/mo_catalog.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "wendral/text/pystr.h"

namespace wendral::mo {
namespace {

// The same four bytes read in the two orders. The first word is read as little-endian, and which
// constant it equals tells the byte order of the rest of the file.
constexpr std::uint32_t kMagicLE = 0x950412de;
constexpr std::uint32_t kMagicBE = 0xde120495;

std::uint32_t read_u32(std::string_view b, std::size_t off, bool big_endian) {
  // Comparing the offset first keeps the unsigned subtraction from wrapping. In a file of 12
  // bytes, offset 10 leaves 2, fewer than the 4 needed, and throws.
  if (off > b.size() || b.size() - off < 4) throw BadCatalog("the catalogue's tables point outside the file");
  // Unsigned bytes matter: a plain char of 0x80 or more could be negative and spread its sign over
  // the higher bits.
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + off);
  if (big_endian) return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Returns a view into the file's bytes, so it must not outlive them. An empty string right at the
// end of the file is allowed.
std::string_view slice(std::string_view b, std::uint32_t off, std::uint32_t len) {
  if (off > b.size() || b.size() - off < len) throw BadCatalog("the catalogue's strings point outside the file");
  return b.substr(off, len);
}

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The header entry's charset (from its Content-Type line), or nothing when it names none.
std::optional<std::string> header_charset(std::string_view header) {
  std::optional<std::string> charset;
  std::size_t start = 0;
  // The last line sets start to one past the size, which ends the loop; a header without a final
  // newline is still read in full.
  while (start <= header.size()) {
    std::size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    // The charset is not known yet at this point, so the header's lines are read as UTF-8, and one
    // that is not valid UTF-8 throws.
    std::string item(pystr::strip_ascii(decode(header.substr(start, end - start), "UTF-8")));
    start = end + 1;
    std::size_t colon = item.find(':');
    if (item.empty() || colon == std::string::npos) continue;
    if (lower_ascii(std::string(pystr::strip_ascii(std::string_view(item).substr(0, colon)))) != "content-type") continue;
    std::string value(pystr::strip_ascii(std::string_view(item).substr(colon + 1)));
    std::size_t at = value.find("charset=");
    if (at == std::string::npos) continue;
    std::string rest = value.substr(at + 8);
    // The name ends at a semicolon or blank: "text/plain; charset=UTF-8; x" gives "UTF-8". Without
    // either, the rest of the line is taken.
    std::size_t stop = rest.find_first_of("; \t");
    // The loop goes on after a match, so a later Content-Type line with a charset replaces this
    // one.
    charset = std::string(pystr::strip_ascii(std::string_view(rest).substr(0, stop)));
  }
  return charset;
}

}  // namespace

// Converts to UTF-8 through iconv and is strict: invalid or cut-off input throws instead of being
// replaced.
std::string decode(std::string_view bytes, const std::string& charset) {
  if (charset.empty()) throw BadCatalog("an empty character set name");
  std::string from = lower_ascii(charset) == "ascii" ? std::string("ASCII") : charset;
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw BadCatalog("unknown character set " + charset);
  std::string out;
  std::vector<char> buf(4 * bytes.size() + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  bool ok = true;
  while (in_left > 0) {
    char* o = buf.data();
    std::size_t o_left = buf.size();
    std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    // Output is kept before the result is looked at, because a full buffer (E2BIG) is no failure:
    // the pieces so far count and the loop carries on from where iconv stopped.
    out.append(buf.data(), o - buf.data());
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  if (ok) {
    char* o = buf.data();
    std::size_t o_left = buf.size();
    // A call without input flushes what a stateful encoding still holds back; without it the end
    // of the text could be lost.
    if (iconv(cd, nullptr, nullptr, &o, &o_left) == static_cast<std::size_t>(-1)) ok = false;
    out.append(buf.data(), o - buf.data());
  }
  // The descriptor is closed before the throw, so a failed conversion does not leak it.
  iconv_close(cd);
  if (!ok) throw BadCatalog("text that is not valid " + charset);
  return out;
}

Catalog Catalog::parse(std::string_view b) {
  std::uint32_t magic = read_u32(b, 0, false);
  bool big_endian;
  if (magic == kMagicLE) {
    big_endian = false;
  } else if (magic == kMagicBE) {
    big_endian = true;
  } else {
    throw BadCatalog("not a GNU MO catalogue");
  }
  std::uint32_t revision = read_u32(b, 4, big_endian);
  // The upper 16 bits are the major revision, of which 0 and 1 are accepted; the minor half is
  // ignored.
  if ((revision >> 16) > 1) throw BadCatalog("an MO revision this reader does not know");
  std::uint32_t count = read_u32(b, 8, big_endian);
  std::uint32_t originals = read_u32(b, 12, big_endian);
  std::uint32_t translations = read_u32(b, 16, big_endian);
  Catalog cat;
  // A 64-bit index keeps i * 8 from wrapping. In 32 bits, entry 0x20000000 would come back to
  // offset 0 and pass the bounds check.
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t mo = originals + i * 8, to = translations + i * 8;
    if (mo > b.size() || to > b.size()) throw BadCatalog("the catalogue's tables point outside the file");
    std::uint32_t mlen = read_u32(b, mo, big_endian), moff = read_u32(b, mo + 4, big_endian);
    std::uint32_t tlen = read_u32(b, to, big_endian), toff = read_u32(b, to + 4, big_endian);
    std::string_view msg = slice(b, moff, mlen);
    std::string_view tmsg = slice(b, toff, tlen);
    // The empty message id marks the header entry. Its charset applies from here on, to this entry
    // and those after it; when it names none, the present one stays.
    if (mlen == 0) {
      if (auto cs = header_charset(tmsg)) cat.charset_ = *cs;
    }
    if (msg.find('\0') != std::string_view::npos) {
      // A plural entry: decoded to prove the catalogue sound, not kept.
      decode(msg, cat.charset_);
      decode(tmsg, cat.charset_);
      continue;
    }
    // A message id that occurs twice keeps its last translation. The header is stored too, under
    // the empty id.
    cat.plain_[decode(msg, cat.charset_)] = decode(tmsg, cat.charset_);
  }
  return cat;
}

// None means the catalogue has no such entry, which a caller can tell from an entry whose
// translation is empty.
std::optional<std::string> Catalog::gettext(std::string_view msgid) const {
  auto it = plain_.find(std::string(msgid));
  if (it == plain_.end()) return std::nullopt;
  return it->second;
}

}  // namespace wendral::mo
