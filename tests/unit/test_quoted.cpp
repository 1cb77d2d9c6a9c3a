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
  // C1 controls, as a lone byte or as UTF-8, and bytes of no whole character; "é", "あ" and
  // U+00A0 (the first character after the C1 range) stay.
  EXPECT_EQ(Quoted("a\x9b[31m"), "'a?[31m'");
  EXPECT_EQ(Quoted("\xc2\x9b[31m\xc2\x80\xc2\x9f\xc2\xa0"), "'?[31m??\xc2\xa0'");
  EXPECT_EQ(Quoted("\xc3\xa9\xe3\x81\x82\xe3\x81\xc0\x80\xff:\xe9\x9b."),
            "'\xc3\xa9\xe3\x81\x82?????:??.'");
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
