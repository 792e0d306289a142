#include "image/field_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace torvane {
namespace {

TEST(ColumnHeadings, HoldSixtyNineTabsAndEndWithTheLastKind) {
  std::string line = columnHeadings();
  EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 69);
  EXPECT_TRUE(line.starts_with("Offset\tShort Name\tLong Name\tDescription\tBobby Ray's Name\t"
                               "Bobby Ray's Description\tClass1\t"));
  EXPECT_TRUE(line.ends_with("\tRod & Spring?\tBarrel Extender?"));
}

}  // namespace
}  // namespace torvane
