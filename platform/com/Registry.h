#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The class registry: a small text file of keys (paths separated by '\', case-insensitive as on
// Windows, kept in the case first written) and their named values ("" is the default value).
//
// File format, one entry per line, fields separated by a tab:
//   K<TAB>key path                 a key without values
//   V<TAB>key path<TAB>name<TAB>data
// Tab, newline, carriage return and '%' inside a field are written as %09, %0A, %0D and %25.
// Lines starting with '#' are comments. The file is replaced atomically (written beside it, then
// renamed), so a reader never sees half a file.

namespace platform::com {

// $COM_REGISTRY when set, else $XDG_CONFIG_HOME/osmer/com-registry, else
// ~/.config/osmer/com-registry.
std::string RegistryPath();

class Registry {
 public:
  // An absent file is an empty registry; an unreadable or malformed one is an error.
  static std::optional<Registry> Load(const std::string& path, std::string* error);
  bool Save(const std::string& path, std::string* error) const;

  void createKey(const std::string& key);
  void setValue(const std::string& key, const std::string& name, const std::string& data);
  std::optional<std::string> value(const std::string& key, const std::string& name = "") const;
  bool hasKey(const std::string& key) const;
  // Removes the key and every key below it; false when it did not exist.
  bool deleteTree(const std::string& key);
  std::vector<std::string> keys() const;  // every key, in stored order
  // Key paths compare without regard to ASCII case.
  static bool SameKey(const std::string& a, const std::string& b);

 private:
  struct Key {
    std::string path;
    std::map<std::string, std::pair<std::string, std::string>>
        values;  // lower name -> (name, data)
  };
  Key* find(const std::string& key);
  const Key* find(const std::string& key) const;
  Key& ensure(const std::string& key);
  std::map<std::string, Key> keys_;  // lower-cased path -> key
};

// Looks up the module registered for a CLSID (InprocServer32 default value) in the registry file.
std::optional<std::string> InprocServerOf(const std::string& clsidText, std::string* error);

}  // namespace platform::com
