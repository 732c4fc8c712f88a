// libVandrel.so as a host sees it: registered into a registry file of its own, created through its
// registry entry, given fake devices and a fake trace, and run with a fake program start or a
// small tool script. The dialog's loop runs on a FakeClock; the tool's side of the channel acts
// from callbacks of that clock, on the same thread.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeComHost.h"
#include "platform/channel/UnixSocketChannel.h"
#include "platform/clock/Clock.h"
#include "platform/com/Com.h"
#include "platform/com/Registry.h"
#include "platform/win/Win.h"
#include "plugin/host/HostInterfaces.h"
#include "plugin/host/ShellInterfaces.h"

namespace {

using namespace platform::win;
using platform::com::Registry;

// The same class id is spelled out again in kClassKey and in the expected registry table; the
// spellings must agree.
constexpr CLSID kMyDeviceUi = platform::com::GuidOf("{D27F2566-4317-4d8c-AE19-09B3921B4999}");
constexpr CLSID kMyDevicePage = platform::com::GuidOf("{60BBB0EC-18EA-46ED-953A-7A0DB26082CE}");
constexpr const char* kClassKey = "CLSID\\{D27F2566-4317-4d8c-AE19-09B3921B4999}";
constexpr const char* kLibKey = "TypeLib\\{92BDE3DE-08D2-413C-A541-055169486BD5}";

// mkdtemp replaces the X characters in tmpl and returns a pointer into that local array, so the
// result is copied into a string before the array goes. A failure gives an empty string, which
// SetUp checks for before it builds paths from it.
std::string MakeTempDir() {
  char tmpl[] = "/tmp/vandrel-test-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "";
}

// Resolves links and relative parts, since the registration stores the module's resolved path. If
// the path cannot be resolved it is returned unchanged. The buffer has the size of PATH_MAX on
// Linux, which realpath requires.
std::string RealPath(const std::string& path) {
  char buf[4096];
  return realpath(path.c_str(), buf) ? buf : path;
}

// Loads and registers the module for each test inside a temporary folder, and replaces the host's
// trace, the clock of the message loop, the program start and the message box. A test then creates
// the object, schedules actions with at() and calls RunUi, which runs them from within its loop.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    // The three variables must be set before the module is loaded and registered. Otherwise the
    // registration would go to some other registry file, and channel and tool would be looked for
    // outside the temporary folder.
    setenv("COM_REGISTRY", (dir_ + "/registry").c_str(), 1);
    setenv("OSMER_PIPE", (dir_ + "/pipe/piping").c_str(), 1);
    setenv("COMMONPROGRAMFILES", (dir_ + "/common").c_str(), 1);
    std::string error;
    module_ = platform::com::LoadModule(VANDREL_MODULE, &error);
    ASSERT_TRUE(module_.has_value()) << error;
    ASSERT_EQ(entry("DllRegisterServer")(), S_OK);
    // Makes the fake trace available under the host's class id. It has to be in place before a
    // test creates the object, which gets its trace at that moment.
    traceCookie_ = platform::com::RegisterClassObject(CLSID_HostTrace, &traceFactory_);
    SetMessageLoopClock(&clock_);
    // Records the path and starts nothing. The pid of 0 stands for "no process to watch"; the
    // returned number is what StartResultTest varies.
    SetProgramStarter([this](const char* path, int, pid_t* pid) {
      started_.push_back(path);
      *pid = 0;
      return startResult_;
    });
    SetMessageBoxPresenter([this](HWND, const char* text, const char* caption, UINT type) {
      // Flattens a box to "caption|text", with "|task" added if it was task modal, so that one
      // string comparison covers all three.
      boxes_.push_back(std::string(caption) + "|" + text + ((type & MB_TASKMODAL) ? "|task" : ""));
      return IDOK;
    });
    host_ = CreateWindow(0, nullptr, nullptr);
  }
  // The hooks capture this test or point to its members, so they are taken out before the object
  // is destroyed; a later call would otherwise reach a dead test.
  void TearDown() override {
    DestroyWindow(host_);
    SetMessageBoxPresenter(nullptr);
    SetProgramStarter(nullptr);
    SetMessageLoopClock(nullptr);
    platform::com::RevokeClassObject(traceCookie_);
    // With an error code, remove_all reports a failure instead of throwing, so a leftover file
    // cannot turn into a failed test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Takes a symbol name and returns a pointer to a function without parameters that gives an
  // HRESULT, which is why the calls read entry("...")().
  HRESULT (*entry(const char* name))() {
    return reinterpret_cast<HRESULT (*)()>(module_->symbol(name));
  }
  // Loads the file again on every call. The result is a snapshot: changes made to it reach the
  // module only after Save, and what the module writes later shows only in a fresh load.
  std::optional<Registry> registry() { return Registry::Load(dir_ + "/registry", nullptr); }
  // The caller owns the one reference returned and must release it. If the creation fails, the
  // test is marked as failed but goes on with a null pointer.
  DeviceUi* create() {
    DeviceUi* ui = nullptr;
    EXPECT_EQ(platform::com::CreateInstance(kMyDeviceUi, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_DeviceUi, reinterpret_cast<void**>(&ui)),
              S_OK);
    return ui;
  }
  // A DeviceUi holding the one device; the device list is set.
  DeviceUi* createWithDevice() {
    DeviceUi* ui = create();
    IUnknown* devices[] = {static_cast<IDevice*>(&device_)};
    EXPECT_EQ(ui->SetDevices(1, devices), S_OK);
    return ui;
  }
  // The time is absolute on clock_, not relative to now. A test that calls RunUi more than once
  // has to add the current time itself.
  void at(int64_t ms, std::function<void()> action) { clock_.scheduleAt(ms, std::move(action)); }
  // Ends the dialog as its cancel button would. It looks for the dialog when the time comes, and
  // does nothing if none is open any more.
  void cancelAt(int64_t ms) {
    at(ms, [] {
      if (HWND d = ActiveModalDialog()) SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
  }
  std::vector<std::string> traceAt(int level) const {
    std::vector<std::string> out;
    for (const auto& l : trace_.lines)
      if (l.level == level) out.push_back(l.text);
    return out;
  }

  std::string dir_;
  std::optional<platform::com::LoadedModule> module_;
  fakes::FakeTrace trace_;
  fakes::FakeTraceFactory traceFactory_{trace_};
  uint32_t traceCookie_ = 0;
  platform::FakeClock clock_;
  // Counts as a successful start; StartResultTest shows that 31 is the lowest value that does.
  uint32_t startResult_ = 33;
  std::vector<std::string> started_;
  std::vector<std::string> boxes_;
  fakes::FakeDevice device_;
  HWND host_ = nullptr;
};

// --- Registration -----------------------------------------------------------------------------

TEST_F(ModuleTest, RegisterWritesEveryEntryOfTheClass) {
  auto reg = registry();
  ASSERT_TRUE(reg.has_value());
  const std::string clsid = "{D27F2566-4317-4d8c-AE19-09B3921B4999}";
  struct Entry {
    std::string key, name, data;
  };
  const std::string cls = kClassKey;
  // An empty name means the default value of the key. The server path is compared in its resolved
  // form, as the module writes it.
  const std::vector<Entry> table = {
      {"Vandrel.MyDeviceUi.1", "", "MyDeviceUi Class"},
      {"Vandrel.MyDeviceUi.1\\CLSID", "", clsid},
      {"Vandrel.MyDeviceUi", "", "MyDeviceUi Class"},
      {"Vandrel.MyDeviceUi\\CLSID", "", clsid},
      {"Vandrel.MyDeviceUi\\CurVer", "", "Vandrel.MyDeviceUi.1"},
      {cls, "", "MyDeviceUi Class"},
      {cls + "\\ProgID", "", "Vandrel.MyDeviceUi.1"},
      {cls + "\\VersionIndependentProgID", "", "Vandrel.MyDeviceUi"},
      {cls + "\\InprocServer32", "", RealPath(VANDREL_MODULE)},
      {cls + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {cls + "\\TypeLib", "", "{92BDE3DE-08D2-413C-A541-055169486BD5}"},
      {std::string(kLibKey) + "\\1.0", "", "Vandrel 1.0 Type Library"},
      {std::string(kLibKey) + "\\1.0", "Name", "VANDRELLib"},
      {std::string(kLibKey) + "\\1.0\\CoClass\\" + clsid, "", "MyDeviceUi Class"},
      {std::string(kLibKey) + "\\1.0\\CoClass\\{60BBB0EC-18EA-46ED-953A-7A0DB26082CE}", "",
       "MyDevicePage Class"},
  };
  for (const auto& e : table)
    EXPECT_EQ(reg->value(e.key, e.name), e.data) << e.key << " " << e.name;
}

// A foreign class is added first to show that unregistering removes the plugin's own keys and no
// neighbours. The CLSID key is shared by all classes, so it has to stay.
TEST_F(ModuleTest, UnregisterRemovesClassAndProgIdsButKeepsTheClsidKey) {
  auto reg = registry();
  reg->setValue("CLSID\\{00000000-1111-2222-3333-444444444444}", "", "someone else");
  ASSERT_TRUE(reg->Save(dir_ + "/registry", nullptr));
  ASSERT_EQ(entry("DllUnregisterServer")(), S_OK);
  // The entry point changed the file, not the snapshot above, so the file must be loaded again.
  reg = registry();
  ASSERT_TRUE(reg.has_value());
  EXPECT_FALSE(reg->hasKey(kClassKey));
  EXPECT_FALSE(reg->hasKey("Vandrel.MyDeviceUi.1"));
  EXPECT_FALSE(reg->hasKey("Vandrel.MyDeviceUi"));
  EXPECT_FALSE(reg->hasKey(kLibKey));
  EXPECT_TRUE(reg->hasKey("CLSID"));
  EXPECT_EQ(reg->value("CLSID\\{00000000-1111-2222-3333-444444444444}"), "someone else");

  void* out = nullptr;
  EXPECT_EQ(
      platform::com::CreateInstance(kMyDeviceUi, nullptr, CLSCTX_INPROC_SERVER, IID_DeviceUi, &out),
      REGDB_E_CLASSNOTREG);
  ASSERT_EQ(entry("DllRegisterServer")(), S_OK);  // and back, replacing nothing twice
  EXPECT_EQ(registry()->value(std::string(kClassKey) + "\\ProgID"), "Vandrel.MyDeviceUi.1");
}

// Without a foreign class the CLSID key ends up with no subkeys, and it must still not be removed.
TEST_F(ModuleTest, UnregisteringTheOnlyClassStillKeepsTheEmptyClsidKey) {
  ASSERT_EQ(entry("DllUnregisterServer")(), S_OK);
  auto reg = registry();
  ASSERT_TRUE(reg.has_value());
  EXPECT_TRUE(reg->hasKey("CLSID"));
  // rfind with position 0 tests for a prefix. The bare key "CLSID" passes because the prefix
  // includes the backslash.
  for (const std::string& key : reg->keys())
    EXPECT_FALSE(key.rfind("CLSID\\", 0) == 0 || key.rfind("Vandrel", 0) == 0) << key;
}

// The file opens with something like an entry for this very class, followed by binary data. It
// must be rejected as a whole: the creation finds no class, and both entry points fail without
// writing.
TEST_F(ModuleTest, RegistryFileWithGarbageIsNeitherUsedNorOverwritten) {
  std::string garbage = "V\tCLSID\\{D27F2566-4317-4d8c-AE19-09B3921B4999}\\InprocServer32\t\t";
  // 131 is odd, so the 512 steps run through all 256 byte values exactly twice, including zero
  // bytes, tabs and line ends.
  for (int i = 0; i < 512; ++i) garbage.push_back(static_cast<char>(i * 131 + 7));
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the module reads it.
  std::ofstream(dir_ + "/registry", std::ios::binary | std::ios::trunc) << garbage;
  void* out = nullptr;
  EXPECT_EQ(
      platform::com::CreateInstance(kMyDeviceUi, nullptr, CLSCTX_INPROC_SERVER, IID_DeviceUi, &out),
      REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(entry("DllRegisterServer")(), SELFREG_E_CLASS);
  EXPECT_EQ(entry("DllUnregisterServer")(), SELFREG_E_CLASS);
  std::ifstream in(dir_ + "/registry", std::ios::binary);
  // The extra parentheses around the first iterator keep the compiler from reading this line as a
  // function declaration.
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, garbage);  // somebody's file, left as it was
}

// --- The object ---------------------------------------------------------------------------------

TEST_F(ModuleTest, AnswersItsInterfacesInOrderAndNamesTheTrace) {
  EXPECT_EQ(entry("DllCanUnloadNow")(), S_OK);
  DeviceUi* ui = create();
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(trace_.name, "Vandrel.MyDeviceUi.1");
  // S_FALSE means that the module is still in use: the living object holds it until its last
  // Release below.
  EXPECT_EQ(entry("DllCanUnloadNow")(), S_FALSE);

  const IID order[] = {IID_IContextMenu, IID_ISpecifyPropertyPages, IID_DeviceUi,
                       IID_ISupportErrorInfo};
  void* identity = nullptr;
  ASSERT_EQ(ui->QueryInterface(IID_IUnknown, &identity), S_OK);
  std::vector<uintptr_t> at;
  for (const IID& iid : order) {
    void* p = nullptr;
    ASSERT_EQ(ui->QueryInterface(iid, &p), S_OK);
    // Only the address is kept for the comparison, and the reference goes back at once, so the
    // final ui->Release can really end the object.
    at.push_back(reinterpret_cast<uintptr_t>(p));
    static_cast<IUnknown*>(p)->Release();
  }
  // IUnknown is the first entry, and the entries come in the order of the interface map.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(identity), at[0]);
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]);
  static_cast<IUnknown*>(identity)->Release();
  // Starts as a non-null value, so that the null below shows QueryInterface clearing the pointer
  // on refusal.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(ui->QueryInterface(IID_IDevice, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  ui->Release();
  EXPECT_EQ(entry("DllCanUnloadNow")(), S_OK);
  EXPECT_EQ(trace_.refs, 1u);  // the trace object and its naming interface are given back
}

// An outer object for aggregation. It lives on the stack, so Release just counts and does not
// delete; the count starts at 1 for the test's own reference.
class RecordingOuter final : public IUnknown {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

// COM lets an aggregated object be created only through IID_IUnknown, so the first attempt, which
// asks for IID_DeviceUi, is refused. The inner IUnknown keeps a count of its own, while references
// to its other interfaces are counted on the outer object.
TEST_F(ModuleTest, AggregatedObjectDelegatesToItsOuterObject) {
  RecordingOuter outer;
  void* p = nullptr;
  EXPECT_EQ(
      platform::com::CreateInstance(kMyDeviceUi, &outer, CLSCTX_INPROC_SERVER, IID_DeviceUi, &p),
      CLASS_E_NOAGGREGATION);
  IUnknown* inner = nullptr;
  ASSERT_EQ(platform::com::CreateInstance(kMyDeviceUi, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                          reinterpret_cast<void**>(&inner)),
            S_OK);
  DeviceUi* ui = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_DeviceUi, reinterpret_cast<void**>(&ui)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // the interface's count is the outer object's
  ui->Release();
  EXPECT_EQ(outer.refs, 1u);
  EXPECT_EQ(entry("DllCanUnloadNow")(), S_FALSE);
  // This releases the inner count, not the outer one, and so ends the object; the module can be
  // unloaded afterwards.
  inner->Release();
  EXPECT_EQ(entry("DllCanUnloadNow")(), S_OK);
}

// Keeps each inserted item as "position:id:text".
class FakeMenu final : public HostMenu {
 public:
  bool InsertItem(uint32_t position, uint32_t id, const char* text) override {
    items.push_back(std::to_string(position) + ":" + std::to_string(id) + ":" + text);
    return true;
  }
  std::vector<std::string> items;
};

TEST_F(ModuleTest, ContextMenuInsertsTwoItemsAndAnswersItsCommands) {
  DeviceUi* ui = create();
  IContextMenu* menu = nullptr;
  ASSERT_EQ(ui->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
  FakeMenu hostMenu;
  // With position 3 and first id 100 the items land at 3 and 4 with ids 100 and 101. The answer is
  // E_NOTIMPL even though both have been inserted.
  EXPECT_EQ(menu->QueryContextMenu(&hostMenu, 3, 100, 200, 0), E_NOTIMPL);
  EXPECT_EQ(hostMenu.items,
            (std::vector<std::string>{"3:100:Plugin - Do this", "4:101:Plugin - Do that"}));

  struct Case {
    const char* verb;
    HRESULT result;
    const char* box;
  };
  // The number in a verb is the offset from the first id: 0 is "Do this" and 1 is "Do that".
  // Offset 2 and a verb given as text are refused without a box, which the null stands for.
  const Case cases[] = {{MakeIntVerb(0), S_OK, "Plugin|I did it!|task"},
                        {MakeIntVerb(1), E_FAIL, "Plugin|I give up!|task"},
                        {MakeIntVerb(2), E_NOTIMPL, nullptr},
                        {"properties", E_NOTIMPL, nullptr}};
  for (const Case& c : cases) {
    boxes_.clear();
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.lpVerb = c.verb;
    EXPECT_EQ(menu->InvokeCommand(&info), c.result);
    if (c.box)
      EXPECT_EQ(boxes_, std::vector<std::string>{c.box});
    else
      EXPECT_TRUE(boxes_.empty());
  }
  char name[16];
  EXPECT_EQ(menu->GetCommandString(0, 0, nullptr, name, sizeof name), E_NOTIMPL);
  menu->Release();
  ui->Release();
}

TEST_F(ModuleTest, PropertyPagesNameMyDevicePageAndErrorInfoIsNotSupported) {
  DeviceUi* ui = create();
  ISpecifyPropertyPages* pages = nullptr;
  ASSERT_EQ(ui->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
  CAUUID list{};
  ASSERT_EQ(pages->GetPages(&list), S_OK);
  ASSERT_EQ(list.cElems, 1u);
  EXPECT_TRUE(list.pElems[0] == kMyDevicePage);
  // The page list was allocated by the object, but it belongs to the caller, who frees it with
  // CoTaskMemFree.
  CoTaskMemFree(list.pElems);
  pages->Release();
  ISupportErrorInfo* errors = nullptr;
  ASSERT_EQ(ui->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_DeviceUi), S_FALSE);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IContextMenu), S_FALSE);
  errors->Release();
  ui->Release();
}

// --- SetDevices ---------------------------------------------------------------------------------

TEST_F(ModuleTest, SetDevicesWithNullIsAPointerError) {
  DeviceUi* ui = create();
  EXPECT_EQ(ui->SetDevices(1, nullptr), E_POINTER);
  ui->Release();
}

// Two devices are refused with E_FAIL, yet both are held, as the counts of 2 show, and neither is
// asked for IDevice. RunUi still opens the dialog and starts the tool. The references go back when
// the object is released.
TEST_F(ModuleTest, TwoDevicesAreKeptWithoutIDeviceAndTheDialogStillRuns) {
  fakes::FakeDevice second;
  DeviceUi* ui = create();
  IUnknown* devices[] = {static_cast<IDevice*>(&device_), static_cast<IDevice*>(&second)};
  EXPECT_EQ(ui->SetDevices(2, devices), E_FAIL);
  EXPECT_EQ(device_.refs, 2u);
  EXPECT_EQ(second.refs, 2u);
  EXPECT_EQ(device_.deviceQueries, 0);
  cancelAt(50);
  EXPECT_EQ(ui->RunUi(host_), S_FALSE);
  EXPECT_EQ(started_.size(), 1u);
  ui->Release();
  EXPECT_EQ(device_.refs, 1u);
  EXPECT_EQ(second.refs, 1u);
}

// A refused IDevice does not make SetDevices fail; it leaves one trace line at level 2 that
// carries the code returned by the device.
TEST_F(ModuleTest, DeviceWithoutIDeviceIsTracedWithTheHostsCode) {
  device_.hasDevice = false;
  device_.refusal = E_UNEXPECTED;  // 0x8000FFFF: the hex letters must come out upper case
  DeviceUi* ui = create();
  IUnknown* devices[] = {static_cast<IDevice*>(&device_)};
  EXPECT_EQ(ui->SetDevices(1, devices), S_OK);
  EXPECT_EQ(traceAt(2), std::vector<std::string>{"Failed to get IDevice interface [8000FFFF]"});
  ui->Release();
}

TEST_F(ModuleTest, DeviceWithoutExtDataIsTraced) {
  device_.hasExtData = false;
  DeviceUi* ui = createWithDevice();
  // 80004002 is E_NOINTERFACE, the usual answer for an interface an object does not have.
  EXPECT_EQ(traceAt(2),
            std::vector<std::string>{"Failed to get IDeviceExtData interface [80004002]"});
  ui->Release();
  EXPECT_EQ(device_.refs, 1u);  // list, IDevice and IDeviceExtData all released
}

// --- RunUi ---------------------------------------------------------------------------------------

TEST_F(ModuleTest, StartsTheToolFromTheBaggageFolder) {
  DeviceUi* ui = createWithDevice();
  cancelAt(30);
  EXPECT_EQ(ui->RunUi(host_), S_FALSE);
  // The folder is built from COMMONPROGRAMFILES, which SetUp points into the temporary folder.
  EXPECT_EQ(started_, std::vector<std::string>{dir_ + "/common/EIBA sc/Baggage/" +
                                               OSMER_TOOL_FOLDER + "/Osmer"});
  ui->Release();
}

// A value returned by the program start, what RunUi must give for it, and whether the dialog is
// still open at 100 ms.
struct StartCase {
  uint32_t result;
  HRESULT runUi;
  bool stillRunningAt100;
};

class StartResultTest : public ModuleTest, public ::testing::WithParamInterface<StartCase> {};

// With 31 the dialog is found at 100 and ended by the cancel at 200, giving S_FALSE. With 30 or 2
// RunUi comes back with S_OK before that, and running keeps its initial false.
TEST_P(StartResultTest, ThirtyOneCountsAsStartedThirtyEndsTheDialog) {
  startResult_ = GetParam().result;
  DeviceUi* ui = createWithDevice();
  bool running = false;
  at(100, [&] { running = ActiveModalDialog() != nullptr; });
  cancelAt(200);
  EXPECT_EQ(ui->RunUi(host_), GetParam().runUi);
  EXPECT_EQ(running, GetParam().stillRunningAt100);
  ui->Release();
}

INSTANTIATE_TEST_SUITE_P(Results, StartResultTest,
                         ::testing::Values(StartCase{31, S_FALSE, true}, StartCase{30, S_OK, false},
                                           StartCase{2, S_OK, false}));

TEST_F(ModuleTest, RunUiFailsAtOnceWhenTheChannelCannotBeCreated) {
  // A plain file now sits where the channel's folder would have to be, so the socket cannot be
  // created below it.
  std::ofstream(dir_ + "/file") << "in the way";
  setenv("OSMER_PIPE", (dir_ + "/file/piping").c_str(), 1);
  DeviceUi* ui = createWithDevice();
  EXPECT_EQ(ui->RunUi(host_), E_FAIL);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(device_.parameterFetches, 0);  // no blocks loaded either
  EXPECT_EQ(traceAt(2).size(), 1u);
  ui->Release();
}

// The checks are made inside the program start, the one moment at which the order can be seen. A
// tool started too early could find no channel to open, or blocks not yet loaded.
TEST_F(ModuleTest, ToolIsStartedOnlyOnceTheChannelIsThereAndTheBlocksAreLoaded) {
  bool channelThere = false;
  // Starts at -1 so that a start that did not happen differs from one that came before any
  // parameters were fetched.
  int fetchesAtStart = -1;
  SetProgramStarter([&](const char* path, int, pid_t* pid) {
    started_.push_back(path);
    struct stat st {};
    channelThere = stat(platform::DefaultChannelPath().c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    fetchesAtStart = device_.parameterFetches;
    *pid = 0;
    return 33u;
  });
  DeviceUi* ui = createWithDevice();
  cancelAt(30);
  EXPECT_EQ(ui->RunUi(host_), S_FALSE);
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_TRUE(channelThere);
  EXPECT_GT(fetchesAtStart, 0);  // the sixteen blocks were read from the project first
  ui->Release();
}

TEST_F(ModuleTest, RunUiFailsWhenTheDialogCannotBeCreated) {
  DeviceUi* ui = createWithDevice();
  EXPECT_EQ(ui->RunUi(nullptr), E_FAIL);  // a child dialog needs its parent
  EXPECT_TRUE(started_.empty());
  ui->Release();
}

// Asks for the dialog to be shown at three different times. It must already be hidden again when
// ShowWindow returns, so the user does not see it even after a repeated request.
TEST_F(ModuleTest, DialogIsHiddenOnEveryShowRequest) {
  DeviceUi* ui = createWithDevice();
  std::vector<bool> visible;
  for (int64_t t : {15, 25, 35}) {
    at(t, [&] {
      HWND d = ActiveModalDialog();
      ShowWindow(d, SW_SHOW);
      visible.push_back(IsWindowVisible(d));
    });
  }
  cancelAt(50);
  EXPECT_EQ(ui->RunUi(host_), S_FALSE);
  EXPECT_EQ(visible, (std::vector<bool>{false, false, false}));
  ui->Release();
}

// The OK at 15 must leave the dialog open, as the check at 25 confirms. A final clock of 40 shows
// that the cancel ended the run and did so without further delay.
TEST_F(ModuleTest, OkCommandDoesNothingAndCancelEndsWithCodeTwo) {
  DeviceUi* ui = createWithDevice();
  bool runningAfterOk = false;
  at(15, [] { SendMessage(ActiveModalDialog(), WM_COMMAND, IDOK, 0); });
  at(25, [&] { runningAfterOk = ActiveModalDialog() != nullptr; });
  cancelAt(40);
  EXPECT_EQ(ui->RunUi(host_), S_FALSE);
  EXPECT_TRUE(runningAfterOk);
  EXPECT_EQ(clock_.nowMs(), 40);
  ui->Release();
}

// Plays the tool's side from clock callbacks: it connects at 20, reads the answer at 80 and then
// sends the finish. The gap gives the dialog's loop time to handle the request, as everything runs
// on one thread.
TEST_F(ModuleTest, FinishEndsWithSuccessAfterConnectIsAnswered) {
  DeviceUi* ui = createWithDevice();
  std::unique_ptr<platform::UnixSocketClient> tool;
  // The filling differs from the values expected below, so a byte that was not received would be
  // noticed.
  std::vector<uint8_t> answer(30, 0xAA);
  ssize_t got = 0;
  at(20, [&] {
    std::string error;
    tool = platform::UnixSocketClient::open(platform::DefaultChannelPath(), &error);
    ASSERT_TRUE(tool) << error;
    // The nines show which request bytes come back: byte 1 is still 9 in the answer, while byte 4
    // has been replaced by the connect result.
    uint8_t connect[30] = {2, 9, 9, 9, 9, 9};
    tool->write(connect, sizeof connect);
  });
  at(80, [&] {
    got = tool->read(answer.data(), answer.size());
    uint8_t finish[30] = {8};
    tool->write(finish, sizeof finish);
  });
  EXPECT_EQ(ui->RunUi(host_), S_OK);
  EXPECT_EQ(got, 30);
  EXPECT_EQ(answer[0], 1);
  EXPECT_EQ(answer[1], 9);
  EXPECT_EQ(answer[4], 1);  // this host window gives no connection procedure
  ui->Release();
  EXPECT_EQ(device_.refs, 1u);  // nothing of the plugin holds the device after the run
}

// The module keeps the host's connection object for as long as it stays loaded: it must outlive
// every test of this process.
fakes::FakeConnection& KeptConnection() {
  // Allocated once and deliberately not deleted, so that no destructor runs at process exit while
  // the module may still hold the pointer.
  static auto* connection = new fakes::FakeConnection;
  return *connection;
}

// Has the signature the plugin expects of the host's connection procedure and stores the object at
// once, with a reference added for the receiver.
HRESULT GiveKeptConnection(IDevice*, int32_t, int32_t, int32_t, const IID*, void** out) {
  KeptConnection().AddRef();
  *out = static_cast<DeviceConnection*>(&KeptConnection());
  return S_OK;
}

// The close message and the end through Finish both close the channel and the open live
// connection, once; a close ends the run like a cancel.
TEST_F(ModuleTest, CloseAndTheEndOfTheDialogCloseTheChannelAndTheOpenConnection) {
  const UINT appProc = RegisterWindowMessage("ETS3:GETAPPPROC");
  HWND host = CreateWindow(0, nullptr, [appProc](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    return m == appProc ? reinterpret_cast<LRESULT>(&GiveKeptConnection) : 0;
  });
  struct Case {
    const char* end;
    HRESULT result;
  };
  for (const Case& c : {Case{"close", S_FALSE}, Case{"finish", S_OK}}) {
    SCOPED_TRACE(c.end);
    // The connection is shared by both passes and by the module, so its record is emptied to make
    // the counts of 1 below hold for this pass alone.
    KeptConnection().calls.clear();
    DeviceUi* ui = createWithDevice();
    std::unique_ptr<platform::UnixSocketClient> tool;
    uint8_t answer[30] = {};
    // The clock runs on from the first pass into the second, so the times are set relative to its
    // current value.
    const int64_t t = clock_.nowMs();
    at(t + 20, [&] {
      tool = platform::UnixSocketClient::open(platform::DefaultChannelPath(), nullptr);
      ASSERT_TRUE(tool);
      uint8_t connect[30] = {2};
      tool->write(connect, sizeof connect);
    });
    at(t + 80, [&] {
      ASSERT_EQ(tool->read(answer, sizeof answer), 30);
      // WM_CLOSE goes to the dialog itself, whereas the finish travels through the channel as the
      // tool would send it.
      if (std::string(c.end) == "close") {
        SendMessage(ActiveModalDialog(), WM_CLOSE, 0, 0);
      } else {
        uint8_t finish[30] = {8};
        tool->write(finish, sizeof finish);
      }
    });
    EXPECT_EQ(ui->RunUi(host), c.result);
    EXPECT_EQ(answer[4], 0);  // connected
    EXPECT_EQ(KeptConnection().count("open"), 1);
    EXPECT_EQ(KeptConnection().count("close"), 1);
    ASSERT_TRUE(tool);
    uint8_t after[30];
    // A closed channel gives 0 for the end of the stream or a negative value for an error; either
    // is accepted.
    EXPECT_LT(tool->read(after, sizeof after), 1);  // the channel is closed
    ui->Release();
  }
  DestroyWindow(host);
}

// No finish is sent and no cancel is scheduled, so the run can end only because the plugin notices
// the closed channel. The lower bound of 60 shows that it did not end before that.
TEST_F(ModuleTest, ToolClosingItsChannelWithoutFinishEndsLikeCancel) {
  DeviceUi* ui = createWithDevice();
  std::unique_ptr<platform::UnixSocketClient> tool;
  at(20, [&] { tool = platform::UnixSocketClient::open(platform::DefaultChannelPath(), nullptr); });
  at(60, [&] { tool.reset(); });
  EXPECT_EQ(ui->RunUi(host_), S_FALSE);
  EXPECT_GE(clock_.nowMs(), 60);
  ui->Release();
}

// Uses a real process to show that its exit alone ends the run: the script opens no channel, and
// no cancel is scheduled.
TEST_F(ModuleTest, ToolProcessEndingWithoutFinishEndsLikeCancel) {
  SetProgramStarter(nullptr);  // a real start of a tool that ends at once
  const std::string folder = dir_ + "/common/EIBA sc/Baggage/" + OSMER_TOOL_FOLDER;
  // The quotes are needed because the path contains a space.
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  // The stream is closed at the end of the statement. That matters because Linux refuses to
  // execute a file that is still open for writing.
  std::ofstream(folder + "/Osmer") << "#!/bin/sh\nexit 0\n";
  chmod((folder + "/Osmer").c_str(), 0700);
  DeviceUi* ui = createWithDevice();
  EXPECT_EQ(ui->RunUi(host_), S_FALSE);
  ui->Release();
}

// The slash and 255 letters make 256 characters, which is too long. No tool is started, one
// failure is traced, and RunUi returns S_OK as it does after a failed start.
TEST_F(ModuleTest, OverlongCommonProgramFilesIsRefusedAndTraced) {
  setenv("COMMONPROGRAMFILES", ("/" + std::string(255, 'x')).c_str(), 1);
  DeviceUi* ui = createWithDevice();
  EXPECT_EQ(ui->RunUi(host_), S_OK);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(traceAt(2).size(), 1u);
  ui->Release();
}

// The path prefix of 251 characters is accepted, and the start then fails with 2. "Failed to start
// " takes 16 characters, so the message would exceed 267 and is cut to 255 with its beginning
// kept.
TEST_F(ModuleTest, TraceTextsAreCutAt255CharactersAndDisabledLevelsAreDropped) {
  setenv("COMMONPROGRAMFILES", ("/" + std::string(250, 'y')).c_str(), 1);  // 251 characters: fits
  startResult_ = 2;
  DeviceUi* ui = createWithDevice();
  EXPECT_EQ(ui->RunUi(host_), S_OK);
  ASSERT_EQ(started_.size(), 1u);
  const auto failures = traceAt(2);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].size(), 255u);
  EXPECT_EQ(failures[0].rfind("Failed to start /yyy", 0), 0u);
  ui->Release();

  trace_.lines.clear();
  // Failures are traced at level 2. With levels enabled up to 1, the same failing run must leave
  // no line at all.
  trace_.enabledUpTo = 1;
  ui = createWithDevice();
  EXPECT_EQ(ui->RunUi(host_), S_OK);
  EXPECT_TRUE(trace_.lines.empty());
  ui->Release();
}

}  // namespace
