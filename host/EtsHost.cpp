#include "host/EtsHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#ifdef OSMER_HAVE_KNXD
#include "common/knx/Telegram.h"
#include "host/KnxdGatewayLink.h"
#endif
#include "host/ProjectView.h"
#include "host/Report.h"
#include "host/SimGatewayLink.h"
#include "platform/com/Com.h"
#include "platform/com/Registry.h"
#include "plugin/host/HostInterfaces.h"

namespace host {

namespace {

// How long a run waits, after the tool's Finish, for the tool to end and tell how it ended.
constexpr int kToolEndWaitMs = 3000;

// RunProject uses this id twice, to look up the registered module and to create the object, so it
// must stay the id under which the module registers its class.
inline constexpr CLSID kMyDeviceUi =
    platform::com::GuidOf("{D27F2566-4317-4d8c-AE19-09B3921B4999}");

// Codes outside the list give "error", which is why the run's messages print the number from Hex
// beside the name.
const char* ResultName(HRESULT hr) {
  switch (hr) {
    case S_OK:
      return "S_OK";
    case S_FALSE:
      return "S_FALSE";
    case E_FAIL:
      return "E_FAIL";
    case E_POINTER:
      return "E_POINTER";
    case E_OUTOFMEMORY:
      return "E_OUTOFMEMORY";
    case REGDB_E_CLASSNOTREG:
      return "REGDB_E_CLASSNOTREG";
    case CO_E_ERRORINDLL:
      return "CO_E_ERRORINDLL";
    default:
      return "error";
  }
}

// The cast to unsigned keeps a negative HRESULT at eight digits: E_FAIL prints as 0x80004005.
// Those ten characters and the terminator fit the buffer.
std::string Hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<uint32_t>(hr));
  return buf;
}

// stat follows links, so a link whose target is gone counts as absent, and so does a path that may
// not be searched. A folder counts as present.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// realpath resolves links and `..` too, but only for a path that exists. On failure the path comes
// back unchanged, perhaps still relative, so a caller that depends on the file has to test for it.
std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

void Usage(std::ostream& out) {
  out << "usage: etshost register MODULE\n"
         "       etshost unregister MODULE\n"
         "       etshost new PROJECT.osmer [--address AREA.LINE.DEVICE]\n"
         "       etshost run PROJECT [--line LINE.json | --bus knxd:URL] [--trace]\n"
         "       etshost show PROJECT [parameters|objects|blocks|image]\n"
         "       etshost report PROJECT [--format text|csv|html] [-o FILE]\n"
         "       etshost --version\n"
         "       etshost --desktop COMMAND ...\n"
         "\n"
         "register/unregister  load the plugin module and run its self-registration in the\n"
         "                     class registry ($COM_REGISTRY, else $XDG_CONFIG_HOME/osmer/\n"
         "                     com-registry, else ~/.config/osmer/com-registry)\n"
         "new                  create a project file with one KNX-DALI gateway (default 1.1.1);\n"
         "                     name it *.osmer and the desktop opens it with etshost run\n"
         "run                  open the gateway's plugin on the project; the project's changes\n"
         "                     are kept, in one transaction, when RunUi returns after the tool\n"
         "                     finished; a run whose tool went away without finishing stores\n"
         "                     nothing. The live device connection is the simulated gateway\n"
         "                     of LINE (default: the installed mixed-10.json), or with --bus\n"
         "                     the gateway at the project's individual address on a KNX bus\n"
         "                     through knxd (URL as knxd's clients take it: local:/run/knx,\n"
         "                     ip:HOST[:PORT]). The plugin's failures (trace level 2) go to\n"
         "                     stderr; --trace prints all of its trace, with levels, and every\n"
         "                     KNX telegram of the connection.\n"
         "show                 print the gateway's parameters (index, key, text, variant type,\n"
         "                     value), objects (index, number, text, priority, flags byte:\n"
         "                     priority bits 0-1, communication 0x04, read 0x08, write 0x10,\n"
         "                     transmit 0x40, update 0x80), the sixteen text blocks (id,\n"
         "                     text) or the configuration image of the eight image blocks (one\n"
         "                     line per occupied slot); without a section, all four.\n"
         "report               the commissioning report of the configuration stored in the\n"
         "                     project: the gateway, every device (short address, type, groups,\n"
         "                     scene levels, parameters), every group with its members, the\n"
         "                     emergency units. Read from the project file only. Text by\n"
         "                     default; -o FILE ending in .csv or .html chooses that format.\n"
         "--desktop            as the desktop entry starts etshost (a double-click on a\n"
         "                     project): a command that fails also shows why in a window, and\n"
         "                     the plugin's own boxes are windows; everything written on stderr\n"
         "                     is also kept in $XDG_STATE_HOME/osmer/etshost.log. Without it,\n"
         "                     etshost never shows a window of its own.\n"
         "\n"
         "exit codes: 0 done (run: the tool finished and its changes were kept); 1 a project,\n"
         "module or file not read or written, or the project refused; 2 a usage error; 3 run\n"
         "ended without the tool's Finish (tool gone or killed): nothing stored; 4 the tool\n"
         "finished and its changes were kept, then ended with a failure (its automation script\n"
         "failed).\n"
         "\n"
         "COMMONPROGRAMFILES, when unset, becomes the installed <prefix>/lib/osmer/common, or\n"
         "<dir of etshost>/../common in the build tree; both hold\n"
         "'EIBA sc/Baggage/<ToolFolder>/Osmer'. An installed etshost registers the installed\n"
         "module on its first run when the class registry has none.\n";
}

// Held in a function so that the presenter is built at its first use, whichever caller comes
// first. It stays empty until SetRunMessageBoxes fills it, and RunProject tests for that before
// calling it.
platform::win::MessageBoxPresenter& RunMessageBoxes() {
  static platform::win::MessageBoxPresenter presenter;
  return presenter;
}

}  // namespace

void SetRunMessageBoxes(platform::win::MessageBoxPresenter presenter) {
  RunMessageBoxes() = std::move(presenter);
}

// readlink writes no terminator, so the string is built from the returned length. /usr/bin/etshost
// gives /usr/bin; a program directly below the root gives an empty string, which still works
// because callers append a path starting with '/'. When the link cannot be read, the current
// folder stands in.
std::string ProgramDir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string DefaultCommonProgramFiles() {
  // Installed, the tool's folder lives below <prefix>/lib/osmer; in the build tree beside the
  // program's folder.
  std::string installed = Absolute(ProgramDir() + "/" OSMER_INSTALLED_COMMON);
  // Absolute also returns a path that does not exist, so this test, not the call above, tells an
  // installation from a build tree.
  if (Exists(installed)) return installed;
  return Absolute(ProgramDir() + "/../common");
}

std::string InstalledModule() {
  const std::string module = Absolute(ProgramDir() + "/" OSMER_INSTALLED_MODULE);
  return Exists(module) ? module : std::string();
}

// The installed file wins even in a build that knows the line folder of its sources. Without that
// folder the installed path is returned although nothing is there, and the caller meets the
// failure when it opens the file.
std::string DefaultLineFile() {
  std::string installed = Absolute(ProgramDir() + "/" OSMER_INSTALLED_DATA "/lines/mixed-10.json");
  if (Exists(installed)) return installed;
#ifdef OSMER_SIM_LINES_DIR
  return std::string(OSMER_SIM_LINES_DIR) + "/mixed-10.json";
#else
  return installed;
#endif
}

// Reads three decimal parts separated by dots and checks the ranges at the end. "15.15.255"
// passes; "1.1" fails at the missing second dot, "1.1.256" at the range check, and "1.1.1x"
// because text is left over.
bool IsIndividualAddress(const std::string& text) {
  int parts[3] = {-1, -1, -1};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t digits = 0;
    int v = 0;
    // At most four digits are taken, so `v` stays at or below 9999 and cannot overflow. A fifth
    // digit is left in place and fails the test for a dot or for the end of the text. Leading
    // zeros within the four digits are accepted.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
      v = v * 10 + (text[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0) return false;
    parts[i] = v;
    if (i < 2) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
  }
  return at == text.size() && parts[0] <= 15 && parts[1] <= 15 && parts[2] <= 255;
}

// Loads the module into this process and calls its entry point, so the registry change is made by
// the module's own code. RunProject calls this too, for the first run of an installed host.
int RegisterModule(const std::string& module, bool unregister, std::ostream& out,
                   std::ostream& err) {
  std::string error;
  const std::string path = Absolute(module);
  auto loaded = platform::com::LoadModule(path, &error);
  if (!loaded) {
    err << "etshost: " << error << '\n';
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  // Both entry points take no argument and return an HRESULT, so one function type serves for
  // either name.
  auto fn = reinterpret_cast<DllRegisterServerFn>(loaded->symbol(entry));
  if (!fn) {
    err << "etshost: " << path << " has no " << entry << '\n';
    return 1;
  }
  const HRESULT hr = fn();
  if (FAILED(hr)) {
    err << "etshost: " << entry << " failed " << Hex(hr) << '\n';
    return 1;
  }
  out << (unregister ? "unregistered " : "registered ") << path << " in "
      << platform::com::RegistryPath() << '\n';
  return 0;
}

int NewProject(const std::string& path, const std::string& address, std::ostream& out,
               std::ostream& err) {
  // Checked before Create, so a mistyped address leaves no file behind.
  if (!IsIndividualAddress(address)) {
    err << "etshost: '" << address << "' is not an individual address (area.line.device)\n";
    return 1;
  }
  std::string error;
  auto project = Project::Create(path, address, &error);
  if (!project) {
    err << "etshost: " << error << '\n';
    return 1;
  }
  out << "created " << path << ": KNX-DALI Gateway " << address << '\n';
  const std::string ext = kProjectExtension;
  // The length test comes first because the subtraction would wrap for a path shorter than the
  // extension. For "a.osmer" the comparison starts at position 1 and matches. A path that is
  // nothing but the extension gets the note as well. The note is advice: the project has been
  // created and the result stays 0.
  if (path.size() <= ext.size() || path.compare(path.size() - ext.size(), ext.size(), ext) != 0)
    out << "note: name project files *" << ext << " (for example "
        << std::filesystem::path(path).replace_extension(ext).string()
        << ") and the desktop opens them with etshost run\n";
  return 0;
}

namespace {

// A run in four steps: open the project, resolve the gateway link, run the plugin's dialog with
// the host around it, finish (keep or drop the run's changes, learn how the tool ended). Each
// resource the host lends the plugin for the dialog is held by a guard and given back however
// the step ends.

// The class object of the host's trace, found by the plugin's create-instance while registered.
class ClassObjectRegistration {
 public:
  ClassObjectRegistration(const CLSID& clsid, IUnknown* classObject)
      : cookie_(platform::com::RegisterClassObject(clsid, classObject)) {}
  ~ClassObjectRegistration() { platform::com::RevokeClassObject(cookie_); }
  ClassObjectRegistration(const ClassObjectRegistration&) = delete;
  ClassObjectRegistration& operator=(const ClassObjectRegistration&) = delete;

 private:
  uint32_t cookie_;
};

// Who presents the plugin's task-modal message boxes during the run.
class MessageBoxPresenterSwap {
 public:
  explicit MessageBoxPresenterSwap(platform::win::MessageBoxPresenter presenter)
      : previous_(platform::win::SetMessageBoxPresenter(std::move(presenter))) {}
  ~MessageBoxPresenterSwap() { platform::win::SetMessageBoxPresenter(std::move(previous_)); }
  MessageBoxPresenterSwap(const MessageBoxPresenterSwap&) = delete;
  MessageBoxPresenterSwap& operator=(const MessageBoxPresenterSwap&) = delete;

 private:
  platform::win::MessageBoxPresenter previous_;
};

// The host's top-level window, which hands the plugin the live connection.
class HostWindow {
 public:
  explicit HostWindow(DeviceConnection* connection) : window_(CreateHostWindow(connection)) {}
  ~HostWindow() { platform::win::DestroyWindow(window_); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  platform::win::HWND get() const { return window_; }

 private:
  platform::win::HWND window_;
};

// The run's one transaction: kept only by commit(), rolled back otherwise.
class RunTransaction {
 public:
  explicit RunTransaction(Project& project) : project_(project), begun_(project.begin()) {}
  ~RunTransaction() {
    if (begun_) project_.rollback();
  }
  RunTransaction(const RunTransaction&) = delete;
  RunTransaction& operator=(const RunTransaction&) = delete;
  bool begun() const { return begun_; }
  // False, with everything rolled back, when a write of the run or the commit itself failed.
  bool commit() {
    begun_ = false;
    return project_.commit();
  }

 private:
  Project& project_;
  bool begun_;
};

struct OpenedProject {
  std::shared_ptr<Project> project;
  Project::Device device;
};

// Refused here, before the plugin starts the tool: a project whose changes could not be kept
// (read-only, no journal possible, held by another run) or that is damaged would lose the
// installer's work.
std::optional<OpenedProject> OpenProjectForRun(const std::string& path, std::ostream& out,
                                               std::ostream& err) {
  std::string error;
  std::shared_ptr<Project> project = Project::OpenForRun(path, &error);
  if (!project) {
    err << "etshost: " << error << '\n';
    return std::nullopt;
  }
  if (project->recovered())
    out << "note: " << path
        << ": recovered: a program writing it had ended before it finished; what it had not "
           "finished was dropped\n";
  auto device = project->firstDevice();
  if (!device) {
    err << "etshost: " << path << " holds no device\n";
    return std::nullopt;
  }
  return OpenedProject{std::move(project), std::move(*device)};
}

// The gateway behind the live connection: the link given (a test's), the gateway at the device's
// individual address over knxd with --bus, else the simulated gateway of the line file.
std::shared_ptr<GatewayLink> ResolveLink(const RunOptions& options, const Project::Device& device,
                                         std::shared_ptr<GatewayLink> given, std::ostream& err) {
  if (given) return given;
  if (!options.bus.empty()) {
#ifdef OSMER_HAVE_KNXD
    KnxdLinkOptions knxd;
    if (!ParseBus(options.bus, &knxd.url)) {
      err << "etshost: '" << options.bus
          << "' is not a bus (knxd:local:/PATH, knxd:ip:HOST[:PORT])\n";
      return nullptr;
    }
    if (!knx::ParseIndividualAddress(device.individualAddress, &knxd.device)) {
      err << "etshost: the device's individual address '" << device.individualAddress
          << "' is not one a bus can reach\n";
      return nullptr;
    }
    if (options.trace) knxd.trace = [&err](const std::string& line) { err << line << '\n'; };
    return NewKnxdGatewayLink(std::move(knxd));
#else
    (void)device;
    err << "etshost: built without knxd's client library; no --bus\n";
    return nullptr;
#endif
  }
  std::string error;
  const std::string line = options.line.empty() ? DefaultLineFile() : options.line;
  auto link = NewSimGatewayLink(line, &error);
  if (!link) err << "etshost: " << error << '\n';
  return link;
}

// An installed host registers the installed module on its first run: the class registry is per
// user, so a package cannot do it for every user. A module registered by hand (a build tree's,
// say) is kept while its file exists.
void RegisterInstalledModule(std::ostream& out, std::ostream& err) {
  const std::string module = InstalledModule();
  if (module.empty()) return;
  std::string ignored;
  const auto registered =
      platform::com::InprocServerOf(platform::com::FormatGuid(kMyDeviceUi), &ignored);
  if (!registered || !Exists(*registered)) RegisterModule(module, false, out, err);
}

// The trace object's output: the plugin's failures always, everything with --trace.
std::shared_ptr<TraceSettings> RunTrace(bool all, std::ostream& err) {
  auto settings = std::make_shared<TraceSettings>();
  settings->enabled = all;
  // The plugin's failures (a tool that could not be started, say) are always worth seeing.
  settings->failuresAlways = true;
  settings->sink = [&err](int level, const std::string& name, const std::string& text) {
    err << "trace " << level << " " << name << ": " << text << '\n';
  };
  return settings;
}

// Boxes to the trace and to stderr, answered OK; from the desktop also shown as windows.
platform::win::MessageBoxPresenter RunMessageBoxPresenter(
    const std::shared_ptr<TraceSettings>& trace, std::ostream& err) {
  using namespace platform::win;
  return [&err, trace](HWND owner, const char* text, const char* caption, UINT type) {
    err << "[" << (caption ? caption : "") << "] " << (text ? text : "") << '\n';
    if (trace->enabled && trace->sink) trace->sink(4, "message box", text ? text : "");
    if (const auto& shown = RunMessageBoxes()) return shown(owner, text, caption, type);
    return IDOK;
  };
}

// How the plugin's dialog ended, and the tool it started for it (0: none).
struct DialogEnd {
  HRESULT ran = E_FAIL;
  pid_t tool = 0;
};

// The plugin created through the class registry, given the device, its dialog run to its end
// with the host window as the owner. Nothing when the plugin could not be created.
std::optional<DialogEnd> RunDialog(const RunOptions& options, const OpenedProject& opened,
                                   const std::shared_ptr<GatewayLink>& link, std::ostream& out,
                                   std::ostream& err) {
  using platform::com::ComPtr;
  // The tool's folder, as Windows provides COMMONPROGRAMFILES, unless it is set.
  std::optional<platform::win::ScopedEnvironmentVariable> common;
  if (!std::getenv("COMMONPROGRAMFILES"))
    common.emplace("COMMONPROGRAMFILES", DefaultCommonProgramFiles().c_str());
  const auto trace = RunTrace(options.trace, err);
  const MessageBoxPresenterSwap boxes(RunMessageBoxPresenter(trace, err));
  // The class table and the window take references of their own.
  const ClassObjectRegistration traceClass(CLSID_HostTrace,
                                           ComPtr<IClassFactory>(NewTraceFactory(trace)).get());
  const HostWindow window(ComPtr<DeviceConnection>(KeptDeviceConnection(link)).get());
  const ComPtr<IUnknown> device(NewDevice(opened.project, opened.device.id));
  RegisterInstalledModule(out, err);

  ComPtr<DeviceUi> ui;
  const HRESULT created = platform::com::CreateInstance(kMyDeviceUi, nullptr, CLSCTX_INPROC_SERVER,
                                                        IID_DeviceUi, ui.putVoid());
  if (FAILED(created) || !ui) {
    ui.detach();
    err << "etshost: cannot create MyDeviceUi " << Hex(created) << " (" << ResultName(created)
        << ")";
    if (const std::string& why = platform::com::LastClassObjectError(); !why.empty())
      err << ": " << why;
    if (created == REGDB_E_CLASSNOTREG) err << "; is the module registered?";
    err << '\n';
    return std::nullopt;
  }
  IUnknown* devices[] = {device.get()};
  const HRESULT set = ui->SetDevices(1, devices);
  if (FAILED(set)) err << "etshost: SetDevices " << Hex(set) << '\n';
  const pid_t toolBefore = platform::win::LastStartedProgram();
  DialogEnd end;
  end.ran = ui->RunUi(window.get());
  ui.reset();
  const pid_t tool = platform::win::LastStartedProgram();
  end.tool = tool != toolBefore ? tool : 0;
  out << "RunUi returned " << ResultName(end.ran) << " (" << Hex(end.ran) << ")\n";
  if (const std::string state = link->describe(); !state.empty()) out << state << '\n';
  return end;
}

// The run's changes kept only when the tool finished (RunUi gave S_OK); then how the tool ended.
int FinishRun(RunTransaction& transaction, const DialogEnd& end, const std::string& path,
              Project& project, std::ostream& out, std::ostream& err) {
  if (end.ran != S_OK) {
    // The tool did not finish: whatever the run changed is dropped (by the transaction's guard).
    // Not a success for whoever started the run (a script, the desktop): the tool went away, was
    // killed or its automation failed, and nothing of the run was stored.
    if (FAILED(end.ran)) return kExitFailed;
    out << "the run ended without Finish: nothing stored\n";
    return kExitNoFinish;
  }
  if (!transaction.commit()) {
    // The commit has rolled everything back: the file is as it was before the run.
    err << "etshost: " << path
        << ": the project's changes could not be kept: " << project.lastError()
        << "; nothing of this run was stored, the project is as it was before it\n";
    return kExitFailed;
  }
  // The tool ends a moment after its Finish. An exit code other than 0 says that it did not end
  // as it should: its automation script failed, or it crashed.
  const int code = end.tool ? platform::win::ProgramExitCode(end.tool, kToolEndWaitMs) : -1;
  if (code <= 0) return kExitDone;
  err << "etshost: the tool ended with exit code " << code;
  if (std::getenv("OSMER_AUTOMATION")) err << " (its automation script failed)";
  err << "; the run's changes were kept\n";
  return kExitToolFailed;
}

}  // namespace

int RunProject(const RunOptions& options, std::shared_ptr<GatewayLink> link, std::ostream& out,
               std::ostream& err) {
  const std::optional<OpenedProject> opened = OpenProjectForRun(options.project, out, err);
  if (!opened) return kExitFailed;
  link = ResolveLink(options, opened->device, std::move(link), err);
  if (!link) return kExitFailed;
  RunTransaction transaction(*opened->project);
  if (!transaction.begun()) {
    err << "etshost: " << options.project << ": cannot start the run's transaction ("
        << opened->project->lastError() << ")\n";
    return kExitFailed;
  }
  const std::optional<DialogEnd> end = RunDialog(options, *opened, link, out, err);
  if (!end) return kExitFailed;
  return FinishRun(transaction, *end, options.project, *opened->project, out, err);
}

// The section name is checked before the file is opened, so an unknown section gives 2 even when
// the project cannot be read either.
int ShowProject(const std::string& path, const std::string& section, std::ostream& out,
                std::ostream& err) {
  static constexpr const char* kAll[] = {"parameters", "objects", "blocks", "image"};
  ShowSection chosen{};
  if (!section.empty() && !ParseShowSection(section, chosen)) {
    err << "etshost: unknown section '" << section << "' (parameters, objects, blocks, image)\n";
    return 2;
  }
  std::string error;
  // Showing needs no write access, so a project the user may only read can be shown too.
  auto project = Project::Open(path, &error, Project::Access::ReadOnly);
  if (!project) {
    err << "etshost: " << error << '\n';
    return 1;
  }
  if (!section.empty()) return ShowSectionOf(*project, chosen, out, err) ? 0 : 1;
  // The order of the array is the order of the output. The first section that fails ends the
  // listing, with the earlier ones already printed.
  for (const char* name : kAll) {
    ParseShowSection(name, chosen);
    out << "== " << name << '\n';
    if (!ShowSectionOf(*project, chosen, out, err)) return 1;
  }
  return 0;
}

// Reads the whole report before it touches the output, so a project that cannot be read leaves an
// existing report as it was.
int ReportProject(const std::string& path, const std::string& format, const std::string& output,
                  std::ostream& out, std::ostream& err) {
  ReportFormat chosen{};
  if (!ParseReportFormat(format, chosen)) {
    err << "etshost: unknown report format '" << format << "' (text, csv, html)\n";
    return 2;
  }
  // The report never replaces the project it reports on (a slip of -o would lose the project).
  std::error_code same;
  // Compares the files, not the spelling, so a link to the project or another path to it is caught
  // as well. When the output does not exist yet, the call sets `same` and returns false instead of
  // throwing, and the report goes ahead.
  if (!output.empty() && std::filesystem::equivalent(output, path, same)) {
    err << "etshost: " << output << " is the project itself; write the report to another file\n";
    return 1;
  }
  std::string error;
  auto project = Project::Open(path, &error, Project::Access::ReadOnly);
  if (!project) {
    err << "etshost: " << error << '\n';
    return 1;
  }
  const auto report = ReadReport(*project, path, &error);
  if (!report) {
    err << "etshost: " << error << '\n';
    return 1;
  }
  if (output.empty()) {
    WriteReport(*report, chosen, out);
    // The stream's state tells whether the text could be written, for example to a closed pipe or
    // a full disk.
    return out ? 0 : 1;
  }
  // Written beside the target under a name of its own, created exclusively (never through a link
  // or over a file someone planted under the name), then renamed into place: a failed write never
  // leaves half a report under the name, and rename replaces a link at the name, not its target.
  std::ostringstream text;
  WriteReport(*report, chosen, text);
  // The six X must stay at the very end: mkostemp replaces them in place, which is also why the
  // string is not const. Using the output's own folder keeps both names on one file system, which
  // rename requires.
  std::string partial = output + ".partial-XXXXXX";
  // O_CLOEXEC keeps the open file from being inherited by a program started in the meantime.
  const int fd = mkostemp(partial.data(), O_CLOEXEC);
  if (fd < 0) {
    err << "etshost: cannot write " << output << ": " << std::strerror(errno) << '\n';
    return 1;
  }
  // mkostemp makes the file for its owner alone; a report is as readable as any file made here.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once.
  umask(mask);
  // fchmod does not apply the mask by itself. With a mask of 022 the file gets 0644, as if it had
  // been created in the ordinary way.
  fchmod(fd, 0666 & ~mask);
  const std::string bytes = text.str();
  std::size_t at = 0;
  int why = 0;
  // write may take fewer bytes than offered. If 4096 of 10000 go out, the next round starts at
  // byte 4096 with 5904 left.
  while (at < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + at, bytes.size() - at);
    // Interrupted by a signal before anything was written: the same piece is tried again.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A result of 0 sets no errno, so it is reported as a full disk; without that the loop would
      // never advance.
      why = w < 0 ? errno : ENOSPC;
      break;
    }
    at += static_cast<std::size_t>(w);
  }
  // Some file systems report a failed write only at close, so its result counts too, but an
  // earlier error is kept because it is the cause.
  if (::close(fd) != 0 && why == 0) why = errno;
  // Renamed only once the bytes are complete and the file is closed. If the rename fails, the
  // finished partial file is removed below like an incomplete one.
  if (why == 0 && std::rename(partial.c_str(), output.c_str()) != 0) why = errno;
  if (why != 0) {
    err << "etshost: cannot write " << output << ": " << std::strerror(why) << '\n';
    ::unlink(partial.c_str());
    return 1;
  }
  out << "wrote " << output << '\n';
  return 0;
}

// Matches the command together with its argument count. A known command with the wrong number of
// arguments matches nothing and ends at the usage text with 2, like an unknown one.
int Main(int argc, char** argv) {
  // An index past the end gives an empty string, so no branch has to test argc before looking. For
  // `show` without a section that empty string means all four.
  auto arg = [&](int i) { return std::string(i < argc ? argv[i] : ""); };
  const std::string command = arg(1);
  if (command == "--help" || command == "-h" || command == "help") {
    Usage(std::cout);
    return 0;
  }
  if (command == "--version" && argc == 2) {
    std::cout << "etshost " OSMER_VERSION "\n";
    return 0;
  }
  if ((command == "register" || command == "unregister") && argc == 3)
    return RegisterModule(arg(2), command == "unregister", std::cout, std::cerr);
  if (command == "new" && argc >= 3) {
    std::string address = "1.1.1";
    for (int i = 3; i < argc; ++i) {
      // An option needs a value after it; `--address` as the last word falls through to the usage
      // error. When it is given twice, the last one counts.
      if (arg(i) == "--address" && i + 1 < argc) {
        address = arg(++i);
      } else {
        Usage(std::cerr);
        return 2;
      }
    }
    return NewProject(arg(2), address, std::cout, std::cerr);
  }
  if (command == "show" && (argc == 3 || argc == 4))
    return ShowProject(arg(2), arg(3), std::cout, std::cerr);
  if (command == "report" && argc >= 3) {
    std::string format, output;
    for (int i = 3; i < argc; ++i) {
      // The test for an empty string makes a second --format a usage error, and -o is handled in
      // the same way.
      if (arg(i) == "--format" && i + 1 < argc && format.empty()) {
        format = arg(++i);
      } else if (arg(i) == "-o" && i + 1 < argc && output.empty()) {
        output = arg(++i);
      } else {
        Usage(std::cerr);
        return 2;
      }
    }
    // An explicit --format wins over the file name. With no -o the name is empty and the default
    // format applies.
    if (format.empty()) format = ReportFormatOfFile(output);
    return ReportProject(arg(2), format, output, std::cout, std::cerr);
  }
  if (command == "run" && argc >= 3) {
    RunOptions options;
    options.project = arg(2);
    for (int i = 3; i < argc; ++i) {
      if (arg(i) == "--line" && i + 1 < argc) {
        options.line = arg(++i);
      } else if (arg(i) == "--bus" && i + 1 < argc) {
        options.bus = arg(++i);
      } else if (arg(i) == "--trace") {
        options.trace = true;
      } else {
        Usage(std::cerr);
        return 2;
      }
    }
    // Refused rather than letting one win silently: RunProject looks at the bus first and would
    // ignore the line file.
    if (!options.bus.empty() && !options.line.empty()) {
      std::cerr
          << "etshost: --line is the simulated gateway's line; a gateway on --bus has its own\n";
      return 2;
    }
    // No link is passed, so RunProject builds one from the options; the parameter lets a caller
    // such as a test bring its own.
    return RunProject(options, nullptr, std::cout, std::cerr);
  }
  Usage(std::cerr);
  return 2;
}

}  // namespace host
