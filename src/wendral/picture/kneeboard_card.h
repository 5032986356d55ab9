// A flight's route card laid out on portrait kneeboard pages (768 x 1024 px): a title, then sections, each a
// titled table of text cells. A table too long for the page's room goes on over further pages, its title and
// column heads printed again; every page is one PNG.
#pragma once

#include <string>
#include <vector>

namespace wendral::picture {

inline constexpr int KNEEBOARD_WIDTH_PX = 768;
inline constexpr int KNEEBOARD_HEIGHT_PX = 1024;

struct CardSection {
  std::string title;
  // Column heads; a section with none prints its rows as label and value pairs.
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

struct CardSheet {
  std::string title;
  std::string subtitle;
  std::vector<CardSection> sections;
};

// The sheet's pages as PNG files, in order; at least one.
std::vector<std::string> draw_card_pages(const CardSheet& sheet);

}  // namespace wendral::picture
