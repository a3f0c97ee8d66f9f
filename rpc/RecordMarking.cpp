/*
 * Puts a length header before outgoing records and rebuilds incoming ones from stream pieces cut
 * at any point. All progress lives in RecordReader's members, so feed can stop in a header or a
 * fragment and resume with the next bytes.
 */
#include "rpc/RecordMarking.h"

#include <algorithm>

namespace rpc {

Bytes frameRecord(std::span<const std::uint8_t> record) {
  XdrWriter framed;
  // A 40-byte record gets the header 0x80000028.
  framed.u32(LastFragmentBit | static_cast<std::uint32_t>(record.size()));
  framed.raw(record);
  return framed.take();
}

bool RecordReader::feed(std::span<const std::uint8_t> bytes,
                        const std::function<void(std::span<const std::uint8_t>)>& onRecord) {
  while (!broken_ && !bytes.empty()) {
    if (!inFragment_) {
      const std::size_t take = std::min(sizeof header_ - headerHeld_, bytes.size());
      std::copy_n(bytes.begin(), take, header_ + headerHeld_);
      headerHeld_ += take;
      bytes = bytes.subspan(take);
      if (headerHeld_ < sizeof header_) {
        break;
      }
      headerHeld_ = 0;
      const std::uint32_t header = std::uint32_t{header_[0]} << 24 |
                                   std::uint32_t{header_[1]} << 16 |
                                   std::uint32_t{header_[2]} << 8 | header_[3];
      lastFragment_ = (header & LastFragmentBit) != 0;
      fragmentLeft_ = header & ~LastFragmentBit;
      // Subtracting cannot wrap, because this check keeps record_ within the bound. With a bound
      // of 1000 and 900 bytes held, a fragment of 101 breaks the stream.
      if (fragmentLeft_ > maxRecordBytes_ - record_.size()) {
        broken_ = true;
        record_.clear();
        break;
      }
      inFragment_ = true;
    }
    const std::size_t take = std::min(fragmentLeft_, bytes.size());
    record_.insert(record_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    fragmentLeft_ -= take;
    if (fragmentLeft_ > 0) {
      break;
    }
    inFragment_ = false;
    // An empty last fragment gets here too, even when its header ended the input. The span given
    // to onRecord holds until the clear below.
    if (lastFragment_) {
      onRecord(record_);
      record_.clear();
    }
  }
  return !broken_;
}

}  // namespace rpc
