#include "host/HostObjects.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "platform/com/ComString.h"
#include "platform/com/Variant.h"

namespace host {

using platform::com::Bstr;
using platform::com::BstrFromUtf8;
using platform::com::RefCount;
using platform::com::Utf8FromWide;
using platform::com::View;

namespace {

// Reference counting shared by the classes below; in a class with two interfaces the one pair
// overrides both bases. A new object starts with the reference of whoever made it. Release keeps
// the count in a local because no member may be touched after `delete this`. The destructors are
// private, so the objects cannot be placed on the stack or deleted from outside.
#define HOST_REFCOUNT_IMPL              \
  ULONG AddRef() override {             \
    return refs_.add();                 \
  }                                     \
  ULONG Release() override {            \
    const ULONG left = refs_.release(); \
    if (left == 0) delete this;         \
    return left;                        \
  }                                     \
  RefCount refs_;

// The caller casts to the interface first, so T fixes which address lands in the untyped pointer.
// In a class with two interfaces those addresses differ, and storing a plain `this` would give the
// caller the wrong table of methods.
template <class T>
HRESULT Give(T* object, void** out) {
  object->AddRef();
  *out = object;
  return S_OK;
}

// A collection index is a 4-byte integer variant (a 1-byte one is taken too).
bool IndexOf(const VARIANT& v, int32_t* index) {
  // On false the index is left alone, and Item answers with a type mismatch.
  if (v.vt == VT_I4)
    *index = v.lVal;
  else if (v.vt == VT_I1)
    *index = v.cVal;
  else
    return false;
  return true;
}

// A missing text is a null string and still a success; only a text that is there but could not be
// allocated is an error. The string belongs to the caller.
HRESULT TextOut(const std::optional<std::string>& text, BSTR* out) {
  *out = text ? BstrFromUtf8(*text) : nullptr;
  return text && !*out ? E_OUTOFMEMORY : S_OK;
}

// The counterpart of TextOut: a null string means no text, which is kept apart from an empty one.
std::optional<std::string> TextIn(BSTR text) {
  if (!text) return std::nullopt;
  return Utf8FromWide(View(text));
}

// One parameter, known by device and index. The row is fetched anew in each call, so two items for
// the same index see each other's changes, and the shared project keeps an item usable after its
// collection has been released.
class ParameterItem final : public IParameterItem {
 public:
  ParameterItem(std::shared_ptr<Project> p, int64_t device, int32_t idx)
      : project_(std::move(p)), device_(device), idx_(idx) {}
  // The result is cleared before the id is looked at, so a refused request leaves null and not an
  // old pointer. The other QueryInterface methods here do the same.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return iid == IID_IUnknown ? Give(static_cast<IParameterItem*>(this), out) : E_NOINTERFACE;
  }
  HOST_REFCOUNT_IMPL

  HRESULT get_Text(BSTR* text) override {
    if (!text) return E_POINTER;
    auto row = project_->parameter(device_, idx_);
    if (!row) return E_FAIL;
    return TextOut(row->text, text);
  }
  HRESULT put_Text(BSTR text) override {
    return project_->setParameterText(device_, idx_, TextIn(text)) ? S_OK : E_FAIL;
  }
  HRESULT get_Value(VARIANT* value) override {
    if (!value) return E_POINTER;
    auto row = project_->parameter(device_, idx_);
    if (!row) return E_FAIL;
    // Clears what the caller's variant held, so it must come in initialised. A missing row returns
    // before this point and leaves the variant as it was.
    VariantClear(value);
    switch (row->type) {
      case ValueType::I4:
        platform::com::Variant::SetI4(value, row->number);
        break;
      case ValueType::I1:
        // The project stores numbers in a wider type; the row's type says that this one was
        // written from a single byte.
        platform::com::Variant::SetI1(value, static_cast<int8_t>(row->number));
        break;
      case ValueType::Text:
        platform::com::Variant::SetBstr(value, BstrFromUtf8(row->string));
        break;
      case ValueType::Null:
        platform::com::Variant::SetNull(value);
        break;
    }
    return S_OK;
  }
  // Reduces the variant to the four kinds a row can hold; any other type is refused before the
  // project is touched. What is read back can therefore differ in type: VT_EMPTY returns as
  // VT_NULL, and a boolean as a 4-byte integer.
  HRESULT put_Value(VARIANT value) override {
    ParameterRow row;
    switch (value.vt) {
      case VT_I4:
        row.type = ValueType::I4;
        row.number = value.lVal;
        break;
      case VT_I1:
        row.type = ValueType::I1;
        row.number = value.cVal;
        break;
      case VT_BOOL:
        row.type = ValueType::I4;
        // VARIANT_TRUE is -1; it is stored as 1.
        row.number = value.boolVal ? 1 : 0;
        break;
      case VT_BSTR:
        row.type = ValueType::Text;
        row.string = Utf8FromWide(View(value.bstrVal));
        break;
      case VT_NULL:
      case VT_EMPTY:
        row.type = ValueType::Null;
        break;
      default:
        return DISP_E_TYPEMISMATCH;
    }
    return project_->setParameterValue(device_, idx_, row) ? S_OK : E_FAIL;
  }

 private:
  ~ParameterItem() = default;
  std::shared_ptr<Project> project_;
  int64_t device_;
  int32_t idx_;
};

// What an object item gives as its sub-object: an object of its own with nothing to offer but
// its identity.
class SubObject final : public IUnknown {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return iid == IID_IUnknown ? Give(static_cast<IUnknown*>(this), out) : E_NOINTERFACE;
  }
  HOST_REFCOUNT_IMPL

 private:
  ~SubObject() = default;
};

// A communication object, reached by device and index just like a parameter item. Text, priority,
// number and flags come from its row.
class ObjectItem final : public IObjectItem {
 public:
  ObjectItem(std::shared_ptr<Project> p, int64_t device, int32_t idx)
      : project_(std::move(p)), device_(device), idx_(idx) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return iid == IID_IUnknown ? Give(static_cast<IObjectItem*>(this), out) : E_NOINTERFACE;
  }
  HOST_REFCOUNT_IMPL

  HRESULT get_Text(BSTR* text) override {
    if (!text) return E_POINTER;
    auto row = project_->object(device_, idx_);
    if (!row) return E_FAIL;
    return TextOut(row->text, text);
  }
  HRESULT put_Text(BSTR text) override {
    return project_->setObjectText(device_, idx_, TextIn(text)) ? S_OK : E_FAIL;
  }
  HRESULT get_Value(VARIANT* value) override {
    if (!value) return E_POINTER;
    // The lookup only checks that the object exists. Its value is not kept in the project, so an
    // existing object answers 0.
    if (!project_->object(device_, idx_)) return E_FAIL;
    platform::com::Variant::SetI4(value, 0);
    return S_OK;
  }
  HRESULT get_Priority(int32_t* priority) override {
    if (!priority) return E_POINTER;
    auto row = project_->object(device_, idx_);
    if (!row) return E_FAIL;
    *priority = row->priority;
    return S_OK;
  }
  // The getters name a field of the row, the setters a flag of the project's interface, so both
  // share one helper each. The update flag can be set but has no getter in this interface.
  HRESULT get_WriteFlag(VARIANT_BOOL* on) override { return getFlag(&ObjectRow::write, on); }
  HRESULT put_WriteFlag(VARIANT_BOOL on) override { return putFlag(ObjectFlag::Write, on); }
  HRESULT get_ReadFlag(VARIANT_BOOL* on) override { return getFlag(&ObjectRow::read, on); }
  HRESULT put_ReadFlag(VARIANT_BOOL on) override { return putFlag(ObjectFlag::Read, on); }
  HRESULT get_TransmitFlag(VARIANT_BOOL* on) override { return getFlag(&ObjectRow::transmit, on); }
  HRESULT put_TransmitFlag(VARIANT_BOOL on) override { return putFlag(ObjectFlag::Transmit, on); }
  HRESULT put_UpdateFlag(VARIANT_BOOL on) override { return putFlag(ObjectFlag::Update, on); }
  HRESULT get_CommunicationFlag(VARIANT_BOOL* on) override {
    return getFlag(&ObjectRow::communication, on);
  }
  HRESULT put_CommunicationFlag(VARIANT_BOOL on) override {
    return putFlag(ObjectFlag::Communication, on);
  }
  // Makes a new object on each call, so two calls give different identities. The reference it is
  // born with goes to the caller.
  HRESULT get_SubObject(IUnknown** sub) override {
    if (!sub) return E_POINTER;
    *sub = new (std::nothrow) SubObject;
    return *sub ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT get_Number(int16_t* number) override {
    if (!number) return E_POINTER;
    auto row = project_->object(device_, idx_);
    if (!row) return E_FAIL;
    *number = static_cast<int16_t>(row->number);
    return S_OK;
  }

 private:
  ~ObjectItem() = default;
  // The member pointer selects which boolean of the row is returned, so the null check and the
  // missing-row check are written once.
  HRESULT getFlag(bool ObjectRow::*flag, VARIANT_BOOL* on) {
    if (!on) return E_POINTER;
    auto row = project_->object(device_, idx_);
    if (!row) return E_FAIL;
    *on = (*row).*flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Anything other than VARIANT_FALSE switches the flag on, so a caller passing 1 instead of -1 is
  // understood.
  HRESULT putFlag(ObjectFlag flag, VARIANT_BOOL on) {
    return project_->setObjectFlag(device_, idx_, flag, on != VARIANT_FALSE) ? S_OK : E_FAIL;
  }
  std::shared_ptr<Project> project_;
  int64_t device_;
  int32_t idx_;
};

// Items are numbered 1..count without gaps; an index is checked by looking the row up (by its
// key), not by counting all rows, since the plugin asks for items one by one thousands of times.
template <class ItemInterface, class ItemObject, int32_t (Project::*CountOf)(int64_t),
          bool (Project::*Exists)(int64_t, int32_t)>
class Collection final : public IEtsCollection<ItemInterface> {
 public:
  // The count and the existence check are template arguments, so parameters and objects share this
  // class and differ only in which project methods it calls.
  Collection(std::shared_ptr<Project> p, int64_t device)
      : project_(std::move(p)), device_(device) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return iid == IID_IUnknown ? Give(static_cast<IUnknown*>(this), out) : E_NOINTERFACE;
  }
  HOST_REFCOUNT_IMPL

  HRESULT get_Count(int32_t* count) override {
    if (!count) return E_POINTER;
    *count = ((*project_).*CountOf)(device_);
    return S_OK;
  }
  // Makes a new item on each call, owned by the caller. With three rows, index 3 gives an item,
  // while 0 and 4 give DISP_E_BADINDEX; an index of another variant type is told apart as a type
  // mismatch. On failure the result is null.
  HRESULT Item(VARIANT index, ItemInterface** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    int32_t i = 0;
    if (!IndexOf(index, &i)) return DISP_E_TYPEMISMATCH;
    if (i < 1 || !((*project_).*Exists)(device_, i)) return DISP_E_BADINDEX;
    *item = new (std::nothrow) ItemObject(project_, device_, i);
    return *item ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~Collection() = default;
  std::shared_ptr<Project> project_;
  int64_t device_;
};
using ParameterCollection =
    Collection<IParameterItem, ParameterItem, &Project::parameterCount, &Project::hasParameter>;
using ObjectCollection =
    Collection<IObjectItem, ObjectItem, &Project::objectCount, &Project::hasObject>;

// The root object given to SetDevices. It has two interface bases and therefore two possible
// IUnknown addresses; QueryInterface answers IUnknown with the IDevice one each time, because COM
// clients compare that pointer to tell whether two interfaces belong to one object.
class Device final : public IDevice, public IDeviceExtData {
 public:
  Device(std::shared_ptr<Project> p, int64_t id) : project_(std::move(p)), id_(id) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDevice) return Give(static_cast<IDevice*>(this), out);
    if (iid == IID_IDeviceExtData) return Give(static_cast<IDeviceExtData*>(this), out);
    return E_NOINTERFACE;
  }
  HOST_REFCOUNT_IMPL

  HRESULT get_ObjectCollection(IObjectCollection** objects) override {
    if (!objects) return E_POINTER;
    *objects = new (std::nothrow) ObjectCollection(project_, id_);
    return *objects ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT get_ParameterCollection(IParameterCollection** parameters) override {
    if (!parameters) return E_POINTER;
    *parameters = new (std::nothrow) ParameterCollection(project_, id_);
    return *parameters ? S_OK : E_OUTOFMEMORY;
  }

  // A name without data is not an error: the result is S_OK with VT_NULL. Data stored with zero
  // length gives an empty array instead, so the plugin can tell the two apart.
  HRESULT ReadExtData(BSTR name, VARIANT* data) override {
    if (!data) return E_POINTER;
    VariantClear(data);
    auto bytes = project_->extData(id_, Utf8FromWide(View(name)));
    if (!bytes) {
      platform::com::Variant::SetNull(data);
      return S_OK;
    }
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(bytes->size()));
    if (!array) return E_OUTOFMEMORY;
    if (!bytes->empty()) std::memcpy(array->data, bytes->data(), bytes->size());
    // From here the variant owns the array, and the caller frees it by clearing the variant.
    data->vt = VT_ARRAY | VT_UI1;
    data->parray = array;
    return S_OK;
  }
  // The bytes are copied, so the caller keeps its array. VT_NULL and VT_EMPTY pass an empty
  // optional to the project, which is distinct from a vector of length zero; this matches what
  // ReadExtData reports for missing data.
  HRESULT WriteExtData(BSTR name, VARIANT data) override {
    std::optional<std::vector<uint8_t>> bytes;
    if (data.vt == (VT_ARRAY | VT_UI1)) {
      if (!data.parray) return E_INVALIDARG;
      bytes.emplace(data.parray->data, data.parray->data + data.parray->count);
    } else if (data.vt != VT_NULL && data.vt != VT_EMPTY) {
      return DISP_E_TYPEMISMATCH;
    }
    return project_->setExtData(id_, Utf8FromWide(View(name)), bytes) ? S_OK : E_FAIL;
  }

 private:
  ~Device() = default;
  std::shared_ptr<Project> project_;
  int64_t id_;
};

// The host's result code for a link result: the plugin only looks at the sign, a trace or a
// debugger sees the kind.
HRESULT ResultOf(LinkResult result) {
  switch (result) {
    case LinkResult::Ok:
      return S_OK;
    case LinkResult::Timeout:
      return kLinkTimeout;
    case LinkResult::Refused:
      return kLinkRefused;
    case LinkResult::ProtocolError:
      return kLinkProtocolError;
  }
  // Reached only by a value outside the enum, which then counts as a failure and not as success.
  return E_FAIL;
}

class Connection final : public DeviceConnection {
 public:
  explicit Connection(std::shared_ptr<GatewayLink> link) : link_(std::move(link)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_DeviceConnection)
      return Give(static_cast<DeviceConnection*>(this), out);
    return E_NOINTERFACE;
  }
  HOST_REFCOUNT_IMPL

  HRESULT Open() override {
    if (!link_) return E_FAIL;
    const HRESULT hr = ResultOf(link_->open());
    open_ = SUCCEEDED(hr);
    failedWrite_ = {};
    return hr;
  }
  HRESULT Close() override {
    if (open_ && link_) link_->close();
    open_ = false;
    failedWrite_ = {};
    return S_OK;
  }
  HRESULT Write(int32_t kind, uint32_t address, uint32_t count, const uint8_t* bytes, int32_t,
                int32_t) override {
    if (!open_) return E_FAIL;
    if (kind != 2 || (!bytes && count)) return E_INVALIDARG;
    const HRESULT hr = ResultOf(link_->write(address, bytes, count));
    failedWrite_ = FAILED(hr) ? FailedWrite{address, count, hr} : FailedWrite{};
    return hr;
  }
  HRESULT Read(int32_t kind, uint32_t address, uint32_t count, uint8_t* buffer) override {
    if (!open_) return E_FAIL;
    if (kind != 2 || (!buffer && count)) return E_INVALIDARG;
    // The plugin reads the frame window back after writing it, whatever the write gave. After a
    // write that failed, the window still holds the answer to the frame before: read now, it
    // would be taken for this frame's answer (a device found that is not there). The read fails
    // with the write's result instead.
    HRESULT hr = S_OK;
    if (failedWrite_.result != S_OK && address < failedWrite_.address + failedWrite_.count &&
        failedWrite_.address < address + count) {
      hr = failedWrite_.result;
      failedWrite_ = {};
    } else {
      hr = ResultOf(link_->read(address, buffer, count));
    }
    // The bytes of a failed read of the frame window are the host's to leave: it leaves the
    // window that no gateway answer looks like, so the tool knows that no answer was read (a
    // gateway that leaves the window as written for a command has answered all the same).
    if (FAILED(hr) && address == piping::kFrameWindowAddress && count == piping::kFrameSize)
      std::copy(piping::kLinkFailedWindow.begin(), piping::kLinkFailedWindow.end(), buffer);
    return hr;
  }
  HRESULT Query(int32_t* value) override {
    if (!value) return E_POINTER;
    *value = open_ ? 1 : 0;
    return S_OK;
  }
  void setLink(std::shared_ptr<GatewayLink> link) {
    if (open_ && link_) link_->close();
    open_ = false;
    failedWrite_ = {};
    link_ = std::move(link);
  }

 private:
  ~Connection() = default;
  std::shared_ptr<GatewayLink> link_;
  bool open_ = false;
  // The last write, when it failed (result S_OK: it did not).
  struct FailedWrite {
    // 64 bits wide, so that the end of a range near the top of the 32-bit address space does not
    // wrap to a small number in Read.
    uint64_t address = 0;
    uint64_t count = 0;
    HRESULT result = S_OK;
  } failedWrite_;
};

// One named source of trace lines. The settings are shared, not copied, so a change to them also
// affects trace objects that exist already.
class Trace final : public HostTrace, public TraceNaming {
 public:
  explicit Trace(std::shared_ptr<TraceSettings> s) : settings_(std::move(s)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_HostTrace)
      return Give(static_cast<HostTrace*>(this), out);
    if (iid == IID_TraceNaming) return Give(static_cast<TraceNaming*>(this), out);
    return E_NOINTERFACE;
  }
  HOST_REFCOUNT_IMPL

  HRESULT Write(int32_t level, const char* text) override {
    if (!text) return E_POINTER;
    // A line that is filtered out is still a success for the plugin. The text arrives in the ANSI
    // code page and goes through wide characters to the UTF-8 that the sink gets.
    if (settings_->on(level) && settings_->sink)
      settings_->sink(level, name_, platform::com::Utf8FromWide(platform::com::WideFromAnsi(text)));
    return S_OK;
  }
  // Lets the plugin skip building a text that nobody would see. It asks the same settings as
  // Write, so the two agree on the level.
  HRESULT Enabled(int32_t level, VARIANT_BOOL* enabled) override {
    if (!enabled) return E_POINTER;
    *enabled = settings_->on(level) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT SetName(BSTR name) override {
    name_ = Utf8FromWide(View(name));
    return S_OK;
  }

 private:
  ~Trace() = default;
  std::shared_ptr<TraceSettings> settings_;
  std::string name_;
};

// Registered by the host as the trace class, so the plugin gets its trace objects through the
// ordinary class creation; each one shares the host's settings.
class TraceFactory final : public IClassFactory {
 public:
  explicit TraceFactory(std::shared_ptr<TraceSettings> s) : settings_(std::move(s)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IClassFactory)
      return Give(static_cast<IClassFactory*>(this), out);
    return E_NOINTERFACE;
  }
  HOST_REFCOUNT_IMPL

  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* trace = new (std::nothrow) Trace(settings_);
    if (!trace) return E_OUTOFMEMORY;
    // The construction reference goes once the caller has its own.
    const platform::com::ComPtr<HostTrace> created(trace);
    // If the interface is not supported, `created` drops the only reference and the new trace
    // object deletes itself.
    return created->QueryInterface(iid, out);
  }
  HRESULT LockServer(int32_t) override { return S_OK; }

 private:
  ~TraceFactory() = default;
  std::shared_ptr<TraceSettings> settings_;
};

// The connection the procedure hands out; set while the host window exists.
platform::com::ComPtr<DeviceConnection> g_liveConnection;

}  // namespace

// Both bases of Device lead to IUnknown, so the cast has to name one; it picks the same as
// QueryInterface. If the allocation fails, the result is null.
IUnknown* NewDevice(std::shared_ptr<Project> project, int64_t deviceId) {
  return static_cast<IDevice*>(new (std::nothrow) Device(std::move(project), deviceId));
}

DeviceConnection* NewDeviceConnection(std::shared_ptr<GatewayLink> link) {
  return new (std::nothrow) Connection(std::move(link));
}

// One connection object serves the whole process, so a pointer the plugin kept from an earlier run
// stays valid. The static reference is not given up, so a caller's Release cannot delete the
// object. The link is held until the next call replaces it.
DeviceConnection* KeptDeviceConnection(std::shared_ptr<GatewayLink> link) {
  static Connection* kept = new Connection(nullptr);  // one reference held for the process
  kept->setLink(std::move(link));
  kept->AddRef();
  return kept;
}

IClassFactory* NewTraceFactory(std::shared_ptr<TraceSettings> settings) {
  return new (std::nothrow) TraceFactory(std::move(settings));
}

// The plugin calls this through the address it got from the host window. The device is only tested
// for null, since there is a single live connection whatever the device. After the window has been
// destroyed the global is empty and the answer is E_FAIL.
HRESULT LiveConnectionProcedure(IDevice* device, int32_t, int32_t, int32_t, const IID* iid,
                                void** connection) {
  if (!connection || !iid) return E_POINTER;
  if (!(*iid == IID_DeviceConnection)) return E_NOINTERFACE;
  if (!device || !g_liveConnection) return E_FAIL;
  // The caller gets a reference of its own and must release it.
  g_liveConnection->AddRef();
  *connection = g_liveConnection.get();
  return S_OK;
}

platform::win::HWND CreateHostWindow(DeviceConnection* connection) {
  using namespace platform::win;
  // A registered message has no fixed number: sender and receiver get the same one by registering
  // the same name. The window procedure keeps it by value because it runs after this function has
  // returned.
  const UINT appProc = RegisterWindowMessage(kAppProcMessage);
  HWND window = CreateWindow(0, nullptr, [appProc](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
    if (m == appProc && l &&
        std::strcmp(reinterpret_cast<const char*>(l), kLiveConnectionRequest) == 0)
      return reinterpret_cast<LRESULT>(&LiveConnectionProcedure);
    // Ends the time in which the plugin can fetch the connection; references handed out earlier
    // stay valid.
    if (m == WM_DESTROY) g_liveConnection.reset();
    return 0;
  });
  // Set only once the window exists, because the window's destruction is what clears it again.
  if (window && connection)
    g_liveConnection = platform::com::ComPtr<DeviceConnection>::Share(connection);
  return window;
}

}  // namespace host
