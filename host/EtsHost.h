#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "host/HostObjects.h"

namespace host {

// etshost's exit codes (the README and the manual page list them).
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;    // a project, module or file not read or written
inline constexpr int kExitUsage = 2;     // an unknown command, option, section or format
inline constexpr int kExitNoFinish = 3;  // `run` ended without the tool's Finish: nothing stored
// `run`: the tool finished and the changes were kept, but it ended with an exit code other than 0
// (its automation script failed, or it crashed after its Finish).
inline constexpr int kExitToolFailed = 4;

// etshost's commands, callable from tests as from main.

// dlopen the module and run its DllRegisterServer / DllUnregisterServer.
int RegisterModule(const std::string& module, bool unregister, std::ostream& out,
                   std::ostream& err);

// A new project file with one KNX-DALI gateway and its application program.
int NewProject(const std::string& path, const std::string& address, std::ostream& out,
               std::ostream& err);

struct RunOptions {
  std::string project;
  std::string line;    // line file of the simulated gateway; empty: the default line
  std::string bus;     // "knxd:URL": the gateway on a KNX bus through knxd; empty: simulated
  bool trace = false;  // the trace object's output and the bus's telegrams to stderr
};
// Runs the plugin on the project's device: create MyDeviceUi through the registry, SetDevices,
// RunUi with the host window. The project's changes are kept, in one transaction, only when RunUi
// returns S_OK (the tool finished); a run that ended otherwise (S_FALSE: the tool went away
// without Finish; a failure) stores nothing. `link` replaces the simulated gateway when given.
// Returns kExitDone when the tool finished and the run's changes were kept, kExitNoFinish when
// the run ended without Finish (the tool went away or was killed: nothing stored), kExitToolFailed
// when the tool finished but then ended with an exit code other than 0 (its automation script
// failed), kExitFailed otherwise (the project refused, the module not loaded, the changes not
// kept).
int RunProject(const RunOptions& options, std::shared_ptr<GatewayLink> link, std::ostream& out,
               std::ostream& err);

// Who also presents the plugin's task-modal message boxes of a run (besides stderr and the
// trace); empty: nobody. etshost started from the desktop shows them as windows.
void SetRunMessageBoxes(platform::win::MessageBoxPresenter presenter);

// Prints a section of the project ("parameters", "objects", "blocks", "image"; empty: all four,
// each under a heading line). 0 done, 1 the project cannot be read, 2 an unknown section.
int ShowProject(const std::string& path, const std::string& section, std::ostream& out,
                std::ostream& err);

// Writes the commissioning report of the project (format "text", "csv" or "html") to `output`,
// or to `out` when `output` is empty. 0 done, 1 the project or the file cannot be read or written,
// 2 an unknown format.
int ReportProject(const std::string& path, const std::string& format, const std::string& output,
                  std::ostream& out, std::ostream& err);

// A valid individual address: area.line.device with 0..15, 0..15, 0..255.
bool IsIndividualAddress(const std::string& text);

// The first argument of the desktop entry's command (`etshost --desktop run FILE`): etshost was
// started from the desktop, and a failure is also shown in a window.
inline constexpr const char* kDesktopOption = "--desktop";

// The extension of project files that the desktop opens with `etshost run`.
inline constexpr const char* kProjectExtension = ".osmer";

// Where the program looks for things relative to itself. Installed, the tool's folder and the
// module live below <prefix>/lib/osmer; in the build tree the tool's folder is <build>/common.
std::string ProgramDir();
std::string DefaultCommonProgramFiles();  // the installed folder when it exists, else ../common
std::string DefaultLineFile();
// The module installed beside this program (<prefix>/lib/osmer/libVandrel.so), or empty when
// there is none (the build tree: there the module is registered by hand).
std::string InstalledModule();

int Main(int argc, char** argv);

}  // namespace host
