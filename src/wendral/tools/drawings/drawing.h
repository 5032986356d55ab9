// The map drawing tools: list, remove and add lines, areas, arrows, corridors, icons and text boxes on the
// five drawing layers of the F10 map, with the Mission Editor's colours, line styles, icons and font.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrix/drawings.h"
#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/text/errors.h"

namespace wendral::tools::drawing {

using mcp::json;

// A drawing tool's refusal of a value: its text is the sentence the user reads.
struct DrawingRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The game's five standard drawing layers, in their order: those of a new mission.
const std::vector<std::string>& valid_layers();
// The one font the Mission Editor writes on a text box.
inline constexpr const char* ED_TEXT_BOX_FONT = "DejaVuLGCSansCondensed.ttf";
// Every outline, line, text and icon colour's default, and an arrow's fill: solid red.
inline constexpr kestrix::Rgba DEFAULT_OUTLINE{255, 0, 0, 255};
// The other filled shapes' default fill: transparent red.
inline constexpr kestrix::Rgba DEFAULT_FILL{255, 0, 0, 60};

// The layer of that exact name; refuses a name outside the five and a layer the mission lacks.
kestrix::Layer _resolve_layer(const kestrix::Drawings& drawings, const std::string& layer_name);
// A colour from an object of r, g, b, a or a colour name (null or empty counts as not given), else `fallback`.
// Both given: the object wins and a warning is appended.
kestrix::Rgba _resolve_color(const json& color_dict, const json& color_name, const kestrix::Rgba& fallback,
                            json& warnings);
// The line style word for a style name in any case.
std::string _resolve_line_style(const std::string& s);
// The icon file for an editor's name (any case, blanks around it), an older name (exact) or a file (exact).
std::string _resolve_icon(const std::string& icon);
// The font, when it is the editor's text-box font.
std::string _check_font(const std::string& font);

// The stored angle of an arrow pointing along a heading (degrees clockwise from north): more than -180
// and at most 180.
double editor_arrow_angle(double heading_deg);
// The editor's arrow outline for a length, as offsets from the tail (the tip along the east axis).
std::vector<kestrix::MapXY> editor_arrow_points(double length);

// Registers the fourteen drawing tools, in their order.
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::drawing
