// The port mapper, version 2 (RFC 1833, section 3), as a program a server offers: NULL, GETPORT
// and DUMP over the few mappings this system registers itself. SET and UNSET from a caller are
// answered false: this is no general rpcbind, only the way clients find this system's programs.
// CALLIT (an indirect call, which lets a caller's datagram be answered from this host) is not
// served. Also the calls that register a mapping with a system's own port mapper.
#pragma once

#include <cstdint>
#include <vector>

#include "rpc/RpcServe.h"

namespace rpc {

inline constexpr std::uint32_t PortMapperProgram = 100000;
inline constexpr std::uint32_t PortMapperVersion = 2;
inline constexpr std::uint16_t PortMapperPort = 111;
inline constexpr std::uint32_t IpProtocolTcp = 6;
inline constexpr std::uint32_t IpProtocolUdp = 17;

enum class PortMapperProcedure : std::uint32_t {
  Null = 0,
  Set = 1,
  Unset = 2,
  GetPort = 3,
  Dump = 4,
  CallIt = 5,
};

struct Mapping {
  std::uint32_t program = 0;
  std::uint32_t version = 0;
  std::uint32_t protocol = 0;
  std::uint32_t port = 0;
  bool operator==(const Mapping&) const = default;
};

void writeMapping(XdrWriter& out, const Mapping& mapping);

class PortMapper final : public Program {
 public:
  explicit PortMapper(std::vector<Mapping> mappings) : mappings_(std::move(mappings)) {}

  std::uint32_t number() const override { return PortMapperProgram; }
  std::uint32_t version() const override { return PortMapperVersion; }
  ProcedureOutcome call(std::uint32_t procedure, XdrReader& arguments,
                        const CallContext& context) override;

 private:
  std::vector<Mapping> mappings_;
};

}  // namespace rpc
