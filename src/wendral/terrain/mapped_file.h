// A terrain file mapped read-only, and little-endian reads from it that never leave the mapping.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

namespace wendral::terrain_data {

// The largest terrain store file mapped: the finest height grid of the largest map is some hundreds of
// megabytes, so four gigabytes is far past any real one; a larger file is a damaged or hostile one.
inline constexpr std::uint64_t kMaxTerrainFileBytes = std::uint64_t{4} << 30;

class MappedFile {
 public:
  // Maps the whole file; throws TerrainFileError when it cannot be opened or mapped, or is no regular file
  // (a link to one is followed) or is past kMaxTerrainFileBytes.
  static std::shared_ptr<const MappedFile> open(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Up to n bytes from offset, fewer at the end of the file.
  std::string_view bytes(std::size_t offset, std::size_t n) const;

 private:
  MappedFile() = default;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  void* handle_ = nullptr;
};

// Little-endian fields at a place the caller has checked lies inside the data.
inline std::uint16_t le_u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t le_i16(const unsigned char* p) { return static_cast<std::int16_t>(le_u16(p)); }
inline std::uint32_t le_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t le_i32(const unsigned char* p) { return static_cast<std::int32_t>(le_u32(p)); }
inline std::uint64_t le_u64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le_u32(p)) | (static_cast<std::uint64_t>(le_u32(p + 4)) << 32);
}
inline float le_f32(const unsigned char* p) {
  const std::uint32_t bits = le_u32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline double le_f64(const unsigned char* p) {
  const std::uint64_t bits = le_u64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace wendral::terrain_data
