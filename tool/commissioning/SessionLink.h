#pragma once

#include <string_view>

#include "tool/commissioning/SearchStep.h"
#include "tool/core/Session.h"

namespace tool::commissioning {

// The search frames over the session's transaction: D from Edit2 and the trace line of every
// frame, the session's cancel (or its lost gateway) as the loops' stop, the session's log. Once a
// frame has come back refused (a cancel) or lost, the search's remaining frames up to its loop's
// next test go nowhere and say nothing: the first refusal line stands for them all.
class SessionLink final : public FrameLink {
 public:
  explicit SessionLink(tool::core::Session& s) : s_(s) {}
  Task<GatewayFrame> send(const dali::Request& request, bool restore) override;
  bool cancelRequested() const override { return s_.StopRequested(); }
  void log(std::string_view line) override { s_.Log(line); }

 private:
  tool::core::Session& s_;
  bool stopped_ = false;  // a frame came back stopped while the stop still holds
};

}  // namespace tool::commissioning
