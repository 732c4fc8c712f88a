#include <cstring>

#include "host/EtsHost.h"
#ifdef OSMER_HOST_DESKTOP
#include "host/DesktopNotice.h"
#endif

int main(int argc, char** argv) {
  // The desktop entry (the handler of project files too) starts etshost with --desktop: only then
  // is a failure also shown in a window, since nobody reads a terminal there. A command line or a
  // script never gets a box, whatever display it has.
  if (argc > 1 && std::strcmp(argv[1], host::kDesktopOption) == 0) {
    argv[1] = argv[0];
#ifdef OSMER_HOST_DESKTOP
    return host::DesktopMain(argc - 1, argv + 1);
#else
    return host::Main(argc - 1, argv + 1);
#endif
  }
  return host::Main(argc, argv);
}
