// Interim Python-form texts for building this branch until the full pyfmt lands; removed on merge.
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "kestrix/pyreal.h"
#include "wendral/pyfmt.h"

namespace wendral::pyfmt {

std::string repr(std::string_view s) {
  bool has_single = s.find('\'') != std::string_view::npos, has_double = s.find('"') != std::string_view::npos;
  // Double quotes are used only when the text holds a single quote and no double one: it's becomes
  // "it's". With both present, single quotes are used and the inner ones are escaped.
  char q = (has_single && !has_double) ? '"' : '\'';
  std::string out(1, q);
  // Reading bytes as unsigned keeps UTF-8 bytes of 0x80 and up out of the control-character test,
  // so they are copied unchanged.
  for (unsigned char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == q) { out += '\\'; out += char(c); }
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
    else out += char(c);
  }
  return out + q;
}
std::string repr(double x) { return kestrix::python_real_repr(x); }
std::string repr(std::int64_t x) { return std::to_string(x); }
std::string repr(bool b) { return b ? "True" : "False"; }
std::string repr_none() { return "None"; }
std::string repr(const nlohmann::ordered_json& v) {
  if (v.is_null()) return "None";
  if (v.is_boolean()) return repr(v.get<bool>());
  // Floats must be tested before is_number, which is true for them as well; integers are then left
  // to dump.
  if (v.is_number_float()) return repr(v.get<double>());
  if (v.is_number()) return v.dump();
  // The explicit string_view selects the text overload, since a std::string could also convert to
  // JSON.
  if (v.is_string()) return repr(std::string_view(v.get_ref<const std::string&>()));
  std::string out;
  if (v.is_array()) {
    // Elements recurse, so [1, null] gives "[1, None]" and an empty array "[]".
    for (const auto& x : v) out += (out.empty() ? "" : ", ") + repr(x);
    return "[" + out + "]";
  }
  for (auto it = v.begin(); it != v.end(); ++it)
    out += (out.empty() ? "" : ", ") + repr(std::string_view(it.key())) + ": " + repr(it.value());
  return "{" + out + "}";
}
double round(double x, int) { return std::nearbyint(x); }
std::string format_g(double x, int precision) { return fmt::format("{:.{}g}", x, precision); }
std::vector<std::string> wrap(std::string_view text, std::size_t) { return {std::string(text)}; }

}  // namespace wendral::pyfmt
