// libFuzzer target: damaged terrain store files (the grid, the scenery sidecar, the structures file) are
// opened or refused with a refusal, and every query of what opens stays inside the file.
// The input picks a file (first byte), a length to cut it to (next two bytes) and byte patches (position, value)
// applied to a valid file of that kind, so the fuzzer starts past the magic numbers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/support/terrain_pack.h"

namespace {

namespace td = wendral::terrain_data;
using namespace test_support::pack_bytes;

// The header of the three files: a 6 x 5 grid of 100 m cells from (-200, 300).
std::string header(const char* magic, std::uint16_t version) {
  test_support::TerrainHeader h;
  h.magic = magic;
  h.version = version;
  h.grid_w = 6;
  h.grid_h = 5;
  h.xmin = -200;
  h.ymin = 300;
  return test_support::pack_bytes::header(h);
}

std::string grid() {
  std::string s = header("DCSTERRAIN", 1);
  for (int ix = 0; ix < 5; ++ix) {
    for (int iy = 0; iy < 6; ++iy) put_u16(s, static_cast<std::uint16_t>(ix * 7 + iy));
    for (int iy = 0; iy < 6; ++iy) s += static_cast<char>(iy % 4);
  }
  return s;
}

std::string scenery() {
  std::string s = header("DCSSCENERY", 1);
  for (int k = 0; k < 30; ++k) s += static_cast<char>(k % 6);
  return s;
}

std::string structures() {
  std::string s = header("DCSSTRUCTS", 2);
  put_u32(s, 200);  // bucket_m
  put_u32(s, 2);    // nbx
  put_u32(s, 2);    // nby
  put_u32(s, 2);    // n_types
  put_u32(s, 3);    // n_objects
  put_u32(s, 0xffffff38);
  put_u32(s, 300);
  put_u32(s, 60);
  const float reaches[] = {12.0f, 90.0f};
  const char* names[] = {"shed", "hangar"};
  for (int t = 0; t < 2; ++t) {
    put_f32(s, reaches[t]);
    put_u16(s, static_cast<std::uint16_t>(std::strlen(names[t])));
    s += names[t];
  }
  put_u32(s, 1);  // one large structure
  put_f64(s, -50.0);
  put_f64(s, 450.0);
  put_u16(s, 1);
  for (std::uint32_t at : {0u, 1u, 2u, 2u, 3u}) put_u32(s, at);
  for (int k = 0; k < 3; ++k) {
    put_u16(s, static_cast<std::uint16_t>(k * 20000));
    put_u16(s, static_cast<std::uint16_t>(65535 - k * 20000));
    put_u16(s, static_cast<std::uint16_t>(k % 2));
  }
  return s;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = "/tmp/wendral-fuzz-terrain-" + std::to_string(::getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  if (size < 3) return 0;
  const int kind = data[0] % 3;
  std::string files[3] = {grid(), scenery(), structures()};
  std::string& target = files[kind];
  for (std::size_t k = 3; k + 2 < size; k += 3) {
    const std::size_t at = (data[k] | (data[k + 1] << 8)) % (target.size() + 1);
    if (at < target.size()) target[at] = static_cast<char>(data[k + 2]);
  }
  const std::size_t cut = data[1] | (data[2] << 8);
  if (cut < target.size()) target.resize(cut);
  write(dir / "Caucasus.dat", files[0]);
  write(dir / "Caucasus_scenery.dat", files[1]);
  write(dir / "Caucasus_structures.dat", files[2]);
  td::_reset_for_tests(dir);
  try {
    test_support::query_every_reader("Caucasus");
  } catch (const wendral::Refusal&) {
  }
  return 0;
}
