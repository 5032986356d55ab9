// Trigger zone records and the rules every zone writer shares.
#include "wendral/triggers/zones.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "kestrix/value_json.h"
#include "mcp/types.h"
#include "wendral/boundary/models.h"
#include "wendral/boundary/tool_kinds.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/maps/coords.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/value_text.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::zones {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// A value a refusal repeats, up to the bound a refusal repeats of what the call gave.
std::string quoted(const Value& v) { return pyfmt::excerpt(value_text::repr(v)); }

// The mission's `triggers.zones` table, made when absent.
Table& zones_table(kestrix::Mission& m) {
  // A value here that is no table is replaced. The lookup runs again after set so that the pointer
  // refers to what the tree now holds. The mission tree itself must exist.
  Value* trig = m.mission->find(Key("triggers"));
  if (!trig || !trig->is_table()) {
    m.mission->set(Key("triggers"), Value(Table::make()));
    trig = m.mission->find(Key("triggers"));
  }
  Value* zl = trig->table()->find(Key("zones"));
  if (!zl || !zl->is_table()) {
    trig->table()->set(Key("zones"), Value(Table::make()));
    zl = trig->table()->find(Key("zones"));
  }
  return *zl->table();
}

// A decimal whole number as Python's int() reads it: blanks around, an optional sign, digits.
std::optional<long long> whole_of_text(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  if (a == b) return std::nullopt;
  bool neg = false;
  if (s[a] == '+' || s[a] == '-') neg = s[a++] == '-';
  // A sign with no digits after it is no number.
  if (a == b) return std::nullopt;
  long long v = 0;
  for (std::size_t i = a; i < b; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    // The cap keeps a long run of digits from overflowing. It also makes big results inexact:
    // "12345" reaches 1234 and then comes back as 1000. Use this only where small values matter.
    if (v > 1000) v = 1000;  // far outside 1..4 already
    else v = v * 10 + (s[i] - '0');
  }
  return neg ? -v : v;
}

// Declared early because _refuse_taken_zone_name calls it before its definition further down.
void refuse_name(const Table& zone, const Table* held, const ZoneCensus& census, const std::string& place);

}  // namespace

// White at an opacity of 0.15. Each call makes a new table, so changing one zone's colour cannot
// change another's.
TableRef default_color() {
  TableRef c = Table::make();
  c->set(Key(1), Value(1));
  c->set(Key(2), Value(1));
  c->set(Key(3), Value(1));
  c->set(Key(4), Value(0.15));
  return c;
}

// Anything but an object gives null, which circle_zone turns into the default colour. Keys are
// read as numbers, so " 1" and "1" both mean channel 1. Neither the number of channels nor their
// range is tested here; refuse_colour tests both.
TableRef _normalize_color(const json& color) {
  if (!color.is_object()) return nullptr;
  TableRef out = Table::make();
  std::vector<std::string> stray;
  for (auto it = color.begin(); it != color.end(); ++it) {
    const auto n = whole_of_text(it.key());
    if (!n || *n < 1 || *n > 4) {
      stray.push_back(it.key());
      continue;
    }
    out->set(Key(static_cast<std::int64_t>(*n)), kestrix::value_of_json(it.value()));
  }
  // Every stray key is gathered before refusing, so one message names them all, in sorted order.
  if (!stray.empty()) {
    std::sort(stray.begin(), stray.end());
    std::string keys = "[";
    for (std::size_t i = 0; i < stray.size(); ++i) keys += (i ? ", " : "") + pyfmt::repr(stray[i]);
    keys = pyfmt::excerpt(keys + "]");
    throw ZoneRefusal("A zone colour is {1: r, 2: g, 3: b, 4: a}, each 0.0-1.0; " + keys +
                      (stray.size() == 1 ? " is" : " are") +
                      " not one of those keys. A key like that used to reach the file and leave [1]..[4] "
                      "unreadable. Drawings use a different form, {r, g, b, a} 0-255 -- that one does not work here.");
  }
  return out;
}

// Wraps the bare name in a throwaway zone so that it meets the same rules as a full zone's name.
// The zone passed as own may keep the name it has.
void _refuse_taken_zone_name(const kestrix::Mission& m, const std::string& name, const Table* own) {
  TableRef probe = Table::make();
  probe->set(Key("name"), Value(name));
  refuse_name(*probe, own, ZoneCensus(m), "");
}

// The new key is one above the highest whole key, not the count plus one: a list with keys 1 and 3
// gets 4, where the count would give 3 and hit a held zone. An empty list starts at 1.
void append_zone(kestrix::Mission& m, TableRef zone) {
  Table& zl = zones_table(m);
  std::int64_t top = 0;
  for (const auto& e : zl)
    if (e.key.if_integer()) top = std::max(top, *e.key.if_integer());
  zl.set(Key(top + 1), Value(std::move(zone)));
}

// The zone is matched by the identity of its table, not by name or id, so a copy of it removes
// nothing. The remaining zones are renumbered from 1 without gaps.
void remove_zone(kestrix::Mission& m, const Table* zone) {
  Table& zl = zones_table(m);
  // The kept values are collected before clear() empties the table they come from. zones_table has
  // already made sure that both tables on the path exist.
  std::vector<Value> kept;
  for (const Value& z : ed_triggers::_ordered(m.mission->find(Key("triggers"))->table()->find(Key("zones"))))
    if (z.table() != zone) kept.push_back(z);
  zl.clear();
  std::int64_t i = 0;
  for (const Value& z : kept) zl.set(Key(++i), z);
}

// Builds the zone without adding it to the mission, which is const here. A caller that wants it
// stored has to pass it to append_zone. A null color means the default one.
TableRef circle_zone(const kestrix::Mission& m, const std::string& name, double x, double y, double radius_m,
                     bool hidden, TableRef color) {
  TableRef z = Table::make();
  z->set(Key("name"), Value(name));
  z->set(Key("hidden"), Value(hidden));
  z->set(Key("x"), Value(x));
  z->set(Key("y"), Value(y));
  z->set(Key("zoneId"), Value(trigger_section::next_zone_id(m)));
  z->set(Key("radius"), Value(radius_m));
  z->set(Key("color"), Value(color ? color : default_color()));
  z->set(Key("properties"), Value(Table::make()));
  z->set(Key("heading"), Value(0));
  z->set(Key("type"), Value(0));
  z->meta().origin = kestrix::Origin::tool;
  return z;
}

// Keep this order: circle_zone reads the next id from the mission before new_zone_id and
// append_zone get a chance to change it.
TableRef _add_triggerzone_core(kestrix::Mission& m, const std::string& name, double x, double y, double radius_m,
                               bool hidden, TableRef color) {
  TableRef z = circle_zone(m, name, x, y, radius_m, hidden, std::move(color));
  trigger_section::new_zone_id(m);
  append_zone(m, z);
  return z;
}

// ---- properties ----

void _refuse_nested_properties(const json& props) {
  // The first nested value found is refused. Null passes, and _property_text writes it as an empty
  // text.
  if (!props.is_object()) return;
  for (auto it = props.begin(); it != props.end(); ++it) {
    if (!it->is_object() && !it->is_array()) continue;
    std::string shown = pyfmt::repr(*it);
    // 77 bytes and three dots keep the shown value within 80.
    if (shown.size() > 80) shown = shown.substr(0, 77) + "...";
    throw ZoneRefusal("properties." + pyfmt::excerpt(it.key()) + " must be text, a number, or true or false, not " + shown +
                      ": a zone property is one key and one value. Nothing was changed.");
  }
}

// Writes the shortest digits that read back as the same double, without an exponent. to_chars
// gives them in scientific form, and the decimal point is then moved by hand. v must be finite,
// since infinity and NaN have no exponent to parse.
std::string _shortest_decimal(double v) {
  // Catches -0.0 as well, which would otherwise keep its sign.
  if (v == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  const bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  const auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  const int exp = std::stoi(sci.substr(e + 1));
  // digits d1 d2 ... with the point after d1, times 10^exp.
  const int point = exp + 1;  // digits before the decimal point
  std::string out;
  // Three cases by where the point falls. 0.00015 is 1.5e-04, so point is -3 and three zeros go
  // before "15". 1500 is 1.5e+03, so point is 4 and two zeros follow "15". 12.5 is 1.25e+01, so
  // point is 2 and splits "125" after "12".
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= static_cast<int>(digits.size())) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  // Zeros are trimmed only behind a decimal point; without this test 1500 would shrink to 15.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return neg ? "-" + out : out;
}

std::string _property_text(const json& v) {
  if (v.is_null()) return "";
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // Unsigned comes first because is_number_integer is also true for unsigned values, and one above
  // the signed 64-bit maximum would come out wrong through get<std::int64_t>.
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_float()) return _shortest_decimal(v.get<double>());
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// {"a": 1, "b": true} becomes {1: {key: "a", value: "1"}, 2: {key: "b", value: "true"}}. Every
// value is stored as text, the form refuse_properties demands. Anything but an object gives an
// empty table.
TableRef _properties_to_indexed_table(const json& props) {
  TableRef t = Table::make();
  if (!props.is_object()) return t;
  std::int64_t i = 0;
  for (auto it = props.begin(); it != props.end(); ++it) {
    TableRef e = Table::make();
    e->set(Key("key"), Value(it.key()));
    e->set(Key("value"), Value(_property_text(*it)));
    t->set(Key(++i), Value(e));
  }
  return t;
}

// Turns the numbered list of pairs back into one object. Values come back as stored, so a number
// written by _properties_to_indexed_table returns as text.
json _properties_from_indexed_table(const Value* props) {
  const Table* t = props ? props->table() : nullptr;
  if (!t || t->empty()) return json::object();
  bool numbered = false;
  for (const auto& e : *t) numbered = numbered || e.key.is_integer();
  // With no whole-number key the table is already a plain map of names to values and is converted
  // as it is.
  if (!numbered) return kestrix::as_json(*props);
  kestrix::JsonObjectBuilder out(t->size());
  for (const auto& e : *t) {
    const Table* entry = e.value.table();
    if (entry && entry->contains(Key("key")) && entry->contains(Key("value"))) {
      const json key = kestrix::as_json(*entry->find(Key("key")));
      out.set(key.is_string() ? key.get<std::string>() : key.dump(), kestrix::as_json(*entry->find(Key("value"))));
    } else {
      // An entry that is not a key and value pair is kept under its own key rather than dropped.
      out.set(e.key.text_form(), kestrix::as_json(e.value));
    }
  }
  return out.take();
}

// A lenient reading: 2, 2.9 and the text "2" all give 2, while an absent or unreadable type gives
// 0, a circle. refuse_zone_shape is stricter and accepts only whole numbers.
std::int64_t zone_type(const Table& zone) {
  const Value* v = zone.find(Key("type"));
  if (!v) return 0;
  if (v->if_integer()) return *v->if_integer();
  if (v->if_real() && std::isfinite(*v->if_real())) return static_cast<std::int64_t>(std::trunc(*v->if_real()));
  if (v->if_text()) {
    const auto n = whole_of_text(*v->if_text());
    return n ? *n : 0;
  }
  return 0;
}

// Both coordinates must be stored as numbers. If either is missing or a text the result is
// nothing, so callers can tell a bad point from one at 0, 0.
std::optional<std::pair<double, double>> numeric_xy(const Table& t) {
  const auto x = kestrix::as_number(t.find(Key("x")));
  const auto y = kestrix::as_number(t.find(Key("y")));
  const Value* xv = t.find(Key("x"));
  const Value* yv = t.find(Key("y"));
  if (!x || !y || !xv || !yv || !xv->is_number() || !yv->is_number()) return std::nullopt;
  return std::make_pair(*x, *y);
}

// Only whole ids are listed, in ascending order, and an id that two zones share appears twice.
std::string zone_ids_text(const kestrix::Mission& m) {
  std::vector<std::int64_t> ids;
  for (const TableRef& z : trigger_section::zones(m))
    if (const Value* id = z->find(Key("zoneId")); id && id->if_integer()) ids.push_back(*id->if_integer());
  std::sort(ids.begin(), ids.end());
  std::string s = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) s += (i ? ", " : "") + std::to_string(ids[i]);
  return s + "]";
}

// ---- the one rule of a zone ----

const std::array<std::string_view, 12> ZONE_KEYS = {"name",  "hidden",  "x",         "y",       "zoneId",    "radius",
                                                    "color", "properties", "heading", "type", "verticies", "linkUnit"};

namespace {
// The pointers are borrowed from the mission's tree and must not be used after a zone is removed
// from it.
std::vector<const Table*> held_tables(const kestrix::Mission& m) {
  std::vector<const Table*> out;
  const Table* zones = kestrix::child_table(kestrix::child_table(m.mission.get(), "triggers"), "zones");
  if (zones)
    for (const auto& e : *zones)
      if (const Table* z = e.value.table()) out.push_back(z);
  return out;
}

// Two tables are skipped because a change can be tested on an edited copy (self) while the mission
// still holds the zone before the change (held). Without the second test a zone would clash with
// its own earlier state.
template <typename Map, typename K>
const Table* other_of(const Map& map, const K& key, const Table* self, const Table* held) {
  const auto found = map.find(key);
  if (found == map.end()) return nullptr;
  for (const Table* z : found->second)
    if (z != self && z != held) return z;
  return nullptr;
}
}  // namespace

ZoneCensus::ZoneCensus(const std::vector<const Table*>& zones) : zones_(zones) {}

// Only the address is kept here, so the mission must outlive the census, and the zones are read at
// the first question.
ZoneCensus::ZoneCensus(const kestrix::Mission& m) : mission_(&m) {}

// Runs once, and the flag stops later calls. Zones added, renamed or renumbered after the first
// question are not seen, so a new census is needed after such a change. Names that are no text and
// ids that are no whole number are left out.
void ZoneCensus::count() const {
  if (counted_) return;
  counted_ = true;
  if (mission_) zones_ = held_tables(*mission_);
  for (const Table* z : zones_) {
    if (const Value* n = z->find(Key("name")); n && n->if_text()) by_name_[*n->if_text()].push_back(z);
    if (const Value* id = z->find(Key("zoneId")); id && id->if_integer()) by_id_[*id->if_integer()].push_back(z);
  }
}



const Table* ZoneCensus::named(const std::string& name, const Table* self, const Table* held) const {
  count();
  return other_of(by_name_, name, self, held);
}

const Table* ZoneCensus::numbered(std::int64_t id, const Table* self, const Table* held) const {
  count();
  return other_of(by_id_, id, self, held);
}

// Unlike ZoneCensus this reads the ids at once, so it answers by the ids the mission held when it
// was built.
HeldZones::HeldZones(const kestrix::Mission& m) {
  for (const Table* z : held_tables(m))
    if (const Value* id = z->find(Key("zoneId")); id && id->if_integer()) by_id_.emplace(*id->if_integer(), z);
}

// Pairs a zone with the held one of the same id. Null means that no held zone had it, and
// refuse_zone_rules takes a null held as a new zone.
const Table* HeldZones::of(const Table& zone) const {
  const Value* id = zone.find(Key("zoneId"));
  if (!id || !id->if_integer()) return nullptr;
  const auto found = by_id_.find(*id->if_integer());
  return found == by_id_.end() ? nullptr : found->second;
}

std::string shape_is_immutable(std::int64_t zone_id, bool polygon) {
  return "Zone " + std::to_string(zone_id) +
         (polygon ? " is a polygon; radius cannot be set on a polygon zone (shape is immutable)."
                  : " is a circle; vertices cannot be set on a circle zone (shape is immutable).") +
         " To change shape, delete and re-create the zone.";
}

namespace {

// Whether the change gives `key` of the zone another value than the zone held.
bool changed(const Table& zone, const Table* held, std::string_view key) {
  // Without a held zone, every key that has a value counts as changed. A key that is absent or nil
  // never does, so once this returns true the caller can dereference zone.find(key) without a null
  // test.
  const Value* now = zone.find(Key(std::string(key)));
  const Value* was = held ? held->find(Key(std::string(key))) : nullptr;
  if (!now || now->is_nil()) return false;
  return !was || !(*was == *now);
}

// The length of a list keyed 1 to n (an empty table a list of none); nothing for any other table.
std::optional<std::size_t> list_length(const Table& t) {
  if (t.empty()) return 0;
  // With n entries, finding every key from 1 to n proves that there are no others. Keys 1, 2 and 4
  // make a size of 3, key 3 is missing, and the result is nothing.
  for (std::size_t i = 1; i <= t.size(); ++i)
    if (!t.contains(Key(static_cast<std::int64_t>(i)))) return std::nullopt;
  return t.size();
}

std::string labelled(const std::string& place, const char* key) { return place.empty() ? key : place + "." + key; }

// The zone must have a name entry, since v is used without a null test. The lookup for a taken
// name comes last, so a census is counted only for a name that passed the other checks.
void refuse_name(const Table& zone, const Table* held, const ZoneCensus& census, const std::string& place) {
  const Value* v = zone.find(Key("name"));
  if (!v->if_text()) throw ZoneRefusal(labelled(place, "name") + " must be a text; got " + quoted(*v) + ".");
  const std::string& name = *v->if_text();
  if (name.empty())
    throw ZoneRefusal("name must not be empty: the Mission Editor, the triggers and the scripts find a zone by "
                      "its name. Give the zone a name. Nothing was changed.");
  // The limit is on characters, not bytes, so a name in a non-Latin script is not cut short by its
  // encoding.
  if (const std::size_t length = mcp::characters(name); length > models::kMostNameChars)
    throw ZoneRefusal(models::name_too_long(length));
  if (place.empty()) naming::refuse_control_in_name(name);
  else naming::refuse_control_in_name(name, "", place + ".name");
  const Table* other = census.named(name, &zone, held);
  if (!other) return;
  const Value* id = other->find(Key("zoneId"));
  const std::string id_text = id && id->if_integer() ? std::to_string(*id->if_integer())
                              : id && id->if_real()  ? pyfmt::repr(*id->if_real())
                                                     : pyfmt::repr_none();
  throw ZoneRefusal("name " + pyfmt::repr(name) + " is taken: zone " + id_text +
                    " has it. The Mission Editor renames a second zone of one name when it opens the file, and "
                    "what finds the zone by that name then finds the other. Use a different name. Nothing was "
                    "changed.");
}

void refuse_colour(const Table& zone, const std::string& place) {
  const Value& color = *zone.find(Key("color"));
  const tool_kinds::Arg& kind = tool_kinds::shared("ZONE_COLOUR");
  // list_length gives nothing for a table not keyed 1 to n, and nothing never equals a size. The
  // loop therefore runs only when each key it looks up is there.
  bool four = color.is_table() && list_length(*color.table()) == kind.members->size();
  for (std::size_t i = 0; four && i < kind.members->size(); ++i) {
    const Value& c = *color.table()->find(Key(static_cast<std::int64_t>(i + 1)));
    const param_kinds::Kind& channel = (*kind.members)[i].second;
    // Both bounds belong to the range. A boolean is turned away explicitly, so true does not pass
    // as 1.
    four = c.is_number() && !c.is_boolean() && *kestrix::as_number(&c) >= channel.lo->get<double>() &&
           *kestrix::as_number(&c) <= channel.hi->get<double>();
  }
  if (!four)
    throw ZoneRefusal(labelled(place, "color") +
                      " must be a table of four numbers from 0 to 1, {1: r, 2: g, 3: b, 4: a} (the list [r, g, b, a] "
                      "writes it), as the zone tools write a zone's colour; got " + quoted(color) + ".");
}

void refuse_properties(const Table& zone, const std::string& place) {
  const Table* props = zone.find(Key("properties"))->table();
  if (!props) return;
  const std::string at = labelled(place, "properties");
  // The message names the first key that is not a whole number, or else the sorted numbers: keys 1
  // and 3 give "the keys [1, 3]".
  if (!list_length(*props)) {
    std::vector<std::int64_t> numbers;
    std::string stray;
    for (const auto& e : *props) {
      if (auto i = e.key.if_integer()) numbers.push_back(*i);
      else if (stray.empty()) stray = "the key " + quoted(e.key.if_text() ? Value(*e.key.if_text()) : Value(e.key.text_form()));
    }
    std::sort(numbers.begin(), numbers.end());
    std::string keys = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) keys += (i ? ", " : "") + std::to_string(numbers[i]);
    throw ZoneRefusal(at + " must be a list of the zone's properties keyed 1 to n, each a table of a key and a "
                      "value, as modify_zone writes them; got " + pyfmt::excerpt(stray.empty() ? "the keys " + keys + "]" : stray) + ".");
  }
  // The list is known to be keyed 1 to n here, so each lookup finds an entry.
  for (std::int64_t i = 1; i <= static_cast<std::int64_t>(props->size()); ++i) {
    const Value& entry = *props->find(Key(i));
    const Table* t = entry.table();
    // The size test refuses a pair that carries any third key.
    const bool pair = t && t->size() == 2 && t->find(Key("key")) && t->find(Key("key"))->is_text() &&
                      t->find(Key("value")) && t->find(Key("value"))->is_text();
    if (!pair)
      throw ZoneRefusal(at + "[" + std::to_string(i) + "] must be a table of a key and a value, each a text, as "
                        "modify_zone writes a property; got " + quoted(entry) + ".");
  }
}

// The four corners of a four-point zone, or nothing when they are not four points of numbers.
std::optional<Quad> corners_of(const Table& zone) {
  // Nothing here means malformed corners, not a refusal: refuse_zone_rules then skips the quad
  // check, and refuse_zone_shape is the one that reports them.
  const std::vector<Value> corners = kestrix::_lua_list(zone.find(Key("verticies")));
  if (corners.size() != 4) return std::nullopt;
  Quad q;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto xy = corners[i].table() ? numeric_xy(*corners[i].table()) : std::nullopt;
    if (!xy) return std::nullopt;
    q[i] = *xy;
  }
  return q;
}

}  // namespace

// A zone's radius and shape as the game reads them: a radius of metres from 0, a circle (type 0) or a
// four-point zone (type 2) with its four corners.
void refuse_zone_shape(const Table& zone, const std::string& place, const std::string& hint) {
  auto number = [](const Value* v) { return v && v->is_number(); };
  if (const Value* r = zone.find(Key("radius")); r && !r->is_nil())
    if (!number(r) || (r->is_integer() ? *r->if_integer() < 0 : *r->if_real() < 0))
      throw ZoneRefusal(place + ".radius must be a number of at least 0" + hint + ".");
  // Without a type the check ends here and the corners are not looked at. A type stored as 2.0 is
  // refused although zone_type would read it as 2.
  const Value* type = zone.find(Key("type"));
  if (!type || type->is_nil()) return;
  if (!type->is_integer() || (*type->if_integer() != 0 && *type->if_integer() != 2))
    throw ZoneRefusal(place + ".type must be 0 (a circle) or 2 (four points)" + hint + ".");
  if (*type->if_integer() != 2) return;
  std::vector<Value> corners = kestrix::_lua_list(zone.find(Key("verticies")));
  bool four = corners.size() == 4;
  for (const Value& c : corners)
    four = four && c.is_table() && number(c.table()->find(Key("x"))) && number(c.table()->find(Key("y")));
  if (!four)
    throw ZoneRefusal(place + " is a four-point zone (type 2) and needs verticies: four corners, each with a number for x "
                     "and y" + hint + ".");
}


// Most rules look only at keys the change touched, so an old oddity in a held zone does not block
// an unrelated edit. The first broken rule throws, and the checks of colour and properties come
// last.
void refuse_zone_rules(kestrix::Mission& m, const Table& zone, const Table* held, const ZoneCensus& census,
                       const std::string& place) {
  for (const auto& e : zone) {
    const std::string key = e.key.text_form();
    // An unlisted key is let through when the held zone has it with the same value.
    if (std::find(ZONE_KEYS.begin(), ZONE_KEYS.end(), key) != ZONE_KEYS.end() || !changed(zone, held, key)) continue;
    std::string listed;
    for (std::string_view k : ZONE_KEYS) listed += (listed.empty() ? "" : ", ") + std::string(k);
    throw ZoneRefusal(labelled(place, key.c_str()) + " is no key a trigger zone holds: a zone holds " + listed +
                      ", as the zone tools and the Mission Editor write them.");
  }
  if (changed(zone, held, "name")) refuse_name(zone, held, census, place);
  const std::optional<std::int64_t> id =
      zone.find(Key("zoneId")) && zone.find(Key("zoneId"))->if_integer()
          ? std::optional<std::int64_t>(*zone.find(Key("zoneId"))->if_integer()) : std::nullopt;
  // This runs even when the id did not change, so editing a zone that shares its id with another
  // is refused.
  if (id)
    if (const Table* other = census.numbered(*id, &zone, held)) {
      const Value* n = other->find(Key("name"));
      throw ZoneRefusal(labelled(place, "zoneId") + " " + std::to_string(*id) + " is zone " +
                        (n ? quoted(*n) : pyfmt::repr_none()) +
                        "'s id: what names a zone by its id would find only one of them. Give each zone its own id.");
    }
  // A held zone keeps its shape: a polygon must stay one and take no new radius, and a circle must
  // not become a polygon or gain corners. A new zone may have either shape, but corners need type
  // 2.
  const bool polygon = zone_type(zone) == _QUAD_ZONE_TYPE;
  if (held && zone_type(*held) == _QUAD_ZONE_TYPE) {
    if (!polygon || changed(zone, held, "radius")) throw ZoneRefusal(shape_is_immutable(id.value_or(0), true));
  } else if (held) {
    if (polygon || changed(zone, held, "verticies")) throw ZoneRefusal(shape_is_immutable(id.value_or(0), false));
  } else if (!polygon && changed(zone, held, "verticies")) {
    throw ZoneRefusal(shape_is_immutable(id.value_or(0), false));
  }
  // The shared argument check throws its own type, which is turned into ZoneRefusal so that this
  // failure reaches the caller like the others.
  if (changed(zone, held, "radius")) try {
      tool_kinds::check_arg(labelled(place, "radius"), kestrix::as_json(*zone.find(Key("radius"))),
                            tool_kinds::shared("ZONE_RADIUS"));
    } catch (const param_kinds::WrongKind& e) {
      throw ZoneRefusal(e.what());
    }
  if (changed(zone, held, "hidden") && !zone.find(Key("hidden"))->is_boolean())
    throw ZoneRefusal(labelled(place, "hidden") + " must be true or false, not " +
                      quoted(*zone.find(Key("hidden"))) + ". Nothing was changed.");
  // The geometry is tested only when the corners or the type changed, and only when all four
  // corners can be read.
  if (polygon && (changed(zone, held, "verticies") || changed(zone, held, "type")))
    if (const std::optional<Quad> q = corners_of(zone)) _refuse_quad(*q);
  // Without a map for the mission the position checks are skipped, not failed.
  if (kestrix::Terrain* map = mission_map_or_null(m)) {
    auto on_globe = [&](const Table& point, const std::string& at) {
      const auto xy = numeric_xy(point);
      if (!xy) return;
      if (auto why = coords::off_globe(*map, xy->first, xy->second))
        throw ZoneRefusal(at + " would stand where " + map->name() + " has no place for it: " + *why + ".");
    };
    if (changed(zone, held, "x") || changed(zone, held, "y")) on_globe(zone, place.empty() ? "the zone" : place);
    if (changed(zone, held, "verticies")) {
      std::int64_t k = 0;
      for (const Value& corner : ed_triggers::_ordered(zone.find(Key("verticies")))) {
        // Counted before the table test, so the number in the message is the corner's place in the
        // list even when an earlier entry is no table.
        ++k;
        if (const Table* c = corner.table()) on_globe(*c, labelled(place, "verticies") + "[" + std::to_string(k) + "]");
      }
    }
  }
  if (changed(zone, held, "color")) refuse_colour(zone, place);
  if (changed(zone, held, "properties")) refuse_properties(zone, place);
}

// ---- four-point shapes ----

double _quad_ccw(Point a, Point b, Point c) {
  // Twice the signed area of the triangle a, b, c, with the sign telling on which side of the line
  // from a to b the point c lies. (0,0), (1,0), (0,1) gives 1, swapping the last two gives -1, and
  // three points on one line give 0.
  return (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
}

bool _quad_segments_intersect(Point p1, Point p2, Point p3, Point p4) {
  // Zero is not opposite to anything, so segments that merely touch or lie along each other do not
  // count as crossing. Comparing signs also avoids a product that could underflow to 0.
  const auto opposite = [](double a, double b) { return a != 0 && b != 0 && ((a > 0) != (b > 0)); };
  // First whether p1 and p2 lie on different sides of the line through p3 and p4, then the same
  // with the pairs swapped. Both must hold for the segments to cross.
  if (!opposite(_quad_ccw(p1, p3, p4), _quad_ccw(p2, p3, p4))) return false;
  return opposite(_quad_ccw(p3, p1, p2), _quad_ccw(p4, p1, p2));
}

bool _quad_is_self_intersecting(const Quad& q) {
  // Neighbouring edges share a corner, so only the two pairs of opposite edges can cross. (0,0),
  // (1,1), (1,0), (0,1) is a bowtie: its first and third edges cross.
  return _quad_segments_intersect(q[0], q[1], q[2], q[3]) || _quad_segments_intersect(q[1], q[2], q[3], q[0]);
}

// The shoelace formula. The absolute value makes the direction of the corners irrelevant, but the
// lobes of a bowtie cancel: (0,0), (1,1), (1,0), (0,1) gives 0.
double _quad_area(const Quad& q) {
  double s = 0.0;
  for (std::size_t i = 0; i < 4; ++i) {
    const Point& a = q[i];
    const Point& b = q[(i + 1) % 4];
    s += a.first * b.second - b.first * a.second;
  }
  return std::fabs(s) / 2.0;
}

namespace {
// Neumaier's compensated sum.
double neumaier(const std::array<double, 4>& v) {
  double sum = 0.0, c = 0.0;
  for (double x : v) {
    const double t = sum + x;
    // c gathers the part each addition rounds away, taken from the smaller operand. For 1e16, 1,
    // -1e16, 0 a plain sum gives 0, while c keeps the lost 1 and the result is 1.
    c += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  return sum + c;
}
}  // namespace

// The mean of the corners, not the centre of the area, so for a concave quad it can lie outside:
// (0,0), (10,0), (1,1), (0,10) gives (2.75, 2.75), beyond the notch at (1,1).
Point _quad_centroid(const Quad& q) {
  return {neumaier({q[0].first, q[1].first, q[2].first, q[3].first}) / 4.0,
          neumaier({q[0].second, q[1].second, q[2].second, q[3].second}) / 4.0};
}

// Crossing is tested before area because a bowtie can have an area of 0 and would then be reported
// as points on one line. An area exactly at the minimum passes.
void _refuse_quad(const Quad& q) {
  if (_quad_is_self_intersecting(q))
    throw ZoneRefusal(
        "Polygon vertices form a self-intersecting (bowtie) quad, which is invalid. Reorder or adjust vertices to "
        "form a simple quad (concave is OK, self-intersecting is not).");
  const double area = _quad_area(q);
  if (area < _QUAD_MIN_AREA_M2)
    throw ZoneRefusal("vertices enclose " + pyfmt::format_g(area) +
                      " square metres: the points lie on one spot or one line, so no unit can be inside the zone "
                      "and a trigger asking whether one is would never be true. Give four points that enclose an "
                      "area. Nothing was changed.");
}

}  // namespace wendral::zones
