#include "device/hid/windows/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hid {
namespace {

struct Utf8Case {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

// One row per encoded length and per boundary where an encoder goes wrong.
const std::vector<Utf8Case> Utf8Cases = {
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

TEST(Utf8Text, EncodesEveryLengthAndReplacesLoneSurrogates) {
  for (const Utf8Case& row : Utf8Cases) {
    EXPECT_EQ(utf8FromUtf16(row.utf16), row.utf8) << row.name;
  }
}

}  // namespace
}  // namespace hid
