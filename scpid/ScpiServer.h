// SCPI over raw TCP: a listening socket and up to MaxClients connections, each cut into lines;
// every line goes to the one handler whole, and its response goes back with a newline. Clients
// share the instrument (and its one error queue) and take turns a line at a time: a client's
// lines wait in its queue, one line of the next client in turn runs at each turn of the loop, and
// the loop looks at every socket (and a stop signal) between two turns. A client with lines
// waiting is not read until they have run. A line may be held (a *OPC? that waits for a sweep):
// its client's later lines wait with it, the other clients are served, and resumeHeld() goes on
// with it once the instrument says so. Everything runs on the loop's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "loop/MainLoop.h"
#include "scpid/LineFramer.h"
#include "scpid/ListenAddress.h"

class ScpiServer {
 public:
  // A small bound: a bench has a handful of programs, and each holds a descriptor and a line.
  static constexpr std::size_t MaxClients = 8;
  // Responses held for a client that does not read them; past this the client is let go.
  static constexpr std::size_t MaxUnsentBytes = 1 << 20;

  // What a line gave: its response (without its newline), or nothing when there is none; or,
  // while it is held, how to go on with it.
  struct Answer {
    Answer() = default;
    Answer(std::optional<std::string> response) : response(std::move(response)) {}
    std::optional<std::string> response;
    std::function<Answer()> resume;  // set while the line is held
  };

  struct Handlers {
    // Runs one line.
    std::function<Answer(std::string_view line)> line;
    // A line outgrew LineFramer::MaxLineBytes and was dropped.
    std::function<void()> lineDropped;
    // One line for the log (connections coming and going).
    std::function<void(const std::string&)> log;
  };

  ScpiServer(MainLoop& loop, Handlers handlers);
  // Closes the listening socket and every connection.
  ~ScpiServer();
  ScpiServer(const ScpiServer&) = delete;
  ScpiServer& operator=(const ScpiServer&) = delete;

  // Opens the listening socket; the problem says why it could not.
  base::Result<void, std::string> listen(const ListenAddress& address);
  // The port listened on (the system's choice when 0 was asked for).
  std::uint16_t port() const { return port_; }
  std::size_t clientCount() const { return clients_.size(); }
  // Goes on with every held line; those that are still held wait for the next call.
  void resumeHeld();

 private:
  struct Client {
    int fd = -1;
    std::string peer;
    std::unique_ptr<LineFramer> framer;
    // Read, not yet run; nothing stands for a line dropped as too long, said in its turn.
    std::deque<std::optional<std::string>> lines;
    std::string unsent;
    std::function<Answer()> held;  // the line that waits, while one does
    bool closing = false;          // let go while one of its lines ran
  };
  void acceptClients();
  void serveClient(int fd, short revents);
  void readFrom(Client& client);
  void flush(Client& client);
  void watchClient(const Client& client);
  // Runs one waiting line of the next client in turn, and asks for another turn while lines wait.
  void takeTurn();
  void askForTurn();
  // Closes the clients whose connection has ended, unread lines and all.
  void closeGoneClients();
  void closeClient(int fd, const std::string& why);
  // Takes a line's answer: its response to send, or the line held.
  void answer(Client& client, Answer answer);

  MainLoop& loop_;
  Handlers handlers_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::map<int, std::unique_ptr<Client>> clients_;
  int lastServed_ = -1;  // the client whose line ran last: the turn goes round from there
  bool turnAsked_ = false;
  // Gone with the server: a turn asked for runs only while the server is there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
