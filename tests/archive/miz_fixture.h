// Small .miz archives built in the tests: a hand-laid zip writer for exact entries, and a minimal mission.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/test_env.h"

namespace miz_fixture {

namespace fs = std::filesystem;

// One member as zip_bytes lays it out. With the optional fields unset, the sizes, the checksum and
// the body all follow from `data` and `deflate`; each optional field overrides just its own part,
// so headers and content can be made to disagree.
struct RawEntry {
  std::string name;  // the name's bytes as stored
  std::string data;
  bool utf8_flag = false;
  bool deflate = false;
  // Set to lay out a damaged or hostile entry: the sizes its headers declare, and its stored bytes.
  std::optional<std::uint32_t> declared_size, declared_stored;
  // Replaces the body written to the archive. The checksum, and the full size unless declared,
  // still come from `data`.
  std::optional<std::string> stored;
};

// Zip numbers are little-endian, so the low byte goes first: 0x0800 is written as 00 08. Bits
// above the sixteenth are dropped.
inline void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
// Low half first, then the high half: 0x04034b50 becomes the bytes 50 4b 03 04, the "PK" start of
// a zip entry.
inline void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// Compresses in one call. The negative window bits ask zlib for a bare deflate stream without its
// own header and checksum, which is the form a zip member holds.
inline std::string raw_deflate(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound depends on the settings of the stream, so it follows deflateInit2. A buffer of
  // that size is enough for a single Z_FINISH call to complete.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  // The bound is an upper limit; what was not used is cut off, or it would be stored as part of
  // the member.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// A zip archive laid out entry by entry, exactly as given (repeated names and raw name bytes included).
inline std::string zip_bytes(const std::vector<RawEntry>& entries) {
  // `central` grows beside `out`, because the directory has to come after all members but repeats
  // each header along with its position.
  std::string out, central;
  for (const RawEntry& e : entries) {
    // The format defines the checksum over the uncompressed data, so it is taken before any
    // deflating.
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                          static_cast<uInt>(e.data.size())));
    // Explicit stored bytes win over compression. The method field below still follows `deflate`,
    // so given bytes can be labelled as deflated without being so.
    std::string body = e.stored ? *e.stored : e.deflate ? raw_deflate(e.data) : e.data;
    const std::uint32_t stored_size = e.declared_stored.value_or(static_cast<std::uint32_t>(body.size()));
    const std::uint32_t size = e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
    unsigned flags = e.utf8_flag ? 0x800 : 0;
    unsigned method = e.deflate ? 8 : 0;
    // Noted before the header is written, since the directory must point to the header's first
    // byte.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    // Local header: the fields and their widths are fixed by the zip format, 30 bytes in all
    // before the name. The time and date are constants, so equal input gives equal archives.
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, flags);
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, stored_size);
    put32(out, size);
    put16(out, static_cast<unsigned>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += body;
    // The directory record repeats the flags, method, checksum and sizes of the local header,
    // overrides included, and ends with the offset noted above.
    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, flags);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, stored_size);
    put32(central, size);
    put16(central, static_cast<unsigned>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += e.name;
  }
  // Taken before the directory is appended, while the size of `out` is still the position where
  // the directory begins.
  std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count is written twice, for this disk and for the whole archive; put16 keeps 16 bits, so
  // it holds up to 65535 entries.
  put16(out, static_cast<unsigned>(entries.size()));
  put16(out, static_cast<unsigned>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

// Opening with "wb" replaces an earlier file of the same name completely and writes the bytes
// without any translation.
inline void write_file(const fs::path& p, const std::string& bytes) {
  FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A file that cannot be opened gives an empty string, the same result as an empty file.
inline std::string read_file(const fs::path& p) {
  std::string s;
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The `mission` text of a small mission that loads; `extra` is put inside the table as it is.
inline std::string mission_text(int version = 23, const std::string& extra = "") {
  return "mission = {\n"
         "  [\"version\"] = " + std::to_string(version) + ",\n"
         "  [\"theatre\"] = \"Caucasus\",\n"
         "  [\"currentKey\"] = 1,\n"
         "  [\"start_time\"] = 28800,\n"
         "  [\"date\"] = { [\"Year\"] = 2016, [\"Month\"] = 6, [\"Day\"] = 21 },\n"
         "  [\"failures\"] = {},\n"
         "  [\"forcedOptions\"] = {},\n"
         "  [\"map\"] = { [\"centerX\"] = 0, [\"centerY\"] = 0, [\"zoom\"] = 1000000 },\n"
         "  [\"weather\"] = { [\"atmosphere_type\"] = 0 },\n"
         "  [\"maxDictId\"] = 2,\n"
         "  [\"descriptionText\"] = \"DictKey_descriptionText_1\",\n"
         "  [\"sortie\"] = \"DictKey_sortie_2\",\n"
         "  [\"coalitions\"] = { [\"blue\"] = { [1] = 2 }, [\"red\"] = { [1] = 0 }, [\"neutrals\"] = { [1] = 7 } },\n"
         "  [\"coalition\"] = {\n"
         "    [\"blue\"] = { [\"name\"] = \"blue\", [\"bullseye\"] = { [\"x\"] = 5, [\"y\"] = 6 },\n"
         "                [\"country\"] = { [1] = { [\"id\"] = 2, [\"name\"] = \"USA\" } } },\n"
         "    [\"red\"] = { [\"name\"] = \"red\", [\"bullseye\"] = { [\"x\"] = 1, [\"y\"] = 2 },\n"
         "               [\"country\"] = { [1] = { [\"id\"] = 0, [\"name\"] = \"Russia\" } } },\n"
         "  },\n" + extra +
         "}\n";
}

// Shorthand for a well-formed member, deflated by default, with the UTF-8 flag off and no
// overrides.
inline RawEntry entry(std::string name, std::string data, bool deflate = true) {
  return RawEntry{std::move(name), std::move(data), false, deflate};
}

// The members of a small mission archive: options, warehouses, a DEFAULT dictionary, mission, theatre.
inline std::vector<RawEntry> small_mission(const std::string& mission = mission_text()) {
  // The dictionary defines the two keys that mission_text uses for its description and sortie. Its
  // numbers 1 and 2 agree with the maxDictId of 2 there, so a new key has to change both.
  return {
      entry("mission", mission),
      entry("options", "options = { [\"playerName\"] = \"Tester\" }\n"),
      entry("warehouses", "warehouses = { [\"airports\"] = {}, [\"warehouses\"] = {} }\n"),
      entry("l10n/DEFAULT/dictionary",
            "dictionary = { [\"DictKey_descriptionText_1\"] = \"Brief\", [\"DictKey_sortie_2\"] = \"Sortie\" }\n"),
      entry("theatre", "Caucasus"),
  };
}

// Every member of an archive: name -> bytes, and the names in archive order.
struct Contents {
  // Keeps repeated names, one per entry, whereas `data` holds a single value per name: the last
  // one read.
  std::vector<std::string> names;
  std::map<std::string, std::string> data;
};

// Reads an archive back with libzip, independently of the code under test. An archive that cannot
// be opened gives empty contents, not an error.
inline Contents contents(const fs::path& p) {
  Contents c;
  int err = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_RDONLY, &err);
  if (!z) return c;
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    // With the strict flag, a name stored without the UTF-8 mark is taken as CP437 and returned
    // converted to UTF-8, so it may differ from the raw bytes.
    std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    // st.size is the uncompressed size, so the buffer takes the whole member in one read.
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (st.size) zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    c.names.push_back(name);
    c.data[name] = bytes;
  }
  zip_close(z);
  return c;
}

using test_support::TempDir;

// The usual way from entries to a path the loader can open. Writing the same name twice in one
// folder replaces the first archive.
inline fs::path write_miz(const TempDir& dir, const std::string& name, const std::vector<RawEntry>& entries) {
  fs::path p = dir / name;
  write_file(p, zip_bytes(entries));
  return p;
}

}  // namespace miz_fixture
