// Typed records: declared parameter and result types, strict validation with located error entries, JSON schemas.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/json.h"

namespace mcp {

struct TypeDesc;
using Type = std::shared_ptr<const TypeDesc>;

enum class TypeKind { Any, Int, Float, Bool, Str, Null, List, Dict, Record, Literal, Union };

// A declared field of a record: a tool parameter or a member of a wire record.
struct Field {
  std::string name;
  Type type;
  std::optional<json> default_value;  // absent: the field is required
  std::string description;
  std::optional<std::string> alias;   // another key the caller may use for this field
};

// A record's own check refuses a value with this error; `field` and `rest` are set when the check
// refuses one field inside the value (its path as the caller wrote it, and the rest of the sentence).
struct ValueError : std::runtime_error {
  explicit ValueError(const std::string& text, std::string field = {}, std::string rest = {})
      : std::runtime_error(text), field(std::move(field)), rest(std::move(rest)) {}
  std::string field;
  std::string rest;
};

struct TypeDesc {
  TypeKind kind = TypeKind::Any;
  std::vector<Type> args;       // List: item (none for a bare list); Dict: value; Union: members
  std::vector<json> literals;   // Literal: the listed values
  // Record:
  std::string class_name;
  std::vector<Field> fields;
  std::function<json(const json&)> pre;     // may rewrite the caller's object before the fields are read
  std::function<void(const json&)> check;   // the record's own check on the validated object
  std::string description;
  // Keys the record does not declare: refused (and the schema closed to them), or ignored and dropped.
  bool ignore_extra = false;
  // List: the most items it takes (0: no top), and the refusal of a longer list, given its length. A longer
  // list is refused by its length alone, before any item is read.
  std::size_t most_items = 0;
  std::function<std::string(std::size_t)> too_many;
  // Str: the most characters (code points) it takes (0: no top), and the refusal of a longer text, given its
  // length in characters. Published as the schema's maxLength.
  std::size_t most_chars = 0;
  std::function<std::string(std::size_t)> too_long;
  // Int, Float: the highest value the tool takes, published as the schema's maximum; the tool's own argument check
  // refuses a higher one, in its words.
  std::optional<json> maximum;
};

// A list or a text refused for its length (the text is the value's own refusal); no item of a list was read.
struct TooManyItems : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How many items of one list (or values of one mapping) validation reports refused: past them, the rest is not
// read, so that a long list of bad items costs no more than a short one and its refusal stays a few sentences.
inline constexpr std::size_t kMaxRefusedItems = 5;

// How many characters (code points) UTF-8 text holds: its bytes that begin one. A text's top (maxLength) counts
// these.
std::size_t characters(std::string_view text);

// `text` cut after its first `keep` bytes (back to where a character begins), marked with how many characters were
// cut: "... (cut here: N more characters)"; the text itself when it is no longer. What a reply or a refusal repeats
// of a long text someone gave.
std::string cut_text(std::string_view text, std::size_t keep);

namespace types {
Type any();
Type integer();
Type number();
Type boolean();
Type text();
// A text of at most `most` characters; `too_long` words the refusal of a longer one, given its length.
Type text(std::size_t most, std::function<std::string(std::size_t)> too_long);
Type null();
// A whole number or a number (`number`) whose schema names `top` as its maximum (TypeDesc::maximum).
Type at_most(Type number, json top);
Type list(Type item = nullptr);
// A list of at most `most` items; `too_many` words the refusal of a longer one, given its length.
Type list(Type item, std::size_t most, std::function<std::string(std::size_t)> too_many);
Type dict(Type value = nullptr);   // keys are text; value nullptr: any value
Type literal(std::vector<json> values);
Type union_of(std::vector<Type> members);
Type optional(Type t);             // t or null
Type record(std::string class_name, std::vector<Field> fields,
            std::function<void(const json&)> check = nullptr,
            std::function<json(const json&)> pre = nullptr, std::string description = {});
// The same record, ignoring keys it does not declare; its schema leaves them open.
Type ignoring_extra(Type record);
}  // namespace types

// Helpers for declaring fields compactly.
Field required(std::string name, Type type, std::string description = {});
Field with_default(std::string name, Type type, json default_value, std::string description = {});

// One refused value of a validation: kind code, location, message, the refused value and a context.
struct ErrorEntry {
  std::string type;   // "int_type", "missing", "extra_forbidden", "value_error", ...
  json loc = json::array();
  std::string msg;
  json input;
  json ctx = json::object();      // "expected", "class_name"; for value_error the check's field/rest/text
  std::shared_ptr<ValueError> error;  // the record check's own refusal, for value_error
};

struct ValidationError : std::runtime_error {
  ValidationError(std::string title, std::vector<ErrorEntry> errors);
  std::string title;
  std::vector<ErrorEntry> errors;
};

// Validates `value` strictly against `type`; returns the validated value (defaults filled in,
// integers given for numbers made reals) or throws ValidationError listing every refused value (of a
// list or mapping, its first kMaxRefusedItems refused items), or TooManyItems for a list or text past its top.
// With `whole_floats`, a float with no fractional part given for a whole number is taken as that whole number
// where a 64-bit integer holds it (above -2**63 and below 2**63).
json validate(const TypeDesc& type, const json& value, bool whole_floats = false);
// The same, moving what passes out of `value` into the result instead of copying it: where it refuses, `value` still
// holds every refused part and every container on the way to one, so that the refusal can name them.
json validate_consuming(const TypeDesc& type, json& value, bool whole_floats = false);

// The JSON schema of a type; record types are referenced from "$defs" of the outermost schema.
json schema_of(const Type& type);

// The name a schema shows for a field: words split at "_" and capitalised ("Session Id").
std::string field_title(const std::string& name);

// Whether a declared type takes a list or a mapping (through optional and union members).
bool takes_list_or_dict(const TypeDesc& type);

}  // namespace mcp
