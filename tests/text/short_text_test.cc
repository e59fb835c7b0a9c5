// ShortText keeps at most 255 bytes, in place: the first ones, whichever way they come.
#include "text/short_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace text {
namespace {

TEST(ShortTextTest, KeepsTheFirst255Bytes) {
  const std::string long_text(300, 'q');
  const ShortText text(long_text);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_TRUE(text.full());
  EXPECT_EQ(text.view(), long_text.substr(0, 255));
}

}  // namespace
}  // namespace text
