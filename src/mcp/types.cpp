// Typed records: strict validation with located error entries, and the JSON schemas of declared types.
#include "mcp/types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include <fmt/format.h>

namespace mcp {
namespace {

// Sets the kind and nothing else, which is enough for the types without parameters; the factories
// in the types namespace build each of those once and share it.
Type make(TypeKind kind) {
  auto t = std::make_shared<TypeDesc>();
  t->kind = kind;
  return t;
}

// A short literal for messages of the record library itself: texts quoted, JSON's words for the rest.
std::string literal_text(const json& v) {
  // A quote or backslash inside a text is escaped, so it's comes out as 'it\'s'; a number, true or
  // null comes from dump() without quotes.
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    std::string out = "'";
    for (char c : s) {
      if (c == '\\' || c == '\'') out += '\\';
      out += c;
    }
    return out + "'";
  }
  return v.dump();
}

// A short name for a type, built by recursion: a list of integers gives array[integer], a union of
// text and null gives string|null. run_union puts it into error locations and validated() uses it
// as the title of a refusal, so a change here shows in both.
std::string tag_of(const TypeDesc& t) {
  switch (t.kind) {
    case TypeKind::Any: return "any";
    case TypeKind::Int: return "integer";
    case TypeKind::Float: return "number";
    case TypeKind::Bool: return "boolean";
    case TypeKind::Str: return "string";
    case TypeKind::Null: return "null";
    // The item can be absent in two ways, no argument at all or a null pointer, because list()
    // stores whatever it is given. Both mean a list of anything.
    case TypeKind::List: return t.args.empty() || !t.args[0] ? "array" : "array[" + tag_of(*t.args[0]) + "]";
    case TypeKind::Dict: return t.args.empty() || !t.args[0] ? "object" : "object[" + tag_of(*t.args[0]) + "]";
    case TypeKind::Record: return t.class_name;
    case TypeKind::Literal: {
      std::string s = "literal[";
      for (size_t i = 0; i < t.literals.size(); ++i) s += (i ? "," : "") + literal_text(t.literals[i]);
      return s + "]";
    }
    case TypeKind::Union: {
      std::string s;
      for (size_t i = 0; i < t.args.size(); ++i) s += (i ? "|" : "") + tag_of(*t.args[i]);
      return s;
    }
  }
  return "any";
}

// A whole number a 64-bit signed integer holds (JSON reads 2**63 and up as unsigned).
bool is_integer(const json& v) {
  // is_number_integer() holds for signed and unsigned values alike, so the top needs its own test.
  // The unsigned test comes first, since a negative number read as uint64 would look enormous: -1
  // passes here, 9223372036854775808 does not.
  return v.is_number_integer() &&
         !(v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
}

// The kind is tested before the value because the JSON library compares numbers across kinds,
// where 1 equals 1.0. A declared 1 therefore does not take 1.0.
bool literal_matches(const json& want, const json& got) {
  if (want.is_string()) return got.is_string() && got == want;
  if (want.is_boolean()) return got.is_boolean() && got == want;
  if (want.is_number_integer()) return got.is_number_integer() && got == want;
  // The one loose case: a declared 1.0 also takes the integer 1, compared as doubles.
  if (want.is_number_float()) return got.is_number() && !got.is_boolean() && got.get<double>() == want.get<double>();
  if (want.is_null()) return got.is_null();
  return want == got;
}

// A float with no fractional part that a 64-bit signed integer holds. -2**63 is left out: as a float it also
// stands for the integers just below the range, which round to it.
bool is_whole_float(const json& v) {
  // 3.0 passes and 3.5 fails the floor test; infinities and NaN fail isfinite. The strict upper
  // bound matters to run(), which casts the value to int64: the cast is undefined for 2**63.
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::floor(d) == d && d > -9223372036854775808.0 && d < 9223372036854775808.0;
}

// Walks a type and a value together. run() picks the case by kind and calls itself for items,
// members and fields, each with a longer location. Refusals are collected in errors so that one
// pass can report several; only a list or text past its top throws, which ends the whole walk at
// once.
class Validator {
 public:
  explicit Validator(bool whole_floats, bool consume = false) : whole_floats_(whole_floats), consume_(consume) {}
  // Shared by all levels of one walk. A level learns whether a part was refused by comparing the
  // size before and after it, so entries may be added but not removed during a walk.
  std::vector<ErrorEntry> errors;

  // Validates `v` against `t` at `loc`; returns the validated value (meaningless when errors were added).
  json run(const TypeDesc& t, const json& v, const json& loc) {
    switch (t.kind) {
      case TypeKind::Any: return take(v);
      case TypeKind::Int:
        if (is_integer(v)) return v;
        // With whole_floats, 3.0 given for an integer leaves as the integer 3, so later code sees
        // one number kind.
        if (whole_floats_ && is_whole_float(v)) return json(static_cast<std::int64_t>(v.get<double>()));
        return fail("int_type", loc, "Input should be a valid integer", v);
      case TypeKind::Float:
        if (v.is_number_float()) return v;
        // The reverse step: the integer 3 given for a number leaves as the real 3.0.
        if (is_integer(v)) return json(v.get<double>());
        return fail("float_type", loc, "Input should be a valid number", v);
      case TypeKind::Bool:
        if (v.is_boolean()) return v;
        return fail("bool_type", loc, "Input should be a valid boolean", v);
      case TypeKind::Str:
        if (!v.is_string()) return fail("string_type", loc, "Input should be a valid string", v);
        if (t.most_chars) {
          // Counted in code points, not bytes, to agree with the maxLength that the schema
          // publishes.
          const std::size_t length = characters(v.get_ref<const std::string&>());
          if (length > t.most_chars) throw TooManyItems(t.too_long(length));
        }
        return take(v);
      case TypeKind::Null:
        if (v.is_null()) return v;
        return fail("none_required", loc, "Input should be null", v);
      case TypeKind::List: {
        if (!v.is_array()) return fail("list_type", loc, "Input should be a valid array", v);
        // Tested before the output is built, and thrown rather than recorded, so an oversized list
        // costs no reading of its items.
        if (t.most_items && v.size() > t.most_items) throw TooManyItems(t.too_many(v.size()));
        json out = json::array();
        const TypeDesc* item = t.args.empty() || !t.args[0] ? nullptr : t.args[0].get();
        std::size_t refused = 0;
        // The bound is on refused items, not on errors: an item with three bad fields counts once.
        // With a hundred bad items, the loop stops after the fifth, and the partial output does
        // not matter because errors exist.
        for (size_t i = 0; i < v.size() && refused < kMaxRefusedItems; ++i) {
          json l = loc;
          l.push_back(i);
          const std::size_t before = errors.size();
          out.push_back(item ? run(*item, v[i], l) : take(v[i]));
          if (errors.size() > before) ++refused;
        }
        return out;
      }
      case TypeKind::Dict: {
        if (!v.is_object()) return fail("dict_type", loc, "Input should be a valid object", v);
        const TypeDesc* value = t.args.empty() || !t.args[0] ? nullptr : t.args[0].get();
        json out = json::object();
        // The keys are the given object's, so distinct: each is appended without the object's linear search.
        auto& members = static_cast<json::object_t::Container&>(out.get_ref<json::object_t&>());
        members.reserve(v.size());
        std::size_t refused = 0;
        // The same bound as for lists, counted per value. The location gets the key where a list's
        // gets the index.
        for (auto it = v.begin(); it != v.end() && refused < kMaxRefusedItems; ++it) {
          json l = loc;
          l.push_back(it.key());
          const std::size_t before = errors.size();
          members.emplace_back(it.key(), value ? run(*value, it.value(), l) : take(it.value()));
          if (errors.size() > before) ++refused;
        }
        return out;
      }
      case TypeKind::Literal: {
        for (const json& want : t.literals)
          if (literal_matches(want, v)) return v;
        std::string expected;
        for (size_t i = 0; i < t.literals.size(); ++i) {
          // Joins the choices as a sentence would: 'a', 'b' or 'c' for three, 'a' or 'b' for two,
          // and a single one alone.
          if (i) expected += (i + 1 == t.literals.size()) ? " or " : ", ";
          expected += literal_text(t.literals[i]);
        }
        ErrorEntry e{"literal_error", loc, "Input should be " + expected, take(v)};
        e.ctx["expected"] = expected;
        errors.push_back(std::move(e));
        return json();
      }
      case TypeKind::Union: return run_union(t, v, loc);
      case TypeKind::Record: return run_record(t, v, loc);
    }
    return v;
  }

 private:
  bool whole_floats_;
  // Whether the value validated is the caller's to consume: what passes is moved into the output, and what is
  // refused stays where it is, for the refusal to name. A union's members are tried on what they would copy.
  bool consume_;

  // The const_cast is sound only while consuming starts from a value the caller may change, which
  // validate_consuming ensures by taking a non-const reference. A moved-from value is left as null
  // in its container, so nothing may read it there afterwards.
  json take(const json& v) { return consume_ ? std::move(const_cast<json&>(v)) : v; }

  // A refused value is kept in its error, moved out of a value the validation consumes: nothing else reads it there.
  json fail(const char* type, const json& loc, const std::string& msg, const json& input) {
    errors.push_back(ErrorEntry{type, loc, msg, take(input)});
    return json();
  }

  // Null is settled first, a lone remaining member is run directly, and otherwise members are
  // tried in declared order and the first without errors wins. Order therefore matters: a union of
  // number then integer turns 3 into 3.0, while integer then number keeps 3.
  json run_union(const TypeDesc& t, const json& v, const json& loc) {
    // An optional type (one member and null) reports its member's errors without a tag.
    std::vector<const TypeDesc*> members;
    bool nullable = false;
    for (const Type& m : t.args) {
      if (m->kind == TypeKind::Null) nullable = true;
      else members.push_back(m.get());
    }
    if (nullable && v.is_null()) return v;
    if (members.size() == 1) return run(*members[0], v, loc);
    std::vector<ErrorEntry> collected;
    for (const TypeDesc* m : members) {
      // Each member gets its own validator, so the errors of a failed member vanish if a later one
      // passes. It does not consume: a member that failed halfway would otherwise leave the next
      // one a value with parts moved out.
      Validator inner(whole_floats_);
      json l = loc;
      // The member's tag becomes part of the location, so the refusals of a field x read x.integer
      // and x.string and can be told apart.
      l.push_back(tag_of(*m));
      json out = inner.run(*m, v, l);
      if (inner.errors.empty()) return out;
      for (auto& e : inner.errors) collected.push_back(std::move(e));
    }
    // Reached only when no member took the value; the errors of every member tried are then
    // reported together.
    for (auto& e : collected) errors.push_back(std::move(e));
    return json();
  }

  // Works in a fixed order: the optional rewrite, the declared fields, the undeclared keys, then
  // the record's own check. The output is built from the declared fields alone, in their declared
  // order.
  json run_record(const TypeDesc& t, const json& given, const json& loc) {
    // The given object itself, unless the record's own step rewrites it.
    json rewritten;
    // The rewrite is called only with an object; anything else falls through to the model_type
    // refusal below.
    if (t.pre && given.is_object()) {
      try {
        rewritten = t.pre(given);
      } catch (const ValueError& e) {
        // Reports the caller's own object, as no rewritten one exists when the rewrite throws.
        value_error(loc, given, e);
        return json();
      }
    }
    const json& v = t.pre && given.is_object() ? rewritten : given;
    if (!v.is_object()) {
      ErrorEntry e{"model_type", loc, "Input should be a valid object for " + t.class_name, take(v)};
      e.ctx["class_name"] = t.class_name;
      errors.push_back(std::move(e));
      return json();
    }
    // Marks where this record's errors begin, so that an earlier refusal elsewhere in the value
    // does not keep this record's check from running.
    size_t before = errors.size();
    json out = json::object();
    std::vector<std::string> known;
    for (const Field& f : t.fields) {
      // Both spellings count as declared, whichever one the value is read from, so neither is
      // refused as an extra key below.
      known.push_back(f.name);
      if (f.alias) known.push_back(*f.alias);
      const json* found = nullptr;
      // The alias is looked up before the name. contains() has to come first, because indexing a
      // const object with an absent key is undefined.
      if (f.alias && v.contains(*f.alias)) found = &v[*f.alias];
      else if (v.contains(f.name)) found = &v[f.name];
      json l = loc;
      // A refusal uses the alias when the object lacks the plain name, so a missing field with an
      // alias is reported under the alias.
      l.push_back(f.alias && !v.contains(f.name) ? *f.alias : f.name);
      if (!found) {
        // The default is copied in as declared, without being validated against the field's type.
        if (f.default_value) out[f.name] = *f.default_value;
        else if (consume_) fail("missing", l, "Field required", json());  // the record stays: its fields read on
        else fail("missing", l, "Field required", v);
        continue;
      }
      // Stored under the field's name even when it came in under the alias, so checks and later
      // readers need only one spelling.
      out[f.name] = run(*f.type, *found, l);
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
      // With ignore_extra the key is skipped here, and as only declared fields were copied, it is
      // absent from the output too.
      if (t.ignore_extra || std::find(known.begin(), known.end(), it.key()) != known.end()) continue;
      json l = loc;
      l.push_back(it.key());
      fail("extra_forbidden", l, "Extra inputs are not permitted", it.value());
    }
    // The check may rely on every field being present and of its type, or left out because it was
    // required and refused never happens here: any refusal within this record skips it.
    if (errors.size() == before && t.check) {
      try {
        t.check(out);
      } catch (const ValueError& e) {
        value_error(loc, given, e);
      }
    }
    return out;
  }

  // Turns the record's own refusal into an entry. When consuming, the input is left null, since
  // members that passed may already have been moved out of the record. The exception is kept as
  // well, so its field and rest stay available beside the text.
  void value_error(const json& loc, const json& input, const ValueError& e) {
    ErrorEntry entry{"value_error", loc, std::string("Value error, ") + e.what(), consume_ ? json() : input};
    entry.ctx["error"] = e.what();
    entry.error = std::make_shared<ValueError>(e);
    errors.push_back(std::move(entry));
  }
};

std::string title_of(const TypeDesc& t) { return t.class_name; }

json sorted_schema(json s);

// An object with room for `members` members: growing an object member by member copies the members already
// in it (their keys are const), nested schemas and all.
json object_for(std::size_t members) {
  json out = json::object();
  out.get_ref<json::object_t&>().reserve(members);
  return out;
}

// Builds schemas by recursion. Most types are written in place; a record's body goes into defs
// once and each use becomes a $ref to it. Objects keep insertion order, so the literals below list
// their keys alphabetically by hand.
class SchemaBuilder {
 public:
  std::map<std::string, json> defs;  // by name, in the sorted order they are published in

  json of(const TypeDesc& t) {
    switch (t.kind) {
      case TypeKind::Any: return json::object();
      case TypeKind::Int:
        if (t.maximum) return {{"maximum", *t.maximum}, {"type", "integer"}};
        return {{"type", "integer"}};
      case TypeKind::Float:
        if (t.maximum) return {{"maximum", *t.maximum}, {"type", "number"}};
        return {{"type", "number"}};
      case TypeKind::Bool: return {{"type", "boolean"}};
      case TypeKind::Str:
        if (t.most_chars) return {{"maxLength", t.most_chars}, {"type", "string"}};
        return {{"type", "string"}};
      case TypeKind::Null: return {{"type", "null"}};
      case TypeKind::List:
        return {{"items", t.args.empty() || !t.args[0] ? json::object() : of(*t.args[0])}, {"type", "array"}};
      case TypeKind::Dict:
        // A mapping without a value type says true, anything allowed, where a bare list uses an
        // empty schema for its items.
        return {{"additionalProperties", t.args.empty() || !t.args[0] ? json(true) : of(*t.args[0])},
                {"type", "object"}};
      case TypeKind::Literal: {
        json s = json::object();
        // A single literal is published as const, several as enum. The type is added only when all
        // are texts or all are integers; a mixed set such as 'auto' and 3 goes without one.
        if (t.literals.size() == 1) s["const"] = t.literals[0];
        else s["enum"] = t.literals;
        bool all_text = std::all_of(t.literals.begin(), t.literals.end(), [](const json& v) { return v.is_string(); });
        bool all_int = std::all_of(t.literals.begin(), t.literals.end(), [](const json& v) { return v.is_number_integer(); });
        if (all_text) s["type"] = "string";
        else if (all_int) s["type"] = "integer";
        return s;
      }
      case TypeKind::Union: {
        json any_of = json::array();
        for (const Type& m : t.args) any_of.push_back(of(*m));
        return {{"anyOf", any_of}};
      }
      case TypeKind::Record: {
        // Definitions are keyed by class_name, so two different records within one schema need
        // different names.
        if (!defs.count(t.class_name)) {
          defs[t.class_name] = json::object();  // placeholder against self-reference
          defs[t.class_name] = record_body(t);
        }
        return {{"$ref", "#/$defs/" + t.class_name}};
      }
    }
    return json::object();
  }

  // Gives the body itself rather than a $ref. of() calls it to fill defs, and schema_of calls it
  // directly for an outermost record, which then stands at the top of the schema.
  json record_body(const TypeDesc& t) {
    json props = object_for(t.fields.size());
    json required = json::array();
    for (const Field& f : t.fields) {
      json p = of(*f.type);
      if (f.default_value) p["default"] = *f.default_value;
      if (!f.description.empty()) p["description"] = f.description;
      p["title"] = field_title(f.name);
      // Published under the alias when there is one, although validation takes both spellings.
      // Only the keys inside each property are sorted; the properties stay in declared order.
      props[f.alias.value_or(f.name)] = sorted_schema(std::move(p));
      if (!f.default_value) required.push_back(f.alias.value_or(f.name));
    }
    // Six is the number of keys that can be set below, and they are set in alphabetical order, so
    // the body needs no sorting.
    json s = object_for(6);
    if (!t.ignore_extra) s["additionalProperties"] = false;
    if (!t.description.empty()) s["description"] = t.description;
    s["properties"] = std::move(props);
    if (!required.empty()) s["required"] = std::move(required);
    s["title"] = title_of(t);
    s["type"] = "object";
    return s;
  }
};

// Keys of a schema object in sorted order, as the schema generator writes them; property order is kept.
json sorted_schema(json s) {
  // Sorts one level only; nested schemas are moved across as they are. The argument is taken by
  // value so that its members can be moved out.
  if (!s.is_object()) return s;
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  json out = object_for(keys.size());
  for (const auto& k : keys) out[k] = std::move(s[k]);
  return out;
}

}  // namespace

std::size_t characters(std::string_view text) {
  // In UTF-8 every byte after a character's first has the form 10xxxxxx, so counting the other
  // bytes counts characters: é is the two bytes C3 A9 and counts once.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string cut_text(std::string_view text, std::size_t keep) {
  if (text.size() <= keep) return std::string(text);
  // Steps back while the first byte to be cut continues a character. For aé with keep 2, byte 2 is
  // the second half of é, so the cut moves to 1 and the result is a... (cut here: 1 more
  // characters). The index is in range because the text is longer than keep.
  std::size_t end = keep;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "... (cut here: " + std::to_string(characters(text.substr(end))) +
         " more characters)";
}

namespace types {
// The simple types are each one shared descriptor, created on first use. Type points to const, so
// sharing them is possible as long as variants are made from copies, as at_most does.
Type any() { static Type t = make(TypeKind::Any); return t; }
Type integer() { static Type t = make(TypeKind::Int); return t; }
Type number() { static Type t = make(TypeKind::Float); return t; }
Type boolean() { static Type t = make(TypeKind::Bool); return t; }
Type text() { static Type t = make(TypeKind::Str); return t; }
// The callback must be set whenever most is not 0, because run() calls it to word the refusal.
Type text(std::size_t most, std::function<std::string(std::size_t)> too_long) {
  auto t = std::make_shared<TypeDesc>();
  t->kind = TypeKind::Str;
  t->most_chars = most;
  t->too_long = std::move(too_long);
  return t;
}
Type null() { static Type t = make(TypeKind::Null); return t; }
// Works on a copy, since integer() and number() hand out shared descriptors. The top only reaches
// the schema; run() does not compare against it.
Type at_most(Type number, json top) {
  auto t = std::make_shared<TypeDesc>(*number);
  t->maximum = std::move(top);
  return t;
}
Type list(Type item) {
  auto t = std::make_shared<TypeDesc>();
  t->kind = TypeKind::List;
  t->args.push_back(std::move(item));
  return t;
}
Type list(Type item, std::size_t most, std::function<std::string(std::size_t)> too_many) {
  // Copies the plain list because list() returns a pointer to const, then adds the top to the
  // copy. As with texts, a top other than 0 needs its callback.
  auto t = std::make_shared<TypeDesc>(*list(std::move(item)));
  t->most_items = most;
  t->too_many = std::move(too_many);
  return t;
}
Type dict(Type value) {
  auto t = std::make_shared<TypeDesc>();
  t->kind = TypeKind::Dict;
  t->args.push_back(std::move(value));
  return t;
}
Type literal(std::vector<json> values) {
  auto t = std::make_shared<TypeDesc>();
  t->kind = TypeKind::Literal;
  t->literals = std::move(values);
  return t;
}
// The order of members is kept and has meaning: validation tries them in it, and the schema's
// anyOf lists them in it.
Type union_of(std::vector<Type> members) {
  auto t = std::make_shared<TypeDesc>();
  t->kind = TypeKind::Union;
  t->args = std::move(members);
  return t;
}
Type optional(Type inner) { return union_of({std::move(inner), null()}); }
// check and pre may be left empty; run_record tests each before calling it.
Type record(std::string class_name, std::vector<Field> fields, std::function<void(const json&)> check,
            std::function<json(const json&)> pre, std::string description) {
  auto t = std::make_shared<TypeDesc>();
  t->kind = TypeKind::Record;
  t->class_name = std::move(class_name);
  t->fields = std::move(fields);
  t->check = std::move(check);
  t->pre = std::move(pre);
  t->description = std::move(description);
  return t;
}

// Copies this record's descriptor only. Records nested in its fields are shared with the original
// and keep their own rule on extra keys.
Type ignoring_extra(Type record) {
  auto t = std::make_shared<TypeDesc>(*record);
  t->ignore_extra = true;
  return t;
}
}  // namespace types

Field required(std::string name, Type type, std::string description) {
  return Field{std::move(name), std::move(type), std::nullopt, std::move(description), std::nullopt};
}

Field with_default(std::string name, Type type, json default_value, std::string description) {
  return Field{std::move(name), std::move(type), std::move(default_value), std::move(description), std::nullopt};
}

// Gives a headline and two lines per error, the location joined by dots. A bad third item of ids
// in a record Query reads: 1 validation error for Query, then ids.2, then Input should be a valid
// integer [type=int_type].
static std::string describe(const std::string& title, const std::vector<ErrorEntry>& errors) {
  std::string s = fmt::format("{} validation error{} for {}", errors.size(), errors.size() == 1 ? "" : "s", title);
  for (const auto& e : errors) {
    std::string where;
    for (const auto& el : e.loc) {
      if (!where.empty()) where += ".";
      where += el.is_string() ? el.get<std::string>() : el.dump();
    }
    s += fmt::format("\n{}\n  {} [type={}]", where, e.msg, e.type);
  }
  return s;
}

// The base class is initialised before the members, so describe() reads both parameters while they
// are still whole; only then are they moved.
ValidationError::ValidationError(std::string title_, std::vector<ErrorEntry> errors_)
    : std::runtime_error(describe(title_, errors_)), title(std::move(title_)), errors(std::move(errors_)) {}

namespace {

json validated(const TypeDesc& type, const json& value, bool whole_floats, bool consume) {
  Validator v(whole_floats, consume);
  // The location starts as an empty array, so a refusal of the outermost value itself has an empty
  // path.
  json out = v.run(type, value, json::array());
  // Any error at all discards the output, which may hold nulls in place of refused parts.
  if (!v.errors.empty()) throw ValidationError(type.kind == TypeKind::Record ? type.class_name : tag_of(type), std::move(v.errors));
  return out;
}

}  // namespace

json validate(const TypeDesc& type, const json& value, bool whole_floats) {
  return validated(type, value, whole_floats, false);
}

json validate_consuming(const TypeDesc& type, json& value, bool whole_floats) {
  return validated(type, value, whole_floats, true);
}

json schema_of(const Type& type) {
  SchemaBuilder b;
  json s;
  // An outermost record is written out in full, any other type through of(); only records reached
  // below that level, or through a list or union, land in defs.
  if (type->kind == TypeKind::Record) s = b.record_body(*type);
  else s = sorted_schema(b.of(*type));
  if (b.defs.empty()) return s;
  json out = object_for(1 + s.size());
  json defs = object_for(b.defs.size());
  for (auto& [name, def] : b.defs) defs[name] = std::move(def);
  // Placed first to keep the keys sorted, as $ comes before the letters. Iterating the map gives
  // the definitions in name order.
  out["$defs"] = std::move(defs);
  for (auto it = s.begin(); it != s.end(); ++it) out[it.key()] = std::move(it.value());
  return out;
}

// A letter is made upper case when the character before it is not a letter, and lower case
// otherwise: session_id becomes Session Id, and page2count becomes Page2Count.
std::string field_title(const std::string& name) {
  std::string out;
  bool prev_cased = false;
  for (char c : name) {
    char ch = c == '_' ? ' ' : c;
    bool alpha = std::isalpha(static_cast<unsigned char>(ch));
    if (alpha) out += prev_cased ? static_cast<char>(std::tolower(static_cast<unsigned char>(ch)))
                                 : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    else out += ch;
    prev_cased = alpha;
  }
  // Python's title() of the name with underscores made blanks, with surrounding blanks dropped.
  auto b = out.find_first_not_of(' ');
  auto e = out.find_last_not_of(' ');
  // A name made only of underscores has no first non-blank character and gives an empty title.
  return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

// Looks through unions at any depth, so an optional list counts. Any gives false although it would
// accept a list: the answer is about what the type declares.
bool takes_list_or_dict(const TypeDesc& type) {
  switch (type.kind) {
    case TypeKind::Union:
      return std::any_of(type.args.begin(), type.args.end(), [](const Type& m) { return takes_list_or_dict(*m); });
    case TypeKind::List:
    case TypeKind::Dict:
    case TypeKind::Record: return true;
    default: return false;
  }
}

}  // namespace mcp
