// A plain blocking ONC RPC client, written from RFC 5531 and RFC 1833 as any VXI-11 client is
// underneath: calls over a TCP connection (record marked) or as UDP datagrams, each with a
// time-out, and the few VXI-11 calls the daemon tests make.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rpc/PortMapper.h"
#include "rpc/RecordMarking.h"
#include "rpc/RpcMessage.h"
#include "vxi11/Vxi11Protocol.h"

namespace testing_rpc {

// Every wait is bounded generously: a loaded machine is slow, never wrong.
constexpr int ReplyTimeoutSeconds = 20;

// Port and address go in network byte order, whatever the host's: port 111 is stored as the bytes
// 00 6f.
inline sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// With SO_RCVTIMEO set, a recv that gets nothing for 20 s returns -1, which the readers below
// treat like any other failed read. It bounds one recv, not a whole reply.
inline void setReplyTimeout(int fd) {
  timeval timeout{ReplyTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// One TCP connection used for one call at a time: call() sends a record and waits for its reply
// before it returns. sendBytes, receiveText and closedByPeer work below the record marking, so a
// test can also send malformed bytes and watch what comes back.
class RpcConnection {
 public:
  explicit RpcConnection(std::uint16_t port)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    setReplyTimeout(fd_);
    const sockaddr_in address = loopback(port);
    // A constructor has no return value, so a failed connect is kept for connected(), which a test
    // asks before it relies on the connection.
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RpcConnection() { ::close(fd_); }
  // The object owns the descriptor; a copy would close the same number a second time.
  RpcConnection(const RpcConnection&) = delete;
  RpcConnection& operator=(const RpcConnection&) = delete;

  bool connected() const { return connected_; }
  void sendBytes(const rpc::Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // send may take only part of the bytes, hence the offset. MSG_NOSIGNAL turns a write to a
      // closed connection into an error return instead of a SIGPIPE that would end the test
      // process.
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) {
        // The failure is not reported here; a caller learns of it from what it reads next.
        return;
      }
      sent += static_cast<std::size_t>(n);
    }
  }
  // The next reply record; nothing when the connection ended or nothing came in time.
  std::optional<rpc::Bytes> readRecord() {
    std::optional<rpc::Bytes> record;
    rpc::RecordReader reader(1 << 20);
    // TCP keeps no message boundaries, so a reply may take several recv calls; the loop ends once
    // the reader has handed over a complete record.
    while (!record) {
      std::uint8_t chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        return std::nullopt;
      }
      reader.feed(
          std::span(chunk, static_cast<std::size_t>(n)),
          [&](std::span<const std::uint8_t> got) { record = rpc::Bytes(got.begin(), got.end()); });
    }
    return record;
  }
  // What came, as text (the raw socket's answers); empty when the connection ended.
  std::string receiveText() {
    // A single recv: at most 4096 bytes, and possibly just the first part of a longer answer. A
    // time-out gives an empty string too.
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    return n > 0 ? std::string(chunk, static_cast<std::size_t>(n)) : std::string();
  }
  // True once the daemon closed the connection (a read gives its end, not a time-out).
  bool closedByPeer() {
    // recv returns 0 just for an orderly end. A time-out or a reset gives -1, and a waiting byte
    // gives 1 and is consumed, so unread replies must be read first.
    std::uint8_t byte = 0;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }
  // The results of an accepted call; nothing otherwise.
  std::optional<rpc::Bytes> call(std::uint32_t program, std::uint32_t version,
                                 std::uint32_t procedure, const rpc::XdrWriter& arguments) {
    // The counter is raised before use, so the first call on a connection carries 101 and the next
    // 102; the reply is checked against the same number.
    const rpc::CallHeader header{++xid_, rpc::RpcVersion, program, version, procedure};
    sendBytes(rpc::frameRecord(rpc::callMessage(header, arguments.bytes())));
    const auto reply = readRecord();
    if (!reply) {
      return std::nullopt;
    }
    auto results = rpc::acceptedResults(*reply, header.xid);
    if (!results) {
      return std::nullopt;
    }
    return *results;
  }

 private:
  int fd_;
  bool connected_ = false;
  std::uint32_t xid_ = 100;
};

// GETPORT over UDP: one datagram each way.
inline std::optional<std::uint32_t> udpGetPort(std::uint16_t mapperPort, std::uint32_t program,
                                               std::uint32_t version, std::uint32_t protocol) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  setReplyTimeout(fd);
  rpc::XdrWriter arguments;
  // The last field is the port, which GETPORT ignores in a request.
  rpc::writeMapping(arguments, rpc::Mapping{program, version, protocol, 0});
  // A fixed transaction number will do, as this socket carries a single call.
  const rpc::CallHeader header{0x5544, rpc::RpcVersion, rpc::PortMapperProgram,
                               rpc::PortMapperVersion,
                               static_cast<std::uint32_t>(rpc::PortMapperProcedure::GetPort)};
  const rpc::Bytes call = rpc::callMessage(header, arguments.bytes());
  const sockaddr_in address = loopback(mapperPort);
  ::sendto(fd, call.data(), call.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
  std::uint8_t reply[1024];
  // A datagram is a whole message, so there is no record marking and no loop. Nothing is sent
  // again: a lost datagram ends as a time-out.
  const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
  ::close(fd);
  if (n <= 0) {
    return std::nullopt;
  }
  const auto results =
      rpc::acceptedResults(std::span(reply, static_cast<std::size_t>(n)), header.xid);
  if (!results) {
    return std::nullopt;
  }
  rpc::XdrReader in(*results);
  // A port of 0 is the port mapper's way to say that the program is not registered, which differs
  // from no reply at all.
  return in.u32();
}

inline std::optional<std::uint32_t> tcpGetPort(std::uint16_t mapperPort, std::uint32_t program,
                                               std::uint32_t version, std::uint32_t protocol) {
  RpcConnection mapper(mapperPort);
  rpc::XdrWriter arguments;
  rpc::writeMapping(arguments, rpc::Mapping{program, version, protocol, 0});
  const auto results =
      mapper.call(rpc::PortMapperProgram, rpc::PortMapperVersion,
                  static_cast<std::uint32_t>(rpc::PortMapperProcedure::GetPort), arguments);
  if (!results) {
    return std::nullopt;
  }
  rpc::XdrReader in(*results);
  return in.u32();
}

// The VXI-11 core channel's calls over one connection.
class CoreClient {
 public:
  explicit CoreClient(std::uint16_t port) : connection_(port) {}

  RpcConnection& connection() { return connection_; }

  // The error of -1 stands for no accepted reply; VXI-11's own error codes are not negative.
  struct Created {
    std::int32_t error = -1;
    std::int32_t link = 0;
    std::uint32_t abortPort = 0;
  };
  Created createLink(bool lockDevice = false, std::uint32_t lockTimeout = 0) {
    rpc::XdrWriter args;
    // XDR carries no field names, so the order is the protocol: client id, lock wish, lock
    // time-out, device name.
    args.i32(42);
    args.boolean(lockDevice);
    args.u32(lockTimeout);
    args.string(vxi11::InstrumentDeviceName);
    const auto results = call(vxi11::Procedure::CreateLink, args);
    if (!results) {
      return {};
    }
    rpc::XdrReader in(*results);
    // Braces evaluate their elements from left to right, so the words are read in wire order:
    // error, link, abort port. Function arguments would not promise that.
    return {*in.i32(), *in.i32(), *in.u32()};
  }
  // Passing flags without FlagEnd lets a test send one message in several writes. The result is
  // the error word alone, not the size the daemon accepted.
  std::int32_t write(std::int32_t link, std::string_view data, std::uint32_t flags = vxi11::FlagEnd,
                     std::uint32_t lockTimeout = 0) {
    rpc::XdrWriter args;
    args.i32(link);
    args.u32(10000);
    args.u32(lockTimeout);
    args.u32(flags);
    args.string(data);
    return errorOf(call(vxi11::Procedure::DeviceWrite, args));
  }
  struct ReadBack {
    std::int32_t error = -1;
    std::int32_t reason = 0;
    std::string data;
  };
  ReadBack read(std::int32_t link, std::uint32_t requestSize = 4096,
                std::uint32_t ioTimeoutMs = 10000) {
    rpc::XdrWriter args;
    args.i32(link);
    args.u32(requestSize);
    args.u32(ioTimeoutMs);
    // Lock time-out, flags and termination character: with no flags set, the character is not used
    // and the read does not wait for a lock.
    args.u32(0);
    args.u32(0);
    args.i32(0);
    const auto results = call(vxi11::Procedure::DeviceRead, args);
    if (!results) {
      return {};
    }
    rpc::XdrReader in(*results);
    // Separate statements fix the order in which the reply is decoded.
    const auto error = in.i32();
    const auto reason = in.i32();
    const auto data = in.string(1 << 20);
    return {*error, *reason, std::string(data.value_or(""))};
  }
  // A query: the write, then its answer read back whole.
  std::string query(std::int32_t link, const std::string& line) {
    // Failures come back as text in angle brackets, so a test that compares the answer shows them
    // in its message. The answer is not trimmed: a newline the daemon sent is still there.
    if (write(link, line + "\n") != 0) {
      return "<write failed>";
    }
    const ReadBack back = read(link);
    return back.error == 0 ? back.data : "<error " + std::to_string(back.error) + ">";
  }
  std::int32_t lock(std::int32_t link, std::uint32_t flags, std::uint32_t lockTimeout) {
    rpc::XdrWriter args;
    args.i32(link);
    args.u32(flags);
    args.u32(lockTimeout);
    return errorOf(call(vxi11::Procedure::DeviceLock, args));
  }
  // For procedures whose sole argument is the link id, such as destroying a link or unlocking the
  // device.
  std::int32_t linkCall(vxi11::Procedure procedure, std::int32_t link) {
    rpc::XdrWriter args;
    args.i32(link);
    return errorOf(call(procedure, args));
  }
  std::optional<rpc::Bytes> call(vxi11::Procedure procedure, const rpc::XdrWriter& args) {
    return connection_.call(vxi11::CoreProgram, vxi11::ChannelVersion,
                            static_cast<std::uint32_t>(procedure), args);
  }

 private:
  // The replies passed here begin with the error word, so one reader serves them all; 0 is
  // success, and -1 also covers a missing or too short reply.
  static std::int32_t errorOf(const std::optional<rpc::Bytes>& results) {
    if (!results) {
      return -1;
    }
    rpc::XdrReader in(*results);
    return in.i32().value_or(-1);
  }

  RpcConnection connection_;
};

}  // namespace testing_rpc
