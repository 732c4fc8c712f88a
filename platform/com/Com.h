#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The COM subset the plugin and its host share: result codes, GUIDs, IUnknown-style reference
// counting, class factories and class lookup (run-time class objects first, then the registry).
// Interfaces are plain abstract classes without a virtual destructor, so that the vtable slots
// count from 0 exactly as the host's binary layout expects (0..2 are IUnknown's).

using HRESULT = int32_t;
using ULONG = uint32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
inline constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

inline constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}
inline constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

namespace platform::com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in either case; nullopt for anything else.
std::optional<GUID> ParseGuid(std::string_view text);
// Upper-case registry form with braces.
std::string FormatGuid(const GUID& guid);
namespace detail {
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}
constexpr uint32_t HexField(std::string_view s, std::size_t at, std::size_t digits) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int d = HexDigit(s[at + i]);
    if (d < 0) throw "malformed GUID literal";
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}
}  // namespace detail

// For constants written in registry form "{...}"; a malformed literal does not compile.
constexpr GUID GuidOf(std::string_view s) {
  if (s.size() != 38 || s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
      s[24] != '-' || s[37] != '}')
    throw "malformed GUID literal";
  GUID g{};
  g.Data1 = detail::HexField(s, 1, 8);
  g.Data2 = static_cast<uint16_t>(detail::HexField(s, 10, 4));
  g.Data3 = static_cast<uint16_t>(detail::HexField(s, 15, 4));
  g.Data4[0] = static_cast<uint8_t>(detail::HexField(s, 20, 2));
  g.Data4[1] = static_cast<uint8_t>(detail::HexField(s, 22, 2));
  for (std::size_t i = 0; i < 6; ++i)
    g.Data4[2 + i] = static_cast<uint8_t>(detail::HexField(s, 25 + 2 * i, 2));
  return g;
}

}  // namespace platform::com

inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;  // slot 0
  virtual ULONG AddRef() = 0;                                      // slot 1
  virtual ULONG Release() = 0;                                     // slot 2

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
  virtual HRESULT LockServer(int32_t lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Server contexts of create-instance.
enum : uint32_t {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_ALL =
      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

// The four module entry points, as the module exports them with C linkage.
using DllGetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

namespace platform::com {

// Reference count of the kind every object here embeds.
class RefCount {
 public:
  ULONG add() { return ++count_; }
  ULONG release() { return --count_; }
  ULONG value() const { return count_; }

 private:
  std::atomic<ULONG> count_{1};
};

// Counts live objects and LockServer calls of one module; the module may unload at zero.
class ModuleLock {
 public:
  void lock() { ++count_; }
  void unlock() { --count_; }
  long count() const { return count_; }

 private:
  std::atomic<long> count_{0};
};

// Offers an in-process class object for a CLSID until revoked; create-instance finds it before
// anything in the registry. Returns a cookie (0 on failure). The table holds one reference.
uint32_t RegisterClassObject(const CLSID& clsid, IUnknown* classObject);
HRESULT RevokeClassObject(uint32_t cookie);

// Gets the class factory for a CLSID: run-time class objects, then the registry's
// CLSID\{...}\InprocServer32 module, loaded once and kept loaded.
HRESULT GetClassObject(const CLSID& clsid, uint32_t context, const IID& iid, void** out);
HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid,
                       void** out);
// Why the last GetClassObject of this thread failed in the registry or the module (the registry
// entry, the loader's message, a missing entry point); empty after a success. A result code
// alone cannot tell a missing library from one that lacks a symbol.
const std::string& LastClassObjectError();

// Loads a module by path and looks up an entry point; empty on failure (reason in *error).
struct LoadedModule {
  void* handle = nullptr;
  void* symbol(const char* name) const;
};
std::optional<LoadedModule> LoadModule(const std::string& path, std::string* error);

// One reference to a COM object, released on destruction (or by reset()). Out values of calls go
// through put()/putVoid(); a failed call's out value is not a reference this owns: detach() drops
// it without a Release, as the call site decides.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller holds (a create function's result, say).
  explicit ComPtr(T* adopted) : p_(adopted) {}
  // A reference of its own to an object another holder keeps.
  static ComPtr Share(T* p) {
    if (p) p->AddRef();
    return ComPtr(p);
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(other.detach()) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = other.detach();
    }
    return *this;
  }
  ~ComPtr() { reset(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() {
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T* detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace platform::com

// Task memory, for blocks that one side allocates and the other frees.
void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* block);
