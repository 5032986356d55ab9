// The section models: read once from the shipped table of kinds, and the loaders' test of a section against it.
#include "wendral/mission/settings/section_kinds.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>
#include <string>

#include "kestrix/errors.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/value_text.h"

namespace wendral::section_kinds {

namespace {

using json = nlohmann::ordered_json;
using kestrix::Table;
using kestrix::Value;

json shipped(const char* name) {
  auto bytes = embedded::find(name);
  if (!bytes) throw std::logic_error(std::string("the table ") + name + " is not shipped");
  return json::parse(*bytes);
}

// The editor-written kinds, with the enforced options the Mission Editor's MISSION OPTIONS panel offers
// added in the kinds its boxes hold: a checkbox a boolean, a range a number, a choice its values' kind, a
// plugin's options a table of their own.
const json& models() {
  static const json table = [] {
    json all = shipped("mission/section_kinds.json");
    const json panel = shipped("ed_mission_options_data.json");
    json& enforced = all["forcedOptions"];
    const json options = panel.value("OPTIONS", json::object());
    const json plugins = panel.value("PLUGIN_OPTIONS", json::object());
    for (const auto& [key, box] : options.items()) {
      if (enforced.contains(key)) continue;
      const std::string kind = box.value("kind", "");
      if (kind == "checkbox") enforced[key] = "boolean";
      else if (kind == "range") enforced[key] = "number";
      else if (kind == "choice" && box.contains("values") && !box["values"].empty())
        enforced[key] = box["values"][0][1].is_number() ? "number" : "text";
    }
    for (const auto& [plugin, held] : plugins.items())
      if (!enforced.contains(plugin)) enforced[plugin] = "table";
    return all;
  }();
  return table;
}

bool is_kind(const Value& v, const std::string& kind) {
  // A number past the range of a real (1e999 read as infinity) is none: no save could write it.
  if (kind == "number") return v.is_integer() || (v.if_real() && std::isfinite(*v.if_real()));
  if (kind == "text") return v.is_text();
  if (kind == "boolean") return v.is_boolean();
  if (kind == "table") return v.is_table();
  return false;
}

std::string value_shown(const Value& v) {
  if (auto s = v.if_text()) return pyfmt::repr(*s);
  if (auto i = v.if_integer()) return pyfmt::repr(*i);
  if (auto d = v.if_real()) return pyfmt::repr(*d);
  if (auto b = v.if_boolean()) return pyfmt::repr(*b);
  return value_text::kind_of(v);
}

std::string article(const std::string& kind) { return kind == "number" || kind == "text" ? "a " + kind : kind == "boolean" ? "a boolean" : "a table"; }

[[noreturn]] void refuse(const std::string& place, const std::string& wanted, const Value& v) {
  throw kestrix::ValueError(place + " must be " + wanted + ", got " + value_text::kind_of(v) +
                            (v.is_table() ? std::string() : " " + value_shown(v)));
}

Value kept_at(const Value& given, const Value* held, const json& model, const std::string& place);

// Whether a model kind is a table of its own keys, each with its kind, rather than one kind (a name, a list of
// names, or {"kind": ...} with its least value).
bool own_keys(const json& model_kind) { return model_kind.is_object() && !model_kind.contains("kind"); }

// A value the model holds under a key: held to its kind, or, for a table of its own keys, kept key by key.
Value kept_value(const Value& given, const Value* held, const json& model_kind, const std::string& place) {
  if (given.is_nil()) return given;
  if (model_kind.is_string()) {
    if (!is_kind(given, model_kind.get<std::string>())) refuse(place, article(model_kind.get<std::string>()), given);
    return given;
  }
  if (model_kind.is_array()) {
    std::string wanted;
    for (const json& k : model_kind) {
      if (is_kind(given, k.get<std::string>())) return given;
      wanted += (wanted.empty() ? "" : " or ") + article(k.get<std::string>());
    }
    refuse(place, wanted, given);
  }
  if (model_kind.contains("kind")) {
    const std::string kind = model_kind["kind"].get<std::string>();
    if (!is_kind(given, kind)) refuse(place, article(kind), given);
    if (model_kind.contains("lo") && given.is_number()) {
      const double lo = model_kind["lo"].get<double>();
      const double v = given.is_integer() ? static_cast<double>(*given.if_integer()) : *given.if_real();
      if (v < lo)
        throw kestrix::ValueError(place + " must be at least " + pyfmt::format_g(lo, 17) + ", got " + value_shown(given));
    }
    return given;
  }
  if (!given.is_table()) refuse(place, "a table of its own keys", given);
  return kept_at(given, held, model_kind, place);
}

Value kept_at(const Value& given, const Value* held, const json& model, const std::string& place) {
  const Table* before = held && held->is_table() ? held->table() : nullptr;
  auto out = Table::make();
  for (const kestrix::Entry& e : *given.table()) {
    const Value* was = before ? before->find(e.key) : nullptr;
    if (was && *was == e.value) {
      out->set(e.key, e.value);
      continue;
    }
    const std::string key = e.key.text_form();
    auto model_kind = e.key.is_text() ? model.find(key) : model.end();
    if (model_kind == model.end()) continue;  // not a key of the model: the read-back names it
    out->set(e.key, kept_value(e.value, was, *model_kind, place + "." + key));
  }
  return Value(out);
}

}  // namespace

Value kept(std::string_view section, const Value& given, const Value* held) {
  const json& model = models().at(std::string(section));
  if (!given.is_table()) refuse(std::string(section), "a table", given);
  return kept_at(given, held, model, std::string(section));
}

bool knows(std::string_view section, const std::vector<kestrix::Key>& keys) {
  const json* model = &models().at(std::string(section));
  for (const kestrix::Key& key : keys) {
    if (!own_keys(*model)) return true;
    if (!key.is_text()) return false;
    auto found = model->find(key.text_form());
    if (found == model->end()) return false;
    model = &*found;
  }
  return true;
}

}  // namespace wendral::section_kinds
