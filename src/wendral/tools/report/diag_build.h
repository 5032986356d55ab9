// The diagnostic build: a companion copy of an open mission whose F10 map shows its groups, routes, located
// problems and trigger zones on the Author drawing layer, written through a temporary session of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "kestrix/drawings.h"
#include "kestrix/mission.h"
#include "mcp/json.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/tools/report/report.h"

namespace wendral::tools::diag_build {

using kestrix::MapXY;
using kestrix::Rgba;

// The one standard layer the overlay draws on.
inline constexpr std::string_view _DRAWING_LAYER = "Author";

inline constexpr Rgba _C_RED_SOLID{220, 50, 50, 255};
inline constexpr Rgba _C_RED_FILL{220, 50, 50, 60};
inline constexpr Rgba _C_BLUE_SOLID{50, 100, 220, 255};
inline constexpr Rgba _C_BLUE_FILL{50, 100, 220, 60};
inline constexpr Rgba _C_GREY_SOLID{160, 160, 160, 255};
inline constexpr Rgba _C_GREY_FILL{160, 160, 160, 60};
inline constexpr Rgba _C_AMBER_SOLID{230, 150, 0, 255};
inline constexpr Rgba _C_AMBER_FILL{230, 150, 0, 60};
inline constexpr Rgba _C_WHITE_BG{255, 255, 255, 50};
inline constexpr Rgba _C_CYAN_SOLID{80, 200, 240, 255};
inline constexpr Rgba _C_CYAN_FILL{80, 200, 240, 40};
inline constexpr Rgba _C_TEXT{0, 0, 0, 255};

inline constexpr double _CLUSTER_THRESHOLD_M = 1000.0;

// How many drawings one build has added.
struct _Counter {
  std::int64_t n = 0;
  void inc(std::int64_t amount = 1) { n += amount; }
};

// (outline, fill) of a coalition, by its name in any case: blue, red, and grey for every other name.
std::pair<Rgba, Rgba> _coa_colors(std::string_view coalition);
// The map point (x, y) of the mission's map.
MapXY _pt(const kestrix::Mission& m, double x, double y);
// The offset of pt from anchor.
MapXY _rel(MapXY anchor, MapXY pt);
// The mission's Author layer, in its tree. A mission without drawings gets the editor's new drawings table,
// and drawings without an Author layer get the editor's empty one appended.
kestrix::Layer _author_layer(kestrix::Mission& m);

// The first n code points of a UTF-8 text.
std::string _cut(std::string_view text, std::size_t n);

// The four overlay passes, in the build's order.
void _draw_groups(kestrix::Mission& m, _Counter& counter);
void _draw_routes(kestrix::Mission& m, _Counter& counter);
void _draw_problems(kestrix::Mission& m, const report::MissionFindings& findings, std::vector<std::string>& notes,
                    _Counter& counter);
void _draw_triggers(kestrix::Mission& m, const report::MissionFindings& findings, std::vector<std::string>& notes,
                    _Counter& counter);

// One located issue of a check, and a cluster of them with its centroid.
using Positioned = std::tuple<const report::Issue*, double, double>;
struct Cluster {
  std::vector<const report::Issue*> issues;
  double x = 0, y = 0;
};
std::vector<Cluster> _cluster_by_proximity(const std::vector<Positioned>& positioned);
int _severity_rank(std::string_view severity);
std::string _issue_short_label(const report::Issue& issue);

// Writes the mission with the model's own save into a new ".dcs_diag_tmp.XXXXXX.miz" in the system's temporary
// folder and returns its path; `created` learns the path as soon as the file exists, also when the write fails.
std::string _save_mission_to_temp(kestrix::Mission& m, std::optional<std::string>* created = nullptr);

mcp::json build_diagnostic_miz(SessionManager& pool, mcp::json& p);
void register_(mcp::Server& server, SessionManager& sessions);

// Tests only: called with "groups", "routes", "problems" and "triggers" before each pass (none: no call).
void set_pass_hook_for_tests(std::function<void(std::string_view)> hook);

}  // namespace wendral::tools::diag_build
