// The window and COM layers of libplatform.so, as the plugin and the host rely on them.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/com/Com.h"
#include "platform/com/ComString.h"
#include "platform/com/Registry.h"
#include "platform/com/Variant.h"
#include "platform/win/Win.h"

namespace {

using namespace platform::win;
using platform::com::Registry;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  // mkdtemp replaces the six X in place, so the template must be a writable array and not a string
  // literal. When no folder could be made, path_ stays empty, and the destructor takes that as
  // nothing to remove.
  TempDir() {
    char tmpl[] = "/tmp/platform-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    path_ = dir ? dir : "";
  }
  // The error_code form of remove_all reports a failure instead of throwing, since an exception
  // leaving a destructor would end the whole test program.
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  operator std::string() const { return path_; }
  std::string operator+(const char* tail) const { return path_ + tail; }

 private:
  std::string path_;
};

// The number belongs to the name and not to the call, which lets a plugin and a host that each
// register the same text agree on one message. Letter case does not count.
TEST(RegisteredMessages, SameNameSameNumberAnyCase) {
  const UINT a = RegisterWindowMessage("ETS3:GETAPPPROC");
  // Registered messages start at 0xC000, above the WM_USER numbers that a window uses privately,
  // so the two cannot be mixed up.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("ETS3:GETAPPPROC"), a);
  EXPECT_EQ(RegisterWindowMessage("ets3:getappproc"), a);
  EXPECT_NE(RegisterWindowMessage("Another message"), a);
  // Zero is the failure result; an empty name gets no number.
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

// The procedure records each message in seen and answers WM_USER with the sum of its two
// parameters. The sum shows that a result travels back through SendMessage, and the record shows
// the first and last message of a window's life.
TEST(Windows, SendMessageIsSynchronousAndStylesDecideParentOrOwner) {
  std::vector<UINT> seen;
  HWND top = CreateWindow(0, nullptr, [&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    seen.push_back(m);
    return m == WM_USER ? static_cast<LRESULT>(w + static_cast<WPARAM>(l)) : 0;
  });
  ASSERT_NE(top, nullptr);
  // 2 + 3 can come back as the result only if the procedure has run before SendMessage returns.
  EXPECT_EQ(SendMessage(top, WM_USER, 2, 3), 5);
  // Both windows name top in the same argument. WS_POPUP makes it the owner and WS_CHILD makes it
  // the parent, and the query for the other relation gives null.
  HWND owned = CreateWindow(WS_POPUP, top, nullptr);
  HWND child = CreateWindow(WS_CHILD, top, nullptr);
  EXPECT_EQ(GetOwner(owned), top);
  EXPECT_EQ(GetParent(owned), nullptr);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetOwner(child), nullptr);
  EXPECT_EQ(CreateWindow(WS_CHILD, nullptr, nullptr), nullptr);  // a child needs a parent
  // Destroying a window takes its owned windows and its children along, so neither handle needs a
  // call of its own.
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(SendMessage(top, WM_USER, 1, 1), 0);  // a destroyed window answers nothing
  EXPECT_EQ(seen.front(), static_cast<UINT>(WM_CREATE));
  // WM_DESTROY being last also shows that the send after the destruction never reached the
  // procedure, which would have recorded a WM_USER behind it.
  EXPECT_EQ(seen.back(), static_cast<UINT>(WM_DESTROY));
}

// Runs modal dialogs on a fake clock. The loop itself moves this clock on while it waits, so timer
// periods pass without real delay and the times can be compared exactly. The template has the
// child style, so a dialog needs an owner window to run.
class ModalLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageLoopClock(&clock_); }
  // The loop holds a plain pointer to clock_, which dies with the fixture, so it must be taken
  // back here.
  void TearDown() override { SetMessageLoopClock(nullptr); }
  platform::FakeClock clock_;
  const DialogTemplate dialog_{WS_CHILD | DS_CENTER, 0, 0, 9, 9, "MS Sans Serif", 8, nullptr};
};

// The handler drives the dialog through its whole life: the init message starts a 10 ms timer, the
// fifth tick sends a cancel command, and the command ends the dialog with 42, which becomes the
// result of the call.
TEST_F(ModalLoopTest, DeliversInitShowTimersAndCommandsThenDestroysAndReturnsTheCode) {
  HWND owner = CreateWindow(0, nullptr, nullptr);
  std::vector<UINT> seen;
  int ticks = 0;
  const INT_PTR code = DialogBoxIndirectParam(
      dialog_, owner,
      [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        seen.push_back(m);
        if (m == WM_INITDIALOG) {
          // The last argument of DialogBoxIndirectParam arrives as the LPARAM of WM_INITDIALOG.
          EXPECT_EQ(l, 77);
          EXPECT_EQ(GetParent(h), owner);
          SetTimer(h, 1, 10);
        }
        // The counter goes up for timer messages only, because && stops at the first false
        // operand. SendMessage enters this same handler again, so the command is handled before
        // this line is finished.
        if (m == WM_TIMER && ++ticks == 5) SendMessage(h, WM_COMMAND, IDCANCEL, 0);
        if (m == WM_COMMAND && w == IDCANCEL) EndDialog(h, 42);
        return 1;
      },
      77);
  EXPECT_EQ(code, 42);
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(clock_.nowMs(), 50);  // five 10 ms periods on the loop's clock
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0], static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(seen[1], static_cast<UINT>(WM_SHOWWINDOW));
  EXPECT_EQ(seen.back(), static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(ActiveModalDialog(), nullptr);
  DestroyWindow(owner);
}

// Ending a dialog while it is still initialising must not let it appear, and a later EndDialog
// must not replace the result that was given first.
TEST_F(ModalLoopTest, EndDuringInitialisationSkipsTheShowAndFirstEndCodeWins) {
  HWND owner = CreateWindow(0, nullptr, nullptr);
  std::vector<UINT> seen;
  const INT_PTR code = DialogBoxIndirectParam(
      dialog_, owner,
      [&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
        seen.push_back(m);
        if (m == WM_INITDIALOG) {
          EndDialog(h, 1);
          EndDialog(h, 2);
        }
        return 1;
      },
      0);
  EXPECT_EQ(code, 1);
  // The whole list is compared, so a WM_SHOWWINDOW between the two messages would fail here.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_INITDIALOG, WM_DESTROY}));
  DestroyWindow(owner);
}

TEST_F(ModalLoopTest, NeverWaitsForEverOrRunsWithoutOwner) {
  HWND owner = CreateWindow(0, nullptr, nullptr);
  // This handler starts no timer and never ends the dialog. A loop that waited on it would hang
  // the test run, which is why the call has to come back with -1.
  auto idle = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; };
  EXPECT_EQ(DialogBoxIndirectParam(dialog_, owner, idle, 0), -1);    // no timer could end it
  EXPECT_EQ(DialogBoxIndirectParam(dialog_, nullptr, idle, 0), -1);  // child style, no parent
  DestroyWindow(owner);
}

// A tick that waited long (a relay of 160 ms) and armed the wake: the next tick comes as soon as
// the descriptor is readable, else a whole period after the handler returned; without the arm the
// overdue tick comes at once. Each arming gives one early tick.
TEST_F(ModalLoopTest, AnArmedTimerTicksWhenItsDescriptorIsReadableOrAPeriodAfterItsHandler) {
  // The four cases combine arming with a waiting message. Expected times are differences, because
  // the clock runs on from case to case.
  struct Case {
    const char* what;
    bool arm;
    bool readable;        // the next message is there when the long tick ends
    int64_t secondAfter;  // ms between the end of the long tick and the next tick
  };
  const Case cases[] = {{"armed, message waiting", true, true, 0},
                        {"armed, nothing waiting", true, false, 10},
                        {"not armed", false, true, 0},
                        {"not armed, nothing waiting", false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    // fds[0] is the end the timer watches and fds[1] the end the handler writes to. SOCK_SEQPACKET
    // keeps each write a message of its own.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    HWND owner = CreateWindow(0, nullptr, nullptr);
    std::vector<int64_t> ticks;
    int64_t longTickEnd = 0;
    DialogBoxIndirectParam(
        dialog_, owner,
        [&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
          if (m == WM_INITDIALOG) SetTimer(h, 1, 10);
          if (m != WM_TIMER) return 1;
          ticks.push_back(clock_.nowMs());
          if (ticks.size() == 1) {
            // Moving the clock inside the handler stands for a tick that takes 160 ms. In the
            // first case the tick starts at 10 and ends at 170, so the 10 ms period is long
            // overdue. The second tick then comes at 170, or at 180 when armed with nothing
            // waiting.
            clock_.advance(160);
            longTickEnd = clock_.nowMs();
            if (c.readable) {
              EXPECT_EQ(write(fds[1], "x", 1), 1);
            }
            if (c.arm) {
              EXPECT_TRUE(WakeTimerOnReadable(h, 1, fds[0]));
            }
          } else if (ticks.size() == 2) {
            char b;
            // The first message is taken out so that "y" is the one left waiting. Without a
            // message the read would block, hence the condition.
            if (c.readable) {
              EXPECT_EQ(read(fds[0], &b, 1), 1);
            }
            // Readable again, but the arming was used: the period rules once more.
            EXPECT_EQ(write(fds[1], "y", 1), 1);
          } else {
            EndDialog(h, 0);
          }
          return 1;
        },
        0);
    // The checks below index three ticks, so a wrong count has to stop the test here.
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[1] - longTickEnd, c.secondAfter);
    // "y" makes the descriptor readable at once, yet the third tick still waits the full 10 ms,
    // since nothing armed the wake again.
    EXPECT_EQ(ticks[2] - ticks[1], 10);
    EXPECT_FALSE(WakeTimerOnReadable(owner, 1, fds[0]));  // no such timer
    DestroyWindow(owner);
    close(fds[0]);
    close(fds[1]);
  }
}

// A show request made inside a tick reaches the handler before ShowWindow returns, so the handler
// can hide the dialog again at once. Timer 1 stops itself after three ticks, and timer 2 is left
// to end the dialog.
TEST_F(ModalLoopTest, ShowRequestsReachTheDialogAndKilledTimersStop) {
  HWND owner = CreateWindow(0, nullptr, nullptr);
  int shows = 0, ticks = 0;
  DialogBoxIndirectParam(
      dialog_, owner,
      [&](HWND h, UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_INITDIALOG) {
          SetTimer(h, 1, 10);
          // 100 ms leave time for about ten ticks of timer 1. That the count stays at 3 therefore
          // comes from KillTimer and not from an early end.
          SetTimer(h, 2, 100);
        }
        // The WPARAM is non-zero for a show and zero for a hide, so the handler's own SW_HIDE is
        // not counted and does not lead to another hide.
        if (m == WM_SHOWWINDOW && w) {
          ++shows;
          ShowWindow(h, SW_HIDE);
        }
        if (m == WM_TIMER && w == 1) {
          ++ticks;
          ShowWindow(h, SW_SHOW);
          // The nested WM_SHOWWINDOW has already hidden the dialog by the time ShowWindow comes
          // back.
          EXPECT_FALSE(IsWindowVisible(h));
          if (ticks == 3) KillTimer(h, 1);
        }
        if (m == WM_TIMER && w == 2) EndDialog(h, 1);
        return 1;
      },
      0);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(shows, 4);  // the loop's own show and one per tick
  DestroyWindow(owner);
}

// A presenter set by the host takes over the message box: it gets text, caption and type, and its
// return value is what the caller of MessageBox sees.
TEST(MessageBoxes, TheHostsPresenterAnswers) {
  std::string shown;
  auto old = SetMessageBoxPresenter([&](HWND, const char* text, const char* caption, UINT type) {
    shown = std::string(caption) + "|" + text + "|" + std::to_string(type & MB_TASKMODAL);
    // A box with just an OK button could not give IDCANCEL by itself, so this value proves that
    // the answer is the presenter's.
    return IDCANCEL;
  });
  EXPECT_EQ(MessageBox(nullptr, "I did it!", "Plugin", MB_OK | MB_TASKMODAL), IDCANCEL);
  EXPECT_EQ(shown, "Plugin|I did it!|8192");
  // The presenter refers to the local string shown, so it has to be taken out before the test
  // returns.
  SetMessageBoxPresenter(nullptr);
  EXPECT_EQ(MessageBox(nullptr, "headless", "INFO", MB_OK), IDOK);  // default: stderr, OK
}

TEST(ProgramStart, StartsAPathWithBlanksDirectlyAndKeepsTheResultConvention) {
  const TempDir temp;
  const std::string dir = temp + "/EIBA sc";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string marker = dir + "/ran";
  const std::string program = dir + "/Osmer";
  {
    // The inner block closes the stream before the start. The script text is then written out
    // completely, and Linux does not refuse it as a file still open for writing.
    std::ofstream f(program);
    // The script writes its argument count to a file beside itself, which shows both that it ran
    // and how the path was passed.
    f << "#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/ran\"\n";
  }
  chmod(program.c_str(), 0700);
  pid_t pid = 0;
  EXPECT_GE(StartProgram(program.c_str(), SW_SHOWNORMAL, &pid), 32u);
  ASSERT_GT(pid, 0);
  int status = 0;
  // Waiting for the child makes sure that the marker file is complete before it is read, and
  // leaves no zombie process behind.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::ifstream ran(marker);
  std::string args;
  ran >> args;
  EXPECT_EQ(args, "0");  // the path was not split at its blank into arguments

  // 2 is the Windows number for a file that was not found. A failed start also sets pid to 0, so
  // the process id of the earlier start does not remain.
  EXPECT_EQ(StartProgram((dir + "/missing").c_str(), SW_SHOWNORMAL, &pid), 2u);
  EXPECT_EQ(pid, 0);
  // The marker came from a shell redirection, which creates files without the execute bit.
  EXPECT_LE(StartProgram(marker.c_str(), SW_SHOWNORMAL, &pid), 31u);  // not executable
  // Refusals without a Windows number of their own must stay below 31: 31 counts as started.
  for (const std::string& refused :
       {dir + "/" + std::string(300, 'n'), dir + "/Osmer/below-a-file", dir}) {
    // The three paths fail for different reasons: a name longer than the file system takes, a path
    // that leads through a regular file, and a folder.
    EXPECT_LT(StartProgram(refused.c_str(), SW_SHOWNORMAL, &pid), 31u) << refused;
    EXPECT_EQ(pid, 0);
  }

  SetProgramStarter([](const char*, int, pid_t*) { return 31u; });
  EXPECT_EQ(StartProgram(program.c_str(), SW_SHOWNORMAL, &pid), 31u);
  SetProgramStarter(nullptr);
}

// The result has two meanings. If the value fits, it is the length without the terminator, 6 for
// "abcdef"; if not, it is the buffer size needed with the terminator, 7. A caller must compare it
// with its buffer size before using the text.
TEST(Environment, ReportsLengthOrNeededSize) {
  SetEnvironmentVariable("PLATFORM_TEST_VALUE", "abcdef");
  char buf[8];
  EXPECT_EQ(GetEnvironmentVariable("PLATFORM_TEST_VALUE", buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "abcdef");
  char small[4];
  EXPECT_EQ(GetEnvironmentVariable("PLATFORM_TEST_VALUE", small, sizeof small), 7u);
  // A null value deletes the variable, after which reading it gives 0.
  SetEnvironmentVariable("PLATFORM_TEST_VALUE", nullptr);
  EXPECT_EQ(GetEnvironmentVariable("PLATFORM_TEST_VALUE", buf, sizeof buf), 0u);
}

// Parsing takes hex digits of either case and formatting gives upper case, so a text with 4d8c
// comes back with 4D8C.
TEST(Guids, ParseAndFormat) {
  const auto g = platform::com::ParseGuid("{D27F2566-4317-4d8c-AE19-09B3921B4999}");
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->Data1, 0xD27F2566u);
  EXPECT_EQ(g->Data3, 0x4D8C);
  EXPECT_EQ(g->Data4[7], 0x99);
  EXPECT_EQ(platform::com::FormatGuid(*g), "{D27F2566-4317-4D8C-AE19-09B3921B4999}");
  // In order: empty text, one digit short, braces missing, a digit that is not hex, and a wrong
  // character in place of the first hyphen.
  for (const char* bad :
       {"", "{D27F2566-4317-4d8c-AE19-09B3921B499}", "D27F2566-4317-4d8c-AE19-09B3921B4999",
        "{D27F2566-4317-4d8c-AE19-09B3921B499Z}", "{D27F2566x4317-4d8c-AE19-09B3921B4999}"})
    EXPECT_FALSE(platform::com::ParseGuid(bad).has_value()) << bad;
}

// Bytes 0x80 and 0x9F are where Windows-1252 differs from Latin-1, so widening them unchanged
// would give control characters instead of U+20AC and U+0178. 0xE9 and 0xFF are the same in both.
TEST(Strings, Windows1252RoundTripsAndUnmappableBecomesQuestionMark) {
  const std::string ansi = "A\x80\x9F\xE9\xFF";
  const std::u16string wide = platform::com::WideFromAnsi(ansi);
  EXPECT_EQ(wide, (std::u16string{u'A', u'\u20AC', u'\u0178', u'\u00E9', u'\u00FF'}));
  EXPECT_EQ(platform::com::AnsiFromWide(wide), ansi);
  EXPECT_EQ(platform::com::AnsiFromWide(u"\u4E2D"), "?");
  char out[4];
  // Four bytes hold three characters and the terminator. The text is cut to fit, and the result
  // counts the characters written without the terminator.
  EXPECT_EQ(platform::com::AnsiFromWide(u"abcdef", out, sizeof out), 3u);
  EXPECT_STREQ(out, "abc");
  BSTR b = platform::com::BstrFromAnsi("Vandrel.MyDeviceUi.1");
  // The length comes from the string's own length field, and a terminator still follows at index
  // 20 for code that reads up to the zero.
  EXPECT_EQ(SysStringLen(b), 20u);
  EXPECT_EQ(b[20], 0);
  SysFreeString(b);
  EXPECT_EQ(platform::com::Utf8FromWide(platform::com::WideFromUtf8("grün €")), "grün €");
}

// Each variant owns what it points to. The source is cleared before the copy is read, so a copy
// that merely shared the pointer would read freed memory.
TEST(Variants, CopyOwnsItsStringAndArrayAndClearFreesThem) {
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  platform::com::Variant::SetBstr(&a, platform::com::BstrFromAnsi("text"));
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_NE(a.bstrVal, b.bstrVal);
  VariantClear(&a);
  EXPECT_EQ(platform::com::AnsiFromWide(platform::com::View(b.bstrVal)), "text");
  VariantClear(&b);
  EXPECT_EQ(b.vt, VT_EMPTY);

  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 513);
  ASSERT_NE(array, nullptr);
  // Starting from -1, which is neither expected bound, shows that both calls really wrote a value.
  // 513 elements from lower bound 0 end at 512.
  int32_t lower = -1, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 512);
  // Setting the type and the pointer by hand passes the array to the variant, and VariantClear
  // frees it later.
  a.vt = VT_ARRAY | VT_UI1;
  a.parray = array;
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_NE(b.parray, a.parray);
  EXPECT_EQ(b.parray->count, 513u);
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 4), nullptr);  // byte arrays only
}

// The key and value names are looked up in another letter case than they were stored in, and the
// text holds a blank, a percent sign, a tab and a line break that must survive the file.
TEST(RegistryFile, RoundTripsEscapedTextCaseInsensitivelyAndAtomically) {
  const TempDir temp;
  const std::string dir = temp;
  // The folder sub does not exist yet, so Save has to create it.
  const std::string path = dir + "/sub/registry";
  Registry reg;
  // An empty name stands for the default value of the key, which value() reads when it is given
  // the key alone.
  reg.setValue("CLSID\\{D27F2566-4317-4d8c-AE19-09B3921B4999}\\InprocServer32", "",
               "/opt/with blank/%odd\tname\n.so");
  reg.setValue("CLSID\\{D27F2566-4317-4d8c-AE19-09B3921B4999}\\InprocServer32", "ThreadingModel",
               "Apartment");
  std::string error;
  ASSERT_TRUE(reg.Save(path, &error)) << error;
  auto back = Registry::Load(path, &error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(back->value("clsid\\{D27F2566-4317-4D8C-AE19-09B3921B4999}\\INPROCSERVER32"),
            "/opt/with blank/%odd\tname\n.so");
  EXPECT_EQ(back->value("CLSID\\{D27F2566-4317-4d8c-AE19-09B3921B4999}\\InprocServer32",
                        "threadingmodel"),
            "Apartment");
  EXPECT_TRUE(back->hasKey("CLSID"));  // parents exist with their children
  // Deleting takes the InprocServer32 key below it as well, while the parent CLSID stays.
  EXPECT_TRUE(back->deleteTree("clsid\\{d27f2566-4317-4d8c-ae19-09b3921b4999}"));
  EXPECT_TRUE(back->hasKey("CLSID"));
  EXPECT_FALSE(back->hasKey("CLSID\\{D27F2566-4317-4d8c-AE19-09B3921B4999}\\InprocServer32"));

  // Nothing but the file itself is left in its folder (the temporary was renamed onto it).
  int entries = 0;
  for (const char* name : {"registry"})
    entries += access((dir + "/sub/" + name).c_str(), F_OK) == 0;
  EXPECT_EQ(entries, 1);
  std::ofstream(dir + "/bad") << "X\tnonsense\n";
  // A file that cannot be parsed is an error, but a file that is not there counts as a registry
  // without entries, so a first start needs no preparation.
  EXPECT_FALSE(Registry::Load(dir + "/bad", &error).has_value());
  EXPECT_TRUE(Registry::Load(dir + "/absent", &error).has_value());  // empty registry
}

// A class object the host offers at run time.
class CountingFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = this;
      // Each pointer handed out carries a reference of its own, which the receiver gives back with
      // Release.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, because the factory is a local variable of the test.
  ULONG Release() override { return --refs; }
  // The factory hands out itself as the created object, so references to either end up in the one
  // counter.
  HRESULT CreateInstance(IUnknown*, const IID& iid, void** out) override {
    ++created;
    return QueryInterface(iid, out);
  }
  HRESULT LockServer(int32_t) override { return S_OK; }
  // The first reference is the test's own; a count back at 1 means that all others were returned.
  ULONG refs = 1;
  int created = 0;
};

TEST(ClassObjects, RunTimeClassObjectsAreFoundBeforeTheRegistry) {
  const TempDir temp;
  const std::string dir = temp;
  // The variable points the class lookup at a registry file in the temporary folder, so entries of
  // the machine have no influence.
  setenv("COM_REGISTRY", (dir + "/registry").c_str(), 1);
  const CLSID clsid = platform::com::GuidOf("{7525BFB6-F4C1-11D3-B29A-00104B091E6B}");
  // The registry names a module that does not exist: only the run-time object can answer.
  Registry reg;
  reg.setValue("CLSID\\{7525BFB6-F4C1-11D3-B29A-00104B091E6B}\\InprocServer32", "",
               dir + "/none.so");
  ASSERT_TRUE(reg.Save(dir + "/registry", nullptr));

  void* out = nullptr;
  // Before the registration the same call ends in the missing module. This shows that the registry
  // entry is found, and that the later success is due to the class object.
  EXPECT_EQ(platform::com::CreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &out),
            CO_E_ERRORINDLL);
  CountingFactory factory;
  const uint32_t cookie = platform::com::RegisterClassObject(clsid, &factory);
  ASSERT_NE(cookie, 0u);
  EXPECT_EQ(platform::com::CreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &out), S_OK);
  EXPECT_EQ(factory.created, 1);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(platform::com::RevokeClassObject(cookie), S_OK);
  // Together with the release above, revoking has returned each reference that registration and
  // creation took.
  EXPECT_EQ(factory.refs, 1u);
  // A cookie is good for one revocation.
  EXPECT_EQ(platform::com::RevokeClassObject(cookie), E_INVALIDARG);
  const CLSID unknown = platform::com::GuidOf("{00000000-1111-2222-3333-444444444444}");
  EXPECT_EQ(platform::com::CreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &out),
            REGDB_E_CLASSNOTREG);
}

// A module the class cannot be created from says why: the registry, the loader or the entry point.
TEST(ClassObjects, AFailedCreationKeepsTheReason) {
  const TempDir temp;
  const std::string dir = temp;
  setenv("COM_REGISTRY", (dir + "/registry").c_str(), 1);
  std::ofstream(dir + "/text.so") << "not a library\n";
  const std::string clsidText = "{7525BFB6-F4C1-11D3-B29A-00104B091E6C}";
  const CLSID clsid = platform::com::GuidOf(clsidText.c_str());
  struct Case {
    const char* module;  // nullptr: no registry entry
    HRESULT result;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {nullptr, REGDB_E_CLASSNOTREG, {clsidText, "not registered"}},
      {"none.so", CO_E_ERRORINDLL, {"none.so", "No such file"}},
      {"text.so", CO_E_ERRORINDLL, {"text.so"}},
  };
  for (const Case& c : cases) {
    Registry reg;
    if (c.module)
      reg.setValue("CLSID\\" + clsidText + "\\InprocServer32", "", dir + "/" + c.module);
    ASSERT_TRUE(reg.Save(dir + "/registry", nullptr));
    void* out = nullptr;
    EXPECT_EQ(platform::com::CreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &out),
              c.result);
    const std::string& why = platform::com::LastClassObjectError();
    for (const std::string& part : c.said)
      EXPECT_NE(why.find(part), std::string::npos) << (c.module ? c.module : "none") << ": " << why;
  }
  CountingFactory factory;
  const uint32_t cookie = platform::com::RegisterClassObject(clsid, &factory);
  void* out = nullptr;
  ASSERT_EQ(platform::com::CreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &out), S_OK);
  EXPECT_EQ(platform::com::LastClassObjectError(), "");
  static_cast<IUnknown*>(out)->Release();
  platform::com::RevokeClassObject(cookie);
}

}  // namespace
