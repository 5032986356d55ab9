// A terrain file mapped read-only, and little-endian reads from it that never leave the mapping.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace wendral::terrain_data {

namespace detail {
// What this thread is doing with a mapped terrain file. A file cut short under the server (another program
// copying over it truncates it first) faults on the pages it no longer holds (SIGBUS): while `reading` is set,
// the fault handler puts a page of zeros there instead and sets `faulted`, and the reader refuses the file.
struct ReadGuard {
  volatile std::sig_atomic_t reading;
  volatile std::sig_atomic_t faulted;
};
extern thread_local constinit ReadGuard read_guard [[gnu::tls_model("initial-exec")]];
}  // namespace detail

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
  const std::filesystem::path& path() const { return path_; }
  // A copy of up to n bytes from offset, fewer at the end of the file.
  std::string bytes(std::size_t offset, std::size_t n) const;

  // What read() gives, read from the mapping; throws TerrainFileError naming the file when the file has been
  // cut short under the server (now or at an earlier read), instead of the fault ending the process. A
  // refusal read() throws passes on, unless the file was found cut short meanwhile.
  template <typename Read>
  auto guarded(Read read) const -> decltype(read()) {
    if constexpr (std::is_void_v<decltype(read())>) {
      run_guarded(read);
      check_whole();
    } else {
      auto value = run_guarded(read);
      check_whole();
      return value;
    }
  }

  // Whether the file at the path is still the one mapped (same file, size and modification time) and no read
  // has found it cut short; a cache holding the mapping reads the file anew when it is not.
  bool current() const;

 private:
  MappedFile() = default;
  // While a guarded read runs, a fault on the mapping is noted instead of ending the process.
  struct Reading {
    Reading() {
      detail::read_guard.reading = detail::read_guard.reading + 1;
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~Reading() {
      std::atomic_signal_fence(std::memory_order_seq_cst);
      detail::read_guard.reading = detail::read_guard.reading - 1;
    }
  };
  template <typename Read>
  auto run_guarded(Read& read) const -> decltype(read()) {
    try {
      Reading reading;
      return read();
    } catch (...) {
      check_whole();
      throw;
    }
  }
  void check_whole() const {
    if (detail::read_guard.faulted || cut_short_.load(std::memory_order_relaxed)) refuse_cut_short();
  }
  [[noreturn]] void refuse_cut_short() const;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  void* handle_ = nullptr;
  std::filesystem::path path_;
  std::uint64_t device_ = 0, inode_ = 0;
  std::int64_t modified_ns_ = 0;
  mutable std::atomic<bool> cut_short_{false};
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
