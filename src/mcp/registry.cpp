// The tool registry: the table of tools as registered, its publishing (the schemas and the publishing steps, run
// once) and its listing.
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "mcp/json_writer.h"
#include "mcp/on_threads.h"
#include "mcp/server.h"

namespace mcp {
namespace {

// A result is published as structured content itself when its type is a record or a mapping.
bool structured_as_is(const Type& t) {
  return t && (t->kind == TypeKind::Record || t->kind == TypeKind::Dict);
}

// The threads the listing's text is written on, and the schemas built on beside the publishing steps' first
// halves: one for each 40 tools (a thread costs more than a small table's share of the work), at most these.
constexpr std::size_t kListingThreads = 4;
constexpr std::size_t kSchemaThreads = 2;
constexpr std::size_t kToolsPerThread = 40;

std::size_t threads_for(std::size_t tools, std::size_t at_most) {
  return std::clamp<std::size_t>(tools / kToolsPerThread, 1, at_most);
}

}  // namespace

Tool& Server::add_tool(std::string name, std::string description, std::vector<Field> params, Type result, ToolFn fn) {
  for (const Field& f : params) {
    if (!f.name.empty() && f.name[0] == '_')
      throw std::invalid_argument("tool " + name + ": a parameter name may not begin with an underscore: " + f.name);
  }
  if (table_find(name)) throw std::invalid_argument("tool registered twice: " + name);
  auto tool = std::make_unique<Tool>();
  tool->name = std::move(name);
  tool->description = std::move(description);
  tool->arg_model = types::record(tool->name + "Arguments", std::move(params));
  tool->result_type = std::move(result);
  tool->wraps_result = tool->result_type && !structured_as_is(tool->result_type);
  tool->fn = std::move(fn);
  if (publishing_->done) build_schemas(*tool);
  tools_.push_back(std::move(tool));
  return *tools_.back();
}

std::optional<json> Server::output_schema_of(const Tool& tool) {
  if (!tool.result_type) return std::nullopt;
  if (!tool.wraps_result) return schema_of(tool.result_type);
  auto wrapper = types::record(tool.name + "Output", {required("result", tool.result_type)});
  json schema = schema_of(wrapper);
  schema.erase("additionalProperties");
  return schema;
}

void Server::build_schemas(Tool& tool) {
  tool.parameters = schema_of(tool.arg_model);
  tool.output_schema = output_schema_of(tool);
}

void Server::add_publish_step(PublishStep step) {
  if (publishing_->done) {
    step(*this);
    return;
  }
  publish_steps_.push_back({std::move(step), nullptr});
}

void Server::add_prepared_step(PreparedStep prepare) {
  if (publishing_->done) {
    prepare(*this)(*this);
    return;
  }
  publish_steps_.push_back({nullptr, std::move(prepare)});
}

const Tool* Server::registered(const std::string& name) const {
  for (const auto& t : tools_)
    if (t->name == name) return t.get();
  return nullptr;
}

void Server::publish() {
  Publishing& p = *publishing_;
  if (p.done.load(std::memory_order_acquire) || p.thread == std::this_thread::get_id()) return;
  std::call_once(p.once, [this, &p] {
    p.thread = std::this_thread::get_id();
    struct Done {
      std::atomic<std::thread::id>& who;
      ~Done() { who = std::thread::id(); }
    } done{p.thread};
    std::vector<Step> steps;
    steps.swap(publish_steps_);
    // The first halves of the prepared steps, each on a thread of its own, while this thread builds the schemas
    // (which they do not read); a thread the system refuses leaves its half to this thread.
    struct Half {
      PublishStep step;
      std::exception_ptr error;
      std::thread thread;
    };
    std::vector<Half> halves(steps.size());
    auto prepare = [this, &steps, &halves](std::size_t i) {
      try {
        halves[i].step = steps[i].prepare(*this);
      } catch (...) {
        halves[i].error = std::current_exception();
      }
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (!steps[i].prepare || one_thread_) continue;
      try {
        halves[i].thread = std::thread(prepare, i);
      } catch (const std::system_error&) {
      }
    }
    struct Joined {
      std::vector<Half>& halves;
      ~Joined() {
        for (Half& h : halves)
          if (h.thread.joinable()) h.thread.join();
      }
    } joined{halves};
    {
      std::exception_ptr schema_error;
      try {
        on_threads(tools_.size(), one_thread_ ? 1 : threads_for(tools_.size(), kSchemaThreads),
                   [this](std::size_t i) {
                     build_schemas(*tools_[i]);
                     for (const SchemaStep& step : schema_steps_) step(*tools_[i]);
                   });
      } catch (...) {
        schema_error = std::current_exception();
      }
      for (std::size_t i = 0; i < steps.size(); ++i) {
        if (halves[i].thread.joinable()) halves[i].thread.join();
        else if (steps[i].prepare && !schema_error && !one_thread_) prepare(i);
      }
      if (schema_error) {
        publish_steps_ = std::move(steps);  // not run: a later publishing runs them
        std::rethrow_exception(schema_error);
      }
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].prepare && one_thread_) prepare(i);
      if (steps[i].run) {
        steps[i].run(*this);
      } else if (halves[i].error) {
        std::rethrow_exception(halves[i].error);
      } else if (halves[i].step) {
        halves[i].step(*this);
      }
    }
    p.done.store(true, std::memory_order_release);
  });
}

Tool* Server::table_find(const std::string& name) {
  for (auto& t : tools_)
    if (t->name == name) return t.get();
  return nullptr;
}

Tool* Server::find_tool(const std::string& name) {
  publish();
  return table_find(name);
}
json Server::tool_listing() {
  publish();
  json list = json::array();
  for (const auto& t : tools_) {
    json entry = {{"name", t->name}};
    if (!t->title.empty()) entry["title"] = t->title;
    entry["description"] = t->description;
    entry["inputSchema"] = t->parameters;
    if (t->output_schema) entry["outputSchema"] = *t->output_schema;
    if (t->annotations) entry["annotations"] = to_json(*t->annotations);
    list.push_back(std::move(entry));
  }
  return list;
}

std::string Server::listing_text() {
  publish();
  // Each tool's entry written as tool_listing() makes it and dumped as handle_text() dumps a reply, on a few
  // threads.
  std::vector<std::string> entries(tools_.size());
  const std::size_t threads = one_thread_ ? 1 : threads_for(tools_.size(), kListingThreads);
  on_threads(tools_.size(), threads, [this, &entries](std::size_t i) {
    std::string& out = entries[i];
    const Tool& t = *tools_[i];
    out += "{\"name\":";
    write_json(out, json(t.name));
    if (!t.title.empty()) {
      out += ",\"title\":";
      write_json(out, json(t.title));
    }
    out += ",\"description\":";
    write_json(out, json(t.description));
    out += ",\"inputSchema\":";
    write_json(out, t.parameters);
    if (t.output_schema) {
      out += ",\"outputSchema\":";
      write_json(out, *t.output_schema);
    }
    if (t.annotations) {
      out += ",\"annotations\":";
      write_json(out, to_json(*t.annotations));
    }
    out += '}';
  });
  std::size_t size = 2 + entries.size();
  for (const std::string& e : entries) size += e.size();
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    out += entries[i];
  }
  out += ']';
  return out;
}

}  // namespace mcp
