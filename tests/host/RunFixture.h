#pragma once

// Whole runs of etshost's run command in the test process: the module registered in a registry of
// the test's own, the stand-in tool (fake_osmer) in a baggage folder of its own, a new project, and
// a recording gateway. Every environment variable a test sets is given back when the test ends,
// however it ends (a failed assertion included).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "host/EtsHost.h"
#include "host/GatewayLink.h"
#include "platform/win/Win.h"

namespace host_test {

inline std::string TempDir() {
  char tmpl[] = "/tmp/etshost-run-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "/tmp";
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The name of a case of a table of test parameters, from the `name` it gives in words.
struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string n = info.param.name;
    for (char& ch : n)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
  }
};

// The gateway's frame window as a recording: every write kept, each read answered with 42.
class RecordingLink final : public host::GatewayLink {
 public:
  host::LinkResult write(uint32_t address, const uint8_t* bytes, std::size_t n) override {
    std::ostringstream s;
    s << std::hex << address << ":";
    for (std::size_t i = 0; i < n; ++i) s << ' ' << std::dec << int(bytes[i]);
    writes.push_back(s.str());
    if (address == 0xF123 && n == 8) std::copy(bytes, bytes + 8, window);
    return address == 0x0060 ? ledResult : host::LinkResult::Ok;
  }
  host::LinkResult read(uint32_t address, uint8_t* bytes, std::size_t n) override {
    if (address != 0xF123 || n != 8) return host::LinkResult::Refused;
    std::copy(window, window + 8, bytes);
    bytes[5] = 0xFF;  // answered
    bytes[6] = 42;
    return host::LinkResult::Ok;
  }
  std::vector<std::string> writes;
  uint8_t window[8] = {};
  host::LinkResult ledResult = host::LinkResult::Ok;  // what a write of the LED byte gives
};

// A folder for runs: the module registered in a registry of its own, a channel of its own, the
// stand-in tool in a baggage folder of its own (its report in `report`) and a new project p.db.
class RunFolder : public ::testing::Test {
 protected:
  void prepare(const std::string& dir) {
    dir_ = dir;
    environment("COM_REGISTRY", dir_ + "/registry");
    environment("OSMER_PIPE", dir_ + "/pipe/piping");
    environment("COMMONPROGRAMFILES", dir_ + "/common");
    environment("FAKE_OSMER_REPORT", dir_ + "/report");
    const std::string folder = dir_ + "/common/EIBA sc/Baggage/" + OSMER_TOOL_FOLDER;
    std::filesystem::create_directories(folder);
    ASSERT_EQ(symlink(FAKE_OSMER, (folder + "/Osmer").c_str()), 0);
    std::ostringstream out, err;
    ASSERT_EQ(host::RegisterModule(VANDREL_MODULE, false, out, err), 0) << err.str();
    ASSERT_EQ(host::NewProject(dir_ + "/p.db", "1.1.1", out, err), 0) << err.str();
  }
  void TearDown() override {
    // The last set first: a variable set twice gets its first value back, then its own.
    while (!environment_.empty()) environment_.pop_back();
  }
  // Sets `name` for the rest of the test.
  void environment(const char* name, const std::string& value) {
    environment_.emplace_back(name, value.c_str());
  }
  std::string report() const { return FileBytes(dir_ + "/report"); }
  std::string dir_;

 private:
  std::list<platform::win::ScopedEnvironmentVariable> environment_;
};

// Runs in a temporary folder of the test's own, removed when it ends.
class RunTest : public RunFolder {
 protected:
  void SetUp() override { prepare(TempDir()); }
  void TearDown() override {
    RunFolder::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  int run(const std::string& project, std::ostream& out, std::ostream& err) {
    host::RunOptions options;
    options.project = project;
    return host::RunProject(options, std::make_shared<RecordingLink>(), out, err);
  }
};

}  // namespace host_test
