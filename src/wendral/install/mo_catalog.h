// A reader of GNU gettext MO catalogues: both byte orders, strings decoded from the header's charset.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wendral::mo {

// The catalogue is not a valid MO file, points outside itself, or cannot be decoded.
struct BadCatalog : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Catalog {
 public:
  // Reads a whole catalogue; throws BadCatalog.
  static Catalog parse(std::string_view bytes);

  // The UTF-8 translation of a plain entry (no context, no plural), or nothing.
  std::optional<std::string> gettext(std::string_view msgid) const;

  // The character set the header declares ("ascii" when it declares none).
  const std::string& charset() const { return charset_; }

 private:
  std::string charset_ = "ascii";
  std::unordered_map<std::string, std::string> plain_;
};

// Bytes in a named character set, converted to UTF-8 (iconv); throws BadCatalog when they are not
// valid in that set or the set is unknown.
std::string decode(std::string_view bytes, const std::string& charset);

}  // namespace wendral::mo
