#include "device/hid/windows/ProductStringBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/hid/WideText.h"

namespace hid {
namespace {

std::vector<char16_t> bufferHolding(const std::u16string& text) {
  std::vector<char16_t> buffer(ProductStringBufferUnits, u'\0');
  std::copy(text.begin(), text.begin() + std::min(text.size(), buffer.size()), buffer.begin());
  return buffer;
}

TEST(ProductStringBuffer, TextEndsAtTheFirstZeroUnit) {
  std::vector<char16_t> buffer = bufferHolding(u"Quorvel DDS");
  // What an earlier, longer string may have left behind the terminator.
  buffer[12] = u'X';
  EXPECT_EQ(productStringFromBuffer(buffer), u"Quorvel DDS");
}

TEST(ProductStringBuffer, EmptyWhenTheFirstUnitIsZero) {
  EXPECT_EQ(productStringFromBuffer(bufferHolding(u"")), u"");
}

TEST(ProductStringBuffer, AFullBufferWithoutTerminatorIsCutToTheKeptLength) {
  const std::vector<char16_t> buffer(ProductStringBufferUnits, u'q');
  EXPECT_EQ(productStringFromBuffer(buffer), std::u16string(MaxProductStringUnits, u'q'));
}

TEST(ProductStringBuffer, ACutNeverSplitsASurrogatePair) {
  // 253 letters, then a pair that would need units 254 and 255.
  std::u16string text(MaxProductStringUnits - 1, u'a');
  text += u"\U0001F3B5";
  const std::u16string kept = productStringFromBuffer(bufferHolding(text));
  EXPECT_EQ(kept, std::u16string(MaxProductStringUnits - 1, u'a'));
}

TEST(ProductStringBuffer, APairThatFitsIsKeptWhole) {
  std::u16string text(MaxProductStringUnits - 2, u'a');
  text += u"\U0001F3B5";
  EXPECT_EQ(productStringFromBuffer(bufferHolding(text)), text);
}

TEST(ProductStringBuffer, ALoneSurrogateBecomesTheReplacementCharacter) {
  const std::u16string text{u'Q', char16_t{0xD800}, u'v'};
  EXPECT_EQ(productStringFromBuffer(bufferHolding(text)), u"Q\uFFFDv");
}

}  // namespace
}  // namespace hid
