#pragma once

#include <gtest/gtest.h>

#include "tool/link/Task.h"

namespace fakes {

// Runs a sequence that never waits (over a StraightLink) to its end and gives its result.
template <class T>
T RunNow(tool::Task<T> task) {
  task.start();
  EXPECT_TRUE(task.done()) << "the sequence waits for something the test does not give";
  return task.await_resume();
}
inline void RunNow(tool::Task<void> task) {
  task.start();
  EXPECT_TRUE(task.done()) << "the sequence waits for something the test does not give";
  task.await_resume();
}

}  // namespace fakes
