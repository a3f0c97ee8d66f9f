// POSIX sockets: the descriptor flags at creation (SOCK_NONBLOCK, SOCK_CLOEXEC), MSG_NOSIGNAL on
// every send, errno's text.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "scpid/os/Sockets.h"

namespace net {

namespace {

bool wouldBlock() {
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

Transfer transferred(ssize_t result, bool receiving) {
  if (result > 0 || (result == 0 && !receiving)) {
    return {Transfer::Outcome::Moved, static_cast<std::size_t>(result)};
  }
  if (result == 0) {
    return {Transfer::Outcome::Ended, 0};
  }
  return {wouldBlock() ? Transfer::Outcome::WouldBlock : Transfer::Outcome::Failed, 0};
}

}  // namespace

SocketLibrary::SocketLibrary() {
  // A client that goes while its answer is sent must not end the daemon (MSG_NOSIGNAL covers our
  // own sends; this covers any other write to a socket).
  std::signal(SIGPIPE, SIG_IGN);
}

SocketLibrary::~SocketLibrary() = default;

int openSocket(int family, int type) {
  return ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

int acceptConnection(int listening, sockaddr_storage& peer) {
  socklen_t length = sizeof peer;
  return ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length,
                   SOCK_NONBLOCK | SOCK_CLOEXEC);
}

void closeSocket(int socket) {
  ::close(socket);
}

bool bindSocket(int socket, const sockaddr* address, socklen_t length) {
  return ::bind(socket, address, length) == 0;
}

bool startListening(int socket) {
  // Connections the system completes before the daemon takes them: a burst of clients must not
  // find the queue full, whose SYNs the system then drops and the clients send again later.
  return ::listen(socket, SOMAXCONN) == 0;
}

sockaddr_storage localAddress(int socket) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&storage), &length);
  return storage;
}

void holdPortForListening(int socket) {
  const int on = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void sendWithoutDelay(int socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

Transfer receiveSome(int socket, void* buffer, std::size_t size) {
  return transferred(::recv(socket, buffer, size, 0), true);
}

Transfer sendSome(int socket, const void* data, std::size_t size) {
  return transferred(::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT), false);
}

bool peerHasClosed(int socket) {
  char next = 0;
  return ::recv(socket, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

Transfer receiveDatagram(int socket, void* buffer, std::size_t size, sockaddr_storage& from,
                         socklen_t& fromLength) {
  fromLength = sizeof from;
  const ssize_t got = ::recvfrom(socket, buffer, size, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
  // An empty datagram is a datagram, not an end.
  return got == 0 ? Transfer{Transfer::Outcome::Moved, 0} : transferred(got, true);
}

void sendDatagram(int socket, const void* data, std::size_t size, const sockaddr_storage& to,
                  socklen_t toLength) {
  ::sendto(socket, data, size, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
           toLength);
}

bool startConnecting(int socket, const sockaddr* address, socklen_t length) {
  return ::connect(socket, address, length) == 0 || errno == EINPROGRESS;
}

bool connectionMade(int socket) {
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool awaitSocket(int socket, bool forWriting, int milliseconds) {
  const short events = forWriting ? POLLOUT : POLLIN;
  pollfd watched{socket, events, 0};
  return milliseconds > 0 && ::poll(&watched, 1, milliseconds) == 1 &&
         (watched.revents & events) != 0;
}

std::string localHostName() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

std::string lastSocketErrorText() {
  return std::strerror(errno);
}

}  // namespace net
