// The process-wide cells filled for a screen test (one test per process): a data
// directory, a configuration whose project folder lies inside it, and a sample project.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "cells.hpp"
#include "model/data.hpp"

namespace test_support {

// config gets project_folder = dir/projects, a folder made here.
inline void fill_cells(const std::filesystem::path& dir, model::data::AppConfig config) {
  std::filesystem::create_directories(dir / "projects");
  ASSERT_TRUE(APP_DATA.set(model::data::AppProps{dir}));
  config.project_folder = (dir / "projects").string();
  ASSERT_TRUE(APP_CONFIG.set(config));
  ASSERT_TRUE(APP_PROJECT.set(model::data::ProjectFile{}));
}

}  // namespace test_support
