// ONC RPC version 2 messages (RFC 5531): a call's header taken apart, the replies a server gives
// (accepted with results or with why not, denied for a wrong RPC version), and a call and its
// reply for the few requests this system makes itself (to the system's port mapper). The
// credentials and verifiers are AUTH_NONE's: a server here takes any and answers with none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/Result.h"
#include "rpc/Xdr.h"

namespace rpc {

inline constexpr std::uint32_t RpcVersion = 2;

enum class MessageType : std::uint32_t { Call = 0, Reply = 1 };
enum class ReplyStatus : std::uint32_t { Accepted = 0, Denied = 1 };
enum class AcceptStatus : std::uint32_t {
  Success = 0,
  ProgramUnavailable = 1,
  ProgramMismatch = 2,
  ProcedureUnavailable = 3,
  GarbageArguments = 4,
  SystemError = 5,
};
enum class RejectStatus : std::uint32_t { RpcMismatch = 0, AuthError = 1 };
inline constexpr std::uint32_t AuthNone = 0;
// An opaque_auth's body is at most this long (RFC 5531, section 8.2).
inline constexpr std::size_t MaxAuthBodyBytes = 400;

struct CallHeader {
  std::uint32_t xid = 0;
  std::uint32_t rpcVersion = 0;
  std::uint32_t program = 0;
  std::uint32_t version = 0;
  std::uint32_t procedure = 0;
};

// A call's header, and the reader left at its arguments. Nothing when the message is no call or
// too short or malformed to answer: a server drops it without a reply (it may have no xid).
struct ParsedCall {
  CallHeader header;
  XdrReader arguments;
};
std::optional<ParsedCall> parseCall(std::span<const std::uint8_t> message);

// The replies, each a whole message.
Bytes acceptedReply(std::uint32_t xid, std::span<const std::uint8_t> results);
Bytes refusedReply(std::uint32_t xid, AcceptStatus why);
Bytes programMismatchReply(std::uint32_t xid, std::uint32_t lowest, std::uint32_t highest);
Bytes rpcMismatchReply(std::uint32_t xid);

// A call this system makes, with AUTH_NONE.
Bytes callMessage(const CallHeader& header, std::span<const std::uint8_t> arguments);
// The results of the reply to call xid; the problem says why there are none.
base::Result<Bytes, std::string> acceptedResults(std::span<const std::uint8_t> reply,
                                                 std::uint32_t xid);

}  // namespace rpc
