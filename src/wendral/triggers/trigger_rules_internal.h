// What the parts of the trigger rule builders share: text helpers, entries under construction, the kinds, the
// parameter and reference readers, the build scope's references, and the dispatch rows of the entry check.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/boundary/param_reads.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/trigger_rules.h"

namespace wendral::trigger_rules {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using param_kinds::Kind;

// ---- text helpers ----

[[noreturn]] void refuse(const std::string& text);
std::string lit(const json& v);
std::string lower(std::string s);
std::string upper(std::string s);
std::string trimmed(const std::string& s);
bool blank_text(const json& v);
bool is_whole_number(const json& v);
std::string str_of(const json& v);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
Value to_value(const json& v);

// ---- entries under construction ----

struct Seed {
  std::string label, key;
};

struct Slot {
  std::string key;
  Value value;
  std::optional<Seed> seed;
};

using Fields = std::vector<Slot>;

void put(Fields& f, const std::string& key, Value v);
// A condition or action entry of `predicate` with the given fields, the seeded ones filled from the installed
// editor's definition and the rest of its fields completed from it (an action's texts minted in `m`).
TableRef make_c(const std::string& predicate, Fields fields);
TableRef make_a(kestrix::Mission& m, const std::string& predicate, Fields fields);

// ---- the build scope ----


// What the open build scope read when it opened: every group id and unit id of its mission, each unit name with
// the id of the first unit in walk order that holds it and an id, and the editor's trigger definitions.
struct BuildScope::Held {
  const kestrix::Mission* mission;
  std::unordered_set<std::int64_t> group_ids, unit_ids;
  std::unordered_map<std::string, std::int64_t> unit_by_name;
  ed_triggers::DefinitionsRef definitions;  // none when they could not be read then
};

// The open build scope, if any.
BuildScope::Held*& open_scope();

// ---- kinds ----

Kind unit_id_kind();
Kind group_id_kind();
Kind list_kind(std::string_view kind, const std::string& type, const std::string& param);

// ---- reading parameters ----

json req(ParamReads& p, const std::string& key, const std::string& label);
json plain(ParamReads& p, const std::string& key, json fallback);
void seeded(Fields& f, const std::string& field, ParamReads& p, const std::string& key, const std::string& label);

// ---- references ----

std::int64_t gid(const kestrix::Mission& m, ParamReads& p, const std::string& label);
// The id of the unit `name` names, or else of the unit id `idslot` holds (a text there is taken as a name).
std::int64_t resolve_unit(const kestrix::Mission& m, std::optional<json> name, std::optional<json> idslot,
                          const std::string& label, const std::string& name_key, const std::string& id_key);
std::int64_t unit_ref(const kestrix::Mission& m, ParamReads& p, const std::string& label,
                      const std::string& prefix = "");
std::int64_t zid(const kestrix::Mission& m, ParamReads& p, const std::string& label);

// ---- coalitions, categories, countries ----

std::string coa(ParamReads& p, const std::string& label, bool offline = false);
std::int64_t coa_id(ParamReads& p, const std::string& label);
std::string unit_type(ParamReads& p, const std::string& label);
std::string coalition_target(ParamReads& p, const std::string& label, const std::optional<std::string>& editor_default,
                             bool validate);
bool digit_text(const json& v);
std::int64_t country_ref(ParamReads& p, const std::string& key, const std::string& label);

// ---- airfields, helipads, cargo, tasks ----

json ai_task_ref(const kestrix::Mission& m, std::int64_t group, const json& task_index, const std::string& label);
Value cargo_ref(const kestrix::Mission& m, const json& v, const std::string& label);
std::int64_t airdrome_ref(const kestrix::Mission& m, const json& v, const std::string& label);
std::int64_t helipad_ref(const kestrix::Mission& m, const json& v, const std::string& label);

// ---- resource keys, pictures, colours, winner, weapon types ----

std::string res_key(const kestrix::Mission& m, ParamReads& p, const std::string& label);
void pic_params(Fields& f, ParamReads& p, const std::string& label);
std::string color(const json& v, const std::string& label, std::string_view kind = "actions");
std::string winner(json v);
Value ws_type(const json& v, const std::string& what, const std::string& label);

// ---- the entry check ----

using Builder = std::function<void(const std::string& type, ParamReads& p)>;

// Checks each entry of `entries` as a {type, params} map and builds it; with `track_params`, refuses a parameter
// the build left unread.
void entries_checked(const json& entries, const std::string& kind, bool track_params, std::string_view param,
                     const Builder& build);

// ---- the dispatch ----

struct Ctx {
  kestrix::Mission& m;
  ParamReads& p;
  const std::string& label;
};

using Branch = std::function<TableRef(Ctx&)>;

struct BranchRow {
  std::vector<std::string> tokens;
  std::string type;
  Branch build;
};

// Adds the row of `type`, found by its token and the `extra` ones.
void add_row(std::vector<BranchRow>& rows, const std::string& type, Branch build,
             const std::vector<std::string>& extra);
// The type names of the rows, in order; and them joined for a refusal.
std::vector<std::string> types_of(const std::vector<BranchRow>& rows);
std::string supported(const std::vector<BranchRow>& rows);
const BranchRow* branch_for(const std::vector<BranchRow>& rows, const std::string& token);

}  // namespace wendral::trigger_rules
