// The SHA-256 of a file's bytes, read in chunks, with one rule for what went wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace wendral::file_digest {

using Sha256 = std::array<unsigned char, 32>;

// A digest, or why there is none: `error_number` is the system's error number when the file could not be
// opened or read (0 when the digest itself could not be made) and `error` the sentence for it ("No such
// file or directory", "SHA-256 is unavailable").
struct Digest {
  std::optional<Sha256> bytes;
  int error_number = 0;
  std::string error;

  explicit operator bool() const { return bytes.has_value(); }
  // The digest in lower-case hexadecimal (64 digits).
  std::string hex() const;
};

// The digest of the whole file at `path`.
Digest of_file(const std::filesystem::path& path);
// The digest of the bytes of the open descriptor `fd` from `from` to `to` (or to wherever the file ends),
// read by position so that several ranges of one descriptor may be read side by side.
Digest of_range(int fd, std::uint64_t from, std::optional<std::uint64_t> to);
// The digest of bytes in memory.
Digest of_bytes(const void* data, std::size_t size);

}  // namespace wendral::file_digest
