// The diagnostic copies this server has written, known by the SHA-256 of their bytes and kept in the user's
// data folder beside the stored install path, one digest a line, the newest last. A file at a copy's path is
// replaced only when its bytes are those of one of them: a file of the user's that merely looks like a copy, or
// a copy edited since it was written, never is, while a rebuild after a restart still finds its earlier copy.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wendral::tools::diag_copies {

// The record's file name in the user's data folder.
inline constexpr std::string_view STORE_NAME = "diagnostic-copies.txt";
// How many copies the record keeps; the oldest beyond this are forgotten.
inline constexpr std::size_t MAX_KEPT = 4096;

// Whether `digest` (64 lower-case hexadecimal digits) is that of a copy this server wrote. A record that is
// absent, unreadable or damaged knows no copy (or only the digests it still holds whole).
bool known(std::string_view digest);

// Notes `digest` as the copy written last, forgetting the oldest beyond MAX_KEPT. Throws the operating
// system's error (std::exception) when the record cannot be written.
void remember(std::string_view digest);

}  // namespace wendral::tools::diag_copies
