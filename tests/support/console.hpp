// Console lines in tests: capturing what the program writes through
// platform::console (and, for the fixtures, the streams as well), and the
// expected text that more than one test compares against.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace support {

// Captures the program's console lines, in memory, from construction on (a
// test that limits file sizes still sees them). Each take returns what arrived
// since the last take, also while other threads write; all_out and all_err
// hold everything seen.
class ConsoleCapture {
 public:
  ConsoleCapture() { platform::console::capture_for_tests(&out_, &err_); }
  ~ConsoleCapture() { platform::console::capture_for_tests(nullptr, nullptr); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string take_out() { return take(out_, out_all_); }
  std::string take_err() { return take(err_, err_all_); }
  std::string all_out() {
    take_out();
    return out_all_;
  }
  std::string all_err() {
    take_err();
    return err_all_;
  }

 private:
  static std::string take(std::string& captured, std::string& all) {
    std::string s = platform::console::take_captured_for_tests(captured);
    all += s;
    return s;
  }
  std::string out_, err_;        // written by the console under its lock
  std::string out_all_, err_all_;
};

// The whole console of a fixture's test. The program's lines are taken in
// memory (ConsoleCapture), so that a line another thread writes while the test
// takes is never lost; gtest's capture of both streams keeps what is written
// past the console (libraries, gtest's own failure reports) for the end.
class TestConsole {
 public:
  struct Seen {
    std::string out, err;
  };

  TestConsole() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    lines_.emplace();
  }
  ~TestConsole() {
    if (lines_) finish();
  }
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  // The lines since the last take.
  std::string take_out() { return lines_->take_out(); }
  std::string take_err() { return lines_->take_err(); }
  // Every line so far.
  std::string all_out() { return lines_->all_out(); }
  std::string all_err() { return lines_->all_err(); }

  // Ends both captures: every line, then what the streams got. Call once.
  Seen finish() {
    Seen seen{lines_->all_out(), lines_->all_err()};
    lines_.reset();
    seen.out += testing::internal::GetCapturedStdout();
    seen.err += testing::internal::GetCapturedStderr();
    return seen;
  }

 private:
  std::optional<ConsoleCapture> lines_;
};

// The runner's lines for a confirmed reference ("do_save_project", then
// "do_save_project_ok") where no configuration exists: the method stops after
// its second line.
inline constexpr std::string_view kConfirmedReferenceWithoutConfig =
    "Received: {\"method_name\":\"do_save_project\",\"payload\":{}}\n"
    "Incoming Incoming { method_name: \"do_save_project\", payload: {} }"
    "do_save_project called\n"
    "call_save_project called\n"
    "After Received\n"
    "Received: {\"method_name\":\"do_save_project_ok\",\"payload\":{}}\n"
    "Incoming Incoming { method_name: \"do_save_project_ok\", payload: {} }"
    "SAVE PROJECT > OK\n"
    "After Received\n";

}  // namespace support
