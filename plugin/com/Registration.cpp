/*
 * Turns two small line-based texts, a registration script and a type library description, into
 * registry changes. Each public function parses its whole text first and touches the registry only
 * when that succeeds, so a malformed text changes nothing and comes back as false, with *error set
 * if the caller passed one. Both parsers share the same line and word helpers, which hand out
 * views into the caller's text; whatever has to outlive the parsing is copied into strings.
 */
#include "plugin/com/Registration.h"

#include <optional>
#include <vector>

#include "platform/com/Com.h"

namespace plugin {

namespace {

// One parsed script line. Only Value lines fill name, and data stays empty for Remove lines.
struct ScriptLine {
  enum class Kind { Key, Value, Remove } kind;
  std::string path, name, data;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Blank lines are kept as empty views because Parse counts entries to report a line number. A
// newline at the very end adds no entry, since the loop stops once the text is used up.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Splits off the first blank-separated word.
std::string_view Word(std::string_view& s) {
  // Without this trim a leading space would be found first and the word would come out empty.
  s = Trim(s);
  const std::size_t blank = s.find(' ');
  std::string_view word = s.substr(0, blank);
  s = blank == std::string_view::npos ? std::string_view() : Trim(s.substr(blank));
  return word;
}

std::optional<std::vector<ScriptLine>> Parse(std::string_view script, std::string* error) {
  std::vector<ScriptLine> out;
  int number = 0;
  for (std::string_view raw : Lines(script)) {
    ++number;
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::string_view verb = Word(line);
    ScriptLine entry{ScriptLine::Kind::Key, {}, {}, {}};
    bool ok = true;
    if (verb == "remove") {
      entry.kind = ScriptLine::Kind::Remove;
      entry.path = std::string(Word(line));
      ok = !entry.path.empty() && line.empty();
    } else if (verb == "key" || verb == "val") {
      entry.kind = verb == "key" ? ScriptLine::Kind::Key : ScriptLine::Kind::Value;
      entry.path = std::string(Word(line));
      if (entry.kind == ScriptLine::Kind::Value) entry.name = std::string(Word(line));
      // After the words are taken off, the rest must start with '='. "key P = D" leaves "= D" and
      // passes; "key P=D" takes "P=D" as the path, leaves nothing and is malformed. "key P =" is
      // accepted with empty data.
      ok = !entry.path.empty() && (entry.kind == ScriptLine::Kind::Key || !entry.name.empty()) &&
           !line.empty() && line.front() == '=';
      if (ok) entry.data = std::string(Trim(line.substr(1)));
    } else {
      ok = false;
    }
    if (!ok) {
      if (error) *error = "registration script line " + std::to_string(number) + " is malformed";
      return std::nullopt;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::string Expand(const std::string& data, const std::string& modulePath) {
  std::string out = data;
  const std::string marker = "%MODULE%";
  // The search resumes behind the inserted path, so a path that itself contains the marker is not
  // expanded again and the loop ends.
  for (std::size_t at = out.find(marker); at != std::string::npos;
       at = out.find(marker, at + modulePath.size()))
    out.replace(at, marker.size(), modulePath);
  return out;
}

struct TypeLibrary {
  std::string name, libid, version, helpString, importLib;
  struct CoClass {
    std::string name, clsid, helpString;
  };
  std::vector<CoClass> coclasses;
};

// Unlike the script parser, this one skips verbs it does not know. A repeated verb overwrites the
// earlier value, while each coclass line adds an entry.
std::optional<TypeLibrary> ParseTypeLibrary(std::string_view text, std::string* error) {
  TypeLibrary lib;
  for (std::string_view raw : Lines(text)) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::string_view verb = Word(line);
    if (verb == "library")
      lib.name = std::string(line);
    else if (verb == "uuid")
      lib.libid = std::string(line);
    else if (verb == "version")
      lib.version = std::string(line);
    else if (verb == "helpstring")
      lib.helpString = std::string(line);
    else if (verb == "importlib")
      lib.importLib = std::string(line);
    else if (verb == "coclass") {
      TypeLibrary::CoClass c;
      // The order of these three steps is the field order of the line: Word shortens line each
      // time, so what remains after name and CLSID is the help string, spaces included.
      c.name = std::string(Word(line));
      c.clsid = std::string(Word(line));
      c.helpString = std::string(line);
      lib.coclasses.push_back(std::move(c));
    }
  }
  // The name, a well-formed LIBID and the version are required, as the last two form the registry
  // key. The help string and the imported library may be missing.
  if (lib.name.empty() || !platform::com::ParseGuid(lib.libid) || lib.version.empty()) {
    if (error) *error = "type library description is incomplete";
    return std::nullopt;
  }
  for (const auto& c : lib.coclasses) {
    if (!platform::com::ParseGuid(c.clsid)) {
      if (error) *error = "type library coclass " + c.name + " has no valid CLSID";
      return std::nullopt;
    }
  }
  return lib;
}

}  // namespace

bool ApplyRegistrationScript(std::string_view script, const std::string& modulePath,
                             platform::com::Registry& registry, std::string* error) {
  const auto lines = Parse(script, error);
  if (!lines) return false;
  // All removals run before the first value is written, wherever the remove lines stand. In a
  // single pass, a remove line at the end of the script would delete the keys just set.
  for (const auto& l : *lines)
    if (l.kind == ScriptLine::Kind::Remove) registry.deleteTree(l.path);
  for (const auto& l : *lines) {
    if (l.kind == ScriptLine::Kind::Key) registry.setValue(l.path, "", Expand(l.data, modulePath));
    if (l.kind == ScriptLine::Kind::Value)
      registry.setValue(l.path, l.name, Expand(l.data, modulePath));
  }
  return true;
}

bool ReverseRegistrationScript(std::string_view script, platform::com::Registry& registry,
                               std::string* error) {
  const auto lines = Parse(script, error);
  if (!lines) return false;
  for (const auto& l : *lines)
    if (l.kind == ScriptLine::Kind::Remove) registry.deleteTree(l.path);
  return true;
}

bool RegisterTypeLibrary(std::string_view description, const std::string& modulePath,
                         platform::com::Registry& registry, std::string* error) {
  const auto lib = ParseTypeLibrary(description, error);
  if (!lib) return false;
  const std::string key = "TypeLib\\" + lib->libid + "\\" + lib->version;
  registry.setValue(key, "", lib->helpString);
  registry.setValue(key, "Name", lib->name);
  registry.setValue(key + "\\0\\linux", "", modulePath);
  registry.setValue(key + "\\FLAGS", "", "0");
  // HELPDIR is the module's directory: "/opt/a/m.so" gives "/opt/a", and a path without a slash
  // gives an empty value.
  const std::size_t slash = modulePath.rfind('/');
  registry.setValue(key + "\\HELPDIR", "",
                    slash == std::string::npos ? std::string() : modulePath.substr(0, slash));
  if (!lib->importLib.empty()) registry.setValue(key + "\\ImportLib", "", lib->importLib);
  for (const auto& c : lib->coclasses) {
    registry.setValue(key + "\\CoClass\\" + c.clsid, "", c.helpString);
    registry.setValue(key + "\\CoClass\\" + c.clsid, "Name", c.name);
  }
  return true;
}

bool UnregisterTypeLibrary(std::string_view description, platform::com::Registry& registry,
                           std::string* error) {
  const auto lib = ParseTypeLibrary(description, error);
  if (!lib) return false;
  const std::string libKey = "TypeLib\\" + lib->libid;
  // This version has to go before the scan below, or its own keys would count as another version
  // and the LIBID key would stay.
  registry.deleteTree(libKey + "\\" + lib->version);
  // The LIBID key goes too once no other version of the library is registered under it.
  bool otherVersion = false;
  const std::string prefix = libKey + "\\";
  for (const auto& k : registry.keys()) {
    // The prefix ends in a backslash and the key must be longer than it, so the LIBID key itself
    // does not count, only something below it.
    if (k.size() > prefix.size() &&
        platform::com::Registry::SameKey(k.substr(0, prefix.size()), prefix))
      otherVersion = true;
  }
  if (!otherVersion) registry.deleteTree(libKey);
  return true;
}

}  // namespace plugin
