/*
 * Builds the commands that run Lua or play a sound, and compiles the Lua before the command is
 * handed back. Code that does not compile ends in a refusal, whereas code that could not be
 * compiled at all leaves a note on the task and lets it through. Inline text goes to the check
 * directly. A script file is first traced from its resource key, through the tables of each
 * language, to the bytes in the mission's archive.
 */
#include "wendral/tasks/builders_script.h"

#include <algorithm>

#include "wendral/install/lua_check.h"
#include "wendral/tasks/builder_forms.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_resolvers.h"
#include "wendral/text/pyfmt.h"

namespace wendral::task_builders {

namespace td = task_door;
namespace tl = task_lookups;
using json = nlohmann::ordered_json;

namespace {

// Missing, null and "" count as empty. Other values do not, so a number or a string of spaces
// passes as text.
bool empty_text(const std::optional<json>& v) {
  return !v || v->is_null() || (v->is_string() && v->get<std::string>().empty());
}

}  // namespace

void _check_lua(td::BuiltTask& task, std::string_view source, std::optional<std::string_view> chunkname,
                std::string_view what) {
  std::optional<std::string> error;
  try {
    error = lua_check::compile_error(source, chunkname);
  } catch (const lua_check::LuaUnavailable& e) {
    // Failing to load Lua says nothing about the script, so the task is kept and the note tells
    // the user what was left undone.
    task.lua_not_checked = std::string(what) + ": its Lua was not checked -- DCS's own Lua could not be loaded (" +
                           e.what() + "). The Mission Editor refuses a script that does not compile; check it there.";
    return;
  }
  if (error)
    throw tl::TaskRefusal(std::string(what) + ": the Lua does not compile -- " + *error +
                          ". The Mission Editor refuses it with that message.");
}

std::pair<bool, std::string> _language_order(std::string_view language) {
  // Pairs compare by their first part and false sorts before true, so {false, "DEFAULT"} comes
  // ahead of {true, "EN"}; the others then sort by name.
  return {language != kestrix::DEFAULT_LANGUAGE, std::string(language)};
}

td::BuiltTask run_script(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  // The four names are one setting; the first that holds text is the script and the rest are not read.
  std::optional<json> script;
  for (const char* name : {"script", "lua", "code", "text"}) {
    script = params.get(name);
    if (!empty_text(script)) break;
  }
  // If none of the four names held text, script still has the result of the last lookup, so it is
  // tested again before it is dereferenced.
  if (empty_text(script)) throw tl::TaskRefusal("RunScript task requires a non-empty 'script' param.");
  // Just the compile check uses this text form. The command stores the value the caller passed,
  // unchanged.
  const std::string text = script->is_string() ? script->get<std::string>() : pyfmt::repr(*script);
  td::BuiltTask out = command("Script", json{{"command", *script}});
  _check_lua(out, text, std::nullopt, "RunScript");
  return out;
}

td::BuiltTask transmit_message(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"resource_key", "subtitle", "loop", "duration_s"}, "TransmitMessage");
  if (!params.contains("resource_key"))
    throw tl::TaskRefusal(
        "TransmitMessage requires a 'resource_key' (a sound file added via add_resource, which returns its key).");
  json key = params.at("resource_key");
  if (call.mission) task_resolvers::_validate_resource_key(*call.mission, key);
  json loop = tl::_as_boolean(*params.get("loop", json(false)), "loop");
  // A message lasts 5 seconds unless the caller says otherwise.
  json duration = tl::_as_number(*params.get("duration_s", json(5)), "duration_s", true);
  std::optional<json> subtitle;
  if (params.contains("subtitle")) subtitle = params.at("subtitle");
  json p = {{"file", key}, {"loop", loop}, {"duration", duration}};
  // The task tools move the subtitle into the dictionary once the task is taken; a build leaves no entry.
  if (!empty_text(subtitle)) p["subtitle"] = *subtitle;
  return command("TransmitMessage", std::move(p));
}

td::BuiltTask run_script_file(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"resource_key"}, "RunScriptFile");
  if (!params.contains("resource_key"))
    throw tl::TaskRefusal(
        "RunScriptFile requires a 'resource_key' (a .lua file added via add_resource). For inline Lua use RunScript.");
  json key = params.at("resource_key");
  td::BuiltTask out = command("ScriptFile", json{{"file", key}});
  // Without a mission there is no archive to search, so the command goes back with neither a check
  // nor a note.
  if (!call.mission) return out;
  task_resolvers::_validate_resource_key(*call.mission, key);
  const kestrix::ArchiveStore& store = call.mission->archive;
  const std::string k = key.is_string() ? key.get<std::string>() : pyfmt::repr(key);

  // Every language may name a copy of its own; each copy the archive holds is compiled, DEFAULT's first.
  std::vector<std::string> languages;
  for (const auto& [language, table] : store.resources) languages.push_back(language);
  // The order decides which error is reported, since _check_lua throws at the first copy that does
  // not compile.
  std::sort(languages.begin(), languages.end(),
            [](const std::string& a, const std::string& b) { return _language_order(a) < _language_order(b); });
  struct Chunk {
    std::string name;
    std::string source;
  };
  std::vector<Chunk> chunks;
  for (const std::string& language : languages) {
    std::optional<std::string> file = store.resource_filename(k, language);
    // A language that names no file, or one the archive does not hold, is passed over here; it
    // matters later only if no copy is found at all.
    if (!file || file->empty()) continue;
    const std::string member = kestrix::_table_path(language, *file);
    const kestrix::MemberBytes* bytes = store.members.find(member);
    if (!bytes) continue;
    // Lua takes a leading "@" to mean a file name and quotes it in its messages. The default copy
    // shows its bare file name and other languages show the archive path, which tells the copies
    // apart.
    chunks.push_back({"@" + (language == kestrix::DEFAULT_LANGUAGE ? *file : member), bytes->bytes()});
  }
  for (const Chunk& c : chunks) _check_lua(out, c.source, c.name, "RunScriptFile");
  // A key whose file is absent is not refused; the task is returned with a note instead.
  if (chunks.empty()) {
    std::optional<std::string> file = store.resource_filename(k);
    out.lua_not_checked = "RunScriptFile: its Lua was not checked -- resource " + pyfmt::repr(key) + " names " +
                          (file ? pyfmt::repr(*file) : pyfmt::repr_none()) +
                          ", and the mission holds no such file. Add the file with add_resource and give the task "
                          "the key it returns.";
  }
  return out;
}

const std::vector<BuilderRow>& SCRIPT_BUILDERS() {
  static const std::vector<BuilderRow> rows = {
      {{"runscript", "script", "lua"}, run_script},
      {{"transmitmessage", "transmit"}, transmit_message},
      {{"runscriptfile", "scriptfile"}, run_script_file},
  };
  return rows;
}

}  // namespace wendral::task_builders
