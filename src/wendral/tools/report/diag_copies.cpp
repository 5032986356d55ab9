#include "wendral/tools/report/diag_copies.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <vector>

#include "wendral/install/dcs_paths.h"
#include "wendral/install/platform.h"
#include "wendral/text/bounded_file.h"
#include "wendral/text/log.h"

namespace wendral::tools::diag_copies {

namespace {

constexpr std::size_t DIGEST_DIGITS = 64;
// The record at its largest, a digest and a line end per copy, with room for a line end or two more.
constexpr std::uint64_t MAX_RECORD_BYTES = (DIGEST_DIGITS + 2) * MAX_KEPT;

bool is_digest(std::string_view text) {
  return text.size() == DIGEST_DIGITS &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string record_file() { return platform::utf8_text(platform::fs_path(dcs_paths::app_dir()) / STORE_NAME); }

// The digests the record holds, oldest first; a line that is no digest is passed over, and a record that cannot
// be read holds none.
std::vector<std::string> read_record(const std::string& file) {
  std::string bytes;
  try {
    bytes = bounded_file::read(file, MAX_RECORD_BYTES, "the record of diagnostic copies");
  } catch (const bounded_file::Refused& e) {
    log::warning("wendral", "Ignoring {}: {}", file, e.what());
    return {};
  } catch (const std::exception&) {
    return {};
  }
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (is_digest(line)) out.emplace_back(line);
    at = end + 1;
  }
  return out;
}

}  // namespace

bool known(std::string_view digest) {
  if (!is_digest(digest)) return false;
  std::string file;
  try {
    file = record_file();
  } catch (const std::exception&) {
    return false;  // no user's data folder: no copy is known
  }
  const std::vector<std::string> held = read_record(file);
  return std::find(held.begin(), held.end(), digest) != held.end();
}

void remember(std::string_view digest) {
  if (!is_digest(digest)) return;
  const std::string file = record_file();
  std::vector<std::string> held = read_record(file);
  held.erase(std::remove(held.begin(), held.end(), digest), held.end());
  held.emplace_back(digest);
  if (held.size() > MAX_KEPT) held.erase(held.begin(), held.end() - static_cast<std::ptrdiff_t>(MAX_KEPT));
  std::string text;
  text.reserve(held.size() * (DIGEST_DIGITS + 1));
  for (const std::string& d : held) text += d + "\n";
  std::filesystem::create_directories(platform::fs_path(dcs_paths::app_dir()));
  platform::replace_file(file, text);
}

}  // namespace wendral::tools::diag_copies
