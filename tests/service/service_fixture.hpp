// Fixture of the service tests: the client pointed at the stand-in, tasks run to their
// end on the main loop, console output captured.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/util/service/client.hpp"
#include "service/standin_env.hpp"
#include "ui/loop.hpp"
#include "ui/task.hpp"

namespace service_test_env {

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::util::service_test::set_base_url(stand_in().base_url());
    lib::util::service_test::set_ca_file(standin::Server::ca_file());
    stand_in().reset();
    ui::clock::set_speedup(1000);
  }
  void TearDown() override {
    stand_in().clear_all();
    ui::clock::set_speedup(1);
  }

  // Runs the task to its end (real time limit: 10 s).
  template <class T>
  T run(ui::Task<T> task) {
    std::optional<T> out;
    ui::TaskSet set;
    set.spawn([](ui::Task<T> t, std::optional<T>& o) -> ui::Task<> { o.emplace(co_await std::move(t)); }(
        std::move(task), out));
    EXPECT_TRUE(ui::run_until([&] { return out.has_value(); })) << "task did not end";
    if (!out) std::abort();
    return std::move(*out);
  }

  // Runs the task with standard output captured; returns what it printed.
  template <class T>
  std::string run_printing(ui::Task<T> task, std::optional<T>* result = nullptr) {
    ::testing::internal::CaptureStdout();
    T r = run(std::move(task));
    std::string out = ::testing::internal::GetCapturedStdout();
    if (result) result->emplace(std::move(r));
    return out;
  }

  static constexpr const char* key = standin::kValidKey;
};

}  // namespace service_test_env
