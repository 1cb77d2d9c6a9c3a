// The text rules of settings files, in memory: reading, editing, UTF-16.

#include <gtest/gtest.h>
#include <strings.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_text.h"

namespace {

using namespace std::string_literals;
using platform::IniText;

// One file's bytes, read and written as the profile functions do.
class IniTextTest : public testing::Test {
 protected:
  // A missing key and an empty value both come back as "", so a test that expects "" does not tell
  // them apart.
  std::string Read(std::string_view section, std::string_view key) const {
    return std::string(IniText(file_).Value(section, key).value_or(""));
  }
  // True when the value is in the file afterwards.
  bool Write(std::string_view section, std::string_view key, std::string_view value) {
    // The edit goes into a separate string, and file_ takes it over only on kChanged. A refused
    // write therefore leaves the old bytes in place.
    std::string out;
    switch (IniText(file_).WithValue(section, key, value, &out)) {
      case IniText::Edit::kChanged:
        file_ = std::move(out);
        return true;
      // The value was there already, which counts as success although nothing is replaced.
      case IniText::Edit::kUnchanged:
        return true;
      case IniText::Edit::kInvalid:
        break;
    }
    return false;
  }

  // Tests assign the raw bytes here directly; Read and Write both parse them afresh on each call,
  // so no parsed state can go stale.
  std::string file_;
};

TEST_F(IniTextTest, ReadsValueOfDataHiscore) {
  struct Case {
    const char* name;
    std::string content;
    std::string want;
  };
  // Some rows hold a decoy that must not win. An empty first HISCORE hides the 9 below it, and
  // "[Data" without its bracket leaves Other open, so the 3 belongs to Other. The s suffix keeps
  // the NUL bytes, where a plain literal would end at the first one.
  const Case cases[] = {
      {"plain", "[Data]\nHISCORE=3\n", "3"},
      {"names ignore case, no final newline", "[dAtA]\nhiscore=3", "3"},
      {"CRLF", "[Other]\r\nX=1\r\n[Data]\r\nHISCORE=3\r\n", "3"},
      {"lone CR", "[Other]\rX=1\r[Data]\rHISCORE=3\r", "3"},
      {"blanks around everything", "  [ Data ]  \n\t HISCORE \t=  3 \t\n", "3"},
      {"double quotes removed, inner blanks kept", "[Data]\nHISCORE=\" 3 \"\n", " 3 "},
      {"single quotes removed", "[Data]\nHISCORE='3'\n", "3"},
      {"unmatched quotes kept", "[Data]\nHISCORE=\"3'\n", "\"3'"},
      {"lone quote kept", "[Data]\nHISCORE=\"\n", "\""},
      {"text after the first '='", "[Data]\nHISCORE=a=b ; c\n", "a=b ; c"},
      {"empty value", "[Data]\nHISCORE=\nHISCORE=9\n", ""},
      {"first section wins", "[Data]\nHISCORE=1\n[Data]\nHISCORE=2\n", "1"},
      {"first key wins", "[Data]\nHISCORE=1\nhiscore=2\n", "1"},
      {"longer names do not match", "[Database]\nHISCORE=9\n[Data]\nHISCORE2=9\nHISCORE=3", "3"},
      {"other section", "[Other]\nHISCORE=3\n", ""},
      {"key before any section", "HISCORE=3\n[Data]\n", ""},
      {"section ends at the next header", "[Data]\n[Next]\nHISCORE=3\n", ""},
      {"comment", "[Data]\n;HISCORE=3\n  ; HISCORE=4\n", ""},
      {"line without '='", "[Data]\nHISCORE\nHISCORE=4\n", "4"},
      {"text after the header", "[Data] ; best streak\nHISCORE=3\n", "3"},
      {"header without ']' is no header", "[Other]\n[Data\nHISCORE=3\n", ""},
      {"UTF-8 mark before the first header", "\xEF\xBB\xBF[Data]\nHISCORE=3\n", "3"},
      {"NUL bytes are copied as they are", "[Da\0ta]\nHISCORE=1\n[Data]\nHISCORE=2\0 x\n"s,
       "2\0 x"s},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_ = c.content;
    EXPECT_EQ(Read("Data", "HISCORE"), c.want);
  }
}

TEST_F(IniTextTest, WriteCreatesReplacesAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // no file when empty
    const char* section;
    const char* key;
    const char* value;
    // The whole file is compared, while the next field holds what Read returns. The two can
    // differ: "  3  " is stored with its blanks and read back as "3".
    std::string after;
    std::string read;
  };
  // A replacement covers everything from the '=' to the line break. In "  HisCore = 1 ; x" the ";
  // x" belongs to the value, so writing 7 leaves "  HisCore =7" followed by the old CRLF.
  const Case cases[] = {
      {"no file yet", std::nullopt, "Data", "HISCORE", "3", "[Data]\nHISCORE=3\n", "3"},
      {"empty file", "", "Data", "HISCORE", "3", "[Data]\nHISCORE=3\n", "3"},
      {"value kept as given, read trimmed", std::nullopt, " Data ", "\tHISCORE ", "  3  ",
       "[Data]\nHISCORE=  3  \n", "3"},
      {"replace only the value, keep spelling, line end, comments and other sections",
       "; top\n[Other]\nA=1\n\n[data]\r\n  HisCore = 1 ; x\r\nB=2\n;end\n[Last]\nC=3",  //
       "Data", "HISCORE", "7",
       "; top\n[Other]\nA=1\n\n[data]\r\n  HisCore =7\r\nB=2\n;end\n[Last]\nC=3", "7"},
      {"replace in the first of two sections", "[Data]\nHISCORE=1\n[Data]\nHISCORE=2\n", "Data",
       "HISCORE", "5", "[Data]\nHISCORE=5\n[Data]\nHISCORE=2\n", "5"},
      {"replace a value at the end without newline", "[Data]\nHISCORE=1", "Data", "HISCORE", "",
       "[Data]\nHISCORE=", ""},
      {"insert after the section's last non-blank line", "[Data]\nA=1\n\n\n[Other]\nB=2\n", "Data",
       "HISCORE", "3", "[Data]\nA=1\nHISCORE=3\n\n\n[Other]\nB=2\n", "3"},
      {"insert after a trailing comment", "[Data]\nA=1\n; note\n", "Data", "HISCORE", "3",
       "[Data]\nA=1\n; note\nHISCORE=3\n", "3"},
      {"insert below a bare header", "[Data]", "Data", "HISCORE", "3", "[Data]\nHISCORE=3\n", "3"},
      {"insert at the end without newline", "[Data]\nA=1", "Data", "HISCORE", "3",
       "[Data]\nA=1\nHISCORE=3\n", "3"},
      {"insert in a CRLF file", "[Data]\r\nA=1\r\n", "Data", "HISCORE", "3",
       "[Data]\r\nA=1\r\nHISCORE=3\r\n", "3"},
      {"append a section after a blank line", "[Other]\nB=2\n", "Data", "HISCORE", "3",
       "[Other]\nB=2\n\n[Data]\nHISCORE=3\n", "3"},
      {"append to a file without final newline", "[Other]\nB=2", "Data", "HISCORE", "3",
       "[Other]\nB=2\n\n[Data]\nHISCORE=3\n", "3"},
      {"append to a file ending in a blank line", "[Other]\nB=2\n\t\n", "Data", "HISCORE", "3",
       "[Other]\nB=2\n\t\n[Data]\nHISCORE=3\n", "3"},
      {"append in a CRLF file", "[Other]\r\nB=2\r\n", "Data", "HISCORE", "3",
       "[Other]\r\nB=2\r\n\r\n[Data]\r\nHISCORE=3\r\n", "3"},
      {"the first line break sets the style", "[Other]\nB=2\r\n", "Data", "HISCORE", "3",
       "[Other]\nB=2\r\n\n[Data]\nHISCORE=3\n", "3"},
      {"a key of the same name elsewhere is not touched", "HISCORE=1\n[Other]\nHISCORE=2\n", "Data",
       "HISCORE", "3", "HISCORE=1\n[Other]\nHISCORE=2\n\n[Data]\nHISCORE=3\n", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_.clear();
    // A missing file and an empty one look the same from here on, as both leave file_ empty.
    if (c.before) file_ = *c.before;
    ASSERT_TRUE(Write(c.section, c.key, c.value));
    EXPECT_EQ(file_, c.after);
    EXPECT_EQ(Read(c.section, c.key), c.read);
  }
}

// UTF-16 bytes of a text given in UTF-16 code units, with a byte-order mark in front.
std::string Utf16(std::u16string_view units, bool little) {
  // The mark is the code unit 0xFEFF in the chosen byte order, so the order of its two bytes tells
  // a reader which one the file uses.
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : units) {
    // The letter A, 0x0041, splits into 0x00 and 0x41 and is stored as 41 00 in little-endian
    // order or 00 41 in big-endian.
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    // The braces build a string of exactly two chars, so a zero byte is kept and does not end the
    // text.
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// Files saved as UTF-16 with a byte-order mark are read and written in their own encoding:
// every byte but the value's stays as it was.
TEST_F(IniTextTest, Utf16FilesAreReadAndWrittenInUtf16) {
  struct Case {
    const char* name;
    std::u16string before;
    const char* key;
    const char* value;
    std::u16string after;
    std::string read;
  };
  // Keys and values are passed as bytes in UTF-8, while the file texts are UTF-16 units. The
  // characters beyond 16 bits take two units each. A lone 0xD800 has no UTF-8 form, so converting
  // the whole file to UTF-8 and back could not keep it; it is added as a char16_t because a
  // literal may not name it.
  const Case cases[] = {
      {"replace", u"[Data]\r\nHISCORE=7\r\n", "HISCORE", "8", u"[Data]\r\nHISCORE=8\r\n", "8"},
      {"insert", u"; 最高\r\n[Data]\r\nA=1\r\n", "HISCORE", "3",
       u"; 最高\r\n[Data]\r\nA=1\r\nHISCORE=3\r\n", "3"},
      {"append a section", u"[Other]\nB=2", "HISCORE", "3", u"[Other]\nB=2\n\n[Data]\nHISCORE=3\n",
       "3"},
      {"a Japanese value", u"[Data]\r\nNAME=x\r\n", "NAME", "ゴロッタ",
       u"[Data]\r\nNAME=ゴロッタ\r\n", "ゴロッタ"},
      {"a character beyond 16 bits", u"[Data]\nNAME=\U0001F600\n", "NAME", "\U0001F601",
       u"[Data]\nNAME=\U0001F601\n", "\U0001F601"},
      {"a lone surrogate elsewhere is kept",
       std::u16string(u";") + char16_t(0xD800) + u"\n[Data]\nN=1\n", "N", "2",
       std::u16string(u";") + char16_t(0xD800) + u"\n[Data]\nN=2\n", "2"},
  };
  for (bool little : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (little ? " LE" : " BE"));
      file_ = Utf16(c.before, little);
      ASSERT_TRUE(Write("Data", c.key, c.value));
      // Printing both sides escapes the NULs and other unprintable bytes, so a failure can be
      // read.
      EXPECT_EQ(testing::PrintToString(file_), testing::PrintToString(Utf16(c.after, little)));
      EXPECT_EQ(Read("Data", c.key), c.read);
    }
    // A stored 7 reads as 7, and an odd last byte stays where it is.
    file_ = Utf16(u"[Data]\r\nHISCORE=7\r\n", little) + "\x01";
    EXPECT_EQ(Read("Data", "HISCORE"), "7");
    // The new value is one code unit longer than the old one, so the bytes after it have to move
    // and the odd byte must still end up last.
    ASSERT_TRUE(Write("Data", "HISCORE", "12"));
    EXPECT_EQ(file_, Utf16(u"[Data]\r\nHISCORE=12\r\n", little) + "\x01");
    // Bytes that are no UTF-8 have no UTF-16 form: refused, the file left alone.
    EXPECT_FALSE(Write("Data", "HISCORE", "\xFF"));
    // These three bytes follow the UTF-8 bit pattern for the surrogate 0xD800, which UTF-8 does
    // not allow.
    EXPECT_FALSE(Write("Data", "HISCORE", "\xED\xA0\x80"));
    EXPECT_EQ(file_, Utf16(u"[Data]\r\nHISCORE=12\r\n", little) + "\x01");
  }
  // ASCII and UTF-8 files stay bytes: a mark-less file with NULs is not taken for UTF-16.
  file_ = "[\0D\0]\0\n[Data]\nHISCORE=1\n"s;
  ASSERT_TRUE(Write("Data", "HISCORE", "2"));
  EXPECT_EQ(file_, "[\0D\0]\0\n[Data]\nHISCORE=2\n"s);
}

// Garbage made of the format's own bytes: every read survives, and a write changes the one key
// it names and no other.
TEST_F(IniTextTest, WriteIntoGarbageChangesOnlyItsKey) {
  // The s suffix keeps the NUL, and the x after it is a character of its own. Neither byte of a
  // byte-order mark is in the set, so the garbage never starts with one.
  const std::string alphabet = "[]=;'\"\r\n \tab\0x"s;
  // "a" and "A" name the same section or key, so one write may have to show up under several
  // spellings.
  const char* names[] = {"a", "b", "A"};
  // The fixed seed repeats the same engine output on every run. The lengths also pass through
  // uniform_int_distribution, whose results may differ between standard libraries.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    std::string garbage(std::uniform_int_distribution<int>(0, 300)(rng), ' ');
    for (char& c : garbage) c = alphabet[rng() % alphabet.size()];
    file_ = garbage;
    const char* section = names[rng() % 3];
    const char* key = names[rng() % 3];
    // Nine readings, section by section and key by key. The check after the write walks the names
    // in the same order, so index i finds the matching old value.
    std::vector<std::string> before;
    for (const char* s : names) {
      for (const char* k : names) before.push_back(Read(s, k));
    }
    // The letters v and w do not occur in the alphabet, so reading "v w" back proves that the
    // value came from this write.
    ASSERT_TRUE(Write(section, key, "v w"));
    size_t i = 0;
    for (const char* s : names) {
      for (const char* k : names) {
        // Case is ignored here as in the lookup. After a write to section "a", key "b", the pair
        // "A", "b" must read "v w" as well.
        bool same = strcasecmp(s, section) == 0 && strcasecmp(k, key) == 0;
        ASSERT_EQ(Read(s, k), same ? "v w" : before[i]) << testing::PrintToString(garbage);
        ++i;
      }
    }
  }
}

TEST_F(IniTextTest, RandomBytesReadAndWriteWithoutHarm) {
  std::mt19937 rng(7);
  // 1 << 20 is 1,048,576 bytes, each taken from the low eight bits of one engine result.
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  // The untouched copy in garbage is needed for the last check.
  file_ = garbage;
  EXPECT_EQ(Read("Data", "HISCORE"), "");
  ASSERT_TRUE(Write("Data", "HISCORE", "3"));
  EXPECT_EQ(Read("Data", "HISCORE"), "3");
  // No HISCORE was found to replace, so the write may only add text at the end: the old bytes must
  // remain as an unbroken prefix.
  EXPECT_TRUE(file_.starts_with(garbage));
}

}  // namespace
