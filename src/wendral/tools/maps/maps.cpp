// render_map and add_map_briefing_picture: each checks its whole request, asks the picture room for the picture and
// hands it out (render_map) or stores it as a side's briefing picture (add_map_briefing_picture).
#include "wendral/tools/maps/maps.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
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

// Runtime text for the tool's callers, not a note for maintainers. register_read appends the
// output_path part, kRecordDoc and the past-the-bound part in that order, so the trailing space
// here has to stay. The width range and the layer count are typed out by hand, while the code
// works from constants such as picture::MIN_WIDTH_PX and picture::LAYER_COUNT; change both
// together.
const char* kRenderMapDoc =
    "Draw the mission as a picture of the map, as the Mission Editor's map shows it: land and water, the map's "
    "airfields with their runway headings, every group as its side's colour with a symbol for its kind (plane, "
    "helicopter, ground vehicle, SAM site, early-warning radar, ship, static, FARP) at each unit and its name beside "
    "the lead (a late-activated group with a dashed ring of its side's colour round each unit), each route from "
    "waypoint 0 with its waypoints numbered (take-off, landing and orbit marked), trigger zones in their own stored "
    "colours, the mission's drawings in their own colours, each side's bullseye in its colour and named by its side "
    "(a side's placeholder at the map's origin left out while the side has no group; in a side's picture of the "
    "whole mission its own bullseye beyond the frame is an arrowhead at the frame's edge pointing to it, labelled "
    "with its true bearing and distance from there), a latitude/longitude grid, a "
    "scale bar, a north arrow and a legend. Never changes the mission.\n\n"
    "area (optional): one of {\"group_id\": n}, {\"group_name\": \"...\"}, {\"zone_name\": \"...\"}, "
    "{\"airdrome_id\": n} or {\"position\": <a position as the other tools take it>, \"radius_m\": r}; default: the "
    "whole mission (every group's units and route, every zone, every drawing and every airfield a flight uses, with a "
    "tenth of its size around it, at least 20 km across, and room above and below so that the legend, scale bar and "
    "north arrow cover none of it; a group's or zone's own box at least 5 km across, framed where it stands whether "
    "or not the side's picture draws it: a hidden group as the area is framed, not drawn, and area_note says so). "
    "Nothing off the map (a unit at a coordinate no map holds) is framed or drawn; it is counted with what lies "
    "outside the area. width_px: "
    "256-2048 (default 1024); the height follows the area's shape, at most 2048. coalition: 'all' (default), 'blue', "
    "'red' or 'neutral', in any letter case as every tool reads a side's name: what that side's briefing may show (its own groups and routes, the common drawing layer and "
    "its own, and the zones but the hidden ones and those tied to a group it does not see: a site's tree-clearing "
    "zone, a zone linked to a unit); the other sides' groups, groups hidden on the map and those zones are left out "
    "and counted. layers: any "
    "of 'terrain', 'airfields', 'groups', 'routes', 'zones', 'drawings', 'labels', 'grid', 'bullseye', "
    "'threat_rings' (a SAM site's longest-range unit's threat range from the game's unit database; a ring round "
    "the whole picture is left out and counted); default all but "
    "'threat_rings'; at most 10 layers. ";

// What output_path and a picture past the reply's bound do, on the full server and on the read-only one.
const char* kOutputPathDoc =
    "output_path (optional): the PNG is also written there, a path as save_miz takes one (a bare or relative one "
    "inside the DCS Missions folder) ending in .png, in a folder inside the Missions folder that exists: a path "
    "leaving it through '..' or a linked folder is refused and no folder is made but the Missions folder itself, "
    "made on a new profile as save_miz makes it; it replaces only a PNG file.\n\n";
// Stands in for kOutputPathDoc when register_read is called with read_only set, and matches the
// refusal render_map_tool throws for a non-null output_path.
const char* kReadOnlyOutputPathDoc =
    "output_path: refused, since this read-only server writes no file.\n\n";
// Shared by both forms of the render_map description. Rows count down from the north edge, so x is
// subtracted from x_max, while columns count up from y_min. With metres_per_px 100, x_max 50000
// and y_min -20000, the point (40000, 10000) is at column 300, row 100.
const char* kRecordDoc =
    "Answers an image (PNG) and its record: width_px, height_px, metres_per_px, bounds (x_min, x_max, y_min, y_max in "
    "map metres), corners (latitude/longitude), grid north up, so that map point (x, y) is at column "
    "(y - y_min) / metres_per_px and row (x_max - x) / metres_per_px; legend (colours as #rrggbb, and entries: the "
    "rows the picture's legend shows), drawn (counts per layer), left_out (what the area or the side left out, per "
    "kind, what a box covers as <kind>_under_boxes, and the labels and grid line names left out as "
    "they would overlap a label, a symbol or a box) and coastline (where the shoreline came from, and "
    "terrain_pack: true where the map's terrain pack is installed and its grid draws the land and water it covers, "
    "as the placement tools read them); bullseye_markers, where a side's bullseye is pointed to from the frame's "
    "edge (side, col, row, true_bearing_deg, distance_m, label); and area_note, where the area's group is hidden or where "
    "the area holds nothing of the mission the picture shows. ";
// The bound is written out here as 4 MiB, but fits_reply tests against mcp::kMaxReplyBytes; the
// two must stay equal.
const char* kPastBoundDoc =
    "A picture past the reply's 4 MiB bound is not cut: the reply says so and the PNG goes to output_path only.";
// The width named in that refusal comes from width_that_fits, which has drawn the map at that
// width.
const char* kReadOnlyPastBoundDoc =
    "A picture past the reply's 4 MiB bound is refused, naming a width_px that fits.";

// Registered as it stands, with nothing appended, unlike the render_map description. It leans on
// the wording of render_map and add_briefing_picture, so a change to those tools' rules can make
// this text untrue.
const char* kAddMapBriefingPictureDoc =
    "Make a side's briefing picture from the map and add it to that side's briefing pictures, as "
    "add_briefing_picture adds a file (the same resource key, the same picture list; remove_briefing_picture removes "
    "it). coalition (required): 'blue', 'red' or 'neutral', in any letter case; the picture is drawn with that side's filter, so the other "
    "sides' groups, groups hidden on the map, hidden zones and the zones tied to a group it does not see never "
    "appear (a hidden group as the area is framed where it stands, not drawn). area, width_px and layers (at most 10) as render_map takes them "
    "(default layers: all but 'zones' and 'threat_rings', since a player's briefing shows no trigger zone). The "
    "picture is embedded as map_<side>_<n>.png, n the lowest number no file of the mission has. Answers what "
    "add_briefing_picture answers and the picture's record (as render_map's), under picture.";

const std::vector<std::string> kRenderSides = {"all", "blue", "red", "neutral"};
// Has no "all", because the picture is stored for one side: the parsed coalition goes on into the
// file name and into the side whose picture list gets it.
const std::vector<std::string> kBriefingSides = {"blue", "red", "neutral"};

const char* kNothingWritten = "Nothing was written.";

// Whether `p` is `folder` or lies under it, comparing whole names.
bool inside(const fs::path& folder, const fs::path& p) {
  // Walks both paths one component at a time, so a sibling such as Missions2 is not taken for
  // Missions, as a plain text prefix test would do. A folder written with a trailing separator
  // ends in an empty component; for "Missions/" against "Missions/sub" the mismatch falls on that
  // empty last part and still counts as inside.
  auto q = p.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++q)
    if (q == p.end() || *f != *q) return f->empty() && std::next(f) == folder.end();
  // Reached when every component of the folder has matched, which includes the case where both
  // paths are equal.
  return true;
}

// The path a picture is written to, resolved as save_miz resolves its path and checked before anything is drawn:
// a .png name in a folder inside the Missions folder that exists, its linked folders followed, holding no file or a
// PNG file.
std::string png_path(const std::string& given) {
  // A path ending in a separator, or in "." or "..", names a folder, whatever its resolved form ends in.
  if (const std::string last = fs::path(given).filename().string();
      !given.empty() && (last.empty() || last == "." || last == ".."))
    throw BadValue("output_path " + pyfmt::repr(given) + " names a folder, as a path ending in a separator, '.' or "
                   "'..' does; give a file name ending in .png. Nothing was written.");
  // From here on the resolved path is the one tested, shown in messages, returned and written to;
  // the given text has served its purpose above.
  const std::string resolved = session::_resolve_mission_path(given, kNothingWritten);
  const std::string shown = pyfmt::quoted_given(resolved);
  std::string ext = fs::path(resolved).extension().string();
  // Lower-cased so that "MAP.PNG" is accepted too. The cast to unsigned char is needed because
  // std::tolower is undefined for negative values, which bytes of non-ASCII names can be where
  // char is signed.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".png" || fs::path(resolved).filename().string() == ".png")
    throw BadValue("output_path must end in .png, the file the picture is written as, not " + shown +
                   ". Nothing was written.");
  const std::optional<std::string> folder = session::_missions_dir();
  if (!folder)
    throw BadValue("output_path " + shown + " would be written only inside the DCS Missions folder, and none is known: "
                   "set the DCS_SAVED_GAMES environment variable to your Saved Games\\DCS folder, in whose Missions "
                   "folder render_map writes. Nothing was written.");
  const fs::path target = platform::fs_path(resolved), parent = target.parent_path();
  const fs::path missions = platform::fs_path(*folder);
  const std::string outside = "output_path " + shown + " lies outside the DCS Missions folder " + pyfmt::repr(*folder);
  const std::string only_inside = ", and render_map writes a picture only inside it (a bare file name goes in the "
                                  "folder itself). Nothing was written.";
  // A test on the text of the paths alone, with ".." folded away by lexically_normal:
  // "Missions/../other/a.png" has the parent "other" and is refused without touching the disk. It
  // cannot see linked folders, so the canonical test further down is needed as well.
  if (!inside(missions.lexically_normal(), parent.lexically_normal())) throw BadValue(outside + only_inside);
  // The Missions folder itself not made yet (a new profile): the write makes it, as save_miz makes it.
  if (parent.lexically_normal() == missions.lexically_normal() && !platform::exists(platform::utf8_text(missions)))
    return resolved;
  // Has to come before the canonical call, which fails on a missing path; this gives the caller
  // the plainer reason.
  if (!platform::is_dir(platform::utf8_text(parent)))
    throw BadValue("output_path " + shown + ": the folder " + pyfmt::repr(platform::utf8_text(parent)) +
                   " does not exist, and render_map makes no folder; give a folder that exists inside the DCS "
                   "Missions folder " + pyfmt::repr(*folder) + ". Nothing was written.");
  // The error_code overloads keep a failed lookup from throwing fs::filesystem_error, so it ends
  // in the same BadValue as a path outside. Both sides are made canonical, since the Missions
  // folder may itself be reached through a link and would otherwise not match its own subfolders.
  // When the parent could not be resolved, the message leaves out where it leads.
  std::error_code ec, ec_missions;
  const fs::path real_parent = fs::canonical(parent, ec), real_missions = fs::canonical(missions, ec_missions);
  if (ec || ec_missions || !inside(real_missions, real_parent))
    throw BadValue(outside + " once its linked folders are followed" +
                   (ec ? std::string() : " (to " + pyfmt::repr(platform::utf8_text(real_parent)) + ")") + only_inside);
  // symlink_status reports on the link itself, where status would report on what it points to. The
  // is_symlink refusal below depends on this, and a link whose target is missing is still caught.
  const fs::file_status st = fs::symlink_status(target, ec);
  if (ec || !fs::exists(st)) return resolved;
  if (fs::is_symlink(st))
    throw BadValue("output_path " + shown + " is a link, and render_map replaces only a PNG file; give another "
                   "name. Nothing was written.");
  if (fs::is_directory(st))
    throw BadValue("output_path " + shown + " is a folder; give a file name ending in .png. Nothing was written.");
  // The eight bytes are the PNG signature, so an existing file is judged by its content and not by
  // its name. A file shorter than eight bytes, an empty one included, fails the read and is
  // refused. Binary mode matters because the signature holds a CR LF pair that text mode on
  // Windows would alter.
  std::string head(8, '\0');
  std::ifstream in(target, std::ios::binary);
  const bool png = fs::is_regular_file(st) && in.read(head.data(), 8) && head == "\x89PNG\r\n\x1a\n";
  if (!png)
    throw BadValue("output_path " + shown + " holds no PNG picture, and render_map replaces only a PNG file; give "
                   "another name. Nothing was written.");
  // The path now holds a PNG file that may be replaced. Nothing has been written or locked yet;
  // the write follows once the picture is drawn.
  return resolved;
}

// Runs after the drawing, with a path png_path has passed. Filesystem errors are turned into
// BadValue, the type the other refusals here use, with the system's own reason in the message;
// exceptions of other types pass through.
void write_png_file(const std::string& path, const std::string& bytes) {
  try {
    // Only the Missions folder can be missing here (png_path): it is made as save_miz makes it.
    fs::create_directories(platform::fs_path(path).parent_path());
    platform::replace_file(path, bytes);
  } catch (const fs::filesystem_error& e) {
    throw BadValue("Could not write the picture to " + pyfmt::repr(path) + ": " + e.code().message() +
                   ". Nothing was written.");
  }
}

// Base64 turns each three bytes into four characters and pads the last group, hence the rounding
// up: 10 bytes make (10 + 2) / 3 = 4 groups, so 16 characters.
std::size_t base64_size(std::size_t png_bytes) { return (png_bytes + 2) / 3 * 4; }

// Whether a picture of that many bytes goes in a reply, beside its record.
bool fits_reply(std::size_t png_bytes) {
  // Holds back 64 KiB of the bound for the record and the rest of the reply. With the 4 MiB the
  // tool descriptions give, 4,128,768 characters are left, which is a PNG of up to 3,096,576
  // bytes. width_that_fits uses the same reserve in its estimate, so change both together.
  return base64_size(png_bytes) + (std::size_t{64} << 10) <= mcp::kMaxReplyBytes;
}

// The widest width_px below the request's whose picture fits a reply, each tried drawn; none when the least does not.
std::optional<int> width_that_fits(kestrix::Mission& mission, picture::MapRequest req, std::size_t png_bytes) {
  // Works on its own copy of the request, so the caller's width stays available for the message.
  // Each pass draws the whole map again, and the first width tried that fits is returned. A
  // request already at the least width is not drawn again and gives no width.
  while (req.width_px > picture::MIN_WIDTH_PX) {
    // The PNG grows about with the pixels, so with the width's square.
    const double shrink = std::sqrt(static_cast<double>(mcp::kMaxReplyBytes - (std::size_t{64} << 10)) /
                                    static_cast<double>(base64_size(png_bytes))) * 0.95;
    // If the base64 text is twice the room, shrink is 0.707 * 0.95, about 0.672, and 2048 becomes
    // 1375. The upper limit of one less than the current width makes each pass narrower, so the
    // loop ends; the loop condition keeps that limit from falling below the lower one, which
    // std::clamp requires.
    req.width_px = std::clamp(static_cast<int>(req.width_px * shrink), picture::MIN_WIDTH_PX, req.width_px - 1);
    png_bytes = picture::draw_map(mission, req).png.size();
    if (fits_reply(png_bytes)) return req.width_px;
  }
  return std::nullopt;
}

// The record with the picture leading the reply, or, past the reply bound, a note instead.
json answer(const picture::MapPicture& pic, json record) {
  // An oversized picture is no error at this point: the record still goes back, with a text under
  // "image" in place of the picture. The presence of "output_path" in the record picks the
  // wording, so render_map_tool sets that key before calling.
  if (!fits_reply(pic.png.size())) {
    record["image"] = "The picture's PNG is " + std::to_string(pic.png.size()) + " bytes, " +
                      std::to_string(base64_size(pic.png.size())) + " in base64, past the reply's bound of " +
                      std::to_string(mcp::kMaxReplyBytes) + " bytes, so the reply holds no image; " +
                      (record.contains("output_path") ? "it was written to output_path."
                                                      : "give output_path to have it written to a file, or a "
                                                        "smaller width_px.");
    return record;
  }
  record[mcp::LEADING_BLOCKS] = json::array({picture::image_block(pic)});
  return record;
}

// The request and the output path are both checked before the drawing, so a bad argument costs no
// rendering. The file is written only after the drawing has succeeded, so a failed drawing leaves
// an existing picture as it was.
json render_map_tool(SessionManager& pool, json& p, bool read_only) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  const picture::MapRequest req = picture::parse_map_request(*session.mission, p, "", kRenderSides);
  std::optional<std::string> path;
  // An explicit null counts as not given, matching the null default in picture_params, so a
  // read-only server refuses only a real path.
  if (p.contains("output_path") && !p["output_path"].is_null()) {
    if (read_only)
      throw BadValue("output_path writes a file, and this server is read-only: it writes no file. Leave output_path "
                     "out; the picture comes in the reply. Nothing was written.");
    path = png_path(p["output_path"].get<std::string>());
  }
  const picture::MapPicture pic = picture::draw_map(*session.mission, req);
  // A read-only server has no file to fall back on, so it refuses here instead of letting answer()
  // reply with a note. The search for a fitting width may draw the map several more times, but
  // only on this failing path.
  if (read_only && !fits_reply(pic.png.size())) {
    const std::optional<int> fits = width_that_fits(*session.mission, req, pic.png.size());
    throw BadValue("The picture's PNG at width_px " + std::to_string(req.width_px) + " is " +
                   std::to_string(pic.png.size()) + " bytes, " + std::to_string(base64_size(pic.png.size())) +
                   " in base64, past the reply's bound of " + std::to_string(mcp::kMaxReplyBytes >> 20) +
                   " MiB, and this read-only server writes no file; " +
                   (fits ? "width_px " + std::to_string(*fits) + " fits."
                         : "even width_px " + std::to_string(picture::MIN_WIDTH_PX) +
                               " does not fit: give a smaller area or fewer layers."));
  }
  // A copy, since pic is const and answer() still needs its PNG bytes after the record has been
  // extended.
  json record = pic.record;
  if (path) {
    write_png_file(*path, pic.png);
    record["output_path"] = *path;
    record["png_bytes"] = pic.png.size();
  }
  return answer(pic, std::move(record));
}

// The lowest-numbered name map_<side>_<n>.png no file of the mission holds.
std::string unused_name(const kestrix::ArchiveStore& store, const std::string& side) {
  // Names are gathered from two places: the archive's members, with their folders dropped, and the
  // text values in each language's resource table. A name that only a table mentions therefore
  // counts as taken too. Languages without a table are skipped.
  std::set<std::string> held;
  for (const auto& [path, bytes] : store.members) held.insert(fs::path(path).filename().string());
  for (const auto& [language, table] : store.resources)
    if (table)
      for (const kestrix::Entry& e : *table)
        if (e.value.is_text()) held.insert(*e.value.if_text());
  // Gaps are filled: with map_blue_1.png and map_blue_3.png held, the result is map_blue_2.png.
  // The held set is finite, so the loop ends.
  for (int n = 1;; ++n) {
    const std::string name = "map_" + side + "_" + std::to_string(n) + ".png";
    if (!held.count(name)) return name;
  }
}

// The order matters: the request is parsed and drawn, a free name is chosen, and the unpack limit
// is tested with the real PNG size before store_briefing_picture adds the picture to the session's
// mission. A refusal in an earlier step therefore comes before anything is stored.
json add_map_briefing_picture(SessionManager& pool, json& p) {
  Session& session = pool.get(p["session_id"].get<std::string>());
  kestrix::Mission& mission = *session.mission;
  const picture::MapRequest req =
      picture::parse_map_request(mission, p, "", kBriefingSides, /*briefing=*/true);
  const picture::MapPicture pic = picture::draw_map(mission, req);
  const std::string name = unused_name(mission.archive, req.coalition);
  resources::_refuse_past_unpack_limit(mission.archive, "the map picture " + pyfmt::repr(name), pic.png.size());
  json out = resources::store_briefing_picture(session, resources::_normalize_tab(req.coalition), name, pic.png);
  out["picture"] = pic.record;
  // The picture is already stored by now, so one too large for the reply loses only its place in
  // the reply, not in the mission.
  return answer(pic, std::move(out));
}

// One parameter list for both tools. With briefing set, coalition is required and there is no
// output_path, since the picture goes into the mission; otherwise coalition may be left out and
// output_path is offered. The optional fields default to null, which the code reading them has to
// accept.
std::vector<mcp::Field> picture_params(bool briefing) {
  using namespace mcp::types;
  std::vector<mcp::Field> f = {mcp::required("session_id", text())};
  if (briefing) f.push_back(mcp::required("coalition", text()));
  f.push_back(mcp::with_default("area", optional(dict()), nullptr));
  f.push_back(mcp::with_default("width_px", optional(integer()), nullptr));
  if (!briefing) f.push_back(mcp::with_default("coalition", optional(text()), nullptr));
  // Ten layers are all there are: a longer list is refused by its length before any name is read.
  f.push_back(mcp::with_default(
      "layers", optional(list_at_most(text(), picture::LAYER_COUNT, "layers", "layers", "")),
      nullptr));
  if (!briefing) f.push_back(mcp::with_default("output_path", optional(text()), nullptr));
  return f;
}

}  // namespace

// The description and the handler take the same read_only value, so what the caller reads agrees
// with what render_map_tool does. The handler holds pool by reference, so the SessionManager must
// live as long as the server can call the tool.
void register_read(mcp::Server& server, SessionManager& pool, bool read_only) {
  const std::string doc = std::string(kRenderMapDoc) + (read_only ? kReadOnlyOutputPathDoc : kOutputPathDoc) +
                          kRecordDoc + (read_only ? kReadOnlyPastBoundDoc : kPastBoundDoc);
  server.add_tool("render_map", doc, picture_params(false), mcp::types::dict(),
                  [&pool, read_only](json& p) -> json { return render_map_tool(pool, p, read_only); });
}

// Takes no read_only flag, since this tool changes the session's mission. The handler refers to
// pool as the one in register_read does, under the same lifetime rule.
void register_write(mcp::Server& server, SessionManager& pool) {
  server.add_tool("add_map_briefing_picture", kAddMapBriefingPictureDoc, picture_params(true), mcp::types::dict(),
                  [&pool](json& p) -> json { return add_map_briefing_picture(pool, p); });
}

}  // namespace wendral::tools::maps
