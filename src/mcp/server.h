// The MCP server: a table of tools, the tool-call operation and the JSON-RPC 2.0 protocol over a transport. The
// table's registry and listing are in registry.cpp, the requests in flight in dispatcher.h.
#pragma once

#include <exception>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mcp/annotations.h"
#include "mcp/json.h"
#include "mcp/transport.h"
#include "mcp/types.h"

namespace mcp {

struct ReadMessage;

// The framework's tool error: its text is what the client reads; `cause` is the fault it wraps.
struct ToolError : std::runtime_error {
  explicit ToolError(const std::string& text, std::exception_ptr cause = nullptr)
      : std::runtime_error(text), cause(std::move(cause)) {}
  std::exception_ptr cause;
};

// What a tool's function returns: a value of its declared result type, or content blocks it built itself.
struct ToolValue {
  json value;                     // the return value (a mapping, a text, a number, a list, null)
  bool is_content_blocks = false; // `value` is already a list of content blocks
};

using ToolFn = std::function<json(json& params)>;

// A tool with a record result may lead its reply with content blocks of its own (a picture): the list of blocks
// under this key of the record it returns is taken out of the record and put before the record's text block; the
// record without it is the structured content.
inline constexpr const char* LEADING_BLOCKS = "_leading_blocks";

struct Tool {
  std::string name;
  std::string title;              // a human-readable title; empty: the listing gives none
  std::string description;
  std::optional<ToolAnnotations> annotations;  // none: the listing gives none (a client assumes the defaults)
  Type arg_model;                 // record "<name>Arguments" of the tool's parameters
  Type result_type;               // nullptr: no declared result type
  json parameters;                // the published input schema (filled when the table is first published)
  std::optional<json> output_schema;  // likewise; present exactly when result_type is
  bool wraps_result = false;      // the result is published as {"result": value}
  // The lists of a mapping result that a reply past the bound cuts as one listing, in this order (the first items of
  // the first, then of the next; a list the answer does not hold is passed over); empty: the longest list alone.
  std::vector<std::string> cut_lists;
  ToolFn fn;
};

// The result of a tool call as the framework produces it.
struct CallResult {
  json content = json::array();        // content blocks
  std::optional<json> structured;      // structured content, for a tool with an output schema
  bool is_error = false;
  // Only in a call the server answers with text it writes itself: `content` is left empty, and the blocks are
  // the items of structured["result"] (a list of values that each make one block), written with the reply's
  // text instead of built as JSON. fill_content() makes them.
  bool content_in_result = false;
};

// Turns a return value into content blocks: null gives none, a text one text block, a list item by item,
// a content block stays itself, anything else one text block of JSON indented by two spaces.
json to_content(const json& value);

// Makes the content blocks a result left to its structured result (content_in_result) into `content`.
void fill_content(CallResult& result);

class Server {
 public:
  explicit Server(std::string name, std::string version = "");

  // Registers a tool from its name, documentation text, typed parameters and result type.
  Tool& add_tool(std::string name, std::string description, std::vector<Field> params, Type result, ToolFn fn);

  // The tool table as published: the first call builds the schemas and runs the publishing steps.
  std::vector<std::unique_ptr<Tool>>& tools() {
    publish();
    return tools_;
  }
  Tool* find_tool(const std::string& name);
  // The output schema the tool's listing publishes, as its result type gives it (before the schema steps): present
  // exactly when the tool has a result type, whether or not the table was published yet.
  static std::optional<json> output_schema_of(const Tool& tool);

  // A step that finishes the published table (a description's appended text, the wire names), run once, in the
  // order added, when the table is first published (tools/list, tools(), find_tool): a process that never lists
  // its tools never pays for it. A step added after that runs at once.
  using PublishStep = std::function<void(Server&)>;
  void add_publish_step(PublishStep step);
  // A publishing step in two halves, for one whose text takes long to make: `prepare` makes it from the shipped
  // and installed tables and the table as registered (`registered`: no publishing step before it changes what it
  // reads), on a thread of its own, beside the other steps' first halves and the schemas; the step it answers runs
  // in its place among the steps, in the order added. What `prepare` throws is thrown in that place. `prepare`
  // must not publish the table (tools(), find_tool) nor touch what another step's first half touches unguarded.
  using PreparedStep = std::function<PublishStep(const Server&)>;
  void add_prepared_step(PreparedStep prepare);
  // A change to a tool's schemas, made to each tool as its schemas are built when the table is first published
  // (on the threads that build them, before any publishing step), and to no tool registered after that.
  using SchemaStep = std::function<void(Tool&)>;
  void add_schema_step(SchemaStep step) { schema_steps_.push_back(std::move(step)); }
  // A tool as it was registered, without publishing the table; null when none has that name.
  const Tool* registered(const std::string& name) const;
  // The tools as registered so far, in the order added, without publishing the table.
  const std::vector<std::unique_ptr<Tool>>& registered_tools() const { return tools_; }
  // Makes the prepared steps' first halves on the publishing thread, each in its step's place, and the schemas
  // and the listing's text on that thread alone (a step may still use threads of its own): the table published
  // without the server's threads, to compare with.
  void publish_on_one_thread() { one_thread_ = true; }

  // The per-call argument step: validates the caller's arguments for a tool and runs its function.
  // It takes the arguments as its own, to move into the parameters rather than copy.
  using ArgumentStep = std::function<json(const Tool& tool, json arguments)>;
  void set_argument_step(ArgumentStep step) { argument_step_ = std::move(step); }
  const ArgumentStep& argument_step() const { return argument_step_; }

  // The tool-call operation: finds the tool, runs the argument step, converts the result; raises ToolError.
  using CallTool = std::function<CallResult(const std::string& name, json arguments)>;
  const CallTool& call_tool() const { return call_tool_; }
  void set_call_tool(CallTool op) { call_tool_ = std::move(op); }

  // Handles one JSON-RPC message (a request, a notification or a batch); returns the reply or null.
  json handle(json message);
  // Handles one line of input text; returns the reply text or an empty text.
  std::string handle_text(const std::string& line);
  // Answers a message read from a line (a request, a notification or a batch, or none that parsed); returns the
  // reply text or an empty text, leaving the reply's tree in `reply` for the caller to free.
  std::string answer(ReadMessage& read, json& reply);

  // Which tool calls may stop where they stand when their request is cancelled: the calls that change nothing (no
  // mission, file nor setting). None unless set; a call that changes something runs to its end once begun.
  using StopsWhenCancelled = std::function<bool(const std::string& tool)>;
  void set_stops_when_cancelled(StopsWhenCancelled stops) { stops_when_cancelled_ = std::move(stops); }
  bool stops_when_cancelled(const std::string& tool) const {
    return stops_when_cancelled_ && stops_when_cancelled_(tool);
  }
  // Whether a log message of this level's rank (log_level_rank) is sent: at or above the level the client set
  // (logging/setLevel; every level before it sets one).
  bool logs_at(int rank) const { return rank >= log_level_; }

  // Why a batch is refused: the protocol agreed on has none. Nothing when batches are read.
  std::optional<std::string> batch_refusal() const;
  // The reply to a line the transport dropped for its length.
  std::string dropped_line_text(const Transport::Dropped& dropped);

  // Serves until the transport's input ends: the input read beside one worker that answers the requests in turn
  // (Dispatcher).
  void serve(Transport& transport);

  const std::string& name() const { return name_; }
  static const std::vector<std::string>& supported_protocol_versions();

 private:
  CallResult default_call_tool(const std::string& name, json arguments);
  // Answers a request, moving its arguments out of it into the call.
  json handle_request(json& request);
  // handle(), answering an exception as an internal error.
  json handle_guarded(json message);
  // What a reply past the bound needs of the call it answers, taken before the call consumes its arguments.
  struct Asked {
    bool call = false;               // a tools/call naming its tool
    std::string tool;
    std::vector<std::string> given;  // the longest texts the call gave that a reply would repeat cut
  };
  static Asked asked_of(const json& message);
  // handle_text(), leaving the reply's tree in `reply` for the caller to free: the reply answered and written, a
  // batch and a call's reply held to kMaxReplyBytes as they are answered (answer()).
  std::string reply_text(const std::string& line, json& reply);
  // Writes a reply's text when it is at most `bound` bytes long (nothing for a longer one), setting `size` to its
  // whole length either way.
  using Writer = std::function<std::optional<std::string>(std::size_t bound, std::size_t& size)>;
  // The text of `reply` as `write` writes it; a tool call's result past `bound` is cut to fit by fitted(), without
  // its whole text ever being held. Any other reply is written whole.
  std::string written_within(Asked asked, json& reply, std::size_t bound, const Writer& write);
  // The text of a tool call's reply no longer than `limit`, whose whole text is `whole` bytes long: the reply cut in
  // four stages, each tried while the reply is still past the bound: the long texts the call gave cut where it
  // repeats them, then its own longest texts past 64 KiB, and tables or lists past it where its result type takes
  // any value (an echoed value), cut to marked excerpts (as few as make it fit), then a result of any value that is
  // a table or list of many entries shown as the JSON text of its first ones, then its listing (the tool's list
  // result, or the largest list of its mapping) cut to the most items that fit, each cut marked and told, or,
  // holding nothing more to cut, a refusal. `reply` is changed to what the text holds.
  // `limit` is the bound (kMaxReplyBytes, or what a batch's answer has left).
  std::string fitted(Asked asked, json& reply, std::size_t whole, std::size_t limit);
  // The answer to a batch, whose items were read as `read` holds them: each item answered in turn, held with the
  // others to kMaxReplyBytes. `reply` is left holding the replies.
  std::string batch_text(ReadMessage& read, json& reply);
  json tool_listing();
  // The JSON text of tool_listing(), written from the table.
  std::string listing_text();
  // Builds the schemas and runs the publishing steps, once; a no-op inside a step (on the publishing thread).
  void publish();
  Tool* table_find(const std::string& name);
  static void build_schemas(Tool& tool);

  std::string name_;
  std::string version_;
  // The protocol version the last initialize agreed on; empty before one.
  std::string protocol_version_;
  std::vector<std::unique_ptr<Tool>> tools_;
  struct Step {
    PublishStep run;       // a step run as it is
    PreparedStep prepare;  // or a step in two halves
  };
  std::vector<Step> publish_steps_;
  std::vector<SchemaStep> schema_steps_;
  struct Publishing {
    std::once_flag once;
    std::atomic<bool> done{false};
    std::atomic<std::thread::id> thread{};  // the thread running the steps, while they run
  };
  std::unique_ptr<Publishing> publishing_ = std::make_unique<Publishing>();
  ArgumentStep argument_step_;
  CallTool call_tool_;
  StopsWhenCancelled stops_when_cancelled_;
  int log_level_ = 0;  // the rank of the lowest level sent; set and read by the worker alone
  bool one_thread_ = false;       // publish_on_one_thread()
  bool listing_by_text_ = false;  // while handle_text() answers one message: tools/list leaves its list to it
  bool listing_wanted_ = false;   // that message was a listing
  bool blocks_by_text_ = false;   // while handle_text() answers one message: a call's blocks are left to its text
  bool blocks_wanted_ = false;    // that message's reply left its blocks to its structured result
};

}  // namespace mcp
