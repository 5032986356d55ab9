// Writes and removes wendral's entry in Claude Desktop's configuration files and tells whether Claude Desktop is installed.
#include "wendral/server/mcp_registrar.h"
#include "mcp/json_reader.h"
#include "wendral/text/bounded_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <unicode/unistr.h>

namespace wendral::mcp_registrar {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// The location functions append this name to a folder without checking that the file exists, so a
// path they return may name a file still to be created.
constexpr const char* CONFIG_NAME = "claude_desktop_config.json";

// A variable set to an empty string counts as unset, so callers go on to their next fallback.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

fs::path home_folder() {
  if (auto h = env("HOME")) return *h;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  // getpwuid_r can return 0 and still find no entry, so `found` is checked as well. The strings it
  // fills in point into `buf`; the returned path copies the folder before `buf` is destroyed.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return found->pw_dir;
  }
  throw std::runtime_error("cannot tell this user's home folder: set APPDATA and LOCALAPPDATA");
}

// A relative value in the variable is ignored. With XDG_CONFIG_HOME unset or set to "cfg", and
// HOME set to /home/u, the result for ".config" is /home/u/.config.
fs::path xdg_folder(const char* variable, const fs::path& under_home) {
  if (auto x = env(variable); x && fs::path(*x).is_absolute()) return *x;
  return home_folder() / under_home;
}

// Whole paths compared without regard to case, as Windows orders them; ties broken by the bytes.
bool path_order(const fs::path& a, const fs::path& b) {
  std::string fa, fb;
  icu::UnicodeString::fromUTF8(a.string()).foldCase().toUTF8String(fa);
  icu::UnicodeString::fromUTF8(b.string()).foldCase().toUTF8String(fb);
  if (fa != fb) return fa < fb;
  return a.string() < b.string();
}

// A folder that is missing or cannot be opened gives an empty list, so callers need no check of
// their own. `ec` covers the opening alone: an error while stepping through the entries still
// throws.
std::vector<fs::path> sorted_entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return entries;
  for (const auto& entry : it) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end(), path_order);
  return entries;
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Refuses a document that a rewrite would not keep exactly: an integer too large for a 64-bit
// number would come back as a rounded real.
struct ExactnessCheck : nlohmann::json_sax<ordered_json> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  // The parser hands over an integer that fits neither 64-bit type as a float, with its source
  // text in `lexeme`. 18446744073709551616 has no '.', 'e' or 'E', so false is returned and the
  // parse stops; 1.5 and 1e3 pass.
  bool number_float(number_float_t, const string_t& lexeme) override {
    return lexeme.find_first_of(".eE") != string_t::npos;
  }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// The file form: two-space indentation, non-ASCII as \u escapes, no line end after the last brace.
std::string file_text(const ordered_json& object) { return object.dump(2, ' ', /*ensure_ascii=*/true); }

// Replaces `target` in one step: the bytes go to a temporary file in the same folder, which is then
// renamed over it. A link is followed, so the file it points at is replaced and the link stays.
void write_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
  fs::path real = target;
  std::error_code ec;
  if (fs::is_symlink(target, ec)) real = fs::weakly_canonical(target);
  fs::path folder = real.parent_path().empty() ? fs::path(".") : real.parent_path();
  // The temporary file shares the target's folder because rename cannot move a file from one file
  // system to another. mkstemp fills in the six X's with a unique suffix, so two runs at once do
  // not share a file.
  std::string temp = (folder / ("." + real.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a file in " + folder.string());
  // errno is saved first, since close and unlink may change it before the exception is built. The
  // target has not been touched at any point where this is called.
  auto fail = [&](const char* what) {
    int e = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    throw std::system_error(e, std::generic_category(), what);
  };
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // A write may take fewer bytes than asked, so the loop moves `p` forward until `left` reaches
    // 0. A call interrupted by a signal is simply repeated.
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write");
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkstemp creates the file with mode 0600. The wanted mode is set before the rename, so the
  // target's name never shows the new content under other permissions.
  if (::fchmod(fd, mode) != 0) fail("cannot set the file's permissions");
  // The content is flushed before the rename; otherwise a crash could leave the target's name on a
  // file whose bytes never reached the disk.
  if (::fsync(fd) != 0) fail("cannot write");
  // `fail` is not used from here on because it would close the descriptor a second time.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    throw std::system_error(e, std::generic_category(), "cannot write");
  }
  if (::rename(temp.c_str(), real.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    throw std::system_error(e, std::generic_category(), "cannot replace the file");
  }
  // Flushing the folder makes the rename itself last through a crash. The target is already
  // replaced by now, so a failure here is not reported.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// The permissions a rewrite keeps: those of the file it replaces; a new file is private to the user,
// since other servers' entries may carry keys.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  // stat follows a link, matching the file that write_atomically replaces. The mask drops the file
  // type bits: 0100644 becomes 0644.
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  return 0600;
}

// Replaces the last extension: claude_desktop_config.json gives claude_desktop_config.json.bak in
// the same folder. The name is fixed, so each backup overwrites the one before.
fs::path backup_path(const fs::path& path) {
  fs::path b = path;
  b.replace_extension(".json.bak");
  return b;
}

// The path goes through the JSON writer so that quotes, backslashes and non-ASCII characters come
// out escaped and the line can be pasted as it is. It throws when the path is not valid UTF-8.
std::string entry_line(const std::string& executable) {
  return "  \"" + std::string(SERVER_NAME) + "\": {\"command\": " + ordered_json(executable).dump(-1, ' ', true) + "}";
}

void print_add_by_hand(const std::string& executable, std::ostream& err) {
  err << "Add this entry to \"mcpServers\" yourself:\n";
  try {
    err << entry_line(executable) << "\n";
  } catch (const nlohmann::json::exception&) {
    // Reached when the path is not valid UTF-8 and so cannot be written as JSON; the user still
    // sees the shape of the entry.
    err << "  \"" << SERVER_NAME << "\": {\"command\": <the program's path>}\n";
  }
}

std::string resolve_executable(const std::optional<std::string>& given) {
  // An empty argument counts as none, and the link /proc/self/exe then gives the running program.
  // The result is absolute, so the stored command does not depend on the folder it is started
  // from. A given path need not exist: weakly_canonical resolves the part that does.
  fs::path p = (given && !given->empty()) ? fs::path(*given) : fs::read_symlink("/proc/self/exe");
  return fs::weakly_canonical(fs::absolute(p)).string();
}

}  // namespace

// The Windows variables come first, on this platform too, so setting APPDATA or USERPROFILE
// overrides the XDG and home folders.
fs::path roaming_appdata() {
  if (auto v = env("APPDATA")) return *v;
  if (auto h = env("USERPROFILE")) return fs::path(*h) / "AppData" / "Roaming";
  return xdg_folder("XDG_CONFIG_HOME", ".config");
}

fs::path localappdata() {
  if (auto v = env("LOCALAPPDATA")) return *v;
  if (auto h = env("USERPROFILE")) return fs::path(*h) / "AppData" / "Local";
  return xdg_folder("XDG_DATA_HOME", fs::path(".local") / "share");
}

fs::path classic_config_path() { return roaming_appdata() / "Claude" / CONFIG_NAME; }

std::vector<fs::path> packaged_config_paths() {
  std::vector<fs::path> paths;
  for (const auto& entry : sorted_entries(localappdata() / "Packages")) {
    // Names match as this file system matches them: here, with regard to case.
    if (!entry.filename().string().starts_with("Claude_")) continue;
    // The folder must exist, but the configuration file in it need not; registration then creates
    // the file.
    fs::path folder = entry / "LocalCache" / "Roaming" / "Claude";
    if (is_folder(folder)) paths.push_back(folder / CONFIG_NAME);
  }
  return paths;
}

std::vector<fs::path> relocated_config_paths() {
  std::vector<fs::path> paths;
  for (const auto& entry : sorted_entries(localappdata() / "Claude-Data")) {
    if (is_folder(entry)) paths.push_back(entry / CONFIG_NAME);
  }
  return paths;
}

// The classic path is included whether or not its folder exists, so the list is never empty and
// registration has at least one place to write. The order here is the order in which files are
// handled and reported.
std::vector<fs::path> all_config_paths() {
  std::vector<fs::path> paths{classic_config_path()};
  for (auto& p : packaged_config_paths()) paths.push_back(std::move(p));
  for (auto& p : relocated_config_paths()) paths.push_back(std::move(p));
  return paths;
}

// Sorts a file into one of four states, which the writers rely on to decide whether it may be
// replaced. `text` keeps the exact bytes read, which write_entry later uses for the backup.
ConfigFile read_config(const fs::path& path) {
  ConfigFile file;
  // Read as every outside file is: a regular file only, within its size limit (an unreadable one is never
  // overwritten).
  try {
    file.text = bounded_file::read(path.string(), bounded_file::kMaxJsonFileBytes, "Claude Desktop's configuration");
  } catch (const std::system_error& e) {
    const int err = e.code().value();
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either.
    if (err == ENOENT || err == ENOTDIR) return file;  // Missing
    file.state = ConfigFile::State::Unreadable;
    file.reason = std::strerror(err);
    return file;
  } catch (const bounded_file::Refused& e) {
    file.state = ConfigFile::State::Unreadable;
    file.reason = e.what();
    return file;
  }
  // Set ahead of the checks, so each early return below reports the file as unparseable. Only a
  // document that passes them all becomes Object; an empty file does not.
  file.state = ConfigFile::State::Unparseable;
  // A byte-order mark is not JSON text: such a file is left alone.
  if (file.text.starts_with("\xEF\xBB\xBF")) return file;
  ExactnessCheck check;
  // A file nested past the limit is taken as no JSON: it is never overwritten.
  if (!mcp::within_nesting_limit(file.text)) return file;
  // This first pass builds nothing: it checks the syntax and the integers, and `strict` refuses
  // text after the document. The nesting check has to come before it.
  if (!ordered_json::sax_parse(file.text, &check, nlohmann::json::input_format_t::json, /*strict=*/true)) {
    return file;
  }
  auto parsed = ordered_json::parse(file.text, nullptr, /*allow_exceptions=*/false);
  // Valid JSON such as [] or 3 has no members to hold an entry, so it stays unparseable.
  if (!parsed.is_object()) return file;
  file.state = ConfigFile::State::Object;
  file.object = std::move(parsed);
  return file;
}

// An empty object stands for both a missing and an unreadable file, while nullopt means text that
// was read but not accepted. Code that goes on to write needs those cases apart and calls
// read_config itself.
std::optional<ordered_json> load(const fs::path& path) {
  ConfigFile file = read_config(path);
  switch (file.state) {
    case ConfigFile::State::Missing:
    case ConfigFile::State::Unreadable:
      return ordered_json::object();
    case ConfigFile::State::Unparseable:
      return std::nullopt;
    case ConfigFile::State::Object:
      break;
  }
  return std::move(file.object);
}

// Returns true only once the new file is in place. Each refusal comes before anything is written
// and leaves the file as it was.
bool write_entry(const fs::path& path, const std::string& executable, std::ostream& out, std::ostream& err) {
  ConfigFile file = read_config(path);
  if (file.state == ConfigFile::State::Unparseable) {
    err << "could not parse " << path.string() << " -- refusing to overwrite it.\n";
    print_add_by_hand(executable, err);
    return false;
  }
  if (file.state == ConfigFile::State::Unreadable) {
    err << "could not read " << path.string() << " (" << file.reason << ") -- refusing to overwrite it.\n";
    print_add_by_hand(executable, err);
    return false;
  }
  ordered_json object = file.state == ConfigFile::State::Object ? std::move(file.object) : ordered_json::object();
  if (object.contains("mcpServers") && !object["mcpServers"].is_object()) {
    err << "could not use " << path.string() << ": its \"mcpServers\" member is not an object -- refusing to overwrite it.\n";
    print_add_by_hand(executable, err);
    return false;
  }
  std::string text;
  try {
    // Creates "mcpServers" when it is absent. An entry already under this name is replaced whole,
    // so other members it had, such as "args", are dropped; other servers' entries stay as they
    // are.
    object["mcpServers"][std::string(SERVER_NAME)] = ordered_json{{"command", executable}};
    // The text is built before any file is touched, so a path that is not valid UTF-8 fails here
    // with no backup or configuration written.
    text = file_text(object);
  } catch (const nlohmann::json::exception&) {
    err << "could not write " << path.string() << ": the program's path is not valid UTF-8.\n";
    return false;
  }
  try {
    const bool exists = file.state == ConfigFile::State::Object;
    const mode_t mode = mode_of(path);
    // The backup comes first and holds the bytes as read, not a reformatted copy. If it fails, the
    // exception skips the write below. It takes the original's mode, so it is no more widely
    // readable than that file.
    if (exists) write_atomically(backup_path(path), file.text, mode);
    // Needed for a missing file, whose folder may not exist yet; write_atomically does not create
    // folders.
    fs::create_directories(path.parent_path());
    write_atomically(path, text, mode);
  } catch (const std::exception& e) {
    err << "could not write " << path.string() << " (" << e.what() << ").\n";
    print_add_by_hand(executable, err);
    return false;
  }
  out << "registered " << SERVER_NAME << " in " << path.string() << "\n";
  return true;
}

// Tries every location even after one fails, and returns 0 if at least one was written. With three
// locations and one unparseable file, two entries are written, one error is printed and the status
// is 0.
int register_(const std::optional<std::string>& executable, std::ostream& out, std::ostream& err) {
  std::string exe;
  bool found = false;
  std::vector<fs::path> locations;
  try {
    // Everything that can throw while looking for the program and the folders runs before the
    // first write, so status 1 from here means no file was changed.
    exe = resolve_executable(executable);
    found = claude_found();
    locations = all_config_paths();
  } catch (const std::exception& e) {
    err << "could not register " << SERVER_NAME << ": " << e.what() << "\n";
    return 1;
  }
  bool written = false;
  for (const auto& path : locations) {
    if (write_entry(path, exe, out, err)) written = true;
  }
  if (!written) return 1;
  out << "-> " << SERVER_NAME << " points at " << exe << "\n";
  if (!found) out << "note: " << NOT_FOUND_NOTE << "\n";
  return 0;
}

// Returns 0 in every case, failures included; these are told through `err` alone.
int unregister(std::ostream& out, std::ostream& err) {
  std::vector<fs::path> locations;
  try {
    locations = all_config_paths();
  } catch (const std::exception& e) {
    err << "could not look for " << SERVER_NAME << "'s entries: " << e.what() << "\n";
    return 0;
  }
  for (const auto& path : locations) {
    ConfigFile file = read_config(path);
    if (file.state == ConfigFile::State::Unparseable) {
      err << "could not parse " << path.string() << "; remove the '" << SERVER_NAME
          << "' entry from mcpServers manually.\n";
      continue;
    }
    // Missing and unreadable files are passed over without a message.
    if (file.state != ConfigFile::State::Object) continue;
    auto servers = file.object.find("mcpServers");
    // A file without the entry is not rewritten, so its formatting and time stamp stay unchanged.
    if (servers == file.object.end() || !servers->is_object() || !servers->contains(std::string(SERVER_NAME))) continue;
    // Only this entry goes: "mcpServers" stays, as {} if nothing else was in it. Unlike
    // write_entry, no backup is made.
    servers->erase(std::string(SERVER_NAME));
    try {
      write_atomically(path, file_text(file.object), mode_of(path));
    } catch (const std::exception& e) {
      err << "could not write " << path.string() << " (" << e.what() << "); remove the '" << SERVER_NAME
          << "' entry from mcpServers manually.\n";
      continue;
    }
    out << "unregistered " << SERVER_NAME << " from " << path.string() << "\n";
  }
  return 0;
}

bool claude_found() {
  if (!packaged_config_paths().empty()) return true;
  if (!relocated_config_paths().empty()) return true;
  std::error_code ec;
  // Looks for config.json, not for the classic folder or CONFIG_NAME, because write_entry creates
  // both of those and they would prove nothing after a registration.
  return fs::is_regular_file(classic_config_path().parent_path() / "config.json", ec);
}

int claude_found_exit(std::ostream& out) {
  bool found = false;
  try {
    // An error during the search counts as not found, so the caller gets one of two statuses and
    // no exception.
    found = claude_found();
  } catch (const std::exception&) {
  }
  if (found) {
    out << "Claude found.\n";
    return 0;
  }
  out << NOT_FOUND_NOTE << "\n";
  return CLAUDE_NOT_FOUND;
}

int connect(const std::optional<std::string>& executable, std::ostream& out, std::ostream& err) {
  out << "Connecting " << SERVER_NAME << " to Claude...\n\n";
  bool found = false;
  try {
    // Not reported here, because register_ runs the same search next and prints the error itself.
    found = claude_found();
  } catch (const std::exception&) {
  }
  int status = register_(executable, out, err);
  out << "\n";
  if (status != 0) {
    out << SERVER_NAME << " could not be connected: see the message above.\n";
    return status;
  }
  if (found) {
    out << "Done. If Claude is open, quit it from the tray icon by the clock (right-click, Quit) and open it again.\n";
    return 0;
  }
  // The entry has been written by this point; this status tells the caller that Claude was not
  // found. register_ has normally printed the note about it already.
  return CLAUDE_NOT_FOUND;
}

}  // namespace wendral::mcp_registrar
