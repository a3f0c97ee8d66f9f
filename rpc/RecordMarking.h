// ONC RPC's record marking on a byte stream (RFC 5531, section 11): a record is one or more
// fragments, each behind a four-byte header whose top bit marks the record's last fragment and
// whose other 31 bits give the fragment's length. The reader holds at most one record of a fixed
// bound: a header that would take the record past it breaks the stream at once, before any of
// its bytes are waited for, so a client claiming gigabytes costs no more than one that does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "rpc/Xdr.h"

namespace rpc {

inline constexpr std::uint32_t LastFragmentBit = 0x80000000u;

// The record as one last fragment, header and all.
Bytes frameRecord(std::span<const std::uint8_t> record);

class RecordReader {
 public:
  explicit RecordReader(std::size_t maxRecordBytes) : maxRecordBytes_(maxRecordBytes) {}

  // Takes the stream's next bytes and gives each record they complete to onRecord. False once the
  // stream has broken the bound; the connection must then go, and feed takes nothing more.
  bool feed(std::span<const std::uint8_t> bytes,
            const std::function<void(std::span<const std::uint8_t> record)>& onRecord);
  // True while part of a record (or of a header) has come: the stream ended inside a record.
  bool midRecord() const { return headerHeld_ > 0 || inFragment_ || !record_.empty(); }
  bool broken() const { return broken_; }

 private:
  std::size_t maxRecordBytes_;
  Bytes record_;
  std::uint8_t header_[4] = {};
  std::size_t headerHeld_ = 0;
  bool inFragment_ = false;
  bool lastFragment_ = false;
  std::size_t fragmentLeft_ = 0;
  bool broken_ = false;
};

}  // namespace rpc
