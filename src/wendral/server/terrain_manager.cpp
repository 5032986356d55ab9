// The terrain pack console command. Nothing reaches the store before every check of a pack has passed:
// the archive is downloaded into a temporary folder, its digest and every member name are checked, and each
// member is then written under a temporary name in the store and renamed over the old file.
#include "wendral/server/terrain_manager.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <unicode/unistr.h>

#include "kestrix/limits.h"
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/terrain/mapped_file.h"
#include "wendral/terrain/terrain_data.h"
#include "wendral/mission/maps/terrain_registry.h"
#include "wendral/net/http_client.h"
#include "wendral/text/pyfmt.h"

namespace wendral::terrain_manager {
namespace fs = std::filesystem;
using terrain_packs::Json;
using terrain_packs::Entries;

namespace {

// Both limits are in seconds and start from the header's constants. set_timeouts() replaces them,
// and a request reads them when it starts, so a change applies from the next request on.
double catalogue_timeout_s = CATALOGUE_TIMEOUT_S;
double download_timeout_s = DOWNLOAD_TIMEOUT_S;
// The whole download may take this long: the largest pack is a few gigabytes, which a slow line of a
// megabit a second still brings within a day; a server trickling bytes to stay under the stall limit
// cannot hold the command past it.
constexpr double kDownloadDeadlineS = 24 * 3600;

// USAGE goes to standard error with status 2 when cli() cannot match its arguments. COMMANDS goes
// to standard output inside the menu, where a mistyped line only brings the next prompt.
const char* const USAGE = "usage: wendral terrain [list | install <name> | remove <name>]\n";
const char* const COMMANDS = "commands: install <name> | remove <name> | list | quit\n";

// Atomic because the signal handler writes it while ordinary code reads it. Once set it stays set
// until the next InterruptGuard is built, so each later poll still sees the interrupt.
std::atomic<bool> interrupted{false};

// The handler does nothing but store the flag: printing, deleting files or throwing is not allowed
// inside a signal handler, so that work waits for the code that polls.
void on_interrupt(int) { interrupted = true; }

// Ctrl-C sets a flag that every long step polls, so the temporary folder is deleted on the way out; a read
// at the menu's prompt is interrupted as well (no restart).
class InterruptGuard {
 public:
  InterruptGuard() {
    // Cleared before the handler goes in. The other way round, a Ctrl-C arriving between the two
    // steps would be wiped out unnoticed.
    interrupted = false;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &old_);
  }
  // Puts back the disposition saved by the constructor, so a caller's own SIGINT handling resumes
  // once the command is over.
  ~InterruptGuard() { sigaction(SIGINT, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

// Derives from std::runtime_error, so a handler for std::exception catches it too. Wherever the
// difference matters, as in cli(), the clause for Interrupted has to stand first.
struct Interrupted : std::runtime_error {
  Interrupted() : std::runtime_error("interrupted") {}
};

// Turns the flag into an exception at a point where unwinding can clean up. Code that holds a bare
// descriptor, such as extract_member(), tests the flag itself and releases its things before
// throwing.
void check_interrupt() {
  if (interrupted) throw Interrupted();
}

// A fault that ends the command with status 1 and its text on standard error.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Flushed line by line so that messages keep their place among the progress text and prompts, even
// when the output is a pipe and would otherwise be buffered in blocks.
void out(const std::string& line) { std::fputs((line + "\n").c_str(), stdout); std::fflush(stdout); }
void err(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); std::fflush(stderr); }

// Goes through ICU on the decoded text, because lowering UTF-8 byte by byte would miss letters
// outside ASCII. Used for comparing names, digests and command words, not for building file names.
std::string lower(const std::string& s) {
  std::string result;
  icu::UnicodeString::fromUTF8(s).toLower().toUTF8String(result);
  return result;
}

std::string store_text() { return terrain_packs::data_dir().string(); }

// The size for display, in units of CHUNK_BYTES: an entry of 2.6 such units shows as 3. A missing
// or non-numeric size shows as 0 and does not stop an install.
long long whole_mb(const Json& entry) {
  auto it = entry.find("size_bytes");
  if (it == entry.end() || !it->is_number()) return 0;
  return static_cast<long long>(pyfmt::round(it->get<double>() / static_cast<double>(CHUNK_BYTES)));
}

// A string is taken bare because dump() would put quotes around it; other JSON is dumped, so the
// number 3 gives 3 and the string "3" gives the same text.
std::string version_text(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Gives "a, b" for the names a and b. With no names the text in `empty` stands in, so a message
// does not end in a bare colon.
std::string joined(const std::vector<std::string>& names, std::string_view empty) {
  if (names.empty()) return std::string(empty);
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + names[i];
  return s;
}

// Fetches anew on each call and lets the exceptions through, since the callers treat them
// differently: install() fails without a catalogue, while list_packages() can still show what is
// installed.
Entries fetch_manifest() { return terrain_packs::fetch_catalogue(catalogue_timeout_s); }

// A folder under the platform's temporary directory, deleted with its content when the install leaves.
class TempFolder {
 public:
  // mkdtemp() writes the final name over the X's, hence the mutable string. If it fails, the
  // constructor throws and the destructor does not run, which is right because no folder was
  // created.
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "wendral-terrain-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw Fault(std::string("cannot create a temporary folder: ") + std::strerror(errno));
    path_ = tmpl;
  }
  ~TempFolder() {
    // The error_code form keeps remove_all() from throwing a filesystem error. This destructor
    // also runs while another exception unwinds, where a second one escaping would end the
    // process.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Closes without looking at the result, so code that cares whether its bytes were written must
// flush and check beforehand, as download() does at its end.
struct FileCloser {
  void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};

// Streams the archive to `destination`, a megabyte at a time, with a progress line when the size is known.
void download(const std::string& url, const fs::path& destination) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(destination.c_str(), "wb"));
  // Local write faults are raised as NetworkError as well, so install() reports them through the
  // same "download failed" branch with status 1.
  if (!file) throw http_client::NetworkError(fmt::format("cannot write {}: {}", destination.string(), std::strerror(errno)));
  std::optional<std::uint64_t> total;
  std::uint64_t done = 0;
  std::string piece;
  piece.reserve(CHUNK_BYTES);
  bool write_failed = false;
  // Writes out the collected piece and empties it for reuse. An empty piece counts as success, so
  // the closing call after a transfer of an exact multiple of CHUNK_BYTES does nothing. On a short
  // write it sets write_failed, which later tells a full disk from other reasons for stopping.
  auto flush_piece = [&] {
    if (piece.empty()) return true;
    if (std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size()) {
      write_failed = true;
      return false;
    }
    done += piece.size();
    piece.clear();
    if (total) {
      // The carriage return redraws the same line each time. With 300 of 1200 units written it
      // reads 25% (300 / 1200 MB). The line break comes once, after the last piece.
      std::fprintf(stdout, "\r  downloading... %llu%% (%llu / %llu MB)",
                   static_cast<unsigned long long>(done * 100 / *total),
                   static_cast<unsigned long long>(done / CHUNK_BYTES),
                   static_cast<unsigned long long>(*total / CHUNK_BYTES));
      std::fflush(stdout);
    }
    return true;
  };
  http_client::Options options;
  // The one setting bounds both connecting and waiting for data; the length of the whole transfer
  // is bounded separately by kDownloadDeadlineS.
  options.connect_timeout_s = download_timeout_s;
  options.read_timeout_s = download_timeout_s;
  options.total_timeout_s = kDownloadDeadlineS;
  try {
    http_client::get(
        url, options, [&](std::optional<std::uint64_t> length) { total = length; },
        [&](std::string_view bytes) {
          // Network blocks come in sizes of their own and are cut to fit the piece. If the piece
          // lacks 10 bytes and 25 arrive, 10 complete it, it is written, and the remaining 15
          // start the next one.
          while (!bytes.empty()) {
            const std::size_t take = std::min(bytes.size(), CHUNK_BYTES - piece.size());
            piece.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (piece.size() == CHUNK_BYTES && !flush_piece()) return false;
          }
          return true;
        },
        [] { return interrupted.load(); });
  } catch (const http_client::Stopped&) {
    // The transfer may have been stopped by Ctrl-C or by a failed write. The interrupt is looked
    // at first so that it wins when both happened; a stop with neither cause is passed on
    // unchanged.
    check_interrupt();
    if (write_failed) throw http_client::NetworkError(fmt::format("cannot write {}: {}", destination.string(), std::strerror(errno)));
    throw;
  }
  // The tail shorter than CHUNK_BYTES is still in memory when the transfer ends; without this call
  // the archive would be cut short.
  if (!flush_piece()) throw http_client::NetworkError(fmt::format("cannot write {}: {}", destination.string(), std::strerror(errno)));
  // fwrite() may have left bytes in the stdio buffer. Flushing here brings a full disk to light,
  // where the fclose() in FileCloser would drop the error.
  if (std::fflush(file.get()) != 0) throw http_client::NetworkError(fmt::format("cannot write {}: {}", destination.string(), std::strerror(errno)));
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

// zip_discard() closes the archive without writing anything back, which suits one opened only for
// reading.
struct ZipCloser {
  void operator()(zip_t* z) const { if (z) zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { if (f) zip_fclose(f); }
};

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied into a string before zip_error_fini(), because the text returned by
  // zip_error_strerror() belongs to the error object.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool ends_with(std::string_view s, std::string_view tail) {
  // The length test comes first: for a name shorter than the tail the unsigned subtraction would
  // wrap around to a huge offset and substr() would throw.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Writes one member under a temporary name in the store and renames it over the old file.
void extract_member(zip_t* archive, zip_uint64_t index, const std::string& name, std::uint64_t declared,
                    const fs::path& store) {
  std::unique_ptr<zip_file_t, ZipFileCloser> member(zip_fopen_index(archive, index, 0));
  if (!member) throw Fault(fmt::format("cannot read member {}: {}", pyfmt::repr(name), zip_strerror(archive)));
  // The temporary file lies in the store itself, so the later rename() stays within one filesystem
  // and swaps the file in one step. For the member X.dat the pattern is .X.dat.XXXXXX. mkstemp()
  // makes the file accessible to its owner alone, hence the fchmod() before the rename.
  std::string tmpl = (store / ("." + name + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw Fault(fmt::format("cannot write in {}: {}", store.string(), std::strerror(errno)));
  // Does not return: it closes and deletes the temporary file, then throws. The reason arrives as
  // a finished string, so the errno text is taken before close() and unlink() can change errno.
  auto fail = [&](const std::string& why) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw Fault(fmt::format("extracting {} failed: {}", pyfmt::repr(name), why));
  };
  std::vector<char> buf(CHUNK_BYTES);
  std::uint64_t unpacked = 0;
  while (true) {
    // check_interrupt() would not do here, since the descriptor and the temporary file have no
    // owner that releases them during unwinding.
    if (interrupted) {
      ::close(fd);
      ::unlink(tmpl.c_str());
      throw Interrupted();
    }
    const zip_int64_t n = zip_fread(member.get(), buf.data(), buf.size());
    if (n < 0) fail(zip_file_strerror(member.get()));
    if (n == 0) break;
    unpacked += static_cast<std::uint64_t>(n);
    // The size limits in install() were judged on the declared size, so the real output is held to
    // it as well. Checked before the block is written, so no more than the declared bytes reach
    // the disk.
    if (unpacked > declared) fail("it holds more than the " + std::to_string(declared) + " bytes it declares");
    std::size_t written = 0;
    // write() may take fewer bytes than it was given; the loop goes on from where it stopped until
    // the whole block is out.
    while (written < static_cast<std::size_t>(n)) {
      const ssize_t w = ::write(fd, buf.data() + written, static_cast<std::size_t>(n) - written);
      if (w < 0) fail(std::strerror(errno));
      written += static_cast<std::size_t>(w);
    }
  }
  ::fchmod(fd, 0644);
  // The close comes first because it can still report a write error, and then the rename is
  // skipped and the old file stays in place.
  if (::close(fd) != 0 || std::rename(tmpl.c_str(), (store / name).c_str()) != 0) {
    // Saved at once, because unlink() may overwrite errno before the message is built.
    const int e = errno;
    ::unlink(tmpl.c_str());
    throw Fault(fmt::format("extracting {} failed: {}", pyfmt::repr(name), std::strerror(e)));
  }
}

}  // namespace

void set_timeouts(double catalogue_s, double download_s) {
  catalogue_timeout_s = catalogue_s;
  download_timeout_s = download_s;
}

// Runs from catalogue entry to download, digest, member checks, unpacking and record. Refusals
// print their own line and return 1; other failures leave as exceptions, which cli() turns into a
// status. Each step relies on the earlier ones, so a new check of the pack belongs before the old
// record is removed.
int install(const std::string& wanted) {
  Entries entries;
  try {
    entries = fetch_manifest();
  } catch (const http_client::NetworkError& e) {
    err(std::string("cannot reach the terrain server: ") + e.what());
    return 1;
  } catch (const terrain_packs::DecodingError& e) {
    throw Fault(e.what());
  }
  // Points into `entries`, which must therefore stay alive and unchanged until the record has been
  // written at the end.
  const Json* entry = nullptr;
  std::vector<std::string> available;
  for (const Json& e : entries) {
    const std::string name = terrain_packs::text_field(e, "name");
    available.push_back(name);
    // The first match wins if two names differ only in case. The loop still runs to the end, so
    // that the refusal below can list all the names.
    if (entry == nullptr && lower(name) == lower(wanted)) entry = &e;
  }
  if (entry == nullptr) {
    err("no terrain package named " + pyfmt::repr(wanted) + ". Available: " + joined(available, "(none)"));
    return 1;
  }
  // From here on the catalogue's spelling counts, not the one typed: asking for "alpha" when the
  // catalogue says "Alpha" installs Alpha.dat.
  const std::string name = terrain_packs::text_field(*entry, "name");
  // The catalogue's name names the archive, the store's files and the record: it must be a plain file name.
  if (!terrain_registry::is_plain_file_name(name)) {
    err("the catalogue names the package " + pyfmt::repr(name) + ", which is not a plain file name; not installing.");
    return 1;
  }
  const std::string url = terrain_packs::text_field(*entry, "url");
  if (url.empty()) {
    err("the catalogue gives no download address for " + name + "; not installing.");
    return 1;
  }
  out("installing " + name + " (" + std::to_string(whole_mb(*entry)) + " MB) ...");
  const fs::path store = terrain_packs::data_dir();
  std::error_code ec;
  // A store that already exists is not an error here, so the first install and later ones take the
  // same path.
  fs::create_directories(store, ec);
  if (ec) throw Fault(fmt::format("cannot create the terrain store {}: {}", store.string(), ec.message()));
  {
    // The block ends before the record is written, which frees the downloaded archive early. The
    // zip handle is declared after `temp` and is thus closed before the folder is deleted, on
    // early returns and exceptions too.
    TempFolder temp;
    const fs::path archive_path = temp.path() / (name + ".zip");
    try {
      download(url, archive_path);
    } catch (const http_client::NetworkError& e) {
      // A transfer can fail while Ctrl-C is pending; then the command ends as interrupted and not
      // as a failed download.
      check_interrupt();
      err(std::string("download failed: ") + e.what());
      return 1;
    }
    const std::string expected = lower(terrain_packs::text_field(*entry, "sha256"));
    if (!expected.empty() && expected != "placeholder") {
      const std::string actual = terrain_packs::sha256_file(archive_path);
      // Hashing a large archive takes a while, so a Ctrl-C pressed meanwhile is honoured before
      // the digests are compared.
      check_interrupt();
      if (actual != expected) {
        err("checksum mismatch -- download corrupted or manifest stale; not installing.");
        return 1;
      }
    }
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &code));
    if (!archive) throw Fault("the downloaded file is not a zip archive (" + zip_error_text(code) + ")");
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<std::string> members;
    std::vector<std::uint64_t> declared;
    // This loop only inspects; unpacking waits until the last member has passed. A bad third
    // member therefore leaves the store as it was, although the first two were in order.
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
      // A member whose name cannot be read becomes an empty name, which ends in neither permitted
      // suffix and so cannot get past the tests below.
      const std::string member = raw ? raw : "";
      if (!terrain_registry::is_plain_file_name(member)) {
        err("unexpected path in member " + pyfmt::repr(member) + "; aborting.");
        return 1;
      }
      if (!ends_with(member, ".dat") && !ends_with(member, ".airports.json")) {
        err("unexpected member " + pyfmt::repr(member) + " in package; aborting.");
        return 1;
      }
      // A pack writes only its own map's files: another map's would be replaced unasked.
      bool own = member == name + ".dat" || member == name + ".airports.json";
      for (std::string_view suffix : terrain_packs::SIDECAR_SUFFIXES)
        own = own || member == name + std::string(suffix) + ".dat";
      if (!own) {
        err("the member " + pyfmt::repr(member) + " is not one of " + name + "'s files (" + name + ".dat, " + name +
            "_scenery.dat, " + name + "_structures.dat, " + name + ".airports.json); aborting.");
        return 1;
      }
      // Each member held to the limits the mission reader holds archive members to, before it is unpacked.
      zip_stat_t st;
      zip_stat_init(&st);
      // libzip marks in `valid` which fields it filled in. Without a size neither the limit below
      // nor the count kept in extract_member() would have anything to hold to.
      if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        err("the member " + pyfmt::repr(member) + " declares no size; aborting.");
        return 1;
      }
      if (st.size > terrain_data::kMaxTerrainFileBytes) {
        err("the member " + pyfmt::repr(member) + " would unpack to " + std::to_string(st.size) +
            " bytes, past the limit of " + std::to_string(terrain_data::kMaxTerrainFileBytes) +
            " bytes for terrain store files; aborting.");
        return 1;
      }
      // Members below kRatioCheckedFrom are exempt from the ratio. A stored size of 0 counts as 1,
      // which avoids a division by zero. The division drops the fraction: 1099 bytes from 10 count
      // as 109 times.
      if (st.size >= kestrix::kRatioCheckedFrom && (st.valid & ZIP_STAT_COMP_SIZE) &&
          st.size / (st.comp_size ? st.comp_size : 1) > kestrix::kMaxPackingRatio) {
        err("the member " + pyfmt::repr(member) + " would unpack to " + std::to_string(st.size) + " bytes from " +
            std::to_string(st.comp_size) + ", more than " + std::to_string(kestrix::kMaxPackingRatio) +
            " times its stored size; aborting.");
        return 1;
      }
      // Each pass either adds to both lists or leaves the function, so position i in them is also
      // the member's index in the archive. Skipping a member here would break that match.
      members.push_back(member);
      declared.push_back(st.size);
    }
    // From here on the store changes: an old record must not vouch for data that is half replaced.
    terrain_packs::remove_record(name);
    // Files are replaced one at a time. If this stops halfway, the members already renamed stay
    // new, the others stay old, and no record describes the mixture until an install completes.
    for (std::size_t i = 0; i < members.size(); ++i) extract_member(archive.get(), i, members[i], declared[i], store);
  }
  try {
    // Comes after the last member is in place, so the record speaks for a complete pack. If it
    // fails, the data files remain, but the command ends with status 1.
    terrain_packs::write_record(name, *entry, "installed");
  } catch (const std::exception& e) {
    throw Fault(std::string("the pack record could not be written: ") + e.what());
  }
  out("installed " + name + " -> " + store.string());
  out(std::string(terrain_data::PACK_IN_USE) + ".");
  return 0;
}

// First collects what exists, then deletes it. The name is used in the spelling given, with no
// look at the catalogue, so this works offline. A name that is not a plain file name matches
// nothing, which keeps path parts from reaching files outside the store.
int remove(const std::string& name) {
  const fs::path store = terrain_packs::data_dir();
  std::vector<fs::path> present;
  if (terrain_registry::is_plain_file_name(name)) {
    const fs::path candidates[] = {store / (name + ".dat"), store / (name + "_scenery.dat"),
                                   store / (name + "_structures.dat"), store / (name + ".airports.json"),
                                   terrain_packs::record_path(name)};
    for (const fs::path& p : candidates) {
      std::error_code ec;
      // Looks at the entry itself and not at what it links to, so a symbolic link whose target is
      // gone is still found and removed.
      if (fs::exists(fs::symlink_status(p, ec))) present.push_back(p);
    }
  }
  if (present.empty()) {
    err(name + " is not installed (store: " + store.string() + ")");
    return 1;
  }
  // Stops at the first file that cannot be deleted. Those before it are gone already, and running
  // the command again picks up what is left. The pack record is last in the list.
  for (const fs::path& p : present) {
    std::error_code ec;
    fs::remove(p, ec);
    if (ec) throw Fault(fmt::format("cannot delete {}: {}", p.string(), ec.message()));
    out("removed " + p.filename().string());
  }
  return 0;
}

// A pack made here from public data by tools/make_terrain_pack: approximate, and never the catalogue's.
bool generated_here(const std::string& map) {
  auto record = terrain_packs::read_record(map);
  // A pack with no record, or with one lacking "how", counts as not generated, and is then open to
  // being listed as withdrawn.
  return record && record->contains("how") && (*record)["how"] == "generated";
}

// The installed maps, each generated one marked as such.
std::string installed_text(const std::vector<std::string>& installed) {
  std::vector<std::string> shown;
  for (const std::string& n : installed) shown.push_back(generated_here(n) ? n + " (generated: approximate)" : n);
  return joined(shown, "(none)");
}

// Compares the store with the catalogue and prints the result. Without a reachable or readable
// catalogue it falls back to the installed maps alone and still returns 0, since the store could
// be listed.
int list_packages() {
  const std::vector<std::string> installed = terrain_packs::installed_theaters();
  out("terrain store: " + store_text());
  Entries entries;
  try {
    entries = fetch_manifest();
  } catch (const terrain_packs::CatalogueShapeError&) {
    // Caught first so that this error leaves the function and ends the command, where the next
    // handler might otherwise present it as being offline.
    throw;
  } catch (const std::exception& e) {
    // Two exception types share this fallback; anything else is rethrown as the same object.
    if (!dynamic_cast<const http_client::NetworkError*>(&e) && !dynamic_cast<const terrain_packs::DecodingError*>(&e)) throw;
    err(std::string("(could not fetch the download list: ") + e.what() + ")");
    out("installed: " + installed_text(installed));
    out("  (couldn't check the catalog -- offline? Installed theaters are listed without catalog status.)");
    return 0;
  }
  std::vector<std::string> names;
  // Kept in step with `entries`, so names[i] belongs to entries[i] in the table below.
  for (const Json& e : entries) names.push_back(terrain_packs::text_field(e, "name"));
  auto listed = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  std::vector<std::string> withdrawn;
  // A generated pack does not come from the catalogue, so its absence there does not make it
  // withdrawn.
  for (const std::string& n : installed) if (!listed(n) && !generated_here(n)) withdrawn.push_back(n);
  const Json result = terrain_packs::survey(&entries, /*judge_unrecorded=*/true, [](const std::string& map) {
    out("checking " + map + " against the catalogue (once)...");
  });
  // Stops here on Ctrl-C, before conclusions are printed from a survey that may have been cut
  // short.
  check_interrupt();
  std::vector<std::string> older;
  for (const Json& n : result["older"]) older.push_back(n.get<std::string>());
  auto is_older = [&](const std::string& n) { return std::find(older.begin(), older.end(), n) != older.end(); };
  std::map<std::string, Json> installed_version;
  for (const Json& pack : result["packs"]) installed_version[pack["name"].get<std::string>()] = pack["installed_version"];
  std::string line = "installed: ";
  if (installed.empty()) line += "(none)";
  for (std::size_t i = 0; i < installed.size(); ++i) {
    const std::string& n = installed[i];
    line += (i ? ", " : "") + n;
    // The marks exclude each other and the order decides: withdrawn, then older, then generated. A
    // generated map that is also older gets the longer text that points to the published pack.
    if (std::find(withdrawn.begin(), withdrawn.end(), n) != withdrawn.end()) line += " (withdrawn)";
    else if (is_older(n)) line += generated_here(n) ? " (generated: approximate; the published pack is better)"
                                                    : " (update available)";
    else if (generated_here(n)) line += " (generated: approximate)";
  }
  out(line);
  out("available for download:");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Json& e = entries[i];
    const std::string& n = names[i];
    const bool here = std::find(installed.begin(), installed.end(), n) != installed.end();
    auto version = e.find("version");
    std::string text = "v" + ((version == e.end() || version->is_null()) ? std::string("?") : version_text(*version));
    if (is_older(n)) {
      // Looking up a map missing from the survey's packs adds a null value, which the next line
      // words as "an older pack", the same as a version recorded as null.
      const Json& v = installed_version[n];
      text += v.is_null() ? "; installed: an older pack" : "; installed: v" + version_text(v);
    }
    out(fmt::format("  {} {:<16} {:>6} MB  ({})", here ? "*" : " ", n, whole_mb(e), text));
  }
  out("  (* = already installed)");
  if (!older.empty()) {
    // Sorted so that the first name, used in the sample command below, is the first in byte order
    // and not whatever the survey put first.
    std::vector<std::string> sorted = older;
    std::sort(sorted.begin(), sorted.end());
    out("");
    out("update available: " + joined(sorted, "") +
        " -- the terrain data installed here is older than the pack now published.");
    out("  Install it again to replace the old data:  install " + sorted.front());
  }
  if (!withdrawn.empty()) {
    out("");
    out("withdrawn: " + joined(withdrawn, "") + " -- installed here but no longer in the catalog, so unusable by this build.");
    out("  Reclaim the disk space with:  remove " + withdrawn.front());
  }
  return 0;
}

namespace {

// One line from standard input; none at the end of input or on an interrupt.
std::optional<std::string> read_line() {
  std::string line;
  while (true) {
    const int c = std::fgetc(stdin);
    // Tested before the character, because Ctrl-C makes fgetc() return EOF: a half-typed line must
    // be dropped then, not returned as a command.
    if (interrupted) return std::nullopt;
    // A last line without a line break is still returned; the call after it finds nothing and
    // reports the end of input.
    if (c == EOF) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line += static_cast<char>(c);
  }
}

// Splits at runs of whitespace, so "  install   alpha " gives install and alpha. There is no
// quoting, so a name containing a space cannot be typed in the menu.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> result;
  std::string word;
  for (char c : line) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) result.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) result.push_back(std::move(word));
  return result;
}

// The status of each command is dropped, so a refused install returns to the prompt. An exception
// is not caught here: it leaves the menu and cli() ends the process's command with it.
int interactive() {
  list_packages();
  out("");
  std::fputs(COMMANDS, stdout);
  while (true) {
    std::fputs("terrain> ", stdout);
    std::fflush(stdout);
    std::optional<std::string> line = read_line();
    // End of input and Ctrl-C at the prompt both leave quietly with status 0, unlike an interrupt
    // during a running command.
    if (!line) return 0;
    const std::vector<std::string> w = words(*line);
    if (w.empty()) continue;
    const std::string command = lower(w[0]);
    if (command == "q" || command == "quit" || command == "exit") return 0;
    if (command == "list") list_packages();
    else if (command == "install" && w.size() == 2) install(w[1]);
    else if (command == "remove" && w.size() == 2) remove(w[1]);
    else std::fputs(COMMANDS, stdout);
    std::fflush(stdout);
  }
}

}  // namespace

int cli(const std::vector<std::string>& args) {
  // Stands outside the try block, so the handler remains installed while the catch clauses print,
  // and the old one returns when the function is left.
  InterruptGuard guard;
  try {
    // With no arguments the menu opens. A command word is matched in any case, while install and
    // remove need exactly one name; anything unmatched falls through to the usage text and status
    // 2.
    if (args.empty()) return interactive();
    const std::string command = lower(args[0]);
    if (command == "list") return list_packages();
    if (command == "install" && args.size() == 2) return install(args[1]);
    if (command == "remove" && args.size() == 2) return remove(args[1]);
    std::fputs(USAGE, stderr);
    return 2;
  } catch (const Interrupted&) {
    std::fputs("\n", stdout);
    err("interrupted");
    return INTERRUPTED_STATUS;
  } catch (const std::exception& e) {
    err(std::string("error: ") + e.what());
    return 1;
  }
}

}  // namespace wendral::terrain_manager
