// The small layer over the operating system: environment, registry, version resource, files.
#include "wendral/install/platform.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <winver.h>
#else
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
// Gives the rest of the program one UTF-8 interface to the operating system, with a Windows and a
// POSIX branch inside the functions that need them. Paths and names come in as UTF-8 strings and
// are converted at the system call. Queries report failure as nothing, false or a fallback text,
// while replace_file throws. Registry reads first consult a process-wide override, and version
// information comes from the system on Windows and from pe_version elsewhere.
extern char** environ;
#endif

#include "wendral/install/pe_version.h"

namespace wendral::platform {
namespace {

// Holds the one override shared by set_registry_for_tests and registry_value. As a function-local
// static it is built on first use, so callers do not depend on the order of static initialisation.
RegistryReader& registry_override() {
  static RegistryReader reader;
  return reader;
}

#ifdef _WIN32
// Goes through u8string so that the bytes are taken as UTF-8; a path built from a plain string
// would use the active code page on Windows.
std::wstring wide(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}
std::string narrow(const std::wstring& w) { return utf8_text(std::filesystem::path(w)); }
#endif

// A path holding a NUL names nothing: the operating system would read it cut short at the NUL.
bool names_nothing(const std::string& path) { return path.find('\0') != std::string::npos; }

// Touches only a to z and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::filesystem::path fs_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_text(const std::filesystem::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::optional<std::string> env(std::string_view name) {
#ifdef _WIN32
  std::wstring wname = wide(name);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  // Zero means unset only with ERROR_ENVVAR_NOT_FOUND; with any other error the variable is
  // reported as empty text.
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The size query counts the terminating zero and the second call does not: for the value "abc" n
  // is 4 and got is 3. The resize drops the extra character.
  std::wstring buf(n, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  buf.resize(got);
  return narrow(buf);
#else
  // getenv needs a terminated string, which a string_view does not promise.
  std::string key(name);
  const char* v = std::getenv(key.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
#endif
}

// Windows already ignores case in the exact lookup, so the scan of the environment exists only for
// other systems. When several spellings differ only in case and none is exact, the first in
// environ order wins.
std::optional<std::string> env_any_case(std::string_view name) {
  if (auto exact = env(name)) return exact;
#ifndef _WIN32
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::size_t eq = entry.find('=');
    // The length test comes before the comparison and keeps name[i] in range in the loop below.
    if (eq == std::string_view::npos || eq != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < eq && same; ++i) same = ascii_upper(entry[i]) == ascii_upper(name[i]);
    if (same) return std::string(entry.substr(eq + 1));
  }
#endif
  return std::nullopt;
}

bool is_dir(const std::string& path) {
  if (names_nothing(path)) return false;
  std::error_code ec;
  return std::filesystem::is_directory(fs_path(path), ec);
}

bool is_file(const std::string& path) {
  if (names_nothing(path)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(fs_path(path), ec);
}

bool exists(const std::string& path) { return is_dir(path) || is_file(path); }

std::string current_dir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : utf8_text(p);
}

RunningExecutable running_executable() {
#ifdef _WIN32
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  const std::string path = narrow(buf);
  return {path, path};
#else
  std::error_code ec;
  // The link's target may no longer name the running image once the file has been replaced or
  // deleted, so it serves as the displayed path while the bytes are read through the link itself.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return {ec ? std::string("/proc/self/exe") : utf8_text(exe), "/proc/self/exe"};
#endif
}

std::string os_name_and_release() {
#ifdef _WIN32
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  // ntdll is already loaded in a Windows process, so this handle is only borrowed and must not be
  // freed. RtlGetVersion is looked up at run time and reports the version without the
  // compatibility limits of GetVersionEx.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<RtlGetVersion>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
  if (!get || get(&info) != 0) return "Windows";
  return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
#else
  struct utsname u {};
  if (::uname(&u) != 0) return "unknown";
  return std::string(u.sysname) + " " + u.release;
#endif
}

bool remove_file(const std::string& path) {
  std::error_code ec;
  return remove_file(path, ec);
}

bool remove_file(const std::string& path, std::error_code& ec) {
  // Cleared first, so a caller that reuses its error_code sees no old error after a success.
  ec.clear();
  if (names_nothing(path)) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
#ifdef _WIN32
  if (DeleteFileW(wide(path).c_str()) != 0) return true;
  ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
  return false;
#else
  // unlink removes a symbolic link itself, not the file it points to.
  if (::unlink(path.c_str()) == 0) return true;
  ec = std::error_code(errno, std::generic_category());
  return false;
#endif
}

void replace_file(const std::string& path, std::string_view bytes) {
  if (names_nothing(path)) {
    throw std::filesystem::filesystem_error("cannot replace the file", fs_path(path),
                                            std::make_error_code(std::errc::invalid_argument));
  }
  const std::filesystem::path target = fs_path(path);
  // The temporary file must share the target's folder, because a rename replaces atomically only
  // within one filesystem. A bare name such as "a.txt" has no parent path, so the current folder
  // is used.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
#ifdef _WIN32
  std::filesystem::path temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = folder / (L"." + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                     std::to_wstring(attempt) + L".tmp");
    // CREATE_NEW fails if the name is taken, so a file left by another run is never overwritten.
    // Only that error leads to another attempt with the next number; other errors throw at once.
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt > 1000)) {
      throw std::filesystem::filesystem_error("cannot create a file", temp,
                                              std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    }
  }
  DWORD written = 0;
  bool ok = bytes.empty() ||
            (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size());
  // The call stands before "&& ok" so that it runs even after a failed write. Swapping the
  // operands of the CloseHandle line would leak the handle.
  ok = FlushFileBuffers(h) && ok;
  ok = CloseHandle(h) && ok;
  ok = ok && MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    // Saved before DeleteFileW, which may set another error code.
    DWORD err = GetLastError();
    DeleteFileW(temp.c_str());
    throw std::filesystem::filesystem_error("cannot replace the file", target,
                                            std::error_code(static_cast<int>(err), std::system_category()));
  }
#else
  auto failure = [](const std::filesystem::path& at, int err) {
    return std::filesystem::filesystem_error("cannot replace the file", at, std::error_code(err, std::generic_category()));
  };
  // mkstemp requires the six trailing X characters and overwrites them in place, so afterwards
  // temp holds the real name that rename and unlink use.
  std::string temp = utf8_text(folder / ("." + utf8_text(target.filename()) + ".XXXXXX"));
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw failure(folder, errno);
  // Closes, deletes the temporary file and throws, so no caller continues after it. The error
  // number arrives by value, before close and unlink can change errno.
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw failure(target, err);
  };
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, so the loop advances by n. A result of zero becomes
    // EIO, since repeating it might never end.
    if (n <= 0) fail(n < 0 ? errno : EIO);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (::fsync(fd) != 0) fail(errno);
  int closed = ::close(fd);
  // Marks the descriptor as gone before the result is tested, so that fail does not close it a
  // second time.
  fd = -1;
  if (closed != 0) fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) fail(errno);
#endif
}

void set_registry_for_tests(RegistryReader reader) { registry_override() = std::move(reader); }

std::optional<std::string> registry_value(std::string_view hive, std::string_view key,
                                          std::string_view value) {
  // Asked before any platform code, so tests can supply registry values on systems without a
  // registry. An empty function counts as no override.
  if (registry_override()) return registry_override()(hive, key, value);
#ifdef _WIN32
  HKEY root = hive == "HKCU" ? HKEY_CURRENT_USER : hive == "HKLM" ? HKEY_LOCAL_MACHINE : nullptr;
  if (!root) return std::nullopt;
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, wide(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::string> out;
  std::wstring wvalue = wide(value);
  DWORD type = 0, size = 0;
  // The first query yields only the size, the second the data. The buffer is then cut to the size
  // the second call reports.
  if (RegQueryValueExW(h, wvalue.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::string bytes(size, '\0');
    if (RegQueryValueExW(h, wvalue.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
        ERROR_SUCCESS) {
      bytes.resize(size);
      if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Registry strings may be stored with or without terminating zeros, so the length comes
        // from the byte count and trailing zeros are stripped afterwards.
        std::wstring w(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        while (!w.empty() && w.back() == L'\0') w.pop_back();
        out = narrow(w);
      } else if (type == REG_DWORD && bytes.size() >= 4) {
        // Numbers are returned as decimal text, so a stored 0x10 reads "16". Types not handled
        // here leave the result empty.
        DWORD d;
        std::memcpy(&d, bytes.data(), 4);
        out = std::to_string(d);
      } else if (type == REG_QWORD && bytes.size() >= 8) {
        unsigned long long q;
        std::memcpy(&q, bytes.data(), 8);
        out = std::to_string(q);
      }
    }
  }
  RegCloseKey(h);
  return out;
#else
  return std::nullopt;
#endif
}

std::optional<FixedFileInfo> file_version_info(const std::string& path) {
#ifdef _WIN32
  std::wstring wpath = wide(path);
  DWORD size = GetFileVersionInfoSizeW(wpath.c_str(), nullptr);
  if (size == 0) return std::nullopt;
  std::string buf(size, '\0');
  if (!GetFileVersionInfoW(wpath.c_str(), 0, size, buf.data())) return std::nullopt;
  void* ptr = nullptr;
  UINT len = 0;
  // The block must hold all 13 words, 52 bytes, before they are copied out of the buffer.
  if (!VerQueryValueW(buf.data(), L"\\", &ptr, &len) || !ptr || len < sizeof(FixedFileInfo::words)) {
    return std::nullopt;
  }
  FixedFileInfo info;
  std::memcpy(info.words, ptr, sizeof(info.words));
  return info;
#else
  return pe_version::read_fixed_info_file(path);
#endif
}

}  // namespace wendral::platform
