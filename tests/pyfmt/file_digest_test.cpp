// The SHA-256 of a file, of a range of one and of bytes, and the one rule for what went wrong.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "wendral/text/file_digest.h"

namespace fs = std::filesystem;
namespace fd = wendral::file_digest;

namespace {

// Checks SHA-256 results against two fixed digests, then uses the in-memory digest as the
// yardstick for ranges read through a descriptor. Input files are written to a temporary folder
// named after the process id, so parallel runs don't overwrite each other's. Failures are expected
// as a Digest that tests false and carries an errno value, not as an exception.
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

fs::path write_file(const std::string& name, const std::string& bytes) {
  const fs::path dir = fs::temp_directory_path() / ("wendral-digest-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path p = dir / name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // caller opens the path.
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

}  // namespace

TEST(FileDigest, FilesAndBytesGiveTheKnownDigestsInLowerCaseHex) {
  EXPECT_EQ(fd::of_file(write_file("abc", "abc")).hex(), kAbc);
  EXPECT_EQ(fd::of_file(write_file("empty", "")).hex(), kEmpty);
  EXPECT_EQ(fd::of_bytes("abc", 3).hex(), kAbc);
  EXPECT_EQ(fd::of_bytes(nullptr, 0).hex(), kEmpty);
}

TEST(FileDigest, RangesOfOneDescriptorMatchTheirBytesAcrossTheReadSize) {
  std::string bytes(200001, '\0');
  // Neighbouring bytes differ (7, 138, 13, ...), so a range read one byte off gives another
  // digest.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 256);
  const fs::path p = write_file("ranges", bytes);
  const int handle = ::open(p.c_str(), O_RDONLY);
  ASSERT_GE(handle, 0);
  // The end is exclusive and nullopt means up to the end of the file: {1, 65537} covers 65536
  // bytes, while {200001, nullopt} and {5, 5} are empty.
  const struct {
    std::uint64_t from;
    std::optional<std::uint64_t> to;
  } cases[] = {{0, std::nullopt}, {0, 65536}, {1, 65537}, {65536, 131073}, {131072, std::nullopt},
               {199999, std::nullopt}, {200001, std::nullopt}, {5, 5}};
  for (const auto& c : cases) {
    const std::size_t end = c.to ? static_cast<std::size_t>(*c.to) : bytes.size();
    const std::string slice = bytes.substr(static_cast<std::size_t>(c.from), end - static_cast<std::size_t>(c.from));
    // All cases share one descriptor, so each range must start at its own offset, wherever the
    // previous read ended.
    EXPECT_EQ(fd::of_range(handle, c.from, c.to).hex(), fd::of_bytes(slice.data(), slice.size()).hex()) << c.from;
  }
  EXPECT_EQ(fd::of_file(p).hex(), fd::of_bytes(bytes.data(), bytes.size()).hex());
  ::close(handle);
}

TEST(FileDigest, AFileThatCannotBeReadHasNoDigestButItsErrorNumberAndSentence) {
  const fd::Digest missing = fd::of_file(fs::temp_directory_path() / "wendral-digest-no-such-file");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error_number, ENOENT);
  EXPECT_EQ(missing.error, "No such file or directory");
  EXPECT_EQ(missing.hex(), "");

  // On Linux a folder can be opened read-only and fails only when read, unlike the missing file
  // above.
  const fd::Digest folder = fd::of_file(fs::temp_directory_path());
  EXPECT_FALSE(folder);
  EXPECT_EQ(folder.error_number, EISDIR);
  EXPECT_EQ(folder.error, "Is a directory");

  const fd::Digest closed = fd::of_range(-1, 0, std::nullopt);
  EXPECT_FALSE(closed);
  EXPECT_EQ(closed.error_number, EBADF);
}
