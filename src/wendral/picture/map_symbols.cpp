/*
 * Draws a unit's symbol from a table that pairs each kind with functions laying out its body and,
 * for some, a mark over it. Those functions only add to the current path, about the origin and in
 * multiples of the half size; the drawing routine moves the origin to the unit's pixel, turns it
 * where the kind asks for it, then fills and strokes. The legend can read the same table, so its
 * order matters there.
 */
#include "wendral/picture/map_symbols.h"

#include <algorithm>
#include <cmath>

namespace wendral::picture::paint {

// Stroking uses up the path, so a fill of the same shape has to come first and keep it.
void outline(cairo_t* cr, double width) {
  set_colour(cr, OUTLINE);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

namespace {

// y grows downwards here, so a negative y is up, the way a turning symbol points at heading 0.
const UnitSymbol UNIT_SYMBOLS[] = {
    {"plane", "Plane", true,
     [](cairo_t* cr, double s) {
       // An arrowhead.
       cairo_move_to(cr, 0, -s * 1.2);
       cairo_line_to(cr, s, s * 0.8);
       // The notch in the tail: this point lies higher than the two wing tips at 0.8.
       cairo_line_to(cr, 0, s * 0.35);
       cairo_line_to(cr, -s, s * 0.8);
       cairo_close_path(cr);
     },
     nullptr, OUTLINE},
    {"helicopter", "Helicopter", false, [](cairo_t* cr, double s) { cairo_arc(cr, 0, 0, s * 0.8, 0, 2 * M_PI); },
     [](cairo_t* cr, double s) {
       // The rotor: two bars beside the body.
       cairo_move_to(cr, -s * 1.5, -s * 0.9);
       cairo_line_to(cr, -s * 0.5, -s * 0.9);
       cairo_move_to(cr, s * 0.5, -s * 0.9);
       cairo_line_to(cr, s * 1.5, -s * 0.9);
     },
     OUTLINE},
    {"vehicle", "Ground vehicle", false,
     [](cairo_t* cr, double s) { cairo_rectangle(cr, -s, -s * 0.65, 2 * s, 1.3 * s); }, nullptr, OUTLINE},
    {"sam", "SAM site", false,
     [](cairo_t* cr, double s) {
       cairo_move_to(cr, 0, -s * 1.2);
       cairo_line_to(cr, s * 1.2, 0);
       cairo_line_to(cr, 0, s * 1.2);
       cairo_line_to(cr, -s * 1.2, 0);
       cairo_close_path(cr);
     },
     nullptr, OUTLINE},
    {"ewr", "Early-warning radar", false, [](cairo_t* cr, double s) { cairo_arc(cr, 0, 0, s * 0.75, 0, 2 * M_PI); },
     [](cairo_t* cr, double s) {
       // The radar's dish: an arc over the body.
       cairo_arc(cr, 0, 0, s * 1.3, M_PI * 1.15, M_PI * 1.85);
     },
     OUTLINE},
    {"aaa", "Anti-aircraft gun", false,
     [](cairo_t* cr, double s) {
       // A triangle, point up.
       cairo_move_to(cr, 0, -s * 1.1);
       cairo_line_to(cr, s * 1.05, s * 0.75);
       cairo_line_to(cr, -s * 1.05, s * 0.75);
       cairo_close_path(cr);
     },
     [](cairo_t* cr, double s) {
       // The barrel: a bar up through the body.
       cairo_move_to(cr, 0, s * 0.4);
       cairo_line_to(cr, 0, -s * 1.6);
     },
     OUTLINE},
    {"ship", "Ship", true,
     [](cairo_t* cr, double s) {
       cairo_move_to(cr, 0, -s * 1.4);
       cairo_curve_to(cr, s * 0.8, -s * 0.6, s * 0.8, s * 0.6, s * 0.5, s * 1.1);
       cairo_line_to(cr, -s * 0.5, s * 1.1);
       cairo_curve_to(cr, -s * 0.8, s * 0.6, -s * 0.8, -s * 0.6, 0, -s * 1.4);
       cairo_close_path(cr);
     },
     nullptr, OUTLINE},
    {"static", "Static object", false,
     [](cairo_t* cr, double s) { cairo_rectangle(cr, -s * 0.7, -s * 0.7, 1.4 * s, 1.4 * s); }, nullptr, OUTLINE},
    {"farp", "FARP", false, [](cairo_t* cr, double s) { cairo_arc(cr, 0, 0, s, 0, 2 * M_PI); },
     [](cairo_t* cr, double s) {
       // An H.
       cairo_move_to(cr, -s * 0.45, -s * 0.55);
       cairo_line_to(cr, -s * 0.45, s * 0.55);
       cairo_move_to(cr, s * 0.45, -s * 0.55);
       cairo_line_to(cr, s * 0.45, s * 0.55);
       cairo_move_to(cr, -s * 0.45, 0);
       cairo_line_to(cr, s * 0.45, 0);
     },
     WHITE},
};

// The symbol of a kind; a kind of no symbol of its own is drawn as a static object.
const UnitSymbol& unit_symbol(std::string_view kind) {
  for (const UnitSymbol& u : UNIT_SYMBOLS)
    if (u.kind == kind) return u;
  // Ends after one more call, because the table has a "static" row; removing that row would make
  // this recurse without end.
  return unit_symbol("static");
}

}  // namespace

std::span<const UnitSymbol> unit_symbols() { return UNIT_SYMBOLS; }

void draw_symbol(cairo_t* cr, const std::string& kind, double c, double r, double s, double heading,
                 const Colour& fill) {
  const UnitSymbol& u = unit_symbol(kind);
  cairo_save(cr);
  cairo_translate(cr, c, r);
  // Cairo's save does not cover the path, and an arc would be joined by a line to any point left
  // over.
  cairo_new_path(cr);
  // Turning after the move spins the symbol about its own centre; with y downwards a positive
  // angle is clockwise.
  if (u.turns) cairo_rotate(cr, heading);
  u.body(cr, s);
  set_colour(cr, fill);
  cairo_fill_preserve(cr);
  // At s = 5.5 the sixth is about 0.92, so the edge is held at 1 px; at 9.9 it is 1.65.
  outline(cr, std::max(1.0, s / 6));
  if (u.mark) {
    // The outline's stroke has emptied the path, so the mark is stroked alone, in the same turned
    // frame.
    u.mark(cr, s);
    set_colour(cr, u.mark_colour);
    cairo_set_line_width(cr, std::max(1.5, s / 4));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace wendral::picture::paint
