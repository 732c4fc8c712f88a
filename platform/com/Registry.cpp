/*
 * Keeps the class registry in memory as a map from lower-cased key path to key, and moves it to
 * and from a text file. Load feeds each entry line through createKey or setValue, so a loaded
 * registry obeys the same rules as one built by calls. Changes stay in memory until Save writes
 * the whole map out again. Lookups trim and lower-case the path first, while the spelling for
 * output is kept inside the entry. InprocServerOf reads the file afresh on each call, so it sees
 * what was last saved.
 */
#include "platform/com/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform::com {

namespace {

// Folds ASCII letters only and ignores the locale, so map keys come out the same in every process;
// other bytes stay as they are.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// '%' has to be escaped too, or a literal "%09" in a value would come back as a tab. It is written
// as "%2509", and Unescape turns "%25" into '%' and then copies "09" unchanged.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\t':
        out += "%09";
        break;
      case '\n':
        out += "%0A";
        break;
      case '\r':
        out += "%0D";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Accepts just the four codes Escape writes, in upper case: "%0a" or a '%' with fewer than two
// characters after it fails. On failure out may hold part of the text.
bool Unescape(const std::string& s, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      *out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    const std::string code = s.substr(i + 1, 2);
    if (code == "25")
      *out += '%';
    else if (code == "09")
      *out += '\t';
    else if (code == "0A")
      *out += '\n';
    else if (code == "0D")
      *out += '\r';
    else
      return false;
    i += 2;
  }
  return true;
}

// Keeps empty fields and returns at least one part, so parts[0] can be read without a check. "V",
// key, an empty name and data still give four parts, which is how a default value is stored.
// Splitting comes before unescaping, so an escaped tab cannot divide a field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return parts;
}

// Trims separators at both ends; empty path components are not allowed.
std::string NormalKey(const std::string& key) {
  std::size_t a = 0, b = key.size();
  while (a < b && key[a] == '\\') ++a;
  while (b > a && key[b - 1] == '\\') --b;
  return key.substr(a, b - a);
}

// Creates missing parents first by recursion, stopping at the root or at a folder that exists.
// EEXIST counts as success because another process may create the folder between the stat and the
// mkdir.
bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string RegistryPath() {
  // A variable that is set but empty counts as unset, here and in the fallbacks below.
  if (const char* p = std::getenv("COM_REGISTRY"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::string(x) + "/osmer/com-registry";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/osmer/com-registry";
}

std::optional<Registry> Registry::Load(const std::string& path, std::string* error) {
  Registry reg;
  if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) return reg;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return std::nullopt;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const auto parts = SplitTabs(line);
    std::string key, name, data;
    const bool ok = (parts[0] == "K" && parts.size() == 2 && Unescape(parts[1], &key)) ||
                    (parts[0] == "V" && parts.size() == 4 && Unescape(parts[1], &key) &&
                     Unescape(parts[2], &name) && Unescape(parts[3], &data));
    // A path made only of separators is refused here, since createKey and setValue would ignore it
    // without a word.
    if (!ok || NormalKey(key).empty()) {
      if (error) *error = path + ":" + std::to_string(number) + ": malformed registry line";
      return std::nullopt;
    }
    if (parts[0] == "K")
      reg.createKey(key);
    else
      reg.setValue(key, name, data);
  }
  if (in.bad()) {
    if (error) *error = path + ": read error";
    return std::nullopt;
  }
  return reg;
}

bool Registry::Save(const std::string& path, std::string* error) const {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && !MakeDirs(path.substr(0, slash))) {
    if (error) *error = path + ": cannot create its folder";
    return false;
  }
  std::ostringstream text;
  text << "# COM class registry; written by self-registration, read by create-instance.\n";
  for (const auto& [lower, k] : keys_) {
    // A key with values needs no K line, because loading its V lines creates it.
    if (k.values.empty()) text << "K\t" << Escape(k.path) << '\n';
    for (const auto& [lname, nv] : k.values)
      text << "V\t" << Escape(k.path) << '\t' << Escape(nv.first) << '\t' << Escape(nv.second)
           << '\n';
  }
  const std::string body = text.str();
  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  std::string tmp = path + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp creates the file readable by its owner only; this lets other users read the registry.
  fchmod(fd, 0644);
  std::size_t done = 0;
  bool ok = true;
  while (done < body.size()) {
    const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    if (error) *error = path + ": " + std::strerror(errno);
    unlink(tmp.c_str());
  }
  return ok;
}

Registry::Key* Registry::find(const std::string& key) {
  auto it = keys_.find(Lower(NormalKey(key)));
  return it == keys_.end() ? nullptr : &it->second;
}
const Registry::Key* Registry::find(const std::string& key) const {
  auto it = keys_.find(Lower(NormalKey(key)));
  return it == keys_.end() ? nullptr : &it->second;
}

Registry::Key& Registry::ensure(const std::string& key) {
  const std::string path = NormalKey(key);
  // Parents exist whenever a child does, as in a real registry.
  for (std::size_t sep = path.find('\\'); sep != std::string::npos; sep = path.find('\\', sep + 1))
    keys_.try_emplace(Lower(path.substr(0, sep)), Key{path.substr(0, sep), {}});
  // try_emplace leaves an existing entry alone, so the first spelling of the path and the values
  // already stored survive. For "A\B\C" the loop above has added "a" and "a\b" by now.
  auto [it, inserted] = keys_.try_emplace(Lower(path), Key{path, {}});
  return it->second;
}

void Registry::createKey(const std::string& key) {
  if (!NormalKey(key).empty()) ensure(key);
}

void Registry::setValue(const std::string& key, const std::string& name, const std::string& data) {
  if (NormalKey(key).empty()) return;
  // Setting a value again replaces both its data and the spelling of its name, whereas the key
  // path keeps its first spelling.
  ensure(key).values[Lower(name)] = {name, data};
}

std::optional<std::string> Registry::value(const std::string& key, const std::string& name) const {
  const Key* k = find(key);
  if (!k) return std::nullopt;
  auto it = k->values.find(Lower(name));
  if (it == k->values.end()) return std::nullopt;
  return it->second.second;
}

bool Registry::hasKey(const std::string& key) const {
  return find(key) != nullptr;
}

bool Registry::deleteTree(const std::string& key) {
  const std::string lower = Lower(NormalKey(key));
  if (lower.empty()) return false;
  bool found = false;
  // The whole map is scanned because a subtree need not be contiguous: "a b" sorts between "a" and
  // "a\b". The added separator keeps "a\bc" from matching when "a\b" is deleted.
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == lower || it->first.starts_with(lower + "\\")) {
      it = keys_.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found;
}

std::vector<std::string> Registry::keys() const {
  std::vector<std::string> out;
  for (const auto& [lower, k] : keys_) out.push_back(k.path);
  return out;
}

bool Registry::SameKey(const std::string& a, const std::string& b) {
  return Lower(a) == Lower(b);
}

std::optional<std::string> InprocServerOf(const std::string& clsidText, std::string* error) {
  auto reg = Registry::Load(RegistryPath(), error);
  if (!reg) return std::nullopt;
  auto path = reg->value("CLSID\\" + clsidText + "\\InprocServer32");
  // An empty path is treated like a missing one, so a caller never gets an empty module name.
  if (!path || path->empty()) {
    if (error) *error = "class " + clsidText + " is not registered";
    return std::nullopt;
  }
  return path;
}

}  // namespace platform::com
