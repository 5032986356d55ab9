// Whether the kneeboard pages made in this session still print what the mission holds: what each page printed when
// it was made, compared with what it would print now, after every writing call and in validate. The pages are left
// as they are, for add_flight_kneeboard to make again.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/tools/resources/page_owners.h"

namespace wendral::tools::resources::page_truth {

// What the kneeboard pages of a mission's flights print, each as one string compared for equality, read for one
// call: a card page's, its card (the flight's route and times, fields, frequencies and callsigns, and on a page
// showing its side's picture the side's support and bullseye); a map page's, the same and on a page showing its
// side's picture every group, drawing and bullseye that picture draws. What every card and map of a side share is
// read once for all of them, and a part is read again only when an input it is read from changed since a check
// last read it.
class Prints {
 public:
  Prints(kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups);
  ~Prints();
  Prints(const Prints&) = delete;
  Prints& operator=(const Prints&) = delete;
  // A page of `flight` made as `made` says, its file name ending in `ending` ("_card.png", "_map.png", ...).
  std::string page(const naming::GroupRecord& flight, const page_owners::Made& made, std::string_view ending);

 private:
  class Parts;
  std::unique_ptr<Parts> parts_;
};

// After a writing call: the pages whose print the call changed, by flight ({group_id, group_name, pages}), each
// named once until a later call changes it again; and what each now would print recorded for the next call.
mcp::json newly_stale(kestrix::Mission& mission);

// validate's and mission_report's warning of each flight whose pages made in this session print what the mission
// no longer holds.
std::vector<std::string> warnings(const kestrix::Mission& mission);

// Runs a writing tool on its session: the file's pages given to their flights first (page_owners::pin), and the
// pages the call made untrue named after it in the reply's `kneeboard_pages_stale` (when `names` is true: a reply
// that may hold no other key than its own names none, and validate still warns of them).
mcp::json watched(SessionManager& pool, mcp::json& params, const mcp::ToolFn& tool, bool names = true);

}  // namespace wendral::tools::resources::page_truth
