#include "device/hid/WideText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hid {
namespace {

constexpr char16_t Replacement = 0xFFFD;
// U+1F3B5 and its surrogate pair.
constexpr char32_t Note = 0x1F3B5;
const std::u16string NotePair = {0xD83C, 0xDFB5};

template <typename Text>
Text times(const Text& part, std::size_t count) {
  Text all;
  for (std::size_t i = 0; i < count; ++i) {
    all += part;
  }
  return all;
}

struct Utf32Case {
  std::string name;
  std::u32string input;
  std::u16string expected;
};

TEST(WideTextTest, Utf32ToUtf16Table) {
  const std::u32string a = U"a";
  const std::u16string a16 = u"a";
  const std::vector<Utf32Case> table = {
      {"empty", U"", u""},
      {"ASCII", U"Quorvel HID", u"Quorvel HID"},
      {"BMP with accents and euro sign", U"Générateur 2 €", u"Générateur 2 €"},
      {"astral becomes a surrogate pair", std::u32string{U'x', Note, U'y'}, u"x" + NotePair + u"y"},
      {"last code point", std::u32string{0x10FFFF}, std::u16string{0xDBFF, 0xDFFF}},
      {"lone high surrogate", std::u32string{U'a', 0xD800, U'b'},
       std::u16string{u'a', Replacement, u'b'}},
      {"lone low surrogate", std::u32string{0xDFFF}, std::u16string{Replacement}},
      {"just above U+10FFFF", std::u32string{0x110000}, std::u16string{Replacement}},
      {"all bits set", std::u32string{0xFFFFFFFF}, std::u16string{Replacement}},
      {"300 characters keep 254", times(a, 300), times(a16, 254)},
      {"pair that would pass the limit is left out", times(a, 253) + Note, times(a16, 253)},
      {"pair that ends exactly at the limit is kept", times(a, 252) + Note,
       times(a16, 252) + NotePair},
      {"150 astral characters keep 127 whole pairs", times(std::u32string{Note}, 150),
       times(NotePair, 127)},
  };
  for (const Utf32Case& c : table) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16FromUtf32(c.input), c.expected);
  }
}

struct Utf16Case {
  std::string name;
  std::u16string input;
  std::u16string expected;
};

TEST(WideTextTest, Utf16RepairTable) {
  const std::u16string a16 = u"a";
  const std::vector<Utf16Case> table = {
      {"valid pair kept", u"x" + NotePair, u"x" + NotePair},
      {"high surrogate at the end", std::u16string{u'a', 0xD83C},
       std::u16string{u'a', Replacement}},
      {"high surrogate before a letter", std::u16string{0xD83C, u'b'},
       std::u16string{Replacement, u'b'}},
      {"low surrogate alone", std::u16string{0xDFB5, u'b'}, std::u16string{Replacement, u'b'}},
      {"pair in the wrong order", std::u16string{0xDFB5, 0xD83C},
       std::u16string{Replacement, Replacement}},
      {"300 units keep 254", times(a16, 300), times(a16, 254)},
      {"pair that would pass the limit is left out", times(a16, 253) + NotePair, times(a16, 253)},
  };
  for (const Utf16Case& c : table) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16FromUtf16(c.input), c.expected);
  }
}

struct Utf8Case {
  std::string name;
  std::string input;
  std::u16string expected;
};

TEST(WideTextTest, Utf8ToUtf16Table) {
  const std::u16string r = {Replacement};
  const std::vector<Utf8Case> table = {
      {"empty", "", u""},
      {"ASCII", "Quorvel Tivolan DDS Generator", u"Quorvel Tivolan DDS Generator"},
      {"two and three bytes", "G\xC3\xA9n\xC3\xA9rateur \xE2\x82\xAC", u"Générateur €"},
      {"four bytes become a surrogate pair", "x\xF0\x9F\x8E\xB5y", u"x" + NotePair + u"y"},
      {"stray continuation byte",
       "a\x80"
       "b",
       u"a" + r + u"b"},
      {"sequence cut off by the end", "a\xE2\x82", u"a" + r + r},
      {"sequence cut off by a letter", "\xC3z", r + u"z"},
      {"over-long slash", "\xC0\xAF", r + r},
      {"over-long three-byte NUL", "\xE0\x80\x80", r + r + r},
      {"encoded surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"bytes that never start a sequence", "\xF8\xFF", r + r},
      {"300 characters keep 254", std::string(300, 'q'), std::u16string(254, u'q')},
      {"pair that would pass the limit is left out", std::string(253, 'a') + "\xF0\x9F\x8E\xB5",
       std::u16string(253, u'a')},
  };
  for (const Utf8Case& c : table) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16FromUtf8(c.input), c.expected);
  }
}

TEST(WideTextTest, WideTextOfThisSystem) {
  EXPECT_EQ(utf16FromWide(L"Quorvel ©"), u"Quorvel ©");
  EXPECT_EQ(utf16FromWide(std::wstring(300, L'z')), std::u16string(254, u'z'));
  if constexpr (sizeof(wchar_t) == sizeof(char32_t)) {
    // wchar_t is signed here: a negative value must not pass as a character.
    const std::wstring invalid = {static_cast<wchar_t>(-1), static_cast<wchar_t>(0x110000),
                                  static_cast<wchar_t>(Note)};
    const std::u16string expected = std::u16string{Replacement, Replacement} + NotePair;
    EXPECT_EQ(utf16FromWide(invalid), expected);
  }
}

struct Utf8EncodeCase {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

// One row per encoded length and per boundary where an encoder goes wrong.
const std::vector<Utf8EncodeCase> Utf8EncodeCases = {
    {"empty", u"", ""},
    {"ascii device path", u"\\\\?\\hid#vid_1234&pid_0003#7&1a2b&0&0000#{4d1e55b2}",
     "\\\\?\\hid#vid_1234&pid_0003#7&1a2b&0&0000#{4d1e55b2}"},
    {"last one-byte code point", u"\u007F", "\x7F"},
    {"first two-byte code point", u"\u0080", "\xC2\x80"},
    {"french accents", u"Acc\u00e8s refus\u00e9.", "Acc\xC3\xA8s refus\xC3\xA9."},
    {"last two-byte code point", u"\u07FF", "\xDF\xBF"},
    {"first three-byte code point", u"\u0800", "\xE0\xA0\x80"},
    {"narrow no-break space", u"1\u202F000",
     "1\xE2\x80\xAF"
     "000"},
    {"last BMP code point", u"\uFFFF", "\xEF\xBF\xBF"},
    {"surrogate pair, first supplementary", u"\U00010000", "\xF0\x90\x80\x80"},
    {"surrogate pair, last code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    {"lone high surrogate at the end", std::u16string{u'a', char16_t{0xD83D}}, "a\xEF\xBF\xBD"},
    {"lone high surrogate before a letter", std::u16string{char16_t{0xD83D}, u'b'},
     "\xEF\xBF\xBD"
     "b"},
    {"lone low surrogate", std::u16string{char16_t{0xDE00}, u'c'},
     "\xEF\xBF\xBD"
     "c"},
    {"swapped pair", std::u16string{char16_t{0xDE00}, char16_t{0xD83D}},
     "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"embedded zero kept", std::u16string{u'a', u'\0', u'b'}, std::string("a\0b", 3)},
};

TEST(WideTextTest, Utf16ToUtf8Table) {
  for (const Utf8EncodeCase& row : Utf8EncodeCases) {
    EXPECT_EQ(utf8FromUtf16(row.utf16), row.utf8) << row.name;
  }
}

}  // namespace
}  // namespace hid
