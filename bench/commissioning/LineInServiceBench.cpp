// What the operations of a line in service cost on the line, through the whole chain on the
// FakeClock at the gateway's 160 ms a transaction: "Check addresses" with the resolution
// answered Yes, Detect (which now asks each gear for its random address), "Replace device",
// System Extension (which asks the line about each address it gives); beside them, on the same
// line, what a full New Initialization and a full "Send Groups and scenes" cost. Each run starts
// from the project a session on mixed-10.json left (devices 0..9 with groups and scenes).
// Counters: `transactions` (the frames the gateway carried out), `line_s` (the chain's clock:
// what the installer waits), `latency_s` (transactions x 160 ms, the part the gateway's answers
// take; the rest is the retries' pauses). In commissioning_chain_bench: run them alone with
// --benchmark_filter=json/.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chain/WholeChain.h"
#include "fakes/ProjectBytes.h"
#include "sim/LineFile.h"

namespace {

using tool::core::TreeItemRef;
using tool::core::TreeRoot;
using tool::model::Slot;

constexpr double kLatencyS = 0.160;

class ServiceLine final : public chain::Chain {
 public:
  explicit ServiceLine(const sim::LineDescription& line) : Chain(line) {}

  bool prepare(const std::vector<int>& project) {
    elapse(1100);
    if (!connect()) return false;
    const sim::LoadResult commissioned =
        sim::LoadLine(std::string(OSMER_SIM_LINES_DIR) + "/mixed-10.json");
    for (const sim::GearConfig& g : commissioned.line.gear) {
      if (std::find(project.begin(), project.end(), g.shortAddress) == project.end()) continue;
      fakes::EditRecord(session.model(), *Slot::device(g.shortAddress),
                        [&](tool::model::NodeRecord& r) {
                          r.Address = g.shortAddress;
                          r.Kind = tool::model::kKindDevice;
                          r.DeviceType = g.deviceType;
                          for (int i = 0; i < 16; ++i) {
                            r.GroupMember[i] = (g.groups >> i) & 1;
                            r.SceneLevel[i] = g.scenes[static_cast<std::size_t>(i)];
                          }
                        });
    }
    session.RebuildTree();
    return true;
  }
  void selectDevice(int a) {
    int position = 0;
    for (int s = 0; s < a; ++s) position += session.model().isUsed(*Slot::device(s));
    form.select({TreeItemRef{TreeRoot::Lights, position}});
    click(ctl::Tree);
  }
  int64_t nowMs() const { return clock.nowMs(); }
  uint64_t frames() { return gateway().windowFrames(); }
};

struct Operation {
  const char* name;
  std::function<void(ServiceLine&)> before;  // not measured
  std::function<void(ServiceLine&)> run;
};

std::function<void(ServiceLine&)> Click(tool::core::Control control) {
  return [control](ServiceLine& c) { c.click(control); };
}
std::function<void(ServiceLine&)> Replace(int a) {
  return [a](ServiceLine& c) {
    c.selectDevice(a);
    c.click(ctl::ReplaceDevice);
  };
}

const std::vector<int> kCommissioned{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

void Measure(benchmark::State& state, const std::string& file, std::vector<int> project,
             const Operation& op) {
  const sim::LoadResult line = sim::LoadLine(std::string(OSMER_SIM_LINES_DIR) + "/" + file);
  if (!line.ok) {
    state.SkipWithError(line.error.c_str());
    return;
  }
  double transactions = 0, lineMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = std::make_unique<ServiceLine>(line.line);
    if (!chain->prepare(project)) {
      state.SkipWithError("not online");
      return;
    }
    if (op.before) op.before(*chain);
    const uint64_t framesBefore = chain->frames();
    const int64_t start = chain->nowMs();
    state.ResumeTiming();
    op.run(*chain);
    state.PauseTiming();
    transactions = static_cast<double>(chain->frames() - framesBefore);
    lineMs = static_cast<double>(chain->nowMs() - start);
    chain.reset();
    state.ResumeTiming();
  }
  state.counters["transactions"] = transactions;
  state.counters["line_s"] = lineMs / 1000.0;
  state.counters["latency_s"] = transactions * kLatencyS;
}

struct Case {
  std::string line;
  std::vector<int> project;
  std::vector<Operation> operations;
};

bool Register() {
  const Operation newInitialization{"NewInitialization", nullptr, Click(ctl::NewInitialization)};
  const Operation sendAll{"SendGroupsAndScenes", nullptr, Click(ctl::SendGroupsAndScenes)};
  const Operation check{"CheckAddresses", nullptr, Click(ctl::CheckAddresses)};
  const Operation detect{"Detect", nullptr, Click(ctl::Detect)};
  const std::vector<Case> cases{
      {"mixed-10.json", kCommissioned, {check, detect, newInitialization, sendAll}},
      {"duplicate-2.json", kCommissioned, {check, detect, newInitialization, sendAll}},
      {"duplicate-3.json", kCommissioned, {check, newInitialization, sendAll}},
      {"duplicates-two-addresses.json", kCommissioned, {check, newInitialization, sendAll}},
      {"replacement.json",
       kCommissioned,
       {{"ReplaceDevice", nullptr, Replace(2)}, detect, newInitialization, sendAll}},
      {"replacement-two-candidates.json",
       kCommissioned,
       {{"ReplaceDevice", nullptr, Replace(2)}, newInitialization, sendAll}},
      {"factory-address.json",
       kCommissioned,
       {check,
        {"ReplaceDeviceAfterTheCheck", Click(ctl::CheckAddresses), Replace(2)},
        newInitialization,
        sendAll}},
      {"extension.json",
       {},
       {{"SystemExtension", nullptr, Click(ctl::SystemExtension)}, newInitialization}},
      {"extension.json",
       {0, 1, 3},
       {{"SystemExtensionAgreeingProject", nullptr, Click(ctl::SystemExtension)},
        newInitialization}},
  };
  for (const Case& c : cases)
    for (const Operation& op : c.operations) {
      const std::string name = c.line + "/" + op.name;
      benchmark::RegisterBenchmark(
          name.c_str(), [c, op](benchmark::State& state) { Measure(state, c.line, c.project, op); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  return true;
}

// Registered with the program's other benchmarks (its main is NewInitializationBench's).
const bool kRegistered = Register();

}  // namespace
