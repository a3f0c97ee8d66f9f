/*
 * Takes one call message through its checks in a fixed order: parsable, RPC version, program
 * number, program version, and then the procedure itself. The first check that fails decides the
 * reply, and the program's outcome is turned into a reply or a deferral.
 */
#include "rpc/RpcServe.h"

#include <algorithm>

#include "rpc/RpcMessage.h"

namespace rpc {

namespace {

AcceptStatus acceptStatusOf(Refusal refusal) {
  switch (refusal) {
    case Refusal::ProcedureUnavailable:
      return AcceptStatus::ProcedureUnavailable;
    case Refusal::GarbageArguments:
      return AcceptStatus::GarbageArguments;
    case Refusal::SystemError:
      // Leaves the switch so that one return serves this case and a value outside the enum.
      break;
  }
  return AcceptStatus::SystemError;
}

}  // namespace

Served serveCall(std::span<const std::uint8_t> message, std::span<Program* const> programs,
                 const CallContext& context) {
  auto parsed = parseCall(message);
  if (!parsed) {
    return {};
  }
  const CallHeader& header = parsed->header;
  if (header.rpcVersion != RpcVersion) {
    return {rpcMismatchReply(header.xid), std::nullopt};
  }
  // The first program with the number wins, so programs should hold each number once.
  const auto found = std::find_if(programs.begin(), programs.end(), [&](const Program* program) {
    return program->number() == header.program;
  });
  if (found == programs.end()) {
    return {refusedReply(header.xid, AcceptStatus::ProgramUnavailable), std::nullopt};
  }
  Program& program = **found;
  if (program.version() != header.version) {
    return {programMismatchReply(header.xid, program.version(), program.version()), std::nullopt};
  }
  ProcedureOutcome outcome = program.call(header.procedure, parsed->arguments, context);
  if (const auto* deferral = std::get_if<Deferral>(&outcome)) {
    // Nothing is kept here: serving the same message again parses it afresh, with the arguments
    // back at their start.
    return {std::nullopt, deferral->upTo};
  }
  if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
    return {refusedReply(header.xid, acceptStatusOf(*refusal)), std::nullopt};
  }
  return {acceptedReply(header.xid, std::get<Bytes>(outcome)), std::nullopt};
}

}  // namespace rpc
