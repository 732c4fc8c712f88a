#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/win/Win.h"

// The three standard interfaces the plugin object answers besides the host's DeviceUi, with the
// standard IIDs, and the small menu type the context-menu query fills.

inline constexpr IID IID_IContextMenu =
    platform::com::GuidOf("{000214E4-0000-0000-C000-000000000046}");
inline constexpr IID IID_ISpecifyPropertyPages =
    platform::com::GuidOf("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_ISupportErrorInfo =
    platform::com::GuidOf("{DF0B3D60-548F-101B-8E65-08002B2BD119}");

// The host's menu; items are inserted by position.
class HostMenu {
 public:
  virtual bool InsertItem(uint32_t position, uint32_t commandId, const char* text) = 0;

 protected:
  ~HostMenu() = default;
};
using HMENU = HostMenu*;

inline constexpr uint32_t MF_BYPOSITION = 0x0400;
inline constexpr uint32_t MF_STRING = 0x0000;

// A verb is either a command offset (a value below 0x10000 in the pointer) or a name.
struct CMINVOKECOMMANDINFO {
  uint32_t cbSize;
  uint32_t fMask;
  platform::win::HWND hwnd;
  const char* lpVerb;
  const char* lpParameters;
  const char* lpDirectory;
  int32_t nShow;
  uint32_t dwHotKey;
  void* hIcon;
};
inline const char* MakeIntVerb(uint32_t command) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(command));
}

class IContextMenu : public IUnknown {
 public:
  virtual HRESULT QueryContextMenu(HMENU menu, uint32_t indexMenu, uint32_t idCmdFirst,
                                   uint32_t idCmdLast, uint32_t flags) = 0;
  virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
  virtual HRESULT GetCommandString(uintptr_t idCmd, uint32_t type, uint32_t* reserved, char* name,
                                   uint32_t cchMax) = 0;

 protected:
  ~IContextMenu() = default;
};

// The page list; pElems is allocated with CoTaskMemAlloc and freed by the caller.
struct CAUUID {
  uint32_t cElems;
  GUID* pElems;
};

class ISpecifyPropertyPages : public IUnknown {
 public:
  virtual HRESULT GetPages(CAUUID* pages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};

class ISupportErrorInfo : public IUnknown {
 public:
  virtual HRESULT InterfaceSupportsErrorInfo(const IID& iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};
