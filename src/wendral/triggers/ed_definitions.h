// The Mission Editor's trigger vocabulary, read at run time from the installed game's editor files and
// cached per installation path.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wendral/triggers/ed_errors.h"
#include "wendral/triggers/ed_eval.h"

namespace wendral::ed_triggers {

// One field of a predicate, in the editor's order.
struct FieldDefinition {
  std::optional<std::string> id;
  std::optional<std::string> type;
  EValue default_value;  // nil when the field has none
  std::optional<std::string> serialize;
  std::optional<std::string> serialize_tbl;
  std::optional<std::string> display;
  std::optional<std::string> exists;
};

struct PredicateDefinition {
  std::string name;
  bool pseudo = false;
  std::vector<FieldDefinition> fields;
};

// Predicate name to definition, in the order the descriptors stand in the file.
class KindMap {
 public:
  const PredicateDefinition* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // A later descriptor of the same name replaces the earlier one at the earlier one's place.
  void put(PredicateDefinition def);
  const std::vector<PredicateDefinition>& all() const { return defs_; }
  bool empty() const { return defs_.empty(); }
  std::size_t size() const { return defs_.size(); }

 private:
  std::vector<PredicateDefinition> defs_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

struct TriggerDefinitions {
  KindMap actions;     // actionsDescr of me_trigrules.lua
  KindMap conditions;  // rulesDescr of me_predicates.lua
  KindMap triggers;    // triggersDescr of me_trigrules.lua
};

using DefinitionsRef = std::shared_ptr<const TriggerDefinitions>;

// The vocabulary of the given installation folder, or of the detected installation when none is given.
// Throws DefinitionsUnavailable.
DefinitionsRef definitions(const std::optional<std::string>& install = std::nullopt);

// Internals, open for tests.
// The cache key of an installation path: separators unified, doubled separators, "." segments and a
// trailing separator dropped.
std::string normal_path(std::string_view path);
DefinitionsRef _definitions_for(const std::string& install);
KindMap _predicates(const EValue& table);
FieldDefinition _field(const ETable& table);
// How many times the files of an installation were read (for tests of the cache).
std::size_t reads_of(const std::string& install);

}  // namespace wendral::ed_triggers
