// A reader of the NetCDF classic and 64-bit-offset formats, enough for a gridded data set of fixed-size variables
// (the ETOPO5 relief): dimensions, variables with their attributes, and a variable's values as doubles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace terrain_pack {

struct NetcdfError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct NetcdfVariable {
  std::string name;
  std::vector<std::size_t> dims;  // dimension ids, slowest first
  int type = 0;                   // 1 byte, 2 char, 3 short, 4 int, 5 float, 6 double
  std::uint64_t begin = 0;        // offset of the first value in the file
  std::vector<std::pair<std::string, std::vector<double>>> numeric_attributes;
  std::vector<std::pair<std::string, std::string>> text_attributes;

  const std::vector<double>* attribute(const std::string& key) const;
  std::string text_attribute(const std::string& key) const;
};

class NetcdfFile {
 public:
  // Reads the whole file; throws NetcdfError when it is not a NetCDF classic file or its header is damaged.
  explicit NetcdfFile(const std::filesystem::path& path);
  // From bytes already in memory.
  static NetcdfFile from_bytes(std::string bytes);

  const std::vector<std::string>& dimension_names() const { return dim_names_; }
  const std::vector<std::size_t>& dimension_lengths() const { return dim_lengths_; }
  const std::vector<NetcdfVariable>& variables() const { return vars_; }
  const NetcdfVariable* variable(const std::string& name) const;
  // Every value of a fixed-size variable, in the file's order, as doubles; throws NetcdfError for a record
  // variable or one whose values run past the end of the file.
  std::vector<double> values(const NetcdfVariable& v) const;

 private:
  NetcdfFile() = default;
  void parse();

  std::string bytes_;
  std::vector<std::string> dim_names_;
  std::vector<std::size_t> dim_lengths_;
  std::size_t record_dim_ = SIZE_MAX;
  std::vector<NetcdfVariable> vars_;
};

}  // namespace terrain_pack
