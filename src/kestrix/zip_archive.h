// The zip container of a mission file: reading entries in central-directory order, and writing a new archive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct zip zip_t;

namespace kestrix {

// An archive open for reading. Member names are UTF-8 when an entry carries the UTF-8 flag and code
// page 437 otherwise; both are given as UTF-8 text. Throws ArchiveError.
class ZipReader {
 public:
  struct Entry {
    std::string name;
    std::uint64_t index;
  };

  // Refuses (ArchiveLimitError) an archive whose members declare more than the file holds or more than
  // a mission unpacks to (kestrix/limits.h).
  explicit ZipReader(const std::string& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Every entry, in the archive's own order; names may repeat.
  const std::vector<Entry>& entries() const { return entries_; }
  bool has(const std::string& name) const;
  // The whole content of one entry; a damaged entry (checksum, truncated data) throws ArchiveError.
  std::string read(std::uint64_t index) const;
  // The content of the last entry of that name; ArchiveError when none has it.
  std::string read(const std::string& name) const;

  // An entry's Deflate stream as stored, with its checksum and size, for writing it again unchanged.
  struct Deflated {
    std::string stream;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
  };
  // The stored stream of a Deflate-compressed entry; nothing for an entry stored otherwise.
  std::optional<Deflated> read_deflated(std::uint64_t index) const;
  // The bytes a stored stream holds; ArchiveError when it does not inflate to its checksum and size.
  static std::string inflate(const Deflated& deflated);

 private:
  void list_entries(const std::string& path);

  zip_t* zip_ = nullptr;
  std::vector<Entry> entries_;
};

// A member's Deflate stream made on a thread of its own from the member's bytes handed over piece by piece
// while the rest are still being made: one stream, the one libzip itself writes for the whole bytes.
class DeflateStream {
 public:
  DeflateStream();
  // Waits for the thread (a stream never handed to an archive is abandoned).
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  // The next piece of the member's bytes.
  void write(std::string piece);
  // No more pieces come: the stream is finished.
  void close();
  // How many bytes were handed over.
  std::uint64_t size() const { return size_; }
  // Every piece handed over, joined.
  std::string joined() const;
  // Whether a thread makes the stream (when none was to be had, the pieces are only held).
  bool made_aside() const { return worker_.joinable(); }
  // The finished stream, waited for; null when it could not be made. Only after close().
  const ZipReader::Deflated* get();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable arrived_;
  // Held until the end, so that a member packing past the reader's ratio can still be stored as it is.
  std::deque<std::string> pieces_;
  bool closed_ = false;
  std::uint64_t size_ = 0;
  std::optional<ZipReader::Deflated> made_;
  std::thread worker_;
};

// A new archive at a path. Nothing is written until commit(), which writes the archive at the path itself through
// one descriptor and makes no other file (a caller that must keep what the path holds writes to a new file of its
// own and renames it, as the save does); a failed commit removes what it wrote, and an abandoned write writes nothing.
class ZipWriter {
 public:
  explicit ZipWriter(const std::string& path);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // A file member, Deflate-compressed at zlib's default level; the name is UTF-8.
  void add_file(const std::string& name, std::string bytes);
  // A file member whose Deflate stream is already made (its bytes have the given checksum and size).
  void add_deflated(const std::string& name, const ZipReader::Deflated& deflated);
  // A file member whose Deflate stream is made aside from pieces (closed here); the name is UTF-8.
  void add_stream(const std::string& name, std::shared_ptr<DeflateStream> stream);
  // A folder entry: the name with its trailing "/" characters removed and one "/" appended, stored empty.
  void add_folder(const std::string& name);
  // Writes the archive at the path. Throws ArchiveError; ArchiveWriteError where the system refused a write.
  void commit();

 private:
  zip_t* zip_ = nullptr;
  std::string path_;
  // The system's error number of the write that failed, 0 while none has.
  int write_error_ = 0;
  std::deque<std::string> buffers_;
  // A large member's Deflate stream, made on a thread of its own while the caller goes on; after buffers_,
  // so that it is waited for before the bytes it reads are released.
  struct Pending {
    std::future<ZipReader::Deflated> future;
    std::optional<ZipReader::Deflated> made;
    bool failed = false;
    // The stream, waited for; null when it could not be made.
    const ZipReader::Deflated* get();
  };
  std::deque<std::shared_ptr<Pending>> pending_;
  std::deque<std::shared_ptr<DeflateStream>> streams_;
};

}  // namespace kestrix
