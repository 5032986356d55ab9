// A writing tool's refusal as the caller reads it: where its own sentences hold no closing sentence ("Nothing was
// changed.", or its verb's), the call boundary ends it with "Nothing was changed.", after a full stop.
#pragma once

#include <string>

namespace test_support {

inline std::string closed(std::string text) {
  for (const char* lead : {"Nothing was ", "nothing was "})
    for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
      std::size_t end = at + 12;
      while (end < text.size() && text[end] >= 'a' && text[end] <= 'z') ++end;
      if (end > at + 12 && end < text.size() && text[end] == '.') return text;
    }
  if (text.find("The section is unchanged.") != std::string::npos) return text;
  if (!text.empty() && text.back() != '.' && text.back() != '?' && text.back() != '!') text += '.';
  return text + " Nothing was changed.";
}

}  // namespace test_support
