// Test helper: a value as compact text that shows kinds and entry order.
#pragma once

#include <string>

#include "kestrix/lua_table.h"
#include "kestrix/pyreal.h"

namespace lua_test {

// nil, true, 5 (integer), 5.5f (real), "text" (quoted as the writer quotes), {k=v,[1]=v} in entry order.
inline std::string show(const kestrix::Value& v) {
  using K = kestrix::Value::Kind;
  switch (v.kind()) {
    case K::nil: return "nil";
    case K::boolean: return *v.if_boolean() ? "true" : "false";
    case K::integer: return std::to_string(*v.if_integer());
    case K::real: return kestrix::python_real_repr(*v.if_real()) + "f";
    case K::text: return kestrix::lua_quote(*v.if_text());
    case K::table: {
      std::string out = "{";
      bool first = true;
      for (const auto& e : *v.table()) {
        if (!first) out += ",";
        first = false;
        if (e.key.is_text()) out += *e.key.if_text();
        else out += "[" + e.key.text_form() + "]";
        out += "=" + show(e.value);
      }
      return out + "}";
    }
  }
  return "?";
}

}  // namespace lua_test
