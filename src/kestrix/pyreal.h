// Reals written the way Python's repr writes them: the shortest text that reads back to the same double.
#pragma once

#include <string>

namespace kestrix {

// Python's repr of a float: shortest round trip; fixed notation with at least one decimal ("12.0")
// for exponents from -4 to 15, else scientific with a signed two-digit exponent ("1e+16", "1.5e-05");
// "inf", "-inf" and "nan" for the non-finite values.
std::string python_real_repr(double x);

}  // namespace kestrix
