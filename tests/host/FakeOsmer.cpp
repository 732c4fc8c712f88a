// A stand-in for the tool, started by the plugin from the baggage folder: it connects to the
// channel, asks for the live connection, sends one gateway frame and the programming LED (reading
// both answers), and ends with Finish (or, with FAKE_OSMER_MODE=quit, just goes away). With
// FAKE_OSMER_BLOCK set it first writes that text as block 482 and asks for the projection at once
// (ProjectNow). What it received is written to $FAKE_OSMER_REPORT, one line per answer. With
// FAKE_OSMER_PID set it writes its process id there, and with FAKE_OSMER_LINGER_MS it stays that
// long after its last message, as a real tool does while its window closes. With
// FAKE_OSMER_HOLD_MS it waits that long before its Finish, as an installer at work does, holding
// the run open.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/channel/UnixSocketChannel.h"

int main() {
  const char* reportPath = std::getenv("FAKE_OSMER_REPORT");
  std::ofstream report(reportPath ? reportPath : "/dev/null");
  if (const char* pidPath = std::getenv("FAKE_OSMER_PID")) std::ofstream(pidPath) << getpid();
  std::string error;
  auto channel = platform::UnixSocketClient::open(platform::DefaultChannelPath(), &error);
  if (!channel) {
    report << "open failed " << error << '\n';
    return 1;
  }
  uint8_t buf[65006];
  auto exchange = [&](uint8_t* request, std::size_t size) {
    channel->write(request, size);
    ssize_t n;
    do {
      n = channel->read(buf, sizeof buf);
    } while (n > 0 && buf[0] == 11);  // keep-alives are not answers
    return n;
  };

  uint8_t connect[30] = {2};
  ssize_t n = exchange(connect, sizeof connect);
  report << "connect " << n << " " << int(n > 4 ? buf[4] : 255) << '\n';

  uint8_t frame[30] = {0, 0, 7, 0, 0, 0, 0, 255, 0xFF, 0xFE, 170, 0xFF, 0x90, 0};
  n = exchange(frame, sizeof frame);
  report << "frame " << n;
  for (ssize_t i = 0; i < n && i < 13; ++i) report << ' ' << int(buf[i]);
  report << '\n';

  // The LED is answered with whether the device took it (byte 4: 0 written, 1 not).
  uint8_t led[30] = {36, 0, 0, 0, 0xFF, 0, 0x9F};
  n = exchange(led, sizeof led);
  report << "led " << n << " " << int(n > 4 ? buf[4] : 255) << '\n';
  uint8_t disconnect[30] = {3};
  channel->write(disconnect, sizeof disconnect);

  if (const char* block = std::getenv("FAKE_OSMER_BLOCK")) {
    static uint8_t write[65006] = {34};
    write[6] = 482 & 0xFF;
    write[7] = 482 >> 8;
    std::strncpy(reinterpret_cast<char*>(write + 8), block, sizeof write - 9);
    channel->write(write, sizeof write);
    uint8_t projectNow[30] = {35};
    channel->write(projectNow, sizeof projectNow);
  }

  if (const char* hold = std::getenv("FAKE_OSMER_HOLD_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(hold)));
  const char* mode = std::getenv("FAKE_OSMER_MODE");
  if (!mode || std::strcmp(mode, "quit") != 0) {
    uint8_t finish[30] = {8};
    channel->write(finish, sizeof finish);
  }
  report << "done\n";
  report.flush();
  if (const char* linger = std::getenv("FAKE_OSMER_LINGER_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger)));
  // As the tool ends when its automation script failed after its Finish.
  if (const char* code = std::getenv("FAKE_OSMER_EXIT")) return std::atoi(code);
  return 0;
}
