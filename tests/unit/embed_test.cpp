/*
 * Checks that embedded text is kept exactly, with the service base URL inserted where expected.
 */
#include <gtest/gtest.h>

#include "brisklet/settings.hpp"
#include "embedded/EMBED_CHECK.hpp"

TEST(Embed, TextIsKeptByteForByteWithTheServiceOriginFilledIn) {
  std::string expected = "hello \"" + std::string(brisklet::settings::SERVICE_BASE_URL) + "\"\n";
  EXPECT_EQ(test_embed::EMBED_CHECK, expected);
}
