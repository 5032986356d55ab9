// libFuzzer target: the game's export of the user's mods is read, registered and taken out again. A damaged
// export is refused without a crash, and whatever one registers, the refresh that finds it gone takes out
// exactly: every table the registration writes to holds as many entries afterwards as before.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrix/aircraft_types.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/gamedata/ed_vehicles_data.h"
#include "wendral/gamedata/pylon_rules.h"
#include "wendral/mission/mods/mod_support.h"

namespace {

namespace ms = wendral::mod_support;

// The sizes of the tables a registration adds to.
std::vector<std::size_t> table_sizes() {
  namespace gates = wendral::ed_unit_gates;
  namespace data = wendral::ed_export_data;
  std::size_t country_types = 0;
  for (const auto& c : data::countries())
    if (c.contains("unit_types")) country_types += c["unit_types"].size();
  return {wendral::ed_unit_types::TYPES().size(),
          kestrix::known_types(kestrix::plane_map()).size(),
          kestrix::known_types(kestrix::helicopter_map()).size(),
          wendral::ed_vehicles_data::VEHICLES().size(),
          gates::UNITS().size(),
          gates::TANKER_TYPE().size(),
          gates::ROTOR_DIAMETER().size(),
          gates::TACAN_DEFAULT_CHANNEL().size(),
          gates::DELTA_WATERLINE().size(),
          data::pylons().size(),
          data::radios().size(),
          data::MAX_SPEED_KMH().size(),
          wendral::pylon_rules::_library_weapon_names().size(),
          country_types};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path dir = "/tmp/wendral-fuzz-mods-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir / "profile" / "Config");
  ::setenv("DCS_SAVED_GAMES", (dir / "profile").c_str(), 1);
  ::setenv("DCS_INSTALL_PATH", (dir / "no-install").c_str(), 1);
  ::setenv("WENDRAL_MOD_EXPORT", "off", 1);
  wendral::aircraft_registry::register_types();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/wendral-fuzz-mods-" + std::to_string(::getpid()) + "/mod-export.json";
  static const std::vector<std::size_t> before = table_sizes();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  ::setenv("WENDRAL_MOD_EXPORT", path.c_str(), 1);
  if (const ms::ModExport* exp = ms::refresh()) {
    for (const auto& row : exp->units)
      if (row.contains("type") && row["type"].is_string()) (void)ms::mod_of(row["type"].get<std::string>());
  }
  (void)ms::status();
  (void)ms::unknown_type_hint();
  ::setenv("WENDRAL_MOD_EXPORT", "off", 1);
  ms::refresh();
  if (table_sizes() != before) __builtin_trap();
  return 0;
}
