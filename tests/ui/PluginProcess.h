#pragma once

// Process plumbing for running the Osmer program against the plugin's real channel server:
// a private temporary directory, the server in a forked process (with its block store pre-filled
// and a report of what it saw sent back over a pipe), the program under the automation driver
// with its standard output captured, and the hex text of the project blocks in both directions.
// Free of the test framework, so the stand-alone fake plugin program uses it as well.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "fakes/RecordingPluginServices.h"
#include "platform/channel/UnixSocketChannel.h"
#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"
#include "tool/model/HexText.h"
#include "tool/model/ProjectImage.h"
#include "tool/model/ProjectPersistence.h"

extern char** environ;

namespace uitest {

// A directory of its own under /tmp per test, so parallel runs never share a socket or a script;
// the files named through file() and the directory go with it.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/osmer-ui-e2e-XXXXXX";
    if (::mkdtemp(name) != nullptr) path_ = name;
  }
  ~TempDir() {
    for (const auto& f : files_) std::remove(f.c_str());
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  std::string file(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// The store slot of each of the eight project blocks, in block order.
inline std::size_t ProjectSlotOfBlock(std::size_t block) {
  return static_cast<std::size_t>(piping::BlockSlotOfId(tool::model::kProjectBlockIds[block]));
}

// Puts the image into the store's project slots as the tool's save leaves it there: hex text
// split into eight blocks of 2048 characters.
inline void StoreProjectImage(plugin::BlockStore& store, const tool::model::ProjectImage& image) {
  std::array<char, tool::model::kTextAreaSize> text{};
  tool::model::EncodeHex(image.bytes(), text);
  for (std::size_t b = 0; b < tool::model::kTextBlockCount; ++b) {
    std::memcpy(store.slots[ProjectSlotOfBlock(b)].data(),
                text.data() + b * tool::model::kTextBlockSize, tool::model::kTextBlockSize);
  }
}

// What the server process saw, sent back whole once it has stopped.
struct PluginReport {
  uint8_t opened = 0;  // OpenConnection calls (ConnectDevice)
  uint8_t closed = 0;  // CloseConnection calls (DisconnectDevice)
  uint8_t ledWrites = 0;
  int8_t endResult = -1;  // EndDialog's result, -1 when Finish never came
  uint8_t blocksWritten = 0;
  uint8_t imageBlocksWritten = 0;
  // The eight project blocks one after the other, as they stand in the store at the end.
  std::array<char, tool::model::kTextAreaSize> projectText{};

  tool::model::ProjectImage image() const {
    tool::model::ProjectImage decoded{};
    tool::model::DecodeHex(projectText, decoded.bytes());
    return decoded;
  }
};

// Serves the channel at `path` on the real clock until Finish ends the dialog, the tool goes away
// or `lifetimeMs` passes. `setup` pre-fills the store and sets the services' answers; ready()
// is called once the socket listens.
inline int ServePlugin(
    const std::string& path, int64_t lifetimeMs,
    const std::function<void(plugin::BlockStore&, fakes::RecordingPluginServices&)>& setup,
    const std::function<void()>& ready, PluginReport* report) {
  platform::SteadyClock clock;
  std::string error;
  auto channel = platform::UnixSocketServer::create(path, &error);
  if (!channel) {
    std::fprintf(stderr, "cannot serve %s: %s\n", path.c_str(), error.c_str());
    return 2;
  }
  auto store = std::make_unique<plugin::BlockStore>();
  auto services = std::make_unique<fakes::RecordingPluginServices>();
  services->connectResult = 0;
  if (setup) setup(*store, *services);
  plugin::PipeServer server(*channel, clock, *store, *services);
  if (ready) ready();
  const int64_t end = clock.nowMs() + lifetimeMs;
  while (services->endResult < 0 && !channel->clientGone() && clock.nowMs() < end) {
    server.Poll();
    clock.sleepMs(10);
  }
  if (report != nullptr) {
    using Op = fakes::RecordingPluginServices::Op;
    report->opened = static_cast<uint8_t>(services->count(Op::OpenConnection));
    report->closed = static_cast<uint8_t>(services->count(Op::CloseConnection));
    report->ledWrites = static_cast<uint8_t>(services->count(Op::WriteProgLed));
    report->endResult = static_cast<int8_t>(services->endResult);
    report->blocksWritten = store->BlocksWritten ? 1 : 0;
    report->imageBlocksWritten = store->ImageBlocksWritten ? 1 : 0;
    for (std::size_t b = 0; b < tool::model::kTextBlockCount; ++b) {
      std::memcpy(report->projectText.data() + b * tool::model::kTextBlockSize,
                  store->slots[ProjectSlotOfBlock(b)].data(), tool::model::kTextBlockSize);
    }
  }
  return 0;
}

// The plugin's server in a forked process. The child never returns into the test.
class PluginProcess {
 public:
  using Setup = std::function<void(plugin::BlockStore&, fakes::RecordingPluginServices&)>;

  PluginProcess(const std::string& path, const Setup& setup, int64_t lifetimeMs = 30000) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    if (pid_ == 0) {
      ::close(fds[0]);
      const int out = fds[1];
      auto r = std::make_unique<PluginReport>();
      const int rc = ServePlugin(
          path, lifetimeMs, setup, [out] { (void)!::write(out, "R", 1); }, r.get());
      if (rc == 0) WriteAll(out, reinterpret_cast<const char*>(r.get()), sizeof *r);
      _exit(rc);
    }
    ::close(fds[1]);
    fd_ = fds[0];
  }
  ~PluginProcess() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PluginProcess(const PluginProcess&) = delete;
  PluginProcess& operator=(const PluginProcess&) = delete;

  // True once the server listens (within 5 s).
  bool waitReady() {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, 5000) == 1 && ::read(fd_, &c, 1) == 1 && c == 'R';
  }

  // Waits for the server to stop and reads its report; false when it sent none in time.
  bool collect(PluginReport& report) {
    std::size_t got = 0;
    char* p = reinterpret_cast<char*>(&report);
    while (fd_ >= 0 && got < sizeof report) {
      pollfd rp{fd_, POLLIN, 0};
      if (::poll(&rp, 1, 35000) != 1) break;
      const ssize_t n = ::read(fd_, p + got, sizeof report - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (pid_ > 0 && got == sizeof report) {
      ::waitpid(pid_, nullptr, 0);
      reaped_ = true;
    }
    return got == sizeof report;
  }

 private:
  static void WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd, p, n);
      if (w <= 0) return;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
};

struct OsmerRun {
  std::string output;  // the driver's standard output
  int exitCode = -1;   // -1 when it did not exit normally
};

// Runs the Osmer program offscreen under the driver with `script`, the channel at `pipePath`.
inline OsmerRun RunOsmer(const std::string& exe, const std::string& pipePath,
                         const std::string& script) {
  OsmerRun run;
  int out[2];
  if (::pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env{"OSMER_PIPE=" + pipePath, "OSMER_AUTOMATION=" + script,
                               "QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("OSMER_", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(v);
  }
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = exe;
  char* argv[] = {path.data(), nullptr};
  pid_t tool = 0;
  const int spawned = posix_spawn(&tool, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return run;
  }
  char buf[4096];
  pollfd p{out[0], POLLIN, 0};
  bool hung = true;
  while (::poll(&p, 1, 30000) == 1) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) {
      hung = false;
      break;
    }
    run.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (hung) ::kill(tool, SIGKILL);  // silent for 30 s
  int status = 0;
  ::waitpid(tool, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace uitest
