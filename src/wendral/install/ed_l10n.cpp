// The editor's translations of "default": what an editor in another language writes for it.
#include "wendral/install/ed_l10n.h"
#include "wendral/text/bounded_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "wendral/install/dcs_paths.h"
#include "wendral/install/mo_catalog.h"
#include "wendral/install/platform.h"

namespace wendral::ed_l10n {
namespace {

std::optional<nlohmann::ordered_json>& cache() {
  static std::optional<nlohmann::ordered_json> table;
  return table;
}

const bool registered = (dcs_paths::on_install_change(reset_cache), true);

struct Match {
  std::string full;
  std::vector<std::string> parts;  // below the install root
};

std::string fold(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// "*" matches any run of characters within one name.
bool wildcard(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p, ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void walk(const Match& at, const std::vector<std::string>& pattern, std::size_t depth, std::vector<Match>& out) {
  const bool last = depth + 1 == pattern.size();
  const std::string& comp = pattern[depth];
  auto descend = [&](const std::string& name) {
    Match next{dcs_paths::join(at.full, name), at.parts};
    next.parts.push_back(name);
    if (last) {
      out.push_back(std::move(next));
    } else if (platform::is_dir(next.full)) {
      walk(next, pattern, depth + 1, out);
    }
  };
  if (comp.find('*') == std::string::npos) {
    if (platform::exists(dcs_paths::join(at.full, comp))) descend(comp);
    return;
  }
  const bool fold_case = dcs_paths::native_policy().windows;
  std::error_code ec;
  std::filesystem::directory_iterator it(platform::fs_path(at.full), ec), end;
  std::vector<std::string> names;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = platform::utf8_text(it->path().filename());
    if (name.empty() || name[0] == '.') continue;
    if (fold_case ? wildcard(fold(comp), fold(name)) : wildcard(comp, name)) names.push_back(name);
  }
  for (const auto& name : names) descend(name);
}

std::vector<Match> glob(const std::string& install, const std::vector<std::string>& pattern) {
  std::vector<Match> out;
  walk(Match{install, {}}, pattern, 0, out);
  auto key = [](const Match& m) {
    std::vector<std::string> k;
    for (const auto& p : m.parts) k.push_back(dcs_paths::path_key(p));
    return k;
  };
  std::stable_sort(out.begin(), out.end(), [&](const Match& a, const Match& b) { return key(a) < key(b); });
  return out;
}

std::vector<Match> catalogue_matches(const std::string& install) {
  std::vector<Match> all = glob(install, {"l10n", "*", "LC_MESSAGES", "*.mo"});
  for (const char* kind : {"aircraft", "tech"}) {
    auto more = glob(install, {"Mods", kind, "*", "l10n", "*", "LC_MESSAGES", "*.mo"});
    all.insert(all.end(), more.begin(), more.end());
  }
  return all;
}

nlohmann::ordered_json read_translations() {
  nlohmann::ordered_json table = nlohmann::ordered_json::object();
  std::optional<std::string> install;
  try {
    install = dcs_paths::find_install_dir();
  } catch (const std::exception&) {
    install.reset();
  }
  if (!install) return table;
  for (const auto& m : catalogue_matches(*install)) {
    std::optional<std::string> translation;
    try {
      const std::string bytes =
          bounded_file::read(m.full, bounded_file::kMaxCatalogueBytes, "localisation catalogues");
      translation = mo::Catalog::parse(bytes).gettext(DEFAULT);
    } catch (const std::exception&) {
      continue;
    }
    if (!translation || translation->empty() || *translation == DEFAULT) continue;
    std::string rel;
    for (const auto& p : m.parts) rel += (rel.empty() ? "" : "/") + p;
    if (!table.contains(*translation)) table[*translation] = nlohmann::ordered_json::array();
    table[*translation].push_back(rel);
  }
  return table;
}

}  // namespace

const nlohmann::ordered_json& default_translations() {
  (void)registered;
  if (!cache()) cache() = read_translations();
  return *cache();
}

bool is_default(std::string_view text) {
  if (text == DEFAULT) return true;
  return default_translations().contains(std::string(text));
}

bool is_default_value(const nlohmann::ordered_json& value) {
  return value.is_string() && is_default(std::string_view(value.get_ref<const std::string&>()));
}

void reset_cache() { cache().reset(); }

std::vector<std::string> catalogues(const std::string& install) {
  std::vector<std::string> out;
  for (auto& m : catalogue_matches(install)) out.push_back(m.full);
  return out;
}

}  // namespace wendral::ed_l10n
