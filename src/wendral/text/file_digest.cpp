/*
 * Runs SHA-256 over bytes from a path, a descriptor range or memory through one shared loop,
 * `digest_of`. Each public function supplies a `read` callback that fills the buffer and a `want`
 * callback that caps the next request; the loop feeds OpenSSL until either gives 0. Failures come
 * back inside the `Digest`, with `bytes` left empty, so callers test it before use.
 */
#include "wendral/text/file_digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#include <unistd.h>
#endif

namespace wendral::file_digest {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

Digest failed(int error_number) { return Digest{std::nullopt, error_number, std::strerror(error_number)}; }

// The one reading loop: `read(buffer, want)` answers the bytes it read, 0 at the end, or -1 with errno set;
// `want(at)` how many bytes to ask for next (0 when the range is done).
template <typename Read, typename Want>
Digest digest_of(Read read, Want want) {
  // The context is owned here, so every early return below frees it.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return Digest{std::nullopt, 0, "SHA-256 is unavailable"};
  std::vector<unsigned char> buffer(kChunk);
  for (std::uint64_t at = 0;;) {
    // `at` counts the bytes hashed so far, not a position in the file; `want` adds its own
    // starting point.
    const std::size_t wanted = std::min(buffer.size(), want(at));
    if (wanted == 0) break;
    const long long n = read(buffer.data(), wanted);
    // `errno` is copied into the argument before the buffer and context are released, so their
    // cleanup cannot change it.
    if (n < 0) return failed(errno);
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n));
    at += static_cast<std::uint64_t>(n);
  }
  Digest out;
  Sha256 md{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md.data(), &len) != 1 || len != md.size())
    return Digest{std::nullopt, 0, "SHA-256 is unavailable"};
  out.bytes = md;
  return out;
}

std::size_t to_the_end(std::uint64_t) { return kChunk; }

}  // namespace

std::string Digest::hex() const {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  if (!bytes) return out;
  for (unsigned char b : *bytes) {
    // The high half goes first and each byte gives two digits, so 0x0a becomes "0a".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Digest of_file(const std::filesystem::path& path) {
#ifdef _WIN32
  std::FILE* raw = _wfopen(path.c_str(), L"rb");
#else
  std::FILE* raw = std::fopen(path.c_str(), "rb");
#endif
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(raw, &std::fclose);
  if (!file) return failed(errno);
  return digest_of(
      [&](unsigned char* buffer, std::size_t size) -> long long {
        const std::size_t n = std::fread(buffer, 1, size, file.get());
        // A short count from fread means either the end or an error; only ferror tells them apart.
        if (std::ferror(file.get())) return -1;
        return static_cast<long long>(n);
      },
      to_the_end);
}

#ifndef _WIN32
Digest of_range(int fd, std::uint64_t from, std::optional<std::uint64_t> to) {
  std::uint64_t offset = from;
  return digest_of(
      [&](unsigned char* buffer, std::size_t size) -> long long {
        for (;;) {
          const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
          // An interrupted read moved nothing and `offset` is unchanged, so the same request is
          // repeated.
          if (n < 0 && errno == EINTR) continue;
          if (n > 0) offset += static_cast<std::uint64_t>(n);
          return static_cast<long long>(n);
        }
      },
      [&](std::uint64_t at) -> std::size_t {
        if (!to) return kChunk;
        // `to` is exclusive. From 100 to 70000 the requests are 65536, then 4364, then 0; a `to`
        // at or before `from` gives 0 at once instead of wrapping around.
        const std::uint64_t left = *to > from + at ? *to - (from + at) : 0;
        return static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, left));
      });
}
#endif

Digest of_bytes(const void* data, std::size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::size_t given = 0;
  return digest_of(
      [&](unsigned char* buffer, std::size_t want) -> long long {
        // `given` never passes `size`, so the subtraction cannot wrap; once they are equal, n is 0
        // and the loop ends.
        const std::size_t n = std::min(want, size - given);
        if (n > 0) std::memcpy(buffer, bytes + given, n);
        given += n;
        return static_cast<long long>(n);
      },
      to_the_end);
}

}  // namespace wendral::file_digest
