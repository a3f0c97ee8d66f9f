#include "device/hid/ReportDescriptor.h"

#include <algorithm>
#include <array>

namespace hid {

namespace {

// Item layout of HID 1.11, section 6.2.2: a prefix byte holding the data size (bits 0-1), the item
// type (bits 2-3) and the tag (bits 4-7), then 0, 1, 2 or 4 data bytes, little-endian.
constexpr std::uint8_t LongItemPrefix = 0xFE;  // then a data size byte, a tag byte and the data
constexpr std::size_t LongItemHeaderBytes = 3;
constexpr unsigned SizeCodeMask = 0x03;
constexpr unsigned SizeCodeFourBytes = 3;
constexpr unsigned TypeShift = 2;
constexpr unsigned TypeMask = 0x03;
constexpr unsigned TagShift = 4;

enum ItemType : unsigned { MainItem = 0, GlobalItem = 1, LocalItem = 2 };

enum MainTag : unsigned {
  InputTag = 0x8,
  OutputTag = 0x9,
  CollectionTag = 0xA,
  FeatureTag = 0xB,
  EndCollectionTag = 0xC,
};

enum GlobalTag : unsigned {
  ReportSizeTag = 0x7,
  ReportIdTag = 0x8,
  ReportCountTag = 0x9,
  PushTag = 0xA,
  PopTag = 0xB,
};

// Limits the Linux kernel applies too, so no descriptor of a working device exceeds them.
constexpr std::uint32_t MaxReportSizeBits = 256;
constexpr std::uint32_t MaxReportCount = 12288;
constexpr std::uint32_t MaxReportId = 255;
// Push levels kept; real descriptors use one or two, the Linux kernel allows four.
constexpr std::size_t GlobalStackDepth = 16;

constexpr std::uint64_t BitsPerByte = 8;
constexpr std::uint64_t MaxReportBits = MaxReportDataBytes * BitsPerByte;
constexpr std::size_t ReportIdSlots = MaxReportId + 1;
// Windows puts the report ID (0 when the device has none) in front of every report.
constexpr std::size_t ReportIdSlotBytes = 1;

// The global items that decide report lengths; Push and Pop save and restore them together.
struct Globals {
  std::uint32_t reportSizeBits = 0;
  std::uint32_t reportCount = 0;
  std::uint32_t reportId = 0;
};

enum Direction : std::size_t { InputReports, OutputReports, FeatureReports, DirectionCount };

class Parser {
 public:
  bool run(std::span<const std::uint8_t> descriptor) {
    std::size_t pos = 0;
    while (pos < descriptor.size()) {
      const std::uint8_t prefix = descriptor[pos];
      if (prefix == LongItemPrefix) {
        // No long item tags are defined; they only need skipping, within bounds.
        if (descriptor.size() - pos < LongItemHeaderBytes) {
          return false;
        }
        const std::size_t dataBytes = descriptor[pos + 1];
        if (descriptor.size() - pos - LongItemHeaderBytes < dataBytes) {
          return false;
        }
        pos += LongItemHeaderBytes + dataBytes;
        continue;
      }
      const unsigned sizeCode = prefix & SizeCodeMask;
      const std::size_t dataBytes = sizeCode == SizeCodeFourBytes ? 4 : sizeCode;
      if (descriptor.size() - pos - 1 < dataBytes) {
        return false;
      }
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < dataBytes; ++i) {
        value |= static_cast<std::uint32_t>(descriptor[pos + 1 + i]) << (BitsPerByte * i);
      }
      const unsigned type = (prefix >> TypeShift) & TypeMask;
      const unsigned tag = prefix >> TagShift;
      if (type == MainItem && !mainItem(tag)) {
        return false;
      }
      if (type == GlobalItem && !globalItem(tag, value)) {
        return false;
      }
      // Local items (usages, designators, strings) do not change lengths; the reserved type is
      // skipped as the Linux kernel does.
      pos += 1 + dataBytes;
    }
    return openCollections_ == 0;
  }

  ReportLayout layout() const {
    return ReportLayout{
        HidCaps{longestReportBytes(InputReports), longestReportBytes(OutputReports)},
        usesReportIds_};
  }

 private:
  bool mainItem(unsigned tag) {
    switch (tag) {
      case InputTag:
        return addField(InputReports);
      case OutputTag:
        return addField(OutputReports);
      case FeatureTag:
        return addField(FeatureReports);
      case CollectionTag:
        ++openCollections_;
        return true;
      case EndCollectionTag:
        if (openCollections_ == 0) {
          return false;
        }
        --openCollections_;
        return true;
      default:
        return true;  // reserved main tags carry no report data
    }
  }

  bool globalItem(unsigned tag, std::uint32_t value) {
    switch (tag) {
      case ReportSizeTag:
        globals_.reportSizeBits = value;
        return value <= MaxReportSizeBits;
      case ReportCountTag:
        globals_.reportCount = value;
        return value <= MaxReportCount;
      case ReportIdTag:
        // Report ID 0 is reserved for "no report ID".
        globals_.reportId = value;
        usesReportIds_ = true;
        return value != 0 && value <= MaxReportId;
      case PushTag:
        if (stackDepth_ == stack_.size()) {
          return false;
        }
        stack_[stackDepth_++] = globals_;
        return true;
      case PopTag:
        if (stackDepth_ == 0) {
          return false;
        }
        globals_ = stack_[--stackDepth_];
        return true;
      default:
        return true;  // usage page, logical and physical ranges, units: no effect on lengths
    }
  }

  bool addField(Direction direction) {
    std::uint64_t& bits = reportBits_[direction][globals_.reportId];
    // Both factors are bounded above, so neither the product nor the sum can overflow.
    bits += static_cast<std::uint64_t>(globals_.reportSizeBits) * globals_.reportCount;
    return bits <= MaxReportBits;
  }

  std::uint16_t longestReportBytes(Direction direction) const {
    const auto& bitsPerId = reportBits_[direction];
    const std::uint64_t longestBits = *std::max_element(bitsPerId.begin(), bitsPerId.end());
    if (longestBits == 0) {
      return 0;
    }
    const std::uint64_t dataBytes = (longestBits + BitsPerByte - 1) / BitsPerByte;
    return static_cast<std::uint16_t>(dataBytes + ReportIdSlotBytes);
  }

  Globals globals_;
  std::array<Globals, GlobalStackDepth> stack_{};
  std::size_t stackDepth_ = 0;
  std::size_t openCollections_ = 0;
  bool usesReportIds_ = false;
  std::array<std::array<std::uint64_t, ReportIdSlots>, DirectionCount> reportBits_{};
};

static_assert(MaxReportDataBytes + ReportIdSlotBytes <= UINT16_MAX,
              "report lengths travel as 16-bit values");

}  // namespace

std::optional<ReportLayout> parseReportDescriptor(std::span<const std::uint8_t> descriptor) {
  Parser parser;
  if (!parser.run(descriptor)) {
    return std::nullopt;
  }
  return parser.layout();
}

}  // namespace hid
