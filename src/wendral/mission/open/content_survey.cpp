// The open-time survey: what of the file's `mission` table no view or tool of the server reads.
#include "wendral/mission/open/content_survey.h"

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mcp/on_threads.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/mission/open/model_rules.h"

namespace wendral::content_survey {
namespace {

using mcp::aside;

constexpr const char* SCOPE_NOTE_TEXT =
    "WHAT WAS FOUND ON LOAD, NOT WHAT WILL BE LOST. These keys were in the file, and no view or tool of this "
    "server reads them, so no tool shows or edits them. ALL OF THEM ARE WRITTEN BACK ON SAVE as the file held "
    "them: the mission is kept as the file's own table, so this is not a loss report and should not be "
    "described as one. `save_miz` returns `preservation`, which says what the file held that the save did not "
    "write, computed at the moment it happens. Only what a tool removed on request or a Mission Editor save step "
    "dropped appears there, each named by its path. Do not read an empty report here as proof a mission "
    "round-trips cleanly: it means nothing was detected, over the paths examined.";

// The tree of keys the views and tools read, as shipped.
const json& described_keys() {
  static const json tree = [] {
    auto bytes = embedded::find("mission/described_keys.json");
    if (!bytes) throw std::logic_error("the key description mission/described_keys.json is not shipped");
    return json::parse(*bytes);
  }();
  return tree;
}

// The survey's key paths, whole-number keys folded to "#" so that repeated shapes count as one path. Each
// path is a node reached from its parent by one step, so a shape the mission repeats thousands of times is
// joined into its dotted text once, and its description looked up once.
class SurveyCounts {
 public:
  static constexpr std::uint32_t ROOT = 0;

  SurveyCounts() : nodes_(1) {}

  // The node one key below `parent`.
  std::uint32_t below(std::uint32_t parent, const kestrix::Key& key) {
    std::string other;
    const std::string* step = key.is_integer() ? &FOLDED : key.if_text();
    if (!step) step = &(other = key.text_form());
    auto found = nodes_[parent].below.find(*step);
    if (found != nodes_[parent].below.end()) return found->second;
    const auto at = static_cast<std::uint32_t>(nodes_.size());
    Node node;
    node.path = nodes_[parent].path.empty() ? *step : nodes_[parent].path + "." + *step;
    node.step = *step;
    nodes_.push_back(std::move(node));
    nodes_[parent].below.emplace(*step, at);
    return at;
  }

  // The description of the keys below `node`, `desc` being its parent's: looked up on the first visit.
  const json* description(std::uint32_t node, const json& desc) {
    Node& n = nodes_[node];
    if (!n.described) {
      const json& tree = described_keys();
      const json* d = nullptr;
      if (desc.is_object())
        if (auto it = desc.find(n.step); it != desc.end()) d = &*it;
      if (d && d->is_string()) d = &tree[d->get<std::string>()];
      n.description = d;
      n.described = true;
    }
    return n.description;
  }

  void examined(std::uint32_t node) { nodes_[node].examined = true; }
  void undescribed(std::uint32_t node) { ++nodes_[node].undescribed; }
  void added(std::uint32_t node) { ++nodes_[node].added; }

  // The counts by dotted path, and how many distinct paths were examined.
  std::map<std::string, std::int64_t> undescribed_by_path() const { return by_path(&Node::undescribed); }
  std::map<std::string, std::int64_t> added_by_path() const { return by_path(&Node::added); }
  std::size_t paths_examined() const {
    std::unordered_set<std::string_view> paths;
    for (const Node& n : nodes_)
      if (n.examined) paths.insert(n.path);
    return paths.size();
  }

 private:
  inline static const std::string FOLDED = "#";
  struct Node {
    std::string path, step;
    std::unordered_map<std::string, std::uint32_t> below;
    const json* description = nullptr;
    bool described = false, examined = false;
    std::int64_t undescribed = 0, added = 0;
  };
  std::map<std::string, std::int64_t> by_path(std::int64_t Node::*count) const {
    std::map<std::string, std::int64_t> out;
    for (const Node& n : nodes_)
      if (n.*count) out[n.path] += n.*count;
    return out;
  }
  std::vector<Node> nodes_;
};

// Every occurrence of a key the description does not list under its table; a described key is followed down
// while its description lists the keys below it.
void undescribed_paths(const kestrix::Table& t, const json& desc, std::uint32_t path, SurveyCounts& out) {
  for (const auto& e : t) {
    const std::uint32_t p = out.below(path, e.key);
    out.examined(p);
    const json* d = out.description(p, desc);
    if (!d || d->is_null()) {
      out.undescribed(p);
      continue;
    }
    if (d->is_object() && e.value.table()) undescribed_paths(*e.value.table(), *d, p, out);
  }
}

// The paths the save's table holds that the file's lacks: what the save steps add. The save's table keeps
// the file's order, so a key is first looked for at its own place.
void added_paths(const kestrix::Table& file, const kestrix::Table& model, std::uint32_t path, SurveyCounts& out) {
  for (std::size_t i = 0; i < model.size(); ++i) {
    const kestrix::Entry& e = model.entry_at(i);
    const kestrix::Value* f = i < file.size() && file.entry_at(i).key == e.key ? &file.entry_at(i).value : file.find(e.key);
    if (!f) {
      const std::uint32_t p = out.below(path, e.key);
      out.added(p);
      out.examined(p);
    } else if (f->table() && e.value.table()) {
      added_paths(*f->table(), *e.value.table(), out.below(path, e.key), out);
    }
  }
}

// What the survey reports when it could not be made.
json survey_unavailable(const std::exception& e) {
  json result = json::object();
  result["available"] = false;
  result["reason"] = kind_name(e) + ": " + e.what();
  result["note"] = std::string("The unmodelled-key survey could not be produced. This says NOTHING either way about "
                               "this mission's content -- it was not examined. ") + SCOPE_NOTE_TEXT;
  return result;
}

// The survey's report from its counts.
json survey_report(const SurveyCounts& c) {
  auto entries = [](const std::map<std::string, std::int64_t>& m, std::int64_t& total) {
    json list = json::array();
    for (const auto& [p, n] : m) {
      list.push_back(json{{"path", p}, {"occurrences", n}});
      total += n;
    }
    return list;
  };
  std::int64_t missing_total = 0, added_total = 0;
  json result = json::object();
  const std::map<std::string, std::int64_t> undescribed_counts = c.undescribed_by_path();
  const std::map<std::string, std::int64_t> added_counts = c.added_by_path();
  result["not_modelled"] = entries(undescribed_counts, missing_total);
  result["added"] = entries(added_counts, added_total);
  result["not_modelled_paths"] = undescribed_counts.size();
  result["added_paths"] = added_counts.size();
  result["not_modelled_occurrences"] = missing_total;
  result["added_occurrences"] = added_total;
  result["paths_examined"] = c.paths_examined();
  result["clean"] = undescribed_counts.empty() && added_counts.empty();
  result["note"] = SCOPE_NOTE_TEXT;
  result["available"] = true;
  return result;
}

}  // namespace

std::future<json> survey(const kestrix::TableRef& file, const kestrix::Mission& mission) {
  try {
    if (!file) throw std::runtime_error("the file's mission table could not be read");
    // The file's keys are walked on a thread of their own while the save's table is built.
    auto undescribed = std::make_shared<std::future<SurveyCounts>>(aside([file] {
      SurveyCounts u;
      undescribed_paths(*file, described_keys()["KEYS"], SurveyCounts::ROOT, u);
      return u;
    }));
    kestrix::TableRef model = model_rules::mission_table(mission);
    return aside([file, model, undescribed]() mutable {
      try {
        const kestrix::TableRef saved = std::move(model);
        SurveyCounts c = undescribed->get();
        added_paths(*file, *saved, SurveyCounts::ROOT, c);
        return survey_report(c);
      } catch (const std::exception& e) {
        return survey_unavailable(e);
      }
    });
  } catch (const std::exception& e) {
    std::promise<json> unavailable;
    unavailable.set_value(survey_unavailable(e));
    return unavailable.get_future();
  }
}

}  // namespace wendral::content_survey
