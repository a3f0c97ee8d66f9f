/*
 * Makes one RPC call per TCP connection to a port mapper and turns the outcome into a result or a
 * sentence for the log. The three public functions differ only in the procedure, the arguments
 * they encode and how they judge the reply; connecting, sending and receiving are shared. The
 * socket is non-blocking and each wait goes through poll, so a silent peer costs the caller no
 * more than the time-out. Nothing is kept between calls.
 */
#include "scpid/SystemPortMapper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "rpc/RecordMarking.h"
#include "rpc/RpcMessage.h"
#include "scpid/SocketAddress.h"

namespace {

using Clock = std::chrono::steady_clock;

// A port mapper on this machine answers in microseconds; one that does not within this is none.
constexpr std::chrono::milliseconds CallTimeout{1000};
constexpr std::size_t ReplyBytes = 4096;

// Waits for fd to be ready for events until deadline.
bool awaitReady(int fd, short events, Clock::time_point deadline) {
  // The cast cuts to whole milliseconds: with 0.4 ms left this is 0 and the wait ends without a
  // poll. A negative number must not reach poll, which would take it as no time-out at all.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  pollfd watched{fd, events, 0};
  return left > 0 && ::poll(&watched, 1, static_cast<int>(left)) == 1 &&
         (watched.revents & events) != 0;
}

// Owns one descriptor, so that each early return of call() closes it. Copying is deleted because
// two owners would close the same number twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

base::Result<rpc::Bytes, std::string> call(const ListenAddress& address,
                                           rpc::PortMapperProcedure procedure,
                                           const rpc::Bytes& arguments) {
  // One deadline covers connecting, sending and receiving together: if the connection takes 700
  // ms, 300 ms are left for the rest.
  const auto deadline = Clock::now() + CallTimeout;
  const SocketAddress target = socketAddressOf(address);
  const Socket socket(::socket(target.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) {
    return base::fail(std::string("cannot make a socket: ") + std::strerror(errno));
  }
  // On a non-blocking socket EINPROGRESS means the connection is still being made, not that it
  // failed.
  if (::connect(socket.fd(), target.get(), target.length) != 0 && errno != EINPROGRESS) {
    return base::fail("no port mapper on " + listenAddressText(address) + ": " +
                      std::strerror(errno));
  }
  // POLLOUT says only that the attempt is over; SO_ERROR tells whether it succeeded, 0 meaning
  // connected.
  int connectError = 0;
  socklen_t errorLength = sizeof connectError;
  if (!awaitReady(socket.fd(), POLLOUT, deadline) ||
      ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &connectError, &errorLength) != 0 ||
      connectError != 0) {
    return base::fail("no port mapper on " + listenAddressText(address));
  }
  // A fixed xid: one call per connection.
  const rpc::CallHeader header{0x7469766f, rpc::RpcVersion, rpc::PortMapperProgram,
                               rpc::PortMapperVersion, static_cast<std::uint32_t>(procedure)};
  const rpc::Bytes framed = rpc::frameRecord(rpc::callMessage(header, arguments));
  std::size_t sent = 0;
  while (sent < framed.size()) {
    if (!awaitReady(socket.fd(), POLLOUT, deadline)) {
      return base::fail("the port mapper on " + listenAddressText(address) + " takes no call");
    }
    const ssize_t n = ::send(socket.fd(), framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return base::fail("the port mapper on " + listenAddressText(address) + " takes no call");
    }
    // send may take only part: of 100 bytes with 60 taken, the next turn sends the last 40. EAGAIN
    // and EINTR count as 0 bytes and lead back to the wait.
    sent += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  // TCP may deliver the reply in pieces, so the reader gathers them over several turns and the
  // loop ends once its callback has stored a whole record.
  rpc::RecordReader reader(ReplyBytes);
  std::optional<rpc::Bytes> reply;
  while (!reply) {
    std::array<std::uint8_t, ReplyBytes> buffer;
    if (!awaitReady(socket.fd(), POLLIN, deadline)) {
      return base::fail("no answer from the port mapper on " + listenAddressText(address));
    }
    const ssize_t got = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
    // 0 bytes is the peer closing the connection before a whole reply came; EAGAIN and EINTR only
    // mean another wait.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      return base::fail("the port mapper on " + listenAddressText(address) + " hung up");
    }
    if (got > 0 && !reader.feed(std::span(buffer.data(), static_cast<std::size_t>(got)),
                                [&](std::span<const std::uint8_t> record) {
                                  reply = rpc::Bytes(record.begin(), record.end());
                                })) {
      return base::fail("the port mapper on " + listenAddressText(address) + " sent garbage");
    }
  }
  return rpc::acceptedResults(*reply, header.xid);
}

base::Result<void, std::string> answeredTrue(const base::Result<rpc::Bytes, std::string>& results,
                                             const char* what) {
  if (!results) {
    return base::fail(results.problem());
  }
  rpc::XdrReader in(*results);
  // An accepted call is not yet a success: SET and UNSET carry their own verdict as a boolean, and
  // anything but true is reported as a refusal.
  if (in.boolean() != true) {
    return base::fail(std::string("the port mapper answered false to ") + what);
  }
  return {};
}

}  // namespace

base::Result<void, std::string> pingSystemPortMapper(const ListenAddress& address) {
  const auto results = call(address, rpc::PortMapperProcedure::Null, {});
  if (!results) {
    return base::fail(results.problem());
  }
  // NULL returns no data, so an accepted reply is the whole proof that a port mapper is there.
  return {};
}

base::Result<void, std::string> setSystemPortMapping(const ListenAddress& address,
                                                     const rpc::Mapping& mapping) {
  rpc::XdrWriter arguments;
  rpc::writeMapping(arguments, mapping);
  // A mapping left by a daemon that did not end cleanly is taken away first: SET keeps an old one.
  rpc::XdrWriter stale;
  rpc::writeMapping(stale, rpc::Mapping{mapping.program, mapping.version, 0, 0});
  (void)call(address, rpc::PortMapperProcedure::Unset, stale.take());
  // The outcome of the Unset above is dropped, since finding nothing to remove is no failure; Set
  // alone decides. Each call has its own connection and deadline, so the two may block for about 2
  // seconds together.
  return answeredTrue(call(address, rpc::PortMapperProcedure::Set, arguments.take()), "SET");
}

base::Result<void, std::string> unsetSystemPortMapping(const ListenAddress& address,
                                                       std::uint32_t program,
                                                       std::uint32_t version) {
  rpc::XdrWriter arguments;
  rpc::writeMapping(arguments, rpc::Mapping{program, version, 0, 0});
  return answeredTrue(call(address, rpc::PortMapperProcedure::Unset, arguments.take()), "UNSET");
}
