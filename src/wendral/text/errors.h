// The system's refusals: typed errors whose text is the sentence the user reads; never defects.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace wendral {

// A refusal: a bad value, a missing object, an unreadable file, a missing part of the installation.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
  // The refusal's type name, as the call log names it.
  virtual std::string_view kind() const noexcept { return "Refusal"; }
};

// A fault inside the system that has no standard exception of its own; reported as a defect.
struct Defect : std::logic_error {
  enum class Kind { WrongType, MissingAttribute, IndexOutOfRange, MissingKey, DivisionByZero, Overflow,
                    UndefinedName, RecursionTooDeep, FailedAssertion };
  Defect(Kind k, const std::string& text) : std::logic_error(text), kind(k) {}
  Kind kind;
};

// The name of a fault's kind, without its namespace ("ValueError", "out_of_range").
std::string kind_name(const std::exception& e);

}  // namespace wendral
