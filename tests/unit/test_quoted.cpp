// Values from outside as the messages echo them.

#include <gtest/gtest.h>

#include <string>

#include "platform/quoted.h"

namespace {

using platform::Abridged;
using platform::kQuotedMax;
using platform::Quoted;

TEST(Quoted, ShortWholeLongCutControlsShown) {
  EXPECT_EQ(Quoted(":0"), "':0'");
  EXPECT_EQ(Quoted(""), "''");
  EXPECT_EQ(Quoted("2\x1b[31m\n"), "'2?[31m?'");
  const std::string exact(kQuotedMax, 'x');
  EXPECT_EQ(Quoted(exact), "'" + exact + "'");
  EXPECT_EQ(Quoted(std::string(100000, 'x')),
            "'" + std::string(kQuotedMax, 'x') + "...' (100000 bytes)");
  // A cut never splits a character: "あ" is three bytes, the cut falls in the middle of one.
  std::string japanese(kQuotedMax - 1, 'x');
  for (int i = 0; i < 10; ++i) japanese += "あ";
  EXPECT_EQ(Quoted(japanese), "'" + std::string(kQuotedMax - 1, 'x') + "...' (" +
                                  std::to_string(japanese.size()) + " bytes)");
}

TEST(Quoted, AbridgedLinesKeepTheirStart) {
  EXPECT_EQ(Abridged("cannot store in /x", 100), "cannot store in /x");
  EXPECT_EQ(Abridged("a\nb", 100), "a?b");
  EXPECT_EQ(Abridged("in /" + std::string(100000, 'a'), 8), "in /aaaa... (100004 bytes)");
}

}  // namespace
