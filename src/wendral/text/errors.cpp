// The kind name of a fault, as the system's messages show it.
#include "wendral/text/errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace wendral {

std::string kind_name(const std::exception& e) {
  int status = 0;
  char* d = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && d ? d : typeid(e).name();
  std::free(d);
  size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace wendral
