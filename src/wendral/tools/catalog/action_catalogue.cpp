/*
 * Builds a text of editor actions from the installed game's action table and appends it to the
 * description of add_task. Control starts at either of the two entry points at the end, which read
 * the current description first, because actions it already explains get a bare name instead of a
 * parameter list. The table's ids are then merged, filtered, grouped by section and turned into
 * rows. One entry point attaches the text at once; the other makes it early and returns a step
 * that attaches it later.
 */
#include "wendral/tools/catalog/action_catalogue.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <vector>

#include "wendral/install/dcs_task_filter.h"
#include "wendral/tasks/capability_gates.h"
#include "wendral/tasks/ed_actions.h"
#include "wendral/tasks/task_door.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/text/errors.h"
#include "wendral/text/log.h"
#include "wendral/text/pystr.h"
#include "wendral/text/regex.h"

namespace wendral::tools::action_catalogue {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string rstrip(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string lstrip(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return std::string(s);
}

// Tabs expanded to the next multiple of eight columns, counted from each line's start.
std::string expand_tabs(std::string_view s) {
  std::string out;
  std::size_t column = 0;
  for (char c : s) {
    if (c == '\t') {
      // The pad runs from 1 to 8: at column 5 it is 3, and at column 8 it is a full 8, so a tab
      // takes up at least one blank.
      const std::size_t pad = 8 - column % 8;
      out.append(pad, ' ');
      column += pad;
    } else {
      out += c;
      column = (c == '\n' || c == '\r') ? 0 : column + 1;
    }
  }
  return out;
}

// A documentation text's lines with its indentation normalised: the first line's leading blanks gone, the
// indentation every later non-blank line shares taken off, blank lines at either end dropped.
std::vector<std::string> normalised_lines(std::string_view doc) {
  std::vector<std::string> lines;
  const std::string text = expand_tabs(doc);
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // The maximum stands for "no margin found". It survives when the text has one line or when the
  // later lines are all blank, and then nothing is cut below.
  std::size_t margin = std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t content = lstrip(lines[i]).size();
    if (content) margin = std::min(margin, lines[i].size() - content);
  }
  lines[0] = lstrip(lines[0]);
  if (margin != std::numeric_limits<std::size_t>::max())
    for (std::size_t i = 1; i < lines.size(); ++i) lines[i] = lines[i].size() > margin ? lines[i].substr(margin) : "";
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  // The lines as a text splits them: a carriage return ends a line too.
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::size_t from = 0;
    for (std::size_t cr; (cr = line.find('\r', from)) != std::string::npos; from = cr + 1)
      out.push_back(line.substr(from, cr - from));
    // The test on from keeps an empty line as one empty entry, while a line ending in a carriage
    // return adds no empty entry after it: "a\r" gives just "a".
    if (from < line.size() || from == 0) out.push_back(line.substr(from));
  }
  return out;
}

const Regex& described_head() {
  // Needs lines whose margin is already removed. With exactly two blanks before the quote, an
  // entry indented by four does not match.
  static const Regex re("^  \"[A-Za-z0-9_]+\"");
  return re;
}

const Regex& quoted_name() {
  static const Regex re("\"([A-Za-z0-9_]+)\"");
  return re;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The row of one action: its name, and unless it is explained elsewhere its targets (starred) and its other
// stored keys, in snake_case, each shown once.
std::string row_of(std::string_view action_id, std::string_view kind, const Described& described) {
  const std::string name = ed_actions::canonical_name(action_id);
  std::string line = "  " + name;
  // A bare name is enough here: options list no parameters, and the other two cases have theirs
  // explained in the description itself.
  if (kind == "OPTION" || described.count(_action_key(name)) || _built_by_refinement(action_id)) return line;
  const std::vector<std::string> targets = ed_actions::target_fields(action_id);
  // Targets are walked before the other keys, so when two keys share a snake_case form the starred
  // one is seen first and kept.
  std::vector<std::pair<std::string, bool>> walk;
  for (const std::string& t : targets) walk.emplace_back(t, true);
  for (const std::string& k : ed_actions::_seed_and_panel(action_id)) {
    if (std::find(targets.begin(), targets.end(), k) != targets.end() || _bookkeeping(k)) continue;
    walk.emplace_back(k, false);
  }
  std::set<std::string> seen;
  std::string shown;
  for (const auto& [key, target] : walk) {
    const std::string snake = ed_actions::_snake(key);
    if (!seen.insert(snake).second) continue;
    shown += (shown.empty() ? "" : ", ") + snake + (target ? "*" : "");
  }
  if (!shown.empty()) line += " -- " + shown;
  return line;
}

}  // namespace

std::string _action_key(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != '_') out += c;
  // "Attack_Group" and "attackGroup" both become "attackgroup", so a description may spell an
  // action either way.
  return pystr::lower(out);
}

bool _bookkeeping(std::string_view ed_key) {
  return ends_with(ed_key, "Edited") || ends_with(ed_key, "ChangedManually");
}

bool _built_by_refinement(std::string_view action_id) {
  const std::string name = ed_actions::canonical_name(action_id);
  task_lookups::TaskReads params;
  try {
    // A trial call with empty parameters: an empty result means there is no dedicated builder, so
    // the row lists the parameters itself.
    return task_door::_refinement(name, params, nullptr, std::nullopt, std::nullopt, std::nullopt).has_value();
  } catch (const Refusal&) {
    // A dedicated builder that refuses empty parameters still builds the action.
    return true;
  } catch (const std::exception& e) {
    log::warning("wendral", "the {} builder failed on empty parameters with {}: {}", name, kind_name(e), e.what());
    return true;
  }
}

Described described_actions(std::string_view doc) {
  Described out;
  for (const std::string& line : normalised_lines(doc)) {
    if (!described_head().match_at(line, 0)) continue;
    // Without " -- " the find gives npos and the whole line is the head. Names quoted after the
    // dash belong to the explanation and must not count as described.
    const std::string head = line.substr(0, line.find(" -- "));
    for (const RegexMatch& m : quoted_name().find_all(head))
      if (auto g = m.group(head, 1)) out.insert(_action_key(*g));
  }
  return out;
}

std::string action_catalogue(const Described& described) {
  const dcs_task_filter::Database& db = dcs_task_filter::db();
  if (!db.available) return "";
  std::set<std::string> offered;
  // One action may be offered in several places of the table; the set keeps it once, in id order.
  for (const auto& [where, ids] : db.action_ids) offered.insert(ids.begin(), ids.end());
  for (auto it = offered.begin(); it != offered.end();)
    it = capability_gates::never_offered(*it) ? offered.erase(it) : std::next(it);

  const std::set<std::string> refined = ed_actions::_refined_options();
  std::vector<std::string> lines{"", std::string(CATALOGUE_HEADER)};
  for (const Section& section : _SECTIONS) {
    std::vector<std::pair<std::string, std::string>> rows;  // (lower-cased name, action id)
    for (const std::string& id : offered) {
      // An id without a spec has no kind to place it by, so it is left out of every section.
      const dcs_task_filter::ActionSpec* spec = db.specs.find(id);
      if (!spec || spec->kind != section.kind || !ed_actions::buildable(id, refined)) continue;
      rows.emplace_back(pystr::lower(ed_actions::canonical_name(id)), id);
    }
    // Rows with equal names stay in id order, since the set was walked in that order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    lines.emplace_back("");
    lines.push_back(upper_ascii(section.label) + " (" + std::to_string(rows.size()) + "):");
    for (const auto& row : rows) lines.push_back(row_of(row.second, section.kind, described));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

namespace {

bool attach(mcp::Tool& tool, const std::string& catalogue) {
  if (catalogue.empty()) return false;
  // The header's first line marks a description that already carries the catalogue, so attaching
  // twice adds it once. Changing that line changes the mark.
  const std::string_view first_line = CATALOGUE_HEADER.substr(0, CATALOGUE_HEADER.find('\n'));
  if (tool.description.find(first_line) != std::string::npos) return true;
  // The catalogue begins with an empty line, so this line end leaves one blank line between the
  // two texts.
  tool.description = rstrip(tool.description) + "\n" + catalogue;
  return true;
}

}  // namespace

bool attach_action_catalogue(mcp::Server& mcp) {
  mcp::Tool* tool = mcp.find_tool("add_task");
  if (!tool) return false;
  return attach(*tool, action_catalogue(described_actions(tool->description)));
}

mcp::Server::PublishStep prepare_action_catalogue(const mcp::Server& mcp) {
  const mcp::Tool* tool = mcp.registered("add_task");
  if (!tool) return nullptr;
  // The text is made now and held by value, while the tool is looked up again in the server the
  // step is given; no pointer to the earlier tool is kept.
  return [catalogue = action_catalogue(described_actions(tool->description))](mcp::Server& s) {
    if (mcp::Tool* tool = s.find_tool("add_task")) (void)attach(*tool, catalogue);
  };
}

}  // namespace wendral::tools::action_catalogue
