// The values a file holds past the ranges and limits of the tools that write them.
#include "wendral/tools/report/held_values.h"

#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/boundary/tool_kinds.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/placement/heliport_radio.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::tools::report {

using kestrix::Table;
using kestrix::Value;

namespace {

// The sentence of a value `tool` holds to its row `arg`, or none when the row takes it.
std::optional<std::string> past_row(const char* tool, const char* arg, const Value& value) {
  // The result is dereferenced untested, so `tool` has to be a name tool_rows has rows for. A tool
  // without a row called `arg` yields no finding, and a row that takes the value lets the loop go
  // on.
  for (const auto& [path, row] : *tool_kinds::tool_rows(tool))
    if (path == arg) {
      // A copy, so that blanking `end` below touches this call's row and not the table the tools
      // share.
      tool_kinds::Arg held = row;
      held.end = "";
      // The check answers by throwing: a Refusal is the finding here and does not leave this
      // function, while any other exception does.
      try {
        tool_kinds::check_arg(arg, kestrix::as_json(value), held);
      } catch (const Refusal& e) {
        // Trailing stops and spaces come off so the tool's name can follow a colon: "too late. "
        // becomes "too late: modify_group would not write it."
        std::string why = e.what();
        while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
        return why + ": " + tool + " would not write it.";
      }
    }
  return std::nullopt;
}

// The sentence of a text longer than the tools' limit, or none.
std::optional<std::string> too_long(const std::string& owner, const char* key, const Value* value, const char* tool) {
  // An absent value and one that is not text both give no finding, so callers may pass the result
  // of find() as it comes.
  const std::string* text = value ? value->if_text() : nullptr;
  if (!text) return std::nullopt;
  const std::size_t length = mcp::characters(*text);
  // The limit itself is allowed; the first length reported is one character above it.
  if (length <= models::kMostNameChars) return std::nullopt;
  return "The " + std::string(key) + " of " + owner + " holds " + std::to_string(length) + " characters, past the " +
         std::to_string(models::kMostNameChars) + " the tools take: " + tool + " would not write it.";
}

void group_starts(const kestrix::Mission& mission, std::vector<std::string>& out) {
  for (const naming::GroupRecord& rec : naming::all_groups(mission)) {
    const Value* start = rec.group.node()->find("start_time");
    // A group that stores no start is left alone, since there is no value to hold to the row.
    if (!start || start->is_nil()) continue;
    if (auto why = past_row("modify_group", "start_time", *start))
      out.push_back("Group " + pyfmt::repr(rec.group.name().value_or("")) + ": " + *why);
  }
}

void icon_scales(const kestrix::Mission& mission, std::vector<std::string>& out) {
  const Table* layers = kestrix::child_table(kestrix::child_table(mission.mission.get(), "drawings"), "layers");
  if (!layers) return;
  for (const auto& layer : *layers) {
    const Table* objects = kestrix::child_table(layer.value.table(), "objects");
    if (!objects) continue;
    for (const auto& object : *objects) {
      const Table* drawing = object.value.table();
      // Comparing with a filled optional makes a drawing without a primitiveType unequal, so it is
      // skipped like any other shape.
      if (!drawing || kestrix::text_field(drawing, "primitiveType") != std::optional<std::string>("Icon")) continue;
      const Value* scale = drawing->find("scale");
      // Only a number is held to the range; a scale of another type is passed over here.
      if (!scale || !scale->is_number()) continue;
      if (auto why = past_row("add_drawing_icon", "scale", *scale))
        out.push_back("Icon " + pyfmt::repr(kestrix::text_field(drawing, "name").value_or("")) + " on layer " +
                      pyfmt::repr(kestrix::text_field(layer.value.table(), "name").value_or("")) + ": " + *why);
    }
  }
}

// A trigger's comment; a goal's is held by the typed fields' table (raw::typed_fields), which set_raw_lua holds too.
void comments(const kestrix::Mission& mission, std::vector<std::string>& out) {
  // Counted from 1, and advanced for each trigger whether or not its comment is too long, so the
  // number is the trigger's place in the list: if only the third is too long, it is "trigger 3".
  std::size_t n = 0;
  for (const kestrix::TableRef& entry : trigger_section::triggers(mission))
    if (auto why = too_long("trigger " + std::to_string(++n), "comment", entry->find("comment"), "add_trigger"))
      out.push_back(*why);
}

void unit_texts(const kestrix::Mission& mission, std::vector<std::string>& out) {
  for (const naming::GroupRecord& rec : naming::all_groups(mission))
    for (const kestrix::Unit& unit : rec.group.units()) {
      const Table& node = *unit.node();
      const std::string owner = "unit " + pyfmt::repr(kestrix::text_field(node, "name").value_or(""));
      if (auto why = too_long(owner, "livery_id", node.find("livery_id"), "set_livery")) out.push_back(*why);
      // A callsign is stored either as a plain value or as a table with its text under "name". For
      // a table the pointer moves to that entry, which may be null; too_long then gives nothing,
      // as it does for a numeric callsign.
      const Value* callsign = node.find("callsign");
      if (const Table* named = callsign ? callsign->table() : nullptr) callsign = named->find("name");
      if (auto why = too_long(owner, "callsign", callsign, "add_unit_to_group")) out.push_back(*why);
    }
}

}  // namespace

// The findings come out grouped by kind in the order of these calls, each step appending to the
// same list.
std::vector<std::string> held_value_findings(const kestrix::Mission& mission) {
  std::vector<std::string> out;
  group_starts(mission, out);
  icon_scales(mission, out);
  for (std::string& s : heliport_radio::unheard_frequencies(mission)) out.push_back(std::move(s));
  comments(mission, out);
  unit_texts(mission, out);
  return out;
}

}  // namespace wendral::tools::report
