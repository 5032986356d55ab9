// The writing tools' registry in its fixed order, and the shared group and unit lookups.
#include "wendral/tools/groups/write.h"
#include "wendral/tools/groups/write_delete.h"
#include "wendral/tools/groups/write_groups.h"
#include "wendral/tools/groups/write_clonemove.h"
#include "wendral/tools/groups/write_units.h"
#include "wendral/boundary/models.h"
#include "wendral/mission/groups/air_clearance.h"
#include "wendral/mission/groups/railway.h"
#include "wendral/placement/paste.h"

#include <functional>

#include "wendral/tools/payload/payload.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/routes/route.h"

namespace wendral::tools::write {
namespace {

using mcp::json;

// Publishes the mission-writing tools on the server, pairing the description a client reads with
// typed parameters and a handler function. The descriptions come first; two small registration
// helpers then wrap a handler so that a call finds its session by session_id before the tool runs.
// The registration function adds the tools one after another, handing delete_group and the payload
// tools to their own registration functions. set_livery and modify_unit share one livery
// comparison, made once between them. The modify_unit description gains its last sentence later,
// through a step the server runs at publishing.
constexpr const char* kSetBriefingDoc =
    "Set mission briefing text fields.\n\n"
    "When the user asks for a briefing, write one with this tool; otherwise offer to in your reply.\n\n"
    "All three parameters are optional: only those supplied are changed, the rest keep their existing value.\n"
    "- description: the general mission description, shown to all players.\n"
    "- blue_task: the briefing of the blue (player) coalition.\n"
    "- red_task: the briefing of the red coalition.\n\n"
    "Returns the resulting text of all three fields (description, blue_task, red_task).";

// Neighbouring literals are joined with nothing between them, so a line that breaks inside a
// sentence has to keep its trailing space, or two words run together in the published text. The
// result keys quoted here, such as warehouses_moved, links_across_sides and diverged_airbases, are
// what a client will look for in the reply, so renaming one in the handler means changing it here
// too. The parameter takes "neutral" while the stored side is "neutrals"; the text uses both words
// on purpose, one for the argument and one for the file.
constexpr const char* kSetCountryCoalitionDoc =
    "Assign a country to a coalition, moving it when it is on another one, as the Mission Editor's coalition "
    "assignment screen does. The roster belongs to the mission; get_mission_info().mission.country_roster shows "
    "it.\n\n"
    "country: the game's country name, any case (e.g. \"Ukraine\", \"USA\"). coalition: \"blue\", \"red\" or "
    "\"neutral\".\n\n"
    "A new mission starts with the editor's roster (the game's default countries on blue and red, or the defaults "
    "the user saved in the editor, and every other country on neutral, Iraq, Afghanistan, Egypt and Insurgents "
    "among them), so move a country to blue or red before placing units for it. A mission opened from a file can "
    "leave countries on no side; they are listed in country_roster.assignable, and assigning one brings it into "
    "the mission with added_to_mission true and previous_coalition null.\n\n"
    "Units move with their country, and so do their warehouses (ships, FARP pads, warehouse statics and every "
    "other unit with a warehouse entry): warehouses_moved names each entry that changed side (unit_id, name, "
    "previous_coalition and coalition as stored). A task, goal or trigger that ties the country's groups or units to "
    "another side's is not changed: links_across_sides names, one sentence each, an escort, follow or refuelling "
    "task that now serves a group of another side, an attack task now aimed at its own side, a goal rule whose group "
    "or unit now stands on the goal's own side or no longer does, and a trigger naming a group or unit beside a side "
    "that one now stands on, or no longer does. Only blue, red and neutrals, as stored, are sides the game "
    "reads: a country the file also holds under another coalition key (\"Blue\", say) is named in warnings "
    "(country_under_unread_side) and kept there as the file holds it.\n\n"
    "Moving a country to neutral takes it out of play: neutral countries cannot "
    "own units, as in the game, whose editor leaves them out of the unit country list, and the write tools refuse "
    "to place, copy or add units for it until it is on blue or red again. The groups it holds then, and the Client "
    "or Player slots among them, are named in warnings (groups_out_of_play_with_coalition).\n\n"
    "Airbases are not changed: airbase ownership belongs to a side, not to a country. diverged_airbases lists, "
    "for information, the airbases the other side holds; a flight may be based at any airfield whichever side "
    "owns it.\n\n"
    "A FARP the country owns stops servicing aircraft, and the move is allowed anyway with a warning naming each "
    "FARP: the services come from specific vehicle types within 150 m, the two sides need different ones, the pad "
    "and the country's vehicles stay where they were so the FARP still looks complete, and no reassignment fixes "
    "it. The fix is to delete the FARP and build it again for the new side. A FARP is several groups: the pad, "
    "its support group \"<name> Support\" and one group per role static \"<name> <static type> <n>\"; "
    "delete_group on the pad removes the others when they were built with it while the mission was open in this "
    "session; for a FARP read from a file delete each before rebuilding under the same name, whose rebuild is "
    "refused on their names otherwise. A FARP's support vehicles can belong to another country (they stand under "
    "CJTF of the FARP's side when the FARP's country does not field every type); moving that "
    "country stops the FARP it does not own from servicing, is warned too, and is listed with lost_by "
    "\"support\"; the fix is to move that country back.\n\n"
    "Idempotent: moved is false when the country was already on that side, and that is no error.";

// The examples rely on omitted fields arriving as null. With hour=6 alone the handler gets 6 and
// five nulls, which is how it can keep the date, the minutes and the seconds. A default of 0 would
// break this, since hour 0 is midnight and a valid request.
constexpr const char* kSetStartTimeDoc =
    "Set the mission start date and/or time.\n\n"
    "All parameters are optional; omitted ones keep their existing value. hour, minute and second are a 24-hour "
    "clock of the map's local time, the time the Mission Editor shows and the mission file stores; year, month "
    "and day are a calendar date.\n\n"
    "Common uses: hour=6 alone gives 06:00 on the same date; hour=14 with month=8 gives an afternoon in "
    "August.\n\n"
    "Returns the resulting start time as an ISO 8601 string (start_time), with notes when the start time or the "
    "temperature moved as the Mission Editor moves them on a date change.";

// The order stated here is part of the contract: the preset is written first and the single fields
// over it, so a preset that brings its own surface wind together with wind_ground_speed_ms=5 ends
// with 5 m/s. The ranges appear in this text and not in the registered types, which are plain
// integers and numbers, so a change to a limit in the handler has to be repeated here by hand.
constexpr const char* kSetWeatherDoc =
    "Set the mission's weather. Every parameter is optional; an omitted one keeps the existing value.\n\n"
    "preset: one of the game's weather presets by the name the Mission Editor's weather panel lists "
    "(\"Summer. Rain\", \"Winter. Snow storm\", \"DEFAULT WEATHER\" and the rest, and any the user saved), "
    "applied as the editor's Load button applies it: the preset's values written over the mission's weather, "
    "anything it does not set kept, and its date and start time if it carries them. A name that is not a preset "
    "is refused with the list.\n\n"
    "The single fields are applied after the preset:\n"
    "- visibility_m: horizontal visibility in metres (80-80000).\n"
    "- wind_ground_speed_ms, wind_ground_dir: surface wind speed in m/s (0-50) and the direction it blows from "
    "in degrees true, 0 being north (0-360); the same pairs at 2000 m (wind_2000_speed_ms, wind_2000_dir) and at "
    "8000 m (wind_8000_speed_ms, wind_8000_dir).\n"
    "- temperature_c: the surface temperature in Celsius, held to the Mission Editor's range for the map and "
    "date.\n"
    "- fog, fog_visibility_m: switch fog on and set its visibility (metres, 0-100000).\n"
    "- dust, dust_density: switch dust on and set its density, the Mission Editor's dust box (300-20000).\n\n"
    "A value outside its range is refused, naming the range: the editor's weather panel's, and for visibility_m "
    "this tool's own. Returns a summary of the resulting weather.";

// A request for the side that already holds the airbase is described as a success with changed
// false, so a client can repeat the call without handling an error. The text also steers the
// caller away from using this tool to prepare a base for a flight, since a flight may start at a
// field of either side. The two warning names in brackets are quoted as the client will see them.
constexpr const char* kSetAirbaseCoalitionDoc =
    "Change which coalition owns an airbase. This changes ownership only: aircraft already based there are not "
    "moved or re-flagged.\n\n"
    "A flight may be based at any airfield whichever side owns it, as in the Mission Editor (a neutral one "
    "becomes the flight's side, and one of the other side stays the other side's), so change an airbase's side "
    "only when the user asks for it.\n\n"
    "airdrome_id: from list_airfields, which also reports current ownership. coalition: \"blue\", \"red\" or "
    "\"neutral\".\n\n"
    "Returns airdrome_id, name, coalition, previous_coalition, changed and warnings; changed is false for an airbase "
    "that already belonged to that coalition, which is a no-op and not an error. An airbase made neutral while "
    "flights start there (a parking or runway start) keeps them, and warnings names them "
    "(flights_at_neutral_airfield). Stored kneeboard pages of another side's flight, not shared, that the side's "
    "pilots spawning at the airbase (its warehouse's dynamic spawn) come to see are named in warnings "
    "(kneeboard_pages_now_seen).";


// The defaults quoted here (formation "line", move_formation "offroad", skill "average", heading
// 0, slope 10, terrain_check true) are written a second time in the registration, and the two have
// to agree. The limit of 200 wagons is typed out as well, while the registration takes its cap
// from railway::MOST_WAGONS, so a new cap needs this sentence changed. As an example of the
// default column, three vehicles with heading 90 stand at 0, 40 and 80 m, the later ones to the
// west of the first.
constexpr const char* kAddVehicleGroupDoc =
    "Add a new ground vehicle group, or a train, to the mission, as the Mission Editor creates one.\n\n"
    "coalition: \"blue\" or \"red\". country: a DCS country name that must exist in the mission on that "
    "coalition; a neutral country cannot own units, and set_country_coalition moves one onto a side. "
    "vehicle_type: a DCS type string such as \"M-1 Abrams\" or \"ZSU-23-4 Shilka\", listed by list_unit_types "
    "with the category \"vehicle\"; \"Train\" places a train. name: unique in the mission. "
    "position: exactly one of its four forms, as the replies give positions.\n\n"
    "clear_trees: an air-defence or radar group always clears the trees at its footprint, and false is refused for "
    "one; any other group clears only when asked with true.\n"
    "count: the number of vehicles, 1 to 99. heading: degrees, 0 north and 90 east, default 0.\n"
    "formation: \"line\", the default, is what the Mission Editor does when a group's unit count is raised, a "
    "column with each vehicle 40 m behind the one before along the heading; the editor has no other ground "
    "formation, and \"star\", \"rectangle\", \"scattered\" and \"vee\" are this server's own spacing (20 m), not "
    "DCS features. A vehicle other than the first that lands on water is moved to land as the Mission Editor "
    "moves it, and units_moved_to_land says which; the first on water is refused unless the type can be on water; "
    "both only with terrain_check on.\n"
    "move_formation: \"offroad\", the default, cuts across country and \"onroad\" makes the AI follow roads; every "
    "waypoint added afterwards keeps that action, as in the Mission Editor. DCS moves an On Road group onto its "
    "own road network when the mission runs; the server has no road network.\n"
    "skill: \"average\" (default), \"good\", \"high\", \"excellent\" or \"random\". terrain_check (default true) "
    "checks the slope at the spawn point and under every vehicle and refuses when a slope exceeds "
    "slope_threshold_deg (default 10); false skips it, and the water rules with it.\n\n"
    "Returns group_id, name, unit_ids, unit_names, lat, lon, units_moved_to_land, terrain (only with "
    "terrain_check true), tree_clear (null when no clear happened) and flags_applied. The route starts with one "
    "waypoint at the spawn position; add further waypoints with add_waypoint or set_route.\n\n"
    "A train: vehicle_type \"Train\" with wagons, its cars in order from the front, each a railway-car type that "
    "list_unit_types with the category \"train\" lists, at most 200 of them; one unit whatever its length, so count "
    "stays 1; every "
    "train in DCS's own missions leads with a locomotive. Its waypoints are all \"On Railroads\"; it starts at "
    "20 km/h as in the Mission Editor. formation, move_formation, clear_trees and the terrain check do not apply "
    "to a train. DCS puts a train on the railway nearest each waypoint when the mission runs, however far that "
    "is; the server has no railway data, so positions should be on a railway the caller knows. Afghanistan and "
    "the two Mariana Islands maps have no railway, and a train is refused there. A train's reply carries train "
    "with its wagons and this caution, and no terrain, tree_clear or units_moved_to_land.";

// The spacing adds up along both axes: with count=3 the third ship stands 1600 m south and 1600 m
// east of the first, which is why the text says that the hulls are checked one by one and not just
// the lead. The last literal opens with a space because the one before it ends in a full stop
// without a line break. The count range of 1 to 99 is told here, while the parameter itself is a
// plain integer.
constexpr const char* kAddShipGroupDoc =
    "Add a new ship group to the mission.\n\n"
    "coalition: \"blue\" or \"red\". country: a DCS country name that must exist in the mission on that "
    "coalition; a neutral country cannot own units, and set_country_coalition moves one onto a side. "
    "ship_type: a DCS type string, e.g. \"PERRY\", \"TICONDEROG\" or \"KUZNECOW\"; list_unit_types with the "
    "category \"ship\" lists the valid ids. name: unique in the mission. position: exactly one form.\n"
    "count: the number of ships, 1 to 99, each 800 m further south and east of the one before. heading: degrees, "
    "0 = north, default 0.\n"
    "terrain_check: refuses placement on dry land; every hull in the group is checked, not just the first; false "
    "overrides it, for example for a quayside berth that the 100 m terrain grid classifies as land.\n"
    "speed_knots: the speed on the first waypoint, default 0 as the Mission Editor places a ship; the next "
    "waypoint added takes the editor's 50 km/h after a stopped start; further waypoints come from add_waypoint or "
    "set_route.\n"
    "skill: \"average\" (default), \"good\", \"high\", \"excellent\" or \"random\".\n\n"
    "Returns group_id, name, unit_ids, unit_names, lat and lon, and warnings when there are any."
    " A ship put on another's point (within 10 m) is warned of with validate's sentence (shared_ship_point).";

// Much of this text explains what happens when an argument is left out, because the new unit is a
// copy of the group's last one. Skill, payload and livery therefore have null defaults in the
// registration, unlike the create tools, whose skill defaults to "average". A fixed default here
// would overwrite what the copy inherits. The rule that name goes with count 1 follows from unit
// names being unique: one name cannot serve two added units.
constexpr const char* kAddUnitToGroupDoc =
    "Append one or more units (a \"wingman\") to an EXISTING group.\n\n"
    "Mirrors the editor's one-click \"add unit\" by cloning the group's last unit verbatim (type, skill, livery, "
    "payload, radio preset blocks, frequency, heading, flags) and changing only a fresh mission-wide unit id, an "
    "incremented name and a deconflicted placement, plus an incremented callsign and tail number for aircraft; "
    "route, group-level task and group frequency are not touched. unit_type adds a unit of another type to a "
    "ground or naval group (a cruiser to a carrier group, an ammunition truck to a convoy); without it the clone "
    "behaviour holds. Plane, helicopter, vehicle and ship groups are served; static groups are not (use "
    "add_static).\n\n"
    "group_id: from list_groups or the group-creating tools. count: default 1; each unit is deconflicted against "
    "the previous one. parking_ids: pins stand numbers (crossroad_idx) for airbase aircraft, one per added unit "
    "in order; free stands are allocated otherwise; a pinned stand that is taken, invalid or named twice is an "
    "error. Each aircraft of a flight on a ship's deck holds a deck stand of its own, so a flight is not grown past "
    "the ship's number of stands, refused saying how many the deck holds; an aircraft added to one whose aircraft "
    "hold deck stands takes the lowest stand that no aircraft of its own flight holds, at the ship's point, named in "
    "allocated_parking (flights of different groups share deck stands, as in the editor's files); one added to a "
    "flight on a FARP takes the lowest free pad, one aircraft per pad, named in allocated_parking too. A plane's "
    "start and landings on a ship's deck are held to the "
    "deck's kinds. position: overrides placement for ground vehicles, ships and air-start aircraft, in the four forms; "
    "not valid for airbase aircraft, whose parking drives the position; aircraft added at a neutral airfield make it "
    "the flight's side, as a first placement there does, told in airbase_claimed (null when nothing is claimed). "
    "skill: the create tools' vocabulary, "
    "\"Client\" or \"Player\" on any aircraft. payload: pylon numbers to CLSIDs for aircraft, checked, cloned from "
    "the source when omitted. livery: the livery id; empty text reverts to the default. callsign: the display "
    "callsign name for added aircraft, for countries with western callsigns only; ignored with a warning for "
    "countries with numeric callsigns. name: valid only with count 1, refused when another unit of the mission "
    "has it. terrain_check (default true): refuses a ship on dry land and a vehicle on water, shallow water "
    "included, tested at the position each unit really lands on (a naval group spans kilometres and a trailing "
    "hull can beach while the lead floats), and an aircraft added to a flight whose start from the ground move_group "
    "holds off water and steep ground (a helicopter's, a VTOL type's, or one of a flight with no AI) where it "
    "would stand on either, as move_group refuses it; other aircraft are not surface-tested; false is the way "
    "out for a quayside berth that the 100 m terrain grid calls land. unit_type: for vehicle and ship groups only, and all count "
    "units get it. A flight is one airframe (group size limits, parking, payload and callsign numbering all "
    "assume it), and the game's own missions mix types in vehicle and ship groups but never in a flight, so "
    "unit_type on a plane or helicopter group is refused; a unit of another category cannot even be named, since "
    "a group is its category in the mission format and the type is resolved in the group's own catalogue.\n\n"
    "Returns group_id, group_category, added_unit_ids, added_unit_names, allocated_parking, positions, callsigns "
    "(aircraft), total_unit_count and warnings. Stored kneeboard pages of another side's flight, not shared, that "
    "an aircraft added to a flight a player can take (or added as Client) brings its side's pilots to see are "
    "named in warnings."
    " A ship put on another's point (within 10 m) is warned of with validate's sentence (shared_ship_point).";

// A std::string and not a plain literal like its neighbours, because route::RETIMED_DOC is spliced
// into the middle, so the re-timing rule is worded in one place. The conversion to std::string
// gives the + operator a string operand, as two literals cannot be added. The piece before the
// splice ends with a space and the piece after it starts with one, which keeps the sentences
// apart. It is built during static initialization, so RETIMED_DOC has to be usable by then.
const std::string kMoveGroupDoc =
    "Move a group to a new position, as dragging it in the Mission Editor does.\n\n"
    "The group's units move together, their formation kept, and its waypoint 0 moves with them. Its other "
    "waypoints stay where they are, as in the editor: a convoy keeps its objective, a carrier keeps its track and "
    "now sails to it from the new position. The response counts them under route_kept; modify_waypoint moves one. "
    "When rotate_to_heading is given (degrees), every unit is turned to face that heading. A plane, helicopter, "
    "vehicle or ship group with a route of two points or more is saved, as the Mission Editor saves a group that "
    "moves along a route, with every unit facing its route's first leg (the bearing from the moved waypoint 0 to "
    "waypoint 1), unless the group keeps its own headings: manualHeading true, or a start on the ground (waypoint "
    "0's action \"On Road\", \"From Ground Area\" or \"From Ground Area Hot\", or a flight's waypoint 0 of type "
    "TakeOffGround or TakeOffGroundHot). On such a group rotate_to_heading does not last: the save writes the "
    "bearing instead, and warnings names the group and that bearing.\n\n"
    "A ship or FARP takes what is linked to it. A flight that starts on the moved carrier or FARP pad, or lands on "
    "it, is linked to it: its aircraft and those waypoints move with it, and only those; its racetracks, IPs and "
    "targets stay where they are. The response counts the flights under linked_flights_moved and names those "
    "whose place or arrival times changed under linked_flights ({group_id, name}). " + std::string(route::RETIMED_DOC) +
    " A move that changes a route's first leg (a ship or convoy moved, its later points kept) re-times its later "
    "points, and those of the flights linked to it. A static standing on the moved ship's deck goes "
    "with it and stays tied to it, turned with the ship when rotate_to_heading turns it; linked_statics_moved "
    "lists those whose place or heading changed as the save writes them, none at the ship's own place and heading. "
    "A ship that moves along a route is turned at the save to face its first leg; when the move turns that leg, "
    "warnings says by how much and names the statics that turn with it. A static moved on its own off a ship's deck is untied from it. "
    "A flight moved onto another's point in the air (within 5 m and 50 m of altitude) is warned of with validate's "
    "sentence."
    " A ship put on another's point (within 10 m) is warned of with validate's sentence (shared_ship_point).\n\n"
    "A FARP moves with its working set. Moving a FARP pad also moves every group on the pad's side, vehicles and "
    "statics, that lies entirely within 150 m of the pad centre, by the same offset, because the game serves a FARP "
    "only from units inside that radius. They are listed in moved_with_farp, which is empty for any other group. A "
    "group partly outside the radius, another FARP pad and the other side's units stay where they are.\n\n"
    "A flight that starts at an airfield, or on a ship or pad, is not moved by position: its position is its stand, "
    "runway or deck. It is refused, naming where it starts; to start it somewhere else, name the new place with "
    "modify_waypoint on waypoint 0 (airdrome_id, or pad_group_id). A flight that starts in the air or from the "
    "ground moves to the position given; so does a formation follower, whose waypoint 0 is a Turning Point linked "
    "to the aircraft it flies with, keeping that link.\n\n"
    "Refused, with nothing moved, where the editor would not place the group: a ship on land, a vehicle in water, "
    "a static on the side of the shore it does not stand on (as add_static holds it, what the file says of it first; "
    "one linked to a unit is not checked while it stays there, and one the file stands on the other side of the "
    "shore may go to either), or a ground start on steep or wet ground, and where anything it would carry (the group's units, a flight, a "
    "static, a FARP's working set, a tree-clear zone) would have no place on the map's globe. The surface is "
    "checked by the map's terrain pack or, without one, its shipped shoreline, which predates land reclaimed since "
    "(new quays, artificial islands); terrain_check=false (default true) moves the group all the same, unchecked. "
    "Each unit keeps its offset from the group's first unit, which is written where it is asked however far off "
    "the map the group stood. Warnings "
    "names each unit moved within 500 m of the shoreline, none put back on its own spot.";

// The tool's description, its figures read from the clone's step and the air clearance.
const std::string& clone_group_doc() {
  // Built on the first call and kept for the life of the process, so the step and clearance
  // figures are read when the tools are registered and not during static initialization. The
  // leading empty std::string turns the chain into string concatenation. CLONE_STEP_M is printed
  // in two places from the same constant, without decimals, so a step with a fraction would be
  // shown rounded; changing the constant updates both sentences.
  static const std::string doc = std::string() +
    "Duplicate a group the way the Mission Editor's copy and paste does.\n\n"
    "What the clone gets, as the editor's paste gives it:\n"
    "- new group and unit ids, and names: the source's name with its trailing -N replaced by the first free -N "
    "(\"Aerial-1\" becomes \"Aerial-2\"), units named \"<group>-1\", \"<group>-2\" and so on; new_name overrides "
    "the group's name;\n"
    "- aircraft: new tail numbers and callsigns, a Player slot becomes a Client slot, and the datalink, "
    "voice-callsign and IFF ids derived again;\n"
    "- message subtitles and sounds get their own dictionary and resource keys, EPLRS a new id, and a task naming a "
    "unit of the source group names the unit at the same place in the clone;\n"
    "- a flight starting at an airfield, on a FARP pad or on a ship's deck has its first waypoint placed again as "
    "the paste places it (the ground's height there, and 150 km/h for a helicopter or 500 km/h for a plane), not a "
    "changed altitude or speed copied from the source; its landings keep theirs;\n"
    "- a warehouse static or a heliport gets a warehouse of its own with the editor's default (everything "
    "unlimited, no suppliers), not its source's warehouse settings; set_warehouse_properties changes it;\n"
    "- a FARP or heliport keeps its source's frequency and callsign, unchanged, as the paste leaves them, and "
    "warnings says so;\n"
    "- a copy of a static on a ship's deck given offset_position is not tied to the ship (the game would put it "
    "back on the deck, on top of its source); given none, it stays tied at its source's place on the deck; "
    "warnings says which;\n"
    "- a ship is copied alone: the statics tied to its deck and the flights that start or land on it stay with the "
    "source, and warnings names them.\n\n"
    "Where the clone goes:\n"
    "- a flight parked at an airfield takes free stands that fit at the same airfield, refused when there are too "
    "few; a runway start stays on its runway; a carrier-deck or FARP-pad start stays on its ship or pad, each "
    "aircraft of a deck start on its source's deck stand (flights of different groups share deck stands in the "
    "editor's files), named under allocated_parking, a flight larger than the deck's stands refused; these cannot "
    "take offset_position; a neutral airfield becomes the flight's side, as a first placement there makes "
    "it (airbase_claimed);\n"
    "- anything else: offset_position places the lead unit there, or the clone goes " +
    pyfmt::format_f(paste::CLONE_STEP_M, 0) + " m east of the source (the game's map y axis points east); a copy of "
    "a flight in the air steps on " + pyfmt::format_f(paste::CLONE_STEP_M, 0) + " m at a time until no aircraft "
    "starting in the air stands within " + air_clearance::clearance_words() + " of altitude of it, so that no two "
    "spawn on one point, and "
    "warnings says where it went; a formation follower (waypoint 0 a Turning Point linked to the aircraft it "
    "flies with) starts in the air, and its clone keeps the link and its follow tasks, and warnings names them;\n"
    "- a plane's landings on a ship's deck are held to the deck's kinds as its start is: a copy of a flight landing "
    "on a deck its type cannot use is refused, nothing cloned;\n"
    "- the clone is refused, nothing changed, when a ship would be on land, a vehicle in water, a static on the "
    "side of the shore it does not stand on (as add_static holds it, what the file says of it first; one the file "
    "stands on the other side of the shore may go to either), or a ground-starting helicopter on steep or wet "
    "ground; a copy given no place is checked where it lands, as one given offset_position is, by the map's terrain "
    "pack or, without one, its shipped shoreline, which predates land reclaimed since (new quays, artificial "
    "islands): terrain_check=false (default true) places the copy all the same, unchecked. Each unit keeps its "
    "offset from the first, which is written where it is put however far off the map its source stood.\n\n"
    "A flight on a FARP takes free pads of its own, one aircraft per pad, numbered as the editor numbers them; it "
    "is refused, nothing cloned, when the FARP has too few free pads.\n\n"
    "The result holds group_id, name, coalition, category and unit_ids, plus parking for a parked flight, "
    "allocated_parking for a deck start (the deck stands) or a FARP start (the pads taken), start for "
    "an anchored one, tree_clear (the zone that clears the trees of an air-defence group or a FARP pad, else null), and warnings when "
    "something could not be done as the editor does it, when a copied heliport shares its source's radio, when a "
    "copied ship leaves statics or flights behind, or when a copied tanker or AWACS shares a TACAN channel with "
    "another support aircraft (validate's sentence)."
    " A ship put on another's point (within 10 m) is warned of with validate's sentence (shared_ship_point).";
  // The reference points at the static string, so the c_str() pointer taken from it during
  // registration stays valid after this function returns.
  return doc;
}

// Shorthand for a parameter that may be null. It goes with a null default in the registrations
// below, so that leaving an argument out and sending null explicitly both fit the declared type.
// The type is taken by value and moved on, which spares a copy when the caller passes a temporary.
mcp::Type opt(mcp::Type t) { return mcp::types::optional(std::move(t)); }

// Registers one tool whose handler looks its session up in the pool on each call.
void add(mcp::Server& server, SessionManager& pool, const char* name, const char* doc, std::vector<mcp::Field> params,
         json (*tool)(Session&, const json&)) {
  // The handler outlives this call, so what it captures matters: the pool is held by reference and
  // must live as long as the server can run the tool, while the function pointer is copied. The
  // tools registered this way share one signature, a session and the argument object, and keep no
  // state of their own here.
  server.add_tool(name, doc, std::move(params), mcp::types::dict(), [&pool, tool](json& p) -> json {
    // session_id is read without a check, so a parameter list given to this helper has to include
    // session_param(). The lookup happens before the tool runs; if it throws, the tool is not
    // entered and the mission is untouched.
    Session& session = pool.get(p["session_id"].get<std::string>());
    return tool(session, p);
  });
}

// One definition of the session argument, so its name matches the key that both handler wrappers
// read. Renaming it here alone would leave them looking for a key that the schema no longer
// requires.
mcp::Field session_param() { return mcp::required("session_id", mcp::types::text()); }

// Registers one tool that also takes the livery comparison made once for the writing set.
void add_with_livery(mcp::Server& server, SessionManager& pool, const char* name, std::string doc,
                     std::vector<mcp::Field> params, std::shared_ptr<const LiveryCheck> check,
                     json (*tool)(Session&, const json&, const LiveryCheck&)) {
  // The shared_ptr is captured by value, so the comparison lives as long as any handler that uses
  // it, even after the registering function has returned and dropped its own pointer. It points to
  // a const object, so neither tool can replace the check under the other. The description arrives
  // as a std::string by value and is moved into the server, unlike the plain pointer that the
  // other helper passes along.
  server.add_tool(name, std::move(doc), std::move(params), mcp::types::dict(), [&pool, check, tool](json& p) -> json {
    Session& session = pool.get(p["session_id"].get<std::string>());
    return tool(session, p, *check);
  });
}

}  // namespace

// Builds the optional list of stand numbers, null when the caller pins none. One constant feeds
// both the list type and the at_most argument, so the two statements of the limit cannot drift
// apart. The closing words are passed in by the tool, since what was left undone differs:
// add_unit_to_group gives "Nothing was added." It stands outside the unnamed namespace, so other
// source files can link to it.
mcp::Field parking_ids_param(std::string_view end) {
  constexpr std::size_t kMostStands = 99;
  return mcp::with_default("parking_ids",
                           opt(list_at_most(mcp::types::integer(), kMostStands, "parking_ids", "stands", end)), nullptr,
                           at_most(kMostStands, "stands"));
}

// Adds the tools in the order that the numbered comments follow; inserting one in the middle
// shifts the numbers after it. Both arguments are used by reference, and the handlers keep the
// reference to the pool, so the pool must outlive the registered tools. The livery comparison is
// made here once, before the first tool that needs it, and then handed to two registrations.
void register_tools(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  // 1: delete_group.
  register_delete_group(server, pool);
  // rotate_to_heading defaults to null and not 0, because 0 is a real heading: null leaves the
  // units as they face, while 0 turns them north. terrain_check is a plain boolean with a default
  // of true, so skipping the surface check takes an explicit false. The description pointer comes
  // from a string with static storage and stays valid.
  add(server, pool, "move_group", kMoveGroupDoc.c_str(),
      {session_param(), mcp::required("group_id", integer()), mcp::required("position", models::PositionType()),
       mcp::with_default("rotate_to_heading", opt(number()), nullptr),
       mcp::with_default("terrain_check", boolean(), true)},
      &move_group);
  // The null defaults select the editor's behaviour: without new_name the next free -N is used, so
  // "Aerial-1" gives "Aerial-2", and without offset_position the clone's place is worked out from
  // how its source starts. The description is built by this call if nothing has asked for it
  // earlier.
  add(server, pool, "clone_group", clone_group_doc().c_str(),
      {session_param(), mcp::required("group_id", integer()), mcp::with_default("new_name", opt(models::NameType()), nullptr),
       mcp::with_default("offset_position", opt(models::PositionType()), nullptr),
       mcp::with_default("terrain_check", boolean(), true)},
      &clone_group);
  // 4-6: set_payload, replace_payload, clear_payload.
  payload::register_tools(server, pool);
  // The livery check shared by set_livery and modify_unit is made here.
  auto livery_check = std::make_shared<const LiveryCheck>(make_livery_not_installed());
  // 7: set_livery.
  add_with_livery(server, pool, "set_livery", set_livery_doc(),
                  {session_param(), mcp::required("unit_id", integer()),
                   mcp::required("livery_name", models::KeptText("A livery"))},
                  livery_check, &set_livery);
  // Null stands for "leave this field alone", which keeps it distinct from empty text, a value
  // that the text type can also carry. A call with blue_task alone reaches the handler with the
  // other two null.
  add(server, pool, "set_briefing", kSetBriefingDoc,
      {session_param(), mcp::with_default("description", opt(text()), nullptr),
       mcp::with_default("blue_task", opt(text()), nullptr), mcp::with_default("red_task", opt(text()), nullptr)},
      &set_briefing);
  // Both arguments are required plain text. The types do not narrow coalition to its three words
  // or country to known names, so an unknown value such as "green" has to be dealt with in the
  // handler.
  add(server, pool, "set_country_coalition", kSetCountryCoalitionDoc,
      {session_param(), mcp::required("country", text()), mcp::required("coalition", text())},
      &set_country_coalition);
  // Six independent integers, so the types cannot rule out a combination such as day 31 with month
  // 2; that needs the handler, which alone knows the date already stored in the mission. A call
  // with month=2 only may hit this too, when the stored day is 31.
  add(server, pool, "set_start_time", kSetStartTimeDoc,
      {session_param(), mcp::with_default("hour", opt(integer()), nullptr),
       mcp::with_default("minute", opt(integer()), nullptr), mcp::with_default("second", opt(integer()), nullptr),
       mcp::with_default("year", opt(integer()), nullptr), mcp::with_default("month", opt(integer()), nullptr),
       mcp::with_default("day", opt(integer()), nullptr)},
      &set_start_time);
  // Wind speeds and temperature are numbers and may have fractions, while directions, visibility
  // and dust density are integers. Null is the default throughout because 0 is meaningful for
  // several of them: direction 0 is north and speed 0 is calm. fog and dust are nullable for the
  // same reason, as false is a request in its own right and not the absence of one.
  add(server, pool, "set_weather", kSetWeatherDoc,
      {session_param(), mcp::with_default("preset", opt(text()), nullptr),
       mcp::with_default("visibility_m", opt(integer()), nullptr),
       mcp::with_default("wind_ground_speed_ms", opt(number()), nullptr),
       mcp::with_default("wind_ground_dir", opt(integer()), nullptr),
       mcp::with_default("wind_2000_speed_ms", opt(number()), nullptr),
       mcp::with_default("wind_2000_dir", opt(integer()), nullptr),
       mcp::with_default("wind_8000_speed_ms", opt(number()), nullptr),
       mcp::with_default("wind_8000_dir", opt(integer()), nullptr),
       mcp::with_default("temperature_c", opt(number()), nullptr), mcp::with_default("fog", opt(boolean()), nullptr),
       mcp::with_default("fog_visibility_m", opt(integer()), nullptr),
       mcp::with_default("dust", opt(boolean()), nullptr), mcp::with_default("dust_density", opt(integer()), nullptr)},
      &set_weather);
  // 12-15: add_vehicle_group, add_ship_group, add_unit_to_group, modify_group.
  const auto position = [](const char* n) { return mcp::required(n, models::PositionType()); };
  // Gives a flag three states: null when the caller did not say, true and false. clear_trees shows
  // why this matters: for an air-defence group, leaving it out clears the trees, while an explicit
  // false is refused. With a default of false the handler could not tell the two apart. In
  // modify_group, null likewise marks a flag that the caller did not mention.
  const auto opt_flag = [](const char* n) { return mcp::with_default(n, opt(boolean()), nullptr); };
  // The defaults describe a single vehicle, so a call with the required arguments alone places one
  // unit facing north with the slope checked against 10 degrees. wagons is null for ordinary
  // groups and carries the cars of a train in order; its length is capped by railway::MOST_WAGONS,
  // with railway::too_many_wagons passed along for a list over the cap. The threshold has a
  // meaning only while terrain_check is true.
  add(server, pool, "add_vehicle_group", kAddVehicleGroupDoc,
      {session_param(), mcp::required("coalition", text()), mcp::required("country", text()),
       mcp::required("vehicle_type", text()), mcp::required("name", models::NameType()), position("position"),
       opt_flag("clear_trees"), mcp::with_default("count", integer(), 1), mcp::with_default("heading", integer(), 0),
       mcp::with_default("formation", text(), "line"), mcp::with_default("move_formation", text(), "offroad"),
       mcp::with_default("skill", text(), "average"), mcp::with_default("terrain_check", boolean(), true),
       mcp::with_default("slope_threshold_deg", number(), 10.0), opt_flag("hidden"), opt_flag("hidden_on_planner"),
       opt_flag("hidden_on_mfd"), opt_flag("late_activation"),
       mcp::with_default("wagons", opt(list(text(), railway::MOST_WAGONS, railway::too_many_wagons)), nullptr)},
      &add_vehicle_group);
  // speed_knots is a number with the default 0.0, so a fraction of a knot can be given and an
  // omitted value leaves the ship stopped at its first waypoint. There is no clear_trees or slope
  // threshold as for vehicles, since the terrain check here asks for water and not for level
  // ground.
  add(server, pool, "add_ship_group", kAddShipGroupDoc,
      {session_param(), mcp::required("coalition", text()), mcp::required("country", text()),
       mcp::required("ship_type", text()), mcp::required("name", models::NameType()), position("position"),
       mcp::with_default("count", integer(), 1), mcp::with_default("heading", integer(), 0),
       mcp::with_default("speed_knots", number(), 0.0), mcp::with_default("skill", text(), "average"),
       mcp::with_default("terrain_check", boolean(), true), opt_flag("hidden"), opt_flag("hidden_on_planner"),
       opt_flag("hidden_on_mfd"), opt_flag("late_activation")},
      &add_ship_group);
  // The count of 1 and the null defaults together mean "one more like the last unit". payload maps
  // text to text because JSON object keys are strings: pylon 3 arrives as the key "3" with its
  // CLSID as the value. parking_ids can hold up to 99 entries whatever count says, so matching the
  // two lengths is not something these types can do. unit_type is accepted for any group here; the
  // refusal for flights depends on the group found by its id.
  add(server, pool, "add_unit_to_group", kAddUnitToGroupDoc,
      {session_param(), mcp::required("group_id", integer()), mcp::with_default("count", integer(), 1),
       parking_ids_param("Nothing was added."), mcp::with_default("position", opt(models::PositionType()), nullptr),
       mcp::with_default("skill", opt(text()), nullptr),
       mcp::with_default("payload", opt(dict(text())), nullptr),
       mcp::with_default("livery", opt(models::KeptText("A livery")), nullptr),
       mcp::with_default("callsign", opt(models::KeptText("A callsign")), nullptr),
       mcp::with_default("name", opt(models::NameType()), nullptr),
       mcp::with_default("unit_type", opt(text()), nullptr), mcp::with_default("terrain_check", boolean(), true)},
      &add_unit_to_group);
  // 15: modify_group.
  add(server, pool, "modify_group", modify_group_doc(),
      {session_param(), mcp::required("group_id", integer()), mcp::with_default("name", opt(models::NameType()), nullptr),
       opt_flag("hidden"), opt_flag("late_activation"), mcp::with_default("frequency", opt(number()), nullptr),
       mcp::with_default("modulation", opt(integer()), nullptr),
       mcp::with_default("start_time", opt(integer()), nullptr), opt_flag("hidden_on_planner"),
       opt_flag("hidden_on_mfd"), opt_flag("uncontrolled")},
      &modify_group);
  // Both arguments are required, so there is no call that merely reads the owner; the description
  // sends the caller to list_airfields for that and for the id.
  add(server, pool, "set_airbase_coalition", kSetAirbaseCoalitionDoc,
      {session_param(), mcp::required("airdrome_id", integer()), mcp::required("coalition", text())},
      &set_airbase_coalition);
  // 17: modify_unit (its description's airframe sentence made when the table is first published, beside the
  // other descriptions made then, since it reads every aircraft row); 18: set_group_callsign.
  server.add_prepared_step([](const mcp::Server& s) -> mcp::Server::PublishStep {
    // The step is added before modify_unit itself, which works because the body runs at publishing
    // and not here. If the tool is not registered by then, the null step skips the work, and the
    // aircraft table is not read for a description that nobody would see.
    if (!s.registered("modify_unit")) return nullptr;
    // The work is split in two. The capture computes the sentence while the outer function runs,
    // with read access to the server; the returned function then changes the description and is
    // the part that takes a mutable server. It finds the tool again by name instead of holding a
    // pointer from the earlier check, and does nothing if the tool is gone.
    return [sentence = airframe_tops_not_held_text()](mcp::Server& s) {
      if (mcp::Tool* tool = s.find_tool("modify_unit"))
        tool->description = _with_airframe_tops_not_held(tool->description, sentence);
    };
  });
  // Registered with its base description; the airframe sentence is merged in by the step above
  // when the server publishes. onboard_num accepts text or an integer because the two differ: the
  // text "007" keeps its leading zeros, while the integer 7 has none to keep. The other fields
  // default to null, so a call with fuel alone leaves the rest unmentioned. livery_id uses the
  // same text type and the same livery comparison as set_livery, so both tools judge a livery
  // alike.
  add_with_livery(server, pool, "modify_unit", modify_unit_doc(),
                  {session_param(), mcp::required("unit_id", integer()),
                   mcp::with_default("fuel", opt(number()), nullptr), mcp::with_default("flare", opt(integer()), nullptr),
                   mcp::with_default("chaff", opt(integer()), nullptr), mcp::with_default("gun", opt(integer()), nullptr),
                   mcp::with_default("ammo_type", opt(integer()), nullptr),
                   mcp::with_default("skill", opt(text()), nullptr),
                   mcp::with_default("livery_id", opt(models::KeptText("A livery")), nullptr),
                   mcp::with_default("name", opt(models::NameType()), nullptr), mcp::with_default("heading", opt(integer()), nullptr),
                   mcp::with_default("onboard_num", opt(union_of({text(), integer()})), nullptr)},
                  livery_check, &modify_unit);
  // flight and first_unit start at 1 and not at null, so a call with just a group and a name asks
  // for flight 1 with numbering from 1. It does not mean "keep the present numbers": a caller who
  // wants another flight number has to send it.
  add(server, pool, "set_group_callsign", set_group_callsign_doc(),
      {session_param(), mcp::required("group_id", integer()), mcp::required("name", text()),
       mcp::with_default("flight", integer(), 1), mcp::with_default("first_unit", integer(), 1)},
      &set_group_callsign);
}

}  // namespace wendral::tools::write
