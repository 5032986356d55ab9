// The NetCDF classic reader; see netcdf_classic.h. Every number in the format is big-endian.
#include "netcdf_classic.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace terrain_pack {
namespace {

// The tags that open the header's three kinds of list; parse() compares each list's tag with the
// one it expects there.
constexpr std::uint32_t NC_DIMENSION = 10, NC_VARIABLE = 11, NC_ATTRIBUTE = 12;
// The largest data set the generator reads: ETOPO5 is 37 MB, the finer ETOPO grids a few hundred.
constexpr std::uintmax_t MAX_FILE_BYTES = std::uintmax_t{2} << 30;

// Bytes per value for each type code. It is also the check on codes read from a file: callers run
// it before decode(), whose default branch then stands for type 6 alone.
std::size_t type_size(int type) {
  switch (type) {
    case 1: case 2: return 1;
    case 3: return 2;
    case 4: case 5: return 4;
    case 6: return 8;
  }
  throw NetcdfError("unknown NetCDF value type " + std::to_string(type));
}

// Reads the header front to back, checking each step against the end of the bytes. It keeps a
// reference, so the string must outlive it and stay unchanged.
class Cursor {
 public:
  Cursor(const std::string& b, std::size_t at) : b_(b), at_(at) {}
  std::uint32_t u32() {
    need(4);
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(b_[at_++]);
    return v;
  }
  // The high half is read in its own statement because the operands of | have no fixed order, and
  // both calls move the cursor.
  std::uint64_t u64() {
    const std::uint64_t hi = u32();
    return (hi << 32) | u32();
  }
  std::string name() {
    const std::uint32_t n = u32();
    std::string s = raw(n);
    skip_pad(n);
    return s;
  }
  std::string raw(std::size_t n) {
    need(n);
    std::string s = b_.substr(at_, n);
    at_ += n;
    return s;
  }
  // Moves to the next multiple of four after an item of n bytes: 5 bytes are followed by 3 of
  // padding, 8 by none.
  void skip_pad(std::size_t n) {
    const std::size_t pad = (4 - n % 4) % 4;
    need(pad);
    at_ += pad;
  }
  std::size_t at() const { return at_; }

 private:
  // Tests n against the size first, so that the subtraction cannot wrap below zero when n is
  // larger than the whole file.
  void need(std::size_t n) const {
    if (n > b_.size() || at_ > b_.size() - n) throw NetcdfError("the NetCDF header ends early");
  }
  const std::string& b_;
  std::size_t at_;
};

// Turns one stored value into a double. The bytes are gathered by shifting, so the result does not
// depend on the host's byte order; the casts to signed types restore the sign, so FF FE as type 3
// gives -2.
double decode(const char* p, int type) {
  auto be = [p](int n) {
    std::uint64_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | static_cast<unsigned char>(p[k]);
    return v;
  };
  switch (type) {
    case 1: return static_cast<signed char>(p[0]);
    case 2: return static_cast<unsigned char>(p[0]);
    case 3: return static_cast<std::int16_t>(be(2));
    case 4: return static_cast<std::int32_t>(be(4));
    case 5: {
      const std::uint32_t bits = static_cast<std::uint32_t>(be(4));
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    default: {
      const std::uint64_t bits = be(8);
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
  }
}

}  // namespace

// Returns null when there is no numeric attribute of that name. The pointer leads into this
// variable's own list and lasts no longer than it.
const std::vector<double>* NetcdfVariable::attribute(const std::string& key) const {
  for (const auto& [k, v] : numeric_attributes)
    if (k == key) return &v;
  return nullptr;
}

// An absent attribute and one with empty text both come back as an empty string.
std::string NetcdfVariable::text_attribute(const std::string& key) const {
  for (const auto& [k, v] : text_attributes)
    if (k == key) return v;
  return {};
}

NetcdfFile::NetcdfFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw NetcdfError(path.string() + " is not a regular file");
  // The size is checked before loading, since the whole file is held in memory and values are
  // decoded from it on request.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > MAX_FILE_BYTES) throw NetcdfError(path.string() + " is larger than the 2 GiB a data set may be");
  std::ifstream in(path, std::ios::binary);
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw NetcdfError("cannot read " + path.string());
  parse();
}

NetcdfFile NetcdfFile::from_bytes(std::string bytes) {
  NetcdfFile f;
  f.bytes_ = std::move(bytes);
  f.parse();
  return f;
}

// Walks the header in its fixed order: record count, dimensions, global attributes, variables. It
// appends to the member lists, so it is run once on a fresh object.
void NetcdfFile::parse() {
  if (bytes_.size() < 8 || bytes_.compare(0, 3, "CDF") != 0 || (bytes_[3] != 1 && bytes_[3] != 2))
    throw NetcdfError("not a NetCDF classic file (no CDF\\001 or CDF\\002 mark)");
  // Version 2 files store each variable's start as 64 bits, version 1 files as 32.
  const bool wide_offsets = bytes_[3] == 2;
  Cursor c(bytes_, 4);
  c.u32();  // the record count
  // Reads a list's tag and entry count. Two zeros stand for an absent list, and the limit on n
  // keeps a damaged count from driving a long loop.
  auto list_head = [&](std::uint32_t tag) -> std::uint32_t {
    const std::uint32_t t = c.u32(), n = c.u32();
    if (t == 0 && n == 0) return 0;
    if (t != tag) throw NetcdfError("a damaged NetCDF header (tag " + std::to_string(t) + ")");
    if (n > 100000) throw NetcdfError("a NetCDF header listing " + std::to_string(n) + " entries");
    return n;
  };
  // With a null target the attributes are still read, because the cursor must pass them to reach
  // what follows.
  auto attributes = [&](NetcdfVariable* into) {
    const std::uint32_t n = list_head(NC_ATTRIBUTE);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::string key = c.name();
      const int type = static_cast<int>(c.u32());
      const std::uint32_t count = c.u32();
      const std::size_t width = type_size(type);
      // Dividing here keeps count * width below from overflowing.
      if (count > bytes_.size() / width) throw NetcdfError("a NetCDF attribute longer than its file");
      std::string raw = c.raw(count * width);
      c.skip_pad(count * width);
      if (into == nullptr) continue;
      if (type == 2) {
        into->text_attributes.emplace_back(key, raw);
      } else {
        std::vector<double> values;
        for (std::uint32_t k = 0; k < count; ++k) values.push_back(decode(raw.data() + k * width, type));
        into->numeric_attributes.emplace_back(key, std::move(values));
      }
    }
  };
  const std::uint32_t ndims = list_head(NC_DIMENSION);
  for (std::uint32_t i = 0; i < ndims; ++i) {
    dim_names_.push_back(c.name());
    const std::uint32_t len = c.u32();
    // A length of zero marks the record dimension; values() refuses variables that use it.
    if (len == 0) record_dim_ = i;
    dim_lengths_.push_back(len);
  }
  attributes(nullptr);
  const std::uint32_t nvars = list_head(NC_VARIABLE);
  for (std::uint32_t i = 0; i < nvars; ++i) {
    NetcdfVariable v;
    v.name = c.name();
    const std::uint32_t rank = c.u32();
    if (rank > 64) throw NetcdfError("a NetCDF variable of rank " + std::to_string(rank));
    for (std::uint32_t k = 0; k < rank; ++k) {
      const std::uint32_t id = c.u32();
      // Checked here so that values() can index dim_lengths_ with these ids directly.
      if (id >= dim_lengths_.size()) throw NetcdfError("a NetCDF variable naming dimension " + std::to_string(id));
      v.dims.push_back(id);
    }
    attributes(&v);
    v.type = static_cast<int>(c.u32());
    // Called only for its throw on an unknown type.
    type_size(v.type);
    c.u32();  // vsize
    v.begin = wide_offsets ? c.u64() : c.u32();
    vars_.push_back(std::move(v));
  }
}

const NetcdfVariable* NetcdfFile::variable(const std::string& name) const {
  for (const NetcdfVariable& v : vars_)
    if (v.name == name) return &v;
  return nullptr;
}

// Multiplies the dimension lengths to get the count, then decodes that many values in file order.
// Lengths 3 and 4 give 12 values; a variable without dimensions gives one.
std::vector<double> NetcdfFile::values(const NetcdfVariable& v) const {
  std::size_t count = 1;
  for (std::size_t id : v.dims) {
    if (id == record_dim_) throw NetcdfError("the NetCDF variable " + v.name + " is a record variable");
    if (dim_lengths_[id] != 0 && count > SIZE_MAX / dim_lengths_[id]) throw NetcdfError("a NetCDF variable too large");
    count *= dim_lengths_[id];
  }
  const std::size_t width = type_size(v.type);
  // The start is tested first so the subtraction cannot wrap. In a 100-byte file, a start of 80
  // with 2-byte values leaves room for 10.
  if (v.begin > bytes_.size() || count > (bytes_.size() - v.begin) / width)
    throw NetcdfError("the values of the NetCDF variable " + v.name + " run past the end of the file");
  std::vector<double> out(count);
  const char* p = bytes_.data() + v.begin;
  for (std::size_t k = 0; k < count; ++k) out[k] = decode(p + k * width, v.type);
  return out;
}

}  // namespace terrain_pack
