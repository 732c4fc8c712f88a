// The project storage over the COM host: ComEtsDevice adapting fake host objects that record
// every call with its variant types, driven through the real ProjectStorage operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/com/Com.h"
#include "platform/com/ComString.h"
#include "platform/com/Variant.h"
#include "platform/win/Win.h"
#include "plugin/ets/ComEtsDevice.h"
#include "plugin/ets/LiveDeviceBridge.h"
#include "plugin/host/HostInterfaces.h"

namespace {

using platform::com::AnsiFromWide;
using platform::com::View;

// Reference counts of objects the test owns; every obtained pointer must be given back.
#define REFCOUNTED           \
  ULONG AddRef() override {  \
    ++*live;                 \
    return ++refs;           \
  }                          \
  ULONG Release() override { \
    --*live;                 \
    return --refs;           \
  }                          \
  ULONG refs = 0;            \
  int* live = nullptr;

// Shared by the fakes of a test: they append one text line for each recorded call and count
// references through pointers to live. One total for all objects means a single comparison with
// zero shows a reference left over on any of them.
struct Log {
  std::vector<std::string> lines;
  int live = 0;  // references handed out and not yet released
  void add(std::string s) { lines.push_back(std::move(s)); }
};

// The variant type goes in front of the number, so a one-byte 1 and a four-byte 1 give different
// lines, "I1 1" and "I4 1". A type without its own case is logged by its type number alone.
std::string VariantText(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1:
      return "I1 " + std::to_string(v.cVal);
    case VT_I4:
      return "I4 " + std::to_string(v.lVal);
    case VT_BSTR:
      return "BSTR " + AnsiFromWide(View(v.bstrVal));
    default:
      return "vt " + std::to_string(v.vt);
  }
}

// Fake parameter that keeps its text and value and logs each write under its 1-based index. Its
// live and log pointers must be set before use, because the reference counting and the put methods
// follow them unchecked.
class Parameter final : public IParameterItem {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Release only counts and never deletes: the items belong to their collection and stay readable
  // after the last reference is gone.
  REFCOUNTED
  HRESULT get_Text(BSTR* out) override {
    *out = nullText ? nullptr : SysAllocString(text.c_str());
    return S_OK;
  }
  HRESULT put_Text(BSTR t) override {
    // Copies the characters, since the BSTR stays the caller's and may be freed after the call.
    text = std::u16string(View(t));
    log->add("P" + std::to_string(index) + " text " + AnsiFromWide(text));
    return S_OK;
  }
  HRESULT get_Value(VARIANT* out) override {
    if (valueFails) return E_FAIL;
    // VariantCopy duplicates a BSTR, so the caller gets its own string to clear and the stored
    // value stays intact.
    return VariantCopy(out, &value);
  }
  HRESULT put_Value(VARIANT v) override {
    // Logged from the incoming variant, so the line shows the type the caller sent, not the type
    // the parameter held before.
    log->add("P" + std::to_string(index) + " value " + VariantText(v));
    return VariantCopy(&value, &v);
  }
  int index = 0;
  std::u16string text;
  bool nullText = false;
  bool valueFails = false;
  VARIANT value{};
  Log* log = nullptr;
};

// Fake communication object. Text writes are stored, but flag writes are only logged, so a test
// that reads flags sets the fields directly.
class Object final : public IObjectItem {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  REFCOUNTED
  HRESULT get_Text(BSTR* out) override {
    *out = SysAllocString(text.c_str());
    return S_OK;
  }
  HRESULT put_Text(BSTR t) override {
    text = std::u16string(View(t));
    log->add("O" + std::to_string(index) + " text " + AnsiFromWide(text));
    return S_OK;
  }
  HRESULT get_Value(VARIANT* out) override {
    VariantInit(out);
    return S_OK;
  }
  HRESULT get_Priority(int32_t* p) override {
    *p = priority;
    return S_OK;
  }
  HRESULT get_WriteFlag(VARIANT_BOOL* on) override { return get(write, on); }
  HRESULT put_WriteFlag(VARIANT_BOOL on) override { return put("write", on); }
  HRESULT get_ReadFlag(VARIANT_BOOL* on) override { return get(read, on); }
  HRESULT put_ReadFlag(VARIANT_BOOL on) override { return put("read", on); }
  HRESULT get_TransmitFlag(VARIANT_BOOL* on) override { return get(transmit, on); }
  HRESULT put_TransmitFlag(VARIANT_BOOL on) override { return put("transmit", on); }
  HRESULT put_UpdateFlag(VARIANT_BOOL on) override { return put("update", on); }
  HRESULT get_CommunicationFlag(VARIANT_BOOL* on) override { return get(communication, on); }
  HRESULT put_CommunicationFlag(VARIANT_BOOL on) override { return put("communication", on); }
  // Hands out the object itself as its sub-object, with a counted reference that the caller must
  // release. With hasSub off, the pointer is null, the call fails and nothing is counted.
  HRESULT get_SubObject(IUnknown** sub) override {
    *sub = hasSub ? static_cast<IUnknown*>(this) : nullptr;
    if (*sub) AddRef();
    return hasSub ? S_OK : E_FAIL;
  }
  HRESULT get_Number(int16_t* n) override {
    *n = number;
    return S_OK;
  }
  // Answers with VARIANT_TRUE, which is -1, as COM hosts do; a reader must therefore test for
  // nonzero rather than for 1.
  HRESULT get(bool flag, VARIANT_BOOL* on) {
    *on = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Prints the raw number, so a caller passing 1 and one passing VARIANT_TRUE leave different
  // lines, "write 1" and "write -1".
  HRESULT put(const char* name, VARIANT_BOOL on) {
    log->add("O" + std::to_string(index) + " " + name + " " + std::to_string(on));
    return S_OK;
  }
  int index = 0;
  int16_t number = 0;
  std::u16string text;
  int32_t priority = 2;
  bool communication = false, read = false, write = false, transmit = false;
  bool hasSub = true;
  Log* log = nullptr;
};

// A host collection of `Entry` items behind the interface `Base` (1-based, I4 indexes).
template <class Base, class ItemInterface, class Entry>
class Collection final : public Base {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  REFCOUNTED
  HRESULT get_Count(int32_t* count) override {
    *count = static_cast<int32_t>(items.size());
    return S_OK;
  }
  // Clears the result first, so every failure leaves a null pointer. With three items, index 3
  // gives items[2], while 0 and 4 give DISP_E_BADINDEX. A found item carries a new reference for
  // the caller.
  HRESULT Item(VARIANT index, ItemInterface** out) override {
    *out = nullptr;
    // Accepts no other integer type, so a caller that sends its index as VT_I2, for instance, gets
    // no item.
    if (index.vt != VT_I4) return DISP_E_TYPEMISMATCH;
    if (index.lVal < 1 || index.lVal > static_cast<int32_t>(items.size())) return DISP_E_BADINDEX;
    *out = items[static_cast<std::size_t>(index.lVal - 1)].get();
    (*out)->AddRef();
    return S_OK;
  }
  // Held by pointer so that an item keeps its address when the vector grows; callers hold raw
  // interface pointers to it.
  std::vector<std::unique_ptr<Entry>> items;
};
using ParameterCollection = Collection<IParameterCollection, IParameterItem, Parameter>;
using ObjectCollection = Collection<IObjectCollection, IObjectItem, Object>;

// Fake device offering two interfaces from one object with one reference count. The collections
// are members, so the pointers it hands out live exactly as long as the device.
class Device final : public IDevice, public IDeviceExtData {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    *out = nullptr;
    // With hasDevice off, only IDevice is refused; IDeviceExtData is still answered. The counter
    // rises on successful requests only. Each branch casts to its own base because the two
    // interfaces lie at different addresses inside the object.
    if (iid == IID_IDevice && hasDevice) {
      ++deviceQueries;
      *out = static_cast<IDevice*>(this);
    } else if (iid == IID_IDeviceExtData) {
      *out = static_cast<IDeviceExtData*>(this);
    } else {
      // Returns before AddRef, so a refused request leaves no reference to give back.
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  REFCOUNTED
  HRESULT get_ObjectCollection(IObjectCollection** out) override {
    *out = &objects;
    objects.AddRef();
    return S_OK;
  }
  HRESULT get_ParameterCollection(IParameterCollection** out) override {
    *out = &parameters;
    parameters.AddRef();
    return S_OK;
  }
  HRESULT ReadExtData(BSTR name, VARIANT* data) override {
    log->add("read " + AnsiFromWide(View(name)));
    // Until something has been written, the blob is VT_EMPTY and the read succeeds with VT_NULL;
    // afterwards the caller receives a copy of the stored blob.
    return blob.vt == VT_EMPTY ? (VariantInit(data), data->vt = VT_NULL, S_OK)
                               : VariantCopy(data, &blob);
  }
  HRESULT WriteExtData(BSTR name, VARIANT data) override {
    log->add("write " + AnsiFromWide(View(name)) + " vt " + std::to_string(data.vt) + " count " +
             std::to_string(data.parray ? data.parray->count : 0));
    // Keeps a copy of its own, so a later ReadExtData returns the data even if the caller has
    // cleared its array.
    return VariantCopy(&blob, &data);
  }
  bool hasDevice = true;
  int deviceQueries = 0;
  ParameterCollection parameters;
  ObjectCollection objects;
  VARIANT blob{};
  Log* log = nullptr;
};

#undef REFCOUNTED

// Wires the real storage operations to the fake devices. Each test changes the devices or the
// fixture's switches, calls storage_, then compares the recorded lines and the count of live
// references.
class ComEtsDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Turns message boxes into log lines of caption, text and type, and answers IDOK, so no test
    // waits for a user.
    previousBox_ = platform::win::SetMessageBoxPresenter(
        [this](platform::win::HWND, const char* text, const char* caption, platform::win::UINT t) {
          log_.add(std::string("box ") + caption + " " + text + " " + std::to_string(t));
          return platform::win::IDOK;
        });
    // Must run before the items are added, because addParameter and addObject copy the device's
    // live and log pointers into each new item.
    for (Device* d : {&first_, &second_}) {
      d->live = &log_.live;
      d->log = &log_;
      d->parameters.live = d->objects.live = &log_.live;
    }
    // Parameter texts start with their keys; 481 is the scene entry, 482 a text block.
    addParameter(first_, u"1 Ballast 0", 3, 7);
    // The order fixes the names in the log: key 1 is P1, key 481 is P2 and key 482 is P3.
    addParameter(first_, u"481 Scene", 3, 0);
    addParameter(first_, u"482 Text block", VT_BSTR, 0);
    // The second device has the same application program (the tables keep entries past a
    // shorter count, so its layout must match for the keys to agree).
    addParameter(second_, u"1 Ballast 0", 3, 7);
    addParameter(second_, u"481 Scene", 3, 0);
    addParameter(second_, u"482 Text block", VT_BSTR, 0);
    // Object number 480 has key 481.
    addObject(first_, 480, u"Scene");
  }
  void TearDown() override {
    // The installed presenter captures this fixture, so it must be replaced before the fixture is
    // destroyed.
    platform::win::SetMessageBoxPresenter(std::move(previousBox_));
    for (Device* d : {&first_, &second_}) {
      // A VARIANT has no destructor; strings and arrays held in the blob and the parameter values
      // are freed only by these calls.
      VariantClear(&d->blob);
      for (auto& p : d->parameters.items) VariantClear(&p->value);
    }
  }
  // Builds a parameter at the next 1-based index. VT_BSTR gives an empty string and ignores
  // number; any other type becomes an I4 holding number.
  static void addParameter(Device& d, const char16_t* text, VARTYPE type, int32_t number) {
    auto p = std::make_unique<Parameter>();
    p->index = static_cast<int>(d.parameters.items.size()) + 1;
    p->text = text;
    p->live = d.live;
    p->log = d.log;
    VariantInit(&p->value);
    if (type == VT_BSTR)
      platform::com::Variant::SetBstr(&p->value, SysAllocString(u""));
    else
      platform::com::Variant::SetI4(&p->value, number);
    d.parameters.items.push_back(std::move(p));
  }
  static void addObject(Device& d, int16_t number, const char16_t* text) {
    auto o = std::make_unique<Object>();
    o->index = static_cast<int>(d.objects.items.size()) + 1;
    o->number = number;
    o->text = text;
    o->live = d.live;
    o->log = d.log;
    d.objects.items.push_back(std::move(o));
  }
  // Returns the lines recorded since the last call and empties the log. The explicit clear is
  // needed because a moved-from vector has no guaranteed content. The reference count is left
  // alone.
  std::vector<std::string> take() {
    auto lines = std::move(log_.lines);
    log_.lines.clear();
    return lines;
  }

  Log log_;
  // Declared before host_, so the devices are destroyed after it and outlast any item it still
  // holds.
  Device first_, second_;
  // The cast names the base to go through, as Device inherits from two interfaces.
  IUnknown* current_ = static_cast<IDevice*>(&first_);
  bool withExtData_ = true;
  std::vector<std::pair<int, std::string>> traces_;
  platform::win::MessageBoxPresenter previousBox_;
  platform::FakeClock clock_;
  std::unique_ptr<plugin::BlockStore> store_ = std::make_unique<plugin::BlockStore>();
  // The callbacks read current_ and withExtData_ at each call, so a test can switch device or
  // withdraw the extra data midway. The extra data comes from first_ whichever device is current.
  plugin::ComEtsDevice host_{
      [this] { return current_; },
      [this]() -> IDeviceExtData* { return withExtData_ ? &first_ : nullptr; },
      [this](int level, std::string_view text) { traces_.emplace_back(level, std::string(text)); }};
  // Has to follow host_, clock_ and store_: members are initialised in declaration order, and
  // store_ is dereferenced here.
  plugin::ComProjectStorage storage_{host_, clock_, *store_};
};

TEST_F(ComEtsDeviceTest, SwitchesWriteOneByteOneAndFourByteZeroAndEveryReferenceIsGivenBack) {
  storage_.SetParameterOne(1);
  storage_.SetParameterZero(2);
  storage_.WriteParameterValue(1, 0x1234);
  EXPECT_EQ(take(),
            (std::vector<std::string>{"P1 value I1 1", "P2 value I4 0", "P1 value I4 4660"}));
  // Starts at a value the parameter never holds, so an output left unwritten would be noticed.
  int32_t value = -1;
  EXPECT_TRUE(storage_.ReadParameterValue(1, value));
  EXPECT_EQ(value, 0x1234);
  // The last item is held until the next item call or the end of the run.
  EXPECT_EQ(log_.live, 1);
  host_.ReleaseItem();
  EXPECT_EQ(log_.live, 0);
  // IDevice asked again for every host access, not kept.
  EXPECT_GE(first_.deviceQueries, 4);
}

TEST_F(ComEtsDeviceTest, EveryCallFollowsTheFirstDeviceOfTheListNow) {
  // A marker that loading must overwrite; a slot that was already zero would prove nothing.
  store_->slots[0][0] = 'x';
  storage_.LoadAllBlocks();
  EXPECT_EQ(store_->slots[0][0], 0);  // the empty text of block 482 on the first device
  current_ = static_cast<IDevice*>(&second_);
  // Three bytes: the two letters and the terminating zero.
  std::memcpy(store_->slots[0].data(), "ab", 3);
  storage_.StoreBlock(482, 0);
  EXPECT_EQ(take(), (std::vector<std::string>{"P3 value BSTR ab"}));
  // The log line names only P3, which exists on both devices, so the values themselves show that
  // the second was written and the first was not.
  EXPECT_EQ(AnsiFromWide(View(second_.parameters.items[2]->value.bstrVal)), "ab");
  EXPECT_EQ(first_.parameters.items[2]->value.vt, VT_BSTR);
  EXPECT_EQ(View(first_.parameters.items[2]->value.bstrVal).size(), 0u);

  // No IDevice: nothing reaches the host, the fixed fallbacks are answered.
  second_.hasDevice = false;
  char text[32] = {};
  storage_.ReadParameterText(1, text, sizeof text);
  EXPECT_STREQ(text, "fauil");
  EXPECT_EQ(storage_.ReadObjectFlags(1), 0);
  host_.ReleaseItem();
  EXPECT_EQ(log_.live, 0);
}

TEST_F(ComEtsDeviceTest, TextsCrossAsWindows1252) {
  // "é" (0xE9) and "€" (0x80 in the code page, U+20AC as a wide character).
  first_.parameters.items[0]->text = u"1 Caf\u00e9 \u20ac";
  char text[32] = {};
  storage_.ReadParameterText(1, text, sizeof text);
  EXPECT_STREQ(text, "1 Caf\xE9 \x80");
  // A hex escape runs on as long as hex digits follow; here it ends because "t" is not one. A
  // letter from a to f in that place would be taken into the escape.
  storage_.WriteParameterText(1, "1 \xE9t\xE9", 32);
  EXPECT_EQ(first_.parameters.items[0]->text, u"1 \u00e9t\u00e9");
  storage_.WriteObjectText(1, "L\x80mpe", 32);
  EXPECT_EQ(first_.objects.items[0]->text, u"L\u20acmpe");
  // A null text reads as "EMPTY".
  first_.parameters.items[0]->nullText = true;
  storage_.ReadParameterText(1, text, sizeof text);
  EXPECT_STREQ(text, "EMPTY");
}

TEST_F(ComEtsDeviceTest, FlagsAreWrittenAsOneOrZeroInOrderAndReadWithThePriority) {
  take();
  // 0xB7 is 1011 0111, with only bits 3 and 6 clear, and read and transmit are the two flags
  // expected as 0. The five lines also show that no priority is written.
  storage_.WriteObjectFlags(1, 0xB7);
  EXPECT_EQ(take(), (std::vector<std::string>{"O1 communication 1", "O1 read 0", "O1 write 1",
                                              "O1 transmit 0", "O1 update 1"}));
  Object& o = *first_.objects.items[0];
  o.communication = o.read = o.write = o.transmit = true;
  o.priority = 0;
  EXPECT_EQ(storage_.ReadObjectFlags(1), 0x5F);
  // The flags stay on, yet the expected answer falls to 1 once the sub-object is refused. That
  // differs from the 0 expected when there is no IDevice.
  o.hasSub = false;
  EXPECT_EQ(storage_.ReadObjectFlags(1), 1);
  host_.ReleaseItem();
  EXPECT_EQ(log_.live, 0);
}

TEST_F(ComEtsDeviceTest, ProjectionNamesAndSwitchesThroughTheHost) {
  // An image with every slot empty but the scene entry: on(481) and the name "Scene".
  std::string text(16384, ' ');
  // Puts "ff" at the start of every 146-character record, at offsets 0, 146 and so on up to 11534.
  for (std::size_t k = 0; k < 80; ++k) text.replace(2 * k * 73, 2, "ff");
  // Cuts the image into eight pieces of 2048 characters. Records cross the cuts: the one at 2044
  // runs on into the second piece, so the text is built whole first. The slot is looked up by
  // block id instead of assuming that both follow the same order.
  for (std::size_t b = 0; b < 8; ++b) {
    const uint16_t id = plugin::kImageBlockIds[b];
    std::memcpy(store_->slots[static_cast<std::size_t>(piping::BlockSlotOfId(id))].data(),
                text.data() + b * 2048, 2048);
  }
  store_->ImageBlocksWritten = store_->BlocksWritten = true;
  take();
  storage_.Projection();
  const auto lines = take();
  // Looks for single lines anywhere in the log, so the order and the other calls made by
  // Projection are not checked.
  auto has = [&](const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  };
  EXPECT_TRUE(has("P2 value I1 1")) << lines.size();
  EXPECT_TRUE(has("O1 text Scene"));
  EXPECT_TRUE(has("P1 value I4 0"));  // key 1: slot 0 is empty
  EXPECT_EQ(clock_.nowMs(), 7);       // the waits between the eight stores, on the given clock
  host_.ReleaseItem();
  EXPECT_EQ(log_.live, 0);
}

TEST_F(ComEtsDeviceTest, TestBlobGoesAsA513ByteArrayAndTheBoxIsTaskModalInfo) {
  // Nothing is stored yet, so the fake answers VT_NULL, and the trace about new data is expected.
  storage_.ReadTestBlob();
  EXPECT_EQ(traces_.back(), (std::pair<int, std::string>{4, "Created new BLOB data"}));
  storage_.WriteTestBlob();
  const auto lines = take();
  // Stops the test on a wrong count, since the next checks index the lines.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "read BlobTest");
  EXPECT_EQ(lines[1], "write BlobTest vt " + std::to_string(VT_ARRAY | VT_UI1) + " count 513");
  EXPECT_EQ(lines[2], "box INFO Conseguido\n\n " +
                          std::to_string(platform::win::MB_OK | platform::win::MB_TASKMODAL));
  // Now reads back what WriteTestBlob stored in the fake.
  storage_.ReadTestBlob();
  EXPECT_EQ(storage_.testBlob()[0], 0x7B);
  // Without the plugin object's IDeviceExtData the blob operations make no host call.
  withExtData_ = false;
  // Drops the line left by the read above, so the final check sees only the calls without extra
  // data. Message boxes are logged too, so an empty log also means that none was shown.
  take();
  storage_.WriteTestBlob();
  storage_.ReadTestBlob();
  EXPECT_TRUE(take().empty());
}

}  // namespace
