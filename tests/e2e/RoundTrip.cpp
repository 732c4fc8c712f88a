#include "tests/e2e/RoundTrip.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "fakes/RecordingPluginServices.h"
#include "platform/channel/UnixSocketChannel.h"
#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"
#include "tool/link/PipeClient.h"

namespace e2e {

namespace {

constexpr int64_t kPollIntervalMs = 10;
constexpr int64_t kServerLifetimeMs = 10000;  // the plugin process gives up after this
constexpr int kReadyTimeoutMs = 5000;
constexpr int64_t kExitTimeoutMs = 5000;

// Byte 11 of the message is window byte 5 (D1).
constexpr std::size_t kD1InWindow = 5;

// Waits on the channel's descriptor, as the window's event loop does, until the answer is taken
// (its size), the plugin went idle without it, the channel failed or the plugin's lifetime ran
// out (-1).
int AwaitAnswer(tool::PipeClient& pipe, platform::Clock& clock, uint8_t* buf, std::size_t cap) {
  const int64_t end = clock.nowMs() + kServerLifetimeMs;
  while (clock.nowMs() < end) {
    std::size_t size = 0;
    switch (pipe.Take(buf, cap, &size)) {
      case tool::PipeClient::Took::Answer:
        return static_cast<int>(size);
      case tool::PipeClient::Took::Lapsed:
      case tool::PipeClient::Took::Failed:
        return -1;
      case tool::PipeClient::Took::Nothing:
        break;
    }
    pollfd p{pipe.readableHandle(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(kPollIntervalMs));
  }
  return -1;
}

std::string Hex(uint8_t b) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02X", b);
  return s;
}

// The plugin process: serve the channel until Finish ends the dialog (or the client goes away,
// or the lifetime runs out). Reports readiness as one byte on `ready`: 'R' listening, 'E' failed.
[[noreturn]] void ServeChannel(const std::string& path, int ready, int64_t gatewayLatencyMs) {
  platform::SteadyClock clock;
  std::string error;
  auto channel = platform::UnixSocketServer::create(path, &error);
  const char status = channel ? 'R' : 'E';
  // The status byte goes out even when the channel failed, so the parent learns of it at once
  // instead of waiting for its timeout.
  if (::write(ready, &status, 1) != 1 || !channel) _exit(2);
  ::close(ready);

  auto store = std::make_unique<plugin::BlockStore>();
  auto services = std::make_unique<fakes::RecordingPluginServices>();
  services->relayHook = [&clock, gatewayLatencyMs](uint8_t* window) {
    clock.sleepMs(gatewayLatencyMs);  // the gateway's answer comes over the bus
    // The request carries 11 here, so 0xFF in the answer shows that the hook ran and the request
    // was not just echoed.
    window[kD1InWindow] = 0xFF;
  };
  plugin::PipeServer server(*channel, clock, *store, *services);
  const int64_t end = clock.nowMs() + kServerLifetimeMs;
  while (services->endResult < 0 && !channel->clientGone() && clock.nowMs() < end) {
    server.Poll();
    clock.sleepMs(kPollIntervalMs);
  }
  // If the loop ended because the client went away or the lifetime ran out, endResult is still
  // negative and the exit code is 3; code 2 is kept for a failed start.
  const int code = services->endResult == 1 ? 0 : 3;
  channel.reset();  // removes the socket file; _exit runs no destructors
  _exit(code);
}

// Waits for the plugin process to end; kills it when it does not within the timeout.
int Reap(pid_t pid) {
  platform::SteadyClock clock;
  const int64_t end = clock.nowMs() + kExitTimeoutMs;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (clock.nowMs() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    clock.sleepMs(5);
  }
  // A child ended by a signal has no exit code and gives -1, as one killed after the timeout does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Works on a copy, so fields gathered so far, such as the path, stay in the failed result.
RoundTripResult Fail(RoundTripResult r, std::string error) {
  r.ok = false;
  r.error = std::move(error);
  return r;
}

}  // namespace

RoundTripResult RunRoundTrip(std::ostream& out, int64_t gatewayLatencyMs, int64_t idleBeforeMs) {
  RoundTripResult r;
  const char* tmp = std::getenv("TMPDIR");
  std::string dirTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/osmer-e2e-XXXXXX";
  std::vector<char> dirBuf(dirTemplate.begin(), dirTemplate.end());
  dirBuf.push_back('\0');
  if (::mkdtemp(dirBuf.data()) == nullptr) return Fail(r, "mkdtemp failed");
  const std::string dir = dirBuf.data();
  ::setenv("OSMER_PIPE", (dir + "/piping").c_str(), 1);
  r.path = platform::DefaultChannelPath();

  int ready[2];
  if (::pipe(ready) != 0) {
    ::rmdir(dir.c_str());
    return Fail(r, "pipe failed");
  }
  out.flush();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    ::rmdir(dir.c_str());
    return Fail(r, "fork failed");
  }
  if (pid == 0) {
    ::close(ready[0]);
    ServeChannel(r.path, ready[1], gatewayLatencyMs);
  }
  ::close(ready[1]);

  auto finish = [&](RoundTripResult res) {
    res.serverExit = Reap(pid);
    ::unlink(r.path.c_str());
    ::rmdir(dir.c_str());
    if (res.ok && res.serverExit != 0) {
      res.ok = false;
      res.error = "plugin process ended with " + std::to_string(res.serverExit);
    }
    if (res.ok) out << "server ended the dialog on Finish\n";
    return res;
  };

  pollfd pfd{ready[0], POLLIN, 0};
  char status = 0;
  const bool gotReady = ::poll(&pfd, 1, kReadyTimeoutMs) == 1 && ::read(ready[0], &status, 1) == 1;
  ::close(ready[0]);
  if (!gotReady || status != 'R') return finish(Fail(r, "plugin process did not start listening"));
  out << "server listening on " << r.path << "\n";

  std::string error;
  auto client = platform::UnixSocketClient::open(r.path, &error);
  if (!client) return finish(Fail(r, "open failed: " + error));

  // QUERY DEVICE TYPE to short address 5, as the tool's transaction writes it.
  std::array<uint8_t, piping::kShortSize> msg{};
  msg[0] = static_cast<uint8_t>(piping::PipeMessageType::DaliFrame);
  piping::PutLe16(msg.data(), piping::kCountOffset, 7);
  msg[7] = 255;
  msg[8] = 0xFF;
  msg[9] = 0xFE;
  msg[10] = 170;
  msg[11] = 2 * 5 + 1;
  msg[12] = 153;

  platform::SteadyClock clock;
  tool::PipeClient pipe(*client, clock);
  if (idleBeforeMs > 0) {
    clock.sleepMs(idleBeforeMs);
    out << "client idle for " << idleBeforeMs << " ms\n";
  }
  const int64_t start = clock.nowMs();
  if (!pipe.Send(msg.data(), msg.size(), true)) return finish(Fail(r, "write failed"));
  out << "client sent DaliFrame D=" << int{msg[7]} << " C=" << int{msg[10]}
      << " D1=" << Hex(msg[11]) << " D2=" << Hex(msg[12]) << " (" << msg.size() << " bytes)\n";
  r.answerSize = AwaitAnswer(pipe, clock, r.answer.data(), r.answer.size());
  r.roundTripMs = clock.nowMs() - start;
  r.keepAlivesDropped = pipe.staleDropped();
  if (r.answerSize < 0) return finish(Fail(r, "read failed"));
  out << "answer: " << r.answerSize << " bytes, D1=" << Hex(r.answer[11])
      << " D2=" << Hex(r.answer[12]) << ", round trip " << r.roundTripMs << " ms";
  if (r.keepAlivesDropped > 0) out << ", " << r.keepAlivesDropped << " KeepAlives passed over";
  out << "\n";

  std::array<uint8_t, piping::kShortSize> bye{};
  bye[0] = static_cast<uint8_t>(piping::PipeMessageType::Finish);
  if (!pipe.Send(bye.data(), bye.size(), false)) return finish(Fail(r, "write of Finish failed"));
  client.reset();
  r.ok = true;
  return finish(r);
}

}  // namespace e2e
