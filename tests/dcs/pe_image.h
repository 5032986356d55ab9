// Test helper: builds a minimal Windows executable image holding one version resource.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dcs_test {

constexpr std::size_t kRsrcFileOffset = 0x200;
constexpr std::size_t kRootEntryOffset = kRsrcFileOffset + 16;
constexpr std::size_t kFixedInfoOffset = kRsrcFileOffset + 0x58 + 40;

inline void put16(std::string& b, std::size_t off, std::uint16_t v) {
  if (b.size() < off + 2) b.resize(off + 2, '\0');
  b[off] = static_cast<char>(v & 0xff);
  b[off + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& b, std::size_t off, std::uint32_t v) {
  put16(b, off, static_cast<std::uint16_t>(v & 0xffff));
  put16(b, off + 2, static_cast<std::uint16_t>(v >> 16));
}

// An image (PE32+ or PE32) with file version fv and product version pv.
inline std::string pe_image(std::array<std::uint16_t, 4> fv, std::array<std::uint16_t, 4> pv, bool pe32plus) {
  std::string b(0x400, '\0');
  b[0] = 'M', b[1] = 'Z';
  put32(b, 0x3C, 0x40);
  b.replace(0x40, 4, std::string("PE\0\0", 4));
  const std::size_t coff = 0x44;
  const std::uint16_t opt_size = pe32plus ? 240 : 224;
  put16(b, coff, pe32plus ? 0x8664 : 0x14c);
  put16(b, coff + 2, 1);  // one section
  put16(b, coff + 16, opt_size);
  const std::size_t opt = coff + 20;
  put16(b, opt, pe32plus ? 0x20b : 0x10b);
  const std::size_t count_off = pe32plus ? 108 : 92, dirs_off = pe32plus ? 112 : 96;
  put32(b, opt + count_off, 16);
  put32(b, opt + dirs_off + 16, 0x1000);  // resource directory RVA
  put32(b, opt + dirs_off + 20, 0x100);
  const std::size_t sec = opt + opt_size;
  b.replace(sec, 6, ".rsrc\0");
  put32(b, sec + 8, 0x100);    // virtual size
  put32(b, sec + 12, 0x1000);  // virtual address
  put32(b, sec + 16, 0x200);   // raw size
  put32(b, sec + 20, kRsrcFileOffset);

  const std::size_t r = kRsrcFileOffset;
  put16(b, r + 14, 1);  // root: one id entry, type 16
  put32(b, r + 16, 16);
  put32(b, r + 20, 0x80000000u | 0x18);
  put16(b, r + 0x18 + 14, 1);  // names: id 1
  put32(b, r + 0x18 + 16, 1);
  put32(b, r + 0x18 + 20, 0x80000000u | 0x30);
  put16(b, r + 0x30 + 14, 1);  // languages: 0x409, a data entry
  put32(b, r + 0x30 + 16, 0x409);
  put32(b, r + 0x30 + 20, 0x48);
  put32(b, r + 0x48, 0x1000 + 0x58);  // data RVA
  put32(b, r + 0x48 + 4, 92);

  const std::size_t v = r + 0x58;
  put16(b, v, 92);
  put16(b, v + 2, 52);
  const char16_t key[] = u"VS_VERSION_INFO";
  for (std::size_t i = 0; i < 16; ++i) put16(b, v + 6 + i * 2, key[i]);
  const std::size_t f = v + 40;
  put32(b, f, 0xFEEF04BD);
  put32(b, f + 4, 0x00010000);
  put32(b, f + 8, std::uint32_t(fv[0]) << 16 | fv[1]);
  put32(b, f + 12, std::uint32_t(fv[2]) << 16 | fv[3]);
  put32(b, f + 16, std::uint32_t(pv[0]) << 16 | pv[1]);
  put32(b, f + 20, std::uint32_t(pv[2]) << 16 | pv[3]);
  return b;
}

}  // namespace dcs_test
