// render_map and add_map_briefing_picture: each checks its whole request, asks the picture room for the picture and
// hands it out (render_map) or stores it as a side's briefing picture (add_map_briefing_picture).
#include "wendral/tools/maps/maps.h"

#include <filesystem>
#include <set>

#include "mcp/limits.h"
#include "wendral/install/platform.h"
#include "wendral/picture/map_render.h"
#include "wendral/text/errors.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/resources/resources.h"
#include "wendral/tools/session/session.h"

namespace wendral::tools::maps {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

const char* kRenderMapDoc =
    "Draw the mission as a picture of the map, as the Mission Editor's map shows it: land and water, the map's "
    "airfields with their runway headings, every group as its side's colour with a symbol for its kind (plane, "
    "helicopter, ground vehicle, SAM site, early-warning radar, ship, static, FARP) at each unit and its name beside "
    "the lead, each route from waypoint 0 with its waypoints numbered (take-off, landing and orbit marked), trigger "
    "zones, the mission's drawings in their own colours, each side's bullseye in its colour and named by its side (a "
    "side's placeholder at the map's origin left out while the side has no group), a latitude/longitude grid, a "
    "scale bar, a north arrow and a legend. Never changes the mission.\n\n"
    "area (optional): one of {\"group_id\": n}, {\"group_name\": \"...\"}, {\"zone_name\": \"...\"}, "
    "{\"airdrome_id\": n} or {\"position\": <a position as the other tools take it>, \"radius_m\": r}; default: the "
    "whole mission (every group's units and route, every zone, every drawing and every airfield a flight uses, with a "
    "tenth of its size around it, at least 20 km across, and room above and below so that the legend, scale bar and "
    "north arrow cover none of it; a group's or zone's own box at least 5 km across). width_px: "
    "256-2048 (default 1024); the height follows the area's shape, at most 2048. coalition: 'all' (default), 'blue', "
    "'red' or 'neutral': what that side's briefing may show (its own groups and routes, the common drawing layer and "
    "its own, every zone); the other sides' groups and groups hidden on the map are left out and counted. layers: any "
    "of 'terrain', 'airfields', 'groups', 'routes', 'zones', 'drawings', 'labels', 'grid', 'bullseye', "
    "'threat_rings' (a SAM site's longest-range unit's threat range from the game's unit database; a ring round "
    "the whole picture is left out and counted); default all but "
    "'threat_rings'; at most 10 layers. output_path (optional): the PNG is also written there (a relative path inside the DCS Missions "
    "folder, as save_miz takes one; it must end in .png).\n\n"
    "Answers an image (PNG) and its record: width_px, height_px, metres_per_px, bounds (x_min, x_max, y_min, y_max in "
    "map metres), corners (latitude/longitude), grid north up, so that map point (x, y) is at column "
    "(y - y_min) / metres_per_px and row (x_max - x) / metres_per_px; legend (colours as #rrggbb, and entries: the "
    "rows the picture's legend shows), drawn (counts per "
    "layer), left_out (what the area or the side left out, per kind, what a box covers as <kind>_under_boxes, and "
    "the labels and grid line names left out as "
    "they would overlap a label, a symbol or a box) and coastline (where the shoreline came from). A "
    "picture past the reply's 4 MiB bound is not cut: the reply says so and the PNG goes to output_path only.";

const char* kAddMapBriefingPictureDoc =
    "Make a side's briefing picture from the map and add it to that side's briefing pictures, as "
    "add_briefing_picture adds a file (the same resource key, the same picture list; remove_briefing_picture removes "
    "it). coalition (required): 'blue', 'red' or 'neutral'; the picture is drawn with that side's filter, so the other "
    "sides' groups and groups hidden on the map never appear. area, width_px and layers (at most 10) as render_map takes them "
    "(default layers: all but 'zones' and 'threat_rings', since a player's briefing shows no trigger zone). The "
    "picture is embedded as map_<side>_<n>.png, n the lowest number no file of the mission has. Answers what "
    "add_briefing_picture answers and the picture's record (as render_map's), under picture.";

const std::vector<std::string> kRenderSides = {"all", "blue", "red", "neutral"};
const std::vector<std::string> kBriefingSides = {"blue", "red", "neutral"};

// The path a picture is written to, checked as save_miz checks its path, before anything is drawn.
std::string png_path(const std::string& given) {
  const std::string resolved = session::_resolve_mission_path(given, "Nothing was written.");
  std::string ext = fs::path(resolved).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".png" || fs::path(resolved).filename().string() == ".png")
    throw BadValue("output_path must end in .png, the file the picture is written as, not " + pyfmt::repr(resolved) +
                   ". Nothing was written.");
  std::error_code ec;
  if (fs::is_directory(resolved, ec))
    throw BadValue("output_path " + pyfmt::repr(resolved) + " is a folder; give a file name ending in .png. "
                   "Nothing was written.");
  return resolved;
}

void write_png(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  try {
    platform::replace_file(path, bytes);
  } catch (const fs::filesystem_error& e) {
    throw BadValue("Could not write the picture to " + pyfmt::repr(path) + ": " + e.code().message() +
                   ". Nothing was written.");
  }
}

// The record with the picture leading the reply, or, past the reply bound, a note instead.
json answer(const picture::MapPicture& pic, json record) {
  const std::size_t base64_size = (pic.png.size() + 2) / 3 * 4;
  if (base64_size + (std::size_t{64} << 10) > mcp::kMaxReplyBytes) {
    record["image"] = "The picture's PNG is " + std::to_string(pic.png.size()) + " bytes, " +
                      std::to_string(base64_size) + " in base64, past the reply's bound of " +
                      std::to_string(mcp::kMaxReplyBytes) + " bytes, so the reply holds no image; " +
                      (record.contains("output_path") ? "it was written to output_path."
                                                      : "give output_path to have it written to a file, or a "
                                                        "smaller width_px.");
    return record;
  }
  record[mcp::LEADING_BLOCKS] = json::array({picture::image_block(pic)});
  return record;
}

json render_map_tool(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  const picture::MapRequest req = picture::parse_map_request(*session.mission, p, "", kRenderSides);
  std::optional<std::string> path;
  if (p.contains("output_path") && !p["output_path"].is_null()) path = png_path(p["output_path"].get<std::string>());
  const picture::MapPicture pic = picture::render_map(*session.mission, req);
  json record = pic.record;
  if (path) {
    write_png(*path, pic.png);
    record["output_path"] = *path;
    record["png_bytes"] = pic.png.size();
  }
  return answer(pic, std::move(record));
}

// The lowest-numbered name map_<side>_<n>.png no file of the mission holds.
std::string unused_name(const kestrix::ArchiveStore& store, const std::string& side) {
  std::set<std::string> held;
  for (const auto& [path, bytes] : store.members) held.insert(fs::path(path).filename().string());
  for (const auto& [language, table] : store.resources)
    if (table)
      for (const kestrix::Entry& e : *table)
        if (e.value.is_text()) held.insert(*e.value.if_text());
  for (int n = 1;; ++n) {
    const std::string name = "map_" + side + "_" + std::to_string(n) + ".png";
    if (!held.count(name)) return name;
  }
}

json add_map_briefing_picture(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  kestrix::Mission& mission = *session.mission;
  const picture::MapRequest req =
      picture::parse_map_request(mission, p, "", kBriefingSides, /*briefing=*/true);
  const picture::MapPicture pic = picture::render_map(mission, req);
  const std::string name = unused_name(mission.archive, req.coalition);
  resources::_refuse_past_unpack_limit(mission.archive, "the map picture " + pyfmt::repr(name), pic.png.size());
  json out = resources::store_briefing_picture(session, resources::_normalize_tab(req.coalition), name, pic.png);
  out["picture"] = pic.record;
  return answer(pic, std::move(out));
}

std::vector<mcp::Field> picture_params(bool briefing) {
  using namespace mcp::types;
  std::vector<mcp::Field> f = {mcp::required("session_id", text())};
  if (briefing) f.push_back(mcp::required("coalition", text()));
  f.push_back(mcp::with_default("area", optional(dict()), nullptr));
  f.push_back(mcp::with_default("width_px", optional(integer()), nullptr));
  if (!briefing) f.push_back(mcp::with_default("coalition", optional(text()), nullptr));
  // Ten layers are all there are: a longer list is refused by its length before any name is read.
  f.push_back(mcp::with_default(
      "layers", optional(list_at_most(text(), std::size(picture::LAYER_NAMES), "layers", "layers", "")),
      nullptr));
  if (!briefing) f.push_back(mcp::with_default("output_path", optional(text()), nullptr));
  return f;
}

}  // namespace

void register_read(mcp::Server& server, SessionManager& pool) {
  server.add_tool("render_map", kRenderMapDoc, picture_params(false), mcp::types::dict(),
                  [&pool](json& p) -> json { return render_map_tool(pool, p); });
}

void register_write(mcp::Server& server, SessionManager& pool) {
  server.add_tool("add_map_briefing_picture", kAddMapBriefingPictureDoc, picture_params(true), mcp::types::dict(),
                  [&pool](json& p) -> json { return add_map_briefing_picture(pool, p); });
}

}  // namespace wendral::tools::maps
