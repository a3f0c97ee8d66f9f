// The daemon's socket calls where the systems differ: POSIX sockets (PosixSockets.cpp) and
// Winsock (WinsockSockets.cpp). The rest of scpid/ calls these and the calls both systems share
// (inet_pton, inet_ntop, htons), and never looks at errno or WSAGetLastError itself.
// A socket is an int, as the loop watches it: a Winsock SOCKET is a kernel handle, whose value
// fits in 32 bits on 64-bit Windows too.
#pragma once

// The system's socket headers: the one place that tells the two systems apart by name.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <string>

namespace net {

// What a non-blocking receive or send came to.
struct Transfer {
  enum class Outcome {
    Moved,       // `bytes` bytes went
    WouldBlock,  // nothing to read, or no room to send: try when the loop says so
    Ended,       // the peer closed its side (receive only)
    Failed,      // the connection is broken
  };
  Outcome outcome = Outcome::Failed;
  std::size_t bytes = 0;
};

// Holds the system's socket library for its lifetime (Winsock's WSAStartup), and keeps a peer that
// goes while an answer is sent from ending the program (SIGPIPE). One per program, in main.
class SocketLibrary {
 public:
  SocketLibrary();
  ~SocketLibrary();
  SocketLibrary(const SocketLibrary&) = delete;
  SocketLibrary& operator=(const SocketLibrary&) = delete;
};

// A non-blocking socket that no child process inherits; -1 when the system refuses (then
// lastSocketErrorText() says why).
int openSocket(int family, int type);
// The next connection waiting on a listening socket, non-blocking and not inherited; -1 when none
// is left or one went before it was taken.
int acceptConnection(int listening, sockaddr_storage& peer);
void closeSocket(int socket);
// bind(), and listen() for a stream socket; false when the system refuses.
bool bindSocket(int socket, const sockaddr* address, socklen_t length);
bool startListening(int socket);
// The address a socket is bound to.
sockaddr_storage localAddress(int socket);

// A listening socket's port, taken back at once by a restarted daemon (SO_REUSEADDR on POSIX) and
// by nobody else while it listens (SO_EXCLUSIVEADDRUSE on Windows, whose SO_REUSEADDR would let
// another program take it).
void holdPortForListening(int socket);
// Short answers go out at once rather than waiting for more to fill a segment (TCP_NODELAY).
void sendWithoutDelay(int socket);

Transfer receiveSome(int socket, void* buffer, std::size_t size);
Transfer sendSome(int socket, const void* data, std::size_t size);
// Whether the peer has closed its side, read without taking a byte of what it sent before.
bool peerHasClosed(int socket);

Transfer receiveDatagram(int socket, void* buffer, std::size_t size, sockaddr_storage& from,
                         socklen_t& fromLength);
void sendDatagram(int socket, const void* data, std::size_t size, const sockaddr_storage& to,
                  socklen_t toLength);

// Starts a connection without waiting; false when it failed at once (lastSocketErrorText()).
bool startConnecting(int socket, const sockaddr* address, socklen_t length);
// Once the socket is writable: whether the connection it started was made.
bool connectionMade(int socket);
// Waits until the socket is ready for reading (or writing) or `milliseconds` pass; false then.
bool awaitSocket(int socket, bool forWriting, int milliseconds);

// This machine's name, as mDNS announces it.
std::string localHostName();

// The system's words for the last socket call's failure on this thread.
std::string lastSocketErrorText();

}  // namespace net
