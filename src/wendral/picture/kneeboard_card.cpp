// A flight's route card on portrait kneeboard pages, drawn with Cairo and its text set with Pango.
#include "wendral/picture/kneeboard_card.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>

#include "wendral/picture/canvas.h"
#include "wendral/picture/map_style.h"
#include "wendral/picture/png_writer.h"
#include "wendral/picture/text_layout.h"

namespace wendral::picture {
namespace {

using card::BAR, card::HEAD, card::INK, card::RULE, card::STRIPE;
using card::FOOTER, card::MARGIN, card::MIN_COLUMN_W, card::PAD, card::REST_NOTE_H, card::SECTION_GAP;
using card::BAR_FONT, card::CELL_FONT, card::HEAD_FONT, card::LABEL_FONT, card::SUBTITLE_FONT, card::TITLE_FONT;

constexpr double CONTENT_W = KNEEBOARD_WIDTH_PX - 2 * MARGIN;


// A page, white.
struct Surface : Canvas {
  Surface() : Canvas(CAIRO_FORMAT_RGB24, KNEEBOARD_WIDTH_PX, KNEEBOARD_HEIGHT_PX) {
    set_colour(cr, WHITE);
    cairo_paint(cr);
  }
};

// More than a line of the page's width shows (some 200 of the narrowest characters): a longer text is cut to this
// many characters a line it may take, on a character's first byte, before it is laid out, so that no text's length
// costs the layout its time; a text measured on one line is cut to one line's.
constexpr std::size_t CHARS_A_LINE = 240;

std::string shortened(const std::string& text, int lines) {
  const std::size_t most = CHARS_A_LINE * static_cast<std::size_t>(std::max(lines, 1));
  if (text.size() <= most) return text;  // fewer bytes than that are fewer characters too
  std::size_t chars = 0;
  for (std::size_t at = 0; at < text.size(); ++at)
    if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80 && chars++ == most) return text.substr(0, at) + "…";
  return text;
}

// One Pango layout reused for every text of a page set.
class Text {
 public:
  explicit Text(cairo_t* cr) : layout_(cr) {}

  // Sets the text, font and wrapping width (none: one line), wrapped over at most `lines` lines and cut with an
  // ellipsis past them; returns the laid-out size in px.
  std::pair<double, double> set(const std::string& text, const Font& font, double width = -1,
                                int lines = CARD_CELL_LINES) {
    PangoFontDescription* desc = font_description(font);
    const std::string shown = shortened(text, width < 0 ? 1 : lines);
    const auto size =
        layout_.set(shown, desc, width < 0 ? std::nullopt : std::optional(TextLayout::Wrap{width, lines}));
    pango_font_description_free(desc);
    return size;
  }
  void draw(cairo_t* cr, double x, double y) {
    pango_cairo_update_layout(cr, layout_.layout());
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout_.layout());
  }

 private:
  TextLayout layout_;
};

// Column widths filling the content width: each column's widest cell, the widest cut back in turn until all fit.
std::vector<double> column_widths(Text& text, const CardSection& s) {
  const std::size_t n = s.columns.empty() ? 2 : s.columns.size();
  std::vector<double> w(n, MIN_COLUMN_W);
  auto widen = [&](std::size_t i, const std::string& cell, const Font& font) {
    if (i < n) w[i] = std::max(w[i], text.set(cell, font).first + 2 * PAD);
  };
  for (std::size_t i = 0; i < s.columns.size(); ++i) widen(i, s.columns[i], HEAD_FONT);
  for (const auto& row : s.rows)
    for (std::size_t i = 0; i < row.size(); ++i) widen(i, row[i], s.columns.empty() && i == 0 ? LABEL_FONT : CELL_FONT);
  double total = std::accumulate(w.begin(), w.end(), 0.0);
  while (total > CONTENT_W + 0.5) {
    auto widest = std::max_element(w.begin(), w.end());
    std::vector<double> sorted = w;
    std::sort(sorted.rbegin(), sorted.rend());
    const double next = sorted.size() > 1 ? sorted[1] : MIN_COLUMN_W;
    const double cut = std::min(total - CONTENT_W, std::max(*widest - std::max(next, MIN_COLUMN_W), 1.0));
    *widest -= cut;
    total -= cut;
  }
  // Room to spare is shared out evenly.
  for (double& column : w) column += (CONTENT_W - total) / static_cast<double>(n);
  return w;
}

double row_height(Text& text, const std::vector<std::string>& cells, const std::vector<double>& w, bool labels,
                  const Font& font) {
  double h = 0;
  for (std::size_t i = 0; i < cells.size() && i < w.size(); ++i)
    h = std::max(h, text.set(cells[i], labels && i == 0 ? LABEL_FONT : font, w[i] - 2 * PAD).second);
  return h + 2 * PAD;
}

void draw_row(cairo_t* cr, Text& text, const std::vector<std::string>& cells, const std::vector<double>& w, double y,
              double h, bool labels, const Font& font, const Colour* fill) {
  if (fill) {
    set_colour(cr, *fill);
    cairo_rectangle(cr, MARGIN, y, CONTENT_W, h);
    cairo_fill(cr);
  }
  set_colour(cr, RULE);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, MARGIN, y + h - 0.5);
  cairo_line_to(cr, MARGIN + CONTENT_W, y + h - 0.5);
  cairo_stroke(cr);
  double x = MARGIN;
  set_colour(cr, INK);
  for (std::size_t i = 0; i < cells.size() && i < w.size(); ++i) {
    text.set(cells[i], labels && i == 0 ? LABEL_FONT : font, w[i] - 2 * PAD);
    text.draw(cr, x + PAD, y + PAD);
    x += w[i];
  }
}

class Pages {
 public:
  explicit Pages(const CardSheet& sheet) : sheet_(sheet) { start(); }

  void section(const CardSection& s) {
    if (full_) {
      rows_not_printed_ += s.rows.size();
      return;
    }
    const std::vector<double> w = column_widths(*text_, s);
    const bool labels = s.columns.empty();
    const double head = labels ? 0 : row_height(*text_, s.columns, w, false, HEAD_FONT);
    bool continued = false;
    std::size_t i = 0;
    // Each row's height, laid out once, when the row is first come to.
    std::vector<double> heights(s.rows.size(), -1);
    auto height = [&](std::size_t row) {
      if (heights[row] < 0) heights[row] = row_height(*text_, s.rows[row], w, labels, CELL_FONT);
      return heights[row];
    };
    do {
      const double first = s.rows.empty() ? 0 : height(i);
      if (y_ + bar_height() + head + first > bottom() && y_ > top_ && !next_page()) {
        rows_not_printed_ += s.rows.size() - i;
        return;
      }
      draw_bar(s.title + (continued ? " (continued)" : ""));
      if (!labels) {
        draw_row(page().cr, *text_, s.columns, w, y_, head, false, HEAD_FONT, &HEAD);
        y_ += head;
      }
      for (std::size_t on_page = 0; i < s.rows.size(); ++i, ++on_page) {
        const double h = height(i);
        // A row taller than a whole page is drawn cut rather than moved on for ever.
        if (y_ + h > bottom() && (on_page > 0 || y_ > top_ + bar_height() + head)) break;
        draw_row(page().cr, *text_, s.rows[i], w, y_, h, labels, CELL_FONT, i % 2 ? &STRIPE : nullptr);
        y_ += h;
      }
      continued = true;
      if (i < s.rows.size() && !next_page()) {
        rows_not_printed_ += s.rows.size() - i;
        return;
      }
    } while (i < s.rows.size());
    y_ += SECTION_GAP;
  }

  CardPages finish() {
    CardPages out;
    out.rows_not_printed = rows_not_printed_;
    if (rows_not_printed_ > 0) {
      // The last page says what the card leaves out, in the room kept for it above the footer.
      cairo_t* cr = page().cr;
      set_colour(cr, INK);
      text_->set(rest_note(), LABEL_FONT, CONTENT_W, 2);
      text_->draw(cr, MARGIN, bottom() + PAD);
    }
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      cairo_t* cr = pages_[p]->cr;
      Text footer(cr);
      const std::string of = "  ·  card " + std::to_string(p + 1) + " of " + std::to_string(pages_.size());
      // The title is cut to what leaves the page number room on the line.
      const double of_w = footer.set(of, SUBTITLE_FONT).first;
      const double title_w = footer.set(sheet_.title, SUBTITLE_FONT, std::max(CONTENT_W - of_w, MIN_COLUMN_W), 1).first;
      set_colour(cr, RULE);
      footer.draw(cr, MARGIN, KNEEBOARD_HEIGHT_PX - FOOTER + 2);
      footer.set(of, SUBTITLE_FONT);
      footer.draw(cr, MARGIN + title_w, KNEEBOARD_HEIGHT_PX - FOOTER + 2);
      cairo_surface_flush(pages_[p]->surface);
      out.png.push_back(write_png(pages_[p]->surface));
    }
    return out;
  }

 private:
  Surface& page() { return *pages_.back(); }
  // The last page keeps room above its footer for the note on what the card leaves out.
  double bottom() const {
    return KNEEBOARD_HEIGHT_PX - FOOTER - 4 - (pages_.size() == CARD_MAX_PAGES ? REST_NOTE_H : 0.0);
  }
  double bar_height() { return text_->set("Ag", BAR_FONT).second + 2 * PAD; }
  // A page more, while the card holds fewer than its most; false, and nothing printed from here on, past it.
  bool next_page() {
    if (pages_.size() == CARD_MAX_PAGES) {
      full_ = true;
      return false;
    }
    start();
    return true;
  }
  std::string rest_note() const {
    return "The card ends here: " + std::to_string(rows_not_printed_) + (rows_not_printed_ == 1 ? " row" : " rows") +
           " more would pass the " + std::to_string(CARD_MAX_PAGES) + " pages a card holds.";
  }

  void start() {
    pages_.push_back(std::make_unique<Surface>());
    text_ = std::make_unique<Text>(page().cr);
    cairo_t* cr = page().cr;
    y_ = MARGIN;
    set_colour(cr, INK);
    y_ += text_->set(sheet_.title, TITLE_FONT, CONTENT_W, 1).second;
    text_->draw(cr, MARGIN, MARGIN);
    const double sub = text_->set(sheet_.subtitle, SUBTITLE_FONT, CONTENT_W, 1).second;
    text_->draw(cr, MARGIN, y_ + 2);
    y_ += sub + 2 + SECTION_GAP;
    top_ = y_;
  }

  void draw_bar(const std::string& title) {
    cairo_t* cr = page().cr;
    const double h = bar_height();
    set_colour(cr, BAR);
    cairo_rectangle(cr, MARGIN, y_, CONTENT_W, h);
    cairo_fill(cr);
    set_colour(cr, WHITE);
    text_->set(title, BAR_FONT, CONTENT_W - 2 * PAD, 1);
    text_->draw(cr, MARGIN + PAD, y_ + PAD);
    y_ += h;
  }

  const CardSheet& sheet_;
  std::vector<std::unique_ptr<Surface>> pages_;
  std::unique_ptr<Text> text_;
  double y_ = 0, top_ = 0;
  bool full_ = false;
  std::size_t rows_not_printed_ = 0;
};

}  // namespace

CardPages draw_card_pages(const CardSheet& sheet) {
  Pages pages(sheet);
  for (const CardSection& s : sheet.sections) pages.section(s);
  return pages.finish();
}

}  // namespace wendral::picture
