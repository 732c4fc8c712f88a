#pragma once

// Test doubles of the host's COM objects as the plugin sees them: a device (with or without
// IDevice / IDeviceExtData), a parameter collection that counts its fetches, a live connection
// that records every call, and a trace object that records every line.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/com/ComString.h"
#include "plugin/host/HostInterfaces.h"

namespace fakes {

// Reference counting for objects the test owns on the stack: the count is only observed.
#define FAKE_COM_REFCOUNT    \
  ULONG AddRef() override {  \
    return ++refs;           \
  }                          \
  ULONG Release() override { \
    return --refs;           \
  }                          \
  ULONG refs = 1;

// An empty collection: the count is 0 and no index is valid, so callers get no further than
// asking, and countCalls shows how often they asked.
class FakeParameterCollection final : public IParameterCollection {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IUnknown) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  FAKE_COM_REFCOUNT
  HRESULT get_Count(int32_t* count) override {
    ++countCalls;
    *count = 0;
    return S_OK;
  }
  HRESULT Item(VARIANT, IParameterItem** item) override {
    *item = nullptr;
    return DISP_E_BADINDEX;
  }
  int countCalls = 0;
};

// A device. With hasDevice false it answers only IUnknown (QueryInterface fails with
// `refusal`); with hasExtData false IDevice gives no IDeviceExtData.
class FakeDevice final : public IDevice, public IDeviceExtData {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IDevice) ++deviceQueries;
    if (iid == IID_IUnknown || (iid == IID_IDevice && hasDevice))
      *out = static_cast<IDevice*>(this);
    else if (iid == IID_IDeviceExtData && hasExtData)
      *out = static_cast<IDeviceExtData*>(this);
    else
      return iid == IID_IDevice ? refusal : E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  FAKE_COM_REFCOUNT
  HRESULT get_ObjectCollection(IObjectCollection** objects) override {
    *objects = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_ParameterCollection(IParameterCollection** parameters) override {
    ++parameterFetches;
    parameters_.AddRef();
    *parameters = &parameters_;
    return S_OK;
  }
  HRESULT ReadExtData(BSTR, VARIANT* data) override {
    VariantInit(data);
    data->vt = VT_NULL;
    return S_OK;
  }
  HRESULT WriteExtData(BSTR, VARIANT) override { return S_OK; }

  bool hasDevice = true;
  bool hasExtData = true;
  HRESULT refusal = E_NOINTERFACE;
  int parameterFetches = 0;
  int deviceQueries = 0;
  FakeParameterCollection parameters_;
};

class FakeConnection final : public DeviceConnection {
 public:
  struct Call {
    std::string op;
    int32_t kind;
    uint32_t address;
    std::vector<uint8_t> bytes;
  };
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_DeviceConnection) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  FAKE_COM_REFCOUNT
  HRESULT Open() override {
    calls.push_back({"open", 0, 0, {}});
    return openResult;
  }
  HRESULT Close() override {
    calls.push_back({"close", 0, 0, {}});
    return S_OK;
  }
  HRESULT Write(int32_t kind, uint32_t address, uint32_t count, const uint8_t* bytes, int32_t,
                int32_t) override {
    calls.push_back({"write", kind, address, std::vector<uint8_t>(bytes, bytes + count)});
    return writeResult;
  }
  HRESULT Read(int32_t kind, uint32_t address, uint32_t count, uint8_t* buffer) override {
    calls.push_back({"read", kind, address, {}});
    if (failRead) {
      // A failed read may have touched the start of the buffer; the rest stays as it was.
      for (uint32_t i = 0; i < count && i < leftOnFailure; ++i) buffer[i] = 0xEE;
      return E_FAIL;
    }
    for (uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(answer + i);
    return S_OK;
  }
  HRESULT Query(int32_t* value) override {
    calls.push_back({"query", 0, 0, {}});
    *value = 0;
    return S_OK;
  }
  int count(const std::string& op) const {
    int n = 0;
    for (const auto& c : calls) n += c.op == op;
    return n;
  }

  std::vector<Call> calls;
  HRESULT openResult = S_OK;
  HRESULT writeResult = S_OK;
  bool failRead = false;
  uint32_t leftOnFailure = 0;
  uint8_t answer = 0xA0;
};

class FakeTrace final : public HostTrace, public TraceNaming {
 public:
  struct Line {
    int level;
    std::string text;
  };
  HRESULT QueryInterface(const IID& iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_HostTrace)
      *out = static_cast<HostTrace*>(this);
    else if (iid == IID_TraceNaming)
      *out = static_cast<TraceNaming*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  FAKE_COM_REFCOUNT
  HRESULT Write(int32_t level, const char* text) override {
    // Recorded whatever enabledUpTo says; honouring Enabled is left to the caller.
    lines.push_back({level, text});
    return S_OK;
  }
  HRESULT Enabled(int32_t level, VARIANT_BOOL* on) override {
    *on = level <= enabledUpTo ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT SetName(BSTR name) override {
    this->name = platform::com::AnsiFromWide(platform::com::View(name));
    return S_OK;
  }
  std::vector<Line> lines;
  std::string name;
  // Highest level reported as enabled, inclusive: with 9, level 9 is on and level 10 is off.
  int enabledUpTo = 9;
};

// Offers one FakeTrace as the host's trace class (every create-instance gives the same object).
class FakeTraceFactory final : public IClassFactory {
 public:
  // Keeps a reference, not a copy, so the trace must outlive the factory.
  explicit FakeTraceFactory(FakeTrace& trace) : trace_(trace) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  FAKE_COM_REFCOUNT
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // Counts requests that pass the aggregation check, even if the trace then lacks the wanted
    // interface.
    ++created;
    // QueryInterface adds the reference that the caller then owns.
    return static_cast<HostTrace&>(trace_).QueryInterface(iid, out);
  }
  HRESULT LockServer(int32_t) override { return S_OK; }
  int created = 0;

 private:
  FakeTrace& trace_;
};

#undef FAKE_COM_REFCOUNT

}  // namespace fakes
