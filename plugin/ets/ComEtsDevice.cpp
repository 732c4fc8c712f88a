/*
 * Carries the project storage's requests to the host's COM interfaces and turns the answers into
 * the storage's own types. A count or item request runs through a short chain: the first device is
 * asked for IDevice, that for a collection, and the collection for its count or one item. The item
 * lands in one of two member wrappers, whose address the caller gets and whose methods then talk
 * to the host directly. The device and both wrappers add to one shared call counter. Extension
 * data goes a separate way, through an interface fetched from a callback for each request.
 */
#include "plugin/ets/ComEtsDevice.h"

#include <algorithm>
#include <cstring>

#include "platform/com/ComString.h"
#include "platform/com/Variant.h"
#include "platform/win/Win.h"

namespace plugin {

namespace {

using platform::com::Bstr;
using platform::com::ComPtr;
using platform::com::Variant;

// A COM string into the storage's 8-bit text. The string keeps its capacity between calls, so a
// text no longer than the ones before needs no allocation.
void AnsiInto(BSTR text, std::string& out) {
  const std::u16string_view wide = platform::com::View(text);
  // The buffer starts one byte longer than the number of UTF-16 units and is then cut to the
  // length the conversion reports.
  out.resize(wide.size() + 1);
  const std::size_t n = platform::com::AnsiFromWide(wide, out.data(), out.size());
  out.resize(n);
}

// The result code is checked before the pointer, so a failed call is Failed even if it left a null
// text. On Failed and Null, out keeps its previous content.
HostText ReadText(HRESULT hr, BSTR text, std::string& out) {
  if (FAILED(hr)) return HostText::Failed;
  if (text == nullptr) return HostText::Null;
  AnsiInto(text, out);
  return HostText::Ok;
}

// The index of an item as the host takes it: a 4-byte integer variant.
VARIANT IndexVariant(int32_t index) {
  VARIANT v;
  VariantInit(&v);
  Variant::SetI4(&v, index);
  return v;
}

// The storage writes the flags as the 16-bit booleans 1 and 0.
VARIANT_BOOL FlagValue(bool on) {
  // COM's own VARIANT_TRUE is -1, so using that constant here would change the value the host
  // receives.
  return on ? VARIANT_BOOL{1} : VARIANT_BOOL{0};
}

}  // namespace

// Both wrappers count into this object's calls_ by address, which is one reason the class cannot
// be copied.
ComEtsDevice::ComEtsDevice(FirstDevice firstDevice, ExtDataSource extData, TraceSink trace)
    : firstDevice_(std::move(firstDevice)), extData_(std::move(extData)), trace_(std::move(trace)) {
  parameter_.calls = &calls_;
  object_.calls = &calls_;
}

ComEtsDevice::~ComEtsDevice() {
  ReleaseItem();
}

// Wrapper pointers handed out earlier still point at these members, but their item is now empty,
// so they must not be used until a new item has been fetched.
void ComEtsDevice::ReleaseItem() {
  parameter_.item.reset();
  object_.item.reset();
}

ComPtr<IDevice> ComEtsDevice::freshDevice() {
  ComPtr<IDevice> device;
  IUnknown* first = firstDevice_ ? firstDevice_() : nullptr;
  if (first == nullptr) return device;
  ++calls_;
  // A failed QueryInterface hands over no reference, so the pointer is let go without a Release.
  if (FAILED(first->QueryInterface(IID_IDevice, device.putVoid()))) device.detach();
  return device;
}

bool ComEtsDevice::hasDevice() {
  return static_cast<bool>(freshDevice());
}

namespace {

// The collection that `get` gives on `device` (which this releases); empty when there is none.
template <class Collection>
ComPtr<Collection> CollectionOf(ComPtr<IDevice> device, HRESULT (IDevice::*get)(Collection**),
                                uint64_t& calls) {
  ComPtr<Collection> collection;
  if (!device) return collection;
  ++calls;
  // A successful call that yields a null collection counts as no collection too.
  const bool got = SUCCEEDED((device.get()->*get)(collection.put())) && collection;
  device.reset();
  if (!got) collection.reset();
  return collection;
}

// Writes count only on success; when the collection is missing or the call fails, the caller's
// value stays as it was.
template <class Collection>
bool CountOf(ComPtr<Collection> collection, int32_t& count, uint64_t& calls) {
  if (!collection) return false;
  int32_t n = 0;
  ++calls;
  const bool counted = SUCCEEDED(collection->get_Count(&n));
  collection.reset();
  if (!counted) return false;
  count = n;
  return true;
}

// Item `index` of `collection` (which this releases), with a reference for the caller.
template <class Item, class Collection>
ComPtr<Item> ItemOf(ComPtr<Collection> collection, int32_t index, uint64_t& calls) {
  ComPtr<Item> item;
  if (!collection) return item;
  ++calls;
  // The index goes to the host unchecked; a bad one shows up as a failed result or a null item,
  // and parameter() and object() return null for both.
  const HRESULT hr = collection->Item(IndexVariant(index), item.put());
  collection.reset();
  if (FAILED(hr)) item.reset();
  return item;
}

}  // namespace

bool ComEtsDevice::parameterCount(int32_t& count) {
  return CountOf(CollectionOf(freshDevice(), &IDevice::get_ParameterCollection, calls_), count,
                 calls_);
}

bool ComEtsDevice::objectCount(int32_t& count) {
  return CountOf(CollectionOf(freshDevice(), &IDevice::get_ObjectCollection, calls_), count,
                 calls_);
}

// The old item is dropped before the new one is requested, so after a failure nothing is held. The
// result points to a member and is good only until the next parameter(), object() or
// ReleaseItem(). A successful fetch adds 3 to the call counter: QueryInterface, the collection and
// the item.
EtsParameter* ComEtsDevice::parameter(int32_t index) {
  ReleaseItem();
  parameter_.item = ItemOf<IParameterItem>(
      CollectionOf(freshDevice(), &IDevice::get_ParameterCollection, calls_), index, calls_);
  return parameter_.item ? &parameter_ : nullptr;
}

EtsObject* ComEtsDevice::object(int32_t index) {
  ReleaseItem();
  object_.item = ItemOf<IObjectItem>(
      CollectionOf(freshDevice(), &IDevice::get_ObjectCollection, calls_), index, calls_);
  return object_.item ? &object_ : nullptr;
}

// --- Parameter items ---

HostText ComEtsDevice::Parameter::readText(std::string& out) {
  ++*calls;
  Bstr text;
  const HRESULT hr = item->get_Text(text.put());
  return ReadText(hr, text.get(), out);
}

void ComEtsDevice::Parameter::writeText(std::string_view text) {
  ++*calls;
  Bstr wide(platform::com::BstrFromAnsi(text));
  item->put_Text(wide.get());
}

bool ComEtsDevice::Parameter::readValue(HostValue& out) {
  ++*calls;
  Variant value;
  if (FAILED(item->get_Value(value.get()))) return false;
  // Clears what an earlier read may have left in a reused out, as most branches below set only one
  // of the two fields. After a failed read, out is not touched at all.
  out.number = 0;
  out.text.clear();
  switch (value->vt) {
    case VT_I1:
      out.type = HostValueType::I1;
      out.number = value->cVal;
      break;
    case VT_I4:
      out.type = HostValueType::I4;
      out.number = value->lVal;
      break;
    case VT_BSTR:
      out.type = HostValueType::Text;
      AnsiInto(value->bstrVal, out.text);
      break;
    case VT_NULL:
    case VT_EMPTY:
      out.type = HostValueType::Null;
      break;
    case VT_BOOL:
      // Not a kind the storage writes; its integer content is what the variant holds.
      out.type = HostValueType::Other;
      // A host that stores VARIANT_TRUE gives -1 here, while a flag stored as 1 gives 1.
      out.number = value->boolVal;
      break;
    default:
      out.type = HostValueType::Other;
      break;
  }
  return true;
}

void ComEtsDevice::Parameter::writeInteger(HostValueType type, int32_t number) {
  ++*calls;
  Variant value;
  // Any type other than I1 is written as a 4-byte integer. For I1 only the low 8 bits survive: 200
  // is stored as -56.
  if (type == HostValueType::I1) {
    Variant::SetI1(value.get(), static_cast<int8_t>(number));
  } else {
    Variant::SetI4(value.get(), number);
  }
  item->put_Value(*value.get());
}

void ComEtsDevice::Parameter::writeTextValue(std::string_view text) {
  ++*calls;
  Variant value;
  Variant::SetBstr(value.get(), platform::com::BstrFromAnsi(text));
  item->put_Value(*value.get());
}

// --- Object items ---

HostText ComEtsDevice::Object::readText(std::string& out) {
  ++*calls;
  Bstr text;
  const HRESULT hr = item->get_Text(text.put());
  return ReadText(hr, text.get(), out);
}

void ComEtsDevice::Object::writeText(std::string_view text) {
  ++*calls;
  Bstr wide(platform::com::BstrFromAnsi(text));
  item->put_Text(wide.get());
}

// The value is fetched and dropped; what remains is the host call itself and its place in the
// counter.
void ComEtsDevice::Object::readValue() {
  ++*calls;
  Variant value;
  item->get_Value(value.get());
}

bool ComEtsDevice::Object::readNumber(int16_t& number) {
  ++*calls;
  int16_t n = 0;
  if (FAILED(item->get_Number(&n))) return false;
  number = n;
  return true;
}

// A failed call and a null sub-object both give false. The reference obtained for the test is not
// passed on.
bool ComEtsDevice::Object::hasSubObject() {
  ++*calls;
  ComPtr<IUnknown> sub;
  const HRESULT hr = item->get_SubObject(sub.put());
  return SUCCEEDED(hr) && sub;
}

bool ComEtsDevice::Object::readPriority(int32_t& priority) {
  ++*calls;
  int32_t p = 0;
  if (FAILED(item->get_Priority(&p))) return false;
  priority = p;
  return true;
}

bool ComEtsDevice::Object::readFlag(ObjectFlag flag, bool& on) {
  VARIANT_BOOL value = VARIANT_FALSE;
  HRESULT hr = E_NOTIMPL;
  switch (flag) {
    case ObjectFlag::Communication:
      hr = item->get_CommunicationFlag(&value);
      break;
    case ObjectFlag::Read:
      hr = item->get_ReadFlag(&value);
      break;
    case ObjectFlag::Write:
      hr = item->get_WriteFlag(&value);
      break;
    case ObjectFlag::Transmit:
      hr = item->get_TransmitFlag(&value);
      break;
    case ObjectFlag::Update:
      // Returns ahead of the counter because no host call has been made for this flag.
      return false;  // the host has no reader for it
  }
  ++*calls;
  if (FAILED(hr)) return false;
  // Compares against false rather than true, so both 1, as writeFlag stores it, and -1 read as on.
  on = value != VARIANT_FALSE;
  return true;
}

void ComEtsDevice::Object::writeFlag(ObjectFlag flag, bool on) {
  ++*calls;
  const VARIANT_BOOL value = FlagValue(on);
  switch (flag) {
    case ObjectFlag::Communication:
      item->put_CommunicationFlag(value);
      break;
    case ObjectFlag::Read:
      item->put_ReadFlag(value);
      break;
    case ObjectFlag::Write:
      item->put_WriteFlag(value);
      break;
    case ObjectFlag::Transmit:
      item->put_TransmitFlag(value);
      break;
    case ObjectFlag::Update:
      item->put_UpdateFlag(value);
      break;
  }
}

// --- Extension data, trace, box ---

bool ComEtsDevice::hasExtData() {
  return extData_ && extData_() != nullptr;
}

// Returns the host's result code, or E_POINTER when there is no extension data interface. read is
// reset only after a successful call, so its content means nothing new on failure.
int32_t ComEtsDevice::readExtData(std::string_view name, std::span<uint8_t> bytes,
                                  ExtDataRead& read) {
  IDeviceExtData* ext = extData_ ? extData_() : nullptr;
  if (ext == nullptr) return E_POINTER;
  Bstr wideName(platform::com::BstrFromAnsi(name));
  Variant data;
  ++calls_;
  const HRESULT hr = ext->ReadExtData(wideName.get(), data.get());
  if (FAILED(hr)) return hr;
  read = ExtDataRead{};
  read.variantType = data->vt;
  if (data->vt == (VT_ARRAY | VT_UI1)) {
    read.kind = ExtDataKind::Bytes;
    SAFEARRAY* array = data->parray;
    void* source = nullptr;
    if (array && SUCCEEDED(SafeArrayAccessData(array, &source))) {
      if (source) {
        // Copies no more than the caller's buffer holds: 300 bytes in the array and room for 256
        // give a length of 256. If the array cannot be accessed, the kind is still Bytes and
        // length keeps its default.
        read.length = std::min<std::size_t>(array->count, bytes.size());
        std::memcpy(bytes.data(), source, read.length);
      }
      SafeArrayUnaccessData(array);  // a locked array could not be freed with its variant
    }
  } else if (data->vt == VT_NULL) {
    read.kind = ExtDataKind::Null;
  } else {
    read.kind = ExtDataKind::Other;
  }
  return hr;
}

ExtDataWrite ComEtsDevice::writeExtData(std::string_view name, std::span<const uint8_t> bytes) {
  ExtDataWrite result;
  IDeviceExtData* ext = extData_ ? extData_() : nullptr;
  if (ext == nullptr) {
    result.result = E_POINTER;
    return result;
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(bytes.size()));
  if (array == nullptr) {
    // Lets the caller tell a failed allocation from an error returned by the host, as both arrive
    // in result.
    result.arrayCreated = false;
    result.result = E_OUTOFMEMORY;
    return result;
  }
  void* target = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(array, &target))) {
    // Empty input still sends an array, one with zero elements; only the copy is skipped.
    if (target && !bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
  }
  Bstr wideName(platform::com::BstrFromAnsi(name));
  // A plain VARIANT, not the owning Variant wrapper, because the array is destroyed by hand below
  // and must not be freed a second time.
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_ARRAY | VT_UI1;
  data.parray = array;  // lent to the call, freed here afterwards
  ++calls_;
  result.result = ext->WriteExtData(wideName.get(), data);
  SafeArrayDestroy(array);
  return result;
}

void ComEtsDevice::trace(int level, std::string_view text) {
  if (trace_) trace_(level, text);
}

void ComEtsDevice::showInfo(std::string_view text) {
  // The boxes' texts are the storage's own short texts; a longer one is cut.
  char line[256];
  // One byte is kept for the terminator, which a string_view does not supply: a text of 300 bytes
  // gives n = 255, and the zero goes into line[255].
  const std::size_t n = std::min(text.size(), sizeof line - 1);
  std::memcpy(line, text.data(), n);
  line[n] = 0;
  platform::win::MessageBox(nullptr, line, "INFO",
                            platform::win::MB_OK | platform::win::MB_TASKMODAL);
}

}  // namespace plugin
