// The tool's block load and save and its model against a hostile plugin: every answer the tool
// reads comes from the input, of any size (cut at the reader's buffer, or reported larger than
// it), KeepAlives among them, writes refused at random. Load, script load, the model's table
// operations on whatever was decoded, and the save must neither crash nor read or write out of
// bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/clock/Clock.h"
#include "tests/fakes/ScriptedView.h"
#include "tool/link/Link.h"
#include "tool/link/PipeClient.h"
#include "tool/link/Task.h"
#include "tool/model/ProjectModel.h"
#include "tool/model/ProjectPersistence.h"

namespace {

// Input layout, per read: two bytes of size (little-endian; the top bit: report the size even
// past the reader's buffer), one byte for the next write (odd: refused), then the answer's bytes,
// the rest of the answer repeating them. At the end of the input every read fails.
class HostilePlugin final : public platform::ClientChannel {
 public:
  HostilePlugin(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool write(const uint8_t*, std::size_t) override { return !refuseNext_; }
  ssize_t read(uint8_t* buf, std::size_t cap) override {
    if (at_ + 3 > size_) return -1;
    const std::size_t declared =
        data_[at_] | (static_cast<std::size_t>(data_[at_ + 1] & 0x7F) << 8);
    const bool overReport = (data_[at_ + 1] & 0x80) != 0;
    refuseNext_ = (data_[at_ + 2] & 1) != 0;
    at_ += 3;
    const std::size_t n = declared < cap ? declared : cap;
    const std::size_t avail = size_ - at_;
    const std::size_t take = avail < n ? avail : n;
    if (take) std::memcpy(buf, data_ + at_, take);
    for (std::size_t i = take; take && i < n; ++i) buf[i] = buf[i % take];
    if (!take && n) std::memset(buf, 0, n);
    at_ += take;
    return static_cast<ssize_t>(overReport ? declared : n);
  }
  // Every answer of the input has already arrived.
  ssize_t tryRead(uint8_t* buf, std::size_t cap) override { return read(buf, cap); }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool refuseNext_ = false;
};

// The runner's way with the channel, in a straight line: the request written, then what has
// arrived taken off until the answer is there or the channel fails (the hostile input always
// has the next message at hand, so this never waits).
class PipeLink final : public tool::Link {
 public:
  PipeLink(tool::PipeClient& pipe, platform::Clock& clock) : pipe_(pipe), clock_(clock) {}

  tool::Task<tool::Exchanged> Exchange(std::span<const uint8_t> request,
                                       std::span<uint8_t> answer) override {
    tool::Exchanged x;
    if (!pipe_.Send(request.data(), request.size(), true)) co_return x;
    for (;;) {
      std::size_t n = 0;
      switch (pipe_.Take(answer.data(), answer.size(), &n)) {
        case tool::PipeClient::Took::Answer:
          x.got = tool::Exchanged::Got::Answer;
          x.size = n;
          co_return x;
        case tool::PipeClient::Took::Nothing:
          continue;
        case tool::PipeClient::Took::Lapsed:
        case tool::PipeClient::Took::Failed:
          co_return x;
      }
    }
  }
  bool Post(std::span<const uint8_t> message) override {
    return pipe_.Send(message.data(), message.size(), false);
  }
  tool::Task<void> Pause(int64_t ms) override {
    clock_.sleepMs(ms);
    co_return;
  }

 private:
  tool::PipeClient& pipe_;
  platform::Clock& clock_;
};

// The sequences over this link never wait: started, they run to their end.
template <class T>
void Run(tool::Task<T> task) {
  task.start();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  platform::FakeClock clock;
  HostilePlugin plugin(data, size);
  tool::PipeClient pipe(plugin, clock);
  PipeLink link(pipe, clock);
  fakes::ScriptedView view;
  tool::model::ProjectModel model;
  tool::model::ProjectPersistence persistence(model, link, view, view);

  Run(persistence.LoadProject());
  Run(persistence.CargaScripts());
  model.CountDevices();
  model.CountGroups();
  for (int p = 0; p < 80; ++p) {
    if (auto s = model.SlotOfLight(p)) model.NormaliseForDisplay(*s);
    if (auto s = model.SlotOfGroup(p)) model.NormaliseForDisplay(*s);
  }
  model.FindFreeSlot();
  // Both images marked as changed, so the save writes both back.
  model.MarkModified();
  const tool::model::ScriptImage script = model.Script();
  model.ReplaceScript(script);
  Run(persistence.SaveChanges());
  return 0;
}
