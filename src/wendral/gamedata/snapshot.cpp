// Snapshot tables: decoding of the shipped documents and of their packed constants.
#include "wendral/gamedata/snapshot.h"

#include <map>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <zlib.h>

#include "wendral/gamedata/embedded_data.h"

namespace wendral::snapshot {

namespace {

using json = nlohmann::ordered_json;

std::map<std::string, json, std::less<>>& documents() {
  static std::map<std::string, json, std::less<>> cache;
  return cache;
}

std::map<std::string, json, std::less<>>& unpacked() {
  static std::map<std::string, json, std::less<>> cache;
  return cache;
}

std::string base64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') clean += c;
  if (clean.size() % 4 != 0) throw std::runtime_error("packed table: Base64 text has a bad length");
  std::string out(clean.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) throw std::runtime_error("packed table: text is not Base64");
  std::size_t pad = 0;
  if (!clean.empty() && clean.back() == '=') ++pad;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string inflate_zlib(std::string_view data) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::runtime_error("packed table: zlib could not start");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[65536];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END)
      throw std::runtime_error(std::string("packed table: zlib data is damaged: ") + (zs.msg ? zs.msg : "inflate failed"));
    out.append(buf, sizeof buf - zs.avail_out);
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) throw std::runtime_error("packed table: zlib data is truncated");
  }
  return out;
}

std::string deflate_zlib(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("packed table: zlib could not compress");
  out.resize(size);
  return out;
}

// The value with every object's keys in sorted order (ordered_json keeps insertion order).
json sorted(const json& v) {
  if (v.is_object()) {
    std::map<std::string, const json*> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.emplace(it.key(), &it.value());
    json out = json::object();
    for (auto& [k, p] : keys) out[k] = sorted(*p);
    return out;
  }
  if (v.is_array()) {
    json out = json::array();
    for (auto& e : v) out.push_back(sorted(e));
    return out;
  }
  return v;
}

std::optional<std::string> text_stamp(const json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

const json& document(std::string_view module) {
  auto& cache = documents();
  if (auto it = cache.find(module); it != cache.end()) return it->second;
  std::string file = std::string(module) + ".json";
  auto bytes = embedded::find(file);
  if (!bytes) throw std::runtime_error("snapshot table " + std::string(module) + " was not shipped");
  json doc = json::parse(*bytes);
  if (!doc.is_object()) throw std::runtime_error("snapshot table " + std::string(module) + " is not a JSON object");
  return cache.emplace(std::string(module), std::move(doc)).first->second;
}

Stamps stamps(std::string_view module) {
  const json& doc = document(module);
  return {text_stamp(doc, "BUILT").value_or(""), text_stamp(doc, "DCS_VERSION").value_or(""),
          text_stamp(doc, "EXPORT_DCS_VERSION"), text_stamp(doc, "SOURCE")};
}

const json& literal(std::string_view module, std::string_view name) {
  const json& doc = document(module);
  auto it = doc.find(std::string(name));
  if (it == doc.end())
    throw std::runtime_error("snapshot table " + std::string(module) + " has no " + std::string(name));
  return *it;
}

json& packed(std::string_view module, std::string_view name) {
  std::string key = std::string(module) + "." + std::string(name);
  auto& cache = unpacked();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const json& text = literal(module, "_" + std::string(name));
  if (!text.is_string())
    throw std::runtime_error("snapshot table " + std::string(module) + ": _" + std::string(name) + " is not text");
  json value = unpack(text.get_ref<const std::string&>());
  return cache.emplace(std::move(key), std::move(value)).first->second;
}

json unpack(std::string_view text) {
  std::string raw = inflate_zlib(base64_decode(text));
  // nlohmann rejects text that is not valid UTF-8, which covers the decoding step.
  return json::parse(raw);
}

std::string pack(const json& value) {
  std::string text = sorted(value).dump(-1, ' ', true);
  return base64_encode(deflate_zlib(text));
}

}  // namespace wendral::snapshot
