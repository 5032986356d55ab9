// The zip container through libzip: strict name encodings, whole-entry reads, archives written in place.
#include "kestrix/zip_archive.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "kestrix/errors.h"
#include "kestrix/limits.h"
#include "kestrix/utf8.h"

namespace kestrix {

namespace {

std::string error_text(zip_error_t* err) {
  std::string text = zip_error_strerror(err);
  return text;
}

// The text of a libzip error code (as zip_open and zip_fclose give them back).
std::string code_error(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = error_text(&err);
  zip_error_fini(&err);
  return text;
}

std::string archive_error(zip_t* z) { return zip_error_strerror(zip_get_error(z)); }

}  // namespace

namespace {

// Closes an open member on every path out of a read (its inflate state goes with it).
struct OpenMember {
  zip_file_t* f;
  ~OpenMember() {
    if (f) zip_fclose(f);
  }
  // Closes it now, giving libzip's verdict (a checksum found wrong at the end, say).
  int close() {
    int rc = zip_fclose(f);
    f = nullptr;
    return rc;
  }
};

// Members from this size up are compressed aside (ZipWriter::add_file).
constexpr std::size_t kCompressedAside = std::size_t{256} << 10;

std::string mib(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Whether Deflate would pack these bytes past the reader's ratio limit, with a margin for the difference
// between zlib's stream here and the one libzip writes.
bool packs_past_ratio(const std::string& bytes) {
  if (bytes.size() < kRatioCheckedFrom) return false;
  uLongf packed = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(packed, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &packed, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return true;
  return bytes.size() / (packed ? packed : 1) > kMaxPackingRatio / 2;
}

// The bytes of a Deflate stream when it inflates to exactly `size` bytes with checksum `crc`, through libdeflate
// (whole buffer at once, a few times zlib's speed); nothing otherwise, for the caller to read the stream through
// zlib and give its verdict.
std::optional<std::string> inflated_whole(const char* stream, std::size_t stream_size, std::uint64_t size,
                                          std::uint32_t crc) {
  if (size > kMaxUnpackedBytes) return std::nullopt;
  struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() {
      if (d) libdeflate_free_decompressor(d);
    }
  } dec;
  if (!dec.d) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  if (libdeflate_deflate_decompress(dec.d, stream, stream_size, out.data(), out.size(), nullptr) != LIBDEFLATE_SUCCESS)
    return std::nullopt;
  if (libdeflate_crc32(0, out.data(), out.size()) != crc) return std::nullopt;
  return out;
}

}  // namespace

ZipReader::ZipReader(const std::string& path) {
  int code = 0;
  zip_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip_) throw ArchiveError(code_error(code));
  try {
    list_entries(path);
  } catch (...) {
    zip_discard(zip_);
    zip_ = nullptr;
    throw;
  }
}

void ZipReader::list_entries(const std::string& path) {
  zip_int64_t n = zip_get_num_entries(zip_, 0);
  entries_.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    if (!name) throw ArchiveError(archive_error(zip_));
    entries_.push_back({name, static_cast<std::uint64_t>(i)});
  }
  // The sizes each member declares, held to the file's own size and to what a mission may unpack to,
  // before anything is unpacked; the reads then hold each member to its declared size.
  std::error_code ec;
  const std::uint64_t file_size = std::filesystem::file_size(path, ec);
  std::uint64_t total = 0;
  for (const Entry& e : entries_) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, e.index, 0, &st) != 0) throw ArchiveError(archive_error(zip_));
    auto named = [&](const std::string& what) { return "the member " + python_repr(e.name) + " " + what; };
    if ((st.valid & ZIP_STAT_COMP_SIZE) && !ec && st.comp_size > file_size)
      throw ArchiveLimitError(named("claims " + std::to_string(st.comp_size) + " stored bytes, more than the " +
                                    std::to_string(file_size) + " bytes of the whole file"));
    if (!(st.valid & ZIP_STAT_SIZE)) continue;
    if (st.size >= kRatioCheckedFrom && (st.valid & ZIP_STAT_COMP_SIZE) &&
        st.size / (st.comp_size ? st.comp_size : 1) > kMaxPackingRatio)
      throw ArchiveLimitError(named("would unpack to " + std::to_string(st.size) + " bytes from " +
                                    std::to_string(st.comp_size) + ", more than " + std::to_string(kMaxPackingRatio) +
                                    " times its stored size, which no mission file does"));
    total += st.size;
    if (st.size > kMaxUnpackedBytes || total > kMaxUnpackedBytes)
      throw ArchiveLimitError(named("would bring what the archive unpacks to past " + mib(kMaxUnpackedBytes) +
                                    ", more than any mission file holds"));
  }
}

ZipReader::~ZipReader() {
  if (zip_) zip_discard(zip_);
}

bool ZipReader::has(const std::string& name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return true;
  return false;
}

std::string ZipReader::read(std::uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, index, 0, &st) != 0) throw ArchiveError(archive_error(zip_));
  // A Deflate member that inflates whole to its checksum and size is read at once; any other (stored, damaged,
  // encrypted) through libzip, which names what is wrong with it.
  const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
  if (!encrypted)
    if (auto d = read_deflated(index))
      if (auto bytes = inflated_whole(d->stream.data(), d->stream.size(), d->size, d->crc)) return std::move(*bytes);
  const bool sized = st.valid & ZIP_STAT_SIZE;
  // The declared size was held to the limit when the archive was opened.
  const std::uint64_t most = sized ? st.size : kMaxUnpackedBytes;
  OpenMember member{zip_fopen_index(zip_, index, 0)};
  if (!member.f) throw ArchiveError(archive_error(zip_));
  std::string data;
  if (sized) data.reserve(static_cast<std::size_t>(st.size));
  char buf[1 << 16];
  for (;;) {
    zip_int64_t got = zip_fread(member.f, buf, sizeof buf);
    if (got < 0) throw ArchiveError(zip_error_strerror(zip_file_get_error(member.f)));
    if (got == 0) break;
    if (data.size() + static_cast<std::uint64_t>(got) > most)
      throw ArchiveError(sized ? "it holds more than the " + std::to_string(st.size) + " bytes it declares"
                               : "it unpacks past " + mib(kMaxUnpackedBytes));
    data.append(buf, static_cast<std::size_t>(got));
  }
  int rc = member.close();
  if (rc != 0) throw ArchiveError(code_error(rc));
  if (sized && data.size() != st.size) throw ArchiveError("Premature end of file");
  return data;
}

std::string ZipReader::read(const std::string& name) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->name == name) return read(it->index);
  throw ArchiveError("No such file");
}

std::optional<ZipReader::Deflated> ZipReader::read_deflated(std::uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, index, 0, &st) != 0) throw ArchiveError(archive_error(zip_));
  const auto need = ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
  if ((st.valid & need) != need || st.comp_method != ZIP_CM_DEFLATE) return std::nullopt;
  OpenMember member{zip_fopen_index(zip_, index, ZIP_FL_COMPRESSED)};
  if (!member.f) throw ArchiveError(archive_error(zip_));
  Deflated d;
  d.crc = st.crc;
  d.size = st.size;
  // The stored size was held to the file's own size when the archive was opened.
  d.stream.resize(static_cast<std::size_t>(st.comp_size));
  zip_int64_t got = st.comp_size ? zip_fread(member.f, d.stream.data(), st.comp_size) : 0;
  member.close();
  if (got != static_cast<zip_int64_t>(st.comp_size)) throw ArchiveError("Premature end of file");
  return d;
}

std::string ZipReader::inflate(const Deflated& deflated) {
  if (auto bytes = inflated_whole(deflated.stream.data(), deflated.stream.size(), deflated.size, deflated.crc))
    return std::move(*bytes);
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw ArchiveError("Malloc failure");
  std::string out(static_cast<std::size_t>(deflated.size), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.stream.data()));
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  int rc = Z_OK;
  // zlib counts in 32 bits: a large member is inflated in steps.
  for (std::size_t in_left = deflated.stream.size(), out_left = out.size(); rc == Z_OK;) {
    const uInt in_step = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
    const uInt out_step = static_cast<uInt>(std::min<std::size_t>(out_left, 1u << 30));
    zs.avail_in = in_step;
    zs.avail_out = out_step;
    rc = ::inflate(&zs, Z_NO_FLUSH);
    in_left -= in_step - zs.avail_in;
    out_left -= out_step - zs.avail_out;
    if (rc == Z_OK && in_step == zs.avail_in && out_step == zs.avail_out) rc = Z_BUF_ERROR;  // no progress
  }
  const std::uint64_t got = zs.total_out;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || got != deflated.size) throw ArchiveError("Premature end of file");
  const uLong crc = crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.data()), out.size());
  if (static_cast<std::uint32_t>(crc) != deflated.crc) throw ArchiveError("CRC error");
  return out;
}

namespace {

// A stream set as libzip itself sets the one it writes for a member: level 6, raw Deflate, the largest memory
// level, the default strategy; false when zlib cannot.
bool init_member_stream(z_stream& zs) {
  return deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
}

// A member's bytes as the Deflate stream libzip itself writes for them: the same bytes, with their checksum
// and size.
ZipReader::Deflated deflate_member(const std::string& bytes) {
  z_stream zs{};
  if (!init_member_stream(zs)) throw ArchiveError("Malloc failure");
  struct End {
    z_stream* zs;
    ~End() { deflateEnd(zs); }
  } end{&zs};
  ZipReader::Deflated d;
  d.size = bytes.size();
  d.crc = static_cast<std::uint32_t>(
      crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  d.stream.resize(deflateBound(&zs, static_cast<uLong>(bytes.size())));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(d.stream.data());
  zs.avail_out = static_cast<uInt>(d.stream.size());
  if (::deflate(&zs, Z_FINISH) != Z_STREAM_END) throw ArchiveError("Zlib error");
  d.stream.resize(zs.total_out);
  return d;
}

// Compresses the next bytes of a stream into `out`; false when zlib fails.
bool deflate_into(z_stream& zs, const char* data, std::size_t size, int flush, std::string& out) {
  constexpr std::size_t kStep = std::size_t{1} << 18;
  for (std::size_t left = size;;) {
    const uInt in_step = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + (size - left)));
    zs.avail_in = in_step;
    int rc = Z_OK;
    do {
      const std::size_t at = out.size();
      out.resize(at + kStep);
      zs.next_out = reinterpret_cast<Bytef*>(out.data() + at);
      zs.avail_out = static_cast<uInt>(kStep);
      rc = ::deflate(&zs, left == in_step ? flush : Z_NO_FLUSH);
      out.resize(at + kStep - zs.avail_out);
      if (rc == Z_STREAM_ERROR) return false;
    } while (zs.avail_out == 0);
    left -= in_step;
    if (left == 0) return flush != Z_FINISH || rc == Z_STREAM_END;
  }
}

// A libzip source that hands over a ready Deflate stream, so that zip_close copies it without recompressing;
// one still being made is waited for.
struct DeflatedSource {
  const ZipReader::Deflated* d;
  std::uint64_t pos = 0;
  zip_error_t error;
  std::function<const ZipReader::Deflated*()> made = {};
};

zip_int64_t deflated_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<DeflatedSource*>(state);
  if (!s->d && s->made && cmd != ZIP_SOURCE_FREE && cmd != ZIP_SOURCE_ERROR && cmd != ZIP_SOURCE_SUPPORTS) {
    s->d = s->made();
    if (!s->d) {
      zip_error_set(&s->error, ZIP_ER_MEMORY, 0);
      return -1;
    }
  }
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      std::uint64_t left = s->d->stream.size() - s->pos;
      std::uint64_t n = len < left ? len : left;
      std::memcpy(data, s->d->stream.data() + s->pos, static_cast<std::size_t>(n));
      s->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = s->d->size;
      st->comp_size = s->d->stream.size();
      st->crc = s->d->crc;
      st->comp_method = ZIP_CM_DEFLATE;
      st->mtime = std::time(nullptr);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

namespace {

// The archive's file as libzip writes it, through one descriptor opened when the writing begins: libzip's own file
// source would write a file of another name beside it ("<path>.XXXXXX", renamed over the path at the end), which no
// caller knows to remove when the process ends meanwhile. The archive is new, so there is nothing to read.
struct FileSink {
  std::string path;
  int* write_error;
  int fd = -1;
  zip_error_t error;
};

zip_int64_t file_sink(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<FileSink*>(state);
  const auto failed = [s](int zip_code) -> zip_int64_t {
    const int err = errno;
    if (zip_code == ZIP_ER_WRITE || zip_code == ZIP_ER_OPEN) *s->write_error = err;
    zip_error_set(&s->error, zip_code, err);
    return -1;
  };
  const auto dropped = [s] {
    if (s->fd < 0) return;
    ::close(s->fd);
    s->fd = -1;
    ::unlink(s->path.c_str());
  };
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT:  // no archive to read: libzip makes a new one
      errno = ENOENT;
      return failed(ZIP_ER_READ);
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_REMOVE:  // an archive of no member: nothing is written
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
      s->fd = ::open(s->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      return s->fd < 0 ? failed(ZIP_ER_OPEN) : 0;
    case ZIP_SOURCE_WRITE: {
      const char* from = static_cast<const char*>(data);
      for (zip_uint64_t left = len; left > 0;) {
        const ssize_t n = ::write(s->fd, from, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(ZIP_ER_WRITE);
        from += n;
        left -= static_cast<zip_uint64_t>(n);
      }
      return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &s->error);
      if (!args) return -1;
      return ::lseek(s->fd, static_cast<off_t>(args->offset), args->whence) < 0 ? failed(ZIP_ER_SEEK) : 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      const off_t at = ::lseek(s->fd, 0, SEEK_CUR);
      return at < 0 ? failed(ZIP_ER_TELL) : static_cast<zip_int64_t>(at);
    }
    case ZIP_SOURCE_COMMIT_WRITE: {
      const int fd = std::exchange(s->fd, -1);
      if (::close(fd) == 0) return 0;
      const zip_int64_t r = failed(ZIP_ER_WRITE);
      ::unlink(s->path.c_str());
      return r;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
      dropped();
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      dropped();
      zip_error_fini(&s->error);
      delete s;
      return 0;
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

namespace {

// Refuses a member name longer than the archive's 16-bit length field holds, which libzip would write cut.
void refuse_long_name(const std::string& name) {
  if (name.size() <= kMaxMemberNameBytes) return;
  std::size_t cut = 60;  // on a character's first byte
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
  throw ArchiveError("The member name beginning " + python_repr(name.substr(0, cut)) + " holds " +
                     std::to_string(name.size()) + " bytes, past the " + std::to_string(kMaxMemberNameBytes) +
                     " bytes a member name of a mission file may hold, so the file cannot be written with it.");
}

// Adds the member `name` read from a ready Deflate stream's source; the source takes `state` over.
void add_stream_member(zip_t* zip, const std::string& name, DeflatedSource* state) {
  zip_error_init(&state->error);
  zip_source_t* src = zip_source_function(zip, deflated_source, state);
  if (!src) {
    zip_error_fini(&state->error);
    delete state;
    throw ArchiveError(archive_error(zip));
  }
  if (zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(src);
    throw ArchiveError(archive_error(zip));
  }
}

}  // namespace

DeflateStream::DeflateStream() {
  try {
    worker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // no thread to be had: the pieces are only held, and the archive compresses them as any member
  }
}

DeflateStream::~DeflateStream() {
  close();
  if (worker_.joinable()) worker_.join();
}

void DeflateStream::write(std::string piece) {
  size_ += piece.size();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.push_back(std::move(piece));
  }
  arrived_.notify_one();
}

void DeflateStream::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  arrived_.notify_one();
}

std::string DeflateStream::joined() const {
  std::string out;
  out.reserve(static_cast<std::size_t>(size_));
  for (const std::string& piece : pieces_) out += piece;
  return out;
}

const ZipReader::Deflated* DeflateStream::get() {
  if (worker_.joinable()) worker_.join();
  return made_ ? &*made_ : nullptr;
}

// The stream libzip itself writes for the whole bytes (as deflate_member makes it), the pieces compressed
// as they arrive; a piece stays where it was put, so it is read without the lock.
void DeflateStream::run() {
  z_stream zs{};
  if (!init_member_stream(zs)) return;
  ZipReader::Deflated d;
  uLong crc = crc32(0L, Z_NULL, 0);
  bool ok = true;
  for (std::size_t next = 0;;) {
    const std::string* piece = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      arrived_.wait(lock, [&] { return next < pieces_.size() || closed_; });
      if (next < pieces_.size()) piece = &pieces_[next++];
    }
    if (!piece) break;
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece->data()), piece->size());
    d.size += piece->size();
    ok = ok && deflate_into(zs, piece->data(), piece->size(), Z_NO_FLUSH, d.stream);
  }
  ok = ok && deflate_into(zs, nullptr, 0, Z_FINISH, d.stream);
  deflateEnd(&zs);
  d.crc = static_cast<std::uint32_t>(crc);
  if (ok) made_ = std::move(d);
}

void ZipWriter::add_stream(const std::string& name, std::shared_ptr<DeflateStream> stream) {
  refuse_long_name(name);
  stream->close();
  // A small member is compressed by libzip as always; one the reader's ratio is checked on, or one no thread
  // compressed, goes the way of any member.
  if (!stream->made_aside() || stream->size() < kCompressedAside || stream->size() >= kRatioCheckedFrom) {
    add_file(name, stream->joined());
    return;
  }
  streams_.push_back(stream);
  add_stream_member(zip_, name, new DeflatedSource{nullptr, 0, {}, [stream] { return stream->get(); }});
}

void ZipWriter::add_deflated(const std::string& name, const ZipReader::Deflated& deflated) {
  refuse_long_name(name);
  add_stream_member(zip_, name, new DeflatedSource{&deflated, 0, {}});
}

ZipWriter::ZipWriter(const std::string& path) : path_(path) {
  auto* sink = new FileSink{path, &write_error_};
  zip_error_init(&sink->error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_function_create(file_sink, sink, &error);
  if (!src) {
    zip_error_fini(&sink->error);
    delete sink;
    const std::string text = error_text(&error);
    zip_error_fini(&error);
    throw ArchiveError(text);
  }
  zip_ = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip_) {
    zip_source_free(src);
    const std::string text = error_text(&error);
    zip_error_fini(&error);
    throw ArchiveError(text);
  }
  zip_error_fini(&error);
}

ZipWriter::~ZipWriter() {
  if (zip_) zip_discard(zip_);
}

const ZipReader::Deflated* ZipWriter::Pending::get() {
  if (!made && !failed) {
    try {
      made = future.get();
    } catch (const std::exception&) {
      failed = true;
    }
  }
  return made ? &*made : nullptr;
}

void ZipWriter::add_file(const std::string& name, std::string bytes) {
  refuse_long_name(name);
  buffers_.push_back(std::move(bytes));
  const std::string& held = buffers_.back();
  // A large member is compressed on a thread of its own into the stream libzip would write, while the caller
  // goes on (building the next member, say); the archive takes it as a ready stream.
  if (held.size() >= kCompressedAside && !packs_past_ratio(held)) {
    auto pending = std::make_shared<Pending>();
    bool started = false;
    try {
      pending->future = std::async(std::launch::async, [&held] { return deflate_member(held); });
      started = true;
    } catch (const std::system_error&) {
      // no thread to be had: compressed by libzip as any other member
    }
    if (started) {
      pending_.push_back(pending);
      add_stream_member(zip_, name, new DeflatedSource{nullptr, 0, {}, [pending] { return pending->get(); }});
      return;
    }
  }
  zip_source_t* src = zip_source_buffer(zip_, held.data(), held.size(), 0);
  if (!src) throw ArchiveError(archive_error(zip_));
  zip_int64_t idx = zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    zip_source_free(src);
    throw ArchiveError(archive_error(zip_));
  }
  // A large member that would pack past the ratio the reader holds members to (a picture of one colour,
  // say) is stored as it is, so that the archive written reads again.
  // Deflate at zlib's default level: libzip's own default is the highest, several times slower for a few
  // per cent smaller files (any level reads the same).
  const zip_int32_t method = packs_past_ratio(held) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  const zip_uint32_t level = method == ZIP_CM_DEFLATE ? 6 : 0;
  if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(idx), method, level) != 0)
    throw ArchiveError(archive_error(zip_));
}

void ZipWriter::add_folder(const std::string& name) {
  refuse_long_name(name);
  std::string bare = name;
  while (!bare.empty() && bare.back() == '/') bare.pop_back();
  if (zip_dir_add(zip_, bare.c_str(), ZIP_FL_ENC_UTF_8) < 0) throw ArchiveError(archive_error(zip_));
}

void ZipWriter::commit() {
  // A stream still being made is waited for when libzip comes to its member, so the members before it are
  // written meanwhile; one that could not be made fails the close as libzip's own compression would.
  if (zip_close(zip_) != 0) {
    std::string text = archive_error(zip_);
    zip_discard(zip_);
    zip_ = nullptr;
    if (write_error_) throw ArchiveWriteError(text, write_error_);
    throw ArchiveError(text);
  }
  zip_ = nullptr;
  streams_.clear();
  pending_.clear();
  buffers_.clear();
}

}  // namespace kestrix
