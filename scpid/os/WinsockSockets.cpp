// Winsock: sockets made non-blocking with ioctlsocket and kept from child processes with the
// handle's inherit flag, closesocket, WSAPoll for the one blocking wait, and WSAGetLastError's
// code in FormatMessage's words. Windows has no SIGPIPE: a send to a peer that went fails.
#include "scpid/os/Sockets.h"
// After winsock2.h: it needs its types.
#include <mswsock.h>

#include <stdexcept>

namespace net {

namespace {

SOCKET handleOf(int socket) {
  return static_cast<SOCKET>(socket);
}

bool wouldBlock() {
  const int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

Transfer transferred(int result, bool receiving) {
  if (result > 0 || (result == 0 && !receiving)) {
    return {Transfer::Outcome::Moved, static_cast<std::size_t>(result)};
  }
  if (result == 0) {
    return {Transfer::Outcome::Ended, 0};
  }
  return {wouldBlock() ? Transfer::Outcome::WouldBlock : Transfer::Outcome::Failed, 0};
}

int chunkLength(std::size_t size) {
  // Winsock takes an int: a larger buffer goes in several calls, as any short transfer does.
  constexpr std::size_t Largest = 1 << 30;
  return static_cast<int>(size < Largest ? size : Largest);
}

int madeReady(SOCKET handle) {
  if (handle == INVALID_SOCKET) {
    return -1;
  }
  u_long nonBlocking = 1;
  if (ioctlsocket(handle, FIONBIO, &nonBlocking) != 0) {
    closesocket(handle);
    return -1;
  }
  SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
  return static_cast<int>(handle);
}

}  // namespace

SocketLibrary::SocketLibrary() {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    throw std::runtime_error("Winsock 2.2 is not there (WSAStartup failed)");
  }
}

SocketLibrary::~SocketLibrary() {
  WSACleanup();
}

int openSocket(int family, int type) {
  const SOCKET handle = WSASocketW(family, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
  const int socket = madeReady(handle);
  if (socket >= 0 && family == AF_INET6) {
    // "[::]" takes IPv4 clients too, as on Linux: Windows makes IPv6 sockets IPv6-only unless told.
    const DWORD v6Only = 0;
    ::setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6Only),
                 sizeof v6Only);
  }
  if (socket >= 0 && type == SOCK_DGRAM) {
    // A datagram answered by an ICMP "port unreachable" would otherwise fail the socket's next
    // receive, which is another client's call.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(handle, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
             nullptr);
  }
  return socket;
}

int acceptConnection(int listening, sockaddr_storage& peer) {
  int length = sizeof peer;
  return madeReady(::accept(handleOf(listening), reinterpret_cast<sockaddr*>(&peer), &length));
}

void closeSocket(int socket) {
  ::closesocket(handleOf(socket));
}

bool bindSocket(int socket, const sockaddr* address, socklen_t length) {
  return ::bind(handleOf(socket), address, length) == 0;
}

bool startListening(int socket) {
  // Connections the system completes before the daemon takes them: a burst of clients must not
  // find the queue full.
  return ::listen(handleOf(socket), SOMAXCONN) == 0;
}

sockaddr_storage localAddress(int socket) {
  sockaddr_storage storage{};
  int length = sizeof storage;
  ::getsockname(handleOf(socket), reinterpret_cast<sockaddr*>(&storage), &length);
  return storage;
}

void holdPortForListening(int socket) {
  const BOOL on = TRUE;
  ::setsockopt(handleOf(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&on), sizeof on);
}

void sendWithoutDelay(int socket) {
  const BOOL on = TRUE;
  ::setsockopt(handleOf(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
               sizeof on);
}

Transfer receiveSome(int socket, void* buffer, std::size_t size) {
  return transferred(::recv(handleOf(socket), static_cast<char*>(buffer), chunkLength(size), 0),
                     true);
}

Transfer sendSome(int socket, const void* data, std::size_t size) {
  return transferred(::send(handleOf(socket), static_cast<const char*>(data), chunkLength(size), 0),
                     false);
}

bool peerHasClosed(int socket) {
  char next = 0;
  return ::recv(handleOf(socket), &next, 1, MSG_PEEK) == 0;
}

Transfer receiveDatagram(int socket, void* buffer, std::size_t size, sockaddr_storage& from,
                         socklen_t& fromLength) {
  fromLength = sizeof from;
  const int got = ::recvfrom(handleOf(socket), static_cast<char*>(buffer), chunkLength(size), 0,
                             reinterpret_cast<sockaddr*>(&from), &fromLength);
  return got == 0 ? Transfer{Transfer::Outcome::Moved, 0} : transferred(got, true);
}

void sendDatagram(int socket, const void* data, std::size_t size, const sockaddr_storage& to,
                  socklen_t toLength) {
  ::sendto(handleOf(socket), static_cast<const char*>(data), chunkLength(size), 0,
           reinterpret_cast<const sockaddr*>(&to), toLength);
}

bool startConnecting(int socket, const sockaddr* address, socklen_t length) {
  return ::connect(handleOf(socket), address, length) == 0 || WSAGetLastError() == WSAEWOULDBLOCK;
}

bool connectionMade(int socket) {
  int error = 0;
  int length = sizeof error;
  return ::getsockopt(handleOf(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                      &length) == 0 &&
         error == 0;
}

bool awaitSocket(int socket, bool forWriting, int milliseconds) {
  const SHORT events = forWriting ? POLLWRNORM : POLLRDNORM;
  WSAPOLLFD watched{handleOf(socket), events, 0};
  return milliseconds > 0 && WSAPoll(&watched, 1, milliseconds) == 1 &&
         (watched.revents & events) != 0;
}

std::string localHostName() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

std::string lastSocketErrorText() {
  const int code = WSAGetLastError();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words;
  if (length != 0 && text != nullptr) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    words.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), words.data(), bytes, nullptr,
                        nullptr);
    LocalFree(text);
  }
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  // Wine and stripped systems may have no text: the code is said all the same.
  const std::string number = std::to_string(code);
  return words.empty() ? std::string("Winsock error ").append(number)
                       : words.append(" (Winsock error ").append(number).append(")");
}

}  // namespace net
