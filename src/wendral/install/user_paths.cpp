// User paths: the platform's path form, environment-variable and "~" expansion, and absolute user paths.
#include "wendral/install/user_paths.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <filesystem>
#include <vector>

#include "wendral/install/platform.h"
#include "wendral/text/pystr.h"

namespace wendral::dcs_paths {
namespace {

// A path taken apart by parse and put back together by render; the path functions below work on
// these parts and not on raw text. The drive is kept without a trailing separator and the root
// apart from it, so the drive-relative "C:a" and the absolute "C:\a" stay different. No part is
// empty or ".", while ".." stays as a part.
struct Parsed {
  std::string drive;  // "C:" or "\\server\share" (Windows only)
  bool root = false;
  std::vector<std::string> parts;
};

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Splits in three steps: the drive or share, then the root, then the parts. For Windows
// "//srv/share/a//b/" gives the drive "\\srv\share", a root, and the parts "a" and "b".
Parsed parse(std::string_view path, PathPolicy policy) {
  std::string s(path);
  if (policy.windows) {
    for (char& c : s) {
      if (c == '/') c = '\\';
    }
  }
  const char sep = policy.sep();
  Parsed out;
  std::size_t i = 0;
  if (policy.windows) {
    // A share needs exactly two leading separators: with three the text falls through and is read
    // as a rooted path without a drive. When the share name is missing, the whole text becomes the
    // drive and no parts are left.
    if (s.size() >= 3 && s[0] == sep && s[1] == sep && s[2] != sep) {
      std::size_t server_end = s.find(sep, 2);
      std::size_t share_end = server_end == std::string::npos ? std::string::npos : s.find(sep, server_end + 1);
      out.drive = s.substr(0, share_end);
      out.root = true;
      i = share_end == std::string::npos ? s.size() : share_end;
    } else if (s.size() >= 2 && s[1] == ':' && ascii_alpha(s[0])) {
      out.drive = s.substr(0, 2);
      i = 2;
    }
  }
  if (i < s.size() && s[i] == sep) out.root = true;
  std::string part;
  // The loop runs one step past the last character, so that the last part is stored without a
  // separator after it.
  for (; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      if (!part.empty() && part != ".") out.parts.push_back(part);
      part.clear();
    } else {
      part += s[i];
    }
  }
  return out;
}

// Between drive and parts a separator stands only for a root; adding one after a bare "C:" would
// turn a drive-relative path into an absolute one.
std::string prefix_of(const Parsed& p, PathPolicy policy) {
  std::string out = p.drive;
  if (p.root) out += policy.sep();
  return out;
}

std::string render(const Parsed& p, PathPolicy policy) {
  std::string out = prefix_of(p, policy);
  for (std::size_t k = 0; k < p.parts.size(); ++k) {
    if (k) out += policy.sep();
    out += p.parts[k];
  }
  return out.empty() ? "." : out;
}

// An empty name counts as unset without asking the environment, so a lone "$" or "${}" stays as
// written.
std::optional<std::string> lookup(std::string_view name) {
  if (name.empty()) return std::nullopt;
  return platform::env_any_case(name);
}

bool var_char(char c) {
  return ascii_alpha(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Environment variables by the Windows rules: quotes, %NAME%, ${NAME}, $NAME, %% and $$.
std::string expand_vars(std::string path) {
  if (path.find('$') == std::string::npos && path.find('%') == std::string::npos) return path;
  std::string res;
  std::size_t index = 0;
  std::size_t len = path.size();
  // A name between the opener at index and its closer: the rest of the path
  // goes on from after the opener; the name's value replaces them, or all stays as written when the
  // name is unset or not closed. False when nothing follows an unclosed opener (the loop then ends).
  auto bracketed = [&](const std::string& opener, char closer) {
    path = path.substr(index + opener.size());
    len = path.size();
    std::size_t q = path.find(closer);
    if (q == std::string::npos) {
      res += opener;
      res += path;
      if (len == 0) return false;
      index = len - 1;
    } else {
      std::string var = path.substr(0, q);
      auto value = lookup(var);
      res += value ? *value : opener + var + closer;
      index = q;
    }
    return true;
  };
  while (index < len) {
    char c = path[index];
    // Text between single quotes is copied unexpanded, quotes included; after an unclosed quote
    // the whole rest is copied as it stands.
    if (c == '\'') {
      path = path.substr(index + 1);
      len = path.size();
      std::size_t q = path.find('\'');
      if (q != std::string::npos) {
        res += c;
        res += path.substr(0, q + 1);
        index = q;
      } else {
        res += c;
        res += path;
        index = len - 1;  // len may be 0: the loop then ends
        if (len == 0) break;
      }
    } else if (c == '%') {
      if (index + 1 < len && path[index + 1] == '%') {
        res += c;
        index += 1;
      } else if (!bracketed("%", '%')) {
        break;
      }
    } else if (c == '$') {
      if (index + 1 < len && path[index + 1] == '$') {
        res += c;
        index += 1;
      } else if (index + 1 < len && path[index + 1] == '{') {
        if (!bracketed("${", '}')) break;
      } else {
        std::string var;
        index += 1;
        while (index < len && var_char(path[index])) var += path[index++];
        auto value = lookup(var);
        res += value ? *value : "$" + var;
        // The name loop stopped on the first character after the name; stepping back makes up for
        // the step at the end of the main loop, which would otherwise skip that character.
        if (index < len) index -= 1;
      }
    } else {
      res += c;
    }
    index += 1;
  }
  return res;
}

// A separator is put in only where neither side brings one: "C:" with "\Users\me" gives
// "C:\Users\me", and "D:\homes" with "me" gives "D:\homes\me". After a bare Windows drive none is
// added, so "C:" with "me" stays drive-relative.
std::string join_home(const std::string& drive, const std::string& homepath, PathPolicy policy) {
  if (drive.empty()) return homepath;
  if (!homepath.empty() && policy.is_sep(homepath.front())) return drive + homepath;
  if (policy.is_sep(drive.back()) || (policy.windows && drive.back() == ':')) return drive + homepath;
  return drive + policy.sep() + homepath;
}

std::optional<std::string> current_user_name(PathPolicy policy) {
  if (auto u = platform::env("USERNAME")) return u;
  if (!policy.windows) return platform::env("USER");
  return std::nullopt;
}

}  // namespace

PathPolicy native_policy() {
#ifdef _WIN32
  return PathPolicy{true};
#else
  return PathPolicy{false};
#endif
}

std::string normal_form(std::string_view path, PathPolicy policy) { return render(parse(path, policy), policy); }

// Lower-cases by the root locale, so the key does not depend on the user's language settings.
// "C:\Games\" and "c:\games" share a key; separators inside the path are not unified here, so the
// two sides must be written with the same ones.
std::string path_key(std::string_view path_text) {
  std::string_view s = path_text;
  while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.remove_suffix(1);
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool is_absolute(std::string_view path, PathPolicy policy) {
  Parsed p = parse(path, policy);
  if (policy.windows) return !p.drive.empty() && p.root;
  return p.root;
}

std::string join(std::string_view a, std::string_view b, PathPolicy policy) {
  Parsed pb = parse(b, policy);
  if (!pb.drive.empty() || (!policy.windows && pb.root)) return render(pb, policy);
  Parsed pa = parse(a, policy);
  // A rooted path without a drive keeps the drive of `a`: "C:\x" joined with "\y" gives "C:\y".
  if (pb.root) {
    pb.drive = pa.drive;
    return render(pb, policy);
  }
  for (auto& part : pb.parts) pa.parts.push_back(part);
  return render(pa, policy);
}

std::string parent(std::string_view path, PathPolicy policy) {
  Parsed p = parse(path, policy);
  if (!p.parts.empty()) p.parts.pop_back();
  return render(p, policy);
}

std::string last_component(std::string_view path, PathPolicy policy) {
  Parsed p = parse(path, policy);
  return p.parts.empty() ? std::string() : p.parts.back();
}

std::string absolute_against(std::string_view path, std::string_view base, PathPolicy policy) {
  Parsed p = parse(is_absolute(path, policy) ? std::string(path) : join(base, path, policy), policy);
  std::vector<std::string> folded;
  for (auto& part : p.parts) {
    if (part == "..") {
      // A ".." takes away the part before it. At a root it is dropped, as nothing lies above;
      // without a root it is kept, because what it leads to is not known. "..\x" against "C:\a\b"
      // gives "C:\a\x".
      if (!folded.empty() && folded.back() != "..") {
        folded.pop_back();
      } else if (!p.root) {
        folded.push_back(part);
      }
    } else {
      folded.push_back(part);
    }
  }
  p.parts = folded;
  return render(p, policy);
}

// USERPROFILE comes first under either policy, then HOMEDRIVE with HOMEPATH; HOME is asked last,
// and not under the Windows policy.
std::optional<std::string> home_folder(PathPolicy policy) {
  if (auto profile = platform::env("USERPROFILE")) return profile;
  if (auto homepath = platform::env("HOMEPATH")) {
    return join_home(platform::env("HOMEDRIVE").value_or(""), *homepath, policy);
  }
  if (!policy.windows) return platform::env("HOME");
  return std::nullopt;
}

std::string expand(std::string_view path, PathPolicy policy) {
  // Variables go first, so a value that itself begins with "~" is expanded as well.
  std::string s = expand_vars(std::string(pystr::strip_ascii(path)));
  if (s.empty() || s[0] != '~') return s;
  std::size_t i = 1;
  while (i < s.size() && s[i] != '\\' && s[i] != '/') ++i;
  auto home = home_folder(policy);
  if (!home) return s;
  std::string userhome = *home;
  if (i != 1) {
    std::string target = s.substr(1, i - 1);
    auto current = current_user_name(policy);
    if (!current || target != *current) {
      // Another user's home is worked out as a neighbour of the current one, which holds only if
      // the home folder bears the current user's name: with the home "C:\Users\me" of user "me",
      // "~you\x" gives "C:\Users\you\x". Otherwise the text is returned with its "~".
      if (!current || *current != last_component(userhome, policy)) return s;
      userhome = join(parent(userhome, policy), target, policy);
    }
  }
  return userhome + s.substr(i);
}

std::string resolve_user_path(std::string_view path, const std::optional<std::string>& default_dir,
                              PathPolicy policy) {
  std::string e = expand(path, policy);
  // An absolute path is only put in normal form: its ".." parts stay, unlike those of a relative
  // path, which absolute_against folds.
  if (is_absolute(e, policy)) return normal_form(e, policy);
#ifdef _WIN32
  if (policy.windows && !parse(e, policy).drive.empty()) {
    // A drive-relative path: the drive's own working folder decides.
    return normal_form(platform::utf8_text(std::filesystem::absolute(platform::fs_path(e))), policy);
  }
#endif
  if (default_dir) {
    // A bare name, without separators, is joined directly, which leaves any ".." in the default
    // folder as written.
    if (e != "." && e != ".." && last_component(e, policy) == e) return join(*default_dir, e, policy);
    // A relative path is the user's too: it goes under the default folder, never under the working folder
    // of whatever program started this one.
    return absolute_against(e, *default_dir, policy);
  }
  return absolute_against(e, platform::current_dir(), policy);
}

}  // namespace wendral::dcs_paths
