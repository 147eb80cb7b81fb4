// main() of the window tests: GTK first, then the tests.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "ui/loop.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // discovery at build time needs no display
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: run the window tests under xvfb-run\n");
    return 1;
  }
  ui::mark_main_thread();
  return RUN_ALL_TESTS();
}
