// The NetCDF relief reader; see netcdf_relief.h.
#include "netcdf_relief.h"

#include <netcdf.h>

#include <algorithm>
#include <string>
#include <vector>

namespace terrain_pack {
namespace {

// The most cells a relief grid may hold, 2 GiB of values: ETOPO5 holds 9 million, the finest ETOPO grids a few
// hundred million.
constexpr std::size_t MAX_CELLS = std::size_t{1} << 29;

// The library's answer, or NetcdfError with its sentence.
void check(int status, const std::string& what) {
  if (status != NC_NOERR) throw NetcdfError(what + ": " + nc_strerror(status));
}

// Owns one NetCDF file id for a scope, so the file is closed on each way out of the reader, thrown
// errors included. When nc_open fails the constructor throws, and the destructor does not run for
// an object that was never completed.
class OpenFile {
 public:
  explicit OpenFile(const std::filesystem::path& path) {
    check(nc_open(path.c_str(), NC_NOWRITE, &id_), path.string());
  }
  // Not copyable: two owners would close the same id twice.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { nc_close(id_); }
  int id() const { return id_; }

 private:
  int id_ = -1;
};

struct Variable {
  int id = 0;
  std::string name;
  std::vector<int> dims;  // dimension ids, slowest first
};

// Gives an empty string for a missing attribute, one that is not text or a failed read. The length
// is asked for first because the read fills the buffer without a size limit of its own.
std::string text_attribute(int file, int var, const char* key) {
  nc_type type;
  std::size_t length = 0;
  if (nc_inq_att(file, var, key, &type, &length) != NC_NOERR || type != NC_CHAR) return {};
  std::string text(length, '\0');
  return nc_get_att_text(file, var, key, text.data()) == NC_NOERR ? text : std::string();
}

// A coordinate variable (named as its one dimension) whose units begin with `units`.
bool is_axis(int file, const Variable& v, const char* units) {
  char dim[NC_MAX_NAME + 1] = {};
  if (v.dims.size() != 1 || nc_inq_dimname(file, v.dims[0], dim) != NC_NOERR || v.name != dim) return false;
  // rfind with position 0 matches at the start only, so trailing words after the unit are
  // accepted.
  return text_attribute(file, v.id, "units").rfind(units, 0) == 0;
}

std::size_t dimension_length(int file, int dim) {
  std::size_t n = 0;
  check(nc_inq_dimlen(file, dim, &n), "a dimension's length");
  return n;
}

// Takes a variable that is_axis has accepted; dims[0] exists only because that test requires
// exactly one dimension.
std::vector<double> axis_values(int file, const Variable& v) {
  std::vector<double> values(dimension_length(file, v.dims[0]));
  check(nc_get_var_double(file, v.id, values.data()), "the values of " + v.name);
  return values;
}

}  // namespace

Relief read_netcdf_relief(const std::filesystem::path& path) {
  const OpenFile file(path);
  const int f = file.id();
  int count = 0;
  check(nc_inq_nvars(f, &count), path.string());
  std::vector<Variable> vars;
  for (int id = 0; id < count; ++id) {
    char name[NC_MAX_NAME + 1] = {};
    int rank = 0;
    // The rank has to be known before the dimension ids are read, since nc_inq_vardimid writes
    // that many integers. A scalar has rank 0 and an empty list, and the rank tests below pass it
    // over.
    check(nc_inq_var(f, id, name, nullptr, &rank, nullptr, nullptr), path.string());
    Variable v{id, name, std::vector<int>(static_cast<std::size_t>(rank))};
    check(nc_inq_vardimid(f, id, v.dims.data()), path.string());
    vars.push_back(std::move(v));
  }
  // These point into vars, which must not grow from here on. The first matching axis of each kind
  // wins.
  const Variable *lon = nullptr, *lat = nullptr;
  for (const Variable& v : vars) {
    if (!lon && is_axis(f, v, "degrees_east")) lon = &v;
    if (!lat && is_axis(f, v, "degrees_north")) lat = &v;
  }
  if (!lon || !lat) throw NetcdfError("the data set has no degrees_east and degrees_north axes");
  ReliefGrid grid;
  const Variable* z = nullptr;
  for (const Variable& v : vars) {
    if (v.dims.size() != 2) continue;
    // The order of the two dimensions decides how from_grid later indexes the values.
    if (v.dims[0] == lat->dims[0] && v.dims[1] == lon->dims[0]) { z = &v; grid.lat_major = true; break; }
    if (v.dims[0] == lon->dims[0] && v.dims[1] == lat->dims[0]) { z = &v; grid.lat_major = false; break; }
  }
  if (!z) throw NetcdfError("the data set has no variable on its latitude and longitude axes");
  const std::size_t columns = dimension_length(f, lon->dims[0]), rows = dimension_length(f, lat->dims[0]);
  // Tested before anything is allocated. Dividing instead of multiplying keeps the test from
  // overflowing: with 4320 columns, up to 124275 rows pass. The max avoids a division by zero on
  // an empty axis.
  if (columns > MAX_CELLS || rows > MAX_CELLS / std::max<std::size_t>(columns, 1))
    throw NetcdfError("the data set's grid of " + std::to_string(rows) + " by " + std::to_string(columns) +
                      " cells is larger than the " + std::to_string(MAX_CELLS) + " the generator reads");
  grid.variable = z->name;
  grid.lon = axis_values(f, *lon);
  grid.lat = axis_values(f, *lat);
  grid.values.resize(grid.lon.size() * grid.lat.size());
  check(nc_get_var_float(f, z->id, grid.values.data()), "the values of " + z->name);
  // When both attributes can be read, missing_value wins because it comes later.
  for (const char* key : {"_FillValue", "missing_value"}) {
    std::size_t length = 0;
    if (nc_inq_attlen(f, z->id, key, &length) != NC_NOERR || length == 0) continue;
    std::vector<double> fill(length);
    if (nc_get_att_double(f, z->id, key, fill.data()) == NC_NOERR) grid.fill = fill.front();
  }
  return Relief::from_grid(grid);
}

}  // namespace terrain_pack
