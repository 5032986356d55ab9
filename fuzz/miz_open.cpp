// libFuzzer target: opening a .miz refuses bad archives with MissionFileError and never crashes, leaks
// or runs past the reader's limits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kestrix/mission.h"
#include "wendral/mission/open/mission_loader.h"

namespace {

std::string scratch_path() {
  static const std::string path = "/tmp/wendral-fuzz-miz-" + std::to_string(::getpid()) + ".miz";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = scratch_path();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  kestrix::Mission m;
  try {
    wendral::mission_loader::load_file(m, path);
  } catch (const wendral::mission_loader::MissionFileError&) {
  }
  std::remove(path.c_str());
  return 0;
}
