// A program of its own, in which nothing configures the digit alphabet: using CustomExpression
// before Configure is a clear error. (The other tests configure it for their whole process.)
#include <gtest/gtest.h>

#include <string>

#include "data/util/CustomExpression.h"

namespace {

TEST(CustomExpressionUnconfiguredTest, ToStringAndZeroBeforeConfigurationAreAClearError) {
  EXPECT_TRUE(CustomExpression::_CODEMAP().empty());
  for (const auto& use :
       {+[] { (void)CustomExpression(5).ToString(); }, +[] { (void)CustomExpression::ZERO(); }}) {
    try {
      use();
      ADD_FAILURE() << "no error before Configure";
    } catch (const CustomExpressionConfigError& e) {
      EXPECT_NE(std::string(e.what()).find("not configured"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
