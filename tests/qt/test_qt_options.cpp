/*
 * Checks that UseDisplayOption puts the display named on the command line into $DISPLAY, and only
 * where -display stands as an option of its own. Each test starts from ":0", which reads back when
 * nothing was taken.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/qt_options.h"

namespace platform::qt {
namespace {

// $DISPLAY as it was, put back at the end of the test.
class DisplayOption : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* before = std::getenv("DISPLAY")) saved_ = before;
    setenv("DISPLAY", ":0", 1);
  }
  void TearDown() override {
    if (saved_) {
      setenv("DISPLAY", saved_->c_str(), 1);
    } else {
      // A variable unset before the test is unset again, not left at ":0".
      unsetenv("DISPLAY");
    }
  }

  static std::string DisplayAfter(std::vector<const char*> args) {
    args.insert(args.begin(), "gorotta");
    UseDisplayOption(static_cast<int>(args.size()), args.data());
    return std::getenv("DISPLAY");
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(DisplayOption, BecomesDisplayForOurOwnConnectionsToo) {
  EXPECT_EQ(DisplayAfter({"-display", ":7"}), ":7");
  EXPECT_EQ(DisplayAfter({"-platform", "xcb", "--display", ":8", "-reverse"}), ":8");
}

TEST_F(DisplayOption, OnlyAsAnOptionNotAsAnotherOptionsValue) {
  // -title takes the next argument, so "-display" is the title here.
  EXPECT_EQ(DisplayAfter({"-title", "-display", "-reverse"}), ":0");
  EXPECT_EQ(DisplayAfter({"-reverse"}), ":0");
}

}  // namespace
}  // namespace platform::qt
