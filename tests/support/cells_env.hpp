// The process-wide cells in tests. The program fills each cell once; a test
// program runs many tests in one process, so the first test fills them and
// every later test replaces what they hold. Each test thus starts from the
// content it sets, alone, in its whole program and in any order.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "cells.hpp"
#include "model/data.hpp"

namespace test_support {

inline void put_data(model::data::AppProps props) {
  if (APP_DATA.set(props)) return;
  *APP_DATA.get() = std::move(props);
}

inline void put_config(model::data::AppConfig config) {
  if (APP_CONFIG.set(config)) return;
  *APP_CONFIG.get()->write() = std::move(config);
}

inline void put_project(model::data::ProjectFile project) {
  if (APP_PROJECT.set(project)) return;
  *APP_PROJECT.get()->write() = std::move(project);
}

// For a test that starts with the configuration and the project cells empty:
// when an earlier test of the process filled them, they hold a blank
// configuration (what the root puts in an empty cell before it loads the
// stored one) and a new sample project.
inline void blank_filled_cells() {
  if (auto* cell = APP_CONFIG.get()) *cell->write() = model::data::AppConfig{};
  if (auto* cell = APP_PROJECT.get()) *cell->write() = model::data::ProjectFile{};
}

// A data directory, a configuration whose project folder (dir/projects, made
// here) lies inside it, and a sample project.
inline void fill_cells(const std::filesystem::path& dir, model::data::AppConfig config) {
  std::filesystem::create_directories(dir / "projects");
  put_data(model::data::AppProps{dir});
  config.project_folder = (dir / "projects").string();
  put_config(std::move(config));
  put_project(model::data::ProjectFile{});
  ASSERT_EQ(APP_DATA.get()->data_path, dir);
  ASSERT_EQ(APP_CONFIG.get()->read()->project_folder, (dir / "projects").string());
}

}  // namespace test_support
