// A picture request from a tool's arguments: every argument checked against the mission before anything is drawn.
#include "wendral/picture/map_request.h"

#include <algorithm>
#include <cmath>

#include "wendral/boundary/strict_arguments.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/maps/map_area.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/picture/map_render.h"
#include "wendral/placement/flight.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::picture {

namespace {

// Items keep the order given, each put through pyfmt::repr; an empty list gives an empty text, so
// callers word that case themselves.
std::string quoted_list(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + pyfmt::repr(items[i]);
  return out;
}

// A string is quoted as it was given; any other JSON value is dumped to its JSON text and passed
// through pyfmt::excerpt, so a refusal can quote an argument of the wrong type.
std::string shown(const json& v) {
  return v.is_string() ? pyfmt::quoted_given(v.get_ref<const std::string&>()) : pyfmt::excerpt(v.dump());
}

// Never returns, so the code after a failed check can use the value without an else. The blank
// between the two sentences is added here, and only when there is a second one.
[[noreturn]] void refuse(const std::string& sentence, std::string_view nothing_done) {
  throw MapRefusal(sentence + (nothing_done.empty() ? "" : " ") + std::string(nothing_done));
}

// Has no closing full stop, because each refusal that quotes it goes on with its own ending.
const char* kAreaForms =
    "area takes one of {\"group_id\": ...}, {\"group_name\": ...}, {\"zone_name\": ...}, {\"airdrome_id\": ...} or "
    "{\"position\": ..., \"radius_m\": ...}";

// The least a point's radius may be: a picture at least 20 m across, a centimetre or two a pixel.
constexpr double MIN_RADIUS_M = 10.0;

// The widest a point's radius may be: the map's area across, else 2,000 km.
double widest_radius(const kestrix::Mission& mission) {
  // The longer side of the map's area counts: one of 600 km by 400 km gives 600,000 m.
  if (auto a = map_area::of(mission)) return std::max(a->x1 - a->x0, a->y1 - a->y0);
  return 2000000;
}

// Turns the `area` argument into one filled Area or throws. Null keeps the default, the whole
// mission. `side` must already be resolved, since a group of another side is refused here; zones,
// airfields and points don't look at it.
Area parse_area(kestrix::Mission& mission, const json& area, const std::string& side, std::string_view nothing) {
  Area out;
  if (area.is_null()) return out;
  if (!area.is_object()) refuse(std::string(kAreaForms) + "; got " + shown(area) + ".", nothing);
  // radius_m is not among the forms: it names no place, so it is let through the key check
  // separately and later accepted only beside position.
  static const std::vector<std::string> forms = {"group_id", "group_name", "zone_name", "airdrome_id", "position"};
  std::vector<std::string> given;
  for (const std::string& f : forms)
    if (area.contains(f)) given.push_back(f);
  // Unknown keys are refused before the forms are counted, so {"groupname": "A"} is told which key
  // is wrong, not that it names no form.
  for (auto it = area.begin(); it != area.end(); ++it)
    if (std::find(forms.begin(), forms.end(), it.key()) == forms.end() && it.key() != "radius_m")
      refuse("area holds " + pyfmt::repr(it.key()) + ", which it does not take; " + kAreaForms + ".", nothing);
  // Presence counts, not value: {"group_id": null, "zone_name": "A"} names two forms and is
  // refused.
  if (given.size() != 1)
    refuse(std::string(kAreaForms) + (given.empty() ? ", and this one names none of them." : "; this one names " +
                                          quoted_list(given) + ", give one."),
           nothing);
  const std::string form = given.front();
  if (area.contains("radius_m") && form != "position")
    refuse("area's radius_m goes only with position; " + std::string(kAreaForms) + ".", nothing);
  if (form == "group_id" || form == "group_name") {
    const json& v = area[form];
    // The type is checked before any get, which would throw the JSON library's own error on a
    // mismatch instead of a MapRefusal. A number written 5.0 is not a whole number here.
    if (form == "group_id" ? !v.is_number_integer() : !v.is_string())
      refuse("area's " + form + " must be " + (form == "group_id" ? "a whole number" : "a text") + "; got " +
                 shown(v) + ".",
             nothing);
    // The first match decides, so of several groups sharing a name the first one listed is framed.
    for (const naming::GroupRecord& r : naming::all_groups(mission)) {
      const bool match = form == "group_id" ? r.group.id() == v.get<std::int64_t>()
                                            : r.group.name() == v.get<std::string>();
      if (!match) continue;
      // Refused even when the side is "all", because read_scene leaves such groups out under every
      // filter.
      if (!r.side)
        refuse(coalitions::unread_side_text(r.group.name().value_or(""), r.coalition) +
                   ", and no picture draws its groups; give a group of blue, red or neutrals.",
               nothing);
      const std::string& own = *r.side;
      if (side != "all" && own != side)
        refuse("Group " + pyfmt::repr(r.group.name().value_or("")) + " is of the " + own + " side, and a " + side +
                   " picture shows no group of another side; give a " + side + " group or coalition 'all'.",
               nothing);
      out.kind = Area::Kind::Group;
      // A group asked for by name is kept by its id from here on, which is what read_scene
      // compares.
      out.group_id = r.group.id().value_or(0);
      return out;
    }
    // Names are gathered only for group_name. With group_id the list stays empty, and that also
    // keeps the hint below from reading a number as a string.
    std::vector<std::string> names;
    if (form == "group_name")
      for (const naming::GroupRecord& r : naming::all_groups(mission))
        if (auto n = r.group.name()) names.push_back(*n);
    refuse("No group in this mission has " + form + " " + shown(v) + "; list_groups lists the groups." +
               (names.empty() ? std::string() : strict_arguments::closest_names_hint(v.get<std::string>(), names)),
           nothing);
  }
  if (form == "zone_name") {
    const json& v = area[form];
    if (!v.is_string()) refuse("area's zone_name must be a text; got " + shown(v) + ".", nothing);
    // Hidden zones are found too, whatever the side: read_scene keeps the named zone for framing
    // before it filters zones by side.
    for (const kestrix::TableRef& z : trigger_section::zones(mission)) {
      const kestrix::Value* name = z->find("name");
      if (name && name->is_text() && *name->if_text() == v.get<std::string>()) {
        out.kind = Area::Kind::Zone;
        out.zone_name = v.get<std::string>();
        return out;
      }
    }
    std::vector<std::string> names;
    for (const kestrix::TableRef& z : trigger_section::zones(mission))
      if (const kestrix::Value* name = z->find("name"); name && name->is_text()) names.push_back(*name->if_text());
    refuse("No trigger zone in this mission is named " + shown(v) + "; list_zones lists the zones." +
               strict_arguments::closest_names_hint(v.get<std::string>(), names),
           nothing);
  }
  if (form == "airdrome_id") {
    const json& v = area[form];
    if (!v.is_number_integer()) refuse("area's airdrome_id must be a whole number; got " + shown(v) + ".", nothing);
    if (!airport_of(mission, v.get<std::int64_t>()))
      refuse("No airfield of this mission's map has airdrome_id " + shown(v) +
                 "; list_airfields lists the map's airfields.",
             nothing);
    out.kind = Area::Kind::Airdrome;
    out.airdrome_id = v.get<std::int64_t>();
    return out;
  }
  // Only position can reach this point, since every other form has returned or thrown.
  if (!area.contains("radius_m"))
    refuse("area's position needs radius_m, the distance in metres the picture shows around it.", nothing);
  const json& r = area["radius_m"];
  if (!r.is_number()) refuse("area's radius_m must be a number of metres; got " + shown(r) + ".", nothing);
  const double radius = r.get<double>();
  // Written as a negation so that NaN, which compares false with everything, is refused too.
  if (!(radius > 0)) refuse("area's radius_m must be more than 0; got " + shown(r) + ".", nothing);
  if (radius < MIN_RADIUS_M)
    refuse("area's radius_m must be at least " + std::to_string(static_cast<int>(MIN_RADIUS_M)) + " m, a picture " +
               std::to_string(static_cast<int>(2 * MIN_RADIUS_M)) + " m across; got " + shown(r) + ".",
           nothing);
  const double widest = widest_radius(mission);
  // The radius itself is compared, not the diameter, so the box area_box makes from it can span up
  // to twice this width.
  if (radius > widest)
    refuse("area's radius_m " + shown(r) + " is wider than the map, which is " +
               std::to_string(static_cast<std::int64_t>(widest)) + " m across; give at most that.",
           nothing);
  kestrix::Point p;
  // Whatever standard exception the position reader throws becomes a MapRefusal, so the caller
  // sees one kind of error with `nothing_done` at its end.
  try {
    p = flight_common::_point_from_position(mission, area["position"]);
  } catch (const std::exception& e) {
    refuse("area's position: " + std::string(e.what()), nothing);
  }
  out.kind = Area::Kind::Point;
  out.x = p.x;
  out.y = p.y;
  out.radius_m = radius;
  return out;
}

}  // namespace

// Checks run in the order width, coalition, layers, area, and the first failure throws, so one
// refusal names one problem. The page height and the waypoint maps are not tool arguments and keep
// their defaults.
MapRequest parse_map_request(kestrix::Mission& mission, const json& args, std::string_view nothing_done,
                             const std::vector<std::string>& sides, bool briefing) {
  MapRequest req;
  // Absent and null both come back as null. The contains test is needed because indexing a const
  // JSON object by a missing key is undefined.
  auto arg = [&](const char* name) -> json { return args.contains(name) ? args[name] : json(); };
  if (const json w = arg("width_px"); !w.is_null()) {
    // The range is tested in 64 bits before the cast to int: 4294967552 would shrink to 256 and
    // pass if it were cast first.
    if (!w.is_number_integer() || w.get<std::int64_t>() < MIN_WIDTH_PX || w.get<std::int64_t>() > MAX_WIDTH_PX)
      refuse("width_px must be a whole number of pixels from " + std::to_string(MIN_WIDTH_PX) + " to " +
                 std::to_string(MAX_WIDTH_PX) + "; got " + shown(w) + ".",
             nothing_done);
    req.width_px = static_cast<int>(w.get<std::int64_t>());
  }
  if (const json c = arg("coalition"); !c.is_null()) {
    // A side's name is read as every tool reads a coalition: any letter case, blanks around it ignored.
    std::string side;
    if (c.is_string() && pystr::lower(pystr::strip(c.get<std::string>())) == "all") side = "all";
    else
      try {
        // A refusal is swallowed and leaves `side` empty, so the membership test below refuses it
        // with the sides this tool takes. That test also stops a real coalition the tool doesn't
        // offer.
        side = coalitions::to_api(c);
      } catch (const coalitions::CoalitionRefusal&) {
      }
    if (std::find(sides.begin(), sides.end(), side) == sides.end())
      refuse("coalition must be one of " + quoted_list(sides) + "; got " + shown(c) + ".", nothing_done);
    req.coalition = side;
  } else if (std::find(sides.begin(), sides.end(), "all") == sides.end()) {
    // With no coalition given, the request's default "all" stands only if the tool offers it.
    refuse("coalition is required: one of " + quoted_list(sides) + ".", nothing_done);
  }
  if (const json l = arg("layers"); !l.is_null()) {
    const std::vector<std::string>& names = layer_names();
    if (!l.is_array()) refuse("layers must be a list of layer names: any of " + quoted_list(names) + ".", nothing_done);
    for (const json& item : l) {
      // An item that is not a string becomes an empty name and goes through the same lookup as a
      // misspelt one; the message still shows the original item.
      const std::string name = item.is_string() ? item.get<std::string>() : "";
      if (std::find(names.begin(), names.end(), name) == names.end())
        refuse("Unknown layer " + shown(item) + "; layers takes any of " + quoted_list(names) + ".", nothing_done);
      // Repeats are dropped and first places kept: grid, routes, grid becomes grid, routes. An
      // empty list passes and leaves `layers` empty, which MapRequest takes as the default layers.
      if (std::find(req.layers.begin(), req.layers.end(), name) == req.layers.end()) req.layers.push_back(name);
    }
  } else {
    req.layers = default_layers(briefing);
  }
  // Must follow the coalition step, whose result decides which groups the area may name.
  req.area = parse_area(mission, arg("area"), req.coalition, nothing_done);
  return req;
}

}  // namespace wendral::picture
