#include "bench/scpid/Vxi11RoundTrip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "rpc/RecordMarking.h"
#include "rpc/RpcMessage.h"
#include "vxi11/Vxi11Protocol.h"

namespace {

constexpr std::uint32_t IoTimeoutMs = 10000;
constexpr std::uint32_t ReadRequestBytes = 4096;

[[noreturn]] void giveUp(const char* why) {
  std::fprintf(stderr, "tivolan_bench_scpid: VXI-11: %s\n", why);
  std::exit(1);
}

void sendAll(int fd, const rpc::Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      giveUp("the connection broke");
    }
    sent += static_cast<std::size_t>(n);
  }
}

void receiveExactly(int fd, std::uint8_t* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::recv(fd, into + got, count - got, 0);
    if (n <= 0) {
      giveUp("the server closed the connection");
    }
    got += static_cast<std::size_t>(n);
  }
}

rpc::Bytes coreCall(vxi11::Procedure procedure, const rpc::XdrWriter& arguments) {
  // One xid for every round: a server over TCP keeps no cache of replies by xid.
  const rpc::CallHeader header{1, rpc::RpcVersion, vxi11::CoreProgram, vxi11::ChannelVersion,
                               static_cast<std::uint32_t>(procedure)};
  return rpc::frameRecord(rpc::callMessage(header, arguments.bytes()));
}

}  // namespace

Vxi11RoundTrip::Vxi11RoundTrip(std::uint16_t corePort, const std::string& line) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(corePort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    giveUp("cannot connect to the core channel");
  }
  rpc::XdrWriter create;
  create.i32(1);
  create.boolean(false);
  create.u32(0);
  create.string(vxi11::InstrumentDeviceName);
  const rpc::Bytes created = call(coreCall(vxi11::Procedure::CreateLink, create));
  rpc::XdrReader in(created);
  const auto error = in.i32();
  const auto link = in.i32();
  if (error != 0 || !link) {
    giveUp("create_link failed");
  }
  rpc::XdrWriter write;
  write.i32(*link);
  write.u32(IoTimeoutMs);
  write.u32(0);
  write.u32(vxi11::FlagEnd);
  write.string(line);
  writeRecord_ = coreCall(vxi11::Procedure::DeviceWrite, write);
  rpc::XdrWriter read;
  read.i32(*link);
  read.u32(ReadRequestBytes);
  read.u32(IoTimeoutMs);
  read.u32(0);
  read.u32(0);
  read.i32(0);
  readRecord_ = coreCall(vxi11::Procedure::DeviceRead, read);
}

Vxi11RoundTrip::~Vxi11RoundTrip() {
  ::close(fd_);
}

rpc::Bytes Vxi11RoundTrip::call(const rpc::Bytes& record) {
  sendAll(fd_, record);
  rpc::Bytes reply;
  for (bool last = false; !last;) {
    std::uint8_t mark[4];
    receiveExactly(fd_, mark, sizeof mark);
    const std::uint32_t header = (std::uint32_t{mark[0]} << 24) | (std::uint32_t{mark[1]} << 16) |
                                 (std::uint32_t{mark[2]} << 8) | mark[3];
    last = (header & rpc::LastFragmentBit) != 0;
    const std::size_t length = header & ~rpc::LastFragmentBit;
    if (length > (1u << 20)) {
      giveUp("a reply past 1 MiB");
    }
    const std::size_t at = reply.size();
    reply.resize(at + length);
    receiveExactly(fd_, reply.data() + at, length);
  }
  auto results = rpc::acceptedResults(reply, 1);
  if (!results) {
    giveUp("a call was not accepted");
  }
  return *results;
}

std::string Vxi11RoundTrip::round() {
  const rpc::Bytes writeResults = call(writeRecord_);
  rpc::XdrReader written(writeResults);
  if (written.i32() != 0) {
    giveUp("device_write failed");
  }
  const rpc::Bytes results = call(readRecord_);
  rpc::XdrReader in(results);
  const auto error = in.i32();
  [[maybe_unused]] const auto reason = in.i32();
  const auto data = in.string(ReadRequestBytes);
  if (error != 0 || !data) {
    giveUp("device_read failed");
  }
  return std::string(*data);
}

void Vxi11RoundTrip::echoRound(int echoFd) const {
  std::uint8_t back[4096];
  for (const rpc::Bytes* record : {&writeRecord_, &readRecord_}) {
    sendAll(echoFd, *record);
    receiveExactly(echoFd, back, record->size());
  }
}
