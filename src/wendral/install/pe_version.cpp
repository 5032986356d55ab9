// A portable reader of the fixed version information in a Windows executable's version resource.
#include "wendral/install/pe_version.h"
#include "wendral/text/bounded_file.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace wendral::pe_version {
namespace {

// Walks a PE image from its DOS header to the version resource and copies out the 13 words of
// fixed file information. Everything is fetched through a ByteReader, so the same parser serves an
// image in memory and a file read in small pieces. The central function reads the headers, loads
// the section table to turn virtual addresses into file offsets, then descends three resource
// levels with pick_entry. Any short read, unexpected value or missing level ends the walk with
// nothing instead of an exception.
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kSubdirFlag = 0x80000000u;
constexpr int kMaxEntries = 4096;  // far above any real resource directory

// Assembles little-endian numbers byte by byte, so the result depends on neither the host's byte
// order nor alignment. It only refers to the reader, which must outlive it. The bytes 4D 5A read
// as 0x5A4D.
struct Cursor {
  const ByteReader& read;
  std::optional<std::uint32_t> u32(std::uint64_t off) const {
    auto b = read(off, 4);
    if (!b) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(b->data());
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  }
  std::optional<std::uint16_t> u16(std::uint64_t off) const {
    auto b = read(off, 2);
    if (!b) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(b->data());
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
  }
};

// One section header: where the section lies in memory (va, vsize) and in the file (raw_ptr,
// raw_size). The push_back in read_fixed_info fills it by position, so the field order matters.
struct Section {
  std::uint32_t va, vsize, raw_size, raw_ptr;
};

// One directory entry of a resource directory: the wanted id (or the first entry when none).
std::optional<std::uint32_t> pick_entry(const Cursor& c, std::uint64_t rsrc, std::uint32_t dir,
                                        std::optional<std::uint32_t> want_id, bool fallback_first) {
  // A directory starts with a 16-byte header whose last two fields count the named entries and the
  // numbered ones. The 8-byte entries follow directly, named ones first.
  auto named = c.u16(rsrc + dir + 12);
  auto ids = c.u16(rsrc + dir + 14);
  if (!named || !ids) return std::nullopt;
  int count = *named + *ids;
  if (count == 0 || count > kMaxEntries) return std::nullopt;
  std::optional<std::uint32_t> first;
  for (int i = 0; i < count; ++i) {
    // Widened to 64 bits before adding, so a large dir value cannot wrap. Entry 2 of the directory
    // at offset 0 lies at rsrc + 32.
    std::uint64_t e = rsrc + dir + 16 + std::uint64_t(i) * 8;
    auto name = c.u32(e);
    auto data = c.u32(e + 4);
    if (!name || !data) return std::nullopt;
    if (!first) first = *data;
    // A set high bit in the name field marks a named entry, which cannot match a number. The
    // returned value keeps its own high bit, by which the caller tells a subdirectory from a leaf.
    if (want_id && !(*name & kSubdirFlag) && *name == *want_id) return *data;
  }
  // With no wanted id the first entry is the answer; with one, it stands in only when the caller
  // allows it. The type level does not, since another resource type would be useless there.
  if (!want_id || fallback_first) return first;
  return std::nullopt;
}

}  // namespace

std::optional<platform::FixedFileInfo> read_fixed_info(const ByteReader& read) {
  Cursor c{read};
  auto mz = read(0, 2);
  if (!mz || *mz != "MZ") return std::nullopt;
  auto lfanew = c.u32(0x3C);
  if (!lfanew) return std::nullopt;
  // Compared by memcmp with an explicit length because the signature contains NUL bytes, at which
  // a C string comparison would stop.
  auto sig = read(*lfanew, 4);
  if (!sig || std::memcmp(sig->data(), "PE\0\0", 4) != 0) return std::nullopt;
  std::uint64_t coff = std::uint64_t(*lfanew) + 4;
  auto nsections = c.u16(coff + 2);
  auto opt_size = c.u16(coff + 16);
  if (!nsections || !opt_size) return std::nullopt;
  // The COFF header is 20 bytes long and the optional header follows it. Its magic decides the
  // layout: the 64-bit form puts the directory count and table 16 bytes further on.
  std::uint64_t opt = coff + 20;
  auto magic = c.u16(opt);
  if (!magic) return std::nullopt;
  std::uint64_t count_off, dirs_off;
  if (*magic == 0x10b) {
    count_off = 92, dirs_off = 96;
  } else if (*magic == 0x20b) {
    count_off = 108, dirs_off = 112;
  } else {
    return std::nullopt;
  }
  auto ndirs = c.u32(opt + count_off);
  // The resource directory has index 2, so at least three 8-byte entries must exist and fit the
  // optional header. In the 32-bit form that means 96 + 24 = 120 bytes.
  if (!ndirs || *ndirs < 3 || dirs_off + 3 * 8 > *opt_size) return std::nullopt;
  auto rsrc_rva = c.u32(opt + dirs_off + 2 * 8);
  if (!rsrc_rva || *rsrc_rva == 0) return std::nullopt;

  std::vector<Section> sections;
  // The section table begins after the optional header's declared size, not after the size its
  // magic suggests. Each section header takes 40 bytes.
  std::uint64_t sec = opt + *opt_size;
  for (int i = 0; i < *nsections; ++i) {
    std::uint64_t s = sec + std::uint64_t(i) * 40;
    auto vsize = c.u32(s + 8), va = c.u32(s + 12), raw_size = c.u32(s + 16), raw_ptr = c.u32(s + 20);
    if (!vsize || !va || !raw_size || !raw_ptr) return std::nullopt;
    sections.push_back({*va, *vsize, *raw_size, *raw_ptr});
  }
  // Maps a virtual address to a file offset through the section that contains it. With va 0x3000
  // and raw_ptr 0x1200, address 0x3010 becomes 0x1210. The test rva >= s.va comes first so that
  // the subtraction cannot wrap.
  auto to_offset = [&](std::uint32_t rva) -> std::optional<std::uint64_t> {
    for (const auto& s : sections) {
      std::uint32_t span = s.vsize > s.raw_size ? s.vsize : s.raw_size;
      if (rva >= s.va && rva - s.va < span) {
        if (rva - s.va >= s.raw_size) return std::nullopt;  // not backed by file bytes
        return std::uint64_t(s.raw_ptr) + (rva - s.va);
      }
    }
    return std::nullopt;
  };
  auto rsrc = to_offset(*rsrc_rva);
  if (!rsrc) return std::nullopt;

  // Type RT_VERSION, then name 1 (or the first), then the first language.
  auto type_entry = pick_entry(c, *rsrc, 0, kRtVersion, false);
  if (!type_entry || !(*type_entry & kSubdirFlag)) return std::nullopt;
  auto name_entry = pick_entry(c, *rsrc, *type_entry & ~kSubdirFlag, 1u, true);
  if (!name_entry || !(*name_entry & kSubdirFlag)) return std::nullopt;
  auto lang_entry = pick_entry(c, *rsrc, *name_entry & ~kSubdirFlag, std::nullopt, true);
  if (!lang_entry || (*lang_entry & kSubdirFlag)) return std::nullopt;

  // Offsets inside the resource tree count from the start of the resource data, but the data entry
  // holds a virtual address. That is why this one goes through to_offset again.
  std::uint64_t data_entry = *rsrc + *lang_entry;
  auto data_rva = c.u32(data_entry);
  auto data_size = c.u32(data_entry + 4);
  if (!data_rva || !data_size) return std::nullopt;
  auto data_off = to_offset(*data_rva);
  if (!data_off) return std::nullopt;

  // VS_VERSIONINFO: length, value length, type, "VS_VERSION_INFO\0" in UTF-16, padding, value.
  auto w_length = c.u16(*data_off);
  auto w_value_length = c.u16(*data_off + 2);
  if (!w_length || !w_value_length || *w_value_length < 52) return std::nullopt;
  static const char16_t kKey[] = u"VS_VERSION_INFO";
  std::uint64_t key_off = *data_off + 6;
  // The array size includes the terminating zero, so the loop compares 16 units and a longer key
  // with the same beginning is refused.
  for (std::size_t i = 0; i < sizeof(kKey) / sizeof(kKey[0]); ++i) {
    auto ch = c.u16(key_off + i * 2);
    if (!ch || *ch != kKey[i]) return std::nullopt;
  }
  std::uint64_t value_rel = 6 + sizeof(kKey);
  // The value starts at the next multiple of four from the start of the block: 6 + 32 = 38 becomes
  // 40. The 52 bytes of the value must then end within both the resource and the block, so either
  // length below 92 is refused.
  value_rel = (value_rel + 3) & ~std::uint64_t(3);
  if (value_rel + 52 > *data_size || value_rel + 52 > *w_length) return std::nullopt;
  platform::FixedFileInfo info{};
  for (int i = 0; i < 13; ++i) {
    auto w = c.u32(*data_off + value_rel + std::uint64_t(i) * 4);
    if (!w) return std::nullopt;
    info.words[i] = *w;
  }
  if (info.words[0] != kFixedSignature) return std::nullopt;
  return info;
}

std::optional<platform::FixedFileInfo> read_fixed_info(std::string_view image) {
  ByteReader reader = [image](std::uint64_t off, std::uint32_t size) -> std::optional<std::string> {
    // Compares size with what remains after off instead of adding the two, so a huge offset cannot
    // overflow past the check.
    if (off > image.size() || size > image.size() - off) return std::nullopt;
    return std::string(image.substr(off, size));
  };
  return read_fixed_info(reader);
}

std::optional<platform::FixedFileInfo> read_fixed_info_file(const std::string& path) {
  // Only a regular file is opened: a FIFO would block the open.
  if (!bounded_file::refusal(path, bounded_file::kMaxExecutableBytes, "executables").empty()) return std::nullopt;
  std::ifstream in(platform::fs_path(path), std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  if (end < 0) return std::nullopt;
  const std::uint64_t file_size = static_cast<std::uint64_t>(end);
  ByteReader reader = [&in, file_size](std::uint64_t off, std::uint32_t size) -> std::optional<std::string> {
    if (off > file_size || size > file_size - off) return std::nullopt;
    std::string buf(size, '\0');
    // A failed read leaves the stream in a failed state, in which later seeks and reads would fail
    // too. Clearing it keeps each call independent of the one before.
    in.clear();
    in.seekg(static_cast<std::streamoff>(off));
    if (!in.read(buf.data(), size)) return std::nullopt;
    return buf;
  };
  return read_fixed_info(reader);
}

}  // namespace wendral::pe_version
