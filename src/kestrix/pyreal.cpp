// Reals written the way Python's repr writes them.
#include "kestrix/pyreal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrix {

std::string python_real_repr(double x) {
  // Non-finite values leave first, because their text has no exponent for the parsing below to
  // find.
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision to_chars yields the shortest digits that round-trip; the rest only
  // rearranges them.
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci looks like "-1.2345e+20": split sign, digits and exponent.
  std::string sign;
  size_t pos = 0;
  // Negative zero arrives as "-0e+00" and keeps its sign, giving "-0.0".
  if (sci[0] == '-') {
    sign = "-";
    pos = 1;
  }
  size_t e = sci.find('e');
  std::string mantissa = sci.substr(pos, e - pos);
  int exponent = std::atoi(sci.c_str() + e + 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  if (exponent >= -4 && exponent < 16) {
    std::string out;
    if (exponent < 0) {
      // 1.5e-04 puts three zeros before the digits: "0.00015".
      out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
      // 1.2e+03 has digits "12" and needs four before the point, so two zeros follow: "1200.0".
      out = digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0') + ".0";
    } else {
      // 1.2345e+02 splits after three digits: "123.45".
      out = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
            digits.substr(static_cast<size_t>(exponent) + 1);
    }
    return sign + out;
  }
  std::string out = digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  char ebuf[16];
  // Two digits are a minimum, so 1e100 gives "e+100".
  std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return sign + out + ebuf;
}

}  // namespace kestrix
