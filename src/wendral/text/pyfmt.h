// Texts in Python's forms: the quoting and number forms the system's sentences use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::pyfmt {

// Python's repr of a text: single quotes unless the text holds a single quote and no double quote;
// backslash doubled, the enclosing quote escaped, \n \r \t, other non-printable characters as
// \xNN, \uNNNN or \UNNNNNNNN (printability as Python's str.isprintable, decided with ICU).
// Each ill-formed UTF-8 sequence reads as U+FFFD, as Python's decode with errors="replace" reads it.
std::string repr(std::string_view utf8_text);
// Texts each quoted by repr and joined by ", ": the choices a refusal offers ('Red', 'Blue').
std::string quoted_list(const std::vector<std::string>& texts);
// Texts as a sentence lists them: "a", "a and b", "a, b and c"; "" for none.
std::string and_list(const std::vector<std::string>& texts);
// A form a sentence repeats of what a call gave (a value's literal form, the keys it holds that nothing reads) cut
// after its first 256 bytes (back to where a character begins) and marked "... (cut here: N more characters)", as a
// long text a reply repeats is; the form itself when it is no longer. A call's value may be megabytes (a table of
// thousands of long keys), and the refusal naming it needs only its start to say what is wrong.
std::string excerpt(std::string_view form);
// The texts a call gave (keys no field takes, parameters no one reads) as quoted_list joins them, cut as excerpt cuts.
std::string quoted_given(const std::vector<std::string>& texts);
// One text a call gave (a name, a type, a path, a choice), quoted by repr and cut as excerpt cuts: what every refusal
// repeats of a text argument, which may be megabytes.
std::string quoted_given(std::string_view text);
// The same for the usual holders of a text, which would otherwise be ambiguous (std::string) or read
// as a bool (a string literal).
std::string repr(const std::string& utf8_text);
std::string repr(const char* utf8_text);

// Python's repr of a float (shortest round trip, "inf", "nan", "1e+16").
std::string repr(double x);
std::string repr(std::int64_t x);
// Any other integer type (int, std::size_t, ...) in decimal, which would otherwise be ambiguous.
template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
           !std::is_same_v<T, std::int64_t>)
std::string repr(T x) {
  return std::to_string(x);
}
// A truth value and the absent value as a reply shows them: the JSON words, since the user and the client
// read JSON ("true" / "false", "null").
std::string repr(bool b);
std::string repr_none();

// The literal form of a JSON value in a sentence: texts quoted as above, numbers as int or float repr,
// true, false and null as the JSON words, lists "[a, b]", objects "{'k': v}", cut as excerpt cuts.
std::string repr(const nlohmann::ordered_json& value);

// Python's round(x, ndigits): half to even on the exact binary value. Infinities and nan stay as
// they are; a result too large for a double throws std::overflow_error with Python's text.
double round(double x, int ndigits = 0);
// The Mission Editor's rounding to a whole number, halves upward: floor(x + 0.5). Infinities and nan
// stay as they are (nothing is converted to an integer here).
double round_half_up(double x);

// Python's "%g" and "%.<precision>g" formatting.
std::string format_g(double x, int precision = 6);

// Python's "%.<decimals>f" formatting: `decimals` digits after the point, rounded as printf rounds.
std::string format_f(double x, int decimals);

// Python's textwrap.wrap(text, width) with its default settings; width 0 throws std::invalid_argument.
std::vector<std::string> wrap(std::string_view text, std::size_t width = 70);

}  // namespace wendral::pyfmt
