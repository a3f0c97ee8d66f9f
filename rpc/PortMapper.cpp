/*
 * Answers port mapper calls from the mappings given at construction, which no procedure here
 * changes. The call picks its branch by procedure number, decodes a mapping where the procedure
 * takes one, and returns encoded results or a refusal for the server to wrap in a reply.
 */
#include "rpc/PortMapper.h"

#include <algorithm>
#include <optional>

namespace rpc {

namespace {

std::optional<Mapping> readMapping(XdrReader& in) {
  const auto program = in.u32();
  const auto version = in.u32();
  const auto protocol = in.u32();
  const auto port = in.u32();
  // Testing the last field covers all four: a failed u32 takes no bytes, so once one field does
  // not fit, the later ones fail too.
  if (!port) {
    return std::nullopt;
  }
  return Mapping{*program, *version, *protocol, *port};
}

}  // namespace

void writeMapping(XdrWriter& out, const Mapping& mapping) {
  out.u32(mapping.program);
  out.u32(mapping.version);
  out.u32(mapping.protocol);
  out.u32(mapping.port);
}

ProcedureOutcome PortMapper::call(std::uint32_t procedure, XdrReader& arguments,
                                  const CallContext&) {
  XdrWriter results;
  switch (static_cast<PortMapperProcedure>(procedure)) {
    case PortMapperProcedure::Null:
      return results.take();
    case PortMapperProcedure::Set:
    case PortMapperProcedure::Unset:
      if (!readMapping(arguments)) {
        return Refusal::GarbageArguments;
      }
      // The mapping was decoded just to tell malformed arguments, which are refused, from
      // well-formed ones, which get this false.
      results.boolean(false);
      return results.take();
    case PortMapperProcedure::GetPort: {
      const auto asked = readMapping(arguments);
      if (!asked) {
        return Refusal::GarbageArguments;
      }
      // The asked port is ignored, as RFC 1833 has it; a program not mapped has port 0.
      const auto found = std::find_if(mappings_.begin(), mappings_.end(), [&](const Mapping& m) {
        return m.program == asked->program && m.version == asked->version &&
               m.protocol == asked->protocol;
      });
      results.u32(found == mappings_.end() ? 0 : found->port);
      return results.take();
    }
    case PortMapperProcedure::Dump:
      // A list as XDR's optional data: each entry behind a true, the end a false.
      for (const Mapping& mapping : mappings_) {
        results.boolean(true);
        writeMapping(results, mapping);
      }
      results.boolean(false);
      return results.take();
    // Shares the refusal below with numbers outside the enum, which match no case.
    case PortMapperProcedure::CallIt:
      break;
  }
  return Refusal::ProcedureUnavailable;
}

}  // namespace rpc
