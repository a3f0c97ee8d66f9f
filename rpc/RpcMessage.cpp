/*
 * Builds and takes apart RPC messages for both sides of a call. A server parses a call with
 * parseCall and answers through one of the reply builders, which share the heads below; a client
 * sends callMessage and passes the answer to acceptedResults with the same xid. Fields are written
 * and read in wire order, so the order of the statements is the message format.
 */
#include "rpc/RpcMessage.h"

namespace rpc {

namespace {

void noAuth(XdrWriter& out) {
  out.u32(AuthNone);
  // An empty body is just its length word, 0, with no padding after it.
  out.opaque({});
}

// Skips an opaque_auth (flavor and body); false when it does not fit.
bool skipAuth(XdrReader& in) {
  return in.u32() && in.opaque(MaxAuthBodyBytes);
}

XdrWriter replyHead(std::uint32_t xid, ReplyStatus status) {
  XdrWriter out;
  out.u32(xid);
  out.u32(static_cast<std::uint32_t>(MessageType::Reply));
  out.u32(static_cast<std::uint32_t>(status));
  return out;
}

XdrWriter acceptedHead(std::uint32_t xid, AcceptStatus status) {
  XdrWriter out = replyHead(xid, ReplyStatus::Accepted);
  noAuth(out);
  out.u32(static_cast<std::uint32_t>(status));
  return out;
}

}  // namespace

std::optional<ParsedCall> parseCall(std::span<const std::uint8_t> message) {
  XdrReader in(message);
  const auto xid = in.u32();
  const auto type = in.u32();
  // type is an optional, so a missing one compares unequal and is dropped here as well.
  if (!xid || type != static_cast<std::uint32_t>(MessageType::Call)) {
    return std::nullopt;
  }
  CallHeader header;
  header.xid = *xid;
  const auto rpcVersion = in.u32();
  const auto program = in.u32();
  const auto version = in.u32();
  const auto procedure = in.u32();
  // procedure stands for the three fields before it, since a short reader keeps failing. The two
  // skips pass over the credentials and then the verifier. The RPC version is not judged here, so
  // that the server can still answer a wrong one.
  if (!procedure || !skipAuth(in) || !skipAuth(in)) {
    return std::nullopt;
  }
  header.rpcVersion = *rpcVersion;
  header.program = *program;
  header.version = *version;
  header.procedure = *procedure;
  // The arguments are a view into message, which must outlive the ParsedCall.
  return ParsedCall{header, XdrReader(in.rest())};
}

Bytes acceptedReply(std::uint32_t xid, std::span<const std::uint8_t> results) {
  XdrWriter out = acceptedHead(xid, AcceptStatus::Success);
  out.raw(results);
  return out.take();
}

Bytes refusedReply(std::uint32_t xid, AcceptStatus why) {
  return acceptedHead(xid, why).take();
}

Bytes programMismatchReply(std::uint32_t xid, std::uint32_t lowest, std::uint32_t highest) {
  XdrWriter out = acceptedHead(xid, AcceptStatus::ProgramMismatch);
  out.u32(lowest);
  out.u32(highest);
  return out.take();
}

Bytes rpcMismatchReply(std::uint32_t xid) {
  // A denied reply carries no verifier, hence replyHead and not acceptedHead. The version goes in
  // twice, as the lowest and the highest supported.
  XdrWriter out = replyHead(xid, ReplyStatus::Denied);
  out.u32(static_cast<std::uint32_t>(RejectStatus::RpcMismatch));
  out.u32(RpcVersion);
  out.u32(RpcVersion);
  return out.take();
}

Bytes callMessage(const CallHeader& header, std::span<const std::uint8_t> arguments) {
  XdrWriter out;
  out.u32(header.xid);
  out.u32(static_cast<std::uint32_t>(MessageType::Call));
  // The header's own rpcVersion is not used.
  out.u32(RpcVersion);
  out.u32(header.program);
  out.u32(header.version);
  out.u32(header.procedure);
  noAuth(out);
  noAuth(out);
  out.raw(arguments);
  return out.take();
}

base::Result<Bytes, std::string> acceptedResults(std::span<const std::uint8_t> reply,
                                                 std::uint32_t xid) {
  XdrReader in(reply);
  const auto gotXid = in.u32();
  const auto type = in.u32();
  const auto status = in.u32();
  if (gotXid != xid || type != static_cast<std::uint32_t>(MessageType::Reply) || !status) {
    return base::fail(std::string("not a reply to the call"));
  }
  if (*status != static_cast<std::uint32_t>(ReplyStatus::Accepted)) {
    return base::fail(std::string("the call was denied"));
  }
  if (!skipAuth(in)) {
    return base::fail(std::string("a truncated reply"));
  }
  const auto accepted = in.u32();
  // A missing status fails this comparison too, and the text then says so.
  if (accepted != static_cast<std::uint32_t>(AcceptStatus::Success)) {
    return base::fail("the call was refused (accept status " +
                      (accepted ? std::to_string(*accepted) : std::string("missing")) + ")");
  }
  // Copied, so that the results do not depend on the reply's buffer.
  const auto rest = in.rest();
  return Bytes(rest.begin(), rest.end());
}

}  // namespace rpc
