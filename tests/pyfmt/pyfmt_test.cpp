// Python-form texts checked against what Python 3 prints for each case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/pyreal.h"
#include "wendral/text/pyfmt.h"

namespace pyfmt = wendral::pyfmt;
using namespace std::string_view_literals;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares unequal to itself, so it is checked through std::isnan or its printed text, not
// with EXPECT_EQ on the double.
const double kNaN = std::nan("");

// A literal with the sv suffix keeps a NUL; a plain one would be measured up to its first NUL. In
// the JSON test the text is source to parse, not the text to quote.
struct TextCase {
  std::string_view text;
  const char* expected;
};

// repr(str); byte inputs that are not UTF-8 are compared with repr(b.decode("utf-8", "replace")).
TEST(PyfmtRepr, TextQuotesEscapesAndPrintability) {
  // Single quotes are used unless the text holds a single quote and no double one; with both, the
  // inner single quote is escaped. E2 82 is a cut-off but well-begun character and gives one
  // U+FFFD, while ED A0 80, the form of a surrogate, gives one per byte. Octal escapes end after
  // three digits, so the b after \377 stays a letter; a hex escape would take it in.
  const std::vector<TextCase> cases = {
      {"", "''"},
      {"abc", "'abc'"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"both ' and \"", "'both \\' and \"'"},
      {"back\\slash", "'back\\\\slash'"},
      {"\\'", "\"\\\\'\""},
      {"a\011b\012c\015d", "'a\\tb\\nc\\rd'"},
      {"\000\007\033\037\177"sv, "'\\x00\\x07\\x1b\\x1f\\x7f'"},
      {"\u0085\u00a0\u00ad\u00ff", "'\\x85\\xa0\\xad\u00ff'"},
      {"\u00e9 \u03a9 \u65e5\u672c \U0001f600 e\u0301", "'\u00e9 \u03a9 \u65e5\u672c \U0001f600 e\u0301'"},
      {"\u200b\u2028\u2029\u3000\ufeff", "'\\u200b\\u2028\\u2029\\u3000\\ufeff'"},
      {"\ue000\U000f0000\U0010ffff\u0378", "'\\ue000\\U000f0000\\U0010ffff\\u0378'"},
      {"\u2060x\U000e0001", "'\\u2060x\\U000e0001'"},
      {" ", "' '"},
      {"\u00dc's \"x\"", "'\u00dc\\'s \"x\"'"},
      {"a\377b", "'a\ufffdb'"},
      {"\342\202", "'\ufffd'"},
      {"\355\240\200", "'\ufffd\ufffd\ufffd'"},
      {"\300\257", "'\ufffd\ufffd'"},
      {"\364\220\200\200", "'\ufffd\ufffd\ufffd\ufffd'"},
      {"\342\202\254\200", "'\u20ac\ufffd'"},
  };
  for (const auto& c : cases) EXPECT_EQ(pyfmt::repr(c.text), c.expected) << c.text;
}

TEST(PyfmtRepr, TextHoldersAgree) {
  // A NUL inside the text is kept by the string_view and std::string forms.
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(pyfmt::repr(with_nul), "'a\\x00b'");
  // A char pointer converts to bool by a standard conversion, which C++ ranks above the class
  // conversion to std::string_view. A literal that fell to a bool form of repr would print true
  // here.
  EXPECT_EQ(pyfmt::repr("it's"), "\"it's\"");
  EXPECT_EQ(pyfmt::repr(std::string("x")), "'x'");
}

struct RealCase {
  double value;
  const char* expected;
};

TEST(PyfmtRepr, RealsAsPythonReprWritesThem) {
  // The digits are the fewest that read back as the same double: one for 0.1, seventeen for
  // 0.1+0.2. Values from 1e-4 up to but not including 1e16 are written out, the rest with an
  // exponent of at least two digits, as 0.0001 and 1e-05 show.
  const std::vector<RealCase> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {12.0, "12.0"},
      {0.1, "0.1"},
      {1.0/3, "0.3333333333333333"},
      {2.0/3, "0.6666666666666666"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e-4, "0.0001"},
      {1e-5, "1e-05"},
      {1.5e-5, "1.5e-05"},
      {123456789.123, "123456789.123"},
      {1e100, "1e+100"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {-2.5e-7, "-2.5e-07"},
      {1e22, "1e+22"},
      {0.1+0.2, "0.30000000000000004"},
      {100.0, "100.0"},
      {123e20, "1.23e+22"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNaN, "nan"},
  };
  for (const auto& c : cases) {
    // Both printers are held to one table, so neither can drift from the other unnoticed.
    EXPECT_EQ(kestrix::python_real_repr(c.value), c.expected);
    EXPECT_EQ(pyfmt::repr(c.value), c.expected);
  }
  EXPECT_EQ(pyfmt::repr(-kNaN), "nan");
}

TEST(PyfmtRepr, IntegersBooleansAndNone) {
  EXPECT_EQ(pyfmt::repr(std::int64_t{0}), "0");
  EXPECT_EQ(pyfmt::repr(std::int64_t{-5}), "-5");
  // The lowest int64 has no positive counterpart, so a printer that negated first and then wrote
  // digits would overflow here.
  EXPECT_EQ(pyfmt::repr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(pyfmt::repr(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(pyfmt::repr(42), "42");
  EXPECT_EQ(pyfmt::repr(std::size_t{7}), "7");
  // Truth values and the absent value are shown in the JSON words a reply's reader knows.
  EXPECT_EQ(pyfmt::repr(true), "true");
  EXPECT_EQ(pyfmt::repr(false), "false");
  EXPECT_EQ(pyfmt::repr_none(), "null");
}

// The literal form of a JSON value: texts and numbers as Python prints them, true, false and null as JSON does.
TEST(PyfmtRepr, JsonValuesInTheirLiteralForms) {
  // The number's kind comes from how it is written: 1e2 is a real and prints 100.0, -0 is an
  // integer and loses its sign, -0.0 keeps it. Members come out in the order written, z before a,
  // because ordered_json does not sort its keys.
  const std::vector<TextCase> cases = {
      {"[1, \"a\", null]", "[1, 'a', null]"},
      {"{\"k\": 1.5}", "{'k': 1.5}"},
      {"1.0", "1.0"},
      {"1e2", "100.0"},
      {"-0.0", "-0.0"},
      {"-0", "0"},
      {"7", "7"},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"{}", "{}"},
      {"[]", "[]"},
      {"[[]]", "[[]]"},
      {"{\"a\": [true, false, {\"b\": \"it's\"}], \"c\": 18446744073709551615, \"d\": -9223372036854775808}", "{'a': [true, false, {'b': \"it's\"}], 'c': 18446744073709551615, 'd': -9223372036854775808}"},
      {"\"\\u00e9\\n\\u0000\"", "'\u00e9\\n\\x00'"},
      {"{\"z\": 1, \"a\": 2}", "{'z': 1, 'a': 2}"},
      {"[0.1, 1e-7, 1e16, 12345678901234567]", "[0.1, 1e-07, 1e+16, 12345678901234567]"},
      {"{\"\": \"\"}", "{'': ''}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pyfmt::repr(nlohmann::ordered_json::parse(c.text)), c.expected) << c.text;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A value a sentence repeats is cut after its first 256 bytes, back to where a character begins, and marked; the
// values inside it are not cut on their own.
TEST(PyfmtRepr, ALongJsonValueIsCutToAnExcerptMarkedOnce) {
  using json = nlohmann::ordered_json;
  struct Case {
    const char* what;
    json value;
    std::string expected;
  };
  // One bracket and 51 pieces of five bytes make 256. The whole form is 300,000 digits, 99,999
  // separators of two bytes and two brackets, 500,000 in all, which leaves the 499,744 in the
  // mark.
  const std::string ints = "[" + repeated("251, ", 51);  // the first 256 bytes of 100,000 of them
  // The cut is placed by bytes but the rest is counted in characters. With its a and quotes the
  // euro text has 103 characters; 86 are kept, so 17 are left. A form of exactly 256 bytes stays
  // whole. In the object the brace, key and opening quote take seven bytes, leaving room for 249
  // letters, and nothing is closed after the cut.
  const std::vector<Case> cases = {
      {"100,000 numbers", json(std::vector<int>(100000, 251)), ints + "... (cut here: 499744 more characters)"},
      {"a text of 256 bytes with its quotes, whole", json(std::string(254, 't')), "'" + std::string(254, 't') + "'"},
      {"a text of 300", json(std::string(300, 't')), "'" + std::string(255, 't') + "... (cut here: 46 more characters)"},
      // After the quote and a letter, byte 256 is the last byte of the 85th three-byte character: 84 are kept.
      {"three-byte characters", json("a" + repeated("\u20ac", 100)),
       "'a" + repeated("\u20ac", 84) + "... (cut here: 17 more characters)"},
      // After the quote, byte 256 is the last byte of the 64th four-byte character: 63 are kept.
      {"four-byte characters", json(repeated("\U0001F600", 100)),
       "'" + repeated("\U0001F600", 63) + "... (cut here: 38 more characters)"},
      {"an object holding a long text", json{{"k", std::string(300, 'v')}},
       "{'k': '" + std::string(249, 'v') + "... (cut here: 53 more characters)"},
  };
  for (const Case& c : cases) EXPECT_EQ(pyfmt::repr(c.value), c.expected) << c.what;
}

// A text a call gave is quoted as repr quotes it and cut as a JSON value's form is: the same sentence whichever
// holder it came in, whole when short.
TEST(PyfmtRepr, AGivenTextIsQuotedAndCutAsItsJsonFormIs) {
  using json = nlohmann::ordered_json;
  // The longest text has 3,145,728 letters and two quotes; less the 256 kept, 3,145,474 remain. A
  // text of single quotes alone goes in double quotes, so none is escaped and each takes one byte.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Enfield", "'Enfield'"},
      {"it's", "\"it's\""},
      {"a\tb\x01", "'a\\tb\\x01'"},
      {std::string(254, 't'), "'" + std::string(254, 't') + "'"},
      {std::string(3 << 20, 'x'), "'" + std::string(255, 'x') + "... (cut here: 3145474 more characters)"},
      {"a" + repeated("\u20ac", 100), "'a" + repeated("\u20ac", 84) + "... (cut here: 17 more characters)"},
      {std::string(300, '\''), "\"" + std::string(255, '\'') + "... (cut here: 46 more characters)"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(pyfmt::quoted_given(text), expected) << text.substr(0, 20);
    EXPECT_EQ(pyfmt::quoted_given(text), pyfmt::repr(json(text))) << text.substr(0, 20);
  }
}

struct RoundCase {
  double value;
  int ndigits;
  const char* expected;  // repr(round(value, ndigits))
};

TEST(PyfmtRound, HalfToEvenOnTheExactBinaryValue) {
  // Ties are judged on the double's exact value: 2.675 is stored a little below its spelling and
  // gives 2.67, while 0.125 is exact and goes to the even 0.12. Negative ndigits round to tens and
  // hundreds by the same rule, 1250 to 1200 and 1350 to 1400. With 400 digits the value comes back
  // as it is; with -400 it becomes a zero of the same sign.
  const std::vector<RoundCase> cases = {
      {2.675, 2, "2.67"},
      {0.5, 0, "0.0"},
      {1.5, 0, "2.0"},
      {2.5, 0, "2.0"},
      {-0.5, 0, "-0.0"},
      {-2.5, 0, "-2.0"},
      {-0.4, 0, "-0.0"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {1234.5678, -2, "1200.0"},
      {1250.0, -2, "1200.0"},
      {1350.0, -2, "1400.0"},
      {1250.0001, -2, "1300.0"},
      {50.0, -2, "0.0"},
      {51.0, -2, "100.0"},
      {-51.0, -2, "-100.0"},
      {-4.0, -2, "-0.0"},
      {5.0, -1, "0.0"},
      {15.0, -1, "20.0"},
      {25.0, -1, "20.0"},
      {95.0, -1, "100.0"},
      {999.9, -3, "1000.0"},
      {5e-324, 323, "0.0"},
      {5e-324, 322, "0.0"},
      {1e+300, -300, "1e+300"},
      {1.5e+300, -300, "2e+300"},
      {2.5e+300, -300, "3e+300"},
      {123.456, 400, "123.456"},
      {123.456, -400, "0.0"},
      {-123.456, -400, "-0.0"},
      {0.30000000000000004, 15, "0.3"},
      {0.30000000000000004, 16, "0.3"},
      {1.0000000000000002e+16, -1, "1e+16"},
      {123456.789, 1, "123456.8"},
      {-0.0, 2, "-0.0"},
      {0.0, -3, "0.0"},
      {7.0, -1, "10.0"},
      {9.995, 2, "9.99"},
      {1.0000000000000002, 15, "1.0"},
      {4.35, 1, "4.3"},
  };
  // Compared as text because 0.0 and -0.0 are equal as doubles, so a lost sign would go unseen.
  for (const auto& c : cases)
    EXPECT_EQ(pyfmt::repr(pyfmt::round(c.value, c.ndigits)), c.expected) << c.value << " to " << c.ndigits;
}

TEST(PyfmtRound, NonFiniteAndOverflow) {
  EXPECT_EQ(pyfmt::round(kInf, 2), kInf);
  EXPECT_EQ(pyfmt::round(-kInf, 0), -kInf);
  EXPECT_TRUE(std::isnan(pyfmt::round(kNaN, -2)));
  // The largest double is about 1.7977e308. These round it up to 1.798e308, 1.8e308 and 2e308,
  // each past the range, so there is no value to return.
  for (int ndigits : {-305, -307, -308}) {
    try {
      pyfmt::round(1.7976931348623157e308, ndigits);
      ADD_FAILURE() << "no overflow at " << ndigits;
    } catch (const std::overflow_error& e) {
      EXPECT_STREQ(e.what(), "rounded value too large to represent");
    }
  }
  // One step further the unit is 1e309; the value is less than half of it and rounds to zero
  // instead of overflowing.
  EXPECT_EQ(pyfmt::repr(pyfmt::round(1.7976931348623157e308, -309)), "0.0");
}

struct GCase {
  double value;
  int precision;
  const char* expected;  // '%.*g' % (precision, value)
};

TEST(PyfmtFormatG, AsPythonPercentG) {
  // Precision counts significant digits, and 0 is taken as 1, so 1.5 gives 2. The form is chosen
  // after rounding: 999999.5 at six digits becomes 1000000, whose exponent 6 is not below the
  // precision, so it prints 1e+06. Trailing zeros are dropped, but the sign of -0.0 stays.
  const std::vector<GCase> cases = {
      {1e+16, 6, "1e+16"},
      {100000.0, 6, "100000"},
      {1000000.0, 6, "1e+06"},
      {0.0001, 6, "0.0001"},
      {1e-05, 6, "1e-05"},
      {1.5, 0, "2"},
      {2.5, 0, "2"},
      {0.1, 17, "0.10000000000000001"},
      {123.456, 2, "1.2e+02"},
      {-0.0, 6, "-0"},
      {3.14159, 6, "3.14159"},
      {0.3333333333333333, 6, "0.333333"},
      {12345678.0, 6, "1.23457e+07"},
      {5e-324, 6, "4.94066e-324"},
      {1.0, 6, "1"},
      {1e+100, 3, "1e+100"},
      {-1234.5, 6, "-1234.5"},
      {0.000123456, 3, "0.000123"},
      {999999.5, 6, "1e+06"},
      {9.9999996, 6, "10"},
      {1.25, 2, "1.2"},
      {1.35, 2, "1.4"},
      {1e+16, 20, "10000000000000000"},
      {123.0, 10, "123"},
  };
  for (const auto& c : cases) EXPECT_EQ(pyfmt::format_g(c.value, c.precision), c.expected) << c.value;
  EXPECT_EQ(pyfmt::format_g(0.5), "0.5");
  EXPECT_EQ(pyfmt::format_g(1e-10), "1e-10");
  EXPECT_EQ(pyfmt::format_g(kInf), "inf");
  EXPECT_EQ(pyfmt::format_g(-kInf), "-inf");
  EXPECT_EQ(pyfmt::format_g(kNaN), "nan");
  EXPECT_EQ(pyfmt::format_g(-kNaN), "nan");
}

struct WrapCase {
  const char* text;
  std::size_t width;
  std::vector<std::string> expected;  // textwrap.wrap(text, width)
};

// Spaces at a line's end are normally dropped, but when an over-long word follows a line that is
// exactly full, textwrap drops an empty piece of that word instead. That is why Next keeps its two
// spaces at width 6.
TEST(PyfmtWrap, AsTextwrapWithDefaults) {
  // Widths are counted in characters, not bytes: ten Japanese characters at width 4 give lines of
  // 4, 4 and 2. Tabs are widened to the next multiple of eight first. A word longer than the width
  // fills what is left of the current line, hence "-b op", and breaks after its last fitting
  // hyphen where it has one: 1-2-3-4-5 at width 5 gives 1-2- and 3-4-5.
  const std::vector<WrapCase> cases = {
      {"", 70, {}},
      {"   ", 70, {}},
      {"Hello world", 70, {"Hello world"}},
      {"The quick brown fox jumps over the lazy dog", 10, {"The quick", "brown fox", "jumps over", "the lazy", "dog"}},
      {"Look, goof-ball -- use the -b option!", 10, {"Look,", "goof-ball", "-- use the", "-b option!"}},
      {"Look, goof-ball -- use the -b option!", 5, {"Look,", "goof-", "ball", "--", "use", "the", "-b op", "tion!"}},
      {"abcdefghijklmnopqrstuvwxyz", 10, {"abcdefghij", "klmnopqrst", "uvwxyz"}},
      {"super-cali-fragilistic-expialidocious", 12, {"super-cali-", "fragilistic-", "expialidocio", "us"}},
      {"a\011b\011c", 70, {"a       b       c"}},
      {"ab\011c\011d", 12, {"ab      c", "d"}},
      {"line one\012line two\012\012line three", 20, {"line one line two", "line three"}},
      {"   indented text here", 10, {"indented", "text here"}},
      {"a    b", 70, {"a    b"}},
      {"ab cd", 1, {"a", "b", "c", "d"}},
      {"\u00dcberschall-Flugzeug fliegt schnell \u00fcber M\u00fcnchen", 15, {"\u00dcberschall-", "Flugzeug fliegt", "schnell \u00fcber", "M\u00fcnchen"}},
      {"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059", 4, {"\u65e5\u672c\u8a9e\u306e", "\u30c6\u30ad\u30b9\u30c8", "\u3067\u3059"}},
      {"word--word another--thing", 8, {"word--", "word", "another", "--thing"}},
      {"----------", 4, {"----", "----", "--"}},
      {"1-2-3-4-5 abc-def", 5, {"1-2-", "3-4-5", "abc-", "def"}},
      {"x \u00a0 y", 2, {"x", " y"}},
      {"end.   Next  sentence", 6, {"end.", "Next  ", "senten", "ce"}},
      {"a\013b\014c\015d", 70, {"a b c d"}},
      {"two  spaces", 4, {"two", "spac", "es"}},
      {"well-known   e-mail", 7, {"well-", "known", "e-mail"}},
      {"--option value", 6, {"--opti", "on", "value"}},
      {"tail spaces   ", 5, {"tail ", "space", "s"}},
      {"x-ray-vision goggles", 4, {"x-", "ray-", "visi", "on g", "oggl", "es"}},
      {"One sentence that is long enough to wrap at the default width of seventy columns, surely.", 70, {"One sentence that is long enough to wrap at the default width of", "seventy columns, surely."}},
  };
  for (const auto& c : cases) EXPECT_EQ(pyfmt::wrap(c.text, c.width), c.expected) << c.text << " at " << c.width;
}

TEST(PyfmtWrap, ZeroWidthIsRefused) {
  // At width 0 a line could not take even one character, so breaking a long word would never end.
  EXPECT_THROW(pyfmt::wrap("a", 0), std::invalid_argument);
  // Bad bytes do not break the splitter: they read as U+FFFD.
  EXPECT_EQ(pyfmt::wrap("ab\xff cd", 3), (std::vector<std::string>{"ab\xef\xbf\xbd", "cd"}));
}

}  // namespace
