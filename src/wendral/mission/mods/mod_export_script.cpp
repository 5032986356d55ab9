// The mod export hook's text and its installation. The file is written under a temporary name in the hook
// folder (one the game does not load) and renamed into place, so a failed write never leaves half a hook.
#include "wendral/mission/mods/mod_export_script.h"

#include <filesystem>
#include <fstream>

#include "wendral/install/dcs_paths.h"
#include "wendral/mission/mods/mod_support.h"

namespace wendral::mod_export_script {

namespace fs = std::filesystem;

// Installs and removes a one-shot Lua hook that makes DCS describe the user's mods as JSON. The
// Lua text runs inside the game: it first collects the plugins whose folder lies under the Saved
// Games root, then keeps only aircraft and units whose _origin is one of them. Order matters
// there, because the aircraft pass gathers the CLSIDs that the weapons section looks up, and the
// unit pass fills the type set that the country section filters by. On the C++ side both entry
// points resolve the profile folder first, then act on the same hook path, so removal finds what
// installation wrote.
const char* const SCRIPT = R"LUA(-- This file was written by wendral's install_mod_export tool.
-- Once, when DCS reaches its main menu, it writes what DCS knows about your community mods (the plugins
-- under your Saved Games folder) to wendral\mod-export.json, so that wendral can build missions with them;
-- then it deletes itself. It registers no callbacks and runs nothing later.
-- It only reads: it changes no database, no setting, nothing in the DCS installation, and uses no network.
-- Every step is guarded; a failure is one line in the DCS log beginning "wendral-export:" and nothing else.
-- You can remove it without starting DCS by deleting this file, or by asking wendral (remove_mod_export).
-- wendral rev 6 export script.

local SCRIPT_REV = 6
local INSTALL_NAME = "wendral_mod_export.lua"
local MAX_DEPTH = 6

local function say(msg)
  local ok = pcall(function()
    local level = log.INFO or 2
    log.write("wendral-export", level, msg)
  end)
  if not ok then pcall(print, "wendral-export: " .. tostring(msg)) end
end

local function norm(p)
  p = string.gsub(tostring(p or ""), "\\", "/")
  p = string.gsub(p, "/+$", "")
  return string.lower(p)
end

local function esc(s)
  s = string.gsub(s, '[%c"\\]', function(c)
    if c == '"' then return '\\"' end
    if c == "\\" then return "\\\\" end
    if c == "\n" then return "\\n" end
    if c == "\r" then return "\\r" end
    if c == "\t" then return "\\t" end
    return string.format("\\u%04x", string.byte(c))
  end)
  return '"' .. s .. '"'
end

local function numstr(v)
  if type(v) ~= "number" or v ~= v or v == math.huge or v == -math.huge then return "null" end
  return string.format("%.17g", v)
end

local function skip_kind(v)
  local t = type(v)
  return t == "function" or t == "userdata" or t == "thread"
end

local function conv(v, depth, seen)
  local t = type(v)
  if v == nil then return "null" end
  if t == "string" then return esc(v) end
  if t == "number" then return numstr(v) end
  if t == "boolean" then return tostring(v) end
  if t ~= "table" then return "null" end
  depth = depth or 0
  seen = seen or {}
  if depth > MAX_DEPTH or seen[v] then return "null" end
  seen[v] = true
  local all_numbers = true
  for k in pairs(v) do
    if type(k) ~= "number" then all_numbers = false break end
  end
  local parts = {}
  if all_numbers then
    for i = 1, #v do parts[#parts + 1] = conv(v[i], depth + 1, seen) end
    seen[v] = nil
    return "[" .. table.concat(parts, ",") .. "]"
  end
  for k, x in pairs(v) do
    if not skip_kind(x) then parts[#parts + 1] = esc(tostring(k)) .. ":" .. conv(x, depth + 1, seen) end
  end
  seen[v] = nil
  return "{" .. table.concat(parts, ",") .. "}"
end

local function obj(pairs_list)
  local parts = {}
  for _, kv in ipairs(pairs_list) do parts[#parts + 1] = esc(kv[1]) .. ":" .. kv[2] end
  return "{" .. table.concat(parts, ",") .. "}"
end

local function list(items, indent)
  if #items == 0 then return "[]" end
  return "[\n" .. indent .. table.concat(items, ",\n" .. indent) .. "\n  ]"
end

local DEF_KEYS = {"HumanCockpit", "M_empty", "M_nominal", "M_max", "M_fuel_max", "height", "wing_span", "length",
  "passivCounterm", "ammo_type", "EPLRS", "singleInFlight", "maxGroupSize", "HumanRadio", "AddPropAircraft",
  "panelRadio", "attribute", "LandRWCategories", "TakeOffRWCategories", "rotor_diameter", "V_opt", "V_max",
  "Countries", "DisplayName", "Name"}
local GATE_KEYS = {"Name", "DisplayName", "category", "attribute", "EPLRS", "TACAN", "TACAN_AA",
  "TACAN_def_channel", "ICLS", "RSBN", "PRMG", "EWR"}

local function truth(v) return (v and true or false) end

local function export()
  local lfs = require("lfs")
  local writedir = lfs.writedir()
  local root = norm(writedir) .. "/"
  local folder = writedir .. "wendral"
  if not lfs.attributes(folder) then lfs.mkdir(folder) end
  local path = folder .. "\\mod-export.json"

  local db = me_db
  if type(db) ~= "table" then
    local ok, m = pcall(require, "me_db_api")
    if ok and type(m) == "table" then db = m end
  end
  if type(db) ~= "table" then
    say("me_db not reachable from this state -- nothing written")
    return
  end

  local mods, plugin_rows = {}, {}
  if type(plugins) == "table" then
    for _, p in pairs(plugins) do
      if type(p) == "table" and p.id and p.dirName and string.sub(norm(p.dirName), 1, #root) == root then
        local id = tostring(p.id)
        mods[id] = true
        plugin_rows[#plugin_rows + 1] = obj({{"key", esc(id)}, {"fields", obj({
          {"id", esc(id)}, {"version", conv(p.version)}, {"type", conv(p.type)},
          {"displayName", conv(p.displayName)}, {"dirName", conv(p.dirName)},
          {"developerName", conv(p.developerName)}, {"state", conv(p.state)}, {"applied", conv(p.applied)}})},
          {"table_fields", "[]"}})
      end
    end
  end

  local carried, carried_order = {}, {}
  local aircraft_rows = {}
  local function aircraft(tbl, category)
    if type(tbl) ~= "table" then return end
    for name, def in pairs(tbl) do
      if type(def) == "table" and def._origin and mods[tostring(def._origin)] then
        local ok, err = pcall(function()
          local pylons, noted = {}, {}
          for i, py in ipairs(def.Pylons or {}) do
            local launchers = {}
            for _, l in ipairs(type(py) == "table" and py.Launchers or {}) do
              if type(l) == "table" and l.CLSID then
                launchers[#launchers + 1] = obj({{"CLSID", conv(l.CLSID)}, {"required", conv(l.required)},
                  {"forbidden", conv(l.forbidden)}})
                noted[#noted + 1] = tostring(l.CLSID)
              end
            end
            pylons[#pylons + 1] = obj({{"index", tostring(i)}, {"number", numstr(py.Number)},
              {"launchers", "[" .. table.concat(launchers, ",") .. "]"}})
          end
          local task_ids, tasks = {}, {}
          for _, t in ipairs(def.Tasks or {}) do
            if type(t) == "table" and t.Name then
              task_ids[#task_ids + 1] = obj({{"name", conv(t.Name)}, {"id", numstr(t.WorldID)}})
              tasks[#tasks + 1] = conv(t.Name)
            end
          end
          local radios = {}
          for i, r in ipairs(type(def.panelRadio) == "table" and def.panelRadio or {}) do
            local n = 0
            if type(r) == "table" and type(r.channels) == "table" then n = #r.channels end
            radios[#radios + 1] = obj({{"index", tostring(i)}, {"name", conv(type(r) == "table" and r.name or nil)},
              {"range", conv(type(r) == "table" and r.range or nil)}, {"channels", tostring(n)}})
          end
          local tanker = false
          if type(def.attribute) == "table" then
            local done = false
            if type(findAttribute) == "function" then
              local fok, res = pcall(findAttribute, def.attribute, "Tankers")
              if fok then tanker, done = (res == true), true end
            end
            if not done then
              for _, a in pairs(def.attribute) do if a == "Tankers" then tanker = true end end
            end
          end
          local definition = {}
          for _, k in ipairs(DEF_KEYS) do
            if def[k] ~= nil then definition[#definition + 1] = {k, conv(def[k])} end
          end
          local row = obj({{"type", esc(tostring(name))}, {"category", esc(category)},
            {"origin", esc(tostring(def._origin))}, {"MaxSpeed", numstr(def.MaxSpeed)},
            {"max_velocity", numstr(def.max_velocity)}, {"V_max_h", numstr(def.V_max_h)},
            {"TACAN", tostring(def.TACAN == true)}, {"TACAN_AA", tostring(def.TACAN_AA == true)},
            {"tanker", tostring(tanker)}, {"livery_entry", conv(def.livery_entry)},
            {"default_task", conv(type(def.DefaultTask) == "table" and def.DefaultTask.Name or nil)},
            {"task_ids", "[" .. table.concat(task_ids, ",") .. "]"}, {"tasks", "[" .. table.concat(tasks, ",") .. "]"},
            {"pylons", "[" .. table.concat(pylons, ",") .. "]"}, {"panelRadio", "[" .. table.concat(radios, ",") .. "]"},
            {"definition", obj(definition)}})
          aircraft_rows[#aircraft_rows + 1] = row
          for _, c in ipairs(noted) do
            if not carried[c] then carried[c] = true carried_order[#carried_order + 1] = c end
          end
        end)
        if not ok then say("aircraft " .. tostring(name) .. " skipped: " .. tostring(err)) end
      end
    end
  end
  aircraft(db.plane_by_type, "plane")
  aircraft(db.helicopter_by_type, "helicopter")

  local mod_types, unit_rows = {}, {}
  local function units(tbl, category)
    if type(tbl) ~= "table" then return end
    for key, value in pairs(tbl) do
      local ok, err = pcall(function()
        local id = (type(value) == "table" and value.type) or key
        local def = (type(db.unit_by_type) == "table" and type(db.unit_by_type[id]) == "table" and db.unit_by_type[id])
          or (type(value) == "table" and value) or {}
        local origin = def._origin or (type(value) == "table" and value._origin)
        if not origin or not mods[tostring(origin)] then return end
        mod_types[tostring(id)] = true
        local gates = {}
        for _, k in ipairs(GATE_KEYS) do gates[#gates + 1] = {k, conv(def[k])} end
        gates[#gates + 1] = {"InternalCargo", tostring(truth(def.InternalCargo))}
        gates[#gates + 1] = {"has_hook_pos", tostring(def.helicopter_hook_pos ~= nil)}
        gates[#gates + 1] = {"canTow", tostring(truth(def.canTow))}
        for _, k in ipairs({"openRamp", "deltaWaterline", "tanker_type", "rotor_diameter"}) do
          gates[#gates + 1] = {k, conv(def[k])}
        end
        local fields = {{"type", esc(tostring(id))},
          {"display", conv(def.DisplayName or def.Name or tostring(key))}, {"category", esc(category)},
          {"ed_category", conv(def.category)}, {"origin", esc(tostring(origin))}, {"TACAN", tostring(def.TACAN == true)}}
        if category == "vehicle" then
          fields[#fields + 1] = {"enablePlayerCanDrive", conv(def.enablePlayerCanDrive)}
          fields[#fields + 1] = {"canSwim", conv(type(def.chassis) == "table" and def.chassis.canSwim or nil)}
          fields[#fields + 1] = {"isPutToWater", conv(def.isPutToWater)}
          fields[#fields + 1] = {"subCategory", conv(def.subCategory)}
        end
        fields[#fields + 1] = {"gates", obj(gates)}
        unit_rows[#unit_rows + 1] = obj(fields)
      end)
      if not ok then say("unit " .. tostring(key) .. " skipped: " .. tostring(err)) end
    end
  end
  units(db.plane_by_type, "plane")
  units(db.helicopter_by_type, "helicopter")
  units(db.car_by_name, "vehicle")
  units(db.ship_by_type, "ship")

  local country_rows = {}
  if type(db.country_by_name) == "table" then
    for name, country in pairs(db.country_by_name) do
      if type(country) == "table" and type(country.Units) == "table" then
        local found = {}
        for _, groups in pairs(country.Units) do
          if type(groups) == "table" then
            for _, lst in pairs(groups) do
              if type(lst) == "table" then
                for _, e in pairs(lst) do
                  if type(e) == "table" and e.Name and mod_types[tostring(e.Name)] then found[#found + 1] = esc(tostring(e.Name)) end
                end
              end
            end
          end
        end
        if #found > 0 then
          local id = "null"
          if type(country.WorldID) == "number" then id = string.format("%d", country.WorldID) end
          country_rows[#country_rows + 1] = obj({{"name", esc(tostring(name))}, {"id", id},
            {"unit_types", "[" .. table.concat(found, ",") .. "]"}})
        end
      end
    end
  end

  local stores = {}
  if type(db.weapon_by_CLSID) == "table" then
    for _, c in ipairs(carried_order) do
      local rec = db.weapon_by_CLSID[c]
      if type(rec) == "table" then
        stores[#stores + 1] = "    " .. esc(c) .. ": " .. obj({{"name", conv(rec.displayName or rec.DisplayName or rec.Name)},
          {"weight", numstr(tonumber(rec.Weight))}})
      end
    end
  end

  local text = "{\n" ..
    '  "format": 1,\n' ..
    '  "script_rev": ' .. SCRIPT_REV .. ",\n" ..
    '  "dcs_version": ' .. conv(_APP_VERSION) .. ",\n" ..
    '  "written_utc": ' .. esc(os.date("!%Y-%m-%dT%H:%M:%SZ")) .. ",\n" ..
    '  "writedir": ' .. conv(writedir) .. ",\n" ..
    '  "plugins": ' .. list(plugin_rows, "    ") .. ",\n" ..
    '  "aircraft": ' .. list(aircraft_rows, "    ") .. ",\n" ..
    '  "units": ' .. list(unit_rows, "    ") .. ",\n" ..
    '  "countries": ' .. list(country_rows, "    ") .. ",\n" ..
    '  "weapons": ' .. (#stores == 0 and "{}" or ("{\n" .. table.concat(stores, ",\n") .. "\n  }")) .. "\n}\n"

  local tmp = path .. ".tmp"
  local f, ferr = io.open(tmp, "w")
  if not f then
    say("could not open " .. tmp .. ": " .. tostring(ferr))
    return
  end
  f:write(text)
  f:close()
  os.remove(path)
  local ok, rerr = os.rename(tmp, path)
  if not ok then
    say("could not rename " .. tmp .. ": " .. tostring(rerr))
    return
  end
  say(string.format("wrote %d mods, %d aircraft, %d catalogue units to %s", #plugin_rows, #aircraft_rows,
    #unit_rows, path))
end

local ok, err = pcall(export)
if not ok then say("export failed: " .. tostring(err)) end

pcall(function()
  local info = debug.getinfo(1, "S")
  local own = nil
  if info and type(info.source) == "string" and string.sub(info.source, 1, 1) == "@" then
    own = string.sub(info.source, 2)
  end
  if not own then
    local lfs = require("lfs")
    own = lfs.writedir() .. "Scripts\\Hooks\\" .. INSTALL_NAME
  end
  local removed, rerr = os.remove(own)
  if removed then say("removed itself: true") else say("removed itself: nil " .. tostring(rerr)) end
end)
)LUA";

// Turns a missing Saved Games folder into a NoProfile exception, so callers get a usable path or
// stop at once. Both entry points call it before touching the disk, which is what makes the
// message's closing "Nothing was written" true; keep it their first step.
std::string _profile() {
  auto sg = dcs_paths::find_saved_games_dir();
  // The search result is tested before it is dereferenced below. There is no fallback folder,
  // since a hook placed anywhere but the real profile would not be loaded by the game.
  if (!sg)
    throw NoProfile(
        "Your DCS Saved Games folder was not found, so there is nowhere to put the export script. Start DCS once "
        "(it creates the folder), or set DCS_SAVED_GAMES to it. Nothing was written.");
  return *sg;
}

// The single place that builds the hook's location: a profile of D:/SG gives D:/SG/Scripts/Hooks/
// plus INSTALL_NAME. The Lua text has its own INSTALL_NAME, used to delete itself when
// debug.getinfo yields no file path, so the two constants must stay equal or that fallback would
// miss the file.
std::string _hook_path(const std::string& sg) { return (fs::path(sg) / "Scripts" / "Hooks" / INSTALL_NAME).string(); }

// Writes the hook in three stages: make the folder, write the whole text under a temporary name,
// then rename. Calling it again is fine, as the rename replaces a hook that is already there. Any
// failure leaves by exception, so a returned object means the hook is in place; the export itself
// does not exist until DCS has run the script.
nlohmann::ordered_json install_script() {
  const std::string sg = _profile();
  const fs::path hook = _hook_path(sg);
  // Creates Scripts and Hooks as needed, because a profile that has never had a hook may lack
  // either. Folders that already exist are not an error; a real failure throws before any file is
  // opened.
  fs::create_directories(hook.parent_path());
  // A name the game does not load as a hook; renamed into place once written whole.
  const fs::path tmp = hook.parent_path() / (std::string(INSTALL_NAME) + ".part");
  {
    // Binary mode keeps the line ends exactly as they are in the literal, where Windows text mode
    // would turn each \n into \r\n. Truncation discards a .part file left by an earlier
    // interrupted run, so old bytes cannot trail the new text.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    // Opening is checked apart from writing because the stream does not throw by default; without
    // this test the output below would silently do nothing.
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
    // The text goes out as it stands, with nothing substituted. Paths, the revision and the file
    // names the script uses are therefore those spelled out in the Lua, and changing a C++
    // constant does not alter them.
    out << SCRIPT;
    // Closed by hand rather than left to the destructor, for two reasons: buffered bytes are
    // flushed here, so a full disk may show up only now, and the destructor would swallow that
    // error. The handle must also be released before the removal or rename below, which Windows
    // can refuse for an open file.
    out.close();
    // Covers the write and the close together, since a failure in either leaves the stream in a
    // failed state.
    if (!out) {
      std::error_code ec;
      // The error_code overload does not throw on a file system error, so a failed clean-up cannot
      // replace the write error that the caller needs to see.
      fs::remove(tmp, ec);
      throw std::runtime_error("cannot write " + tmp.string());
    }
  }
  // Source and target share one folder, so this is a plain rename within a volume and not a copy.
  // It takes the place of an existing hook, and it throws on failure, in which case none of the
  // result below is built.
  fs::rename(tmp, hook);
  // An ordered object, so the keys reach the reader in the order they are added here.
  nlohmann::ordered_json out;
  out["installed"] = hook.string();
  // Tells the caller where the export will appear; it is only a computed path and nothing checks
  // for the file. It has to match the folder and name written out in the Lua. The script also goes
  // through a temporary name there, and deletes the old export first because os.rename does not
  // replace an existing file on Windows.
  out["export"] = (fs::path(sg) / mod_support::EXPORT_DIR / mod_support::EXPORT_FILE).string();
  // The script's self-deletion runs after export() whether that succeeded or failed, since each
  // sits in its own pcall. One installation thus gives one attempt, and another try needs another
  // install.
  out["next"] =
      "Start DCS and wait for its main menu. The script writes the export and deletes itself; wendral picks the "
      "export up on its next call, with no restart.";
  // Asked for last, after the rename, so the status is taken with the new hook already in place.
  out["mods"] = mod_support::status();
  return out;
}

// Undoes an installation and, on request, discards its result. Having nothing to remove is not an
// error: a second call in a row simply reports false for both flags. A missing profile still
// throws, as it does for installing.
nlohmann::ordered_json remove_script(bool delete_export) {
  const std::string sg = _profile();
  const fs::path hook = _hook_path(sg);
  // Both flags start false and change only through an actual removal, so false covers "was not
  // there" as well as "was not asked for".
  bool removed = false, deleted = false;
  // The file is often gone already, because the script deletes itself once DCS has run it. The
  // regular-file test also leaves a folder of that name alone. If removal fails it throws, and the
  // export is then left untouched.
  if (fs::is_regular_file(hook)) removed = fs::remove(hook);
  const fs::path exp = fs::path(sg) / mod_support::EXPORT_DIR / mod_support::EXPORT_FILE;
  // The flag is tested first, so without it the export stays and export_deleted is false even when
  // the file exists. Hook and export are handled independently: an export can be deleted long
  // after its hook has vanished.
  if (delete_export && fs::is_regular_file(exp)) deleted = fs::remove(exp);
  nlohmann::ordered_json out;
  out["script_removed"] = removed;
  out["export_deleted"] = deleted;
  // Taken after both removals, so the status is not read while the files are still about to go.
  out["mods"] = mod_support::status();
  return out;
}

}  // namespace wendral::mod_export_script
