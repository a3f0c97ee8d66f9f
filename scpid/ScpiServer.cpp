/*
 * Moves bytes between the client sockets and the line handler. Reading feeds a client's framer,
 * which queues whole lines; takeTurn() takes one line off a queue, and answer() either adds its
 * response to the unsent bytes or keeps the function that resumes it. Both takeTurn() and
 * resumeHeld() finish through serveClient() with no events, so flushing, closing and setting the
 * watch again happen in one place. closeClient() destroys the Client, so no reference to one may
 * be used after a call that can reach it.
 */
#include "scpid/ScpiServer.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "scpid/SocketAddress.h"
#include "scpid/os/Sockets.h"

namespace {

constexpr std::size_t ReadChunkBytes = 16 * 1024;

}  // namespace

ScpiServer::ScpiServer(MainLoop& loop, Handlers handlers)
    : loop_(loop), handlers_(std::move(handlers)) {}

ScpiServer::~ScpiServer() {
  for (auto& [fd, client] : clients_) {
    // Unwatched before it is closed: the system may give the same descriptor number to the next
    // socket opened.
    loop_.unwatch(fd);
    net::closeSocket(fd);
  }
  if (listenFd_ >= 0) {
    loop_.unwatch(listenFd_);
    net::closeSocket(listenFd_);
  }
}

base::Result<void, std::string> ScpiServer::listen(const ListenAddress& address) {
  const SocketAddress bound = socketAddressOf(address);
  const int fd = net::openSocket(bound.family(), SOCK_STREAM);
  if (fd < 0) {
    return base::fail("cannot make a socket: " + net::lastSocketErrorText());
  }
  // A restarted daemon takes its port back at once, without waiting out TIME_WAIT.
  net::holdPortForListening(fd);
  if (!net::bindSocket(fd, bound.get(), bound.length) || !net::startListening(fd)) {
    // The error text is taken before the socket is closed, since closing may overwrite the last
    // error.
    const std::string reason = net::lastSocketErrorText();
    net::closeSocket(fd);
    return base::fail("cannot listen on " + listenAddressText(address) + ": " + reason);
  }
  port_ = boundPort(fd);
  listenFd_ = fd;
  loop_.watch(listenFd_, ReadyToRead, [this](short) { acceptClients(); });
  return {};
}

void ScpiServer::acceptClients() {
  for (;;) {
    sockaddr_storage peer{};
    const int fd = net::acceptConnection(listenFd_, peer);
    if (fd < 0) {
      // None: none left. Anything else (a connection reset before it was taken, no descriptor
      // left) leaves the daemon listening for the next.
      return;
    }
    if (clients_.size() >= MaxClients) {
      // Clients that went in the same burst still count until their end is read: read it first.
      closeGoneClients();
    }
    // Counted again, because closing the gone clients may have made room for this one.
    if (clients_.size() >= MaxClients) {
      // Closed at once rather than left in the backlog, so the client learns it at once too.
      handlers_.log("refused " + socketPeerText(peer) + ": " + std::to_string(MaxClients) +
                    " clients already connected");
      net::closeSocket(fd);
      continue;
    }
    net::sendWithoutDelay(fd);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->peer = socketPeerText(peer);
    Client* raw = client.get();
    // The framer's callbacks keep a plain pointer to the Client. It stays good when the unique_ptr
    // moves into the map, as the Client itself does not move, and the framer is owned by the
    // Client it points to.
    client->framer = std::make_unique<LineFramer>(
        [raw](std::string_view line) { raw->lines.emplace_back(std::string(line)); },
        [raw] { raw->lines.emplace_back(std::nullopt); });
    handlers_.log("client " + client->peer + " connected");
    clients_.emplace(fd, std::move(client));
    watchClient(*raw);
  }
}

void ScpiServer::watchClient(const Client& client) {
  // Lines waiting: the client is read again once they have run.
  short events = client.lines.empty() ? ReadyToRead : 0;
  if (!client.unsent.empty()) {
    events |= ReadyToWrite;
  }
  loop_.watch(client.fd, events,
              [this, fd = client.fd](short revents) { serveClient(fd, revents); });
}

void ScpiServer::serveClient(int fd, short revents) {
  // Looked up by descriptor rather than held by reference, so a call for a client already closed
  // does nothing.
  const auto found = clients_.find(fd);
  if (found == clients_.end()) {
    return;
  }
  Client& client = *found->second;
  // A hang-up or failure is read like data, as the receive is what tells that the connection has
  // ended. With lines still queued nothing is read, which keeps the queue to what one read gave.
  if ((revents & (ReadyToRead | ReadyHungUp | ReadyFailed)) != 0 && client.lines.empty()) {
    readFrom(client);
    if (client.closing) {
      closeClient(fd, "disconnected");
      return;
    }
  }
  flush(client);
  if (client.closing) {
    closeClient(fd, "disconnected while answered");
    return;
  }
  // Measured after the flush, so only bytes the socket would not take count against the bound.
  if (client.unsent.size() > MaxUnsentBytes) {
    closeClient(fd, "let go: it does not read its answers");
    return;
  }
  // A client with a held line asks for no turn: its later lines must not overtake it, and
  // resumeHeld() brings it back here.
  if (!client.lines.empty() && !client.held) {
    askForTurn();
  }
  watchClient(client);
}

void ScpiServer::askForTurn() {
  if (turnAsked_) {
    return;
  }
  turnAsked_ = true;
  loop_.soon([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) {
      turnAsked_ = false;
      takeTurn();
    }
  });
}

void ScpiServer::takeTurn() {
  // The first client after the one served last (by descriptor, round the end) with a line waiting
  // and none held.
  const auto waiting = [](const auto& entry) {
    return !entry.second->lines.empty() && !entry.second->held;
  };
  // With clients 5, 7 and 9 all waiting and 7 served last, 9 is next, then the search wraps round
  // to 5. The search needs only the number, so it works even if the client served last has since
  // been closed.
  auto next = std::find_if(clients_.upper_bound(lastServed_), clients_.end(), waiting);
  if (next == clients_.end()) {
    next = std::find_if(clients_.begin(), clients_.end(), waiting);
  }
  if (next == clients_.end()) {
    return;
  }
  const int fd = next->first;
  Client& client = *next->second;
  lastServed_ = fd;
  const std::optional<std::string> line = std::move(client.lines.front());
  client.lines.pop_front();
  if (!line) {
    handlers_.lineDropped();
  } else {
    answer(client, handlers_.line(*line));
  }
  // Answered at once, and read again once its queue is empty; the other clients' lines wait.
  serveClient(fd, 0);
  // serveClient() asks for a turn only for the client it served, and not if it closed it; the
  // others are looked for here. Asking twice does no harm, as turnAsked_ lets one through.
  for (const auto& [otherFd, other] : clients_) {
    if (!other->lines.empty() && !other->held) {
      askForTurn();
      break;
    }
  }
}

void ScpiServer::answer(Client& client, Answer answer) {
  client.held = std::move(answer.resume);
  // A held line sends nothing yet, and a line without a response sends not even a newline; an
  // empty response still sends its newline.
  if (!client.held && answer.response) {
    client.unsent += *answer.response;
    client.unsent += '\n';
  }
}

void ScpiServer::resumeHeld() {
  // The descriptors are gathered first because serveClient() may erase a client from the map,
  // which would break a loop running over it.
  std::vector<int> held;
  for (const auto& [fd, client] : clients_) {
    if (client->held) {
      held.push_back(fd);
    }
  }
  for (const int fd : held) {
    const auto found = clients_.find(fd);
    if (found == clients_.end() || !found->second->held) {
      continue;
    }
    Client& client = *found->second;
    // Taken out before it is called, because answer() stores a new function in held if the line
    // must wait again. A moved-from std::function has no specified state, hence the explicit null.
    const auto resume = std::move(client.held);
    client.held = nullptr;
    answer(client, resume());
    serveClient(fd, 0);
  }
}

void ScpiServer::readFrom(Client& client) {
  std::array<char, ReadChunkBytes> buffer;
  // One receive for each call, at most 16 KiB; the rest stays in the socket for a later read. When
  // nothing can be read yet, the client is left as it was.
  const net::Transfer got = net::receiveSome(client.fd, buffer.data(), buffer.size());
  if (got.outcome == net::Transfer::Outcome::Ended ||
      got.outcome == net::Transfer::Outcome::Failed) {
    client.closing = true;
    return;
  }
  if (got.outcome == net::Transfer::Outcome::Moved) {
    client.framer->feed(std::string_view(buffer.data(), got.bytes));
  }
}

void ScpiServer::flush(Client& client) {
  while (!client.unsent.empty()) {
    const net::Transfer sent = net::sendSome(client.fd, client.unsent.data(), client.unsent.size());
    if (sent.outcome == net::Transfer::Outcome::WouldBlock) {
      return;
    }
    if (sent.outcome != net::Transfer::Outcome::Moved) {
      client.closing = true;
      return;
    }
    // A send may take only part: of 1000 bytes with 600 sent, the last 400 move to the front and
    // are tried again.
    client.unsent.erase(0, sent.bytes);
  }
}

void ScpiServer::closeGoneClients() {
  std::vector<int> gone;
  for (const auto& [fd, client] : clients_) {
    if (net::peerHasClosed(fd)) {
      gone.push_back(fd);
    }
  }
  for (const int fd : gone) {
    closeClient(fd, "disconnected");
  }
}

void ScpiServer::closeClient(int fd, const std::string& why) {
  const auto found = clients_.find(fd);
  if (found == clients_.end()) {
    return;
  }
  // Logged before the erase, which destroys the peer text along with the Client.
  handlers_.log("client " + found->second->peer + " " + why);
  loop_.unwatch(fd);
  net::closeSocket(fd);
  clients_.erase(found);
}
