/*
 * Serves the calls of a VXI-11 link: a channel picks the method by procedure number, and the
 * method decodes its arguments and answers with an encoded reply, a refusal or a deferral. Written
 * bytes gather in the link until END, then go to the instrument line by line, and the responses
 * queue in the link until reads take them. When the instrument holds a line, the rest of the input
 * waits behind it until resumeHeld() is called. The links and the single device lock are shared by
 * both channels, so a link or caller that goes must give the lock back.
 */
#include "vxi11/Vxi11Device.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

namespace vxi11 {

namespace {

using rpc::Bytes;
using rpc::ProcedureOutcome;
using rpc::Refusal;
using rpc::XdrReader;
using rpc::XdrWriter;

// device_enable_srq's handle is at most 40 bytes (Device_EnableSrqParms).
constexpr std::size_t SrqHandleBytes = 40;

// The whole reply of the procedures that return nothing but an error code.
Bytes errorOnly(ErrorCode error) {
  XdrWriter out;
  out.i32(static_cast<std::int32_t>(error));
  return out.take();
}

// The four-iterator std::equal also compares the lengths, so a name that is only the beginning of
// the instrument's, or runs past it, does not match.
bool namesInstrument(std::string_view name) {
  return std::equal(name.begin(), name.end(), InstrumentDeviceName.begin(),
                    InstrumentDeviceName.end(), [](char a, char b) {
                      // Folds ASCII letters only, without the locale: 'I' becomes 'i', while
                      // digits and other bytes stay as they are.
                      const auto lower = [](char c) {
                        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                      };
                      return lower(a) == lower(b);
                    });
}

}  // namespace

// The instrument is used through this object's whole life, so it must outlive it. The abort port
// is not opened here; createLink() only tells it to clients.
Vxi11Device::Vxi11Device(MessageInstrument& instrument, Limits limits, std::uint16_t abortPort)
    : instrument_(instrument), limits_(limits), abortPort_(abortPort) {}

// Drops all links of a caller whose connection ended, with their unread responses and held lines.
void Vxi11Device::callerGone(rpc::CallerId caller) {
  for (auto it = links_.begin(); it != links_.end();) {
    if (it->second.caller != caller) {
      ++it;
      continue;
    }
    // The lock goes before the link: a holder id left without its link would keep the other links
    // locked out, since admit() compares ids only.
    if (lockHolder_ == it->first) {
      releaseLock();
    }
    it = links_.erase(it);
  }
}

// Each release goes through here, so the holder and the count change together; a changed count
// shows that the lock was freed in between, even if it has been taken again.
void Vxi11Device::releaseLock() {
  lockHolder_.reset();
  ++lockReleases_;
}

// Gives null both for an unknown id and for another caller's link, so a client cannot use, or tell
// apart, a link that is not its own.
Vxi11Device::Link* Vxi11Device::linkOf(std::int32_t id, const rpc::CallContext& context) {
  const auto found = links_.find(id);
  if (found == links_.end() || found->second.caller != context.caller) {
    return nullptr;
  }
  return &found->second;
}

// Decides whether a call may work on its link now. A free lock admits any link, not just one that
// took it. Callers must test wait before error, as a deferral comes with NoError. With link 2
// holding the lock, a call on link 3 with the wait flag and 500 ms is deferred for up to 500 ms;
// without the flag it gets DeviceLockedByAnotherLink at once.
Vxi11Device::Admission Vxi11Device::admit(std::int32_t id, std::uint32_t flags,
                                          std::uint32_t lockTimeoutMs,
                                          const rpc::CallContext& context) {
  Link* link = linkOf(id, context);
  if (!link) {
    return {nullptr, std::nullopt, ErrorCode::InvalidLinkIdentifier};
  }
  if (!lockHolder_ || *lockHolder_ == id) {
    return {link, std::nullopt, ErrorCode::NoError};
  }
  // All three must hold. A call that may no longer wait falls through to the lock error, which is
  // how a wait comes to its end.
  if ((flags & FlagWaitLock) != 0 && context.mayWait && lockTimeoutMs > 0) {
    return {link, rpc::Deferral{std::chrono::milliseconds(lockTimeoutMs)}, ErrorCode::NoError};
  }
  return {link, std::nullopt, ErrorCode::DeviceLockedByAnotherLink};
}

ProcedureOutcome Vxi11Device::CoreChannel::call(std::uint32_t procedure, XdrReader& in,
                                                const rpc::CallContext& context) {
  switch (static_cast<Procedure>(procedure)) {
    case Procedure::CreateLink:
      return device_.createLink(in, context);
    case Procedure::DeviceWrite:
      return device_.write(in, context);
    case Procedure::DeviceRead:
      return device_.read(in, context);
    case Procedure::DeviceReadStb:
      return device_.readStatusByte(in, context);
    case Procedure::DeviceTrigger:
    case Procedure::DeviceClear:
    case Procedure::DeviceRemote:
    case Procedure::DeviceLocal:
      // These four carry the same arguments, so one method decodes them and tells them apart
      // afterwards.
      return device_.generic(static_cast<Procedure>(procedure), in, context);
    case Procedure::DeviceLock:
      return device_.lock(in, context);
    case Procedure::DeviceUnlock:
      return device_.unlock(in, context);
    case Procedure::DeviceEnableSrq:
      return device_.enableSrq(in, context);
    case Procedure::DeviceDocmd:
      return device_.doCommand(in, context);
    case Procedure::DestroyLink:
      return device_.destroyLink(in, context);
    case Procedure::CreateInterruptChannel: {
      // Device_RemoteFunc: host address, port, program, version, family. No service request is
      // ever sent from here, so there is no channel to make.
      for (int field = 0; field < 5; ++field) {
        // The fields are read although none is used, so that a call cut short is refused as
        // garbage rather than answered as unsupported.
        if (!in.u32()) {
          return Refusal::GarbageArguments;
        }
      }
      return errorOnly(ErrorCode::OperationNotSupported);
    }
    case Procedure::DestroyInterruptChannel:
      return errorOnly(ErrorCode::ChannelNotEstablished);
    // Abort belongs to the other channel. It leaves the switch like an unknown number does, and
    // both get ProcedureUnavailable.
    case Procedure::DeviceAbort:
      break;
  }
  return Refusal::ProcedureUnavailable;
}

// Abort has its own channel so that it can reach a link while a read on the core channel is still
// unanswered.
ProcedureOutcome Vxi11Device::AbortChannel::call(std::uint32_t procedure, XdrReader& in,
                                                 const rpc::CallContext& context) {
  if (static_cast<Procedure>(procedure) != Procedure::DeviceAbort) {
    return Refusal::ProcedureUnavailable;
  }
  return device_.abort(in, context);
}

// Makes a link, and takes the lock with it if asked. All refusals and the deferral come before the
// link is stored, so none of them leaves a half-made link behind.
ProcedureOutcome Vxi11Device::createLink(XdrReader& in, const rpc::CallContext& context) {
  const auto clientId = in.i32();
  const auto lockDevice = in.boolean();
  const auto lockTimeout = in.u32();
  const auto device = in.string(limits_.deviceNameBytes);
  if (!clientId || !lockDevice || !lockTimeout || !device) {
    return Refusal::GarbageArguments;
  }
  // A refusal has the same four fields as a success, since the client decodes one layout for both.
  const auto refused = [](ErrorCode error) {
    XdrWriter out;
    out.i32(static_cast<std::int32_t>(error));
    out.i32(0);
    out.u32(0);
    out.u32(0);
    return out.take();
  };
  if (!namesInstrument(*device)) {
    return refused(ErrorCode::DeviceNotAccessible);
  }
  const auto callersLinks =
      static_cast<std::size_t>(std::count_if(links_.begin(), links_.end(), [&](const auto& entry) {
        return entry.second.caller == context.caller;
      }));
  // Two bounds: one for the whole device, and one that keeps a single caller from using up all the
  // links.
  if (links_.size() >= limits_.links || callersLinks >= limits_.linksPerCaller) {
    return refused(ErrorCode::OutOfResources);
  }
  // Only a client that asks for the lock is stopped by it here; others get their link and meet the
  // lock in admit(). There is no wait flag in this call, so a timeout above 0 is enough to wait.
  if (*lockDevice && lockHolder_) {
    if (context.mayWait && *lockTimeout > 0) {
      return rpc::Deferral{std::chrono::milliseconds(*lockTimeout)};
    }
    return refused(ErrorCode::DeviceLockedByAnotherLink);
  }
  // Ids count up and are not given again while the count lasts: a stale id finds no link.
  while (links_.contains(nextLinkId_)) {
    // After the largest id the count goes on at 1: one more step would overflow a signed integer,
    // and 0 is what a refused reply carries.
    nextLinkId_ = nextLinkId_ == std::numeric_limits<std::int32_t>::max() ? 1 : nextLinkId_ + 1;
  }
  const std::int32_t id = nextLinkId_;
  nextLinkId_ = nextLinkId_ == std::numeric_limits<std::int32_t>::max() ? 1 : nextLinkId_ + 1;
  links_[id].caller = context.caller;
  if (*lockDevice) {
    lockHolder_ = id;
  }
  XdrWriter out;
  out.i32(static_cast<std::int32_t>(ErrorCode::NoError));
  out.i32(id);
  out.u32(abortPort_);
  // The size told to the client is the bound that write() keeps for a whole message, not just for
  // one call.
  out.u32(static_cast<std::uint32_t>(limits_.messageBytes));
  return out.take();
}

// Adds the call's bytes to the link's message and runs the message once END comes. A message may
// be spread over many calls.
ProcedureOutcome Vxi11Device::write(XdrReader& in, const rpc::CallContext& context) {
  const auto id = in.i32();
  const auto ioTimeout = in.u32();
  const auto lockTimeout = in.u32();
  const auto flags = in.u32();
  const auto data = in.opaque(in.remaining());
  if (!id || !ioTimeout || !lockTimeout || !flags || !data) {
    return Refusal::GarbageArguments;
  }
  const auto answer = [](ErrorCode error, std::size_t size) {
    XdrWriter out;
    out.i32(static_cast<std::int32_t>(error));
    out.u32(static_cast<std::uint32_t>(size));
    return out.take();
  };
  // Nothing is stored before admission, so a deferred write that is served again does not add its
  // bytes twice.
  const Admission admitted = admit(*id, *flags, *lockTimeout, context);
  if (admitted.wait) {
    return *admitted.wait;
  }
  if (admitted.error != ErrorCode::NoError) {
    return answer(admitted.error, 0);
  }
  Link* link = admitted.link;
  if (!link->droppingMessage) {
    // With a bound of 10 bytes, 8 gathered and 4 more arriving make 12, so the message is dropped.
    // The flag stays up until END: otherwise the tail would be run as a message of its own. It
    // also makes the instrument hear of the drop once per message.
    if (link->message.size() + data->size() > limits_.messageBytes) {
      link->droppingMessage = true;
      link->message.clear();
      instrument_.messageDropped();
    } else {
      link->message.append(reinterpret_cast<const char*>(data->data()), data->size());
    }
  }
  if ((*flags & FlagEnd) != 0) {
    std::string message = std::move(link->message);
    // A moved-from string has no promised content, so it is emptied before the next message starts
    // in it.
    link->message.clear();
    if (link->droppingMessage) {
      link->droppingMessage = false;
    } else if (!link->held) {
      // With no line held the message runs now. Otherwise it must queue behind the held line, or
      // its commands would overtake those written earlier.
      runMessage(*link, std::move(message));
    } else if (link->unrun.size() + 1 + message.size() > limits_.messageBytes) {
      // The 1 in the test stands for the newline that may be put between the messages. Only the
      // new message is dropped; what already waits stays.
      instrument_.messageDropped();
    } else {
      // The newline keeps two messages from joining into one line: "A" and "B" wait as "A\nB". One
      // that already ends in a newline gets no second, which would add an empty line.
      if (!link->unrun.empty() && !link->unrun.ends_with('\n')) {
        link->unrun += '\n';
      }
      link->unrun += message;
    }
  }
  // Every byte is taken, also those of a message dropped: the client is not to send them again.
  return answer(ErrorCode::NoError, data->size());
}

// Splits at newlines and takes off one carriage return per line, so "*IDN?\r\n" runs as the single
// line "*IDN?". It stops as soon as a line is held, takeAnswer() having stored the remainder. The
// message is taken by value because the views point into it.
void Vxi11Device::runMessage(Link& link, std::string message) {
  std::string_view rest = message;
  while (!rest.empty() && !link.held) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    takeAnswer(link, instrument_.startLine(line), rest);
  }
}

// Stores what a line gave. A set resume wins over any response. unrun is overwritten, which loses
// nothing, because it holds text only while a line is held and callers come here with none held.
void Vxi11Device::takeAnswer(Link& link, LineAnswer answer, std::string_view rest) {
  if (answer.resume) {
    link.held = std::move(answer.resume);
    link.unrun = std::string(rest);
    return;
  }
  if (answer.response) {
    std::string response = std::move(*answer.response);
    response += '\n';
    queueResponse(link, std::move(response));
  }
}

// To be called when the instrument may have moved on. Each held line gets one try; if it finishes,
// the input behind it runs until it ends or another line is held.
void Vxi11Device::resumeHeld() {
  for (auto& [id, link] : links_) {
    if (!link.held) {
      continue;
    }
    // Taken out of the link before the call, because takeAnswer() may store a new one there. The
    // explicit null is needed since a moved-from function is not sure to be empty.
    const auto resume = std::move(link.held);
    link.held = nullptr;
    std::string rest = std::move(link.unrun);
    link.unrun.clear();
    // If the line is still held, takeAnswer() copies the rest back into the link; if not, the rest
    // is run below.
    takeAnswer(link, resume(), rest);
    if (!link.held) {
      runMessage(link, std::move(rest));
    }
  }
}

// A link holds at most one line, so counting links counts lines.
std::size_t Vxi11Device::heldLineCount() const {
  return static_cast<std::size_t>(std::count_if(
      links_.begin(), links_.end(), [](const auto& entry) { return bool(entry.second.held); }));
}

// Makes room by dropping the oldest responses. With a bound of 10, waiting responses of 6 and 3
// bytes and a new one of 5, the 6 goes and 8 bytes remain. A response larger than the bound is
// still queued, alone, as the loop ends on an empty queue.
void Vxi11Device::queueResponse(Link& link, std::string response) {
  while (!link.responses.empty() && link.responseBytes + response.size() > limits_.responseBytes) {
    link.responseBytes -= link.responses.front().size();
    link.responses.pop_front();
  }
  link.responseBytes += response.size();
  link.responses.push_back(std::move(response));
}

// Gives out at most one response per call, in parts if the client asks for less. For "12.5\n" and
// a request size of 3, the first read gives "12." with the request-count reason, the next "5\n"
// with the end reason.
ProcedureOutcome Vxi11Device::read(XdrReader& in, const rpc::CallContext& context) {
  const auto id = in.i32();
  const auto requestSize = in.u32();
  const auto ioTimeout = in.u32();
  const auto lockTimeout = in.u32();
  const auto flags = in.u32();
  const auto termChar = in.i32();
  if (!id || !requestSize || !ioTimeout || !lockTimeout || !flags || !termChar) {
    return Refusal::GarbageArguments;
  }
  const auto answer = [](ErrorCode error, std::int32_t reason, std::string_view data) {
    XdrWriter out;
    out.i32(static_cast<std::int32_t>(error));
    out.i32(reason);
    out.string(data);
    return out.take();
  };
  const Admission admitted = admit(*id, *flags, *lockTimeout, context);
  if (admitted.wait) {
    return *admitted.wait;
  }
  if (admitted.error != ErrorCode::NoError) {
    return answer(admitted.error, 0, {});
  }
  Link* link = admitted.link;
  // Reading the flag clears it, so one abort ends one read. It is looked at before the queue: a
  // response that has come meanwhile stays there for the next read.
  const bool aborted = std::exchange(link->readAborted, false);
  link->readWaiting = false;
  if (aborted) {
    return answer(ErrorCode::Abort, 0, {});
  }
  if (link->responses.empty()) {
    // A held line's response comes once it goes on: the read waits for it, up to io_timeout.
    if (link->held && context.mayWait && *ioTimeout > 0) {
      // Tells abort() that there is a read to end. The next read served on this link takes the
      // mark off again.
      link->readWaiting = true;
      return rpc::Deferral{std::chrono::milliseconds(*ioTimeout)};
    }
    // Every other response comes from a message the link wrote, whole at its END: with none
    // waiting, waiting out io_timeout could bring none, so the time-out is said at once.
    return answer(ErrorCode::IoTimeout, 0, {});
  }
  std::string& response = link->responses.front();
  std::size_t count = std::min<std::size_t>(*requestSize, response.size());
  std::int32_t reason = 0;
  if ((*flags & FlagTermCharSet) != 0) {
    const char term = static_cast<char>(*termChar & 0xFF);
    // The terminator counts only if it lies within the bytes to be given, and it is given too: in
    // "1,2\n" with ',' the read ends after "1,".
    if (const auto at = response.find(term); at != std::string::npos && at < count) {
      count = at + 1;
      reason |= ReasonTermChar;
    }
  }
  // The reasons are bits and may come together: a request for exactly the response's size sets
  // both this one and the end.
  if (count == *requestSize) {
    reason |= ReasonRequestCount;
  }
  if (count == response.size()) {
    reason |= ReasonEnd;
  }
  Bytes reply = answer(ErrorCode::NoError, reason, std::string_view(response).substr(0, count));
  // responseBytes counts only unread bytes, so it shrinks with each part; queueResponse() later
  // subtracts just what is left of a response.
  link->responseBytes -= count;
  response.erase(0, count);
  if (response.empty()) {
    link->responses.pop_front();
  }
  return reply;
}

// The arguments are read in wire order, which differs from that of write() and read(): here the
// lock timeout comes before the I/O timeout.
ProcedureOutcome Vxi11Device::readStatusByte(XdrReader& in, const rpc::CallContext& context) {
  const auto id = in.i32();
  const auto flags = in.u32();
  const auto lockTimeout = in.u32();
  const auto ioTimeout = in.u32();
  if (!id || !flags || !lockTimeout || !ioTimeout) {
    return Refusal::GarbageArguments;
  }
  const auto answer = [](ErrorCode error, std::uint8_t statusByte) {
    XdrWriter out;
    out.i32(static_cast<std::int32_t>(error));
    out.u32(statusByte);
    return out.take();
  };
  const Admission admitted = admit(*id, *flags, *lockTimeout, context);
  if (admitted.wait) {
    return *admitted.wait;
  }
  if (admitted.error != ErrorCode::NoError) {
    return answer(admitted.error, 0);
  }
  Link* link = admitted.link;
  std::uint8_t statusByte = instrument_.statusByte();
  // The instrument is shared while responses belong to a link, so message-available is added here
  // from this link's own queue.
  if (!link->responses.empty()) {
    statusByte |= StbMessageAvailable;
  }
  return answer(ErrorCode::NoError, statusByte);
}

ProcedureOutcome Vxi11Device::generic(Procedure procedure, XdrReader& in,
                                      const rpc::CallContext& context) {
  const auto id = in.i32();
  const auto flags = in.u32();
  const auto lockTimeout = in.u32();
  const auto ioTimeout = in.u32();
  if (!id || !flags || !lockTimeout || !ioTimeout) {
    return Refusal::GarbageArguments;
  }
  const Admission admitted = admit(*id, *flags, *lockTimeout, context);
  if (admitted.wait) {
    return *admitted.wait;
  }
  if (admitted.error != ErrorCode::NoError) {
    return errorOnly(admitted.error);
  }
  Link* link = admitted.link;
  switch (procedure) {
    case Procedure::DeviceTrigger:
      // The generator has no trigger, and the SCPI tree no *TRG.
      return errorOnly(ErrorCode::OperationNotSupported);
    // The lock is left as it is. A read that waited for the held line finds neither line nor
    // response when served again, and times out.
    case Procedure::DeviceClear:
      // A device clear empties the link's input and output, as IEEE 488.2's does; the error
      // queue and the status registers stay.
      link->message.clear();
      link->droppingMessage = false;
      link->responses.clear();
      link->responseBytes = 0;
      // And it ends a held line, as it ends a 488.2 device's pending operation wait.
      link->held = nullptr;
      link->unrun.clear();
      return errorOnly(ErrorCode::NoError);
    default:
      // Remote and local: the generator has no front panel to lock out; the panel program and
      // the daemon both hold it at all times.
      return errorOnly(ErrorCode::NoError);
  }
}

// The holder is admitted too, so locking again succeeds. Locks do not nest: one unlock frees the
// device however often it was locked.
ProcedureOutcome Vxi11Device::lock(XdrReader& in, const rpc::CallContext& context) {
  const auto id = in.i32();
  const auto flags = in.u32();
  const auto lockTimeout = in.u32();
  if (!id || !flags || !lockTimeout) {
    return Refusal::GarbageArguments;
  }
  const Admission admitted = admit(*id, *flags, *lockTimeout, context);
  if (admitted.wait) {
    return *admitted.wait;
  }
  if (admitted.error != ErrorCode::NoError) {
    return errorOnly(admitted.error);
  }
  lockHolder_ = *id;
  return errorOnly(ErrorCode::NoError);
}

// Goes past admit(), as giving the lock back never has to wait for it.
ProcedureOutcome Vxi11Device::unlock(XdrReader& in, const rpc::CallContext& context) {
  const auto id = in.i32();
  if (!id) {
    return Refusal::GarbageArguments;
  }
  if (!linkOf(*id, context)) {
    return errorOnly(ErrorCode::InvalidLinkIdentifier);
  }
  // An empty holder compares unequal to any id, so this also covers a lock that nobody holds.
  if (lockHolder_ != *id) {
    return errorOnly(ErrorCode::NoLockHeldByThisLink);
  }
  releaseLock();
  return errorOnly(ErrorCode::NoError);
}

// The handle is decoded to check its length, then let go; only the on/off state is kept.
ProcedureOutcome Vxi11Device::enableSrq(XdrReader& in, const rpc::CallContext& context) {
  const auto id = in.i32();
  const auto enable = in.boolean();
  const auto handle = in.opaque(SrqHandleBytes);
  if (!id || !enable || !handle) {
    return Refusal::GarbageArguments;
  }
  Link* link = linkOf(*id, context);
  if (!link) {
    return errorOnly(ErrorCode::InvalidLinkIdentifier);
  }
  // Kept, but no service request is ever sent: create_intr_chan makes no channel to send it on.
  link->srqEnabled = *enable;
  return errorOnly(ErrorCode::NoError);
}

// The lock is not looked at, since nothing would be run anyway. The reply still carries an empty
// data field, which its layout needs.
ProcedureOutcome Vxi11Device::doCommand(XdrReader& in, const rpc::CallContext& context) {
  const auto id = in.i32();
  const auto flags = in.u32();
  const auto ioTimeout = in.u32();
  const auto lockTimeout = in.u32();
  const auto command = in.i32();
  const auto networkOrder = in.boolean();
  const auto dataSize = in.i32();
  const auto data = in.opaque(in.remaining());
  if (!id || !flags || !ioTimeout || !lockTimeout || !command || !networkOrder || !dataSize ||
      !data) {
    return Refusal::GarbageArguments;
  }
  XdrWriter out;
  // No device-specific command is known: docmd is for bus controllers and gateways.
  out.i32(static_cast<std::int32_t>(linkOf(*id, context) ? ErrorCode::OperationNotSupported
                                                         : ErrorCode::InvalidLinkIdentifier));
  out.opaque({});
  return out.take();
}

// Works even while another link holds the lock. Unread responses and a held line go with the link,
// so that line is not resumed.
ProcedureOutcome Vxi11Device::destroyLink(XdrReader& in, const rpc::CallContext& context) {
  const auto id = in.i32();
  if (!id) {
    return Refusal::GarbageArguments;
  }
  if (!linkOf(*id, context)) {
    return errorOnly(ErrorCode::InvalidLinkIdentifier);
  }
  if (lockHolder_ == *id) {
    releaseLock();
  }
  links_.erase(*id);
  return errorOnly(ErrorCode::NoError);
}

ProcedureOutcome Vxi11Device::abort(XdrReader& in, const rpc::CallContext&) {
  const auto id = in.i32();
  if (!id) {
    return Refusal::GarbageArguments;
  }
  // The abort channel is a connection of its own: any live link may be named on it. The only
  // core-channel call left unanswered is a read that waits for a held line: it ends (abort) when
  // the server serves it again.
  const auto found = links_.find(*id);
  if (found == links_.end()) {
    return errorOnly(ErrorCode::InvalidLinkIdentifier);
  }
  // Copied from readWaiting rather than set to true: with no read waiting, a leftover mark would
  // end the link's next read for no reason.
  found->second.readAborted = found->second.readWaiting;
  return errorOnly(ErrorCode::NoError);
}

}  // namespace vxi11
