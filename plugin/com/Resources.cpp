#include "plugin/com/Resources.h"

namespace plugin {

namespace {

// What DllRegisterServer applies and DllUnregisterServer reverses. One entry per line:
//   key PATH = DATA           the key's default value (the key is created with its parents)
//   val PATH NAME = DATA      a named value
//   remove PATH               a key that unregistration deletes with everything below it (and
//                             that registration clears first, so no stale value survives)
// %MODULE% stands for the module's full path. Keys never named by "remove" (CLSID) stay.
constexpr std::string_view kRegistryScript = R"(# MyDeviceUi class registration
key Vandrel.MyDeviceUi.1 = MyDeviceUi Class
key Vandrel.MyDeviceUi.1\CLSID = {D27F2566-4317-4d8c-AE19-09B3921B4999}
key Vandrel.MyDeviceUi = MyDeviceUi Class
key Vandrel.MyDeviceUi\CLSID = {D27F2566-4317-4d8c-AE19-09B3921B4999}
key Vandrel.MyDeviceUi\CurVer = Vandrel.MyDeviceUi.1
key CLSID\{D27F2566-4317-4d8c-AE19-09B3921B4999} = MyDeviceUi Class
key CLSID\{D27F2566-4317-4d8c-AE19-09B3921B4999}\ProgID = Vandrel.MyDeviceUi.1
key CLSID\{D27F2566-4317-4d8c-AE19-09B3921B4999}\VersionIndependentProgID = Vandrel.MyDeviceUi
key CLSID\{D27F2566-4317-4d8c-AE19-09B3921B4999}\InprocServer32 = %MODULE%
val CLSID\{D27F2566-4317-4d8c-AE19-09B3921B4999}\InprocServer32 ThreadingModel = Apartment
key CLSID\{D27F2566-4317-4d8c-AE19-09B3921B4999}\TypeLib = {92BDE3DE-08D2-413C-A541-055169486BD5}
remove Vandrel.MyDeviceUi.1
remove Vandrel.MyDeviceUi
remove CLSID\{D27F2566-4317-4d8c-AE19-09B3921B4999}
)";

// The type library: library name, LIBID, version, help string, the imported standard library and
// the coclasses (name, CLSID, help string). MyDevicePage is declared but has no implementation.
constexpr std::string_view kTypeLibrary = R"(library VANDRELLib
uuid {92BDE3DE-08D2-413C-A541-055169486BD5}
version 1.0
helpstring Vandrel 1.0 Type Library
importlib stdole2.tlb
coclass MyDeviceUi {D27F2566-4317-4d8c-AE19-09B3921B4999} MyDeviceUi Class
coclass MyDevicePage {60BBB0EC-18EA-46ED-953A-7A0DB26082CE} MyDevicePage Class
)";

constexpr std::string_view kVersion = R"(FileVersion 1,0,0,1
ProductVersion 1,0,0,1
FileDescription Vandrel Module
ProductName Vandrel Module
OLESelfRegister
)";

const platform::win::DialogTemplate kPluginDialog{
    platform::win::WS_CHILD | platform::win::DS_CENTER | platform::win::DS_SETFONT,
    0,
    0,
    9,
    9,
    "MS Sans Serif",
    8,
    nullptr};

}  // namespace

std::string_view FindResource(std::string_view type, int id) {
  if (type == "REGISTRY" && id == kRegistryScriptId) return kRegistryScript;
  if (type == "TYPELIB" && id == kTypeLibraryId) return kTypeLibrary;
  if (type == "VERSION" && id == kVersionId) return kVersion;
  return {};
}

const platform::win::DialogTemplate& PluginDialogTemplate() {
  return kPluginDialog;
}

}  // namespace plugin
