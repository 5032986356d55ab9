// The tool annotation table, read from its data file, and the publishing step that puts it on the tools.
#include "wendral/tools/annotations.h"

#include <set>
#include <stdexcept>

#include "mcp/json.h"
#include "wendral/gamedata/embedded_data.h"

namespace wendral::tools::annotations {

namespace {

using mcp::json;

constexpr std::string_view kTable = "tool_annotations.json";

// Reads one required hint. contains must come first, since operator[] on a const JSON object may
// not be used with an absent key. A number or a string such as "true" is refused, not converted.
bool hint(const std::string& tool, const json& spec, const char* key) {
  if (!spec.contains(key) || !spec[key].is_boolean())
    throw std::runtime_error(std::string(kTable) + ": " + tool + " needs " + key + ", true or false");
  return spec[key].get<bool>();
}

mcp::ToolAnnotations row_from_json(const std::string& tool, const json& spec) {
  static const std::set<std::string> fields = {"title",          "readOnlyHint",  "destructiveHint",
                                               "idempotentHint", "openWorldHint", "why"};
  if (!spec.is_object()) throw std::runtime_error(std::string(kTable) + ": the row of " + tool + " is no object");
  // Refusing unknown keys catches a misspelling under its own name: "readonlyHint" is reported as
  // unknown before the missing "readOnlyHint" is. "why" is accepted but neither required nor
  // copied into the result.
  for (auto it = spec.begin(); it != spec.end(); ++it)
    if (!fields.count(it.key())) throw std::runtime_error(std::string(kTable) + ": " + tool + " has an unknown field " + it.key());
  if (!spec.contains("title") || !spec["title"].is_string() || spec["title"].get<std::string>().empty())
    throw std::runtime_error(std::string(kTable) + ": " + tool + " needs a title");
  mcp::ToolAnnotations a;
  a.title = spec["title"].get<std::string>();
  a.read_only = hint(tool, spec, "readOnlyHint");
  a.destructive = hint(tool, spec, "destructiveHint");
  a.idempotent = hint(tool, spec, "idempotentHint");
  a.open_world = hint(tool, spec, "openWorldHint");
  // A reader changes nothing, so it destroys nothing, and a repeat of it has no further effect.
  if (a.read_only && (a.destructive || !a.idempotent))
    throw std::runtime_error(std::string(kTable) + ": " + tool + " is read-only, so it is neither destructive nor other than idempotent");
  return a;
}

// Stops at the first bad row, so the caller gets a complete table or an exception. Text that does
// not parse, or has no "tools" member, throws the JSON library's own exception.
std::vector<std::pair<std::string, mcp::ToolAnnotations>> read_table() {
  const std::optional<std::string_view> bytes = embedded::find(kTable);
  if (!bytes) throw std::runtime_error(std::string(kTable) + " is not among the embedded data");
  const json tools = json::parse(*bytes).at("tools");
  std::vector<std::pair<std::string, mcp::ToolAnnotations>> out;
  for (auto it = tools.begin(); it != tools.end(); ++it) out.emplace_back(it.key(), row_from_json(it.key(), it.value()));
  return out;
}

}  // namespace

const std::vector<std::pair<std::string, mcp::ToolAnnotations>>& rows() {
  // Initialised once, even under concurrent first calls. If read_table throws, the static stays
  // uninitialised and the next call reads again. The vector is const and lives until program exit,
  // so the pointers row hands out stay valid.
  static const std::vector<std::pair<std::string, mcp::ToolAnnotations>> table = read_table();
  return table;
}

const mcp::ToolAnnotations* row(std::string_view tool) {
  for (const auto& [name, annotations] : rows())
    if (name == tool) return &annotations;
  return nullptr;
}

// Call it after the tools are registered, since it visits just those the server holds at that
// moment. A table row that matches no registered tool is passed over.
void annotate(mcp::Server& server) {
  std::string missing;
  for (const auto& tool : server.tools()) {
    const mcp::ToolAnnotations* found = row(tool->name);
    if (!found) {
      // Collects the name and goes on, so one throw reports them all. By then the tools that do
      // have rows are already annotated.
      missing += (missing.empty() ? "" : ", ") + tool->name;
      continue;
    }
    tool->title = found->title;
    tool->annotations = *found;
  }
  if (!missing.empty())
    throw std::logic_error(std::string(kTable) + " holds no row for the registered tools " + missing +
                           ": every tool's title and hints are set there");
}

}  // namespace wendral::tools::annotations
