#pragma once

// The gateways the transaction rules allow besides the default one, for the whole-chain tables of
// tests/chain and tests/operations: one that leaves its window as written (a command, a query
// nobody answered), one that answers in 100 ms, and one that does both.
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "sim/LineDescription.h"

namespace chain {

struct Model {
  const char* name;
  sim::CommandAck ack;
  int64_t latencyMs;
};

inline const Model kModels[] = {
    {"LeavesTheWindowAsWritten", sim::CommandAck::LeaveWindow, 160},
    {"AnswersIn100Ms", sim::CommandAck::Acknowledge, 100},
    {"LeavesTheWindowAsWrittenIn100Ms", sim::CommandAck::LeaveWindow, 100},
};

inline void PrintTo(const Model& m, std::ostream* os) {
  *os << m.name;
}

// The name of a case of a table over the models and the operations: "AnswersIn100Ms_Detect".
struct ModelAndOperationName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
  }
};

}  // namespace chain
