#pragma once

#include <gtest/gtest.h>

#include "fakes/FakeForm.h"
#include "fakes/RunLoop.h"
#include "fakes/ScriptedView.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "tool/core/Session.h"

namespace coretest {

// A session alone over the strict fake form and a scripted view, on a FakeClock and the test's
// event loop. The channel's far end answers each DaliFrame `latencyMs` after it read it with
// D1 = 0xFF and D2 = the short address, as a gateway whose every gear answers; other messages get
// no answer.
class CoreSession : public ::testing::Test {
 protected:
  CoreSession() {
    form.events = &session.events();
    loop.onEvents = [this] { view.processEvents(); };
  }

  // Lets ms pass as the window's event loop would, running every timer tick at its time.
  void elapse(int64_t ms) { loop.elapse(ms); }

  // The plugin's poll: one request read, its answer written after the gateway's latency.
  void serve() {
    uint8_t m[64] = {};
    if (pair.server().tryRead(m, sizeof m) <= 0 || m[0] != 0) return;
    ++frames;
    m[0] = 1;
    m[12] = static_cast<uint8_t>(m[11] >> 1);
    m[11] = 0xFF;
    std::vector<uint8_t> answer(m, m + 13);
    clock.scheduleAfter(latencyMs, [this, answer] { pair.server().write(answer.data(), 13); });
  }

  int64_t latencyMs = 160;
  int frames = 0;
  platform::FakeClock clock;
  platform::InMemoryChannelPair pair;
  fakes::FakeForm form;
  fakes::ScriptedView view;
  tool::core::Session session{pair.client(), clock, form, view};
  fakes::RunLoop loop{clock, session, [this] { serve(); }};
};

}  // namespace coretest
