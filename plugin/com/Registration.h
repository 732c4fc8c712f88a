#pragma once

#include <string>
#include <string_view>

#include "platform/com/Registry.h"

namespace plugin {

// Applies a registration script (see Resources.cpp for its form) to the registry, with %MODULE%
// replaced by `modulePath`; false + *error for a malformed script.
bool ApplyRegistrationScript(std::string_view script, const std::string& modulePath,
                             platform::com::Registry& registry, std::string* error);
// Deletes what the script's "remove" lines name.
bool ReverseRegistrationScript(std::string_view script, platform::com::Registry& registry,
                               std::string* error);

// Registers the type library description under TypeLib\{LIBID}\<version>: the help string as the
// default value, the library name, the module as its file, the imported library and the coclasses.
bool RegisterTypeLibrary(std::string_view description, const std::string& modulePath,
                         platform::com::Registry& registry, std::string* error);
bool UnregisterTypeLibrary(std::string_view description, platform::com::Registry& registry,
                           std::string* error);

}  // namespace plugin
