// A VXI-11 client's round trip for the bench: one link created once, then for each round a
// device_write of the line flagged END and a device_read of its answer, each call one record on
// the core channel's connection. Beside it the floor: the same two records' bytes sent to a bare
// TCP echo and read back, so the ratio is what the daemon does beyond moving those bytes.
#pragma once

#include <cstdint>
#include <string>

#include "rpc/Xdr.h"

class Vxi11RoundTrip {
 public:
  // Connects to the core channel and creates the link; exits the bench when it cannot.
  Vxi11RoundTrip(std::uint16_t corePort, const std::string& line);
  ~Vxi11RoundTrip();
  Vxi11RoundTrip(const Vxi11RoundTrip&) = delete;
  Vxi11RoundTrip& operator=(const Vxi11RoundTrip&) = delete;

  // One write and one read; the answer read back.
  std::string round();
  // The same bytes through an echo server's connection.
  void echoRound(int echoFd) const;

 private:
  rpc::Bytes call(const rpc::Bytes& record);

  int fd_ = -1;
  rpc::Bytes writeRecord_;
  rpc::Bytes readRecord_;
};
