#include "tests/fuzz/ReportDescriptorProperty.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "device/hid/ReportDescriptor.h"

namespace fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t ReportIdSlotBytes = 1;

// Items of HID 1.11 that say nothing about report lengths: a local Usage with four data bytes, a
// global Logical Minimum and a long item (prefix 0xFE, data size, tag, data).
const std::array<Bytes, 3> NeutralItems = {
    Bytes{0x0B, 0x01, 0x00, 0x00, 0xFF},
    Bytes{0x15, 0x80},
    Bytes{0xFE, 0x02, 0xF0, 0x12, 0x34},
};
// Push, another Report Size and Report Count, Pop: the fields after it must not notice. Slipped in
// only where no Push is open, so that it can never be the Push one level too deep.
const Bytes PushedSizeAndCount = {0xA4, 0x75, 0x20, 0x95, 0x07, 0xB4};

struct Boundary {
  std::size_t at;
  int openPushes;
};

// Where each complete item starts, by the item layout alone (HID 1.11, 6.2.2), plus the end of the
// last complete one: the places where another item can be slipped in.
std::vector<Boundary> itemBoundaries(const Bytes& descriptor) {
  constexpr std::uint8_t LongItemPrefix = 0xFE;
  constexpr std::size_t LongItemHeaderBytes = 3;
  constexpr std::uint8_t TagAndTypeMask = 0xFC;
  constexpr std::uint8_t PushItem = 0xA4;
  constexpr std::uint8_t PopItem = 0xB4;
  std::vector<Boundary> boundaries{{0, 0}};
  std::size_t pos = 0;
  int openPushes = 0;
  while (pos < descriptor.size()) {
    const std::uint8_t prefix = descriptor[pos];
    std::size_t itemBytes = 0;
    if (prefix == LongItemPrefix) {
      if (descriptor.size() - pos < LongItemHeaderBytes) {
        break;
      }
      itemBytes = LongItemHeaderBytes + descriptor[pos + 1];
    } else {
      const unsigned sizeCode = prefix & 0x03u;
      itemBytes = 1 + (sizeCode == 3 ? 4 : sizeCode);
      if ((prefix & TagAndTypeMask) == PushItem) {
        ++openPushes;
      } else if ((prefix & TagAndTypeMask) == PopItem && openPushes > 0) {
        --openPushes;
      }
    }
    if (descriptor.size() - pos < itemBytes) {
      break;
    }
    pos += itemBytes;
    boundaries.push_back({pos, openPushes});
  }
  return boundaries;
}

// A direction either has no report (0) or reports of at least one data byte behind the report-ID
// slot, and never more data than the parser's own limit.
Verdict checkLength(const char* direction, std::uint16_t length) {
  constexpr std::size_t ShortestReport = ReportIdSlotBytes + 1;
  constexpr std::size_t LongestReport = ReportIdSlotBytes + hid::MaxReportDataBytes;
  if (length == 0 || (length >= ShortestReport && length <= LongestReport)) {
    return {};
  }
  return std::string(direction) + " report length " + std::to_string(length) +
         " is neither 0 nor within 2.." + std::to_string(LongestReport);
}

std::string describe(const std::optional<hid::ReportLayout>& layout) {
  if (!layout) {
    return "refused";
  }
  return "in " + std::to_string(layout->caps.InputReportByteLength) + " out " +
         std::to_string(layout->caps.OutputReportByteLength) +
         (layout->usesReportIds ? " with report IDs" : " without report IDs");
}

bool sameLayout(const std::optional<hid::ReportLayout>& a,
                const std::optional<hid::ReportLayout>& b) {
  if (!a || !b) {
    return a.has_value() == b.has_value();
  }
  return a->caps.InputReportByteLength == b->caps.InputReportByteLength &&
         a->caps.OutputReportByteLength == b->caps.OutputReportByteLength &&
         a->usesReportIds == b->usesReportIds;
}

}  // namespace

Verdict checkReportDescriptor(std::span<const std::uint8_t> descriptor) {
  // A copy of exactly the descriptor's size, so that one byte too far is a heap overflow even
  // when the caller's buffer happens to be longer.
  const Bytes exact(descriptor.begin(), descriptor.end());
  const auto layout = hid::parseReportDescriptor(exact);
  if (layout) {
    if (Verdict broken = checkLength("input", layout->caps.InputReportByteLength);
        !broken.empty()) {
      return broken;
    }
    if (Verdict broken = checkLength("output", layout->caps.OutputReportByteLength);
        !broken.empty()) {
      return broken;
    }
  }

  // One insertion per input keeps each run short; the descriptor's size picks where and what, so
  // the fuzzer reaches every boundary and every neutral item.
  const std::vector<Boundary> boundaries = itemBoundaries(exact);
  const Boundary& boundary = boundaries[exact.size() % boundaries.size()];
  const std::size_t at = boundary.at;
  const std::size_t pick = exact.size() % (NeutralItems.size() + 1);
  const Bytes& neutral = pick < NeutralItems.size() ? NeutralItems[pick]
                         : boundary.openPushes == 0 ? PushedSizeAndCount
                                                    : NeutralItems.front();
  Bytes widened(exact.begin(), exact.begin() + static_cast<std::ptrdiff_t>(at));
  widened.insert(widened.end(), neutral.begin(), neutral.end());
  widened.insert(widened.end(), exact.begin() + static_cast<std::ptrdiff_t>(at), exact.end());
  const auto widenedLayout = hid::parseReportDescriptor(widened);
  if (!sameLayout(layout, widenedLayout)) {
    return "an item without length information inserted at byte " + std::to_string(at) +
           " turned \"" + describe(layout) + "\" into \"" + describe(widenedLayout) + "\"";
  }
  return {};
}

}  // namespace fuzz
