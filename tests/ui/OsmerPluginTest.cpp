// The Osmer program under the automation driver against the plugin's real channel server in a
// second process: connect, add a device, O.K. saves the blocks and Finish ends the plugin.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fakes/RecordingPluginServices.h"
#include "platform/channel/UnixSocketChannel.h"
#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"

extern char** environ;

namespace {

constexpr int64_t kServerLifetimeMs = 30000;

struct ServerReport {
  char ready = 0;
  uint8_t opened = 0;
  int8_t endResult = -1;
  uint8_t blocksWritten = 0;
  std::array<char, 2048> block482{};
};

// The plugin process: serves the channel on the real clock until Finish ends the dialog, then
// reports what it saw on `report`.
[[noreturn]] void Serve(const std::string& path, int report) {
  platform::SteadyClock clock;
  std::string error;
  auto channel = platform::UnixSocketServer::create(path, &error);
  char status = channel ? 'R' : 'E';
  if (::write(report, &status, 1) != 1 || !channel) _exit(2);
  auto store = std::make_unique<plugin::BlockStore>();
  auto services = std::make_unique<fakes::RecordingPluginServices>();
  services->connectResult = 0;
  plugin::PipeServer server(*channel, clock, *store, *services);
  const int64_t end = clock.nowMs() + kServerLifetimeMs;
  while (services->endResult < 0 && !channel->clientGone() && clock.nowMs() < end) {
    server.Poll();
    clock.sleepMs(10);
  }
  ServerReport r;
  r.opened =
      static_cast<uint8_t>(services->count(fakes::RecordingPluginServices::Op::OpenConnection));
  r.endResult = static_cast<int8_t>(services->endResult);
  r.blocksWritten = store->BlocksWritten ? 1 : 0;
  std::memcpy(r.block482.data(), store->slots[0].data(), r.block482.size());
  const char* p = reinterpret_cast<const char*>(&r) + 1;
  (void)!::write(report, p, sizeof r - 1);
  channel.reset();
  _exit(0);
}

TEST(OsmerWithPlugin, ConnectAddSaveAndFinish) {
  char dirTemplate[] = "/tmp/osmer-ui-e2e-XXXXXX";
  ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string path = dir + "/piping";
  const std::string script = dir + "/script.txt";
  std::ofstream(script) << "wait 1500\n"
                           "click DALI_Plug\n"
                           "waitlog Conected 5000\n"
                           "click AddNode\n"
                           "set ComboBoxNodeSelection 3\n"
                           "click NodeSel_OK\n"
                           "tree\n"
                           "select DALI Lights/0\n"
                           "dump GroupBox5\n"
                           "click Button35\n";

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t server = ::fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    ::close(report[0]);
    Serve(path, report[1]);
  }
  ::close(report[1]);
  char ready = 0;
  pollfd pfd{report[0], POLLIN, 0};
  ASSERT_EQ(::poll(&pfd, 1, 5000), 1);
  ASSERT_EQ(::read(report[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'R');

  // The tool process, its standard output into a pipe.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env{"OSMER_PIPE=" + path, "OSMER_AUTOMATION=" + script,
                               "QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("OSMER_", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(v);
  }
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string exe = OSMER_EXE;
  char* argv[] = {exe.data(), nullptr};
  pid_t tool = 0;
  ASSERT_EQ(posix_spawn(&tool, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  std::string output;
  char buf[4096];
  pollfd opfd{out[0], POLLIN, 0};
  while (::poll(&opfd, 1, 30000) == 1) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int toolStatus = 0;
  ::waitpid(tool, &toolStatus, 0);

  ServerReport r;
  char* p = reinterpret_cast<char*>(&r) + 1;
  std::size_t got = 0;
  while (got < sizeof r - 1) {
    pollfd rp{report[0], POLLIN, 0};
    if (::poll(&rp, 1, 10000) != 1) break;
    const ssize_t n = ::read(report[0], p + got, sizeof r - 1 - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(report[0]);
  int serverStatus = 0;
  ::waitpid(server, &serverStatus, 0);
  std::remove(script.c_str());
  ::rmdir(dir.c_str());

  EXPECT_TRUE(WIFEXITED(toolStatus) && WEXITSTATUS(toolStatus) == 0) << output;
  for (const char* line :
       {"LOG Conecting...", "LOG Conected", "TREE DALI Lights/0 DALI Balast (A3)",
        "DUMP GroupBox5 visible=1 enabled=1 caption=Member of Group(s) text= top=240 left=4",
        "LOG Saving data..."})
    EXPECT_NE(output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << output;
  EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
  ASSERT_EQ(got, sizeof r - 1);
  EXPECT_EQ(r.opened, 1);
  EXPECT_EQ(r.endResult, 1);  // Finish ended the dialog
  EXPECT_EQ(r.blocksWritten, 1);
  // Slot 0 empty, slot 3 holds device 3 (hex text, two characters per byte).
  EXPECT_EQ(std::string(r.block482.data(), 2), "ff");
  EXPECT_EQ(std::string(r.block482.data() + 2 * 3 * 73, 2), " 3");
}

}  // namespace
