#include "host/EtsHost.h"

int main(int argc, char** argv) {
  return host::Main(argc, argv);
}
