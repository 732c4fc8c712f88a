// A stand-in for the plugin for manual runs and screenshots of the Osmer window: the real channel
// server at $OSMER_PIPE (or the default path) on the real clock, every connection accepted, the
// project blocks holding a small installation (a ballast at 3, an emergency unit at 7, both in
// group 2 with a few scene levels). Serves until Finish, the tool going away, or 120 s.
#include <cstdio>

#include "fakes/ProjectBytes.h"
#include "platform/channel/UnixSocketChannel.h"
#include "tests/ui/PluginProcess.h"
#include "tool/model/ProjectModel.h"

namespace {

tool::model::ProjectImage DemoImage() {
  using tool::model::Slot;
  tool::model::ProjectModel m;
  m.ResetTable();
  for (const auto& [address, type] : {std::pair{3, 0}, std::pair{7, 1}}) {
    fakes::PutDevice(m, address, static_cast<uint8_t>(type));
    fakes::EditRecord(m, *Slot::device(address), [](tool::model::NodeRecord& d) {
      d.GroupMember[2] = 1;
      d.PowerOnLevel = 100;  // item index of ComboPar1
      for (int s = 0; s < 4; ++s) d.SceneLevel[s] = static_cast<uint8_t>(254 - 60 * s);
    });
  }
  fakes::PutGroup(m, 2);
  m.WriteFixedTexts();
  return m.Image();
}

}  // namespace

int main() {
  const std::string path = platform::DefaultChannelPath();
  return uitest::ServePlugin(
      path, 120000,
      [](plugin::BlockStore& store, fakes::RecordingPluginServices&) {
        uitest::StoreProjectImage(store, DemoImage());
      },
      [&path] {
        std::printf("serving %s\n", path.c_str());
        std::fflush(stdout);
      },
      nullptr);
}
