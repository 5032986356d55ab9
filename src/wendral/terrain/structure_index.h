// A map's structures file "<Map>_structures.dat": every harvested map structure's point and type, bucketed, with
// how far each type reaches; and the proximity queries over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wendral/terrain/mapped_file.h"
#include "wendral/terrain/terrain_grid.h"

namespace wendral::terrain_data {

// One structure near a point.
struct StructureHit {
  double distance_m = 0;  // from the query point, not rounded
  std::string type;
  std::optional<double> reach_m;  // none when the type's size was not measured
  double x = 0, y = 0;
};

class StructureIndex {
 public:
  // Opens the file against the map's terrain grid; only get_structure_index calls it.
  StructureIndex(const std::string& theater_name, const TerrainGrid& terrain);

  std::uint32_t bucket_m = 0, nbx = 0, nby = 0;
  std::int32_t origin_x = 0, origin_y = 0;
  std::uint32_t large_reach_m = 0;
  std::uint32_t n_objects = 0;
  std::vector<std::string> types;
  std::vector<std::optional<double>> reach;

  // Per type number, the reach in metres or NaN where not measured; built on first use.
  const std::vector<double>& _reach_array() const;

  // Every structure whose point lies within radius_m of (x, y), nearest first (stable on ties).
  std::vector<StructureHit> near(double x, double y, double radius_m) const;
  // The nearest structure that flags (x, y): within its type's reach plus allowance_m, or within unmeasured_m
  // for a type whose reach was not measured. None when no structure flags the point.
  std::optional<StructureHit> nearest_flagging(double x, double y, double allowance_m, double unmeasured_m) const;
  // Whether the file read is still the one at its path (see MappedFile::current).
  bool current() const { return file_->current(); }

 private:
  // The type table, the large list and where the offset table and the records lie, read from the mapping.
  void read_tables(std::uint32_t n_types);
  struct Large {
    double x, y;
    std::uint16_t t;
  };
  template <typename Visit>
  void visit_window(double x, double y, double r, Visit visit) const;
  StructureHit hit(std::uint16_t t, double d, double px, double py) const;
  void check_type(std::uint16_t t) const;

  std::filesystem::path path_;
  std::vector<Large> large_;
  std::shared_ptr<const MappedFile> file_;
  const unsigned char* offsets_ = nullptr;
  const unsigned char* points_ = nullptr;
  mutable std::optional<std::vector<double>> reach_np_;
};

// The map's index, or none when the store holds no structures file for it (remembered for the process). When the
// file is there, the map's terrain grid is opened first and its errors pass on; so do the file's own errors.
std::shared_ptr<const StructureIndex> get_structure_index(const std::string& theater_name);

}  // namespace wendral::terrain_data
