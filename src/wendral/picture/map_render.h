// The mission as a picture: the map's projection to pixels, its layers (land and water, airfields, groups,
// routes, zones, drawings, labels, grid, bullseyes, threat rings), the symbols and the legend, drawn with Cairo
// and Pango into a PNG, with the record that says where everything stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/picture/map_request.h"

namespace wendral::picture {

// How many layers there are (`layer_names`).
inline constexpr std::size_t LAYER_COUNT = 10;
inline constexpr int MIN_WIDTH_PX = 256;
inline constexpr int MAX_WIDTH_PX = 2048;
inline constexpr int MAX_HEIGHT_PX = 2048;

struct MapPicture {
  std::string png;
  int width_px = 0;
  int height_px = 0;
  json record;  // the structured content of render_map
};

// The layer names as the tools take them, in their documented order.
const std::vector<std::string>& layer_names();

// The default layers: all but "threat_rings" (a briefing picture's also leave out "zones").
std::vector<std::string> default_layers(bool briefing = false);

// Draws the picture. Never changes the mission.
MapPicture draw_map(kestrix::Mission& mission, const MapRequest& request);

namespace paint {

// A band's rows at least: a picture is drawn in horizontal bands side by side, as many as its height holds of these
// up to `most_bands`, each band's surface a view of its rows of the one picture, its painters run over the whole
// frame (their decisions, and so the record, read no pixel). draw_map draws in as many bands as the picture
// room's threads run at once. `bands`, where given, is given each band's own record of what it drew and left out
// (its `legend`, `drawn` and `left_out`), top to bottom; the picture's is the first band's.
inline constexpr int BAND_ROWS = 128;
MapPicture draw_map_in_bands(kestrix::Mission& mission, const MapRequest& request, std::size_t most_bands,
                               std::vector<json>* bands = nullptr);

}  // namespace paint

}  // namespace wendral::picture

namespace wendral::picture {

// The picture as an MCP image content block: {"type": "image", "data": <base64>, "mimeType": "image/png"}.
json image_block(const MapPicture& picture);

}  // namespace wendral::picture
