#include "device/hid/windows/Utf8Text.h"

#include <cstddef>

namespace hid {

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;
constexpr char32_t HighSurrogateFirst = 0xD800;
constexpr char32_t LowSurrogateFirst = 0xDC00;
constexpr char32_t SurrogateLast = 0xDFFF;
constexpr char32_t SupplementaryOffset = 0x10000;
constexpr unsigned SurrogatePayloadBits = 10;

// The largest code point each UTF-8 length carries, and that length's lead-byte tag.
constexpr char32_t OneByteLast = 0x7F;
constexpr char32_t TwoByteLast = 0x7FF;
constexpr char32_t ThreeByteLast = 0xFFFF;
constexpr unsigned char TwoByteTag = 0xC0;
constexpr unsigned char ThreeByteTag = 0xE0;
constexpr unsigned char FourByteTag = 0xF0;
constexpr unsigned char ContinuationTag = 0x80;
constexpr unsigned ContinuationPayloadBits = 6;
constexpr char32_t ContinuationPayloadMask = 0x3F;

bool isHighSurrogate(char32_t unit) {
  return unit >= HighSurrogateFirst && unit < LowSurrogateFirst;
}
bool isLowSurrogate(char32_t unit) {
  return unit >= LowSurrogateFirst && unit <= SurrogateLast;
}

char continuation(char32_t codePoint, unsigned shift) {
  return static_cast<char>(ContinuationTag | ((codePoint >> shift) & ContinuationPayloadMask));
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint <= OneByteLast) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint <= TwoByteLast) {
    out.push_back(static_cast<char>(TwoByteTag | (codePoint >> ContinuationPayloadBits)));
    out.push_back(continuation(codePoint, 0));
  } else if (codePoint <= ThreeByteLast) {
    out.push_back(static_cast<char>(ThreeByteTag | (codePoint >> (2 * ContinuationPayloadBits))));
    out.push_back(continuation(codePoint, ContinuationPayloadBits));
    out.push_back(continuation(codePoint, 0));
  } else {
    out.push_back(static_cast<char>(FourByteTag | (codePoint >> (3 * ContinuationPayloadBits))));
    out.push_back(continuation(codePoint, 2 * ContinuationPayloadBits));
    out.push_back(continuation(codePoint, ContinuationPayloadBits));
    out.push_back(continuation(codePoint, 0));
  }
}

}  // namespace

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t codePoint = text[i];
    if (isHighSurrogate(codePoint) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      codePoint = SupplementaryOffset + ((codePoint - HighSurrogateFirst) << SurrogatePayloadBits) +
                  (text[i + 1] - LowSurrogateFirst);
      ++i;
    } else if (codePoint >= HighSurrogateFirst && codePoint <= SurrogateLast) {
      codePoint = ReplacementCharacter;
    }
    appendUtf8(out, codePoint);
  }
  return out;
}

}  // namespace hid
