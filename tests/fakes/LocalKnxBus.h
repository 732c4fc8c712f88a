#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fakes {

// A program started for a test, its output in a file; stopped (SIGTERM, then SIGKILL) at the end.
class ChildProgram {
 public:
  ~ChildProgram() { stop(); }
  bool start(const std::vector<std::string>& argv, const std::string& log) {
    log_ = log;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int r = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) pid_ = -1;
    return r == 0;
  }
  // Waits for a line of the output that contains `text`; false when the program ended or the
  // deadline passed first.
  bool waitForLine(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (output().find(text) != std::string::npos) return true;
      if (!running() || std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string output() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  // SIGTERM; SIGKILL when it has not ended within 3 s.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string log_;
};

// A knxd of the test's own: the repository's local-bus configuration with its socket in a fresh
// temporary folder, and the simulated gateway program on it as its first client (so it gets the
// gateway's address). Nothing but a local socket.
class LocalKnxBus {
 public:
  LocalKnxBus() {
    char tmpl[] = "/tmp/osmer-knxd-XXXXXX";
    const char* made = mkdtemp(tmpl);
    dir_ = made ? made : "";
  }
  ~LocalKnxBus() {
    gateway_.stop();
    knxd_.stop();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  const std::string& dir() const { return dir_; }
  std::string url() const { return "local:" + dir_ + "/knx"; }

  // Writes the configuration and starts knxd; true once its socket takes connections.
  bool startKnxd(std::string* error) {
    std::ifstream in(KNXD_LOCAL_BUS_INI);
    std::stringstream s;
    s << in.rdbuf();
    std::string config = s.str();
    Replace(config, "@SOCKET@", dir_ + "/knx");
    Replace(config, "@GATEWAY@", gatewayAddress);
    std::ofstream(dir_ + "/knxd.ini") << config;
    ::unlink((dir_ + "/knx").c_str());
    if (!knxd_.start({KNXD_EXE, dir_ + "/knxd.ini"}, dir_ + "/knxd.log")) {
      *error = "cannot start " KNXD_EXE;
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Accepts(dir_ + "/knx")) return true;
      if (!knxd_.running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "knxd did not come up: " + knxd_.output();
    return false;
  }
  // Starts the simulated gateway program on the bus; true once it says it is ready.
  bool startGateway(const std::string& lineFile, std::string* error) {
    if (!gateway_.start({DALI_GATEWAY_SIM, "--bus", "knxd:" + url(), "--address", gatewayAddress,
                         "--line", lineFile, "--trace"},
                        dir_ + "/gateway.log") ||
        !gateway_.waitForLine("\nready\n", 10000)) {
      *error = "the simulated gateway did not start: " + gateway_.output();
      return false;
    }
    return true;
  }
  bool start(const std::string& lineFile, std::string* error) {
    return startKnxd(error) && startGateway(lineFile, error);
  }
  void stopKnxd() { knxd_.stop(); }
  // Ends the gateway program (it prints what it did) and gives its output.
  std::string stopGateway() {
    gateway_.stop();
    return gateway_.output();
  }
  ChildProgram& gateway() { return gateway_; }

  std::string gatewayAddress = "1.1.1";

 private:
  static void Replace(std::string& s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos;
         at = s.find(what, at + with.size()))
      s.replace(at, what.size(), with);
  }
  // The socket file is there once knxd listens. (Not probed by connecting: knxd would hand the
  // probe the gateway's address, and might not have taken it back when the gateway comes.)
  static bool Accepts(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }

  std::string dir_;
  ChildProgram knxd_;
  ChildProgram gateway_;
};

}  // namespace fakes
