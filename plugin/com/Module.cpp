// The module's entry points (C linkage), its class factory, its lock and its self-registration.

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/com/Registry.h"
#include "plugin/com/MyDeviceUi.h"
#include "plugin/com/PluginRuntime.h"
#include "plugin/com/Registration.h"
#include "plugin/com/Resources.h"

#define VANDREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace plugin {

// The bridge and the host get callbacks instead of pointers because the running object and the
// dialog change with every run: running and dialog are read at the moment of the call. Between
// runs running is null, so the callbacks give a null device and null data, and the trace callback
// drops its text.
PluginRuntime::PluginRuntime()
    : store(std::make_unique<BlockStore>()),
      bridge(
          clock, [this]() -> IUnknown* { return running ? running->FirstDevice() : nullptr; },
          [this] { return dialog; }),
      host([this]() -> IUnknown* { return running ? running->FirstDevice() : nullptr; },
           [this]() -> IDeviceExtData* { return running ? running->ExtData() : nullptr; },
           [this](int level, std::string_view text) {
             // A string_view need not end in a null character, so the length goes along as the
             // precision, which printf expects as an int.
             if (running) running->Trace(level, "%.*s", static_cast<int>(text.size()), text.data());
           }),
      storage(host, clock, *store) {}

PluginRuntime& Runtime() {
  // Lives until the module is unloaded; its destruction releases the kept connection object.
  static PluginRuntime runtime;
  return runtime;
}

namespace {

// The one class object of the module; it lives as long as the module and is not counted.
class ClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed numbers instead of a count; neither is zero, so a caller that looks at the result sees
  // the factory as still held.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    return MyDeviceUi::Create(outer, iid, out);
  }
  // Uses the same lock that each MyDeviceUi holds while it lives, so every call with a non-zero
  // value needs its own call with zero before DllCanUnloadNow can answer S_OK.
  HRESULT LockServer(int32_t lock) override {
    if (lock)
      Runtime().lock.lock();
    else
      Runtime().lock.unlock();
    return S_OK;
  }
};

ClassFactory& Factory() {
  static ClassFactory factory;
  return factory;
}

// Full path of this module, from the loader.
std::string ModulePath() {
  Dl_info info{};
  // The address of a function in this module makes the loader name this module and not the host
  // program that loaded it.
  if (!dladdr(reinterpret_cast<void*>(&Factory), &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

// Changes a loaded registry in memory and saves it only at the end: when the script or the type
// library step fails, the function returns before Save. The result tells which step it was,
// SELFREG_E_TYPELIB for the type library and SELFREG_E_CLASS for all else.
HRESULT UpdateRegistry(bool registering) {
  const std::string path = platform::com::RegistryPath();
  std::string error;
  auto registry = platform::com::Registry::Load(path, &error);
  if (!registry) return SELFREG_E_CLASS;
  const std::string module = ModulePath();
  if (module.empty()) return SELFREG_E_CLASS;
  const std::string_view script = FindResource("REGISTRY", kRegistryScriptId);
  const std::string_view typeLibrary = FindResource("TYPELIB", kTypeLibraryId);
  if (registering) {
    if (!ApplyRegistrationScript(script, module, *registry, &error)) return SELFREG_E_CLASS;
    if (!RegisterTypeLibrary(typeLibrary, module, *registry, &error)) return SELFREG_E_TYPELIB;
  } else {
    if (!ReverseRegistrationScript(script, *registry, &error)) return SELFREG_E_CLASS;
    if (!UnregisterTypeLibrary(typeLibrary, *registry, &error)) return SELFREG_E_TYPELIB;
  }
  return registry->Save(path, &error) ? S_OK : SELFREG_E_CLASS;
}

}  // namespace

}  // namespace plugin

VANDREL_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(clsid == plugin::CLSID_MyDeviceUi)) return CLASS_E_CLASSNOTAVAILABLE;
  // The iid is asked of the factory, not of the object it makes: IID_IContextMenu gives
  // E_NOINTERFACE here and has to go through CreateInstance.
  return plugin::Factory().QueryInterface(iid, out);
}

VANDREL_EXPORT HRESULT DllCanUnloadNow() {
  return plugin::Runtime().lock.count() == 0 ? S_OK : S_FALSE;
}

VANDREL_EXPORT HRESULT DllRegisterServer() {
  return plugin::UpdateRegistry(true);
}

VANDREL_EXPORT HRESULT DllUnregisterServer() {
  return plugin::UpdateRegistry(false);
}
