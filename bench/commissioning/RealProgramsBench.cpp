// The overhead of the real programs on a commissioning run: etshost loads the plugin, the plugin
// starts Osmer under its automation driver, and every frame crosses the channel, the plugin's
// 10 ms poll and the host's live connection to the simulated gateway with its 160 ms latency.
// A run can take no less than its transactions times the latency plus the waits the tool
// prescribes (the 50 and 100 ms before a second and third attempt); the benchmark reports the
// wall time of the operation divided by that floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kLatencyMs = 160;     // the simulated gateway's round trip
constexpr int64_t kRetryWaitsMs = 150;  // 50 + 100 ms for a query that stays unanswered
constexpr int kDeviceAddresses = 64;

struct Scenario {
  const char* name;
  const char* line;   // file in the lines folder, or the text of a line file (starts with '{')
  const char* click;  // the operation's button
  const char* startBox;
  const char* endLog;
  int answers;  // Yes answers the reconciliation asks for on an empty project
  bool detection;
};

struct RunResult {
  bool ok = false;
  std::string error;
  double operationMs = 0;
  int64_t frames = 0;
  int found = 0;
  double cpuMs = 0;  // etshost and Osmer together, the whole run
};

std::string Dir() {
  char tmpl[] = "/tmp/osmer-bench-XXXXXX";
  return mkdtemp(tmpl) ? tmpl : "";
}

// Runs etshost with its own registry, channel and baggage folder; reads its standard output
// line by line as it comes and notes when the operation's first and last lines arrive.
RunResult RunOnce(const Scenario& sc) {
  RunResult r;
  const std::string dir = Dir();
  if (dir.empty()) {
    r.error = "no temporary folder";
    return r;
  }
  const std::string folder = dir + "/common/EIBA sc/Baggage/" + OSMER_TOOL_FOLDER;
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(dir + "/run");
  chmod((dir + "/run").c_str(), 0700);
  std::filesystem::create_symlink(OSMER_EXE, folder + "/Osmer");
  std::string script = "waitload\nclick DALI_Plug\nwaitlog Conected 10000\nanswer OK\n";
  for (int i = 0; i < sc.answers; ++i) script += "answer Yes\n";
  script +=
      std::string("click ") + sc.click + "\nwaitlog " + sc.endLog + " 1200000\nclick Button35\n";
  std::ofstream(dir + "/script.osm") << script;
  std::string lineFile = std::string(OSMER_SIM_LINES_DIR) + "/" + sc.line;
  if (sc.line[0] == '{') {
    lineFile = dir + "/line.json";
    std::ofstream(lineFile) << sc.line;
  }

  const auto run = [&](std::vector<std::string> args, bool capture) -> std::optional<int> {
    int fds[2];
    if (capture && pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      setenv("COM_REGISTRY", (dir + "/registry").c_str(), 1);
      setenv("OSMER_PIPE", (dir + "/run/piping").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
      setenv("COMMONPROGRAMFILES", (dir + "/common").c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("OSMER_AUTOMATION", (dir + "/script.osm").c_str(), 1);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(capture ? fds[1] : devnull, 1);
      dup2(devnull, 2);
      if (capture) {
        close(fds[0]);
        close(fds[1]);
      }
      std::vector<char*> argv{const_cast<char*>(ETSHOST_EXE)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(ETSHOST_EXE, argv.data());
      _exit(127);
    }
    if (pid < 0) return std::nullopt;
    if (capture) {
      close(fds[1]);
      FILE* in = fdopen(fds[0], "r");
      std::optional<Clock::time_point> start, end;
      const std::regex framesLine(R"(simulated gateway: .* (\d+) frames)");
      char buf[4096];
      while (in && std::fgets(buf, sizeof buf, in)) {
        const std::string line(buf);
        const auto now = Clock::now();
        if (!start && line.rfind(std::string("BOX Caution: ") + sc.startBox, 0) == 0) start = now;
        if (!end && line.rfind(std::string("LOG ") + sc.endLog, 0) == 0) end = now;
        if (line.rfind("LOG Node found in position ", 0) == 0) ++r.found;
        if (line.rfind("ERROR", 0) == 0) r.error = line;
        std::smatch m;
        if (std::regex_search(line, m, framesLine)) r.frames = std::stoll(m[1]);
      }
      if (in) std::fclose(in);
      if (start && end)
        r.operationMs = std::chrono::duration<double, std::milli>(*end - *start).count();
    }
    int status = 0;
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    waitpid(pid, &status, 0);
    getrusage(RUSAGE_CHILDREN, &after);
    const auto ms = [](const timeval& v) { return v.tv_sec * 1000.0 + v.tv_usec / 1000.0; };
    if (capture)
      r.cpuMs = ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
    kill(-pid, SIGKILL);
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
  };

  const std::string project = dir + "/p.db";
  if (run({"register", VANDREL_MODULE}, false) != 0 || run({"new", project}, false) != 0) {
    r.error = "register or new failed";
  } else {
    const std::optional<int> rc = run({"run", project, "--line", lineFile}, true);
    if (rc != 0 && r.error.empty()) r.error = "etshost run failed";
    r.ok = r.error.empty() && r.operationMs > 0 && r.frames > 0;
    if (!r.ok && r.error.empty()) r.error = "the operation's lines did not appear";
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return r;
}

void BM_RealPrograms(benchmark::State& state, Scenario sc) {
  RunResult r;
  for (auto _ : state) {
    r = RunOnce(sc);
    if (!r.ok) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    state.SetIterationTime(r.operationMs / 1000.0);
  }
  // Every silent address of a detection is asked three times with 150 ms of waits.
  const int64_t waits = sc.detection ? (kDeviceAddresses - r.found) * kRetryWaitsMs : 0;
  const double floorMs = static_cast<double>(r.frames * kLatencyMs + waits);
  state.counters["transactions"] = static_cast<double>(r.frames);
  state.counters["waits_ms"] = static_cast<double>(waits);
  state.counters["wall_ms"] = r.operationMs;
  state.counters["floor_ms"] = floorMs;
  state.counters["ratio"] = r.operationMs / floorMs;
  // What the programs spend of the processor per frame (the tool's repaints included): when it
  // comes near the gap between two frames it is the next floor.
  state.counters["cpu_ms_per_tx"] = r.cpuMs / static_cast<double>(r.frames);
  state.counters["overhead_ms_per_tx"] = (r.operationMs - floorMs) / static_cast<double>(r.frames);
}

constexpr const char* kDetectBox = "Caution: the current configuration of the gateway may change";
constexpr const char* kInitializeBox =
    "Caution: the DALI line will be initialized and any node address may change";

// Side by side in one run: a Detect and a New Initialization of 10 and of 64 gear.
const Scenario kDetect10{
    "Detect/10", "mixed-10.json", "Detect", kDetectBox, "Detection process is complete", 10, true};
const Scenario kDetect64{"Detect/64",
                         R"({"seed": 64, "random": {"count": 64, "addressed": true}})",
                         "Detect",
                         kDetectBox,
                         "Detection process is complete",
                         64,
                         true};
const Scenario kNewInitialization10{"NewInitialization/10",
                                    R"({"seed": 10, "random": {"count": 10, "addressed": false}})",
                                    "Reset",
                                    kInitializeBox,
                                    "Search process is complete",
                                    10,
                                    false};
const Scenario kNewInitialization64{"NewInitialization/64",
                                    "unaddressed-64.json",
                                    "Reset",
                                    kInitializeBox,
                                    "Search process is complete",
                                    64,
                                    false};

}  // namespace

BENCHMARK_CAPTURE(BM_RealPrograms, Detect10, kDetect10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RealPrograms, Detect64, kDetect64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RealPrograms, NewInitialization10, kNewInitialization10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RealPrograms, NewInitialization64, kNewInitialization64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
