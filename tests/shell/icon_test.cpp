/*
 * Checks the embedded window icon in two ways. First it reads the ICO directory by hand: nine
 * 32-bit images of the listed sizes, with the 256-pixel one stored as PNG. Then it goes through
 * platform::gui::decode_ico, which must return the largest image as RGBA, take the largest bitmap
 * once the PNG entry is removed, and refuse truncated, garbage or empty input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "embedded/WINDOW_ICON.hpp"
#include "platform/gui/icon.hpp"

namespace {

std::span<const std::uint8_t> icon_bytes() {
  return {reinterpret_cast<const std::uint8_t*>(platform::gui::WINDOW_ICON.data()), platform::gui::WINDOW_ICON.size()};
}

TEST(WindowIcon, HoldsNineImagesFrom16To256WithThe256OneAsPng) {
  auto b = icon_bytes();
  ASSERT_GE(b.size(), 6u);
  // The image count is a little-endian 16-bit value at bytes 4 and 5 of the ICO header.
  const unsigned count = b[4] | (b[5] << 8);
  ASSERT_EQ(count, 9u);
  std::vector<unsigned> sizes;
  for (unsigned i = 0; i < count; ++i) {
    const auto* e = b.data() + 6 + 16 * i;
    // Directory entries are 16 bytes each from offset 6; a width byte of 0 stands for 256.
    sizes.push_back(e[0] == 0 ? 256 : e[0]);
    EXPECT_EQ(e[6] | (e[7] << 8), 32) << "32 bits per pixel";
    if (sizes.back() == 256) {
      const unsigned offset = e[12] | (e[13] << 8) | (e[14] << 16) | (static_cast<unsigned>(e[15]) << 24);
      // The PNG signature starts one byte before these three letters, hence offsets 1 to 3.
      EXPECT_EQ(b[offset + 1], 'P');
      EXPECT_EQ(b[offset + 2], 'N');
      EXPECT_EQ(b[offset + 3], 'G');
    }
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<unsigned>{16, 24, 32, 48, 64, 72, 96, 128, 256}));
}

TEST(WindowIcon, DecodesToTheLargestImageAsRgba) {
  auto icon = platform::gui::decode_ico(icon_bytes());
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 256);
  EXPECT_EQ(icon->height, 256);
  EXPECT_EQ(icon->rgba.size(), 256u * 256u * 4u);
}

TEST(WindowIcon, WithoutItsPngImageTheLargestBitmapIsTaken) {
  auto b = icon_bytes();
  std::vector<std::uint8_t> ico(b.begin(), b.end());
  // Keep every directory entry but the 256-pixel one, in place.
  std::vector<std::uint8_t> entries;
  for (unsigned i = 0; i < 9; ++i) {
    const auto* e = &ico[6 + 16 * i];
    if (e[0] != 0) entries.insert(entries.end(), e, e + 16);
  }
  ASSERT_EQ(entries.size(), 8u * 16u);
  std::copy(entries.begin(), entries.end(), ico.begin() + 6);
  std::fill(ico.begin() + 6 + 8 * 16, ico.begin() + 6 + 9 * 16, 0);
  // Eight fits in the low byte of the count, so the high byte stays as it was; the freed last slot
  // was zeroed above.
  ico[4] = 8;
  auto icon = platform::gui::decode_ico(ico);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 128);
  EXPECT_EQ(icon->rgba.size(), 128u * 128u * 4u);
}

TEST(WindowIcon, BrokenImagesDoNotDecode) {
  auto whole = icon_bytes();
  const std::vector<std::uint8_t> garbage(64, 0x5a);
  EXPECT_FALSE(platform::gui::decode_ico(whole.first(40)).has_value());
  EXPECT_FALSE(platform::gui::decode_ico(garbage).has_value());
  EXPECT_FALSE(platform::gui::decode_ico({}).has_value());
}

}  // namespace
