// Records which parameters a builder read, checking each read against the attached table of kinds.
#include "wendral/boundary/param_reads.h"

#include <algorithm>
#include <stdexcept>

namespace wendral {

using json = nlohmann::ordered_json;

// Wraps a JSON object of parameters so that each keyed read is noted in a set and, with a table of
// kinds attached, a value found by a read that returns it is put through the table's check. A
// source that is not an object, null included, becomes an empty map. The key is noted before the
// lookup, so a read that throws still counts, and unread() reports the held keys missing from that
// set.
ParamReads::ParamReads(const json& src) : data_(src.is_object() ? src : json::object()) {}

json ParamReads::checked(std::string_view k, const json& v) const {
  // Null skips the kind check, but with a table attached its key still goes through the table
  // lookup.
  if (!kinds || v.is_null()) {
    if (kinds) listed(k);
    return v;
  }
  const param_kinds::Kind* kind = param_kinds::reads_listed(kinds, kinds_owner, k);
  param_kinds::refuse_alias(k, *kind, data_, kinds, kinds_end, kinds_label);
  return param_kinds::check(kinds_label + std::string(k), v, *kind, kinds_end);
}

void ParamReads::listed(std::string_view k) const {
  if (kinds) param_kinds::reads_listed(kinds, kinds_owner, k);
}

json ParamReads::at(std::string_view k) {
  read.insert(std::string(k));
  auto it = data_.find(std::string(k));
  if (it == data_.end()) throw std::out_of_range(std::string(k));
  return checked(k, *it);
}

std::optional<json> ParamReads::get(std::string_view k, std::optional<json> dflt) {
  read.insert(std::string(k));
  auto it = data_.find(std::string(k));
  if (it == data_.end()) {
    listed(k);
    return dflt;
  }
  return checked(k, *it);
}

bool ParamReads::contains(std::string_view k) {
  read.insert(std::string(k));
  return data_.contains(std::string(k));
}

json ParamReads::pop(std::string_view k, std::optional<json> dflt) {
  read.insert(std::string(k));
  auto it = data_.find(std::string(k));
  if (it == data_.end()) {
    listed(k);
    if (!dflt) throw std::out_of_range(std::string(k));
    return *dflt;
  }
  // The value is copied out first because the erase ends what the iterator points at. The check
  // comes after the erase, so a value it refuses has already left the map.
  json v = *it;
  data_.erase(std::string(k));
  return checked(k, v);
}

json ParamReads::setdefault(std::string_view k, json dflt) {
  read.insert(std::string(k));
  auto it = data_.find(std::string(k));
  if (it != data_.end()) return checked(k, *it);
  listed(k);
  data_[std::string(k)] = dflt;
  return dflt;
}

const json& ParamReads::items() {
  read_all = true;
  return data_;
}

json ParamReads::copy() {
  read_all = true;
  return data_;
}

std::vector<std::string> ParamReads::unread() const {
  std::vector<std::string> out;
  if (read_all) return out;
  for (auto it = data_.begin(); it != data_.end(); ++it)
    if (!read.count(it.key())) out.push_back(it.key());
  // An ordered_json iterates in insertion order, so this sort is what puts the keys in order of
  // their text.
  std::stable_sort(out.begin(), out.end());
  return out;
}

}  // namespace wendral
