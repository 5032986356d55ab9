/*
 * Describes, checks and fills in the settings a weapon store takes, found by its CLSID. The tables
 * keep limits, steps and choices in the unit the editor shows, while a mission holds the stored
 * unit, so nearly every path converts by _factor(). table() finds a store's parameters; describe()
 * turns them into a listing, problems() tests given settings against them, and default_settings()
 * works out the starting values, leaving out parameters whose condition does not hold. All of them
 * read the shipped tables without changing them.
 */
#include "wendral/gamedata/ed_launcher_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "wendral/gamedata/snapshot.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/regex.h"

namespace wendral::ed_launcher_settings {
namespace {

// store_table maps a CLSID to a position in TABLES; without lists the stores that are known but
// take no settings. std::less<> lets both be searched by string_view without building a string.
struct Data {
  std::map<std::string, std::size_t, std::less<>> store_table;
  std::set<std::string, std::less<>> without;
};

const Data& data() {
  static const Data d = [] {
    Data out;
    for (const auto& [clsid, index] : snapshot::literal(MODULE, "STORE_TABLE").items())
      out.store_table.emplace(clsid, index.get<std::size_t>());
    for (const json& clsid : snapshot::literal(MODULE, "STORES_WITHOUT_SETTINGS"))
      out.without.insert(clsid.get<std::string>());
    return out;
  }();
  return d;
}

// The shown units whose stored value differs: the factor (shown = stored x factor) and the stored unit.
struct UnitRow {
  const char* shown;
  double factor;
  const char* stored;
};
// The factor turns stored into shown, so 0.5 s times 1000 shows as 500 ms, and 30.48 m divided by
// 0.3048 as 100 ft. A unit missing here is stored as it is shown.
const UnitRow kUnits[] = {
    {"ms", 1000.0, "s"},        {"min", 1.0 / 60, "s"},      {"h", 1.0 / 3600, "s"},   {"d", 1.0 / 86400, "s"},
    {"km/s", 0.001, "m/s"},     {"kHz", 0.001, "Hz"},        {"MHz", 1e-06, "Hz"},     {"GHz", 1e-09, "Hz"},
    {"ft", 1 / 0.3048, "m"},    {"RPM", 1000 / 104.7, "rad/s"},
};

// Null for a missing unit as well as for one outside kUnits; callers then use factor 1 and leave
// the unit's name alone.
const UnitRow* unit_row(const json& shown) {
  if (!shown.is_string()) return nullptr;
  const std::string& s = shown.get_ref<const std::string&>();
  for (const UnitRow& row : kUnits)
    if (s == row.shown) return &row;
  return nullptr;
}

// Throws on anything but a number, so optional fields are tested with _num() first.
double num(const json& v) { return v.get<double>(); }

// A missing key gives a shared null that outlives the call. Callers can chain lookups or loop over
// the result without a test, since a null loops as empty.
const json& field(const json& q, const char* key) {
  static const json null_value;
  auto it = q.find(key);
  return it == q.end() ? null_value : *it;
}

bool nonempty_text(const json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }

// Whole and real numbers are one kind each; texts, truth values, nothing, lists and maps the others.
int kind_of(const json& v) {
  // The parser stores 5 as unsigned and -5 as signed, so both count as one kind. Adding 10 keeps
  // the other types clear of 1 and 2.
  switch (v.type()) {
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return 1;
    case json::value_t::number_float:
      return 2;
    default:
      return 10 + static_cast<int>(v.type());
  }
}

// A table's number as messages print it: tidied, whole results in full.
std::string plain(const json& v) {
  if (v.is_number_float()) return tidy_text(v.get<double>());
  return number_text(v);
}

// Carries its own leading space, so a message can append it directly whether or not there is a
// unit.
std::string unit_part(const json& q) {
  std::optional<std::string> u = _unit(q);
  return u && !u->empty() ? " " + *u : "";
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : "") + items[i];
  return out;
}

std::string literal_list(const json& items, std::string_view sep) {
  std::vector<std::string> parts;
  for (const json& v : items) parts.push_back(pyfmt::repr(v));
  return join(parts, sep);
}

// The choices as a mission would hold them: an id of 500 shown in ms becomes 0.5.
json stored_choices(const json& q) {
  json allowed = json::array();
  for (const json& entry : field(q, "values")) allowed.push_back(_stored(q, field(entry, "id")));
  return allowed;
}

std::string list_finding(const json& q, const json& choices, const json& value) {
  return field(q, "id").get<std::string>() + " is one of " + literal_list(choices, ", ") + "; " + pyfmt::repr(value) +
         " is not one of them";
}

// Expects a number already inside the range, as _value_problem() makes sure before calling. A
// read-only parameter is settled first: its default alone is accepted and the step is not looked
// at.
std::optional<std::string> step_problem(const json& q, const json& value) {
  const std::string key = field(q, "id").get<std::string>();
  if (field(q, "readOnly") == json(true)) {
    if (_is(value, json::array({field(q, "defValue")}))) return std::nullopt;
    return key + " is fixed at " + plain(_tidy(field(q, "defValue"))) + unit_part(q) +
           " in the Mission Editor, which takes no other value for it; " + pyfmt::repr(value) + " is not it";
  }
  const json& step_v = field(q, "step");
  // Without a positive step any value in the range will do; this also keeps the division below
  // from dividing by zero.
  if (!_num(step_v) || num(step_v) <= 0) return std::nullopt;
  const double f = _factor(q), step = num(step_v);
  // Counts steps from zero in the shown unit. With ms and a step of 100, a stored 0.25 gives 0.25
  // x 1000 / 100 = 2.5, which is no whole step, and the message names 0.2 and 0.3.
  const double n = num(value) * f / step;
  const double r = std::nearbyint(n);
  // Leaves room for the rounding that the unit conversion brings in.
  if (std::fabs(n - r) <= std::max(1e-09 * std::max(std::fabs(n), std::fabs(r)), 1e-06)) return std::nullopt;
  // Held to the range's ends, so the message does not suggest a neighbour that the range test
  // would refuse.
  const double below = std::max(std::floor(n) * step, num(field(q, "min"))) / f;
  const double above = std::min(std::ceil(n) * step, num(field(q, "max"))) / f;
  return key + " goes in steps of " + plain(_tidy(step / f)) + unit_part(q) + "; " + pyfmt::repr(value) +
         " is between " + plain(_tidy(below)) + " and " + plain(_tidy(above));
}

// Prints 14 significant digits and reads them back, which drops the noise of a division:
// 0.30000000000000004 becomes 0.3.
double round_sig14(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", x);
  return std::strtod(buf, nullptr);
}

// Turns 30.0 into the integer 30 and leaves 2.5 real. The limit lies just under the largest 64-bit
// integer, so the cast cannot overflow.
json whole_or_real(double x) {
  if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 9.2e18) return json(static_cast<std::int64_t>(x));
  return json(x);
}

// Decides by the range which unit a default is in. With ms and a range of 100 to 5000, a default
// of 500 lies outside the stored range 0.1 to 5 but inside the shown one, so it becomes 0.5. A
// default that fits the stored range is kept.
json number_default(const json& q) {
  const json& d = field(q, "defValue");
  if (!_num(d)) return d;
  const double f = _factor(q), v = num(d);
  const double lo = num(field(q, "min")), hi = num(field(q, "max"));
  const bool in_stored = lo / f - 1e-06 <= v && v <= hi / f + 1e-06;
  const bool in_shown = lo - 1e-06 <= v && v <= hi + 1e-06;
  if (f != 1 && !in_stored && in_shown) return _tidy(v / f);
  return _tidy(d);
}

// Builds one of three shapes by the control: a choice list, a number range, or a digit code for
// anything else. Values are given in the stored unit, with the shown form beside them where the
// two differ.
json describe_parameter(const json& q) {
  json out = json::object();
  out["key"] = field(q, "id");
  out["label"] = field(q, "label");
  const std::string control = field(q, "control").is_string() ? field(q, "control").get<std::string>() : "";
  const double f = _factor(q);
  std::string kind;
  if (control == "comboList") {
    kind = "choice";
    out["kind"] = kind;
    out["default"] = _stored(q, field(q, "defValue"));
    json values = json::array();
    const UnitRow* shown_unit = unit_row(field(q, "nLocDim"));
    for (const json& entry : field(q, "values")) {
      json rec = json::object();
      rec["value"] = _stored(q, field(entry, "id"));
      const json& name = field(entry, "name");
      if (!name.is_null()) {
        std::string name_text = name.is_string() ? name.get<std::string>() : number_text(name);
        std::string value_text = rec["value"].is_string() ? rec["value"].get<std::string>() : plain(rec["value"]);
        // A name that merely repeats the value, such as "5" for 5, is left out.
        if (name_text != value_text) rec["name"] = name;
      }
      if (shown_unit && _num(field(entry, "id")))
        rec["shown_as"] = plain(_tidy(field(entry, "id"))) + " " + field(q, "nLocDim").get<std::string>();
      const json& adds = field(entry, "adds");
      if (adds.is_object() && !adds.empty()) rec["also_writes"] = adds;
      values.push_back(std::move(rec));
    }
    out["values"] = std::move(values);
  } else if (control == "spinbox") {
    kind = "number";
    out["kind"] = kind;
    out["default"] = number_default(q);
    out["min"] = _tidy(num(field(q, "min")) / f);
    out["max"] = _tidy(num(field(q, "max")) / f);
    if (_num(field(q, "step"))) out["step"] = _tidy(num(field(q, "step")) / f);
    if (field(q, "readOnly") == json(true)) out["fixed_in_the_editor"] = true;
    if (f != 1)
      out["shown_as"] = plain(_tidy(field(q, "min"))) + " to " + plain(_tidy(field(q, "max"))) + " " +
                        field(q, "nLocDim").get<std::string>();
  } else {
    kind = "laser_code";
    out["kind"] = kind;
    const json& d = field(q, "defValue");
    std::string text = d.is_string() ? d.get<std::string>() : number_text(d);
    // The default becomes a number when it is all digits and at most 18 of them, which std::stoll
    // can hold; otherwise it is passed on unchanged.
    bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    out["default"] = digits_only && text.size() < 19 ? json(std::stoll(text)) : d;
    out["digits"] = text.size();
    out["lowest_digits"] = field(q, "minV");
    out["highest_digits"] = field(q, "maxV");
  }
  std::optional<std::string> u = _unit(q);
  if (u && kind != "laser_code") out["unit"] = *u;
  // Copied for the reader and not evaluated; worked_out_defaults() is where conditions are
  // applied.
  const json& cond = field(q, "VisibilityCondition");
  if (cond.is_array() && !cond.empty()) out["shown_when"] = cond;
  return out;
}

// Numbers compare by value, so 1 equals 1.0; everything else needs the same type and content.
bool values_equal(const json& a, const json& b) {
  if (_num(a) && _num(b)) return num(a) == num(b);
  return a == b;
}

}  // namespace

// Null for an unknown store and also for a known one without settings; known() tells the two
// apart.
const json* table(std::string_view clsid) {
  // The store's row and its table alone: a call about a few stores does not parse every table.
  const json* at = snapshot::literal_member(MODULE, "STORE_TABLE", clsid);
  if (!at) return nullptr;
  return snapshot::literal_element(MODULE, "TABLES", at->get<std::size_t>());
}

bool known(std::string_view clsid) {
  const Data& d = data();
  return d.store_table.count(clsid) || d.without.count(clsid);
}

bool _num(const json& v) { return v.is_number(); }

// Multiply a stored value by this to get the shown one, divide a shown value to get the stored
// one.
double _factor(const json& parameter) {
  const UnitRow* row = unit_row(field(parameter, "nLocDim"));
  return row ? row->factor : 1.0;
}

// Rounds to nine decimals to remove conversion noise, then makes whole results integers:
// 2.0000000001 becomes 2. Sizes below half of the ninth decimal become 0.
json _tidy(double x) {
  if (!std::isfinite(x)) return json(x);
  // Room for the largest double, whose fixed notation has 309 digits before the point.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.9f", x);
  double r = std::strtod(buf, nullptr);
  if (r == 0) r = 0;  // no negative zero
  return whole_or_real(r);
}

// Integers skip the trip through double, which would lose digits above 2^53; texts and other
// values pass through.
json _tidy(const json& x) {
  if (x.is_number_integer() || x.is_number_unsigned()) return x;
  if (x.is_number_float()) return _tidy(x.get<double>());
  return x;
}

std::string tidy_text(double x) {
  if (std::isfinite(x) && x == std::floor(x)) return fmt::format("{:.0f}", x);
  return pyfmt::repr(x);
}

std::string number_text(const json& v) { return pyfmt::repr(v); }

// A shown 500 in ms gives 0.5; a choice whose id is a text has no unit to convert and stays as it
// is.
json _stored(const json& parameter, const json& shown) {
  if (!_num(shown)) return shown;
  return _tidy(num(shown) / _factor(parameter));
}

// The tolerance is one millionth of the larger value and at least 1e-09, so 1000 and 1000.0005 are
// close. Anything that is not a number is close to nothing.
bool _close(const json& a, const json& b) {
  if (!_num(a) || !_num(b)) return false;
  const double x = num(a), y = num(b);
  return std::fabs(x - y) <= std::max(1e-06 * std::max(std::fabs(x), std::fabs(y)), 1e-09);
}

// Reads a duration out of a choice's name: "1.5 min" gives 90 and 2' 30" gives 150. A bare number
// has no unit and gives nothing.
std::optional<double> _seconds_named(const json& name) {
  static const Regex time_name(R"(\s*([\d.]+)\s*(ms|s|min|h|d)\s*)");
  static const Regex min_sec_name(R"re(\s*(\d+)'\s*(\d+(?:\.\d+)?)"\s*)re");
  std::string text;
  if (name.is_string()) text = name.get<std::string>();
  else if (_num(name)) text = number_text(name);
  else return std::nullopt;
  if (time_name.full_match(text)) {
    auto g = time_name.match(text);
    const std::string& n = *(*g)[1];
    char* end = nullptr;
    double v = std::strtod(n.c_str(), &end);
    // The pattern also lets "1.2.3" through; strtod stops after "1.2", and this test refuses the
    // rest.
    if (end != n.c_str() + n.size()) return std::nullopt;
    const std::string& w = *(*g)[2];
    double unit = w == "ms" ? 0.001 : w == "s" ? 1 : w == "min" ? 60 : w == "h" ? 3600 : 86400;
    return v * unit;
  }
  if (min_sec_name.full_match(text)) {
    auto g = min_sec_name.match(text);
    return std::strtod((*g)[1]->c_str(), nullptr) * 60 + std::strtod((*g)[2]->c_str(), nullptr);
  }
  return std::nullopt;
}

// Gives the stored unit, not the shown one: a parameter shown in ms answers "s". The nLocDim text
// is preferred over dimension.
std::optional<std::string> _unit(const json& q) {
  std::optional<std::string> shown;
  if (nonempty_text(field(q, "nLocDim"))) shown = field(q, "nLocDim").get<std::string>();
  else if (nonempty_text(field(q, "dimension"))) shown = field(q, "dimension").get<std::string>();
  const json& values = field(q, "values");
  // A choice list that states no unit is taken as seconds when each name is a time equal to its
  // id, such as "5 s" with 5 and "1 min" with 60. One choice that does not fit drops the idea.
  if (!shown && field(q, "control") == json("comboList") && values.is_array() && !values.empty()) {
    bool all = true;
    for (const json& entry : values) {
      std::optional<double> s = _seconds_named(field(entry, "name"));
      if (!s || !_num(field(entry, "id")) || !_close(json(*s), field(entry, "id"))) {
        all = false;
        break;
      }
    }
    if (all) return "s";
  }
  if (!shown) return std::nullopt;
  const UnitRow* row = unit_row(json(*shown));
  return row ? std::string(row->stored) : *shown;
}

// With no table the settings are empty, and the known member says whether the store takes none or
// is not in the data.
json describe(std::string_view clsid) {
  json out = json::object();
  out["clsid"] = std::string(clsid);
  const json* t = table(clsid);
  if (!t) {
    out["known"] = known(clsid);
    out["settings"] = json::array();
    return out;
  }
  out["known"] = true;
  json settings = json::array();
  for (const json& q : field(*t, "parameters")) settings.push_back(describe_parameter(q));
  out["settings"] = std::move(settings);
  // Listed apart from the settings because the editor writes these two itself; here the version
  // appears only together with a preset.
  if (!field(*t, "preset").is_null()) {
    json also = json::object();
    also[PRESET_ID] = field(*t, "preset");
    if (!field(*t, "version").is_null()) also[PRESET_VERSION] = field(*t, "version");
    out["editor_also_writes"] = std::move(also);
  }
  return out;
}

// Accepts an equal value of the same kind or a number within _close() of an allowed one, so 1
// passes for 1.0. An empty list allows nothing.
bool _is(const json& value, const json& allowed) {
  for (const json& a : allowed) {
    if (kind_of(value) == kind_of(a) && value == a) return true;
    if (_close(value, a)) return true;
  }
  return false;
}

// Collects the extra keys that choices write beside their own, each with its distinct values in
// the order met. problems() uses it to accept keys that are no parameters.
json _added_keys(const json& t) {
  json out = json::object();
  for (const json& q : field(t, "parameters"))
    for (const json& entry : field(q, "values")) {
      const json& adds = field(entry, "adds");
      if (!adds.is_object()) continue;
      for (auto it = adds.begin(); it != adds.end(); ++it) {
        const json& v = it.value();
        // Indexing creates a null for a new key, which the next line turns into a list.
        json& list = out[it.key()];
        if (list.is_null()) list = json::array();
        bool seen = std::any_of(list.begin(), list.end(), [&](const json& w) { return values_equal(v, w); });
        if (!seen) list.push_back(v);
      }
    }
  return out;
}

// Nothing means the value is accepted; otherwise the text says what would be. The control picks
// the test, as in describe_parameter().
std::optional<std::string> _value_problem(const json& q, const json& value) {
  const std::string key = field(q, "id").get<std::string>();
  const json& control = field(q, "control");
  if (control == json("comboList")) {
    json allowed = stored_choices(q);
    if (_is(value, allowed)) return std::nullopt;
    return list_finding(q, allowed, value);
  }
  if (control == json("spinbox")) {
    const double f = _factor(q);
    const double lo = num(field(q, "min")), hi = num(field(q, "max"));
    // The limits are in the shown unit, so the value is scaled up before comparing. The number
    // test must come first, since num() throws on a text.
    if (_num(value) && lo - 1e-06 <= num(value) * f && num(value) * f <= hi + 1e-06) return step_problem(q, value);
    return key + " is a number from " + plain(_tidy(lo / f)) + " to " + plain(_tidy(hi / f)) + unit_part(q) + "; " +
           pyfmt::repr(value) + " is not one";
  }
  const json& d = field(q, "defValue");
  const std::size_t digits = (d.is_string() ? d.get<std::string>() : number_text(d)).size();
  const std::string lo = field(q, "minV").is_string() ? field(q, "minV").get<std::string>() : number_text(field(q, "minV"));
  const std::string hi = field(q, "maxV").is_string() ? field(q, "maxV").get<std::string>() : number_text(field(q, "maxV"));
  // The code must be an integer; the text "1688" and the real 1688.0 are both refused.
  bool ok = value.is_number_integer() || value.is_number_unsigned();
  if (ok) {
    std::string text = number_text(value);
    // The lengths are settled first so that the loop below stays inside all three texts.
    ok = text.size() == digits && lo.size() >= digits && hi.size() >= digits;
    // Each digit has its own limits. With 1511 and 1788, 1688 passes, but 1698 fails because its
    // third digit 9 is above 8, though the number lies between the two.
    for (std::size_t i = 0; ok && i < digits; ++i) ok = lo[i] <= text[i] && text[i] <= hi[i];
  }
  if (ok) return std::nullopt;
  return key + " is a whole number of " + std::to_string(digits) + " digits, each from its place in " + lo +
         " to its place in " + hi + "; " + pyfmt::repr(value) + " is not one";
}

// The first part lists findings, the second is a note that nothing could be checked. An empty list
// without a note means the settings were accepted.
std::pair<std::vector<std::string>, std::optional<std::string>> problems(std::string_view clsid,
                                                                         const json& settings) {
  std::vector<std::string> out;
  if (!known(clsid))
    return {out,
            "DCS's data in this build has no store with this CLSID -- a community mod's, say, one a later DCS "
            "added, or one of the few of DCS's own the data missed -- so its settings were not checked"};
  const json* t = table(clsid);
  if (!t) {
    if (settings.is_object() && !settings.empty()) {
      std::vector<std::string> keys;
      for (const auto& [k, v] : settings.items()) keys.push_back(k);
      // Settings keep the order they were written in, so sorting makes the message the same for
      // the same keys.
      std::sort(keys.begin(), keys.end());
      out.push_back("this store takes no settings; " + pyfmt::repr(json(keys)) + " would be read by nothing");
    }
    return {out, std::nullopt};
  }
  // Points into the store's table for lookup by id, while ids keeps the table's order for the
  // message.
  std::map<std::string, const json*> params;
  std::vector<std::string> ids;
  for (const json& q : field(*t, "parameters")) {
    params.emplace(q["id"].get<std::string>(), &q);
    ids.push_back(q["id"].get<std::string>());
  }
  const json added = _added_keys(*t);
  std::vector<std::string> unlisted;
  for (const auto& [k, v] : settings.items())
    if (!params.count(k) && !added.contains(k) && k != PRESET_ID && k != PRESET_VERSION) unlisted.push_back(k);
  std::sort(unlisted.begin(), unlisted.end());
  if (!unlisted.empty())
    out.push_back(pyfmt::repr(json(unlisted)) + (unlisted.size() == 1 ? " is" : " are") +
                  " not among this store's settings, which are " + join(ids, ", "));
  // The first matching branch decides. A key gathered in unlisted matches none of them, so it is
  // reported once, above.
  for (const auto& [key, value] : settings.items()) {
    auto p = params.find(key);
    if (p != params.end()) {
      const json& q = *p->second;
      std::optional<std::string> why = _value_problem(q, value);
      // A parameter can also be written by another parameter's choice, so a value its own control
      // refuses is still accepted when such a choice brings it.
      if (why && added.contains(key)) {
        if (_is(value, added[key])) {
          why.reset();
        } else if (field(q, "control") == json("comboList")) {
          json choices = stored_choices(q);
          // Kept apart from the growing list, so each added value is tested against the
          // parameter's own choices.
          const json own = choices;
          for (const json& v : added[key])
            if (!_is(v, own)) choices.push_back(v);
          why = list_finding(q, choices, value);
        }
      }
      if (why) out.push_back(*why);
    } else if (added.contains(key)) {
      if (!_is(value, added[key]))
        out.push_back(key + " is " + literal_list(added[key], " or ") + ", written with the choice that brings it; " +
                      pyfmt::repr(value) + " is not that");
    } else if (key == PRESET_ID && !field(*t, "preset").is_null()) {
      if (!(value == field(*t, "preset")))
        out.push_back(std::string(PRESET_ID) + " is " + pyfmt::repr(field(*t, "preset")) + " for this store; " +
                      pyfmt::repr(value) + " is not it");
    } else if (key == PRESET_VERSION && !field(*t, "version").is_null()) {
      // The version is compared with a tolerance, so 2 and 2.0 agree, whereas the preset must be
      // equal.
      if (!_close(value, field(*t, "version")))
        out.push_back(std::string(PRESET_VERSION) + " is " + pyfmt::repr(field(*t, "version")) + " for this store; " +
                      pyfmt::repr(value) + " is not it");
    }
  }
  return {out, std::nullopt};
}

namespace {
// Works in two passes: all defaults are gathered first, because a condition may name a parameter
// that comes later in the table, and then the parameters whose condition fails are dropped.
std::optional<json> worked_out_defaults(std::string_view clsid) {
  const json* t = table(clsid);
  if (!t) return std::nullopt;
  json values = json::object();
  for (const json& q : field(*t, "parameters")) {
    json v = field(q, "defValue");
    // A read-only default stays as it is, which is the value step_problem() compares with.
    if (_num(v) && field(q, "readOnly") != json(true) && nonempty_text(field(q, "nLocDim")))
      v = json(num(v) / _factor(q));
    values[q["id"].get<std::string>()] = v;
  }
  json out = json::object();
  for (const json& q : field(*t, "parameters")) {
    const json& cond = field(q, "VisibilityCondition");
    // An empty condition means the parameter applies, but _condition_holds() answers false for
    // one, so it has to be caught here.
    bool empty = cond.is_null() || ((cond.is_array() || cond.is_object()) && cond.empty());
    if (!empty && !_condition_holds(cond, values)) continue;
    const std::string id = q["id"].get<std::string>();
    const json& v = values[id];
    // A parameter without a default is left out and not written as null.
    if (v.is_null()) continue;
    out[id] = v.is_number_float() ? whole_or_real(round_sig14(v.get<double>())) : v;
  }
  if (!field(*t, "preset").is_null()) out[PRESET_ID] = field(*t, "preset");
  if (!field(*t, "version").is_null()) out[PRESET_VERSION] = field(*t, "version");
  return out;
}
}  // namespace

std::optional<json> default_settings(std::string_view clsid) {
  // The shipped tables never change in a process, so a store's defaults are worked out once: every save
  // asks them of each pylon placed without settings.
  static std::mutex guard;
  static std::map<std::string, std::optional<json>, std::less<>> known;
  // Held while the defaults are worked out, so two threads asking for the same store do not both
  // do it.
  std::lock_guard<std::mutex> lock(guard);
  auto it = known.find(clsid);
  // A store without a table is remembered too, as an empty result.
  if (it == known.end()) it = known.emplace(std::string(clsid), worked_out_defaults(clsid)).first;
  // Returned as a copy, so a caller may change its settings without touching the kept ones.
  return it->second;
}

// Reads a list of alternating terms and operators strictly from left to right, with no precedence:
// true or true and false is (true or true) and false, which is false. A nested list is evaluated
// on its own and so acts as brackets.
bool _condition_holds(const json& condition, const json& settings) {
  std::vector<const json*> elements;
  if (condition.is_object() || condition.is_array()) {
    for (const json& e : condition) elements.push_back(&e);
  } else if (!condition.is_null()) {
    return false;
  }
  bool result = false, parity = false, seen_operator = false;
  std::string op;
  for (const json* e : elements) {
    // Parity is false at a term's place and true at an operator's, flipping after each element.
    if (!parity) {
      bool outcome;
      if (e->is_object() && e->contains("id")) {
        const json& id = (*e)["id"];
        json have;
        if (id.is_string() && settings.is_object()) {
          auto it = settings.find(id.get<std::string>());
          if (it != settings.end()) have = *it;
        }
        // A setting that is absent compares as null, so it fails against a number or text, and
        // bNot then makes the term hold.
        outcome = values_equal(have, field(*e, "value"));
        if (field(*e, "bNot") == json(true)) outcome = !outcome;
      } else if (e->is_array() || e->is_object()) {
        outcome = _condition_holds(*e, settings);
      } else {
        return false;
      }
      // The first term sets the result; after that any operator other than "and" counts as or.
      if (!seen_operator) result = outcome;
      else if (op == "and") result = result && outcome;
      else result = result || outcome;
    } else {
      // Something other than a text in an operator's place makes the whole condition false,
      // whatever the terms before it gave.
      if (!e->is_string()) return false;
      op = e->get<std::string>();
      seen_operator = true;
    }
    parity = !parity;
  }
  return result;
}

}  // namespace wendral::ed_launcher_settings
