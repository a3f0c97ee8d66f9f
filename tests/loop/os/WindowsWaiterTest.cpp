// The loop's Windows waiter with real Winsock sockets on the loopback address: what WSAPoll says
// of a listening socket, a connection that can be written, one with bytes to read and one whose
// peer has gone, in the loop's own ready bits; and a wake-up from another thread.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <thread>

#include "loop/MainLoop.h"

namespace {

using namespace std::chrono_literals;
using Clock = MainLoop::Clock;

// Every wait is bounded generously: a loaded machine is slow, never wrong.
constexpr auto Generous = 20s;

class Winsock : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};

// A listening socket on 127.0.0.1 and a client connected to it, and the server's end once taken.
struct LoopbackPair {
  SOCKET listening = INVALID_SOCKET;
  SOCKET client = INVALID_SOCKET;
  SOCKET server = INVALID_SOCKET;

  LoopbackPair() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    listening = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listening, 1);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  ~LoopbackPair() {
    for (const SOCKET s : {listening, client, server}) {
      if (s != INVALID_SOCKET) {
        ::closesocket(s);
      }
    }
  }
};

int fdOf(SOCKET socket) {
  return static_cast<int>(socket);
}

// Serves the loop until the descriptor is reported ready for any of `events`; its bits then.
short firstReady(MainLoop& loop, SOCKET socket, short events) {
  short seen = 0;
  loop.watch(fdOf(socket), events, [&](short revents) { seen = revents; });
  loop.runUntil(Clock::now() + Generous, [&] { return seen != 0; });
  loop.unwatch(fdOf(socket));
  return seen;
}

TEST_F(Winsock, TheWaiterReportsSocketsInTheLoopsReadyBits) {
  MainLoop loop(makeSystemWaiter(StopSignals::Leave));
  LoopbackPair pair;
  ASSERT_NE(pair.client, INVALID_SOCKET);

  // A connection waiting to be taken: the listening socket is readable.
  EXPECT_EQ(firstReady(loop, pair.listening, ReadyToRead) & ReadyToRead, ReadyToRead);
  pair.server = ::accept(pair.listening, nullptr, nullptr);
  ASSERT_NE(pair.server, INVALID_SOCKET);

  // Room to send, nothing to read yet.
  EXPECT_EQ(firstReady(loop, pair.server, ReadyToWrite), ReadyToWrite);
  ASSERT_EQ(::send(pair.client, "x", 1, 0), 1);
  EXPECT_EQ(firstReady(loop, pair.server, ReadyToRead) & ReadyToRead, ReadyToRead);
  char byte = 0;
  ASSERT_EQ(::recv(pair.server, &byte, 1, 0), 1);

  // The peer gone: readable (or hung up), and the read says the end.
  ::closesocket(pair.client);
  pair.client = INVALID_SOCKET;
  const short gone = firstReady(loop, pair.server, ReadyToRead);
  EXPECT_NE(gone & (ReadyToRead | ReadyHungUp), 0) << gone;
  EXPECT_EQ(::recv(pair.server, &byte, 1, 0), 0);
  EXPECT_EQ(loop.watchedCount(), 0u);
}

TEST_F(Winsock, AnotherThreadsPostWakesAWaitOnSockets) {
  MainLoop loop(makeSystemWaiter(StopSignals::Leave));
  LoopbackPair pair;
  // Watched for reading, with nothing ever sent: only the post can end the wait.
  loop.watch(fdOf(pair.client), ReadyToRead, [](short) {});
  bool ran = false;
  std::thread poster([&] { loop.post([&] { ran = true; }); });
  EXPECT_TRUE(loop.runUntil(Clock::now() + Generous, [&] { return ran; }));
  poster.join();
  loop.unwatch(fdOf(pair.client));
}

}  // namespace
