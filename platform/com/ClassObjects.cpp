/*
 * Finds the class factory for a CLSID and creates objects through it. CreateInstance asks
 * GetClassObject for an IClassFactory; that searches the objects given to RegisterClassObject,
 * then, if the context allows in-process servers, loads the registered module and calls its
 * DllGetClassObject. Registrations and loaded modules share one process-wide table under one
 * mutex, which is released before QueryInterface, Release or dlopen runs.
 */
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/com/Com.h"
#include "platform/com/Registry.h"

namespace platform::com {

namespace {

struct Entry {
  uint32_t cookie;
  CLSID clsid;
  IUnknown* object;
};

// Process-wide: the class objects the host offers, and the modules loaded for classes.
struct ClassTable {
  std::mutex mutex;
  std::vector<Entry> entries;
  // Starts at 1 because RegisterClassObject returns 0 for a null object.
  uint32_t nextCookie = 1;
  std::map<std::string, void*> modules;
};

ClassTable& Table() {
  // Never deleted, so code running in static destructors at exit can still lock the mutex and
  // revoke.
  static ClassTable* table = new ClassTable;  // lives until the process ends
  return *table;
}

}  // namespace

void* LoadedModule::symbol(const char* name) const {
  return handle ? dlsym(handle, name) : nullptr;
}

std::optional<LoadedModule> LoadModule(const std::string& path, std::string* error) {
  ClassTable& t = Table();
  {
    std::lock_guard lock(t.mutex);
    if (auto it = t.modules.find(path); it != t.modules.end()) return LoadedModule{it->second};
  }
  // Loaded without the lock: a module's static initialisers may call RegisterClassObject, which
  // takes the same non-recursive mutex. Two threads may both get here for one path; dlopen then
  // gives both the same handle and emplace keeps the first entry. RTLD_NOW makes unresolved
  // symbols fail here, not at a later call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      const char* why = dlerror();
      *error = why ? why : ("cannot load " + path);
    }
    return std::nullopt;
  }
  std::lock_guard lock(t.mutex);
  t.modules.emplace(path, handle);  // kept loaded: objects of it may outlive any caller
  return LoadedModule{handle};
}

uint32_t RegisterClassObject(const CLSID& clsid, IUnknown* classObject) {
  if (!classObject) return 0;
  ClassTable& t = Table();
  std::lock_guard lock(t.mutex);
  classObject->AddRef();
  const uint32_t cookie = t.nextCookie++;
  t.entries.push_back({cookie, clsid, classObject});
  return cookie;
}

HRESULT RevokeClassObject(uint32_t cookie) {
  ClassTable& t = Table();
  IUnknown* object = nullptr;
  {
    std::lock_guard lock(t.mutex);
    for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
      if (it->cookie == cookie) {
        object = it->object;
        t.entries.erase(it);
        break;
      }
    }
  }
  if (!object) return E_INVALIDARG;
  // Released after unlocking, since a last Release may run a destructor that calls back into this
  // table.
  object->Release();
  return S_OK;
}

namespace {
thread_local std::string lastClassObjectError;
}  // namespace

const std::string& LastClassObjectError() {
  return lastClassObjectError;
}

HRESULT GetClassObject(const CLSID& clsid, uint32_t context, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  lastClassObjectError.clear();
  ComPtr<IUnknown> offered;
  {
    ClassTable& t = Table();
    std::lock_guard lock(t.mutex);
    // Searched from the back, so the newest registration of a CLSID wins and revoking it uncovers
    // the older one.
    for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it) {
      if (it->clsid == clsid) {
        // The extra reference, taken under the lock, keeps the object alive if another thread
        // revokes it before QueryInterface.
        offered = ComPtr<IUnknown>::Share(it->object);
        break;
      }
    }
  }
  if (offered) return offered->QueryInterface(iid, out);
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::string error;
  const auto path = InprocServerOf(FormatGuid(clsid), &error);
  if (!path) {
    lastClassObjectError = error.empty() ? FormatGuid(clsid) + " is not registered" : error;
    return REGDB_E_CLASSNOTREG;
  }
  const auto module = LoadModule(*path, &error);
  if (!module) {
    lastClassObjectError = error.empty() ? *path + " cannot be loaded" : error;
    return CO_E_ERRORINDLL;
  }
  auto entry = reinterpret_cast<DllGetClassObjectFn>(module->symbol("DllGetClassObject"));
  if (!entry) {
    lastClassObjectError = *path + " has no DllGetClassObject";
    return CO_E_ERRORINDLL;
  }
  return entry(clsid, iid, out);
}

HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid,
                       void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IClassFactory> factory;
  const HRESULT hr = GetClassObject(clsid, context, IID_IClassFactory, factory.putVoid());
  if (FAILED(hr)) {
    // Without this, the destructor would call Release on whatever the failed call left in the
    // pointer.
    factory.detach();
    return hr;
  }
  return factory->CreateInstance(outer, iid, out);
}

}  // namespace platform::com
