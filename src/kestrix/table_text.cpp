/*
 * Looks a key up and returns a copy of its text, so the caller's string does not depend on the
 * table.
 */
#include "kestrix/table_text.h"

namespace kestrix {

std::optional<std::string> text_field(const Table& t, std::string_view key) {
  const Value* v = t.find(key);
  if (const std::string* s = v ? v->if_text() : nullptr) return *s;
  return std::nullopt;
}

std::optional<std::string> text_field(const Table* t, std::string_view key) {
  return t ? text_field(*t, key) : std::nullopt;
}

}  // namespace kestrix
