// The one instrument as VXI-11 serves it: its links, the lock one of them may hold, and the
// procedures of the core channel and of the abort channel over them, each an rpc::Program.
//
// A link belongs to the caller (the connection) that created it: another caller's link id is an
// invalid link, and a caller's links go when it goes. Links are bounded in all and per caller; a
// create_link past a bound is "out of resources". A link gathers device_write's data until a
// write flagged END completes the message, which then runs line by line (a newline ends each);
// its responses wait on the link, each ended by a newline, for device_read. Both are bounded: a
// message past its bound is dropped whole (the instrument is told once), and the oldest responses
// go when new ones would pass theirs.
//
// A line the instrument holds (a *OPC? while a sweep runs) holds its link's answer: the write
// that carried it completes, and a device_read that finds no response waits for the line, up to
// its io_timeout, as a Deferral the server serves again after resumeHeld(). The read that times
// out says so (I/O timeout) and leaves the line held: only a device clear (or the link's end)
// discards it, as a device clear is what discards a 488.2 device's pending input and output. A
// message written while a line is held waits behind it, within the message bound. device_abort
// ends a read that waits (abort), and the line stays held.
//
// The lock (device_lock, device_unlock): while one link holds it, another link's write, read,
// readstb, trigger, clear, remote, local and lock wait up to their lock_timeout when they are
// flagged waitlock (create_link with lockDevice always waits), and are "device locked by another
// link" otherwise or when the time is up. Waiting is a Deferral: the server calls again when a lock
// was released, and one last time, mayWait false, when the time is up.
//
// The one way to fail in vxi11/: VXI-11's own error code in the procedure's reply (device not
// accessible, invalid link, out of resources, ...), as the standard has a client told; what breaks
// RPC is rpc/'s (GARBAGE_ARGS). Nothing here throws for what a client sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "rpc/RpcServe.h"
#include "vxi11/MessageInstrument.h"
#include "vxi11/Vxi11Protocol.h"

namespace vxi11 {

struct Limits {
  std::size_t links = 32;
  std::size_t linksPerCaller = 8;
  // The longest message a link gathers (also the maxRecvSize create_link gives).
  std::size_t messageBytes = 16 * 1024;
  // The responses a link holds unread.
  std::size_t responseBytes = 64 * 1024;
  std::size_t deviceNameBytes = 256;
};

class Vxi11Device {
 public:
  Vxi11Device(MessageInstrument& instrument, Limits limits, std::uint16_t abortPort);
  Vxi11Device(const Vxi11Device&) = delete;
  Vxi11Device& operator=(const Vxi11Device&) = delete;

  rpc::Program& coreChannel() { return core_; }
  rpc::Program& abortChannel() { return abort_; }
  // The caller's connection ended: its links go, and the lock with them.
  void callerGone(rpc::CallerId caller);

  std::size_t linkCount() const { return links_.size(); }
  // The instrument may have moved on: every held line is tried again, and what follows it runs
  // once it is done. The server then serves its deferred calls again.
  void resumeHeld();
  std::size_t heldLineCount() const;
  // Counts the lock's releases: a server with a deferred call calls again when it changes.
  std::uint64_t lockReleases() const { return lockReleases_; }

 private:
  struct Link {
    rpc::CallerId caller = 0;
    std::string message;
    bool droppingMessage = false;
    std::deque<std::string> responses;
    std::size_t responseBytes = 0;
    bool srqEnabled = false;
    std::function<LineAnswer()> held;  // the line that waits, while one does
    std::string unrun;                 // the lines after it, newline-separated
    bool readWaiting = false;          // a device_read waits for the held line
    bool readAborted = false;          // device_abort ended that wait
  };
  class CoreChannel final : public rpc::Program {
   public:
    explicit CoreChannel(Vxi11Device& device) : device_(device) {}
    std::uint32_t number() const override { return CoreProgram; }
    std::uint32_t version() const override { return ChannelVersion; }
    rpc::ProcedureOutcome call(std::uint32_t procedure, rpc::XdrReader& arguments,
                               const rpc::CallContext& context) override;

   private:
    Vxi11Device& device_;
  };
  class AbortChannel final : public rpc::Program {
   public:
    explicit AbortChannel(Vxi11Device& device) : device_(device) {}
    std::uint32_t number() const override { return AbortProgram; }
    std::uint32_t version() const override { return ChannelVersion; }
    rpc::ProcedureOutcome call(std::uint32_t procedure, rpc::XdrReader& arguments,
                               const rpc::CallContext& context) override;

   private:
    Vxi11Device& device_;
  };

  // Whether a call on a link may go on: the caller's link and no lock of another link's (go on),
  // another's lock that the call may wait for (wait), or the error to answer (an unknown link, a
  // lock it may not wait for).
  struct Admission {
    Link* link = nullptr;
    std::optional<rpc::Deferral> wait;
    ErrorCode error = ErrorCode::NoError;
  };
  Link* linkOf(std::int32_t id, const rpc::CallContext& context);
  Admission admit(std::int32_t id, std::uint32_t flags, std::uint32_t lockTimeoutMs,
                  const rpc::CallContext& context);
  void releaseLock();

  rpc::ProcedureOutcome createLink(rpc::XdrReader& in, const rpc::CallContext& context);
  rpc::ProcedureOutcome write(rpc::XdrReader& in, const rpc::CallContext& context);
  rpc::ProcedureOutcome read(rpc::XdrReader& in, const rpc::CallContext& context);
  rpc::ProcedureOutcome readStatusByte(rpc::XdrReader& in, const rpc::CallContext& context);
  // trigger, clear, remote, local: Device_GenericParms in, Device_Error out.
  rpc::ProcedureOutcome generic(Procedure procedure, rpc::XdrReader& in,
                                const rpc::CallContext& context);
  rpc::ProcedureOutcome lock(rpc::XdrReader& in, const rpc::CallContext& context);
  rpc::ProcedureOutcome unlock(rpc::XdrReader& in, const rpc::CallContext& context);
  rpc::ProcedureOutcome enableSrq(rpc::XdrReader& in, const rpc::CallContext& context);
  rpc::ProcedureOutcome doCommand(rpc::XdrReader& in, const rpc::CallContext& context);
  rpc::ProcedureOutcome destroyLink(rpc::XdrReader& in, const rpc::CallContext& context);
  rpc::ProcedureOutcome abort(rpc::XdrReader& in, const rpc::CallContext& context);
  // Runs lines until one is held (kept with the rest) or none is left.
  void runMessage(Link& link, std::string message);
  // A line's answer: its response queued, or the line kept as held with the lines after it.
  void takeAnswer(Link& link, LineAnswer answer, std::string_view rest);
  void queueResponse(Link& link, std::string response);

  MessageInstrument& instrument_;
  Limits limits_;
  std::uint16_t abortPort_;
  CoreChannel core_{*this};
  AbortChannel abort_{*this};
  std::map<std::int32_t, Link> links_;
  std::int32_t nextLinkId_ = 1;
  std::optional<std::int32_t> lockHolder_;
  std::uint64_t lockReleases_ = 0;
};

}  // namespace vxi11
