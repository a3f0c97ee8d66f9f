#include "device/hid/WideText.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace hid {

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;
constexpr char32_t HighSurrogateFirst = 0xD800;
constexpr char32_t LowSurrogateFirst = 0xDC00;
constexpr char32_t SurrogateLast = 0xDFFF;
constexpr char32_t LastBmpCodePoint = 0xFFFF;
constexpr char32_t LastCodePoint = 0x10FFFF;
constexpr char32_t SupplementaryOffset = 0x10000;
constexpr unsigned SurrogatePayloadBits = 10;
constexpr char32_t SurrogatePayloadMask = 0x3FF;

bool isHighSurrogate(char32_t unit) {
  return unit >= HighSurrogateFirst && unit < LowSurrogateFirst;
}
bool isLowSurrogate(char32_t unit) {
  return unit >= LowSurrogateFirst && unit <= SurrogateLast;
}
bool isSurrogate(char32_t unit) {
  return unit >= HighSurrogateFirst && unit <= SurrogateLast;
}

// Calls take(codePoint) for each code point of text, a surrogate pair joined into one and a
// surrogate without its partner passed on as it is, until take returns false.
template <typename Take>
void forEachCodePoint(std::u16string_view text, Take take) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t codePoint = text[i];
    if (isHighSurrogate(codePoint) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      codePoint = SupplementaryOffset + ((codePoint - HighSurrogateFirst) << SurrogatePayloadBits) +
                  (text[i + 1] - LowSurrogateFirst);
      ++i;
    }
    if (!take(codePoint)) {
      return;
    }
  }
}

// Appends whole code points until the next one would not fit.
class Utf16Writer {
 public:
  explicit Utf16Writer(std::size_t maxUnits) : maxUnits_(maxUnits) {}

  // False once the text is full; the caller stops there.
  bool append(char32_t codePoint) {
    if (codePoint > LastCodePoint || isSurrogate(codePoint)) {
      codePoint = ReplacementCharacter;
    }
    const std::size_t units = codePoint > LastBmpCodePoint ? 2 : 1;
    if (maxUnits_ - text_.size() < units) {
      return false;
    }
    if (units == 1) {
      text_.push_back(static_cast<char16_t>(codePoint));
    } else {
      const char32_t offset = codePoint - SupplementaryOffset;
      text_.push_back(static_cast<char16_t>(HighSurrogateFirst + (offset >> SurrogatePayloadBits)));
      text_.push_back(static_cast<char16_t>(LowSurrogateFirst + (offset & SurrogatePayloadMask)));
    }
    return true;
  }

  std::u16string take() { return std::move(text_); }

 private:
  std::size_t maxUnits_;
  std::u16string text_;
};

}  // namespace

std::u16string utf16FromUtf32(std::u32string_view text, std::size_t maxUnits) {
  Utf16Writer writer(maxUnits);
  for (const char32_t codePoint : text) {
    if (!writer.append(codePoint)) {
      break;
    }
  }
  return writer.take();
}

std::u16string utf16FromUtf16(std::u16string_view text, std::size_t maxUnits) {
  Utf16Writer writer(maxUnits);
  // A surrogate without its partner comes through as itself; append() replaces it.
  forEachCodePoint(text, [&writer](char32_t codePoint) { return writer.append(codePoint); });
  return writer.take();
}

namespace {

constexpr unsigned char AsciiLimit = 0x80;
constexpr unsigned char ContinuationMask = 0xC0;
constexpr unsigned char ContinuationTag = 0x80;
constexpr unsigned ContinuationPayloadBits = 6;
constexpr char32_t ContinuationPayloadMask = 0x3F;

// A well-formed UTF-8 sequence's lead byte: its length, the payload bits it carries and the
// smallest code point that needs that length (anything below is an over-long encoding).
struct Utf8Lead {
  unsigned char mask;
  unsigned char tag;
  std::size_t length;
  char32_t smallest;
};
constexpr Utf8Lead Utf8Leads[] = {
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
};

// The code point of the sequence at text[i], and its length; nothing when it is not well formed.
std::optional<std::pair<char32_t, std::size_t>> decodeUtf8(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < AsciiLimit) {
    return std::pair{static_cast<char32_t>(lead), std::size_t{1}};
  }
  for (const Utf8Lead& form : Utf8Leads) {
    if ((lead & form.mask) != form.tag) {
      continue;
    }
    if (text.size() - i < form.length) {
      return std::nullopt;
    }
    char32_t codePoint = lead & static_cast<unsigned char>(~form.mask);
    for (std::size_t k = 1; k < form.length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & ContinuationMask) != ContinuationTag) {
        return std::nullopt;
      }
      codePoint = codePoint << ContinuationPayloadBits | (byte & ContinuationPayloadMask);
    }
    if (codePoint < form.smallest || codePoint > LastCodePoint || isSurrogate(codePoint)) {
      return std::nullopt;
    }
    return std::pair{codePoint, form.length};
  }
  return std::nullopt;
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view text, std::size_t maxUnits) {
  Utf16Writer writer(maxUnits);
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decodeUtf8(text, i);
    const char32_t codePoint = decoded ? decoded->first : ReplacementCharacter;
    if (!writer.append(codePoint)) {
      break;
    }
    i += decoded ? decoded->second : 1;
  }
  return writer.take();
}

std::u16string utf16FromWide(std::wstring_view text, std::size_t maxUnits) {
  // wchar_t may be signed: go through its unsigned twin so no value turns negative.
  using WideUnit = std::make_unsigned_t<wchar_t>;
  if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t unit : text) {
      units.push_back(static_cast<char16_t>(static_cast<WideUnit>(unit)));
    }
    return utf16FromUtf16(units, maxUnits);
  } else {
    std::u32string codePoints;
    codePoints.reserve(text.size());
    for (const wchar_t unit : text) {
      codePoints.push_back(static_cast<char32_t>(static_cast<WideUnit>(unit)));
    }
    return utf16FromUtf32(codePoints, maxUnits);
  }
}

namespace {

// The largest code point each UTF-8 length carries, and that length's lead-byte tag.
constexpr char32_t OneByteLast = 0x7F;
constexpr char32_t TwoByteLast = 0x7FF;
constexpr char32_t ThreeByteLast = 0xFFFF;
constexpr unsigned char TwoByteTag = 0xC0;
constexpr unsigned char ThreeByteTag = 0xE0;
constexpr unsigned char FourByteTag = 0xF0;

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
  forEachCodePoint(text, [&out](char32_t codePoint) {
    appendUtf8(out, isSurrogate(codePoint) ? ReplacementCharacter : codePoint);
    return true;
  });
  return out;
}

}  // namespace hid
