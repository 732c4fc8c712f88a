#include "host/EtsHost.h"
#ifdef OSMER_HOST_DESKTOP
#include "host/DesktopNotice.h"
#endif

int main(int argc, char** argv) {
#ifdef OSMER_HOST_DESKTOP
  // A double-click from the desktop has no terminal to show a refusal: it goes in a window too.
  if (host::StartedFromDesktop()) return host::DesktopMain(argc, argv);
#endif
  return host::Main(argc, argv);
}
