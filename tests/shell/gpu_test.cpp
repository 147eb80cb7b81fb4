/*
 * Checks platform::gui::software_renderer against renderer strings. CPU rasterizer names in any
 * letter case, and an empty string, count as software; GPU driver strings count as hardware even
 * when they mention LLVM.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/gui/gpu.hpp"

namespace {

TEST(SoftwareRenderer, TellsCpuRasterizersFromGpus) {
  struct Case {
    std::string_view renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa swrast", true},
      {"LLVMPIPE", true},
      {"", true},  // nothing could be asked
      // A GPU driver built on LLVM is still a GPU.
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
      {"virgl (Intel(R) Xe Graphics (TGL GT2))", false},
  };
  // The renderer string is streamed on failure so the failing case is named.
  for (const Case& c : cases) EXPECT_EQ(platform::gui::software_renderer(c.renderer), c.software) << c.renderer;
}

}  // namespace
