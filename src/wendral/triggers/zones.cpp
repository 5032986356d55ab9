// Trigger zone records and the rules every zone writer shares.
#include "wendral/triggers/zones.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "kestrix/value_json.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::zones {

using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// The mission's `triggers.zones` table, made when absent.
Table& zones_table(kestrix::Mission& m) {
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
  if (a == b) return std::nullopt;
  long long v = 0;
  for (std::size_t i = a; i < b; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    if (v > 1000) v = 1000;  // far outside 1..4 already
    else v = v * 10 + (s[i] - '0');
  }
  return neg ? -v : v;
}

}  // namespace

TableRef default_color() {
  TableRef c = Table::make();
  c->set(Key(1), Value(1));
  c->set(Key(2), Value(1));
  c->set(Key(3), Value(1));
  c->set(Key(4), Value(0.15));
  return c;
}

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
  if (!stray.empty()) {
    std::sort(stray.begin(), stray.end());
    std::string keys = "[";
    for (std::size_t i = 0; i < stray.size(); ++i) keys += (i ? ", " : "") + pyfmt::repr(stray[i]);
    keys += "]";
    throw ZoneRefusal("A zone colour is {1: r, 2: g, 3: b, 4: a}, each 0.0-1.0; " + keys +
                      (stray.size() == 1 ? " is" : " are") +
                      " not one of those keys. A key like that used to reach the file and leave [1]..[4] "
                      "unreadable. Drawings use a different form, {r, g, b, a} 0-255 -- that one does not work here.");
  }
  return out;
}

void _refuse_taken_zone_name(const kestrix::Mission& m, const std::string& name, const Table* own) {
  if (name.empty())
    throw ZoneRefusal("name must not be empty: the Mission Editor, the triggers and the scripts find a zone by "
                      "its name. Give the zone a name. Nothing was changed.");
  naming::refuse_control_in_name(name);
  for (const TableRef& z : trigger_section::zones(m)) {
    if (z.get() == own) continue;
    const Value* n = z->find(Key("name"));
    if (!n || !n->if_text() || *n->if_text() != name) continue;
    const Value* id = z->find(Key("zoneId"));
    const std::string id_text = id && id->if_integer() ? std::to_string(*id->if_integer())
                                : id && id->if_real()  ? pyfmt::repr(*id->if_real())
                                                       : pyfmt::repr_none();
    throw ZoneRefusal("name " + pyfmt::repr(name) + " is taken: zone " + id_text +
                      " has it. The Mission Editor renames a second zone of one name when it opens the file, and "
                      "what finds the zone by that name then finds the other. Use a different name. Nothing was "
                      "changed.");
  }
}

void append_zone(kestrix::Mission& m, TableRef zone) {
  Table& zl = zones_table(m);
  std::int64_t top = 0;
  for (const auto& e : zl)
    if (e.key.if_integer()) top = std::max(top, *e.key.if_integer());
  zl.set(Key(top + 1), Value(std::move(zone)));
}

void remove_zone(kestrix::Mission& m, const Table* zone) {
  Table& zl = zones_table(m);
  std::vector<Value> kept;
  for (const Value& z : ed_triggers::_ordered(m.mission->find(Key("triggers"))->table()->find(Key("zones"))))
    if (z.table() != zone) kept.push_back(z);
  zl.clear();
  std::int64_t i = 0;
  for (const Value& z : kept) zl.set(Key(++i), z);
}

TableRef _add_triggerzone_core(kestrix::Mission& m, const std::string& name, double x, double y, double radius_m,
                               bool hidden, TableRef color) {
  TableRef z = Table::make();
  z->set(Key("name"), Value(name));
  z->set(Key("hidden"), Value(hidden));
  z->set(Key("x"), Value(x));
  z->set(Key("y"), Value(y));
  z->set(Key("zoneId"), Value(trigger_section::new_zone_id(m)));
  z->set(Key("radius"), Value(radius_m));
  z->set(Key("color"), Value(color ? color : default_color()));
  z->set(Key("properties"), Value(Table::make()));
  z->set(Key("heading"), Value(0));
  z->set(Key("type"), Value(0));
  z->meta().origin = kestrix::Origin::tool;
  append_zone(m, z);
  return z;
}

// ---- properties ----

void _refuse_nested_properties(const json& props) {
  if (!props.is_object()) return;
  for (auto it = props.begin(); it != props.end(); ++it) {
    if (!it->is_object() && !it->is_array()) continue;
    std::string shown = pyfmt::repr(*it);
    if (shown.size() > 80) shown = shown.substr(0, 77) + "...";
    throw ZoneRefusal("properties." + it.key() + " must be text, a number, or true or false, not " + shown +
                      ": a zone property is one key and one value. Nothing was changed.");
  }
}

std::string _shortest_decimal(double v) {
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
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= static_cast<int>(digits.size())) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return neg ? "-" + out : out;
}

std::string _property_text(const json& v) {
  if (v.is_null()) return "";
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_float()) return _shortest_decimal(v.get<double>());
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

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

json _properties_from_indexed_table(const Value* props) {
  const Table* t = props ? props->table() : nullptr;
  if (!t || t->empty()) return json::object();
  bool numbered = false;
  for (const auto& e : *t) numbered = numbered || e.key.is_integer();
  if (!numbered) return kestrix::as_json(*props);
  kestrix::JsonObjectBuilder out(t->size());
  for (const auto& e : *t) {
    const Table* entry = e.value.table();
    if (entry && entry->contains(Key("key")) && entry->contains(Key("value"))) {
      const json key = kestrix::as_json(*entry->find(Key("key")));
      out.set(key.is_string() ? key.get<std::string>() : key.dump(), kestrix::as_json(*entry->find(Key("value"))));
    } else {
      out.set(e.key.text_form(), kestrix::as_json(e.value));
    }
  }
  return out.take();
}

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

std::optional<std::pair<double, double>> numeric_xy(const Table& t) {
  const auto x = kestrix::as_number(t.find(Key("x")));
  const auto y = kestrix::as_number(t.find(Key("y")));
  const Value* xv = t.find(Key("x"));
  const Value* yv = t.find(Key("y"));
  if (!x || !y || !xv || !yv || !xv->is_number() || !yv->is_number()) return std::nullopt;
  return std::make_pair(*x, *y);
}

std::string zone_ids_text(const kestrix::Mission& m) {
  std::vector<std::int64_t> ids;
  for (const TableRef& z : trigger_section::zones(m))
    if (const Value* id = z->find(Key("zoneId")); id && id->if_integer()) ids.push_back(*id->if_integer());
  std::sort(ids.begin(), ids.end());
  std::string s = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) s += (i ? ", " : "") + std::to_string(ids[i]);
  return s + "]";
}

// ---- four-point shapes ----

double _quad_ccw(Point a, Point b, Point c) {
  return (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
}

bool _quad_segments_intersect(Point p1, Point p2, Point p3, Point p4) {
  const auto opposite = [](double a, double b) { return a != 0 && b != 0 && ((a > 0) != (b > 0)); };
  if (!opposite(_quad_ccw(p1, p3, p4), _quad_ccw(p2, p3, p4))) return false;
  return opposite(_quad_ccw(p3, p1, p2), _quad_ccw(p4, p1, p2));
}

bool _quad_is_self_intersecting(const Quad& q) {
  return _quad_segments_intersect(q[0], q[1], q[2], q[3]) || _quad_segments_intersect(q[1], q[2], q[3], q[0]);
}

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
    c += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  return sum + c;
}
}  // namespace

Point _quad_centroid(const Quad& q) {
  return {neumaier({q[0].first, q[1].first, q[2].first, q[3].first}) / 4.0,
          neumaier({q[0].second, q[1].second, q[2].second, q[3].second}) / 4.0};
}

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
