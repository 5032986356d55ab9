// A list a sentence gives of the first few things it names, counting the rest.
#include "wendral/text/first_of.h"

#include "wendral/text/pyfmt.h"

namespace wendral::pyfmt {

std::string first_of(const std::vector<std::string>& texts, std::size_t most) {
  if (texts.size() <= most) return and_list(texts);
  std::vector<std::string> named(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(most));
  named.push_back(std::to_string(texts.size() - most) + " more");
  return and_list(named);
}

}  // namespace wendral::pyfmt
