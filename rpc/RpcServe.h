// A server's side of ONC RPC over bytes: a call message in, its reply out, through the programs
// the server offers. Each program answers its procedures; serveCall answers the rest as RFC 5531
// has it: an unknown program PROG_UNAVAIL, another version of a known one PROG_MISMATCH with the
// versions served, an unknown procedure PROC_UNAVAIL, arguments that do not decode GARBAGE_ARGS,
// a call of another RPC version a denied RPC_MISMATCH. A procedure may also ask to be called
// again later (it waits for something another caller holds); the server keeps the call meanwhile.
//
// The one way to fail in rpc/: bytes that break XDR or RPC give no value (std::optional, as the
// XDR reader does), because RPC fixes the answer (GARBAGE_ARGS, or a record dropped) and no words
// go with it; what another party answers this system's own calls (the system's port mapper) is a
// base::Result with the words the log shows. Nothing here throws for what a peer sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "rpc/Xdr.h"

namespace rpc {

// Who calls: a server's own number for one connection (or one datagram's sender), so that what a
// caller makes (a VXI-11 link) is known as its own and goes when the caller goes.
using CallerId = std::uint64_t;

struct CallContext {
  CallerId caller = 0;
  // False once the call has waited as long as it asked: it must be answered now.
  bool mayWait = true;
};

enum class Refusal { ProcedureUnavailable, GarbageArguments, SystemError };
// Call me again within this long, or when what I wait for may have changed.
struct Deferral {
  std::chrono::milliseconds upTo;
};
using ProcedureOutcome = std::variant<Bytes, Refusal, Deferral>;

class Program {
 public:
  virtual ~Program() = default;
  virtual std::uint32_t number() const = 0;
  // Each program here is served in one version.
  virtual std::uint32_t version() const = 0;
  virtual ProcedureOutcome call(std::uint32_t procedure, XdrReader& arguments,
                                const CallContext& context) = 0;
};

struct Served {
  // The reply message; nothing when the message gets none (no call, or deferred).
  std::optional<Bytes> reply;
  std::optional<std::chrono::milliseconds> deferredFor;
};

Served serveCall(std::span<const std::uint8_t> message, std::span<Program* const> programs,
                 const CallContext& context);

}  // namespace rpc
