/*
 * Implements the plugin object that a host creates, hands its devices and asks to run the dialog.
 * SetDevices comes before RunUi: it keeps the device list and the interfaces found on a single
 * device, and RunUi then publishes the object in the shared runtime, whose callbacks read them
 * from there while the dialog blocks the call. Reference counting has two layers: the public
 * methods go to the outer object when there is one, while the inner IUnknown holds the real count
 * and deletes the object. The module lock is held from construction to destruction.
 */
#include "plugin/com/MyDeviceUi.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "platform/com/ComString.h"
#include "plugin/com/PluginDialog.h"
#include "plugin/com/PluginRuntime.h"

namespace plugin {

using namespace platform::win;

HRESULT MyDeviceUi::Create(IUnknown* outer, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // An aggregating outer object may only ask for the inner IUnknown.
  if (outer && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) MyDeviceUi(outer);
  if (!object) return E_OUTOFMEMORY;
  // Goes through inner_ because the object's own methods would reach the outer object when
  // aggregated. On success the count goes from 1 to 2 and back to 1, the caller's reference; for
  // an unknown interface it goes from 1 to 0, and the Release below deletes the object.
  const HRESULT hr = object->inner_.QueryInterface(iid, out);
  object->inner_.Release();  // drops the construction reference
  return hr;
}

// The host's trace and its naming interface are both optional: a failure to get either does not
// stop construction.
MyDeviceUi::MyDeviceUi(IUnknown* outer) : outer_(outer) {
  Runtime().lock.lock();
  if (SUCCEEDED(platform::com::CreateInstance(CLSID_HostTrace, nullptr, CLSCTX_ALL, IID_HostTrace,
                                              trace_.putVoid())) &&
      trace_) {
    platform::com::ComPtr<TraceNaming> naming;
    if (SUCCEEDED(trace_->QueryInterface(IID_TraceNaming, naming.putVoid())) && naming) {
      platform::com::Bstr name(platform::com::BstrFromAnsi(kProgId));
      naming->SetName(name.get());
    }
  } else {
    trace_.detach();
  }
}

MyDeviceUi::~MyDeviceUi() {
  // The host's objects go before the module's lock is given back.
  releaseDevices();
  // Reset by hand because members are destroyed only after the destructor's body, which would be
  // after the unlock.
  extData_.reset();
  device_.reset();
  trace_.reset();
  Runtime().lock.unlock();
}

void MyDeviceUi::releaseDevices() {
  devices_.reset();
  deviceCount_ = 0;
}

// IUnknown is a base of each of the four interfaces, so a direct cast would be ambiguous; going
// through IContextMenu gives the same identity pointer on every query.
HRESULT MyDeviceUi::Inner::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown) {
    // Aggregated, the inner IUnknown is this one; alone, the object's identity is its first entry.
    *out = self_.outer_ ? static_cast<IUnknown*>(this)
                        : static_cast<IUnknown*>(static_cast<IContextMenu*>(&self_));
  } else if (iid == IID_IContextMenu) {
    *out = static_cast<IContextMenu*>(&self_);
  } else if (iid == IID_ISpecifyPropertyPages) {
    *out = static_cast<ISpecifyPropertyPages*>(&self_);
  } else if (iid == IID_DeviceUi) {
    *out = static_cast<DeviceUi*>(&self_);
  } else if (iid == IID_ISupportErrorInfo) {
    *out = static_cast<ISupportErrorInfo*>(&self_);
  } else {
    return E_NOINTERFACE;
  }
  // Through the interface itself: aggregated, its count is the outer object's.
  static_cast<IUnknown*>(*out)->AddRef();
  return S_OK;
}

ULONG MyDeviceUi::Inner::AddRef() {
  return self_.refs_.add();
}

ULONG MyDeviceUi::Inner::Release() {
  const ULONG left = self_.refs_.release();
  // Deletes the whole object, this inner part included, so only the local copy of the count may be
  // used afterwards.
  if (left == 0) delete &self_;
  return left;
}

HRESULT MyDeviceUi::QueryInterface(const IID& iid, void** out) {
  return outer_ ? outer_->QueryInterface(iid, out) : inner_.QueryInterface(iid, out);
}
ULONG MyDeviceUi::AddRef() {
  return outer_ ? outer_->AddRef() : inner_.AddRef();
}
ULONG MyDeviceUi::Release() {
  return outer_ ? outer_->Release() : inner_.Release();
}

HRESULT MyDeviceUi::QueryContextMenu(HMENU menu, uint32_t indexMenu, uint32_t idCmdFirst, uint32_t,
                                     uint32_t) {
  if (menu) {
    // The offsets 0 and 1 from idCmdFirst are the numbers that InvokeCommand switches on, so the
    // two must change together.
    menu->InsertItem(indexMenu, idCmdFirst, "Plugin - Do this");
    menu->InsertItem(indexMenu + 1, idCmdFirst + 1, "Plugin - Do that");
  }
  return E_NOTIMPL;
}

HRESULT MyDeviceUi::InvokeCommand(CMINVOKECOMMANDINFO* info) {
  if (!info) return E_INVALIDARG;
  const auto verb = reinterpret_cast<uintptr_t>(info->lpVerb);
  // lpVerb carries either a small number or a pointer to a name. A number fits into the low 16
  // bits, so 1 shifted gives 0 and goes on to the switch, while 0x10000 gives 1 and is refused.
  if (verb >> 16) return E_NOTIMPL;  // a command given by name
  switch (verb) {
    case 0:
      MessageBox(nullptr, "I did it!", "Plugin", MB_OK | MB_TASKMODAL);
      return S_OK;
    case 1:
      MessageBox(nullptr, "I give up!", "Plugin", MB_OK | MB_TASKMODAL);
      return E_FAIL;
    default:
      return E_NOTIMPL;
  }
}

HRESULT MyDeviceUi::GetCommandString(uintptr_t, uint32_t, uint32_t*, char*, uint32_t) {
  return E_NOTIMPL;
}

HRESULT MyDeviceUi::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  // The caller frees the array, hence the COM task allocator. The count stays 0 until the entry is
  // filled in, so a failed allocation leaves an empty list.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->pElems[0] = CLSID_MyDevicePage;
  pages->cElems = 1;
  return S_OK;
}

HRESULT MyDeviceUi::InterfaceSupportsErrorInfo(const IID&) {
  return S_FALSE;
}

HRESULT MyDeviceUi::SetDevices(uint32_t count, IUnknown** devices) {
  if (!devices) return E_POINTER;
  releaseDevices();
  // The interfaces of an earlier device must not outlive its place in the list, also when no new
  // list can be made.
  extData_.reset();
  device_.reset();
  // At least one slot is allocated; with a count of 0, deviceCount_ stays 0 and FirstDevice gives
  // null without reading it.
  devices_.reset(new (std::nothrow) platform::com::ComPtr<IUnknown>[count ? count : 1]);
  if (!devices_) return E_OUTOFMEMORY;
  for (uint32_t i = 0; i < count; ++i)
    devices_[i] = platform::com::ComPtr<IUnknown>::Share(devices[i]);
  deviceCount_ = count;
  // The list is kept even when this fails: with two devices FirstDevice still gives the first, but
  // device_ and extData_ stay empty. From here on, a missing interface is only traced and the
  // result is S_OK.
  if (count != 1) return E_FAIL;

  if (!devices_[0]) {
    Trace(2, "Failed to get IDevice interface [%08X]", static_cast<uint32_t>(E_POINTER));
    return S_OK;
  }
  HRESULT hr = devices_[0]->QueryInterface(IID_IDevice, device_.putVoid());
  if (FAILED(hr) || !device_) {
    device_.detach();
    Trace(2, "Failed to get IDevice interface [%08X]", static_cast<uint32_t>(hr));
    return S_OK;
  }
  hr = device_->QueryInterface(IID_IDeviceExtData, extData_.putVoid());
  if (FAILED(hr) || !extData_) {
    extData_.detach();
    Trace(2, "Failed to get IDeviceExtData interface [%08X]", static_cast<uint32_t>(hr));
  }
  return S_OK;
}

HRESULT MyDeviceUi::RunUi(HWND parent) {
  PluginRuntime& runtime = Runtime();
  AddRef();  // the host must not destroy the object while its dialog runs
  // Kept so that a RunUi called while another dialog is running gives the runtime back to the
  // outer run.
  MyDeviceUi* previous = runtime.running;
  runtime.running = this;
  INT_PTR code = -1;
  {
    // The inner scope destroys the dialog, which holds references to this object and the runtime,
    // before running is restored and the reference is dropped.
    PluginDialog dialog(*this, runtime);
    code = dialog.Run(parent);
  }
  runtime.running = previous;
  // This may be the last reference, so nothing after it touches a member.
  Release();
  // A cancel ends the dialog with 2 and becomes S_FALSE; a dialog that could not be created gives
  // -1 and so E_FAIL.
  return code == 1 ? S_OK : code == 2 ? S_FALSE : E_FAIL;
}

void MyDeviceUi::Trace(int level, const char* format, ...) {
  if (!trace_) return;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  // Asked before formatting, so a disabled level costs no formatting work.
  if (FAILED(trace_->Enabled(level, &enabled)) || enabled == VARIANT_FALSE) return;
  char text[256] = {};
  try {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  } catch (...) {
    // Whatever was formatted before the fault is handed on.
  }
  text[sizeof text - 1] = 0;
  trace_->Write(level, text);
}

}  // namespace plugin
