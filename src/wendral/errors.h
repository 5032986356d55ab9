// The shared refusal base: typed exceptions whose text is the sentence the user reads.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace wendral {

// A refusal: what() is the user's sentence; kind() names the refusal in logs.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
  virtual std::string_view kind() const noexcept = 0;
};

}  // namespace wendral
