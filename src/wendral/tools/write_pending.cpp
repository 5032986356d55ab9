// Placeholders for the start-time and weather tools until the editor's start-time and temperature rules land.
#if !__has_include("wendral/editor_start_time.h")
#include "wendral/tools/write.h"

namespace wendral::tools::write {

mcp::json set_start_time(Session&, const mcp::json&) { throw WriteRefusal("set_start_time is not built yet."); }
mcp::json set_weather(Session&, const mcp::json&) { throw WriteRefusal("set_weather is not built yet."); }

}  // namespace wendral::tools::write
#endif
