// The Mission Editor's opening changes and its needModules save step.
#include "wendral/mission/open/ed_load.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <optional>

#include "kestrix/aircraft_types.h"
#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/gamedata/ed_aircraft_properties.h"
#include "wendral/mission/groups/aircraft_defaults.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/text/errors.h"
#include "wendral/text/pyfmt.h"

namespace wendral::ed_load {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// A null table gives null, so lookups can be chained without a check at each level; a value that
// is not a table gives null too.
Table* child(Table* t, const kestrix::Key& key) {
  Value* v = t ? t->find(key) : nullptr;
  return v ? v->table() : nullptr;
}

// The values of a Lua array table in index order: whole-number keys ascending, then the rest by their text.
std::vector<Value> ordered(const Value* t) {
  // The values are copies, yet callers write through the tables inside them, so a copied Value has
  // to go on referring to the mission's own table.
  std::vector<Value> out;
  const Table* table = t ? t->table() : nullptr;
  if (!table) return out;
  std::vector<const kestrix::Entry*> ints, others;
  for (const kestrix::Entry& e : *table) (e.key.is_integer() ? ints : others).push_back(&e);
  // Compared as numbers, so key 10 follows key 2; compared as text it would come before it.
  std::stable_sort(ints.begin(), ints.end(), [](auto a, auto b) { return *a->key.if_integer() < *b->key.if_integer(); });
  std::stable_sort(others.begin(), others.end(), [](auto a, auto b) { return a->key.text_form() < b->key.text_form(); });
  for (auto* e : ints) out.push_back(e->value);
  for (auto* e : others) out.push_back(e->value);
  return out;
}

// The mission's groups of the named categories, in ascending group id (a group without an id as 0), stable.
std::vector<kestrix::Group> groups_by_id(const kestrix::Mission& mission, std::vector<std::string_view> categories) {
  std::vector<kestrix::Group> out;
  for (std::string_view side : kestrix::SIDES)
    if (auto coalition = mission.coalition(side))
      for (const kestrix::Country& country : coalition->countries())
        for (std::string_view category : categories)
          for (const kestrix::Group& g : country.groups(category)) out.push_back(g);
  // Stable sorting keeps groups with equal ids in the order of the walk: side, then country, then
  // category. Ids 5, none and 2 come out as none, 2, 5.
  std::stable_sort(out.begin(), out.end(), [](const kestrix::Group& a, const kestrix::Group& b) {
    return a.id().value_or(0) < b.id().value_or(0);
  });
  return out;
}

std::vector<kestrix::Group> air_groups(const kestrix::Mission& mission) { return groups_by_id(mission, {"plane", "helicopter"}); }

std::string type_of(const Table& unit) { return kestrix::text_field(unit, "type").value_or(""); }

std::string unit_label(const kestrix::Unit& unit) {
  std::string id = unit.id() ? std::to_string(*unit.id()) : "without id";
  std::string type = type_of(*unit.node());
  return "unit " + id + (type.empty() ? "" : " (" + type + ")");
}

// The first `limit` characters of a UTF-8 text.
std::string first_characters(const std::string& text, std::size_t limit) {
  std::size_t chars = 0, i = 0;
  for (; i < text.size(); ++i) {
    // A byte of the form 10xxxxxx continues a UTF-8 character, so characters are counted at their
    // first byte and the cut never falls inside one. With a limit of 2, "aéb" gives "aé", which is
    // three bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == limit) break;
      ++chars;
    }
  }
  return text.substr(0, i);
}

// The default a property entry gives a unit of the type: a drawn number for a random range, else its default.
Value spec_default(const std::string& unit_type, const ordered_json& spec) {
  // A two-number random range wins over a listed default.
  if (auto r = spec.find("random"); r != spec.end() && r->is_array() && r->size() == 2)
    return Value(aircraft_defaults::drawn_default(unit_type, spec.value("id", std::string()), (*r)[0].get<std::int64_t>(),
                                                  (*r)[1].get<std::int64_t>()));
  auto d = spec.find("default");
  // A nil result tells the callers that there is nothing to set for this property.
  if (d == spec.end() || d->is_null()) return Value();
  return kestrix::value_of_json(*d);
}

// Returns the unit's own property table, ready to write into. A missing value, or one that is not
// a table, is replaced by an empty table, and `made` tells the caller so.
Table& property_table(Table& unit, bool& made) {
  Value* props = unit.find("AddPropAircraft");
  made = !props || !props->is_table();
  if (made) {
    unit.set("AddPropAircraft", Value(Table::make()));
    props = unit.find("AddPropAircraft");
  }
  return *props->table();
}

// Renders a value for the change report; it is not used for what is stored in the mission.
std::string value_text(const Value& v) {
  if (auto s = v.if_text()) return pyfmt::repr(*s);
  if (auto b = v.if_boolean()) return pyfmt::repr(*b);
  if (v.is_number()) return lua_tostring(v);
  return "a table";
}

// The editor's property panel setup on one unit of a datalink flight.
void setup_on_load(const ordered_json& specs, Table& unit, std::int64_t index, std::int64_t group_id,
                   const aircraft_defaults::MissionValues& values, std::vector<std::string>& filled) {
  // Handles two kinds of control. Value controls are filled only where the unit holds nothing; an
  // edit box is also normalised when it is already filled, its content turned into text and cut to
  // the allowed length. Each property set is added to `filled` for the report.
  bool made = false;
  Table& props = property_table(unit, made);
  const bool is_human = human(unit);
  static const std::vector<std::string> VALUE_CONTROLS = {"spinbox", "checkbox", "slider", "comboList"};
  for (const ordered_json& spec : specs) {
    const std::string key = spec.value("id", std::string());
    const std::string control = spec.value("control", std::string());
    if (spec.value("player_only", false) && !is_human) continue;
    if (std::find(VALUE_CONTROLS.begin(), VALUE_CONTROLS.end(), control) != VALUE_CONTROLS.end()) {
      const Value* held = props.find(key);
      // Only nil counts as missing here, so a stored false or 0 is kept. The edit box branch below
      // differs: there a stored false is replaced as well.
      if (held && !held->is_nil()) continue;
      Value d = spec_default(type_of(unit), spec);
      if (d.is_nil()) continue;
      props.set(key, d);
      filled.push_back(key + " " + value_text(d));
      continue;
    }
    if (control != "editbox") continue;
    std::int64_t limit = spec.value("max_length", ordered_json()).is_number_integer() ? spec["max_length"].get<std::int64_t>() : 0;
    // A length that is absent, not an integer, zero or negative becomes 5.
    if (limit <= 0) limit = 5;
    const Value* held = props.find(key);
    Value value = held ? *held : Value();
    // Taken before `value` is replaced by a default, so that the computed default below applies
    // where the unit held nothing, but not where it held false.
    const bool current_nil = !held || held->is_nil();
    if (value.is_nil() || (value.if_boolean() && !*value.if_boolean())) {
      auto d = spec.find("default");
      value = d == spec.end() || d->is_null() ? Value() : kestrix::value_of_json(*d);
      // The computed default replaces the listed one only if the rule gives a result; otherwise
      // the listed default stands.
      if (spec.value("has_get_default", false) && current_nil)
        if (auto rule = aircraft_defaults::default_value(key, unit, index, group_id, values)) value = Value(*rule);
    }
    // Nil, booleans and tables have no edit box text, so the property is left as it was.
    if (value.is_nil() || value.is_boolean()) continue;
    if (!value.is_text() && !value.is_number()) continue;
    const std::string text = value.if_text() ? *value.if_text() : lua_tostring(value);
    // A held number 12 becomes the text "12", and with a limit of 5 a held "123456" becomes
    // "12345".
    Value stored(first_characters(text, static_cast<std::size_t>(limit)));
    // An entry already in its final form is neither rewritten nor reported, so a second pass over
    // the same unit would list no change for it.
    if (held && *held == stored) continue;
    // The file's value is named before the new one takes its place.
    const std::string was = held && !held->is_nil() ? " (was " + value_text(*held) + ")" : "";
    props.set(key, stored);
    filled.push_back(key + " " + value_text(stored) + was);
  }
}

// Without `tdoa` the TDOA key is left out altogether, not set to false.
TableRef link_member(const Value& id, bool tdoa) {
  TableRef m = Table::make();
  m->set("missionUnitId", id);
  if (tdoa) m->set("TDOA", Value(true));
  return m;
}

}  // namespace

std::string lua_tostring(const Value& v) {
  if (auto i = v.if_integer()) return std::to_string(*i);
  if (auto d = v.if_real()) {
    // Whole reals print without a decimal point, so 250.0 gives "250". The 1e15 bound keeps the
    // cast within 64 bits; larger values, fractions and non-finite ones go through %.14g, the
    // number format of Lua 5.1, so 0.1 gives "0.1" and 1e15 gives "1e+15".
    if (std::isfinite(*d) && *d == std::floor(*d) && std::fabs(*d) < 1e15) return std::to_string(static_cast<std::int64_t>(*d));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", *d);
    return buf;
  }
  // Nil, booleans and tables give an empty string, so callers that must tell them apart check the
  // kind first.
  return v.if_text() ? *v.if_text() : std::string();
}

bool human(const Table& unit) {
  auto skill = kestrix::text_field(unit, "skill");
  return skill && (*skill == "Client" || *skill == "Player");
}

// ---- the dictionary steps ----

void old_names(OpenContext& ctx) {
  kestrix::Mission& m = ctx.mission;
  const std::optional<double> v = m.version();
  // Applies to missions with a version below 19. A mission without a version is left alone, and
  // the negated comparison also turns away a NaN.
  if (!v || !(*v < 19)) return;
  // The counter first, before any key is numbered: the keys leave the dictionaries below.
  if (auto raised = name_keys::counter_at_keys(m)) ctx.changed.push_back(*raised);
  // Names are read from the default language only; the other languages' texts are kept in
  // `entries`. Without a default dictionary `defaults` is null and each node keeps its key as its
  // name.
  TableRef* found = m.archive.dictionaries.find(std::string(kestrix::DEFAULT_LANGUAGE));
  const Table* defaults = found && *found ? found->get() : nullptr;
  // The keys leave every language's dictionary together at the end, in one pass over each table: one by one,
  // each removal would rebuild the table's index. Until then the dictionaries are unchanged, so a key that
  // names several nodes gives each the same text. Each node keeps the key it was named by, with what each
  // language held under it, so that a save writes the names as the file stores them: no name the file holds
  // changes.
  struct Leaving {
    std::string text;
    ordered_json entries = ordered_json::array();
    std::vector<Table*> nodes;
  };
  std::map<std::string, Leaving> leaving;
  // Runs once, after the renaming or when it breaks off. It drops the collected keys from each
  // language and then hands each renamed node its key, text and entries, with the number of nodes
  // that shared the key.
  auto leave = [&] {
    for (auto& [language, table] : m.archive.dictionaries)
      if (table) table->erase_if([&](const kestrix::Key& k) { return k.if_text() && leaving.count(*k.if_text()); });
    for (auto& [key, left] : leaving)
      for (Table* node : left.nodes)
        name_keys::save_under(*node, key, left.text, left.entries, static_cast<std::int64_t>(left.nodes.size()));
  };
  // Names a node by its key's text.
  auto rename = [&](Table& node) {
    Value* stored = node.find("name");
    const std::string* key_text = stored ? stored->if_text() : nullptr;
    if (!key_text) return;
    const kestrix::Key key(*key_text);
    const std::string& key_name = *key.if_text();
    const Value* text = defaults ? defaults->find(key) : nullptr;
    // A name the default dictionary does not hold stays as it stands; an entry that is not text is
    // written the way Lua would print it.
    std::string name = !text ? key_name : text->if_text() ? *text->if_text() : lua_tostring(*text);
    auto [at, first] = leaving.try_emplace(key_name);
    // The first node to use a key records what each language holds under it. Later nodes with the
    // same key only join the list, as the dictionaries have not changed in between.
    if (first) {
      for (const auto& [language, table] : m.archive.dictionaries)
        if (const Value* held = table ? table->find(key) : nullptr)
          at->second.entries.push_back({language, kestrix::as_json(*held)});
      at->second.text = name;
    }
    at->second.nodes.push_back(&node);
    // The check is needed because erasing by key from a JSON value that is not an object throws.
    if (node.meta().data.is_object()) node.meta().data.erase(kestrix::DICTIONARY_NAME);
    *stored = Value(std::move(name));
  };
  try {
    for (const kestrix::Group& group : groups_by_id(m, {kestrix::GROUP_CATEGORIES.begin(), kestrix::GROUP_CATEGORIES.end()})) {
      std::vector<kestrix::Unit> units = group.units();
      if (units.empty()) continue;  // the editor passes over a group without units, names and all
      rename(*group.node());
      // Units are taken from last to first. The order shows only in the sequence of nodes kept for
      // a shared key, since each text comes from the unchanged dictionaries.
      for (auto it = units.rbegin(); it != units.rend(); ++it) rename(*it->node());
      Table* route = child(group.node().get(), "route");
      for (const Value& p : ordered(route ? route->find("points") : nullptr))
        if (Table* point = p.table()) rename(*point);
    }
  } catch (...) {
    // The nodes renamed so far already hold plain text, so their keys must still be recorded and
    // removed before the error goes on to on_open, which reports the step as failed.
    leave();
    throw;
  }
  leave();
}

void radio_texts(OpenContext& ctx) {
  kestrix::Mission& m = ctx.mission;
  std::int64_t n = 0;
  for (const Value& trigger : ordered(m.mission->find("trigrules"))) {
    const Table* entry = trigger.table();
    // Counted before the check, so the number in the report is the trigger's position among all
    // entries, including those that are not tables.
    ++n;
    if (!entry) continue;
    for (const Value& a : ordered(entry->find("actions"))) {
      Table* action = a.table();
      if (!action) continue;
      auto predicate = kestrix::text_field(*action, "predicate");
      // An action that has a text entry of any kind is left alone, which also makes a second run
      // add nothing.
      if (!predicate || *predicate != "a_radio_transmission" || action->contains("text")) continue;
      const std::string key = m.archive.new_text("ActionText", "");
      // Both fields must hold the same new key: the text itself and its KeyDict_text companion.
      action->set("text", Value(key));
      action->set("KeyDict_text", Value(key));
      auto comment = kestrix::text_field(*entry, "comment");
      ctx.changed.push_back("trigger " + std::to_string(n) + (comment ? " " + pyfmt::repr(*comment) : std::string()) +
                            ": a radio transmission without a text took the empty text key " + pyfmt::repr(key));
    }
  }
}

void neutrals_task(OpenContext& ctx) {
  kestrix::ArchiveStore& store = ctx.mission.archive;
  // Any existing entry, even an empty one, is kept, so a second run creates no further key.
  if (store.briefing.contains("descriptionNeutralsTask")) return;
  const std::string key = store.new_text("descriptionNeutralsTask", "");
  store.briefing.set("descriptionNeutralsTask", Value(key));
  ctx.changed.push_back("the neutral side's task took the empty text key " + pyfmt::repr(key));
}

// ---- the aircraft steps ----

void radios(OpenContext& ctx) {
  for (const kestrix::Group& group : air_groups(ctx.mission))
    for (const kestrix::Unit& unit : group.units()) {
      Table& node = *unit.node();
      Table* radio = child(&node, "Radio");
      // The step completes a radio table the unit already has; it never gives one to a unit
      // without it.
      if (!radio) continue;
      const std::string type = type_of(node);
      kestrix::FlyingTypeRef t = kestrix::known_type(kestrix::plane_map(), type);
      if (!t) t = kestrix::known_type(kestrix::helicopter_map(), type);
      if (!t || !t->panel_radio || t->panel_radio->empty()) continue;
      std::vector<std::pair<std::int64_t, const Value*>> panel;
      for (const kestrix::Entry& e : *t->panel_radio)
        if (auto k = e.key.if_integer()) panel.emplace_back(*k, &e.value);
      // Ascending radio numbers give the additions and the report a fixed order, whatever order
      // the type's table has.
      std::stable_sort(panel.begin(), panel.end(), [](auto& a, auto& b) { return a.first < b.first; });
      std::vector<std::string> filled;
      for (auto& [number, panel_entry] : panel) {
        Value* entry = radio->find(number);
        bool added = false;
        // A false entry counts as missing, as nil does; it is replaced by an empty table and
        // filled below.
        if (!entry || entry->is_nil() || (entry->if_boolean() && !*entry->if_boolean())) {
          radio->set(number, Value(Table::make()));
          entry = radio->find(number);
          added = true;
        }
        Table* r = entry->table();
        // An entry of another kind, such as a number or a text, is left as the file held it.
        if (!r) continue;
        Value* channels = r->find("channels");
        if (!channels) {
          r->set("channels", Value(Table::make()));
          channels = r->find("channels");
        }
        Table* defaults = child(panel_entry->table(), "channels");
        std::int64_t took = 0;
        if (channels->table() && defaults)
          for (std::int64_t c = 1;; ++c) {
            const Value* d = defaults->find(c);
            if (!d) break;
            if (d->is_nil() || channels->table()->contains(c)) continue;
            channels->table()->set(c, *d);
            ++took;
          }
        if (!r->contains("channelsNames")) r->set("channelsNames", Value(Table::make()));
        if (!r->contains("modulations")) r->set("modulations", Value(Table::make()));
        if (added) filled.push_back("radio " + std::to_string(number) + " added with " + std::to_string(took) + " default channels");
        else if (took) filled.push_back("radio " + std::to_string(number) + " took " + std::to_string(took) + " default channels");
      }
      if (!filled.empty()) {
        std::string s = unit_label(unit) + ": ";
        for (std::size_t i = 0; i < filled.size(); ++i) s += (i ? "; " : "") + filled[i];
        ctx.changed.push_back(s);
      }
    }
}

void property_defaults(OpenContext& ctx) {
  for (const kestrix::Group& group : air_groups(ctx.mission))
    for (const kestrix::Unit& unit : group.units()) {
      Table& node = *unit.node();
      const std::string type = type_of(node);
      const ordered_json& specs = ed_aircraft_properties::entries_for(type);
      // Must come before property_table, which would otherwise give an empty table to types
      // without an entry. A listed type with no properties passes and still gets its table.
      if (!ed_aircraft_properties::TYPES().contains(type)) continue;
      bool made = false;
      Table& props = property_table(node, made);
      const bool is_human = human(node);
      std::vector<std::string> filled;
      for (const ordered_json& spec : specs) {
        const std::string key = spec.value("id", std::string());
        const Value* held = props.find(key);
        if ((held && !held->is_nil()) || (spec.value("player_only", false) && !is_human)) continue;
        Value d = spec_default(type, spec);
        if (d.is_nil()) continue;
        props.set(key, d);
        filled.push_back(key + " " + value_text(d));
      }
      // A newly made table is reported even if no default went into it; an existing one only when
      // something was filled.
      if (!made && filled.empty()) continue;
      std::string s = unit_label(unit) + ": " + (made ? "took a property table" : "took");
      for (std::size_t i = 0; i < filled.size(); ++i) s += std::string(i ? ", " : made ? " with " : " ") + filled[i];
      ctx.changed.push_back(s);
    }
}

void datalinks(OpenContext& ctx) {
  kestrix::Mission& m = ctx.mission;
  const auto values = aircraft_defaults::mission_values_for(m.mission);
  const auto& keys = aircraft_defaults::DATALINK_KEY();
  for (const kestrix::Group& group : air_groups(m)) {
    std::vector<kestrix::Unit> units = group.units();
    // The first unit's type decides whether the group is treated as a datalink flight, and its
    // property entries serve for each unit of the group.
    if (units.empty() || !keys.count(type_of(*units.front().node()))) continue;
    const std::int64_t group_id = group.id().value_or(0);
    const ordered_json& specs = ed_aircraft_properties::entries_for(type_of(*units.front().node()));
    if (!specs.empty())
      for (std::size_t i = 0; i < units.size(); ++i) {
        std::vector<std::string> filled;
        setup_on_load(specs, *units[i].node(), static_cast<std::int64_t>(i + 1), group_id, values, filled);
        if (!filled.empty()) {
          std::string s = unit_label(units[i]) + ": ";
          for (std::size_t j = 0; j < filled.size(); ++j) s += (j ? ", " : "") + filled[j];
          ctx.changed.push_back(s);
        }
      }
    // Ids and earlier states are gathered for the whole flight first, because building one unit's
    // table also writes into its flight mates' tables. The earlier state is a clone; a shared
    // table would change along with the unit, and the comparison at the end would find nothing.
    std::vector<Value> ids;
    std::vector<Value> before;
    for (const kestrix::Unit& u : units) {
      const Value* id = u.node()->find("unitId");
      // A unit without an id still takes a place, so that `ids` stays in step with `units`.
      ids.push_back(id ? *id : Value());
      const Value* d = u.node()->find("datalinks");
      before.push_back(d ? d->clone() : Value());
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
      Table& node = *units[i].node();
      const std::string type = type_of(node);
      auto key = keys.find(type);
      // Looked up again for each unit, as a flight may hold a type other than its first unit's.
      if (key == keys.end()) continue;
      Value* d = node.find("datalinks");
      if (!d || !d->is_table()) {
        node.set("datalinks", Value(Table::make()));
        d = node.find("datalinks");
      }
      Table& links = *d->table();
      // A table the file already has for this type's key is not rebuilt, though flight mates built
      // here may still be added to it.
      if (const Value* present = links.find(key->second); present && !present->is_nil()) continue;
      const std::int64_t index = static_cast<std::int64_t>(i + 1);
      TableRef made = aircraft_defaults::default_datalinks(type, index, ids);
      const Value* own = made ? made->find(key->second) : nullptr;
      if (!own || !own->is_table()) continue;
      TableRef table = *own->if_table();
      if (key->second == "IDM") {
        // For IDM the unit is offered to its mates on both sides, before and after it. Comparing
        // ids keeps units that share an id, or both lack one, from being listed with each other.
        for (std::size_t j = 0; j < units.size(); ++j)
          if (j != i && !(ids[j] == ids[i])) aircraft_defaults::add_member(child(units[j].node().get(), "datalinks"), type, ids[i], index);
      } else {
        TableRef team = Table::make();
        // The new table lists the units up to and including this one, and the unit is then offered
        // to those before it. In a flight of three without tables, unit 2 starts with members 1
        // and 2 and is offered to unit 1; unit 3 starts with 1, 2 and 3 and is offered to units 1
        // and 2.
        for (std::size_t j = 0; j < i; ++j) team->set(static_cast<std::int64_t>(j + 1), Value(link_member(ids[j], type == "F-16C_50")));
        team->set(index, Value(link_member(ids[i], type == "F-16C_50")));
        if (Table* network = child(table.get(), "network")) network->set("teamMembers", Value(team));
        for (std::size_t j = 0; j < i; ++j)
          aircraft_defaults::add_member(child(units[j].node().get(), "datalinks"), type, ids[i], index);
      }
      links.set(key->second, Value(table));
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
      const Value* now = units[i].node()->find("datalinks");
      // The whole datalinks value is compared, so a unit is also reported when only a flight
      // mate's addition changed it.
      if (!now || (before[i] == *now)) continue;
      ctx.changed.push_back(unit_label(units[i]) + ": " +
                            (before[i].is_table() ? "its datalink tables took the flight's members"
                                                  : "took the editor's datalink tables for its flight"));
    }
  }
}

// ---- the pipeline ----

OpeningPipeline& opening_pipeline() {
  // The order matters: old_names takes its keys out of the dictionaries before the next two steps
  // create new ones, and property_defaults fills missing values before datalinks goes over the
  // same properties. The pipeline is built on the first call and shared by later callers, who get
  // a reference they can change.
  static OpeningPipeline p = [] {
    OpeningPipeline steps;
    steps.add("old_names", old_names);
    steps.add("radio_texts", radio_texts);
    steps.add("neutrals_task", neutrals_task);
    steps.add("radios", radios);
    steps.add("property_defaults", property_defaults);
    steps.add("datalinks", datalinks);
    return steps;
  }();
  return p;
}

ordered_json on_open(kestrix::Mission& mission, const OpeningPipeline& steps) {
  ordered_json out = {{"changes", ordered_json::array()}, {"failed", ordered_json::array()}};
  // A mission that was not read from a file gets the empty report, and no step runs.
  if (!mission.bookkeeping.source_mission) return out;
  OpenContext ctx{mission, {}};
  steps.run_wrapped(ctx, [&](const std::string& name, const std::function<void()>& run) {
    // The context is shared by the steps, so the list is emptied before each one to keep changes
    // under the name of the step that made them.
    ctx.changed.clear();
    try {
      run();
    } catch (const std::exception& e) {
      const std::string error = kind_name(e) + ": " + e.what();
      out["failed"].push_back({{"step", name},
                               {"error", error},
                               {"message", "The Mission Editor's opening change " + name +
                                               " could not be made (" + error +
                                               "); it was skipped, and the mission opened without it."}});
    }
    // Outside the try on purpose: a step that failed halfway may already have changed the mission,
    // and those changes are listed beside its failure.
    if (!ctx.changed.empty()) out["changes"].push_back({{"step", name}, {"changes", ctx.changed}});
  });
  out["changes"] = model_rules::listed_changes(out["changes"]);
  return out;
}

// ---- save ----

void need_modules(model_rules::SaveContext& ctx) {
  if (!ctx.mission.bookkeeping.source_mission) return;
  // The erase tells whether the key was there, so a table without needModules gets no note.
  if (!ctx.table.erase("needModules")) return;
  model_rules::note_change(ctx, "need_modules",
                           "needModules is left out, as the Mission Editor's save writes none for a file it opened");
}

}  // namespace wendral::ed_load
