// The files a mission carries: resources under keys, briefing pictures, kneeboard pages, and the clean-up
// of files nothing names any more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::tools::resources {

// The categories of files a mission embeds, in the order they are tried, with their extensions.
struct Category {
  std::string_view name;
  std::vector<std::string_view> extensions;
};
const std::vector<Category>& _VALID_EXTENSIONS();

// The four briefing tabs, in their order.
inline constexpr std::string_view _BRIEFING_TABS[] = {"blue", "red", "neutral", "server"};
// The action ids whose stored form carries a file in params.file.
inline constexpr std::string_view _TASK_FILE_ACTIONS[] = {"ScriptFile", "TransmitMessage"};
inline constexpr std::string_view _GENERIC_KNEEBOARD_DIR = "KNEEBOARD/IMAGES/";

// Media intake: the user's path made absolute (a bare name in the DCS Missions folder).
std::string _resolve_media(std::string_view filepath);
// The category of an extension ("image", "sound", "script"), compared in lower case; none when no category has it.
std::optional<std::string> _classify_ext(std::string_view ext);
// The extension of a path's last component, dot included; empty when it has none.
std::string _extension(std::string_view path);
// The file gate: the file exists, is a regular file, can be read, and has an accepted extension of one of the
// allowed categories (any when none are given). Returns the category.
std::string _validate_file(const std::string& path, const std::vector<std::string>& allowed = {});
// The image signature gate: "png", "jpg" or "bmp".
std::string _check_image_magic(const std::string& abs_path);
// The full image gate; returns the absolute path.
std::string _validate_image_file(std::string_view filepath);
// The file's bytes, refused past what a mission file's members may unpack to (with the store's own, when given).
std::string _read_bytes(const std::string& abs_path, const kestrix::ArchiveStore* store = nullptr);

// Refuses a file of `size` bytes (named `what` in the sentence) that would bring the mission file's members past
// what the mission reader unpacks.
void _refuse_past_unpack_limit(const kestrix::ArchiveStore& store, const std::string& what, std::uint64_t size);

// Tabs and the pool.
std::string _normalize_tab(std::string_view coalition);
std::vector<std::string>& _brief_pic_list(kestrix::ArchiveStore& store, std::string_view tab);
std::string _embed_and_register(kestrix::ArchiveStore& store, const std::string& abs_path, std::string_view label,
                                const std::string& bytes);

// Adds a picture's bytes to a side's briefing tab (`tab` as _normalize_tab answers it) as add_briefing_picture adds
// a file: embedded under a new resource key labelled ImageBriefing, the key appended to the tab's picture list, the
// session marked changed. Answers add_briefing_picture's record.
nlohmann::ordered_json store_briefing_picture(Session& session, const std::string& tab, const std::string& filename,
                                              const std::string& bytes);

// References. The scan reads the tabs of `store` and the mission's triggers and group tasks.
std::vector<std::string> _reskey_referrers(const kestrix::Mission& mission, const kestrix::ArchiveStore& store,
                                           const std::string& key);
std::vector<std::string> _group_task_referrers(const kestrix::Mission& mission, const std::string& key);
bool _gc_resource_if_unreferenced(const kestrix::Mission& mission, kestrix::ArchiveStore& store, const std::string& key);

struct RemovalRecord {
  std::vector<std::string> files_removed;
  std::vector<std::string> files_kept;
};
// After tasks were taken out of the mission: the files they carried leave with them when nothing else names them.
RemovalRecord drop_files_of_removed_tasks(kestrix::Mission& mission, const std::vector<kestrix::Value>& removed);

// Registers the ten tools, in their order; only when the server may change missions.
void register_tools(mcp::Server& server, SessionManager& pool);

}  // namespace wendral::tools::resources
