// A list a sentence gives of the first few things it names, counting the rest.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace wendral::pyfmt {

// The first `most` texts listed as a sentence lists them, and then how many more there are: "a, b, c, d, e and 3
// more"; every text where there are no more than `most`.
std::string first_of(const std::vector<std::string>& texts, std::size_t most);

}  // namespace wendral::pyfmt
