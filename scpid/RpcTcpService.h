// ONC RPC over TCP on the daemon's loop: a listening socket and up to a bound of connections, each
// cut into records (rpc::RecordReader, bounded), each record a call served by the handler and its
// reply framed back. A connection is served a record at a time, in the loop's turns (MainLoop::
// soon), so one client's burst lets every other descriptor be served between two calls; it is not
// read while records wait. A call the handler defers (a VXI-11 lock held elsewhere) holds its
// connection until retryDeferred() or its time is up (scpid/os/DeadlineTimer.h), when it is served
// once more; meanwhile the connection is watched for its peer's leaving (the call goes unanswered,
// and what the caller made goes with it), and read no further once the peer sends its next call.
// A connection that breaks the record bound or does not read its replies is let go.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/Result.h"
#include "loop/MainLoop.h"
#include "rpc/RecordMarking.h"
#include "rpc/RpcServe.h"
#include "scpid/ListenAddress.h"
#include "scpid/os/DeadlineTimer.h"

class RpcTcpService {
 public:
  struct Limits {
    std::size_t connections = 16;
    std::size_t recordBytes = 64 * 1024;
    // Replies held for a client that does not read them; past this it is let go.
    std::size_t unsentBytes = 1 << 20;
  };
  struct Handlers {
    std::function<rpc::Served(std::span<const std::uint8_t> record, const rpc::CallContext&)> serve;
    // A connection ended (what its caller made may go).
    std::function<void(rpc::CallerId)> gone;
    std::function<void(const std::string&)> log;
  };

  // name says which service it is in the log ("VXI-11 core channel").
  RpcTcpService(MainLoop& loop, std::string name, Limits limits, Handlers handlers);
  ~RpcTcpService();
  RpcTcpService(const RpcTcpService&) = delete;
  RpcTcpService& operator=(const RpcTcpService&) = delete;

  base::Result<void, std::string> listen(const ListenAddress& address);
  std::uint16_t port() const { return port_; }
  std::size_t connectionCount() const { return connections_.size(); }
  // What a deferred call waits for may have changed: every deferred call is served again.
  void retryDeferred();

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    int fd = -1;
    rpc::CallerId caller = 0;
    std::string peer;
    std::unique_ptr<rpc::RecordReader> reader;
    std::deque<rpc::Bytes> records;
    rpc::Bytes unsent;
    std::optional<Clock::time_point> deferredUntil;
    bool nextCallWaiting = false;  // sent while its call was deferred: left unread
    bool turnAsked = false;
  };
  void acceptConnections();
  void serveConnection(int fd, short revents);
  // Reads once; false when the connection must go (ended, failed, or broke the record bound).
  bool readFrom(Connection& connection);
  // Whether the peer of a connection that is not read has closed it (or it failed).
  static bool peerLeft(const Connection& connection);
  // Serves the first waiting record; false when the connection must go.
  bool serveFront(Connection& connection, bool mayWait);
  bool flush(Connection& connection);
  void watchConnection(const Connection& connection);
  void askForTurn(Connection& connection);
  void armTimer();
  void closeConnection(int fd, const std::string& why);

  MainLoop& loop_;
  std::string name_;
  Limits limits_;
  Handlers handlers_;
  int listenFd_ = -1;
  std::unique_ptr<DeadlineTimer> timer_;
  std::uint16_t port_ = 0;
  rpc::CallerId nextCaller_ = 1;
  std::map<int, std::unique_ptr<Connection>> connections_;
  // Gone with the service: a turn asked for runs only while it is there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
