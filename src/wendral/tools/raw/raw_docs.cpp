// What get_raw_lua and set_raw_lua tell the caller in their descriptions.
#include "wendral/tools/raw/raw.h"

namespace wendral::tools::raw {

// Hands back one string literal that the language joins from the adjacent quoted pieces, so the
// pointer stays valid for the whole run and nobody frees it. Nothing is put between the pieces: a
// piece whose text goes on in the next must end with its own space, or two words run together at
// the seam, and "\n\n" is what parts the paragraphs. The text is what a caller plans its reads by,
// such as 'country[1]' for a number key, so a change in what a read returns or refuses has to be
// carried into this wording by hand.
const char* get_raw_lua_doc() {
  return
      "Read any value of the mission table by a dotted path.\n\n"
      "Examples: 'coalition.blue.country[1].plane.group[1]' (a plane group of a coalition's country), "
      "'weather.clouds.density', or a whole section such as 'forcedOptions'. The value comes back unchanged "
      "(a table, a list or a scalar); a value that is zero, false, an empty text or an empty table is returned "
      "like any other. The table read is the one save_miz would write from the mission as it is now. A failure "
      "names the full path, the failing component and the kind of failure; for the common error of index 0 it "
      "hints that DCS tables are indexed from 1, and for a number key written after a dot ('country.1') it names the "
      "index form that reaches it ('country[1]'). On an opened file holding a trigger or goal entry whose condition, "
      "action or rule the installed Mission Editor does not define, the entry is shown as the file holds it (its "
      "compiled string the file's own, or left out when the file has none), and a read under trig, trigrules, goals "
      "or result then returns the value together with 'warnings' naming each such entry. So does such a read when "
      "save_miz will remove an entry the table shows, as the Mission Editor does (a condition, action or goal rule "
      "naming a zone, group or unit that is not in the mission, a trigger left without actions): each is named with "
      "why.";
}

// The numbers here are typed out again from the rules in typed_ranges.cpp, and nothing ties the
// two together, so a limit moved there has to be moved here too. Both ends count as inside: a
// cloud base of 5000 passes editor_files_range(0, 5000) and 5001 is refused. The 0.0001 degree is
// EDITORS_DEGREE_HAIR: a wind direction of 358.99996309649998 is 0.000037 from 359, so it is
// checked as 359. The ranges are applied to values the write changes, so an odd value already in
// the file does not block a write beside it.
const char* set_raw_lua_doc() {
  return
      "Write one value of the mission table by a dotted path, within five sections: weather (clouds, wind, fog, "
      "visibility, dust and the rest of the weather), forcedOptions (the options the mission enforces: cockpit "
      "indicators, G-effects and the like), triggers (the trigger zones, under 'zones'), groundControl (the "
      "ground control roles) and goals (the mission goals). Examples: 'weather.enable_fog', "
      "'weather.clouds.density', 'forcedOptions.cockpitStatusGreenMessages'.\n\n"
      "Everything under coalition belongs to the typed tools (listing groups, moving a group, setting a payload "
      "and so on); date, start time and map are not exposed here. Values are JSON-typed, and a text is read as "
      "JSON first, so '5' is written as the number and 'true' as the boolean. null, or the text 'null', writes "
      "the key as nil, which the game reads as no key at all, not as an empty or zero value; "
      "weather.halo.preset and forcedOptions.labels cannot be held as nil, so null is refused there and nothing is "
      "written. A JSON list is written as the table the saved file holds, keyed from 1 as every DCS table is, so [1] "
      "names its first entry before a save and after it, and index 0 of a table keyed from 1 is refused. A list keyed "
      "1 to n stays so: [n+1] adds an entry at its end, an index past that or below 1 is refused, and null at an entry "
      "removes it, the entries after it moving down by one. A zone the write changes is held to the zone tools' rules: "
      "its name is not empty, holds at most 1000 characters and no control or invisible character, and no other zone "
      "has it; its radius is 5 to 10000000 m; hidden is true or false; it stands on the globe of the mission's map; a "
      "four-point zone's corners neither cross nor enclose no area; its shape's kind stays; no other zone has its "
      "zoneId; its colour is {1: r, 2: g, 3: b, 4: a} of numbers from 0 to 1; its properties are a list of tables of "
      "a key and a value, each a text, as modify_zone writes them; and it holds only the keys a zone holds. A field a "
      "typed tool writes is held to that tool's range or rule and refused in its words (the weather's visibility, winds, "
      "fog visibility, dust density and cloud preset as set_weather takes them, a wind's direction within 0.0001 degree "
      "of a whole one, as the editor writes it; the temperature within the range set_weather sets it to; the QNH from "
      "720 to 790 mmHg, the cloud base from 0 to 5000 m, the cloud density from 0 to 10, iprecptns from 0 to 4, the "
      "cloud thickness from 0 to 2000 m, atmosphere_type from 0 to 1, groundTurbulence from 0 to 60, the fog thickness "
      "from 0 to 1000 m, type_weather 0, 1 or 2 and the halo preset 'auto' or 'off', as the Mission Editor's saved "
      "missions and the game's weather presets hold them; a zone's heading a finite angle within one turn, in radians "
      "as the file stores it, and its zoneId 1 or more; the enforced "
      "options as set_mission_options stores them; the ground control roles' counts as whole numbers from 0 to 100; a "
      "goal's score, its comment of at most 1000 characters, its rules' fields and only the keys a goal holds as "
      "add_goal writes them), and dust is not switched on "
      "beside fog, read from fog2 or the old switch as the game reads it. When the values a reply echoes (the earlier "
      "value and the one written) are too long for "
      "it, their longest tables, lists or texts come back as the first 256 bytes of their JSON text, each marked where it is cut; the write itself is "
      "whole. The section is reloaded and read back: a write that did not take effect is "
      "reported in 'warning', and a path, or a key inside a table value, that the section does not keep is "
      "refused, leaving the section as it was. A value of another kind than the section holds at that key is "
      "refused by the section's loader. A write that leaves a trigger or goal naming a zone that is gone says so "
      "in 'warning', listing each. Errors name the full path, the failing component and the kind of "
      "failure; a value the section's loader rejects is reported with the error's type name, its message and "
      "its trace.\n\n"
      "On an opened file holding a trigger or goal entry the installed Mission Editor does not define, a write "
      "under goals is refused, naming the entry, when the entry has no compiled Lua of its own, and is made when "
      "it has, except that a write to such a goal entry itself is refused; a write to any other section is made "
      "as on any other file.";
}

}  // namespace wendral::tools::raw
