// Whole etshost runs with --bus over a knxd of the test's own: the plugin, its channel and a
// stand-in tool that connects, relays one frame and writes the LED; the frame crosses the bus to
// the simulated gateway program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fakes/LocalKnxBus.h"
#include "host/EtsHost.h"
#include "tests/host/RunFixture.h"

namespace {

class KnxdRun : public host_test::RunFolder {
 protected:
  void SetUp() override { prepare(bus_.dir() + "/run"); }
  host::RunOptions options(const std::string& bus) const {
    host::RunOptions o;
    o.project = dir_ + "/p.db";
    o.bus = bus;
    o.trace = true;
    return o;
  }

  fakes::LocalKnxBus bus_;
};

TEST_F(KnxdRun, TheToolsFrameAndLedCrossTheBusToTheGateway) {
  std::string error;
  ASSERT_TRUE(bus_.start(OSMER_SIM_LINES_DIR "/mixed-10.json", &error)) << error;
  std::ostringstream out, err;
  ASSERT_EQ(host::RunProject(options("knxd:" + bus_.url()), nullptr, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("RunUi returned S_OK"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("knxd link " + bus_.url() + ": device 1.1.1"), std::string::npos)
      << out.str();
  // The tool's frame (QUERY STATUS to all) came back through the plugin with the window's answer:
  // D, 0xFF, 0xFE and C as written, then the gateway's status.
  const std::string r = report();
  EXPECT_EQ(r.rfind("connect 30 0\nframe 13 0 0 7 0 0 0 0 255 255 254 170 ", 0), 0u) << r;
  EXPECT_NE(r.find("\nled 30 0\n"), std::string::npos) << "the gateway acknowledged it: " << r;
  EXPECT_NE(err.str().find("knx sent local -> 1.1.1: T_Data_Connected seq 1 A_Memory_Write count 8 "
                           "address 0xF123 data 00 FF FF FE AA FF 90 00"),
            std::string::npos)
      << err.str();
  const std::string seen = bus_.stopGateway();
  EXPECT_NE(seen.find("1 reads, 1 frames, programming-mode byte 0x9F"), std::string::npos) << seen;
}

TEST_F(KnxdRun, WithoutKnxdTheConnectFailsAndTheRunStillEnds) {
  std::ostringstream out, err;
  ASSERT_EQ(host::RunProject(options("knxd:local:" + bus_.dir() + "/none"), nullptr, out, err), 0)
      << err.str();
  // The plugin answers the tool's connect with 1, the open failure ("Connect error").
  EXPECT_EQ(report().rfind("connect 30 1\n", 0), 0u) << report();
  EXPECT_NE(err.str().find("knx knxd at local:" + bus_.dir() + "/none"), std::string::npos)
      << err.str();
}

TEST_F(KnxdRun, ABusOtherThanKnxdIsRefused) {
  std::ostringstream out, err;
  EXPECT_EQ(host::RunProject(options("usb:"), nullptr, out, err), 1);
  EXPECT_NE(err.str().find("'usb:' is not a bus"), std::string::npos) << err.str();
  const char* both[] = {"etshost", "run", "p.db", "--bus", "knxd:local:/x", "--line", "l.json"};
  EXPECT_EQ(host::Main(7, const_cast<char**>(both)), 2);
  const char* missing[] = {"etshost", "run", "p.db", "--bus"};
  EXPECT_EQ(host::Main(4, const_cast<char**>(missing)), 2);
}

}  // namespace
