// tivolan-scpid's parts put together over whatever backend it is given: the system's in the
// program, a simulated one in the tests. The link, the executor with the instrument's one error
// queue, and the TCP server all run on the poll loop's thread.
// The one way to fail in scpid/: a base::Result whose problem is the text the log shows (the port,
// Avahi, the network interfaces refused); a client's fault goes to the instrument's error queue
// as SCPI says. Exceptions only for what ends the program (no eventfd, poll failed).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/GeneratorChoice.h"
#include "loop/MainLoop.h"
#include "scpi/Executor.h"
#include "scpid/LinkInstrument.h"
#include "scpid/ListenAddress.h"
#include "scpid/LoopSequencer.h"
#include "scpid/ScpiServer.h"
#include "scpid/StateDirectory.h"
#include "scpid/Vxi11Server.h"

// How long a query waits for a report from a generator that does not answer GET_REPORT and has
// sent none since it was bound.
inline constexpr std::chrono::milliseconds DefaultReportWait{500};

class ScpiDaemon {
 public:
  ScpiDaemon(MainLoop& loop, std::unique_ptr<hid::HidBackend> backend,
             std::unique_ptr<hid::DeviceChangeSource> changes, scpi::Identity identity,
             std::function<void(const std::string&)> log,
             std::chrono::milliseconds reportWait = DefaultReportWait, GeneratorChoice choice = {},
             std::optional<std::string> stateDirectory = {},
             std::chrono::milliseconds confirmWait = ReportConfirmWait);

  // Opens the listening socket; the problem says why it could not.
  base::Result<void, std::string> listen(const ListenAddress& address) {
    return server_.listen(address);
  }
  std::uint16_t port() const { return server_.port(); }
  std::size_t clientCount() const { return server_.clientCount(); }

  // Serves VXI-11 beside the raw socket, on the same executor; the problem says why it could not.
  base::Result<void, std::string> serveVxi11(const Vxi11Settings& settings) {
    return vxi11_.start(settings);
  }
  const Vxi11Server& vxi11() const { return vxi11_; }

 private:
  // A line's run as the server takes it: a held line goes on once no sweep or list runs and the
  // generator's report shows the last change (or its wait is over).
  ScpiServer::Answer answerOf(scpi::LineRun run);
  // Goes on with the held lines at the loop's next turn, once however often it is asked before.
  void resumeSoon();

  MainLoop& loop_;
  LinkInstrument instrument_;
  LoopSequencer sequencer_;
  StateDirectory memories_;
  scpi::Executor executor_;
  ScpiServer server_;
  Vxi11Server vxi11_;
  // Gone with the daemon: a resumption queued for the loop's next turn runs only while it is here.
  bool resumeAsked_ = false;
  // The end of the report wait a timer is set for: one timer for each write's wait.
  std::optional<MainLoop::Clock::time_point> echoTimerAt_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
