// Lua data text: the reader (loads) and the writer (dumps) of the game's data files.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kestrix/value.h"

namespace kestrix {

// Text the reader refuses. Positions count characters of the text (not bytes) from 0; the line is
// the number of line feeds before the position plus 1. what() is the message and " (line N)".
class LuaSyntaxError : public std::runtime_error {
 public:
  LuaSyntaxError(std::string message, std::size_t lineno, std::size_t offset, std::string text);

  const std::string& message() const { return message_; }
  std::size_t lineno() const { return lineno_; }
  std::size_t offset() const { return offset_; }
  const std::string& text() const { return text_; }

 private:
  std::string message_;
  std::size_t lineno_;
  std::size_t offset_;
  std::string text_;
};

// Answers a variable name that nothing defined; whatever it throws reaches the caller of loads.
using UnknownVariableLookup = std::function<Value(const std::string& name)>;

// Where a read has got, for a caller that tells its own caller of a long read: `report` is called with `done` of
// `total`, in bytes of the text passed (the reader passes the text twice, for its tokens and then for its values,
// so `total` is twice the text's length), on the calling thread only, rising, at least `every` bytes apart, and
// last with `done` at `total` once the text is read (never for a text it refuses). No `report`: none.
struct ReadProgress {
  std::function<void(std::size_t done, std::size_t total)> report;
  std::size_t every = std::size_t{256} << 10;
};

// Reads Lua data text (UTF-8) and returns every variable it assigns, by name, as a table with text
// keys: the seeds of `globals` first (in their order, values shared, the caller's table untouched),
// then each new name in the order of its first assignment. Throws LuaSyntaxError.
TableRef loads(std::string_view tablestr, const Table* globals = nullptr,
               const UnknownVariableLookup& unknown_variable_lookup = {}, const ReadProgress& progress = {});

// How loads shares a large text's tables among threads. The value tree and every error are those of the reader
// on one thread: a text that names a variable, or that the reader refuses, is read again on one thread.
struct ReadSplit {
  // Texts shorter than this are read on the calling thread alone.
  std::size_t from_bytes = std::size_t{1} << 19;
  // Helper threads besides the caller's (0: none).
  std::size_t threads = 0;
  // The size of one piece of work, in tokens; 0 to choose it from the text's size.
  std::size_t piece_tokens = 0;

  // What loads without a split uses: up to three helpers, as the machine's cores allow.
  static ReadSplit automatic();
};
TableRef loads(std::string_view tablestr, const Table* globals, const UnknownVariableLookup& unknown_variable_lookup,
               const ReadSplit& split, const ReadProgress& progress = {});

// Writes a value as Lua data text in the game's layout. A non-empty `varname` gives the prefix
// "varname="; `indent` is the nesting level (1 for a whole data file), 0 for the one-line layout.
// Throws std::invalid_argument for an infinite or NaN real anywhere in the value.
std::string dumps(const Value& value, std::string_view varname = {}, int indent = 0);
// The same text handed to `piece` in pieces of a few hundred kilobytes as it is written, the rest at the end,
// for a reader that starts on the text before it is whole. A throw leaves the pieces handed over so far.
void dumps(const Value& value, std::string_view varname, int indent, const std::function<void(std::string)>& piece);

// How a text is quoted: as the writer escapes every text of a data file, or as the game's Lua 5.1
// string.format("%q") writes it (only the quote, the backslash, line ends and NUL escaped; a line feed
// as a backslash and the line feed itself, NUL as \000).
enum class LuaQuote { writer, percent_q };

// A text as a double-quoted Lua string literal.
std::string lua_quote(std::string_view text, LuaQuote style = LuaQuote::writer);

}  // namespace kestrix
