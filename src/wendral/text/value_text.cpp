#include "wendral/text/value_text.h"

namespace wendral::value_text {

std::string of_json(const nlohmann::ordered_json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace wendral::value_text
