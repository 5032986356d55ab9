// A flight's route card laid out on portrait kneeboard pages (768 x 1024 px): a title, then sections, each a
// titled table of text cells. A table too long for the page's room goes on over further pages, its title and
// column heads printed again; every page is one PNG. The card is of a bounded size whatever it is given: each
// cell is cut to CARD_CELL_LINES lines of its column, the title, subtitle and section titles to one line, each cut
// ending in an ellipsis, and the pages to CARD_MAX_PAGES, the last saying how many rows it leaves out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace wendral::picture {

inline constexpr int KNEEBOARD_WIDTH_PX = 768;
inline constexpr int KNEEBOARD_HEIGHT_PX = 1024;
inline constexpr int CARD_CELL_LINES = 3;
inline constexpr std::size_t CARD_MAX_PAGES = 12;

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

struct CardPages {
  std::vector<std::string> png;  // the pages as PNG files, in order; at least one
  std::size_t rows_not_printed = 0;  // the rows past the last page
};

CardPages draw_card_pages(const CardSheet& sheet);

}  // namespace wendral::picture
