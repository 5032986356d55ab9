// A text a PNG file carries in a chunk of its own, which viewers and the game pass over and the mission keeps byte
// for byte as the editor loads and saves it: written and read without a picture library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wendral::picture {

// The file with `text` under `keyword` (1 to 79 Latin-1 characters) in an uncompressed iTXt chunk (UTF-8) right
// after its header chunk, where a reader meets it before the image data, in place of any text the file held under the keyword there; bytes
// that are no PNG come back as they are.
std::string with_text(std::string png, std::string_view keyword, std::string_view text);

// The text of the file's first tEXt or uncompressed iTXt chunk under `keyword` before its image data; none where it
// holds none, and none for a chunk cut short or whose checksum is wrong.
std::optional<std::string> text_of(std::string_view png, std::string_view keyword);

}  // namespace wendral::picture
